// Thunder bolts: the bolt list, the lifetime of a bolt, its two shapes and where its ends come from,
// headless; GlThunder draws both shapes for real and reads the pixels back.
#include "effects/thunder.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/nztmath.h"
#include "effects/sfx.h"
#include "effects/sfxdef.h"
#include "game/frame.h"
#include "objects/objecthooks.h"
#include "objects/registry.h"
#include "render/glext.h"
#include "render/renderstate.h"
#include "render/texture.h"
#include "support/gl_window.h"
#include "world/objectlinks.h"

namespace {

// Headless fixture: fixed math and random tables, a fixed frame time and fresh object lists, so
// every bolt built here draws the same random values run after run.
class Thunder : public ::testing::Test {
protected:
    void SetUp() override {
        BuildSinCosTables();
        BuildRandomTable();
        // Saved so TearDown can put back the engine's timing after the test changes the frame
        // time.
        savedTiming = FrameTiming;
        // With 0.02 s per frame, a duration of 0.05 s lasts three LateUpdate calls (see the
        // duration test).
        FrameTiming.frameTime = 0.02f;
        // Both random cursors start at zero, so the random picks made during creation and building
        // are the same in every test.
        SfxRandomIndex = SfxBirthRandomIndex = 0;
        ClearObjectLists();
        // Bolts register with these lists, so they must exist before any CreateThunder call.
        AllocObjectLists();
    }
    void TearDown() override {
        // Bolts are removed before the object lists are freed, because removal also takes each
        // bolt out of the registry.
        RemoveAllThunders();
        FreeObjectLists();
        ResetObjectHooks();
        FrameTiming = savedTiming;
        SfxRandomIndex = SfxBirthRandomIndex = 0;
        ResetMathTables();
    }
    // An active bolt between two free points, without jitter or wave unless asked.
    static NztThunder* Bolt(uint32_t style, Vec3 from, Vec3 to, float jitter = 0.0f, float wave = 0.0f) {
        // A new bolt has jitter 4 and wave 7, so this helper sets both to zero unless the caller
        // passes values; it also switches the bolt on, because new bolts start inactive.
        NztThunder* bolt = CreateThunder();
        bolt->style = style;
        bolt->jitter = jitter;
        bolt->waveAmplitude = wave;
        // The comma operator is used only to fill x, y and z of the array on one line.
        bolt->startPosition[0] = from.x, bolt->startPosition[1] = from.y, bolt->startPosition[2] = from.z;
        bolt->endPosition[0] = to.x, bolt->endPosition[1] = to.y, bolt->endPosition[2] = to.z;
        bolt->active = 1;
        return bolt;
    }
    // The centre of point i: the point itself for the line, the middle of its pair for the ribbon.
    static Vec3 Centre(const NztThunder& bolt, uint32_t i) {
        // The line keeps one point per bolt point. The ribbon keeps two, at indices 2i and 2i+1,
        // so point 3 of a ribbon is the midpoint of points[6] and points[7].
        if (bolt.style == ThunderStyleLine) return bolt.points[i];
        return (bolt.points[2 * i] + bolt.points[2 * i + 1]) * 0.5f;
    }

    FrameTimingState savedTiming;
};

TEST_F(Thunder, ANewBoltHasItsShapeDefaultsAndArrays) {
    // Creation reads the birth random table at this cursor and then advances it by one.
    SfxBirthRandomIndex = 5;
    NztThunder* bolt = CreateThunder();
    EXPECT_EQ(bolt->kind, ObjectKindThunder);
    EXPECT_EQ(bolt->range, 500.0f);
    EXPECT_EQ(bolt->registered, 1);
    EXPECT_EQ(bolt->active, 0u);
    EXPECT_EQ(bolt->style, ThunderStyleRibbon);
    EXPECT_EQ(bolt->pointCount, 11u);
    EXPECT_EQ(bolt->segmentCount, 10u);
    EXPECT_EQ(bolt->jitter, 4.0f);
    EXPECT_EQ(bolt->waveAmplitude, 7.0f);
    EXPECT_EQ(bolt->waveStep, 372);
    EXPECT_EQ(bolt->startPoint, -1);
    EXPECT_EQ(bolt->endPoint, -1);
    // The random value from slot 5 is scaled to the 4096-step angle range.
    EXPECT_EQ(bolt->ribbonAngle, RoundToInt(RandomTable[5] * 4096.0f));
    EXPECT_EQ(SfxBirthRandomIndex, 6u);
    // 11 points with two vertices each give 22 indices and 44 texture coordinates, for both
    // styles.
    ASSERT_EQ(bolt->indices.size(), 22u);
    ASSERT_EQ(bolt->texCoords.size(), 44u);
    for (uint32_t v = 0; v < 22; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(bolt->indices[v], v);
        EXPECT_EQ(bolt->texCoords[2 * v], static_cast<float>((v / 2) & 1));  // u alternates by point
        EXPECT_EQ(bolt->texCoords[2 * v + 1], static_cast<float>(v & 1));   // v: 0 then 1
    }
}

TEST_F(Thunder, TheListGrowsByTenAndRemovalClosesItUp) {
    std::vector<NztThunder*> made;
    // Eleven bolts overflow the first block of ten, so the capacity grows to 20.
    for (int i = 0; i < 11; ++i) made.push_back(CreateThunder());
    EXPECT_EQ(ThunderCount, 11u);
    EXPECT_EQ(ThunderCapacity, 20u);
    EXPECT_EQ(ThunderRegistry.count, 11);

    // Indices at or past the count are ignored and change nothing.
    RemoveThunderAt(11);  // past the end: nothing
    RemoveThunderAt(500);
    EXPECT_EQ(ThunderCount, 11u);

    // Removal moves the later bolts down one slot and clears the slot that is freed at the end.
    RemoveThunderAt(0);
    EXPECT_EQ(ThunderCount, 10u);
    EXPECT_EQ(ThunderList[0], made[1]);
    EXPECT_EQ(ThunderList[9], made[10]);
    EXPECT_EQ(ThunderList[10], nullptr);
    EXPECT_EQ(ThunderRegistry.count, 10);
    EXPECT_EQ(IndexOfThunder(made[10]), 9);

    // Removing every bolt also frees the list itself, so the count, the capacity and the pointer
    // all go back to zero.
    RemoveAllThunders();
    EXPECT_EQ(ThunderCount, 0u);
    EXPECT_EQ(ThunderCapacity, 0u);
    EXPECT_EQ(ThunderList, nullptr);
    EXPECT_EQ(ThunderRegistry.count, 0);
    EXPECT_EQ(ObjectRegistry.count, 0);
}

TEST_F(Thunder, ABoltWithoutDurationLivesUntilSwitchedOff) {
    NztThunder* bolt = Bolt(ThunderStyleRibbon, {0, 0, 0}, {0, 0, 100});
    // A duration of zero never counts down, so 200 frames leave the bolt alive and active.
    for (int frame = 0; frame < 200; ++frame) bolt->LateUpdate();
    ASSERT_EQ(ThunderCount, 1u);
    EXPECT_EQ(bolt->active, 1u);
    // Switching the bolt off is the only thing that ends it; the next LateUpdate removes it.
    bolt->active = 0;
    bolt->LateUpdate();  // removes and destroys the bolt
    EXPECT_EQ(ThunderCount, 0u);
    EXPECT_EQ(ThunderRegistry.count, 0);
}

TEST_F(Thunder, ADurationRunsOutOnceThenTheBoltLeaves) {
    // The log is static because the callbacks are captureless lambdas and cannot capture a local.
    static std::vector<std::string> log;
    log.clear();
    NztThunder* bolt = Bolt(ThunderStyleLine, {0, 0, 0}, {0, 0, 100});
    bolt->duration = bolt->remaining = 0.05f;
    bolt->endCallback = [](NztThunder* b) { log.push_back("end " + std::to_string(b->active)); };
    bolt->buildCallback = [](NztThunder*) { log.push_back("build"); };
    // Builds with 0.05, 0.03 and 0.01 s left, leaving -0.01.
    for (int frame = 0; frame < 3; ++frame) bolt->LateUpdate();
    EXPECT_EQ(log, (std::vector<std::string>{"build", "build", "build"}));
    // On the fourth frame the time has run out: the end callback runs with the bolt already
    // inactive, and no build takes place.
    bolt->LateUpdate();  // runs out: no build
    EXPECT_EQ(log, (std::vector<std::string>{"build", "build", "build", "end 0"}));
    ASSERT_EQ(ThunderCount, 1u);
    // The bolt is removed one frame later, on the LateUpdate that finds it inactive, and the end
    // callback does not run again.
    bolt->LateUpdate();
    EXPECT_EQ(ThunderCount, 0u);
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(Thunder, BothShapesFadeToBlackAtTheirEnds) {
    for (uint32_t style : {ThunderStyleLine, ThunderStyleRibbon}) {
        SCOPED_TRACE(style);
        NztThunder* bolt = Bolt(style, {10, 20, 30}, {-50, 80, 200}, 4.0f, 7.0f);
        bolt->colour[0] = 0.5f, bolt->colour[1] = 0.25f, bolt->colour[2] = 1.0f;
        bolt->BuildBolt();
        const uint32_t n = style == ThunderStyleLine ? 11 : 22;
        const uint32_t perPoint = style == ThunderStyleLine ? 1 : 2;
        for (uint32_t v = 0; v < n; ++v) {
            SCOPED_TRACE(v);
            const Vec3 c = bolt->colours[v];
            const uint32_t point = v / perPoint;
            // The first and last points, and both vertices of their pairs on the ribbon, are
            // black.
            if (point == 0 || point == 10) {
                EXPECT_EQ(c.x + c.y + c.z, 0.0f);
            } else if (style == ThunderStyleRibbon) {
                EXPECT_EQ(c.x, 0.5f);  // the bolt colour itself
                EXPECT_EQ(c.y, 0.25f);
                EXPECT_EQ(c.z, 1.0f);
            } else {
                // A random share of the bolt colour, the same for every channel.
                EXPECT_GE(c.z, 0.0f);
                EXPECT_LE(c.z, 1.0f);
                // The blue of the bolt colour is 1.0, so c.z is the random share itself, and the
                // red and green channels must be that share times 0.5 and 0.25.
                EXPECT_FLOAT_EQ(c.x, 0.5f * c.z);
                EXPECT_FLOAT_EQ(c.y, 0.25f * c.z);
            }
        }
    }
}

TEST_F(Thunder, StartAndEndTogetherKeepEveryPointNearTheStart) {
    for (uint32_t style : {ThunderStyleLine, ThunderStyleRibbon}) {
        SCOPED_TRACE(style);
        // Jitter 4 with a zero-length bolt: every point stays within 4 units of the start on each
        // axis, over 20 random builds.
        NztThunder* bolt = Bolt(style, {5, 6, 7}, {5, 6, 7}, 4.0f);
        for (int frame = 0; frame < 20; ++frame) {
            bolt->BuildBolt();
            for (uint32_t i = 0; i < 11; ++i) {
                const Vec3 c = Centre(*bolt, i);
                EXPECT_LE(std::fabs(c.x - 5.0f), 4.0f) << i;
                EXPECT_LE(std::fabs(c.y - 6.0f), 4.0f) << i;
                EXPECT_LE(std::fabs(c.z - 7.0f), 4.0f) << i;
            }
        }
    }
}

// Without jitter the bolt lies on the segment: the line steps forward by a point's share of the
// length or back a little, the ribbon always forward, each point a pair across the centre.
TEST_F(Thunder, PointsRunAlongTheBoltInEitherDirection) {
    struct Case {
        const char* name;
        Vec3 from, to;
    } cases[] = {
        {"along z", {0, 0, 0}, {0, 0, 110}},
        {"along x", {0, 5, 0}, {110, 5, 0}},
        {"upwards", {3, -20, 4}, {3, 90, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A unit vector along the bolt, since each case is 110 units long.
        const Vec3 axis = (c.to - c.from) * (1.0f / 110.0f);
        for (uint32_t style : {ThunderStyleLine, ThunderStyleRibbon}) {
            SCOPED_TRACE(style);
            NztThunder* bolt = Bolt(style, c.from, c.to);
            const int32_t angleBefore = bolt->ribbonAngle;
            bolt->BuildBolt();
            // The end points sit exactly on the segment's ends, even though the bolt was built
            // with no jitter.
            EXPECT_NEAR(Centre(*bolt, 0).x, c.from.x, 1e-4f);
            EXPECT_NEAR(Centre(*bolt, 10).z, c.to.z, 1e-4f);
            float previous = 0.0f;
            for (uint32_t i = 1; i < 10; ++i) {
                const Vec3 p = Centre(*bolt, i) - c.from;
                const float along = Dot(p, axis);
                const Vec3 off = p - axis * along;
                EXPECT_NEAR(std::sqrt(Dot(off, off)), 0.0f, 0.01f) << i;
                if (i == 1) {
                    // The step is the length divided by the 11 points, 110 / 11 = 10, so the first
                    // inner point lies 10 units along.
                    EXPECT_NEAR(along, 10.0f, 0.01f);
                } else if (style == ThunderStyleRibbon) {
                    EXPECT_NEAR(along - previous, 10.0f, 0.01f) << i;
                } else {
                    const float d = along - previous;
                    // The line either steps forward 10 or steps back 2, so its points may double
                    // back along the axis.
                    EXPECT_TRUE(std::fabs(d - 10.0f) < 0.01f || std::fabs(d + 2.0f) < 0.01f) << i << ": " << d;
                }
                previous = along;
            }
            if (style == ThunderStyleRibbon) {
                for (uint32_t i = 0; i < 11; ++i) {
                    const Vec3 across = bolt->points[2 * i] - bolt->points[2 * i + 1];
                    // Each ribbon pair lies 4 units apart, 2 on each side of the centre, and stays
                    // flat in z.
                    EXPECT_NEAR(std::sqrt(Dot(across, across)), 4.0f, 1e-4f) << i;  // twice the half-width
                    EXPECT_EQ(across.z, 0.0f) << i;  // turned about the world z axis
                }
                // The angle grows by 32 for each of the 11 points and is wrapped to 12 bits: a
                // start of 4000 ends at (4000 + 352) & 0xFFF = 256.
                EXPECT_EQ(bolt->ribbonAngle, (angleBefore + 11 * 32) & 0xFFF);
            }
        }
    }
}

TEST_F(Thunder, TheWaveLiftsInnerPointsByTheSineOfItsPhase) {
    for (uint32_t style : {ThunderStyleLine, ThunderStyleRibbon}) {
        SCOPED_TRACE(style);
        NztThunder* bolt = Bolt(style, {0, 0, 0}, {0, 0, 110}, 0.0f, 7.0f);
        bolt->wavePhase = 100;
        bolt->BuildBolt();
        for (uint32_t i = 1; i < 10; ++i)
            EXPECT_NEAR(Centre(*bolt, i).y, 7.0f * TableSin(100 + 372 * static_cast<int>(i - 1)), 1e-4f) << i;
        // The end points get no wave.
        EXPECT_EQ(Centre(*bolt, 0).y, 0.0f);
        EXPECT_EQ(Centre(*bolt, 10).y, 0.0f);
        // The phase keeps the last step it used: 100 + 9 × 372 = 3448, which is below 4096, so the
        // mask leaves it unchanged.
        EXPECT_EQ(bolt->wavePhase, (100 + 9 * 372) & 0xFFF);
    }
}

TEST_F(Thunder, OnlyTheRibbonScrollsItsTexture) {
    for (uint32_t style : {ThunderStyleLine, ThunderStyleRibbon}) {
        SCOPED_TRACE(style);
        NztThunder* bolt = Bolt(style, {0, 0, 0}, {0, 0, 100});
        const std::vector<float> before = bolt->texCoords;
        bolt->BuildBolt();
        bolt->BuildBolt();
        for (size_t k = 0; k < before.size(); ++k) {
            // The ribbon moves every u coordinate down by 0.1 on each build, so two builds give
            // 0.2. The v coordinates and all of the line's coordinates stay the same.
            const float shift = style == ThunderStyleRibbon && k % 2 == 0 ? 0.2f : 0.0f;
            EXPECT_NEAR(bolt->texCoords[k], before[k] - shift, 1e-6f) << k;
        }
    }
}

TEST_F(Thunder, EndsFollowTheirObjectsAndStayWhenTheObjectGoes) {
    NztBaseObject from, to;
    from.Position[0] = 100.0f;
    to.Position[2] = 250.0f;
    NztThunder* bolt = Bolt(ThunderStyleLine, {0, 0, 0}, {0, 0, 0});
    bolt->startObject = &from;
    bolt->endObject = &to;
    // The end point index names a point that the object does not have, so the bolt uses the
    // object's position.
    bolt->endPoint = 3;  // the object has no such point: its position
    bolt->BuildBolt();
    EXPECT_EQ(bolt->startPosition[0], 100.0f);
    EXPECT_EQ(bolt->endPosition[2], 250.0f);
    EXPECT_EQ(bolt->points[10].z, 250.0f);

    from.Position[0] = 40.0f;
    bolt->BuildBolt();
    // The start follows its object on each build, not only on the first.
    EXPECT_EQ(bolt->points[0].x, 40.0f);

    // Without an end object, the bolt keeps the end position from its last build.
    bolt->endObject = nullptr;  // what a released object leaves
    to.Position[2] = -1.0f;
    bolt->BuildBolt();
    EXPECT_EQ(bolt->points[10].z, 250.0f);
}

TEST_F(Thunder, ReleaseTakesItsEffectAndItsParticleSourceAlong) {
    static std::vector<uint32_t> removed;
    removed.clear();
    // Records the list index that removal asks the engine to remove, instead of removing anything.
    ObjectServices.removeSfxAt = [](uint32_t index) { removed.push_back(index); };
    NztSfx other, own;
    NztSfx* effects[2] = {&other, &own};
    // Lists of the test's own in place of the engine's until the end.
    const auto savedSfx = std::make_pair(SfxList, SfxCount);
    const auto savedDefs = std::make_pair(SfxDefList, SfxDefCount);
    SfxList = effects;
    SfxCount = 2;
    SfxDef def;
    SfxDef* defs[1] = {&def};
    SfxDefList = defs;
    SfxDefCount = 1;

    NztThunder* bolt = CreateThunder();
    bolt->effect = &own;
    def.vertexSource = bolt;
    RemoveThunderAt(0);
    // The bolt's effect is second in the list, so the index removed is 1; the other effect is left
    // in place.
    EXPECT_EQ(removed, std::vector<uint32_t>{1});
    // Removal clears any definition that still uses the bolt as its vertex source.
    EXPECT_EQ(def.vertexSource, nullptr);

    std::tie(SfxList, SfxCount) = savedSfx;
    std::tie(SfxDefList, SfxDefCount) = savedDefs;
}

// ---- drawn for real ------------------------------------------------------------------------

// A hidden 32 x 32 window looking down z at the square -16..16; bolts run across its middle.
class GlThunder : public Thunder {
protected:
    void SetUp() override {
        Thunder::SetUp();
        // Stops the test if no GL window can be opened; SDL then reports the reason.
        ASSERT_TRUE(OpenHiddenGlWindow("thunder test", 32, 32, &window_, &context_))
            << SDL_GetError();
        InitGlExtensions();
        InitRenderState();
        ClearTextureTable();
        glViewport(0, 0, 32, 32);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // A 32-unit square mapped to 32 pixels gives one pixel per unit, so world x 0.5 falls in
        // pixel column 16.
        glOrtho(-16, 16, -16, 16, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        SwitchVertexArray(true);
        SwitchTexCoordArray(true);
        SwitchDepthTest(false);
        SwitchBlend(true);
        // Opaque black, so any red read back later can only come from drawing.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        // Bolts and textures are freed while the GL context still exists, then the context is
        // closed.
        RemoveAllThunders();
        DeleteAllTextures();
        InitRenderState();
        BoundTextureId = 0;
        CloseHiddenGlWindow(&window_, &context_);
        Thunder::TearDown();
    }
    static int Red(int x, int y) {
        uint8_t rgba[4] = {};
        // Reads one pixel, counted from the bottom-left corner as GL does, and returns only its
        // red channel.
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return rgba[0];
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

TEST_F(GlThunder, BothShapesLightTheirPathAdditively) {
    std::vector<uint8_t> white(16 * 4, 255);
    // A 4 x 4 white texture, so the ribbon shows the full vertex colour where it is drawn.
    const uint32_t texture = UploadTexture(white.data(), 4, 4, 32, 0, 1, 1);
    for (uint32_t style : {ThunderStyleLine, ThunderStyleRibbon}) {
        SCOPED_TRACE(style);
        glClear(GL_COLOR_BUFFER_BIT);
        // The bolt runs from x −30 to 30, past both edges of the view, along y 0.5, which is row
        // 16 of the window.
        NztThunder* bolt = Bolt(style, {-30, 0.5f, 0}, {30, 0.5f, 0});
        bolt->texture = texture;
        // Adding the 32 step to 4064 gives 4096, which the 12-bit mask wraps to 0.
        bolt->ribbonAngle = 4096 - 32;  // the first pair stands upright, the rest lean a little
        // Texturing is turned on only for the ribbon; the line is drawn with vertex colour alone.
        SwitchTexture2D(style == ThunderStyleRibbon);
        bolt->BuildBolt();
        bolt->Render();
        // Drawing a bolt leaves the additive blend mode set, whatever mode was set before.
        EXPECT_EQ(RenderState.blendMode, 2u);
        // Across the middle the ribbon is white and the line a random share of white; far above
        // and below nothing was drawn.
        const int lit = style == ThunderStyleRibbon ? 200 : 0;
        EXPECT_GT(Red(16, 16), lit);
        EXPECT_GT(Red(8, 16), lit);
        // Rows 2 and 30 are about 14 units from the bolt, farther than the ribbon's half-width of
        // 2.
        EXPECT_EQ(Red(16, 2), 0);
        EXPECT_EQ(Red(16, 30), 0);
        if (style == ThunderStyleRibbon) {
            // Only the ribbon binds the bolt's texture.
            EXPECT_EQ(BoundTextureId, texture);
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
