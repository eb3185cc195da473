// The event actions over characters and world objects: life, abilities, spells cast by actions,
// trails, placing and copying objects, the switchboard (with the ground quad it gives, drawn in a
// hidden window), targets and mounting.
#include "core/nztmath.h"
#include "eventactions/eventactions.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "camera/camera.h"
#include "character/entity.h"
#include "character/fixture.h"
#include "character/spell.h"
#include "datakit/image.h"
#include "effects/gamelight.h"
#include "effects/light.h"
#include "effects/meshdraw.h"
#include "effects/trail.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/actiontable.h"
#include "objects/eventrecord.h"
#include "objects/objrandom.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "objects/triggers.h"
#include "render/glext.h"
#include "render/renderstate.h"
#include "render/texture.h"
#include "support/gl_window.h"
#include "support/crate_field.h"
#include "support/sample_spells.h"
#include "world/framepass.h"
#include "world/scnobject.h"

namespace {

class EventActions : public CharacterWorld {
protected:
    void SetUp() override {
        CharacterWorld::SetUp();
        savedCamera = MainCamera;
        savedState = CameraState;
        CameraState.shakeTime = -1.0f;
        ASSERT_TRUE(LoadSampleSpells());
    }
    void TearDown() override {
        FreeSpells();
        MainCamera = savedCamera;
        CameraState = savedState;
        CharacterWorld::TearDown();
    }
    static EventRecord Record(int32_t action, int32_t kind, int32_t id) {
        EventRecord r = BlankEventRecord();
        r.Action = action;
        r.TargetKind = kind;
        r.TargetId = id;
        for (int i = 0; i < 13; ++i) r.Values[i] = 0;
        return r;
    }
    static NztEntity* Character(int32_t id, float x = 0.0f) {
        NztEntity* e = Plain(x);
        e->id = id;
        e->registered = 1;
        return e;
    }
    static NztScnObject* Scene(int32_t id, float x = 0.0f) {
        NztScnObject* o = CreateScnObject(nullptr);
        o->id = id;
        o->registered = 1;
        o->Position[0] = x;
        return o;
    }

    CNztCamera savedCamera;
    decltype(CameraState) savedState;
};

TEST_F(EventActions, LifeAndMaximumLife) {
    NztEntity* e = Character(3);
    struct Case {
        int32_t param, param2;
        float v, life, max;
        float lifeAfter, maxAfter;
    } cases[] = {
        {0, 0, 30, 50, 200, 30, 200},  {0, 1, 40, 50, 200, 40, 40},   {1, 0, 500, 50, 200, 200, 200},
        {1, 1, -300, 50, 200, 0, 0},   {2, 0, 20, 50, 200, 30, 200},  {2, 1, 20, 50, 200, 50, 180},
        {3, 0, 10, 50, 200, 200, 200}, {3, 1, 0.5f, 50, 200, 50, 100}, {4, 0, 10, 50, 200, 50, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.param << "/" << c.param2);
        e->SetMaxLife(c.max);
        e->SetLife(c.life);
        EventRecord r = Record(ActionSetEntityLife, 5, 3);
        r.Param = c.param;
        r.Param2 = c.param2;
        r.Value1 = c.v;
        SetEntityLifeAction(&r);
        EXPECT_FLOAT_EQ(e->life, c.lifeAfter);
        EXPECT_FLOAT_EQ(e->maxLife, c.maxAfter);
    }
    e->registered = 0;
    EventRecord r = Record(ActionSetEntityLife, 5, 3);
    r.Value1 = 1.0f;
    SetEntityLifeAction(&r);
    EXPECT_FLOAT_EQ(e->life, 50.0f) << "a character out of the world is left alone";
}

TEST_F(EventActions, AbilitiesAndControlOfThePlayer) {
    NztEntity* p = Character(1);
    NztMesh oneBone;
    oneBone.BoneCount = 1;
    p->mesh = &oneBone;
    PlayerEntity = p;
    EventRecord r = Record(ActionSetPlayerAbility, 0, 0);
    r.Param = 8;  // fly
    SetPlayerAbilityAction(&r);
    EXPECT_EQ(p->canFly, 0u) << "one bone cannot fly";
    oneBone.BoneCount = 3;
    SetPlayerAbilityAction(&r);
    EXPECT_EQ(p->canFly, 1u);
    r.Param2 = 1;
    SetPlayerAbilityAction(&r);
    EXPECT_EQ(p->canFly, 0u);
    r.Param = 10;
    r.Param2 = 0;
    SetPlayerAbilityAction(&r);
    EXPECT_EQ(p->fallDownOnLongJump, 1u);
    r.Param = 4;
    r.Param2 = 1;
    SetPlayerAbilityAction(&r);
    EXPECT_EQ(p->canHang, 0u);

    EventRecord c = Record(ActionSetPlayerControl, 0, 0);
    c.Param = 1;
    p->inputDriven = p->animStateMachine = 1;
    SetPlayerControlAction(&c);
    EXPECT_EQ(p->inputDriven, 0u);
    EXPECT_EQ(p->animStateMachine, 0u);
    c.Param = 0;
    SetPlayerControlAction(&c);
    EXPECT_EQ(p->inputDriven, 1u);
    p->mesh = nullptr;
}

TEST_F(EventActions, SpellsCastFromObjectsPointsAndTheCamera) {
    NztScnObject* o = Scene(4, 10.0f);
    EventRecord r = Record(ActionCastSpellOnObject, 4, 4);
    r.Param = 1;  // "Quake": a camera shake
    CastSpellOnObjectAction(&r);
    ASSERT_NE(o->effectBlock, nullptr);
    EXPECT_EQ(o->spellIndex, 1);
    EXPECT_FLOAT_EQ(CameraState.shakeTime, 0.6f);

    // Out of the world, or an index outside the table: nothing.
    CameraState.shakeTime = -1.0f;
    o->registered = 0;
    CastSpellOnObjectAction(&r);
    o->registered = 1;
    r.Param = 7;
    CastSpellOnObjectAction(&r);
    r.Param = -1;
    CastSpellOnObjectAction(&r);
    EXPECT_FLOAT_EQ(CameraState.shakeTime, -1.0f);

    EventRecord at = Record(ActionCastSpellAtPoint, 0, 0);
    at.Param = 1;
    at.SetValueF(0, 100.0f);
    at.SetValueF(1, 5.0f);
    at.SetValueF(2, -20.0f);
    at.SetValueF(6, 3.0f);  // x scattered by up to 3
    const uint32_t drawn = ObjectRandomIndex;
    CastSpellAtPointAction(&at);
    EXPECT_EQ(ObjectRandomIndex, drawn + 1) << "one draw for the one spread";
    ASSERT_NE(SpellCaster->effectBlock, nullptr);
    const SpellEffect& shake = SpellCaster->effectBlock->records[0];
    EXPECT_NEAR(shake.basePosition[0], 100.0f, 3.0f);
    EXPECT_FLOAT_EQ(shake.basePosition[2], -20.0f);
    EXPECT_FLOAT_EQ(SpellCaster->Position[2], -20.0f) << "the caster stands where it casts";

    MainCamera.eye = {7.0f, 8.0f, 9.0f};
    EventRecord helper = Record(ActionCastSpellFromHelper, 0, 0);
    helper.Param = 1;
    CastSpellFromHelperAction(&helper);
    EXPECT_FLOAT_EQ(SpellCaster->effectBlock->records[0].basePosition[1], 8.0f);
}

TEST_F(EventActions, SpellSoundsChangeTheirTemplate) {
    EventRecord r = Record(ActionSetSpellSound, 0, 0);
    r.Value1 = 2.2f;  // rounds to template 2
    std::strcpy(r.Text2, "Chime");
    r.SetValueI(5, 12);
    r.SetValueF(3, 0.5f);
    r.SetValueF(4, 0.25f);
    SetSpellSoundAction(&r);
    const SpellSfxRecord& t = Spells.templates[2];
    EXPECT_STREQ(t.text2, "Chime");
    EXPECT_EQ(t.word1, 12u);
    EXPECT_FLOAT_EQ(t.values[1], 0.5f);
    EXPECT_FLOAT_EQ(t.values[2], 0.25f);
    r.Value1 = 3.0f;
    std::strcpy(r.Text2, "Other");
    SetSpellSoundAction(&r);
    r.Value1 = -1.0f;
    SetSpellSoundAction(&r);
    EXPECT_STREQ(Spells.templates[2].text2, "Chime");
}

// Action 54 stops the trails an object's set-up runs and resumes them, every trail (Param2 0) or
// one (Param2 n, the n-th): a trail resumed while still fading out finishes its fade first, one
// resumed after it comes back at once; either way at its full opacity, its grid refilled.
TEST_F(EventActions, TrailsStopFadeOutAndResumeAllOrOne) {
    struct Case {
        const char* what;
        int32_t param2;
        int fadeFrames;  // frames between the stop and the resume; 40 outlast the fade
    };
    const Case cases[] = {
        {"every trail, resumed after the fade", 0, 40},
        {"every trail, resumed while fading", 0, 1},
        {"the first trail, resumed after the fade", 1, 40},
        {"the first trail, resumed while fading", 1, 1},
        {"the second trail, resumed after the fade", 2, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A scene object whose mesh carries two trails of two points each, set up as the game
        // sets up an object's parts.
        NztMesh* mesh = CreateMeshData();
        mesh->Lods[0].AttachPoints.resize(4);
        const char* names[] = {"@Trail0", "@Trail1", "@Trail0", "@Trail1"};
        for (uint32_t i = 0; i < 4; ++i) {
            std::strcpy(mesh->Lods[0].AttachPoints[i].Name, names[i]);
            mesh->Lods[0].AttachPoints[i].Anchor = i;
        }
        mesh->AttachPoints = mesh->Lods[0].AttachPoints.data();
        mesh->AttachCount = 4;
        mesh->VertexCapacity = mesh->VertexCount = 4;
        NztScnObject* o = Scene(4);
        o->SetMesh(mesh);
        o->visible = 1;
        o->SetupParts();
        ASSERT_EQ(o->trails.size(), 2u);
        const std::vector<NztTrail*> trails = o->trails;
        std::vector<int32_t> drawn(2, 0);
        // One frame: the points move on, the trails fade in the late update pass and record and
        // draw in the render pass.
        float x = 0.0f;
        auto frame = [&] {
            x += 1.0f;
            for (Vec3& v : o->vertices) v.x = x;
            LateUpdateObjects();
            for (size_t i = 0; i < trails.size(); ++i) drawn[i] = trails[i]->UpdateGrid();
        };
        auto act = [&](int32_t param) {
            EventRecord r = Record(ActionSetObjectTrails, 4, 4);
            r.Param = param;
            r.Param2 = c.param2;
            SetObjectTrailsAction(&r);
        };
        frame();
        frame();
        EXPECT_EQ(drawn, (std::vector<int32_t>{1, 1})) << "the set-up runs them";
        const std::vector<bool> acted = {c.param2 != 2, c.param2 != 1};

        act(2);
        for (int f = 0; f < c.fadeFrames; ++f) frame();
        for (size_t i = 0; i < trails.size(); ++i) {
            SCOPED_TRACE(i);
            const NztTrail* t = trails[i];
            EXPECT_EQ(t->running, acted[i] ? 0u : 1u);
            EXPECT_EQ(t->fading, acted[i] && c.fadeFrames == 1 ? 1u : 0u);
            if (acted[i] && c.fadeFrames == 1) { EXPECT_EQ(t->opacity, 0.9f); }
            if (acted[i] && c.fadeFrames > 1) { EXPECT_LE(t->opacity, 0.05f); }
            // Fading, the grid is drawn as it stands; faded out, it is drawn no more.
            EXPECT_EQ(drawn[i], acted[i] && c.fadeFrames > 1 ? 0 : 1);
        }

        act(1);
        for (int f = 0; f < 40; ++f) frame();
        for (size_t i = 0; i < trails.size(); ++i) {
            SCOPED_TRACE(i);
            const NztTrail* t = trails[i];
            EXPECT_EQ(t->running, 1u);
            EXPECT_EQ(t->fading, 0u);
            EXPECT_EQ(t->opacity, 1.0f);
            EXPECT_EQ(drawn[i], 1);
            EXPECT_EQ(t->vertices[0].x, x) << "the grid follows the points again";
        }

        // A trail the object does not have: nothing.
        EventRecord r = Record(ActionSetObjectTrails, 4, 4);
        r.Param = 2;
        r.Param2 = 3;
        SetObjectTrailsAction(&r);
        for (const NztTrail* t : trails) EXPECT_EQ(t->running, 1u);
        RemoveScnObject(o);  // and its trails with it
        EXPECT_EQ(TrailCount, 0u);
    }
}

TEST_F(EventActions, MatrixAndFrameHelpers) {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Invert3x3(m);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(m[i], identity[i]);
    float yaw[9];
    MatrixRotationY(yaw, 700);
    float inverse[9];
    std::copy(yaw, yaw + 9, inverse);
    Invert3x3(inverse);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(inverse[r * 3 + c], yaw[c * 3 + r], 1e-5f);

    NztBaseObject o;
    SetRandomAnimFrame(&o);  // no animation: nothing
    EXPECT_EQ(o.currentFrame, 0);
    NztAnim empty, one, many;
    o.currentAnim = &empty;
    o.currentFrame = 3;
    SetRandomAnimFrame(&o);
    EXPECT_EQ(o.currentFrame, 3) << "an animation of no frames has none to choose";
    one.Frames.resize(1);
    o.currentAnim = &one;
    for (int i = 0; i < 5; ++i) {
        SetRandomAnimFrame(&o);
        EXPECT_EQ(o.currentFrame, 0);
    }
    many.Frames.resize(10);
    o.currentAnim = &many;
    for (int i = 0; i < 20; ++i) {
        SetRandomAnimFrame(&o);
        EXPECT_GE(o.currentFrame, 0);
        EXPECT_LT(o.currentFrame, 10);
        EXPECT_FLOAT_EQ(o.frameTime, static_cast<float>(o.currentFrame));
    }
    o.currentAnim = nullptr;

    SetRollMatrix(&o, 4096 + 1024);
    EXPECT_EQ(o.roll & 0xFFFu, 1024u);
    EXPECT_NEAR(o.rotation[1], 1.0f, 1e-5f);
}

TEST_F(EventActions, PlacingAnObjectByAxisAndTurningIt) {
    NztScnObject* t = Scene(4, 10.0f);
    NztScnObject* ref = Scene(5, 50.0f);
    ref->Position[1] = 7.0f;
    EventRecord r = Record(ActionMoveRotateObject, 4, 4);
    r.Target2Kind = 4;
    r.Target2Id = 5;
    r.Value1 = 1024.0f;
    // No axis switched: the place stays, the object still turns a quarter.
    MoveRotateObject(&r);
    EXPECT_FLOAT_EQ(t->Position[0], 10.0f);
    EXPECT_NEAR(t->rotation[0], 0.0f, 1e-5f);
    // x switched on, y not: x from the reference.
    r.SetValueF(10, 1.0f);
    r.Value1 = 0.0f;
    MoveRotateObject(&r);
    EXPECT_FLOAT_EQ(t->Position[0], 50.0f);
    EXPECT_FLOAT_EQ(t->Position[1], 0.0f);
    // Param 1 copies the reference's turn; without a reference the turn stays.
    const float before[9] = {t->rotation[0], t->rotation[1], t->rotation[2], t->rotation[3], t->rotation[4],
                             t->rotation[5], t->rotation[6], t->rotation[7], t->rotation[8]};
    r.Param = 1;
    r.Target2Id = 99;
    MoveRotateObject(&r);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(t->rotation[i], before[i]);
    r.Target2Id = 5;
    MoveRotateObject(&r);
    EXPECT_FLOAT_EQ(t->rotation[0], 1.0f);

    // A scatter with no axis switched still draws.
    EventRecord s = Record(ActionSetObjectPosition, 4, 4);
    s.SetValueF(6, 5.0f);
    s.SetValueF(7, 5.0f);
    const uint32_t index = ObjectRandomIndex;
    SetObjectPosition(&s);
    EXPECT_EQ(ObjectRandomIndex, index + 2);
    EXPECT_FLOAT_EQ(t->Position[0], 50.0f);
}

TEST_F(EventActions, TheSwitchboard) {
    NztScnObject* o = Scene(4, 1.0f);
    NztEntity* e = Character(6);
    NztScnObject* goal = Scene(8, 40.0f);
    goal->Position[2] = 12.0f;

    // 9 on an object in the world does nothing, not even the scatter.
    EventRecord r = Record(ActionObjectControl, 4, 4);
    r.Param = 9;
    r.SetValueF(0, 100.0f);
    const uint32_t index = ObjectRandomIndex;
    ObjectControlAction(&r);
    EXPECT_EQ(ObjectRandomIndex, index);
    EXPECT_FLOAT_EQ(o->Position[0], 1.0f);

    // 10 with order 5 and a scene object: order 7 toward it; again, only the goal moves.
    EventRecord g = Record(ActionObjectControl, 5, 6);
    g.Param = 10;
    g.Param2 = 5;
    g.Target2Kind = 4;
    g.Target2Id = 8;
    ObjectControlAction(&g);
    EXPECT_EQ(e->order, 7);
    EXPECT_EQ(e->orderClass, 4u);
    EXPECT_FLOAT_EQ(e->goalPoint[2], 12.0f);
    e->orderPending = 0;
    goal->Position[2] = 30.0f;
    ObjectControlAction(&g);
    EXPECT_EQ(e->orderPending, 0u);
    EXPECT_FLOAT_EQ(e->goalPoint[2], 30.0f);

    // 1 and 5 add a key and clear the keys on an object, and do nothing on a game light.
    EventRecord k = Record(ActionObjectControl, 4, 4);
    k.Param = 1;
    k.SetValueF(3, 2.0f);
    ObjectControlAction(&k);
    EXPECT_EQ(o->keyCount, 1);
    k.Param = 5;
    ObjectControlAction(&k);
    EXPECT_EQ(o->keyCount, 0);
    // A game light (kind 6, by its index): 0, 2, 3 and 4 add a key to its light, 1 does nothing, an
    // index past the list and another kind of the same id leave it alone.
    GameLightRecord lr;
    lr.range = 1.0f;
    NztGameLight* gl = CreateGameLight(lr);
    ASSERT_NE(gl, nullptr);
    ASSERT_NE(gl->light, nullptr);
    const int32_t keys = gl->light->keyCount;
    EventRecord light = Record(ActionObjectControl, 6, 0);
    light.Param = 1;
    ObjectControlAction(&light);
    EXPECT_EQ(gl->light->keyCount, keys);
    light.Param = 2;
    ObjectControlAction(&light);
    EXPECT_EQ(gl->light->keyCount, keys + 1);
    light.TargetId = 1;  // past the list
    ObjectControlAction(&light);
    light.TargetId = 0;
    light.TargetKind = 7;  // no kind the switchboard serves
    ObjectControlAction(&light);
    EXPECT_EQ(gl->light->keyCount, keys + 1);
    light.TargetKind = 6;
    light.Param = 6;  // off
    gl->light->Active = 1;
    ObjectControlAction(&light);
    EXPECT_EQ(gl->light->Active, 0u);
    DeleteAllGameLights();

    // Sizes, rates and the user value.
    EventRecord s = Record(ActionObjectControl, 5, 6);
    s.Param = 22;
    s.Param2 = 3;
    s.Value1 = 2.0f;
    ObjectControlAction(&s);
    EXPECT_FLOAT_EQ(e->radii[2], 20.0f);
    EXPECT_FLOAT_EQ(e->radiiSquared[2], 400.0f);
    s.Param = 23;
    s.Param2 = 1;
    s.Value1 = 0.0f;
    ObjectControlAction(&s);
    EXPECT_FLOAT_EQ(e->weight, 0.0001f);
    s.Param = 16;
    s.Param2 = 0;
    s.Value1 = 6.6f;
    ObjectControlAction(&s);
    EXPECT_EQ(e->word0, 7);
    // Past the table: nothing changes on the character.
    const float radius = e->radii[2], weight = e->weight;
    const int32_t word0 = e->word0, keyCount = e->keyCount;
    for (int32_t param : {28, 100, -1}) {
        s.Param = param;
        s.Param2 = 1;
        s.Value1 = 9.0f;
        s.SetValueF(0, 5.0f);
        ObjectControlAction(&s);
        EXPECT_FLOAT_EQ(e->radii[2], radius) << param;
        EXPECT_FLOAT_EQ(e->weight, weight) << param;
        EXPECT_EQ(e->word0, word0) << param;
        EXPECT_EQ(e->keyCount, keyCount) << param;
        EXPECT_FLOAT_EQ(e->Position[0], 0.0f) << param;
        EXPECT_EQ(e->shown, 1) << param;
    }
}

// Copying another object's rotation (64, sub-code 12) drops a scene object whose pose is kept from
// frame to frame, so that the next frame poses it with its new turn.
TEST_F(EventActions, ACopiedRotationIsPosedOnTheNextFrame) {
    UseSampleData();
    NztMesh* crate = CreateMeshData();
    ASSERT_EQ(LoadMeshFile("OBJECTS/Crate1001.QVo", crate, 0, 1), 1);
    NztScnObject* o = CreateScnObject(crate);
    o->id = 1;
    o->registered = 1;
    o->visibilityTest = 0;
    o->poseState = 2;  // as the scene loader leaves it
    NztScnObject* turned = Scene(2, 50.0f);
    turned->SetYaw(1024);  // a quarter turn
    for (int i = 0; i < 3; ++i) UpdateObjects();
    ASSERT_EQ(o->poseState, 1) << "the still crate keeps its pose";
    ASSERT_GT(crate->VertexCount, 0u);
    // Every posed corner is the rest corner turned by the object's rotation.
    auto posedAsTurned = [&] {
        for (uint32_t i = 0; i < crate->VertexCount; ++i) {
            const Vec3& rest = crate->Vertices[i];
            const float* m = o->rotation;
            const Vec3 want{m[0] * rest.x + m[3] * rest.y + m[6] * rest.z + o->Position[0],
                            m[1] * rest.x + m[4] * rest.y + m[7] * rest.z + o->Position[1],
                            m[2] * rest.x + m[5] * rest.y + m[8] * rest.z + o->Position[2]};
            const Vec3& got = o->vertices[i];
            if (std::fabs(got.x - want.x) > 1e-3f || std::fabs(got.y - want.y) > 1e-3f ||
                std::fabs(got.z - want.z) > 1e-3f)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(posedAsTurned());
    EventRecord r = Record(ActionObjectControl, ObjectKindScn, 1);
    r.Param = 12;
    r.Target2Kind = ObjectKindScn;
    r.Target2Id = 2;
    ObjectControlAction(&r);
    ASSERT_NEAR(o->rotation[0], turned->rotation[0], 1e-5f);
    UpdateObjects();
    EXPECT_TRUE(posedAsTurned());
}

TEST_F(EventActions, TargetsBothWays) {
    NztEntity* a = Character(1);
    NztEntity* b = Character(2, 10.0f);
    EventRecord r = Record(ActionSetEntityTarget, 5, 2);
    r.Target2Kind = 5;
    r.Target2Id = 1;
    r.Param = 1;
    SetEntityTargetAction(&r);
    EXPECT_EQ(a->target, b);
    EXPECT_EQ(b->target, a);
    r.TargetId = 77;  // none: the source's target is cleared
    SetEntityTargetAction(&r);
    EXPECT_EQ(a->target, nullptr);
}

TEST_F(EventActions, MountingUsesTheComputedSlot) {
    NztEntity* p = Character(1);
    NztEntity* horse = Character(2, 5.0f);
    horse->attachPoints.resize(3);
    PlayerEntity = p;
    EventRecord r = Record(ActionMountDismount, 5, 2);
    r.Param = 0;
    r.Param2 = 0;
    MountDismountAction(&r);
    EXPECT_EQ(p->riddenEntity, horse);
    EXPECT_EQ(p->parent, horse);
    EXPECT_EQ(p->parentPoint, 2) << "Param2 0: the last attach point";
    EXPECT_EQ(CodesTo(horse), std::vector<uint32_t>{17});
    r.Param = 1;
    MountDismountAction(&r);
    EXPECT_EQ(p->riddenEntity, nullptr);
    // A slot that already carries a character is refused.
    NztEntity* other = Character(3);
    other->AttachTo(horse, 0, 4);
    r.Param = 0;
    r.Param2 = 1;
    MountDismountAction(&r);
    EXPECT_EQ(p->riddenEntity, nullptr);
    other->Detach();
}

TEST_F(EventActions, FacingPlacingAndTheGait) {
    NztScnObject* o = Scene(4);
    o->poseState = 1;  // carried
    EventRecord look = Record(ActionLookAtPoint, 4, 4);
    look.SetValueF(0, 10.0f);  // straight along x
    LookAtPointAction(&look);
    EXPECT_NEAR(o->rotation[6], 1.0f, 1e-3f) << "the forward axis points at the point";
    EXPECT_EQ(o->poseState, 2) << "a carried object is dropped";

    NztEntity* p = Character(1);
    PlayerEntity = p;
    p->Position[1] = 33.0f;
    EventRecord place = Record(ActionPlacePlayer, 0, 0);
    place.SetValueF(0, 5.0f);
    place.SetValueF(1, 6.0f);
    place.SetValueF(2, 7.0f);
    place.SetValueF(10, 1.0f);  // x and z taken, y kept
    place.SetValueF(12, 1.0f);
    PlacePlayer(&place);
    EXPECT_FLOAT_EQ(p->Position[0], 5.0f);
    EXPECT_FLOAT_EQ(p->Position[1], 33.0f);
    EXPECT_FLOAT_EQ(p->PreviousPosition[2], 7.0f);

    NztEntity* horse = Character(2);
    EventRecord gait = Record(ActionSetGait, 0, 0);
    gait.Param = 0x102;
    SetGaitAction(&gait);
    EXPECT_EQ(p->gait, 2u) << "the low byte";
    p->riddenEntity = horse;
    gait.Param = 1;
    SetGaitAction(&gait);
    EXPECT_EQ(horse->gait, 1u) << "a rider sets its mount's gait";
    p->riddenEntity = nullptr;
}

TEST_F(EventActions, AttachingAndDetaching) {
    NztScnObject* parent = Scene(4, 20.0f);
    parent->attachPoints.resize(2);
    NztScnObject* child = Scene(5);
    child->registered = 0;  // attaching puts it back into the world
    EventRecord a = Record(ActionAttachObject, 4, 5);
    a.Target2Kind = 4;
    a.Target2Id = 4;
    a.Param = 1;
    AttachObject(&a);
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(child->parentPoint, 1);
    EXPECT_EQ(child->registered, 1);
    EXPECT_EQ(parent->GetAttachedObject(1), child);
    EXPECT_EQ(child->poseState, 0) << "a scene object on a parent";
    a.Target2Id = 99;  // no parent: nothing
    child->poseState = 1;
    AttachObject(&a);
    EXPECT_EQ(child->parent, parent);

    child->Position[0] = 21.0f;
    EventRecord d = Record(ActionDetachObject, 4, 5);
    d.Target2Kind = 4;
    d.Target2Id = 4;  // a reference that is no character: it stays where it hangs
    DetachObject(&d);
    EXPECT_EQ(child->parent, nullptr);
    EXPECT_EQ(parent->GetAttachedObject(1), nullptr);
    EXPECT_FLOAT_EQ(child->Position[0], 21.0f);
    EXPECT_EQ(child->poseState, 2) << "carried becomes dropped";
}

// A crate that an event action moves, copies, takes off a carrier or turns takes its collision
// along: the collision meets it where it now lies and no longer where it stood (a copy: both), in a
// field whose corners hold two more crates, so that a move puts it in another cell of the collision
// grid. A turn of an eighth puts the crate's corners on the axes. Each crate of two in turn, as the
// type's mesh is bound to one of them after a frame.
TEST_F(EventActions, EveryActionThatMovesOrTurnsASolidTakesItsCollisionAlong) {
    UseSampleData();
    constexpr int32_t First = 4, Reference = 9;
    const auto turnedAt = [](float x) { return SegmentMeets({x + 12, 30, 1}, {x + 12, 15, 1}); };
    const auto squareAt = [](float x) { return SegmentMeets({x + 8, 30, 8}, {x + 8, 15, 8}); };
    const auto placed = [](int32_t action, int32_t id, Vec3 p, int32_t param = 0) {
        EventRecord r = Record(action, ObjectKindScn, id);
        r.Param = param;
        for (int k = 0; k < 3; ++k) {
            r.SetValueF(k, (&p.x)[k]);
            r.SetValueF(10 + k, 1.0f);  // every axis placed
        }
        if (action == ActionMoveRotateObject) {
            r.Target2Kind = ObjectKindScn;
            r.Target2Id = Reference;
            MoveRotateObject(&r);
        } else {
            SetObjectPosition(&r);
        }
    };
    const auto control = [](int32_t id, int32_t param, int32_t param2, Vec3 v = {}, float extra = 0.0f) {
        EventRecord r = Record(ActionObjectControl, ObjectKindScn, id);
        r.Param = param;
        r.Param2 = param2;
        r.Target2Kind = ObjectKindScn;
        r.Target2Id = Reference;
        for (int k = 0; k < 3; ++k) r.SetValueF(k, (&v.x)[k]);
        r.SetValueF(3, extra);
        ObjectControlAction(&r);
    };
    const auto hang = [](int32_t id) {
        EventRecord r = Record(ActionAttachObject, ObjectKindScn, id);
        r.Target2Kind = ObjectKindScn;
        r.Target2Id = Reference;
        r.Param = 1;
        AttachObject(&r);
    };
    struct Case {
        const char* what;
        std::function<void(NztScnObject* crate, NztScnObject* reference)> run;
        std::function<bool(float x)> there, stood;
        bool copy = false;
    };
    const auto movedThere = [](float) { return CrateStandsAt(-300.0f); };
    const auto standing = [](float x) { return CrateStandsAt(x); };
    const Case cases[] = {
        {"57, onto a reference at x -300", [&](NztScnObject* c, NztScnObject*) { placed(ActionMoveRotateObject, c->id, {}); },
         movedThere, standing},
        {"59, to x -300", [&](NztScnObject* c, NztScnObject*) { placed(ActionSetObjectPosition, c->id, {-300, 0, 0}); },
         movedThere, standing},
        {"59, a copy to z 300",
         [&](NztScnObject* c, NztScnObject*) { placed(ActionSetObjectPosition, c->id, {c->Position[0], 0, 300}, 1); },
         [](float x) { return CrateStandsAt(x, 0.0f, 300.0f); }, standing, true},
        {"60, put back where its carrier stands once the point takes another",
         [&](NztScnObject* c, NztScnObject*) {
             hang(c->id);
             hang(c->id == First ? First + 1 : First);
         },
         movedThere, standing},
        {"61, taken off at its carrier",
         [&](NztScnObject* c, NztScnObject*) {
             hang(c->id);
             EventRecord r = Record(ActionDetachObject, ObjectKindScn, c->id);
             DetachObject(&r);
         },
         movedThere, standing},
        {"64/0, its keys carry it to x -300",
         [&](NztScnObject* c, NztScnObject*) {
             control(c->id, 0, 0, {-300.0f - c->Position[0], 0, 0}, 0.2f);
             for (int i = 0; i < 20; ++i) UpdateObjects();
         },
         movedThere, standing},
        {"64/12, a turn copied", [&](NztScnObject* c, NztScnObject*) { control(c->id, 12, 0); }, turnedAt, squareAt},
        {"64/13, switched off, carried off by its keys and switched on",
         [&](NztScnObject* c, NztScnObject*) {
             control(c->id, 13, 0);
             control(c->id, 0, 0, {-300.0f - c->Position[0], 0, 0}, 0.2f);
             for (int i = 0; i < 20; ++i) UpdateObjects();
             if (CrateStandsAt(-300.0f)) ADD_FAILURE() << "met while switched off";
             control(c->id, 13, 1);
         },
         movedThere, standing},
        {"64/15, the turn made from its yaw",
         [&](NztScnObject* c, NztScnObject*) {
             c->packedAngles = (c->packedAngles & ~(0xFFFu << 12)) | (512u << 12);
             control(c->id, 15, 1);
             control(c->id, 15, 0);
         },
         turnedAt, squareAt},
        {"55, looking at a point",
         [&](NztScnObject* c, NztScnObject*) {
             EventRecord r = Record(ActionLookAtPoint, ObjectKindScn, c->id);
             r.SetValueF(0, c->Position[0] + 100.0f);
             r.SetValueF(2, 100.0f);
             LookAtPointAction(&r);
         },
         turnedAt, squareAt},
        {"56, looking at an object",
         [&](NztScnObject* c, NztScnObject* reference) {
             reference->Position[0] = c->Position[0] + 100.0f;
             reference->Position[2] = 100.0f;
             EventRecord r = Record(ActionLookAtObject, ObjectKindScn, c->id);
             r.Target2Kind = ObjectKindScn;
             r.Target2Id = Reference;
             LookAtObjectAction(&r);
         },
         turnedAt, squareAt},
    };
    for (const Case& c : cases) {
        for (const int32_t moved : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", crate " << moved);
            const std::vector<NztScnObject*> crates = CrateField({0.0f, 40.0f}, First, true);
            ASSERT_EQ(crates.size(), 4u);
            // A reference without a mesh at x -300, turned an eighth, with two attach points.
            NztScnObject* reference = Scene(Reference, -300.0f);
            reference->SetYaw(512);
            reference->attachPoints.resize(2);
            NztScnObject* crate = crates[moved];
            const float x = crate->Position[0], other = crates[1 - moved]->Position[0];
            ASSERT_TRUE(c.stood(x) && !c.there(x));
            c.run(crate, reference);
            EXPECT_TRUE(c.there(x)) << "not met where it now lies";
            EXPECT_EQ(c.stood(x), c.copy) << "met where it stood";
            EXPECT_TRUE(CrateStandsAt(other)) << "the other crate moved";
            RemoveAllScnObjects();
            FreeCollideGrid();
        }
    }
}

// A crate put back into the world (64/9) takes its model's collision switch again: one a script
// had switched off (64/13) before taking it out (64/8) is met where it stands once it is back, or,
// scattered as it comes back, where it then lies, after a frame; and no longer where it stood.
TEST_F(EventActions, ACratePutBackIntoTheWorldIsMetWhereItLies) {
    UseSampleData();
    const auto control = [](int32_t id, int32_t param, int32_t param2 = 0, float scatter = 0.0f) {
        EventRecord r = Record(ActionObjectControl, ObjectKindScn, id);
        r.Param = param;
        r.Param2 = param2;
        r.SetValueF(0, scatter);
        r.SetValueF(2, scatter);
        ObjectControlAction(&r);
    };
    for (const float scatter : {0.0f, 100.0f}) {
        for (const bool switchedOff : {true, false}) {
            SCOPED_TRACE(testing::Message() << "scatter " << scatter << (switchedOff ? ", switched off" : ""));
            const std::vector<NztScnObject*> crates = CrateField({0.0f, 40.0f}, 4, true);
            ASSERT_EQ(crates.size(), 4u);
            NztScnObject* crate = crates[0];
            if (switchedOff) control(crate->id, 13, 0);
            control(crate->id, 8);
            ASSERT_EQ(crate->registered, 0u);
            control(crate->id, 9, 0, scatter);
            ASSERT_NE(crate->registered, 0u);
            UpdateObjects();
            LateUpdateObjects();
            const float x = crate->Position[0], z = crate->Position[2];
            if (scatter != 0.0f) {
                ASSERT_GT(std::fabs(x) + std::fabs(z), 25.0f) << "scattered off its place";
            }
            EXPECT_TRUE(CrateStandsAt(x, 0.0f, z)) << "not met where it lies";
            if (scatter != 0.0f) {
                EXPECT_FALSE(CrateStandsAt(0.0f)) << "met where it stood";
            }
            EXPECT_TRUE(CrateStandsAt(40.0f)) << "the other crate";
            RemoveAllScnObjects();
            FreeCollideGrid();
        }
    }
}

// A trigger zone carried by a character is put down its reach ahead of it (the carrier's own point
// when it rides); one carried by an object is put down where the object, or what that hangs on,
// stands. Either way it is carried no more and its box is where it now stands.
TEST_F(EventActions, DetachingATriggerZonePutsItDownAtItsReference) {
    NztEntity* carrier = Character(3, 10.0f);
    carrier->attachPoints.resize(1);
    carrier->stepHeight = 3.0f;  // its reach
    carrier->SetYaw(1024);       // facing +x
    NztScnObject* cart = Scene(4, -20.0f);
    cart->attachPoints.resize(1);
    NztScnObject* box = Scene(5, -5.0f);
    box->attachPoints.resize(1);
    cart->AttachTo(box, 0, 4);  // the cart hangs on the box
    NztEventTrigger* zone = CreateEventTrigger();
    zone->id = 7;
    zone->extents[0] = zone->extents[1] = zone->extents[2] = 2.0f;
    struct Case {
        int32_t kind, id;
        float x;
    } cases[] = {{5, 3, 13.0f}, {4, 4, -5.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EventRecord a = Record(ActionAttachObject, ObjectKindTrigger, 7);
        a.Target2Kind = c.kind;
        a.Target2Id = c.id;
        AttachObject(&a);
        ASSERT_NE(zone->Carrier(), nullptr);
        EventRecord d = Record(ActionDetachObject, ObjectKindTrigger, 7);
        d.Target2Kind = c.kind;
        d.Target2Id = c.id;
        DetachObject(&d);
        EXPECT_EQ(zone->Carrier(), nullptr);
        EXPECT_NEAR(zone->Position[0], c.x, 1e-4f);
        EXPECT_NEAR(zone->Position[2], 0.0f, 1e-4f);
        EXPECT_NEAR(zone->corners[0][0], c.x - 1.0f, 1e-4f) << "its box stands there";
    }
    cart->Detach();
    DeleteAllEventTriggers();
}

TEST_F(EventActions, EveryHandlerIsInTheTable) {
    ResetEventActions();
    RegisterCharacterActions();
    for (int32_t type = ActionSetEntityLife; type <= ActionLookAtObject; ++type)
        EXPECT_NE(GetEventActionHandler(type), nullptr) << EventActionName(type);
    for (int32_t type : {ActionMoveRotateObject, ActionPlacePlayer, ActionSetObjectPosition, ActionAttachObject,
                         ActionDetachObject, ActionSetEntityTarget, ActionObjectControl, ActionMountDismount})
        EXPECT_NE(GetEventActionHandler(type), nullptr) << EventActionName(type);
    ResetEventActions();
}

// ---------------------------------------------------------------------------------------------
// The ground quad, drawn for real

// A hidden 64 x 64 window looking straight down on the ground, x from -16 to 16 left to right and
// z from 16 to -16 bottom to top, two pixels a unit; the sample models in the data folder.
class GlGroundQuad : public EventActions {
protected:
    void SetUp() override {
        EventActions::SetUp();
        UseSampleData();
        ASSERT_TRUE(OpenHiddenGlWindow("ground quad test", 64, 64, &window_, &context_)) << SDL_GetError();
        InitGlExtensions();
        InitRenderState();
        ClearTextureTable();
        BoundTextureId = 0;
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-16, 16, -16, 16, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    }
    void TearDown() override {
        MeshDrawSwitch = 1;
        Clear();
        DeleteAllTextures();
        InitRenderState();
        BoundTextureId = 0;
        CloseHiddenGlWindow(&window_, &context_);
        EventActions::TearDown();
    }
    // Grey level (0 to 765) of the pixel over ground point x, z.
    static int Brightness(float x, float z) {
        uint8_t rgba[4] = {};
        glReadPixels(static_cast<int>((x + 16.0f) * 2.0f), static_cast<int>((16.0f - z) * 2.0f), 1, 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba);
        return rgba[0] + rgba[1] + rgba[2];
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// Switch 14 of the object switchboard (action 64) gives an object standing in the level its ground
// quad under it and the object's mesh the texture the record names, and the quad is drawn with it:
// a texture black on its left half and white on its right, multiplied out of the white ground
// (blend mode 3), leaves the ground under its left half white and darkens it under its right half
// only. The crate's mesh stays undrawn (the mesh-drawing switch off) so that the quad under it is
// seen from above.
TEST_F(GlGroundQuad, TheQuadLiesUnderTheObjectDrawnWithTheTextureTheActionLoads) {
    datakit::Rgba shade = datakit::SolidRgba(8, 8, 0, 0, 0, 255);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 4; x < 8; ++x) std::fill_n(&shade.pixels[(y * 8 + x) * 4], 3, uint8_t{255});
    std::filesystem::create_directories(temp.path() + "MAPS");
    ASSERT_TRUE(datakit::WriteImageBytes(temp.path() + "MAPS/Shade.Img", datakit::MakeImg32(shade)));
    NztScnObject* crate = GetScnObjectType("Crate1001");  // 20 units wide and deep
    ASSERT_NE(crate, nullptr);
    crate->id = 7;
    crate->visibilityTest = 0;
    const float at[3] = {4.0f, 0.0f, -3.0f};
    crate->SetPosition(at);
    crate->poseState = 2;  // placed: posed on its next update
    MeshDrawSwitch = 0;
    // One frame as the passes run it: the update, the opaque pass, then the blended pass.
    auto frame = [crate] {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        crate->Update();
        SwitchTexture2D(true);
        // A frame finds bound what its earlier draws left, which the cache knows: here no texture
        // (loading one leaves it bound behind the cache's back).
        glBindTexture(GL_TEXTURE_2D, 0);
        BoundTextureId = 0;
        crate->RenderOpaque();
        SwitchBlend(true);
        SwitchDepthWrite(false);
        crate->Render();
        SwitchDepthWrite(true);
        SwitchBlend(false);
    };
    frame();  // the crate stands posed, as in a level that runs
    EventRecord r = Record(ActionObjectControl, 4, 7);
    r.Param = 14;
    r.Value1 = 1.0f;  // full strength
    std::strcpy(r.Text2, "Shade");
    ObjectControlAction(&r);
    ASSERT_NE(crate->mesh->MapTexture, 0);
    frame();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The quad spans x from -6 to 14 and z from -13 to 7.
    EXPECT_GT(Brightness(at[0] - 5.0f, at[2]), 700) << "under the black half";
    EXPECT_LT(Brightness(at[0] + 5.0f, at[2]), 60) << "under the white half";
    EXPECT_LT(Brightness(at[0] + 9.0f, at[2] - 9.0f), 60) << "to the crate's far corner";
    EXPECT_GT(Brightness(at[0] + 5.0f, at[2] + 12.0f), 700) << "beside the crate";
}

}  // namespace
