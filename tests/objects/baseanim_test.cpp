// The base object's animation cursor, layers, attach points, trail list and user properties.
#include "objects/baseanim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/trail.h"
#include "game/frame.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/base3d.h"

namespace {

// Bone count shared by the boned mesh, by every animation the tests allocate, and by the
// four-entry masks that BoneMasksByMode expects.
constexpr uint32_t Bones = 4;

// A boned mesh with four posed vertices and three attach points anchored on vertices 1, 2 and 3.
std::unique_ptr<NztMesh> BonedMesh() {
    auto mesh = std::make_unique<NztMesh>();
    mesh->LargestBoneCount = mesh->MaxBoneCount = Bones;
    mesh->VertexCapacity = mesh->VertexCount = 4;
    // One attach-bone list per attach point. Point 0's chain is bones 0 and 1, the chain
    // GetPointRotation multiplies. Points 1 and 2 have empty chains, so their rotation stays the
    // identity.
    mesh->Lods[0].AttachBoneLists = {{0, 1}, {}, {}};
    // Bone 1 carries bones 2 and 3, and no other bone carries anything, so mode 2 on bone 1 marks
    // {0, 1, 1, 1}.
    mesh->Lods[0].BoneChildren = {{}, {2, 3}, {}, {}};
    return mesh;
}

// Fixture with one boned object, a four-frame animation, three attach points and posed vertices
// whose coordinates give away their index.
class BaseAnim : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests change the global frame timing through Steps. The copy taken here is put back in
        // TearDown, so later tests never see a changed factor.
        savedTiming = FrameTiming;
        mesh = BonedMesh();
        anim.AllocFrames(Bones, 4);
        object.SetMesh(mesh.get());
        // Point i is anchored on vertex i + 1, so points 0, 1 and 2 sit on vertices 1, 2 and 3.
        object.attachPoints.resize(3);
        for (uint32_t i = 0; i < 3; ++i) object.attachPoints[i].Anchor = i + 1;
        // Vertex v is posed at (v, 10v, 0), so the x a point reads back is its anchor's index:
        // point 0 on vertex 1 gives 1.0, point 2 on vertex 3 gives 3.0.
        for (size_t v = 0; v < object.vertices.size(); ++v) object.vertices[v] = {float(v), 10.0f * v, 0.0f};
    }
    void TearDown() override { FrameTiming = savedTiming; }

    // frameFactor is how many animation steps one frame covers. StepAnimFrame advances frameTime
    // by it.
    void Steps(float factor) { FrameTiming.frameFactor = factor; }

    FrameTimingState savedTiming;
    std::unique_ptr<NztMesh> mesh;
    NztAnim anim;
    NztBaseObject object;
};

// The cases show the wrap: asking past the last of four frames wraps over frames 1 to 3 (4 becomes
// 1, 3 stays 3). A one-frame animation always lands on 0, and a negative frame is taken as 0.
// currentFrame, firstDueFrame and frameTime all take the same result.
TEST_F(BaseAnim, SetAnimFrameWrapsIntoTheAnimation) {
    struct Case {
        uint32_t frames;
        int32_t asked;
        int32_t expected;
    } cases[] = {
        {4, 10, 1},  // 10 mod 3
        {4, 3, 3},  {4, 4, 1}, {4, 0, 0}, {1, 5, 0}, {4, -2, 0},
    };
    for (const Case& c : cases) {
        NztAnim a;
        a.AllocFrames(Bones, c.frames);
        object.SetAnim(&a, 0, nullptr, 0);
        object.SetAnimFrame(c.asked);
        EXPECT_EQ(object.currentFrame, c.expected) << c.frames << " frames, frame " << c.asked;
        EXPECT_EQ(object.firstDueFrame, c.expected);
        EXPECT_FLOAT_EQ(object.frameTime, float(c.expected));
        // The object lets go of the local animation before the next pass destroys it, so it never
        // holds a pointer to a gone animation.
        object.SetAnim(nullptr, 0, nullptr, 0);
    }
    // Asking for the frame already shown sets frameUnchanged to 1, and moving to another frame
    // clears it.
    object.SetAnim(&anim, 0, nullptr, 2);
    object.SetAnimFrame(2);
    EXPECT_EQ(object.frameUnchanged, 1);
    object.SetAnimFrame(1);
    EXPECT_EQ(object.frameUnchanged, 0);
}

// Traces from frame 2: a factor of 0.3 gives time 2.3, which rounds to frame 2 while firstDueFrame
// is already 3. A factor of 40 caps the frame at 7 but keeps time 42. Only a step taken from the
// last frame wraps, dropping whole rounds of eight: 7 + 5 = 12 gives frame 4, and 7 + 20 = 27
// gives frame 3. Any factor above 50 advances exactly one frame.
TEST_F(BaseAnim, StepsFollowTheFrameTime) {
    NztAnim eight;
    eight.AllocFrames(Bones, 8);
    struct Case {
        const char* what;
        float factor;
        int32_t start;
        float startTime;
        int32_t frame;
        int32_t firstDue;
        uint8_t unchanged;
        float time;
    } cases[] = {
        {"one step", 1.0f, 2, 2.0f, 3, 3, 0, 3.0f},
        {"a fraction rounds down and notes the frame unchanged", 0.3f, 2, 2.0f, 2, 3, 1, 2.3f},
        {"a fraction that rounds up", 0.6f, 2, 2.0f, 3, 3, 0, 2.6f},
        {"capped at the last frame, the time past it kept", 40.0f, 2, 2.0f, 7, 3, 0, 42.0f},
        {"the last frame loops", 1.0f, 7, 7.0f, 0, 0, 0, 0.0f},
        {"the loop carries what the step leaves over", 5.0f, 7, 7.0f, 4, 0, 0, 4.0f},
        {"and the time kept past the last frame", 2.5f, 7, 9.5f, 4, 0, 0, 4.0f},
        {"a step longer than a whole round", 20.0f, 7, 7.0f, 3, 0, 0, 3.0f},
        {"above 50 steps exactly one frame", 400.0f, 2, 2.0f, 3, 3, 0, 3.0f},
        {"above 50 steps past the end wraps", 51.0f, 7, 7.0f, 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        object.SetAnim(&eight, 0, nullptr, c.start);
        // SetAnim puts frameTime at the start frame. Overwriting it afterwards lets a case begin
        // with time kept past the cap, as 9.5 does at frame 7.
        object.frameTime = c.startTime;
        Steps(c.factor);
        EXPECT_EQ(object.StepAnimFrame(), c.frame) << c.what;
        // previousFrame keeps the frame shown before the step, which is the case's start frame.
        EXPECT_EQ(object.previousFrame, c.start) << c.what;
        EXPECT_EQ(object.firstDueFrame, c.firstDue) << c.what;
        EXPECT_EQ(object.frameUnchanged, c.unchanged) << c.what;
        EXPECT_FLOAT_EQ(object.frameTime, c.time) << c.what;
        object.SetAnim(nullptr, 0, nullptr, 0);
    }
}

// A looping animation keeps the time its frames stand for at any frame rate: an eight-frame loop
// takes eight steps of 1/50 s a round, however the time is cut into frames, so that its frame time
// stays the time run so far, less whole rounds. (In frames longer than a step, the frame after the
// last and what the step left over used to be lost at every round.)
TEST_F(BaseAnim, ALoopKeepsItsPaceAtAnyFrameRate) {
    NztAnim eight;
    eight.AllocFrames(Bones, 8);
    for (const float factor : {0.5f, 1.0f, 5.0f / 3.0f, 2.5f, 5.0f}) {
        object.SetAnim(&eight, 0, nullptr, 0);
        Steps(factor);
        // Enough frames for eighty steps, ten rounds of eight: 160 frames at factor 0.5, 48 at
        // 5/3, 16 at 5.
        const int frames = static_cast<int>(std::lround(80.0f / factor));  // ten rounds
        for (int i = 1; i <= frames; ++i) {
            object.StepAnimFrame();
            // fmod keeps the sign of its first operand, so off lies in (-8, 8). Taking the smaller
            // of |off| and 8 - |off| also accepts a frame time that float drift leaves just under
            // a whole round away.
            const double off = std::fmod(double(object.frameTime) - double(i) * factor, 8.0);
            ASSERT_LT(std::min(std::fabs(off), 8.0 - std::fabs(off)), 1e-3)
                << "at " << factor << " steps a frame, frame " << i << ": frame time " << object.frameTime;
        }
        object.SetAnim(nullptr, 0, nullptr, 0);
    }
}

// The second argument 1 together with the idle animation makes the four-frame animation play once
// and then hand over to idle.
TEST_F(BaseAnim, APlayOnceAnimationReturnsAfterItsLastFrameIsShown) {
    NztAnim idle;
    idle.AllocFrames(Bones, 2);
    Steps(1.0f);
    object.SetAnim(&anim, 1, &idle, 0);
    int32_t shown[4];
    // Each pass records the frame shown before the update, so shown holds frames 0 to 3, and the
    // fourth update is the one that switches to idle.
    for (int32_t& f : shown) {
        f = object.currentFrame;
        object.UpdateAnimEvents();
    }
    EXPECT_EQ(shown[3], 3) << "the last frame is shown";
    EXPECT_EQ(object.currentAnim, &idle);
    EXPECT_EQ(object.returnAnim, nullptr);
    EXPECT_EQ(object.speedWord, 0);

    // The object's own animation plays once and stops.
    object.ownAnim = new NztAnim;  // the object frees it
    object.ownAnim->AllocFrames(Bones, 4);
    // Started at frame 2 of four: the first update shows frame 3, and the second finds the end and
    // stops with no animation at all, even though the second argument here is 0.
    object.SetAnim(object.ownAnim, 0, nullptr, 2);
    object.UpdateAnimEvents();
    EXPECT_EQ(object.currentAnim, object.ownAnim);
    object.UpdateAnimEvents();
    EXPECT_EQ(object.currentAnim, nullptr);
    EXPECT_EQ(object.animating, 0);
    EXPECT_EQ(object.IsAnimAtEnd(), 1);

    // Any other animation loops.
    object.SetAnim(&idle, 0, nullptr, 1);
    EXPECT_EQ(object.IsAnimAtEnd(), 1);
    object.UpdateAnimEvents();
    EXPECT_EQ(object.currentAnim, &idle);
    EXPECT_EQ(object.currentFrame, 0);
    EXPECT_EQ(object.IsAnimAtEnd(), 0);
}

TEST_F(BaseAnim, GrowingTheSlotsKeepsTheObjectOnTheMeshArray) {
    mesh->AnimSlots = {&anim};
    mesh->AnimSlotCount = 1;
    object.ResizeAnimSlots(300);
    ASSERT_EQ(mesh->AnimSlots.size(), 300u);
    // Growing the slots may move the mesh's vector, so the object's animSlots must point at the
    // mesh's new data. Slot 0 keeps its animation.
    EXPECT_EQ(object.animSlots, mesh->AnimSlots.data());
    EXPECT_EQ(object.GetAnim(0), &anim);
    object.ResizeAnimSlots(2);
    EXPECT_EQ(mesh->AnimSlots.size(), 300u) << "the slots never shrink";
}

TEST_F(BaseAnim, BoneMasksByMode) {
    struct Case {
        const char* what;
        int32_t index;
        uint8_t mode;
        std::vector<uint8_t> mask;
    } cases[] = {
        {"one bone", 1, 0, {0, 1, 0, 0}},
        {"all bones", 0, 1, {1, 1, 1, 1}},
        {"bone 0 alone in mode 0", 0, 0, {1, 0, 0, 0}},
        {"a bone and the bones it carries", 1, 2, {0, 1, 1, 1}},
        {"a bone that carries nothing", 2, 1, {0, 0, 1, 0}},
        {"a bone the mesh lacks", 9, 0, {0, 0, 0, 0}},
        {"a negative bone", -1, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The mask is filled with 7 before each case, so any entry the call skipped would show.
        // Every case expects all entries rewritten, and an index outside the four bones clears the
        // whole mask.
        object.boneMask.assign(Bones, 7);
        object.SetLayerBoneMask(c.index, c.mode);
        EXPECT_EQ(object.boneMask, c.mask) << c.what;
    }
}

TEST_F(BaseAnim, LayersStartContinueAndStop) {
    ASSERT_EQ(object.layers.size(), size_t(AnimLayerCount));
    // A first start copies the animation's frame count, puts the weight in both Weight and
    // StartWeight, and fills the mask as the "all bones" mask case does.
    object.SetAnimLayer(4, &anim, 4, 0.5f, 1, 1.0f, 0, 1);
    NztAnimLayer& l = object.layers[4];
    EXPECT_EQ(l.Anim, &anim);
    EXPECT_EQ(l.FrameCount, 4);
    EXPECT_EQ(l.BlendMode, 4);
    EXPECT_FLOAT_EQ(l.Weight, 0.5f);
    EXPECT_FLOAT_EQ(l.StartWeight, 0.5f);
    EXPECT_FLOAT_EQ(l.SecondFloat, 1.0f);
    EXPECT_EQ(l.Running, 1);
    EXPECT_EQ(object.boneMask, std::vector<uint8_t>(Bones, 1));

    l.Frame = 2;
    l.NextFrame = 3;
    l.Time = 2.4f;
    object.boneMask.assign(Bones, 0);
    // Giving the same animation again changes only the weight. Frame, NextFrame and Time stay
    // where the layer had got to.
    object.SetAnimLayer(4, &anim, 0, 0.25f, 0, 0.0f, 0, 1);
    EXPECT_EQ(l.Frame, 2) << "the same animation keeps its place";
    EXPECT_FLOAT_EQ(l.Time, 2.4f);
    EXPECT_FLOAT_EQ(l.Weight, 0.25f);
    EXPECT_EQ(object.boneMask, std::vector<uint8_t>(Bones, 0)) << "mode 0 leaves the mask alone";

    NztAnim other;
    other.AllocFrames(Bones, 6);
    // A different animation restarts the layer at frame 0 with the new frame count.
    object.SetAnimLayer(4, &other, 0, 0.25f, 0, 0.0f, 0, 1);
    EXPECT_EQ(l.Frame, 0);
    EXPECT_EQ(l.FrameCount, 6);

    l.Frame = 4;
    // A null animation stops and rewinds the layer but keeps its weight and other settings.
    object.SetAnimLayer(4, nullptr, 0, 0.0f, 0, 0.0f, 0, 0);
    EXPECT_EQ(l.Anim, nullptr);
    EXPECT_EQ(l.Frame, 0);
    EXPECT_FLOAT_EQ(l.Weight, 0.25f) << "a stopped layer keeps its settings";

    // Layer indexes -1 and AnimLayerCount lie outside the layer array and are ignored.
    for (int32_t bad : {-1, AnimLayerCount}) object.SetAnimLayer(bad, &anim, 0, 1.0f, 0, 0.0f, 0, 0);
    NztBaseObject bare;
    // An object with no mesh has no layers, and starting one does not create any.
    bare.SetAnimLayer(0, &anim, 1, 1.0f, 0, 0.0f, 0, 0);
    EXPECT_TRUE(bare.layers.empty());
}

TEST_F(BaseAnim, PointPositionsComeFromTheAnchors) {
    // The object's own x of -5 is what a point with no usable anchor returns.
    object.Position[0] = -5.0f;
    struct Case {
        int32_t point;
        float x;
    } cases[] = {{0, 1.0f}, {2, 3.0f}, {3, -5.0f}, {-1, -5.0f}};
    // Point 3 is past the three attach points and -1 is negative, so both fall back to the
    // object's position.
    for (const Case& c : cases) {
        float p[3];
        object.GetPointPosition(c.point, p);
        EXPECT_FLOAT_EQ(p[0], c.x) << "point " << c.point;
    }
    object.attachPoints[1].Anchor = 99;
    float p[3];
    object.GetPointPosition(1, p);
    EXPECT_FLOAT_EQ(p[0], -5.0f) << "an anchor beyond the posed vertices";

    // Setting point 0 writes its anchor, vertex 1, not vertex 0. Point 1 (anchored at 99) and
    // point -1 are ignored.
    const float moved[3] = {7.0f, 8.0f, 9.0f};
    object.SetPointPosition(0, moved);
    object.SetPointPosition(1, moved);
    object.SetPointPosition(-1, moved);
    object.GetPointPosition(0, p);
    EXPECT_FLOAT_EQ(p[2], 9.0f);
    EXPECT_FLOAT_EQ(object.vertices[0].x, 0.0f);
}

TEST_F(BaseAnim, PointRotationMultipliesTheChainOfTheCurrentFrame) {
    // Bones 0 and 1 each turn a quarter about y in frame 1: the chain of point 0 turns half a turn.
    const float h = std::sqrt(0.5f);
    // Only frame 1's keys are set. Frame 0 keeps identity keys, as the last check of this test
    // relies on.
    anim.Frames[1].Keys[0].Rotation = {h, 0.0f, h, 0.0f};
    anim.Frames[1].Keys[1].Rotation = {h, 0.0f, h, 0.0f};
    object.SetAnim(&anim, 0, nullptr, 1);
    float m[9];
    object.GetPointRotation(0, m);
    // Two quarter turns about y make a half turn, which negates x and z and keeps y: the diagonal
    // (-1, 1, -1).
    const float half[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(m[k], half[k], 1e-5f) << k;

    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Point 1 has an empty bone chain, and points 7 and -1 do not exist. All three give the
    // identity.
    for (int32_t point : {1, 7, -1}) {
        object.GetPointRotation(point, m);
        for (int k = 0; k < 9; ++k) EXPECT_NEAR(m[k], identity[k], 1e-6f) << "point " << point;
    }
    // The same chain at frame 0 yields the identity, so the rotation comes from the current
    // frame's keys.
    object.SetAnimFrame(0);
    object.GetPointRotation(0, m);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(m[k], identity[k], 1e-6f) << "frame 0";
}

TEST_F(BaseAnim, AnObjectHangsOnOnePointOnly) {
    NztBaseObject child, other, second;
    // The child's parentVertex becomes the point's anchor, which is vertex 1 for point 0.
    child.AttachTo(&object, 0, 4);
    EXPECT_EQ(child.parent, &object);
    EXPECT_EQ(child.parentVertex, 1);
    EXPECT_EQ(object.GetAttachedObject(0), &child);

    // Re-attaching to another point of the same parent empties the old point first, so an object
    // never sits on two points.
    child.AttachTo(&object, 2, 4);
    EXPECT_EQ(object.attachPoints[0].Target, nullptr) << "the first point is cleared";
    EXPECT_EQ(object.attachPoints[0].Kind, 0u);
    EXPECT_EQ(object.GetAttachedObject(2), &child);
    EXPECT_EQ(child.parentPoint, 2);

    // Taking an occupied point makes the object already there let go.
    other.AttachTo(&object, 2, 4);
    EXPECT_EQ(child.parent, nullptr) << "the displaced object lets go";
    EXPECT_EQ(object.GetAttachedObject(2), &other);

    other.attachPoints.resize(1);
    // The kind-5 attachment is made, but GetAttachedObject reports only kind-4 attachments.
    second.AttachTo(&other, 0, 5);
    EXPECT_EQ(other.GetAttachedObject(0), nullptr) << "only kind 4 answers";
    // Each refused AttachTo leaves the earlier attachment in place rather than detaching.
    other.AttachTo(&second, 0, 4);
    EXPECT_EQ(other.parent, &object) << "a parent without points is refused";
    second.attachPoints.resize(1);
    other.AttachTo(&other, 0, 4);
    EXPECT_EQ(other.parent, &object) << "an object cannot hang on itself";
    // Point 5 is past object's three points, so this is refused too.
    other.AttachTo(&object, 5, 4);
    EXPECT_EQ(other.parent, &object);

    // Detach empties the parent's point, and out-of-range point queries return null.
    other.Detach();
    EXPECT_EQ(object.GetAttachedObject(2), nullptr);
    EXPECT_EQ(object.GetAttachedObject(-1), nullptr);
    EXPECT_EQ(object.GetAttachedObject(3), nullptr);
    // second still hangs on other, so it is detached before the locals go out of scope.
    second.Detach();
}

TEST_F(BaseAnim, MoveToObjectTakesTheReferencePlace) {
    NztBaseObject reference, holder, mover;
    // Row 2 of this rotation is {1, 0, 0}, so the mesh offset (0, 0, 2), taken as a row vector
    // times the matrix, becomes (2, 0, 0).
    const float turned[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    std::copy(turned, turned + 9, reference.rotation);
    reference.meshOffset[2] = 2.0f;
    reference.Position[1] = 5.0f;
    mover.attachPoints.resize(1);
    mover.AttachTo(&object, 1, 4);
    mover.MoveToObject(&reference);
    EXPECT_EQ(mover.parent, nullptr);
    EXPECT_EQ(object.GetAttachedObject(1), nullptr);
    // The mover stands at the turned offset plus the reference's position (0, 5, 0), in both
    // Position and PreviousPosition. It takes the reference's rotation after first letting go of
    // point 1.
    const float expected[3] = {2.0f, 5.0f, 0.0f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(mover.Position[k], expected[k]);
        EXPECT_FLOAT_EQ(mover.PreviousPosition[k], expected[k]);
    }
    for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(mover.rotation[k], turned[k]);

    holder.Position[0] = 100.0f;
    holder.attachPoints.resize(1);
    reference.AttachTo(&holder, 0, 4);
    mover.MoveToObject(&reference);
    // Hanging on holder, the reference's place is holder's position, x 100, and the turned offset
    // adds 2 to it.
    EXPECT_FLOAT_EQ(mover.Position[0], 102.0f) << "a hanging reference stands at its parent";
    reference.Detach();
}

TEST_F(BaseAnim, TrailsAreListedOnceAndStopAndResume) {
    NztTrail a, b;
    // Adding a trail already listed, or null, changes nothing, so the list holds a and b once
    // each.
    object.AddTrailLink(&a);
    object.AddTrailLink(&b);
    object.AddTrailLink(&a);
    object.AddTrailLink(nullptr);
    ASSERT_EQ(object.trails.size(), 2u);

    a.running = b.running = 1;
    a.timer = b.timer = 3.0f;
    // StopTrail takes an index into the list: 1 is b, and 2 lies past the end and does nothing. A
    // stopped trail is set fading with its timer at 0.
    object.StopTrail(1);
    object.StopTrail(2);
    EXPECT_EQ(b.running, 0u);
    EXPECT_EQ(b.fading, 1u);
    EXPECT_FLOAT_EQ(b.timer, 0.0f);
    EXPECT_EQ(a.running, 1u);

    b.timer = 1.0f;
    // StopAllTrails skips trails already fading, which keeps b's timer at 1, and sets the running
    // a fading.
    object.StopAllTrails();
    EXPECT_FLOAT_EQ(b.timer, 1.0f) << "a stopping trail is left alone";
    EXPECT_EQ(a.fading, 1u);

    NztTrail idle;
    object.AddTrailLink(&idle);
    // ResumeTrails restarts only fading trails, so idle, never started, stays off.
    object.ResumeTrails();
    EXPECT_EQ(a.running, 1u);
    EXPECT_EQ(b.running, 1u);
    EXPECT_EQ(idle.running, 0u) << "a trail that never ran stays off";
    // The list holds pointers to the local trails, so it is emptied before they are destroyed.
    object.trails.clear();
}

TEST_F(BaseAnim, UserPropertiesNeedTheirList) {
    EXPECT_EQ(object.GetUserProperty(0), nullptr);
    // GetUserProperty returns null until AddUserProperty creates the list. After that it checks
    // the index against the list's size.
    object.AddUserProperty();
    ASSERT_NE(object.userProperties, nullptr);
    object.userProperties->properties.resize(2);
    EXPECT_EQ(object.GetUserProperty(1), &object.userProperties->properties[1]);
    EXPECT_EQ(object.GetUserProperty(2), nullptr);
    EXPECT_EQ(object.GetUserProperty(-1), nullptr);
}

}  // namespace
