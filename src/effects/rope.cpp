/*
 * Simulates ropes as Verlet particles joined by distance constraints, held in two fixed pools, and
 * keeps the tables of anchors and links that tie those particles to scene objects. An anchor
 * stands for one object point and owns one particle. A link owns one constraint between the
 * particles of its two anchors. Anchors are shared by links and are deleted with their last link.
 * Each frame, UpdateRopes runs forces, integration and constraint relaxation, then feeds the
 * result back through the anchors: fixed anchors pin their particle to the object, and free ones
 * move the object to their particle. All of this state lives in globals that every routine here
 * reads and writes.
 */
#include "effects/rope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "collision/collquery.h"
#include "core/binio.h"
#include "core/frameclock.h"
#include "model/mesh.h"
#include "objects/base3d.h"
#include "objects/charlinks.h"
#include "objects/objtype.h"

// The step's settings: gravity, extra acceleration, step time, pass count and axis switches.
// ResetRopePools sets one pass and all three axes on.
RopeSettingsRecord RopeSettings = {};
// Pools shared by every rope. Anchors and links hold indices into them, and -1 stands for an entry
// that could not be had.
RopeParticle RopeParticles[RopePoolSize];
RopeConstraint RopeConstraints[RopePoolSize];
// High-water marks: entries at or above them were never handed out. Freeing an entry never lowers
// them; only a pool reset does.
int32_t RopeParticleFill = 0;
int32_t RopeConstraintFill = 0;

// Tables of owned records: the first count slots hold live pointers out of capacity slots. Each
// link points at two anchors that are also in the anchor table.
RopeLink** RopeLinkList = nullptr;
uint32_t RopeLinkCount = 0;
uint32_t RopeLinkCapacity = 0;
RopeAnchor** RopeAnchorList = nullptr;
uint32_t RopeAnchorCount = 0;
uint32_t RopeAnchorCapacity = 0;

namespace {

// The collision queries take points; the rope step keeps its particles as float triples.
void EngineCollideSegment(const float segment[6], NztBase3D* asker) {
    CollideSegment(Vec3{segment[0], segment[1], segment[2]}, Vec3{segment[3], segment[4], segment[5]}, asker);
}
// The hit is seeded with the caller's point and always copied back, so whatever the query leaves
// in it becomes the particle's position.
uint32_t EngineCollideSegmentNearest(const float start[3], const float end[3], float point[3]) {
    Vec3 hit{point[0], point[1], point[2]};
    const uint32_t type =
        CollideSegmentNearest(Vec3{start[0], start[1], start[2]}, Vec3{end[0], end[1], end[2]}, &hit);
    point[0] = hit.x;
    point[1] = hit.y;
    point[2] = hit.z;
    return type;
}

// The longest step of the simulation, and the time of a long frame short of a whole step.
constexpr float RopeStepTime = 0.02f;
// Time left over from long frames. Every frame no longer than a step clears it, and so does a pool
// reset.
float RopeStepCarry = 0.0f;

}  // namespace

// The collision queries the step calls, held as hooks. ResetRopeHooks puts the engine's own
// queries back after they have been replaced.
RopeHooks RopeServices = {EngineCollideSegment, EngineCollideSegmentNearest};

void ResetRopeHooks() {
    RopeServices = RopeHooks{EngineCollideSegment, EngineCollideSegmentNearest};
}

// ---------------------------------------------------------------------------------------------
// Pools

void InitRopePools() {
    for (RopeParticle& p : RopeParticles) p = RopeParticle{};
    for (RopeConstraint& c : RopeConstraints) c = RopeConstraint{};
    ResetRopePools();
}

// Empties both pools, forgets the carried time and returns the settings to their defaults. The
// anchor and link tables are left as they are, with their indices.
void ResetRopePools() {
    for (RopeParticle& p : RopeParticles) p = RopeParticle{};
    for (RopeConstraint& c : RopeConstraints) c = RopeConstraint{};
    RopeParticleFill = 0;
    RopeConstraintFill = 0;
    RopeStepCarry = 0.0f;
    RopeSettings = RopeSettingsRecord{};
    // With zero passes, SatisfyRopeConstraints would do no collision, relaxation or pinning at
    // all.
    RopeSettings.iterationCount = 1;
    RopeSettings.axisSwitches[0] = RopeSettings.axisSwitches[1] = RopeSettings.axisSwitches[2] = 1;
}

namespace {

// The first free entry below the fill count, else the entry at the fill count; -1 when full.
template <typename Entry, typename IsFree>
int32_t TakeEntry(Entry* pool, int32_t& fill, const Entry& entry, IsFree isFree) {
    // Freed slots below the fill count are reused before the pool grows. For example, with fill 4
    // and slot 1 freed, the next entry lands at 1 and fill stays 4.
    for (int32_t i = 0; i < fill; ++i) {
        if (isFree(pool[i])) {
            pool[i] = entry;
            return i;
        }
    }
    // A full pool returns -1, which callers check before indexing.
    if (fill >= RopePoolSize) return -1;
    pool[fill] = entry;
    return fill++;
}

}  // namespace

int32_t AllocRopeParticle(const RopeParticle& particle) {
    return TakeEntry(RopeParticles, RopeParticleFill, particle,
                     [](const RopeParticle& p) { return p.state == 0; });
}

int32_t AllocRopeConstraint(const RopeConstraint& constraint) {
    return TakeEntry(RopeConstraints, RopeConstraintFill, constraint,
                     [](const RopeConstraint& c) { return c.inUse == 0; });
}

// An index out of range, such as the -1 of a failed allocation, is ignored. The fill count is not
// lowered.
void FreeRopeParticle(int32_t index) {
    if (index >= 0 && index < RopePoolSize) RopeParticles[index] = RopeParticle{};
}

void FreeRopeConstraint(int32_t index) {
    if (index >= 0 && index < RopePoolSize) RopeConstraints[index] = RopeConstraint{};
}

// ---------------------------------------------------------------------------------------------
// The step. Entries at or above a fill count were never handed out, so the stages stop there; and
// with every axis switched on (always, during play) they skip the per-axis tests. Every float
// operation is the one StepRopesReference makes, in the same order, so both give the same bits.

namespace {

bool AllAxesOn() {
    return RopeSettings.axisSwitches[0] != 0 && RopeSettings.axisSwitches[1] != 0 &&
           RopeSettings.axisSwitches[2] != 0;
}

bool ValidParticle(int32_t index) {
    return index >= 0 && index < RopePoolSize;
}

// Pushes a free particle out of the surfaces crossed between where it is and 1.0 above where it was:
// the crossing nearest to the raised point wins, so a particle that sank through a floor comes back
// onto it. The previous position is kept.
void CollideRopeParticle(RopeParticle& p) {
    const float segment[6] = {p.position[0],
                              p.position[1],
                              p.position[2],
                              p.previousPosition[0],
                              p.previousPosition[1] + 1.0f,
                              p.previousPosition[2]};
    // The first query takes the whole segment with no asking object. The second runs from the
    // raised point back to the particle and writes its chosen point into the particle's position.
    RopeServices.collideSegment(segment, nullptr);
    RopeServices.collideSegmentNearest(segment + 3, segment, p.position);
}

// Both position and previous position are set to the pin point, so the next integration gives the
// particle no speed.
void PinRopeParticle(RopeParticle& p) {
    if (p.pinned == 0) return;
    for (int axis = 0; axis < 3; ++axis) p.position[axis] = p.previousPosition[axis] = p.pinPoint[axis];
}

}  // namespace

void AccumulateRopeForces() {
    // Gravity and extra acceleration are summed once for all particles.
    float g[3];
    for (int axis = 0; axis < 3; ++axis)
        g[axis] = RopeSettings.gravity[axis] + RopeSettings.extraAcceleration[axis];
    const bool all = AllAxesOn();
    for (int32_t i = 0; i < RopeParticleFill; ++i) {
        RopeParticle& p = RopeParticles[i];
        // Only particles in state 1 move, and every stage skips any other state.
        if (p.state != 1) continue;
        if (all) {
            p.acceleration[0] = g[0];
            p.acceleration[1] = g[1];
            p.acceleration[2] = g[2];
            continue;
        }
        // A switched-off axis keeps whatever acceleration the particle last had.
        for (int axis = 0; axis < 3; ++axis)
            if (RopeSettings.axisSwitches[axis] != 0) p.acceleration[axis] = g[axis];
    }
}

void IntegrateRopeParticles() {
    // Verlet integration with h the step time squared. For example, position 2, previous 1,
    // acceleration -10 and a step of 0.02 give 2 + 1 - 10 * 0.0004 = 2.996.
    const float h = RopeSettings.stepTime * RopeSettings.stepTime;
    const bool on[3] = {RopeSettings.axisSwitches[0] != 0, RopeSettings.axisSwitches[1] != 0,
                        RopeSettings.axisSwitches[2] != 0};
    for (int32_t i = 0; i < RopeParticleFill; ++i) {
        RopeParticle& p = RopeParticles[i];
        if (p.state != 1) continue;
        for (int axis = 0; axis < 3; ++axis) {
            const float p0 = p.position[axis];
            if (on[axis]) p.position[axis] = p0 + (p0 - p.previousPosition[axis]) + p.acceleration[axis] * h;
            // The previous position takes the old position on every axis, switched off or not, so
            // a switched-off axis holds still with zero speed.
            p.previousPosition[axis] = p0;
        }
    }
}

// Each pass first pushes free, unpinned particles out of the scene, then relaxes the constraints
// in pool order, each one seeing the moves of those before it.
void SatisfyRopeConstraints() {
    const uint32_t passes = RopeSettings.iterationCount;
    const bool all = AllAxesOn();
    const bool on[3] = {RopeSettings.axisSwitches[0] != 0, RopeSettings.axisSwitches[1] != 0,
                        RopeSettings.axisSwitches[2] != 0};
    for (uint32_t pass = 0; pass < passes; ++pass) {
        for (int32_t i = 0; i < RopeParticleFill; ++i) {
            RopeParticle& p = RopeParticles[i];
            if (p.state == 1 && p.pinned == 0) CollideRopeParticle(p);
        }
        const bool last = pass + 1 == passes;
        for (int32_t i = 0; i < RopeConstraintFill; ++i) {
            const RopeConstraint& c = RopeConstraints[i];
            if (c.inUse != 1 || !ValidParticle(c.particleA) || !ValidParticle(c.particleB)) continue;
            RopeParticle& a = RopeParticles[c.particleA];
            RopeParticle& b = RopeParticles[c.particleB];
            const float d[3] = {b.position[0] - a.position[0], b.position[1] - a.position[1],
                                b.position[2] - a.position[2]};
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // k spreads the stretch over the two ends by weight. With a at 0 and b at 3 on one
            // axis, rest length 2 and weights 1 and 1, k = 1 / 6: a moves by 0.5 and b by -0.5,
            // leaving them 2 apart. A weight of 0 leaves that end in place, and ends at the same
            // point give k = 0.
            const float k = len == 0.0f ? 0.0f : (len - c.restLength) / ((a.weight + b.weight) * len);
            if (all) {
                for (int axis = 0; axis < 3; ++axis) {
                    a.position[axis] += k * d[axis] * a.weight;
                    b.position[axis] -= k * d[axis] * b.weight;
                }
            } else {
                for (int axis = 0; axis < 3; ++axis) {
                    if (!on[axis]) continue;
                    a.position[axis] += k * d[axis] * a.weight;
                    b.position[axis] -= k * d[axis] * b.weight;
                }
            }
            // Pinning comes only on the last pass, and only for particles reached through a
            // constraint. Until then, a pinned particle is integrated and relaxed like any other.
            if (last) {
                PinRopeParticle(a);
                PinRopeParticle(b);
            }
        }
    }
}

// The same step as one routine over the whole pools, with each axis switch tested every time
// instead of stopping at the fill counts.
void StepRopesReference() {
    const RopeSettingsRecord& s = RopeSettings;
    for (RopeParticle& p : RopeParticles) {
        if (p.state != 1) continue;
        for (int axis = 0; axis < 3; ++axis)
            if (s.axisSwitches[axis] != 0) p.acceleration[axis] = s.gravity[axis] + s.extraAcceleration[axis];
    }
    const float h = s.stepTime * s.stepTime;
    for (RopeParticle& p : RopeParticles) {
        if (p.state != 1) continue;
        float p0[3];
        for (int axis = 0; axis < 3; ++axis) p0[axis] = p.position[axis];
        for (int axis = 0; axis < 3; ++axis) {
            if (s.axisSwitches[axis] == 0) continue;
            p.position[axis] =
                p.position[axis] + (p.position[axis] - p.previousPosition[axis]) + p.acceleration[axis] * h;
        }
        for (int axis = 0; axis < 3; ++axis) p.previousPosition[axis] = p0[axis];
    }
    for (uint32_t pass = 0; pass < s.iterationCount; ++pass) {
        for (RopeParticle& p : RopeParticles) {
            if (p.state != 1 || p.pinned != 0) continue;
            const float P[3] = {p.position[0], p.position[1], p.position[2]};
            const float Q[3] = {p.previousPosition[0], p.previousPosition[1] + 1.0f, p.previousPosition[2]};
            const float segment[6] = {P[0], P[1], P[2], Q[0], Q[1], Q[2]};
            RopeServices.collideSegment(segment, nullptr);
            RopeServices.collideSegmentNearest(Q, P, p.position);
        }
        for (RopeConstraint& c : RopeConstraints) {
            if (c.inUse != 1 || !ValidParticle(c.particleA) || !ValidParticle(c.particleB)) continue;
            RopeParticle& a = RopeParticles[c.particleA];
            RopeParticle& b = RopeParticles[c.particleB];
            float d[3];
            for (int axis = 0; axis < 3; ++axis) d[axis] = b.position[axis] - a.position[axis];
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            float k = 0.0f;
            if (len != 0.0f) k = (len - c.restLength) / ((a.weight + b.weight) * len);
            for (int axis = 0; axis < 3; ++axis) {
                if (s.axisSwitches[axis] == 0) continue;
                a.position[axis] += k * d[axis] * a.weight;
                b.position[axis] -= k * d[axis] * b.weight;
            }
            if (pass == s.iterationCount - 1) {
                for (RopeParticle* end : {&a, &b}) {
                    if (end->pinned == 0) continue;
                    for (int axis = 0; axis < 3; ++axis)
                        end->position[axis] = end->previousPosition[axis] = end->pinPoint[axis];
                }
            }
        }
    }
}

void UpdateRopes() {
    // Without a link nothing runs, and the carried time is left as it is.
    if (RopeLinkCount == 0) return;
    // A frame longer than 1/50 s is stepped in whole steps of 1/50 s, the time short of a step
    // carried to the next such frame: the relaxation's passes take out some of the speed along
    // the rope at each step, more the longer the step, so that one step of a long frame swung a
    // rope slower at each swing and let it hang lower under its weight than the same game time in
    // steps of 1/50 s. A frame of 1/50 s or less is one step of its own time, as ever.
    const float dt = FrameTiming.frameTime;
    uint32_t steps = 1;
    if (dt > RopeStepTime) {
        // TakePeriods gives the whole steps in the frame together with the carry. The count is
        // capped at 50 steps of 0.02 s, one second of rope time per frame.
        steps = std::min(TakePeriods(&RopeStepCarry, dt, RopeStepTime), 50u);
        RopeSettings.stepTime = RopeStepTime;
    } else {
        RopeStepCarry = 0.0f;
        RopeSettings.stepTime = dt;
    }
    for (; steps > 0; --steps) {
        AccumulateRopeForces();
        IntegrateRopeParticles();
        SatisfyRopeConstraints();
        // Anchors are updated after every step, last in the table first, so fixed particles follow
        // their objects and objects follow their free particles between steps.
        for (int32_t i = static_cast<int32_t>(RopeAnchorCount) - 1; i >= 0; --i)
            UpdateRopeAnchor(RopeAnchorList[i]);
    }
}

// ---------------------------------------------------------------------------------------------
// Anchors and links

namespace {

// Room for extra more entries: the capacity becomes count + 10 (cleared) when count + extra would
// pass it. False, with the table unchanged, when memory cannot be had.
template <typename T>
bool ReserveTable(T**& list, uint32_t count, uint32_t& capacity, uint32_t extra) {
    // For example, count 10, capacity 10 and extra 2 grow the table to 20. The callers here pass
    // an extra of at most 2, so count + 10 has room for it.
    if (count + extra <= capacity) return true;
    const uint32_t grown = count + 10;
    // The new slots start null, and the old array is freed only once the new one has been had.
    T** bigger = new (std::nothrow) T*[grown]();
    if (bigger == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) bigger[i] = list[i];
    delete[] list;
    list = bigger;
    capacity = grown;
    return true;
}

// Takes entry index out of the table, closing the gap; the caller owns the record.
template <typename T>
void RemoveTableEntry(T** list, uint32_t& count, uint32_t index) {
    // Later entries move down one place, keeping table order, and the slot left free at the end is
    // nulled.
    for (uint32_t i = index; i + 1 < count; ++i) list[i] = list[i + 1];
    list[--count] = nullptr;
}

// Searches from the end of the table. The anchor found at the same object and point is shared by
// the new link.
RopeAnchor* FindAnchor(const NztBaseObject* object, int32_t point) {
    for (int32_t i = static_cast<int32_t>(RopeAnchorCount) - 1; i >= 0; --i) {
        RopeAnchor* a = RopeAnchorList[i];
        if (a->object == object && a->point == point) return a;
    }
    return nullptr;
}

bool AnchorLinked(const RopeAnchor* anchor) {
    for (int32_t i = static_cast<int32_t>(RopeLinkCount) - 1; i >= 0; --i) {
        const RopeLink* l = RopeLinkList[i];
        if (l->anchorA == anchor || l->anchorB == anchor) return true;
    }
    return false;
}

// Removes the anchor from its table and frees it with its particle.
void DeleteAnchor(RopeAnchor* anchor) {
    // The anchor is freed even when it is not in the table. A particle index of -1 is passed on
    // and ignored by FreeRopeParticle.
    for (int32_t i = static_cast<int32_t>(RopeAnchorCount) - 1; i >= 0; --i) {
        if (RopeAnchorList[i] != anchor) continue;
        RemoveTableEntry(RopeAnchorList, RopeAnchorCount, static_cast<uint32_t>(i));
        break;
    }
    FreeRopeParticle(anchor->particle);
    delete anchor;
}

void FreeTable(RopeAnchor**& list, uint32_t& capacity) {
    delete[] list;
    list = nullptr;
    capacity = 0;
}

void FreeTable(RopeLink**& list, uint32_t& capacity) {
    delete[] list;
    list = nullptr;
    capacity = 0;
}

float Distance(const float a[3], const float b[3]) {
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// One end of a link being made: the anchor found there, or the one that will be made.
struct LinkEnd {
    // Set when an anchor already exists at this object and point; a refusal never frees such an
    // anchor.
    RopeAnchor* found = nullptr;
    // Owned here until it is published into the anchor table. On a refusal, DropMadeAnchor frees
    // it together with its particle.
    RopeAnchor* made = nullptr;
    // Where the object's point is now. It is copied onto the anchor only once the link has been
    // made.
    float restPoint[3] = {0.0f, 0.0f, 0.0f};

    RopeAnchor* anchor() const { return found != nullptr ? found : made; }
};

// A new anchor with its particle at the rest point. A fixed anchor's pin point starts there too, so
// that the step before the first anchor update holds it in place rather than at the world origin.
bool MakeAnchor(LinkEnd& end, NztBaseObject* object, int32_t point, uint32_t fixed) {
    // On a full particle pool the anchor stays in made with particle -1, so the caller's rollback
    // still deletes it.
    end.made = new (std::nothrow) RopeAnchor{};
    if (end.made == nullptr) return false;
    end.made->point = point;
    end.made->fixed = fixed;
    end.made->object = object;
    RopeParticle p;
    for (int axis = 0; axis < 3; ++axis) {
        p.position[axis] = p.previousPosition[axis] = end.restPoint[axis];
        if (fixed != 0) p.pinPoint[axis] = end.restPoint[axis];
    }
    p.state = 1;
    // A fixed anchor's particle is pinned; a free one starts at rest at its object's point.
    p.pinned = fixed != 0 ? 1 : 0;
    end.made->particle = AllocRopeParticle(p);
    return end.made->particle >= 0;
}

void DropMadeAnchor(LinkEnd& end) {
    if (end.made == nullptr) return;
    FreeRopeParticle(end.made->particle);
    delete end.made;
    end.made = nullptr;
}

}  // namespace

// The world position of an object's attach point: the point's vertex turned by the object's
// rotation and moved by its position. Any point that cannot be resolved falls back to the object's
// position.
void RopeRestPoint(const NztBaseObject* object, int32_t point, float out[3]) {
    for (int axis = 0; axis < 3; ++axis) out[axis] = object->Position[axis];
    const NztMesh* mesh = object->mesh;
    if (point < 0 || mesh == nullptr || mesh->AttachPoints == nullptr ||
        static_cast<uint32_t>(point) >= mesh->AttachCount)
        return;
    const uint32_t vertex = mesh->AttachPoints[point].Anchor;
    if (mesh->Vertices == nullptr || vertex >= mesh->VertexCount) return;
    const Vec3& v = mesh->Vertices[vertex];
    const float* r = object->rotation;
    // Row i of rotation is where axis i goes. For example, an identity rotation, vertex (1, 2, 3)
    // and position (10, 0, 0) give (11, 2, 3).
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = v.x * r[axis] + v.y * r[3 + axis] + v.z * r[6 + axis] + object->Position[axis];
}

namespace {

// CreateRopeLink without its line: *noRoom tells a refusal for want of pool entries or memory
// from one for the same anchor at both ends.
RopeLink* MakeRopeLink(NztBaseObject* objectA, NztBaseObject* objectB, int32_t pointA, int32_t pointB,
                       uint32_t fixedA, uint32_t fixedB, bool* noRoom) {
    *noRoom = false;
    // These refusals are not for want of room, so noRoom stays false and no line is printed.
    if (objectA == nullptr || objectB == nullptr) return nullptr;
    LinkEnd a, b;
    a.found = FindAnchor(objectA, pointA);
    b.found = FindAnchor(objectB, pointB);
    // One anchor at both ends would make a constraint with the same particle at both of its ends.
    if (a.found != nullptr && a.found == b.found) return nullptr;
    RopeRestPoint(objectA, pointA, a.restPoint);
    RopeRestPoint(objectB, pointB, b.restPoint);

    // Everything the link needs is taken before anything is published, so a refusal changes nothing.
    const uint32_t newAnchors = (a.found == nullptr ? 1u : 0u) + (b.found == nullptr ? 1u : 0u);
    RopeLink* link = nullptr;
    // Both tables are grown first, so the appends after the checks cannot run out of slots.
    bool ok = ReserveTable(RopeAnchorList, RopeAnchorCount, RopeAnchorCapacity, newAnchors) &&
              ReserveTable(RopeLinkList, RopeLinkCount, RopeLinkCapacity, 1);
    if (ok && a.found == nullptr) ok = MakeAnchor(a, objectA, pointA, fixedA);
    if (ok && b.found == nullptr) ok = MakeAnchor(b, objectB, pointB, fixedB);
    if (ok) ok = (link = new (std::nothrow) RopeLink{}) != nullptr;
    if (ok) {
        RopeConstraint c;
        // The rest length is the distance between the ends when the link is made, so a rope starts
        // neither stretched nor slack.
        c.restLength = Distance(a.restPoint, b.restPoint);
        c.particleA = a.anchor()->particle;
        c.particleB = b.anchor()->particle;
        c.inUse = 1;
        link->constraint = AllocRopeConstraint(c);
        ok = link->constraint >= 0;
    }
    // Rollback runs in the reverse order of taking, and a found anchor is never touched.
    if (!ok) {
        *noRoom = true;
        delete link;
        DropMadeAnchor(b);
        DropMadeAnchor(a);
        return nullptr;
    }
    // Found anchors take the new rest points too. Made anchors are published, a first and then b,
    // only after every check has passed.
    for (LinkEnd* end : {&a, &b}) {
        for (int axis = 0; axis < 3; ++axis) end->anchor()->restPoint[axis] = end->restPoint[axis];
        if (end->made != nullptr) RopeAnchorList[RopeAnchorCount++] = end->made;
    }
    link->anchorA = a.anchor();
    link->anchorB = b.anchor();
    RopeLinkList[RopeLinkCount++] = link;
    return link;
}

// One line for one refusal or, with what, for many.
void SayNoRoom(const char* what = nullptr) {
    // The counts printed are the fill counts, so they include entries freed since they were handed
    // out.
    std::fprintf(stderr, "rope: %s%sno room for another rope link (%d particles, %d constraints taken)\n",
                 what ? what : "", what ? ": " : "", RopeParticleFill, RopeConstraintFill);
}

}  // namespace

// Null means no link: an end missing, both ends on one anchor, or no room. Only the last of these
// prints a line.
RopeLink* CreateRopeLink(NztBaseObject* objectA, NztBaseObject* objectB, int32_t pointA, int32_t pointB,
                         uint32_t fixedA, uint32_t fixedB) {
    bool noRoom = false;
    RopeLink* link = MakeRopeLink(objectA, objectB, pointA, pointB, fixedA, fixedB, &noRoom);
    if (noRoom) SayNoRoom();
    return link;
}

void DeleteRopeLink(int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= RopeLinkCount) return;
    RopeLink* link = RopeLinkList[index];
    RopeAnchor* a = link->anchorA;
    RopeAnchor* b = link->anchorB;
    RemoveTableEntry(RopeLinkList, RopeLinkCount, static_cast<uint32_t>(index));
    FreeRopeConstraint(link->constraint);
    delete link;
    // Anchors that no other link uses are deleted with the link, each at most once even when both
    // ends share one.
    if (a != nullptr && !AnchorLinked(a)) DeleteAnchor(a);
    if (b != nullptr && b != a && !AnchorLinked(b)) DeleteAnchor(b);
}

void RemoveRopeLink(NztBaseObject* objectA, int32_t pointA, NztBaseObject* objectB, int32_t pointB) {
    auto at = [](const RopeAnchor* anchor, const NztBaseObject* object, int32_t point) {
        return anchor->object == object && anchor->point == point;
    };
    // The loop runs downward because removing entry i only moves the entries above it, which have
    // already been checked. A link matches with its ends either way round.
    for (int32_t i = static_cast<int32_t>(RopeLinkCount) - 1; i >= 0; --i) {
        if (static_cast<uint32_t>(i) >= RopeLinkCount) continue;
        const RopeLink* l = RopeLinkList[i];
        if ((at(l->anchorA, objectA, pointA) && at(l->anchorB, objectB, pointB)) ||
            (at(l->anchorA, objectB, pointB) && at(l->anchorB, objectA, pointA)))
            DeleteRopeLink(i);
    }
}

void RemoveObjectLinks(NztBaseObject* object) {
    for (int32_t i = static_cast<int32_t>(RopeLinkCount) - 1; i >= 0; --i) {
        if (static_cast<uint32_t>(i) >= RopeLinkCount) continue;
        const RopeLink* l = RopeLinkList[i];
        if (l->anchorA->object == object || l->anchorB->object == object) DeleteRopeLink(i);
    }
    // Then any anchor of the object still left in the table, one that no link uses, is deleted
    // too.
    for (int32_t i = static_cast<int32_t>(RopeAnchorCount) - 1; i >= 0; --i) {
        if (static_cast<uint32_t>(i) < RopeAnchorCount && RopeAnchorList[i]->object == object)
            DeleteAnchor(RopeAnchorList[i]);
    }
}

void FreeRopeLinks() {
    // Each deletion also deletes the anchors it leaves unused, so the anchor table shrinks here as
    // well.
    for (int32_t i = static_cast<int32_t>(RopeLinkCount) - 1; i >= 0; --i) DeleteRopeLink(i);
    FreeTable(RopeLinkList, RopeLinkCapacity);
    RopeLinkCount = 0;
}

void FreeRopeAnchors() {
    for (int32_t i = static_cast<int32_t>(RopeAnchorCount) - 1; i >= 0; --i) DeleteAnchor(RopeAnchorList[i]);
    FreeTable(RopeAnchorList, RopeAnchorCapacity);
    RopeAnchorCount = 0;
}

void UpdateRopeAnchor(RopeAnchor* anchor) {
    if (anchor == nullptr || anchor->object == nullptr || !ValidParticle(anchor->particle)) return;
    RopeParticle& q = RopeParticles[anchor->particle];
    NztBaseObject* o = anchor->object;
    const int32_t point = anchor->point;
    // A fixed anchor moves its pin point to the object. A free anchor moves the object, or the
    // object's point, to its particle.
    if (anchor->fixed != 0) {
        if (point < 0) {
            // A negative point pins to the object's own position; any other point pins to the
            // position the object reports for it.
            for (int axis = 0; axis < 3; ++axis) q.pinPoint[axis] = o->Position[axis];
        } else {
            o->GetPointPosition(point, q.pinPoint);
        }
    } else if (point == -1) {
        // The previous position stays: the object's motion this frame is what the rope gave it.
        for (int axis = 0; axis < 3; ++axis) o->Position[axis] = q.position[axis];
        if (o->poseState == 1) o->poseState = 2;
    } else {
        o->SetPointPosition(point, q.position);
    }
}

// ---------------------------------------------------------------------------------------------
// Scene-file chunk

int32_t WriteRopeLinks(NztFile& stream) {
    // The fields go out in the order ReadRopeLinkChunk reads them back: the count, then end A and
    // end B of each link. The count is written as U32 and read as I32.
    BinWriter out(stream);
    out.U32(RopeLinkCount);
    for (uint32_t i = 0; i < RopeLinkCount; ++i) {
        for (const RopeAnchor* a : {RopeLinkList[i]->anchorA, RopeLinkList[i]->anchorB}) {
            out.U32(static_cast<uint32_t>(a->object->kind));
            out.I32(a->object->id);
            out.I32(a->point);
            out.U32(a->fixed);
        }
    }
    // Failure is checked once, after all writes: 1 means success and 0 failure.
    if (out.Ok()) return 1;
    std::fprintf(stderr, "rope: the rope links could not be written\n");
    return 0;
}

namespace {

// An id of -1 names no object. Otherwise the last match in the scene or entity list wins, and any
// other kind finds nothing.
NztBaseObject* FindLinkedObject(uint32_t kind, int32_t id) {
    if (id == -1) return nullptr;
    if (kind == ObjectKindScn) {
        for (int64_t i = int64_t{ScnObjectCount} - 1; i >= 0; --i)
            if (ScnObjectList[i] != nullptr && ScnObjectList[i]->id == id) return ScnObjectList[i];
    } else if (kind == ObjectKindEntity) {
        for (int64_t i = int64_t{EntityCount} - 1; i >= 0; --i) {
            NztCollideObject* e = CharacterObject(EntityList[i]);
            if (e != nullptr && e->id == id) return e;
        }
    }
    return nullptr;
}

}  // namespace

bool ReadRopeLinkChunk(BinReader& in, int32_t* count, std::vector<RopeLinkRecord>* records) {
    records->clear();
    *count = in.I32();
    if (!in.Ok()) {
        *count = 0;
        return false;
    }
    // A negative count reads as zero links and counts as a whole chunk.
    const uint64_t wanted = *count > 0 ? static_cast<uint64_t>(*count) : 0;
    // The records are capped by the bytes left, so a large count cannot size the vector beyond the
    // data. For example, a count of 5 with room for 3 reads 3 and returns false.
    records->resize(std::min<uint64_t>(wanted, in.Remaining() / RopeLinkRecordBytes));
    for (RopeLinkRecord& r : *records) {
        for (RopeLinkRecord::End& end : r.ends) {
            end.kind = in.U32();
            end.id = in.I32();
            end.point = in.I32();
            end.fixed = in.U32();
        }
    }
    return records->size() == wanted;
}

int32_t LoadRopeLinks(NztFile& stream) {
    BinReader in(stream);
    int32_t count = 0;
    std::vector<RopeLinkRecord> records;
    const bool whole = ReadRopeLinkChunk(in, &count, &records);
    // The links the pools cannot hold are told once, counted, not once each.
    size_t refused = 0;
    for (const RopeLinkRecord& r : records) {
        const RopeLinkRecord::End& a = r.ends[0];
        const RopeLinkRecord::End& b = r.ends[1];
        NztBaseObject* objectA = FindLinkedObject(a.kind, a.id);
        NztBaseObject* objectB = FindLinkedObject(b.kind, b.id);
        bool noRoom = false;
        // Links whose objects are missing are skipped without a line; only refusals for want of
        // room are counted.
        if (objectA != nullptr && objectB != nullptr)
            MakeRopeLink(objectA, objectB, a.point, b.point, a.fixed, b.fixed, &noRoom);
        refused += noRoom ? 1 : 0;
    }
    if (refused != 0) {
        char what[96];
        std::snprintf(what, sizeof what, "%zu of the chunk's %zu links refused", refused, records.size());
        SayNoRoom(what);
    }
    if (whole) return 1;
    // count is 0 here only when the count itself could not be read, since a count of 0 or less
    // makes the chunk whole.
    if (count == 0)
        std::fprintf(stderr, "rope: the rope chunk is missing its link count\n");
    else
        std::fprintf(stderr, "rope: the rope chunk ends after %zu of its %d links\n", records.size(), count);
    return 0;
}
