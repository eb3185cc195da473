// The game at any frame rate from 10 to 100 frames a second: the sample hero's paces, its jumps and
// its grab of a ledge measured at each frame time against what it does at 50 frames a second, and
// what holds a walker back (ramps, stairs, blocks) at each frame time and pace. Each frame lasts the
// frame time of game time (frame factor 50 x frame time, the game's own accumulators advanced by it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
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
    // from where it took off. (The sample hero has no walking jump of its own: out of a walk it
    // takes its standing jump, forward held as it is pressed.)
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

// What holds a walker back, at every frame time and pace: ramps are climbed as far in the same time
// as on the flat (the body's sphere never reaches them) and report no contact, stairs with risers
// under the step height are climbed, and blocks from just above the step height up to the body's
// sphere hold the walker back, never inside them nor on top.
constexpr float kGroundFrameTimes[] = {0.01f, 0.02f, 0.05f, 0.1f};
constexpr const char* kGaits[] = {"walk", "run", "sprint"};

class Grounds : public Movement {
public:
    // The hero walking along +z from z -2.3 for `seconds` at the gait, over the ground given (which
    // starts at z 0; the flat before it is added); where it ends and the frames it reported contact.
    struct Walk {
        Vec3 end;
        int contacts = 0;
        int inside = -1;  // the first frame at which the feet stood inside the block, -1 none
        bool onTop = false;
    };
    // (It starts off the treads' edges of the stairs: a point on a triangle's edge is in neither.)
    Walk WalkOver(float dt, int gait, const std::vector<Tri>& ground, float seconds, float blockHeight = 0.0f,
                  float from = -2.3f) {
        TearDown();
        SetUp();
        StepAt(dt);
        Walk w;
        if (!WriteHeroMoveAndJumpFiles()) return w;
        AddGround(Join({Square(-30, -40, 30, 0, 0), ground}));
        NztEntity* hero = Player({3, 0, from});
        if (hero == nullptr) return w;
        For(0.2f, {});
        for (int g = 0; g < gait; ++g) {
            Frame({MoveButton::Gait});
            Frame({});
        }
        const int n = FramesIn(seconds);
        for (int i = 0; i < n; ++i) {
            Frame({Fwd});
            if (hero->contact != 0) ++w.contacts;
            if (blockHeight > 0.0f) {
                const bool over = std::fabs(hero->Position[0]) < 20.0f && hero->Position[2] > 0.0f &&
                                  hero->Position[2] < 20.0f;
                if (over && hero->Position[1] < blockHeight - 0.01f && w.inside < 0) w.inside = i;
                w.onTop = w.onTop || (over && std::fabs(hero->Position[1] - blockHeight) < 0.01f);
            }
        }
        w.end = {hero->Position[0], hero->Position[1], hero->Position[2]};
        return w;
    }
    // Stairs from z 0: `count` steps of the riser and tread given, then a landing.
    static std::vector<Tri> Stairs(float riser, float tread, int count) {
        std::vector<Tri> all;
        for (int k = 1; k <= count; ++k) {
            const float z = tread * float(k - 1), y = riser * float(k);
            for (const auto& part : {Square(-30, z, 30, z + tread, y),
                                     Upright({-30, 0, z}, {30, 0, z}, y - riser, y, {0, 0, z - 100})})
                all.insert(all.end(), part.begin(), part.end());
        }
        const float z = tread * float(count), y = riser * float(count);
        const auto landing = Square(-30, z, 30, z + 250, y);
        all.insert(all.end(), landing.begin(), landing.end());
        return all;
    }
};

TEST_F(Grounds, RampsStairsAndBlocksAtEveryFrameTimeAndPace) {
    std::string table = "what\tgait";
    for (float dt : kGroundFrameTimes) table += "\t" + std::to_string(std::lround(1.0f / dt));
    for (int gait = 0; gait < 3; ++gait) {
        float flat[std::size(kGroundFrameTimes)];
        for (size_t k = 0; k < std::size(kGroundFrameTimes); ++k)
            flat[k] = WalkOver(kGroundFrameTimes[k], gait, Square(-30, 0, 30, 250, 0), 2.0f).end.z;
        // Ramps: along z as far as on the flat, no contact, the feet on the ramp.
        for (const float degrees : {15.0f, 27.0f, 37.0f, 45.0f, 60.0f, 70.0f}) {
            const float rise = std::tan(degrees * 3.14159265f / 180.0f);
            table += "\nramp " + std::to_string(std::lround(degrees)) + "\t" + kGaits[gait];
            for (size_t k = 0; k < std::size(kGroundFrameTimes); ++k) {
                const float dt = kGroundFrameTimes[k];
                SCOPED_TRACE(std::to_string(std::lround(degrees)) + " degree ramp, " + kGaits[gait] + " at " +
                             std::to_string(std::lround(1.0f / dt)) + " frames a second");
                const Walk ramp = WalkOver(dt, gait, Slope(-30, 30, 0, 250, 0, 250 * rise), 2.0f);
                char cell[48];
                std::snprintf(cell, sizeof cell, "\t%.1f/%.1f c%d", double(ramp.end.z), double(flat[k]), ramp.contacts);
                table += cell;
                EXPECT_NEAR(ramp.end.z, flat[k], 0.05f * flat[k] + 0.1f);
                EXPECT_EQ(ramp.contacts, 0);
                EXPECT_NEAR(ramp.end.y, std::max(ramp.end.z, 0.0f) * rise, 0.5f);
            }
        }
        for (const float riser : {1.0f, 1.5f, 1.9f}) {
            table += "\nstairs " + std::to_string(riser).substr(0, 3) + "\t" + kGaits[gait];
            for (float dt : kGroundFrameTimes) {
                SCOPED_TRACE("stairs of " + std::to_string(riser) + ", " + kGaits[gait] + " at " +
                             std::to_string(std::lround(1.0f / dt)) + " frames a second");
                const Walk w = WalkOver(dt, gait, Stairs(riser, 2.0f, 8), 2.0f);
                char cell[48];
                std::snprintf(cell, sizeof cell, "\t%.1f,%.1f", double(w.end.z), double(w.end.y));
                table += cell;
                EXPECT_GT(w.end.z, 16.0f) << "held at the foot of the stairs";
                EXPECT_NEAR(w.end.y, 8.0f * riser, 0.01f);
                EXPECT_EQ(w.contacts, 0);
            }
        }
        for (const float h : {3.0f, 4.5f, 6.0f, 9.0f, 12.0f}) {
            table += "\nblock " + std::to_string(h).substr(0, 4) + "\t" + kGaits[gait];
            for (float dt : kGroundFrameTimes) {
                SCOPED_TRACE("a block " + std::to_string(h) + " high, " + kGaits[gait] + " at " +
                             std::to_string(std::lround(1.0f / dt)) + " frames a second");
                const Walk w = WalkOver(dt, gait, Join({Square(-30, 0, 30, 40, 0), Block(-20, 0, 20, 20, h)}), 1.5f,
                                        h, -30.0f);
                char cell[48];
                std::snprintf(cell, sizeof cell, "\t%.1f%s%s", double(w.end.z), w.inside >= 0 ? " IN" : "",
                              w.onTop ? " TOP" : "");
                table += cell;
                EXPECT_LT(w.inside, 0) << "inside the block from frame " << w.inside;
                EXPECT_FALSE(w.onTop);
                EXPECT_LT(w.end.z, 0.0f);
                // Held back, the walker is told so: what holds it is its contact.
                EXPECT_GT(w.contacts, 0) << "held back without a contact";
            }
        }
    }
    std::printf("%s\n", table.c_str());
}

}  // namespace
