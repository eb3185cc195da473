// Loading a scene's environment zones: the section read from its bytes and applied to the live
// list, at 1,000 and 20,000 zones. The time per zone holds from the one to the other only if the
// list grows with the zones, not with their square; the closing line prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/binio.h"
#include "datakit/scene.h"
#include "effects/sky.h"

namespace {

constexpr int kSizes[] = {1000, 20000};

std::vector<uint8_t> ZoneSection(int zones) {
    datakit::EnvZoneSectionSpec spec;
    for (int i = 0; i < zones; ++i) {
        datakit::EnvZoneRecord r;
        r.position = {static_cast<float>(i % 100) * 50.0f, 0.0f, static_cast<float>(i / 100) * 50.0f};
        r.radiusSquared = 900.0f;
        r.value = static_cast<float>(i % 7) * 0.1f;
        spec.zones.push_back(r);
    }
    return datakit::MakeEnvZoneSection(spec);
}

void BM_LoadEnvironmentZones(benchmark::State& state) {
    const int zones = static_cast<int>(state.range(0));
    const std::vector<uint8_t> bytes = ZoneSection(zones);
    for (auto _ : state) {
        BinReader in(bytes.data(), bytes.size());
        EnvironmentZoneSection section;
        std::string fault;
        if (!ReadEnvironmentZoneSection(in, &section, &fault)) {
            state.SkipWithError(fault.c_str());
            break;
        }
        LoadEnvironmentZoneSection(section);
        benchmark::DoNotOptimize(EnvironmentZones);
    }
    if (EnvironmentZoneCount != zones) state.SkipWithError("the zones did not all load");
    FreeEnvironmentZones();
    state.SetItemsProcessed(state.iterations() * zones);
}
BENCHMARK(BM_LoadEnvironmentZones)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMicrosecond);

// The CPU time per zone of each size (the medians when the runs are repeated), and the larger's
// over the smaller's: the goal is at most 1.10.
class ZoneRatioReporter : public benchmark::ConsoleReporter {
 public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double perZone = run.GetAdjustedCPUTime() / std::stod(run.run_name.args);
            if (run.run_type == Run::RT_Iteration) single_[run.run_name.args] = perZone;
            else if (run.aggregate_name == "median") median_[run.run_name.args] = perZone;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::map<std::string, double>& perZone = median_.empty() ? single_ : median_;
        const std::string small = std::to_string(kSizes[0]), large = std::to_string(kSizes[1]);
        if (perZone.count(small) == 0 || perZone.count(large) == 0 || perZone[small] <= 0.0) return;
        std::printf("environment zones, CPU time per zone: %.1f ns at %s, %.1f ns at %s: %.3fx (goal 1.10x)\n",
                    perZone[small] * 1000.0, small.c_str(), perZone[large] * 1000.0, large.c_str(),
                    perZone[large] / perZone[small]);
    }

 private:
    std::map<std::string, double> single_, median_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    ZoneRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
