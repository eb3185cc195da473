// The sample level through the game's own frame function, its clock a counter that moves only when
// the test says so, at 20 and at 50 frames a second: the hero's walk, the camera's lag behind it
// and the reach of the fireball it casts come out alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "camera/camera.h"
#include "character/spell.h"
#include "core/frameclock.h"
#include "core/input.h"
#include "effects/dynobject.h"
#include "game/sample_level_frames.h"
#include "platform/wincodes.h"

namespace {

float Across(const float* a, const float* b) { return std::hypot(a[0] - b[0], a[2] - b[2]); }

class GlFrameRates : public DrivenSampleLevelFrames {
protected:
    void SetUp() override {
        timing_ = FrameTiming;
        clock_ = FrameClock;
        accumulators_ = FrameAccumulators;
        DrivenSampleLevelFrames::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // The clock as start-up sets it, on the counter: frames of 1/rate s are taken as such.
        InitMathTables();
        ResetFrameTimer();
        // The sample spells, as start-up loads them.
        InitSpellGlobals();
        AllocateSpellRing();
        ASSERT_TRUE(LoadSpellDefinitions() && LoadSpellSfx());
    }
    void TearDown() override {
        DrivenSampleLevelFrames::TearDown();
        FreeSpells();
        FrameTiming = timing_;
        FrameClock = clock_;
        FrameAccumulators = accumulators_;
    }
    // The game's frames for the game time given, each 1/rate s after the last.
    void Frames(int rate, float seconds, uint8_t key = 0, const std::function<void()>& after = {}) {
        std::memset(keyboard, 0, sizeof keyboard);
        if (key != 0) keyboard[key] = 0x80;
        for (int i = static_cast<int>(std::lround(seconds * static_cast<float>(rate))); i > 0; --i) {
            GameFrames(1, rate);
            if (after) after();
        }
        std::memset(keyboard, 0, sizeof keyboard);
    }

    struct Play {
        float walked = NAN, lag = NAN, reach = NAN;
    };
    // The hero walks for 3 s (the camera's lag behind it averaged over the last second), stands a
    // second, then casts the fireball (P): where the ball lands, from the hero.
    Play Measure(int rate) {
        Play p;
        NztEntity* hero = PlayerEntity;
        const float from[3] = {hero->Position[0], hero->Position[1], hero->Position[2]};
        Frames(rate, 2.0f, VK_UP);
        double lag = 0.0;
        int n = 0;
        Frames(rate, 1.0f, VK_UP, [&] {
            const Vec3 d = MainCamera.aimPoint - MainCamera.eye;
            lag += std::sqrt(Dot(d, d));
            ++n;
        });
        p.walked = Across(hero->Position, from);
        p.lag = static_cast<float>(lag / n);
        Frames(rate, 1.0f);
        EXPECT_EQ(hero->airborne, 0u);
        const uint32_t before = DynObjectCount;
        Frames(rate, 1.0f / static_cast<float>(rate), 'P');
        if (DynObjectCount != before + 1) {
            ADD_FAILURE() << "P threw no fireball at " << rate << " frames a second";
            return p;
        }
        NztDynObject* ball = DynObjectList[DynObjectCount - 1];
        const float caster[3] = {hero->Position[0], hero->Position[1], hero->Position[2]};
        for (int i = 4 * rate; i > 0 && ball->moving != 0 && ball->lingering == 0; --i) {
            p.reach = Across(ball->Position, caster);
            Frames(rate, 1.0f / static_cast<float>(rate));
        }
        // The frame that stopped it left it where it landed; the next takes it away.
        if (ball->moving != 0 && ball->lingering == 0)
            ADD_FAILURE() << "the fireball never landed at " << rate << " frames a second";
        else
            p.reach = Across(ball->Position, caster);
        return p;
    }

    FrameTimingState timing_;
    FrameClockState clock_;
    FrameAccumulatorState accumulators_;
};

TEST_F(GlFrameRates, WalkCameraAndFireballAlikeAtTwentyAndFiftyFramesASecond) {
    const Play fifty = Measure(50);
    TearDown();
    ASSERT_NO_FATAL_FAILURE(SetUp());
    const Play twenty = Measure(20);
    for (const auto& [rate, p] : {std::pair{50, fifty}, std::pair{20, twenty}})
        std::printf("%d frames a second: walked %.2f, lag %.3f, reach %.2f\n", rate, double(p.walked),
                    double(p.lag), double(p.reach));
    EXPECT_GT(fifty.walked, 50.0f) << "the hero hardly walked";
    EXPECT_GT(fifty.lag, 0.5f) << "the camera did not lag behind the walker";
    EXPECT_GT(fifty.reach, 100.0f) << "the fireball hardly flew";
    EXPECT_NEAR(twenty.walked, fifty.walked, 0.05f * fifty.walked);
    EXPECT_NEAR(twenty.lag, fifty.lag, 0.05f * fifty.lag);
    EXPECT_NEAR(twenty.reach, fifty.reach, 0.05f * fifty.reach);
}

}  // namespace
