// The object registries: registration and removal with their growth and order, and the two pick
// queries. The frame passes that walk them are tests/world/framepass_test.cpp's.
#include "effects/dynobject.h"
#include "objects/registry.h"
#include "world/framepass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "camera/camera.h"
#include "character/entity.h"
#include "core/nztmath.h"
#include "datakit/mesh.h"
#include "effects/light.h"
#include "effects/sfx.h"
#include "effects/sfxdef.h"
#include "effects/thunder.h"
#include "effects/trail.h"
#include "game/frame.h"
#include "model/mesh.h"
#include "net/netclient.h"
#include "objects/base3d.h"
#include "objects/objtype.h"
#include "objects/triggers.h"
#include "render/glrecorder.h"
#include "render/renderstate.h"
#include "render/texture.h"
#include "scene/scene.h"
#include "support/registry_fixture.h"

namespace {

using namespace registrytest;

// ---------------------------------------------------------------------------------------------
// Registration

TEST_F(Registries, RegistrationIsGuardedByTheFlagAndKeepsTheKindListsInStep) {
    RecEntity e("e");
    // A fresh object is accepted with 1 and gets its registered flag set, and that flag alone
    // makes the second call below return 0 without adding a duplicate entry.
    EXPECT_EQ(RegisterEntity(&e), 1u);
    EXPECT_EQ(e.registered, 1);
    EXPECT_EQ(RegisterEntity(&e), 0u);  // twice: nothing changes
    EXPECT_EQ(RegisterScnObject(nullptr), 0u);
    // An entity lands in both the master list and its kind list, so every kind registration also
    // appends to ObjectRegistry.
    EXPECT_EQ(Entries(ObjectRegistry), std::vector<NztBase3D*>{&e});
    EXPECT_EQ(Entries(EntityRegistry), std::vector<NztBase3D*>{&e});

    // Already in the master list: the kind registration stops there.
    RecScn s("s");
    // RegisterObject fills only the master list and sets the flag, so the kind registration that
    // follows is refused and the scene list stays empty.
    EXPECT_EQ(RegisterObject(&s), 1u);
    EXPECT_EQ(RegisterScnObject(&s), 0u);
    EXPECT_EQ(ScnObjectRegistry.count, 0);

    // Removal takes the entity out of both lists and clears its flag; the master list keeps only
    // the scene object.
    EXPECT_EQ(UnregisterEntity(&e), 1u);
    EXPECT_EQ(e.registered, 0);
    EXPECT_EQ(UnregisterEntity(&e), 0u);
    EXPECT_EQ(EntityRegistry.count, 0);
    EXPECT_EQ(Entries(ObjectRegistry), std::vector<NztBase3D*>{&s});

    // Flagged but missing from the list: the flag is cleared all the same, the answer is 0.
    RecDyn stray("stray");
    // The flag is set by hand with no list entry behind it, so removal finds nothing to take out
    // yet still clears the flag.
    stray.registered = 1;
    EXPECT_EQ(UnregisterObject(&stray), 0u);
    EXPECT_EQ(stray.registered, 0);
    EXPECT_EQ(ObjectRegistry.count, 1);

    // Triggers and near lights have their own lists, outside the master list.
    NztEventTrigger trigger;
    RecLight light("light");
    // Triggers and near lights are guarded against double entry like the others, but the master
    // count stays at 1 throughout.
    EXPECT_EQ(RegisterTrigger(&trigger), 1u);
    EXPECT_EQ(RegisterTrigger(&trigger), 0u);
    EXPECT_EQ(ActivateLight(&light), 1u);
    EXPECT_EQ(ActivateLight(&light), 0u);
    EXPECT_EQ(Entries(TriggerRegistry), std::vector<NztBase3D*>{&trigger});
    EXPECT_EQ(Entries(NearLightRegistry), std::vector<NztBase3D*>{&light});
    EXPECT_EQ(ObjectRegistry.count, 1);
    EXPECT_EQ(DeactivateLight(&light), 1u);
    EXPECT_EQ(DeactivateLight(&light), 0u);
    EXPECT_EQ(UnregisterTrigger(&trigger), 1u);
    EXPECT_EQ(NearLightRegistry.count + TriggerRegistry.count, 0);
}

// Each case pairs an object with the list it should reach, and null marks a refused kind. The
// registered flag follows the return value. Every pass removes what it added, so each case starts
// from an empty master list.
TEST_F(Registries, RegistrationByTypeDispatchesOnTheKind) {
    RecCollide collide;
    RecScn scn;
    RecEntity entity;
    RecDyn dyn;
    RecSfx sfx;
    RecTrail trail;
    struct Case {
        NztBase3D* object;
        const ObjectList* list;  // null: refused
    };
    const Case cases[] = {
        {&collide, &CollideObjectRegistry},
        {&scn, &ScnObjectRegistry},
        {&entity, &EntityRegistry},
        {&dyn, &DynObjectRegistry},
        {&sfx, nullptr},
        {&trail, nullptr},
    };
    for (const Case& c : cases) {
        // The kind value tags any failure with the case it came from.
        SCOPED_TRACE(c.object->kind);
        const uint32_t expected = c.list != nullptr ? 1u : 0u;
        EXPECT_EQ(RegisterObjectByType(c.object), expected);
        EXPECT_EQ(c.object->registered, static_cast<int32_t>(expected));
        if (c.list != nullptr) {
            EXPECT_EQ(Entries(*c.list), std::vector<NztBase3D*>{c.object});
        }
        EXPECT_EQ(UnregisterObjectByType(c.object), expected);
        if (c.list != nullptr) {
            EXPECT_EQ(c.list->count, 0);
        }
        EXPECT_EQ(ObjectRegistry.count, 0);
    }
    // A null object is refused before any kind is looked at.
    EXPECT_EQ(RegisterObjectByType(nullptr), 0u);
}

// Entity list: 49 entries leave capacity at 50, and the 50th grows it to 100, so growth happens on
// the append that brings count up to capacity. Master list: 50 entities plus 449 dyns make 499,
// and the next append makes 500 and doubles it to 1000.
TEST_F(Registries, ListsGrowByTheirStepWhenTheCountReachesTheCapacity) {
    EXPECT_EQ(ObjectRegistry.capacity, 500);
    EXPECT_EQ(EntityRegistry.capacity, 50);
    std::vector<std::unique_ptr<NztEntity>> entities;
    for (int i = 0; i < 49; ++i) {
        entities.push_back(std::make_unique<NztEntity>());
        ASSERT_EQ(RegisterEntity(entities.back().get()), 1u);
    }
    EXPECT_EQ(EntityRegistry.capacity, 50);
    entities.push_back(std::make_unique<NztEntity>());
    RegisterEntity(entities.back().get());
    EXPECT_EQ(EntityRegistry.capacity, 100);  // the 50th
    std::vector<std::unique_ptr<NztDynObject>> dyns;
    for (int i = 0; i < 449; ++i) {
        dyns.push_back(std::make_unique<NztDynObject>());
        RegisterDynObject(dyns.back().get());
    }
    EXPECT_EQ(ObjectRegistry.count, 499);
    EXPECT_EQ(ObjectRegistry.capacity, 500);
    NztDynObject last;
    RegisterDynObject(&last);
    EXPECT_EQ(ObjectRegistry.capacity, 1000);  // the 500th
    // Entries survive the growth in their order, and the new slots are empty.
    EXPECT_EQ(ObjectRegistry.objects[0], entities[0].get());
    EXPECT_EQ(ObjectRegistry.objects[499], &last);
    // Slot 500 is past the last entry, so it checks that the grown part of the array starts out
    // null.
    EXPECT_EQ(ObjectRegistry.objects[500], nullptr);
    // Removal never shrinks a list.
    for (auto& d : dyns) UnregisterDynObject(d.get());
    EXPECT_EQ(ObjectRegistry.capacity, 1000);
    EXPECT_EQ(DynObjectRegistry.capacity, 500);
}

// After these two calls the lists have no array, so the first append must allocate one, and the
// scene list comes up at capacity 50.
TEST_F(Registries, AListAppendedToBeforeItsArrayExistsGetsOne) {
    FreeObjectLists();
    ClearObjectLists();
    NztScnObject s;
    EXPECT_EQ(RegisterScnObject(&s), 1u);
    EXPECT_EQ(Entries(ObjectRegistry), std::vector<NztBase3D*>{&s});
    EXPECT_EQ(Entries(ScnObjectRegistry), std::vector<NztBase3D*>{&s});
    EXPECT_EQ(ScnObjectRegistry.capacity, 50);
}

// The middle case leaves {0, 1, 3}, so removal shifts the later entries down one slot instead of
// moving the last entry into the gap. For example, removing index 2 of 4 moves entry 3 to index 2
// and nulls slot 3.
TEST_F(Registries, RemovalClosesTheGapAndNullsTheFreedSlot) {
    struct Case {
        const char* what;
        int removed;
        std::vector<int> left;
    };
    const Case cases[] = {
        {"last", 3, {0, 1, 2}},
        {"first", 0, {1, 2, 3}},
        {"middle", 2, {0, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh objects each pass, all removed at the end, so every case starts with empty lists.
        NztScnObject objects[4];
        for (auto& o : objects) RegisterScnObject(&o);
        EXPECT_EQ(UnregisterScnObject(&objects[c.removed]), 1u);
        for (const ObjectList* list : {&ObjectRegistry, &ScnObjectRegistry}) {
            std::vector<NztBase3D*> expected;
            for (int i : c.left) expected.push_back(&objects[i]);
            EXPECT_EQ(Entries(*list), expected);
            EXPECT_EQ(list->objects[3], nullptr);
        }
        for (int i : c.left) UnregisterScnObject(&objects[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// Picking

// A square of side 20 around the origin of its mesh, facing +z, and a camera on the z axis at
// z = 100 looking down -z: the centre of the 800 x 600 viewport is the point (0, 0) of the axis.
class Picking : public Registries {
protected:
    // The square is written as mesh bytes, then read back through the normal parser. The camera
    // uses an identity matrix, and PlayerEntity starts null so each test chooses its own player.
    void SetUp() override {
        Registries::SetUp();
        datakit::QvoMesh m;
        m.name = "Panel1001";
        m.vertices = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
        m.materials.resize(1);
        m.materials[0].indices = {0, 1, 2, 0, 2, 3};
        const auto bytes = datakit::WriteQvo(m);
        NztFile stream;
        stream.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Setup stops here if parsing fails; bounds are computed only on a parsed mesh.
        ASSERT_EQ(ParseMeshFile(&mesh, &stream, 0, 1, "OBJECTS/Panel1001.QVo"), 1);
        ComputeMeshBounds(&mesh);
        NztRenderState& rs = RenderState;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::copy(identity, identity + 16, rs.cameraMatrix);
        rs.cameraPosition[0] = rs.cameraPosition[1] = 0.0f;
        rs.cameraPosition[2] = 100.0f;
        rs.focalLength = 1600.0f;
        rs.viewportX = rs.viewportY = 0.0f;
        rs.halfViewportWidth = 400.0f;
        rs.halfViewportHeight = 300.0f;
        PlayerEntity = nullptr;
    }
    void TearDown() override {
        FreeMesh(&mesh);
        Registries::TearDown();
    }

    // An object of the square at p, posed, in view and shown, with event records or the hover flag.
    template <typename T>
    void Place(T& object, float x, float y, float z) {
        object.SetMesh(&mesh);
        const float p[3] = {x, y, z};
        object.SetPosition(p);
        object.vertices.resize(4);
        for (int i = 0; i < 4; ++i) object.vertices[i] = mesh.Lods[0].Vertices[i] + Vec3{x, y, z};
        object.visible = 1;
        object.eventRecordCount = 1;
        object.hoverFlag = 1;
    }

    NztMesh mesh;
};

TEST_F(Picking, TheNearestObjectWithEventsUnderThePointWinsWithinThePlayersReach) {
    RecEntity front("front"), player("player");
    RecScn back("back");
    // Pixel (100, 100) is 300 and 200 pixels off centre. At depth 100 with focal length 1600, that
    // is 18.75 and 12.5 units, outside the half side of 10 for both objects.
    Place(front, 0, 0, 0);   // 100 in front of the camera
    Place(back, 0, 0, -50);  // behind it, same type: one shared mesh
    RegisterEntity(&front);
    RegisterScnObject(&back);
    const float playerAt[3] = {0, 0, 100};
    // The player stands at the camera, 100 from the hit point on front. The reach is matched
    // against the squared distance: 100 squared is 10000, so a reach of 10000 passes and 9999
    // fails.
    player.SetPosition(playerAt);

    struct Case {
        const char* what;
        std::function<void()> change;
        bool withPlayer;
        float reach;
        int32_t x, y;
        NztEventObject* expected;
    };
    const Case cases[] = {
        {"no player: nothing, even over a hit", [] {}, false, 0.0f, 400, 300, nullptr},
        {"reach 0 ignores distance", [] {}, true, 0.0f, 400, 300, &front},
        {"hit point exactly at the reach", [] {}, true, 10000.0f, 400, 300, &front},
        {"hit point beyond the reach", [] {}, true, 9999.0f, 400, 300, nullptr},
        {"off both objects", [] {}, true, 0.0f, 100, 100, nullptr},
        {"the nearer one hidden", [&] { front.shown = 0; }, true, 0.0f, 400, 300, &back},
        {"the nearer one out of view", [&] { front.visible = 0; }, true, 0.0f, 400, 300, &back},
        {"the nearer one without events", [&] { front.eventRecordCount = 0; }, true, 0.0f, 400, 300, &back},
        {"neither has events", [&] { front.eventRecordCount = back.eventRecordCount = 0; }, true, 0.0f, 400,
         300, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's change persists, so all three flags are restored before the next one is
        // applied.
        front.shown = back.shown = 1;
        front.visible = back.visible = 1;
        front.eventRecordCount = back.eventRecordCount = 1;
        c.change();
        // The case's player setting is applied, and reach 0 means no distance check.
        PlayerEntity = c.withPlayer ? &player : nullptr;
        player.pickReach = c.reach;
        EXPECT_EQ(PickEntityOnRay(c.x, c.y), c.expected);
    }
}

// The centre ray meets both squares at depth 100, so the pick comes down to the tie rule, and both
// pick queries must agree on it.
TEST_F(Picking, EqualDistancesKeepTheFirstHitOfTheWalk) {
    RecEntity first("first"), second("second"), player("player");
    Place(first, 0, 0, 0);
    Place(second, 2, 0, 0);
    RegisterEntity(&first);
    RegisterEntity(&second);
    PlayerEntity = &player;
    // The walk runs from the last registered: the second is met first and kept.
    EXPECT_EQ(PickEntityOnRay(400, 300), &second);
    EXPECT_EQ(PickEntityOnRayInReach(400, 300), &second);
}

// Hover picking limits by the sum of the player's radius and the object's. The entity uses its own
// radius; the scene object uses its mesh's CoreRadius.
TEST_F(Picking, HoverPickingTakesHoverObjectsWithinThePlayersRadius) {
    RecEntity near("near"), player("player");
    RecScn far("far");
    Place(near, 0, 0, 0);
    Place(far, 0, 0, -50);
    RegisterEntity(&near);
    RegisterScnObject(&far);
    const float playerAt[3] = {0, 0, 30};
    // From z = 30, near is 30 away: 20 + 10 = 30 passes and 20 + 9 fails. Far is 80 away: 20 + 60
    // = 80 passes and 59 fails.
    player.SetPosition(playerAt);
    struct Case {
        const char* what;
        bool withPlayer;
        float playerRadius, entityRadius, typeRadius;
        uint8_t nearHover;
        NztEventObject* expected;
    };
    const Case cases[] = {
        {"no player: no reach limit", false, 0, 0, 0, 1, &near},
        {"a player of radius 0: no reach limit", true, 0, 0, 0, 1, &near},
        {"entity just within the two radii", true, 20, 10, 0, 1, &near},
        {"entity beyond, the scene object within its type radius", true, 20, 9, 60, 1, &far},
        {"both beyond", true, 20, 9, 59, 1, nullptr},
        {"the nearer one does not hover", true, 0, 0, 0, 0, &far},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerEntity = c.withPlayer ? &player : nullptr;
        player.radius = c.playerRadius;
        near.radius = c.entityRadius;
        mesh.CoreRadius = c.typeRadius;
        near.hoverFlag = c.nearHover;
        // With no event records on the nearer object, the hits rest only on the hover flag and the
        // radii.
        near.eventRecordCount = 0;  // events play no part here
        EXPECT_EQ(PickEntityOnRayInReach(400, 300), c.expected);
    }
}

}  // namespace
