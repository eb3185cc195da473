// Particle definitions: the .QVp reader, the particle set-up, the definition list and the shared
// quad buffers. The unit suites register the file's texture in the texture table beforehand, so
// that reading shares it without GL; GlSfxDefTexture uploads texels through a real context.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/binio.h"
#include "core/checksum.h"
#include "core/nztmath.h"
#include "core/pack.h"
#include "core/paths.h"
#include "core/scratch.h"
#include "datakit/pack.h"
#include "datakit/sfxdef.h"
#include "effects/sfxdef.h"
#include "render/texture.h"
#include "support/gl_window.h"

namespace {

using datakit::SfxDefSpec;

// An id that Register stores in the table entry, so a test can see that reading picked up the
// shared entry instead of making a new one; no GL texture with this id is ever created.
constexpr uint32_t FakeTexture = 77;

// A spec whose every parameter differs from the defaults and from the others.
SfxDefSpec BusySpec() {
    SfxDefSpec s;
    s.textureName = "Smoke.tga";
    s.particleCount = 5;
    s.emissionDuration = 2.5f;
    s.birthsBase = 3;
    s.birthsSpread = 2;
    s.blendMode = 7;
    s.emitterHalfExtents[0] = 1;
    s.emitterHalfExtents[1] = 2;
    s.emitterHalfExtents[2] = 3;
    s.lifetimeBase = 4;
    s.lifetimeSpread = 0.5f;
    s.massBase = 2;
    s.massSpread = 0.25f;
    s.initialVelocity[0] = 0.5f;
    s.initialVelocity[1] = 6;
    s.initialVelocity[2] = -1.5f;
    s.velocitySpread = 0.75f;
    s.startSize = 2;
    // The middle size, 5, is the largest of the three sizes, and ReadsEveryParameterAndStartsIdle
    // adds it to the emitter half-extents to get the bounds.
    s.middleSize = 5;
    s.endSize = 3;
    s.sizeSpread = 0.5f;
    s.startOpacity = 0.9f;
    s.middleOpacity = 0.6f;
    s.endOpacity = 0.1f;
    s.startColour[0] = 0.11f, s.startColour[1] = 0.12f, s.startColour[2] = 0.13f;
    s.middleColour[0] = 0.21f, s.middleColour[1] = 0.22f, s.middleColour[2] = 0.23f;
    s.endColour[0] = 0.31f, s.endColour[1] = 0.32f, s.endColour[2] = 0.33f;
    s.gravity[0] = 0.1f, s.gravity[1] = -9.8f, s.gravity[2] = 0.3f;
    s.extraForce[0] = 1.5f, s.extraForce[1] = 2.5f, s.extraForce[2] = 3.5f;
    s.drag = 0.4f;
    s.accelerationJitter = 0.05f;
    s.particleKind = 2;
    return s;
}

// Compares each component of a definition's Vec3 with a three-float array from the spec, and
// labels any failure with `what` so the wrong vector is named.
void ExpectVec(const Vec3& v, const float (&e)[3], const char* what) {
    EXPECT_FLOAT_EQ(v.x, e[0]) << what;
    EXPECT_FLOAT_EQ(v.y, e[1]) << what;
    EXPECT_FLOAT_EQ(v.z, e[2]) << what;
}

// The parameters a failed read must leave at their defaults.
void ExpectDefaults(const SfxDef& def) {
    // blendMode 2, drag 0.1, start size 1, end opacity 1 and a middle green of 1 are the values of
    // a freshly created definition, so any of them changing shows that a failed read wrote into
    // the definition before it failed.
    EXPECT_EQ(def.particleCount, 0);
    EXPECT_TRUE(def.particles.empty());
    EXPECT_EQ(def.texture, 0u);
    EXPECT_EQ(def.blendMode, 2u);
    EXPECT_FLOAT_EQ(def.drag, 0.1f);
    EXPECT_FLOAT_EQ(def.startSize, 1.0f);
    EXPECT_FLOAT_EQ(def.endOpacity, 1.0f);
    EXPECT_FLOAT_EQ(def.middleColour.y, 1.0f);
    EXPECT_EQ(def.birthsBase, 0);
    EXPECT_EQ(def.particleKind, 0u);
    EXPECT_FLOAT_EQ(def.emissionDuration, 0.0f);
    EXPECT_FALSE(def.file.IsOpen());
}

// Every test creates definitions in the global list and entries in the global texture table, so
// SetUp and TearDown bring both back to empty around each test.
class SfxDefTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildRandomTable();
        ClearTextureTable();
        // Both random cursors start at 0 so that InitSfxParticles draws from known places in
        // RandomTable; EachParticleDrawsItsOwnValues sets its own start.
        SfxRandomIndex = SfxBirthRandomIndex = 0;
    }
    void TearDown() override {
        // Definitions are freed before the table is cleared, so each one gives back its texture
        // reference while the entry still exists.
        FreeAllSfxDefs();
        ClearTextureTable();
    }

    // A texture already loaded under name: reading a file that names it shares it without GL.
    static TextureEntry& Register(const char* name, uint32_t id = FakeTexture) {
        // The entry starts with a reference count of 1, held by the test, so one successful read
        // that shares it brings the count to 2; it is matched by the checksum of the name.
        TextureEntry& e = TextureTable[TextureCount++];
        e = TextureEntry{id, 1, NameChecksum(name), 0, 1};
        return e;
    }

    SfxDef* ReadFile(const std::string& name, const std::vector<uint8_t>& bytes, int* result) {
        // The file is written under SFX/ and the path cache is cleared, so the lookup that follows
        // finds the file just written.
        data_.WriteData("SFX/" + name + ".QVp", bytes);
        ClearPathCache();
        // Each call adds a new definition to the global list, so definitions read in earlier loop
        // passes stay there until TearDown frees them.
        SfxDef* def = CreateSfxDef();
        *result = ReadSfxDef(def, ("SFX/" + name + ".QVp").c_str());
        return def;
    }

    DataFolderScope data_;
};

TEST_F(SfxDefTest, ReadsEveryParameterAndStartsIdle) {
    SfxDefSpec s = BusySpec();
    TextureEntry& texture = Register("Smoke.tga");
    int result = 0;
    SfxDef* def = ReadFile("fire", datakit::MakeSfxDef(s), &result);
    // ReadSfxDef returns 1 on success and 0 on failure.
    ASSERT_EQ(result, 1);

    EXPECT_EQ(def->version, 10000u);
    EXPECT_EQ(def->texture, FakeTexture);
    // Two references, the test's and this definition's, and still one table entry: the texels in
    // the file are not uploaded.
    EXPECT_EQ(texture.refCount, 2u);
    EXPECT_EQ(def->particleCount, 5);
    EXPECT_EQ(def->particles.size(), 5u);
    EXPECT_FLOAT_EQ(def->emissionDuration, 2.5f);
    EXPECT_EQ(def->birthsBase, 3);
    EXPECT_EQ(def->birthsSpread, 2);
    EXPECT_EQ(def->blendMode, 7u);
    ExpectVec(def->emitterHalfExtents, s.emitterHalfExtents, "emitter");
    EXPECT_FLOAT_EQ(def->lifetimeBase, 4);
    EXPECT_FLOAT_EQ(def->lifetimeSpread, 0.5f);
    EXPECT_FLOAT_EQ(def->massBase, 2);
    EXPECT_FLOAT_EQ(def->massSpread, 0.25f);
    ExpectVec(def->initialVelocity, s.initialVelocity, "velocity");
    EXPECT_FLOAT_EQ(def->velocitySpread, 0.75f);
    EXPECT_FLOAT_EQ(def->startSize, 2);
    EXPECT_FLOAT_EQ(def->middleSize, 5);
    EXPECT_FLOAT_EQ(def->endSize, 3);
    EXPECT_FLOAT_EQ(def->sizeSpread, 0.5f);
    EXPECT_FLOAT_EQ(def->startOpacity, 0.9f);
    EXPECT_FLOAT_EQ(def->middleOpacity, 0.6f);
    EXPECT_FLOAT_EQ(def->endOpacity, 0.1f);
    ExpectVec(def->startColour, s.startColour, "start colour");
    ExpectVec(def->middleColour, s.middleColour, "middle colour");
    ExpectVec(def->endColour, s.endColour, "end colour");
    ExpectVec(def->gravity, s.gravity, "gravity");
    ExpectVec(def->extraForce, s.extraForce, "extra force");
    EXPECT_FLOAT_EQ(def->drag, 0.4f);
    EXPECT_FLOAT_EQ(def->accelerationJitter, 0.05f);
    EXPECT_EQ(def->particleKind, 2u);

    // Not from the file: world-space and the pointers keep their defaults.
    EXPECT_EQ(def->worldSpace, 0u);
    // By default each pointer aims at the definition's own rotation and emitter-position storage.
    EXPECT_EQ(def->rotationPtr, def->rotation);
    EXPECT_EQ(def->emitterPositionPtr, def->emitterPosition);
    EXPECT_FALSE(def->file.IsOpen());

    // Bounds: emitter half-extents + the largest size (5) + the size spread.
    EXPECT_FLOAT_EQ(def->halfExtents.x, 6.5f);
    EXPECT_FLOAT_EQ(def->halfExtents.y, 7.5f);
    EXPECT_FLOAT_EQ(def->halfExtents.z, 8.5f);
    EXPECT_FLOAT_EQ(def->bound, 8.5f);

    EXPECT_FLOAT_EQ(def->emissionTime, 2.5f);  // idle until an effect restarts it
    EXPECT_EQ(def->emitting, 0u);
    // After a read every particle is dead (state 0) with age 0, so nothing is drawn until emission
    // starts.
    for (const SfxParticle& p : def->particles) {
        EXPECT_EQ(p.state, 0u);
        EXPECT_EQ(p.age, 0.0f);
    }
    // Reading grows the shared quad buffers to hold at least as many quads as this definition has
    // particles.
    EXPECT_GE(SfxQuadBuffers.capacity, 5u);
}

// The same path exists both in the Sfx pack (blend mode 4) and as a loose file (blend mode 5);
// getting 4 shows that an open pack is searched first.
TEST_F(SfxDefTest, ReadsFromTheSfxPackBeforeLooseFiles) {
    SfxDefSpec packed;
    packed.blendMode = 4;
    datakit::PackFolderSpec sfx{"SFX", {}, {}};
    sfx.files.push_back(datakit::PackFile("Rain.QVp", datakit::MakeSfxDef(packed), true));
    data_.WriteData("Sfx.QVz", datakit::MakePack({sfx}));
    SfxDefSpec loose;
    loose.blendMode = 5;
    data_.WriteData("SFX/Rain.QVp", datakit::MakeSfxDef(loose));
    // Spark.tga is the texture name of a default spec, as the GL test below shows, so registering
    // it lets default specs be read without GL.
    Register("Spark.tga");

    // The packs must be opened before the read; PackTrees[PackSfx] is null until then.
    OpenDataPacks();
    ASSERT_NE(PackTrees[PackSfx], nullptr);
    SfxDef* def = CreateSfxDef();
    ASSERT_EQ(ReadSfxDef(def, "SFX/Rain.QVp"), 1);
    EXPECT_EQ(def->blendMode, 4u);
}

TEST_F(SfxDefTest, EmissionStartsAtTheDurationWhateverItsSign) {
    Register("Spark.tga");
    // The emission clock is loaded with emissionDuration as it is, even when that is 0 or
    // negative, and emitting stays 0.
    for (float duration : {2.0f, 0.0f, -1.0f}) {
        SfxDefSpec s;
        s.emissionDuration = duration;
        int result = 0;
        SfxDef* def = ReadFile("emit", datakit::MakeSfxDef(s), &result);
        ASSERT_EQ(result, 1);
        EXPECT_EQ(def->emissionTime, duration);
        EXPECT_EQ(def->emitting, 0u);
    }
}

TEST_F(SfxDefTest, ParticleCountIsAtLeastOneAndBounded) {
    Register("Spark.tga");
    struct Case {
        int32_t count;
        int32_t expected;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {MaxSfxParticles, MaxSfxParticles}};
    for (const Case& c : cases) {
        SfxDefSpec s;
        s.particleCount = c.count;
        int result = 0;
        SfxDef* def = ReadFile("count", datakit::MakeSfxDef(s), &result);
        ASSERT_EQ(result, 1) << c.count;
        EXPECT_EQ(def->particleCount, c.expected) << c.count;
        EXPECT_EQ(def->particles.size(), static_cast<size_t>(c.expected)) << c.count;
    }
    // Callers are clamped the same way.
    SfxDef* def = CreateSfxDef();
    // Called directly, a count above the limit is clamped to MaxSfxParticles, and INT32_MIN is
    // raised to 1.
    SetSfxParticleCount(def, MaxSfxParticles + 1);
    EXPECT_EQ(def->particleCount, MaxSfxParticles);
    SetSfxParticleCount(def, INT32_MIN);
    EXPECT_EQ(def->particleCount, 1);
}

TEST_F(SfxDefTest, ParticlesAreSetUpAgainOnlyWhenTheCountChanges) {
    SfxDef* def = CreateSfxDef();
    SetSfxParticleCount(def, 3);
    for (SfxParticle& p : def->particles) p.state = 1;
    // The same count again keeps the particles as they were, so the state marked 1 survives; a new
    // count sets all of them up again, back to state 0.
    SetSfxParticleCount(def, 3);
    EXPECT_EQ(def->particles[2].state, 1u);
    SetSfxParticleCount(def, 4);
    for (const SfxParticle& p : def->particles) EXPECT_EQ(p.state, 0u);

    for (SfxParticle& p : def->particles) p.state = 1, p.age = 3;
    def->emitting = 1;
    def->emissionDuration = 1.5f;
    def->emissionTime = 0.2f;
    // ResetSfxParticles kills and zeroes every particle, stops emission and reloads emissionTime
    // from emissionDuration (1.5 here).
    ResetSfxParticles(def);
    EXPECT_EQ(def->emitting, 0u);
    EXPECT_EQ(def->emissionTime, 1.5f);
    for (const SfxParticle& p : def->particles) EXPECT_TRUE(p.state == 0 && p.age == 0);
}

// Each particle draws lifetime, mass and its three sizes from the first cursor in that order.
TEST_F(SfxDefTest, EachParticleDrawsItsOwnValues) {
    SfxDef* def = CreateSfxDef();
    def->lifetimeBase = 2, def->lifetimeSpread = 0.5f;
    def->massBase = 3, def->massSpread = 1;
    def->startSize = 2, def->middleSize = 4, def->endSize = 6, def->sizeSpread = 0.5f;
    def->startOpacity = 1, def->middleOpacity = 0.5f, def->endOpacity = 0;
    def->startColour = {1, 0, 0.5f}, def->middleColour = {0, 1, 0.5f}, def->endColour = {0.5f, 0.5f, 1};
    SetSfxParticleCount(def, 3);
    SfxRandomIndex = 100;
    InitSfxParticles(def);
    // Three particles at five draws each use 15 entries, so the cursor moves from 100 to 115.
    EXPECT_EQ(SfxRandomIndex, 115u);

    auto spread = [](float base, float spread, int index) {
        // Mirrors the reader's spread: base plus a value between -spread and +spread scaled by the
        // table entry, e.g. 2 + (2·0.5·r − 0.5).
        return base + (2.0f * spread * RandomTable[index] - spread);
    };
    for (int i = 0; i < 3; ++i) {
        const SfxParticle& p = def->particles[static_cast<size_t>(i)];
        int r = 100 + 5 * i;
        float life = spread(2, 0.5f, r), half = life * 0.5f;
        // Sizes are stored as halves, and each particle's r-th draw gives its lifetime, r+1 its
        // mass and r+2 to r+4 its three sizes.
        float start = spread(2, 0.5f, r + 2) * 0.5f, middle = spread(4, 0.5f, r + 3) * 0.5f,
              end = spread(6, 0.5f, r + 4) * 0.5f;
        EXPECT_FLOAT_EQ(p.lifetime, life);
        EXPECT_FLOAT_EQ(p.halfLifetime, half);
        EXPECT_FLOAT_EQ(p.mass, spread(3, 1, r + 1));
        EXPECT_FLOAT_EQ(p.startHalfSize, start);
        EXPECT_FLOAT_EQ(p.middleHalfSize, middle);
        EXPECT_FLOAT_EQ(p.endHalfSize, end);
        EXPECT_FLOAT_EQ(p.halfSize, start);
        // Slopes are changes per unit of age over each half of the lifetime, e.g. opacity 1 to 0.5
        // gives −0.5/half, and red 1 to 0 gives −1/half.
        EXPECT_FLOAT_EQ(p.sizeSlope1, (middle - start) / half);
        EXPECT_FLOAT_EQ(p.sizeSlope2, (end - middle) / half);
        EXPECT_FLOAT_EQ(p.opacitySlope1, -0.5f / half);
        EXPECT_FLOAT_EQ(p.opacitySlope2, -0.5f / half);
        EXPECT_FLOAT_EQ(p.redSlope1, -1 / half);
        EXPECT_FLOAT_EQ(p.greenSlope2, -0.5f / half);
        // Opacity and colour take no random draws; blue is 0.5 at start and middle, so its first
        // slope is 0, and it rises to 1 for a second slope of 0.5/half.
        EXPECT_FLOAT_EQ(p.blueSlope1, 0);
        EXPECT_FLOAT_EQ(p.blueSlope2, 0.5f / half);
        EXPECT_EQ(p.state, 0u);
        EXPECT_EQ(p.age, 0.0f);
    }
}

TEST_F(SfxDefTest, ForceIsGravityDragAndExtraForceOverTheMass) {
    struct Case {
        float mass;
        Vec3 velocity;
        float inverse;
        Vec3 force;
    } cases[] = {
        // No mass: no gravity, the inverse mass is 1, so with no drag term the force is the extra force.
        {0, {0, 0, 0}, 1, {1, 2, 3}},
        // (g m - drag v + extra) / m with g = (0, -10, 0), drag 0.5, extra (1, 2, 3).
        {2, {4, 0, -2}, 0.5f, {(0 - 2 + 1) * 0.5f, (-20 - 0 + 2) * 0.5f, (0 + 1 + 3) * 0.5f}},
        {-4, {0, 0, 0}, -0.25f, {-0.25f, -10 - 0.5f, -0.75f}},
    };
    // Worked for mass −4: the inverse is −0.25; y is (−10·−4 + 2)·−0.25 = −10.5 and x is 1·−0.25;
    // velocity is 0, so drag adds nothing.
    for (const Case& c : cases) {
        SfxDef* def = CreateSfxDef();
        def->massBase = c.mass;
        def->gravity = {0, -10, 0};
        def->drag = 0.5f;
        def->initialVelocity = c.velocity;
        def->extraForce = {1, 2, 3};
        SetSfxParticleCount(def, 2);
        for (const SfxParticle& p : def->particles) {
            // Exact equality with massBase holds because the default mass spread adds nothing to
            // the draw.
            EXPECT_EQ(p.mass, c.mass);
            EXPECT_EQ(p.inverseMass, c.inverse) << c.mass;
            EXPECT_FLOAT_EQ(p.force.x, c.force.x) << c.mass;
            EXPECT_FLOAT_EQ(p.force.y, c.force.y) << c.mass;
            EXPECT_FLOAT_EQ(p.force.z, c.force.z) << c.mass;
        }
    }
}

TEST_F(SfxDefTest, AMissingFileLeavesTheDefaultsSilently) {
    SfxDef* def = CreateSfxDef();
    ::testing::internal::CaptureStderr();
    // A missing file returns 0 and writes nothing to stderr, unlike a malformed one, which writes
    // exactly one line.
    EXPECT_EQ(ReadSfxDef(def, "SFX/Nothing.QVp"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ExpectDefaults(*def);
    // A definition that fails to read stays in the list; it is not removed.
    EXPECT_EQ(IndexOfSfxDef(def), 0);  // stays in the list, drawing nothing
}

TEST_F(SfxDefTest, MalformedFilesAreRefusedWithDefaultsKept) {
    SfxDefSpec good = BusySpec();
    good.texels.assign(16, 9);
    const std::vector<uint8_t> bytes = datakit::MakeSfxDef(good);
    // p is the offset of the parameter block, which is 41 four-byte words that end the file: words
    // 0 to 40, the last being the particle kind.
    const uint64_t p = datakit::SfxDefParameterOffset(good);
    // The header cuts follow the layout: version at 0, a 256-byte texture name from 4 to 260, then
    // width, height and the mip-map flag as words, and texels from 272.
    auto cut = [&](uint64_t n) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)); };
    auto with = [](SfxDefSpec s, auto change) {
        change(s);
        return datakit::MakeSfxDef(s);
    };
    struct Case {
        std::string what;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"in the version", cut(2)},
        {"before the texture name", cut(4)},
        {"in the texture name", cut(100)},
        {"before the width", cut(260)},
        {"before the height", cut(264)},
        {"before the mip-map flag", cut(268)},
        {"before the texels", cut(272)},
        {"in the texels", cut(280)},
        {"version 9999", with(good, [](SfxDefSpec& s) { s.version = 9999; })},
        {"version 10001", with(good, [](SfxDefSpec& s) { s.version = 10001; })},
        {"huge texture", with(good, [](SfxDefSpec& s) { s.width = s.height = 0xFFFFFFFFu, s.padTexels = false; })},
        {"texture past the end", with(good, [](SfxDefSpec& s) { s.width = 65536, s.height = 65536, s.padTexels = false; })},
        {"texels one short", with(good, [](SfxDefSpec& s) { s.width = 46, s.height = 1, s.padTexels = false; })},
        {"too many particles", with(good, [](SfxDefSpec& s) { s.particleCount = MaxSfxParticles + 1; })},
        {"most particles", with(good, [](SfxDefSpec& s) { s.particleCount = INT32_MAX; })},
    };
    // Cut at every parameter word and inside the last one.
    for (uint64_t word = 0; word <= 40; ++word) cases.push_back({"parameter " + std::to_string(word), cut(p + 4 * word)});
    // The particle kind starts at p + 160, so a cut at p + 162 ends inside it.
    cases.push_back({"inside the particle kind", cut(p + 162)});

    // Registering the texture before the reads lets the checks show that no failure keeps or adds
    // a reference: the count stays 1 and the table holds one entry.
    TextureEntry& texture = Register("Smoke.tga");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStderr();
        int result = 1;
        SfxDef* def = ReadFile("Bad", c.file, &result);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0);
        // A refusal writes exactly one line, which starts with the tag and the path; only 10000 is
        // accepted as a version, and 9999 and 10001 are refused.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("sfx: SFX/Bad.QVp: ", 0), 0u) << err;
        ExpectDefaults(*def);
        EXPECT_EQ(texture.refCount, 1u);
        EXPECT_EQ(TextureCount, 1u);
    }
}

// ParseSfxDef is tried on every prefix of a good file, from 0 bytes to the whole length; only the
// whole file parses, and the fault string is set exactly when parsing fails.
TEST_F(SfxDefTest, EveryShortenedFileFailsToParse) {
    SfxDefSpec s = BusySpec();
    const std::vector<uint8_t> bytes = datakit::MakeSfxDef(s);
    for (size_t n = 0; n <= bytes.size(); ++n) {
        SfxDef def;
        InitSfxDef(&def);
        BinReader in(bytes.data(), n);
        SfxDefFileData data;
        std::string fault;
        EXPECT_EQ(ParseSfxDef(&def, in, &data, &fault), n == bytes.size()) << n;
        EXPECT_EQ(fault.empty(), n == bytes.size()) << n;
    }
}

TEST_F(SfxDefTest, ATextureNameWithoutTerminatorIsCut) {
    std::vector<uint8_t> bytes = datakit::MakeSfxDef(SfxDefSpec{});
    // Bytes 4 to 259 are the whole texture-name field; filling them with 'A' leaves no terminator,
    // and the reader keeps the first 255 characters, which match the registered name.
    std::fill(bytes.begin() + 4, bytes.begin() + 260, static_cast<uint8_t>('A'));
    TextureEntry& texture = Register(std::string(255, 'A').c_str());
    int result = 0;
    SfxDef* def = ReadFile("long", bytes, &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(def->texture, FakeTexture);
    EXPECT_EQ(texture.refCount, 2u);
}

TEST_F(SfxDefTest, DefinitionsShareATextureAndReleaseItWhenFreed) {
    TextureEntry& texture = Register("Spark.tga");
    SfxDefSpec a, b;
    // The second file carries other texels under the same name; because the name is already in the
    // table, its block is not uploaded.
    b.texels.assign(16, 200);  // another picture under the same name is not used
    int result = 0;
    SfxDef* first = ReadFile("a", datakit::MakeSfxDef(a), &result);
    ASSERT_EQ(result, 1);
    SfxDef* second = ReadFile("b", datakit::MakeSfxDef(b), &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(first->texture, FakeTexture);
    EXPECT_EQ(second->texture, FakeTexture);
    // Three references: the test's registration and one for each definition.
    EXPECT_EQ(texture.refCount, 3u);
    EXPECT_EQ(TextureCount, 1u);

    // Deleting one definition drops its reference, and FreeAllSfxDefs drops the rest, leaving only
    // the test's.
    DeleteSfxDefAt(static_cast<uint32_t>(IndexOfSfxDef(first)), false);
    EXPECT_EQ(texture.refCount, 2u);
    FreeAllSfxDefs();
    EXPECT_EQ(texture.refCount, 1u);
}

TEST_F(SfxDefTest, ListGrowsAndShrinksByTen) {
    std::vector<SfxDef*> made;
    // The list's room grows in steps of ten: 31 definitions need a capacity of 40.
    for (int i = 0; i < 31; ++i) made.push_back(CreateSfxDef());
    EXPECT_EQ(SfxDefCount, 31u);
    EXPECT_EQ(SfxDefCapacity, 40u);
    EXPECT_EQ(IndexOfSfxDef(made[30]), 30);

    // Deleting index 0 moves the tail down one place and clears the slot it leaves, so slot 30
    // becomes null.
    DeleteSfxDefAt(0, false);  // the tail moves down
    EXPECT_EQ(IndexOfSfxDef(made[1]), 0);
    EXPECT_EQ(IndexOfSfxDef(made[30]), 29);
    EXPECT_EQ(SfxDefList[30], nullptr);
    DeleteSfxDefAt(SfxDefCount, true);  // outside the list: nothing
    EXPECT_EQ(SfxDefCount, 30u);

    while (SfxDefCount > 11) DeleteSfxDefAt(SfxDefCount - 1, false);
    EXPECT_EQ(SfxDefCapacity, 40u);
    DeleteSfxDefAt(SfxDefCount - 1, true);
    EXPECT_EQ(SfxDefCount, 10u);
    EXPECT_EQ(SfxDefCapacity, 20u);
    EXPECT_EQ(IndexOfSfxDef(made[10]), 9);
    EXPECT_EQ(IndexOfSfxDef(made[11]), -1);

    // Freeing everything releases the list itself: count 0, capacity 0 and a null pointer.
    FreeAllSfxDefs();
    EXPECT_EQ(SfxDefCount, 0u);
    EXPECT_EQ(SfxDefCapacity, 0u);
    EXPECT_EQ(SfxDefList, nullptr);
}

TEST_F(SfxDefTest, QuadBuffersGrowWithFixedCornersAndGoWithTheLastDefinition) {
    GrowSfxQuadBuffers(2);
    SfxQuadBuffers.vertices[0] = 42;
    // Growth keeps what the buffers already hold (vertex 0 stays 42), and a smaller request leaves
    // them as they are.
    GrowSfxQuadBuffers(1);  // never shrinks
    GrowSfxQuadBuffers(3);
    const SfxQuadBufferSet& b = SfxQuadBuffers;
    ASSERT_EQ(b.capacity, 3u);
    // Per quad: 12 vertex floats (4 corners × 3), 16 colour floats (4 per corner), 8 texture
    // coordinates and 4 indices; three quads give 36 and 48.
    EXPECT_EQ(b.vertices.size(), 36u);
    EXPECT_EQ(b.colours.size(), 48u);
    EXPECT_EQ(b.vertices[0], 42);
    for (uint32_t slot = 0; slot < 3; ++slot) {
        // Each quad gets the same corner coordinates (0,1), (1,1), (1,0), (0,0), and its indices
        // run on from 4 × slot.
        const float corners[8] = {0, 1, 1, 1, 1, 0, 0, 0};
        EXPECT_TRUE(std::equal(corners, corners + 8, b.texCoords.begin() + slot * 8)) << slot;
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(b.indices[slot * 4 + k], slot * 4 + k);
    }

    // The buffers outlive every definition but the last, even when the last has no particles.
    SfxDef* withParticles = CreateSfxDef();
    SetSfxParticleCount(withParticles, 8);
    SfxDef* empty = CreateSfxDef();
    // Setting 8 particles on one definition grows the shared buffers to 8 quads.
    EXPECT_EQ(SfxQuadBuffers.capacity, 8u);
    DeleteSfxDefAt(static_cast<uint32_t>(IndexOfSfxDef(withParticles)), false);
    EXPECT_EQ(SfxQuadBuffers.capacity, 8u);
    // The buffers are freed only when the last definition goes, even if that one has no particles.
    DeleteSfxDefAt(static_cast<uint32_t>(IndexOfSfxDef(empty)), false);
    EXPECT_EQ(SfxQuadBuffers.capacity, 0u);
    EXPECT_TRUE(SfxQuadBuffers.indices.empty());
}

// SfxDefFileName builds "SFX/<name>.QVp". It refuses null, empty names and names with either
// slash, while dots inside a name are allowed.
TEST(SfxDefFileNames, PlainNamesOnly) {
    struct Case {
        const char* name;
        const char* path;  // null: refused
    } cases[] = {
        {"Fire", "SFX/Fire.QVp"}, {"Fire.Big", "SFX/Fire.Big.QVp"}, {"../Fire", nullptr},
        {"a/b", nullptr},         {"a\\b", nullptr},                 {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        char out[64] = "untouched";
        ::testing::internal::CaptureStderr();
        bool ok = SfxDefFileName(out, sizeof out, c.name);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.path != nullptr) << (c.name ? c.name : "(null)");
        if (c.path) {
            EXPECT_STREQ(out, c.path);
        }
        // Success is silent, and every refusal writes a message.
        EXPECT_EQ(err.empty(), ok) << err;
    }
    char small[16];
    ::testing::internal::CaptureStderr();
    // A name that does not fit the 16-byte buffer is refused with a message.
    EXPECT_FALSE(SfxDefFileName(small, sizeof small, "AVeryLongEffectName"));
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
}

// Reading with a GL context: texels the table does not hold yet are uploaded once, keyed by the
// file's texture name.
class GlSfxDefTexture : public SfxDefTest {
protected:
    void SetUp() override {
        SfxDefTest::SetUp();
        // A real hidden window and context are needed because reading uploads texels through GL
        // here.
        ASSERT_TRUE(OpenHiddenGlWindow("sfxdef test", 64, 64, &window_, &context_))
            << SDL_GetError();
        // Pack alignment 1 lets glGetTexImage write rows without padding, so a 2-texel row reads
        // back as exactly 8 bytes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        BoundTextureId = 0;
        TextureSizeSetting = 0;
    }
    void TearDown() override {
        // Definitions are freed first, releasing their references, before every texture is deleted
        // and the context closed.
        SfxDefTest::TearDown();
        DeleteAllTextures();
        CloseHiddenGlWindow(&window_, &context_);
    }

    static std::vector<uint8_t> Texels(uint32_t id, size_t bytes) {
        std::vector<uint8_t> out(bytes);
        glBindTexture(GL_TEXTURE_2D, id);
        // The binding is made straight through GL, so BoundTextureId is set to the same id to
        // match it.
        BoundTextureId = id;
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    static GLint MinFilter(uint32_t id) {
        GLint value = -1;
        glBindTexture(GL_TEXTURE_2D, id);
        BoundTextureId = id;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        return value;
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

TEST_F(GlSfxDefTexture, UploadsStoredTexelsOnceAndSharesThem) {
    SfxDefSpec s;
    s.width = 2, s.height = 1;
    // No texture is registered in this fixture, so the read uploads the texels and adds the one
    // table entry itself.
    s.texels = {30, 20, 10, 255, 3, 2, 1, 128};  // stored blue, green, red, alpha
    int result = 0;
    SfxDef* first = ReadFile("one", datakit::MakeSfxDef(s), &result);
    ASSERT_EQ(result, 1);
    ASSERT_NE(first->texture, 0u);
    ASSERT_EQ(TextureCount, 1u);
    EXPECT_EQ(TextureTable[0].nameChecksum, NameChecksum("Spark.tga"));
    // The stored order is blue, green, red, alpha, and it reads back as red, green, blue, alpha:
    // 30, 20, 10, 255 becomes 10, 20, 30, 255.
    EXPECT_EQ(Texels(first->texture, 8), (std::vector<uint8_t>{10, 20, 30, 255, 1, 2, 3, 128}));

    s.texels = {0, 0, 0, 0, 0, 0, 0, 0};  // the same name: this block is not used
    SfxDef* second = ReadFile("two", datakit::MakeSfxDef(s), &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(second->texture, first->texture);
    EXPECT_EQ(TextureCount, 1u);
    // The second definition finds the name already loaded, so the count becomes 2 and the first
    // picture is kept.
    EXPECT_EQ(TextureTable[0].refCount, 2u);
    EXPECT_EQ(Texels(first->texture, 8), (std::vector<uint8_t>{10, 20, 30, 255, 1, 2, 3, 128}));

    DeleteSfxDefAt(static_cast<uint32_t>(IndexOfSfxDef(first)), false);
    EXPECT_EQ(TextureCount, 1u);
    // Each definition holds the only references here, so deleting the last one removes the table
    // entry.
    DeleteSfxDefAt(static_cast<uint32_t>(IndexOfSfxDef(second)), false);
    EXPECT_EQ(TextureCount, 0u);
}

TEST_F(GlSfxDefTexture, TheMipMapFlagChoosesTheFilter) {
    struct Case {
        uint32_t mipmap;
        GLint filter;
    } cases[] = {{0, GL_LINEAR}, {1, GL_LINEAR_MIPMAP_LINEAR}};
    for (const Case& c : cases) {
        SfxDefSpec s;
        // Each case has its own texture name, so the second case uploads its own texture instead
        // of sharing the first one's filter.
        s.textureName = "Mip" + std::to_string(c.mipmap) + ".tga";
        s.width = s.height = 8;
        s.mipmap = c.mipmap;
        int result = 0;
        SfxDef* def = ReadFile("mip", datakit::MakeSfxDef(s), &result);
        ASSERT_EQ(result, 1);
        EXPECT_EQ(MinFilter(def->texture), c.filter) << c.mipmap;
    }
}

}  // namespace
