// Ropes: the particle and constraint pools, the Verlet step with its collision and relaxation
// passes (checked against the plain reference), links and anchors with their sharing and release,
// the coupling of anchors with objects and attach points, the same swing at any frame rate up to
// 50 a second, and the scene-file rope chunk.
#include "effects/rope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "character/entity.h"
#include "core/nztfile.h"
#include "datakit/rope.h"
#include "game/frame.h"
#include "model/mesh.h"
#include "objects/base3d.h"
#include "objects/objecthooks.h"
#include "objects/objtype.h"

namespace {

// One frame at 50 a second, and the frame time SetUp gives every test; with gravity 80 the first
// step drops a free end by 80 × 0.02 × 0.02 = 0.032.
constexpr float kDt = 0.02f;
constexpr float kFallPerStep = 80.0f * kDt * kDt;  // first-step drop under gravity 80

// Horizontal collision planes standing in for the world: the segment query gathers the planes it
// spans, and the nearest query answers the crossing nearest to its start, ignoring water (3) and
// type 8, as the collision queries do.
struct Plane {
    // Height of the plane; it spans every x and z, since the queries below read only y.
    float y;
    // Surface type returned by the nearest query; a plane of type 0 is never gathered, so it is
    // the same as no plane.
    uint32_t type;
};
// The world of the current test, set per test or per case and cleared in SetUp.
std::vector<Plane> gPlanes;
// Planes found by the latest segment query; the nearest query searches only these, so it must
// follow a segment query.
std::vector<Plane> gGathered;
// Counts segment queries, so a test can show that a step made no collision pass at all.
int gSegmentQueries = 0;

// Reads only the y of the segment's start (s[1]) and end (s[4]) and gathers every plane whose
// height lies between them, ends included. Each call replaces what the previous call gathered.
void FakeCollideSegment(const float s[6], NztBase3D* asker) {
    EXPECT_EQ(asker, nullptr);  // nothing is excluded: the objects a rope hangs on collide too
    ++gSegmentQueries;
    gGathered.clear();
    const float lo = std::min(s[1], s[4]), hi = std::max(s[1], s[4]);
    for (const Plane& p : gPlanes)
        if (p.type != 0 && lo <= p.y && p.y <= hi) gGathered.push_back(p);
}

// Finds where the segment crosses each gathered plane by its y: with start y 0, end y 2 and a
// plane at 0.5, t = 0.25 and the crossing lies 0.25 along the segment. best starts as the squared
// length of the whole segment, so a crossing must lie strictly nearer the start than the end does.
// With no hit it returns 0 and leaves point untouched.
uint32_t FakeCollideSegmentNearest(const float start[3], const float end[3], float point[3]) {
    float best = 0.0f;
    for (int i = 0; i < 3; ++i) best += (end[i] - start[i]) * (end[i] - start[i]);
    uint32_t result = 0;
    for (const Plane& p : gGathered) {
        const float dy = end[1] - start[1];
        // A segment with no change in y crosses no horizontal plane, and skipping it also avoids
        // dividing by zero.
        if (p.type == 3 || p.type == 8 || dy == 0.0f) continue;
        const float t = (p.y - start[1]) / dy;
        float q[3], d2 = 0.0f;
        for (int i = 0; i < 3; ++i) {
            q[i] = start[i] + t * (end[i] - start[i]);
            d2 += (q[i] - start[i]) * (q[i] - start[i]);
        }
        // Keeps the crossing nearest the start, so with two planes in reach the lower or upper one
        // is chosen by the direction of travel.
        if (d2 < best) {
            best = d2;
            std::copy(q, q + 3, point);
            result = p.type;
        }
    }
    return result;
}

// Links and anchors go first, then the pools. ResetRopePools also puts the settings back to one
// pass and no gravity, so callers that go on stepping call SetPlaySettings afterwards.
void FreeAllRopes() {
    FreeRopeLinks();
    FreeRopeAnchors();
    ResetRopePools();
}

// Gravity of 80 straight down and ten relaxation passes. Needed again after every ResetRopePools,
// since that reset clears both, as the pool test checks.
void SetPlaySettings() {
    RopeSettings.gravity[0] = 0.0f;
    RopeSettings.gravity[1] = -80.0f;
    RopeSettings.gravity[2] = 0.0f;
    RopeSettings.iterationCount = 10;
}

// A scene object at the given position; id defaults to -1.
std::unique_ptr<NztScnObject> MakeObject(float x, float y, float z, int32_t id = -1) {
    auto o = std::make_unique<NztScnObject>();
    o->Position[0] = x;
    o->Position[1] = y;
    o->Position[2] = z;
    o->id = id;
    return o;
}

// An anchor holds its particle as an index into the particle pool.
const RopeParticle& ParticleOf(const RopeAnchor* anchor) {
    return RopeParticles[anchor->particle];
}

// Scans the whole pool rather than the filled count, so freed holes and stray live entries are
// both counted.
int32_t LiveParticles() {
    return static_cast<int32_t>(std::count_if(std::begin(RopeParticles), std::end(RopeParticles),
                                              [](const RopeParticle& p) { return p.state != 0; }));
}

// Same scan for the constraint pool, by its inUse flag.
int32_t LiveConstraints() {
    return static_cast<int32_t>(std::count_if(std::begin(RopeConstraints), std::end(RopeConstraints),
                                              [](const RopeConstraint& c) { return c.inUse != 0; }));
}

// A tolerance of 0 demands exact equality on every axis.
void ExpectAt(const float* got, float x, float y, float z, float tolerance = 1e-4f) {
    EXPECT_NEAR(got[0], x, tolerance);
    EXPECT_NEAR(got[1], y, tolerance);
    EXPECT_NEAR(got[2], z, tolerance);
}

// Each test starts with fresh pools, play settings, an empty world, the plane queries installed
// and a frame of kDt. TearDown undoes this in reverse.
class RopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved because SwingAt and SetUp change the frame time, which would otherwise carry over
        // into later tests.
        savedTiming_ = FrameTiming;
        FrameTiming.frameTime = kDt;
        InitRopePools();
        SetPlaySettings();
        gPlanes.clear();
        gGathered.clear();
        gSegmentQueries = 0;
        // Routes the step's segment and nearest collision queries to the plane functions above.
        RopeServices = RopeHooks{FakeCollideSegment, FakeCollideSegmentNearest};
    }
    void TearDown() override {
        // Ropes are freed before the hooks and timing are restored.
        FreeAllRopes();
        ResetRopeHooks();
        FrameTiming = savedTiming_;
    }

    // Filled in SetUp and written back to FrameTiming in TearDown.
    FrameTimingState savedTiming_{};
};

// ---------------------------------------------------------------------------------------------
// Pools

TEST_F(RopeTest, PoolsHandOutFreeEntriesFirstAndNeverAnEntryInUse) {
    RopeParticle particle;
    // A nonzero state marks the entry live; the allocators copy the given entry into the slot they
    // hand out.
    particle.state = 1;
    RopeConstraint constraint;
    constraint.inUse = 1;
    // An empty pool hands out slots in index order, 0 up to RopePoolSize - 1.
    for (int32_t i = 0; i < RopePoolSize; ++i) {
        ASSERT_EQ(AllocRopeParticle(particle), i);
        ASSERT_EQ(AllocRopeConstraint(constraint), i);
    }
    // A full pool answers -1 and takes nothing.
    EXPECT_EQ(AllocRopeParticle(particle), -1);
    EXPECT_EQ(AllocRopeConstraint(constraint), -1);
    EXPECT_EQ(RopeParticleFill, RopePoolSize);

    // Slot 700 is freed before 300, yet 300 comes back first: the lowest free index wins, not the
    // most recently freed.
    FreeRopeParticle(700);
    FreeRopeParticle(300);
    FreeRopeConstraint(42);
    particle.position[0] = 5.0f;
    EXPECT_EQ(AllocRopeParticle(particle), 300);
    // The slot takes the values of the entry passed in, not those it held before.
    EXPECT_EQ(RopeParticles[300].position[0], 5.0f);
    EXPECT_EQ(AllocRopeParticle(particle), 700);
    EXPECT_EQ(AllocRopeParticle(particle), -1);
    EXPECT_EQ(AllocRopeConstraint(constraint), 42);

    // Besides emptying both pools, the reset sets one pass, no gravity and a particle weight of
    // 0.25.
    ResetRopePools();
    EXPECT_EQ(RopeParticleFill, 0);
    EXPECT_EQ(RopeConstraintFill, 0);
    EXPECT_EQ(LiveParticles(), 0);
    EXPECT_EQ(LiveConstraints(), 0);
    EXPECT_EQ(RopeSettings.iterationCount, 1u);
    EXPECT_EQ(RopeSettings.gravity[1], 0.0f);
    EXPECT_EQ(RopeParticles[0].weight, 0.25f);
}

// ---------------------------------------------------------------------------------------------
// The step

TEST_F(RopeTest, NothingMovesWithoutALink) {
    // A live particle that no link uses. Its previous position differs from its position, so it
    // would move if the step touched it.
    RopeParticle p;
    p.state = 1;
    p.position[1] = 10.0f;
    p.previousPosition[1] = 11.0f;
    const int32_t i = AllocRopeParticle(p);
    UpdateRopes();
    UpdateRopes();
    EXPECT_EQ(RopeParticles[i].position[1], 10.0f);
    EXPECT_EQ(RopeParticles[i].previousPosition[1], 11.0f);
    // No link, so not even a collision query is made.
    EXPECT_EQ(gSegmentQueries, 0);
}

TEST_F(RopeTest, FreeEndsFallUnderGravityAndCarryTheirObjects) {
    auto a = MakeObject(0.0f, 10.0f, 0.0f);
    auto b = MakeObject(5.0f, 10.0f, 0.0f);
    // Checked below: a poseState of 1 becomes 2 after stepping, while b's 0 is left as it is.
    a->poseState = 1;
    ASSERT_NE(CreateRopeLink(a.get(), b.get(), -1, -1, 0, 0), nullptr);

    // Starts at the common height of 10; each step records a's height and requires b's to be the
    // same, as both ends fall together.
    std::vector<float> heights = {10.0f};
    for (int step = 0; step < 4; ++step) {
        UpdateRopes();
        heights.push_back(a->Position[1]);
        for (const NztScnObject* o : {a.get(), b.get()}) EXPECT_EQ(o->Position[1], heights.back());
    }
    // First drop 0.032; after that the drops grow 0.032, 0.064, 0.096, so each differs from the
    // last by 80 dt × dt.
    EXPECT_NEAR(heights[0] - heights[1], kFallPerStep, 1e-5f);
    // The speed grows by 80 dt x dt every step.
    for (size_t i = 2; i < heights.size(); ++i)
        EXPECT_NEAR((heights[i - 1] - heights[i]) - (heights[i - 2] - heights[i - 1]), kFallPerStep, 1e-4f);
    EXPECT_EQ(b->Position[0], 5.0f);  // the rod keeps its length: no sideways pull
    EXPECT_EQ(a->poseState, 2);
    EXPECT_EQ(b->poseState, 0);
    // A frame of 0.02 is stepped as one step of 0.02.
    EXPECT_EQ(RopeSettings.stepTime, kDt);
}

TEST_F(RopeTest, CollisionStopsFreeParticlesOnSurfaces) {
    struct Case {
        const char* name;
        std::vector<Plane> planes;
        float startY;
        int steps;
        float expectedY;
    };
    // The floor case drops 0.5 and must end exactly on 0. The two ceiling cases bound the reach of
    // the collision: a plane 0.5 above the start is found and the falling end is placed on it,
    // while one 1.5 above is not found and the end falls its 0.032.
    const Case cases[] = {
        {"a floor catches a falling end and holds it", {{0.0f, 1}}, 0.5f, 60, 0.0f},
        {"a ceiling less than 1.0 above the last position takes the end", {{0.5f, 1}}, 0.0f, 1, 0.5f},
        {"a ceiling 1.0 or more above is out of reach", {{1.5f, 1}}, 0.0f, 1, -kFallPerStep},
        {"no surface: free fall", {}, 0.0f, 1, -kFallPerStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case installs its own world before the link is made.
        gPlanes = c.planes;
        auto a = MakeObject(0.0f, c.startY, 0.0f);
        auto b = MakeObject(0.0f, c.startY, 0.0f);
        ASSERT_NE(CreateRopeLink(a.get(), b.get(), -1, -1, 0, 0), nullptr);
        for (int step = 0; step < c.steps; ++step) UpdateRopes();
        EXPECT_NEAR(a->Position[1], c.expectedY, 1e-4f);
        EXPECT_NEAR(b->Position[1], c.expectedY, 1e-4f);
        // Freeing resets the settings, so gravity and the ten passes are put back for the next
        // case.
        FreeAllRopes();
        SetPlaySettings();
    }
}

TEST_F(RopeTest, RelaxationRestoresTheRestLengthAlongTheLine) {
    struct Case {
        const char* name;
        float a[3], b[3];
        float rest;
        uint32_t switches[3];
        float expectedA[3], expectedB[3];
    };
    // Stretched: ends 2 apart with rest 1 leave an error of 1, and each end moves 0.5 towards the
    // other. Compressed: 0.5 apart leaves an error of 0.5, and each moves 0.25 away. Coincident
    // ends give no direction to move along. With x switched off, the error lies wholly along x, so
    // nothing moves.
    const Case cases[] = {
        {"stretched pair: each end moves half the error",
         {0, 0, 0},
         {2, 0, 0},
         1.0f,
         {1, 1, 1},
         {0.5f, 0, 0},
         {1.5f, 0, 0}},
        {"compressed pair is pushed apart",
         {0, 0, 0},
         {0, 0.5f, 0},
         1.0f,
         {1, 1, 1},
         {0, -0.25f, 0},
         {0, 0.75f, 0}},
        {"coincident ends are left alone", {1, 1, 1}, {1, 1, 1}, 1.0f, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
        {"an axis switched off is not relaxed", {0, 0, 0}, {2, 0, 0}, 1.0f, {0, 1, 1}, {0, 0, 0}, {2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pool per case puts the two particles at the first slots and clears the previous
        // case's constraint.
        ResetRopePools();
        std::copy(c.switches, c.switches + 3, RopeSettings.axisSwitches);
        RopeParticle p;
        p.state = 1;
        std::copy(c.a, c.a + 3, p.position);
        const int32_t a = AllocRopeParticle(p);
        std::copy(c.b, c.b + 3, p.position);
        const int32_t b = AllocRopeParticle(p);
        // Fields in order: rest length, the two particle indices and the in-use flag.
        AllocRopeConstraint(RopeConstraint{c.rest, a, b, 1});
        SatisfyRopeConstraints();  // one pass
        ExpectAt(RopeParticles[a].position, c.expectedA[0], c.expectedA[1], c.expectedA[2], 1e-6f);
        ExpectAt(RopeParticles[b].position, c.expectedB[0], c.expectedB[1], c.expectedB[2], 1e-6f);
    }
}

TEST_F(RopeTest, AxisSwitchedOffIsNeitherAcceleratedNorIntegrated) {
    // The switched-off x gets a gravity of 5, which must not reach its acceleration.
    RopeSettings.gravity[0] = 5.0f;
    RopeSettings.extraAcceleration[1] = -20.0f;
    RopeSettings.axisSwitches[0] = 0;
    // Set directly, because the stages are called here without UpdateRopes.
    RopeSettings.stepTime = 0.1f;
    RopeParticle p;
    p.state = 1;
    p.previousPosition[0] = -1.0f;  // moving along x
    // Left as it was: the force stage does not write the acceleration of a switched-off axis.
    p.acceleration[0] = 7.0f;
    const int32_t i = AllocRopeParticle(p);
    AccumulateRopeForces();
    IntegrateRopeParticles();
    const RopeParticle& q = RopeParticles[i];
    EXPECT_EQ(q.acceleration[0], 7.0f);
    // Gravity -80 plus extra -20.
    EXPECT_EQ(q.acceleration[1], -100.0f);
    // The x velocity of 1 is dropped: a switched-off axis keeps its position.
    EXPECT_EQ(q.position[0], 0.0f);
    EXPECT_EQ(q.previousPosition[0], 0.0f);  // the previous position follows on every axis
    // Verlet from rest: 0 + (0 - 0) + (-100) × 0.1 × 0.1 = -1.
    EXPECT_NEAR(q.position[1], -1.0f, 1e-6f);
}

TEST_F(RopeTest, FixedEndStaysOnItsObjectFromTheFirstStep) {
    auto a = MakeObject(0.0f, 10.0f, 0.0f);
    auto b = MakeObject(3.0f, 10.0f, 0.0f);
    // The fifth argument fixes the first anchor, so its particle is pinned to object a.
    RopeLink* link = CreateRopeLink(a.get(), b.get(), -1, -1, 1, 0);
    ASSERT_NE(link, nullptr);
    const RopeParticle& pinned = ParticleOf(link->anchorA);
    EXPECT_EQ(pinned.pinned, 1u);
    for (int step = 0; step < 30; ++step) {
        UpdateRopes();
        // Tolerance 0: the pinned particle and its previous position sit exactly on the object on
        // every step, so it never gains velocity.
        ExpectAt(pinned.position, 0.0f, 10.0f, 0.0f, 0.0f);
        ExpectAt(pinned.previousPosition, 0.0f, 10.0f, 0.0f, 0.0f);
    }
    // The free end swings down on the rope and keeps its length.
    const float* free = ParticleOf(link->anchorB).position;
    EXPECT_LT(free[1], 10.0f);
    // The free end starts 3 to the side and must stay within 0.05 of 3 from the pin.
    EXPECT_NEAR(std::hypot(free[0], free[1] - 10.0f), 3.0f, 0.05f);
    // A fixed anchor is not moved by the rope, so the object stays where it was.
    EXPECT_EQ(a->Position[1], 10.0f);
}

TEST_F(RopeTest, WithoutPassesParticlesAreOnlyIntegrated) {
    // No passes: neither collision nor relaxation runs, only forces and integration.
    RopeSettings.iterationCount = 0;
    // A plane 0.01 under both ends that would catch them if a collision pass ran.
    gPlanes = {{9.99f, 1}};
    auto a = MakeObject(0.0f, 10.0f, 0.0f);
    auto b = MakeObject(5.0f, 10.0f, 0.0f);
    RopeLink* link = CreateRopeLink(a.get(), b.get(), -1, -1, 1, 0);
    ASSERT_NE(link, nullptr);
    UpdateRopes();
    EXPECT_EQ(gSegmentQueries, 0);
    // Even the fixed end drops by one step's fall, so with no passes the pin is not applied.
    EXPECT_NEAR(ParticleOf(link->anchorA).position[1], 10.0f - kFallPerStep, 1e-5f);  // not put back
    EXPECT_NEAR(b->Position[1], 10.0f - kFallPerStep, 1e-5f);                         // through the surface
}

// The three stages against the plain reference on random pools: pinned and freed entries, axis
// switches, pass counts and a floor, several steps in a row. Both must give the same bits.
TEST_F(RopeTest, StepMatchesTheReference) {
    // A fixed seed makes every trial repeat exactly from run to run.
    std::mt19937 rng(7051);
    std::uniform_real_distribution<float> coord(-20.0f, 20.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        ResetRopePools();
        RopeSettings.gravity[0] = coord(rng);
        RopeSettings.gravity[1] = -80.0f;
        RopeSettings.extraAcceleration[2] = coord(rng);
        // Step times from 0.005 to 0.055, and from 0 to 10 passes, so the zero-pass path is
        // covered too.
        RopeSettings.stepTime = 0.005f + 0.05f * unit(rng);
        RopeSettings.iterationCount = static_cast<uint32_t>(rng() % 11);
        // In every third trial each axis switch is random; otherwise all axes are on.
        for (uint32_t& s : RopeSettings.axisSwitches) s = trial % 3 == 0 ? rng() % 2 : 1;
        // Even trials give two planes, so some collision passes find surfaces.
        gPlanes = trial % 2 == 0 ? std::vector<Plane>{{-5.0f, 1}, {12.0f, 1}} : std::vector<Plane>{};

        const int32_t particles = 20 + static_cast<int32_t>(rng() % 200);
        for (int32_t i = 0; i < particles; ++i) {
            RopeParticle p;
            p.state = 1;
            for (int axis = 0; axis < 3; ++axis) {
                p.position[axis] = coord(rng);
                // Previous positions within 0.1 of the position give each particle a small
                // velocity.
                p.previousPosition[axis] = p.position[axis] + 0.2f * (unit(rng) - 0.5f);
                p.pinPoint[axis] = coord(rng);
            }
            // About one particle in five is pinned, to its random pinPoint.
            p.pinned = rng() % 5 == 0 ? 1 : 0;
            AllocRopeParticle(p);
        }
        const int32_t constraints = particles + static_cast<int32_t>(rng() % 100);
        for (int32_t i = 0; i < constraints; ++i) {
            const int32_t a = static_cast<int32_t>(rng() % particles);
            // Every seventh constraint joins a particle to itself.
            const int32_t b = i % 7 == 0 ? a : static_cast<int32_t>(rng() % particles);
            AllocRopeConstraint(RopeConstraint{5.0f * unit(rng), a, b, 1});
        }
        // Random frees leave holes in both pools, and may free particles that live constraints
        // still name.
        for (int32_t i = 0; i < particles / 10; ++i) {
            FreeRopeParticle(static_cast<int32_t>(rng() % particles));
            FreeRopeConstraint(static_cast<int32_t>(rng() % constraints));
        }

        // Whole pools are copied, free entries included, so both runs start from the same bytes.
        std::vector<RopeParticle> startParticles(std::begin(RopeParticles), std::end(RopeParticles));
        std::vector<RopeConstraint> startConstraints(std::begin(RopeConstraints), std::end(RopeConstraints));
        for (int step = 0; step < 3; ++step) {
            AccumulateRopeForces();
            IntegrateRopeParticles();
            SatisfyRopeConstraints();
        }
        // The three staged steps' result, kept while the pools are rolled back for the reference.
        std::vector<RopeParticle> fast(std::begin(RopeParticles), std::end(RopeParticles));
        std::copy(startParticles.begin(), startParticles.end(), RopeParticles);
        std::copy(startConstraints.begin(), startConstraints.end(), RopeConstraints);
        for (int step = 0; step < 3; ++step) StepRopesReference();
        for (int32_t i = 0; i < RopePoolSize; ++i) {
            // Byte comparison over every slot: the staged and reference steps must agree exactly,
            // not just within a tolerance.
            ASSERT_EQ(std::memcmp(&fast[i], &RopeParticles[i], sizeof(RopeParticle)), 0)
                << "particle " << i << " fast y " << fast[i].position[1] << " reference y "
                << RopeParticles[i].position[1];
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Links and anchors

TEST_F(RopeTest, LinkOfAnObjectToItselfMakesTwoAnchorsOnceThenIsRefused) {
    auto o = MakeObject(1.0f, 2.0f, 3.0f);
    // Both ends on the object's own position, so two anchors are made at the same place.
    RopeLink* link = CreateRopeLink(o.get(), o.get(), -1, -1, 0, 0);
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(RopeAnchorCount, 2u);
    EXPECT_NE(link->anchorA, link->anchorB);
    EXPECT_NE(link->anchorA->particle, link->anchorB->particle);
    // Both rest points are the object's position, so the rest length is 0.
    EXPECT_EQ(RopeConstraints[link->constraint].restLength, 0.0f);
    // The same self-link asked for again is refused and changes no table.
    EXPECT_EQ(CreateRopeLink(o.get(), o.get(), -1, -1, 0, 0), nullptr);
    EXPECT_EQ(RopeLinkCount, 1u);
    EXPECT_EQ(RopeAnchorCount, 2u);
    EXPECT_EQ(LiveConstraints(), 1);
}

TEST_F(RopeTest, RepeatedLinksShareTheAnchorsParticles) {
    auto a = MakeObject(0.0f, 0.0f, 0.0f);
    auto b = MakeObject(0.0f, 4.0f, 0.0f);
    // Same objects and points both times.
    RopeLink* first = CreateRopeLink(a.get(), b.get(), -1, -1, 0, 0);
    RopeLink* second = CreateRopeLink(a.get(), b.get(), -1, -1, 0, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(RopeAnchorCount, 2u);
    // Each link gets its own constraint, while both reuse the first link's anchors and particles.
    EXPECT_NE(first->constraint, second->constraint);
    EXPECT_EQ(first->anchorA, second->anchorA);
    const RopeConstraint& c1 = RopeConstraints[first->constraint];
    const RopeConstraint& c2 = RopeConstraints[second->constraint];
    EXPECT_EQ(c1.particleA, c2.particleA);
    EXPECT_EQ(c1.particleB, c2.particleB);
    // b sits 4 above a.
    EXPECT_EQ(c2.restLength, 4.0f);

    // A reused anchor's rest point is measured again where its object now is.
    auto c = MakeObject(0.0f, 0.0f, 6.0f);
    b->Position[1] = 8.0f;
    RopeLink* third = CreateRopeLink(c.get(), b.get(), -1, -1, 0, 0);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->anchorB, first->anchorB);
    // The distance from c at (0, 0, 6) to b's new rest point (0, 8, 0) is √(36 + 64) = 10.
    EXPECT_EQ(RopeConstraints[third->constraint].restLength, 10.0f);
    EXPECT_EQ(first->anchorB->restPoint[1], 8.0f);
}

TEST_F(RopeTest, RemovalKeepsSharedAnchorsAndReleasesWhatNoLinkUses) {
    auto a = MakeObject(0.0f, 0.0f, 0.0f);
    auto b = MakeObject(1.0f, 0.0f, 0.0f);
    auto c = MakeObject(2.0f, 0.0f, 0.0f);
    // b's end of both links is point 1, so the two links share that anchor.
    RopeLink* ab = CreateRopeLink(a.get(), b.get(), -1, 1, 0, 0);
    RopeLink* bc = CreateRopeLink(b.get(), c.get(), 1, -1, 0, 0);
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(bc, nullptr);
    RopeAnchor* shared = bc->anchorA;
    const int32_t sharedParticle = shared->particle;
    ASSERT_EQ(ab->anchorB, shared);

    // Found with the objects given in the opposite order to the one the link was made with.
    RemoveRopeLink(b.get(), 1, a.get(), -1);  // named in the other order
    ASSERT_EQ(RopeLinkCount, 1u);
    // a's anchor, used by no other link, is released; the shared anchor and c's remain.
    ASSERT_EQ(RopeAnchorCount, 2u);
    EXPECT_EQ(RopeLinkList[0], bc);
    // The shared anchor keeps the same particle, and that particle stays live.
    EXPECT_EQ(shared->particle, sharedParticle);
    EXPECT_EQ(RopeParticles[sharedParticle].state, 1u);
    EXPECT_EQ(LiveParticles(), 2);
    EXPECT_EQ(LiveConstraints(), 1);

    RemoveRopeLink(b.get(), 1, c.get(), -1);
    EXPECT_EQ(RopeLinkCount, 0u);
    EXPECT_EQ(RopeAnchorCount, 0u);
    EXPECT_EQ(LiveParticles(), 0);  // no longer simulated, and free for the next link
    EXPECT_EQ(LiveConstraints(), 0);
    // Freed entries are handed out again from the lowest index.
    RopeLink* again = CreateRopeLink(a.get(), c.get(), -1, -1, 0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->constraint, 0);
    EXPECT_LT(std::max(again->anchorA->particle, again->anchorB->particle), 3);

    // Indices outside the link table are ignored.
    DeleteRopeLink(5);  // out of range: nothing
    DeleteRopeLink(-1);
    EXPECT_EQ(RopeLinkCount, 1u);
}

TEST_F(RopeTest, ReleasingAnObjectDropsItsLinksAndAnchors) {
    auto a = MakeObject(0.0f, 0.0f, 0.0f);
    auto b = MakeObject(1.0f, 0.0f, 0.0f);
    auto c = MakeObject(2.0f, 0.0f, 0.0f);
    auto d = MakeObject(3.0f, 0.0f, 0.0f);
    // b is in two links; its point-2 anchor is fixed.
    ASSERT_NE(CreateRopeLink(a.get(), b.get(), -1, -1, 0, 0), nullptr);
    ASSERT_NE(CreateRopeLink(b.get(), c.get(), 2, -1, 1, 0), nullptr);
    ASSERT_NE(CreateRopeLink(c.get(), d.get(), -1, -1, 0, 0), nullptr);
    // Releasing b through the object hook removes both of b's links, then a's anchor, which no
    // link uses any longer.
    ObjectServices.removeObjectLinks(b.get());
    ASSERT_EQ(RopeLinkCount, 1u);
    // Only the c-d link is left.
    EXPECT_EQ(RopeLinkList[0]->anchorA->object, c.get());
    ASSERT_EQ(RopeAnchorCount, 2u);
    for (uint32_t i = 0; i < RopeAnchorCount; ++i) {
        EXPECT_NE(RopeAnchorList[i]->object, b.get());
        EXPECT_NE(RopeAnchorList[i]->object, a.get());
    }
    EXPECT_EQ(LiveParticles(), 2);
    EXPECT_EQ(LiveConstraints(), 1);
}

TEST_F(RopeTest, FullPoolsRefuseOnlyWhatTheyCannotHold) {
    auto o = MakeObject(0.0f, 0.0f, 0.0f);
    // Each self-link on a new pair of points takes two particles, so half the pool of links fills
    // the whole particle pool.
    for (int32_t i = 0; i < RopePoolSize / 2; ++i)
        ASSERT_NE(CreateRopeLink(o.get(), o.get(), 2 * i, 2 * i + 1, 0, 0), nullptr);
    ASSERT_EQ(RopeParticleFill, RopePoolSize);

    // Two new anchors cannot get particles: nothing changes.
    EXPECT_EQ(CreateRopeLink(o.get(), o.get(), 5000, 5001, 0, 0), nullptr);
    // One new anchor cannot either, and the existing one keeps its rest point.
    EXPECT_EQ(CreateRopeLink(o.get(), o.get(), 0, 5002, 0, 0), nullptr);
    EXPECT_EQ(RopeLinkCount, static_cast<uint32_t>(RopePoolSize / 2));
    EXPECT_EQ(RopeAnchorCount, static_cast<uint32_t>(RopePoolSize));
    EXPECT_EQ(LiveConstraints(), RopePoolSize / 2);

    // Anchors that exist need only a constraint.
    ASSERT_NE(CreateRopeLink(o.get(), o.get(), 0, 3, 0, 0), nullptr);
    std::vector<int32_t> taken;
    for (uint32_t i = 0; i < RopeAnchorCount; ++i) taken.push_back(RopeAnchorList[i]->particle);
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end()) << "a particle handed out twice";

    // Removing the 10-11 link frees its two particles, which is enough room for the new pair.
    RemoveRopeLink(o.get(), 10, o.get(), 11);
    EXPECT_NE(CreateRopeLink(o.get(), o.get(), 5000, 5001, 0, 0), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Points of objects

// An object whose mesh has three attach points over five vertices, turned a quarter about y and
// placed at (10, 0, 0), with its own posed copy of the points and vertices.
struct PointedObject {
    // Owned here; the object only points at it.
    std::unique_ptr<NztMesh> mesh = std::make_unique<NztMesh>();
    std::vector<NztAttachPoint> points = std::vector<NztAttachPoint>(3);
    std::vector<Vec3> meshVertices = {{0, 0, 0}, {0, 1, 0}, {9, 9, 9}, {5, 5, 5}, {1, 2, 3}};
    std::unique_ptr<NztScnObject> object = MakeObject(10.0f, 0.0f, 0.0f);

    PointedObject() {
        // Points 0, 1 and 2 sit on mesh vertices 1, 3 and 4.
        points[0].Anchor = 1;
        points[1].Anchor = 3;
        points[2].Anchor = 4;
        mesh->AttachCount = 3;
        mesh->AttachPoints = points.data();
        mesh->Vertices = meshVertices.data();
        mesh->VertexCount = static_cast<uint32_t>(meshVertices.size());
        object->mesh = mesh.get();
        // Applied so that (1, 2, 3) turns into (3, 2, -1): x takes the old z and z takes minus the
        // old x.
        const float quarterTurn[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
        std::copy(quarterTurn, quarterTurn + 9, object->rotation);
        // The object's posed copies. Vertices 1, 3 and 4 sit at x 50, 60 and 70, far from the mesh
        // values, so a result shows which source it came from.
        object->attachPoints = points;
        object->vertices = {{0, 0, 0}, {50, 0, 0}, {0, 0, 0}, {60, 0, 0}, {70, 0, 0}};
    }
    // Clears the object's pointer to the mesh this struct owns before the members are destroyed.
    ~PointedObject() { object->mesh = nullptr; }
};

TEST_F(RopeTest, RestPointsComeFromTheMeshVerticesOfAttachPoints) {
    PointedObject po;
    struct Case {
        int32_t point;
        float expected[3];
    };
    // Point 2 is mesh vertex 4 = (1, 2, 3), turned to (3, 2, -1) and moved by (10, 0, 0). Point 0
    // is vertex 1 = (0, 1, 0), which the turn leaves alone. A negative point, or one past the
    // count, gives the object's position.
    const Case cases[] = {
        {2, {13.0f, 2.0f, -1.0f}},  // (1, 2, 3) turned, plus the position
        {0, {10.0f, 1.0f, 0.0f}},  {-1, {10.0f, 0.0f, 0.0f}},
        {-7, {10.0f, 0.0f, 0.0f}}, {3, {10.0f, 0.0f, 0.0f}},  // past the point count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        float out[3];
        RopeRestPoint(po.object.get(), c.point, out);
        ExpectAt(out, c.expected[0], c.expected[1], c.expected[2], 1e-6f);
    }
    // An anchor vertex past the vertex count gives the object's position as well.
    po.points[2].Anchor = 99;  // an anchor vertex the mesh does not have
    float out[3];
    RopeRestPoint(po.object.get(), 2, out);
    ExpectAt(out, 10.0f, 0.0f, 0.0f, 0.0f);
}

TEST_F(RopeTest, FixedAttachPointLeadsTheRopeOneFrameLate) {
    PointedObject po;
    auto other = MakeObject(13.0f, 2.0f, 3.0f);
    // Point 2 of the object, fixed, to an object at (13, 2, 3).
    RopeLink* link = CreateRopeLink(po.object.get(), other.get(), 2, -1, 1, 0);
    ASSERT_NE(link, nullptr);
    // The rest point (13, 2, -1) lies 4 from (13, 2, 3) along z.
    EXPECT_EQ(RopeConstraints[link->constraint].restLength, 4.0f);
    const RopeParticle& end = ParticleOf(link->anchorA);

    UpdateRopes();  // starts where the link was made
    // The first step uses the rest point measured when the link was made, not the posed vertex.
    ExpectAt(end.position, 13.0f, 2.0f, -1.0f, 0.0f);
    // Moving the posed vertex after the first step shows when it is read.
    po.object->vertices[4] = Vec3{71.0f, 0.0f, 0.0f};
    UpdateRopes();  // the posed vertex read after the first step
    // Each step places the pinned end where the posed vertex was on the step before, so the move
    // to 71 shows one step late.
    ExpectAt(end.position, 70.0f, 0.0f, 0.0f, 0.0f);
    UpdateRopes();
    ExpectAt(end.position, 71.0f, 0.0f, 0.0f, 0.0f);
    // The previous position follows, so the pinned end carries no velocity.
    ExpectAt(end.previousPosition, 71.0f, 0.0f, 0.0f, 0.0f);
}

TEST_F(RopeTest, FreeAnchorsWriteIntoThePointTheyHoldOnly) {
    PointedObject po;
    auto top = MakeObject(0.0f, 100.0f, 0.0f);
    // The top is fixed; the free ends hang on point 1 (vertex 3), on point 3 (past the count) and
    // on point -4.
    RopeLink* onPoint = CreateRopeLink(top.get(), po.object.get(), -1, 1, 1, 0);
    RopeLink* pastPoints = CreateRopeLink(top.get(), po.object.get(), -1, 3, 1, 0);
    RopeLink* below = CreateRopeLink(top.get(), po.object.get(), -1, -4, 1, 0);
    ASSERT_NE(onPoint, nullptr);
    ASSERT_NE(pastPoints, nullptr);
    ASSERT_NE(below, nullptr);
    const std::vector<Vec3> before = po.object->vertices;
    UpdateRopes();
    const float* p = ParticleOf(onPoint->anchorB).position;
    // The particle on point 1 is copied exactly into posed vertex 3.
    EXPECT_EQ(po.object->vertices[3].x, p[0]);
    EXPECT_EQ(po.object->vertices[3].y, p[1]);
    EXPECT_EQ(po.object->vertices[3].z, p[2]);
    // No other vertex is written, including vertex 4, which point 2 names but no anchor uses.
    for (size_t v : {0u, 1u, 2u, 4u}) EXPECT_EQ(po.object->vertices[v].x, before[v].x) << v;
    // The free anchors here do not move the object's position.
    ExpectAt(po.object->Position, 10.0f, 0.0f, 0.0f, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Scene-file chunk

// Scene objects with ids 1 and 2 and a character with id 7, published in the instance lists.
class RopeChunkTest : public RopeTest {
protected:
    void SetUp() override {
        RopeTest::SetUp();
        // The global instance lists are saved and replaced with this fixture's, then put back in
        // TearDown.
        savedScn_ = {ScnObjectList, ScnObjectCount};
        savedEntities_ = {EntityList, EntityCount};
        // Raw pointers, because the instance lists are arrays of raw pointers; TearDown deletes
        // them.
        scn_.push_back(MakeObject(0.0f, 0.0f, 0.0f, 1).release());
        scn_.push_back(MakeObject(0.0f, 5.0f, 0.0f, 2).release());
        auto* e = new NztEntity;
        e->id = 7;
        entities_.push_back(e);
        ScnObjectList = scn_.data();
        ScnObjectCount = static_cast<uint32_t>(scn_.size());
        EntityList = entities_.data();
        EntityCount = static_cast<uint32_t>(entities_.size());
    }
    void TearDown() override {
        // Ropes are freed before the objects they point at are deleted.
        RopeTest::TearDown();
        ScnObjectList = savedScn_.first;
        ScnObjectCount = savedScn_.second;
        EntityList = savedEntities_.first;
        EntityCount = savedEntities_.second;
        for (auto* o : scn_) delete o;
        for (auto* e : entities_) delete e;
    }

    // Returns LoadRopeLinks's result: 1 for a chunk read to its end and 0 when the data runs out,
    // as the cases below show.
    static int32_t Load(const std::vector<uint8_t>& bytes) {
        NztFile stream;
        stream.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return LoadRopeLinks(stream);
    }

    // "kind:id:point:fixed-kind:id:point:fixed" for every link in table order.
    static std::vector<std::string> Links() {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < RopeLinkCount; ++i) {
            std::string s;
            for (const RopeAnchor* a : {RopeLinkList[i]->anchorA, RopeLinkList[i]->anchorB}) {
                if (!s.empty()) s += "-";
                s += std::to_string(a->object->kind) + ":" + std::to_string(a->object->id) + ":" +
                     std::to_string(a->point) + ":" + std::to_string(a->fixed);
            }
            out.push_back(s);
        }
        return out;
    }

    std::vector<NztScnObject*> scn_;
    std::vector<NztEntity*> entities_;
    std::pair<NztScnObject**, uint32_t> savedScn_;
    std::pair<NztEntity**, uint32_t> savedEntities_;
};

TEST_F(RopeChunkTest, WrittenLinksLoadBackAndAddToThoseThatExist) {
    // The fifth and sixth arguments are written as the two anchors' fixed values, 1 and 0 here and
    // 0 and 3 below.
    ASSERT_NE(CreateRopeLink(scn_[0], scn_[1], -1, 2, 1, 0), nullptr);
    ASSERT_NE(CreateRopeLink(scn_[1], entities_[0], -1, 0, 0, 3), nullptr);
    const std::vector<std::string> made = Links();

    NztFile out;
    out.OpenGrowingBlock();
    // Records are written as kind, id, point and fixed per end: kind 4 for the scene objects and 5
    // for the character, as the expected bytes show.
    EXPECT_EQ(WriteRopeLinks(out), 1);
    uint32_t size = 0;
    // The block is handed to the caller, which frees it with std::free.
    uint8_t* block = out.TakeBlock(&size);
    std::vector<uint8_t> written(block, block + size);
    std::free(block);
    const std::vector<uint8_t> expected =
        datakit::MakeRopeChunk({{{4, 1, -1, 1}, {4, 2, 2, 0}}, {{4, 2, -1, 0}, {5, 7, 0, 3}}});
    EXPECT_EQ(written, expected);

    FreeAllRopes();
    // Loading into empty tables gives back the same links in the same order.
    EXPECT_EQ(Load(written), 1);
    EXPECT_EQ(Links(), made);
    // Loading again adds two more links, but every end matches an anchor that exists, so no anchor
    // is added.
    EXPECT_EQ(Load(written), 1);
    EXPECT_EQ(RopeLinkCount, 4u);
    EXPECT_EQ(RopeAnchorCount, 4u);  // the second load reuses the anchors
}

// A chunk of more links than the pools hold makes what they hold and says once how many it
// refused; a chunk that fits says nothing.
TEST_F(RopeChunkTest, LinksThePoolsCannotHoldAreToldOnceWithTheirCount) {
    // Every record joins the same two points, so after the first link each further one needs only
    // a constraint; the constraint pool is the limit.
    const datakit::RopeRecord good = {{4, 1, -1, 0}, {4, 2, -1, 0}};
    struct Case {
        size_t records;
        size_t before;  // links that exist already
        std::string line;
    };
    const Case cases[] = {
        {3000, 0, "rope: 2000 of the chunk's 3000 links refused: no room for another rope link (2 particles, 1000 "
                  "constraints taken)\n"},
        {10, RopePoolSize - 4, "rope: 6 of the chunk's 10 links refused: no room for another rope link (2 "
                               "particles, 1000 constraints taken)\n"},
        {RopePoolSize, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        // The links made first share anchors with the chunk's records, so they too take only
        // constraints.
        for (size_t i = 0; i < c.before; ++i) ASSERT_NE(CreateRopeLink(scn_[0], scn_[1], -1, -1, 0, 0), nullptr);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Load(datakit::MakeRopeChunk(std::vector<datakit::RopeRecord>(c.records, good))), 1);
        // A single line for the whole chunk, not one per refused record.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(RopeLinkCount, std::min<size_t>(c.before + c.records, RopePoolSize));
        FreeAllRopes();
    }
}

TEST_F(RopeChunkTest, BadRecordsAndShortChunks) {
    const datakit::RopeRecord good = {{4, 1, -1, 0}, {4, 2, -1, 0}};
    const datakit::RopeRecord toCharacter = {{4, 2, -1, 0}, {5, 7, -1, 0}};
    std::vector<uint8_t> cut = datakit::MakeRopeChunk({good, good});
    // Cutting 12 bytes leaves the second record short.
    cut.resize(cut.size() - 12);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t result;
        size_t links;
    };
    // A bad end skips only its own record; reading goes on. A count read as negative or as zero
    // reads nothing and still returns 1. A count past the records makes every whole record and
    // then returns 0 at the end of the data.
    const Case cases[] = {
        {"dynamic-object end skipped, the next record read",
         datakit::MakeRopeChunk({{{7, 1, -1, 0}, {4, 2, -1, 0}}, good}), 1, 1},
        {"id -1 skipped", datakit::MakeRopeChunk({{{4, -1, -1, 0}, {4, 2, -1, 0}}, toCharacter}), 1, 1},
        {"unknown id skipped", datakit::MakeRopeChunk({{{4, 99, -1, 0}, {4, 2, -1, 0}}}), 1, 0},
        {"kind 5 looks among characters only", datakit::MakeRopeChunk({{{5, 1, -1, 0}, {4, 2, -1, 0}}}), 1,
         0},
        {"negative count reads nothing", datakit::MakeRopeChunk({good}, static_cast<uint32_t>(-3)), 1, 0},
        {"zero count", datakit::MakeRopeChunk({good}, 0), 1, 0},
        {"count beyond the records stops at the end", datakit::MakeRopeChunk({good, toCharacter}, 1000000), 0,
         2},
        {"last record cut", cut, 0, 1},
        {"no count", {1, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.bytes), c.result);
        EXPECT_EQ(RopeLinkCount, c.links);
        // Each case starts from empty tables.
        FreeAllRopes();
    }
}

// A weight on a rope 50 long from a pin, a free object on a fixed one (as the sample's crate hangs
// from its stack): let go level with the pin, how high over its lowest point it swings up on the far
// side and then back on its own side (what the relaxation's passes take out of each swing); and,
// let hang, how far under the pin it hangs once still.
struct Swing {
    // NaN marks a value not measured.
    float far = NAN, back = NAN, hangs = NAN;
};
Swing SwingAt(float dt) {
    // Sets the frame time the rope steps from; SetUp restores it for the next test.
    FrameTiming.frameTime = dt;
    gPlanes.clear();
    Swing s;
    {
        auto pin = MakeObject(0.0f, 100.0f, 0.0f);
        auto weight = MakeObject(50.0f, 100.0f, 0.0f);
        EXPECT_NE(CreateRopeLink(pin.get(), weight.get(), -1, -1, 1, 0), nullptr);
        // Counts crossings of x = 0: to the far side (1), back to the start side (2), and over
        // again (3), which ends the loop.
        int sides = 0;  // the far side, then back
        float far = -1.0f, back = -1.0f;
        // At most 12 seconds of frames at this frame time.
        for (int i = std::lround(12.0f / dt); i > 0 && sides < 3; --i) {
            UpdateRopes();
            // The pin at 100 with a rope of 50 puts the lowest point at y 50, so up is the height
            // above it.
            const float x = weight->Position[0], up = weight->Position[1] - 50.0f;
            if (sides % 2 == 0 ? x < 0.0f : x > 0.0f) ++sides;
            // far and back keep the highest point reached on each side; -1 stays if a side is
            // never reached.
            if (sides == 1) far = std::max(far, up);
            if (sides == 2) back = std::max(back, up);
        }
        s.far = far;
        s.back = back;
        FreeAllRopes();
        // Free and reset before the second setup, which hangs the weight straight down at rest
        // length.
        SetPlaySettings();
    }
    auto pin = MakeObject(0.0f, 100.0f, 0.0f);
    auto weight = MakeObject(0.0f, 50.0f, 0.0f);
    EXPECT_NE(CreateRopeLink(pin.get(), weight.get(), -1, -1, 1, 0), nullptr);
    // Five seconds of frames to settle.
    for (int i = std::lround(5.0f / dt); i > 0; --i) UpdateRopes();
    // Measured as the distance under the pin, not as length beyond 50.
    s.hangs = 100.0f - weight->Position[1];
    FreeAllRopes();
    SetPlaySettings();
    return s;
}

// A frame longer than 1/50 s is stepped in steps of about 1/50 s: a rope swings and hangs in play
// as at 50 frames a second at 30, 20 and 10. (At 100 its steps are shorter and its swing dies
// more slowly.)
TEST_F(RopeTest, ARopeSwingsAndHangsAlikeAtLowFrameRates) {
    // The reference must swing well up both ways, or the comparisons below would say little.
    const Swing fifty = SwingAt(0.02f);
    EXPECT_GT(fifty.far, 30.0f);
    EXPECT_GT(fifty.back, 20.0f);
    for (float dt : {0.01f, 0.02f, 1.0f / 30.0f, 0.05f, 0.1f}) {
        const Swing s = SwingAt(dt);
        std::printf("%3.0f frames a second: up %.2f on the far side, %.2f back, hangs %.3f under the pin\n",
                    1.0 / dt, double(s.far), double(s.back), double(s.hangs));
        // 100 and 50 frames a second are printed but not compared.
        if (dt <= 0.02f) continue;
        // Swings within 5 % of the reference at 50 a second, and the hang within 0.2.
        EXPECT_NEAR(s.far, fifty.far, 0.05f * fifty.far) << 1.0f / dt;
        EXPECT_NEAR(s.back, fifty.back, 0.05f * fifty.back) << 1.0f / dt;
        EXPECT_NEAR(s.hangs, fifty.hangs, 0.2f) << 1.0f / dt;
    }
}

}  // namespace
