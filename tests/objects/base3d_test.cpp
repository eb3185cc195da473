// The world-object class tree and the base object: kinds and bases, construction defaults, the
// default virtual slots, range and size, levels of detail, picking, orientation, mesh binding, the
// animation slots, wind sway, and what a release does to every reference other objects hold.
#include "objects/base3d.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "character/entity.h"
#include "core/nztmath.h"
#include "effects/dynobject.h"
#include "effects/gamelight.h"
#include "effects/light.h"
#include "effects/sfx.h"
#include "effects/sky.h"
#include "effects/thunder.h"
#include "effects/trail.h"
#include "game/frame.h"
#include "model/mesh.h"
#include "net/netclient.h"
#include "objects/objecthooks.h"
#include "objects/objrandom.h"
#include "objects/objtype.h"
#include "objects/triggers.h"
#include "render/glext.h"
#include "render/renderstate.h"
#include "render/texture.h"
#include "support/gl_pixels.h"
#include "support/gl_window.h"
#include "ui/counter.h"
#include "ui/gamemap.h"
#include "ui/gameui.h"
#include "ui/inventory.h"
#include "world/objectlinks.h"

namespace {

// The owning lists of the world, filled by a test; the fake removal services delete from them.
struct WorldLists {
    // Each list owns what it points to: Erase and Clear delete the objects. Publish hands the data
    // pointers and sizes to the engine's globals, so every push_back must be followed by Publish
    // before the engine reads the lists, because a push can move a vector's buffer.
    std::vector<NztSfx*> sfx;
    std::vector<NztTrail*> trails;
    std::vector<NztLight*> lights;
    std::vector<NztDynObject*> dyns;
    std::vector<NztEntity*> entities;
    std::vector<NztThunder*> thunders;
    // Entries are appended in the order the removal services are called, and the release tests
    // compare the whole sequence, so both the order and the indices are checked.
    std::vector<std::string> removals;  // "sfx 3", "trail 0", "light 1", "links"
    // Every event sent through the sendEvent installed in SetUp, as the object and the code;
    // EventsOn filters this per object.
    std::vector<std::pair<const NztEventObject*, uint32_t>> events;

    // Run after any change to a vector's size: the engine keeps only the raw data pointer and
    // count of each list, so a list grown or shrunk without a Publish would leave the engine
    // reading stale storage or the wrong count.
    void Publish() {
        SfxList = sfx.data();
        SfxCount = static_cast<uint32_t>(sfx.size());
        TrailList = trails.data();
        TrailCount = static_cast<uint32_t>(trails.size());
        LightList = lights.data();
        LightCount = static_cast<uint32_t>(lights.size());
        DynObjectList = dyns.data();
        DynObjectCount = static_cast<uint32_t>(dyns.size());
        EntityList = entities.data();
        EntityCount = static_cast<uint32_t>(entities.size());
        ThunderList = thunders.data();
        ThunderCount = static_cast<uint32_t>(thunders.size());
    }
    // Records the removal before checking the index, so an out-of-range call still appears in
    // removals. ASSERT_LT returns from this void helper only, not from the calling test. After the
    // erase, later entries shift down by one, so a caller removing several by index must go from
    // the highest index down to keep the lower ones valid.
    template <typename T>
    void Erase(std::vector<T*>& list, uint32_t index, const char* what) {
        removals.push_back(std::string(what) + " " + std::to_string(index));
        ASSERT_LT(index, list.size());
        delete list[index];
        list.erase(list.begin() + index);
        Publish();
    }
    // Deletes everything still listed, then resets every field, removals and events included. It
    // publishes the empty vectors so the engine sees counts of zero, not pointers to deleted
    // objects.
    void Clear() {
        for (auto* p : sfx) delete p;
        for (auto* p : trails) delete p;
        for (auto* p : lights) delete p;
        for (auto* p : dyns) delete p;
        for (auto* p : entities) delete p;
        for (auto* p : thunders) delete p;
        *this = WorldLists{};
        Publish();
    }
};

// Kept as a function-local static so that the captureless lambdas installed into ObjectServices,
// which can hold no state of their own, all reach the same lists.
WorldLists& World() {
    static WorldLists world;
    return world;
}

// The engine's own lists, which the fake ones stand in for during a test: put back after it, so
// that what the engine owned before is neither lost nor left with a list that is not its own.
struct EngineLists {
    // The default member initializers read the globals when an EngineLists is built, so
    // `savedLists = EngineLists{}` in SetUp takes the snapshot before World().Clear() publishes
    // the test's own vectors over them.
    NztSfx** sfx = SfxList;
    uint32_t sfxCount = SfxCount;
    NztTrail** trails = TrailList;
    uint32_t trailCount = TrailCount;
    NztLight** lights = LightList;
    uint32_t lightCount = LightCount;
    NztDynObject** dyns = DynObjectList;
    uint32_t dynCount = DynObjectCount;
    NztEntity** entities = EntityList;
    uint32_t entityCount = EntityCount;
    NztThunder** thunders = ThunderList;
    uint32_t thunderCount = ThunderCount;

    // Called in TearDown after World().Clear(), so the globals move from the emptied test vectors
    // back to the engine's own pointers and counts.
    void Restore() const {
        SfxList = sfx;
        SfxCount = sfxCount;
        TrailList = trails;
        TrailCount = trailCount;
        LightList = lights;
        LightCount = lightCount;
        DynObjectList = dyns;
        DynObjectCount = dynCount;
        EntityList = entities;
        EntityCount = entityCount;
        ThunderList = thunders;
        ThunderCount = thunderCount;
    }
};

// Keeps the codes in the order they were sent, so a test can expect an exact sequence such as {30,
// 39}.
std::vector<uint32_t> EventsOn(const NztEventObject* object) {
    std::vector<uint32_t> codes;
    for (const auto& [o, code] : World().events) {
        if (o == object) codes.push_back(code);
    }
    return codes;
}

// A mesh of one level of detail whose box is the cube of half side `half` around its origin.
std::unique_ptr<NztMesh> BoxMesh(float half) {
    auto mesh = std::make_unique<NztMesh>();
    for (int c = 0; c < 8; ++c) {
        // Bits 0, 1 and 2 of c choose +half or -half on x, y and z; with half 10, corner 5 (binary
        // 101) is (10, -10, 10).
        mesh->BoxCorners[c] = {(c & 1) ? half : -half, (c & 2) ? half : -half, (c & 4) ? half : -half};
    }
    // A size class of 1 leaves the ChooseLod thresholds unscaled, so a squared camera distance of
    // 12100 (110 units) gives level 1, as the visibility test expects.
    mesh->LargestExtent = 2 * half;
    mesh->SizeClass = 1.0f;
    return mesh;
}

void ExpectRows(const float* actual, const float* expected, const std::string& what) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " element " << i;
}

// Yaw takes bits 12 to 23 of packedAngles, pitch the low 12 bits and other data the top byte, as
// the wrap test checks; the shift and mask keep the 12 yaw bits.
uint32_t YawBits(const NztBaseObject& o) {
    return (o.packedAngles >> 12) & 0xFFFu;
}

// SetUp saves every global the tests change and installs services that record into World().
// TearDown clears the test's lists before restoring the engine's, so no deleted object stays
// published between the two steps.
class WorldObjects : public ::testing::Test {
protected:
    void SetUp() override {
        // Both tables are built before any object is constructed, because the base object's
        // constructor draws its wobble phase from RandomTable.
        BuildSinCosTables();
        BuildRandomTable();
        savedTiming = FrameTiming;
        savedRender = RenderState;
        savedCamera = MainCamera;
        savedControl = CameraControl;
        savedPlayer = PlayerEntity;
        std::copy(WobbleVector, WobbleVector + 3, savedWobble);
        // Taken before World().Clear() below, since Clear publishes the test's vectors into the
        // same globals.
        savedLists = EngineLists{};
        World().Clear();
        // Records the object and code and ignores the other three words; every caller gets 1 back.
        ObjectServices.sendEvent = [](NztEventObject* o, uint32_t code, uint32_t, uint32_t, uint32_t) {
            World().events.emplace_back(o, code);
            return 1u;
        };
        // Each removal goes through Erase, so the list the engine sees shrinks at once, and any
        // later index the engine passes refers to the shifted list.
        ObjectServices.removeSfxAt = [](uint32_t i) { World().Erase(World().sfx, i, "sfx"); };
        ObjectServices.removeTrailAt = [](uint32_t i) { World().Erase(World().trails, i, "trail"); };
        ObjectServices.deleteLightAt = [](uint32_t i) { World().Erase(World().lights, i, "light"); };
        // Only recorded, not acted on; the release test expects "links" first in removals.
        ObjectServices.removeObjectLinks = [](NztBaseObject*) { World().removals.push_back("links"); };
    }
    void TearDown() override {
        World().Clear();
        savedLists.Restore();
        ResetObjectHooks();
        FrameTiming = savedTiming;
        RenderState = savedRender;
        MainCamera = savedCamera;
        CameraControl = savedControl;
        PlayerEntity = savedPlayer;
        std::copy(savedWobble, savedWobble + 3, WobbleVector);
    }

    // The render state of a camera at the origin looking down -z with no turn: a point at depth d
    // lands 1600 / d pixels from the viewport centre per unit, y downwards.
    static void CameraAtOrigin() {
        NztRenderState& rs = RenderState;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::copy(identity, identity + 16, rs.cameraMatrix);
        std::fill(rs.cameraPosition, rs.cameraPosition + 3, 0.0f);
        rs.viewAxis[0] = rs.viewAxis[1] = 0.0f;
        rs.viewAxis[2] = 1.0f;
        // With focal length 1600 and a half viewport of 400 by 300, a point (x, y, -d) lands at
        // pixel (400 + 1600 x / d, 300 - 1600 y / d). The box corner (10, 10, -100) lands at (560,
        // 140), which are the edges the picking test probes.
        rs.focalLength = 1600.0f;
        rs.viewportX = rs.viewportY = 0.0f;
        rs.halfViewportWidth = 400.0f;
        rs.halfViewportHeight = 300.0f;
        MainCamera.eye = {0.0f, 0.0f, 0.0f};
    }

    FrameTimingState savedTiming;
    NztRenderState savedRender;
    CNztCamera savedCamera;
    CameraControlBlock savedControl;
    NztEntity* savedPlayer = nullptr;
    float savedWobble[3] = {};
    EngineLists savedLists;
};

TEST_F(WorldObjects, EveryClassHasItsKindAndItsBases) {
    struct Case {
        const char* name;
        std::function<NztBase3D*()> make;
        int32_t kind;
        bool eventObject, controller, baseObject, collide;
        // A range of 500 is expected from every class that is not given its own value in the
        // table; the four bool columns say which bases a dynamic_cast must find.
        float range = 500.0f;
    };
    const Case cases[] = {
        {"NztBaseObject", [] { return new NztBaseObject; }, 1, true, true, true, false},
        {"NztSfx", [] { return new NztSfx; }, 2, false, false, false, false, 2000.0f},
        {"NztCollideObject", [] { return new NztCollideObject; }, 3, true, true, true, true},
        {"NztScnObject", [] { return new NztScnObject; }, 4, true, true, true, true, 1000.0f},
        {"NztEntity", [] { return new NztEntity; }, 5, true, true, true, true, 250.0f},
        {"NztGameLight", [] { return new NztGameLight; }, 6, true, false, false, false},
        {"NztDynObject", [] { return new NztDynObject; }, 7, true, true, true, false, 2000.0f},
        {"NztLight", [] { return new NztLight; }, 8, false, true, false, false},
        {"NztThunder", [] { return new NztThunder; }, 9, false, false, false, false},
        {"NztTrail", [] { return new NztTrail; }, 10, false, false, false, false},
        {"NztEventTrigger", [] { return new NztEventTrigger; }, 11, true, true, false, false},
        {"NztCounter", [] { return new NztCounter; }, 12, true, false, false, false},
        {"NztGameUI", [] { return new NztGameUI; }, 13, true, false, false, false},
        {"NztInventory", [] { return new NztInventory; }, 14, true, false, false, false},
        {"NztGameMap", [] { return new NztGameMap; }, 15, true, false, false, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<NztBase3D> o(c.make());
        EXPECT_EQ(o->kind, c.kind) << c.name;
        EXPECT_EQ(dynamic_cast<NztEventObject*>(o.get()) != nullptr, c.eventObject) << c.name;
        EXPECT_EQ(dynamic_cast<NztController*>(o.get()) != nullptr, c.controller) << c.name;
        EXPECT_EQ(dynamic_cast<NztBaseObject*>(o.get()) != nullptr, c.baseObject) << c.name;
        EXPECT_EQ(dynamic_cast<NztCollideObject*>(o.get()) != nullptr, c.collide) << c.name;
        EXPECT_EQ(o->id, -1) << c.name;
        EXPECT_EQ(o->registered, 0) << c.name;
        EXPECT_EQ(o->range, c.range) << c.name;
    }
}

TEST_F(WorldObjects, ABaseObjectStartsWithItsDefaults) {
    // Index 7 makes the constructor's draw checkable: it reads RandomTable[7], scales by 4096 and
    // rounds, then advances the shared index to 8, so each object built takes the next entry.
    ObjectRandomIndex = 7;
    NztBaseObject o;
    EXPECT_EQ(o.wobblePhase, RoundToInt(RandomTable[7] * 4096.0f));
    EXPECT_EQ(ObjectRandomIndex, 8u);
    EXPECT_EQ(o.timeSource, &FrameTiming.frameTime);
    EXPECT_EQ(o.keyCount, 0);
    EXPECT_EQ(o.shown, 1);
    EXPECT_EQ(o.visibilityTest, 1);
    EXPECT_EQ(o.visible, 0);
    EXPECT_EQ(o.meshDrawScale, 1.0f);
    EXPECT_EQ(o.meshDrawMode, 1);
    EXPECT_EQ(o.opacity, 1.0f);
    EXPECT_EQ(o.boneOrientation, 1);
    EXPECT_EQ(o.previousFrame, -1);
    EXPECT_EQ(o.spareWord, 1);
    EXPECT_EQ(o.hoverFlag, 0);
    EXPECT_EQ(o.pointedObject, 0u);
    EXPECT_EQ(o.destroyWhenDeactivated, 0);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ExpectRows(o.rotation, identity, "rotation");
    ExpectRows(o.secondRotation, identity, "second rotation");
    EXPECT_EQ(o.mesh, nullptr);
    EXPECT_EQ(o.parent, nullptr);
    EXPECT_EQ(o.networkRecord, nullptr);
    EXPECT_TRUE(o.vertices.empty());
}

TEST_F(WorldObjects, ClassesWithoutOwnSlotsStoreRangeAndSizeAsGiven) {
    std::vector<std::unique_ptr<NztBase3D>> objects;
    objects.emplace_back(new NztCounter);
    objects.emplace_back(new NztGameUI);
    objects.emplace_back(new NztInventory);
    objects.emplace_back(new NztGameMap);
    objects.emplace_back(new NztGameLight);
    objects.emplace_back(new NztEventTrigger);
    objects.emplace_back(new NztSfx);
    objects.emplace_back(new NztThunder);
    objects.emplace_back(new NztTrail);
    // Each default slot is called once with no mesh or world state bound; the size of -4 must come
    // back unchanged, with no clamping.
    for (auto& o : objects) {
        o->SetRange(123.0f);
        o->SetSize(-4.0f);
        o->Update();
        o->LateUpdate();
        o->RenderOpaque();
        o->Render();
        o->DrawFlatColor(1, 1, 1);
        o->DrawFlatColorAlpha(1, 1, 1, 1);
        EXPECT_EQ(o->GetRange(), 123.0f) << "kind " << o->kind;
        EXPECT_EQ(o->GetSize(), -4.0f) << "kind " << o->kind;
    }
}

TEST_F(WorldObjects, BaseObjectRangeFadesAndZeroSizeKeepsTheDerivedValues) {
    NztBaseObject object;
    NztBase3D& slots = object;
    slots.SetRange(1000.0f);
    EXPECT_EQ(slots.GetRange(), 1000.0f);
    // With range 1000, the fade starts at 800, and 0.005 is one over the remaining 200 units.
    EXPECT_FLOAT_EQ(object.fadeStart, 800.0f);
    EXPECT_FLOAT_EQ(object.fadeFactor, 0.005f);

    struct Step {
        float size, twice, inverse;
    };
    // A size of 0 leaves twiceSize and inverseSize at the 8 and 0.25 left by size 4, while GetSize
    // reports 0. A negative size is not refused: -2 gives -4 and -0.5.
    const Step steps[] = {{4.0f, 8.0f, 0.25f}, {0.0f, 8.0f, 0.25f}, {-2.0f, -4.0f, -0.5f}};
    for (const Step& s : steps) {
        slots.SetSize(s.size);
        EXPECT_EQ(slots.GetSize(), s.size);
        EXPECT_EQ(object.twiceSize, s.twice) << "size " << s.size;
        EXPECT_EQ(object.inverseSize, s.inverse) << "size " << s.size;
    }
}

TEST(ObjectLod, ThresholdsAreStrictAndScaleWithTheSizeClass) {
    struct Case {
        float sizeClass, distanceSq;
        int32_t lod;
    };
    // Levels step at squared distances of 100², 200², 300², 400² and 500² times the size class,
    // and each boundary stays on the nearer level: 10000 gives 0, 10001 gives 1. Size class 2
    // doubles the thresholds, so 250000 falls between 180000 and 320000 and gives 3. Size class 0
    // sends every positive distance to level 5 and only 0 to level 0.
    const Case cases[] = {
        {1, 0, 0},      {1, 10000, 0},  {1, 10001, 1},  {1, 40000, 1},  {1, 40001, 2},
        {1, 90001, 3},  {1, 160001, 4}, {1, 250000, 4}, {1, 250001, 5}, {2, 250000, 3},
        {2, 500000, 4}, {2, 500001, 5}, {0, 0.001f, 5}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseLod(c.sizeClass, c.distanceSq), c.lod) << c.sizeClass << " " << c.distanceSq;
    }
}

TEST_F(WorldObjects, PackedAnglesWrapInTheirOwnBits) {
    NztBaseObject o;
    o.packedAngles = 0xAB000000u | (100u << 12) | 4090u;
    // Only the low 12 bits of 4101 are kept, giving 5; pitch and the top byte are left alone.
    o.SetYaw(4096 + 5);
    EXPECT_EQ(YawBits(o), 5u);
    EXPECT_EQ(o.packedAngles & 0xFFFu, 4090u);
    EXPECT_EQ(o.packedAngles >> 24, 0xABu);

    o.packedAngles = 0xAB000000u | (4095u << 12) | 4090u;
    o.roll = 0x12345FFFu;
    // Each angle wraps in its own 12 bits: pitch 4090 + 10 = 4100 becomes 4, yaw 4095 + 1 becomes
    // 0, and the low 12 bits of roll go from 0xFFF + 2 to 0x001 while roll's upper bits 0x12345
    // are kept.
    o.AddAngles(10.0f, 1.0f, 2.0f);
    EXPECT_EQ(o.packedAngles & 0xFFFu, 4u);
    EXPECT_EQ(YawBits(o), 0u);
    EXPECT_EQ(o.packedAngles >> 24, 0xABu);
    EXPECT_EQ(o.roll, 0x12345001u);

    // Wrapping downwards: pitch 4 - 5 and yaw 0 - 1 both become 4095.
    o.AddAngles(-5.0f, -1.0f, 0.0f);
    EXPECT_EQ(o.packedAngles & 0xFFFu, 4095u);
    EXPECT_EQ(YawBits(o), 4095u);

    // Pitch comes first: -1 is stored as 4095 and yaw 4097 as 1, with the top byte untouched.
    o.SetYawPitch(-1, 4097);
    EXPECT_EQ(o.packedAngles & 0xFFFu, 4095u);
    EXPECT_EQ(YawBits(o), 1u);
    EXPECT_EQ(o.packedAngles >> 24, 0xABu);
}

TEST_F(WorldObjects, RotationsAgreeWhicheverWayTheyAreBuilt) {
    float yaw90[9];
    // 4096 units make a whole turn, so 1024 is a quarter turn about y; the expected rows send x to
    // -z and z to x.
    MatrixRotationY(yaw90, 1024);
    const float expected[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    ExpectRows(yaw90, expected, "MatrixRotationY");

    float m[9];
    const float half = std::sqrt(0.5f);
    // The order is w, x, y, z: the cosine and sine of an eighth turn about y, which together make
    // a quarter turn.
    const float q[4] = {half, 0, half, 0};
    QuatToMatrix(m, q);
    ExpectRows(m, yaw90, "QuatToMatrix");
    // The Euler form takes radians, with the quarter turn in the second (yaw) argument.
    MatrixFromEuler(m, 0.0f, 1.5707964f, 0.0f);
    ExpectRows(m, yaw90, "MatrixFromEuler");

    // In place: the output may be the first operand.
    MatrixMultiply3(m, m, yaw90);
    float yaw180[9];
    MatrixRotationY(yaw180, 2048);
    ExpectRows(m, yaw180, "MatrixMultiply3");

    NztBaseObject turned, set;
    // AddAngles takes pitch, yaw and roll in that order, so the 1024 here is a yaw.
    turned.AddAngles(0.0f, 1024.0f, 0.0f);
    set.SetYaw(1024);
    ExpectRows(turned.rotation, set.rotation, "AddAngles against SetYaw");
    NztBaseObject fromQuat;
    fromQuat.QuaternionToMatrix(q);
    ExpectRows(fromQuat.rotation, yaw90, "QuaternionToMatrix");
}

TEST_F(WorldObjects, LookingAndTurningTowardsPoints) {
    NztBaseObject o;
    const float upRight[3] = {10, 10, 0};
    o.LookAt(upRight);
    EXPECT_EQ(YawBits(o), 1024u);
    // The target lies a quarter turn round and 45 degrees up, giving yaw 1024 and a pitch of -512
    // held in 12 bits as 4096 - 512.
    EXPECT_EQ(o.packedAngles & 0xFFFu, 4096u - 512u);
    // The forward row points at the target.
    EXPECT_NEAR(o.rotation[6], std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(o.rotation[7], std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(o.rotation[8], 0.0f, 1e-4f);

    struct Case {
        const char* what;
        float point[3];
        uint32_t startYaw;
        float factor;
        bool away;
        uint32_t yaw;
    };
    // Yaw 0 faces +z, so the point straight ahead needs no turn whatever the factor; 1024 faces +x
    // and 3072 faces -x. The factor scales the turn, so half of 1024 is 512, and turning away from
    // +z gives 2048.
    const Case cases[] = {
        {"all the way", {1, 0, 0}, 0, 1.0f, false, 1024},   {"half way", {1, 0, 0}, 0, 0.5f, false, 512},
        {"through zero", {-1, 0, 0}, 0, 1.0f, false, 3072}, {"away", {0, 0, 1}, 0, 1.0f, true, 2048},
        {"straight at it", {0, 0, 5}, 0, 0.3f, false, 0},
    };
    for (const Case& c : cases) {
        NztBaseObject t;
        t.SetYaw(static_cast<int32_t>(c.startYaw));
        if (c.away) {
            t.TurnAwayBy(c.point, c.factor);
        } else {
            t.TurnTowardsBy(c.point, c.factor);
        }
        EXPECT_EQ(YawBits(t), c.yaw) << c.what;
    }

    NztBaseObject t;
    const float left[3] = {-3, 7, 0};
    // Only the horizontal direction counts: (-3, 7, 0) lies toward -x, so the yaw is 3072 whatever
    // the height.
    t.TurnTowards(left);
    EXPECT_EQ(YawBits(t), 3072u);
}

TEST(ObjectAngles, LerpTakesTheShorterArcAndDoesNotWrap) {
    struct Case {
        float factor, target, current, result;
    };
    // When the target is 2048 or more from current, current first moves by 4096 toward it; then it
    // moves by factor times the remaining gap, and the result is not folded back into 0..4095.
    // From 4000 toward 100: 4000 - 4096 = -96, plus half of 196, gives 2. At factor 0, 3000 toward
    // 500 returns the shifted -1096. At exactly half a turn either sign shifts: 0 toward 2048 ends
    // at 3072, and 2048 toward 0 ends at -1024.
    const Case cases[] = {
        {1.0f, 1024, 0, 1024}, {0.5f, 1024, 0, 512},   {0.5f, 3072, 0, 3584}, {0.5f, 100, 4000, 2},
        {0.5f, 2048, 0, 3072}, {0.5f, 0, 2048, -1024}, {0.5f, 0, 1000, 500},  {0.0f, 500, 3000, -1096},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(LerpAngle(c.factor, c.target, c.current), c.result)
            << c.factor << " " << c.target << " " << c.current;
    }
}

TEST_F(WorldObjects, MovingAlongTheObjectsAxesRespectsLocks) {
    NztBaseObject o;
    o.SetYaw(1024);  // forward is +x, right is -z
    const float forwardAndRight[3] = {2, 0, 5};
    // The vector is read as (right, up, forward): the 5 forward lands on +x and the 2 right lands
    // on -z.
    o.MoveLocal(forwardAndRight);
    EXPECT_NEAR(o.Position[0], 5.0f, 1e-5f);
    EXPECT_NEAR(o.Position[2], -2.0f, 1e-5f);
    // Lock 0 holds world x still, so only z takes the second -2.
    o.axisLocks[0] = 1;
    o.MoveLocal(forwardAndRight);
    EXPECT_NEAR(o.Position[0], 5.0f, 1e-5f);
    EXPECT_NEAR(o.Position[2], -4.0f, 1e-5f);
    EXPECT_EQ(o.PreviousPosition[0], 0.0f);  // moves do not touch the previous position

    const float p[3] = {1, 2, 3};
    // SetPosition writes the previous position as well, unlike MoveLocal.
    o.SetPosition(p);
    EXPECT_EQ(o.PreviousPosition[2], 3.0f);
}

TEST_F(WorldObjects, PickingHitsStrictlyInsideTheProjectedBox) {
    CameraAtOrigin();
    auto mesh = BoxMesh(10.0f);
    NztBaseObject o;
    o.SetMesh(mesh.get());
    // Near face at depth 100: its corners project 160 pixels from the centre.
    struct Case {
        const char* what;
        float z;
        float viewportX;
        int32_t x, y;
        int32_t hit;
    };
    // Centred at z -110, the box's near face is at depth 100 and projects to x 240..560 and y
    // 140..460. A hit must be strictly inside, so 559 and 459 hit while 560 and 140 miss. Moving
    // viewportX by 100 moves the box by 100 pixels, to 340..660.
    const Case cases[] = {
        {"centre", -110, 0, 400, 300, 1},
        {"just inside the right edge", -110, 0, 559, 300, 1},
        {"on the right edge", -110, 0, 560, 300, 0},
        {"on the top edge", -110, 0, 400, 140, 0},
        {"just inside the bottom edge", -110, 0, 400, 459, 1},
        {"outside", -110, 0, 100, 300, 0},
        {"behind the camera", 110, 0, 400, 300, 0},
        {"viewport moved right", -110, 100, 500, 300, 1},
        {"viewport moved right, old centre", -110, 100, 250, 300, 0},
    };
    for (const Case& c : cases) {
        RenderState.viewportX = c.viewportX;
        const float p[3] = {0, 0, c.z};
        o.SetPosition(p);
        float depth = -1.0f;
        EXPECT_EQ(o.PickTest(c.x, c.y, &depth), c.hit) << c.what;
        if (c.hit) {
            // The depth reported is the near face's, 100, not the centre's 110.
            EXPECT_FLOAT_EQ(depth, 100.0f) << c.what;
        }
    }
}

TEST_F(WorldObjects, LevelOfDetailAndVisibilityFollowTheCamera) {
    CameraAtOrigin();
    auto mesh = BoxMesh(10.0f);
    NztBaseObject o;
    o.SetMesh(mesh.get());
    const float p[3] = {0, 0, -110};
    o.SetPosition(p);
    o.lod = 3;
    // At 110 units, the squared distance 12100 is above 100² = 10000, so ChooseLod gives 1, and
    // the level it replaced, 3, goes to previousLod.
    o.SyncModel();
    EXPECT_FLOAT_EQ(o.viewDepth, 110.0f);
    EXPECT_FLOAT_EQ(o.sortDepth, 100.0f);  // the nearest corner
    EXPECT_FLOAT_EQ(o.cameraDistanceSq, 12100.0f);
    EXPECT_EQ(o.previousLod, 3);
    EXPECT_EQ(o.lod, 1);
    EXPECT_EQ(o.visible, 1);
    EXPECT_EQ(mesh->Owner, &o);

    o.SetRange(50.0f);  // the nearest corner lies beyond the range
    o.SyncModel();
    EXPECT_EQ(o.visible, 0);

    // With the test switched off, the object is marked visible despite range 50 and keeps the
    // level set by hand.
    o.visibilityTest = 0;
    o.lod = 4;
    o.SyncModel();
    EXPECT_EQ(o.visible, 1);
    EXPECT_EQ(o.lod, 4);
    EXPECT_FLOAT_EQ(o.sortDepth, 110.0f);  // untested: the sort copy keeps the view depth

    // An object on the camera itself is never visible.
    o.visibilityTest = 1;
    mesh->LargestExtent = 0.5f;
    const float onCamera[3] = {0, 0, -0.5f};
    o.SetPosition(onCamera);
    o.SyncModel();
    EXPECT_EQ(o.visible, 0);
}

TEST_F(WorldObjects, TheCentreComesFromThePosedVertices) {
    NztBaseObject o;
    float out[3] = {7, 7, 7};
    o.ComputeCenter(out);  // no buffer: nothing
    EXPECT_EQ(out[0], 7.0f);

    o.vertices = {{1, 2, 3}, {5, -2, 9}, {3, 0, -1}};
    o.vertexCount = 0;
    o.ComputeCenter(out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[2], 3.0f);

    // With vertexCount 0, the first vertex is returned. With 3, the result is the centre of the
    // vertices' bounding box, not their mean: x (1 + 5) / 2 = 3, y (-2 + 2) / 2 = 0, z (-1 + 9) /
    // 2 = 4.
    o.vertexCount = 3;
    o.ComputeCenter(out);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 4.0f);
}

TEST_F(WorldObjects, SetMeshTakesThePlacementOnceAndSizesTheBuffers) {
    auto mesh = BoxMesh(1.0f);
    mesh->OwnPosition = {1, 2, 3};
    const float turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    std::copy(turned, turned + 9, mesh->OwnMatrix);
    mesh->TwoSided = 1;
    mesh->VertexCapacity = 8;
    mesh->VertexCount = 5;
    mesh->LargestBoneCount = 4;
    mesh->AnimSlots.assign(3, nullptr);
    NztAttachPoint points[2];
    points[0].Anchor = 6;
    points[1].Anchor = 7;
    points[1].Kind = 4;
    mesh->AttachPoints = points;
    mesh->AttachCount = 2;

    NztBaseObject o;
    o.SetMesh(mesh.get());
    EXPECT_EQ(o.Position[1], 2.0f);
    ExpectRows(o.rotation, turned, "rotation from the mesh");
    EXPECT_EQ(o.twoSided, 1);
    EXPECT_EQ(o.vertexCapacity, 8);
    EXPECT_EQ(o.vertexCount, 5);
    // The vertex and normal buffers are sized by the capacity (8), not the count (5), and the
    // colours take four entries per slot, giving 32.
    EXPECT_EQ(o.vertices.size(), 8u);
    EXPECT_EQ(o.normals.size(), 8u);
    EXPECT_EQ(o.colours.size(), 32u);
    ASSERT_EQ(o.attachPoints.size(), 2u);
    EXPECT_EQ(o.attachPoints[1].Anchor, 7u);
    EXPECT_EQ(o.layers.size(), static_cast<size_t>(AnimLayerCount));
    EXPECT_EQ(o.boneMask, std::vector<uint8_t>(4, 0));
    // The object keeps the mesh's own slot array, not a copy, so the mesh's AnimSlots vector must
    // stay in place while the object plays from it.
    EXPECT_EQ(o.animSlots, mesh->AnimSlots.data());

    // Binding the same mesh again keeps the placement but restarts the rest.
    const float moved[3] = {9, 9, 9};
    o.SetPosition(moved);
    // A non-null marker whose only use is to be seen cleared; it is never followed.
    o.currentAnim = reinterpret_cast<NztAnim*>(&o);
    o.previousFrame = 12;
    o.SetMesh(mesh.get());
    EXPECT_EQ(o.Position[1], 9.0f);
    EXPECT_EQ(o.currentAnim, nullptr);
    EXPECT_EQ(o.previousFrame, -1);
}

TEST_F(WorldObjects, BindingHandsTheObjectsBuffersToTheSharedMesh) {
    auto mesh = BoxMesh(1.0f);
    mesh->VertexCapacity = 4;
    NztBaseObject a, b;
    a.SetMesh(mesh.get());
    b.SetMesh(mesh.get());
    a.opacity = 0.25f;
    a.BindRenderData();
    EXPECT_EQ(mesh->Owner, &a);
    // After binding, the shared mesh reads placement, rotations, posed vertices and motion
    // straight from this object until another object binds; Motion starts at the object's second
    // motion element.
    EXPECT_EQ(static_cast<void*>(mesh->Position), static_cast<void*>(a.Position));
    EXPECT_EQ(mesh->Matrix, a.rotation);
    EXPECT_EQ(mesh->InverseMatrix, a.secondRotation);
    EXPECT_EQ(mesh->PosedVertices, a.vertices.data());
    EXPECT_EQ(mesh->Motion, &a.motion[1]);
    EXPECT_EQ(mesh->MotionAxisLocks, a.axisLocks);
    // The mesh's alpha is copied from the object's opacity at bind time, so a later change of
    // opacity needs another bind.
    EXPECT_EQ(mesh->MeshAlpha, 0.25f);

    // A level of detail loaded later raises the capacity: the buffers follow before posing.
    mesh->VertexCapacity = 10;
    b.BindRenderData();
    EXPECT_EQ(b.vertices.size(), 10u);
    EXPECT_EQ(mesh->PosedVertices, b.vertices.data());

    // A released object leaves the mesh bound to nothing of its own.
    b.ReleaseData();
    EXPECT_EQ(mesh->Owner, nullptr);
    // The release points Position back at the mesh's own placement, so the mesh never keeps a
    // pointer into the released object.
    EXPECT_EQ(mesh->Position, &mesh->OwnPosition);
    EXPECT_EQ(mesh->PosedVertices, nullptr);
}

TEST_F(WorldObjects, AnimationSlotsStartStopAndKeepARunningCursor) {
    auto mesh = BoxMesh(1.0f);
    NztAnim walk, still;
    walk.FrameCount = 10;
    walk.BoneCount = 3;
    still.FrameCount = 1;
    mesh->AnimSlots = {&walk, &still};

    NztBaseObject o;
    o.SetMesh(mesh.get());
    o.SetAnim(&walk, 1, nullptr, 0);
    EXPECT_EQ(o.currentAnim, nullptr) << "a mesh without bones plays nothing";

    // SetMesh runs again so the object picks up the new bone counts; boneCount becomes the mesh's
    // 2, not the animation's 3, and the last argument of BlendToAnim is the starting frame.
    mesh->LargestBoneCount = mesh->MaxBoneCount = 2;
    o.SetMesh(mesh.get());
    EXPECT_EQ(o.BlendToAnim(&walk, 1, nullptr, 4), 1);
    EXPECT_EQ(o.currentFrame, 4);
    EXPECT_EQ(o.frameCount, 10);
    EXPECT_EQ(o.boneCount, 2);
    o.currentFrame = 7;
    EXPECT_EQ(o.BlendToAnim(&walk, 2, nullptr, 0), 1);
    EXPECT_EQ(o.currentFrame, 7) << "the playing animation keeps its cursor";
    EXPECT_EQ(o.speedWord, 2);

    o.poseState = 1;
    // Index 1 picks the mesh's second slot; the animation that was playing is kept as returnAnim.
    o.SetAnimIndex(1, 0, 0, 0);
    EXPECT_EQ(o.currentAnim, &still);
    EXPECT_EQ(o.returnAnim, &walk);
    EXPECT_EQ(o.poseState, 2) << "a one-frame animation is posed once";

    // Out-of-range indices give null, and a failed BlendToAnimIndex also stops the current
    // animation.
    EXPECT_EQ(o.GetAnim(2), nullptr);
    EXPECT_EQ(o.GetAnim(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(o.BlendToAnimIndex(0xFFFFFFFFu, 0, 0, 0), 0);
    EXPECT_EQ(o.currentAnim, nullptr);
    EXPECT_EQ(o.animating, 0);
}

TEST_F(WorldObjects, WindSwaysVerticesByTheirHeight) {
    auto mesh = BoxMesh(1.0f);
    Vec3 rest[3] = {{0, 0, 0}, {0, 50, 0}, {0, 200, 0}};
    mesh->Vertices = rest;
    mesh->VertexCount = 3;
    // With HeightScale 512 / 100, a vertex's height times 5.12 indexes WobbleWeightTable: y 50
    // gives entry 256, and y 200 gives 1024, which is held at the table's last entry, 511.
    mesh->HeightScale = 512.0f / 100.0f;
    NztBaseObject o;
    o.vertices.assign(rest, rest + 3);
    o.vertexCount = 3;
    o.mesh = mesh.get();
    FrameTiming.frameFactor = 1.0f;

    // Still air: x and z sit at -0.5, y at 0.
    WobbleVector[0] = -0.5f, WobbleVector[1] = 0.0f, WobbleVector[2] = -0.5f;
    o.ApplyWobble(2.0f, 0);
    EXPECT_EQ(o.vertices[2].x, 0.0f);

    WobbleVector[0] = 0.5f, WobbleVector[1] = 1.0f, WobbleVector[2] = -0.5f;
    o.wobblePhase = 1024 - 32;  // reaches a quarter turn: amplitude 0.5
    o.ApplyWobble(2.0f, 0);
    EXPECT_FLOAT_EQ(o.wobbleAmplitude, 0.5f);
    EXPECT_EQ(o.vertices[0].x, 0.0f);                          // weight 0 at the ground
    EXPECT_FLOAT_EQ(o.vertices[1].x, WobbleWeightTable[256]);  // height 256 of 512: (1/2)^3
    EXPECT_FLOAT_EQ(o.vertices[1].y, 50.0f + WobbleWeightTable[256]);
    EXPECT_FLOAT_EQ(o.vertices[2].x, WobbleWeightTable[511]);  // capped at the table's end
    EXPECT_EQ(o.vertices[2].z, 0.0f);

    // Relative sway moves by the change only; absolute by the whole offset.
    o.wobblePhase = 1024 - 32;
    // Mode 0 run again from the same phase leaves x where one pass put it; mode 1 adds the whole
    // offset on top, doubling it.
    o.ApplyWobble(2.0f, 0);
    EXPECT_FLOAT_EQ(o.vertices[1].x, WobbleWeightTable[256]);
    o.wobblePhase = 1024 - 32;
    o.ApplyWobble(2.0f, 1);
    EXPECT_FLOAT_EQ(o.vertices[1].x, 2 * WobbleWeightTable[256]);
}

TEST_F(WorldObjects, GroundQuadCornersTurnWithTheObject) {
    NztBaseObject o;
    o.localGroundQuad.reset(new float[12]{1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0, -1});
    o.worldGroundQuad.reset(new float[12]{});
    o.SetYaw(1024);
    const float p[3] = {10, 5, 20};
    o.SetPosition(p);
    o.RotateLocalVectors();
    // Yaw 1024 turns local (1, 0, 0) into (0, 0, -1), so the first corner lands at (10, 5.05, 19);
    // each corner is also raised 0.05 above the object's height.
    const float expected[12] = {10, 5.05f, 19, 11, 5.05f, 20, 10, 5.05f, 21, 9, 5.05f, 20};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(o.worldGroundQuad[i], expected[i], 1e-5f) << i;
}

// The ground quad drawn for real: it darkens what lies under it by its strength times the
// object's opacity (an object fading out takes its quad with it), through the mesh's shadow texture.
class GlGroundQuad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenHiddenGlWindow("ground quad test", 32, 32, &window_, &context_)) << SDL_GetError();
        InitGlExtensions();
        InitRenderState();
        ClearTextureTable();
        SetPixelPlane(32, 32);
        SwitchDepthTest(false);
        SwitchBlend(true);
    }
    void TearDown() override {
        DeleteAllTextures();
        InitRenderState();
        BoundTextureId = 0;
        CloseHiddenGlWindow(&window_, &context_);
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

TEST_F(GlGroundQuad, ItDarkensByItsStrengthTimesTheOpacity) {
    std::vector<uint8_t> white(16 * 4, 255);
    NztMesh mesh;
    // An all-white 4 by 4 texture, so the darkening seen comes from strength and opacity alone.
    mesh.MapTexture = static_cast<int32_t>(UploadTexture(white.data(), 4, 4, 32, 0, 1, 1));
    ASSERT_NE(mesh.MapTexture, 0);
    struct Case {
        float strength, opacity;
        int grey;  // of the white under the quad, 255 x (1 - strength x opacity)
    } cases[] = {{1.0f, 1.0f, 0}, {0.8f, 0.5f, 153}, {0.5f, 0.0f, 255}, {0.0f, 1.0f, 255}, {0.4f, 1.0f, 153}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "strength " << c.strength << ", opacity " << c.opacity);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        NztBaseObject o;
        o.mesh = &mesh;
        o.groundQuadStrength = c.strength;
        o.opacity = c.opacity;
        // A square from -8 to 8 at z -10 covers the centre pixel (16, 16) but not (2, 2), which
        // must stay white.
        o.worldGroundQuad.reset(new float[12]{-8, -8, -10, 8, -8, -10, 8, 8, -10, -8, 8, -10});
        o.DrawShadow();
        o.mesh = nullptr;
        // Drawing leaves blend mode 3 set in the render state.
        EXPECT_EQ(RenderState.blendMode, 3u);
        const std::vector<uint8_t> px = ReadBackPixels(32, 32);
        // The first byte of each pixel's four is read, and white gives 255 in it.
        EXPECT_NEAR(px[(16 * 32 + 16) * 4], c.grey, 2) << "under the quad";
        EXPECT_EQ(px[(2 * 32 + 2) * 4], 255) << "beside it";
    }
}

// One object with something of every kind pointing at it.
struct Entangled {
    // Allocated here and deleted in ~Entangled; the other heap objects built below go into
    // World()'s lists, which delete them in Clear.
    NztScnObject* old = new NztScnObject;
    NztBaseObject parent, child, other;
    NztAttachPoint points[3];
    std::unique_ptr<NztMesh> mesh = BoxMesh(1.0f);
    RemotePlayerRecord record;
    NztSfx* onPoint = new NztSfx;

    // Points references of every kind at old: child hangs on its point 0, onPoint on point 1, and
    // old on parent's point 1. Trails, effects, lights, dyns, a bolt, characters and both camera
    // slots are split between old and other. The positions in each list matter, since the tests
    // expect removals by these indices.
    Entangled() {
        WorldLists& w = World();
        points[0].Kind = 4;
        points[1].Kind = 3;
        mesh->AttachPoints = points;
        mesh->AttachCount = 3;
        mesh->VertexCapacity = 4;
        old->SetMesh(mesh.get());
        old->attachPoints[0].Target = static_cast<NztBaseObject*>(&child);
        child.parent = old;
        old->attachPoints[1].Target = onPoint;
        onPoint->owner = old;
        parent.attachPoints.resize(2);
        parent.attachPoints[1].Kind = 4;
        parent.attachPoints[1].Target = static_cast<NztBaseObject*>(old);
        old->parent = &parent;
        old->parentPoint = 1;
        record.object = old;
        ReleaseNetworkRecord = DetachNetworkRecord;  // as the network client does when it binds one
        old->networkRecord = &record;
        old->userProperties = new UserPropertyList;
        old->userProperties->properties.resize(2);
        // One key, added through NztController's own AddKey, so the release can be seen to empty
        // keys and keyCount.
        const NztControllerKey key{};
        old->NztController::AddKey(&key);

        auto trail = [&](NztBaseObject* owner) {
            auto* t = new NztTrail;
            t->owner = owner;
            w.trails.push_back(t);
            return t;
        };
        // Trail 0 belongs to other but is listed on old, trail 1 belongs to old, and trail 2
        // belongs to other alone; only trail 1 is removed.
        old->trails.push_back(trail(&other));
        old->trails.push_back(trail(old));
        trail(&other);

        auto sfx = [&](NztBaseObject* owner, NztBaseObject* source) {
            auto* s = new NztSfx;
            s->owner = owner;
            s->meshSource = source;
            w.sfx.push_back(s);
        };
        // Effect 0 is owned by old, effect 1 takes its mesh from old, effect 2 has nothing to do
        // with it, and effect 3 is onPoint. The removals run from the highest index down, so each
        // index passed still names the intended effect after the earlier deletions.
        sfx(old, nullptr);
        sfx(&other, old);
        sfx(&other, nullptr);
        w.sfx.push_back(onPoint);

        auto light = [&](NztBaseObject* followed, NztBaseObject* target) {
            auto* l = new NztLight;
            l->followedObject = followed;
            l->followedPoint = 2;
            l->targetObject = target;
            l->targetPoint = 3;
            w.lights.push_back(l);
        };
        // Light 0 follows old, light 1 follows other and aims at old, and light 2 touches only
        // other; only the one that follows old is deleted.
        light(old, &other);
        light(&other, old);
        light(&other, &other);

        // The first dyn is tied to old three ways; the second is tied to nothing, to show that
        // followChanged stays 0 where no link was cut.
        auto* d = new NztDynObject;
        d->followedObject = old;
        d->owner = old;
        d->targetObject = old;
        w.dyns.push_back(d);
        w.dyns.push_back(new NztDynObject);

        auto* bolt = new NztThunder;
        bolt->startObject = old;
        bolt->endObject = &other;
        w.thunders.push_back(bolt);

        auto entity = [&](NztBaseObject* target, int32_t order) {
            auto* e = new NztEntity;
            e->target = target;
            e->order = order;
            w.entities.push_back(e);
            return e;
        };
        // Two characters of order 6 and the player (order 0) target old, and a third targets
        // other; each of old's targeters makes one event on old.
        entity(old, 6);
        PlayerEntity = entity(old, 0);
        entity(&other, 6);
        w.Publish();

        MainCamera.carriedObject = old;
        CameraControl.targetObject = old;
        CameraControl.secondObject = &other;
    }
    // Only old is deleted here; the parent, child and other members outlive the body of this
    // destructor.
    ~Entangled() { delete old; }
};

TEST_F(WorldObjects, ReleasingAnObjectLetsGoOfEveryReferenceToIt) {
    Entangled e;
    WorldLists& w = World();
    NztScnObject* old = e.old;
    // Bound first so that the mesh's owner is old, which the release must clear.
    old->BindRenderData();
    old->ReleaseData();

    // What it held.
    EXPECT_EQ(old->keyCount, 0);
    EXPECT_EQ(old->keys, nullptr);
    EXPECT_TRUE(old->trails.empty());
    EXPECT_EQ(old->userProperties, nullptr);
    EXPECT_TRUE(old->attachPoints.empty());
    EXPECT_TRUE(old->vertices.empty());
    EXPECT_EQ(old->vertexCapacity, 0);
    EXPECT_EQ(e.mesh->Owner, nullptr);
    EXPECT_EQ(old->networkRecord, nullptr);
    EXPECT_EQ(e.record.object, nullptr);
    EXPECT_EQ(e.record.detached, 1);

    // What hung on it and what it hung on.
    EXPECT_EQ(e.child.parent, nullptr);
    EXPECT_EQ(e.onPoint->owner, nullptr);
    EXPECT_EQ(old->parent, nullptr);
    EXPECT_EQ(e.parent.attachPoints[1].Target, nullptr);
    EXPECT_EQ(e.parent.attachPoints[1].Kind, 0u);

    // Trails and effects of it are gone (the effect that hung on a point lost its owner first and
    // stays), and so is the light that followed it (no game light's: one of its parts, which would
    // burn on with nothing left to reach it); the others remain, in order.
    EXPECT_EQ(w.removals, (std::vector<std::string>{"links", "light 0", "trail 1", "sfx 1", "sfx 0"}));
    ASSERT_EQ(w.trails.size(), 2u);
    EXPECT_EQ(w.trails[0]->owner, &e.other);
    ASSERT_EQ(w.sfx.size(), 2u);
    EXPECT_EQ(w.sfx[0]->owner, &e.other);
    EXPECT_EQ(w.sfx[1], e.onPoint);

    // A light that aimed at it forgets both its links.
    ASSERT_EQ(w.lights.size(), 2u);
    // The former light 1, now at index 0, loses its follow link to other as well as its aim at
    // old.
    EXPECT_EQ(w.lights[0]->followedObject, nullptr);
    EXPECT_EQ(w.lights[0]->followedPoint, 0);
    EXPECT_EQ(w.lights[0]->targetObject, nullptr);
    EXPECT_EQ(w.lights[0]->targetPoint, 0);
    EXPECT_EQ(w.lights[1]->followedObject, &e.other);

    NztDynObject* d = w.dyns[0];
    EXPECT_EQ(d->followedObject, nullptr);
    // Cutting a follow link sets followChanged; the second dyn, untouched, keeps 0.
    EXPECT_EQ(d->followChanged, 1u);
    EXPECT_EQ(d->owner, nullptr);
    EXPECT_EQ(d->targetObject, nullptr);
    EXPECT_EQ(w.dyns[1]->followChanged, 0u);

    EXPECT_EQ(w.thunders[0]->startObject, nullptr);
    EXPECT_EQ(w.thunders[0]->endObject, &e.other);

    EXPECT_EQ(MainCamera.carriedObject, nullptr);
    EXPECT_EQ(old->poseState, 2) << "a dropped scene object";
    EXPECT_EQ(CameraControl.targetObject, nullptr);
    EXPECT_EQ(CameraControl.secondObject, &e.other);

    // Characters lose it: order 6 says 30, the player says 39; the keys went without events.
    EXPECT_EQ(w.entities[0]->target, nullptr);
    EXPECT_EQ(w.entities[1]->target, nullptr);
    EXPECT_EQ(w.entities[2]->target, &e.other);
    EXPECT_EQ(EventsOn(old), (std::vector<uint32_t>{30, 39}));
}

TEST_F(WorldObjects, ReplacingAnObjectHandsItsReferencesOver) {
    struct Case {
        const char* what;
        bool character;
    };
    const Case cases[] = {{"by a character", true}, {"by another kind", false}};
    for (const Case& c : cases) {
        World().Clear();
        Entangled e;
        WorldLists& w = World();
        std::unique_ptr<NztBaseObject> replacement(c.character ? new NztEntity : new NztBaseObject);
        replacement->attachPoints.resize(2);
        replacement->attachPoints[1].Anchor = 1;
        replacement->vertices = {{0, 0, 0}, {4, 5, 6}};
        // Trails still go, everything else moves to the replacement, and characters keep their
        // target only when the replacement is an NztEntity; otherwise they lose it with events 30
        // and 39, as on release.
        ReplaceObjectReferences(e.old, replacement.get());

        EXPECT_EQ(w.removals, (std::vector<std::string>{"trail 1"})) << c.what << ": trails go all the same";
        ASSERT_EQ(w.sfx.size(), 4u) << c.what;
        EXPECT_EQ(w.sfx[0]->owner, replacement.get()) << c.what;
        EXPECT_EQ(w.sfx[1]->meshSource, replacement.get()) << c.what;
        EXPECT_EQ(e.onPoint->owner, replacement.get()) << c.what;

        NztDynObject* d = w.dyns[0];
        EXPECT_EQ(d->followedObject, replacement.get()) << c.what;
        EXPECT_EQ(d->followChanged, 1u) << c.what;
        EXPECT_EQ(d->followPosition[1], 5.0f) << c.what << ": the second attach point's vertex";
        EXPECT_EQ(d->owner, replacement.get()) << c.what;
        EXPECT_EQ(d->targetObject, replacement.get()) << c.what;
        EXPECT_EQ(w.thunders[0]->startObject, replacement.get()) << c.what;
        EXPECT_EQ(CameraControl.targetObject, replacement.get()) << c.what;
        EXPECT_EQ(MainCamera.carriedObject, nullptr) << c.what << ": the camera carries nothing";

        NztBaseObject* expectedTarget = c.character ? replacement.get() : nullptr;
        EXPECT_EQ(w.entities[0]->target, expectedTarget) << c.what;
        EXPECT_EQ(w.entities[1]->target, expectedTarget) << c.what;
        const std::vector<uint32_t> lostTarget = {30, 39};
        EXPECT_EQ(EventsOn(e.old), c.character ? std::vector<uint32_t>() : lostTarget) << c.what;
    }

    // With a single attach point, a followed replacement is followed at its position.
    World().Clear();
    NztBaseObject old, replacement;
    replacement.attachPoints.resize(1);
    const float p[3] = {7, 8, 9};
    replacement.SetPosition(p);
    auto* d = new NztDynObject;
    d->followedObject = &old;
    World().dyns.push_back(d);
    World().Publish();
    ReplaceObjectReferences(&old, &replacement);
    // With a single attach point, followPosition takes the replacement's position (7, 8, 9) rather
    // than a vertex.
    EXPECT_EQ(d->followPosition[2], 9.0f);
}

TEST_F(WorldObjects, RemovingAttachedEffectsDeletesWhatIsBoundToTheObject) {
    Entangled e;
    WorldLists& w = World();
    e.old->RemoveAttachedEffects();
    // Lights that follow it go; one merely aimed at it stays.
    EXPECT_EQ(w.removals, (std::vector<std::string>{"light 0", "trail 1", "sfx 3", "sfx 1", "sfx 0"}));
    ASSERT_EQ(w.lights.size(), 2u);
    EXPECT_EQ(w.lights[0]->targetObject, e.old);
    EXPECT_EQ(w.dyns[0]->followedObject, nullptr);
    EXPECT_EQ(w.dyns[0]->followChanged, 1u);
    EXPECT_EQ(w.dyns[0]->owner, e.old) << "only the following link is cut";
    EXPECT_TRUE(w.events.empty());
}

TEST_F(WorldObjects, AnObjectHangsOnOnePointAndLetsGoCleanly) {
    NztBaseObject parent, child;
    parent.attachPoints.resize(3);
    for (int i = 0; i < 3; ++i) {
        parent.attachPoints[i].Kind = 5;
        parent.attachPoints[i].Target = static_cast<NztBaseObject*>(&child);
    }
    child.parent = &parent;
    // The search runs from the last point down and clears only the first match, point 2, returning
    // 1; asking for an object that is not a child returns 0.
    EXPECT_EQ(parent.RemoveChild(&child), 1);
    EXPECT_EQ(parent.attachPoints[2].Target, nullptr) << "searched from the last point";
    EXPECT_EQ(parent.attachPoints[0].Target, static_cast<NztBaseObject*>(&child));
    EXPECT_EQ(child.parent, nullptr);
    EXPECT_EQ(parent.RemoveChild(&parent), 0);

    child.parent = &parent;
    // Detach goes through the parent, which clears the last point still holding the child, now
    // point 1.
    child.Detach();
    EXPECT_EQ(parent.attachPoints[1].Target, nullptr);
    EXPECT_EQ(child.parent, nullptr);

    // Indices -1 and 3 are outside the three points and change nothing.
    parent.ClearAttachPoint(-1);
    parent.ClearAttachPoint(3);
    EXPECT_EQ(parent.attachPoints[0].Kind, 5u);
}

}  // namespace
