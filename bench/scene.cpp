// Loading a level of 2,000 scene objects, 50 characters and 5,000 event records from the scene
// pack, beside reading the same bytes out of the pack and beside parsing them. The ratio of the
// load over the read is what building the world costs per byte of level. Then the same kind of
// level at 1,000, 8,000 and 32,000 objects, a character for every 40, each started over itself as
// the game starts a level (loaded, then its collision grid built): the time per object, which holds
// only if tearing a level down and building the next grow with objects plus characters, not with
// their product, and the pages the process was given for each start (faults). A start unpacks the
// level's scene from the pack into one block; a block past the largest the allocator serves from its
// heap (32 MiB) is mapped anew at every start, and each fresh page costs a fault that the
// instruction counts do not see.
//
// Run under callgrind (scripts/bench-instructions), each scaled level also counts the instructions
// of one start over itself, and dumps them with the objects they were counted over.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "character/entity.h"
#include "collision/collide.h"
#include "core/binio.h"
#include "core/nztfile.h"
#include "core/nztmath.h"
#include "core/pack.h"
#include "core/paths.h"
#include "datakit/mesh.h"
#include "datakit/pack.h"
#include "datakit/scene.h"
#include "effects/rope.h"
#include "instructions.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "scene/scene.h"
#include "time_reporter.h"

namespace {

// The scaled levels' sizes in scene objects; a character stands for every kObjectsPerCharacter.
constexpr int kScaledSizes[] = {1000, 8000, 32000};
constexpr int kObjectsPerCharacter = 40;

std::string ScaledLevelName(int objects) {
    return "Level" + std::to_string(objects);
}

// objects scene objects (a tree for every third, crates between, two records each) 50 to a row 30
// apart, and characters with 20 records each in rows of 50 in front of them.
datakit::SceneSpec MakeLevel(int objects, int characters) {
    datakit::SceneSpec level;
    const datakit::EventBytes record(948, 0);
    for (int i = 0; i < objects; ++i) {
        datakit::SceneObjectSpec o;
        o.model = i % 3 == 0 ? "Tree" : "Crate";
        o.place.position = {static_cast<float>(i % 50) * 30.0f, 0.0f, static_cast<float>(i / 50) * 30.0f};
        o.events = {record, record};
        level.objects.push_back(o);
    }
    for (int i = 0; i < characters; ++i) {
        datakit::SceneCharacterSpec c;
        c.type = "Hero";
        c.place.position = {static_cast<float>(i % 50) * 20.0f, 0.0f, -50.0f - static_cast<float>(i / 50) * 20.0f};
        c.events.assign(20, record);
        level.characters.push_back(c);
    }
    return level;
}

struct Fixture {
    std::string folder;
    QvzPackTree* tree = nullptr;
    size_t sceneBytes = 0;

    Fixture() {
        char pattern[] = "/tmp/qv_bench_scene_XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        folder = std::string(pattern) + "/";
        for (const auto& [name, bytes] : datakit::SampleModelFiles()) datakit::WriteModelFile(folder + name, bytes);
        // The folders dated as an installed game's are: the path cache lists again, on a miss, a
        // folder written in the last seconds, and the characters' weapon effect has no file here.
        const auto installed = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
            if (entry.is_directory(ignored)) std::filesystem::last_write_time(entry.path(), installed, ignored);
        std::filesystem::last_write_time(folder, installed, ignored);
        SetDataFolder(folder.c_str());
        // 4,000 records on the objects, 1,000 on the characters.
        std::vector<uint8_t> bytes = datakit::MakeScene(MakeLevel(2000, 50));
        sceneBytes = bytes.size();
        datakit::PackFolderSpec scn;
        scn.name = "SCN";
        scn.files.push_back(datakit::PackFile("Bench.Scn", std::move(bytes), true));
        for (int objects : kScaledSizes) {
            std::vector<uint8_t> scaled = datakit::MakeScene(MakeLevel(objects, objects / kObjectsPerCharacter));
            scn.files.push_back(datakit::PackFile(ScaledLevelName(objects) + ".Scn", std::move(scaled), true));
        }
        const std::vector<uint8_t> pack = datakit::MakePack({scn});
        tree = new QvzPackTree;
        BinReader in(pack.data(), pack.size());
        std::string fault;
        if (!tree->Serialize(in, nullptr, &fault)) std::fprintf(stderr, "bench: %s\n", fault.c_str());
        PackTrees[PackScn] = tree;

        BuildSinCosTables();
        BuildRandomTable();
        AllocObjectLists();
        ResetAnimDefaults();
        InitRopePools();
        PlayerEntity = GetEntityType("Hero1001");
    }
};

Fixture& Level() {
    static Fixture fixture;
    return fixture;
}

void BM_ReadSceneBytes(benchmark::State& state) {
    Fixture& f = Level();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        NztFile file;
        file.OpenRead("SCN/Bench.Scn", f.tree);
        file.ReadToEnd(bytes, UINT32_MAX);
        benchmark::DoNotOptimize(bytes.data());
        file.Close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.sceneBytes));
}

void BM_ParseScene(benchmark::State& state) {
    Fixture& f = Level();
    for (auto _ : state) {
        NztFile file;
        file.OpenRead("SCN/Bench.Scn", f.tree);
        BinReader in(file);
        SceneData scene;
        benchmark::DoNotOptimize(ParseScene(in, "Bench", &scene));
        file.Close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.sceneBytes));
}

void BM_LoadScene(benchmark::State& state) {
    Fixture& f = Level();
    for (auto _ : state) {
        if (LoadScene("Bench", 1, nullptr) != 1) state.SkipWithError("the level did not load");
        benchmark::DoNotOptimize(ScnObjectCount);
    }
    state.counters["objects"] = static_cast<double>(ScnObjectCount);
    state.counters["characters"] = static_cast<double>(EntityCount);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.sceneBytes));
}

// Pages the process has been given since it started (minor faults: each a fresh page, zeroed).
long MinorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A level started as the game starts one: loaded over the last, then its collision grid built (the
// grid the next load tears down with the objects). True when it loaded.
bool StartScaledLevel(const char* level) {
    if (LoadScene(level, 1, nullptr) != 1) return false;
    FreeCollideGrid();
    BuildCollideGrid();
    return true;
}

// Under callgrind: the instructions of one start of the level over itself, over its objects
// (bench/instructions.h).
void CountLoadInstructions(const char* level, const benchmark::State& state) {
    const int64_t size = state.range(0);
    CountInstructionsOnce(
        size, [level] { StartScaledLevel(level); },  // the level the counted one replaces
        [level] { StartScaledLevel(level); },
        [size] {
            return "BM_LoadLevelOverLevel/" + std::to_string(size) + " loads=1 objects=" + std::to_string(ScnObjectCount);
        });
}

// Each iteration starts the level over the one the last left (the first over whatever stood), so
// that it times a level torn down and one built. per_object is the time over the objects.
void BM_LoadLevelOverLevel(benchmark::State& state) {
    Level();
    const std::string level = ScaledLevelName(static_cast<int>(state.range(0)));
    CountLoadInstructions(level.c_str(), state);
    // The first starts of a size grow the heap (the 8,000 level's first two take several times as
    // long as the next ones, mostly in page faults): two run untimed before the first timing.
    static std::vector<int64_t> warmed;
    if (std::find(warmed.begin(), warmed.end(), state.range(0)) == warmed.end()) {
        warmed.push_back(state.range(0));
        for (int i = 0; i < 2; ++i) StartScaledLevel(level.c_str());
    }
    const long faultsBefore = MinorPageFaults();
    for (auto _ : state) {
        if (!StartScaledLevel(level.c_str())) state.SkipWithError("the level did not load");
        benchmark::DoNotOptimize(ScnObjectCount);
    }
    state.counters["faults"] = benchmark::Counter(static_cast<double>(MinorPageFaults() - faultsBefore),
                                                  benchmark::Counter::kAvgIterations);
    state.counters["objects"] = static_cast<double>(ScnObjectCount);
    state.counters["characters"] = static_cast<double>(EntityCount);
    state.counters["per_object"] = benchmark::Counter(static_cast<double>(ScnObjectCount),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

BENCHMARK(BM_ReadSceneBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLevelOverLevel)
    ->Arg(kScaledSizes[0])
    ->Arg(kScaledSizes[1])
    ->Arg(kScaledSizes[2])
    ->Unit(benchmark::kMillisecond);

class RatioReporter : public TimeKeepingReporter {
 public:
    // From the medians when the runs are repeated (--benchmark_repetitions=5).
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto& t = Times();
        const double read = t["BM_ReadSceneBytes"], parse = t["BM_ParseScene"], load = t["BM_LoadScene"];
        auto& c = CpuTimes();
        if (read > 0 && load > 0)
            std::printf("scene load over reading its bytes: %.1fx (parse alone %.1fx; CPU time %.1fx)\n",
                        load / read, parse / read, c["BM_LoadScene"] / c["BM_ReadSceneBytes"]);
    }
};

}  // namespace

int main(int argc, char** argv) {
    RunBenchmarksWith<RatioReporter>(argc, argv);
    std::error_code ignored;
    if (!Level().folder.empty()) std::filesystem::remove_all(Level().folder, ignored);
    return 0;
}
