// What characters of the sample level carry, seen through the game's own frames: objects and effects
// hung on their attach points follow the points, and a carried character turns towards its carrier.
// Every frame rate the frame clock gives, from 10 frames a second to its cap of 60.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/nztmath.h"
#include "effects/sfx.h"
#include "game/frame.h"
#include "game/hooks.h"
#include "game/sample_level_frames.h"
#include "model/mesh.h"
#include "objects/actiontable.h"
#include "objects/eventrecord.h"
#include "objects/objlookup.h"
#include "platform/wincodes.h"
#include "render/renderstate.h"

namespace {

constexpr int kRates[] = {10, 20, 50, 60};

// The characters' ids on the sample level.
constexpr int32_t kHero = 0;
constexpr int32_t kGuard = 1;
constexpr int32_t kWatcher = 2;

// The sample skeleton's attach points of the hands.
constexpr int32_t kHandL = 1;
constexpr int32_t kHandR = 2;

float Distance(const float* a, const float* b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class GlCarried : public DrivenSampleLevelFrames {
protected:
    // One game frame, 1/rate s after the last.
    void Frame(int rate) { GameFrames(1, rate); }
    // Action 60 as a level's record runs it: the object (kind, id), or a spawned copy of it, hangs
    // on the character's point.
    static void Hang(int32_t kind, int32_t id, int32_t carrier, int32_t point, bool copy = false) {
        EventRecord r = BlankEventRecord();
        r.Action = ActionAttachObject;
        r.TargetKind = kind;
        r.TargetId = id;
        r.Target2Kind = ObjectKindEntity;
        r.Target2Id = carrier;
        r.Param = point;
        r.Param2 = copy ? 1 : 0;
        GameEventObject.ExecuteAction(&r);
        RunDeferredActions();
    }
    static NztEntity* Character(int32_t id) {
        return dynamic_cast<NztEntity*>(FindSceneObject(ObjectKindEntity, id));
    }
};

// A crate hung on a hand of the walking player, a crate on a hand of the watcher that keeps its
// distance from it, a particle effect on the player's other hand, and on the last attach point of
// each a crate (the watcher's right foot) or an effect (the player's right shoulder) stand where the
// points are after every frame, and go along with the characters they hang on.
TEST_F(GlCarried, WhatHangsOnAPointFollowsIt) {
    NztEntity* hero = Character(kHero);
    NztEntity* watcher = Character(kWatcher);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(watcher, nullptr);
    ASSERT_EQ(hero, PlayerEntity);
    const int32_t heroLast = static_cast<int32_t>(hero->attachPoints.size()) - 1;
    const int32_t watcherLast = static_cast<int32_t>(watcher->attachPoints.size()) - 1;
    ASSERT_GT(heroLast, kHandR);
    ASSERT_GT(watcherLast, kHandR);
    struct Hung {
        const char* what;
        NztEntity* carrier;
        int32_t point;
        const float* position = nullptr;
    };
    std::vector<Hung> hung = {{"the player's crate", hero, kHandR}, {"the watcher's crate", watcher, kHandR}};
    int32_t crate = -1;
    for (int32_t id = 0; id < EventKindCount(ObjectKindScn) && hung.back().position == nullptr; ++id) {
        auto* o = dynamic_cast<NztBaseObject*>(FindSceneObject(ObjectKindScn, id));
        if (o == nullptr || o->mesh == nullptr || strncasecmp(o->mesh->Name, "Crate", 5) != 0) continue;
        Hung& h = hung[hung[0].position == nullptr ? 0 : 1];
        Hang(ObjectKindScn, id, h.carrier->id, h.point);
        ASSERT_EQ(o->parent, h.carrier) << h.what;
        h.position = o->Position;
        crate = id;
    }
    ASSERT_NE(hung.back().position, nullptr) << "the level has fewer than two crates";
    // A copy of the last crate on the watcher's last point (the level's other crates hang on a rope).
    Hang(ObjectKindScn, crate, kWatcher, watcherLast, true);
    NztBaseObject* copy = watcher->GetAttachedObject(watcherLast);
    ASSERT_NE(copy, nullptr);
    hung.push_back({"the crate on the watcher's last point", watcher, watcherLast, copy->Position});
    const struct {
        const char* what;
        NztEntity* carrier;
        int32_t point;
    } effects[] = {{"the player's effect", hero, kHandL}, {"the effect on the player's last point", hero, heroLast}};
    for (const auto& e : effects) {
        NztSfx* fire = AddSfxType("SpellFire");
        ASSERT_NE(fire, nullptr);
        fire->AttachTo(e.carrier, e.point);
        hung.push_back({e.what, e.carrier, e.point, fire->Position});
    }
    const float heroFrom[3] = {hero->Position[0], hero->Position[1], hero->Position[2]};
    // Every frame rate with the characters standing, then again with the player walking on: the
    // watcher stays behind, out of view.
    std::vector<int> seen(hung.size());
    for (const bool walking : {false, true}) {
        keyboard[VK_UP] = walking ? 0x80 : 0;
        for (int rate : kRates) {
            for (int frame = 0; frame < rate; ++frame) {
                SCOPED_TRACE(testing::Message() << (walking ? "walking, " : "standing, ") << rate
                                                << " frames a second, frame " << frame);
                Frame(rate);
                for (size_t i = 0; i < hung.size(); ++i) {
                    const Hung& h = hung[i];
                    // Out of view a character's points are not posed, and nothing on them is placed.
                    if (h.carrier->visible == 0) continue;
                    ++seen[i];
                    float point[3];
                    h.carrier->GetPointPosition(h.point, point);
                    EXPECT_LT(Distance(h.position, point), 0.01f) << h.what;
                    EXPECT_LT(Distance(h.position, h.carrier->Position), 25.0f) << h.what;
                }
            }
        }
    }
    keyboard[VK_UP] = 0;
    EXPECT_GT(Distance(hero->Position, heroFrom), 100.0f) << "the player did not walk";
    for (size_t i = 0; i < hung.size(); ++i) {
        if (hung[i].carrier == hero)
            EXPECT_EQ(seen[i], 280) << hung[i].what;
        else
            EXPECT_GT(seen[i], 140) << hung[i].what << ": the watcher was seldom in view";
    }
}

// The rotation that carries the rest pose of a rigid set of vertices onto where they were posed, as
// 3 x 3 rows: read from three of them, the set's first, the one farthest from it and the one
// farthest off the line between those two (chosen in the rest pose).
void PosedTurn(const NztMesh& mesh, const std::vector<Vec3>& posed, const std::vector<uint32_t>& set,
               float out[9]) {
    const Vec3* rest = mesh.Vertices;
    const uint32_t a = set[0];
    uint32_t far = a, off = a;
    for (uint32_t v : set)
        if (Dot(rest[v] - rest[a], rest[v] - rest[a]) > Dot(rest[far] - rest[a], rest[far] - rest[a]))
            far = v;
    auto area = [&](uint32_t v) {
        const Vec3 c = Cross(rest[far] - rest[a], rest[v] - rest[a]);
        return Dot(c, c);
    };
    for (uint32_t v : set)
        if (area(v) > area(off)) off = v;
    auto frame = [&](const auto& at, float m[9]) {
        Vec3 e1 = at(far) - at(a);
        e1 = e1 * (1.0f / std::sqrt(Dot(e1, e1)));
        Vec3 e2 = Cross(e1, at(off) - at(a));
        e2 = e2 * (1.0f / std::sqrt(Dot(e2, e2)));
        const Vec3 rows[3] = {e1, e2, Cross(e1, e2)};
        for (int i = 0; i < 3; ++i) m[3 * i] = rows[i].x, m[3 * i + 1] = rows[i].y, m[3 * i + 2] = rows[i].z;
    };
    float from[9], to[9];
    frame([&](uint32_t v) { return rest[v]; }, from);
    frame([&](uint32_t v) { return posed[v]; }, to);
    // out = to^T from: the rest frame's axes carried onto the posed ones.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[3 * i + j] = to[i] * from[j] + to[3 + i] * from[3 + j] + to[6 + i] * from[6 + j];
}

// The angle in degrees of the turn from orientation a to orientation b (3 x 3 rows each).
float TurnDegrees(const float a[9], const float b[9]) {
    float trace = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) trace += a[3 * i + k] * b[3 * i + k];
    return std::acos(std::clamp((trace - 1.0f) * 0.5f, -1.0f, 1.0f)) * 57.29578f;
}

// A carried character turns its bone 10 half of the way from its own orientation to its carrier's,
// about the bone's pivot: seen against the bone it hangs from (9), which the turn leaves alone. The
// carried takes its turn from the carrier's hand, which swings as the carrier walks: the watcher
// carried by the walking player, and the player carried by the patrolling guard.
TEST_F(GlCarried, ACarriedCharacterTurnsTowardsItsCarrier) {
    struct Carry {
        const char* what;
        int32_t carrier, carried;
    } carries[] = {{"the watcher carried by the player", kHero, kWatcher},
                   {"the player carried by the guard", kGuard, kHero}};
    keyboard[VK_UP] = 0x80;
    for (const Carry& c : carries) {
        SCOPED_TRACE(c.what);
        Hang(ObjectKindEntity, c.carried, c.carrier, kHandR);
        NztEntity* carrier = Character(c.carrier);
        NztEntity* carried = Character(c.carried);
        ASSERT_NE(carrier, nullptr);
        ASSERT_NE(carried, nullptr);
        ASSERT_EQ(carried->parent, carrier);
        const NztMesh& mesh = *carried->mesh;
        ASSERT_GT(mesh.MaxBoneCount, 10u);
        const std::vector<uint32_t>& foot = mesh.Bones[10].Vertices;
        std::vector<uint32_t> leg;  // bone 9's own vertices, without those of bone 10
        for (uint32_t v : mesh.Bones[9].Vertices)
            if (std::find(foot.begin(), foot.end(), v) == foot.end()) leg.push_back(v);
        float widest = 0.0f;
        for (int rate : kRates) {
            for (int frame = 0; frame < rate; ++frame) {
                SCOPED_TRACE(testing::Message() << rate << " frames a second, frame " << frame);
                Frame(rate);
                ASSERT_NE(carried->visible, 0);
                carried->FinishPose();
                const float apart = TurnDegrees(carried->rotation, carrier->rotation);
                widest = std::max(widest, apart);
                float legTurn[9], footTurn[9];
                PosedTurn(mesh, carried->vertices, leg, legTurn);
                PosedTurn(mesh, carried->vertices, foot, footTurn);
                EXPECT_NEAR(TurnDegrees(legTurn, footTurn), 0.5f * apart, 0.5f);
            }
        }
        EXPECT_GT(widest, 5.0f) << "the carrier's hand hardly turned";
        EventRecord drop = BlankEventRecord();
        drop.Action = ActionDetachObject;
        drop.TargetKind = ObjectKindEntity;
        drop.TargetId = c.carried;
        drop.Param = 1;  // let go where it is
        GameEventObject.ExecuteAction(&drop);
        RunDeferredActions();
        ASSERT_EQ(carried->parent, nullptr);
    }
    keyboard[VK_UP] = 0;
}

}  // namespace
