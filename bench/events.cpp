// A broadcast over a large world: 10,000 objects with 8 records each, one event that matches one
// record in ten, then the frame's deferred run. Reports matched records per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "objects/actiontable.h"
#include "objects/events.h"
#include "objects/objlookup.h"

namespace {

constexpr int ObjectCount = 10000;
constexpr int RecordsPerObject = 8;
// Records whose running serial is a multiple of ten carry this event; all other records carry 200
// to 207, so they never match.
constexpr uint32_t Code = 77;

std::vector<std::unique_ptr<NztEventObject>> World;
// Counts CountHandler calls from both registered actions.
int64_t Ran = 0;

void CountHandler(EventRecord*) { ++Ran; }

void BuildWorld() {
    // Clears the objects and the action registrations first, so each benchmark that calls this
    // starts from the same world.
    World.clear();
    ResetEventActions();
    RegisterEventAction(ActionFadeMusic, CountHandler);  // at once
    RegisterEventAction(ActionPlayMusic, CountHandler);  // after the frame
    int serial = 0;
    for (int i = 0; i < ObjectCount; ++i) {
        auto o = std::make_unique<NztEventObject>();
        o->kind = ObjectKindCounter;
        o->id = i;
        // serial runs over the whole world, 0 to 79,999, so 8,000 records match; the ones whose
        // serial is a multiple of twenty take the deferred action (serial 0 defers, serial 10 runs
        // at once).
        for (int j = 0; j < RecordsPerObject; ++j, ++serial) {
            EventRecord r = BlankEventRecord();
            r.CondIndex = -1;
            r.Event = serial % 10 == 0 ? static_cast<int32_t>(Code) : 200 + j;
            r.Action = serial % 20 == 0 ? ActionPlayMusic : ActionFadeMusic;
            o->AddEventRecord(&r);
        }
        World.push_back(std::move(o));
    }
    EventKindList list;
    // These lambdas capture nothing and read the global World, so the count follows its size at
    // each call.
    list.count = [] { return static_cast<int32_t>(World.size()); };
    list.at = [](int32_t i) { return World[static_cast<size_t>(i)].get(); };
    SetEventKindList(ObjectKindCounter, list);
}

void BM_BroadcastAndDeferredRun(benchmark::State& state) {
    BuildWorld();
    int64_t matched = 0;
    for (auto _ : state) {
        BroadcastEvent(Code);
        RunDeferredActions();
        // The count is fixed at 10,000 × 8 / 10 = 8,000 records an iteration, worked out from the
        // build rather than read from Ran.
        matched += ObjectCount * RecordsPerObject / 10;
    }
    state.counters["matched/s"] = benchmark::Counter(static_cast<double>(matched), benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(Ran);
    ResetEventKindLists();
    World.clear();
    FreeDeferredActionTables();
}
BENCHMARK(BM_BroadcastAndDeferredRun)->Unit(benchmark::kMillisecond);

// The walk alone: one event that no record names.
void BM_BroadcastNoMatch(benchmark::State& state) {
    BuildWorld();
    // Code + 1 is 78, which no record carries, so all 80,000 records are looked at and no handler
    // runs.
    for (auto _ : state) BroadcastEvent(Code + 1);
    state.counters["records/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * ObjectCount * RecordsPerObject, benchmark::Counter::kIsRate);
    ResetEventKindLists();
    World.clear();
}
BENCHMARK(BM_BroadcastNoMatch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
