// The game at any frame rate from 10 to 100 frames a second: the sample hero's paces, its jumps and
// its grab of a ledge measured at each frame time, against what it does at 50 frames a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "movement_fixture.h"

namespace {

// The frame times the game is measured at: 100, 50, 30, 20 and 10 frames a second.
constexpr float kFrameTimes[] = {0.01f, 0.02f, 1.0f / 30.0f, 0.05f, 0.1f};
constexpr float kReference = 0.02f;

class FrameRates : public Movement {
public:
    // A fresh world stepped at dt: a flat square, the sample hero with its moves and jumps.
    NztEntity* Flat(float dt, Vec3 at = {3, 0, -1500}) {
        TearDown();
        SetUp();
        StepAt(dt);
        if (!WriteHeroMoveAndJumpFiles()) return nullptr;
        AddGround(Square(-2000, -2000, 2000, 2000, 0));
        return Player(at);
    }

    // Units a second along +z over four seconds of a steady gait (0 walk, 1 run, 2 sprint).
    float Pace(float dt, int gait) {
        NztEntity* hero = Flat(dt);
        if (hero == nullptr) return NAN;
        For(0.2f, {});
        for (int g = 0; g < gait; ++g) {
            Frame({Fwd, MoveButton::Gait});
            Frame({Fwd});
        }
        For(1.0f, {Fwd});
        const float from = hero->Position[2];
        const int n = FramesIn(4.0f);
        Frames(n, {Fwd});
        return (hero->Position[2] - from) / (static_cast<float>(n) * dt);
    }

    struct Jump {
        float peak = 0.0f, length = 0.0f;
    };
    // A jump from a stand or out of a walk: the highest the feet rise, and how far the hero lands
    // from where it took off.
    Jump Leap(float dt, bool walking) {
        NztEntity* hero = Flat(dt);
        if (hero == nullptr) return {};
        For(0.2f, {});
        if (walking) For(1.0f, {Fwd});
        const float x = hero->Position[0], z = hero->Position[2];
        Frame(walking ? Buttons{Fwd, MoveButton::Jump} : Buttons{MoveButton::Jump});
        Jump j;
        bool left = false;
        for (int i = FramesIn(3.0f); i > 0; --i) {
            Frame({});
            j.peak = std::max(j.peak, hero->Position[1]);
            left = left || hero->airborne != 0 || hero->Position[1] > 1.0f;
            if (left && hero->airborne == 0 && hero->Position[1] <= 0.01f) break;
        }
        j.length = std::hypot(hero->Position[0] - x, hero->Position[2] - z);
        return j;
    }
    // 1 when a jump at a shelf 2.5 body heights overhead takes hold of its edge and hangs on.
    float HoldsTheLedge(float dt) {
        TearDown();
        SetUp();
        StepAt(dt);
        HoldAnims();
        NztEntity* hero = Player({3, 0, 0});
        if (hero == nullptr) return NAN;
        AddGround(Join({Square(-400, -400, 400, 400, 0), Shelf(2.5f * hero->probeBlock.typeHeight)}));
        std::string why;
        const bool held = TakesHoldOfTheShelf(hero, &why);
        if (!held) ADD_FAILURE() << "the jump at the ledge at " << std::lround(1.0f / dt) << " frames a second: " << why;
        return held ? 1.0f : 0.0f;
    }
    float WalkPace(float dt) { return Pace(dt, 0); }
    float RunPace(float dt) { return Pace(dt, 1); }
    float SprintPace(float dt) { return Pace(dt, 2); }
    float StandingPeak(float dt) { return Leap(dt, false).peak; }
    float StandingLength(float dt) { return Leap(dt, false).length; }
    float WalkingPeak(float dt) { return Leap(dt, true).peak; }
    float WalkingLength(float dt) { return Leap(dt, true).length; }
};

// One row of the table: a figure measured at a frame time, and how far it may stray from its
// figure at 50 frames a second (a fraction of it).
struct Row {
    const char* name;
    float (FrameRates::*measure)(float dt);
    float tolerance = 0.05f;
};

TEST_F(FrameRates, TheHeroMovesAndJumpsAlikeAtEveryFrameRate) {
    const Row rows[] = {
        {"walk, units a second", &FrameRates::WalkPace},
        {"run, units a second", &FrameRates::RunPace},
        {"sprint, units a second", &FrameRates::SprintPace},
        {"standing jump: peak", &FrameRates::StandingPeak},
        {"standing jump: length", &FrameRates::StandingLength},
        {"walking jump: peak", &FrameRates::WalkingPeak},
        {"walking jump: length", &FrameRates::WalkingLength},
        {"a jump at a ledge holds it (1 yes, 0 no)", &FrameRates::HoldsTheLedge},
    };
    std::string table = "frames a second";
    for (float dt : kFrameTimes) table += "\t" + std::to_string(std::lround(1.0f / dt));
    for (const Row& row : rows) {
        const float reference = (this->*row.measure)(kReference);
        table += std::string("\n") + row.name;
        for (float dt : kFrameTimes) {
            const float figure = dt == kReference ? reference : (this->*row.measure)(dt);
            char cell[32];
            std::snprintf(cell, sizeof cell, "\t%.2f", static_cast<double>(figure));
            table += cell;
            EXPECT_NEAR(figure, reference, row.tolerance * std::fabs(reference))
                << row.name << " at " << std::lround(1.0f / dt) << " frames a second";
        }
    }
    std::printf("%s\n", table.c_str());
}

}  // namespace
