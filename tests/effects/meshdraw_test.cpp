/*
 * Tests the mesh drawing routines in two ways. The first swaps a fake GL into the GlCore and
 * MeshGl call tables; the fake copies the state of every texture unit at each glDrawElements. The
 * second draws into a real hidden context and reads back the centre pixel. DrawnMesh builds a
 * four-vertex quad with one triangle per material, and maps each recorded draw back to its
 * material through the index pointer, so tests compare the material order and the state of each
 * draw. The MeshDraw fixture calls Fresh for every table row to reinstall the fake and reset the
 * render-state cache; ExpectUnitsReset then checks the state every routine must leave. GlMeshDraw
 * compares pixels with values worked out from the lighting inputs.
 */
#include "effects/meshdraw.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "effects/light.h"
#include "effects/shading.h"
#include "model/mesh.h"
#include "objects/registry.h"
#include "render/glext.h"
#include "render/glrecorder.h"
#include "render/projection.h"
#include "render/renderstate.h"
#include "render/texture.h"
#include "support/gl_window.h"

namespace {

// ---- a fake GL that keeps the state the drawing code changes ----------------------------------

struct UnitState {
    // These defaults are GL's initial values for a unit, so a field no routine touched still reads
    // as untouched.
    bool tex2D = false, cube = false, coordArray = false;
    GLuint bound2D = 0, boundCube = 0;
    GLint env = GL_MODULATE, combineRgb = GL_MODULATE;
    GLint coordSize = 4;
    GLsizei coordStride = 0;
    const void* coords = nullptr;
};

// Units 0 to 3 are tracked; the tables below expect no routine to select a unit above 2.
constexpr int kUnits = 4;

// The state at one glDrawElements.
struct DrawSnapshot {
    // This is the exact pointer handed to glDrawElements; DrawnMesh::MaterialOf matches it against
    // each material's index storage to name the drawn material.
    const void* indices;
    // This is the count as passed, so NothingBoundNothingDrawn can check that an oversized
    // IndexCount is cut to the indices held.
    GLsizei count;
    // This is a full copy of every unit, taken when the draw happens, so later state changes leave
    // the snapshot as it was.
    UnitState units[kUnits];
    bool colourArray;
    float colour[4];
    bool blend;
    GLenum src, dst;
    bool depthWrite;
};

// Everything starts off, as in a fresh context and a fresh render-state cache.
struct FakeGl {
    // active follows glActiveTexture and client follows glClientActiveTexture; highestUnit is the
    // largest unit either has ever selected, and only InstallFakeGl resets it.
    uint32_t active = 0, client = 0, highestUnit = 0;
    UnitState units[kUnits];
    bool colourArray = false, vertexArray = false, blend = false, depthWrite = false;
    // GL_ONE, GL_ZERO is GL's initial blend function.
    GLenum src = GL_ONE, dst = GL_ZERO;
    float colour[4] = {1, 1, 1, 1};
    const void* colourPointer = nullptr;
    const void* vertexPointer = nullptr;
    // Holds one snapshot per glDrawElements call, in call order.
    std::vector<DrawSnapshot> draws;
    // Counts only GL_TEXTURE_2D binds, so a test can tell whether a repeated texture id was
    // skipped by the bound-texture cache.
    int bind2DCalls = 0;
};

// The state is a function-local static because the lambdas stored in the call tables are
// captureless function pointers and can reach it only through a global.
FakeGl& Gl() {
    static FakeGl gl;
    return gl;
}

// Enable and disable act on the server-active unit for texture targets; any capability other than
// the three below is ignored.
void Switch(GLenum what, bool on) {
    FakeGl& gl = Gl();
    if (what == GL_TEXTURE_2D) gl.units[gl.active].tex2D = on;
    if (what == GL_TEXTURE_CUBE_MAP) gl.units[gl.active].cube = on;
    if (what == GL_BLEND) gl.blend = on;
}

// The texture-coordinate array is per client-active unit, while the colour and vertex arrays are
// global.
void SwitchArray(GLenum what, bool on) {
    FakeGl& gl = Gl();
    if (what == GL_TEXTURE_COORD_ARRAY) gl.units[gl.client].coordArray = on;
    if (what == GL_COLOR_ARRAY) gl.colourArray = on;
    if (what == GL_VERTEX_ARRAY) gl.vertexArray = on;
}

// Turns GL_TEXTUREn into n and raises the high-water mark.
void SelectUnit(uint32_t* which, GLenum unit) {
    *which = unit - GL_TEXTURE0;
    Gl().highestUnit = std::max(Gl().highestUnit, *which);
}

// Returned for every other name, so the extension loader gets a non-null pointer for each entry
// point it asks for.
void Unused() {}

// Only the two unit selectors are real; every other entry point is a no-op.
void* FakeProcAddress(const char* name) {
    if (std::string(name) == "glActiveTextureARB")
        return reinterpret_cast<void*>(+[](GLenum unit) { SelectUnit(&Gl().active, unit); });
    if (std::string(name) == "glClientActiveTextureARB")
        return reinterpret_cast<void*>(+[](GLenum unit) { SelectUnit(&Gl().client, unit); });
    return reinterpret_cast<void*>(&Unused);
}

// The whole FakeGl is reset first, so draws and unit state left by an earlier row or test are gone
// before the call tables are pointed at it.
void InstallFakeGl() {
    Gl() = FakeGl{};
    GlCore.Enable = [](GLenum c) { Switch(c, true); };
    GlCore.Disable = [](GLenum c) { Switch(c, false); };
    GlCore.EnableClientState = [](GLenum c) { SwitchArray(c, true); };
    GlCore.DisableClientState = [](GLenum c) { SwitchArray(c, false); };
    GlCore.BlendFunc = [](GLenum s, GLenum d) {
        Gl().src = s;
        Gl().dst = d;
    };
    GlCore.DepthMask = [](GLboolean on) { Gl().depthWrite = on != 0; };
    MeshGl.VertexPointer = [](GLint, GLenum, GLsizei, const void* p) { Gl().vertexPointer = p; };
    MeshGl.ColorPointer = [](GLint, GLenum, GLsizei, const void* p) { Gl().colourPointer = p; };
    MeshGl.TexCoordPointer = [](GLint size, GLenum, GLsizei stride, const void* p) {
        UnitState& u = Gl().units[Gl().client];
        u.coordSize = size;
        u.coordStride = stride;
        u.coords = p;
    };
    // The fake only handles indexed triangle lists with 32-bit indices; ASSERT here returns from
    // the lambda only, so the draw is simply not recorded.
    MeshGl.DrawElements = [](GLenum mode, GLsizei count, GLenum type, const void* indices) {
        ASSERT_EQ(mode, static_cast<GLenum>(GL_TRIANGLES));
        ASSERT_EQ(type, static_cast<GLenum>(GL_UNSIGNED_INT));
        const FakeGl& gl = Gl();
        // The unit and colour arrays are copied just below, because aggregate initialisation
        // cannot copy C arrays from the live state.
        DrawSnapshot s{indices, count, {}, gl.colourArray, {}, gl.blend, gl.src, gl.dst, gl.depthWrite};
        std::copy(gl.units, gl.units + kUnits, s.units);
        std::copy(gl.colour, gl.colour + 4, s.colour);
        // Every drawing routine must enable the vertex array before it draws.
        EXPECT_TRUE(gl.vertexArray);
        Gl().draws.push_back(s);
    };
    MeshGl.BindTexture = [](GLenum target, GLuint name) {
        UnitState& u = Gl().units[Gl().active];
        if (target == GL_TEXTURE_2D) {
            u.bound2D = name;
            ++Gl().bind2DCalls;
        }
        if (target == GL_TEXTURE_CUBE_MAP) u.boundCube = name;
    };
    MeshGl.TexEnvi = [](GLenum target, GLenum name, GLint value) {
        ASSERT_EQ(target, static_cast<GLenum>(GL_TEXTURE_ENV));
        UnitState& u = Gl().units[Gl().active];
        if (name == GL_TEXTURE_ENV_MODE) u.env = value;
        if (name == GL_COMBINE_RGB) u.combineRgb = value;
    };
    MeshGl.Color4f = [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
        float* c = Gl().colour;
        c[0] = r, c[1] = g, c[2] = b, c[3] = a;
    };
    // A driver with multitexture, whose unit selections reach the fake.
    GlExtensionLoader.glString = [](GLenum name) -> const char* {
        if (name == GL_VERSION) return "1.3";
        if (name == GL_EXTENSIONS) return "GL_ARB_multitexture";
        return nullptr;
    };
    GlExtensionLoader.procAddress = &FakeProcAddress;
    InitGlExtensions();
}

// ---- meshes ---------------------------------------------------------------------------------

constexpr GLuint kNormalCube = 901, kSkyCube = 902;

// flat goes into Word1 and blend into Word2; PlainPathBindsThroughTheCacheAndSetsBlendModes shows
// blend 2 giving SRC_ALPHA/ONE and 6 giving SRC_ALPHA/ONE_MINUS_SRC_ALPHA.
struct MatSpec {
    bool layer2 = false;
    bool layer3 = false;
    uint32_t flat = 0;
    uint32_t blend = 0;
};

// firstOpaque goes into FirstLayer3Material: materials before it make up the blended run and the
// rest make up the opaque run. A texWave of 1 selects the three-unit paths and 3 advances the wave
// phase (see SecondLayerMappingAndUnitZeroTexCoords); drawEnabled 0 suppresses drawing.
struct MeshSpec {
    std::vector<MatSpec> materials;
    uint32_t firstOpaque = 0;
    uint32_t texWave = 0;
    uint32_t drawEnabled = 1;
};

// A quad of 4 posed vertices; material i is one triangle with layer 1 = 100 + i, layer 2 =
// 200 + i and layer 3 = 300 + i where it has them.
struct DrawnMesh {
    NztMesh mesh;
    std::vector<Vec3> posed, normals;
    std::vector<float> colours;

    // The mesh keeps raw pointers into this object's own vectors, so the DrawnMesh must outlive,
    // and not be copied away from, any draw of its mesh.
    void Init(const MeshSpec& spec) {
        const uint32_t m = static_cast<uint32_t>(spec.materials.size());
        // Allocates one level of detail with 4 vertices and m materials; the other counts are 0.
        mesh.AllocLod(4, m, 0, 0, 0, 0, 0, 0, 0);
        posed = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        normals.assign(4, Vec3{0.0f, 0.0f, 1.0f});
        colours.assign(16, 1.0f);
        mesh.PosedVertices = posed.data();
        mesh.PosedNormals = normals.data();
        mesh.VertexColours = colours.data();
        MeshLod& lod = mesh.Lods[0];
        for (uint32_t i = 0; i < m; ++i) {
            MeshMaterial& mat = lod.Materials[i];
            const MatSpec& s = spec.materials[i];
            // Even materials use triangle {0,1,2} and odd ones use {0,2,3}; each material owns its
            // own vector, so its data pointer identifies it in a snapshot even when two index
            // lists are equal.
            mat.Indices = {0, i % 2 + 1, i % 2 + 2};
            mat.IndexCount = 3;
            mat.Layer1 = static_cast<int32_t>(100 + i);
            mat.Layer2 = s.layer2 ? static_cast<int32_t>(200 + i) : NoTexture;
            mat.Layer3 = s.layer3 ? static_cast<int32_t>(300 + i) : NoTexture;
            mat.Word1 = s.flat;
            mat.Word2 = s.blend;
            if (s.layer2) mesh.HasLayer2 = lod.HasLayer2 = 1;
            if (s.layer3) mesh.HasLayer3 = lod.HasLayer3 = 1;
        }
        // The run boundary and the draw switch are set on both the mesh and its level, so either
        // copy can be read.
        mesh.FirstLayer3Material = lod.FirstLayer3Material = spec.firstOpaque;
        mesh.DrawEnabled = lod.DrawEnabled = spec.drawEnabled;
        mesh.TexWave = spec.texWave;
        // Eight floats are 4 vertices times 2 texture coordinates; the base copy is all 0.25 and
        // the scaled copy is all 0.5.
        if (spec.texWave != 0) {
            lod.WaveTexCoords.assign(8, 0.25f);
            lod.WaveTexCoordsScaled.assign(8, 0.5f);
            mesh.WaveTexCoords = lod.WaveTexCoords.data();
            mesh.WaveTexCoordsScaled = lod.WaveTexCoordsScaled.data();
        }
    }
    // The material whose indices a draw used; -1 for none.
    int MaterialOf(const DrawSnapshot& d) const {
        // Matching is by pointer identity only; a draw made from any other buffer gives -1.
        for (uint32_t i = 0; i < mesh.MaterialCount; ++i)
            if (mesh.Materials[i].Indices.data() == d.indices) return static_cast<int>(i);
        return -1;
    }
    // The materials of the draws, in draw order.
    std::vector<int> DrawOrder() const {
        // For example, kMixed through DrawMeshOpaque gives {2, 1}: the opaque run is drawn from
        // its last material down.
        std::vector<int> order;
        for (const DrawSnapshot& d : Gl().draws) order.push_back(MaterialOf(d));
        return order;
    }
    // Keeps the draws in call order, so for a bumped material the first draw is the bump draw and
    // the last is the draw that shows its colour.
    std::vector<DrawSnapshot> DrawsOf(int material) const {
        std::vector<DrawSnapshot> out;
        for (const DrawSnapshot& d : Gl().draws)
            if (MaterialOf(d) == material) out.push_back(d);
        return out;
    }
};

class MeshDraw : public ::testing::Test {
protected:
    // Bump mapping is on by default, so bumped materials take the cube-map path unless a test
    // turns the option off.
    void SetUp() override {
        Fresh();
        savedConfig_ = UserConfig;
        UserConfig.bumpMapping = 1;
        ResetShadingGlobals();
        NearLightRegistry = {};
    }
    // Resetting MeshGl to a default table stops later suites from calling into this file's fake.
    void TearDown() override {
        MeshGl = MeshDrawGlCalls{};
        UserConfig = savedConfig_;
        ResetShadingGlobals();
        NearLightRegistry = {};
    }
    // A fresh fake GL and render-state cache, for each case of a table.
    static void Fresh() {
        InstallFakeGl();
        InitRenderState();
        // Cleared so the bound-texture cache carries no id from an earlier row into the next
        // routine.
        BoundTextureId = 0;
        RenderState.normalizationCubeMap = kNormalCube;
        RenderState.skyCubeMap = kSkyCube;
    }
    // The state every routine leaves: unit 0 selected, units above 0 off, the cache in step.
    static void ExpectUnitsReset() {
        // Checks the state every routine must leave behind: unit 0 selected on both the server and
        // client side, with units 1 to 3 off.
        const FakeGl& gl = Gl();
        EXPECT_EQ(gl.active, 0u);
        EXPECT_EQ(gl.client, 0u);
        for (int u = 1; u < kUnits; ++u) {
            SCOPED_TRACE(u);
            EXPECT_FALSE(gl.units[u].tex2D);
            EXPECT_FALSE(gl.units[u].cube);
            EXPECT_FALSE(gl.units[u].coordArray);
        }
        // A routine that selected no unit leaves the cache not knowing one.
        for (uint32_t cached : {RenderState.activeTextureUnit, RenderState.clientActiveTextureUnit})
            EXPECT_TRUE(cached == 0 || cached == kNoTextureUnit) << cached;
        // Each cached switch must agree with what the fake actually holds, or the next routine
        // would skip a needed GL call.
        EXPECT_EQ(RenderState.colorArrayOn != 0, gl.colourArray);
        EXPECT_EQ(RenderState.texCoordArrayOn != 0, gl.units[0].coordArray);
        EXPECT_EQ(RenderState.blendOn != 0, gl.blend);
        EXPECT_EQ(RenderState.depthWriteOn != 0, gl.depthWrite);
    }

    glrec::Session session_;
    UserConfigData savedConfig_;
};

using Routine = void (*)(NztMesh*);
// Wraps the five-argument routine so it fits the Routine signature used by the tables.
const Routine kFlatRed = [](NztMesh* m) { DrawMeshFlatColor(m, 1.0f, 0.0f, 0.0f, 1.0f); };
const Routine kSky = [](NztMesh* m) { DrawSkyMesh(m, 0.5f); };

// The fields are, in order, layer2, layer3, flat and blend: kBlended has blend 2, kLayered a
// second layer, kBumped a third layer (the bump map), and kBlendedLayered a second layer with
// blend 6.
const MatSpec kPlain{}, kBlended{false, false, 0, 2}, kLayered{true, false, 0, 0}, kBumped{false, true, 0, 0},
    kBumpedLayered{true, true, 0, 0}, kBlendedLayered{true, false, 0, 6};
// Material 0 in the blended run, 1 and 2 in the opaque run.
const MeshSpec kMixed{{kBlended, kPlain, kPlain}, 1};
// Same split as kMixed, with a second layer on materials 0 and 1.
const MeshSpec kMixedLayered{{kBlendedLayered, kLayered, kPlain}, 1};
// Material 0 is blended; materials 1 and 2 are opaque and bumped, and material 1 also has a second
// layer.
const MeshSpec kMixedBumped{{kBlended, kBumpedLayered, kBumped}, 1};

struct RoutineCase {
    const char* name;
    MeshSpec mesh;
    Routine draw;
    std::vector<int> order;  // materials drawn, in order
};

// Each row lists the materials drawn, in order; a bumped opaque material appears twice because it
// takes a bump draw and then a base draw, as in {2, 2, 1, 1}.
TEST_F(MeshDraw, EachRoutineDrawsItsRunsAndResetsTheUnits) {
    std::vector<RoutineCase> cases;
    auto add = [&cases](const char* name, const MeshSpec& mesh, Routine draw, std::vector<int> order) {
        cases.push_back({name, mesh, draw, std::move(order)});
    };
    add("opaque pass", kMixed, DrawMeshOpaque, {2, 1});
    add("second pass", kMixed, DrawMeshSecondPass, {0});
    // firstOpaque 2 with only two materials leaves the opaque run empty, so the opaque pass draws
    // nothing and the second pass draws both, last first.
    add("opaque pass, all blended", {{kBlended, kBlended}, 2}, DrawMeshOpaque, {});
    add("second pass, all blended", {{kBlended, kBlended}, 2}, DrawMeshSecondPass, {1, 0});
    add("second pass, none blended", {{kPlain, kPlain}, 0}, DrawMeshSecondPass, {});
    // The fields after the materials are firstOpaque 0, texWave 0 and drawEnabled 0.
    add("opaque pass, drawing off", {{kPlain}, 0, 0, 0}, DrawMeshOpaque, {});
    add("simple pass, drawing off", {{kPlain}, 0, 0, 0}, DrawMeshSimple, {});
    add("opaque pass, second layer", kMixedLayered, DrawMeshOpaque, {2, 1});
    // texWave 3 gives material 1 a second-layer draw through the wave path and not the reflection
    // path.
    add("opaque pass, second layer by wave", {{kBlended, kLayered, kPlain}, 1, 3}, DrawMeshOpaque, {2, 1});
    add("opaque pass, bump map", kMixedBumped, DrawMeshOpaque, {2, 2, 1, 1});
    add("second pass, second layer", kMixedLayered, DrawMeshSecondPass, {0});
    add("faded second pass", kMixed, DrawMeshSecondPassFaded, {2, 1, 0});
    add("simple pass", kMixed, DrawMeshSimple, {2, 1});
    add("alpha pass", kMixed, DrawMeshAlpha, {0});
    add("faded alpha pass", kMixed, DrawMeshAlphaFaded, {2, 1, 0});
    add("flat colour", kMixed, kFlatRed, {2, 1, 0});
    add("sky", kMixed, kSky, {2, 1, 0});
    add("sky, second layer", kMixedLayered, kSky, {2, 1, 0});
    add("vertex coloured", {{kBlended, kBlended, kPlain}, 2}, DrawMeshVertexColored, {1, 0});
    // texWave 1 sends the bumped materials through the three-unit path, which still takes two
    // draws each.
    add("three-unit opaque, bump map", {{kBlended, kBumpedLayered, kBumped}, 1, 1}, DrawMeshOpaque,
        {2, 2, 1, 1});
    add("three-unit second pass, bump map", {{kBumped, kBumped, kPlain}, 2, 1}, DrawMeshSecondPass,
        {1, 1, 0, 0});
    add("three-unit opaque, second layer", {{kBlended, kLayered, kPlain}, 1, 1}, DrawMeshOpaque, {2, 1});
    add("three-unit second pass, second layer", {{kLayered, kPlain}, 2, 1}, DrawMeshSecondPass, {1, 0});
    add("three-unit opaque, plain", {{kBlended, kPlain, kPlain}, 1, 1}, DrawMeshOpaque, {2, 1});
    add("three-unit second pass, plain", {{kBlended, kPlain}, 1, 1}, DrawMeshSecondPass, {0});
    // The preview draws the opaque run with its bump draws, then the blended material once.
    add("preview", kMixedBumped, DrawMeshPreview, {2, 2, 1, 1, 0});
    // Fresh for every row, so unit state, the cache and the recorded draws never leak between
    // rows.
    for (const RoutineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        DrawnMesh d;
        d.Init(c.mesh);
        c.draw(&d.mesh);
        EXPECT_EQ(d.DrawOrder(), c.order);
        ExpectUnitsReset();
    }
}

// With the switch at 0, every world pass draws nothing, while the preview still draws all
// materials and leaves the switch as it found it.
TEST_F(MeshDraw, TheGlobalSwitchHidesWorldMeshesButNotWindowModels) {
    struct SwitchCase {
        const char* name;
        void (*draw)(NztMesh*);
        std::vector<int> onOrder;
    };
    const SwitchCase cases[] = {
        {"opaque pass", DrawMeshOpaque, {2, 1}},
        {"second pass", DrawMeshSecondPass, {0}},
        {"faded second pass", DrawMeshSecondPassFaded, {2, 1, 0}},
        {"simple pass", DrawMeshSimple, {2, 1}},
        {"alpha pass", DrawMeshAlpha, {0}},
        {"faded alpha pass", DrawMeshAlphaFaded, {2, 1, 0}},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t on : {0u, 1u}) {
            Fresh();
            MeshDrawSwitch = on;
            DrawnMesh d;
            d.Init(kMixed);
            c.draw(&d.mesh);
            // The expected order is the row's own order when the switch is on and empty when it is
            // off.
            EXPECT_EQ(d.DrawOrder(), on != 0 ? c.onOrder : std::vector<int>{}) << on;
        }
    }
    Fresh();
    MeshDrawSwitch = 0;
    DrawnMesh d;
    d.Init(kMixed);
    DrawMeshPreview(&d.mesh);
    EXPECT_EQ(d.DrawOrder(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(MeshDrawSwitch, 0u);
    // MeshDrawSwitch is a global that TearDown does not restore, so it is set back to 1 here.
    MeshDrawSwitch = 1;
}

// With bump mapping on, the two-unit path uses units 0 and 1 and the three-unit path (texWave 1)
// reaches unit 2; with it off, no cube map is enabled and unit 1 is the highest used.
TEST_F(MeshDraw, BumpMappingSwitchDecidesTheCubeMapAndUnits) {
    struct Case {
        uint32_t bump, texWave;
        bool cube;
        uint32_t highestUnit;
    } cases[] = {{1, 0, true, 1}, {0, 0, false, 1}, {1, 1, true, 2}, {0, 1, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bump " << c.bump << ", wave " << c.texWave);
        Fresh();
        UserConfig.bumpMapping = c.bump;
        DrawnMesh d;
        d.Init({{kBumpedLayered, kBumped}, 0, c.texWave});
        DrawMeshOpaque(&d.mesh);
        bool cube = false;
        // The cube map counts as used if any unit had it enabled in any draw.
        for (const DrawSnapshot& s : Gl().draws)
            for (const UnitState& u : s.units) cube = cube || u.cube;
        EXPECT_EQ(cube, c.cube);
        EXPECT_EQ(Gl().highestUnit, c.highestUnit);
    }
}

// A flat material (Word1 1) is drawn in a constant colour with the colour array off. The opaque
// passes use white with the mesh alpha, 0.8, or 0.75 on the three-unit path; the other passes use
// tint times alpha.
TEST_F(MeshDraw, FlatMaterialsTakeTheirPassColour) {
    struct Case {
        const char* name;
        uint32_t texWave;
        bool bump;
        Routine draw;
        float flat[4];
        bool plainUsesArray;  // else the non-flat material is drawn in sun colour x tint
    } cases[] = {
        {"opaque pass", 0, false, DrawMeshOpaque, {1, 1, 1, 0.8f}, true},
        {"opaque bump pass", 0, true, DrawMeshOpaque, {1, 1, 1, 0.8f}, true},
        {"three-unit bump pass", 1, true, DrawMeshOpaque, {1, 1, 1, 0.75f}, true},
        {"three-unit pass", 1, false, DrawMeshOpaque, {1, 1, 1, 0.75f}, true},
        {"simple pass", 0, false, DrawMeshSimple, {0.5f, 0.6f, 0.7f, 0.8f}, false},
        {"faded second pass", 0, false, DrawMeshSecondPassFaded, {0.5f, 0.6f, 0.7f, 0.8f}, true},
        {"faded alpha pass", 0, false, DrawMeshAlphaFaded, {0.5f, 0.6f, 0.7f, 0.8f}, false},
    };
    // Set once for the whole table; Fresh does not touch the sun colour.
    SunColour[0] = 0.2f;
    SunColour[1] = 0.4f;
    SunColour[2] = 0.6f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        DrawnMesh d;
        const MatSpec flat{false, c.bump, 1, 0}, plain{false, c.bump, 0, 0};
        d.Init({{flat, plain}, 0, c.texWave});
        d.mesh.Tint[0] = 0.5f;
        d.mesh.Tint[1] = 0.6f;
        d.mesh.Tint[2] = 0.7f;
        d.mesh.MeshAlpha = 0.8f;
        c.draw(&d.mesh);
        // The last draw of a material is the one that shows its colour.
        const std::vector<DrawSnapshot> flats = d.DrawsOf(0), plains = d.DrawsOf(1);
        ASSERT_FALSE(flats.empty());
        ASSERT_FALSE(plains.empty());
        EXPECT_FALSE(flats.back().colourArray);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(flats.back().colour[k], c.flat[k]) << k;
        EXPECT_EQ(plains.back().colourArray, c.plainUsesArray);
        if (!c.plainUsesArray) {
            // This is the sun colour times the tint, channel by channel: 0.2 x 0.5 = 0.1, 0.4 x
            // 0.6 = 0.24 and 0.6 x 0.7 = 0.42, with the mesh alpha 0.8.
            const float lit[4] = {0.1f, 0.24f, 0.42f, 0.8f};
            for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(plains.back().colour[k], lit[k]) << k;
        }
    }
}

// The first draw writes the bump value, DOT3 of the bump map on unit 0 against the normalization
// cube on unit 1; the second multiplies the lit base onto it with DST_COLOR, ZERO blending.
TEST_F(MeshDraw, OpaqueBumpPassMultipliesTheLitBaseOntoTheBumpValue) {
    DrawnMesh d;
    d.Init({{kBumpedLayered, kBumped}, 0});
    DrawMeshOpaque(&d.mesh);
    // The opaque run is drawn last-first, so material 1 comes first.
    for (int material : {1, 0}) {
        SCOPED_TRACE(material);
        const std::vector<DrawSnapshot> draws = d.DrawsOf(material);
        ASSERT_EQ(draws.size(), 2u);
        const DrawSnapshot& bump = draws[0];
        EXPECT_EQ(bump.units[0].bound2D, static_cast<GLuint>(300 + material));
        EXPECT_EQ(bump.units[0].env, GL_COMBINE);
        EXPECT_EQ(bump.units[0].combineRgb, GL_REPLACE);
        EXPECT_TRUE(bump.units[1].cube);
        EXPECT_EQ(bump.units[1].boundCube, kNormalCube);
        EXPECT_EQ(bump.units[1].combineRgb, GL_DOT3_RGB);
        EXPECT_EQ(bump.units[1].coords, d.mesh.LightVectors.data());
        EXPECT_EQ(bump.units[1].coordSize, 3);
        // A stride of 12 bytes is three 4-byte floats per light vector, with no gaps.
        EXPECT_EQ(bump.units[1].coordStride, 12);
        EXPECT_FALSE(bump.blend);
        const DrawSnapshot& base = draws[1];
        EXPECT_TRUE(base.blend);
        EXPECT_EQ(base.src, static_cast<GLenum>(GL_DST_COLOR));
        EXPECT_EQ(base.dst, static_cast<GLenum>(GL_ZERO));
        EXPECT_EQ(base.units[0].bound2D, static_cast<GLuint>(100 + material));
        EXPECT_EQ(base.units[0].env, GL_MODULATE);
        EXPECT_FALSE(base.units[1].cube);
        // Only material 0 has a second layer: added on unit 1.
        EXPECT_EQ(base.units[1].tex2D, material == 0);
        if (material == 0) {
            EXPECT_EQ(base.units[1].bound2D, 200u);
            EXPECT_EQ(base.units[1].env, GL_ADD);
            EXPECT_EQ(base.units[1].coords, d.mesh.Layer2TexCoords.data());
        }
    }
    EXPECT_FALSE(Gl().blend);
    // The bump pass binds unconditionally and leaves no texture in the cache.
    EXPECT_EQ(BoundTextureId, 0u);
}

// On the three-unit path, the bump draw combines the wave base and scaled copies of the bump map
// with the cube map on unit 2. The second draw puts layer 1 on unit 0, and unit 1 holds the sky
// cube map when UseLayer3Vectors is set, the second layer when it exists, or nothing.
TEST_F(MeshDraw, ThreeUnitBumpPassSecondDraw) {
    struct Case {
        const char* name;
        uint32_t useLayer3Vectors;
        bool layer2;
        GLenum unit1;  // 0 = off
        GLuint texture;
    } cases[] = {
        {"sky cube map over the layer-3 vectors", 1, false, GL_TEXTURE_CUBE_MAP, kSkyCube},
        {"sky cube map before the second layer", 1, true, GL_TEXTURE_CUBE_MAP, kSkyCube},
        {"second layer", 0, true, GL_TEXTURE_2D, 200},
        {"nothing on unit 1", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        DrawnMesh d;
        // This builds one material with a third layer, and a second layer if the row asks; texWave
        // 1 selects the three-unit path.
        d.Init({{{c.layer2, true, 0, 0}}, 0, 1});
        d.mesh.UseLayer3Vectors = c.useLayer3Vectors;
        DrawMeshThreeUnitOpaque(&d.mesh);
        ASSERT_EQ(Gl().draws.size(), 2u);
        const DrawSnapshot& bump = Gl().draws[0];
        EXPECT_EQ(bump.units[0].coords, d.mesh.WaveTexCoords);
        EXPECT_EQ(bump.units[0].bound2D, 300u);
        EXPECT_EQ(bump.units[1].coords, d.mesh.WaveTexCoordsScaled);
        EXPECT_EQ(bump.units[1].bound2D, 300u);
        EXPECT_EQ(bump.units[1].env, GL_ADD);
        EXPECT_EQ(bump.units[2].boundCube, kNormalCube);
        EXPECT_EQ(bump.units[2].combineRgb, GL_DOT3_RGB);
        EXPECT_EQ(bump.units[2].coords, d.mesh.LightVectors.data());
        const DrawSnapshot& base = Gl().draws[1];
        EXPECT_EQ(base.units[0].bound2D, 100u);
        EXPECT_EQ(base.units[0].coords, d.mesh.TexCoords);
        // The base draw keeps unit 0's combiner, while the routine restores MODULATE afterwards,
        // as checked below.
        EXPECT_EQ(base.units[0].env, GL_COMBINE);  // left on REPLACE: layer 1's colour alone
        EXPECT_FALSE(base.units[2].cube);
        EXPECT_EQ(base.units[1].cube, c.unit1 == GL_TEXTURE_CUBE_MAP);
        EXPECT_EQ(base.units[1].tex2D, c.unit1 == GL_TEXTURE_2D);
        if (c.unit1 == GL_TEXTURE_CUBE_MAP) {
            EXPECT_EQ(base.units[1].boundCube, c.texture);
            EXPECT_EQ(base.units[1].coords, d.mesh.Layer3Vectors.data());
            EXPECT_EQ(base.units[1].coordSize, 3);
        } else if (c.unit1 == GL_TEXTURE_2D) {
            EXPECT_EQ(base.units[1].bound2D, c.texture);
            EXPECT_EQ(base.units[1].coords, d.mesh.Layer2TexCoords.data());
        }
        if (c.unit1 != 0) {
            EXPECT_EQ(base.units[1].env, GL_MODULATE);
        }
        EXPECT_EQ(Gl().units[0].env, GL_MODULATE);
        ExpectUnitsReset();
    }
}

// Only texWave 3 advances OwnWavePhase, by TexWaveStep (5); the three-unit planar case reads unit
// 0's coordinates from the wave base copy, and the other two read the mesh's own texture
// coordinates.
TEST_F(MeshDraw, SecondLayerMappingAndUnitZeroTexCoords) {
    struct Case {
        const char* name;
        uint32_t texWave;
        Routine draw;
        bool waveAdvances;
        bool waveUnit0;  // the layered material's unit 0 reads the wave base copy
    } cases[] = {
        {"reflection", 0, DrawMeshOpaque, false, false},
        {"texture wave", 3, DrawMeshOpaque, true, false},
        {"three-unit planar", 1, DrawMeshOpaque, false, true},
    };
    // Bump mapping is turned off so that only the second-layer path is exercised.
    UserConfig.bumpMapping = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        DrawnMesh d;
        d.Init({{kPlain, kLayered}, 0, c.texWave});
        d.mesh.TexWaveStep = 5;
        c.draw(&d.mesh);
        EXPECT_EQ(d.mesh.OwnWavePhase, c.waveAdvances ? 5u : 0u);
        const std::vector<DrawSnapshot> layered = d.DrawsOf(1), plain = d.DrawsOf(0);
        ASSERT_EQ(layered.size(), 1u);
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_TRUE(layered[0].units[1].tex2D);
        EXPECT_EQ(layered[0].units[1].env, GL_ADD);
        EXPECT_EQ(layered[0].units[1].bound2D, 201u);
        EXPECT_EQ(layered[0].units[0].bound2D, 101u);
        EXPECT_EQ(layered[0].units[0].coords,
                  c.waveUnit0 ? static_cast<const void*>(d.mesh.WaveTexCoords) : d.mesh.TexCoords);
        EXPECT_FALSE(plain[0].units[1].tex2D);
        EXPECT_EQ(plain[0].units[0].bound2D, 100u);
        ExpectUnitsReset();
    }
}

// Materials 3 and 2 share texture 77, so the opaque pass binds it once; the second pass then draws
// material 1 (blend 6) before material 0 (blend 2).
TEST_F(MeshDraw, PlainPathBindsThroughTheCacheAndSetsBlendModes) {
    DrawnMesh d;
    d.Init({{kBlended, {false, false, 0, 6}, kPlain, kPlain}, 2});
    d.mesh.Materials[2].Layer1 = d.mesh.Materials[3].Layer1 = 77;
    DrawMeshOpaque(&d.mesh);
    EXPECT_EQ(Gl().bind2DCalls, 1);
    EXPECT_EQ(BoundTextureId, 77u);
    // Blending is switched on through the cache first, so the second pass starts from blend on.
    SwitchBlend(true);
    DrawMeshSecondPass(&d.mesh);
    ASSERT_EQ(d.DrawOrder(), (std::vector<int>{3, 2, 1, 0}));
    const DrawSnapshot& six = Gl().draws[2];
    const DrawSnapshot& two = Gl().draws[3];
    EXPECT_EQ(six.src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(six.dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(two.src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(two.dst, static_cast<GLenum>(GL_ONE));
    // Material 0 takes its own layer 1, so 77 does not stay bound.
    EXPECT_EQ(two.units[0].bound2D, 100u);
}

// The preview lights the mesh with its own sun and no near light, then puts the sun and the
// near-light registry back. Here w = 0.577 + 1.25, about 1.827, so the first colour is about
// 1.370, and alpha stays 1 even though MeshAlpha is 0.3.
TEST_F(MeshDraw, PreviewLeavesTheSceneLightingAsItFoundIt) {
    SunPosition = {1.0f, 2.0f, 3.0f};
    SunDirection = {0.0f, 0.0f, 1.0f};
    SunColour[0] = 0.1f;
    SunColour[1] = 0.2f;
    SunColour[2] = 0.3f;
    NztLight light;
    light.LightKind = 4;
    NztBase3D* list[1] = {&light};
    NearLightRegistry.objects = list;
    NearLightRegistry.count = 1;
    DrawnMesh d;
    d.Init(kMixed);
    d.mesh.MeshAlpha = 0.3f;
    DrawMeshPreview(&d.mesh);
    EXPECT_EQ(SunPosition.x, 1.0f);
    EXPECT_EQ(SunPosition.z, 3.0f);
    EXPECT_EQ(SunDirection.z, 1.0f);
    EXPECT_EQ(SunColour[0], 0.1f);
    EXPECT_EQ(SunColour[2], 0.3f);
    EXPECT_EQ(NearLightRegistry.count, 1);
    EXPECT_EQ(NearLightRegistry.objects, list);
    // Lit by the preview's own sun without the light, fully opaque: normal (0, 0, 1) against
    // direction (-1, -1, 1) / sqrt 3.
    const float w = 1.0f / std::sqrt(3.0f) + 1.25f;
    EXPECT_NEAR(d.colours[0], 0.75f * w, 1e-5f);
    EXPECT_EQ(d.colours[3], 1.0f);
    EXPECT_FALSE(Gl().blend);
    EXPECT_TRUE(Gl().depthWrite);
}

// Without posed vertices no routine draws, and without vertex colours the three routines that use
// them draw nothing either.
TEST_F(MeshDraw, NothingBoundNothingDrawn) {
    DrawnMesh d;
    d.Init(kMixedBumped);
    d.mesh.PosedVertices = nullptr;
    for (Routine r : {DrawMeshOpaque, DrawMeshSecondPass, DrawMeshSecondPassFaded, DrawMeshSimple, DrawMeshAlpha,
                      DrawMeshAlphaFaded, kFlatRed, kSky, DrawMeshVertexColored, DrawMeshThreeUnitOpaque,
                      DrawMeshThreeUnitBlended, DrawMeshPreview})
        r(&d.mesh);
    d.mesh.PosedVertices = d.posed.data();
    d.mesh.VertexColours = nullptr;
    for (Routine r : {DrawMeshOpaque, DrawMeshSecondPass, DrawMeshVertexColored}) r(&d.mesh);
    EXPECT_TRUE(Gl().draws.empty());
    // A material whose index count claims more than it holds draws what it holds.
    d.mesh.VertexColours = d.colours.data();
    // Material 2 is the first one the simple pass draws, so draws[0] is its draw, with the count
    // cut to the 3 indices it holds.
    d.mesh.Materials[2].IndexCount = 300;
    DrawMeshSimple(&d.mesh);
    ASSERT_FALSE(Gl().draws.empty());
    EXPECT_EQ(Gl().draws[0].count, 3);
}

// ---- drawn for real ------------------------------------------------------------------------

// A hidden window with a compatibility context; the mesh covers the whole 32 x 32 viewport.
class GlMeshDraw : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp skips the test body, so no test runs without a context.
    void SetUp() override {
        ASSERT_TRUE(OpenHiddenGlWindow("mesh drawing test", 32, 32, &window_, &context_))
            << SDL_GetError();
        InitGlExtensions();
        InitRenderState();
        ClearTextureTable();
        savedConfig_ = UserConfig;
        UserConfig.bumpMapping = 1;
        ResetShadingGlobals();
        NearLightRegistry = {};
        // An orthographic box from -1 to 1 makes the quad from -1 to 1 cover all 32 x 32 pixels.
        glViewport(0, 0, 32, 32);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        EnableTexture2DCached();
    }
    void TearDown() override {
        DeleteAllTextures();
        // The cube map and blank texture are made directly in the test, so they are deleted here
        // by name, and only when they were made.
        for (GLuint t : {RenderState.normalizationCubeMap, RenderState.blankTexture})
            if (t != 0) glDeleteTextures(1, &t);
        UserConfig = savedConfig_;
        ResetShadingGlobals();
        NearLightRegistry = {};
        // Resetting the cache keeps this context's switches and bound ids from carrying into the
        // next test's context.
        InitRenderState();
        BoundTextureId = 0;
        CloseHiddenGlWindow(&window_, &context_);
        // No SDL_Quit: it unloads the GL driver, whose own allocations would then be reported as
        // leaks of an unknown module.
    }
    // Uploads a 4 x 4 opaque texture in one colour and returns its id as a layer value.
    static int32_t Solid(uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
        return static_cast<int32_t>(UploadTexture(pixels.data(), 4, 4, 32, 0, 0, 1));
    }
    // Reads only the pixel at (16, 16) and returns its RGB, dropping alpha.
    static std::vector<int> CentrePixel() {
        uint8_t rgba[4] = {};
        glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    UserConfigData savedConfig_;
};

struct PixelCase {
    const char* name;
    bool layer2;
    bool bump;
    Vec3 sun;      // position; the quad faces +z
    float dot;     // the DOT3 value the bump pass is expected to give
};

// A lit quad: base colour (0.1, 0, 0), sun (0.2, 0.3, 0.4) from straight ahead (weight 2.25), an
// ambient light adding (0.2, 0, 0); layer 1 (200, 100, 50), layer 2 (0, 40, 80) added.
TEST_F(GlMeshDraw, LitTexturedQuadReadsBack) {
    // This is sqrt(0.5), about 0.707, used for the 45-degree light direction.
    const float diagonal = std::sqrt(0.5f);
    // Light vector (-L.x, -L.y, 1) through the cube map against the flat normal of the blank bump
    // map (128, 128, 255): 4 x ((128/255 - 0.5)(c.x - 0.5) + ...) with c the encoded direction.
    auto dot3 = [](Vec3 v) {
        // Head on, v = (0, 0, 1) gives c = (0, 0, 0.5) and 4 x 0.5 x 0.5 = 1.0. At 45 degrees, |v|
        // is about 1.225 and c is about (0.289, 0, 0.408), which gives about 0.819.
        const float len = std::sqrt(Dot(v, v));
        const float flat = 128.0f / 255.0f - 0.5f;
        const Vec3 c = v * (0.5f / len);
        return 4.0f * (flat * c.x + flat * c.y + 0.5f * c.z);
    };
    // The suns are far away, so every pixel of the quad sees almost the same direction; the
    // unbumped rows use a dot of 1, so the light vector does not scale them.
    const PixelCase cases[] = {
        {"vertex colours times layer 1", false, false, {0, 0, 16000}, 1.0f},
        {"layer 2 added", true, false, {0, 0, 16000}, 1.0f},
        {"bump map lit head on", false, true, {0, 0, 1.0e7f}, dot3({0, 0, 1})},
        {"bump map lit at 45 degrees", false, true, {-1.0e7f, 0, 1.0e7f}, dot3({diagonal, 0, 1})},
    };
    SunDirection = {0.0f, 0.0f, 1.0f};
    SunColour[0] = 0.2f;
    SunColour[1] = 0.3f;
    SunColour[2] = 0.4f;
    NztLight ambient;
    ambient.LightKind = 4;
    ambient.Colour[0] = 0.2f;
    ambient.Colour[1] = ambient.Colour[2] = 0.0f;
    // The inner range of 1000 keeps the whole quad inside it.
    ambient.InnerRange = 1000.0f;
    NztBase3D* list[1] = {&ambient};
    NearLightRegistry.objects = list;
    NearLightRegistry.count = 1;
    // Real maps replace the fake ids, because the bump rows sample both of them.
    RenderState.normalizationCubeMap = CreateNormalizationCubeMap();
    RenderState.blankTexture = CreateBlankTexture();
    const int32_t layer1 = Solid(200, 100, 50), layer2 = Solid(0, 40, 80);
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnMesh d;
        d.Init({{{c.layer2, c.bump, 0, 0}}, 0});
        // Every shading vector is (0.1, 0, 0): this is the base colour in the header comment.
        for (Vec3& v : d.mesh.Lods[0].ShadingVectors) v = {0.1f, 0.0f, 0.0f};
        MeshMaterial& mat = d.mesh.Materials[0];
        // Two triangles cover the whole quad, so the centre pixel is always drawn.
        mat.Indices = {0, 1, 2, 0, 2, 3};
        mat.IndexCount = 6;
        mat.Layer1 = layer1;
        mat.Layer2 = c.layer2 ? layer2 : NoTexture;
        mat.Layer3 = c.bump ? static_cast<int32_t>(RenderState.blankTexture) : NoTexture;
        SunPosition = c.sun;
        SelectClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Lighting must be computed before the draw, because it fills the vertex colours the draw
        // reads.
        ComputeMeshLighting(&d.mesh);
        DrawMeshOpaque(&d.mesh);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Red is 0.1 + 0.2 x 2.25 + 0.2 = 0.75, green is 0.3 x 2.25 = 0.675 and blue is 0.4 x 2.25
        // = 0.9.
        const float lit[3] = {0.1f + 0.45f + 0.2f, 0.675f, 0.9f};
        const float tex1[3] = {200, 100, 50}, tex2[3] = {0, c.layer2 ? 40.0f : 0.0f, c.layer2 ? 80.0f : 0.0f};
        const std::vector<int> got = CentrePixel();
        for (int k = 0; k < 3; ++k) {
            // For example, red is 200 x 0.75 = 150 head on and 150 x 0.819, about 123, at 45
            // degrees; green with layer 2 is 100 x 0.675 + 40 = 107.5; the tolerance of 4 allows
            // for 8-bit rounding.
            const float want = std::min(255.0f, tex1[k] * lit[k] + tex2[k]) * std::min(1.0f, c.dot);
            EXPECT_NEAR(got[k], want, 4.0f) << "channel " << k;
        }
    }
}

}  // namespace
