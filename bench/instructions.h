// Under callgrind (scripts/bench-instructions), a benchmark counts the instructions of a piece of its
// work alone, once for each size, and dumps them as a part of their own whose description,
// "<benchmark>/<size> <repeats>=<r> <units>=<u>", tells the script what to divide the count by.
// Nothing happens elsewhere.
#pragma once

#include <cstdint>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <algorithm>
#include <vector>

#include <valgrind/callgrind.h>
#define QV_HAVE_CALLGRIND 1
#endif

// ready() readies the work uncounted, work() is counted, and describe() then gives the description.
template <typename Ready, typename Work, typename Describe>
void CountInstructionsOnce(int64_t size, Ready ready, Work work, Describe describe) {
#ifdef QV_HAVE_CALLGRIND
    if (!RUNNING_ON_VALGRIND) return;
    static std::vector<int64_t> counted;  // of the caller's benchmark
    if (std::find(counted.begin(), counted.end(), size) != counted.end()) return;
    counted.push_back(size);
    ready();
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
    work();
    CALLGRIND_STOP_INSTRUMENTATION;
    const std::string what = describe();
    CALLGRIND_DUMP_STATS_AT(what.c_str());
#else
    (void)size;
    (void)ready;
    (void)work;
    (void)describe;
#endif
}
