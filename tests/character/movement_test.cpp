// Player movement stepped frame by frame with scripted buttons: walking onto a slope, falling off a
// ledge, entering water, climbing a ladder, driving; the input events, the gait, the ledge probe and
// the guards that keep the player from being stuck or thrown by a bad value.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/traject.h"
#include "character/entity.h"
#include "character/movement.h"
#include "character/record.h"
#include "character/spell.h"
#include "collision/collide.h"
#include "core/input.h"
#include "core/nztmath.h"
#include "datakit/mesh.h"
#include "datakit/movement.h"
#include "datakit/moves.h"
#include "datakit/traject.h"
#include "eventactions/eventactions.h"
#include "fixture.h"
#include "movement_fixture.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/actiontable.h"
#include "objects/attach.h"
#include "objects/charlinks.h"
#include "objects/eventrecord.h"
#include "objects/objecthooks.h"
#include "objects/registry.h"
#include "platform/wincodes.h"
#include "world/framepass.h"
#include "world/scnobject.h"

namespace {

TEST_F(Movement, WalkingOntoASlopeClimbsIt) {
    AddGround(Join({Square(-100, -100, 100, 0, 0), Slope(-100, 100, 0, 100, 0, 25)}));
    NztEntity* hero = Player({3, 0, -30});
    ASSERT_NE(hero, nullptr);
    Frames(10, {});
    EXPECT_TRUE(Playing(hero, AnimSlot::MoveStatic01));
    EXPECT_NEAR(hero->Position[2], -30.0f, 0.5f);
    Frames(200, {Fwd});
    EXPECT_TRUE(Playing(hero, AnimSlot::MoveWalk));
    EXPECT_GT(hero->Position[2], 10.0f);
    // On the slope: its height under the feet, and the ground pitch tells the slope.
    const float slopeY = hero->Position[2] * 0.25f;
    EXPECT_NEAR(hero->Position[1], slopeY, 2.5f);
    EXPECT_EQ(hero->airborne, 0u);
    EXPECT_NEAR(hero->Position[0], 3.0f, 1.0f);
    EXPECT_GT(hero->GetSpeed(), 0.25f);
    // Letting go stops the walk.
    Frames(10, {});
    EXPECT_TRUE(Playing(hero, AnimSlot::MoveStatic01));
    EXPECT_TRUE(FinitePosition(hero));
}

TEST_F(Movement, WalkingOffALedgeFallsToTheGroundBelow) {
    AddGround(Join({Square(-200, -200, 200, 200, 0), Square(-40, -40, 40, 0, 30)}));
    NztEntity* hero = Player({3, 30, -20});
    ASSERT_NE(hero, nullptr);
    Frames(5, {});
    EXPECT_NEAR(hero->Position[1], 30.0f, 0.5f);
    bool sawAirborne = false;
    float lowest = hero->Position[1];
    for (int i = 0; i < 300 && hero->Position[1] > 0.5f; ++i) {
        Frame({Fwd});
        sawAirborne |= hero->airborne != 0;
        lowest = std::min(lowest, hero->Position[1]);
        ASSERT_TRUE(FinitePosition(hero));
    }
    EXPECT_TRUE(sawAirborne);
    EXPECT_GT(hero->Position[2], 0.0f);
    Frames(30, {});
    EXPECT_NEAR(hero->Position[1], 0.0f, 0.5f);
    EXPECT_GE(lowest, -0.5f);  // never through the ground
    EXPECT_EQ(hero->airborne, 0u);
    // Control came back after the fall.
    EXPECT_EQ(hero->animStateMachine, 1u);
    const float z = hero->Position[2];
    Frames(30, {Fwd});
    EXPECT_GT(hero->Position[2], z + 5.0f);
}

TEST_F(Movement, WalkingIntoWaterSwims) {
    // The floor everywhere, water 8 deep beyond z = 0.
    AddGround(Join({Square(-300, -300, 300, 300, 0), Square(-300, 0, 300, 300, 8, HitTypeWater)}));
    NztEntity* hero = Player({3, 0, -30});
    ASSERT_NE(hero, nullptr);
    Frames(5, {});
    EXPECT_EQ(hero->inWater, 0u);
    for (int i = 0; i < 400 && !hero->inWater; ++i) Frame({Fwd});
    ASSERT_EQ(hero->inWater, 1u);
    Frames(200, {Fwd});
    const bool swimming = Playing(hero, AnimSlot::SwimWalk) || Playing(hero, AnimSlot::SwimRun) ||
                          Playing(hero, AnimSlot::SwimSprint);
    EXPECT_TRUE(swimming);
    EXPECT_GT(hero->Position[2], 30.0f);
    // Back rises toward the surface (and swims backward); there the hero floats with air to breathe.
    // (At the swim climb rate of 2.5 a frame the surface is reached within a few frames; the speed
    // factor takes longer to turn backward.)
    for (int i = 0; i < 600 && (i < 60 || hero->Position[1] < 7.0f); ++i) Frame({Back});
    EXPECT_TRUE(Playing(hero, AnimSlot::SwimBack));
    EXPECT_EQ(hero->inWater, 1u);
    EXPECT_GE(hero->Position[1], 7.0f);
    Frames(100, {});
    EXPECT_TRUE(Playing(hero, AnimSlot::SwimStatic01));
    EXPECT_NEAR(hero->Position[1], 8.0f, 0.5f);
    EXPECT_FLOAT_EQ(hero->reserve, 200.0f);
    EXPECT_TRUE(FinitePosition(hero));
}

// A character under an order steers its swim and its flight by its speed factor: too close to its
// target it keeps its forward stroke with the factor below zero, and so moves back, where the stroke
// at its own pace would carry it onto the target. The target floats on the water or hovers.
TEST_F(Movement, AnOrderedSwimmerOrFlierTooCloseToItsTargetBacksAway) {
    HeroAnims({"FlyRun"}, 20, 1.0f);
    AddGround(Join({Square(-300, -300, 300, 300, 0), Square(-300, -300, 300, 300, 8, HitTypeWater)}));
    const struct {
        const char* what;
        float y;
        bool fly;
    } cases[] = {{"swimming", 0.0f, false}, {"flying", 60.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NztEntity* target = GetEntityType("Hero1001");
        NztEntity* e = GetEntityType("Hero1001");
        ASSERT_TRUE(target != nullptr && e != nullptr);
        const float there[3] = {3.0f, c.y, 20.0f}, here[3] = {3.0f, c.y, 32.0f};
        target->SetPosition(there);
        e->SetPosition(here);
        // Near 15 and keep 30 each: too close within about 21 units, near enough within 42.
        for (NztEntity* x : {target, e}) {
            x->radiiSquared[1] = 225.0f;
            x->radiiSquared[2] = 900.0f;
        }
        e->groundSpeedSmoothing = 0.5f;
        if (c.fly) {
            target->StartFly();
            e->canFly = 1;
        }
        e->SetOrder(5);
        e->SetTarget(target);
        auto distance = [&] {
            return std::hypot(e->Position[0] - target->Position[0], e->Position[2] - target->Position[2]);
        };
        float nearest = distance();
        for (int i = 0; i < 200; ++i) {
            Frame({});
            nearest = std::min(nearest, distance());
        }
        if (c.fly)
            EXPECT_EQ(e->flying, 1u);
        else
            EXPECT_EQ(e->inWater, 1u);
        EXPECT_GT(distance(), 18.0f);
        EXPECT_GT(nearest, 9.0f) << "it came onto the target";
        RemoveEntity(e);
        RemoveEntity(target);
    }
}

// The sample swim strokes lay the hero face down on the water, head forward, whatever the stroke:
// its head no higher than a shoulder's width over the surface and well ahead of where it floats,
// while on land it stands with its head a body height up.
TEST_F(Movement, TheSampleSwimmerLiesOnTheWaterHeadForward) {
    AddGround(Join({Square(-300, -300, 300, 300, 0), Square(-300, 0, 300, 300, 8, HitTypeWater)}));
    NztEntity* hero = Player({3, 0, -30});
    ASSERT_NE(hero, nullptr);
    hero->visibilityTest = 0;  // in view: its points are posed
    constexpr int32_t Head = 0;
    // The head over the hero's position, and how far ahead of it along the heading.
    auto head = [&] {
        Vec3 p;
        AttachPointPosition(Head, &p, hero->mesh);
        const float dx = p.x - hero->Position[0], dz = p.z - hero->Position[2];
        return std::array<float, 2>{p.y - hero->Position[1], dx * hero->rotation[6] + dz * hero->rotation[8]};
    };
    Frames(10, {});
    EXPECT_GT(head()[0], 14.0f) << "standing on land";
    for (int i = 0; i < 400 && !hero->inWater; ++i) Frame({Fwd});
    ASSERT_EQ(hero->inWater, 1u);
    const struct {
        const char* what;
        Buttons held;
        uint32_t slot;
    } strokes[] = {
        {"swimming on", {Fwd}, AnimSlot::SwimWalk},
        {"floating", {}, AnimSlot::SwimStatic01},
        {"backing", {Back}, AnimSlot::SwimBack},
    };
    for (const auto& s : strokes) {
        SCOPED_TRACE(s.what);
        Frames(60, s.held);
        ASSERT_EQ(hero->inWater, 1u);
        ASSERT_TRUE(Playing(hero, s.slot));
        for (int i = 0; i < 40; ++i) {
            Frame(s.held);
            const auto h = head();
            ASSERT_LT(std::fabs(h[0]), 4.0f) << "frame " << i;
            ASSERT_GT(h[1], 5.0f) << "frame " << i;
        }
    }
}

TEST_F(Movement, BreathRunsOutDeepUnderWaterAndComesBackAtTheSurface) {
    AddGround(Join({Square(-200, -200, 200, 200, 0), Square(-200, -200, 200, 200, 40, HitTypeWater)}));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    hero->inWater = 1;
    hero->supportHeight = 40.0f;
    hero->floorHeight = 0.0f;
    hero->reserve = 200.0f;
    hero->SwimBranch();
    EXPECT_FLOAT_EQ(hero->reserve, 199.75f);
    hero->reserve = 0.1f;
    hero->SwimBranch();
    EXPECT_FLOAT_EQ(hero->reserve, 0.0f);
    hero->Position[1] = 39.5f;
    hero->SwimBranch();
    EXPECT_FLOAT_EQ(hero->reserve, 200.0f);
}

// Out of breath deep under water the hero drowns; taken out of the water (an event places it on
// the bank) it breathes again at once and loses no more life.
TEST_F(Movement, AHeroTakenOutOfTheWaterStopsDrowning) {
    // The floor everywhere, water 40 deep beyond z = 0.
    AddGround(Join({Square(-300, -300, 300, 300, 0), Square(-300, 0, 300, 300, 40, HitTypeWater)}));
    NztEntity* hero = Player({3, 0, 30});
    ASSERT_NE(hero, nullptr);
    Frames(5, {});
    ASSERT_EQ(hero->inWater, 1u);
    // Forward dives; held long enough the air runs out and life drains.
    const float full = hero->life;
    for (int i = 0; i < 1500 && hero->life >= full - 2.0f; ++i) Frame({Fwd});
    ASSERT_EQ(hero->reserve, 0.0f);
    ASSERT_LT(hero->life, full - 2.0f);
    const float at[3] = {3.0f, 0.0f, -100.0f};
    hero->SetPosition(at);
    Frames(5, {});
    ASSERT_EQ(hero->inWater, 0u);
    const float ashore = hero->life;
    Frames(50, {});
    EXPECT_FLOAT_EQ(hero->life, ashore);
    EXPECT_FLOAT_EQ(hero->reserve, 200.0f);
}

TEST_F(Movement, ClimbingALadderGoesUpAndBackDownToTheFloor) {
    AddGround(Join({Square(-100, -100, 100, 100, 0), WallFacingBack(5, -10, 10, 0, 80)}));
    NztEntity* hero = Player({3, 0, 2});
    ASSERT_NE(hero, nullptr);
    Frames(5, {});
    hero->actionState = ActionStateLadder;
    Frames(60, {Fwd});
    EXPECT_TRUE(Playing(hero, AnimSlot::LadderMoveUp));
    const float high = hero->Position[1];
    EXPECT_GT(high, 8.0f);
    EXPECT_EQ(hero->airborne, 0u);  // held on the ladder, not dropped
    Frames(20, {});
    EXPECT_TRUE(Playing(hero, AnimSlot::LadderStatic));
    EXPECT_NEAR(hero->Position[1], high, 1.0f);
    for (int i = 0; i < 400 && hero->actionState == ActionStateLadder; ++i) Frame({Back});
    EXPECT_EQ(hero->actionState, ActionStateFree);
    // Off the ladder at its foot, the hero stands on the floor again.
    Frames(30, {});
    EXPECT_NEAR(hero->Position[1], 0.0f, 0.5f);
    EXPECT_EQ(hero->heightHold, 0u);
}

TEST_F(Movement, DrivingAccelaratesAndSteers) {
    AddGround(Square(-400, -400, 400, 400, 0));
    // The hero as a vehicle: a drive cycle with its root motion.
    ASSERT_NO_FATAL_FAILURE(HeroAnims({"DriveForward"}, 10, 1.0f));
    NztEntity* car = Player({3, 0, 0});
    ASSERT_NE(car, nullptr);
    car->groundTilt = 1;
    car->walkFactor = 0.0f;  // a vehicle's record: no creeping forward, no reverse
    car->runFactor = 1.0f;
    Frames(5, {});
    EXPECT_TRUE(Playing(car, AnimSlot::DriveForward));
    EXPECT_NEAR(car->speedFactorTarget, 0.0f, 1e-6f);
    Frames(100, {Fwd});
    EXPECT_GT(car->speedFactor, 0.9f);
    EXPECT_GT(car->Position[2], 30.0f);
    const int32_t yaw = car->Yaw();
    Frames(50, {Fwd, Left});
    EXPECT_NE(car->Yaw(), yaw);
    EXPECT_GT(std::fabs(car->Position[0]), 1.0f);
    // Braking with nothing held lets the speed factor fall back to the walk factor.
    Frames(200, {MoveButton::Brake});
    EXPECT_LT(car->speedFactor, 0.05f);
    EXPECT_TRUE(FinitePosition(car));
}

// The wheels turn 60 angle units for each unit the vehicle moves forward in a frame.
TEST_F(Movement, WheelsTurnWithTheDistanceDriven) {
    AddGround(Square(-400, -400, 400, 400, 0));
    ASSERT_NO_FATAL_FAILURE(HeroAnims({"DriveForward"}, 10, 1.0f));
    NztEntity* car = Player({3, 0, 0});
    ASSERT_NE(car, nullptr);
    car->groundTilt = 1;
    car->walkFactor = 0.0f;
    ASSERT_EQ(car->AddBoneRecord({-1, 3, 0.3f, 0.0f}), 1);
    // Braked to a stand (a speed factor under 0.01 becomes 0).
    for (int i = 0; i < 300 && car->speedFactor != 0.0f; ++i) Frame({MoveButton::Brake});
    ASSERT_EQ(car->speedFactor, 0.0f);
    const float standing = car->moveWork.wheelAngle;
    Frames(5, {});
    EXPECT_EQ(car->moveWork.wheelAngle, standing);  // a vehicle that stands keeps its wheels still
    Frames(60, {Fwd});
    ASSERT_GT(car->speedFactor, 0.5f);
    // The first frame of each drive cycle carries no motion: the frames that follow a moving one
    // are measured.
    int measured = 0;
    bool movedBefore = false;
    for (int i = 0; i < 10; ++i) {
        const float z = car->Position[2], angle = car->moveWork.wheelAngle;
        Frame({Fwd});
        const float moved = car->Position[2] - z;
        const float turned = std::fmod(car->moveWork.wheelAngle - angle + 4096.0f, 4096.0f);
        if (moved > 0.3f && movedBefore) {
            EXPECT_NEAR(turned, 60.0f * moved, 6.0f * moved) << i;
            ++measured;
        }
        movedBefore = moved > 0.3f;
    }
    EXPECT_GE(measured, 5);
}

// A character fleeing on foot runs its animation through before the order decides again.
TEST_F(Movement, AFleeingCharacterRunsItsAnimationThrough) {
    AddGround(Square(-400, -400, 400, 400, 0));
    NztEntity* player = Player({3, 0, 0});
    ASSERT_NE(player, nullptr);
    NztEntity* fleer = GetEntityType("Hero1001");
    ASSERT_NE(fleer, nullptr);
    const float at[3] = {3, 0, 10};
    fleer->SetPosition(at);
    fleer->radii[3] = 40.0f;
    fleer->radiiSquared[3] = 1600.0f;
    fleer->SetTarget(player);
    fleer->SetOrder(4);
    Frames(3, {});
    ASSERT_TRUE(Playing(fleer, AnimSlot::MoveRun));
    EXPECT_EQ(fleer->locked, 1);
    // The threat is gone at once, but the run plays to its end first.
    const float far[3] = {3, 0, -300};
    player->SetPosition(far);
    Frame({});
    EXPECT_TRUE(Playing(fleer, AnimSlot::MoveRun));
    EXPECT_FALSE(Playing(fleer, AnimSlot::MoveStatic01));
    Frames(40, {});
    EXPECT_TRUE(Playing(fleer, AnimSlot::MoveStatic01));
    EXPECT_EQ(CodesTo(fleer).back(), 14u);
}

// The slide: down a slide slope the jump button throws the sliding hero into the air, and the
// slide still ends rolling on the flat ground below.
TEST_F(Movement, TheSlideJumpLeavesTheSlopeAndTheSlideStillEndsRolling) {
    ASSERT_NO_FATAL_FAILURE(HeroAnims({"SlideStart", "SlideRun", "SlideSprint", "RoundForward"}));
    // A slide slope (surface type 5) falling 100 over 300 along +z, then flat ground.
    std::vector<Tri> slope = Slope(-100, 100, 0, 300, 100, 0);
    for (Tri& t : slope) t.type = 5;
    AddGround(Join({slope, Square(-400, 300, 400, 900, 0)}));
    NztEntity* hero = Player({3, 97, 9});
    ASSERT_NE(hero, nullptr);
    Frames(5, {});
    Frames(20, {Fwd});
    ASSERT_EQ(hero->sliding, 1u);
    for (int i = 0; i < 100 && !Playing(hero, AnimSlot::SlideRun); ++i) Frame({});
    ASSERT_TRUE(Playing(hero, AnimSlot::SlideRun));
    Frames(5, {});
    const float takeOff = hero->Position[1];
    Frame({MoveButton::Jump});
    const bool flew = hero->airborne != 0;
    float highest = hero->Position[1];
    for (int i = 0; i < 40; ++i) {
        Frame({});
        highest = std::max(highest, hero->Position[1]);
    }
    EXPECT_TRUE(flew);
    EXPECT_GT(highest, takeOff + 2.0f);  // up, not only along the slope
    bool rolled = false;
    for (int i = 0; i < 1500 && hero->sliding; ++i) {
        Frame({});
        rolled |= Playing(hero, AnimSlot::RoundForward);
    }
    EXPECT_TRUE(rolled);
    EXPECT_EQ(hero->sliding, 0u);
    EXPECT_TRUE(FinitePosition(hero));
}

// A character driven over the network runs the same behaviour step: it watches the player, learns
// the ground under it and takes the fall test; only its order, its procedural pose and its moves
// are left to the remote side. Placed at y 30 on a platform it stands there and its platform hears
// it as a local character's ground does; over open ground 30 below it is airborne and says so.
TEST_F(Movement, ARemoteCharacterStandsOnItsGroundOrLeavesIt) {
    for (bool platform : {true, false}) {
        SCOPED_TRACE(platform ? "on a platform" : "over open ground");
        TearDown();
        SetUp();
        AddGround(Square(-400, -400, 400, 400, 0));
        NztScnObject* top = platform ? AddGround(Square(-40, 0, 40, 40, 30)) : nullptr;
        NztEntity* player = Player({3, 0, -200});
        ASSERT_NE(player, nullptr);
        NztEntity* remote = GetEntityType("Hero1001");
        ASSERT_NE(remote, nullptr);
        int link = 0;  // stands for the network's record; never read here
        remote->networkRecord = reinterpret_cast<RemotePlayerRecord*>(&link);
        const float at[3] = {3, 30, 20};
        remote->SetPosition(at);
        remote->radii[0] = 250.0f;
        remote->radiiSquared[0] = 250.0f * 250.0f;
        Frames(30, {});
        const auto codes = CodesTo(remote);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 20u), 1);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 21u), 29);
        EXPECT_FLOAT_EQ(remote->Position[1], 30.0f);  // the network places it, nothing here moves it
        if (platform) {
            EXPECT_FLOAT_EQ(remote->supportHeight, 30.0f);
            EXPECT_EQ(remote->airborne, 0u);
            EXPECT_EQ(std::count(codes.begin(), codes.end(), 48u), 0);
            EXPECT_EQ(remote->groundContact.secondObject, top);
            // 0 when it is first found standing there, then 1 on each tenth-second tick after.
            const auto heard = CodesTo(top);
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard.front(), 0u);
            EXPECT_EQ(std::count(heard.begin(), heard.end(), 1u), 5);
        } else {
            EXPECT_NEAR(remote->supportHeight, 0.0f, 1e-3f);
            EXPECT_EQ(remote->airborne, 1u);  // more than a step above the ground: the fall test
            EXPECT_EQ(std::count(codes.begin(), codes.end(), 48u), 1);
            // Brought down by the network, it has landed.
            const float down[3] = {3, 0, 20};
            remote->SetPosition(down);
            Frames(2, {});
            EXPECT_EQ(remote->airborne, 0u);
            const auto after = CodesTo(remote);
            EXPECT_EQ(std::count(after.begin(), after.end(), 49u), 1);
        }
        remote->networkRecord = nullptr;
    }
}

// Hanging from a hold, the jump takes the first move that applies: with forward held but no
// ledge above and no room to climb over, the sideways jump is next.
TEST_F(Movement, AClimbingJumpFallsThroughToTheSidewaysJump) {
    ASSERT_NO_FATAL_FAILURE(HoldAnims());
    ASSERT_NO_FATAL_FAILURE(HeroAnims({"ClimbJumpLeft01"}));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    const float shelf = 2.5f * hero->probeBlock.typeHeight;
    // The shelf's edge over the hero, and a low roof a little above it: nothing to climb over.
    std::vector<Tri> roof = Square(-400, -400, 400, 400, shelf + 5.0f);
    for (Tri& t : roof) std::swap(t.b, t.c);  // facing down
    AddGround(Join({Square(-400, -400, 400, 400, 0), Shelf(shelf), roof}));
    ASSERT_NO_FATAL_FAILURE(JumpToTheShelf(hero));
    Sent().clear();
    Frame({Fwd, Left, MoveButton::Jump});
    EXPECT_TRUE(Playing(hero, AnimSlot::ClimbJumpLeft01));
    const auto codes = CodesTo(hero);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 58u), 1);
}

// Turning to the wall met ahead faces it squarely, the wall then straight ahead.
TEST_F(Movement, FacingTheWallTurnsTowardIt) {
    AddGround(Join({Square(-100, -100, 100, 100, 0), WallFacingBack(1.5f, -100, 100, 0, 60)}));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    hero->SetSize(1.0f);
    for (int32_t yaw : {300, 0, 4096 - 300}) {
        hero->SetYaw(yaw);
        ASSERT_EQ(hero->FaceWall(), 1) << yaw;
        EXPECT_EQ(hero->Yaw(), 0) << yaw;
        EXPECT_EQ(hero->WallAhead(2.0f), 1u) << yaw;
    }
}

// The guard on P plays the parry on the upper-body layer: its weight rises a quarter a step to its
// maximum, falls again over its last five frames, and the spells of all its frames are cast by the
// hero, those of its last frames too before the guard plays it again.
TEST_F(Movement, TheGuardRaisesTheUpperBodyLayerAndCastsItsFrameSpells) {
    datakit::QvaAnim parry;
    parry.frameCount = 30;
    parry.boneCount = 14;
    const std::vector<std::pair<uint32_t, int32_t>> spells = {{3, 7}, {26, 8}, {28, 9}, {29, 10}};
    for (uint32_t k : {0u, 3u, 26u, 28u, 29u}) {
        datakit::QvaFrame f;
        f.index = k;
        f.frameValue = -1;
        for (const auto& [frame, spell] : spells)
            if (frame == k) f.frameValue = spell;
        f.keys.assign(14, NztBoneKey{});
        parry.frames.push_back(f);
    }
    ASSERT_TRUE(datakit::WriteModelFile(temp.path() + "OBJECTS/ENTITIES/ANIMS/Hero/HeroFightParad.QVa",
                                        datakit::WriteQva(parry)));
    AddGround(Square(-400, -400, 400, 400, 0));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    static std::vector<int32_t> cast;
    cast.clear();
    const auto savedCast = CharacterLinks.castFrameSpell;
    CharacterLinks.castFrameSpell = [](NztBaseObject*, int32_t spell) { cast.push_back(spell); };
    Frames(3, {});
    Frame({MoveButton::Guard});  // the guard is taken up; the layer starts with the next step
    std::vector<float> weights;
    std::vector<int32_t> firstRound;
    int32_t lastFrame = -1;
    for (int i = 0; i < 45; ++i) {
        Frame({MoveButton::Guard});
        if (hero->layers[3].Anim != hero->GetAnim(AnimSlot::FightParad)) break;
        weights.push_back(hero->layers[3].Weight);
        if (firstRound.empty() && hero->layers[3].Frame < lastFrame) firstRound = cast;  // played again
        lastFrame = hero->layers[3].Frame;
    }
    CharacterLinks.castFrameSpell = savedCast;
    ASSERT_GE(weights.size(), 30u);
    EXPECT_FLOAT_EQ(weights[0], 0.25f);
    EXPECT_FLOAT_EQ(weights[3], 1.0f);
    EXPECT_FLOAT_EQ(*std::max_element(weights.begin(), weights.end()), 1.0f);
    EXPECT_FLOAT_EQ(*std::min_element(weights.begin() + 20, weights.begin() + 30), 0.0f);  // the last five
    ASSERT_FALSE(firstRound.empty()) << "the guard never played the parry again";
    EXPECT_EQ(firstRound, (std::vector<int32_t>{7, 8, 9, 10}));
}

// A hero animation for the slot named, `frames` long, whose frame k carries the spell
// spell(k) (-1 for none); written before the hero is made.
template <typename Spell>
void WriteSpellAnim(const std::string& folder, const char* slot, uint32_t frames, Spell spell) {
    datakit::QvaAnim a;
    a.frameCount = frames;
    a.boneCount = 14;
    for (uint32_t k = 0; k < frames; ++k) {
        datakit::QvaFrame f;
        f.index = k;
        f.frameValue = spell(k);
        f.keys.assign(14, NztBoneKey{});
        a.frames.push_back(f);
    }
    ASSERT_TRUE(datakit::WriteModelFile(folder + "OBJECTS/ENTITIES/ANIMS/Hero/Hero" + slot + ".QVa",
                                        datakit::WriteQva(a)));
}

std::vector<int32_t>& CastSpells() {
    static std::vector<int32_t> cast;
    return cast;
}

// The spells the hero's frames cast, in order, while the scope lives.
class SpellRecorder {
public:
    SpellRecorder() : saved_(CharacterLinks.castFrameSpell) {
        CastSpells().clear();
        CharacterLinks.castFrameSpell = [](NztBaseObject*, int32_t spell) { CastSpells().push_back(spell); };
    }
    ~SpellRecorder() { CharacterLinks.castFrameSpell = saved_; }

private:
    void (*saved_)(NztBaseObject*, int32_t);
};

// However the parry leaves the upper-body layer (played out after the guard is let go, or cleared
// as the end of a slide or a glide clears it), the frames it passed have cast their spells, each
// once and in order, the frame it stood on last too: an 11-frame parry casts 100 to 110.
TEST_F(Movement, EveryFrameTheParryPassedCastsItsSpellHoweverTheLayerEnds) {
    ASSERT_NO_FATAL_FAILURE(
        WriteSpellAnim(temp.path(), "FightParad", 11, [](uint32_t k) { return static_cast<int32_t>(100 + k); }));
    AddGround(Square(-400, -400, 400, 400, 0));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    NztAnim* parry = hero->GetAnim(AnimSlot::FightParad);
    ASSERT_NE(parry, nullptr);
    // The spells of `whole` rounds of the parry, then of its frames 0 to `last`.
    auto rounds = [](int64_t whole, int32_t last) {
        std::vector<int32_t> spells;
        for (int64_t r = 0; r < whole; ++r)
            for (int32_t k = 0; k < 11; ++k) spells.push_back(100 + k);
        for (int32_t k = 0; k <= last; ++k) spells.push_back(100 + k);
        return spells;
    };
    struct Case {
        int held;    // frames the guard is held
        bool clear;  // the layer is cleared the frame after the guard is let go
    };
    const Case cases[] = {{4, false}, {11, false}, {12, false}, {13, false}, {20, false}, {6, true}, {17, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "held " << c.held << (c.clear ? ", cleared" : ", played out"));
        Frames(3, {});
        ASSERT_EQ(hero->layers[3].Anim, nullptr);
        SpellRecorder recorder;
        Frames(c.held, {MoveButton::Guard});
        Frame({});
        const std::vector<int32_t>& cast = CastSpells();
        if (c.clear) {
            ASSERT_EQ(hero->layers[3].Anim, parry);
            // Each step shows the layer's frame, then moves it on by one: it stood on the one before.
            const int32_t stoodOn = hero->layers[3].Frame - 1;
            ASSERT_GE(stoodOn, 0);
            ASSERT_LT(stoodOn, 10);
            hero->SetAnimLayer(3, nullptr, 0, 0.0f, 0, 0.0f, 0, 0);
            Frames(3, {});
            EXPECT_EQ(cast, rounds(std::count(cast.begin(), cast.end(), 110), stoodOn));
        } else {
            for (int i = 0; i < 30 && hero->layers[3].Anim != nullptr; ++i) Frame({});
            ASSERT_EQ(hero->layers[3].Anim, nullptr) << "the parry never played out";
            Frames(3, {});
            ASSERT_FALSE(cast.empty());
            EXPECT_EQ(cast, rounds(std::count(cast.begin(), cast.end(), 110) - 1, 10));
        }
    }
}

// An animation the hero plays to its end, locked by an action, or one it leaves when the player
// asks for another (the walk when forward is let go), has cast the spells of every frame it
// showed by the time the next one plays, the last one too.
TEST_F(Movement, AnAnimationEndedOrReplacedHasCastTheSpellOfEveryFrameItShowed) {
    ASSERT_NO_FATAL_FAILURE(
        WriteSpellAnim(temp.path(), "Emote01", 8, [](uint32_t k) { return static_cast<int32_t>(200 + k); }));
    ASSERT_NO_FATAL_FAILURE(
        WriteSpellAnim(temp.path(), "MoveWalk", 12, [](uint32_t k) { return static_cast<int32_t>(300 + k); }));
    AddGround(Square(-400, -400, 400, 400, 0));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    NztAnim* emote = hero->GetAnimByName("Emote01");
    NztAnim* walk = hero->GetAnim(AnimSlot::MoveWalk);
    ASSERT_NE(emote, nullptr);
    ASSERT_NE(walk, nullptr);
    Frames(3, {});
    {
        // Played locked to its end by the entity-animation action; the idle follows.
        SpellRecorder recorder;
        EventRecord play = BlankEventRecord();
        play.Action = ActionPlayEntityAnimation;
        play.Param = 0;
        std::strcpy(play.ParamName, "Emote01");
        PlayEntityAnimationAction(&play);
        ASSERT_EQ(hero->currentAnim, emote);
        for (int i = 0; i < 30 && hero->currentAnim == emote; ++i) Frame({});
        ASSERT_NE(hero->currentAnim, emote);
        Frames(2, {});
        EXPECT_EQ(CastSpells(), (std::vector<int32_t>{200, 201, 202, 203, 204, 205, 206, 207}));
    }
    for (int held : {20, 25, 31}) {
        // Walked for a while; forward let go, the idle takes the walk's place at once.
        SCOPED_TRACE(held);
        Frames(3, {});
        SpellRecorder recorder;
        int32_t lastShown = -1;
        for (int i = 0; i < held; ++i) {
            Frame({Fwd});
            if (hero->currentAnim == walk) lastShown = hero->currentFrame;
        }
        ASSERT_GE(lastShown, 0) << "the walk never became the hero's animation";
        Frames(3, {});
        ASSERT_NE(hero->currentAnim, walk);
        std::vector<int32_t> walkSpells;
        for (int32_t spell : CastSpells())
            if (spell >= 300) walkSpells.push_back(spell);
        ASSERT_FALSE(walkSpells.empty());
        EXPECT_EQ(walkSpells.back(), 300 + lastShown);
        for (size_t i = 1; i < walkSpells.size(); ++i)
            EXPECT_EQ(walkSpells[i], walkSpells[i - 1] == 311 ? 300 : walkSpells[i - 1] + 1) << "cast a gap or twice";
    }
}

// Speeds in the one unit of the movement code (world units a frame at 50 frames a second), each
// branch run over frames with its buttons: the numbers reached are the constants of the modes.
class Glides : public Movement {
protected:
};

TEST_F(Glides, FlyingClimbsAtTheClimbRateAndPitchesUpToFiveHundred) {
    AddGround(Square(-400, -400, 400, 400, 0));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    hero->canFly = 1;
    Frames(3, {});
    Frame({Back, MoveButton::Action});
    Frame({Back});  // the action button released with back held: take off
    ASSERT_EQ(hero->flying, 1u);
    float pitch = 0.0f;
    for (int i = 0; i < 60; ++i) {
        Frame({Back});
        pitch = std::max(pitch, hero->moveWork.poseTarget[0]);
    }
    // Climbing by button 8 toward minus the climb rate (10), the pitch toward 10 x 50.
    EXPECT_LT(hero->moveWork.verticalSpeed, -9.0f);
    EXPECT_GE(hero->moveWork.verticalSpeed, -10.0f);
    EXPECT_GT(pitch, 350.0f);
    EXPECT_LE(pitch, 500.0f);
    EXPECT_GT(hero->Position[1], 300.0f);
}

TEST_F(Glides, SwimmingDivesAtTheSwimClimbRateAndPitchesFullyDown) {
    // Water 1000 deep over the floor beyond z = 0.
    AddGround(Join({Square(-400, -400, 400, 0, 1000), Square(-400, 0, 400, 400, 0),
                    Square(-400, 0, 400, 400, 1000, HitTypeWater)}));
    NztEntity* hero = Player({3, 1000, 20});
    ASSERT_NE(hero, nullptr);
    Frames(10, {});
    ASSERT_EQ(hero->inWater, 1u);
    // Forward dives toward the record's swim climb rate (2.5) until the floor; the pitch toward
    // -(2.5 x 500), clamped to -1024.
    float fastest = 0.0f, pitch = 0.0f;
    for (int i = 0; i < 100; ++i) {
        Frame({Fwd});
        fastest = std::max(fastest, hero->moveWork.verticalSpeed);
        pitch = std::min(pitch, hero->moveWork.poseTarget[0]);
    }
    EXPECT_GT(fastest, 2.3f);
    EXPECT_LE(fastest, 2.5f);
    EXPECT_LT(pitch, -950.0f);
    EXPECT_GE(pitch, -1024.0f);
}

TEST_F(Glides, TheSkyDiveGrowsToItsCapAndLandsByTheHeightFallen) {
    HeroAnims({"FallSkyDive", "FallSkyDiveEndFloor", "RoundForward"});
    AddGround(Square(-4000, -4000, 4000, 4000, 0));
    NztEntity* hero = Player({3, 5000, 0});
    ASSERT_NE(hero, nullptr);
    // Started in the air before any frame: the fall test of the update does not take it first.
    hero->StartSkyDive();
    EXPECT_FLOAT_EQ(hero->skyDiveSpeed, 2.5f);
    Frames(6, {});  // the cross-fade into the dive
    float last = hero->skyDiveSpeed;
    Frame({});
    EXPECT_NEAR(hero->skyDiveSpeed - last, 1.25f, 1e-4f);  // grows by 1.25 a frame
    Frames(40, {});
    // Above the cap (25 without a lean) a quarter of the excess goes each frame: the speed settles
    // where that takes back the 1.25 it grows, 3.75 above the cap.
    EXPECT_NEAR(hero->skyDiveSpeed, 28.75f, 0.05f);
    EXPECT_NEAR(hero->glideVelocity[2], 2.5f, 0.05f);
    // It falls by the dive's own speed a frame at most: the ground following adds no gravity of
    // its own.
    const float y = hero->Position[1];
    Frame({});
    EXPECT_LE(y - hero->Position[1], hero->skyDiveSpeed + 0.01f);
    EXPECT_GT(y - hero->Position[1], 0.9f * hero->skyDiveSpeed);
    Frames(60, {Fwd});
    EXPECT_NEAR(hero->skyDiveSpeed, 38.75f, 0.05f);  // leaning forward: the cap is 25 + 10
    EXPECT_NEAR(hero->glideVelocity[2], 10.0f, 0.1f);
    bool endFloor = false;
    for (int i = 0; i < 400 && !endFloor; ++i) {
        Frame({Fwd});
        endFloor = Playing(hero, AnimSlot::FallSkyDiveEndFloor);
        ASSERT_FALSE(Playing(hero, AnimSlot::RoundForward));
    }
    EXPECT_TRUE(endFloor);  // far more than 100 fallen
    EXPECT_NEAR(hero->Position[1], 0.0f, 0.5f);
}

TEST_F(Glides, TheHangGliderDivesAtFiftyAndPitchesDownWithIt) {
    HeroAnims({"DeltaStart", "DeltaMoveForward", "DeltaEndFloor", "RoundForward"}, 4);
    AddGround(Square(-4000, -4000, 4000, 4000, 0));
    NztEntity* hero = Player({3, 20000, 0});
    ASSERT_NE(hero, nullptr);
    // Started in the air before any frame: the fall test of the update does not take it first.
    hero->StartDelta();
    ASSERT_EQ(hero->hangGliding, 1u);
    EXPECT_FLOAT_EQ(hero->glideVelocity[2], 15.0f);
    Frames(100, {Fwd});
    EXPECT_NEAR(hero->glideVelocity[2], 25.0f, 0.2f);
    EXPECT_NEAR(hero->moveWork.glideFall, 50.0f, 0.5f);
    EXPECT_NEAR(hero->moveWork.poseTarget[0], -(50.0f - 1.0f) * 15.0f, 1.0f);
    // Neither button: back toward 15 and a dive speed of 5; a turn eases toward the turn rate.
    Frames(150, {Left});
    EXPECT_NEAR(hero->glideVelocity[2], 15.0f, 0.2f);
    EXPECT_NEAR(hero->moveWork.glideFall, 5.0f, 0.2f);
    EXPECT_NEAR(hero->moveWork.turnSpeed, hero->turnRate, 0.1f * hero->turnRate);
}

TEST_F(Glides, TheParachuteFallsByItsWeightAndLandsOnItsFeet) {
    HeroAnims({"ParaStart", "ParaMoveForward", "ParaEndFloor"}, 4);
    AddGround(Square(-4000, -4000, 4000, 4000, 0));
    NztEntity* hero = Player({3, 300, 0});
    ASSERT_NE(hero, nullptr);
    // Started in the air before any frame: the fall test of the update does not take it first.
    hero->StartPara();
    ASSERT_EQ(hero->parachuting, 1u);
    Frames(60, {Fwd});
    EXPECT_NEAR(hero->moveWork.glideFall, 2.0f, 0.01f);  // 2 x weight with forward held
    EXPECT_NEAR(hero->glideVelocity[2], 1.0f, 0.01f);
    bool landed = false;
    for (int i = 0; i < 400 && !landed; ++i) {
        Frame({});
        landed = Playing(hero, AnimSlot::ParaEndFloor);
    }
    EXPECT_TRUE(landed);
}

// Order 6 with the watcher's radii (near 30, keep 60, far 120): from 100 and from 200 it comes
// back within 60; from 15 it backs away to 30.
TEST_F(Movement, TheWatcherKeepsItsDistanceFromTheHero) {
    AddGround(Square(-1000, -1000, 1000, 1000, 0));
    for (float start : {100.0f, 200.0f, 15.0f}) {
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        NztEntity* watcher = GetEntityType("Hero1001");
        ASSERT_NE(watcher, nullptr);
        const float at[3] = {3, 0, start};
        watcher->SetPosition(at);
        const float radii[3] = {30.0f, 60.0f, 120.0f};
        for (int k = 0; k < 3; ++k) {
            watcher->radii[k + 1] = radii[k];
            watcher->radiiSquared[k + 1] = radii[k] * radii[k];
        }
        watcher->SetTarget(hero);
        watcher->SetOrder(6);
        Frames(600, {});
        const float d = std::hypot(watcher->Position[0] - hero->Position[0], watcher->Position[2] - hero->Position[2]);
        EXPECT_GE(d, 28.0f) << start;
        EXPECT_LE(d, 62.0f) << start;
        RemoveAllEntities();
        PlayerEntity = nullptr;
    }
}

// The jump button of the sample hero, standing and walking: it leaves the ground and comes down.
TEST_F(Movement, TheHeroLeavesTheGroundWhenItJumps) {
    ASSERT_TRUE(WriteHeroMoveAndJumpFiles());
    AddGround(Square(-300, -300, 300, 300, 0));
    NztEntity* hero = Player({3, 0, -50});
    ASSERT_NE(hero, nullptr);
    for (bool walking : {false, true}) {
        Frames(20, {});
        if (walking) Frames(10, {Fwd});
        ASSERT_NEAR(hero->Position[1], 0.0f, 0.01f);
        Frame(walking ? Buttons{Fwd, MoveButton::Jump} : Buttons{MoveButton::Jump});
        float highest = 0.0f;
        for (int i = 0; i < 60; ++i) {
            Frame(walking ? Buttons{Fwd} : Buttons{});
            highest = std::max(highest, hero->Position[1]);
        }
        EXPECT_GT(highest, 4.0f) << (walking ? "walking" : "standing");
        Frames(40, {});
        EXPECT_NEAR(hero->Position[1], 0.0f, 0.01f) << (walking ? "walking" : "standing");
        EXPECT_EQ(hero->airborne, 0u);
    }
}

// The standing jump of the sample hero comes down as a thrown body does, at every frame rate the game
// may run at: the way down from the top takes at least as many frames as the way up (and not half
// as many again), and the top is well above the hero's knees.
TEST_F(Movement, TheStandingJumpFallsAsLongAsItRises) {
    ASSERT_TRUE(WriteHeroMoveAndJumpFiles());
    AddGround(Square(-300, -300, 300, 300, 0));
    NztEntity* hero = Player({3, 0, -50});
    ASSERT_NE(hero, nullptr);
    for (float fps : {30.0f, 50.0f, 60.0f, 100.0f, 144.0f}) {
        SCOPED_TRACE(fps);
        FrameTiming.frameTime = 1.0f / fps;
        FrameTiming.frameFactor = 50.0f / fps;
        Frames(20, {});
        ASSERT_NEAR(hero->Position[1], 0.0f, 0.01f);
        Frame({MoveButton::Jump});
        // Off the ground and back on it: the feet a unit above it, the same mark both ways.
        int up = -1, top = -1, down = -1;
        float highest = 0.0f;
        for (int i = 0; i < 200 && down < 0; ++i) {
            Frame({});
            const float y = hero->Position[1];
            if (up < 0 && y > 1.0f) up = i;
            if (up >= 0 && y > highest) highest = y, top = i;
            if (up >= 0 && y <= 1.0f) down = i;
        }
        ASSERT_GE(up, 0) << "the hero never left the ground";
        ASSERT_GE(down, 0) << "the hero never came back down";
        const float rise = static_cast<float>(top - up), fall = static_cast<float>(down - top);
        EXPECT_GT(highest, 8.0f);
        EXPECT_GE(fall, rise) << "rose for " << rise << " frames, fell for " << fall;
        EXPECT_LE(fall, 1.5f * rise) << "rose for " << rise << " frames, fell for " << fall;
        for (int i = 0; i < 400 && (hero->Position[1] > 0.01f || hero->airborne != 0); ++i) Frame({});
        EXPECT_NEAR(hero->Position[1], 0.0f, 0.01f);
        EXPECT_EQ(hero->airborne, 0u);
    }
}

// The sample hero jumps at the face of a ledge as high as the sample level's (14) from 2.2 units
// off it, facing the face straight on and at a slant, at the frame rates the game may run at. The
// landing on the top dips the feet by the landing's root motion, the further the slower the frame
// (at 20 frames a second by more than the step height). Whatever the rate, at the end of every
// frame at which the hero stands over the ledge it stands on its top, never inside it, and it
// comes to rest on the top or beside the ledge; some of the jumps reach the top. (In the air the
// feet may cut the top edge for a frame: the body the sweep stops is around the chest.)
TEST_F(Movement, AJumpAtALedgeLandsOnItsTopOrBesideItAtEveryFrameRate) {
    ASSERT_TRUE(WriteHeroMoveAndJumpFiles());
    constexpr float kHalf = 30.0f, kTop = 14.0f;
    AddGround(Join({Square(-2000, -2000, 2000, 2000, 0), Square(-kHalf, -kHalf, kHalf, kHalf, kTop),
                    Upright({-kHalf, 0, kHalf}, {kHalf, 0, kHalf}, 0, kTop, {0, 0, 100}),
                    Upright({kHalf, 0, -kHalf}, {kHalf, 0, kHalf}, 0, kTop, {100, 0, 0}),
                    Upright({-kHalf, 0, -kHalf}, {kHalf, 0, -kHalf}, 0, kTop, {0, 0, -100}),
                    Upright({-kHalf, 0, -kHalf}, {-kHalf, 0, kHalf}, 0, kTop, {-100, 0, 0})}));
    auto over = [&](const NztEntity* e) {
        return std::fabs(e->Position[0]) < kHalf - 0.01f && std::fabs(e->Position[2]) < kHalf - 0.01f;
    };
    int landedOnTop = 0;
    for (const float fps : {20.0f, 30.0f, 50.0f, 60.0f}) {
        // Straight at the east face (facing -x), then slanting along it toward +z.
        for (const int32_t yaw : {-1024, -768, -512}) {
            SCOPED_TRACE("at " + std::to_string(fps) + " frames a second, heading " + std::to_string(yaw));
            SetFrameRate(50.0f);
            NztEntity* hero = Player({kHalf + 2.2f, 0, 12});
            ASSERT_NE(hero, nullptr);
            hero->SetYaw(yaw & 4095);
            Frames(20, {});
            ASSERT_NEAR(hero->Position[1], 0.0f, 0.01f);
            SetFrameRate(fps);
            Frame({MoveButton::Jump});
            // Three seconds of game time: the jump, the landing and a stand.
            int firstInside = -1;
            float lowest = kTop;
            for (int i = 0; i < static_cast<int>(3.0f * fps); ++i) {
                Frame({});
                if (hero->airborne != 0 || !over(hero) || hero->Position[1] >= kTop - 0.01f) continue;
                if (firstInside < 0) firstInside = i;
                lowest = std::min(lowest, hero->Position[1]);
            }
            EXPECT_LT(firstInside, 0) << "stood inside the ledge from frame " << firstInside << ", as low as "
                                      << lowest << "; at the end at " << hero->Position[0] << " "
                                      << hero->Position[1] << " " << hero->Position[2];
            EXPECT_EQ(hero->airborne, 0u);
            EXPECT_NEAR(hero->Position[1], over(hero) ? kTop : 0.0f, 0.01f);
            if (over(hero)) ++landedOnTop;
            RemoveEntity(hero);
        }
    }
    EXPECT_GT(landedOnTop, 0);
    SetFrameRate(50.0f);
}

// The target speed factor an action gives a character (64, sub-code 18), at once or eased toward.
void ActionSpeedFactor(NztEntity* e, float factor, bool atOnce) {
    EventRecord r = BlankEventRecord();
    r.Action = ActionObjectControl;
    r.TargetKind = ObjectKindEntity;
    r.TargetId = e->id;
    r.Param = 18;
    for (int i = 0; i < 13; ++i) r.SetValueI(i, 0);
    r.SetValueF(3, atOnce ? 1.0f : 0.0f);
    r.SetValueF(9, 1.0f);  // the target speed factor is set
    r.SetValueF(10, factor);
    ObjectControlAction(&r);
}

// The target speed factor an action gives the player is the one its current factor eases toward,
// and it stays: five seconds of walking after it cover about three times the ground of five
// seconds before.
TEST_F(Movement, ASpeedFactorSetByAnActionLasts) {
    AddGround(Square(-2000, -2000, 2000, 2000, 0));
    NztEntity* hero = Player({3, 0, -1000});
    ASSERT_NE(hero, nullptr);
    auto walk = [&](int frames) {
        const float from = hero->Position[2];
        Frames(frames, {Fwd});
        return hero->Position[2] - from;
    };
    walk(60);  // into a steady walk
    const float plain = walk(250);
    ASSERT_GT(plain, 50.0f);
    ActionSpeedFactor(hero, 3.0f, false);
    ASSERT_FLOAT_EQ(hero->speedFactorTarget, 3.0f);
    const float fast = walk(250);
    // The current factor takes a second or so to ease up to 3.
    EXPECT_NEAR(fast / plain, 3.0f, 0.25f) << "plain " << plain << ", after the action " << fast;
    EXPECT_NEAR(hero->speedFactor, 3.0f, 0.01f);
}

// However slow the frames (the frame time goes up to a second), the current speed factor eases
// toward its target and never past it: at one frame a second, then at two, the factor the action
// asks is reached without going beyond it or swinging back, walking and standing alike.
TEST_F(Movement, SlowFramesEaseTheSpeedFactorWithoutOvershootingIt) {
    AddGround(Square(-4000, -4000, 4000, 4000, 0));
    NztEntity* hero = Player({3, 0, -3000});
    ASSERT_NE(hero, nullptr);
    Frames(10, {});
    for (const float rate : {1.0f, 2.0f}) {
        SCOPED_TRACE("at " + std::to_string(rate) + " frames a second");
        for (const float factor : {3.0f, 0.5f}) {
            SetFrameRate(50.0f);
            ActionSpeedFactor(hero, factor, false);
            SetFrameRate(rate);
            const float from = hero->speedFactor;
            const float low = std::min(from, factor), high = std::max(from, factor);
            for (int i = 0; i < 6; ++i) {
                Frame({Fwd});
                EXPECT_GE(hero->speedFactor, low - 1e-4f) << "frame " << i << " from " << from;
                EXPECT_LE(hero->speedFactor, high + 1e-4f) << "frame " << i << " from " << from;
            }
            EXPECT_NEAR(hero->speedFactor, factor, 1e-3f);
        }
    }
    SetFrameRate(50.0f);
}

// The sample hero's three paces come from its animations: walking, running and sprinting (the gait
// button cycles them) cover more ground each, at the one speed factor.
TEST_F(Movement, WalkRunAndSprintAreThreePaces) {
    AddGround(Square(-2000, -2000, 2000, 2000, 0));
    NztEntity* hero = Player({3, 0, -1500});
    ASSERT_NE(hero, nullptr);
    std::vector<float> paces;
    for (int gait = 0; gait < 3; ++gait) {
        if (gait > 0) {
            Frame({Fwd, MoveButton::Gait});
            Frame({Fwd});
        }
        Frames(60, {Fwd});
        const float from = hero->Position[2];
        Frames(100, {Fwd});
        paces.push_back(hero->Position[2] - from);
    }
    EXPECT_FLOAT_EQ(hero->speedFactor, 1.0f);
    EXPECT_GT(paces[0], 40.0f);
    EXPECT_GT(paces[1], 1.5f * paces[0]);
    EXPECT_GT(paces[2], 1.3f * paces[1]);
}

// A swim asks for its own speeds; back on land the hero has the factor it had before.
TEST_F(Movement, ASpeedFactorOutlastsASwim) {
    AddGround(Join({Square(-300, -300, 300, 300, 0), Square(-300, 0, 300, 300, 8, HitTypeWater)}));
    NztEntity* hero = Player({3, 0, -30});
    ASSERT_NE(hero, nullptr);
    Frames(3, {});
    ActionSpeedFactor(hero, 2.0f, true);
    for (int i = 0; i < 400 && !hero->inWater; ++i) Frame({Fwd});
    ASSERT_EQ(hero->inWater, 1u);
    Frames(120, {});
    EXPECT_NEAR(hero->speedFactor, 0.0f, 0.01f);  // afloat at rest
    for (int i = 0; i < 1000 && hero->inWater; ++i) Frame({Back});
    ASSERT_EQ(hero->inWater, 0u);
    Frames(60, {});
    EXPECT_FLOAT_EQ(hero->speedFactorTarget, 2.0f);
}

// A factor set while the hero swims is the one it walks by once ashore: on the far side of a pool,
// five seconds of walking cover about three times the ground of five seconds before it.
TEST_F(Movement, ASpeedFactorSetWhileSwimmingHoldsAshore) {
    AddGround(Join({Square(-2000, -2000, 2000, 3000, 0), Square(-2000, 0, 2000, 100, 8, HitTypeWater)}));
    NztEntity* hero = Player({3, 0, -600});
    ASSERT_NE(hero, nullptr);
    auto walk = [&](int frames) {
        const float from = hero->Position[2];
        Frames(frames, {Fwd});
        return hero->Position[2] - from;
    };
    Frames(3, {});
    walk(60);  // into a steady walk
    const float plain = walk(250);
    ASSERT_GT(plain, 50.0f);
    for (int i = 0; i < 2000 && !hero->inWater; ++i) Frame({Fwd});
    ASSERT_EQ(hero->inWater, 1u);
    Frames(10, {Fwd});
    ActionSpeedFactor(hero, 3.0f, true);
    for (int i = 0; i < 3000 && (hero->inWater || hero->Position[2] < 100.0f); ++i) Frame({Fwd});
    ASSERT_EQ(hero->inWater, 0u);
    ASSERT_GT(hero->Position[2], 100.0f) << "never swam across";
    EXPECT_FLOAT_EQ(hero->speedFactorTarget, 3.0f);
    walk(60);
    const float fast = walk(250);
    EXPECT_NEAR(fast / plain, 3.0f, 0.25f) << "plain " << plain << ", ashore after the action " << fast;
}

// Walking off the high end of a slope: the hero falls from the edge, never up.
TEST_F(Movement, WalkingOffTheTopOfASlopeFallsFromItsEdge) {
    // The sample level's ramp: 14 high over 56 along +z, a sheer drop at its high end; the hero
    // with its jumps, as in the sample data.
    ASSERT_TRUE(WriteHeroMoveAndJumpFiles());
    AddGround(Square(-300, -300, 300, 300, 0));
    NztMesh* mesh = CreateMeshData();
    ASSERT_EQ(LoadMeshFile("OBJECTS/Ramp1001.QVo", mesh, 0, 1), 1);
    ASSERT_EQ(LoadMeshSideFile("OBJECTS/Ramp0001.QVc", mesh), 1);
    NztScnObject* ramp = CreateScnObject(mesh);
    const float at[3] = {0, 0, 0};
    ramp->SetPosition(at);
    ramp->BindRenderData();
    ramp->UpdateCollision();
    ramp->registered = 1;
    BuildCollideGrid();
    NztEntity* hero = Player({3, 0, -50});
    ASSERT_NE(hero, nullptr);
    Frames(5, {});
    float highest = 0.0f;
    for (int i = 0; i < 400 && hero->Position[2] < 60.0f; ++i) {
        Frame({Fwd});
        highest = std::max(highest, hero->Position[1]);
        ASSERT_TRUE(FinitePosition(hero));
    }
    EXPECT_GT(hero->Position[2], 60.0f);
    EXPECT_LT(highest, 14.5f);
    EXPECT_NEAR(hero->Position[1], 0.0f, 0.01f);
}

// Walking off the ledge's top, off the slope's side and off a block 200 high, each above the step
// height: the hero drops from where it stepped off, as a dropped body falls, without a leap up first
// and without a plunge: the frame it leaves the edge it is still there, and its fall counts its drop
// from there. It lands on the ground below and walks on. (A walking jump's take-off played on the way
// off would lift the hero back up to the edge's height and then hurl it down at the speed it built up
// meanwhile; the ground eased three quarters of the way down to the floor far below would draw it
// there for a frame and have it fall from there.)
TEST_F(Movement, WalkingOffAnEdgeFallsWithoutALeap) {
    const struct {
        const char* piece;  // a sample piece; none: a block 200 high whose far face is at z 0
        Vec3 start;         // on its top, facing the edge
        int32_t yaw;        // 4096 a turn: 0 faces +z, 1024 faces +x
        float top;          // the height stepped off from
    } cases[] = {
        {"Ledge", {3, 14, 10}, 0, 14.0f},    // its far face at z 30
        {"Ramp", {3, 12, 20}, 1024, 12.0f},  // its side at x 20, 12 up there
        {nullptr, {3, 200, -20}, 0, 200.0f},
    };
    ASSERT_TRUE(WriteHeroMoveAndJumpFiles());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece ? c.piece : "Block");
        NztScnObject* ground = AddGround(Square(-300, -300, 300, 300, 0));
        NztScnObject* piece = nullptr;
        if (c.piece != nullptr) {
            NztMesh* mesh = CreateMeshData();
            ASSERT_EQ(LoadMeshFile((std::string("OBJECTS/") + c.piece + "1001.QVo").c_str(), mesh, 0, 1), 1);
            ASSERT_EQ(LoadMeshSideFile((std::string("OBJECTS/") + c.piece + "0001.QVc").c_str(), mesh), 1);
            piece = CreateScnObject(mesh);
            const float at[3] = {0, 0, 0};
            piece->SetPosition(at);
            piece->BindRenderData();
            piece->UpdateCollision();
            piece->registered = 1;
            BuildCollideGrid();
        } else {
            piece = AddGround(Block(-40, -40, 40, 0, c.top));
        }
        NztEntity* hero = Player(c.start);
        ASSERT_NE(hero, nullptr);
        hero->stance = 1;  // Up walks the way the hero faces, as in the sample level
        hero->SetYaw(c.yaw);
        Frames(5, {});
        ASSERT_NEAR(hero->Position[1], c.top, 0.5f);
        // Up held until the hero has stepped off and come down: its height at the end of every
        // frame from the first below the top.
        std::vector<float> heights;
        for (int i = 0; i < 600 && (heights.empty() || hero->Position[1] > 0.01f); ++i) {
            Frame({Fwd});
            if (hero->Position[1] < c.top - 0.01f || !heights.empty()) heights.push_back(hero->Position[1]);
            ASSERT_TRUE(FinitePosition(hero));
        }
        ASSERT_FALSE(heights.empty()) << "the hero never stepped off";
        std::string trace;
        for (float y : heights) trace += " " + std::to_string(y);
        // The first frame off the top it is still at the edge, and its fall starts there.
        EXPECT_GT(heights.front(), c.top - 1.0f) << trace;
        EXPECT_NEAR(hero->startHeight, c.top, 1.0f) << trace;
        // Down frame by frame, never back up, each frame's drop at most a little more than the one
        // before: gravity's pull, not a throw. (Looked at over the first 30 units: further down the
        // fall is faster than the body is wide a frame, which the sweep moves by whole widths.)
        float drop = c.top - heights.front();
        for (size_t k = 1; k < heights.size(); ++k) {
            const float d = heights[k - 1] - heights[k];
            EXPECT_GE(d, -0.01f) << "rose again:" << trace;
            if (heights[k - 1] > c.top - 30.0f) { EXPECT_LE(d, drop + 0.3f) << "thrown down:" << trace; }
            drop = std::max(drop, d);
        }
        EXPECT_NEAR(hero->Position[1], 0.0f, 0.01f) << trace;
        EXPECT_EQ(hero->airborne, 0u);
        // Landed, the walk goes on.
        const Vec3 landed{hero->Position[0], 0, hero->Position[2]};
        Frames(30, {Fwd});
        EXPECT_GT(std::hypot(hero->Position[0] - landed.x, hero->Position[2] - landed.z), 5.0f);
        EXPECT_EQ(hero->animStateMachine, 1u);
        RemoveAllEntities();
        PlayerEntity = nullptr;
        ground->registered = piece->registered = 0;
    }
}

// Releasing the action button ends the ground branch's frame for a character that may fly, even
// when no direction takes it into the air.
TEST_F(Movement, TheTakeOffStepEndsTheFrameForAFlyer) {
    AddGround(Square(-400, -400, 400, 400, 0));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    hero->canFly = 1;
    Frames(5, {});
    Frame({MoveButton::Action});
    Frame({Fwd});  // released, forward held: the walk waits for the next frame
    EXPECT_FALSE(Playing(hero, AnimSlot::MoveWalk));
    EXPECT_EQ(hero->flying, 0u);
    Frame({Fwd});
    EXPECT_TRUE(Playing(hero, AnimSlot::MoveWalk));
}

// The inventory keys run in the player's behaviour step, once a frame, before its control.
TEST_F(Movement, TheInventoryKeysRunBeforeThePlayersControl) {
    AddGround(Square(-400, -400, 400, 400, 0));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    static std::vector<int> gaits;
    gaits.clear();
    CharacterServices.inventoryKeys = [] { gaits.push_back(PlayerEntity->gait); };
    Frame({});
    Frame({MoveButton::Gait});  // the control cycles the gait after the keys ran
    EXPECT_EQ(gaits, (std::vector<int>{0, 0}));
    EXPECT_EQ(hero->gait, 1);
}

// Leaving a mount high in the air starts a sky-dive only above 50 body heights (the collision
// height, not the size): the hero rides a flyer, takes it up with the buttons and jumps off.
TEST_F(Movement, DismountingInTheAirSkyDivesOnlyFromFiftyBodyHeights) {
    AddGround(Square(-400, -400, 400, 400, 0));
    for (float above : {500.0f, 1000.0f}) {
        SCOPED_TRACE(above);
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        hero->SetSize(2.0f);
        NztEntity* mount = GetEntityType("Hero1001");
        ASSERT_NE(mount, nullptr);
        mount->SetPosition(std::array<float, 3>{3, 0, 0}.data());
        mount->canFly = 1;
        mount->flyMaxHeight = 2000.0f;
        hero->Mount(mount);
        ASSERT_EQ(hero->riddenEntity, mount);
        Frames(3, {});
        // The action button released with back held takes the mount up; back keeps it climbing.
        Frame({Back, MoveButton::Action});
        Frame({Back});
        ASSERT_EQ(mount->flying, 1u);
        for (int i = 0; i < 600 && mount->Position[1] < above; ++i) Frame({Back});
        ASSERT_GE(mount->Position[1], above);
        ASSERT_EQ(mount->airborne, 1u);
        hero->Dismount();
        // 18 high: 900 above the ground is the limit.
        EXPECT_EQ(hero->skyDiving, above > 900.0f ? 1u : 0u);
        EXPECT_EQ(hero->riddenEntity, nullptr);
        RemoveAllEntities();
        PlayerEntity = nullptr;
    }
}

TEST_F(Movement, InputEventsFollowPressHoldAndRelease) {
    AddGround(Square(-100, -100, 100, 100, 0));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    struct Case {
        int button;
        uint32_t press;
        bool driven;  // raised only while the player is driven by input
    };
    const Case cases[] = {{2, 79, false}, {7, 68, false}, {14, 75, false}, {1, 76, false}, {0, 77, false},
                          {15, 78, true}, {4, 80, true},  {3, 82, true},   {23, 86, true}};
    for (const Case& c : cases) {
        for (uint32_t driven : {1u, 0u}) {
            hero->inputDriven = driven;
            auto codes = [&] {
                std::vector<uint32_t> v;
                for (uint32_t code : CodesTo(hero))
                    if (code >= 68 && code <= 124) v.push_back(code);
                return v;
            };
            // Press on a tick frame, hold over a non-tick and a tick frame, release off the tick.
            std::memset(KeyStates.actions, 0, kGameActionCount);
            std::memset(KeyStates.previousActions, 0, kGameActionCount);
            Sent().clear();
            auto step = [&](bool down, bool tick) {
                std::memcpy(KeyStates.previousActions, KeyStates.actions, kGameActionCount);
                KeyStates.actions[c.button] = down ? 1 : 0;
                KeyStates.previousPolledForward = KeyStates.previousActions[MoveButton::Forward];
                FrameAccumulators.tickA = tick ? 0.0f : 0.05f;
                hero->RaiseInputEvents();
            };
            step(true, true);
            step(true, false);
            step(true, true);
            step(false, false);
            const bool raised = !c.driven || driven;
            const std::vector<uint32_t> want =
                raised ? std::vector<uint32_t>{c.press, c.press + 19, c.press + 38} : std::vector<uint32_t>{};
            EXPECT_EQ(codes(), want) << c.button << " driven " << driven;
        }
    }
    // Buttons 16 to 20 raise nothing; speed events on tick frames only.
    hero->inputDriven = 1;
    Sent().clear();
    std::memset(KeyStates.previousActions, 0, kGameActionCount);
    std::memset(KeyStates.actions, 0, kGameActionCount);
    for (int b = 16; b <= 20; ++b) KeyStates.actions[b] = 1;
    FrameAccumulators.tickA = 0.05f;
    hero->RaiseInputEvents();
    EXPECT_TRUE(CodesTo(hero).empty());
    FrameAccumulators.tickA = 0.0f;
    hero->forwardSpeed = 0.0f;
    hero->RaiseInputEvents();
    EXPECT_EQ(CodesTo(hero), (std::vector<uint32_t>{125}));
}

// The keys come through the keyboard poll, as in the game: player control sets the forward
// button itself to walk along the heading the other keys chose, and that is not the player's key.
// Taking control away leaves the keys' own events; a turn held raises no forward release.
TEST_F(Movement, PolledKeysRaiseTheirEventsWhateverControlDoes) {
    AddGround(Square(-100, -100, 100, 100, 0));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    static uint8_t held[256];
    std::memset(held, 0, sizeof held);
    InputServices.getKeyboardState = [](uint8_t table[256]) { std::memcpy(table, held, 256); };
    InputServices.cameraMode = []() -> int32_t { return 1; };
    auto frame = [&](std::initializer_list<uint32_t> keys) {
        std::memset(held, 0, sizeof held);
        for (uint32_t vk : keys) held[vk] = 0x80;
        PollKeyboard();
        FrameAccumulators.tickA = 0.05f;  // no held events: presses and releases only
        Sent().clear();
        UpdateObjects();
        LateUpdateObjects();
        std::vector<uint32_t> v;
        for (uint32_t code : CodesTo(hero))
            if (code >= 68 && code <= 124) v.push_back(code);
        return v;
    };
    using Codes = std::vector<uint32_t>;
    for (uint32_t driven : {1u, 0u}) {
        SCOPED_TRACE(driven);
        hero->inputDriven = driven;
        frame({});
        EXPECT_EQ(frame({VK_LEFT}), Codes{70});
        EXPECT_EQ(frame({VK_LEFT}), Codes{});
        EXPECT_EQ(frame({VK_LEFT}), Codes{});
        EXPECT_EQ(frame({VK_LEFT, VK_UP}), Codes{68});
        EXPECT_EQ(frame({VK_LEFT}), Codes{106});
        EXPECT_EQ(frame({}), Codes{108});
        // Alt raises its events either way; Space only for a player driven by input.
        EXPECT_EQ(frame({VK_MENU, VK_SPACE}), driven ? Codes({79, 82}) : Codes{79});
        EXPECT_EQ(frame({}), driven ? Codes({117, 120}) : Codes{117});
    }
    ResetInputHooks();
}

TEST_F(Movement, GaitButtonCyclesAndTheStickPicksTheGaitInUse) {
    AddGround(Square(-100, -100, 100, 100, 0));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    for (uint8_t want : {1, 2, 0}) {
        Frame({MoveButton::Gait});
        EXPECT_EQ(hero->gait, want);
        Frame({});
    }
    hero->groundTilt = 1;
    Frame({MoveButton::Gait});
    EXPECT_EQ(hero->gait, 0);
    hero->groundTilt = 0;
    struct Case {
        uint8_t chosen;
        float stick;
        uint8_t inUse;
    };
    const Case cases[] = {{2, 0.7f, 1}, {2, 0.9f, 2}, {2, 0.5f, 0}, {1, 0.55f, 1}, {1, 0.4f, 0}, {0, 1.0f, 0}};
    for (const Case& c : cases) {
        hero->gait = c.chosen;
        PadStates.current->axes[1] = -c.stick;
        hero->ControlGround();
        EXPECT_EQ(hero->gaitInUse, c.inUse) << int(c.chosen) << " " << c.stick;
    }
    PadStates.current->axes[1] = 0.0f;
}

TEST_F(Movement, LedgeProbeAnswersByTheHeightAhead) {
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    hero->size = 2.0f;  // the probe looks size + 1 ahead: 3, past the ledge's face at 1.5
    const float h = hero->probeBlock.typeHeight;
    ASSERT_GT(h, 1.0f);
    // The probe needs the jump animations it would start: two empty stand-ins.
    NztAnim* stand = hero->GetAnim(AnimSlot::MoveStatic01);
    ASSERT_NE(stand, nullptr);
    struct Case {
        float top;        // the ledge's top over z 1.5 .. 30, -1 none
        float gapFloor;   // the floor beyond z 1.5 when lower than the feet
        uint32_t canHang;
        uint32_t want;
    };
    const Case cases[] = {
        {0.8f * h, 0, 1, LedgeStepUp},    // within a body height: step up
        {1.0f * h, 0, 1, LedgeHandUp},    // exactly a body height is not a step (strict bound)
        {1.0f * h, 0, 0, LedgeNone},      // and cannot be hung from without canHang
        {2.5f * h, 0, 1, LedgeHandUp},    // a high ledge ahead
        {0.5f * h, 0, 1, LedgeNone},      // too low to need a jump
    };
    for (const Case& c : cases) {
        FreeCollideGrid();
        RemoveAllScnObjects();
        AddGround(Join({Square(-50, -50, 50, 1.5f, 0), Square(-50, 1.5f, 50, 60, c.top)}));
        for (uint32_t slot : {AnimSlot::JumpUp01, AnimSlot::JumpHandUpBig01})
            hero->mesh->AnimSlots[slot] = stand;
        hero->canHang = c.canHang;
        hero->Position[1] = 0.0f;
        EXPECT_EQ(hero->FindLedge(), c.want) << c.top / h;
        if (c.want != LedgeNone) {
            EXPECT_FLOAT_EQ(hero->ledgeHeight, c.top);
        }
        for (uint32_t slot : {AnimSlot::JumpUp01, AnimSlot::JumpHandUpBig01}) hero->mesh->AnimSlots[slot] = nullptr;
    }
    // A hold across a gap: the floor drops away ahead, and a ledge stands beyond it.
    FreeCollideGrid();
    RemoveAllScnObjects();
    const float far = 2.0f * (hero->size + 1.0f) + h;
    AddGround(Join({Square(-50, -50, 50, 1.5f, 0), Square(-50, 1.5f, 50, far - 2.0f, -3.0f * h),
                    Square(-50, far - 2.0f, 50, far + 40.0f, 1.5f * h)}));
    hero->mesh->AnimSlots[AnimSlot::JumpHandAway01] = stand;
    hero->canHang = 1;
    EXPECT_EQ(hero->FindLedge(), LedgeHandAway);
    EXPECT_FLOAT_EQ(hero->ledgeHeight, 1.5f * h);
    hero->mesh->AnimSlots[AnimSlot::JumpHandAway01] = nullptr;
}

TEST_F(Movement, ModeTransitionsKeepTheirConditionsAndEvents) {
    AddGround(Join({Square(-100, -100, 100, 100, 0), Square(-100, -100, 100, 100, 10, HitTypeWater)}));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    NztAnim* stand = hero->GetAnim(AnimSlot::MoveStatic01);
    ASSERT_NE(stand, nullptr);
    // A slide needs a slope falling away by more than 32 units, of the slide surface type.
    for (uint32_t slot : {AnimSlot::SlideStart, AnimSlot::SlideRun, AnimSlot::SlideSprint}) hero->mesh->AnimSlots[slot] = stand;
    hero->groundContact.surfaceType = 5;
    hero->groundPitch = -32;
    EXPECT_FALSE(hero->CanStartSlide());
    hero->groundPitch = -33;
    EXPECT_TRUE(hero->CanStartSlide());
    hero->groundContact.surfaceType = 1;
    EXPECT_FALSE(hero->CanStartSlide());
    // Ending a flight tells water from land; a flight that ends in a jump tells nothing.
    struct FlyCase {
        uint32_t inWater;
        float y;
        std::vector<uint32_t> events;
    };
    const FlyCase flights[] = {{1, 0.0f, {42, 44}}, {0, 0.0f, {42, 43}}, {0, 50.0f, {42}}};
    for (const FlyCase& c : flights) {
        hero->ResetActions();
        hero->airborne = 0;
        hero->locked = 0;
        hero->Position[1] = c.y;
        hero->supportHeight = 0.0f;
        hero->inWater = c.inWater;
        Sent().clear();
        hero->StartFly();
        hero->airborne = 0;
        hero->EndFly();
        EXPECT_EQ(CodesTo(hero), c.events) << c.inWater << " " << c.y;
        EXPECT_EQ(hero->flying, 0u);
    }
    // A running character without a jump animation falls, with the walk jump on record.
    hero->ResetActions();
    hero->airborne = 0;
    hero->gait = 1;
    hero->Position[1] = 50.0f;
    hero->StartJump();
    EXPECT_EQ(hero->airborne, 1u);
    EXPECT_EQ(hero->moveWork.fallAnim, AnimSlot::JumpWalk01);
    ASSERT_EQ(hero->actionCount, 1u);
    EXPECT_TRUE(hero->actionSlots[0] == MakeAction(&NztEntity::ActFall));
    // A parachute told to abort becomes a sky-dive on its next step.
    hero->ResetActions();
    for (uint32_t slot : {AnimSlot::ParaStart, AnimSlot::FallSkyDive}) hero->mesh->AnimSlots[slot] = stand;
    hero->StartPara();
    EXPECT_EQ(hero->parachuting, 1u);
    hero->abortGlide = 1;
    hero->ParachuteStep();
    EXPECT_EQ(hero->parachuting, 0u);
    EXPECT_EQ(hero->skyDiving, 1u);
    EXPECT_EQ(hero->abortGlide, 0u);
    // A sky-dive that closes with the fatal landing leaves no life.
    NztAnim* landing = hero->GetAnim(AnimSlot::MoveWalk);
    hero->mesh->AnimSlots[AnimSlot::FallSkyDiveEndFloor] = landing;
    hero->SkyDiveEndFloor();
    hero->SetAnimFrame(static_cast<int32_t>(landing->FrameCount) - 1);
    hero->SkyDiveStep();
    EXPECT_EQ(hero->skyDiving, 0u);
    EXPECT_FLOAT_EQ(hero->life, 0.0f);
}

TEST_F(Movement, PoseStaysWithinItsBounds) {
    AddGround(Square(-100, -100, 100, 100, 0));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    Frames(2, {});
    // The parachute's roll target follows the fall speed within +-64.
    struct ParaCase {
        float speed, roll;
    };
    hero->parachuting = 1;
    for (const ParaCase& c : {ParaCase{10.0f, -64.0f}, ParaCase{1.0f, 0.0f}, ParaCase{-10.0f, 64.0f}}) {
        hero->skyDiveSpeed = c.speed;
        hero->SteerPara();
        EXPECT_FLOAT_EQ(hero->moveWork.poseTarget[2], c.roll) << c.speed;
    }
    hero->parachuting = 0;
    // A sprung wheel never leaves its travel, a standing vehicle keeps its wheel angle.
    hero->groundTilt = 1;
    EntityBoneRecord wheel;
    wheel.point = -1;
    wheel.bone = 10;
    wheel.travel = 0.4f;
    ASSERT_EQ(hero->AddBoneRecord(wheel), 1);
    hero->moveWork.wheelAngle = 100.0f;
    for (float ground : {-50.0f, 50.0f}) {
        hero->Position[1] = ground;
        for (int i = 0; i < 60; ++i) {
            hero->AdjustPose();
            ASSERT_LE(std::fabs(hero->boneRecords[0].offset), 0.4f + 1e-6f);
        }
    }
    EXPECT_FLOAT_EQ(hero->moveWork.wheelAngle, 100.0f);
    // An attached character is left as it is.
    NztEntity* mount = GetEntityType("Hero1001");
    ASSERT_NE(mount, nullptr);
    hero->parent = mount;
    hero->moveWork.poseTarget[0] = 300.0f;
    const float pitch = hero->moveWork.pose[0];
    hero->AdjustPose();
    EXPECT_EQ(hero->moveWork.pose[0], pitch);
    hero->parent = nullptr;
}

TEST_F(Movement, SampleLevelPiecesLoadWithTheirCollision) {
    struct Piece {
        const char* name;
        uint32_t hitType;
        float top;
    };
    const Piece pieces[] = {{"Water", HitTypeWater, 0.0f}, {"Ledge", 1, 14.0f}, {"Ladder", 1, 60.0f}, {"Ramp", 1, 14.0f}};
    for (const Piece& p : pieces) {
        NztMesh* mesh = CreateMeshData();
        const std::string base = std::string("OBJECTS/") + p.name;
        ASSERT_EQ(LoadMeshFile((base + "1001.QVo").c_str(), mesh, 0, 1), 1) << p.name;
        ASSERT_EQ(LoadMeshSideFile((base + "0001.QVc").c_str(), mesh), 1) << p.name;
        ASSERT_GT(mesh->CollisionTriangleCount, 0u) << p.name;
        for (uint32_t word : mesh->CollisionTriangleWords) EXPECT_EQ(word, p.hitType) << p.name;
        float top = -1e9f;
        for (const Vec3& v : mesh->CollisionVertices) top = std::max(top, v.y);
        EXPECT_FLOAT_EQ(top, p.top) << p.name;
    }
}

TEST_F(Movement, NoModeLeavesThePlayerStuck) {
    AddGround(Square(-100, -100, 100, 100, 0));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    Frames(3, {});
    // A move of the state machine that no callback carries hands control back once it is over.
    hero->actionState = ActionStateScripted;
    Frames(3, {});
    EXPECT_EQ(hero->actionState, ActionStateFree);
    // A sprint jump without its animation makes no jump, and the sprint goes on.
    hero->gait = 2;
    const float z = hero->Position[2];
    Frames(2, {Fwd});
    Frames(30, {Fwd, MoveButton::Jump});
    EXPECT_EQ(hero->locked, 0);
    EXPECT_GT(hero->Position[2], z + 5.0f);
}

// Hanging from a hold with no jump off it at all (no back jump, no gait jump, no ledge below),
// back and jump lets go of the hold rather than keeping the player on it for good.
TEST_F(Movement, BackAndJumpLetGoOfAHoldWithNoJumpOffIt) {
    ASSERT_NO_FATAL_FAILURE(HoldAnims());
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    AddGround(Join({Square(-400, -400, 400, 400, 0), Shelf(2.5f * hero->probeBlock.typeHeight)}));
    ASSERT_NO_FATAL_FAILURE(JumpToTheShelf(hero));
    Sent().clear();
    Frame({Back});
    ASSERT_EQ(hero->actionState, ActionStateHanging);
    Frame({Back, MoveButton::Jump});
    EXPECT_EQ(hero->actionState, ActionStateFree);
    const auto codes = CodesTo(hero);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 57u), 1);
    // It falls back to the ground.
    for (int i = 0; i < 200 && (hero->airborne || hero->Position[1] > 0.5f); ++i) Frame({});
    EXPECT_NEAR(hero->Position[1], 0.0f, 0.5f);
}

TEST_F(Movement, BadValuesNeverReachThePosition) {
    AddGround(Square(-100, -100, 100, 100, 0));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    Frames(3, {});
    // A zero frame time: no speed, nothing divided by it.
    FrameTiming.frameTime = 0.0f;
    FrameTiming.frameFactor = 0.0f;
    EXPECT_EQ(hero->GetSpeed(), 0.0f);
    float v[3] = {1, 1, 1};
    hero->GetVelocity(v);
    EXPECT_EQ(v[0], 0.0f);
    FrameTiming.frameTime = 0.02f;
    FrameTiming.frameFactor = 1.0f;
    // A probe that answers nothing finite leaves the height alone.
    hero->supportHeight = std::nanf("");
    hero->glideVelocity[2] = std::nanf("");
    hero->sliding = 1;
    hero->SlideBranch();
    hero->sliding = 0;
    hero->glideVelocity[2] = 0.0f;
    hero->supportHeight = 0.0f;
    EXPECT_TRUE(FinitePosition(hero));
    // A glide with a non-finite velocity does not move the character.
    hero->glideVelocity[1] = std::nanf("");
    hero->parachuting = 1;
    hero->ParaBranch();
    hero->parachuting = 0;
    hero->glideVelocity[1] = 0.0f;
    EXPECT_TRUE(FinitePosition(hero));
}

// Walls: the character's swept body stops at a wall met head on and slides along one met at a
// slant, whether the player walks into it or a character's own code moves it; the wall block names
// the wall and the wall hears of the contact.
TEST_F(Movement, AWallStopsTheCharacterOrTurnsItAlong) {
    enum class Mover { Player, Pushed };
    struct Case {
        const char* name;
        Mover mover;
        bool slant;  // the wall x + z = 20 instead of z = 20
    };
    const Case cases[] = {{"player, head on", Mover::Player, false},
                          {"player, slant", Mover::Player, true},
                          {"pushed, head on", Mover::Pushed, false},
                          {"pushed, slant", Mover::Pushed, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AddGround(Square(-100, -100, 100, 100, 0));
        const std::vector<Tri> tris = c.slant ? Upright({-100, 0, 120}, {120, 0, -100}, 0, 40, {0, 0, 0})
                                              : WallFacingBack(20, -50, 50, 0, 40);
        NztScnObject* wall = AddGround(tris);
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        NztEntity* mover = hero;
        if (c.mover == Mover::Pushed) {
            // Another character, moved by its own code a unit a frame along its forward axis.
            mover = GetEntityType("Hero1001");
            ASSERT_NE(mover, nullptr);
            const float at[3] = {-20, 0, 0};
            mover->SetPosition(at);
            mover->SetYaw(0);
            hero->SetPosition(std::array<float, 3>{60, 0, -60}.data());
        }
        Frames(3, {});
        const float r = mover->collisionBody.radius;
        ASSERT_GT(r, 0.5f);
        const float startX = mover->Position[0];
        bool contact = false;
        for (int i = 0; i < 100; ++i) {
            if (c.mover == Mover::Pushed) mover->MoveForward(1.0f);
            Frame(c.mover == Mover::Player ? Buttons{Fwd} : Buttons{});
            ASSERT_TRUE(FinitePosition(mover));
            // Never through: the body keeps at least its radius (less rounding) off the plane.
            const float gap = c.slant ? (20.0f - mover->Position[0] - mover->Position[2]) / std::sqrt(2.0f)
                                      : 20.0f - mover->Position[2];
            ASSERT_GT(gap, r - 0.05f) << "frame " << i;
            if (mover->wallContact.secondObject == wall) {
                contact = true;
                EXPECT_TRUE(mover->HasWallContact());
                EXPECT_EQ(mover->wallContact.carrierValue, 1.0f);
                EXPECT_EQ(mover->wallContact.word0, 0u);  // a solid wall is no event surface
            }
        }
        EXPECT_TRUE(contact);
        if (c.slant)
            EXPECT_LT(mover->Position[0], startX - 10.0f);  // turned along the wall, toward -x
        else
            EXPECT_NEAR(mover->Position[0], startX, 2.0f);  // stopped where it met it
        // The wall was told once that the character came against it; the character too.
        const std::vector<uint32_t> codes = CodesTo(wall);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 3u), 1);
        const std::vector<uint32_t> own = CodesTo(mover);
        EXPECT_NE(std::find(own.begin(), own.end(), 16u), own.end());
    }
}

// A wanderer (order 2) penned in by four walls 80 units apart, over a minute of frames: the walls it
// walks into report the contact, on which it turns by twice its turn rate a frame until it heads
// away, so that it spends few of its walking frames pressed against a wall. Unreported, it walks on
// into the wall until its meander happens to turn it off.
TEST_F(Movement, AWandererTurnsOffTheWallsOfItsPen) {
    constexpr float kHalf = 40.0f;
    AddGround(Join({Square(-300, -300, 300, 300, 0),
                    Upright({-kHalf, 0, kHalf}, {kHalf, 0, kHalf}, 0, 40, {0, 0, 0}),
                    Upright({kHalf, 0, -kHalf}, {kHalf, 0, kHalf}, 0, 40, {0, 0, 0}),
                    Upright({-kHalf, 0, -kHalf}, {kHalf, 0, -kHalf}, 0, 40, {0, 0, 0}),
                    Upright({-kHalf, 0, -kHalf}, {-kHalf, 0, kHalf}, 0, 40, {0, 0, 0})}));
    ASSERT_NE(Player({200, 0, 200}), nullptr);
    NztEntity* wanderer = GetEntityType("Hero1001");
    ASSERT_NE(wanderer, nullptr);
    const float start[3] = {3, 0, 20};
    wanderer->SetPosition(start);
    wanderer->SetYaw(0);  // toward the north wall
    wanderer->SetOrder(2);
    Frames(3, {});
    const float r = wanderer->collisionBody.radius;
    ASSERT_GT(r, 0.5f);
    int walking = 0, pressed = 0, reported = 0;
    for (int i = 0; i < 3000; ++i) {
        Frame({});
        ASSERT_LT(std::fabs(wanderer->Position[0]), kHalf);
        ASSERT_LT(std::fabs(wanderer->Position[2]), kHalf);
        if (!Playing(wanderer, AnimSlot::MoveWalk) && !Playing(wanderer, AnimSlot::MoveRun) &&
            !Playing(wanderer, AnimSlot::MoveSprint))
            continue;
        ++walking;
        if (wanderer->contact != 0) ++reported;
        // Against a wall and heading into it.
        const float* f = wanderer->rotation + 6;
        const float x = wanderer->Position[0], z = wanderer->Position[2];
        if ((kHalf - x < r + 0.1f && f[0] > 0.1f) || (kHalf + x < r + 0.1f && f[0] < -0.1f) ||
            (kHalf - z < r + 0.1f && f[2] > 0.1f) || (kHalf + z < r + 0.1f && f[2] < -0.1f))
            ++pressed;
    }
    ASSERT_GT(walking, 1500);
    EXPECT_GT(reported, 0);
    EXPECT_LT(pressed, walking / 5) << pressed << " of " << walking << " walking frames against a wall";
}

// The sample hero walks into a block, head on and at a slant, or runs into it, whatever its height:
// one it can step onto (1.5) it stands on; any higher one holds it back, those lower than its body's
// sphere (3 to 6) as one that reaches it (8). At no frame does it stand over the block below the
// block's top.
TEST_F(Movement, ABlockTooHighToStepOntoHoldsTheWalkerBackHoweverLow) {
    struct Case {
        float h;
        int32_t yaw;
        bool run;
    };
    std::vector<Case> cases;
    for (const float h : {1.5f, 3.0f, 4.5f, 6.0f, 8.0f})
        for (const int32_t yaw : {0, 400}) cases.push_back({h, yaw, false});
    cases.push_back({4.5f, 0, true});
    for (const Case& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.h) + " high, heading " + std::to_string(c.yaw) +
                     (c.run ? ", running" : ""));
        TearDown();
        SetUp();
        AddGround(Square(-100, -100, 100, 100, 0));
        AddGround(Block(-40, 20, 40, 60, c.h));
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        hero->SetYaw(c.yaw);
        Frames(3, {});
        if (c.run) Frames(2, {MoveButton::Gait});
        int inside = -1;
        bool onTop = false;
        for (int i = 0; i < 90; ++i) {
            Frame({Fwd});
            const bool over =
                std::fabs(hero->Position[0]) < 40.0f && hero->Position[2] > 20.0f && hero->Position[2] < 60.0f;
            if (over && hero->Position[1] < c.h - 0.01f && inside < 0) inside = i;
            onTop = onTop || (over && std::fabs(hero->Position[1] - c.h) < 0.01f);
        }
        EXPECT_LT(inside, 0) << "inside the block from frame " << inside << "; at the end at " << hero->Position[0]
                             << " " << hero->Position[1] << " " << hero->Position[2];
        EXPECT_EQ(onTop, c.h < hero->stepHeight);
    }
}

// Another character 4.5 high, as wide and deep as the block above, lies wholly below the hero's
// body sphere: the hero walks on through it as it would without its legs' sphere, which meets the
// world's faces alone, while a block of the same size and height still holds it back. A character
// 12 high reaches the body's sphere and holds the hero back.
TEST_F(Movement, AShortCharacterIsLeftToTheBodysSphereAndABlockOfItsHeightHoldsTheWalkerBack) {
    struct Case {
        bool character;
        float h;
        bool passes;
    };
    for (const Case& c : {Case{true, 4.5f, true}, Case{false, 4.5f, false}, Case{true, 12.0f, false}}) {
        SCOPED_TRACE(std::string(c.character ? "a character " : "a block ") + std::to_string(c.h) + " high");
        TearDown();
        SetUp();
        const datakit::QvoMesh box = datakit::MakeBoxMesh("Stub1001", {80, c.h, 40}, "Stub");
        ASSERT_TRUE(
            datakit::WriteModelFile(temp.path() + "OBJECTS/ENTITIES/Stub1001.QVo", datakit::WriteQvo(box)));
        ASSERT_TRUE(datakit::WriteModelFile(temp.path() + "OBJECTS/ENTITIES/Stub0001.QVc",
                                            datakit::WriteQvc(datakit::MakeSideFile(box))));
        AddGround(Square(-100, -100, 100, 100, 0));
        if (c.character) {
            NztEntity* stub = GetEntityType("Stub1001");
            ASSERT_NE(stub, nullptr);
            stub->SetPosition(std::array<float, 3>{0, 0, 40}.data());
            stub->collisionDirty = 1;  // it never moves: its box is made at its first update
        } else {
            AddGround(Block(-40, 20, 40, 60, c.h));
        }
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        Frames(3, {});
        Frames(120, {Fwd});
        if (c.passes)
            EXPECT_GT(hero->Position[2], 60.0f) << "held back";
        else
            EXPECT_LT(hero->Position[2], 20.0f) << "walked into it";
        EXPECT_LT(std::fabs(hero->Position[1]), 0.01f);
    }
}

// What stands between a walker's step height and its body's sphere, however narrow, low or high it
// floats, holds the body a radius off (the legs: an upright cylinder of the body's radius from a
// step over the floor up to the sphere's centre). At every frame time, for the sample hero (radius
// 1.15, its sphere's centre 9.1 up, a step of 2) and for characters twice and three times its size
// (the same step): a post just beside its path, gaps narrower than the body between blocks, beams
// floating across its way, faces leaning over it, low walls met at a slant (it slides along them
// as far as its walk goes along them) and nearly along them, a block's corner met diagonally, and
// a wanderer in a pen of low blocks. Each case names, seen from above, the outlines of what lies
// between the step and the sphere's centre, which the walker's centre keeps a radius off at every
// frame; held back, it is told so by its contact.
class Walkers : public Movement {
public:
    // A convex outline seen from above (x and z; y unused), or a segment.
    using Outline = std::vector<Vec3>;
    static float DistanceTo(const Outline& o, float x, float z) {
        const size_t n = o.size();
        float nearest = INFINITY;
        int below = 0, above = 0;
        for (size_t i = 0; i < n; ++i) {
            const Vec3 a = o[i], b = o[(i + 1) % n];
            const float ex = b.x - a.x, ez = b.z - a.z, wx = x - a.x, wz = z - a.z;
            const float ee = ex * ex + ez * ez;
            const float s = ee > 0.0f ? std::clamp((wx * ex + wz * ez) / ee, 0.0f, 1.0f) : 0.0f;
            nearest = std::min(nearest, std::hypot(wx - ex * s, wz - ez * s));
            const float side = ex * wz - ez * wx;
            below += side < 0.0f;
            above += side > 0.0f;
        }
        return n > 2 && (below == int(n) || above == int(n)) ? 0.0f : nearest;
    }
    static Outline Rect(float x0, float z0, float x1, float z1) {
        return {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
    }
    // A convex solid from its four lower corners and the four upper ones above them, in the same
    // order round it, each face wound to face out.
    static std::vector<Tri> Solid(std::array<Vec3, 4> low, std::array<Vec3, 4> high) {
        Vec3 mid{0, 0, 0};
        for (const Vec3& p : low) mid = mid + p * 0.125f;
        for (const Vec3& p : high) mid = mid + p * 0.125f;
        std::vector<Tri> all;
        auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
            for (Tri t : {Tri{a, b, c}, Tri{a, c, d}}) {
                // The engine's normal of (P0, P1, P2) is (P0 - P1) x (P0 - P2).
                const Vec3 n = Cross(t.a - t.b, t.a - t.c);
                if (Dot(n, (t.a + t.b + t.c) * (1.0f / 3.0f) - mid) < 0.0f) std::swap(t.b, t.c);
                all.push_back(t);
            }
        };
        quad(low[0], low[1], low[2], low[3]);
        quad(high[0], high[1], high[2], high[3]);
        for (int i = 0; i < 4; ++i) quad(low[i], low[(i + 1) % 4], high[(i + 1) % 4], high[i]);
        return all;
    }
    // A box [x0, x1] x [z0, z1] from y0 to y1.
    static std::vector<Tri> Box(float x0, float z0, float x1, float z1, float y0, float y1) {
        return Solid({Vec3{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
                     {Vec3{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}});
    }

    // The walker of the case: the hero as the player, or a wanderer (order 2) beside it; `scale`
    // times the sample hero's body (its radius and its height; the step stays).
    NztEntity* Walker(float scale, bool wanderer, Vec3 at, int32_t yaw) {
        NztEntity* hero = Player(wanderer ? Vec3{300, 0, 300} : at);
        if (hero == nullptr) return nullptr;
        NztEntity* walker = hero;
        if (wanderer) {
            walker = GetEntityType("Hero1001");
            if (walker == nullptr) return nullptr;
            const float p[3] = {at.x, at.y, at.z};
            walker->SetPosition(p);
            walker->SetOrder(2);
        }
        walker->SetYaw(yaw);
        if (scale != 1.0f) {
            // The sample hero's record gives no size: its body is as wide as its mesh.
            const float radius = 0.5f * std::min(walker->mesh->Size.x, walker->mesh->Size.z);
            const float height = walker->probeBlock.typeHeight;
            CharacterRecord record;
            walker->FillCharacterRecord(record);
            record.size = radius * scale;
            record.typeHeight = height * scale;
            walker->ApplyCharacterRecord(record);
        }
        return walker;
    }

    struct Run {
        float closest = INFINITY;  // the least of (centre's distance to an outline - radius)
        int contacts = 0;
        Vec3 start{0, 0, 0}, end{0, 0, 0};
        float radius = 0.0f;
    };
    // The walker walked (forward held, or by its order) for `seconds` at dt over the ground and the
    // solids given.
    // With `aim`, it starts `back` short of the point aimed at, along its heading.
    Run Walk(float dt, float scale, const std::vector<Tri>& solids, const std::vector<Outline>& outlines,
             Vec3 at, int32_t yaw, float seconds, bool wanderer = false, const Vec3* aim = nullptr,
             float back = 0.0f) {
        TearDown();
        SetUp();
        StepAt(dt);
        Run run;
        if (!WriteHeroMoveAndJumpFiles()) return run;
        AddGround(Square(-400, -400, 400, 400, 0));
        if (!solids.empty()) AddGround(solids);
        NztEntity* walker = Walker(scale, wanderer, at, yaw);
        if (walker == nullptr) return run;
        if (aim != nullptr) {
            const float* f = walker->rotation + 6;
            const float p[3] = {aim->x - f[0] * back, 0.0f, aim->z - f[2] * back};
            walker->SetPosition(p);
        }
        For(0.1f, {});
        run.radius = walker->collisionBody.radius;
        run.start = {walker->Position[0], walker->Position[1], walker->Position[2]};
        for (int i = FramesIn(seconds); i > 0; --i) {
            Frame(wanderer ? Buttons{} : Buttons{Fwd});
            if (walker->contact != 0) ++run.contacts;
            for (const Outline& o : outlines) {
                run.closest = std::min(run.closest,
                                       DistanceTo(o, walker->Position[0], walker->Position[2]) - run.radius);
            }
        }
        run.end = {walker->Position[0], walker->Position[1], walker->Position[2]};
        return run;
    }
};

TEST_F(Walkers, WhatStandsBetweenTheStepAndTheBodysSphereKeepsTheBodyARadiusOff) {
    constexpr float kTimes[] = {0.01f, 0.02f, 1.0f / 30.0f, 0.05f, 0.1f};
    constexpr float kScales[] = {1.0f, 2.0f, 3.0f};
    constexpr float kSeconds = 2.0f;
    struct Case {
        std::string what;
        std::vector<Tri> solids;
        std::vector<Outline> outlines;
        bool holds;           // the walker is held back (told so by its contact)
        Vec3 along{0, 0, 0};  // a wall's direction, which a walker held by it slides along
        Vec3 from{3, 0, 0};   // where the walker starts, less its radius along z
        int32_t yaw = 0;
        bool aimed = false;  // at `from`, from four units and its radius short of it
        bool wanderer = false;
    };
    std::vector<Case> cases;
    // The walker starts at x 3 and walks along +z; what it meets stands from z 20.
    cases.push_back({"a post 6 high, 0.3 off the path",
                     Box(3.3f, 20, 4.3f, 21, 0, 6),
                     {Rect(3.3f, 20, 4.3f, 21)},
                     false});
    for (const float gap : {0.5f, 1.0f, 2.0f}) {
        const float a = 3 - 0.5f * gap, b = 3 + 0.5f * gap;
        cases.push_back({"a gap of " + std::to_string(gap).substr(0, 3) + " between blocks 6 high",
                         Join({Box(-30, 20, a, 24, 0, 6), Box(b, 20, 36, 24, 0, 6)}),
                         {Rect(-30, 20, a, 24), Rect(b, 20, 36, 24)},
                         true});
    }
    for (const auto& [lo, hi] : {std::pair{2.2f, 4.0f}, std::pair{3.0f, 5.0f}, std::pair{5.0f, 14.0f}})
        cases.push_back({"a beam floating from " + std::to_string(lo).substr(0, 3) + " to " +
                             std::to_string(hi).substr(0, 4),
                         Box(-30, 20, 36, 22, lo, hi),
                         {Rect(-30, 20, 36, 22)},
                         true});
    for (const float degrees : {20.0f, 45.0f}) {
        // The face's foot at z 20, its top edge 6 up leaning back over the walker.
        const float over = 6.0f * std::tan(degrees * 3.14159265f / 180.0f);
        cases.push_back(
            {"a face leaning " + std::to_string(std::lround(degrees)) + " degrees over the walker",
             Solid({Vec3{-30, 0, 20}, {36, 0, 20}, {36, 0, 26}, {-30, 0, 26}},
                   {Vec3{-30, 6, 20 - over}, {36, 6, 20 - over}, {36, 6, 26}, {-30, 6, 26}}),
             {Rect(-30, 20 - over, 36, 26)},
             true});
    }
    for (const float degrees : {30.0f, 75.0f, 85.0f}) {
        // A wall 6 high through (3, 20), met at `degrees` from its normal, running on toward +x.
        const float t = degrees * 3.14159265f / 180.0f;
        const Vec3 at{3, 0, 20}, along{std::cos(t), 0, std::sin(t)}, normal{std::sin(t), 0, -std::cos(t)};
        const Vec3 a = at - along * 80.0f, b = at + along * 80.0f;
        Case c{"a wall 6 high met at " + std::to_string(std::lround(degrees)) + " degrees from its normal",
               Upright(a, b, 0, 6, at + normal * 10.0f),
               {{a, b}},
               true,
               along};
        // Two units clear of it, whatever the walker's size (added below).
        c.from = {3, 0, 20 - 2.0f / std::cos(t)};
        cases.push_back(c);
    }
    {
        // Aimed at the corner (10, 20) of a block along the diagonal.
        Case c{"a block's corner met diagonally", Box(10, 20, 30, 40, 0, 6), {Rect(10, 20, 30, 40)}, true};
        c.from = {10, 0, 20};
        c.yaw = -512;
        c.aimed = true;
        cases.push_back(c);
    }
    {
        Case c{
            "a wanderer in a pen of blocks 4.5 high",
            Join({Box(-30, -30, 30, -26, 0, 4.5f), Box(-30, 26, 30, 30, 0, 4.5f),
                  Box(-30, -26, -26, 26, 0, 4.5f), Box(26, -26, 30, 26, 0, 4.5f)}),
            {Rect(-30, -30, 30, -26), Rect(-30, 26, 30, 30), Rect(-30, -26, -26, 26), Rect(26, -26, 30, 26)},
            false};
        c.wanderer = true;
        cases.push_back(c);
    }
    // How far the walk goes in the time at each frame time, unhindered.
    float unhindered[std::size(kTimes)];
    for (size_t k = 0; k < std::size(kTimes); ++k) {
        const Run flat = Walk(kTimes[k], 1.0f, {}, {}, {3, 0, 0}, 0, kSeconds);
        unhindered[k] = flat.end.z - flat.start.z;
        ASSERT_GT(unhindered[k], 40.0f);
    }
    std::string table = "what\tsize";
    for (float dt : kTimes) table += "\t" + std::to_string(std::lround(1.0f / dt));
    for (const Case& c : cases) {
        for (const float scale : kScales) {
            table += "\n" + c.what + "\t" + std::to_string(std::lround(scale));
            for (size_t k = 0; k < std::size(kTimes); ++k) {
                const float dt = kTimes[k];
                SCOPED_TRACE(c.what + ", " + std::to_string(std::lround(scale)) + " times the hero, " +
                             std::to_string(std::lround(1.0f / dt)) + " frames a second");
                const float r = 1.15f * scale;
                Vec3 from = c.from;
                int32_t yaw = c.yaw;
                float seconds = kSeconds;
                if (c.wanderer) {
                    from = {3, 0, 0};
                    seconds = 8.0f;
                } else if (c.aimed) {
                } else if (c.along.x != 0.0f) {
                    from.z -= r / std::cos(std::atan2(c.along.z, c.along.x));
                } else {
                    // Four units and its radius short of the nearest of what it meets.
                    float nearest = INFINITY;
                    for (const Outline& o : c.outlines)
                        for (const Vec3& p : o) nearest = std::min(nearest, p.z);
                    from.z = nearest - r - 4.0f;
                }
                const Run run = Walk(dt, scale, c.solids, c.outlines, from, yaw, seconds, c.wanderer,
                                     c.aimed ? &c.from : nullptr, r + 4);
                char cell[48];
                std::snprintf(cell, sizeof cell, "\t%+.3f%s", double(run.closest),
                              run.contacts > 0 ? " c" : "");
                table += cell;
                ASSERT_NEAR(run.radius, r, 1e-3f);
                EXPECT_GE(run.closest, -0.01f) << "the centre came within " << run.closest + run.radius;
                if (c.holds) {
                    EXPECT_GT(run.contacts, 0) << "held back without a contact";
                }
                if (c.along.x != 0.0f) {
                    // Held, the walk goes on along the wall as far as it would go along it unhindered.
                    const Vec3 moved = run.end - run.start;
                    EXPECT_GT(Dot(moved, c.along), 0.95f * unhindered[k] * c.along.z)
                        << "held where it met the wall";
                }
            }
        }
    }
    std::printf("%s\n", table.c_str());
}

// The hero with its arms raised ahead (the right hand 4 units ahead of it and a unit above its head)
// jumps while it walks into the face of a ledge 24 high: the wall it is pressed against stops it,
// and on its way down, its hand over the top, it grabs the ledge (59), takes hold (56) and hangs
// there, its hand on the top.
TEST_F(Movement, AJumpAgainstAWallGrabsItsLedge) {
    WallGrabAnims();
    constexpr float kTop = 24.0f;
    AddGround(Square(-100, -100, 100, 100, 0));
    AddGround(Block(-40, 20, 40, 60, kTop));
    NztEntity* hero = Player({3, 0, 10});
    ASSERT_NE(hero, nullptr);
    ReadyToGrab(hero);
    Frames(30, {Fwd});
    ASSERT_GT(hero->Position[2], 17.5f) << "not against the face";
    Sent().clear();
    Frame({Fwd, MoveButton::Jump});
    for (int i = 0; i < 60 && !Playing(hero, AnimSlot::ClimbStatic); ++i) Frame({});
    auto count = [&](uint32_t code) {
        const auto codes = CodesTo(hero);
        return std::count(codes.begin(), codes.end(), code);
    };
    EXPECT_EQ(count(59), 1) << "no grab";
    EXPECT_EQ(count(56), 1) << "no hold";
    Frames(20, {});
    ASSERT_EQ(hero->actionState, ActionStateHanging);
    float hand[3];
    hero->GetPointPosition(hero->hangPoint, hand);
    EXPECT_NEAR(hand[1], kTop, 0.5f);

}

// The hero jumps at the wall of a ledge 24 high, grabs it and hangs there; then back and jump take
// it off the hold with its walking jump (it has no jump back off a hold). The grab stopped a fall:
// hanging, the hero is still, so that its jump off the hold rises frame by frame as the same jump
// taken on the ground does, neither held back by the speed of the fall the grab stopped nor carried
// by the hold after it has let go.
TEST_F(Movement, AJumpOffAHoldRisesAsAJumpFromTheGround) {
    WallGrabAnims();
    constexpr float kTop = 24.0f;
    AddGround(Square(-100, -100, 100, 100, 0));
    AddGround(Block(-40, 20, 40, 60, kTop));
    NztEntity* hero = Player({3, 0, 10});
    ASSERT_NE(hero, nullptr);
    ReadyToGrab(hero);
    // Each frame's rise from the frame before, from the first frame the jump rises (at least a
    // unit) to its landing.
    auto jump = [&](std::initializer_list<int> buttons) {
        std::vector<float> rises;
        float last = hero->Position[1];
        Frame(buttons);
        for (int i = 0; i < 80 && (rises.empty() || hero->airborne != 0); ++i) {
            const float rise = hero->Position[1] - last;
            if (!rises.empty() || rise >= 1.0f) rises.push_back(rise);
            last = hero->Position[1];
            Frame({});
        }
        return rises;
    };
    auto text = [](const std::vector<float>& rises) {
        std::string t;
        for (float d : rises) t.append(" ").append(std::to_string(d));
        return t;
    };
    // Its walking jump on the ground, away from the wall. (Its first frame, still on the ground,
    // is eased back toward the floor and rises less than a unit.)
    hero->SetYaw(2048);
    Frames(3, {});
    const std::vector<float> ground = jump({MoveButton::Jump});
    // To the wall, up and onto the hold.
    hero->SetYaw(0);
    Frames(10, {});
    for (int i = 0; i < 300 && hero->Position[2] < 17.4f; ++i) Frame({Fwd});
    Frames(5, {Fwd});
    ASSERT_GT(hero->Position[2], 17.4f) << "not against the face";
    Frame({Fwd, MoveButton::Jump});
    for (int i = 0; i < 60 && !Playing(hero, AnimSlot::ClimbStatic); ++i) Frame({});
    Frames(20, {});
    ASSERT_EQ(hero->actionState, ActionStateHanging);
    const std::vector<float> off = jump({Back, MoveButton::Jump});
    // The take-off rises 2 a frame, less what gravity takes a frame more each frame.
    ASSERT_GE(ground.size(), 4u) << text(ground);
    ASSERT_GE(off.size(), 4u) << text(off);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(off[k], ground[k], 0.02f) << "rise " << k << " off the hold:" << text(off)
                                              << "\non the ground:" << text(ground);
    EXPECT_LT(ground[3], ground[0] - 0.2f) << "no gravity on the ground:" << text(ground);
}

// A flyer knocked down (an event action starts its flight, another plays its fall) falls beside a
// cliff that its fall carries it into. Its flight leaves its height to the fall, so that its
// vertical speed stays 0: pressed against the cliff it is stuck, and hears 128 at each tenth of a
// second until it lands, never before it meets the cliff nor between the ticks.
TEST_F(Movement, AFlyerKnockedDownAgainstACliffIsStuckAtEachTick) {
    HeroAnims({"FallDown"}, 40, 0.5f);
    HeroAnims({"RoundForward", "FallEndFloor"}, 6, 0.0f);
    AddGround(Square(-100, -100, 100, 100, 0));
    AddGround(WallFacingBack(20, -50, 50, 0, 80));
    ASSERT_NE(Player({60, 0, -60}), nullptr);
    NztEntity* flyer = GetEntityType("Hero1001");
    ASSERT_NE(flyer, nullptr);
    const float at[3] = {3, 40, 15};
    flyer->SetPosition(at);
    flyer->SetYaw(0);  // toward the cliff
    flyer->canFly = 1;
    EventRecord fly = BlankEventRecord();
    fly.Action = ActionObjectControl;
    fly.TargetKind = ObjectKindEntity;
    fly.TargetId = flyer->id;
    fly.Param = 10;  // orders and modes
    fly.Param2 = 9;  // take off
    ObjectControlAction(&fly);
    ASSERT_EQ(flyer->flying, 1u);
    Frames(5, {});
    EventRecord fall = BlankEventRecord();
    fall.Action = ActionPlayObjectAnimation;
    fall.TargetKind = ObjectKindEntity;
    fall.TargetId = flyer->id;
    std::snprintf(fall.ParamName, sizeof fall.ParamName, "%s", "FallDown");
    PlayObjectAnimationAction(&fall);
    Sent().clear();
    int stuck = 0, wrong = 0, pressedTicks = 0;
    bool wasPressed = false;
    for (int i = 0; i < 60 && Playing(flyer, AnimSlot::FallDown); ++i) {
        const bool tick = frame_ % 5 == 0;  // the frame about to run completes a tenth of a second
        Frame({});
        const auto codes = CodesTo(flyer);
        const int n = static_cast<int>(std::count(codes.begin(), codes.end(), 128u));
        if (n > stuck && !(tick && wasPressed)) ++wrong;
        if (tick && wasPressed) ++pressedTicks;
        stuck = n;
        wasPressed = flyer->Position[2] > 18.0f;
    }
    EXPECT_EQ(flyer->Position[1], 0.0f) << "still falling";
    EXPECT_GE(pressedTicks, 3);
    EXPECT_EQ(stuck, pressedTicks);
    EXPECT_EQ(wrong, 0);
}

// A character of the level's (not the player), its arms raised ahead, is sent jumping at the face of
// a ledge 24 high by an event action: its jump carries it into the face, and it grabs the ledge and
// hangs there. Another event action sends it on a sideways climbing jump to its left, along the
// face into an inner corner: stopped by the face that meets it, it turns round the corner a quarter
// turn (59), to hang from the ledge above that face.
TEST_F(Movement, ASidewaysClimbingJumpIntoAnInnerCornerTurnsRoundIt) {
    WallGrabAnims();
    ReachAnims({"ClimbJumpLeft01"}, 30, {0.5f, 0, 0});  // its left is its +x
    constexpr float kTop = 24.0f;
    AddGround(Square(-100, -100, 100, 100, 0));
    // The face z = 20 from x = -50 to 14, where the face x = 14 meets it.
    AddGround(Block(-50, 20, 60, 60, kTop));
    AddGround(Block(14, -30, 60, 20, kTop));
    ASSERT_NE(Player({60, 0, -80}), nullptr);
    NztEntity* climber = GetEntityType("Hero1001");
    ASSERT_NE(climber, nullptr);
    ReadyToGrab(climber);
    const float at[3] = {0, 0, 17.9f};
    climber->SetPosition(at);
    climber->SetYaw(0);  // facing the face
    auto play = [&](const char* name) {
        EventRecord r = BlankEventRecord();
        r.Action = ActionPlayObjectAnimation;
        r.TargetKind = ObjectKindEntity;
        r.TargetId = climber->id;
        std::snprintf(r.ParamName, sizeof r.ParamName, "%s", name);
        PlayObjectAnimationAction(&r);
    };
    auto hangs = [&] {
        float hand[3];
        climber->GetPointPosition(climber->hangPoint, hand);
        return climber->actionState == ActionStateHanging && Playing(climber, AnimSlot::ClimbStatic) &&
               std::fabs(hand[1] - kTop) < 0.5f;
    };
    Frames(3, {});
    play("JumpWalk01");
    for (int i = 0; i < 60 && !hangs(); ++i) Frame({});
    ASSERT_TRUE(hangs()) << "no hold at the face";
    ASSERT_EQ(climber->Yaw(), 0);
    Sent().clear();
    play("ClimbJumpLeft01");
    Frame({});
    ASSERT_TRUE(Playing(climber, AnimSlot::ClimbJumpLeft01));
    for (int i = 0; i < 60 && !hangs(); ++i) Frame({});
    EXPECT_EQ(climber->Yaw(), 1024) << "did not turn round the corner";
    const auto codes = CodesTo(climber);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 59u), 1);
    EXPECT_TRUE(hangs());
    EXPECT_GT(climber->Position[0], 10.0f);
}

// Event surfaces (type 8) never block; the floor of that type fills the ground block and its object
// hears 0 and 6, then 1 and 7 at the tenth-second ticks, then 2 and 8 when left; a wall of that type
// is reported in the wall block and hears 9 and 11. The character itself hears none of these.
TEST_F(Movement, EventSurfacesFillTheContactBlocksAndHearTheCharacter) {
    AddGround(Square(-100, -100, 100, 100, 0));
    NztScnObject* pad = AddGround(Square(-20, 10, 20, 30, 0.5f, HitTypeTouch));
    NztScnObject* curtain = AddGround(WallFacingBack(50, -50, 50, 0, 40, HitTypeTouch));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    Frames(3, {});
    EXPECT_EQ(hero->groundContact.surfaceType, 1u);
    bool onPad = false, touchedCurtain = false;
    for (int i = 0; i < 400 && hero->Position[2] < 70.0f; ++i) {
        Frame({Fwd});
        ASSERT_TRUE(FinitePosition(hero));
        if (hero->groundContact.secondObject == pad) {
            onPad = true;
            EXPECT_EQ(hero->groundContact.surfaceType, HitTypeTouch);
            EXPECT_NEAR(hero->Position[1], 0.5f, 0.6f);
        }
        if (hero->wallContact.object == curtain) {
            touchedCurtain = true;
            EXPECT_EQ(hero->wallContact.word0, HitTypeTouch);
            EXPECT_EQ(hero->wallContact.secondObject, nullptr);  // it blocks nothing
        }
    }
    EXPECT_TRUE(onPad);
    EXPECT_TRUE(touchedCurtain);
    EXPECT_GT(hero->Position[2], 70.0f);  // walked through the curtain
    Frames(3, {});
    const std::vector<uint32_t> padCodes = CodesTo(pad);
    ASSERT_GE(padCodes.size(), 4u);
    EXPECT_EQ(padCodes[0], 0u);
    EXPECT_EQ(padCodes[1], 6u);
    EXPECT_NE(std::find(padCodes.begin(), padCodes.end(), 1u), padCodes.end());
    EXPECT_NE(std::find(padCodes.begin(), padCodes.end(), 7u), padCodes.end());
    EXPECT_EQ(std::vector<uint32_t>(padCodes.end() - 2, padCodes.end()), (std::vector<uint32_t>{2u, 8u}));
    const std::vector<uint32_t> curtainCodes = CodesTo(curtain);
    ASSERT_FALSE(curtainCodes.empty());
    EXPECT_EQ(curtainCodes.front(), 9u);
    EXPECT_EQ(curtainCodes.back(), 11u);
    for (uint32_t code : CodesTo(hero)) EXPECT_TRUE(code != 6u && code != 9u && code != 16u) << code;
}

// One object with an event-surface part and a plain part: walking from the first onto the second,
// the hero stays on the object but is off its event surface, and the object hears 8 for it (and no
// 2, it was not left).
TEST_F(Movement, SteppingOffTheEventSurfaceOntoThePlainPartOfTheSameObjectSendsEight) {
    AddGround(Square(-100, -100, 100, 100, 0));
    NztScnObject* mat =
        AddGround(Join({Square(-20, 10, 20, 30, 0.5f, HitTypeTouch), Square(-20, 30, 20, 60, 0.5f)}));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    Frames(3, {});
    bool touched = false, plainPart = false;
    for (int i = 0; i < 400 && !plainPart; ++i) {
        Frame({Fwd});
        if (hero->groundContact.secondObject != mat) continue;
        if (hero->groundContact.surfaceType == HitTypeTouch) touched = true;
        else if (touched) plainPart = true;
    }
    ASSERT_TRUE(touched);
    ASSERT_TRUE(plainPart) << "never stepped onto the plain part of the mat";
    Frames(2, {});
    ASSERT_EQ(hero->groundContact.secondObject, mat);
    const std::vector<uint32_t> codes = CodesTo(mat);
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[0], 0u);
    EXPECT_EQ(codes[1], 6u);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 8u), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 2u), 0);
}

// A degenerate triangle in the way, one whose normal overflows, or a move that is not a number
// never puts a non-finite value into the position; the character stays put or walks on.
TEST_F(Movement, DegenerateHitsAndBadMovesKeepThePositionFinite) {
    struct Case {
        const char* name;
        std::vector<Tri> obstacle;
        bool badSpeed;
    };
    const Case cases[] = {
        {"flat triangle", {{{-10, 9, 10}, {0, 9, 10}, {10, 9, 10}, 1}}, false},
        {"point triangle", {{{3, 9, 10}, {3, 9, 10}, {3, 9, 10}, 1}}, false},
        {"overflowing normal", {{{-3e37f, 0, 10}, {3e37f, 0, 10}, {0, 3e37f, 10}, 1}}, false},
        {"speed not a number", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AddGround(Square(-100, -100, 100, 100, 0));
        if (!c.obstacle.empty()) AddGround(c.obstacle);
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        Frames(3, {});
        for (int i = 0; i < 60; ++i) {
            if (c.badSpeed) hero->speedFactor = std::nanf("");
            Frame({Fwd});
            ASSERT_TRUE(FinitePosition(hero)) << "frame " << i;
        }
        if (c.badSpeed)
            EXPECT_NEAR(hero->Position[2], 0.0f, 0.5f);
        else
            EXPECT_GT(hero->Position[2], 12.0f);  // nothing with a face stood in the way
        EXPECT_TRUE(std::isfinite(hero->PreviousPosition[2]));
    }
}

// The sample level pieces and props stand in the way as solid bodies: the player walking at one
// stops short of it, never inside it.
TEST_F(Movement, SampleLevelPiecesAndPropsAreSolid) {
    struct Piece {
        const char* mesh;
        const char* side;
        float halfDepth;  // of the piece along z
    };
    const Piece pieces[] = {{"OBJECTS/Ledge1001.QVo", "OBJECTS/Ledge0001.QVc", 30.0f},
                            {"OBJECTS/Ladder1001.QVo", "OBJECTS/Ladder0001.QVc", 1.0f},
                            {"OBJECTS/Crate1001.QVo", "OBJECTS/Crate0001.QVc", 10.0f},
                            {"OBJECTS/Tree1001.QVo", "OBJECTS/Tree0001.QVc", 2.0f}};
    for (const Piece& p : pieces) {
        SCOPED_TRACE(p.mesh);
        TearDown();
        SetUp();
        AddGround(Square(-100, -100, 100, 100, 0));
        NztMesh* mesh = CreateMeshData();
        ASSERT_EQ(LoadMeshFile(p.mesh, mesh, 0, 1), 1);
        ASSERT_EQ(LoadMeshSideFile(p.side, mesh), 1);
        NztScnObject* piece = CreateScnObject(mesh);
        const float at[3] = {3, 0, 40};
        piece->SetPosition(at);
        piece->BindRenderData();  // the collision copy is posed at the bound position
        piece->UpdateCollision();
        piece->registered = 1;
        BuildCollideGrid();
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        Frames(200, {Fwd});
        ASSERT_TRUE(FinitePosition(hero));
        EXPECT_LT(hero->Position[2], 40.0f - p.halfDepth - hero->collisionBody.radius + 0.05f);
        EXPECT_GT(hero->Position[2], 40.0f - p.halfDepth - 3.0f);  // it walked up to it
        EXPECT_EQ(hero->wallContact.secondObject, piece);
    }
}

// The swept body leaves out the character's own collision mesh (and what it hangs on or carries):
// a body wide enough to meet its own box still walks freely, and the sphere is the probe shape's
// (its radius the character's size, centred half-way up the body).
TEST_F(Movement, TheSweptBodyNeverMeetsItsOwnCharacter) {
    AddGround(Square(-100, -100, 100, 100, 0));
    NztEntity* hero = Player({3, 0, 0});
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->hasCollision, 0u);  // the hero's own box, 4 x 18 x 3
    hero->probeBlock.baseSize = 2.5f;   // reaches the box's back face as it steps forward
    Frames(3, {});
    EXPECT_FLOAT_EQ(hero->collisionBody.radius, 2.5f);
    EXPECT_FLOAT_EQ(hero->collisionBody.heightOffset, 0.5f * hero->probeBlock.typeHeight);
    Frames(100, {Fwd});
    EXPECT_GT(hero->Position[2], 20.0f);
    EXPECT_FALSE(hero->HasWallContact());
}

// A swimmer that comes against the bank of a pool whose top lies within a body height above it
// climbs out: the wall met by the sweep is the contact the ledge test asks for.
TEST_F(Movement, ASwimmerAtTheBankClimbsOut) {
    ASSERT_NO_FATAL_FAILURE(HeroAnims({"JumpUp01", "JumpHandUp01"}));
    // Water 8 deep up to the bank at z = 40, whose top stands 18 above the pool's floor.
    AddGround(Join({Square(-300, -300, 300, 40, 0), Square(-300, -300, 300, 40, 8, HitTypeWater),
                    WallFacingBack(40, -300, 300, 0, 18), Square(-300, 40, 300, 300, 18)}));
    NztEntity* hero = Player({3, 8, 30});
    ASSERT_NE(hero, nullptr);
    hero->SetSize(1.0f);
    hero->probeBlock.baseSize = 1.0f;
    Frames(5, {});
    ASSERT_EQ(hero->inWater, 1u);
    // The swimmer floats within a body height of the bank's top: the ledge is one to climb.
    ASSERT_GT(18.0f - hero->Position[1], 0.75f * hero->probeBlock.typeHeight);
    ASSERT_LT(18.0f - hero->Position[1], hero->probeBlock.typeHeight);
    bool climbed = false;
    for (int i = 0; i < 60 && !climbed; ++i) {
        hero->MoveForward(0.3f);
        Frame({});
        ASSERT_LT(hero->Position[2], 40.0f - 1.0f + 0.05f);
        climbed = Playing(hero, AnimSlot::JumpHandUp01);
    }
    EXPECT_TRUE(climbed);
}

// Characters the player does not drive: their forward speed comes from their own motion, so an
// order 8 walker reaches its waypoints and ends a trajectory that does not loop.
TEST_F(Movement, AWalkerNotDrivenByThePlayerFollowsItsTrajectoryToTheEnd) {
    AddGround(Square(-300, -300, 300, 300, 0));
    NztEntity* player = Player({150, 0, -150});
    ASSERT_NE(player, nullptr);
    NztEntity* walker = GetEntityType("Hero1001");
    ASSERT_NE(walker, nullptr);
    const float start[3] = {3, 0, -60};
    walker->SetPosition(start);
    walker->radii[4] = 2.0f;
    walker->radiiSquared[4] = 4.0f;
    NztTraject path;
    for (float z : {-30.0f, 0.0f, 30.0f}) path.points.push_back({{3, 0, z}, {3, 0, z}, {1, 0, 0, 0}});
    walker->SetTraject(&path, 0, 0, 0, 0.0f);
    walker->SetOrder(8);
    walker->SetAnimIndex(AnimSlot::MoveWalk, 0, AnimSlot::None, 0);
    std::vector<int32_t> visited{walker->waypoint};
    for (int i = 0; i < 600; ++i) {
        Frame({});
        if (walker->waypoint != visited.back()) visited.push_back(walker->waypoint);
    }
    EXPECT_EQ(visited, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_GT(walker->forwardSpeed, 0.25f);
    const auto codes = CodesTo(walker);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 15u), 1);
    // It kept heading for the last point: it stands near it, not off along its first heading.
    EXPECT_LT(std::fabs(walker->Position[0] - 3.0f), 25.0f);
    walker->SetTraject(nullptr, 0, 0, 0, 0.0f);
}

// The player and the characters under the scripts of a level: the records run as the event core
// runs them, through the action table, the deferred ones after the frame.
class Scripted : public Movement {
protected:
    void SetUp() override {
        Movement::SetUp();
        RegisterCharacterActions();
    }
    void TearDown() override {
        ResetDeferredActions();
        ResetEventActions();
        Movement::TearDown();
    }
    static void Run(EventRecord r) {
        GameEventObject.ExecuteAction(&r);
        RunDeferredActions();
    }
    static EventRecord Record(int32_t action, int32_t param, int32_t param2 = 0, const NztEntity* target = nullptr) {
        EventRecord r = BlankEventRecord();
        r.Action = action;
        r.Param = param;
        r.Param2 = param2;
        if (target != nullptr) {
            r.TargetKind = ObjectKindEntity;
            r.TargetId = target->id;
        }
        return r;
    }
    // Order 7 given by a script: to the point p.
    static void GoTo(const NztEntity* e, const float p[3]) {
        EventRecord r = Record(ActionObjectControl, 10, 7, e);
        for (int k = 0; k < 3; ++k) r.SetValueF(k, p[k]);
        Run(r);
    }
    // A placing record (the player's or an object's) that puts its object at p, every axis.
    static void PlaceAt(EventRecord r, Vec3 p) {
        const float at[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            r.SetValueF(k, at[k]);
            r.SetValueF(10 + k, 1.0f);
        }
        Run(r);
    }

    // A record that takes the victim out of the world when the hearer hears the code, as a level's
    // script may. The events are recorded as the fixture's are, and go on to the hearer's own scan
    // of its records, as the game sends them.
    static void RemoveOn(NztEntity* victim, const NztEventObject* hearer, uint32_t code) {
        removeVictim_ = victim;
        removeHearer_ = hearer;
        removeCode_ = code;
        ObjectServices.sendEvent = [](NztEventObject* o, uint32_t c, uint32_t first, uint32_t b, uint32_t d) {
            Sent().push_back({o, c, first});
            NztEntity* victim = removeVictim_;
            const bool removes = victim != nullptr && o == removeHearer_ && c == removeCode_;
            if (removes) removeVictim_ = nullptr;
            const uint32_t matched = o->SendEvent(c, first, b, d);
            if (removes) RemoveEntity(victim);
            return matched;
        };
    }
    static bool Removed() { return removeVictim_ == nullptr; }
    // A second character of the sample type, with the id its records name, standing at p.
    static NztEntity* Other(int32_t id, std::array<float, 3> p) {
        NztEntity* e = GetEntityType("Hero1001");
        if (e == nullptr) return nullptr;
        e->id = id;
        e->SetPosition(p.data());
        return e;
    }
    // The characters taken out of the world for the next case of a table, and the event log
    // emptied with them: the log tells objects apart by address, and a character of the next case
    // may be given the memory of one this case removed (an allocator without a quarantine hands a
    // freed block out again at once), whose codes it would then seem to have heard.
    static void ClearCharacters() {
        RemoveAllEntities();
        PlayerEntity = nullptr;
        Sent().clear();
    }
    // The victim is out of the world and the frames after its removal run without it; the world is
    // then emptied for the next case.
    void ExpectRemovedThenClear(const NztEntity* victim) {
        EXPECT_TRUE(Removed());
        EXPECT_EQ(IndexOfEntity(victim), -1);
        Frames(3, {});
        ClearCharacters();
    }
    // Playing the animation of that name.
    static bool Plays(NztEntity* e, const char* name) {
        const int32_t slot = FindAnimSlot(name);
        return slot >= 0 && Playing(e, static_cast<uint32_t>(slot));
    }

    static inline NztEntity* removeVictim_ = nullptr;
    static inline const NztEventObject* removeHearer_ = nullptr;
    static inline uint32_t removeCode_ = 0;
};

// A mount takes its orders again once nobody's buttons steer it, however the ride ends: dismounted
// by a script, its rider taken out of the world, or the ride going on with the player's control
// taken by a script (its order then carries both).
TEST_F(Scripted, AMountFollowsItsOrdersOnceNoRiderSteersIt) {
    AddGround(Square(-400, -400, 400, 400, 0));
    enum class End { Dismounted, RiderRemoved, ControlTaken };
    const struct {
        const char* what;
        End end;
    } cases[] = {{"dismounted", End::Dismounted},
                 {"the rider removed", End::RiderRemoved},
                 {"the player's control taken", End::ControlTaken}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        NztEntity* mount = Other(7, {3, 0, 20});
        ASSERT_NE(mount, nullptr);
        mount->radiiSquared[4] = 25.0f;  // its record's arrival radius
        Run(Record(ActionMountDismount, 0, EntitySeatPoint + 1, mount));
        ASSERT_EQ(hero->riddenEntity, mount);
        const float from = mount->Position[2];
        Frames(40, {Fwd});
        ASSERT_GT(mount->Position[2], from + 5.0f) << "the player's buttons ride it";
        Frames(10, {});
        switch (c.end) {
        case End::Dismounted:
            Run(Record(ActionMountDismount, 1));
            ASSERT_EQ(hero->riddenEntity, nullptr);
            break;
        case End::RiderRemoved:
            RemoveEntity(hero);
            break;
        case End::ControlTaken:
            Run(Record(ActionSetPlayerControl, 1));
            break;
        }
        EXPECT_EQ(mount->steeredByRider, 0u);
        Frames(3, {});
        Sent().clear();
        GoTo(mount, mount->Position);
        Frames(10, {});
        const auto codes = CodesTo(mount);
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 12u), 1) << "arrived where it stands";
        ClearCharacters();
    }
}

// A script asks for the standing animation to be cross-faded in (flag action with 0) or switched to
// at once (with anything else: 1, 2, -1): the hero that stops walking takes it so, each time the
// script says.
TEST_F(Scripted, TheStandingAnimationCrossFadesOnlyWhenAScriptAsksForIt) {
    AddGround(Square(-400, -400, 400, 400, 0));
    NztEntity* hero = Player({3, 0, -300});
    ASSERT_NE(hero, nullptr);
    NztAnim* stand = hero->GetAnim(AnimSlot::MoveStatic01);
    ASSERT_NE(stand, nullptr);
    for (const int32_t param : {0, 1, 0, 2, 0, -1}) {
        SCOPED_TRACE(param);
        Run(Record(ActionSetPlayerFlag, param));
        Frames(30, {Fwd});
        ASSERT_TRUE(Playing(hero, AnimSlot::MoveWalk));
        Frame({});
        const bool atOnce = hero->currentAnim == stand && (hero->layers.empty() || hero->layers[0].Anim == nullptr);
        EXPECT_EQ(atOnce, param != 0);
        Frames(20, {});
        EXPECT_EQ(hero->currentAnim, stand);
    }
}

// The jump of the player is the one a script's ability 0 forbids, on the ground as down a slide
// slope; ability 11 leaves the jumps alone and switches the smooth turn of the player's heading.
TEST_F(Scripted, AbilityZeroForbidsTheJumpsAndElevenTheSmoothTurn) {
    ASSERT_TRUE(WriteHeroMoveAndJumpFiles());
    ASSERT_NO_FATAL_FAILURE(HeroAnims({"SlideStart", "SlideRun", "SlideSprint", "RoundForward"}));
    std::vector<Tri> slope = Slope(-100, 100, 0, 300, 100, 0);
    for (Tri& t : slope) t.type = 5;  // a slide slope
    AddGround(Join({slope, Square(-400, 300, 400, 900, 0), Square(-400, -400, 400, -100, 0)}));
    const struct {
        int32_t ability, forbid;
        bool jumps;
    } cases[] = {{0, 1, false}, {0, 0, true}, {11, 1, true}, {11, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ability " << c.ability << (c.forbid ? " forbidden" : " allowed"));
        // Standing.
        NztEntity* hero = Player({3, 0, -300});
        ASSERT_NE(hero, nullptr);
        Run(Record(ActionSetPlayerAbility, c.ability, c.forbid));
        Frames(20, {});
        Frame({MoveButton::Jump});
        float highest = hero->Position[1];
        for (int i = 0; i < 60; ++i) {
            Frame({});
            highest = std::max(highest, hero->Position[1]);
        }
        EXPECT_EQ(highest > 4.0f, c.jumps) << "standing, rose to " << highest;
        // Sliding down the slope.
        hero->SetPosition(std::array<float, 3>{3, 97, 9}.data());
        Frames(5, {});
        Frames(20, {Fwd});
        ASSERT_EQ(hero->sliding, 1u);
        for (int i = 0; i < 100 && !Playing(hero, AnimSlot::SlideRun); ++i) Frame({});
        ASSERT_TRUE(Playing(hero, AnimSlot::SlideRun));
        Frames(5, {});
        Frame({MoveButton::Jump});
        EXPECT_EQ(hero->airborne != 0, c.jumps) << "sliding";
        ClearCharacters();
    }
    // The smooth turn: left asked of a hero facing ahead turns it a quarter turn, at once without it
    // and by the turn factor's share of the way with it.
    for (const int32_t forbid : {1, 0}) {
        SCOPED_TRACE(forbid);
        NztEntity* hero = Player({3, 0, -300});
        ASSERT_NE(hero, nullptr);
        Run(Record(ActionSetPlayerAbility, 11, forbid));
        Frames(5, {});
        ASSERT_EQ(hero->Yaw(), 0);
        Frame({Left});
        if (forbid != 0)
            EXPECT_EQ(hero->Yaw(), 1024);
        else
            EXPECT_NEAR(hero->Yaw(), RoundToInt(1024.0f * hero->turnFactor), 1);
        ClearCharacters();
    }
}

// The two fighting jumps of the player, each pressed in the air with the jump button, are the ones
// a script's abilities 2 and 1 forbid; the jump's own permission (ability 0) leaves them alone.
TEST_F(Scripted, AbilitiesTwoAndOneForbidTheFightingJumps) {
    // The walk's jump (its take-off, flight and landing) and the two fighting jumps, without motion
    // of their own.
    ASSERT_NO_FATAL_FAILURE(
        HeroAnims({"JumpWalk01", "JumpWalk02", "JumpWalk03", "SpecialFightJump01", "SpecialFightJump02"}, 20));
    // A platform 200 high to walk off: a long way down in the walk's jump.
    AddGround(Join({Square(-400, -400, 400, 400, 0), Square(-40, -40, 40, 0, 200)}));
    const struct {
        int32_t forbidden;  // -1: none
        bool first, second;
    } cases[] = {{-1, true, true}, {2, false, false}, {1, true, false}, {0, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forbidden);
        NztEntity* hero = Player({3, 200, -20});
        ASSERT_NE(hero, nullptr);
        if (c.forbidden >= 0) Run(Record(ActionSetPlayerAbility, c.forbidden, 1));
        Frames(5, {});
        for (int i = 0; i < 200 && !Plays(hero, "JumpWalk02"); ++i) Frame({Fwd});
        ASSERT_TRUE(Plays(hero, "JumpWalk02")) << "never in the walk's jump";
        ASSERT_GT(hero->Position[1], 150.0f);
        Frame({MoveButton::Jump});
        EXPECT_EQ(Plays(hero, "SpecialFightJump01"), c.first);
        Frame({});
        Frame({MoveButton::Jump});
        ASSERT_GT(hero->Position[1], 100.0f) << "still in the air";
        EXPECT_EQ(Plays(hero, "SpecialFightJump02"), c.second);
        ClearCharacters();
    }
}

// A hero out of breath under water breathes again once out of it, whatever steers it: its control
// taken by a script, an animation a script plays held to its end, or another character made the
// player; and however it got out, placed by the player's action or by the object's.
TEST_F(Scripted, AHeroOutOfBreathBreathesAshoreWhateverSteersIt) {
    ASSERT_NO_FATAL_FAILURE(HeroAnims({"Emote01"}, 200));
    // The floor everywhere, water 40 deep beyond z = 0.
    AddGround(Join({Square(-300, -300, 300, 300, 0), Square(-300, 0, 300, 300, 40, HitTypeWater)}));
    enum class Taken { ByScript, ByAnimation, AnotherPlayer };
    const struct {
        const char* what;
        Taken taken;
    } cases[] = {{"control taken by a script, placed ashore", Taken::ByScript},
                 {"an animation held by a script, placed ashore", Taken::ByAnimation},
                 {"another character made the player, moved ashore", Taken::AnotherPlayer}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NztEntity* hero = Player({3, 0, 30});
        ASSERT_NE(hero, nullptr);
        hero->id = 3;
        Frames(5, {});
        ASSERT_EQ(hero->inWater, 1u);
        // The little air a saved game under water left it; forward dives, the rest runs out and
        // life drains.
        hero->reserve = 5.0f;
        const float full = hero->life;
        for (int i = 0; i < 300 && hero->life >= full - 2.0f; ++i) Frame({Fwd});
        ASSERT_EQ(hero->reserve, 0.0f);
        ASSERT_LT(hero->life, full - 2.0f);
        const Vec3 bank{3.0f, 0.0f, -100.0f};
        switch (c.taken) {
        case Taken::ByScript:
            Run(Record(ActionSetPlayerControl, 1));
            PlaceAt(Record(ActionPlacePlayer, 0), bank);
            break;
        case Taken::ByAnimation: {
            EventRecord play = Record(ActionPlayEntityAnimation, 0);
            std::strcpy(play.ParamName, "Emote01");
            Run(play);
            ASSERT_TRUE(Plays(hero, "Emote01"));
            PlaceAt(Record(ActionPlacePlayer, 0), bank);
            break;
        }
        case Taken::AnotherPlayer: {
            NztEntity* other = GetEntityType("Hero1001");
            ASSERT_NE(other, nullptr);
            other->SetPosition(std::array<float, 3>{50, 0, -100}.data());
            SetPlayerEntity(other);
            other->inputDriven = other->animStateMachine = 1;
            PlaceAt(Record(ActionSetObjectPosition, 0, 0, hero), bank);
            break;
        }
        }
        Frames(5, {});
        ASSERT_EQ(hero->inWater, 0u);
        const float ashore = hero->life;
        Frames(50, {});
        EXPECT_FLOAT_EQ(hero->life, ashore);
        EXPECT_FLOAT_EQ(hero->reserve, 200.0f);
        if (c.taken == Taken::ByAnimation) { EXPECT_TRUE(Plays(hero, "Emote01")) << "still held"; }
        ClearCharacters();
    }
}

// A hanging hero that a record takes out of the world as it lets go of its hold (57) is not touched
// again: let go by back and jump, let go as the ledge goes, or climbing out of the water from a
// hold.
TEST_F(Scripted, AHeroRemovedAsItLetsGoOfAHoldIsNotTouchedAgain) {
    ASSERT_NO_FATAL_FAILURE(HoldAnims());
    ASSERT_NO_FATAL_FAILURE(HeroAnims({"JumpUp01", "JumpHandUp01"}));
    for (const char* way : {"back and jump", "the ledge gone"}) {
        SCOPED_TRACE(way);
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        AddGround(Square(-400, -400, 400, 400, 0));
        NztScnObject* shelf = AddGround(Shelf(2.5f * hero->probeBlock.typeHeight));
        ASSERT_NO_FATAL_FAILURE(JumpToTheShelf(hero));
        RemoveOn(hero, hero, 57);
        if (std::strcmp(way, "back and jump") == 0) {
            Frame({Back});
            Frame({Back, MoveButton::Jump});
        } else {
            RemoveScnObject(shelf);
            BuildCollideGrid();
            Frame({});
        }
        EXPECT_TRUE(Removed());
        EXPECT_EQ(IndexOfEntity(hero), -1);
        Frames(3, {});
        RemoveAllScnObjects();
        ClearCharacters();
    }
    // A swimmer at the bank of a pool, still holding on (as a hold it had over the water leaves
    // it), climbs out and lets go.
    AddGround(Join({Square(-300, -300, 300, 40, 0), Square(-300, -300, 300, 40, 8, HitTypeWater),
                    WallFacingBack(40, -300, 300, 0, 18), Square(-300, 40, 300, 300, 18)}));
    NztEntity* hero = Player({3, 8, 30});
    ASSERT_NE(hero, nullptr);
    hero->SetSize(1.0f);
    hero->probeBlock.baseSize = 1.0f;
    Frames(5, {});
    ASSERT_EQ(hero->inWater, 1u);
    hero->actionState = ActionStateHanging;
    RemoveOn(hero, hero, 57);
    for (int i = 0; i < 60 && !Removed(); ++i) {
        hero->MoveForward(0.3f);
        Frame({});
    }
    EXPECT_TRUE(Removed()) << "climbing out of the water";
    EXPECT_EQ(IndexOfEntity(hero), -1);
    Frames(3, {});
}

// A hero that a record takes out of the world on an event of its own frame is not touched again:
// the ground it stands on hearing of it, its landing, its take-off, a key, its ride (heard by it,
// or by its mount, whose record may remove the mount instead).
TEST_F(Scripted, AHeroRemovedByAnEventOfItsFrameIsNotTouchedAgain) {
    ASSERT_TRUE(WriteHeroMoveAndJumpFiles());
    ASSERT_NO_FATAL_FAILURE(HeroAnims({"FlyRun"}));
    NztScnObject* ground = AddGround(Square(-400, -400, 400, 400, 0));
    enum class Hearer { Hero, Ground, Mount };
    const struct {
        const char* what;
        Hearer hearer;
        uint32_t code;
        bool mountGoes;  // the mount's record removes the mount, not the hero
    } cases[] = {
        {"the ground", Hearer::Ground, 0, false}, {"landing", Hearer::Hero, 49, false},
        {"taking off", Hearer::Hero, 42, false},  {"pressing jump", Hearer::Hero, 79, false},
        {"riding", Hearer::Hero, 27, false},      {"the mount ridden", Hearer::Mount, 18, false},
        {"the mount ridden, removed", Hearer::Mount, 18, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        hero->canFly = 1;
        NztEntity* mount = nullptr;
        if (c.hearer == Hearer::Mount || c.code == 27) {
            mount = GetEntityType("Hero1001");
            ASSERT_NE(mount, nullptr);
            mount->SetPosition(std::array<float, 3>{3, 0, 0}.data());
            hero->Mount(mount);
        }
        NztEntity* victim = c.mountGoes ? mount : hero;
        const NztEventObject* hearer = c.hearer == Hearer::Ground  ? static_cast<NztEventObject*>(ground)
                                       : c.hearer == Hearer::Mount ? mount
                                                                   : hero;
        if (c.code != 0) Frames(5, {});
        RemoveOn(victim, hearer, c.code);
        switch (c.code) {
        case 49:
            Frame({MoveButton::Jump});
            break;
        case 42:
            Frame({Fwd, MoveButton::Action});
            break;
        case 79:
            Frame({MoveButton::Jump});
            break;
        default:
            break;
        }
        for (int i = 0; i < 200 && !Removed(); ++i) Frame({Fwd});
        ExpectRemovedThenClear(victim);
    }
}

// A character under orders that a record takes out of the world on an event of its order's step or
// of its watch of the player is not touched again: each order given by its event action, the
// events sent as the game sends them.
TEST_F(Scripted, ACharacterRemovedByAnEventOfItsOrderIsNotTouchedAgain) {
    AddGround(Square(-400, -400, 400, 400, 0));
    {
        // A way of two waypoints both where the character stands: it reaches them at once.
        datakit::QvtSpec way;
        way.name = "Spot";
        way.points = {datakit::MakeQvtPoint({3, 0, 20}, {3, 0, 21}), datakit::MakeQvtPoint({3, 0, 20}, {3, 0, 21})};
        ASSERT_TRUE(datakit::WriteModelFile(temp.path() + "TRAJECTS/Spot.Qvt", datakit::MakeQvt(way)));
    }
    const struct {
        const char* what;
        uint32_t code;
        int32_t order;    // given by the action, 0 for none
        bool heroFlies;  // the hero has taken off: a character that may fly takes off after it
    } cases[] = {
        {"the player coming near", 20, 0, false},
        {"the player near", 21, 0, false},
        {"the player leaving", 22, 0, false},
        {"at the point", 12, 7, false},
        {"at the target", 13, 5, false},
        {"escaped", 14, 4, false},
        {"in the close band", 31, 6, false},
        {"at the way's end", 15, 8, false},
        {"taking off after the target", 42, 5, true},
        {"taking off to keep to the target", 42, 6, true},
        {"at the target in the air", 13, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        NztEntity* npc = Other(7, {3, 0, 20});
        ASSERT_NE(npc, nullptr);
        ASSERT_GT(npc->life, 0.0f);
        if (c.heroFlies) {
            hero->canFly = npc->canFly = 1;
            Frame({Back, MoveButton::Action});
            Frame({Back});  // the action button released with back held: take off
            ASSERT_EQ(hero->flying, 1u);
        }
        // Its radii, as its script sizes them (tenths): awareness 100, near 1, keep 30, far 1; and
        // the player's near, keep and far alike, so that the player stands in the close band.
        const float radii[][2] = {{1, 10.0f}, {2, 0.1f}, {3, 3.0f}, {4, 0.1f}};
        for (NztEntity* e : {npc, hero}) {
            for (const auto& r : radii) {
                if (e == hero && r[0] == 1) continue;
                EventRecord size = Record(ActionObjectControl, 22, static_cast<int32_t>(r[0]), e);
                size.Value1 = r[1];
                Run(size);
            }
        }
        npc->orderClockLimit = 0.0f;  // an attack may follow at once
        RemoveOn(npc, npc, c.code);
        Frames(2, {});
        if (c.code == 22) {
            PlaceAt(Record(ActionPlacePlayer, 0), {3, 0, -300});
        } else if (c.order == 7) {
            GoTo(npc, npc->Position);
        } else if (c.order != 0) {
            EventRecord order = Record(ActionObjectControl, 10, c.order, npc);
            order.Target2Kind = ObjectKindEntity;
            order.Target2Id = hero->id;
            std::strcpy(order.Text2, "Spot");
            Run(order);
        }
        for (int i = 0; i < 50 && !Removed(); ++i) Frame({});
        ExpectRemovedThenClear(npc);
    }
}

// A sliding hero whose slide a record ends by taking the hero out of the world is not touched again:
// lifted off the slope by a script, the jump ends the slide first (46); down into a pool, the slide
// ends in the water (47).
TEST_F(Scripted, AHeroRemovedAsItsSlideEndsIsNotTouchedAgain) {
    ASSERT_NO_FATAL_FAILURE(
        HeroAnims({"SlideStart", "SlideRun", "SlideSprint", "RoundForward", "SlideEndWater", "JumpWalk01"}));
    std::vector<Tri> slope = Slope(-100, 100, 0, 300, 100, 0);
    for (Tri& t : slope) t.type = 5;  // a slide slope
    AddGround(Join({slope, Square(-400, 300, 400, 900, 0), Square(-400, 150, 400, 900, 40, HitTypeWater)}));
    for (uint32_t code : {46u, 47u}) {
        SCOPED_TRACE(code);
        NztEntity* hero = Player({3, 97, 9});
        ASSERT_NE(hero, nullptr);
        Frames(5, {});
        Frames(20, {Fwd});
        ASSERT_EQ(hero->sliding, 1u);
        RemoveOn(hero, hero, code);
        if (code == 46) PlaceAt(Record(ActionPlacePlayer, 0), {3, hero->Position[1] + 60.0f, hero->Position[2]});
        for (int i = 0; i < 600 && !Removed(); ++i) Frame({});
        ExpectRemovedThenClear(hero);
    }
}

// A hanging hero that a spell makes let go of its hold (the spell's animation starts on it) is not
// touched again when a record takes it out of the world on letting go (57): the spell's other
// effects run without it, whether the hero cast the spell or was the target of its caster.
TEST_F(Scripted, AHeroRemovedByASpellIsNotTouchedAgain) {
    ASSERT_NO_FATAL_FAILURE(HoldAnims());
    InitSpellGlobals();
    AllocateSpellRing();
    for (int32_t role : {0, 1}) {  // the hero as the caster, as its target
        SCOPED_TRACE(role);
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        AddGround(Join({Square(-400, -400, 400, 400, 0), Shelf(2.5f * hero->probeBlock.typeHeight)}));
        ASSERT_NO_FATAL_FAILURE(JumpToTheShelf(hero));
        NztEntity* caster = hero;
        if (role == 1) {
            caster = Other(7, {3, 0, 40});
            ASSERT_NE(caster, nullptr);
            caster->SetTarget(hero);
        }
        // The spell's effects run from the last: the animation on the hero, then a camera shake
        // where the hero stands.
        SpellSfxRecord shake{};
        shake.kind = 4;
        shake.origin[0] = role;
        shake.value1 = 0.5f;
        shake.values[0] = 10.0f;
        SpellSfxRecord pose{};
        pose.kind = 2;
        pose.origin[0] = role;
        pose.words[1] = 4;  // played by the one it names
        std::strcpy(pose.text7, "ClimbStatic");
        Spells.templates = {shake, pose};
        SpellDefinition spell{};
        spell.firstList = {0, 1};
        Spells.definitions = {spell};
        RemoveOn(hero, hero, 57);
        Run(Record(ActionCastSpellOnObject, 0, 0, caster));
        EXPECT_TRUE(Removed());
        EXPECT_EQ(IndexOfEntity(hero), -1);
        Frames(3, {});
        RemoveAllScnObjects();
        ClearCharacters();
    }
    FreeSpells();
}

// A rider or a mount that a record takes out of the world as the player mounts or dismounts by a
// script hears nothing more and is not touched again, nor is the ride carried on with one that is
// gone: the events of the mounting (a flight it ends, a target it lets go of, the ride's start) and
// of the dismounting (the ride's end to each).
TEST_F(Scripted, ARiderOrMountRemovedAsTheRideStartsOrEndsIsNotTouchedAgain) {
    AddGround(Square(-400, -400, 400, 400, 0));
    enum class Before { Standing, Flying, Targeting, Riding };
    const struct {
        const char* what;
        Before before;
        bool mountHears;
        uint32_t code;
        bool mountGoes;
    } cases[] = {
        {"mounting, the mount's record removes the rider", Before::Standing, true, 17, false},
        {"mounting in flight, the rider's record removes the rider", Before::Flying, false, 43, false},
        {"mounting in flight, the rider's record removes the mount", Before::Flying, false, 43, true},
        {"mounting its target, the mount's record removes the rider", Before::Targeting, true, 39, false},
        {"mounting its target, the mount's record removes the mount", Before::Targeting, true, 39, true},
        {"dismounting, the mount's record removes the rider", Before::Riding, true, 19, false},
        {"dismounting, the mount's record removes the mount", Before::Riding, true, 19, true},
        {"dismounting, the rider's record removes the rider", Before::Riding, false, 28, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        hero->canFly = 1;
        NztEntity* mount = Other(7, {3, 0, 20});
        ASSERT_NE(mount, nullptr);
        Frames(2, {});
        switch (c.before) {
        case Before::Flying:
            Frame({Back, MoveButton::Action});
            Frame({Back});  // the action button released with back held: take off
            ASSERT_EQ(hero->flying, 1u);
            break;
        case Before::Targeting:
            hero->SetTarget(mount);
            ASSERT_EQ(hero->target, mount);
            break;
        case Before::Riding:
            Run(Record(ActionMountDismount, 0, EntitySeatPoint + 1, mount));
            ASSERT_EQ(hero->riddenEntity, mount);
            Frames(2, {});
            break;
        case Before::Standing:
            break;
        }
        NztEntity* victim = c.mountGoes ? mount : hero;
        RemoveOn(victim, c.mountHears ? static_cast<NztEventObject*>(mount) : hero, c.code);
        if (c.before == Before::Riding)
            Run(Record(ActionMountDismount, 1));
        else
            Run(Record(ActionMountDismount, 0, EntitySeatPoint + 1, mount));
        ExpectRemovedThenClear(victim);
    }
}

// A character that lets go of its target as the target leaves the world, and that a record of the
// target then takes out of the world too (a keeper of it on 30, the player on 39), is not touched
// again.
TEST_F(Scripted, OneRemovedByTheRecordsOfATargetLeavingTheWorldIsNotTouchedAgain) {
    AddGround(Square(-400, -400, 400, 400, 0));
    const struct {
        const char* what;
        bool player;
        uint32_t code;
    } cases[] = {{"its keeper", false, 30}, {"the player", true, 39}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NztEntity* hero = Player({3, 0, 0});
        ASSERT_NE(hero, nullptr);
        NztEntity* npc = Other(7, {3, 0, 40});
        ASSERT_NE(npc, nullptr);
        NztEntity* holder = hero;
        if (!c.player) {
            holder = Other(8, {40, 0, 40});
            ASSERT_NE(holder, nullptr);
        }
        Frames(2, {});
        // The holder takes the npc as its target: the player by a script, the keeper by its order.
        EventRecord take = Record(ActionObjectControl, 10, c.player ? 0 : EntityOrderKeepOffset, holder);
        take.Target2Kind = ObjectKindEntity;
        take.Target2Id = npc->id;
        Run(take);
        ASSERT_EQ(holder->target, npc);
        RemoveOn(holder, npc, c.code);
        RemoveEntity(npc);  // taken out of the world, as a record does
        ExpectRemovedThenClear(holder);
    }
}

}  // namespace
