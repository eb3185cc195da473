// The game at any frame rate from 10 to 100 frames a second: the sample hero's paces, jumps, falls,
// glides, turns, eases, breath and the ticks of slow work measured at each frame time against what
// they are at 50 frames a second; falls into deep water and characters set down over or in it; the
// turns of a character facing a point and of the player in the free stance; jumps pressed as a
// walk starts, on a landing and from a hold just taken; and what holds a walker back (ramps,
// stairs, blocks) at each frame time and pace. Each frame lasts the frame time of game time (frame
// factor 50 x frame time, the game's own accumulators advanced by it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/frameclock.h"
#include "effects/sfx.h"
#include "effects/sfxdef.h"
#include "effects/sky.h"
#include "effects/trail.h"
#include "movement_fixture.h"
#include "render/renderstate.h"
#include "support/sample_spells.h"
#include "ui/counter.h"
#include "ui/wnd.h"

namespace {

// The frame times the game is measured at: 100, 50, 30, 20 and 10 frames a second.
constexpr float kFrameTimes[] = {0.01f, 0.02f, 1.0f / 30.0f, 0.05f, 0.1f};
constexpr float kReference = 0.02f;

std::string PerSecond(float dt) { return std::to_string(std::lround(1.0f / dt)) + " frames a second"; }

class FrameRates : public Movement {
public:
    // A fresh, empty world stepped at dt.
    void Fresh(float dt) {
        TearDown();
        SetUp();
        StepAt(dt);
    }
    // A fresh world stepped at dt: a flat square, the sample hero with its moves and jumps.
    NztEntity* Flat(float dt, Vec3 at = {3, 0, -1500}) {
        Fresh(dt);
        if (!WriteHeroMoveAndJumpFiles()) return nullptr;
        AddGround(Square(-2000, -2000, 2000, 2000, 0));
        return Player(at);
    }
    // The sample hero high over a wide floor, with the animations of the slots named (each `frames`
    // long, no root motion), at dt.
    NztEntity* High(float dt, std::initializer_list<const char*> slots, uint32_t frames, float height) {
        Fresh(dt);
        HeroAnims(slots, frames);
        AddGround(Square(-40000, -40000, 40000, 40000, 0));
        return Player({3, height, 0});
    }
    // Game time the held buttons take units down, a second (over `seconds` after `settle`).
    float SinkPerSecond(NztEntity* hero, float settle, float seconds, Buttons held) {
        For(settle, held);
        const float y = hero->Position[1];
        const int n = FramesIn(seconds);
        Frames(n, held);
        return (y - hero->Position[1]) / (static_cast<float>(n) * FrameTiming.frameTime);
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
        Fresh(dt);
        HoldAnims();
        NztEntity* hero = Player({3, 0, 0});
        if (hero == nullptr) return NAN;
        AddGround(Join({Square(-400, -400, 400, 400, 0), Shelf(2.5f * hero->probeBlock.typeHeight)}));
        std::string why;
        const bool held = TakesHoldOfTheShelf(hero, &why);
        if (!held) ADD_FAILURE() << "the jump at the ledge at " << PerSecond(dt) << ": " << why;
        return held ? 1.0f : 0.0f;
    }
    // 1 when a tap of the jump 0.1 s after the walk starts (its cross-fade out of the stand still
    // running) is a jump that leaves the ground.
    float JumpsAsTheWalkStarts(float dt) {
        NztEntity* hero = Flat(dt, {3, 0, -300});
        if (hero == nullptr) return NAN;
        For(0.4f, {});
        For(0.1f, {Fwd});
        Frame({Fwd, MoveButton::Jump});
        float highest = 0.0f;
        for (int i = FramesIn(1.5f); i > 0; --i) {
            Frame({Fwd});
            highest = std::max(highest, hero->Position[1]);
        }
        if (highest <= 5.0f) ADD_FAILURE() << "the jump 0.1 s into the walk was lost at " << PerSecond(dt);
        return highest > 5.0f ? 1.0f : 0.0f;
    }
    // Game time from the first frame forward is held until the walk is the hero's only animation
    // (the cross-fade out of the stand over).
    float CrossFadeIntoTheWalk(float dt) {
        NztEntity* hero = Flat(dt, {3, 0, -300});
        if (hero == nullptr) return NAN;
        For(0.4f, {});
        NztAnim* walk = hero->GetAnim(AnimSlot::MoveWalk);
        if (walk == nullptr) return NAN;
        int frames = 0;
        for (; frames < FramesIn(3.0f) && !(hero->currentAnim == walk && hero->layers[0].Anim == nullptr); ++frames)
            Frame({Fwd});
        return static_cast<float>(frames) * dt;
    }

    // The glides sink by their speed once a frame: a parachute by its weight, a hang glider left
    // alone by five times it, each a step of 1/50 s (50 and 250 units a second for the hero, of
    // weight 1). Started in the air before any frame, so that the update's fall test does not take
    // the hero first.
    float Glide(float dt, void (NztEntity::*start)(), float expected) {
        NztEntity* hero = High(dt,
                               {"ParaStart", "ParaMoveForward", "ParaEndFloor", "DeltaStart", "DeltaMoveForward",
                                "DeltaEndFloor", "RoundForward"},
                               4, 5000.0f);
        if (hero == nullptr) return NAN;
        (hero->*start)();
        const float sink = SinkPerSecond(hero, 2.0f, 2.0f, {});
        EXPECT_TRUE(hero->parachuting || hero->hangGliding) << "landed early at " << PerSecond(dt);
        if (dt == kReference) { EXPECT_NEAR(sink, expected, 0.02f * expected); }
        return sink;
    }
    float ParachuteSink(float dt) { return Glide(dt, &NztEntity::StartPara, 50.0f); }
    float HangGliderSink(float dt) { return Glide(dt, &NztEntity::StartDelta, 250.0f); }

    // The sky dive's top speed: 28.75 a step of 1/50 s without a lean, 38.75 leaning forward.
    float SkyDive(float dt, Buttons held, float expected) {
        NztEntity* hero = High(dt, {"FallSkyDive", "FallSkyDiveEndFloor", "RoundForward"}, 10, 20000.0f);
        if (hero == nullptr) return NAN;
        hero->StartSkyDive();
        const float top = SinkPerSecond(hero, 3.0f, 1.0f, held);
        EXPECT_TRUE(hero->skyDiving) << "landed early at " << PerSecond(dt);
        if (dt == kReference) { EXPECT_NEAR(top, expected, 0.01f * expected); }
        return top;
    }
    float SkyDiveTop(float dt) { return SkyDive(dt, {}, 28.75f * 50.0f); }
    float SkyDiveLeaningTop(float dt) { return SkyDive(dt, {Fwd}, 38.75f * 50.0f); }

    // A fall with no animation (the update's fall test starts a jump the hero has no animation
    // for): 250 in its first second at 50 frames a second, 127.5 of it by the fall's own speed
    // (gravity's 50 steps of 0.1) and 122.5 by the settling of any airborne body.
    float PlainFall(float dt) {
        NztEntity* hero = High(dt, {}, 10, 5000.0f);
        if (hero == nullptr) return NAN;
        hero->StartJump();
        For(1.0f, {});
        EXPECT_EQ(hero->airborne, 1u);
        const float fallen = 5000.0f - hero->Position[1];
        if (dt == kReference) { EXPECT_NEAR(fallen, 250.0f, 0.5f); }
        return fallen;
    }
    // The scripted fall down (its own animation, a step of gravity a step of 1/50 s): how far it
    // falls in its first second.
    float FallDown(float dt) {
        NztEntity* hero = High(dt, {"FallDown", "FallEndFloor", "RoundForward", "MoveStatic01"}, 10, 5000.0f);
        if (hero == nullptr) return NAN;
        hero->StartFallDown();
        For(1.0f, {});
        EXPECT_TRUE(Playing(hero, AnimSlot::FallDown)) << "not falling at " << PerSecond(dt);
        return 5000.0f - hero->Position[1];
    }

    // A jump's flight (a jump from a walk: take-off, flight and landing, no root motion), started
    // high in the air: how far it falls in its first second from the frame the take-off hands over
    // to the flight.
    float JumpFlight(float dt) {
        NztEntity* hero = High(dt, {"JumpWalk01", "JumpWalk02", "JumpWalk03"}, 10, 5000.0f);
        if (hero == nullptr) return NAN;
        NztAnim* flight = hero->GetAnim(AnimSlot::JumpWalk01 + 1);
        if (flight == nullptr) return NAN;
        hero->StartJump();
        for (int i = FramesIn(2.0f); i > 0 && hero->currentAnim != flight; --i) Frame({});
        EXPECT_EQ(hero->currentAnim, flight) << "no flight at " << PerSecond(dt);
        const float y = hero->Position[1];
        For(1.0f, {});
        EXPECT_EQ(hero->airborne, 1u) << "landed at " << PerSecond(dt);
        return y - hero->Position[1];
    }
    // Down a slide slope that also leans to one side, the yaw units the slope turns the slider
    // downhill in a second of sliding slowly: a fraction of a unit a frame at 100 frames a second.
    float SideSlopeTurn(float dt) {
        Fresh(dt);
        HeroAnims({"SlideStart", "SlideRun", "SlideSprint", "RoundForward"});
        // A slide slope (surface type 5) falling 100 over 300 along +z and 100 over 200 along -x.
        auto at = [](float x, float z) { return Vec3{x, 100.0f - z / 3.0f + 0.5f * x, z}; };
        const Vec3 p00 = at(-100, 0), p01 = at(-100, 300), p10 = at(100, 0), p11 = at(100, 300);
        AddGround(std::vector<Tri>{{p00, p01, p10, 5}, {p10, p01, p11, 5}});
        NztEntity* hero = Player({3, at(3, 9).y, 9});
        if (hero == nullptr) return NAN;
        For(0.1f, {});
        for (int i = FramesIn(1.0f); i > 0 && !hero->sliding; --i) Frame({Fwd});
        for (int i = FramesIn(2.0f); i > 0 && !Playing(hero, AnimSlot::SlideRun); --i) Frame({});
        EXPECT_TRUE(Playing(hero, AnimSlot::SlideRun)) << "not sliding at " << PerSecond(dt);
        const int32_t yaw = hero->Yaw();
        For(1.0f, {Back});  // slowly
        EXPECT_TRUE(Playing(hero, AnimSlot::SlideRun));
        EXPECT_NE(hero->groundRoll, 0);
        return static_cast<float>(hero->Yaw() - yaw);
    }
    // How far the parachutist's body has banked (its pose's roll) after a second of steering right,
    // and the yaw it turned meanwhile: the bank eases toward an angle, the turn goes by game time.
    float ParachuteBank(float dt) { return Parachute(dt).bank; }
    float ParachuteTurn(float dt) { return Parachute(dt).turn; }
    struct Steered {
        float bank = NAN, turn = NAN;
    };
    Steered Parachute(float dt) {
        NztEntity* hero = High(dt, {"ParaStart", "ParaMoveForward", "ParaEndFloor", "RoundForward"}, 4, 5000.0f);
        if (hero == nullptr) return {};
        hero->visibilityTest = 0;  // in view: posed
        hero->StartPara();
        For(1.0f, {});
        const int32_t yaw = hero->Yaw();
        For(1.0f, {MoveButton::Right});
        EXPECT_TRUE(hero->parachuting) << "landed early at " << PerSecond(dt);
        return {hero->moveWork.pose[2], static_cast<float>(hero->Yaw() - yaw)};
    }

    // The parachute's forward speed (units a step of 1/50 s), up to its top of 1 by forward held a
    // second, 0.1 s after back is held instead: it slows by a fixed amount a step.
    float ParachuteSlowing(float dt) {
        NztEntity* hero = High(dt, {"ParaStart", "ParaMoveForward", "ParaEndFloor", "RoundForward"}, 4, 5000.0f);
        if (hero == nullptr) return NAN;
        hero->StartPara();
        For(1.0f, {Fwd});
        For(0.1f, {Back});
        EXPECT_TRUE(hero->parachuting) << "landed early at " << PerSecond(dt);
        return hero->glideVelocity[2];
    }

    // Deep under water: the game time the hero's air lasts, and then the life drowning takes a
    // second.
    struct Breath {
        float air = NAN, drowning = NAN;
    };
    Breath UnderWater(float dt) {
        Fresh(dt);
        AddGround(Join({Square(-4000, -4000, 4000, 4000, 0), Square(-4000, -4000, 4000, 4000, 200, HitTypeWater)}));
        NztEntity* hero = Player({3, 20, 0});
        if (hero == nullptr) return {};
        int frames = 0;
        // Forward dives and swims on along the floor, deep under the surface.
        for (; frames < FramesIn(40.0f) && hero->reserve > 0.0f; ++frames) Frame({Fwd});
        EXPECT_EQ(hero->reserve, 0.0f) << "still breathing at " << PerSecond(dt);
        const float life = hero->life;
        const int n = FramesIn(1.0f);
        Frames(n, {Fwd});
        return {static_cast<float>(frames) * dt, (life - hero->life) / (static_cast<float>(n) * dt)};
    }
    float AirLasts(float dt) { return UnderWater(dt).air; }
    float Drowning(float dt) { return UnderWater(dt).drowning; }

    // A vehicle's wheels turn 60 angle units for each unit it drives.
    float WheelTurnAUnit(float dt) {
        Fresh(dt);
        AddGround(Square(-4000, -4000, 4000, 4000, 0));
        HeroAnims({"DriveForward"}, 10, 1.0f);
        NztEntity* car = Player({3, 0, 0});
        if (car == nullptr) return NAN;
        car->groundTilt = 1;
        car->walkFactor = 0.0f;  // a vehicle's record: no creeping forward, no reverse
        EXPECT_EQ(car->AddBoneRecord({-1, 3, 0.3f, 0.0f}), 1);
        For(1.0f, {Fwd});
        const float z = car->Position[2];
        float turned = 0.0f;
        for (int i = FramesIn(2.0f); i > 0; --i) {
            const float angle = car->moveWork.wheelAngle;
            Frame({Fwd});
            turned += std::fmod(car->moveWork.wheelAngle - angle + 4096.0f, 4096.0f);
        }
        const float driven = car->Position[2] - z;
        EXPECT_GT(driven, 20.0f);
        return turned / driven;
    }

    // The tenth-second ticks in 10 s of game time: accumulator A (the characters' contact events,
    // the held buttons' repeat events), B (triggers, fades), and event 1 that the ground under a
    // standing hero hears on each of A's.
    float Ticks(float dt, bool a) {
        Fresh(dt);
        int n = 0;
        for (int i = FramesIn(10.0f); i > 0; --i) {
            Frame({});
            n += (a ? FrameAccumulators.tickA : FrameAccumulators.tickB) == 0.0f;
        }
        EXPECT_NEAR(FrameAccumulators.seconds, 10.0, 1e-3);
        return static_cast<float>(n);
    }
    float TicksA(float dt) { return Ticks(dt, true); }
    float TicksB(float dt) { return Ticks(dt, false); }
    float GroundEvents(float dt) {
        Fresh(dt);
        NztScnObject* ground = AddGround(Square(-1000, -1000, 1000, 1000, 0));
        if (Player({3, 0, 0}) == nullptr) return NAN;
        For(0.5f, {});
        Sent().clear();
        For(10.0f, {});
        const auto codes = CodesTo(ground);
        return static_cast<float>(std::count(codes.begin(), codes.end(), 1u));
    }

    // Deep water at dt: its surface at 200, the floor `depth` under it, and more ground given; the
    // sample hero at `at`, the player or (player false) another character of its type, left to
    // itself.
    static constexpr float kSurface = 200.0f;
    NztEntity* Lake(float dt, Vec3 at, std::vector<Tri> more = {}, float depth = 200.0f, bool player = true) {
        // Only the sample hero's own animations: the rows before may have written more.
        std::error_code ignored;
        std::filesystem::remove_all(temp.path() + "OBJECTS/ENTITIES/ANIMS/Hero", ignored);
        Fresh(dt);
        if (!WriteHeroMoveAndJumpFiles()) return nullptr;
        AddGround(Join({Square(-4000, -4000, 4000, 4000, kSurface - depth),
                        Square(-4000, -4000, 4000, 4000, kSurface, HitTypeWater), more}));
        if (player) return Player(at);
        NztEntity* other = GetEntityType("Hero1001");
        if (other == nullptr) return nullptr;
        const float p[3] = {at.x, at.y, at.z};
        other->SetPosition(p);
        return other;
    }
    // Off the end of a pier `height` over the deep water, walking or with a jump forward, the keys
    // let go as it leaves: how far under the surface it is 5 s later.
    float OffThePier(float dt, float height, bool jump) {
        NztEntity* hero = Lake(dt, {3, kSurface + height, 0}, Square(-100, -100, 100, 5, kSurface + height));
        if (hero == nullptr) return NAN;
        For(0.2f, {});
        if (jump) {
            Frame({Fwd, MoveButton::Jump});
        } else {
            // On until clear of the pier's end, a body height under it (its edge under the body's
            // sphere would bear the body up).
            const float clear = kSurface + height - hero->probeBlock.typeHeight;
            for (int i = FramesIn(5.0f); i > 0 && hero->Position[1] > clear; --i) Frame({Fwd});
            EXPECT_LT(hero->Position[1], clear) << "still on the pier at " << PerSecond(dt);
        }
        For(5.0f, {});
        return kSurface - hero->Position[1];
    }
    float WalkedOff40(float dt) { return OffThePier(dt, 40.0f, false); }
    float WalkedOff100(float dt) { return OffThePier(dt, 100.0f, false); }
    float WalkedOff150(float dt) { return OffThePier(dt, 150.0f, false); }
    float JumpedOff100(float dt) { return OffThePier(dt, 100.0f, true); }
    // A fall started 100 over the deep water before any frame (a fall with no animation of its
    // own, as the update's fall test starts it): how far under the surface it is 5 s later.
    float FellIn(float dt) {
        NztEntity* hero = Lake(dt, {3, kSurface + 100.0f, 0});
        if (hero == nullptr) return NAN;
        hero->StartJump();
        For(5.0f, {});
        return kSurface - hero->Position[1];
    }
    // A character set down at `height` over (or under) the surface of water `depth` deep: how far
    // under the surface it is after `seconds`.
    float SetDown(float dt, float height, float depth, float seconds, bool player, float swimDepth = 0.0f) {
        NztEntity* e = Lake(dt, {3, kSurface + height, 0}, {}, depth, player);
        if (e == nullptr) return NAN;
        CharacterRecord record;
        e->FillCharacterRecord(record);
        record.swimDepth = swimDepth;
        e->ApplyCharacterRecord(record);
        For(seconds, {});
        return kSurface - e->Position[1];
    }
    float SetDownOverShallowWater(float dt) { return SetDown(dt, 100.0f, 60.0f, 5.0f, true); }
    float OtherSetDownOverShallowWater(float dt) { return SetDown(dt, 100.0f, 60.0f, 5.0f, false); }
    float SetDownUnderTheSurface(float dt) { return SetDown(dt, -180.0f, 200.0f, 1.0f, true); }
    float OtherSetDownUnderTheSurface(float dt) { return SetDown(dt, -180.0f, 200.0f, 1.0f, false); }
    // A swimmer whose record holds it 1.5 under the surface, set down on the surface.
    float FloatsUnder(float dt) { return SetDown(dt, 0.0f, 200.0f, 5.0f, true, 1.5f); }

    // Turns. Another character stands facing +z with the order to go to a point a quarter turn to
    // its left (its idle carries it nowhere), turning a share `factor` of what is left each step;
    // or the player in the free stance holds Left and Up, which ask for the heading an eighth of a
    // turn left of the camera's view, and turns toward it by its turn factor `factor`. The camera
    // stays as it is, or (follow) keeps behind the player as it turns. Degrees: how far it turned
    // in `seconds`, or (past) the furthest it swung past the heading asked.
    struct TurnCase {
        bool player;
        float factor;
        float seconds;
        bool past = false;
        bool follow = false;
    };
    float Turn(float dt, TurnCase c) {
        NztEntity* e = Flat(dt, {3, 0, 0});
        if (e == nullptr) return NAN;
        if (c.player) {
            e->turnFactor = c.factor;
        } else {
            e = GetEntityType("Hero1001");
            if (e == nullptr) return NAN;
            const float at[3] = {3, 0, 900};
            e->SetPosition(at);
            e->SetYaw(0);
            e->facingFactor = c.factor;
            e->goalPoint[0] = 103.0f;
            e->goalPoint[1] = 0.0f;
            e->goalPoint[2] = 900.0f;
        }
        if (c.follow) {
            ResetCameraControl();
            SetCameraMode(4);
            for (float& s : CameraControl.smoothing) s = 1.0f;
        }
        For(0.2f, {});
        if (!c.player) e->SetOrder(7);
        const float asked = c.player ? 45.0f : 90.0f;  // degrees to the left
        float turned = 0.0f, past = 0.0f;
        int32_t yaw = e->Yaw();
        for (int i = FramesIn(c.seconds); i > 0; --i) {
            if (c.follow) UpdateCamera();
            if (c.player)
                Frame({Left, Fwd});
            else
                Frame({});
            const int32_t now = e->Yaw();
            turned += static_cast<float>(((now - yaw + 2048) & 4095) - 2048) * (360.0f / 4096.0f);
            yaw = now;
            past = std::max(past, turned - asked);
        }
        if (c.follow) ResetCameraControl();
        return c.past ? past : turned;
    }
    float FacingTurns03(float dt) { return Turn(dt, {false, 0.3f, 0.1f}); }
    float FacingPast03(float dt) { return Turn(dt, {false, 0.3f, 2.0f, true}); }
    float FacingTurns05(float dt) { return Turn(dt, {false, 0.5f, 0.1f}); }
    float FacingPast05(float dt) { return Turn(dt, {false, 0.5f, 2.0f, true}); }
    float PlayerTurns(float dt) { return Turn(dt, {true, 0.125f, 0.1f}); }
    float PlayerPast05(float dt) { return Turn(dt, {true, 0.5f, 2.0f, true}); }
    float PlayerTurnsBehindTheCamera(float dt) { return Turn(dt, {true, 0.125f, 3.0f, false, true}); }

    // The hero, its arms raised, walks into the face of a ledge 24 high, jumps as it walks and on
    // the way down grabs the ledge (59), takes hold (56) and hangs, its hand on the top: whether it
    // hangs, how high it rose, and the landings (49) on the way.
    struct Grab {
        bool hangs = false;
        float top = NAN;
        long landings = -1;
    };
    Grab GrabsTheWall(float dt) {
        Fresh(dt);
        WallGrabAnims();
        constexpr float kTop = 24.0f;
        AddGround(Join({Square(-100, -100, 100, 100, 0), Block(-40, 20, 40, 60, kTop)}));
        NztEntity* hero = Player({3, 0, 10});
        if (hero == nullptr) return {};
        ReadyToGrab(hero);
        For(0.6f, {Fwd});
        Sent().clear();
        Frame({Fwd, MoveButton::Jump});
        float top = hero->Position[1];
        for (int i = FramesIn(1.2f); i > 0 && !Playing(hero, AnimSlot::ClimbStatic); --i) {
            Frame({});
            top = std::max(top, hero->Position[1]);
        }
        For(0.4f, {});
        const auto codes = CodesTo(hero);
        float hand[3];
        hero->GetPointPosition(hero->hangPoint, hand);
        Grab g;
        g.hangs = std::count(codes.begin(), codes.end(), 59u) == 1 &&
                  std::count(codes.begin(), codes.end(), 56u) == 1 &&
                  hero->actionState == ActionStateHanging && std::fabs(hand[1] - kTop) < 0.5f;
        g.top = top;
        g.landings = std::count(codes.begin(), codes.end(), 49u);
        if (!g.hangs)
            ADD_FAILURE() << "no hold at " << PerSecond(dt) << ": rose to " << top << ", events 59 "
                          << std::count(codes.begin(), codes.end(), 59u) << ", 56 "
                          << std::count(codes.begin(), codes.end(), 56u) << ", the hand at " << hand[1];
        return g;
    }

    float WalkPace(float dt) { return Pace(dt, 0); }
    float RunPace(float dt) { return Pace(dt, 1); }
    float SprintPace(float dt) { return Pace(dt, 2); }
    float StandingPeak(float dt) { return Leap(dt, false).peak; }
    float StandingLength(float dt) { return Leap(dt, false).length; }
    float WalkingPeak(float dt) { return Leap(dt, true).peak; }
    float WalkingLength(float dt) { return Leap(dt, true).length; }

    // Against a wall 40 high met at 45 degrees (the plane x + z = 20), the walker slides along it
    // toward -x: the game time from the first frame forward is held until it passes the wall's end
    // at x -100.
    float AlongTheWallToItsEnd(float dt) {
        NztEntity* hero = Flat(dt, {3, 0, 0});
        if (hero == nullptr) return NAN;
        AddGround(Upright({-100, 0, 120}, {120, 0, -100}, 0, 40, {0, 0, 0}));
        For(0.2f, {});
        int frames = 0;
        for (; frames < FramesIn(20.0f) && hero->Position[0] > -100.0f; ++frames) Frame({Fwd});
        return static_cast<float>(frames) * dt;
    }
    // Up eight steps with risers of 1.9 and treads of 2, then on along the landing, at the gait (1
    // run, 2 sprint): the game time the walker spends in the air.
    float InTheAirUpStairs(float dt, int gait) {
        NztEntity* hero = Flat(dt, {3, 0, -20.3f});
        if (hero == nullptr) return NAN;
        AddGround(Stairs(1.9f, 2.0f, 8));
        For(0.2f, {});
        for (int g = 0; g < gait; ++g) {
            Frame({MoveButton::Gait});
            Frame({});
        }
        int airborne = 0;
        for (int i = FramesIn(2.5f); i > 0; --i) {
            Frame({Fwd});
            airborne += hero->airborne != 0;
        }
        EXPECT_NEAR(hero->Position[1], 8 * 1.9f, 0.01f) << "not on the landing at " << PerSecond(dt);
        return static_cast<float>(airborne) * dt;
    }
    float InTheAirRunningUpStairs(float dt) { return InTheAirUpStairs(dt, 1); }
    float InTheAirSprintingUpStairs(float dt) { return InTheAirUpStairs(dt, 2); }
};

// One row of the table: a figure measured at a frame time, and how far it may stray from its
// figure at 50 frames a second: a share of it, a plain amount, and frames (where the frame is the
// grain of the figure: a frame's time of each unit of `grain`).
struct Row {
    const char* name;
    float (FrameRates::*measure)(float dt);
    float share = 0.05f;
    float amount = 0.0f;
    float grain = 0.0f;
};

TEST_F(FrameRates, TheGamePlaysAlikeAtEveryFrameRate) {
    const Row rows[] = {
        {"walk, units a second", &FrameRates::WalkPace},
        {"run, units a second", &FrameRates::RunPace},
        {"sprint, units a second", &FrameRates::SprintPace},
        {"standing jump: peak", &FrameRates::StandingPeak},
        {"standing jump: length", &FrameRates::StandingLength},
        {"walking jump: peak", &FrameRates::WalkingPeak},
        {"walking jump: length", &FrameRates::WalkingLength},
        {"a jump at a ledge holds it (1 yes)", &FrameRates::HoldsTheLedge, 0.0f},
        {"a jump 0.1 s into the walk leaves the ground (1 yes)", &FrameRates::JumpsAsTheWalkStarts, 0.0f},
        // A frame is the grain (and a hair of rounding).
        {"cross-fade into the walk, s", &FrameRates::CrossFadeIntoTheWalk, 0.0f, 1e-4f, 1.0f},
        {"fall without animation, first second", &FrameRates::PlainFall},
        {"fall down, first second", &FrameRates::FallDown},
        // The take-off hands over to the flight at the end of a frame, up to a frame late, and the
        // body's own fall (the ground following's) has gathered that much more speed by then.
        {"a jump's flight, first second", &FrameRates::JumpFlight, 0.05f, 0.0f, 600.0f},
        {"parachute sink, units a second", &FrameRates::ParachuteSink},
        {"hang glider sink, units a second", &FrameRates::HangGliderSink},
        {"sky dive top speed, units a second", &FrameRates::SkyDiveTop},
        {"sky dive leaning forward, units a second", &FrameRates::SkyDiveLeaningTop},
        {"parachute: bank after 1 s steering", &FrameRates::ParachuteBank},
        {"parachute: yaw turned in 1 s", &FrameRates::ParachuteTurn},
        {"parachute: forward speed 0.1 s into back", &FrameRates::ParachuteSlowing},
        {"slider turned by a side slope in 1 s", &FrameRates::SideSlopeTurn},
        {"air under water, s", &FrameRates::AirLasts},
        {"life drowned a second", &FrameRates::Drowning},
        {"wheel turn a unit driven", &FrameRates::WheelTurnAUnit},
        {"ticks A in 10 s", &FrameRates::TicksA, 0.0f, 1.0f},
        {"ticks B in 10 s", &FrameRates::TicksB, 0.0f, 1.0f},
        {"event 1 to the ground in 10 s", &FrameRates::GroundEvents, 0.0f, 1.0f},
        {"along a wall met at 45 degrees to its end, s", &FrameRates::AlongTheWallToItsEnd},
        // Neither leaves the stairs: no time in the air at any frame time.
        {"running up stairs: time in the air, s", &FrameRates::InTheAirRunningUpStairs, 0.0f},
        {"sprinting up stairs: time in the air, s", &FrameRates::InTheAirSprintingUpStairs, 0.0f},
        // In deep water, heights under the surface (a hundredth is rounding).
        {"walked off 40 over deep water: under the surface 5 s on", &FrameRates::WalkedOff40, 0.05f, 0.01f},
        {"walked off 100 over deep water: under the surface 5 s on", &FrameRates::WalkedOff100, 0.05f, 0.01f},
        {"walked off 150 over deep water: under the surface 5 s on", &FrameRates::WalkedOff150, 0.05f, 0.01f},
        {"jumped off 100 into deep water: under the surface 5 s on", &FrameRates::JumpedOff100, 0.05f, 0.01f},
        {"fell 100 into deep water: under the surface 5 s on", &FrameRates::FellIn, 0.05f, 0.01f},
        {"set down 100 over water 60 deep: under the surface 5 s on", &FrameRates::SetDownOverShallowWater, 0.05f,
         0.01f},
        {"another set down 100 over water 60 deep: under it 5 s on", &FrameRates::OtherSetDownOverShallowWater,
         0.05f, 0.01f},
        {"set down 180 under the surface: under it 1 s on", &FrameRates::SetDownUnderTheSurface, 0.05f, 0.01f},
        {"another set down 180 under the surface: under it 1 s on", &FrameRates::OtherSetDownUnderTheSurface, 0.05f,
         0.01f},
        // Turns in degrees; swinging past the heading asked is none (a tenth is the yaw's grain).
        {"facing a point at 0.3: turned in 0.1 s", &FrameRates::FacingTurns03},
        {"facing a point at 0.3: past it", &FrameRates::FacingPast03, 0.0f, 0.1f},
        {"facing a point at 0.5: turned in 0.1 s", &FrameRates::FacingTurns05},
        {"facing a point at 0.5: past it", &FrameRates::FacingPast05, 0.0f, 0.1f},
        {"free stance, Left and Up: turned in 0.1 s", &FrameRates::PlayerTurns},
        {"free stance at 0.5, Left and Up: past the heading", &FrameRates::PlayerPast05, 0.0f, 0.1f},
        {"free stance, Left and Up, the camera behind: turned in 3 s", &FrameRates::PlayerTurnsBehindTheCamera},
        {"a swimmer held 1.5 under, set down on the surface: under it 5 s on", &FrameRates::FloatsUnder, 0.05f,
         0.01f},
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
            const float allowed = row.share * std::fabs(reference) + row.amount + row.grain * dt;
            EXPECT_NEAR(figure, reference, allowed) << row.name << " at " << PerSecond(dt);
        }
    }
    std::printf("%s\n", table.c_str());
}

// The hero, its arms raised, jumps as it walks into the face of a ledge, rises along the face at
// least as high as at 50 frames a second and grabs the ledge on the way down without touching the
// ground, at every frame time: at 10 frames a second the take-off is a single frame, and the
// flight from its top down past the ledge less than one.
TEST_F(FrameRates, AWalkingJumpAtAWallGrabsItsLedge) {
    const float top = GrabsTheWall(kReference).top;
    for (float dt : kFrameTimes) {
        const Grab g = GrabsTheWall(dt);
        std::printf("%s: hangs %d, rose to %.2f, landings %ld\n", PerSecond(dt).c_str(), g.hangs ? 1 : 0,
                    double(g.top), g.landings);
        EXPECT_TRUE(g.hangs) << PerSecond(dt);
        EXPECT_GT(g.top, 0.95f * top) << PerSecond(dt);
        EXPECT_EQ(g.landings, 0) << PerSecond(dt);
    }
}

// A hero whose standing animation is cross-faded in (as event action 39 asks) lands into the
// transition toward it; a jump pressed the frame after the landing, while that transition plays, is
// a jump, at every frame time.
TEST_F(FrameRates, AJumpPressedAsTheLandingSettlesLeavesTheGround) {
    for (float dt : kFrameTimes) {
        SCOPED_TRACE(PerSecond(dt));
        NztEntity* hero = Flat(dt, {3, 0, -300});
        ASSERT_NE(hero, nullptr);
        hero->idleBlend = 1;
        For(0.4f, {});
        Frame({MoveButton::Jump});
        bool left = false;
        for (int i = FramesIn(2.0f); i > 0 && !(left && hero->airborne == 0); --i) {
            Frame({});
            left |= hero->airborne != 0;
        }
        ASSERT_TRUE(left && hero->airborne == 0) << "the first jump never came down";
        Frame({});
        if (dt == kReference) {
            EXPECT_EQ(hero->currentAnim, hero->blendAnim) << "no transition to jump out of";
        }
        Frame({MoveButton::Jump});
        float highest = 0.0f;
        for (int i = FramesIn(1.5f); i > 0; --i) {
            Frame({});
            highest = std::max(highest, hero->Position[1]);
        }
        EXPECT_GT(highest, 5.0f) << "the jump was lost";
    }
}

// Just after taking hold of a ledge, the transition into the hanging animation plays; a jump
// sideways pressed then is the jump from the hold (and its event), not a press taken for nothing.
TEST_F(FrameRates, AJumpFromAHoldJustTakenIsAJump) {
    ASSERT_NO_FATAL_FAILURE(HoldAnims());
    ASSERT_NO_FATAL_FAILURE(HeroAnims({"ClimbJumpLeft01"}));
    StepAt(kReference);
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    AddGround(Join({Square(-400, -400, 400, 400, 0), Shelf(2.5f * hero->probeBlock.typeHeight)}));
    hero->hangPoint = 0;
    hero->visibilityTest = 0;  // in view: its points are posed
    For(0.1f, {});
    Frame({MoveButton::Jump});
    for (int i = 0; i < 60 && hero->actionState != ActionStateHanging; ++i) Frame({});
    ASSERT_EQ(hero->actionState, ActionStateHanging);
    for (int i = 0; i < 10 && hero->currentAnim != hero->blendAnim; ++i) Frame({});
    ASSERT_EQ(hero->currentAnim, hero->blendAnim) << "no transition into the hanging";
    ASSERT_EQ(hero->locked, 0);
    Sent().clear();
    Frame({Left, MoveButton::Jump});
    EXPECT_TRUE(Playing(hero, AnimSlot::ClimbJumpLeft01));
    const auto codes = CodesTo(hero);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 58u), 1);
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

// ---------------------------------------------------------------------------------------------
// The world around the hero at every frame rate: the sample spell's fireball and the dynamic
// objects' other moves, the camera's stick, its flight along a trajectory and its eases, an
// interface counter's readings and smoothing, the hero's shoulder streamer, the rounds of the
// keep-offset order and the arcs of the wander order's meander, and the environment value. Each
// frame is the game tick's order: the camera, then the objects.

class WorldFrameRates : public FrameRates {
public:
    WorldFrameRates()
        : camera_(MainCamera), state_(CameraState), control_(CameraControl), mode_(CameraMode),
          previousMode_(PreviousCameraMode), render_(RenderState) {
        std::copy(WobbleVector, WobbleVector + 3, wind_);
    }
    ~WorldFrameRates() override {
        MainCamera = camera_;
        CameraState = state_;
        CameraControl = control_;
        CameraMode = mode_;
        PreviousCameraMode = previousMode_;
        RenderState = render_;
        std::copy(wind_, wind_ + 3, WobbleVector);
        FreeEnvironmentZones();
        ZonesEnabled = 0;
        ZoneValue = ZoneTarget = 0.0f;
    }
    void SetUp() override {
        FrameRates::SetUp();
        ASSERT_TRUE(LoadSampleSpells());
        CameraServices.readInput = [](CameraInputState* input) { *input = CameraInputState{}; };
        RenderState.screenWidthF = 1024.0f;
        RenderState.screenHeightF = 768.0f;
        RenderState.viewportWidth = 1024.0f;
        CameraState = CameraControlState{};
        CameraControl = control_;
        SetCameraMode(0);
    }
    void TearDown() override {
        DestroyAllCounters();
        DestroyAllWnds();
        RemoveAllTrails();
        RemoveAllSfx();
        FreeAllSfxDefs();
        FreeSpells();
        ResetCameraHooks();
        FrameRates::TearDown();
    }

    // A frame of the camera and the objects, and frames of it for the game time given.
    void WorldFrame(Buttons held) {
        UpdateCamera();
        Frame(held);
    }
    void WorldFor(float seconds, Buttons held) {
        for (int i = FramesIn(seconds); i > 0; --i) WorldFrame(held);
    }
    // Game time until done() holds, a frame at a time (at most `most` seconds).
    float Until(const std::function<bool()>& done, const std::function<void()>& frame, float most = 20.0f) {
        int frames = 0;
        for (; !done() && frames < FramesIn(most); ++frames) frame();
        return static_cast<float>(frames) * FrameTiming.frameTime;
    }

    // The sample spell "Fireball" cast by the hero standing (or walking, which adds the hero's pace
    // to the throw) on a wide floor: how far from where it was thrown the ball is 0.5 s after the
    // cast, and where it lands.
    struct Flight {
        float ahead = NAN, reach = NAN;
    };
    Flight Fireball(float dt, bool walking = false) {
        NztEntity* hero = Flat(dt);
        if (hero == nullptr) return {};
        For(0.2f, {});
        if (walking) For(1.0f, {Fwd});
        const uint32_t before = DynObjectCount;
        if (!CastSpellAndRun(0, hero, 0, nullptr) || DynObjectCount != before + 1) return {};
        NztDynObject* ball = DynObjectList[DynObjectCount - 1];
        const float x = ball->Position[0], z = ball->Position[2];
        auto away = [&] { return std::hypot(ball->Position[0] - x, ball->Position[2] - z); };
        Flight f;
        const int half = FramesIn(0.5f);
        for (int i = 1; i <= FramesIn(4.0f); ++i) {
            Frame({});
            // A ball that stopped or lingers (its effect's particles dying) has landed; the frame
            // after that takes it away.
            f.reach = away();
            if (i == half) f.ahead = f.reach;
            if (ball->moving == 0 || ball->lingering != 0) return f;
        }
        ADD_FAILURE() << "the fireball never landed at " << PerSecond(dt);
        return f;
    }
    float FireballAhead(float dt) { return Fireball(dt).ahead; }
    float FireballReach(float dt) { return Fireball(dt).reach; }
    float FireballWalking(float dt) { return Fireball(dt, true).reach; }

    // A dynamic object in the drift mode, a steady wind blowing: how far it drifts in a second.
    float Drift(float dt) {
        Fresh(dt);
        const float wind[3] = {0.3f, 0.0f, -0.4f};
        std::copy(wind, wind + 3, WobbleVector);
        NztDynObject* d = CreateDynObject(nullptr);
        d->drift = 1;
        d->Launch();
        For(1.0f, {});
        return std::hypot(d->Position[0], d->Position[2]);
    }
    // A dynamic object flying to a far point, launched a little upward under gravity: how far it
    // has come down a second later.
    float PointFlightDrop(float dt) {
        Fresh(dt);
        NztDynObject* d = CreateDynObject(nullptr);
        d->bodyPtr = nullptr;
        d->pointFlight = 1;
        d->targetPoint[2] = 100000.0f;
        d->launchVelocity[1] = 0.2f;
        d->launchVelocity[2] = 2.0f;
        d->gravity[1] = -1.0f;
        d->drag = 0.0f;
        d->Launch();
        For(1.0f, {});
        return -d->Position[1];
    }

    // The orbit camera (mode 2) round the standing hero, the pad's stick a quarter to the right: the
    // degrees the view turns about the hero in a second.
    float OrbitStick(float dt) {
        NztEntity* hero = Flat(dt);
        if (hero == nullptr) return NAN;
        SetCameraMode(2);
        const Vec3 at{hero->Position[0], hero->Position[1] + 15.0f, hero->Position[2] - 25.0f};
        MainCamera.eye = MainCamera.lookAtPoint = MainCamera.aimPoint = at;
        PadStates.current->axes[0] = 0.25f;
        Vec3 p;
        auto bearing = [&] {
            GetCameraTargetPosition(&p);
            return std::atan2(MainCamera.lookAtPoint.x - p.x, MainCamera.lookAtPoint.z - p.z);
        };
        float turned = 0.0f, last = bearing();
        for (int i = FramesIn(1.0f); i > 0; --i) {
            UpdateCamera();
            const float now = bearing();
            turned += std::remainder(now - last, 6.2831853f);
            last = now;
        }
        ClearPadStates();
        return std::fabs(turned) * 57.29578f;
    }

    // The cinematic camera (mode 11, as action 22 starts it) flown along a trajectory of 501
    // points: the game time the flight takes.
    float TrajectoryFlight(float dt) {
        Fresh(dt);
        NztTraject tour;
        for (int i = 0; i <= 500; ++i) {
            const float x = static_cast<float>(i);
            tour.points.push_back({{x, 50, 0}, {x, 0, 100}, {1, 0, 0, 0}});
        }
        tour.Rewind();
        SetCameraMode(11);
        CameraControl.traject = &tour;
        const float flown = Until([] { return CameraMode != 11; }, [] { UpdateCamera(); }, 30.0f);
        CameraControl.traject = nullptr;
        SetCameraMode(0);
        return flown;
    }

    // The hero on the flat at `at`, the camera behind it (mode 4) as the sample level sets it up
    // (smoothing 0.2, kept 45 to 70 away), 0.2 s on.
    NztEntity* BehindTheHero(float dt, Vec3 at) {
        NztEntity* hero = Flat(dt, at);
        if (hero == nullptr) return nullptr;
        std::fill(CameraControl.smoothing, CameraControl.smoothing + 3, 0.2f);
        CameraControl.nearDistance = 45.0f;
        CameraControl.farDistance = 70.0f;
        SetCameraMode(4);
        const Vec3 eye{hero->Position[0], hero->Position[1] + 35.0f, hero->Position[2] - 45.0f};
        MainCamera.eye = MainCamera.lookAtPoint = MainCamera.aimPoint = eye;
        WorldFor(0.2f, {});
        return hero;
    }

    // The camera behind the hero as the sample level sets it up, the hero walking (gait 0) or
    // sprinting (2) ahead: how far the eye lags behind the point it eases towards, on average over
    // 2 s of the steady pace.
    float FollowLag(float dt, int gait) {
        NztEntity* hero = BehindTheHero(dt, {3, 0, -1500});
        if (hero == nullptr) return NAN;
        for (int g = 0; g < gait; ++g) {
            WorldFrame({Fwd, MoveButton::Gait});
            WorldFrame({Fwd});
        }
        WorldFor(1.5f, {Fwd});
        double lag = 0.0;
        const int n = FramesIn(2.0f);
        for (int i = 0; i < n; ++i) {
            WorldFrame({Fwd});
            const Vec3 d = MainCamera.aimPoint - MainCamera.eye;
            lag += std::sqrt(Dot(d, d));
        }
        return static_cast<float>(lag / n);
    }
    float WalkLag(float dt) { return FollowLag(dt, 0); }
    float SprintLag(float dt) { return FollowLag(dt, 2); }

    // The player in the free stance holds Left and Up, which ask for the heading an eighth of a
    // turn left of the camera's view, the camera behind it as the sample level sets it up: the
    // degrees the hero turns in 3 s. The view trails the hero as it turns, and the heading asked
    // with it.
    float TurnBehindTheCamera(float dt) {
        NztEntity* hero = BehindTheHero(dt, {3, 0, 0});
        if (hero == nullptr) return NAN;
        float turned = 0.0f;
        int32_t yaw = hero->Yaw();
        for (int i = FramesIn(3.0f); i > 0; --i) {
            WorldFrame({Left, Fwd});
            turned += static_cast<float>(((hero->Yaw() - yaw + 2048) & 4095) - 2048) * (360.0f / 4096.0f);
            yaw = hero->Yaw();
        }
        return turned;
    }

    // The field of view eased from 0.3 to 0.6 by a tenth of the way a step: the game time it takes.
    float FieldOfViewEase(float dt) {
        Fresh(dt);
        SetCameraFovTarget(0.3f, 0.0f);
        SetCameraFovTarget(0.6f, 0.1f);
        return Until([] { return MainCamera.fieldOfView[2] == 0.0f; }, [] { UpdateCamera(); });
    }
    // The smoothing faded from 0.2 to 1 by a twentieth of the way a step: the game time it takes.
    float SmoothingFade(float dt) {
        Fresh(dt);
        const float from[3] = {0.2f, 0.2f, 0.2f}, to[3] = {1.0f, 1.0f, 1.0f};
        SetCameraSmoothing(from, 0.0f);
        SetCameraSmoothing(to, 0.05f);
        return Until([] { return CameraState.smoothingFade == 0.0f; }, [] { UpdateCamera(); });
    }

    // An interface counter as the level makes it, drawn once a frame.
    NztCounter* Counter() {
        CounterRecord r{};
        r.width = r.height = 64.0f;
        r.maximum = 100000.0f;
        return CreateCounter(r);
    }
    static void Drawn(NztCounter* c) { CounterWndCallback(3, c->mainWnd, 0.0f, 0.0f, 0.0f); }
    // A counter that counts a step at every reading of its source, every `interval` seconds (as
    // action 32's sub-code 8 sets it): the readings in 10 s.
    float Readings(float dt, float interval) {
        Fresh(dt);
        NztCounter* c = Counter();
        c->source = 1;
        c->step = 1.0f;
        c->interval = interval;
        for (int i = FramesIn(10.0f); i > 0; --i) Drawn(c);
        return c->value;
    }
    float ReadingsATenth(float dt) { return Readings(dt, 0.1f); }
    float ReadingsAQuarter(float dt) { return Readings(dt, 0.25f); }
    // A counter easing by a tenth of the way a step (sub-code 60), set from 0 to 99: the game time
    // until it shows 99.
    float CounterEase(float dt) {
        Fresh(dt);
        NztCounter* c = Counter();
        c->smoothing = 0.1f;
        c->SetValue(99.0f);
        return Until([c] { return c->value == 99.0f; }, [c] { Drawn(c); });
    }

    // The hero's shoulder streamer as the sample level sets it (24 columns, each easing 0.3 of the
    // way to the one before it a step, fading by 0.9 a step once stopped), drawn each frame: how
    // far its tail streams out behind the shoulders after 2 s of walking, the game time it takes to
    // draw in to within a unit once the hero stops, and the game time it fades out in.
    struct Streamer {
        float tail = NAN, drawIn = NAN, fade = NAN;
    };
    Streamer Streaming(float dt) {
        NztEntity* hero = Flat(dt);
        if (hero == nullptr) return {};
        hero->visibilityTest = 0;  // in view: its points are posed
        NztTrail* trail = CreateTrail(hero, '0');
        if (trail == nullptr || trail->rows < 2) return {};
        trail->SetParams(MakeTrailParams("", 0.0f, 0.9f, 2, 24.0f, 0.3f, 0.0f, 0.9f));
        trail->Start();
        auto frame = [&](Buttons held) {
            Frame(held);
            trail->UpdateGrid();
        };
        auto behind = [&] {
            const Vec3 d = trail->vertices[0] - trail->vertices[trail->columns - 1];
            return std::sqrt(Dot(d, d));
        };
        for (int i = FramesIn(0.2f); i > 0; --i) frame({});
        for (int i = FramesIn(2.0f); i > 0; --i) frame({Fwd});
        Streamer s;
        s.tail = behind();
        s.drawIn = Until([&] { return behind() < 1.0f; }, [&] { frame({}); });
        trail->Stop();
        s.fade = Until([&] { return trail->fading == 0; }, [&] { frame({}); });
        return s;
    }
    float StreamerTail(float dt) { return Streaming(dt).tail; }
    float StreamerDrawIn(float dt) { return Streaming(dt).drawIn; }
    float StreamerFade(float dt) { return Streaming(dt).fade; }

    // A character keeping at fighting distance from the hero (order 6), inside the close band, its
    // round 0.25 s: the rounds (event 31) in 10 s.
    float KeepOffsetRounds(float dt) {
        NztEntity* hero = Flat(dt, {3, 0, 0});
        NztEntity* fighter = GetEntityType("Hero1001");
        if (hero == nullptr || fighter == nullptr) return NAN;
        const float at[3] = {3.0f, 0.0f, 20.0f};
        fighter->SetPosition(at);
        for (NztEntity* e : {hero, fighter}) {
            const float bands[5] = {0.0f, 1.0f, 2500.0f, 10000.0f, 1.0f};  // none, A, B, C, arrival
            std::copy(bands, bands + 5, e->radiiSquared);
        }
        fighter->orderClockLimit = 0.25f;
        fighter->SetTarget(hero);
        fighter->SetOrder(6);
        Sent().clear();
        For(10.0f, {});
        const auto codes = CodesTo(fighter);
        return static_cast<float>(std::count(codes.begin(), codes.end(), 31u));
    }

    // A character wandering (order 2) over a wide floor for three minutes: the degrees its meander turns
    // in one arc before it may turn the other way, on average. The arcs' length in game time is
    // what keeps the wanderer from circling where it started.
    float WanderArc(float dt) {
        Fresh(dt);
        if (!WriteHeroMoveAndJumpFiles()) return NAN;
        AddGround(Square(-40000, -40000, 40000, 40000, 0));
        NztEntity* w = GetEntityType("Hero1001");
        if (w == nullptr) return NAN;
        const float at[3] = {3.0f, 0.0f, 0.0f};
        w->SetPosition(at);
        w->SetOrder(2);
        int32_t yaw = w->Yaw(), right = 0, left = 0;
        float turned = 0.0f, total = 0.0f;
        int arcs = 0;
        for (int i = FramesIn(180.0f); i > 0; --i) {
            Frame({});
            turned += std::fabs(std::remainder(static_cast<float>(w->Yaw() - yaw), 4096.0f));
            yaw = w->Yaw();
            // An arc ends as its counter returns to 0 (and the next may have begun in the frame).
            const bool ended = w->wanderTurnsRight < right || w->wanderTurnsLeft < left;
            right = w->wanderTurnsRight;
            left = w->wanderTurnsLeft;
            if (!ended) continue;
            total += turned;
            ++arcs;
            turned = 0.0f;
        }
        EXPECT_GT(arcs, 10) << "the wanderer hardly meandered at " << PerSecond(dt);
        return arcs > 0 ? total / static_cast<float>(arcs) * 360.0f / 4096.0f : NAN;
    }

    // The environment value at the hero inside a zone of value 1 (as the sample's grove): the game
    // time it takes to come half way from 0.
    float EnvironmentEase(float dt) {
        NztEntity* hero = Flat(dt);
        if (hero == nullptr) return NAN;
        FreeEnvironmentZones();
        EnvironmentZone grove{};
        std::copy(hero->Position, hero->Position + 3, grove.position);
        grove.radiusSquared = 10000.0f;
        grove.value = 1.0f;
        AddEnvironmentZone(&grove);
        ZonesEnabled = 1;
        ZoneValue = ZoneTarget = 0.0f;
        return Until([] { return ZoneValue >= 0.5f; }, [] { UpdateEnvironmentZones(); });
    }

private:
    CNztCamera camera_;
    CameraControlState state_;
    CameraControlBlock control_;
    int32_t mode_, previousMode_;
    NztRenderState render_;
    float wind_[3] = {};
};

struct WorldRow {
    const char* name;
    float (WorldFrameRates::*measure)(float dt);
    float share = 0.05f;
    float amount = 0.0f;
    float grain = 0.0f;  // frames a figure may be off by, in frames of its frame time
};

TEST_F(WorldFrameRates, TheWorldAroundTheHeroGoesByGameTime) {
    const WorldRow rows[] = {
        {"fireball: away 0.5 s after the cast", &WorldFrameRates::FireballAhead},
        {"fireball: where it lands", &WorldFrameRates::FireballReach},
        {"fireball cast walking: where it lands", &WorldFrameRates::FireballWalking},
        {"drift in a steady wind, 1 s", &WorldFrameRates::Drift},
        {"point flight: height lost in 1 s", &WorldFrameRates::PointFlightDrop},
        {"orbit camera: degrees a stick a quarter over turns it in 1 s", &WorldFrameRates::OrbitStick},
        // The flight ends in the frame that reaches the last point.
        {"cinematic flight over 501 points, s", &WorldFrameRates::TrajectoryFlight, 0.0f, 1e-4f, 1.0f},
        {"camera behind: the eye's lag, walking", &WorldFrameRates::WalkLag},
        {"camera behind: the eye's lag, sprinting", &WorldFrameRates::SprintLag},
        {"free stance, Left and Up, the camera behind at 0.2: turned in 3 s",
         &WorldFrameRates::TurnBehindTheCamera},
        {"field of view eased, s", &WorldFrameRates::FieldOfViewEase, 0.05f, 0.0f, 1.0f},
        {"smoothing faded, s", &WorldFrameRates::SmoothingFade, 0.05f, 0.0f, 1.0f},
        {"counter: readings in 10 s, every 0.1 s", &WorldFrameRates::ReadingsATenth, 0.0f, 1.0f},
        {"counter: readings in 10 s, every 0.25 s", &WorldFrameRates::ReadingsAQuarter, 0.0f, 1.0f},
        {"counter eased from 0 to 99, s", &WorldFrameRates::CounterEase, 0.05f, 0.0f, 1.0f},
        {"streamer: tail behind a walker", &WorldFrameRates::StreamerTail},
        {"streamer: drawn in once stopped, s", &WorldFrameRates::StreamerDrawIn, 0.05f, 0.0f, 1.0f},
        {"streamer: faded out, s", &WorldFrameRates::StreamerFade, 0.05f, 0.0f, 1.0f},
        {"keep-offset rounds in 10 s", &WorldFrameRates::KeepOffsetRounds, 0.0f, 1.0f},
        {"wander: degrees of an arc of the meander", &WorldFrameRates::WanderArc},
        {"environment value half way, s", &WorldFrameRates::EnvironmentEase, 0.05f, 0.0f, 1.0f},
    };
    std::string table = "frames a second";
    for (float dt : kFrameTimes) table += "\t" + std::to_string(std::lround(1.0f / dt));
    for (const WorldRow& row : rows) {
        table += std::string("\n") + row.name;
        const float reference = (this->*row.measure)(kReference);
        for (float dt : kFrameTimes) {
            const float figure = dt == kReference ? reference : (this->*row.measure)(dt);
            char cell[32];
            std::snprintf(cell, sizeof cell, "\t%.2f", static_cast<double>(figure));
            table += cell;
            EXPECT_NEAR(figure, reference, row.share * std::fabs(reference) + row.amount + row.grain * dt)
                << row.name << " at " << PerSecond(dt);
        }
    }
    std::printf("%s\n", table.c_str());
}

}  // namespace

