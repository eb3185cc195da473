// The sample level as the data tool writes it, loaded and started: its head-up interface and its
// characters' orders. Drawn in a hidden window, so that the inventory's icon is a real texture.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <tuple>
#include <string>
#include <vector>

#include "camera/traject.h"
#include "collision/collision_fixture.h"
#include "collision/collide.h"
#include "core/frameclock.h"
#include "core/input.h"
#include "effects/trail.h"
#include "game/frame.h"
#include "objects/events.h"
#include "platform/wincodes.h"
#include "render/projection.h"
#include "render/texture.h"
#include "sample_level_fixture.h"
#include "scene_fixture.h"
#include "support/gl_window.h"
#include "ui/wnd.h"
#include "world/framepass.h"

namespace {

class GlSampleLevel : public SampleLevelWorld {};

TEST_F(GlSampleLevel, TheInterfaceShowsACounterTheBaggedCrateAndTheHerosPin) {
    // The counter sits in the status panel.
    ASSERT_EQ(GameUICount, 1);
    ASSERT_EQ(CounterCount, 1);
    EXPECT_EQ(CounterList[0]->parentIndex, 0);
    ASSERT_NE(GameUIList[0]->mainWnd, nullptr);
    EXPECT_EQ(CounterList[0]->parentWnd, static_cast<CNztWnd*>(GameUIList[0]->mainWnd));

    // The bag holds the spare crate, out of the world, shown by its icon.
    ASSERT_EQ(InventoryCount, 1);
    NztInventory* bag = InventoryList[0];
    ASSERT_EQ(bag->itemCount, 1);
    auto* crate = dynamic_cast<NztScnObject*>(ResolveEventObject(bag->items[0]));
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(crate->mesh, nullptr);
    EXPECT_STRCASEEQ(crate->mesh->Name, "Crate");
    EXPECT_EQ(crate->registered, 0u);
    ASSERT_EQ(bag->icons.size(), 1u);
    EXPECT_NE(bag->icons[0], 0u) << "no icon MAPS/ICONES/Crate1001.Img";

    // Level start put a turning pin on the mini-map that follows the hero.
    ASSERT_EQ(GameMapCount, 1);
    NztGameMap* map = GameMapList[0];
    const int32_t pin = map->FindMarker("hero");
    ASSERT_GE(pin, 0);
    EXPECT_EQ(map->markers[pin].object, EventObjectHandle(PlayerEntity));
    EXPECT_EQ(map->markers[pin].turns, 1u);
    EXPECT_FLOAT_EQ(map->markers[pin].width, 12.0f);
    const float to[3] = {100.0f, 0.0f, 50.0f};
    PlayerEntity->SetPosition(to);
    map->PlaceFollowedMarkers();
    EXPECT_FLOAT_EQ(map->markers[pin].worldX, 100.0f);
    EXPECT_FLOAT_EQ(map->markers[pin].worldZ, 50.0f);
}

TEST_F(GlSampleLevel, TheGuardPatrolsAndTheWatcherKeepsItsDistanceWithABar) {
    NztEntity* guard = FindEntityById(1);
    NztEntity* watcher = FindEntityById(2);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(guard->order, 8);
    ASSERT_NE(guard->traject, nullptr);
    EXPECT_STRCASEEQ(guard->traject->name, "Patrol");
    EXPECT_EQ(watcher->order, EntityOrderKeepOffset);
    EXPECT_EQ(watcher->target, PlayerEntity);
    EXPECT_EQ(watcher->barSwitch, 1u);
    // Near, keep and far radii, in rising order.
    EXPECT_GT(watcher->radii[1], 0.0f);
    EXPECT_GT(watcher->radii[2], watcher->radii[1]);
    EXPECT_GT(watcher->radii[3], watcher->radii[2]);
}

// The loaded world, object by object: every colliding scene object's grid holds what the plain
// cell-by-cell layout holds over its posed triangles.
TEST_F(GlSampleLevel, EveryObjectsGridIsThePlainLayoutOfItsTriangles) {
    uint32_t colliding = 0;
    for (uint32_t i = 0; i < ScnObjectCount; ++i) {
        const NztScnObject* o = ScnObjectList[i];
        if (o == nullptr || o->hasCollision == 0) continue;
        ++colliding;
        // Every cell of the small objects, one in 37 of the ground's forty thousand.
        EXPECT_TRUE(GridIsThePlainLayout(*o, o->gridLookup.size() > 4096 ? 37 : 1))
            << "object " << i << " (" << (o->mesh ? o->mesh->Name : "") << ")";
    }
    EXPECT_GT(colliding, 0u);
}

// Level start hands the camera to the follow mode behind the hero (the player, as the target left
// empty), at the distance the level asks for.
TEST_F(GlSampleLevel, TheCameraFollowsTheHeroFromBehind) {
    EXPECT_EQ(CameraMode, 4);
    EXPECT_EQ(CameraControl.targetObject, nullptr);
    EXPECT_EQ(CameraControl.targetAttachPoint, -1);
    ASSERT_NE(PlayerEntity, nullptr);
    // A few frames later the eye sits behind and above the hero, within the kept distance.
    FrameTiming.frameTime = 0.02f;
    FrameTiming.frameFactor = 1.0f;
    for (int i = 0; i < 200; ++i) UpdateCamera();
    const float* hero = PlayerEntity->Position;
    const float dx = MainCamera.eye.x - hero[0], dz = MainCamera.eye.z - hero[2];
    EXPECT_NEAR(std::hypot(dx, dz), 45.0f, 5.0f);
    EXPECT_GT(MainCamera.eye.y, hero[1] + 20.0f);
}

// Each zone reaches 40 units each way from its centre: the player 35 units off the centre along
// either axis is inside, 45 units off is not.
TEST_F(GlSampleLevel, TheTriggerZonesReachFortyUnitsEachWay) {
    ASSERT_EQ(EventTriggerCount, 3u);
    for (uint32_t i = 0; i < EventTriggerCount; ++i) {
        const float* c = EventTriggerList[i]->Position;
        for (const auto& [dx, dz, inside] : {std::tuple{35.0f, 0.0f, 1u}, {0.0f, -35.0f, 1u}, {45.0f, 0.0f, 0u}}) {
            const float at[3] = {c[0] + dx, 0.0f, c[2] + dz};
            PlayerEntity->SetPosition(at);
            EXPECT_EQ(UpdateRegisteredTriggers(), inside) << EventTriggerList[i]->name << " " << dx << " " << dz;
        }
    }
}

// The tour's points face their targets: each orientation turns +z onto target - position.
TEST_F(GlSampleLevel, TheTourPointsFaceTheirTargets) {
    NztTraject* tour = LoadTraject("Tour");
    ASSERT_NE(tour, nullptr);
    ASSERT_GT(tour->PointCount(), 100);
    for (const NztTrajectPoint& p : tour->points) {
        const float* q = p.orientation;  // w, x, y, z
        // q (0, 0, 1) q*: the third column of the quaternion's matrix.
        const Vec3 facing{2 * (q[1] * q[3] + q[0] * q[2]), 2 * (q[2] * q[3] - q[0] * q[1]),
                          1 - 2 * (q[1] * q[1] + q[2] * q[2])};
        const Vec3 d = p.target - p.position;
        const float length = std::sqrt(Dot(d, d));
        EXPECT_NEAR(facing.x, d.x / length, 1e-3f);
        EXPECT_NEAR(facing.y, d.y / length, 1e-3f);
        EXPECT_NEAR(facing.z, d.z / length, 1e-3f);
    }
}

// Home flies the whole tour, frame by frame at 50 frames a second for the length of the tour,
// and then gives the camera back to the follow mode.
TEST_F(GlSampleLevel, HomeFliesTheWholeTourAndHandsTheCameraBack) {
    ASSERT_EQ(CameraMode, 4);
    constexpr uint32_t kHomePressed = 83;
    PlayerEntity->SendEvent(kHomePressed, 0, 0, 0);
    ASSERT_EQ(CameraMode, 11);
    FrameTiming.frameTime = 0.02f;
    FrameTiming.frameFactor = 1.0f;
    int frames = 0;
    for (; CameraMode == 11 && frames < 5000; ++frames) UpdateCamera();
    EXPECT_GE(frames, 10 * 50) << "the tour was over in " << frames << " frames";
    EXPECT_EQ(CameraMode, 4);
}

// Three hundred frames of play at 60 frames a second, the hero driven by held and tapped keys, the
// guard and the watcher by their orders. Prints a hash of every character's position and angles and
// of the camera's eye over all the frames: a change that only moves code gives the same hash.
uint8_t TraceKeys[256] = {};
void TraceKeyboard(uint8_t table[256]) { std::memcpy(table, TraceKeys, 256); }

TEST_F(GlSampleLevel, ThreeHundredFramesOfPlayLeaveOneMovementTrace) {
    ASSERT_NE(PlayerEntity, nullptr);
    InputServices.getKeyboardState = TraceKeyboard;
    // As the game's start-up leaves them: every action on, the player driven by the keys.
    std::memset(ActionEnabled, 1, sizeof ActionEnabled);
    PlayerEntity->inputDriven = PlayerEntity->animStateMachine = 1;
    const float start[3] = {PlayerEntity->Position[0], PlayerEntity->Position[1], PlayerEntity->Position[2]};
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    for (int frame = 0; frame < 300; ++frame) {
        std::memset(TraceKeys, 0, sizeof TraceKeys);
        const bool up = frame < 120 || (frame >= 160 && frame < 200) || frame >= 240;
        if (up) TraceKeys[VK_UP] = 0x80;
        if (frame >= 120 && frame < 160) TraceKeys[VK_LEFT] = TraceKeys[VK_UP] = 0x80;
        if (frame == 170) TraceKeys[VK_MENU] = 0x80;  // a one-frame tap of the jump
        if (frame >= 200 && frame < 240) TraceKeys[VK_RIGHT] = TraceKeys[VK_SHIFT] = 0x80;
        FrameTiming.frameTime = 1.0f / 60.0f;
        FrameTiming.frameFactor = 1.0f;
        AdvanceAccumulators(FrameTiming.frameTime);
        GameTick();
        RunDeferredActions();
        UpdateDelayedActions(FrameTiming.frameTime);
        for (uint32_t i = 0; i < EntityCount; ++i) {
            const NztEntity* e = EntityList[i];
            if (e == nullptr) continue;
            mix(e->Position, sizeof(float) * 3);
            mix(&e->packedAngles, sizeof e->packedAngles);
        }
        mix(&MainCamera.eye, sizeof MainCamera.eye);
    }
    ResetInputHooks();
    std::memset(ActionEnabled, 0, sizeof ActionEnabled);
    std::printf("movement trace hash: %016llx\n", static_cast<unsigned long long>(hash));
    RecordProperty("movement_trace_hash", std::to_string(hash));
    const float walked = std::hypot(PlayerEntity->Position[0] - start[0], PlayerEntity->Position[2] - start[2]);
    EXPECT_GT(walked, 20.0f) << "the hero did not walk";
}

// The hero carries the trail that the set-up makes from the "@Trail0" points on its shoulders,
// which the level's start makes a long flame-coloured streamer. Walking through frames of the game,
// updated and drawn, it streams out behind the hero: its newest column on the shoulders, its oldest
// well back along the way walked; standing, it draws in again.
TEST_F(GlSampleLevel, TheHerosTrailStreamsOutBehindItAsItWalks) {
    ASSERT_NE(PlayerEntity, nullptr);
    ASSERT_EQ(PlayerEntity->trails.size(), 1u);
    NztTrail* trail = PlayerEntity->trails[0];
    EXPECT_EQ(trail->running, 1u);
    EXPECT_EQ(trail->rows, 2u);
    EXPECT_EQ(trail->columns, 24u);
    EXPECT_FLOAT_EQ(trail->followFactor, 0.3f);
    EXPECT_STREQ(trail->textureName, "TrailFire");
    EXPECT_NE(trail->texture, 0u) << "no MAPS/TrailFire.Img";
    InputServices.getKeyboardState = TraceKeyboard;
    std::memset(ActionEnabled, 1, sizeof ActionEnabled);
    PlayerEntity->inputDriven = PlayerEntity->animStateMachine = 1;
    ApplyScreenViewport(RenderState, 320.0f, 240.0f);
    // How far the oldest column lies behind the newest along the hero's heading, after frames of
    // the game with Up held or not.
    auto frames = [&](int count, bool walk) {
        for (int frame = 0; frame < count; ++frame) {
            std::memset(TraceKeys, 0, sizeof TraceKeys);
            if (walk) TraceKeys[VK_UP] = 0x80;
            FrameTiming.frameTime = 1.0f / 60.0f;
            FrameTiming.frameFactor = 1.0f;
            AdvanceAccumulators(FrameTiming.frameTime);
            GameTick();
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            RenderObjects();
            RunDeferredActions();
            UpdateDelayedActions(FrameTiming.frameTime);
        }
        const float* forward = &PlayerEntity->rotation[6];
        const Vec3& head = trail->vertices[0];
        const Vec3& tail = trail->vertices[trail->columns - 1];
        return (head.x - tail.x) * forward[0] + (head.z - tail.z) * forward[2];
    };
    const float walking = frames(90, true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(trail->visible, 1u) << "the render pass did not draw it";
    EXPECT_GT(walking, 6.0f);
    // The newest column is where the shoulders are.
    for (uint32_t row = 0; row < trail->rows; ++row) {
        const Vec3 shoulder = PlayerEntity->PosedVertex(trail->pointVertices[row]);
        const Vec3& column0 = trail->vertices[row * trail->columns];
        EXPECT_FLOAT_EQ(column0.x, shoulder.x);
        EXPECT_FLOAT_EQ(column0.z, shoulder.z);
    }
    EXPECT_LT(frames(120, false), 0.5f) << "standing, the streamer draws in";
    ResetInputHooks();
    std::memset(ActionEnabled, 0, sizeof ActionEnabled);
}

// The watcher keeps its distance from the hero in the pool as it does on land, through whole frames
// of the game with the collision grid the level start builds: from the bank it walks in and swims
// up to its near radius (30), and within it, 11.8 units from the hero, it swims back, where without
// strokes it would stand in the water and with strokes that ignored its speed it would swim onto
// the hero. The hero stands off the lines of the water's grid, which a floor probe on them misses.
TEST_F(GlSampleLevel, TheWatcherSwimsAfterTheHeroInThePoolAndKeepsItsDistance) {
    NztEntity* watcher = FindEntityById(2);
    ASSERT_NE(watcher, nullptr);
    ASSERT_NE(PlayerEntity, nullptr);
    ASSERT_GT(BuildCollideGrid(), 0u);
    std::memset(ActionEnabled, 1, sizeof ActionEnabled);
    const float hero[3] = {261.0f, 0.0f, 61.0f};
    struct Case {
        const char* what;
        float away;  // the watcher's start east of the hero
        int frames;
        float lo, hi;  // where its distance ends
    };
    const Case cases[] = {
        {"from the bank", 100.0f, 400, 26.0f, 34.0f},
        {"too near", 11.8f, 600, 16.0f, 34.0f},
    };
    auto distance = [&] {
        return std::hypot(watcher->Position[0] - PlayerEntity->Position[0],
                          watcher->Position[2] - PlayerEntity->Position[2]);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float at[3] = {hero[0] + c.away, 0.0f, hero[2]};
        PlayerEntity->SetPosition(hero);
        watcher->SetPosition(at);
        float nearest = c.away;
        for (int frame = 0; frame < c.frames; ++frame) {
            FrameTiming.frameTime = 1.0f / 60.0f;
            FrameTiming.frameFactor = 1.0f;
            AdvanceAccumulators(FrameTiming.frameTime);
            GameTick();
            RunDeferredActions();
            UpdateDelayedActions(FrameTiming.frameTime);
            nearest = std::min(nearest, distance());
        }
        EXPECT_EQ(PlayerEntity->inWater, 1u) << "the hero is not in the pool";
        EXPECT_EQ(watcher->inWater, 1u) << "the watcher is not in the pool";
        EXPECT_GT(distance(), c.lo);
        EXPECT_LT(distance(), c.hi);
        EXPECT_GT(nearest, 0.75f * std::min(c.away, c.lo)) << "the watcher came onto the hero";
    }
    std::memset(ActionEnabled, 0, sizeof ActionEnabled);
}

// The wave spread a scene gives its object is the mesh's from the load on: its phase table is
// built, the frames of play lean the posed normals by it though the object stands still, and a save
// writes it back where it stood, so that the saved game waves again after a level without it.
TEST_F(GlSampleLevel, ASceneObjectsVertexWaveWavesInPlayAndIsSavedBack) {
    datakit::SceneSpec spec;
    spec.cameraMode = 0;  // the camera stays where the file puts it, at z -200 looking down the z axis
    datakit::SceneObjectSpec crate;
    crate.model = "Crate";
    crate.place.position = {0.0f, 0.0f, -400.0f};
    spec.objects = {crate};
    datakit::SceneChunkOffsets offsets;
    std::vector<uint8_t> bytes = datakit::MakeScene(spec, &offsets);
    // In an element of the scene-object chunk: name 256, number, two spare words, position,
    // rotation, the eight words, parameters 1 and 2, then the wave.
    const size_t element = SceneChunkAt(offsets, "scene objects") + 8;
    const size_t wave = element + 256 + 4 + 8 + 12 + 36 + 32 + 8;
    ASSERT_EQ(SceneWordAt(bytes, wave), 0u);
    const float spread = 0.5f;
    uint32_t spreadBits;
    std::memcpy(&spreadBits, &spread, 4);
    PutSceneWord(bytes, wave, spreadBits);
    ASSERT_TRUE(LoadBytes(bytes, folder + "SCN/Wave.Scn"));

    ASSERT_EQ(ScnObjectCount, 1u);
    NztScnObject* object = ScnObjectList[0];
    NztMesh* mesh = object->mesh;
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->VertexWaveSpread, spread);
    const uint32_t v = mesh->Lods[mesh->CurrentLod].VertexCount;
    ASSERT_GT(v, 1u);
    const std::vector<float> start = mesh->Lods[mesh->CurrentLod].VertexWavePhases;
    ASSERT_EQ(start.size(), v);
    for (uint32_t k = 0; k < v; ++k)
        EXPECT_FLOAT_EQ(start[k], float(k + 1) * spread * 4096.0f / float(v)) << k;

    for (int frame = 0; frame < 3; ++frame) {
        FrameTiming.frameTime = 1.0f / 60.0f;
        FrameTiming.frameFactor = 1.0f;
        AdvanceAccumulators(FrameTiming.frameTime);
        GameTick();
    }
    ASSERT_EQ(object->visible, 1) << "the crate is out of the camera's view";
    ASSERT_GE(object->normals.size(), v);
    const Vec3* rest = mesh->Lods[mesh->CurrentLod].Normals.data();
    const std::vector<float>& phases = mesh->Lods[mesh->CurrentLod].VertexWavePhases;
    int leaning = 0;
    for (uint32_t k = 0; k < v; ++k) {
        // Half the wave's sine, or a twentieth under per-vertex lighting.
        const float s = std::sin(phases[k] * RadiansPerAngleUnit);
        const float drop = rest[k].y - object->normals[k].y;
        EXPECT_TRUE(std::fabs(drop - s * 0.5f) < 1e-4f || std::fabs(drop - s * 0.05f) < 1e-4f)
            << "vertex " << k << " drops " << drop << " for a sine of " << s;
        leaning += std::fabs(drop) > 1e-3f;
    }
    EXPECT_GT(leaning, 0);

    // The save holds the object where the level did, with its wave.
    const std::string save = folder + "USER/Wave.Scn";
    SaveScene(save.c_str(), 1, 1, 1, 1);
    std::ifstream file(save, std::ios::binary);
    const std::vector<uint8_t> saved((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    ASSERT_GT(saved.size(), wave + 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&saved[element])), "Crate");
    EXPECT_EQ(SceneWordAt(saved, wave), spreadBits);

    // A level whose object does not wave takes the wave off the mesh; the save brings it back.
    ASSERT_TRUE(LoadBytes(datakit::MakeScene(spec), folder + "SCN/Still.Scn"));
    mesh = ScnObjectList[0]->mesh;
    EXPECT_EQ(mesh->VertexWaveSpread, 0.0f);
    EXPECT_TRUE(mesh->Lods[mesh->CurrentLod].VertexWavePhases.empty());
    ASSERT_TRUE(LoadBytes(saved, folder + "USER/Again.Scn"));
    mesh = ScnObjectList[0]->mesh;
    EXPECT_EQ(mesh->VertexWaveSpread, spread);
    EXPECT_EQ(mesh->Lods[mesh->CurrentLod].VertexWavePhases.size(), v);
}

}  // namespace
