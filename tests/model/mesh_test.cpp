/*
 * Checks the loaders for ".QVo" mesh files and ".QVc" side files, and the mesh helpers that work
 * on their result: LOD selection, texture slots, texcoord scrolling, animation slots, rest-pose
 * bounds and triangle picking. The MeshFiles fixture owns one NztMesh. SetUp builds the sine and
 * cosine tables; TearDown frees the mesh and resets them; Fresh empties the mesh between loads
 * within one test. Byte images come from datakit writers whose FieldOffsets name each field, so
 * malformed cases patch one field or cut the file and then check that an earlier load survives.
 * Several tests also read loose files from a temporary data folder to compare every read path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/nztfile.h"
#include "core/nztmath.h"
#include "core/paths.h"
#include "datakit/mesh.h"
#include "model/animlib.h"
#include "model/mesh.h"
#include "objects/posing.h"  // the rest pose of a parsed mesh
#include "render/renderstate.h"
#include "temp_folder.h"

namespace {

using datakit::Bytes;
using datakit::QvoMesh;

// Absolute tolerance for float comparisons.
constexpr float Tol = 1e-5f;

// Per-axis check; a tolerance of 0 asks for exact equality.
void ExpectVec(const Vec3& got, const Vec3& want, float tol = Tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Each test gets a new fixture and so a new NztMesh; tests that load several files in turn call
// Fresh between loads.
class MeshFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The sine and cosine tables are global; SetUp builds them and TearDown resets them, so
        // every test starts alike.
        BuildSinCosTables();
        // With no blank texture, empty third layers stay without a texture unless a test sets one.
        RenderState.blankTexture = 0;
    }
    void TearDown() override {
        // Releases whatever the test loaded into mesh before the tables are reset.
        FreeMesh(&mesh);
        ResetMathTables();
    }

    // The pose animation belongs to the animation library: free the mesh before resetting it.
    void Fresh() {
        // Used between loads in one test, so that each load starts from an empty mesh.
        FreeMesh(&mesh);
        ResetMesh(&mesh);
    }
    // lod picks the slot the file fills, and name supplies the mesh's Name and the anim-set name
    // derived from it; the answer is 1 when loaded and 0 when refused.
    int Parse(const Bytes& bytes, uint32_t lod = 0, const char* name = "OBJECTS/Tree1001.QVo") {
        NztFile stream;
        stream.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // The stream is local: it reads the caller's bytes only during this call.
        return ParseMeshFile(&mesh, &stream, lod, 1, name);
    }
    int ParseSide(const Bytes& bytes) {
        NztFile stream;
        stream.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // Side files fill the collision data of the same mesh.
        return ParseMeshSideFile(&mesh, &stream, "OBJECTS/Tree0001.QVc");
    }

    NztMesh mesh;
};

// A skinned strip of 8 vertices on a chain of 3 bones (bone 0 pivots on vertex 0 and moves 2..7,
// bone 1 pivots on 2 and moves 4..7, bone 2 pivots on 4 and moves 6..7) with two textures and
// two attach points, written in the given version.
QvoMesh SampleMesh(uint32_t version) {
    // 8 vertices on 3 bones.
    QvoMesh m = datakit::MakeSkinnedStrip("Tree1001", 8, 3);
    m.version = version;
    // Two textures, so valid texture indices are 0 and 1.
    m.textures = {{"Bark", 1, 1}, {"Leaf", 0, 1}};
    m.materials[0].layer1 = 0;
    m.materials[0].layer2 = 1;
    m.materials[0].word1 = 3;
    m.materials[0].word2 = 5;
    // Only version 10010 keeps this stored name; the round-trip test expects 10001 to 10009 to
    // derive "Tree" from the model name, and 10000 to have none.
    m.animSetName = "Stored";
    m.texWave = 1;
    m.texWaveAmplitude = 2.0f;
    m.twoSided = 1;
    m.indexList = {1, 2, 3};
    m.lodWord = 42;
    m.position = {1, 2, 3};
    // The matrix leans the x axis 0.5 upwards; RestPoseBoundsKeepPlacementAndSizeClass depends on
    // this.
    m.matrix[1] = 0.5f;
    // Bone 1's extra words, read back by every version.
    m.bones[1].hasExtra = 1;
    m.bones[1].extraFollow = 0.25f;
    m.bones[1].extraStiffness = 0.1f;
    m.bones[1].extraLimits = {1, 2, 3};
    datakit::QvoAttach hand;
    hand.name = "Hand";
    hand.anchor = 5;
    hand.kind = 4;
    hand.target = 9;
    hand.position = {1, 2, 3};
    // For versions 10005 to 10008 the loader builds the rotation {h, 0, h, 0} from this angle;
    // from 10009 it reads the quaternion below, and earlier versions give identity.
    hand.angle = 1024;
    hand.rotation = {0.5f, 0.5f, 0.5f, 0.5f};
    // Explicit bone lists are loaded from 10004 on; older files derive them.
    hand.bones = {0, 2};
    datakit::QvoAttach top = hand;
    top.name = "Top";
    top.anchor = 7;
    // Top copies Hand's fields but has an empty explicit list.
    top.bones = {};
    m.attach = {hand, top};
    return m;
}

TEST_F(MeshFiles, EveryVersionGroupRoundTrips) {
    // One version from each group of layouts that the writer and loader know.
    for (uint32_t version : {10000u, 10001u, 10003u, 10004u, 10005u, 10006u, 10008u, 10009u, 10010u}) {
        SCOPED_TRACE(version);
        Fresh();
        ASSERT_EQ(Parse(datakit::WriteQvo(SampleMesh(version))), 1);
        EXPECT_EQ(mesh.Version, version);
        EXPECT_STREQ(mesh.Name, "Tree1001");
        // 10000 has no anim-set name, 10010 has the stored one, and the others get the model name
        // minus its last four characters.
        EXPECT_STREQ(mesh.AnimSetName, version == 10000 ? "" : version == 10010 ? "Stored" : "Tree");
        EXPECT_EQ(mesh.AnimSetNameLength, std::strlen(mesh.AnimSetName));
        // The texture wave exists from 10001 on, two-sidedness from 10006 on.
        EXPECT_EQ(mesh.TexWave, version >= 10001 ? 1u : 0u);
        EXPECT_EQ(mesh.TwoSided, version >= 10006 ? 1u : 0u);
        ASSERT_EQ(mesh.VertexCount, 8u);
        ExpectVec(mesh.Vertices[7], Vec3{1, 3, 0});
        ExpectVec(*mesh.Position, Vec3{1, 2, 3});
        EXPECT_FLOAT_EQ(mesh.Matrix[1], 0.5f);
        EXPECT_EQ(mesh.LodWord, 42);
        ASSERT_EQ(mesh.IndexCount, 3u);
        EXPECT_EQ(mesh.IndexList[2], 3u);
        // Materials: file words as read; valid texture indices give the slot's GL name.
        ASSERT_EQ(mesh.MaterialCount, 1u);
        const MeshMaterial& mat = mesh.Materials[0];
        EXPECT_EQ(mat.IndexCount, 18u);
        EXPECT_EQ(mat.Word1, 3u);
        EXPECT_EQ(mat.Word2, 5u);
        // A valid index becomes the GL name held in that texture slot.
        EXPECT_EQ(mat.Layer1, mesh.TextureNames[0]);
        EXPECT_EQ(mat.Layer2, mesh.TextureNames[1]);
        // Layer 3 was left unset in the sample material.
        EXPECT_EQ(mat.Layer3, NoTexture);
        EXPECT_EQ(mesh.HasLayer2, 1u);
        EXPECT_EQ(mesh.HasLayer3, 0u);
        EXPECT_EQ(mesh.TextureCount, 2u);
        // Bones, their extra words and the children table.
        ASSERT_EQ(mesh.MaxBoneCount, 3u);
        EXPECT_EQ(mesh.Bones[1].Pivot, 2u);
        EXPECT_EQ(mesh.Bones[1].Vertices, (std::vector<uint32_t>{4, 5, 6, 7}));
        // Cache has one entry per bone vertex here; bone 0's stays empty although it moves six
        // vertices.
        EXPECT_EQ(mesh.Bones[1].Cache.size(), 4u);
        EXPECT_TRUE(mesh.Bones[0].Cache.empty());
        EXPECT_EQ(mesh.Bones[1].HasExtra, 1u);
        EXPECT_FLOAT_EQ(mesh.Bones[1].ExtraFollow, 0.25f);
        ExpectVec(mesh.Bones[1].ExtraLimits, Vec3{1, 2, 3});
        // A bone's children are the bones whose pivot is among its vertices. Bone 0 moves 2 to 7,
        // holding the pivots of bones 1 (2) and 2 (4); bone 1 moves 4 to 7, holding bone 2's
        // pivot; bone 2 moves 6 and 7, holding none.
        EXPECT_EQ(mesh.BoneChildren[0], (std::vector<uint32_t>{1, 2}));
        EXPECT_EQ(mesh.BoneChildren[1], (std::vector<uint32_t>{2}));
        EXPECT_TRUE(mesh.BoneChildren[2].empty());
        // Attach points in their three forms; old files derive the bone lists.
        ASSERT_EQ(mesh.AttachCount, 2u);
        const NztAttachPoint& p = mesh.AttachPoints[0];
        EXPECT_STREQ(p.Name, "Hand");
        EXPECT_EQ(p.Anchor, 5u);
        // Kind and target word are read from 10004 on.
        EXPECT_EQ(p.Kind, version >= 10004 ? 4u : 0u);
        EXPECT_EQ(p.TargetWord, version >= 10004 ? 9u : 0u);
        ExpectVec(p.Position, Vec3{1, 2, 3});
        const float h = std::sqrt(0.5f);
        const Quat want = version >= 10009 ? Quat{0.5f, 0.5f, 0.5f, 0.5f}
                          : version >= 10005 ? Quat{h, 0, h, 0}
                                             : QuatIdentity;
        // Only w, y and x are compared.
        EXPECT_NEAR(p.Rotation.w, want.w, Tol);
        EXPECT_NEAR(p.Rotation.y, want.y, Tol);
        EXPECT_NEAR(p.Rotation.x, want.x, Tol);
        using List = std::vector<uint32_t>;
        // Derived lists are the bones whose vertices include the anchor: vertex 5 is moved by
        // bones 0 and 1, vertex 7 by all three. From 10004 on, the stored lists {0, 2} and {} are
        // used.
        EXPECT_EQ(mesh.AttachBoneLists[0], (version >= 10004 ? List{0, 2} : List{0, 1}));
        EXPECT_EQ(mesh.AttachBoneLists[1], (version >= 10004 ? List{} : List{0, 1, 2}));
        // The texture wave of versions that store it.
        if (mesh.TexWave) {
            // The step is 4096 divided by the 8 vertices, and the scale is the amplitude of 2
            // times 0.005.
            EXPECT_EQ(mesh.TexWaveStep, 512);
            EXPECT_FLOAT_EQ(mesh.TexWaveScale, 0.01f);
            // Entries 14 and 15 are vertex 7's u and v, each scaled by its own factor.
            EXPECT_FLOAT_EQ(mesh.WaveTexCoordsScaled[14], 4.0f * mesh.TexCoords[14]);
            EXPECT_FLOAT_EQ(mesh.WaveTexCoordsScaled[15], 2.0f * mesh.TexCoords[15]);
            EXPECT_FLOAT_EQ(mesh.TexWaveRate1, 0.006f);
        }
        // The mesh's own stream is left closed after parsing.
        EXPECT_FALSE(mesh.Stream.IsOpen());
    }
}

TEST_F(MeshFiles, BoneChildrenAreTheBonesPivotingInTheListInBoneOrder) {
    // A strip with no bones; the bones are added by hand below.
    QvoMesh m = datakit::MakeSkinnedStrip("Arm1001", 8, 0);
    struct Bone {
        uint32_t pivot;
        std::vector<uint32_t> vertices;
    };
    // Bones 1 and 2 share a pivot; bone 0 names its vertices twice.
    const Bone bones[] = {{0, {1, 2, 3, 1, 2}}, {2, {3}}, {2, {}}, {3, {}}, {1, {2}}};
    for (const Bone& b : bones) {
        datakit::QvoBone bone;
        bone.pivot = b.pivot;
        bone.vertices = b.vertices;
        m.bones.push_back(bone);
    }
    ASSERT_EQ(Parse(datakit::WriteQvo(m)), 1);
    using List = std::vector<uint32_t>;
    // Bone 0's vertices 1, 2 and 3 hold the pivots of bone 4 (1), bones 1 and 2 (2) and bone 3
    // (3). Each child appears once and in bone order, though vertices 1 and 2 are listed twice.
    EXPECT_EQ(mesh.BoneChildren[0], (List{1, 2, 3, 4}));
    // Bone 1 lists vertex 3, bone 3's pivot.
    EXPECT_EQ(mesh.BoneChildren[1], (List{3}));
    // Bone 2 has no vertices, so it has no children.
    EXPECT_EQ(mesh.BoneChildren[2], List{});
    // Vertex 2 is the shared pivot of bones 1 and 2.
    EXPECT_EQ(mesh.BoneChildren[4], (List{1, 2}));
}

// Long vertex lists go through the reader's block bounds: children are found whether a list runs
// up, runs down or jumps about, and whether a block's bounds hold a few pivots or many.
TEST_F(MeshFiles, BoneChildrenOfLongListsInEveryOrder) {
    // 3000 vertices on 40 bones.
    constexpr uint32_t Vertices = 3000, Bones = 40;
    // Bones 0-19 pivot close together (3 apart), the others far apart; two pairs share a pivot.
    auto pivotOf = [](uint32_t b) { return b == 7 ? 9u : b == 30 ? 1500u : b < 20 ? 3 * b : 500 + 50 * b; };
    enum class Order { Up, Down, Shuffled };
    for (const Order order : {Order::Up, Order::Down, Order::Shuffled}) {
        SCOPED_TRACE(static_cast<int>(order));
        Fresh();
        QvoMesh m = datakit::MakeSkinnedStrip("Arm1001", Vertices, 0);
        uint32_t seed = 12345;
        std::vector<std::vector<uint32_t>> lists;
        for (uint32_t b = 0; b < Bones; ++b) {
            // Every (b % 4 + 2)-th vertex left out of a span that grows with the bone, so that
            // some pivots in the span are named and some are not.
            std::vector<uint32_t> list;
            // Bone b covers the vertices from (37 b) mod 200 up to 300 + 70 b, capped at 3000; for
            // example, bone 0 covers 0 to 299 and leaves out the odd vertices.
            for (uint32_t v = (b * 37) % 200; v < std::min(Vertices, 300 + 70 * b); ++v)
                if (v % (b % 4 + 2) != 1) list.push_back(v);
            if (order == Order::Down) std::reverse(list.begin(), list.end());
            if (order == Order::Shuffled) {
                // A Fisher-Yates shuffle driven by a fixed linear congruential seed, so every run
                // sees the same order.
                for (size_t i = list.size(); i > 1; --i) {
                    seed = seed * 1103515245u + 12345u;
                    std::swap(list[i - 1], list[(seed >> 8) % i]);
                }
            }
            datakit::QvoBone bone;
            bone.pivot = pivotOf(b);
            bone.vertices = list;
            bone.weights.assign(list.size(), 1.0f);
            m.bones.push_back(bone);
            lists.push_back(std::move(list));
        }
        ASSERT_EQ(Parse(datakit::WriteQvo(m)), 1);
        for (uint32_t i = 0; i < Bones; ++i) {
            std::vector<uint32_t> want;
            for (uint32_t j = 0; j < Bones; ++j)
                if (std::find(lists[i].begin(), lists[i].end(), pivotOf(j)) != lists[i].end()) want.push_back(j);
            EXPECT_EQ(mesh.BoneChildren[i], want) << "bone " << i;
        }
    }
}

// The box is that of every vertex, however many pieces the reader copies them in and whichever
// piece or leftover vertex holds an extreme.
TEST_F(MeshFiles, TheBoxTakesEveryVertex) {
    // The vertices are read and summed up in pieces of 43,688: two whole pieces and a third of
    // three, a part quad.
    constexpr uint32_t Piece = 43688, Vertices = 2 * Piece + 3;
    // Extremes at the first and last vertex of each piece, on both sides of each boundary, and
    // among the three leftover vertices.
    for (const uint32_t extreme : {0u, 1u, Piece - 1, Piece, 2 * Piece - 1, 2 * Piece, Vertices - 1}) {
        SCOPED_TRACE(extreme);
        Fresh();
        QvoMesh m = datakit::MakeSkinnedStrip("Rock1001", Vertices, 0);
        uint32_t seed = 777;
        for (Vec3& v : m.vertices) {
            float c[3];
            for (float& f : c) {
                seed = seed * 1103515245u + 12345u;
                // Random coordinates lie between -10 and 9.99, so the planted extremes decide the
                // box.
                f = static_cast<float>((seed >> 8) % 2000) * 0.01f - 10.0f;
            }
            v = {c[0], c[1], c[2]};
        }
        // The low corner's values sit at the chosen index and the high corner's at its mirror, so
        // both ends of the array are covered.
        m.vertices[extreme] = {-50.0f, 60.0f, -70.0f};
        m.vertices[Vertices - 1 - extreme] = {55.0f, -65.0f, 75.0f};
        ASSERT_EQ(Parse(datakit::WriteQvo(m)), 1);
        // Tolerance 0: the box must hold the vertex values exactly.
        ExpectVec(mesh.BoxMin, Vec3{-50.0f, -65.0f, -70.0f}, 0.0f);
        ExpectVec(mesh.BoxMax, Vec3{55.0f, 60.0f, 75.0f}, 0.0f);
    }
}

TEST_F(MeshFiles, AnimationSetNameFromTheModelNameNeverOverflowsNorUnderflows) {
    struct Case {
        uint32_t version;
        std::string name;
        std::string want;
    };
    const std::string longName(255, 'n');
    // "Tree1001" loses its last four characters. "ab" is shorter than four and "NZT1" exactly
    // four, and both give an empty name rather than reaching before the start. 255 characters are
    // cut to 31, leaving room for the terminator in a 32-byte field.
    for (const Case& c : {Case{10009, "Tree1001", "Tree"}, Case{10009, "ab", ""}, Case{10001, "NZT1", ""},
                          Case{10003, longName, std::string(31, 'n')}}) {
        SCOPED_TRACE(c.name);
        Fresh();
        QvoMesh m = SampleMesh(c.version);
        m.name = c.name;
        ASSERT_EQ(Parse(datakit::WriteQvo(m)), 1);
        EXPECT_EQ(std::string(mesh.AnimSetName), c.want);
        EXPECT_EQ(mesh.AnimSetNameLength, c.want.size());
    }
}

TEST_F(MeshFiles, FixedTextFieldsEndInZero) {
    datakit::FieldOffsets at;
    Bytes bytes = datakit::WriteQvo(SampleMesh(10010), &at);
    // 256 bytes of 'N' fill the whole Name field with no terminator; the loader keeps 255 of them
    // and ends the string.
    std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(at.at("Name")), 256, 'N');
    // Likewise, 32 bytes of anim-set name keep 31.
    std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(at.at("AnimSetName")), 32, 'S');
    // The texture name is also filled without a terminator, and the parse must still succeed.
    std::fill_n(bytes.begin() + 8, 256, 'T');  // the first texture's name
    ASSERT_EQ(Parse(bytes), 1);
    EXPECT_EQ(std::string(mesh.Name), std::string(255, 'N'));
    EXPECT_EQ(std::string(mesh.AnimSetName), std::string(31, 'S'));
}

TEST_F(MeshFiles, AFlatAxisGetsABoxOfWidthTwo) {
    QvoMesh m = datakit::MakeGridMesh("Wall1001", 2, 10.0f, "Wall");
    // Every vertex at x = 5 gives zero width on x.
    for (Vec3& v : m.vertices) v = {5.0f, v.z, v.x};  // every vertex at x = 5
    ASSERT_EQ(Parse(datakit::WriteQvo(m)), 1);
    // The flat axis is widened by 1 each way, to run from 4 to 6.
    EXPECT_FLOAT_EQ(mesh.BoxMin.x, 4.0f);
    EXPECT_FLOAT_EQ(mesh.BoxMax.x, 6.0f);
    EXPECT_FLOAT_EQ(mesh.Size.x, 2.0f);
    ExpectVec(mesh.Size, Vec3{2, 10, 10});
    EXPECT_FLOAT_EQ(mesh.CoreRadius, 1.5f);  // min(0.35 x 10, 0.75 x 2)
    EXPECT_FLOAT_EQ(mesh.HeightScale, 51.2f);
    // Half of the height of 10.
    EXPECT_FLOAT_EQ(mesh.HalfHeight, 5.0f);
    // Corner 7 takes the maximum on all three axes.
    ExpectVec(mesh.BoxCorners[7], Vec3{6, 5, 5});
}

TEST_F(MeshFiles, SizeClassFollowsTheLargestExtent) {
    struct Case {
        float extent;
        float sizeClass;
    };
    // The class steps up just past 150, 400 and 1000; each border value stays in the lower class.
    for (const Case& c : {Case{150, 1}, Case{151, 2}, Case{400, 2}, Case{401, 3}, Case{1000, 3}, Case{1001, 4}}) {
        SCOPED_TRACE(c.extent);
        Fresh();
        // Only z varies; the other axes stay at 10, below every border.
        ASSERT_EQ(Parse(datakit::WriteQvo(datakit::MakeBoxMesh("Box1001", {10, 10, c.extent}, "Box"))), 1);
        EXPECT_FLOAT_EQ(mesh.SizeClass, c.sizeClass);
        EXPECT_FLOAT_EQ(mesh.LargestExtent, c.extent);
    }
}

TEST_F(MeshFiles, TextureIndicesOutOfRangeAreNoLayerAndTheBlankTakesEmptyThirdLayers) {
    // 77 stands apart from any texture name the mesh gets.
    RenderState.blankTexture = 77;
    struct Case {
        uint32_t drawEnabled;
        // Materials from firstLayer3 on whose layer 3 is invalid get the blank when drawing is
        // enabled; earlier materials and undrawn meshes get NoTexture. A first index of 4 equals
        // the material count, so no material qualifies, yet the file loads; a first index past the
        // count is refused in the malformed-file test.
        uint32_t firstLayer3;
        std::vector<int32_t> wantLayer3;
    };
    // Materials: layer 3 = texture 0 (valid), -1, 2 (= the texture count), -7.
    const Case cases[] = {
        {1, 1, {0, 77, 77, 77}},
        {1, 2, {0, NoTexture, 77, 77}},
        {0, 1, {0, NoTexture, NoTexture, NoTexture}},  // not drawn: no default
        {1, 4, {0, NoTexture, NoTexture, NoTexture}},  // no third-layer group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLayer3);
        Fresh();
        QvoMesh m = datakit::MakeBoxMesh("Box1001", {1, 1, 1}, "Box");
        // A second texture, so valid indices are 0 and 1 and 2 is the first out of range.
        m.textures.push_back({"Bump", 1, 1});
        const datakit::QvoMaterial base = m.materials[0];
        m.materials.assign(4, base);
        const int32_t layer3[4] = {0, -1, 2, -7};
        for (int i = 0; i < 4; ++i) {
            // Material 3's layer 1 is 5, out of range; the other materials use texture 1.
            m.materials[i].layer1 = i == 3 ? 5 : 1;
            // -3 is out of range for every material, so no material has a second layer.
            m.materials[i].layer2 = -3;
            m.materials[i].layer3 = layer3[i];
        }
        m.drawEnabled = c.drawEnabled;
        m.firstLayer3Material = c.firstLayer3;
        ASSERT_EQ(Parse(datakit::WriteQvo(m)), 1);
        // Material 0's layer 3, index 0, is valid, which is enough to set HasLayer3.
        EXPECT_EQ(mesh.HasLayer3, 1u);
        EXPECT_EQ(mesh.HasLayer2, 0u);
        for (int i = 0; i < 4; ++i) {
            // A valid index gives the slot's name (0 here: no image files); others no layer.
            EXPECT_EQ(mesh.Materials[i].Layer3, c.wantLayer3[i] == 0 ? mesh.TextureNames[0] : c.wantLayer3[i]);
            EXPECT_EQ(mesh.Materials[i].Layer2, NoTexture);
        }
        EXPECT_EQ(mesh.Materials[3].Layer1, NoTexture);
        EXPECT_EQ(mesh.Materials[0].Layer1, 0);
    }
}

TEST_F(MeshFiles, TextureWaveStepFollowsTheVertexCount) {
    struct Case {
        uint32_t vertices;
        int32_t step;
    };
    // The step is 4096 divided by the vertex count, and at least 1: 5000 gives 0 and so 1, 1000
    // gives 4, 4096 gives 1, and no vertices give 1.
    for (const Case& c : {Case{5000, 1}, Case{1000, 4}, Case{4096, 1}, Case{0, 1}}) {
        SCOPED_TRACE(c.vertices);
        Fresh();
        QvoMesh m;
        m.name = "Flag1001";
        m.texWave = 1;
        m.texWaveAmplitude = 10.0f;
        m.vertices.assign(c.vertices, Vec3{0, 0, 0});
        ASSERT_EQ(Parse(datakit::WriteQvo(m)), 1);
        EXPECT_EQ(mesh.TexWaveStep, c.step);
        // The scale is the amplitude of 10 times 0.005, as 2 gave 0.01 in the sample mesh.
        EXPECT_FLOAT_EQ(mesh.TexWaveScale, 0.05f);
    }
}

TEST_F(MeshFiles, NamesThatAreNotPlainLoadNoTexture) {
    QvoMesh m = SampleMesh(10010);
    // A texture name with folder parts in it.
    m.textures[1].name = "../../secret";
    ::testing::internal::CaptureStderr();
    // The mesh still loads; only that texture is left out.
    ASSERT_EQ(Parse(datakit::WriteQvo(m)), 1);
    // A map texture name with a backslash folder part is refused the same way and answers 0.
    EXPECT_EQ(LoadMapTexture(&mesh, "..\\Sky"), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The refused slot keeps texture name 0.
    EXPECT_EQ(mesh.TextureNames[1], 0);
    EXPECT_NE(err.find("\"../../secret\" is not a plain name"), std::string::npos) << err;
    EXPECT_NE(err.find("\"..\\Sky\" is not a plain name"), std::string::npos) << err;
    // One line per refused name.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

TEST_F(MeshFiles, LodsLoadSelectAndReload) {
    // LOD 0 is the 8-vertex sample and LOD 1 a 24-vertex box.
    ASSERT_EQ(Parse(datakit::WriteQvo(SampleMesh(10010)), 0), 1);
    ASSERT_EQ(Parse(datakit::WriteQvo(datakit::MakeBoxMesh("Tree2001", {1, 2, 3}, "Box")), 1), 1);
    EXPECT_EQ(mesh.HighestLod, 1u);
    EXPECT_STREQ(mesh.Name, "Tree1001");  // only LOD 0 names the mesh
    EXPECT_EQ(mesh.CurrentLod, 0u);
    EXPECT_EQ(mesh.VertexCount, 8u);
    // The capacity is the largest vertex count among the LODs loaded.
    EXPECT_EQ(mesh.VertexCapacity, 24u);
    // SelectLod answers the LOD it chose and remembers the one before it.
    EXPECT_EQ(mesh.SelectLod(4), 1u);  // clamped to the highest LOD loaded
    EXPECT_EQ(mesh.PreviousLod, 0u);
    EXPECT_EQ(mesh.VertexCount, 24u);
    EXPECT_EQ(mesh.MaxBoneCount, 0u);
    // SelectDrawLod switches the materials to LOD 0's but keeps LOD 1's vertex arrays.
    mesh.SelectDrawLod(0);
    EXPECT_EQ(mesh.DrawLod, 0u);
    EXPECT_EQ(mesh.Materials, mesh.Lods[0].Materials.data());
    EXPECT_EQ(mesh.VertexCount, 24u);  // the vertex arrays stay those of the current LOD
    const float scroll[3] = {0.25f, 0.5f, 0.0f};
    ScrollMeshTexCoords(scroll, &mesh);
    // Scrolling points TexCoords away from the base array, and SelectDrawLod points it back.
    EXPECT_NE(mesh.TexCoords, mesh.BaseTexCoords);
    mesh.SelectDrawLod(0);
    EXPECT_EQ(mesh.TexCoords, mesh.BaseTexCoords);
    // Reloading LOD 0 with more vertices replaces its arrays and the view follows.
    ASSERT_EQ(Parse(datakit::WriteQvo(datakit::MakeSkinnedStrip("Tree1001", 40, 2)), 0), 1);
    EXPECT_EQ(mesh.CurrentLod, 0u);
    EXPECT_EQ(mesh.VertexCount, 40u);
    EXPECT_EQ(mesh.Vertices, mesh.Lods[0].Vertices.data());
    // The capacity rises to the new largest count.
    EXPECT_EQ(mesh.VertexCapacity, 40u);
    // LargestBoneCount keeps the 3 bones of the first LOD 0 load, though this file has fewer.
    EXPECT_EQ(mesh.LargestBoneCount, 3u);
}

TEST_F(MeshFiles, ScrolledTexCoordsOffsetAndScaleAboutTheCentre) {
    QvoMesh m = datakit::MakeBoxMesh("Box1001", {1, 1, 1}, "Box");
    ASSERT_EQ(Parse(datakit::WriteQvo(m)), 1);
    struct Case {
        float transform[3];
        float u0, v0;  // base texcoords (0, 1) of vertex 0
    };
    // The first two values are offsets; the third scales about the centre 0.5 by 1 plus its value.
    // With {0.1, 0, 1}, u = (0 - 0.5) x 2 + 0.5 + 0.1 = -0.4 and v = (1 - 0.5) x 2 + 0.5 = 1.5.
    // With a third value of 0, only the offsets apply, giving (0.25, 0.5).
    for (const Case& c : {Case{{0.25f, -0.5f, 0.0f}, 0.25f, 0.5f}, Case{{0.1f, 0.0f, 1.0f}, -0.4f, 1.5f}}) {
        ScrollMeshTexCoords(c.transform, &mesh);
        EXPECT_FLOAT_EQ(mesh.TexCoords[0], c.u0);
        EXPECT_FLOAT_EQ(mesh.TexCoords[1], c.v0);
        // The base texcoords never change, so each scroll starts from them.
        EXPECT_FLOAT_EQ(mesh.BaseTexCoords[1], 1.0f);
    }
}

// Malformed ".QVo" files: every one is refused, and a mesh holding a LOD 0 keeps it and its
// highest LOD whether the bad file was meant for LOD 0 or LOD 2.
TEST_F(MeshFiles, MalformedMeshFilesAreRefusedAndChangeNothing) {
    struct Case {
        std::string what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // One older layout and the latest.
    for (uint32_t version : {10003u, 10010u}) {
        datakit::FieldOffsets at;
        const Bytes good = datakit::WriteQvo(SampleMesh(version), &at);
        // Each patch copies the good bytes, overwrites one named 32-bit field and adds the result
        // as a case.
        auto patch = [&](const std::string& what, const std::string& field, uint32_t value) {
            Bytes b = good;
            datakit::PatchU32(b, at.at(field), value);
            cases.push_back({std::to_string(version) + " " + what, b});
        };
        patch("huge texture count", "T", 0x7FFFFFFF);
        patch("huge vertex count", "V", 0xFFFFFFF0);
        patch("huge material count", "M", 0x40000000);
        patch("huge index-list length", "L", 0x40000000);
        patch("huge bone count", "B", 0xFFFFFFFF);
        // Just above the cap, while the other counts are far too large.
        patch("bone count above the cap", "B", MaxMeshBones + 1);
        patch("huge attach count", "A", 0x01000000);
        patch("huge triangle count", "material 0 n", 0x20000000);
        // 8 equals the vertex count; indices run from 0 to 7.
        patch("triangle index at the vertex count", "material 0 indices", 8);
        // With one material, 2 is past the materials.
        patch("first third-layer material past the materials", "FirstLayer3Material", 2);
        patch("bone pivot at the vertex count", "bone 1 pivot", 8);
        patch("huge bone vertex count", "bone 1 n", 0x10000000);
        // The largest 32-bit value as a bone's vertex index.
        patch("bone vertex past the vertex count", "bone 2 vertex 1", 0xFFFFFFFF);
        patch("anchor at the vertex count", "attach 1 anchor", 8);
        // The patch zeroes T and adds the case; the version at offset 0 is then set to 9999, and
        // below to 10011, just outside 10000 to 10010.
        patch("version below", "T", 0);
        datakit::PatchU32(cases.back().bytes, 0, 9999);
        patch("version above", "T", 0);
        datakit::PatchU32(cases.back().bytes, 0, 10011);
        // Explicit attach bone lists exist only from 10004 on.
        if (version >= 10004) {
            patch("huge attach bone list", "attach 0 bones", 0x7FFFFFFF);
            // 3 equals the bone count.
            patch("attach bone at the bone count", "attach 0 bones 1", 3);
        }
        for (size_t n = 0; n < good.size(); ++n)
            cases.push_back({std::to_string(version) + " truncated", Bytes(good.begin(), good.begin() + ptrdiff_t(n))});
    }
    // A 24-vertex box named "Keep1001", loaded before each bad file.
    const Bytes lod0 = datakit::WriteQvo(datakit::MakeBoxMesh("Keep1001", {1, 2, 3}, "Box"));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Truncations are many: each is tried as one of the two LODs in turn.
        const bool truncated = c.what.find("truncated") != std::string::npos;
        for (uint32_t lod : {0u, 2u}) {
            // Odd-numbered cases are tried as LOD 0 and even ones as LOD 2, halving the truncation
            // runs.
            if (truncated && lod != (i % 2 ? 0u : 2u)) continue;
            SCOPED_TRACE(c.what + " (" + std::to_string(c.bytes.size()) + " bytes) as LOD " + std::to_string(lod));
            Fresh();
            ASSERT_EQ(Parse(lod0), 1);
            EXPECT_EQ(Parse(c.bytes, lod), 0);
            // A failed LOD 2 load must not raise the highest LOD, and a failed LOD 0 load must not
            // replace the box.
            EXPECT_EQ(mesh.HighestLod, 0u);
            EXPECT_STREQ(mesh.Name, "Keep1001");
            EXPECT_EQ(mesh.VertexCount, 24u);
            EXPECT_EQ(mesh.Lods[2].VertexCount, 0u);
            // TexWave stays at the box's 0, though every bad file carries the sample's wave.
            EXPECT_EQ(mesh.TexWave, 0u);
        }
    }
}

TEST_F(MeshFiles, ARefusedMeshGivesOneLineNamingFileAndField) {
    datakit::FieldOffsets at;
    Bytes bytes = datakit::WriteQvo(SampleMesh(10010), &at);
    // 500 is far past the 8 vertices.
    datakit::PatchU32(bytes, at.at("bone 1 pivot"), 500);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Parse(bytes, 0, "OBJECTS/Bad1001.QVo"), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The message names the path as passed, the bone and the bad pivot.
    EXPECT_NE(err.find("mesh: OBJECTS/Bad1001.QVo: bone 1: pivot vertex 500"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(MeshFiles, SideFileVersionsRoundTrip) {
    // A side file built from a 2 by 2 by 2 box: 24 vertices and 12 triangles.
    datakit::QvcFile f = datakit::MakeSideFile(datakit::MakeBoxMesh("", {2, 2, 2}, ""));
    f.words[3] = 8;
    f.sideWord = 0.5f;
    f.tail = 77;
    datakit::QvoBone bone;
    bone.pivot = 1;
    bone.vertices = {2, 3};
    bone.weights = {1.0f, 0.5f};
    // Two identical collision bones.
    f.bones = {bone, bone};
    for (uint32_t version : {10000u, 10001u, 10002u}) {
        for (uint32_t skinned : {0u, 1u}) {
            SCOPED_TRACE(std::to_string(version) + (skinned ? " skinned" : ""));
            f.version = version;
            f.collisionSkinned = skinned;
            Fresh();
            ASSERT_EQ(ParseSide(datakit::WriteQvc(f)), 1);
            EXPECT_EQ(mesh.SideFileVersion, version);
            EXPECT_EQ(mesh.CollisionVertexCount, 24u);
            EXPECT_EQ(mesh.CollisionTriangleCount, 12u);
            EXPECT_EQ(mesh.PosedCollisionVertices.size(), 24u);
            // Entry 35 is the last of the 36 triangle indices.
            EXPECT_EQ(mesh.CollisionTriangles[35], f.triangles[35]);
            EXPECT_EQ(mesh.CollisionTriangleWords[3], 8u);
            EXPECT_EQ(mesh.SideFileTail, 77u);
            // The side word is read from 10001 on; older files get 1.0.
            EXPECT_FLOAT_EQ(mesh.SideFileWord, version >= 10001 ? 0.5f : 1.0f);
            // Collision bones are read only from 10002 on, and only when the file marks the
            // collision as skinned.
            const bool bones = version == 10002 && skinned;
            EXPECT_EQ(mesh.CollisionSkinned, bones ? 1u : 0u);
            ASSERT_EQ(mesh.CollisionBoneCount, bones ? 2u : 0u);
            if (bones) {
                EXPECT_FLOAT_EQ(mesh.CollisionBones[1].Weights[1], 0.5f);
            }
        }
    }
}

TEST_F(MeshFiles, MalformedSideFilesAreRefused) {
    datakit::QvcFile f = datakit::MakeSideFile(datakit::MakeBoxMesh("", {2, 2, 2}, ""));
    // Skinned, so the bone fields are present to patch.
    f.collisionSkinned = 1;
    datakit::QvoBone bone;
    bone.pivot = 1;
    bone.vertices = {2, 3};
    f.bones = {bone};
    datakit::FieldOffsets at;
    const Bytes good = datakit::WriteQvc(f, &at);
    struct Case {
        std::string what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    auto patch = [&](const std::string& what, const std::string& field, uint32_t value) {
        Bytes b = good;
        datakit::PatchU32(b, at.at(field), value);
        cases.push_back({what, b});
    };
    patch("huge vertex count", "CV", 0xFFFFFFFF);
    patch("huge triangle count", "CT", 0x7FFFFFFF);
    patch("huge bone count", "bones", 0xFFFFFFFF);
    // The first triangle index is set to 24, the vertex count.
    patch("triangle vertex at the vertex count", "triangles", 24);
    patch("bone pivot at the vertex count", "bone 0 pivot", 24);
    patch("huge bone vertex count", "bone 0 n", 0x40000000);
    patch("bone vertex at the vertex count", "bone 0 vertex 1", 24);
    // CV is rewritten with its own value, 24, only to make a copy; the version at offset 0 then
    // becomes 10003.
    patch("version above", "CV", 24);
    datakit::PatchU32(cases.back().bytes, 0, 10003);
    for (size_t n = 0; n < good.size(); ++n) cases.push_back({"truncated", Bytes(good.begin(), good.begin() + ptrdiff_t(n))});
    // A 1 by 1 by 1 box side file, loaded before each bad one.
    const Bytes keep = datakit::WriteQvc(datakit::MakeSideFile(datakit::MakeBoxMesh("", {1, 1, 1}, "")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + " at " + std::to_string(c.bytes.size()) + " bytes");
        Fresh();
        ASSERT_EQ(ParseSide(keep), 1);
        EXPECT_EQ(ParseSide(c.bytes), 0);
        EXPECT_EQ(mesh.CollisionVertexCount, 24u);
        EXPECT_EQ(mesh.CollisionVertices.size(), 24u);
        // Skinned stays 0, as in the kept file.
        EXPECT_EQ(mesh.CollisionSkinned, 0u);
    }
}

TEST_F(MeshFiles, EmptyMeshHasOneVertexOneBoneAndAPose) {
    CreateEmptyMesh(&mesh);
    EXPECT_EQ(mesh.VertexCount, 1u);
    EXPECT_EQ(mesh.MaterialCount, 0u);
    ASSERT_EQ(mesh.MaxBoneCount, 1u);
    EXPECT_EQ(mesh.Bones[0].Pivot, 0u);
    EXPECT_EQ(mesh.Bones[0].VertexCount, 0u);
    EXPECT_TRUE(mesh.BoneChildren[0].empty());
    // The empty mesh counts as skinned and gets a one-frame, one-bone layer pose.
    EXPECT_EQ(mesh.Skinned, 1u);
    ASSERT_NE(mesh.LayerPose, nullptr);
    EXPECT_EQ(mesh.LayerPose->FrameCount, 1u);
    EXPECT_EQ(mesh.LayerPose->BoneCount, 1u);
    // FreeMesh releases the pose and the arrays and zeroes the counts.
    FreeMesh(&mesh);
    EXPECT_EQ(mesh.LayerPose, nullptr);
    EXPECT_EQ(mesh.VertexCount, 0u);
    EXPECT_EQ(mesh.Vertices, nullptr);
}

TEST_F(MeshFiles, RestPoseBoundsKeepPlacementAndSizeClass) {
    ASSERT_EQ(Parse(datakit::WriteQvo(SampleMesh(10010))), 1);
    *mesh.Position = {5, 5, 5};
    // Values the rest-pose call must leave as they are.
    mesh.SizeClass = 3.0f;
    mesh.TexWaveRate1 = 9.0f;
    NztAnim* idle = CreateAnim();
    // Three bones and one frame, with all keys as AllocFrames leaves them.
    idle->AllocFrames(3, 1);
    SetMeshRestPose(&mesh, idle);
    ExpectVec(*mesh.Position, Vec3{5, 5, 5});
    // After the call, Visible is 0 and PosedVertices is null.
    EXPECT_EQ(mesh.Visible, 0u);
    EXPECT_EQ(mesh.PosedVertices, nullptr);
    EXPECT_FLOAT_EQ(mesh.SizeClass, 3.0f);
    EXPECT_FLOAT_EQ(mesh.TexWaveRate1, 9.0f);
    // The pose is turned by the mesh's matrix, whose x axis leans 0.5 up: 3 high becomes 4.
    ExpectVec(mesh.Size, Vec3{2, 4, 2});
    // The animation came from CreateAnim, and the test still has to delete it.
    DeleteAnim(idle);
}

TEST_F(MeshFiles, AnimationSlotsGrowOnlyAndAreFreedOnce) {
    // Resizing never shrinks: asking for 1 after 3 leaves 3 slots.
    ResizeMeshAnimSlots(&mesh, 3);
    ResizeMeshAnimSlots(&mesh, 1);
    EXPECT_EQ(mesh.AnimSlotCount, 3u);
    EXPECT_EQ(mesh.AnimSlots.size(), 3u);
    NztAnim* shared = CreateAnim();
    // One animation held by two slots.
    mesh.AnimSlots[0] = mesh.AnimSlots[2] = shared;
    mesh.AnimSlotFlags[1] = 1;
    // Growing keeps the slots and flags and fills the new slots with null.
    ResizeMeshAnimSlots(&mesh, 236);
    EXPECT_EQ(mesh.AnimSlots[2], shared);
    EXPECT_EQ(mesh.AnimSlotFlags[1], 1u);
    EXPECT_EQ(mesh.AnimSlots[235], nullptr);
    FreeMeshAnimSlots(&mesh);  // the sanitizer sees a second delete of the shared animation
    EXPECT_EQ(mesh.AnimSlotCount, 0u);
}

TEST_F(MeshFiles, ReplacingATextureNeedsALoadedSlot) {
    ASSERT_EQ(Parse(datakit::WriteQvo(SampleMesh(10010))), 1);
    // Slot 1 is marked as never loaded.
    mesh.Lods[0].TextureNames[1] = -1;  // never loaded
    struct Case {
        uint32_t lod, slot;
        int replaced;
    };
    // Only a loaded slot in a loaded LOD is replaced. Slot 1 is unloaded, slot 2 is past the two
    // textures, LOD 1 was never loaded, and LOD 9 fails too.
    for (const Case& c : {Case{0, 0, 1}, Case{0, 1, 0}, Case{0, 2, 0}, Case{1, 0, 0}, Case{9, 0, 0}})
        EXPECT_EQ(ReplaceMeshTexture(c.lod, &mesh, c.slot, "Moss", 1, 1, 1), c.replaced) << c.lod << " " << c.slot;
}

// A camera at z = -10 looking along +z at two triangles under the viewport centre.
TEST_F(MeshFiles, PickingFindsTheNearestTriangleUnderThePoint) {
    QvoMesh m;
    m.name = "Pick1001";
    // The first three vertices lie at z = 0 and the last three at z = 5.
    m.vertices = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, {-1, -1, 5}, {1, -1, 5}, {0, 1, 5}};
    m.materials.resize(2);
    m.materials[0].indices = {3, 4, 5};
    // Material 1's first triangle is the nearer one.
    m.materials[1].indices = {0, 1, 2, 1, 0, 2};  // the second triangle faces away
    ASSERT_EQ(Parse(datakit::WriteQvo(m)), 1);
    MeshPickView view;
    view.Eye = {0, 0, -10};
    // At depth d, one pixel covers d / 100 units.
    view.Focal = 100.0f;
    MeshPickHit hit;
    // (400, 300) is the viewport centre. The call answers 0 on a hit and -1 on a miss and puts the
    // nearest triangle in hit: material 1 at depth 10, nearer than the z = 5 triangle at 15.
    ASSERT_EQ(PickMeshTriangle(&mesh, view, 400, 300, &hit), 0);
    EXPECT_EQ(hit.Material, 1);
    EXPECT_NEAR(hit.Depth, 10.0f, Tol);
    Vec3 point;
    ASSERT_TRUE(PickMeshHitPoint(&mesh, view, hit.Material, hit.Triangle, 400, 300, &point));
    ExpectVec(point, Vec3{0, 0, 0});
    // 10 units away a pixel is a tenth of a unit, y counted upwards on the plane.
    ASSERT_TRUE(PickMeshHitPoint(&mesh, view, 1, 0, 402, 298, &point));
    ExpectVec(point, Vec3{0.2f, 0.2f, 0}, 1e-4f);
    // Five pixels each way land at (0.5, 0.5), but at y = 0.5 the triangle spans only x = -0.25 to
    // 0.25.
    EXPECT_FALSE(PickMeshHitPoint(&mesh, view, 1, 0, 405, 295, &point));
    // 200 pixels up is 20 units at depth 10, above both triangles.
    EXPECT_EQ(PickMeshTriangle(&mesh, view, 400, 100, &hit), -1);
    EXPECT_EQ(hit.Material, -1);
    // The back-facing triangle (1, 1) and a triangle index the mesh lacks are both refused.
    EXPECT_FALSE(TestPickTriangle(1, 1, &mesh, view, 400, 300, nullptr));
    EXPECT_FALSE(TestPickTriangle(0, 2, &mesh, view, 400, 300, nullptr));
}

// The bytes a mesh keeps, array by array, to compare two loads of one file.
std::vector<uint8_t> MeshBytes(const NztMesh& m) {
    std::vector<uint8_t> out;
    // Each piece is preceded by its length as 8 bytes, so arrays that split the same bytes
    // differently still compare unequal.
    auto put = [&out](const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        const uint64_t size = n;
        const uint8_t* s = reinterpret_cast<const uint8_t*>(&size);
        out.insert(out.end(), s, s + 8);
        if (n) out.insert(out.end(), b, b + n);
    };
    // Whole vector contents only; pointers and capacities are left out.
    auto array = [&put](const auto& v) { put(v.data(), v.size() * sizeof(v[0])); };
    for (const MeshLod& l : m.Lods) {
        array(l.Vertices);
        array(l.Normals);
        array(l.ShadingVectors);
        array(l.TexCoords);
        array(l.WaveTexCoordsScaled);
        array(l.IndexList);
        for (const MeshMaterial& mat : l.Materials) {
            array(mat.Indices);
            // The three layer texture names of each material.
            put(&mat.Layer1, 4);
            put(&mat.Layer2, 4);
            put(&mat.Layer3, 4);
        }
        for (const NztMeshBone& b : l.Bones) {
            put(&b.Pivot, 4);
            array(b.Vertices);
            array(b.Weights);
            put(&b.ExtraLimits, sizeof b.ExtraLimits);
            put(&b.HasExtra, 4);
        }
        for (const auto& list : l.BoneChildren) array(list);
        for (const NztAttachPoint& a : l.AttachPoints) {
            put(a.Name, sizeof a.Name);
            put(&a.Anchor, 4);
            put(&a.Rotation, sizeof a.Rotation);
        }
        for (const auto& list : l.AttachBoneLists) array(list);
    }
    array(m.CollisionVertices);
    array(m.CollisionTriangles);
    array(m.CollisionTriangleWords);
    // Collision bones contribute only their vertex lists.
    for (const NztMeshBone& b : m.CollisionBones) array(b.Vertices);
    put(&m.BoxMin, sizeof m.BoxMin);
    put(&m.BoxMax, sizeof m.BoxMax);
    put(m.Name, sizeof m.Name);
    put(m.AnimSetName, sizeof m.AnimSetName);
    return out;
}

// The arrays are taken straight from the bytes where they lie aligned, through a bounce buffer
// where they do not, and a loose file is read whole into a buffer the next file reuses: every
// way gives the same mesh, and a file cut short is refused whichever way it comes.
TEST_F(MeshFiles, EveryWayOfReadingAFileGivesTheSameMesh) {
    // Arrays of several slices (the index lists run to about 90,000 words) and small ones.
    QvoMesh big = datakit::MakeSkinnedStrip("Tree1001", 30000, 4);
    // The big strip uses the latest layout, with the sample's textures, attach points and extras.
    big.version = 10010;
    const QvoMesh sample = SampleMesh(10010);
    big.textures = sample.textures;
    big.attach = sample.attach;
    big.indexList = {1, 2, 3};
    big.texWave = 1;
    big.bones[1].hasExtra = 1;
    big.bones[1].extraLimits = {1, 2, 3};
    const Bytes small = datakit::WriteQvo(sample);
    const Bytes large = datakit::WriteQvo(big);
    // A side file that matches the big mesh.
    const Bytes side = datakit::WriteQvc(datakit::MakeSideFile(big));

    TempFolder temp;
    ASSERT_FALSE(temp.path().empty());
    ASSERT_TRUE(SetDataFolder(temp.path().c_str()));
    const std::pair<const char*, const Bytes*> files[] = {{"OBJECTS/Small1001.QVo", &small},
                                                          {"OBJECTS/Large1001.QVo", &large},
                                                          {"OBJECTS/Large0001.QVc", &side}};
    // Writes the three files under the temporary folder.
    for (const auto& [name, bytes] : files) ASSERT_TRUE(datakit::WriteModelFile(temp.path() + name, *bytes));
    // Cut in the header, in the vertex arrays (read straight into the mesh's arrays), in the
    // materials and bones (read through the loader's window), and five bytes from the end.
    const size_t cuts[] = {100, large.size() / 7, large.size() / 3, large.size() / 2, large.size() * 3 / 4,
                           large.size() - 5};
    // Each cut of the large file is written under its own name.
    for (size_t c = 0; c < std::size(cuts); ++c) {
        const Bytes cut(large.begin(), large.begin() + static_cast<ptrdiff_t>(cuts[c]));
        const std::string name = "OBJECTS/Cut" + std::to_string(c) + "001.QVo";
        ASSERT_TRUE(datakit::WriteModelFile(temp.path() + name, cut));
    }

    // Copies the bytes into a block starting offset bytes in, so an offset of 1 puts every field
    // one byte off its usual place.
    auto fromMemory = [](const Bytes& bytes, size_t offset, const Bytes* sideBytes) {
        // offset 1 puts every array off its alignment
        std::vector<uint8_t> block(bytes.size() + offset);
        std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<ptrdiff_t>(offset));
        auto m = std::make_unique<NztMesh>();
        NztFile stream;
        stream.OpenMemory(block.data() + offset, static_cast<uint32_t>(bytes.size()));
        EXPECT_EQ(ParseMeshFile(m.get(), &stream, 0, 1, "OBJECTS/Tree1001.QVo"), 1);
        if (sideBytes != nullptr) {
            std::vector<uint8_t> sideBlock(sideBytes->size() + offset);
            std::copy(sideBytes->begin(), sideBytes->end(),
                      sideBlock.begin() + static_cast<ptrdiff_t>(offset));
            stream.OpenMemory(sideBlock.data() + offset, static_cast<uint32_t>(sideBytes->size()));
            EXPECT_EQ(ParseMeshSideFile(m.get(), &stream, "OBJECTS/Tree0001.QVc"), 1);
        }
        return m;
    };
    // Loads by name through the data folder: the loose-file path.
    auto loose = [](const char* name, const char* sideName) {
        auto m = std::make_unique<NztMesh>();
        EXPECT_EQ(LoadMeshFile(name, m.get(), 0, 1), 1) << name;
        if (sideName != nullptr) {
            EXPECT_EQ(LoadMeshSideFile(sideName, m.get()), 1) << sideName;
        }
        return m;
    };
    // Frees both meshes' data before the unique_ptrs delete them, whatever the comparison gives.
    auto same = [](std::unique_ptr<NztMesh> a, std::unique_ptr<NztMesh> b) {
        const bool equal = MeshBytes(*a) == MeshBytes(*b);
        FreeMesh(a.get());
        FreeMesh(b.get());
        return equal;
    };
    // Aligned memory against misaligned memory.
    EXPECT_TRUE(same(fromMemory(large, 0, &side), fromMemory(large, 1, &side)));
    // Memory against a loose file.
    EXPECT_TRUE(same(fromMemory(large, 0, &side), loose("OBJECTS/Large1001.QVo", "OBJECTS/Large0001.QVc")));
    // A small file after a large one reads over the start of the buffer the large one left.
    EXPECT_TRUE(same(fromMemory(small, 1, nullptr), loose("OBJECTS/Small1001.QVo", nullptr)));

    // The fixture's mesh holds the small mesh while each cut is refused.
    ASSERT_EQ(LoadMeshFile("OBJECTS/Small1001.QVo", &mesh, 0, 1), 1);
    const std::vector<uint8_t> kept = MeshBytes(mesh);
    for (size_t c = 0; c < std::size(cuts); ++c) {
        const std::string name = "OBJECTS/Cut" + std::to_string(c) + "001.QVo";
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LoadMeshFile(name.c_str(), &mesh, 0, 1), 0) << name;
        const std::string refusal = ::testing::internal::GetCapturedStderr();
        // The refusal names the file and takes a single line.
        EXPECT_NE(refusal.find("mesh: " + name + ": "), std::string::npos) << refusal;
        EXPECT_EQ(std::count(refusal.begin(), refusal.end(), '\n'), 1) << refusal;
        // The small mesh survives each refusal byte for byte.
        EXPECT_EQ(MeshBytes(mesh), kept) << name;
    }
}

// The sample data that makedata writes loads through the engine from a data folder.
TEST_F(MeshFiles, SampleModelsLoadFromTheDataFolder) {
    TempFolder temp;
    const std::string& folder = temp.path();
    ASSERT_FALSE(folder.empty());
    // Pairs of file name and bytes.
    const auto files = datakit::SampleModelFiles();
    for (const auto& [name, bytes] : files) ASSERT_TRUE(datakit::WriteModelFile(folder + name, bytes));
    ASSERT_TRUE(SetDataFolder(folder.c_str()));
    ::testing::internal::CaptureStderr();
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // The last four characters: ".QVa", ".QVo" or ".QVc".
        const std::string ext = name.substr(name.size() - 4);
        if (ext == ".QVa") {
            NztAnim anim;
            // 14 bones, the hero's count checked below.
            EXPECT_EQ(anim.Load(name.c_str(), 14), 1);
            EXPECT_GT(anim.FrameCount, 1u);
        } else {
            NztMesh m;
            // Names carrying "2001" go into LOD 1.
            const uint32_t lod = name.find("2001") != std::string::npos ? 1 : 0;
            EXPECT_EQ(ext == ".QVo" ? LoadMeshFile(name.c_str(), &m, lod, 1) : LoadMeshSideFile(name.c_str(), &m), 1);
            FreeMesh(&m);
        }
    }
    // No file was refused, so nothing was printed.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    ASSERT_EQ(LoadMeshFile("OBJECTS/ENTITIES/Hero1001.QVo", &mesh, 0, 1), 1);
    EXPECT_STREQ(mesh.AnimSetName, "Hero");
    // The folder part of the path is kept, with its separator.
    EXPECT_STREQ(mesh.Folder, "OBJECTS/ENTITIES/");
    EXPECT_EQ(mesh.Skinned, 1u);
    EXPECT_EQ(mesh.MaxBoneCount, 14u);
    EXPECT_EQ(mesh.AttachCount, 11u);  // the last two, "@Trail0", on the shoulders
    EXPECT_NE(mesh.LayerPose, nullptr);
    EXPECT_EQ(mesh.BoneChildren[0].size(), 13u);  // the pelvis carries every other joint
    NztAnim walk;
    // Loaded with the mesh's bone count as the minimum.
    ASSERT_EQ(walk.Load("OBJECTS/ENTITIES/ANIMS/Hero/HeroMoveWalk.QVa", mesh.MaxBoneCount), 1);
    EXPECT_NEAR(walk.RootStep.z, 0.55f * 23 / 24, 1e-4f);
    // A missing file for LOD 1 answers 0 and leaves the highest LOD at 0.
    EXPECT_EQ(LoadMeshFile("OBJECTS/Missing1001.QVo", &mesh, 1, 1), 0);
    EXPECT_EQ(mesh.HighestLod, 0u);
}

}  // namespace
