/*
 * Checks the ".QVa" animation loader, the quaternion helpers it interpolates with, and the
 * functions that blend, copy and layer animation frames into poses. File tests write a QvaAnim
 * with datakit::WriteQva and open the bytes as a memory stream through ParseBytes. They then
 * inspect the NztAnim: filled inner frames, derived motion, version-dependent fields, and refusals
 * that must leave a previously loaded animation unchanged. Blend and layer tests skip the file
 * format and build animations with Fill, whose AllocFrames call comes before any key is written.
 * LayerRig wires base, layer and pose animations into a mesh, so MixAnimLayers and
 * AdvanceAnimLayers share one layer array across calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/nztfile.h"
#include "core/paths.h"
#include "datakit/mesh.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "temp_folder.h"

namespace {

using datakit::Bytes;
using datakit::QvaAnim;
using datakit::QvaFrame;

// Absolute tolerance for single-precision results; the quaternions compared are built from cos and
// sin and agree to about this.
constexpr float Tol = 1e-5f;

// Unit rotation quaternions, w first, for the given angle about y or x, built from the half angle:
// TurnY(1.0f) has w = cos 0.5 ≈ 0.8776 and y = sin 0.5 ≈ 0.4794. A turn past pi gives a negative
// w, which SlerpTakesTheShortWayRound relies on.
Quat TurnY(float radians) { return {std::cos(radians / 2), 0.0f, std::sin(radians / 2), 0.0f}; }
Quat TurnX(float radians) { return {std::cos(radians / 2), std::sin(radians / 2), 0.0f, 0.0f}; }

// Compares component by component, so q and -q, which are the same rotation, do not match;
// expectations after a sign flip must spell out the flipped quaternion.
void ExpectQuat(const Quat& got, const Quat& want, float tol = Tol) {
    EXPECT_NEAR(got.w, want.w, tol);
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// The same per-axis check for vectors, each axis against the same absolute tolerance.
void ExpectVec(const Vec3& got, const Vec3& want, float tol = Tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Parses bytes as a ".QVa" file named name into anim.
int ParseBytes(NztAnim& anim, const Bytes& bytes, uint32_t minBones = 0, const char* name = "OBJECTS/Walk.QVa") {
    // The stream reads straight from bytes, so the buffer must live until Parse returns, and its
    // size is cast to 32 bits. Parse takes the name for the animation's Name ("Walk" here: the
    // tests show folder and extension dropped). It raises the file's bone count to minBones when
    // that is larger, and answers 1 on success and 0 on refusal.
    anim.Stream.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return anim.Parse(name, minBones);
}

// Builds a key whose flags say which channels it stores; every other member, Scale among them,
// keeps NztBoneKey's default. A key with both flags false is still loaded onto its own stored
// frame, but it starts no span to interpolate over.
NztBoneKey Key(Quat rotation, Vec3 translation, bool hasRotation = true, bool hasTranslation = true) {
    NztBoneKey k;
    k.HasRotation = hasRotation;
    k.HasTranslation = hasTranslation;
    k.Rotation = rotation;
    k.Translation = translation;
    return k;
}

TEST(QuatMath, SlerpTakesTheShortWayRound) {
    // 200 degrees about y is the same turn as -160 degrees: half-way is -80 degrees.
    const Quat far = TurnY(200.0f * 3.14159265f / 180.0f);
    // far.w is cos 100 degrees, about -0.17, so its dot with identity is negative and the short
    // way needs a sign flip; the assertion makes sure the case really is the one under test.
    ASSERT_LT(far.w, 0.0f);
    ExpectQuat(QuatSlerp(QuatIdentity, far, 0.5f), TurnY(-80.0f * 3.14159265f / 180.0f));
    ExpectQuat(QuatSlerp(QuatIdentity, far, 0.0f), QuatIdentity);
    const Quat end = QuatSlerp(QuatIdentity, far, 1.0f);
    // At t = 1 the end is far with every sign flipped: the second quaternion is negated before the
    // walk, and ExpectQuat does not treat q and -q as equal.
    ExpectQuat(end, Quat{-far.w, -far.x, -far.y, -far.z});
    // Below half a turn nothing is negated: a quarter of 1 radian about y is 0.25 radians.
    ExpectQuat(QuatSlerp(QuatIdentity, TurnY(1.0f), 0.25f), TurnY(0.25f));
}

TEST(QuatMath, SlerpOfNearlyParallelQuaternionsIsLinearAndNotRenormalised) {
    const Quat a{1.0f, 0.0f, 0.0f, 0.0f};
    const Quat b{0.9999f, 0.01f, 0.0f, 0.0f};  // dot 0.9999: within 0.001 of parallel
    // Plain linear weights 0.75 and 0.25 give w = 0.75 + 0.25 x 0.9999 = 0.999975 and x = 0.0025.
    // That result has length about 0.999978, so renormalising would move w by about 2e-6, twenty
    // times the 1e-7 tolerance.
    ExpectQuat(QuatSlerp(a, b, 0.25f), Quat{0.75f + 0.25f * 0.9999f, 0.0025f, 0.0f, 0.0f}, 1e-7f);
    // The opposite sign is the same turn: the second weight is negated.
    const Quat nb{-0.9999f, -0.01f, 0.0f, 0.0f};
    // Here the dot is -0.9999, so nb gets the weight -0.25, and each product of two negatives
    // gives the same numbers as above.
    ExpectQuat(QuatSlerp(a, nb, 0.25f), Quat{0.75f + 0.25f * 0.9999f, 0.0025f, 0.0f, 0.0f}, 1e-7f);
}

TEST(QuatMath, MultiplyIsTheHamiltonProductWithWFirst) {
    const Quat i{0, 1, 0, 0}, j{0, 0, 1, 0}, k{0, 0, 0, 1};
    // i times j is k and j times i is -k: the product is Hamilton's, and operand order matters.
    ExpectQuat(QuatMultiply(i, j), k);
    ExpectQuat(QuatMultiply(j, i), Quat{0, 0, 0, -1});
    ExpectQuat(QuatMultiply(QuatIdentity, TurnX(0.7f)), TurnX(0.7f));
    // Turns about one axis compose by adding their angles: 0.5 + 0.25 = 0.75 radians.
    ExpectQuat(QuatMultiply(TurnY(0.5f), TurnY(0.25f)), TurnY(0.75f));
}

// Five frames, only the first and the last stored: positions, root rotations and bone keys are
// filled in between, channel by channel.
QvaAnim SpanAnim() {
    QvaAnim a;
    // Five frames are declared, but only indices 0 and 4 are written below, so frames 1 to 3 exist
    // only through interpolation.
    a.frameCount = 5;
    a.boneCount = 2;
    QvaFrame first, last;
    first.index = 0;
    last.index = 4;
    first.hasPosition = last.hasPosition = 1;
    first.position = {0, 0, 0};
    last.position = {8, 0, 4};
    first.hasRotation = last.hasRotation = 1;
    first.rotation = QuatIdentity;
    last.rotation = TurnY(1.0f);
    // Bone 0 keys both channels at both ends. Bone 1 sets no flag, so its values ((5, 5, 5) here
    // and TurnX(0.3) below) show only on the stored frames themselves.
    first.keys = {Key(QuatIdentity, {0, 0, 0}), Key(QuatIdentity, {5, 5, 5}, false, false)};
    last.keys = {Key(TurnX(0.8f), {4, 0, 0}), Key(TurnX(0.3f), {7, 7, 7}, false, false)};
    // Stored frames are listed in index order.
    a.frames = {first, last};
    return a;
}

TEST(AnimDerived, OnlyFirstAndLastFramesStoredFillsEveryInnerFrame) {
    NztAnim anim;
    // A result of 1 means loaded; ASSERT stops the test before Frames is indexed when the load
    // fails.
    ASSERT_EQ(ParseBytes(anim, datakit::WriteQva(SpanAnim())), 1);
    ASSERT_EQ(anim.FrameCount, 5u);
    EXPECT_STREQ(anim.Name, "Walk");
    for (uint32_t k = 0; k < 5; ++k) {
        // Stored frames 0 and 4 are four steps apart, so frame k sits at t = k / 4. Frame 1 thus
        // has position {2, 0, 1}, root rotation TurnY(0.25) and bone 0 rotation TurnX(0.2).
        const float t = static_cast<float>(k) / 4.0f;
        const NztAnimFrame& f = anim.Frames[k];
        // Keyed is 1 only on the frames the file stored.
        EXPECT_EQ(f.Keyed, k == 0 || k == 4 ? 1u : 0u);
        ExpectVec(f.Position, Vec3{8 * t, 0, 4 * t});
        ExpectQuat(f.Rotation, TurnY(t));
        ExpectQuat(f.Keys[0].Rotation, TurnX(0.8f * t));
        ExpectVec(f.Keys[0].Translation, Vec3{4 * t, 0, 0});
        if (k > 0) {
            // The step from the previous frame: {8, 0, 4} over four steps is {2, 0, 1} each.
            ExpectVec(f.PositionDelta, Vec3{2, 0, 1});
            // The turn from the previous frame: a quarter of the whole turn each time.
            ExpectQuat(f.RotationDelta, TurnY(0.25f));
        }
    }
    // Frame 0 has no previous frame, so its delta stays zero.
    ExpectVec(anim.Frames[0].PositionDelta, Vec3{0, 0, 0});
    // RootStep divides the whole travel {8, 0, 4} by the five frames, not by the four steps
    // between them: 8 / 5 = 1.6.
    ExpectVec(anim.RootStep, Vec3{8.0f / 5, 0, 4.0f / 5});
    // The expected {80, 0, 40} is fifty times RootStep for this animation.
    ExpectVec(anim.RootSpeed, Vec3{80, 0, 40});
}

TEST(AnimDerived, AChannelNeverKeyedStaysIdentityBetweenStoredFrames) {
    NztAnim anim;
    ASSERT_EQ(ParseBytes(anim, datakit::WriteQva(SpanAnim())), 1);
    // Bone 1 sets no flag: inner frames keep the reset key, stored frames what the file says.
    for (uint32_t k = 1; k < 4; ++k) {
        // Frames 1 to 3 keep the reset key: identity rotation and zero translation.
        ExpectQuat(anim.Frames[k].Keys[1].Rotation, QuatIdentity);
        ExpectVec(anim.Frames[k].Keys[1].Translation, Vec3{0, 0, 0});
    }
    // Stored frame 0 keeps the file's (5, 5, 5) though no flag is set.
    ExpectVec(anim.Frames[0].Keys[1].Translation, Vec3{5, 5, 5});
    ExpectQuat(anim.Frames[4].Keys[1].Rotation, TurnX(0.3f));
}

TEST(AnimDerived, EachChannelClosesItsOwnSpan) {
    QvaAnim a = SpanAnim();
    // A stored middle frame that keys the rotation only: its translation is interpolated over
    // the translation's own span from frame 0 to frame 4, whatever the file holds there.
    QvaFrame middle;
    // A third stored frame at index 2. Bone 0 keys its rotation only and carries a translation of
    // 99s that must not be used; bone 1 gets a default key.
    middle.index = 2;
    middle.keys = {Key(TurnX(-0.4f), {99, 99, 99}, true, false), NztBoneKey{}};
    // Inserting after the first entry keeps the stored frames in index order 0, 2, 4.
    a.frames.insert(a.frames.begin() + 1, middle);
    NztAnim anim;
    ASSERT_EQ(ParseBytes(anim, datakit::WriteQva(a)), 1);
    // The translation span still runs from 0 to 4, so frame 2 is halfway from {0, 0, 0} to {4, 0,
    // 0}.
    ExpectVec(anim.Frames[2].Keys[0].Translation, Vec3{2, 0, 0});
    // The rotation span now ends at frame 2, so frame 1 is halfway from identity to TurnX(-0.4).
    ExpectQuat(anim.Frames[1].Keys[0].Rotation, TurnX(-0.2f));
    // Frame 3 is halfway through the next rotation span, from stored frame 2 to stored frame 4.
    ExpectQuat(anim.Frames[3].Keys[0].Rotation, QuatSlerp(TurnX(-0.4f), TurnX(0.8f), 0.5f));
    // The root position has no key at frame 2 either: one span from 0 to 4.
    ExpectVec(anim.Frames[2].Position, Vec3{4, 0, 2});
}

TEST(AnimFile, EveryVersionRoundTrips) {
    // texAnim and fileWord say whether files of that version carry the texture flag and the extra
    // word. Both are written in every case and must read back as 0 where the version drops them.
    struct Case {
        uint32_t version;
        bool texAnim;
        bool fileWord;
    };
    // 10000 keeps neither, 10001 keeps the texture flag, 10002 keeps both.
    for (const Case& c : {Case{10000, false, false}, Case{10001, true, false}, Case{10002, true, true}}) {
        SCOPED_TRACE(c.version);
        QvaAnim a = SpanAnim();
        a.version = c.version;
        a.texAnim = 1;
        a.fileWord = 0x1234;
        a.frames[0].frameValue = 7;
        a.frames[0].hasTexTransform = a.frames[1].hasTexTransform = 1;
        a.frames[1].texTransform[0] = 0.4f;
        a.frames[1].texTransform[2] = -0.8f;
        NztAnim anim;
        // minBones 3 is above the file's 2 bones.
        ASSERT_EQ(ParseBytes(anim, datakit::WriteQva(a), 3), 1);
        EXPECT_EQ(anim.Version, c.version);
        EXPECT_EQ(anim.BoneCount, 3u);  // the minimum bone count enlarges the file's 2
        // The bone added by enlargement has an identity rotation on every frame.
        ExpectQuat(anim.Frames[2].Keys[2].Rotation, QuatIdentity);
        EXPECT_EQ(anim.Frames[0].FrameValue, 7);
        // Frames[1] is an inner frame: it gets -1, not the 7 that stored frame 0 holds.
        EXPECT_EQ(anim.Frames[1].FrameValue, -1);
        EXPECT_EQ(anim.TexAnim, c.texAnim ? 1u : 0u);
        EXPECT_EQ(anim.FileWord, c.fileWord ? 0x1234u : 0u);
        // Texture transforms interpolate like the other channels: 0 at frame 0, 0.4 and -0.8 at
        // frame 4, so frame 2 has 0.2 and -0.4. Version 10000 loads no texture flag and leaves
        // them at 0.
        EXPECT_NEAR(anim.Frames[2].TexTransform[0], c.texAnim ? 0.2f : 0.0f, Tol);
        EXPECT_NEAR(anim.Frames[2].TexTransform[2], c.texAnim ? -0.4f : 0.0f, Tol);
        ExpectVec(anim.Frames[2].Position, Vec3{4, 0, 2});
        // Inner frame 3 gets -1 in ExtraWords as well.
        EXPECT_EQ(anim.Frames[3].ExtraWords[0], -1);
    }
}

TEST(AnimFile, LoadsALooseFileThroughTheDataFolder) {
    TempFolder temp;
    const std::string& folder = temp.path();
    ASSERT_FALSE(folder.empty());
    // The folder path is joined to the file name directly, so it must already end in a separator.
    ASSERT_TRUE(datakit::WriteModelFile(folder + "OBJECTS/Idle.QVa", datakit::WriteQva(SpanAnim())));
    // From here on, Load resolves its relative names under this folder.
    ASSERT_TRUE(SetDataFolder(folder.c_str()));
    NztAnim anim;
    EXPECT_EQ(anim.Load("OBJECTS/Idle.QVa", 0), 1);
    EXPECT_STREQ(anim.Name, "Idle");
    // Load closes the stream once parsing is done.
    EXPECT_FALSE(anim.Stream.IsOpen());
    // A missing file answers 0 and keeps the five frames already loaded.
    EXPECT_EQ(anim.Load("OBJECTS/Missing.QVa", 0), 0);
    EXPECT_EQ(anim.FrameCount, 5u);
}

// Every malformed file is refused: the loader answers 0 and the animation keeps what it had.
TEST(AnimFile, MalformedFilesAreRefusedAndChangeNothing) {
    // WriteQva fills this with the byte offset of each named field, so a case can patch one u32
    // without knowing the layout.
    datakit::FieldOffsets at;
    const Bytes good = datakit::WriteQva(SpanAnim(), &at);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Each patched case is a copy of the good bytes with one 32-bit field overwritten.
    auto patched = [&](const char* field, uint32_t value) {
        Bytes b = good;
        datakit::PatchU32(b, at.at(field), value);
        return b;
    };
    cases.push_back({"zero frames", patched("F", 0)});
    cases.push_back({"huge frame count", patched("F", 0xFFFFFFFFu)});
    cases.push_back({"huge bone count", patched("B", 0x7FFFFFFFu)});
    // MaxAnimFrames frames of two bones, backed by only two stored frames, is far more than this
    // small file can support; DeclaredCountsAreTiedToTheFileSize covers the limit itself.
    cases.push_back({"frame count far beyond what the file holds", patched("F", MaxAnimFrames)});
    cases.push_back({"stored count past the end", patched("S", 0x10000000u)});
    // Three stored frames are declared but only two follow.
    cases.push_back({"one stored frame too many", patched("S", 3)});
    // An index of 5 equals the frame count; valid indices run from 0 to 4.
    cases.push_back({"frame index at the frame count", patched("frame 1 index", 5)});
    cases.push_back({"huge frame index", patched("frame 0 index", 0xFFFFFFFFu)});
    cases.push_back({"version below", good});
    // Offset 0 holds the version; 9999 and 10003 sit just outside the 10000 to 10002 range that
    // EveryVersionRoundTrips loads.
    datakit::PatchU32(cases.back().bytes, 0, 9999);
    cases.push_back({"version above", good});
    datakit::PatchU32(cases.back().bytes, 0, 10003);
    // Every prefix from 0 to size - 1 bytes, so the file is cut inside each field at each byte.
    for (size_t n = 0; n < good.size(); ++n)
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(n))});

    // A three-frame, one-bone animation with one default stored frame, loaded first so that a
    // refusal can be seen to keep it.
    QvaAnim other;
    other.frameCount = 3;
    other.boneCount = 1;
    other.frames.push_back({});
    const Bytes previous = datakit::WriteQva(other);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.bytes.size()) + " bytes");
        NztAnim anim;
        // "Old.QVa" gives the Name "Old".
        ASSERT_EQ(ParseBytes(anim, previous, 0, "Old.QVa"), 1);
        EXPECT_EQ(ParseBytes(anim, c.bytes), 0);
        EXPECT_EQ(anim.FrameCount, 3u);
        EXPECT_EQ(anim.BoneCount, 1u);
        EXPECT_STREQ(anim.Name, "Old");
        // The stream is closed on refusal as well as on success.
        EXPECT_FALSE(anim.Stream.IsOpen());
    }
}

// The frame count is not backed by stored frames, but what a file may make the loader build is
// backed by its size: sparse and empty animations of sane length load; a header that asks for
// far more than the file could ever have held is refused before anything is allocated.
TEST(AnimFile, DeclaredCountsAreTiedToTheFileSize) {
    // frames and bones are the declared counts, stored says whether a first and a last frame are
    // written, and loads is the answer Parse must give.
    struct Case {
        uint32_t frames, bones;
        bool stored;
        int loads;
    } cases[] = {
        {2000, 60, true, 1},    // two stored frames of 60 bones standing for 2000
        {4096, 1, false, 1},    // nothing stored: up to 4096 frames x bones whatever the size
        {100, 40, false, 1},
        {4097, 1, false, 0},
        {65536, 16, false, 0},  // a million keys from a 28-byte header
        {30000, 1, true, 0},    // two stored frames of one bone (172 bytes) for 30000
    };
    // The rows bracket the limit. With nothing stored, 4096 by 1 and 100 by 40 (4000 keys) load,
    // but 4097 by 1 does not. Two stored 60-bone frames are file enough to back 2000 frames, while
    // two one-bone frames cannot back 30000.
    for (const Case& c : cases) {
        QvaAnim a;
        a.frameCount = c.frames;
        a.boneCount = c.bones;
        if (c.stored) {
            QvaFrame first, last;
            first.index = 0;
            // The last stored frame is the last declared one, so the stored span covers every
            // frame.
            last.index = c.frames - 1;
            first.keys.assign(c.bones, Key(QuatIdentity, {0, 0, 0}));
            last.keys.assign(c.bones, Key(TurnX(0.5f), {1, 0, 0}));
            a.frames = {first, last};
        }
        NztAnim anim;
        ::testing::internal::CaptureStderr();
        // stderr is captured because each refusal prints a line (see
        // ARefusedFileGivesOneLineNamingFileAndField); its text is not checked here.
        EXPECT_EQ(ParseBytes(anim, datakit::WriteQva(a)), c.loads) << c.frames << " x " << c.bones;
        ::testing::internal::GetCapturedStderr();
        if (c.loads) {
            // A sparse file keeps its declared frame count, not the number of frames stored.
            EXPECT_EQ(anim.FrameCount, c.frames);
        }
    }
}

TEST(AnimFile, ARefusedFileGivesOneLineNamingFileAndField) {
    datakit::FieldOffsets at;
    Bytes bytes = datakit::WriteQva(SpanAnim(), &at);
    // Frame 1 is the second stored frame; 9 is past the five frames declared.
    datakit::PatchU32(bytes, at.at("frame 1 index"), 9);
    NztAnim anim;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ParseBytes(anim, bytes, 0, "OBJECTS/ENTITIES/Bad.QVa"), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The message carries the path as passed, not the short Name, after an "anim: " prefix.
    EXPECT_NE(err.find("anim: OBJECTS/ENTITIES/Bad.QVa: "), std::string::npos) << err;
    EXPECT_NE(err.find("frame index 9"), std::string::npos) << err;
    // Exactly one newline: the refusal is a single line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// Animations built in memory for the blending tests: every frame's bone b has the given key.
void Fill(NztAnim& a, uint32_t frames, uint32_t bones, const NztBoneKey& key) {
    // AllocFrames takes the bone count first, then the frame count; each frame then gets the same
    // key for every bone.
    a.AllocFrames(bones, frames);
    for (uint32_t k = 0; k < frames; ++k)
        for (uint32_t b = 0; b < bones; ++b) a.Frames[k].Keys[b] = key;
}

TEST(AnimBlend, TransitionOverOneFrameStartsAtFromAndEndsAtTo) {
    NztAnim from, to, out;
    // from has 3 frames of 2 bones and to has 4 frames of 2 bones, each with one key throughout.
    Fill(from, 3, 2, Key(TurnX(0.2f), {1, 0, 0}));
    Fill(to, 4, 2, Key(TurnX(1.0f), {5, 0, 0}));
    to.Frames[2].PositionDelta = {3, 0, 6};
    to.Frames[2].RotationDelta = TurnY(0.4f);
    to.RootSpeed = {1, 2, 3};
    out.AllocFrames(2, 1);
    // The third argument selects to's frame 2, whose deltas are set above. Over a single frame the
    // rotation weight is 0 and the translation weight 1, so the two channels land on different
    // ends.
    BlendAnims(&from, 1, 2, &to, &out);
    ExpectQuat(out.Frames[0].Keys[1].Rotation, TurnX(0.2f));
    ExpectVec(out.Frames[0].Keys[1].Translation, Vec3{5, 0, 0});
    // The deltas of to's frame are split over out's frames; with one frame they arrive whole.
    ExpectVec(out.Frames[0].PositionDelta, Vec3{3, 0, 6});
    ExpectQuat(out.Frames[0].RotationDelta, TurnY(0.4f));
    // RootSpeed is taken from to.
    ExpectVec(out.RootSpeed, Vec3{1, 2, 3});
}

TEST(AnimBlend, TransitionStepsAndClampsFrameIndices) {
    NztAnim from, to, out;
    Fill(from, 3, 3, Key(QuatIdentity, {0, 0, 0}));
    // Only frame 2, the last, differs from identity, so its key in the result shows the clamp
    // worked.
    from.Frames[2].Keys[0] = Key(TurnX(0.4f), {4, 0, 0});  // the last frame, reached by clamping
    Fill(to, 2, 1, Key(TurnX(1.2f), {8, 0, 0}));
    to.Frames[1].PositionDelta = {4, 0, 0};
    to.Frames[1].RotationDelta = TurnY(0.8f);
    // out has 2 bones and 4 frames.
    out.AllocFrames(2, 4);
    // 99 is past both animations, so the frames used are from's last (2) and to's last (1).
    BlendAnims(&from, 99, 99, &to, &out);
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        // The rotation weight k / 4 runs 0, 0.25, 0.5, 0.75 and never reaches to's rotation.
        ExpectQuat(out.Frames[k].Keys[0].Rotation, QuatSlerp(TurnX(0.4f), TurnX(1.2f), k / 4.0f));
        // The translation weight is (k + 1) / 4: frame 0 gets 4 + 1 = 5, and frame 3 reaches 8.
        ExpectVec(out.Frames[k].Keys[0].Translation, Vec3{4 + 4 * (k + 1) / 4.0f, 0, 0});
        // to's delta {4, 0, 0} spread over four frames is {1, 0, 0} each; likewise the turn
        // TurnY(0.8) gives TurnY(0.2) per frame.
        ExpectVec(out.Frames[k].PositionDelta, Vec3{1, 0, 0});
        ExpectQuat(out.Frames[k].RotationDelta, TurnY(0.2f));
        // Bone 1 lies beyond the target's bones: untouched.
        ExpectQuat(out.Frames[k].Keys[1].Rotation, QuatIdentity);
    }
}

// A transition written over the animation it starts from (or leads to): every frame steps from
// the start as it was, so the steps stay even.
TEST(AnimBlend, TransitionIntoItsOwnSourceOrTargetStepsEvenly) {
    // start keeps the default Scale; the expected (k + 1) / 4 values show its x is 0, so Scale
    // steps like the translation.
    NztBoneKey start = Key(TurnX(0.2f), {0, 0, 0}), end = Key(TurnX(1.0f), {10, 0, 0});
    end.Scale = {1, 0, 0};
    for (const bool outIsFrom : {true, false}) {
        SCOPED_TRACE(outIsFrom ? "out is from" : "out is to");
        NztAnim other, out;
        // Depending on the pass, out is either the source or the target of its own blend.
        Fill(out, 4, 1, outIsFrom ? start : end);
        Fill(other, 2, 1, outIsFrom ? end : start);
        // Both frame arguments are 0, so when out is from, out's frame 0 is both the source frame
        // and the first frame written.
        if (outIsFrom)
            BlendAnims(&out, 0, 0, &other, &out);
        else
            BlendAnims(&other, 0, 0, &out, &out);
        for (uint32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const float t = (k + 1) / 4.0f;
            ExpectVec(out.Frames[k].Keys[0].Translation, Vec3{10 * t, 0, 0});
            ExpectVec(out.Frames[k].Keys[0].Scale, Vec3{t, 0, 0});
            // The rotation is checked against the original start and end keys at weight k / 4, as
            // in the separate-buffer test.
            ExpectQuat(out.Frames[k].Keys[0].Rotation, QuatSlerp(start.Rotation, end.Rotation, k / 4.0f));
        }
    }
}

TEST(AnimBlend, CopyFrameKeepsTheTargetKeysAndCopiesCommonBones) {
    NztAnim source, target;
    Fill(source, 2, 3, Key(TurnX(0.5f), {1, 2, 3}));
    source.Frames[1].FrameValue = 4;
    source.Frames[1].PositionDelta = {1, 1, 1};
    // target has 2 bones and 1 frame; source has 3 bones, so bone 2 has nowhere to go.
    target.AllocFrames(2, 1);
    // Kept so the test can check that the copy writes into target's own key array instead of
    // replacing the pointer.
    NztBoneKey* keys = target.Frames[0].Keys;
    CopyAnimFrame(&source, 1, &target);
    EXPECT_EQ(target.Frames[0].Keys, keys);
    // FrameValue and PositionDelta come from source's frame 1.
    EXPECT_EQ(target.Frames[0].FrameValue, 4);
    ExpectVec(target.Frames[0].PositionDelta, Vec3{1, 1, 1});
    // Bone 1 exists in both animations and is copied into the same array.
    ExpectVec(keys[1].Translation, Vec3{1, 2, 3});
}

// The blend modes of a layer, for a bone inside and outside the mask (w = 0.5).
TEST(AnimLayers, BlendModesMixRotationTranslationAndScale) {
    // The base translation is {2, 0, 0} and the layer's is {4, 2, 0}; the layer's Scale x is 0.5
    // against the base's default of 0.
    const NztBoneKey base = Key(TurnX(0.6f), {2, 0, 0});
    NztBoneKey layer = Key(TurnY(1.0f), {4, 2, 0});
    layer.Scale = {0.5f, 0, 0};
    // Half of the layer's turn, used by the modes that add the layer on top of the base.
    const Quat half = QuatSlerp(QuatIdentity, TurnY(1.0f), 0.5f);
    struct Case {
        int mode;
        bool inMask;
        Quat rotation;
        Vec3 translation;
        float scale;
    };
    // Mixing modes move the rotation from the base towards the layer by w.
    const Quat blended = QuatSlerp(TurnX(0.6f), TurnY(1.0f), 0.5f);
    // Adding modes apply half the layer's turn after the base's, with the layer quaternion
    // multiplied on the left.
    const Quat added = QuatMultiply(half, TurnX(0.6f));
    // For translation, mixing gives {2,0,0} + 0.5 x ({4,2,0} - {2,0,0}) = {3, 1, 0}, and adding
    // gives {2,0,0} + 0.5 x {4,2,0} = {4, 1, 0}; scale is 0.25 either way. Outside the mask, modes
    // 1, 2 and 4 keep the base key with its scale of 0.
    const Case cases[] = {
        {0, false, blended, {3, 1, 0}, 0.25f},  // mode 0 ignores the mask
        {1, true, added, {4, 1, 0}, 0.25f},     {3, true, added, {4, 1, 0}, 0.25f},
        {2, true, blended, {3, 1, 0}, 0.25f},   {4, true, blended, {3, 1, 0}, 0.25f},
        {1, false, TurnX(0.6f), {2, 0, 0}, 0},  {2, false, TurnX(0.6f), {2, 0, 0}, 0},
        {4, false, TurnX(0.6f), {2, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.inMask ? " masked" : " unmasked"));
        NztAnim b, l, out;
        Fill(b, 1, 1, base);
        Fill(l, 1, 1, layer);
        out.AllocFrames(1, 1);
        // One mask byte per bone; a nonzero byte puts the bone in the mask.
        const uint8_t mask[1] = {static_cast<uint8_t>(c.inMask)};
        // 8 is the bone limit (see BonesBeyondTheLayerOrTheLimitAreHandledApart), well above the
        // one bone here; every call in this file passes 0 for the first two arguments.
        BlendBoneKeys(0, 0, 8, &b, &l, &out, c.mode, 0.5f, mask);
        ExpectQuat(out.Frames[0].Keys[0].Rotation, c.rotation);
        ExpectVec(out.Frames[0].Keys[0].Translation, c.translation);
        EXPECT_NEAR(out.Frames[0].Keys[0].Scale.x, c.scale, Tol);
    }
    // Any other mode leaves the pose as it was.
    NztAnim b, l, out;
    Fill(b, 1, 1, base);
    Fill(l, 1, 1, layer);
    // out is filled in advance, so a mode that writes nothing leaves a visible value.
    Fill(out, 1, 1, Key(TurnX(0.1f), {9, 9, 9}));
    // Mode 5, with no mask at all.
    BlendBoneKeys(0, 0, 8, &b, &l, &out, 5, 0.5f, nullptr);
    ExpectVec(out.Frames[0].Keys[0].Translation, Vec3{9, 9, 9});
}

TEST(AnimLayers, BonesBeyondTheLayerOrTheLimitAreHandledApart) {
    NztAnim b, l, out;
    Fill(b, 1, 3, Key(TurnX(0.6f), {2, 0, 0}));
    Fill(l, 1, 1, Key(TurnY(1.0f), {4, 0, 0}));
    Fill(out, 1, 4, Key(QuatIdentity, {9, 9, 9}));
    // With weight 1 and mode 0, a mixed bone takes the layer's key outright.
    BlendBoneKeys(0, 0, 2, &b, &l, &out, 0, 1.0f, nullptr);
    ExpectVec(out.Frames[0].Keys[0].Translation, Vec3{4, 0, 0});  // mixed
    ExpectVec(out.Frames[0].Keys[1].Translation, Vec3{2, 0, 0});  // no layer key: the base's
    ExpectVec(out.Frames[0].Keys[2].Translation, Vec3{9, 9, 9});  // beyond the bone limit
}

TEST(AnimLayers, FrameMotionByMode) {
    NztAnim b, l;
    // Zero bones: only the frame-level motion is in play.
    Fill(b, 1, 0, NztBoneKey{});
    Fill(l, 1, 0, NztBoneKey{});
    b.Frames[0].PositionDelta = {2, 0, 0};
    b.Frames[0].RotationDelta = TurnY(0.4f);
    // The absolute root rotation, which every mode keeps from the base.
    b.Frames[0].Rotation = TurnY(0.9f);
    l.Frames[0].PositionDelta = {0, 4, 0};
    l.Frames[0].RotationDelta = TurnX(1.0f);
    struct Case {
        int mode;
        Vec3 delta;
        Quat turn;
    };
    // Modes 0 and 3 keep the base motion. Mode 1 adds half the layer's motion: {2,0,0} + 0.5 x
    // {0,4,0} = {2,2,0}, with half the layer's turn applied to the base turn. Mode 2 mixes
    // halfway: {1,2,0} and a slerp of the two turns.
    const Case cases[] = {
        {0, {2, 0, 0}, TurnY(0.4f)},
        {1, {2, 2, 0}, QuatMultiply(QuatSlerp(QuatIdentity, TurnX(1.0f), 0.5f), TurnY(0.4f))},
        {2, {1, 2, 0}, QuatSlerp(TurnY(0.4f), TurnX(1.0f), 0.5f)},
        {3, {2, 0, 0}, TurnY(0.4f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        NztAnim out;
        // One frame, no bones.
        out.AllocFrames(0, 1);
        // The layer and its frame come before the base and its frame; out's single frame receives
        // the result.
        SampleFrameMotion(0, &l, 0, &b, &out, c.mode, 0.5f);
        ExpectVec(out.Frames[0].PositionDelta, c.delta);
        ExpectQuat(out.Frames[0].RotationDelta, c.turn);
        ExpectQuat(out.Frames[0].Rotation, TurnY(0.9f));
    }
}

// A mesh with a bound base animation, a layer pose and five layers.
struct LayerRig {
    // The mesh holds raw pointers to base, pose, layers and mask, so a LayerRig must stay where it
    // was built; a copy's mesh would still point into the original.
    NztMesh mesh;
    NztAnim base, layerAnim, pose;
    NztAnimLayer layers[AnimLayerCount];
    uint8_t mask[2] = {1, 1};

    LayerRig() {
        // Base: 10 frames of 2 bones, every translation {1, 0, 0}.
        Fill(base, 10, 2, Key(QuatIdentity, {1, 0, 0}));
        // The layer's translation x equals the frame number, so the pose shows which layer frame
        // was sampled.
        layerAnim.AllocFrames(2, 20);
        for (uint32_t k = 0; k < 20; ++k)
            for (uint32_t b = 0; b < 2; ++b) layerAnim.Frames[k].Keys[b] = Key(QuatIdentity, {float(k), 0, 0});
        // A one-frame, two-bone pose that MixAnimLayers writes into.
        pose.AllocFrames(2, 1);
        mesh.CurrentAnim = &base;
        mesh.AnimFrameCount = 10;
        // Frame 5 of 10: the base is halfway through.
        mesh.Frame = 5;
        mesh.MaxBoneCount = 2;
        mesh.LayerPose = &pose;
        mesh.AnimLayers = layers;
        mesh.LayerBoneMask = mask;
    }
    // Gives layer i the 20-frame layer animation; running says whether the layer advances on its
    // own rather than following the base's fraction.
    void Set(int i, int mode, float w, int running) {
        layers[i].Anim = &layerAnim;
        layers[i].FrameCount = 20;
        layers[i].BlendMode = mode;
        layers[i].Weight = w;
        layers[i].Running = running;
    }
};

TEST(AnimLayers, AFollowingLayerTakesTheBaseFractionAndLaterLayersMixOntoThePose) {
    LayerRig rig;
    // No layer has an animation yet, so the answer is 0.
    EXPECT_EQ(MixAnimLayers(&rig.mesh, 1.0f), 0);  // no active layer
    rig.Set(1, 0, 1.0f, 0);
    EXPECT_EQ(MixAnimLayers(&rig.mesh, 1.0f), 1);
    // A layer that is not running takes the base's fraction: 5 / 10 of 20 frames is frame 10.
    EXPECT_EQ(rig.layers[1].Frame, 10);  // 20 x 5 / 10
    EXPECT_EQ(rig.layers[1].NextFrame, 10);
    EXPECT_FLOAT_EQ(rig.layers[1].Time, 10.0f);
    // Mode 0 at weight 1 gives layer frame 10's translation, x = 10.
    ExpectVec(rig.pose.Frames[0].Keys[0].Translation, Vec3{10, 0, 0});
    // A second layer at half weight mixes onto the first one's result.
    rig.Set(3, 2, 0.5f, 0);
    EXPECT_EQ(MixAnimLayers(&rig.mesh, 1.0f), 1);
    // Layer 3 also samples frame 10, so mixing 10 with 10 still gives 10.
    ExpectVec(rig.pose.Frames[0].Keys[1].Translation, Vec3{10, 0, 0});
    rig.layers[1].Anim = nullptr;
    EXPECT_EQ(MixAnimLayers(&rig.mesh, 1.0f), 1);
    // With layer 1 gone, layer 3 mixes from the base: 1 + 0.5 x (10 - 1) = 5.5.
    ExpectVec(rig.pose.Frames[0].Keys[1].Translation, Vec3{5.5f, 0, 0});
}

TEST(AnimLayers, ARunningLayerAdvancesAndEndsAfterItsLastFrame) {
    LayerRig rig;
    rig.Set(0, 0, 1.0f, 1);
    rig.layers[0].Frame = 17;
    rig.layers[0].Time = 17.0f;
    // The step of 1.4 applies after mixing: the pose shows frame 17, and only then does Time
    // become 18.4.
    EXPECT_EQ(MixAnimLayers(&rig.mesh, 1.4f), 1);
    ExpectVec(rig.pose.Frames[0].Keys[0].Translation, Vec3{17, 0, 0});  // mixed before the advance
    EXPECT_EQ(rig.layers[0].Frame, 18);  // round(18.4)
    EXPECT_EQ(rig.layers[0].NextFrame, 18);
    // Time 23.4 would pass the last frame, 19, so the frame is clamped to it.
    AdvanceAnimLayers(rig.layers, 5.0f);
    EXPECT_EQ(rig.layers[0].Frame, 19);  // at most the last frame
    // A step from the last frame ends the layer: its animation is cleared and its frame and time
    // are reset.
    AdvanceAnimLayers(rig.layers, 1.0f);
    EXPECT_EQ(rig.layers[0].Anim, nullptr);
    EXPECT_EQ(rig.layers[0].Frame, 0);
    EXPECT_FLOAT_EQ(rig.layers[0].Time, 0.0f);
    // Slower than one frame a second: one whole frame per update.
    rig.Set(2, 0, 1.0f, 1);
    rig.layers[2].Frame = 3;
    rig.layers[2].Time = 3.0f;
    // Even a step of 80 moves the frame only from 3 to 4.
    AdvanceAnimLayers(rig.layers, 80.0f);
    EXPECT_EQ(rig.layers[2].Frame, 4);
}

}  // namespace
