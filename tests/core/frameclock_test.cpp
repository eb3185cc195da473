#include "core/frameclock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class FrameClockTicks : public ::testing::Test {
protected:
    void SetUp() override {
        saved = FrameAccumulators;
        FrameAccumulators = FrameAccumulatorState{};
    }
    void TearDown() override { FrameAccumulators = saved; }

    struct Count {
        int frames = 0, a = 0, b = 0, both = 0, half = 0;
    };
    // Runs the accumulators as the game frame does for `seconds` of frames of dt.
    static Count Run(float dt, float seconds) {
        Count c;
        for (int i = static_cast<int>(std::lround(seconds / dt)); i > 0; --i) {
            AdvanceHalfSecond(dt);
            AdvanceAccumulators(dt);
            ++c.frames;
            const bool a = FrameAccumulators.tickA == 0.0f, b = FrameAccumulators.tickB == 0.0f;
            c.a += a;
            c.b += b;
            c.both += a && b;
            c.half += FrameAccumulators.halfSecond == 0.0f;
        }
        return c;
    }

    FrameAccumulatorState saved;
};

// Over 10 s of game time each tenth-second tick comes 100 times and the half second 20 times,
// within one, at any frame time the clock allows; a frame can hold a tick only once, so from 10
// frames a second down each frame is a tick of both.
TEST_F(FrameClockTicks, TicksFollowGameTimeAtEveryFrameTime) {
    const struct {
        float dt;
        int ticks;  // of A and of B each
        int halves;
    } cases[] = {
        {1.0f / 144.0f, 100, 20}, {0.01f, 100, 20},       {0.0125f, 100, 20}, {0.02f, 100, 20},
        {1.0f / 45.0f, 100, 20},  {1.0f / 30.0f, 100, 20}, {0.05f, 100, 20},   {0.1f, 100, 20},
        {0.15f, 67, 20},          {0.25f, 40, 20},         {1.0f, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(1.0f / c.dt);
        FrameAccumulators = FrameAccumulatorState{};
        const Count n = Run(c.dt, 10.0f);
        EXPECT_NEAR(n.a, c.ticks, 1);
        EXPECT_NEAR(n.b, c.ticks, 1);
        EXPECT_NEAR(n.half, c.halves, 1);
        // Half a period apart while a frame is shorter than half a period.
        if (c.dt < 0.05f) { EXPECT_EQ(n.both, 0); }
        if (c.dt >= 0.1f) { EXPECT_EQ(n.both, n.frames); }
    }
}

// What a frame carries an accumulator past its period counts toward the next one, and no more: a
// frame of a whole second leaves no run of ticks owed behind it.
TEST_F(FrameClockTicks, ALongFrameLeavesNoTicksOwed) {
    Run(0.02f, 1.0f);
    AdvanceHalfSecond(1.0f);
    AdvanceAccumulators(1.0f);
    EXPECT_EQ(FrameAccumulators.tickA, 0.0f);
    EXPECT_EQ(FrameAccumulators.tickB, 0.0f);
    EXPECT_EQ(FrameAccumulators.halfSecond, 0.0f);
    EXPECT_LT(FrameAccumulators.twentieth, 0.05f);
    const Count next = Run(0.02f, 0.04f);  // two frames
    EXPECT_LE(next.a + next.b, 1);
}

TEST(FramePeriods, TakePeriodsKeepsTheRemainder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float timer, dt, period;
        uint32_t periods;
        float left;
    } cases[] = {
        {0.0f, 0.02f, 0.1f, 0, 0.02f},  {0.09f, 0.02f, 0.1f, 1, 0.01f}, {0.0f, 0.25f, 0.1f, 2, 0.05f},
        {0.05f, 0.05f, 0.05f, 2, 0.0f}, {nan, 0.02f, 0.1f, 0, 0.0f},     {0.0f, nan, 0.1f, 0, 0.0f},
        {0.5f, -1.0f, 0.1f, 0, 0.0f},   {0.3f, 0.0f, 0.0f, 0, 0.3f},
    };
    for (const auto& c : cases) {
        float timer = c.timer;
        EXPECT_EQ(TakePeriods(&timer, c.dt, c.period), c.periods) << c.timer << " + " << c.dt << " / " << c.period;
        EXPECT_NEAR(timer, c.left, 1e-6f) << c.timer << " + " << c.dt << " / " << c.period;
    }
}

}  // namespace
