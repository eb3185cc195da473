// The world the movement tests step frame by frame: hand-made ground (squares, walls, slopes, blocks),
// the sample hero as the player, its animations written where its type loads them, and one frame
// with the buttons it holds.
#pragma once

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
#include "core/frameclock.h"
#include "core/input.h"
#include "core/nztmath.h"
#include "datakit/mesh.h"
#include "datakit/movement.h"
#include "datakit/moves.h"
#include "datakit/traject.h"
#include "eventactions/eventactions.h"
#include "fixture.h"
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

struct Tri {
    Vec3 a, b, c;
    uint32_t type = 1;
};

// A horizontal square [x0, x1] x [z0, z1] at height y facing up.
inline std::vector<Tri> Square(float x0, float z0, float x1, float z1, float y, uint32_t type = 1) {
    const Vec3 p00{x0, y, z0}, p01{x0, y, z1}, p10{x1, y, z0}, p11{x1, y, z1};
    return {{p00, p01, p10, type}, {p10, p01, p11, type}};
}
// A wall in the plane z = z0 facing -z, over x0..x1 and y0..y1.
inline std::vector<Tri> WallFacingBack(float z0, float x0, float x1, float y0, float y1, uint32_t type = 1) {
    const Vec3 a{x0, y0, z0}, b{x1, y0, z0}, c{x0, y1, z0}, d{x1, y1, z0};
    return {{a, c, b, type}, {b, c, d, type}};
}
// A standing wall from (a.x, a.z) to (b.x, b.z) over y0..y1, wound so that its normal faces the
// point toward.
inline std::vector<Tri> Upright(Vec3 a, Vec3 b, float y0, float y1, Vec3 toward, uint32_t type = 1) {
    const Vec3 p0{a.x, y0, a.z}, p1{b.x, y0, b.z}, p2{a.x, y1, a.z}, p3{b.x, y1, b.z};
    // The normal of (P0, P1, P2) is (P0 - P1) x (P0 - P2).
    const Vec3 u = p0 - p1, v = p0 - p2;
    const Vec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const Vec3 mid = (p0 + p3) * 0.5f;
    const Vec3 t = toward - mid;
    if (n.x * t.x + n.y * t.y + n.z * t.z > 0.0f) return {{p0, p1, p2, type}, {p1, p3, p2, type}};
    return {{p0, p2, p1, type}, {p1, p2, p3, type}};
}
// A slope over x0..x1 rising from y0 at z0 to y1 at z1.
inline std::vector<Tri> Slope(float x0, float x1, float z0, float z1, float y0, float y1) {
    const Vec3 p00{x0, y0, z0}, p01{x0, y1, z1}, p10{x1, y0, z0}, p11{x1, y1, z1};
    return {{p00, p01, p10, 1}, {p10, p01, p11, 1}};
}
inline std::vector<Tri> Join(std::initializer_list<std::vector<Tri>> parts) {
    std::vector<Tri> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A block [x0, x1] x [z0, z1], h high: its top and its four faces, each facing out.
inline std::vector<Tri> Block(float x0, float z0, float x1, float z1, float h) {
    const float mx = 0.5f * (x0 + x1), mz = 0.5f * (z0 + z1);
    return Join({Square(x0, z0, x1, z1, h), Upright({x0, 0, z0}, {x1, 0, z0}, 0, h, {mx, 0, z0 - 100}),
                 Upright({x0, 0, z1}, {x1, 0, z1}, 0, h, {mx, 0, z1 + 100}),
                 Upright({x0, 0, z0}, {x0, 0, z1}, 0, h, {x0 - 100, 0, mz}),
                 Upright({x1, 0, z0}, {x1, 0, z1}, 0, h, {x1 + 100, 0, mz})});
}

// Stairs from z 0 across x -30..30: `count` steps of the riser and tread given, then a landing.
inline std::vector<Tri> Stairs(float riser, float tread, int count) {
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

// Probe points stay off the squares' diagonals (x 3): a point on a triangle's edge is in neither.

// The buttons a frame holds.
using Buttons = std::initializer_list<int>;

class Movement : public CharacterWorld {
protected:
    void SetUp() override {
        CharacterWorld::SetUp();
        UseSampleData();
        for (const auto& [name, bytes] : datakit::SampleMovementFiles())
            ASSERT_TRUE(datakit::WriteModelFile(temp.path() + name, bytes));
        ClearKeyStates();
        std::fill(std::begin(ActionEnabled), std::end(ActionEnabled), uint8_t{1});
        ClearPadStates();
        // The camera looks along +z: its inverse's third row points back along -z.
        const float behind[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
        std::copy(behind, behind + 9, MainCamera.inverse);
        savedCameraMode = CameraMode;
        CameraMode = 1;
    }
    void TearDown() override {
        ClearKeyStates();
        ClearPadStates();
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(identity, identity + 9, MainCamera.inverse);
        CameraMode = savedCameraMode;
        FreeCollideGrid();
        CharacterWorld::TearDown();
    }

    // Hero animations for the slots named, `frames` long, with keys at the first and last frame;
    // the root moves `step` along +z each frame (0: no motion).
    void HeroAnims(std::initializer_list<const char*> slots, uint32_t frames = 10, float step = 0.0f) {
        datakit::QvaAnim a;
        a.frameCount = frames;
        a.boneCount = 14;
        for (uint32_t k : {0u, frames - 1}) {
            datakit::QvaFrame f;
            f.index = k;
            f.hasPosition = step != 0.0f ? 1 : 0;
            f.position = {0, 0, step * static_cast<float>(k)};
            f.keys.assign(14, NztBoneKey{});
            a.frames.push_back(f);
        }
        for (const char* slot : slots)
            ASSERT_TRUE(datakit::WriteModelFile(temp.path() + "OBJECTS/ENTITIES/ANIMS/Hero/Hero" + slot + ".QVa",
                                                datakit::WriteQva(a)));
    }

    // Hero animations for the slots named, `frames` long, the arms raised ahead and up (turned three
    // eighths of a turn forward at the shoulders, the hands a little above the head and well ahead
    // of the body), the root moving by `step` (side, up, forward) each frame.
    void ReachAnims(std::initializer_list<const char*> slots, uint32_t frames, Vec3 step) {
        datakit::QvaAnim a;
        a.frameCount = frames;
        a.boneCount = 14;
        const float half = -0.375f * 3.14159265f;
        for (uint32_t k : {0u, frames - 1}) {
            datakit::QvaFrame f;
            f.index = k;
            f.hasPosition = 1;
            f.position = step * static_cast<float>(k);
            f.keys.assign(14, NztBoneKey{});
            for (uint32_t arm : {4u, 6u}) {  // the two upper arms
                f.keys[arm].HasRotation = 1;
                f.keys[arm].Rotation = Quat{std::cos(half), std::sin(half), 0.0f, 0.0f};
            }
            a.frames.push_back(f);
        }
        for (const char* slot : slots)
            ASSERT_TRUE(datakit::WriteModelFile(temp.path() + "OBJECTS/ENTITIES/ANIMS/Hero/Hero" + slot + ".QVa",
                                                datakit::WriteQva(a)));
    }

    // The moves of a jump at a wall, arms raised: a take-off rising 2 a frame, a flight, both carrying
    // it 0.3 a frame ahead, the landing, the grab of a ledge and the hanging. Written before the
    // character is made.
    void WallGrabAnims() {
        ReachAnims({"JumpWalk01"}, 6, {0, 2.0f, 0.3f});
        ReachAnims({"JumpWalk02"}, 40, {0, 0, 0.3f});
        ReachAnims({"JumpWalk03", "ClimbJumpBack02"}, 6, {0, 0, 0});
        ReachAnims({"ClimbStatic"}, 30, {0, 0, 0});
    }
    // The sample level's record on a sample hero (2 wide, 18 high), its right hand the hand that
    // holds, in view so that its points are posed.
    static void ReadyToGrab(NztEntity* e) {
        CharacterRecord record;
        e->FillCharacterRecord(record);
        record.size = 2.0f;
        record.typeHeight = 18.0f;
        e->ApplyCharacterRecord(record);
        e->hangPoint = 2;
        e->visibilityTest = 0;
    }

    // The moves of a jump up to a hold overhead: the take-off rising 6 units a frame, the flight,
    // the miss and its landing, and the hanging animation. Written before the hero is made.
    void HoldAnims() {
        HeroAnims({"JumpHandUpBig02", "JumpHandUpBig03", "JumpHandUpBig03b", "ClimbStatic"});
        datakit::QvaAnim up;
        up.frameCount = 10;
        up.boneCount = 14;
        for (uint32_t k : {0u, 9u}) {
            datakit::QvaFrame f;
            f.index = k;
            f.hasPosition = 1;
            f.position = {0, 6.0f * static_cast<float>(k), 0};
            f.keys.assign(14, NztBoneKey{});
            up.frames.push_back(f);
        }
        ASSERT_TRUE(datakit::WriteModelFile(temp.path() + "OBJECTS/ENTITIES/ANIMS/Hero/HeroJumpHandUpBig01.QVa",
                                            datakit::WriteQva(up)));
    }
    // The hero, standing under a shelf 2.5 body heights up, jumps and takes hold of its edge by
    // the hand (the sample hero's head point, its arms raised), and hangs on. Needs HoldAnims.
    void JumpToTheShelf(NztEntity* hero) {
        std::string why;
        ASSERT_TRUE(TakesHoldOfTheShelf(hero, &why)) << why;
    }
    // The same, saying what went wrong instead of failing.
    bool TakesHoldOfTheShelf(NztEntity* hero, std::string* why) {
        hero->hangPoint = 0;
        hero->visibilityTest = 0;  // in view: its points are posed
        For(0.06f, {});
        Frame({MoveButton::Jump});
        for (int i = FramesIn(1.2f); i > 0 && hero->actionState != ActionStateHanging; --i) Frame({});
        if (hero->actionState != ActionStateHanging) return *why = "never hanging", false;
        const auto codes = CodesTo(hero);
        if (std::count(codes.begin(), codes.end(), 56u) != 1) return *why = "did not take hold once", false;
        // And hangs on, for three frames at least whatever their length.
        for (int i = std::max(3, FramesIn(0.06f)); i > 0; --i) {
            Frame({});
            if (hero->actionState != ActionStateHanging)
                return *why = "let go at a height of " + std::to_string(hero->Position[1]), false;
        }
        return true;
    }
    static std::vector<Tri> Shelf(float height) { return Square(-100, -20, 100, 100, height); }

    // A scene object of the triangles, in the world's lists, and the grid rebuilt.
    NztScnObject* AddGround(const std::vector<Tri>& tris) {
        NztMesh* mesh = CreateMeshData();
        Vec3 lo = tris[0].a, hi = lo;
        for (const Tri& t : tris) {
            for (const Vec3& v : {t.a, t.b, t.c}) {
                mesh->CollisionTriangles.push_back(static_cast<uint32_t>(mesh->CollisionVertices.size()));
                mesh->CollisionVertices.push_back(v);
                lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
                hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
            }
            mesh->CollisionTriangleWords.push_back(t.type);
        }
        mesh->CollisionVertexCount = static_cast<uint32_t>(mesh->CollisionVertices.size());
        mesh->CollisionTriangleCount = static_cast<uint32_t>(tris.size());
        mesh->PosedCollisionVertices = mesh->CollisionVertices;
        const float box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
        std::copy(box, box + 6, mesh->OwnCollisionBounds);
        NztScnObject* o = CreateScnObject(mesh);
        o->CopyCollision(mesh);
        o->UpdateCollision();
        o->registered = 1;
        BuildCollideGrid();
        return o;
    }

    // The sample hero's movement and jump animations, written where its type loads them.
    bool WriteHeroMoveAndJumpFiles() {
        for (const auto& [name, bytes] : datakit::SampleHeroMoveFiles())
            if (!datakit::WriteModelFile(temp.path() + name, bytes)) return false;
        return true;
    }

    // The hero as the player, standing at p facing +z.
    NztEntity* Player(Vec3 p) {
        NztEntity* hero = GetEntityType("Hero1001");
        if (!hero) return nullptr;
        SetPlayerEntity(hero);
        hero->inputDriven = 1;
        hero->animStateMachine = 1;
        hero->SetYaw(0);
        const float at[3] = {p.x, p.y, p.z};
        hero->SetPosition(at);
        return hero;
    }

    // Every frame from now on lasts dt seconds of game time, as the frame clock makes it: the frame
    // factor is 50 dt, and the accumulators that pace the slow work are the game's own, advanced by
    // dt each frame as the game frame does, so that the tenth-second tick follows game time. Until
    // this is called frames last 0.02 s and the tick comes every fifth frame.
    void StepAt(float dt) {
        FrameTiming.rate = 1.0f / dt;
        FrameTiming.frameTime = dt;
        FrameTiming.frameFactor = 50.0f * dt;
        FrameTiming.inverseFrameFactor = 1.0f / FrameTiming.frameFactor;
        FrameAccumulators = FrameAccumulatorState{};
        gameClock_ = true;
    }

    // One frame with the buttons held (the previous frame's become the previous table).
    void Frame(Buttons held) {
        std::memcpy(KeyStates.previousActions, KeyStates.actions, kGameActionCount);
        std::memset(KeyStates.actions, 0, kGameActionCount);
        for (int b : held) KeyStates.actions[b] = 1;
        // As the poll does: the forward key as held, before player control sets its own.
        KeyStates.previousPolledForward = KeyStates.polledForward;
        KeyStates.polledForward = KeyStates.actions[MoveButton::Forward];
        if (gameClock_) {
            AdvanceHalfSecond(FrameTiming.frameTime);
            AdvanceAccumulators(FrameTiming.frameTime);
        } else {
            FrameAccumulators.tickA = frame_ % 5 == 0 ? 0.0f : 0.05f;
        }
        ++frame_;
        UpdateObjects();
        LateUpdateObjects();
    }
    void Frames(int n, Buttons held) {
        for (int i = 0; i < n; ++i) Frame(held);
    }
    // The frames that make up the given game time at the current frame time (at least one).
    static int FramesIn(float seconds) {
        return std::max(1, static_cast<int>(std::lround(seconds / FrameTiming.frameTime)));
    }
    // Frames for the given game time with the buttons held.
    void For(float seconds, Buttons held) { Frames(FramesIn(seconds), held); }
    static bool Playing(NztEntity* e, uint32_t slot) {
        NztAnim* a = e->GetAnim(slot);
        return a && (e->currentAnim == a || e->requestedAnim == a);
    }
    static bool FinitePosition(const NztEntity* e) {
        return std::isfinite(e->Position[0]) && std::isfinite(e->Position[1]) && std::isfinite(e->Position[2]);
    }

    int frame_ = 0;
    bool gameClock_ = false;
    int32_t savedCameraMode = 0;
};

inline constexpr int Fwd = MoveButton::Forward;
inline constexpr int Back = MoveButton::Back;
inline constexpr int Left = MoveButton::Left;
