// The game at the frame times it may run at, from 100 frames a second to 10: a jump pressed in the
// first steps of a walk, a cross-fade, the sink of the glides, the top speed of a sky dive, a fall,
// the turn of a slider, the air under water, the wheels of a vehicle and the ticks of slow work come
// out the same in game time at each, within 5% of the figure at 50 frames a second (or within what
// the grain of a frame allows where it is the grain).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/frameclock.h"
#include "movement_fixture.h"

namespace {

constexpr float kFrameTimes[] = {0.01f, 0.02f, 1.0f / 30.0f, 0.05f, 0.1f};
constexpr float kAt50 = 0.02f;

// The movement world stepped at a chosen frame time: the frame time, its frame factor (50 x the
// frame time) and the game's own accumulators advanced as the game frame advances them.
class FrameTimes : public Movement {
protected:
    void SetUp() override {
        Movement::SetUp();
        UseFrameTime(kAt50);
    }

    void UseFrameTime(float dt) {
        SetFrameRate(1.0f / dt);
        FrameAccumulators = FrameAccumulatorState{};
    }
    static float Dt() { return FrameTiming.frameTime; }
    // Frames in the given game time (at least one).
    static int FramesIn(float seconds) { return std::max(1, static_cast<int>(std::lround(seconds / Dt()))); }

    // What the game frame does to the accumulators before the game tick.
    static void AdvanceClock() {
        AdvanceHalfSecond(Dt());
        AdvanceAccumulators(Dt());
    }
    // One frame with the buttons held (the previous frame's become the previous table).
    void Step(Buttons held) {
        AdvanceClock();
        std::memcpy(KeyStates.previousActions, KeyStates.actions, kGameActionCount);
        std::memset(KeyStates.actions, 0, kGameActionCount);
        for (int b : held) KeyStates.actions[b] = 1;
        KeyStates.previousPolledForward = KeyStates.polledForward;
        KeyStates.polledForward = KeyStates.actions[MoveButton::Forward];
        UpdateObjects();
        LateUpdateObjects();
    }
    void Run(float seconds, Buttons held) {
        for (int i = FramesIn(seconds); i > 0; --i) Step(held);
    }

    // A fresh sample hero as the player at p, at the frame time dt.
    NztEntity* FreshPlayer(Vec3 p, float dt) {
        RemoveAllEntities();
        PlayerEntity = nullptr;
        ClearKeyStates();
        Sent().clear();
        UseFrameTime(dt);
        return Player(p);
    }
    // The sample hero high in the air with a body 400 across: no frame's move of a glide or a fall
    // at these frame times passes its width, so the sweep carries the whole of it (over a longer
    // move the sweep's slides of one width drop the rest, a fault of its own) and what is measured
    // is what the glide asks.
    NztEntity* FreshFlier(Vec3 p, float dt) {
        NztEntity* hero = FreshPlayer(p, dt);
        if (hero) hero->probeBlock.baseSize = 200.0f;
        return hero;
    }

    // How far a figure may be from its figure at 50 frames a second: a share of that, and frame
    // times (where the frame is the grain of the figure), and a plain amount.
    struct Within {
        float share = 0.0f;
        float frames = 0.0f;
        float amount = 0.0f;
        float perFrameOfASecond = 0.0f;  // an amount for each frame of a second
    };
    // Measures a figure at every frame time and checks each within tolerance of the figure at 50
    // frames a second; prints the row.
    void ExpectAlike(const char* what, const std::function<float(float dt)>& measure, Within within) {
        std::vector<float> got;
        for (float dt : kFrameTimes) {
            SCOPED_TRACE(std::string(what) + " at " + std::to_string(1.0f / dt) + " frames a second");
            got.push_back(measure(dt));
            if (HasFatalFailure()) return;
        }
        const float base = got[1];
        std::string row = what;
        for (size_t i = 0; i < got.size(); ++i) {
            char cell[48];
            std::snprintf(cell, sizeof cell, " | %.0f fps: %.4g", 1.0f / kFrameTimes[i], got[i]);
            row += cell;
            const float allowed = std::fabs(base) * within.share + within.frames * kFrameTimes[i] + within.amount +
                                  within.perFrameOfASecond / kFrameTimes[i];
            EXPECT_NEAR(got[i], base, allowed) << what << " at " << 1.0f / kFrameTimes[i] << " frames a second";
        }
        std::printf("%s\n", row.c_str());
    }
};

// A tap of the jump button 0.1 s after the walk starts (its cross-fade out of the stand still
// running) is a jump, not lost, at every frame time.
TEST_F(FrameTimes, AJumpPressedJustAfterTheWalkStartsLeavesTheGround) {
    ASSERT_TRUE(WriteHeroMoveAndJumpFiles());
    AddGround(Square(-1000, -1000, 1000, 1000, 0));
    ExpectAlike(
        "jump 0.1 s into the walk, peak",
        [&](float dt) {
            NztEntity* hero = FreshPlayer({3, 0, -300}, dt);
            EXPECT_NE(hero, nullptr);
            if (!hero) return 0.0f;
            Run(0.4f, {});
            Run(0.1f, {Fwd});
            Step({Fwd, MoveButton::Jump});
            float highest = 0.0f;
            for (int i = FramesIn(1.5f); i > 0; --i) {
                Step({Fwd});
                highest = std::max(highest, hero->Position[1]);
            }
            EXPECT_GT(highest, 5.0f) << "the jump was lost";
            return highest;
        },
        // The jump's height itself follows the root motion of its frames; that it happens at
        // all is what this row holds.
        {0.5f});
}

// A hero whose standing animation is cross-faded in (as event action 39 asks) lands into the
// transition toward it; a jump pressed the frame after the landing, while that transition plays,
// is a jump.
TEST_F(FrameTimes, AJumpPressedAsTheLandingSettlesLeavesTheGround) {
    ASSERT_TRUE(WriteHeroMoveAndJumpFiles());
    AddGround(Square(-1000, -1000, 1000, 1000, 0));
    ExpectAlike(
        "jump on landing, peak",
        [&](float dt) {
            NztEntity* hero = FreshPlayer({3, 0, -300}, dt);
            EXPECT_NE(hero, nullptr);
            if (!hero) return 0.0f;
            hero->idleBlend = 1;
            Run(0.4f, {});
            Step({MoveButton::Jump});
            bool left = false;
            for (int i = FramesIn(2.0f); i > 0 && !(left && hero->airborne == 0); --i) {
                Step({});
                left |= hero->airborne != 0;
            }
            EXPECT_TRUE(left && hero->airborne == 0) << "the first jump never came down";
            Step({});
            if (dt == kAt50) EXPECT_EQ(hero->currentAnim, hero->blendAnim) << "no transition to jump out of";
            Step({MoveButton::Jump});
            float highest = 0.0f;
            for (int i = FramesIn(1.5f); i > 0; --i) {
                Step({});
                highest = std::max(highest, hero->Position[1]);
            }
            EXPECT_GT(highest, 5.0f) << "the jump was lost";
            return highest;
        },
        {0.5f});
}

// Just after taking hold of a ledge, the transition into the hanging animation plays; a jump
// sideways pressed then is the jump from the hold (and its event), not a press taken for nothing.
TEST_F(FrameTimes, AJumpFromAHoldJustTakenIsAJump) {
    ASSERT_NO_FATAL_FAILURE(HoldAnims());
    ASSERT_NO_FATAL_FAILURE(HeroAnims({"ClimbJumpLeft01"}));
    NztEntity* hero = FreshPlayer({3, 0, 0}, kAt50);
    ASSERT_NE(hero, nullptr);
    AddGround(Join({Square(-400, -400, 400, 400, 0), Shelf(2.5f * hero->probeBlock.typeHeight)}));
    hero->hangPoint = 0;
    hero->visibilityTest = 0;  // in view: its points are posed
    Run(0.1f, {});
    Step({MoveButton::Jump});
    for (int i = 0; i < 60 && hero->actionState != ActionStateHanging; ++i) Step({});
    ASSERT_EQ(hero->actionState, ActionStateHanging);
    for (int i = 0; i < 10 && hero->currentAnim != hero->blendAnim; ++i) Step({});
    ASSERT_EQ(hero->currentAnim, hero->blendAnim) << "no transition into the hanging";
    ASSERT_EQ(hero->locked, 0);
    Sent().clear();
    Step({Left, MoveButton::Jump});
    EXPECT_TRUE(Playing(hero, AnimSlot::ClimbJumpLeft01));
    const auto codes = CodesTo(hero);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 58u), 1);
}

// The walk's cross-fade out of the stand takes the same game time at every frame time (within a
// frame): the walk is the hero's animation as soon after the press.
TEST_F(FrameTimes, TheCrossFadeIntoTheWalkLastsAsLong) {
    ASSERT_TRUE(WriteHeroMoveAndJumpFiles());
    AddGround(Square(-1000, -1000, 1000, 1000, 0));
    ExpectAlike(
        "stand-to-walk cross-fade, s",
        [&](float dt) {
            NztEntity* hero = FreshPlayer({3, 0, -300}, dt);
            EXPECT_NE(hero, nullptr);
            if (!hero) return 0.0f;
            Run(0.4f, {});
            NztAnim* walk = hero->GetAnim(AnimSlot::MoveWalk);
            EXPECT_NE(walk, nullptr);
            int frames = 0;
            for (; frames < FramesIn(3.0f) && !(hero->currentAnim == walk && hero->layers[0].Anim == nullptr); ++frames)
                Step({Fwd});
            EXPECT_EQ(hero->currentAnim, walk);
            return static_cast<float>(frames) * dt;
        },
        // A frame is the grain (and a hair of rounding).
        {0.0f, 1.0f, 1e-4f});
}

// The glides sink by their speed once a frame: a parachute by its weight, a hang glider left alone
// by five times it, each in steps of 1/50 s.
TEST_F(FrameTimes, GlidesSinkAsFastAtEveryFrameTime) {
    HeroAnims({"ParaStart", "ParaMoveForward", "ParaEndFloor", "DeltaStart", "DeltaMoveForward", "DeltaEndFloor",
               "RoundForward"},
              4);
    AddGround(Square(-40000, -40000, 40000, 40000, 0));
    const struct {
        const char* what;
        void (NztEntity::*start)();
        float perSecond;  // at 50 frames a second, by the weight of the sample hero (1)
    } glides[] = {{"parachute sink, units/s", &NztEntity::StartPara, 50.0f},
                  {"hang glider sink, units/s", &NztEntity::StartDelta, 250.0f}};
    for (const auto& g : glides) {
        ExpectAlike(
            g.what,
            [&](float dt) {
                NztEntity* hero = FreshFlier({3, 5000, 0}, dt);
                EXPECT_NE(hero, nullptr);
                if (!hero) return 0.0f;
                EXPECT_FLOAT_EQ(hero->weight, 1.0f);
                // Started in the air before any frame: the fall test of the update does not take
                // it first.
                (hero->*g.start)();
                Run(2.0f, {});
                const float y = hero->Position[1];
                Run(2.0f, {});
                EXPECT_TRUE(hero->parachuting || hero->hangGliding) << "landed early";
                const float perSecond = (y - hero->Position[1]) / (static_cast<float>(FramesIn(2.0f)) * dt);
                if (dt == kAt50) EXPECT_NEAR(perSecond, g.perSecond, 0.02f * g.perSecond);
                return perSecond;
            },
            {0.05f});
    }
}

// The sky dive reaches the same top speed at every frame time: 28.75 a step of 1/50 s without a
// lean, 38.75 leaning forward.
TEST_F(FrameTimes, TheSkyDiveReachesOneTopSpeed) {
    HeroAnims({"FallSkyDive", "FallSkyDiveEndFloor", "RoundForward"});
    AddGround(Square(-40000, -40000, 40000, 40000, 0));
    const struct {
        const char* what;
        Buttons held;
        float perSecond;
    } leans[] = {{"sky dive top speed, units/s", {}, 28.75f * 50.0f},
                 {"sky dive top speed leaning forward, units/s", {Fwd}, 38.75f * 50.0f}};
    for (const auto& l : leans) {
        ExpectAlike(
            l.what,
            [&](float dt) {
                NztEntity* hero = FreshFlier({3, 20000, 0}, dt);
                EXPECT_NE(hero, nullptr);
                if (!hero) return 0.0f;
                hero->StartSkyDive();
                Run(3.0f, l.held);
                const float y = hero->Position[1];
                Run(1.0f, l.held);
                EXPECT_TRUE(hero->skyDiving) << "landed early";
                const float perSecond = (y - hero->Position[1]) / (static_cast<float>(FramesIn(1.0f)) * dt);
                if (dt == kAt50) EXPECT_NEAR(perSecond, l.perSecond, 0.01f * l.perSecond);
                return perSecond;
            },
            {0.05f});
    }
}

// A fall with no animation of its own (the sample hero has no jump to fall with) covers as much
// ground in its first second at every frame time: 250 at 50 frames a second, 127.5 of it by the
// fall's own speed (gravity's 50 steps of 0.1) and 122.5 by the settling of any airborne body.
TEST_F(FrameTimes, AFallCoversAsMuchGroundInASecond) {
    AddGround(Square(-4000, -4000, 4000, 4000, 0));
    ExpectAlike(
        "fall in the first second",
        [&](float dt) {
            NztEntity* hero = FreshFlier({3, 5000, 0}, dt);
            EXPECT_NE(hero, nullptr);
            if (!hero) return 0.0f;
            hero->StartJump();  // as the update's fall test does
            Run(1.0f, {});
            EXPECT_EQ(hero->airborne, 1u);
            const float fallen = 5000.0f - hero->Position[1];
            if (dt == kAt50) EXPECT_NEAR(fallen, 250.0f, 0.5f);
            return fallen;
        },
        {0.05f});
}

// Down a slide slope that also leans to one side, the slope turns the slider downhill as fast in
// game time at every frame time (within half a unit of yaw a frame: a turn is taken in whole
// units).
TEST_F(FrameTimes, ASideSlopeTurnsASliderAsFast) {
    ASSERT_NO_FATAL_FAILURE(HeroAnims({"SlideStart", "SlideRun", "SlideSprint", "RoundForward"}));
    // A slide slope (surface type 5) falling 100 over 300 along +z and 100 over 200 along -x.
    auto at = [](float x, float z) { return Vec3{x, 100.0f - z / 3.0f + 0.5f * x, z}; };
    const Vec3 p00 = at(-100, 0), p01 = at(-100, 300), p10 = at(100, 0), p11 = at(100, 300);
    AddGround(std::vector<Tri>{{p00, p01, p10, 5}, {p10, p01, p11, 5}});
    ExpectAlike(
        "slide turned by the side slope in 1 s",
        [&](float dt) {
            NztEntity* hero = FreshPlayer({3, at(3, 9).y, 9}, dt);
            EXPECT_NE(hero, nullptr);
            if (!hero) return 0.0f;
            Run(0.1f, {});
            for (int i = FramesIn(1.0f); i > 0 && !hero->sliding; --i) Step({Fwd});
            EXPECT_EQ(hero->sliding, 1u);
            for (int i = FramesIn(2.0f); i > 0 && !Playing(hero, AnimSlot::SlideRun); --i) Step({});
            EXPECT_TRUE(Playing(hero, AnimSlot::SlideRun));
            const int32_t yaw = hero->Yaw();
            Run(1.0f, {Back});  // slowly
            EXPECT_TRUE(Playing(hero, AnimSlot::SlideRun));
            EXPECT_NE(hero->groundRoll, 0);
            return static_cast<float>(hero->Yaw() - yaw);
        },
        {0.05f, 0.0f, 0.0f, 0.5f});
}

// Deep under water the hero's air lasts 16 s, and then drowning takes life as fast, at every frame
// time.
TEST_F(FrameTimes, AirUnderWaterLastsAsLong) {
    AddGround(Join({Square(-4000, -4000, 4000, 4000, 0), Square(-4000, -4000, 4000, 4000, 200, HitTypeWater)}));
    float drainAt50 = 0.0f;
    std::vector<float> drains;
    ExpectAlike(
        "air under water, s",
        [&](float dt) {
            NztEntity* hero = FreshPlayer({3, 20, 0}, dt);
            EXPECT_NE(hero, nullptr);
            if (!hero) return 0.0f;
            int frames = 0;
            // Forward dives and swims on along the floor, deep under the surface.
            for (; frames < FramesIn(40.0f) && hero->reserve > 0.0f; ++frames) Step({Fwd});
            EXPECT_EQ(hero->reserve, 0.0f);
            const float life = hero->life;
            Run(1.0f, {Fwd});
            drains.push_back((life - hero->life) / (static_cast<float>(FramesIn(1.0f)) * dt));
            if (dt == kAt50) drainAt50 = drains.back();
            return static_cast<float>(frames) * dt;
        },
        {0.05f});
    ASSERT_GT(drainAt50, 0.0f);
    for (size_t i = 0; i < drains.size(); ++i)
        EXPECT_NEAR(drains[i], drainAt50, 0.05f * drainAt50) << "life drowned a second at " << 1.0f / kFrameTimes[i];
}

// A vehicle's wheels turn 60 angle units for each unit it drives, at every frame time.
TEST_F(FrameTimes, WheelsTurnByTheDistanceDriven) {
    AddGround(Square(-4000, -4000, 4000, 4000, 0));
    ASSERT_NO_FATAL_FAILURE(HeroAnims({"DriveForward"}, 10, 1.0f));
    ExpectAlike(
        "wheel turn a unit driven",
        [&](float dt) {
            NztEntity* car = FreshPlayer({3, 0, 0}, dt);
            EXPECT_NE(car, nullptr);
            if (!car) return 0.0f;
            car->groundTilt = 1;
            car->walkFactor = 0.0f;  // a vehicle's record: no creeping forward, no reverse
            EXPECT_EQ(car->AddBoneRecord({-1, 3, 0.3f, 0.0f}), 1);
            Run(1.0f, {Fwd});
            const float z = car->Position[2];
            float turned = 0.0f;
            for (int i = FramesIn(2.0f); i > 0; --i) {
                const float angle = car->moveWork.wheelAngle;
                Step({Fwd});
                turned += std::fmod(car->moveWork.wheelAngle - angle + 4096.0f, 4096.0f);
            }
            const float driven = car->Position[2] - z;
            EXPECT_GT(driven, 20.0f);
            return turned / driven;
        },
        {0.05f});
}

// The tenth-second ticks (accumulator A for the character's contact events and the held buttons'
// repeat events, B for triggers and fades) come 10 times a second of game time, within one tick
// over 10 s; the ground object under a standing hero hears event 1 on each of A's.
TEST_F(FrameTimes, TheTenthSecondTickComesTenTimesASecond) {
    ExpectAlike(
        "ticks A in 10 s",
        [&](float dt) {
            UseFrameTime(dt);
            int a = 0, b = 0;
            for (int i = FramesIn(10.0f); i > 0; --i) {
                AdvanceClock();
                a += FrameAccumulators.tickA == 0.0f;
                b += FrameAccumulators.tickB == 0.0f;
            }
            EXPECT_NEAR(a, 100, 1);
            EXPECT_NEAR(b, 100, 1);
            EXPECT_NEAR(FrameAccumulators.seconds, 10.0, 1e-3);
            return static_cast<float>(a);
        },
        {0.0f, 0.0f, 1.0f});
    NztScnObject* ground = AddGround(Square(-1000, -1000, 1000, 1000, 0));
    ExpectAlike(
        "event 1 to the ground in 10 s",
        [&](float dt) {
            NztEntity* hero = FreshPlayer({3, 0, 0}, dt);
            EXPECT_NE(hero, nullptr);
            if (!hero) return 0.0f;
            Run(0.5f, {});
            Sent().clear();
            Run(10.0f, {});
            const auto codes = CodesTo(ground);
            return static_cast<float>(std::count(codes.begin(), codes.end(), 1u));
        },
        {0.0f, 0.0f, 1.0f});
}

}  // namespace
