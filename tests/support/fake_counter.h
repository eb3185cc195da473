// A performance counter that moves only when the test says so, one tick a microsecond, for tests
// that run the frame functions at the frame times they choose.
#pragma once

#include <cstdint>

#include "platform/timer.h"

class FakeCounter final : public PerformanceCounterSource {
public:
    int64_t Frequency() const override { return 1'000'000; }
    int64_t Counter() const override { return now; }
    void AdvanceSeconds(double seconds) { now += static_cast<int64_t>(seconds * 1e6); }
    int64_t now = 5'000'000;
};
