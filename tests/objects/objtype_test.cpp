/*
 * Tests the object layer's global tables and lists: type and animation-name tables, the growable
 * instance lists, the animation, mesh and light stores, character life and events, scene-object
 * broadcasts, and loading of sample models from disk. Every test shares global state, so the
 * ObjectTypes fixture empties all tables and lists both before and after each test, and it swaps
 * in RecordEvent as the event sender so tests can check exactly which events went to which object.
 * SampleTypes adds a temporary data folder holding the sample model files, which the loading tests
 * read through the type getters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "character/entity.h"
#include "collision/collide.h"
#include "core/paths.h"
#include "datakit/mesh.h"
#include "effects/dynobject.h"
#include "effects/light.h"
#include "effects/sfx.h"
#include "effects/trail.h"
#include "model/mesh.h"
#include "model/temp_folder.h"
#include "net/netclient.h"
#include "objects/base3d.h"
#include "objects/objecthooks.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "world/objectlinks.h"
#include "world/scnobject.h"

namespace {

// Each (object, code) pair in the order sent; tests compare the whole sequence, so they clear it
// between phases.
std::vector<std::pair<const NztEventObject*, uint32_t>> gSent;

// Matches the sendEvent hook's signature, ignores the last three arguments, and reports every
// event as handled by returning 1.
uint32_t RecordEvent(NztEventObject* object, uint32_t code, uint32_t, uint32_t, uint32_t) {
    gSent.emplace_back(object, code);
    return 1;
}

// Every table and list empty before and after each test; events recorded, each answering 1.
class ObjectTypes : public ::testing::Test {
protected:
    // Clear comes first so a test never sees a previous test's leftovers; the hook is installed
    // last, after Clear's ResetObjectHooks call.
    void SetUp() override {
        Clear();
        ResetAnimDefaults();
        ObjectServices.sendEvent = RecordEvent;
    }
    void TearDown() override { Clear(); }
    // Clears the player pointer, then the instance lists, then the meshes, animations and type
    // tables they used, then the registries and hooks; gSent is emptied last, so any events raised
    // during this sweep are dropped.
    static void Clear() {
        PlayerEntity = nullptr;
        RemoveAllEntities();
        RemoveAllScnObjects();
        DeleteAllCollideObjects();
        DeleteAllDynObjects();
        DeleteAllLights();
        // The effects and trails a character type's parts made.
        RemoveAllSfx();
        RemoveAllTrails();
        DeleteAllMeshData();
        DeleteAllAnims();
        FreeTypeTables();
        // A test may unmark an object by hand; the registries start empty again either way.
        FreeObjectLists();
        ClearObjectLists();
        ResetObjectHooks();
        gSent.clear();
    }

    // Builds an entity with no mesh at x on the X axis. It is marked registered because the
    // finders and broadcasts only look at registered entities, and SetMaxLife also fills life to
    // that maximum.
    static NztEntity* Entity(float x, float life = 10.0f) {
        NztEntity* e = CreateEntity(nullptr);
        e->Position[0] = x;
        e->registered = 1;
        e->SetMaxLife(life);
        return e;
    }
};

// The makedata sample models in a data folder of the test's own.
class SampleTypes : public ObjectTypes {
protected:
    // An ASSERT failure here aborts the test before any loading. Each sample name is appended to
    // the folder path, so names carry their own subfolders, and the data folder is set only after
    // every file is written.
    void SetUp() override {
        ObjectTypes::SetUp();
        ASSERT_FALSE(temp.path().empty());
        for (const auto& [name, bytes] : datakit::SampleModelFiles())
            ASSERT_TRUE(datakit::WriteModelFile(temp.path() + name, bytes));
        ASSERT_TRUE(SetDataFolder(temp.path().c_str()));
    }
    TempFolder temp;
};

// Slot names must be unique, and the lookup ignores case: "movewalk" finds slot 12 just as
// "MoveWalk" does.
TEST_F(ObjectTypes, SlotNamesAndDefaults) {
    std::set<std::string> unique(AnimNameTable, AnimNameTable + AnimNameCount);
    EXPECT_EQ(unique.size(), AnimNameCount);
    struct Case {
        const char* name;
        int32_t slot;
        AnimDefaultFlags flags;  // jump start, dive start, idle, loop
    };
    // Each case pairs a name with its slot and that slot's default flags; for example "JumpStatic"
    // is slot 44, flagged only as a jump start.
    for (const Case& c : {Case{"MoveStatic01", 0, {0, 0, 1, 1}}, Case{"MoveWalk", 12, {0, 0, 0, 1}},
                          Case{"movewalk", 12, {0, 0, 0, 1}}, Case{"JumpStatic", 44, {1, 0, 0, 0}},
                          Case{"DiveAngleStartSprint", 43, {0, 1, 0, 0}}, Case{"FightStatic", 84, {0, 0, 1, 1}},
                          Case{"JumpHandUpBig03b", 78, {0, 0, 0, 0}}, Case{"DeltaMoveForward", 185, {0, 0, 0, 1}},
                          Case{"ClimbTurnRightOut", 235, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(FindAnimSlot(c.name), c.slot);
        const AnimDefaultFlags& d = AnimDefaults[c.slot];
        EXPECT_EQ(d.JumpStartFlag, c.flags.JumpStartFlag);
        EXPECT_EQ(d.DiveStartFlag, c.flags.DiveStartFlag);
        EXPECT_EQ(d.IdleFlag, c.flags.IdleFlag);
        EXPECT_EQ(d.LoopFlag, c.flags.LoopFlag);
    }
    EXPECT_EQ(FindAnimSlot("NoSuchSlot"), -1);
    // Totals each flag over the whole defaults table, pinning how many slots carry it: 9 jump
    // starts, 5 dive starts, 2 idles and 26 loops.
    uint32_t sums[4] = {};
    for (const AnimDefaultFlags& d : AnimDefaults) {
        sums[0] += d.JumpStartFlag;
        sums[1] += d.DiveStartFlag;
        sums[2] += d.IdleFlag;
        sums[3] += d.LoopFlag;
    }
    // Every name of the default lists names a slot.
    EXPECT_EQ(sums[0], 9u);
    EXPECT_EQ(sums[1], 5u);
    EXPECT_EQ(sums[2], 2u);
    EXPECT_EQ(sums[3], 26u);
}

// A type is keyed by name and number together: "NZT" 1 and "NZT" 2 are separate entries, and so is
// "nzt" 1. Adding 250 more types and 120 more animation names forces both tables to grow, and the
// lookups afterwards show that earlier indices still find the same entries.
TEST_F(ObjectTypes, TypesAreKeyedByNameAndNumberAndSurviveGrowth) {
    const uint32_t nzt = GetObjectTypeIndex("NZT", 1);
    EXPECT_EQ(GetObjectTypeIndex("NZT", 2), nzt + 1);
    EXPECT_EQ(GetObjectTypeIndex("nzt", 1), nzt + 2);  // checksums tell case apart
    char name[16];
    for (uint32_t i = 0; i < 250; ++i) {
        std::snprintf(name, sizeof name, "T%u", i);
        GetObjectTypeIndex(name, i);
    }
    EXPECT_EQ(GetObjectTypeIndex("NZT", 1), nzt);
    EXPECT_STREQ(ObjectTypeTable[nzt].Name, "NZT");
    EXPECT_EQ(ObjectTypeTable[nzt + 1].Number, 2u);
    // Entry 100 is one of the generated T types; registering a type loads no mesh.
    EXPECT_EQ(ObjectTypeTable[100].Mesh, nullptr);

    const uint32_t walk = GetAnimNameIndex("Walk");
    for (uint32_t i = 0; i < 120; ++i) {
        std::snprintf(name, sizeof name, "A%u", i);
        GetAnimNameIndex(name);
    }
    EXPECT_EQ(GetAnimNameIndex("Walk"), walk);
    FreeTypeTables();
    EXPECT_EQ(ObjectTypeCount, 0u);
    EXPECT_EQ(AnimNameRecordCount, 0u);
    EXPECT_EQ(ObjectTypeTable, nullptr);
}

// Instance lists grow ten slots at a time and shrink only when the remove call asks for it.
TEST_F(ObjectTypes, ListsGrowByTenAndShrinkOnlyWhenAsked) {
    std::vector<NztScnObject*> made;
    for (int i = 0; i < 31; ++i) made.push_back(CreateScnObject(nullptr));
    EXPECT_EQ(ScnObjectCapacity, 40u);  // full at 10, 20, 30
    while (ScnObjectCount > 11) RemoveScnObjectAt(ScnObjectCount - 1, false);
    EXPECT_EQ(ScnObjectCapacity, 40u);
    RemoveScnObjectAt(0, true);  // count 10, capacity 40 > 30
    EXPECT_EQ(ScnObjectCount, 10u);
    EXPECT_EQ(ScnObjectCapacity, 20u);
    // Removing index 0 shifts every later entry down one place and keeps their order, so made[10]
    // ends up at index 9.
    EXPECT_EQ(ScnObjectList[0], made[1]);  // the tail moved down
    EXPECT_EQ(IndexOfScnObject(made[0]), -1);
    EXPECT_EQ(IndexOfScnObject(made[10]), 9);
    RemoveScnObject(made[5]);
    EXPECT_EQ(ScnObjectCount, 9u);
    EXPECT_EQ(ScnObjectCapacity, 20u);  // 20 is not above 9 + 20
}

// For each case, first records the capacity that plain creation reaches, then checks that
// reserving the coming count gives that same capacity and that creating the objects afterwards
// never moves the list. For example, 5 existing plus 6 coming is 11 objects, which gives capacity
// 20 either way; reserving 0 on top of 13 leaves 20 as well.
TEST_F(ObjectTypes, RoomMadeForObjectsToComeIsTheRoomTheirCreationWouldMake) {
    struct Case {
        int already, coming;
    };
    const Case cases[] = {{0, 1}, {0, 10}, {0, 31}, {5, 5}, {5, 6}, {10, 20}, {13, 0}};
    for (const Case& c : cases) {
        uint32_t grown = 0;
        for (const bool reserved : {false, true}) {
            RemoveAllScnObjects();
            for (int i = 0; i < c.already; ++i) CreateScnObject(nullptr);
            if (reserved) ReserveScnObjects(static_cast<uint32_t>(c.coming));
            NztScnObject** const list = ScnObjectList;
            for (int i = 0; i < c.coming; ++i) CreateScnObject(nullptr);
            if (!reserved) {
                grown = ScnObjectCapacity;
                continue;
            }
            EXPECT_EQ(ScnObjectCapacity, grown) << c.already << " and " << c.coming;
            EXPECT_EQ(ScnObjectList, list) << c.already << " and " << c.coming;  // not copied again
        }
    }
}

// The library deletes only animations and meshes it created itself; it ignores foreign pointers
// and a repeated delete, and its counts move only for its own objects.
TEST_F(ObjectTypes, AnimationLibraryFreesOnlyWhatItOwns) {
    NztAnim* owned = CreateAnim();
    NztAnim outside;
    DeleteAnim(&outside);  // not the library's: left alone
    EXPECT_EQ(AnimCount, 1u);
    DeleteAnim(owned);
    DeleteAnim(owned);  // a second delete of a shared slot animation does nothing
    EXPECT_EQ(AnimCount, 0u);

    NztMesh* mesh = CreateMeshData();
    NztMesh stranger;
    ReleaseMeshData(&stranger);
    EXPECT_EQ(MeshCount, 1u);
    ReleaseMeshData(mesh);
    EXPECT_EQ(MeshCount, 0u);
}

// Deleting the selected light at the end of the list moves the selection back to 1. Index 7 is out
// of range and removes nothing. Deleting the last two lights leaves the selection at 0.
TEST_F(ObjectTypes, DeletingALightKeepsTheSelectionInTheList) {
    for (int i = 0; i < 3; ++i) CreateLight(1);
    EXPECT_EQ(LightList[0]->LightKind, 1u);
    SelectedLightIndex = 2;
    DeleteLightAt(2);
    EXPECT_EQ(SelectedLightIndex, 1);
    DeleteLightAt(7);
    EXPECT_EQ(LightCount, 2u);
    DeleteLightAt(0);
    DeleteLightAt(0);
    EXPECT_EQ(SelectedLightIndex, 0);
    EXPECT_EQ(LightCount, 0u);
}

// Handing the player role to another character first sends StopsBeingPlayer to the old one and
// then BecomesPlayer to the new one. It also clears the old character's inputDriven and
// animStateMachine flags.
TEST_F(ObjectTypes, PlayerHandOverRaisesTheTwoEvents) {
    NztEntity* first = Entity(0);
    NztEntity* second = Entity(5);
    SetPlayerEntity(first);
    first->inputDriven = first->animStateMachine = 1;
    SetPlayerEntity(second);
    EXPECT_EQ(PlayerEntity, second);
    EXPECT_EQ(first->inputDriven, 0u);
    EXPECT_EQ(first->animStateMachine, 0u);
    const std::vector<std::pair<const NztEventObject*, uint32_t>> expected = {
        {first, EventBecomesPlayer}, {first, EventStopsBeingPlayer}, {second, EventBecomesPlayer}};
    EXPECT_EQ(gSent, expected);

    // Removing the player's character leaves no dangling player pointer.
    RemoveEntity(second);
    EXPECT_EQ(PlayerEntity, nullptr);
    EXPECT_EQ(EntityCount, 1u);
}

// RemoveNonPlayerEntities keeps the player and any entity with a network record, in their original
// order, and drops the rest.
TEST_F(ObjectTypes, RemovingNonPlayersKeepsThePlayerAndRemotePlayers) {
    NztEntity* player = Entity(0);
    Entity(1);
    NztEntity* remote = Entity(2);
    RemotePlayerRecord record;
    // Without this hook, removal would not release the record, and the detached check below would
    // have nothing to count.
    ReleaseNetworkRecord = DetachNetworkRecord;  // as the network client does when it binds one
    remote->networkRecord = &record;
    Entity(3);
    SetPlayerEntity(player);
    RemoveNonPlayerEntities();
    ASSERT_EQ(EntityCount, 2u);
    EXPECT_EQ(EntityList[0], player);
    EXPECT_EQ(EntityList[1], remote);
    // Must run inside the test body: record is a local that is destroyed before TearDown, so
    // remote must no longer point at it by then.
    RemoveAllEntities();
    EXPECT_EQ(record.detached, 1);
}

// Life is clamped to the range 0 to maxLife, and invMaxLife holds 1 / maxLife.
TEST_F(ObjectTypes, LifeStaysWithinItsBounds) {
    NztEntity* e = Entity(0, 100.0f);
    EXPECT_FLOAT_EQ(e->life, 100.0f);
    EXPECT_FLOAT_EQ(e->invMaxLife, 0.01f);
    struct Case {
        float add;
        float life;
    };
    // Starting from 100 with a maximum of 100: -30 gives 70; +50 gives 100, not 120; -250 gives 0;
    // +5 gives 5.
    for (const Case& c : {Case{-30, 70}, Case{50, 100}, Case{-250, 0}, Case{5, 5}}) {
        e->AddLife(c.add);
        EXPECT_FLOAT_EQ(e->life, c.life) << c.add;
    }
    e->SetLife(1000.0f);
    EXPECT_FLOAT_EQ(e->life, 100.0f);
    // A negative maximum becomes 0, which drags life down to 0 and makes invMaxLife 0 instead of
    // dividing by zero.
    e->SetMaxLife(-4.0f);
    EXPECT_FLOAT_EQ(e->maxLife, 0.0f);
    EXPECT_FLOAT_EQ(e->life, 0.0f);
    EXPECT_FLOAT_EQ(e->invMaxLife, 0.0f);
}

// The change is scaled by 1 - d² / 100. The centre gets the full -8 and ends at 2. At d² = 50 it
// gets half, -4, and ends at 6. At d² = 100 the scale is 0, so that entity is unchanged and gets
// no event, which is why only two events are sent.
TEST_F(ObjectTypes, RadialLifeChangeFallsOffWithSquaredDistance) {
    NztEntity* centre = Entity(0);
    NztEntity* half = Entity(std::sqrt(50.0f));  // d^2 = 50 of r^2 = 100
    NztEntity* outside = Entity(10);
    const float point[3] = {0, 0, 0};
    ApplyRadialLifeChange(-8.0f, point, 100.0f);
    EXPECT_FLOAT_EQ(centre->life, 2.0f);
    EXPECT_NEAR(half->life, 6.0f, 1e-4f);
    EXPECT_FLOAT_EQ(outside->life, 10.0f);
    EXPECT_EQ(gSent.size(), 2u);
    for (const auto& sent : gSent) EXPECT_EQ(sent.second, EventLifeChanged);
    gSent.clear();
    // With a radius of zero, no character is changed and no event is sent.
    ApplyRadialLifeChange(-8.0f, point, 0.0f);
    EXPECT_TRUE(gSent.empty());
    EXPECT_FLOAT_EQ(centre->life, 2.0f);
}

// Entity broadcasts go only to registered entities with receivesBroadcasts set, and the call
// returns how many it reached; here that is one of three.
TEST_F(ObjectTypes, BroadcastsReachOnlyTheChosenObjects) {
    NztEntity* listening = Entity(0);
    listening->receivesBroadcasts = 1;
    Entity(1)->receivesBroadcasts = 0;
    NztEntity* unregistered = Entity(2);
    unregistered->receivesBroadcasts = 1;
    unregistered->registered = 0;
    EXPECT_EQ(BroadcastEventToEntities(66), 1u);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].first, listening);

    // Scene objects: only with event records, and only near, carried by or ridden by the player.
    EXPECT_EQ(BroadcastEventToScnObjects(66), 0u);  // no player: nobody
    NztEntity* player = Entity(0);
    SetPlayerEntity(player);
    // Range 100 covers the objects at x 50 but not those at 900. Of the two far objects, only the
    // one whose parent is the player is reached.
    player->SetRange(100.0f);
    auto scn = [](float x, int32_t records) {
        NztScnObject* s = CreateScnObject(nullptr);
        s->Position[0] = x;
        s->registered = 1;
        s->eventRecordCount = records;
        return s;
    };
    NztScnObject* near = scn(50, 1);
    scn(50, 0);
    NztScnObject* carried = scn(900, 1);
    carried->parent = player;
    scn(900, 1);
    gSent.clear();
    EXPECT_EQ(BroadcastEventToScnObjects(67), 2u);
    std::set<const NztEventObject*> reached;
    for (const auto& sent : gSent) reached.insert(sent.first);
    EXPECT_EQ(reached, (std::set<const NztEventObject*>{near, carried}));
    carried->parent = nullptr;

    gSent.clear();
    const float point[3] = {50, 0, 0};
    // Radius events, unlike broadcasts, need no event records. A radius of 1 around x 50 reaches
    // only the two objects there, and the sender is skipped.
    SendRadiusEvent(1.0f, point, near);
    EXPECT_EQ(gSent.size(), 1u);  // the one without records, not the sender
}

// With a at 0 and b at 5, the point at x 4 is 1 from b and 4 from a. When two entities share id 7,
// FindEntityById returns b, the later one in the list.
TEST_F(ObjectTypes, FindersLookFromTheLast) {
    const float point[3] = {4, 0, 0};
    NztEntity* a = Entity(0);
    EXPECT_EQ(FindNearestEntity(point), nullptr);  // fewer than two registered
    NztEntity* b = Entity(5);
    EXPECT_EQ(FindNearestEntity(point), b);
    a->id = 7;
    b->id = 7;
    EXPECT_EQ(FindEntityById(7), b);
    EXPECT_EQ(FindEntityById(8), nullptr);
    EXPECT_EQ(IndexOfEntity(a), 0);
    EXPECT_EQ(IndexOfEntity(nullptr), -1);
}

// A strength of 0 on a fresh object allocates no quad. Other strengths are clamped to the range 0
// to 1, and the quad buffer, once made, is kept and reused; a later -1 sets the strength to 0 but
// does not free it.
TEST_F(ObjectTypes, GroundQuadIsClampedAndMadeOnce) {
    NztScnObject* s = CreateScnObject(nullptr);
    s->SetGroundQuad(0.0f);
    EXPECT_EQ(s->localGroundQuad, nullptr);
    s->SetGroundQuad(3.0f);
    EXPECT_FLOAT_EQ(s->groundQuadStrength, 1.0f);
    ASSERT_NE(s->localGroundQuad, nullptr);
    const float* first = s->localGroundQuad.get();
    s->SetGroundQuad(-1.0f);
    EXPECT_FLOAT_EQ(s->groundQuadStrength, 0.0f);
    s->SetGroundQuad(0.5f);
    EXPECT_EQ(s->localGroundQuad.get(), first);
}

// GetEntityType reads the Hero model, registers type "Hero" with its animation folder, loads slot
// 0 with the idle and loop flags from the defaults table, and starts the entity on that animation.
// No warning may be printed anywhere in the test.
TEST_F(SampleTypes, CharacterTypeLoadsOnceAndReloadsAfterItsLastInstance) {
    ::testing::internal::CaptureStderr();
    NztEntity* hero = GetEntityType("Hero1001");
    ASSERT_NE(hero, nullptr);
    NztMesh* mesh = hero->mesh;
    ASSERT_NE(mesh, nullptr);
    EXPECT_STREQ(mesh->Name, "HERO");
    EXPECT_EQ(mesh->Number, 1u);
    EXPECT_EQ(mesh->HighestLod, 0u);
    const NztObjectType& type = ObjectTypeTable[mesh->TypeIndex];
    EXPECT_STREQ(type.Name, "Hero");
    EXPECT_STREQ(type.AnimFolder, "ANIMS/Hero");
    ASSERT_EQ(mesh->AnimSlots.size(), AnimNameCount);
    NztAnim* idle = mesh->AnimSlots[0];
    ASSERT_NE(idle, nullptr);
    EXPECT_GT(idle->FrameCount, 1u);
    EXPECT_EQ(idle->IdleFlag, 1u);
    EXPECT_EQ(idle->LoopFlag, 1u);
    EXPECT_EQ(hero->currentAnim, idle);
    EXPECT_EQ(mesh->CollisionTriangleCount, 12u);

    // Slots load on demand. A missing file, such as MoveRun here, returns null, leaves its slot
    // empty and sets the slot's flag to 1.
    NztAnim* walk = LoadEntityAnim(FindAnimSlot("MoveWalk"), mesh->TypeIndex);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->LoopFlag, 1u);
    const uint32_t run = FindAnimSlot("MoveRun");
    EXPECT_EQ(LoadEntityAnim(run, mesh->TypeIndex), nullptr);
    EXPECT_EQ(mesh->AnimSlots[run], nullptr);
    EXPECT_EQ(mesh->AnimSlotFlags[run], 1u);
    const uint32_t anims = AnimCount;

    // The lowercase name reaches the same mesh. Instances of a type are numbered from 0, and a
    // second instance loads no new animations.
    NztEntity* second = GetEntityType("hero1001");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->mesh, mesh);
    EXPECT_EQ(hero->typeInstance, 0u);
    EXPECT_EQ(second->typeInstance, 1u);
    EXPECT_EQ(AnimCount, anims);
    EXPECT_EQ(MeshCount, 1u);

    // The mesh outlives its first instance. Only removing the last one frees the mesh and its
    // animations and clears the type's Mesh. A later lookup reloads into the same type entry
    // instead of adding a new one.
    RemoveEntity(hero);
    EXPECT_EQ(MeshCount, 1u);
    RemoveEntity(second);
    EXPECT_EQ(MeshCount, 0u);  // the last instance gave the mesh back, with its slot animations
    EXPECT_EQ(AnimCount, 0u);
    EXPECT_EQ(ObjectTypeTable[0].Mesh, nullptr);
    NztEntity* again = GetEntityType("Hero1001");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ObjectTypeCount, 1u);
    EXPECT_EQ(MeshCount, 1u);
    EXPECT_NE(again->mesh->AnimSlots[0], nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A character without a file still gets a one-vertex mesh and a one-frame, one-bone pose in slot
// 0, with that slot's flag set.
TEST_F(SampleTypes, MissingCharacterGetsAnEmptyMeshAndAnIdentityPose) {
    NztEntity* nobody = GetEntityType("Nobody1001");
    ASSERT_NE(nobody, nullptr);
    EXPECT_EQ(nobody->mesh->VertexCount, 1u);
    NztAnim* pose = nobody->mesh->AnimSlots[0];
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->FrameCount, 1u);
    EXPECT_EQ(pose->BoneCount, 1u);
    EXPECT_EQ(nobody->mesh->AnimSlotFlags[0], 1u);
    // Names that are empty, that lack the trailing number, or that contain path separators return
    // null.
    for (const char* bad : {"", "NZT", "../../Hero1001", "/Hero1001", "\\x1001"})
        EXPECT_EQ(GetEntityType(bad), nullptr) << bad;
}

TEST_F(SampleTypes, SceneAndDynamicObjectTypes) {
    struct Case {
        const char* type;
        uint32_t highestLod;
    };
    // Each type is looked up twice, so the list holds two Ground, two Tree and two Crate objects
    // in that order; index 3 is the second tree.
    for (const Case& c : {Case{"Ground1001", 0}, Case{"Tree1001", 1}, Case{"Crate1001", 0}}) {
        SCOPED_TRACE(c.type);
        NztScnObject* s = GetScnObjectType(c.type);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->mesh->HighestLod, c.highestLod);
        EXPECT_GT(s->mesh->CollisionTriangleCount, 0u);
        EXPECT_EQ(GetScnObjectType(c.type)->mesh, s->mesh);
    }
    // The lowercase model name still matches, and the later of the two trees is the one found.
    EXPECT_EQ(FindScnObjectByModel("tree", 1), ScnObjectList[3]);
    const uint32_t meshes = MeshCount;
    EXPECT_EQ(GetScnObjectType("Missing1001"), nullptr);
    EXPECT_EQ(MeshCount, meshes);

    NztDynObject* barrel = LoadObjectFile(GetObjectTypeIndex("Barrel", 0));
    ASSERT_NE(barrel, nullptr);
    // For the barrel, the collision radius comes from the model's box.
    EXPECT_FLOAT_EQ(barrel->body.radius, 6.0f);  // half the height of an 8 x 12 x 8 box
    ::testing::internal::CaptureStderr();
    // Stderr is captured only to keep the missing file's output out of the test log.
    NztDynObject* ghost = LoadObjectFile(GetObjectTypeIndex("Ghost", 0));
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(ghost, nullptr);
    // A dynamic object with no file gets a one-vertex mesh with no materials, named after its
    // type.
    EXPECT_EQ(ghost->mesh->VertexCount, 1u);
    EXPECT_EQ(ghost->mesh->MaterialCount, 0u);
    EXPECT_STREQ(ghost->mesh->Name, "Ghost");
    // Removing the barrel shifts the ghost down to index 0.
    DeleteDynObjectAt(0, true);
    EXPECT_EQ(DynObjectList[0], ghost);

    // A preview stands outside the world: in no instance list and no registry, so that no pass,
    // scene load or shutdown sweep reaches it; its owner frees it and its mesh.
    const uint32_t scnObjects = ScnObjectCount;
    const int32_t registered = ObjectRegistry.count;
    NztScnObject* preview = CreateScnObjectFromFile("Crate1001");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->mesh->TypeIndex, NoObjectType);
    EXPECT_EQ(ScnObjectCount, scnObjects);
    EXPECT_EQ(IndexOfScnObject(preview), -1);
    EXPECT_EQ(preview->registered, 0);
    EXPECT_EQ(ObjectRegistry.count, registered);
    const uint32_t before = MeshCount;
    // Freeing the preview also frees its own mesh, so the mesh count drops by exactly one.
    DeleteCollideObject(preview);
    EXPECT_EQ(MeshCount, before - 1);
    EXPECT_EQ(CreateScnObjectFromFile("Missing1001"), nullptr);
    EXPECT_EQ(MeshCount, before - 1);
}

TEST_F(SampleTypes, AnimationsLoadedByNameAreShared) {
    // Loading the same path twice returns the same animation, counts two users on its name record
    // and creates only one animation. Empty and unknown paths return null and add nothing.
    NztAnim* walk = LoadAnimFile("ENTITIES/ANIMS/Hero/HeroMoveWalk");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(LoadAnimFile("ENTITIES/ANIMS/Hero/HeroMoveWalk"), walk);
    ASSERT_GE(walk->NameIndex, 0);
    EXPECT_EQ(AnimNameRecords[walk->NameIndex].UserCount, 2u);
    EXPECT_EQ(AnimCount, 1u);
    EXPECT_EQ(LoadAnimFile(""), nullptr);
    EXPECT_EQ(LoadAnimFile("Nothing"), nullptr);
    EXPECT_EQ(AnimCount, 1u);
}

// Only attach points whose names begin with '@' become lights, even a name as short as "@L". Each
// such light follows the entity at that attach point's index, so "Hand" at index 0 is skipped and
// the lights follow points 1 and 2.
TEST_F(ObjectTypes, LightAttachPointsBecomeLights) {
    NztMesh* mesh = CreateMeshData();
    mesh->Lods[0].AttachPoints.resize(3);
    std::strcpy(mesh->Lods[0].AttachPoints[0].Name, "Hand");
    std::strcpy(mesh->Lods[0].AttachPoints[1].Name, "@Lamp");
    std::strcpy(mesh->Lods[0].AttachPoints[2].Name, "@L");
    mesh->AttachPoints = mesh->Lods[0].AttachPoints.data();
    mesh->AttachCount = 3;
    NztEntity* e = CreateEntity(mesh);
    e->SetupParts();
    ASSERT_EQ(LightCount, 2u);
    EXPECT_EQ(LightList[0]->followedObject, e);
    EXPECT_EQ(LightList[0]->followedPoint, 1);
    EXPECT_EQ(LightList[1]->followedPoint, 2);
    EXPECT_FLOAT_EQ(LightList[0]->GetRange(), 10.0f);  // kept squared in the range word
    RemoveEntity(e);
}

// Levels of detail are read as 1001, 2001, 3001 and so on. The chain stops at the first missing
// file, so three files give HighestLod 2, and the type name is taken without the number.
TEST_F(SampleTypes, CharacterLevelsOfDetailStopAtTheFirstMissingFile) {
    for (const char* name : {"NZT1001", "NZT2001", "NZT3001", "NZT5001"})
        ASSERT_TRUE(datakit::WriteModelFile(temp.path() + "OBJECTS/ENTITIES/" + name + ".QVo",
                                            datakit::WriteQvo(datakit::MakeBoxMesh(name, {2, 2, 2}, ""))));
    NztEntity* nzt = GetEntityType("NZT1001");
    ASSERT_NE(nzt, nullptr);
    EXPECT_EQ(nzt->mesh->HighestLod, 2u);  // NZT4001 is missing, so NZT5001 is never read
    EXPECT_STREQ(nzt->mesh->Name, "NZT");
    EXPECT_STREQ(ObjectTypeTable[nzt->mesh->TypeIndex].Name, "NZT");
}

// A clone shares its source's mesh, copies the position, range and ground-quad strength, and
// counts as another instance of the type.
TEST_F(SampleTypes, ClonesShareTheTypeAndCopyThePlacement) {
    NztScnObject* crate = GetScnObjectType("Crate1001");
    ASSERT_NE(crate, nullptr);
    crate->Position[0] = 12.0f;
    crate->SetRange(321.0f);
    crate->SetGroundQuad(0.5f);
    NztScnObject* copy = CloneScnObject(crate);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mesh, crate->mesh);
    EXPECT_FLOAT_EQ(copy->Position[0], 12.0f);
    EXPECT_FLOAT_EQ(copy->GetRange(), 321.0f);
    EXPECT_FLOAT_EQ(copy->groundQuadStrength, 0.5f);
    EXPECT_EQ(ObjectTypeTable[crate->mesh->TypeIndex].InstanceCount, 2u);

    NztEntity* hero = GetEntityType("Hero1001");
    ASSERT_NE(hero, nullptr);
    hero->SetMaxLife(50.0f);
    hero->AddLife(-20.0f);
    // The clone keeps its source's life, 50 - 20 = 30, and becomes instance 1 of the Hero type.
    NztEntity* twin = CloneEntity(hero);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->mesh, hero->mesh);
    EXPECT_FLOAT_EQ(twin->life, 30.0f);
    EXPECT_EQ(twin->typeInstance, 1u);
}

TEST_F(ObjectTypes, ReplacedCharactersHandOverThePlayerAndTheirReferences) {
    NztEntity* old = Entity(3);
    NztEntity* hunter = Entity(0);
    hunter->target = old;
    hunter->riddenEntity = old;
    SetPlayerEntity(old);
    old->SetMaxLife(40.0f);
    old->AddLife(-15.0f);
    NztEntity* replacement = Entity(0);
    // The replacement takes over the player role, the position and the life (40 - 15 = 25). The
    // old character leaves the list, and every target or ridden reference to it is redirected to
    // the replacement.
    CopyEntityState(old, replacement);
    EXPECT_EQ(PlayerEntity, replacement);
    EXPECT_EQ(IndexOfEntity(old), -1);
    EXPECT_EQ(hunter->target, replacement);
    EXPECT_EQ(hunter->riddenEntity, replacement);
    EXPECT_FLOAT_EQ(replacement->Position[0], 3.0f);
    EXPECT_FLOAT_EQ(replacement->life, 25.0f);

    NztScnObject* door = CreateScnObject(nullptr);
    door->Position[1] = 7.0f;
    NztScnObject* newDoor = CreateScnObject(nullptr);
    hunter->target = door;
    // Replacing a scene object removes the old one and copies its position to the new one. A
    // character targeting the old object is cleared rather than redirected to the new one.
    ReplaceScnObject(door, newDoor);
    EXPECT_EQ(ScnObjectCount, 1u);
    EXPECT_FLOAT_EQ(newDoor->Position[1], 7.0f);
    EXPECT_EQ(hunter->target, nullptr);  // a scene object is no target for a character
}

}  // namespace
