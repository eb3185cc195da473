// The scripted moves of the action stack over stepped frames: falls with their landings and the
// fatal drop, jumps, a climbing jump at a ledge, the climb over a ledge, keeping to a trajectory,
// and a character that goes away while its move runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/traject.h"
#include "character/entity.h"
#include "character/fixture.h"
#include "collision/collision_fixture.h"
#include "collision/collquery.h"
#include "datakit/moves.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/objecthooks.h"
#include "objects/objtype.h"
#include "world/scnobject.h"

namespace {

// A skinned mesh whose slots hold the animations a test names, each of a few frames.
class MoveMesh {
public:
    // Every animation name gets a null slot with flag 1, and "MoveStatic01" of four frames is
    // always added; the short-fall cases expect the hero to end in it.
    MoveMesh() {
        mesh.Skinned = 1;
        mesh.AnimSlots.assign(AnimNameCount, nullptr);
        mesh.AnimSlotFlags.assign(AnimNameCount, 1);
        Add("MoveStatic01", 4);
    }
    // The NztAnim is owned by anims, so the pointer put in the slot and the one returned stay
    // valid for the fixture's life. An unknown name is reported through EXPECT_GE.
    NztAnim* Add(const char* name, uint32_t frames, bool jumpStart = false) {
        const int32_t slot = FindAnimSlot(name);
        EXPECT_GE(slot, 0) << name;
        auto a = std::make_unique<NztAnim>();
        a->FrameCount = frames;
        a->Frames.resize(frames);
        // jumpStart sets JumpStartFlag; the tests pass it only for "JumpWalk01".
        a->JumpStartFlag = jumpStart ? 1 : 0;
        mesh.AnimSlots[static_cast<size_t>(slot)] = a.get();
        anims.push_back(std::move(a));
        return anims.back().get();
    }
    // The hero's mesh points here, so TearDown must unhook it before this member goes away.
    NztMesh mesh;
    std::vector<std::unique_ptr<NztAnim>> anims;
};

// Puts one hero on flat ground at height 0 and steps its action stack by hand, one frame at a
// time, so each test can follow a move's animations, position and sent events.
class Moves : public CharacterWorld {
protected:
    void SetUp() override {
        CharacterWorld::SetUp();
        // Ground at height 0, so every landing in these tests is checked against Position[1] near
        // 0.
        MakeGround(0.0f);
        hero = CreateEntity(nullptr);
        hero->mesh = &moves.mesh;
        hero->registered = 1;
        hero->stepHeight = 2.0f;  // the moves' extent: a drop of 100 or more kills
        hero->hangPoint = -1;
        // Off the diagonal the ground's two triangles share.
        hero->Position[0] = 3.0f;
        hero->Position[2] = 4.0f;
        // alive() compares the resolved handle with hero, so the handle must be taken once the
        // hero is registered.
        handle = EventObjectHandle(hero);
    }
    // Every listed entity drops its mesh pointer before the base teardown, so none still points at
    // moves.mesh or at a mesh a test set.
    void TearDown() override {
        for (uint32_t i = 0; i < EntityCount; ++i)
            if (EntityList[i] != nullptr) EntityList[i]->mesh = nullptr;
        CharacterWorld::TearDown();
    }
    // One frame: the top action runs, then the animation steps one frame (held at its last).
    void Frame() {
        // Only the top slot runs. The callback is a member-function pointer and may pop itself,
        // push a follow-up or remove the hero.
        if (hero->actionCount != 0) (hero->*hero->actionSlots[hero->actionCount - 1].callback)();
        // The alive() check comes first because the callback may have removed the hero. The frame
        // stops at frameCount - 1, so a three-frame animation goes 0, 1, 2 and then stays on 2.
        if (alive() && hero->currentAnim != nullptr && hero->currentFrame < hero->frameCount - 1) ++hero->currentFrame;
    }
    // False once the handle no longer resolves, or resolves to another object.
    bool alive() const { return ResolveEventObject(handle) == hero; }
    // Frames until the stack is empty (or the limit); the animation names seen on the way.
    std::vector<std::string> RunMove(int limit = 2000) {
        std::vector<std::string> seen;
        // The handle is taken again so alive() checks the hero as it is now, even if a test gave
        // hero a new value.
        handle = EventObjectHandle(hero);
        // Stops when the stack empties, after limit frames, or when the hero is gone; a removed
        // hero is never read again.
        for (int i = 0; i < limit && alive() && hero->actionCount != 0; ++i) {
            Frame();
            if (!alive()) break;
            const int32_t slot = hero->SlotOf(hero->currentAnim);
            // A current animation that is in no slot is recorded as an empty name.
            const std::string name = slot >= 0 ? AnimNameTable[slot] : "";
            // Only changes are recorded: three frames of "FallDown" then three of "RoundForward"
            // give {"FallDown", "RoundForward"}.
            if (seen.empty() || seen.back() != name) seen.push_back(name);
        }
        return seen;
    }
    // MakeAction wraps the member function and PushAction puts it on top, so it becomes the one
    // Frame() runs.
    void Push(void (NztEntity::*callback)()) { hero->PushAction(MakeAction(callback)); }

    // A floor at height y over [-50, 50] in x and z: a scene object of the lists, with its grid.
    static void MakeGround(float y) {
        NztMesh* mesh = CreateMeshData();
        // Each triangle's three corners are added as new vertices with nothing shared, so two
        // triangles give indices 0 to 5 and six vertices.
        for (const CollisionTri& t : Square(-50, -50, 50, 50, y, 1)) {
            for (const Vec3& v : {t.a, t.b, t.c}) {
                mesh->CollisionTriangles.push_back(static_cast<uint32_t>(mesh->CollisionVertices.size()));
                mesh->CollisionVertices.push_back(v);
            }
            // One type word per triangle, taken from Square's output.
            mesh->CollisionTriangleWords.push_back(t.type);
        }
        mesh->CollisionVertexCount = static_cast<uint32_t>(mesh->CollisionVertices.size());
        // Two triangles, matching the two that Square builds for the square.
        mesh->CollisionTriangleCount = 2;
        // The posed vertices start equal to the rest vertices, since the ground never moves.
        mesh->PosedCollisionVertices = mesh->CollisionVertices;
        mesh->SizeClass = 1.0f;
        // The bounds are the minimum x, y, z followed by the maximum. The box is flat at y.
        const float box[6] = {-50, y, -50, 50, y, 50};
        std::copy(box, box + 6, mesh->OwnCollisionBounds);
        NztScnObject* ground = CreateScnObject(nullptr);
        ground->mesh = mesh;
        ground->CopyCollision(mesh);
        ground->UpdateCollision();
        ground->registered = 1;
        // The grid is built after the ground object is registered and its collision updated, so
        // the grid holds it.
        BuildCollideGrid();
    }

    MoveMesh moves;
    NztEntity* hero = nullptr;
    uint32_t handle = 0;
};

// Drops of 40 and 99 roll out into "MoveStatic01", while drops of 100 and 300 end in
// "FallEndFloor". Only the long drops send 34 on the next life step, which matches the limit of
// 100 noted in SetUp.
TEST_F(Moves, FallsLandByTheirDropAndALongOneKills) {
    moves.Add("FallDown", 3);
    moves.Add("RoundForward", 3);
    moves.Add("FallEndFloor", 3);
    struct Case {
        float height;
        std::vector<std::string> animations;
        bool dies;
    } cases[] = {
        {40.0f, {"FallDown", "RoundForward", "MoveStatic01"}, false},
        {99.0f, {"FallDown", "RoundForward", "MoveStatic01"}, false},
        {100.0f, {"FallDown", "FallEndFloor"}, true},
        {300.0f, {"FallDown", "FallEndFloor"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        // Life and dead are reset for each case, because an earlier case of 100 or more kills the
        // hero.
        hero->SetMaxLife(10.0f);
        hero->SetLife(10.0f);
        hero->dead = 0;
        // With no current animation the fall picks its own, so each case's sequence starts at
        // "FallDown".
        hero->currentAnim = nullptr;
        hero->Position[1] = c.height;
        hero->verticalVelocity = 0.0f;
        // Sent is cleared so CodesTo sees only this case's events.
        Sent().clear();
        Push(&NztEntity::ActFallDown);
        EXPECT_EQ(RunMove(), c.animations);
        EXPECT_EQ(hero->actionCount, 0u);
        EXPECT_EQ(hero->actionIdle, 1u);
        EXPECT_NEAR(hero->Position[1], 0.0f, 1e-4f);
        EXPECT_NEAR(hero->supportHeight, 0.0f, 1e-4f);
        EXPECT_EQ(hero->airborne, 0u);
        // The life step of the next frame sends the death.
        hero->SelectAction();
        EXPECT_EQ(CodesTo(hero), c.dies ? std::vector<uint32_t>{34} : std::vector<uint32_t>{});
    }
}

// Falling from 20000 with a cap of 50 a frame takes at least 400 frames, which fits inside the
// 1000-frame limit.
TEST_F(Moves, AFallNeverGoesFasterThanFiftyAStep) {
    hero->Position[1] = 20000.0f;
    hero->weight = 5.0f;
    Push(&NztEntity::ActFall);
    // fastest keeps the most negative change in height between frames. A drop of 50 in one frame
    // gives -50.
    float fastest = 0.0f, previous = hero->Position[1];
    for (int i = 0; i < 1000 && hero->actionCount != 0; ++i) {
        Frame();
        fastest = std::min(fastest, hero->Position[1] - previous);
        previous = hero->Position[1];
    }
    EXPECT_EQ(hero->actionCount, 0u);
    EXPECT_FLOAT_EQ(fastest, -50.0f);
    EXPECT_NEAR(hero->Position[1], 0.0f, 1e-4f);
}

// contact is set and the fall starts 50 above the ground. With tickA at 0.03 the first frame sends
// nothing, and with tickA at 0 the next frame sends 128.
TEST_F(Moves, AStuckFallSendsOneHundredTwentyEightOnTheTick) {
    moves.Add("FallDown", 3);
    hero->Position[1] = 50.0f;
    hero->contact = 1;
    Push(&NztEntity::ActFallDown);
    FrameAccumulators.tickA = 0.03f;
    Frame();
    EXPECT_TRUE(CodesTo(hero).empty());
    FrameAccumulators.tickA = 0.0f;
    Frame();
    EXPECT_EQ(CodesTo(hero), std::vector<uint32_t>{128});
}

// The jump starts in the slot-46 animation with an upward speed of 3. It must rise above 20, pass
// through the three "JumpWalk" parts in order, and land at height 0.
TEST_F(Moves, AJumpRisesFallsAndLandsThroughItsThreeAnimations) {
    moves.Add("JumpWalk01", 3, true);
    moves.Add("JumpWalk02", 4);
    moves.Add("JumpWalk03", 3);
    // Slot 46 is set here, and the test expects jumpSlot to end up holding the same value.
    hero->SetAnimIndex(46, 0, 0xFFFFFFFFu, 0);
    hero->verticalVelocity = 3.0f;
    Push(&NztEntity::ActJump);
    float highest = 0.0f;
    std::vector<std::string> seen;
    handle = EventObjectHandle(hero);
    for (int i = 0; i < 500 && hero->actionCount != 0; ++i) {
        Frame();
        highest = std::max(highest, hero->Position[1]);
        // There is no negative-slot guard here, so the test relies on every frame showing one of
        // the added animations.
        const std::string name = AnimNameTable[hero->SlotOf(hero->currentAnim)];
        if (seen.empty() || seen.back() != name) seen.push_back(name);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"JumpWalk01", "JumpWalk02", "JumpWalk03"}));
    EXPECT_EQ(hero->jumpSlot, 46u);
    EXPECT_GT(highest, 20.0f);
    EXPECT_NEAR(hero->Position[1], 0.0f, 1e-4f);
    EXPECT_EQ(hero->actionCount, 0u);
    EXPECT_EQ(hero->airborne, 0u);
}

// The first frame of the move turns animStateMachine off. When the stack empties, it is back at 1.
TEST_F(Moves, ThePlayersControlIsOffWhileAMoveRuns) {
    PlayerEntity = hero;
    hero->inputDriven = 1;
    hero->animStateMachine = 1;
    hero->Position[1] = 10.0f;
    Push(&NztEntity::ActFall);
    Frame();
    EXPECT_EQ(hero->animStateMachine, 0u);
    RunMove();
    EXPECT_EQ(hero->animStateMachine, 1u);
}

// A move dropped by a reset before its end (an effect animation, an event) gives the player the
// buttons back as its own end would; on the ground nothing pushes a new move that could.
TEST_F(Moves, AResetMidMoveGivesThePlayerTheButtonsBack) {
    // The long landing animations, 20 frames each, keep the move running at the point where each
    // case resets it.
    moves.Add("JumpWalk01", 3, true);
    moves.Add("JumpWalk02", 3);
    moves.Add("JumpWalk03", 20);
    moves.Add("FallDown", 3);
    moves.Add("RoundForward", 20);
    moves.Add("DiveStart", 3)->DiveStartFlag = 1;
    moves.Add("DiveFastDown", 3);
    moves.Add("DiveEndFloor", 20);
    // rider is the player in the riding case and the character that is reset in the reset-other
    // case.
    NztEntity* rider = CreateEntity(nullptr);
    rider->registered = 1;
    struct Case {
        const char* what;
        void (NztEntity::*move)();
        const char* start;  // the animation the move starts in (none: the move sets its own)
        float height;
        const char* resetIn;
        bool riding;      // the player rides the character that moves
        bool buttonsOff;  // the player's buttons were taken away meanwhile (an event)
        bool resetOther;  // another character is reset instead
        uint32_t after;
    } cases[] = {
        {"a jump in its landing", &NztEntity::ActJump, "JumpWalk01", 0.0f, "JumpWalk03", false, false, false, 1},
        {"a fall rolling out", &NztEntity::ActFallDown, nullptr, 40.0f, "RoundForward", false, false, false, 1},
        {"a dive in its landing", &NztEntity::ActDive, "DiveStart", 40.0f, "DiveEndFloor", false, false, false, 1},
        {"the mount's jump", &NztEntity::ActJump, "JumpWalk01", 0.0f, "JumpWalk03", true, false, false, 1},
        {"buttons taken away by an event", &NztEntity::ActJump, "JumpWalk01", 0.0f, "JumpWalk03", false, true, false, 0},
        {"another character's reset", &NztEntity::ActJump, "JumpWalk01", 0.0f, "JumpWalk03", false, false, true, 0},
    };
    // Each case resets the hero's stack first, so a move left over from an earlier case cannot
    // run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NztEntity* player = c.riding ? rider : hero;
        PlayerEntity = player;
        player->inputDriven = 1;
        player->animStateMachine = 1;
        hero->riddenEntity = nullptr;
        // In the riding case the player is rider, which rides hero, so the buttons belong to a
        // character other than the one that moves.
        rider->riddenEntity = c.riding ? hero : nullptr;
        hero->ResetActions();
        hero->currentAnim = nullptr;
        if (c.start != nullptr) hero->SetAnimIndex(FindAnimSlot(c.start), 0, 0xFFFFFFFFu, 0);
        hero->Position[1] = c.height;
        hero->verticalVelocity = 3.0f;
        Push(c.move);
        const NztAnim* resetIn = hero->GetAnimByName(c.resetIn);
        // Frames run until the move reaches its resetIn animation. The ASSERTs then confirm the
        // move is still the only action and the buttons are off.
        for (int i = 0; i < 500 && hero->actionCount != 0 && hero->currentAnim != resetIn; ++i) Frame();
        ASSERT_EQ(hero->currentAnim, resetIn);
        ASSERT_EQ(hero->actionCount, 1u);
        ASSERT_EQ(player->animStateMachine, 0u) << "the move holds the buttons off";
        if (c.buttonsOff) player->inputDriven = 0;
        (c.resetOther ? rider : hero)->ResetActions();
        // The buttons come back only when the moving character itself is reset and the player
        // still has inputDriven set.
        EXPECT_EQ(player->animStateMachine, c.after);
    }
    // The riding link and the player pointer are cleared, so nothing after this test sees them.
    rider->riddenEntity = nullptr;
    PlayerEntity = nullptr;
}

// With a ledge at 20 and a speed of 3, the hero snaps to the ledge, stays hanging and airborne,
// and 59 is sent. With a ledge at 200 and a speed of 2, it drops back to the ground and 57 is
// sent.
TEST_F(Moves, AClimbingJumpTakesTheLedgeOrFallsBack) {
    moves.Add("ClimbJumpUp01", 3);
    moves.Add("ClimbJumpUp02", 40);
    moves.Add("JumpHandUpBig03b", 3);
    struct Case {
        const char* what;
        float ledge;
        float speed;
        bool holds;
        std::vector<uint32_t> events;
    } cases[] = {
        {"the ledge within reach", 20.0f, 3.0f, true, {59}},
        {"a ledge too high", 200.0f, 2.0f, false, {57}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sent().clear();
        // currentAnim is cleared before SetAnimIndex, so each case starts "ClimbJumpUp01" from the
        // start.
        hero->currentAnim = nullptr;
        hero->SetAnimIndex(FindAnimSlot("ClimbJumpUp01"), 0, 0xFFFFFFFFu, 0);
        hero->Position[1] = 0.0f;
        hero->actionState = 1;  // hanging
        hero->actionIdle = 1;
        hero->ledgeHeight = c.ledge;
        hero->verticalVelocity = c.speed;
        Push(&NztEntity::ActClimbJumpUp);
        // The animations seen are not checked here, only the end state and the codes sent.
        const std::vector<std::string> seen = RunMove();
        EXPECT_EQ(hero->actionCount, 0u);
        EXPECT_EQ(CodesTo(hero), c.events);
        if (c.holds) {
            EXPECT_FLOAT_EQ(hero->Position[1], 20.0f) << "the hand snaps to the ledge";
            EXPECT_EQ(hero->actionState, 1u);
            EXPECT_EQ(hero->airborne, 1u);
        } else {
            EXPECT_NEAR(hero->Position[1], 0.0f, 1e-4f);
            EXPECT_EQ(hero->actionState, 0u);
            EXPECT_EQ(hero->airborne, 0u);
        }
    }
    // Taking a hold while already holding sends no 56; from a free start it does.
    Sent().clear();
    hero->currentAnim = nullptr;
    hero->SetAnimIndex(FindAnimSlot("ClimbJumpUp01"), 0, 0xFFFFFFFFu, 0);
    hero->Position[1] = 0.0f;
    // The same reachable ledge, but starting from actionState 0, so 56 must be sent before 59.
    hero->actionState = 0;
    hero->ledgeHeight = 20.0f;
    hero->verticalVelocity = 3.0f;
    Push(&NztEntity::ActClimbJumpUp);
    RunMove();
    EXPECT_EQ(CodesTo(hero), (std::vector<uint32_t>{56, 59}));
}

// After three frames, the length of "ClimbEndUp", the climb has replaced itself with ActJump as
// the only action. The jump is already in "JumpWalk03" with jumpSlot 46, and 57 has been sent.
TEST_F(Moves, ClimbingOverALedgeHandsOverToTheJumpLanding) {
    moves.Add("ClimbEndUp", 3);
    moves.Add("JumpWalk01", 3, true);
    moves.Add("JumpWalk02", 3);
    moves.Add("JumpWalk03", 3);
    hero->SetAnimIndex(FindAnimSlot("ClimbEndUp"), 0, 0xFFFFFFFFu, 0);
    hero->actionState = 1;
    Push(&NztEntity::ActClimbEndUp);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(hero->actionCount, 1u);
    // The slot is compared with a newly made action record for ActJump.
    EXPECT_TRUE(hero->actionSlots[0] == MakeAction(&NztEntity::ActJump));
    EXPECT_EQ(hero->jumpSlot, 46u);
    EXPECT_EQ(hero->SlotOf(hero->currentAnim), FindAnimSlot("JumpWalk03"));
    EXPECT_EQ(CodesTo(hero), std::vector<uint32_t>{57});
    RunMove();
    EXPECT_EQ(hero->actionCount, 0u);
}

// The line runs from the origin to 100 along x. A hero at (40, 5, 25) ends at (40, 5, 0), so only
// z is pulled onto the line.
TEST_F(Moves, KeepingToATrajectoryProjectsOnItsLine) {
    NztTraject* t = CreateTraject();
    t->points.resize(2);
    t->points[0].target = {0.0f, 0.0f, 0.0f};
    t->points[1].target = {100.0f, 0.0f, 0.0f};
    hero->traject = t;
    hero->Position[0] = 40.0f;
    hero->Position[1] = 5.0f;
    hero->Position[2] = 25.0f;
    Push(&NztEntity::ActStayOnTraject);
    Frame();
    Frame();
    EXPECT_NEAR(hero->Position[0], 40.0f, 1e-4f);
    EXPECT_FLOAT_EQ(hero->Position[1], 5.0f);
    EXPECT_NEAR(hero->Position[2], 0.0f, 1e-4f);
    EXPECT_EQ(hero->actionCount, 1u) << "it never ends by itself";
    // The hero's traject pointer is cleared before DeleteAllTrajects, so it never points at a
    // deleted traject.
    hero->traject = nullptr;
    DeleteAllTrajects();
}

// A character removed by the event its move sends: the move stops and nothing is left pointing at it.
TEST_F(Moves, ACharacterRemovedDuringItsMoveIsNotTouchedAgain) {
    // other targets the hero, so the test can check that removing the hero clears that link.
    NztEntity* other = CreateEntity(nullptr);
    other->registered = 1;
    other->SetTarget(hero);
    hero->Position[1] = 30.0f;
    hero->actionState = 1;
    Push(&NztEntity::ActFall);
    ObjectServices.sendEvent = [](NztEventObject* o, uint32_t code, uint32_t, uint32_t, uint32_t) {
        Sent().push_back({o, code});
        if (code == 57) {
            if (auto* e = dynamic_cast<NztEntity*>(o)) {
                e->mesh = nullptr;
                RemoveEntity(e);
            }
        }
        return 1u;
    };
    handle = EventObjectHandle(hero);
    Frame();
    // A single frame is enough for the fall to send 57 and the hero to be removed.
    EXPECT_FALSE(alive());
    EXPECT_EQ(other->target, nullptr);
    // hero is set to null so nothing later in the test or teardown goes through the removed
    // pointer.
    hero = nullptr;
}

// The sample hero with its move animations jumps off a height through its own update: take-off,
// flight and landing, as the update pass runs them.
TEST_F(Moves, TheSampleHeroJumpsThroughItsUpdate) {
    // The sample move files are written into temp.path() before "Hero1001" is looked up.
    UseSampleData();
    for (const auto& [name, bytes] : datakit::SampleMoveFiles())
        ASSERT_TRUE(datakit::WriteModelFile(temp.path() + name, bytes));
    NztEntity* sample = GetEntityType("Hero1001");
    ASSERT_NE(sample, nullptr);
    sample->Position[0] = 3.0f;
    sample->Position[1] = 30.0f;
    sample->Position[2] = 4.0f;
    sample->registered = 1;
    ASSERT_NE(sample->GetAnimByName("JumpWalk01"), nullptr);
    sample->SetAnimIndex(FindAnimSlot("JumpWalk01"), 0, 0xFFFFFFFFu, 0);
    std::vector<std::string> seen;
    bool jumped = false;
    // Each pass runs SelectAction, the top action and then Update, in that order. Names come from
    // requestedAnim rather than currentAnim.
    for (int i = 0; i < 600; ++i) {
        sample->SelectAction();
        if (sample->actionCount != 0) (sample->*sample->actionSlots[sample->actionCount - 1].callback)();
        sample->Update();
        const int32_t slot = sample->SlotOf(sample->requestedAnim);
        const std::string name = slot >= 0 ? AnimNameTable[slot] : "";
        if (seen.empty() || seen.back() != name) seen.push_back(name);
        // jumped becomes true once a move is pushed, and the loop ends at the first frame after
        // that when the stack is empty again.
        jumped = jumped || sample->actionCount != 0;
        if (jumped && sample->actionCount == 0) break;
    }
    EXPECT_TRUE(jumped);
    EXPECT_EQ(sample->actionCount, 0u);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "JumpWalk02"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "JumpWalk03"), seen.end());
    // The landing is allowed within 0.5 of the ground, since here the update pass moves the hero.
    EXPECT_NEAR(sample->Position[1], 0.0f, 0.5f);
}

}  // namespace
