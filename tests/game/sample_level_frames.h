// The sample level, started and run by the game's own frame functions on a 320 x 240 screen with the
// engine's hooks installed, on a clock that moves only when the test runs a frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/input.h"
#include "game/frame.h"
#include "game/hooks.h"
#include "platform/timer.h"
#include "render/projection.h"
#include "objects/eye.h"
#include "objects/objtype.h"
#include "render/renderstate.h"
#include "scene/sample_level_fixture.h"
#include "support/fake_counter.h"

class SampleLevelFrames : public SampleLevelWorld {
public:
    static constexpr int kWidth = 320;  // the sample level's window
    static constexpr int kHeight = 240;

protected:
    void SetUp() override {
        SampleLevelWorld::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        InstallEngineHooks();
        ApplyScreenSize(RenderState, kWidth, kHeight);
        SetDefaultGLState();
        ApplyScreenViewport(RenderState, static_cast<float>(kWidth), static_cast<float>(kHeight));
        SetFieldOfView(0.3);
        SetPerformanceCounterSource(&counter_);
        // The frame clock as the game starts it, on the test's counter: a frame is as long as the
        // test steps the counter, whatever clock a test before left (or, with none, a second).
        InitFrameDefaults();
        InitMathTables();
        ResetFrameTimer();
    }
    void TearDown() override {
        SetPerformanceCounterSource(nullptr);
        SampleLevelWorld::TearDown();
    }
    // n game frames, each 1/rate s after the last (rounded up: at 60 a step shorter than the frame
    // clock's cap would make no frame).
    void GameFrames(int n, int rate = 50) {
        for (int i = 0; i < n; ++i) {
            counter_.now += (1'000'000 + rate - 1) / rate;
            GameFrame();
        }
    }

    // Frames at 50 a second until the camera has come to rest, so that what is on the screen
    // stays where it is from one frame of the test to the next. At rest means still for a run of
    // frames: in the level's first frame the camera stands where the last level left it (where a
    // fresh process has it, at the origin) before it sets off.
    void SettleCamera() {
        constexpr int kStillFrames = 25;  // half a second of game time
        for (int i = 0, still = 0; i < 1000; ++i) {
            const Vec3 eye = MainCamera.eye, look = MainCamera.lookTarget;
            GameFrames(1);
            const Vec3 moved = MainCamera.eye - eye, turned = MainCamera.lookTarget - look;
            still = Dot(moved, moved) + Dot(turned, turned) < 1e-6f ? still + 1 : 0;
            if (still == kStillFrames) return;
        }
        FAIL() << "the camera does not come to rest";
    }

    FakeCounter counter_;
};

// The same, with the player driven by a keyboard the test holds its keys down on (0x80 held), and
// every action on, as the game's start-up leaves them.
class DrivenSampleLevelFrames : public SampleLevelFrames {
protected:
    void SetUp() override {
        SampleLevelFrames::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        std::memset(keyboard, 0, sizeof keyboard);
        InputServices.getKeyboardState = [](uint8_t table[256]) { std::memcpy(table, keyboard, sizeof keyboard); };
        std::memset(ActionEnabled, 1, sizeof ActionEnabled);
        ASSERT_NE(PlayerEntity, nullptr);
        PlayerEntity->inputDriven = PlayerEntity->animStateMachine = 1;
    }
    void TearDown() override {
        std::memset(ActionEnabled, 0, sizeof ActionEnabled);
        ResetInputHooks();
        ClearKeyStates();
        SampleLevelFrames::TearDown();
    }

    static inline uint8_t keyboard[256] = {};
};
