// The sample level, started, run by the game's own frame function on a 320 x 240 screen with the
// engine's hooks, its clock a performance counter that moves only when the test says so.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "game/frame.h"
#include "game/hooks.h"
#include "platform/timer.h"
#include "render/projection.h"
#include "render/renderstate.h"
#include "scene/sample_level_fixture.h"

// One tick a microsecond.
class FakeCounter final : public PerformanceCounterSource {
public:
    int64_t Frequency() const override { return 1'000'000; }
    int64_t Counter() const override { return now; }
    int64_t now = 5'000'000;
};

class GameFrameLevel : public SampleLevelWorld {
protected:
    static constexpr int kWidth = 320;  // the sample level's hidden window
    static constexpr int kHeight = 240;

    void SetUp() override {
        SampleLevelWorld::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        InstallEngineHooks();
        ApplyScreenSize(RenderState, kWidth, kHeight);
        SetDefaultGLState();
        ApplyScreenViewport(RenderState, static_cast<float>(kWidth), static_cast<float>(kHeight));
        SetFieldOfView(0.3);
        SetPerformanceCounterSource(&counter_);
        ResetFrameTimer();
    }
    void TearDown() override {
        SetPerformanceCounterSource(nullptr);
        SampleLevelWorld::TearDown();
    }
    // One game frame, 1/rate s after the last.
    void FrameAt(int rate) {
        counter_.now += 1'000'000 / rate;
        GameFrame();
    }

    FakeCounter counter_;
};
