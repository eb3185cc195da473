// The frame passes: the depth sort, the order of the update and render passes over the registries
// with recording objects and services, the camera-below-surface events and the picture overlay.
#include "world/framepass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "camera/camera.h"
#include "character/entity.h"
#include "core/nztmath.h"
#include "datakit/mesh.h"
#include "effects/dynobject.h"
#include "effects/light.h"
#include "effects/sfx.h"
#include "effects/sfxdef.h"
#include "effects/thunder.h"
#include "effects/trail.h"
#include "game/frame.h"
#include "model/mesh.h"
#include "net/netclient.h"
#include "objects/base3d.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "render/glrecorder.h"
#include "render/renderstate.h"
#include "render/texture.h"
#include "support/registry_fixture.h"

namespace {

using namespace registrytest;

// The registries as the frame passes find them.
class FramePasses : public Registries {};

// ---------------------------------------------------------------------------------------------
// Depth sort

TEST(ObjectDepthSort, SortsAscendingWhateverTheInput) {
    // The fixed seed 7 makes the 1000 random depths the same on every run, so a failing input can
    // be replayed exactly.
    std::mt19937 random(7);
    // The hand-picked inputs are empty, a single depth, two reversed, already sorted, reversed,
    // all equal, repeats mixed with negatives and zero, and alternating values. Together they
    // exercise the sort's range bounds and its handling of equal keys.
    std::vector<std::vector<float>> inputs = {
        {},
        {3},
        {2, 1},
        {1, 2, 3, 4, 5},
        {5, 4, 3, 2, 1},
        {4, 4, 4, 4},
        {1, -1, 0, 1, -1, 0},
        {0, 9, 0, 9, 0},
    };
    std::vector<float> big(1000);
    // random() % 200 gives 0 to 199, so after subtracting 100 the depths are whole numbers from
    // -100 to 99, and 1000 draws repeat many of them.
    for (float& f : big) f = static_cast<float>(random() % 200) - 100.0f;
    inputs.push_back(big);
    std::vector<float> sawtooth(301);
    // 301 values cycle through 0 to 6, which is exactly 43 cycles of 7, giving a repeating pattern
    // with many equal keys.
    for (size_t i = 0; i < sawtooth.size(); ++i) sawtooth[i] = static_cast<float>(i % 7);
    inputs.push_back(sawtooth);
    for (const auto& depths : inputs) {
        // The unique_ptrs own the objects while array holds only the raw pointers the sort
        // rearranges. The objects therefore outlive the sort and are freed at the end of each
        // input.
        std::vector<std::unique_ptr<NztBase3D>> objects;
        std::vector<NztBase3D*> array;
        for (float d : depths) {
            objects.push_back(std::make_unique<NztBase3D>());
            objects.back()->sortDepth = d;
            array.push_back(objects.back().get());
        }
        // The sort takes inclusive first and last indices, so 5 objects are sorted over 0..4. An
        // empty input would give a last index of -1, so the call is skipped instead.
        if (!array.empty()) SortObjectsByDepth(array.data(), 0, static_cast<int32_t>(array.size()) - 1);
        std::vector<float> sorted;
        for (auto* o : array) sorted.push_back(o->sortDepth);
        // Only depth values are compared against std::sort of the same input, so the test accepts
        // any order among objects of equal depth.
        std::vector<float> expected = depths;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        // Every object is still there once.
        std::vector<NztBase3D*> owners;
        for (auto& o : objects) owners.push_back(o.get());
        // Sorting both pointer lists by address and comparing them shows the sort only permuted
        // the pointers: none lost and none duplicated.
        std::sort(owners.begin(), owners.end());
        std::sort(array.begin(), array.end());
        EXPECT_EQ(array, owners);
    }
}

// ---------------------------------------------------------------------------------------------
// Update passes

TEST_F(FramePasses, UpdatePassesWalkTheListsLastToFirstInTheirOrder) {
    RecEntity e1("e1"), e2("e2"), remote("remote");
    RecScn s1("s1"), s2("s2");
    RecCollide c1("c1");
    RecDyn d1("d1");
    RecThunder t1("t1");
    RecTrail r1("r1");
    RecSfx x1("x1"), x2("x2");
    // e1 queues ActionB after ActionA, and the expected log runs actionB first, so the most
    // recently pushed action runs first.
    e1.Push(&RecEntity::ActionA);
    e1.Push(&RecEntity::ActionB);
    remote.Push(&RecEntity::ActionA);
    RemotePlayerRecord record{};
    // remote also has an action queued, but with a network record attached it is left out of the
    // select and action steps and only gets its update call.
    remote.networkRecord = &record;
    // Registration order is e1, remote, e2; the passes walk last to first, so e2 comes first.
    RegisterEntity(&e1);
    RegisterEntity(&remote);
    RegisterEntity(&e2);
    RegisterScnObject(&s1);
    RegisterScnObject(&s2);
    RegisterCollideObject(&c1);
    RegisterDynObject(&d1);
    RegisterThunder(&t1);
    RegisterTrail(&r1);
    RegisterSfx(&x1);
    RegisterSfx(&x2);
    // The owning lists that the late pass walks: definitions and lights.
    SfxDef def1, def2;
    // def1 has one user and worldSpace set and logs "def1.world"; def2 has two users and no
    // worldSpace and logs "local". Each definition appears once in the log whatever its userCount.
    def1.userCount = 1;
    def1.worldSpace = 1;
    def2.userCount = 2;
    SfxDef* defs[] = {&def1, &def2};
    SfxDefList = defs;
    SfxDefCount = 2;
    RecLight l1("l1"), l2("l2");
    NztLight* lights[] = {&l1, &l2};
    LightList = lights;
    LightCount = 2;

    UpdateObjects();
    // Entity selects and actions run first, then scene objects, then collide objects, then entity
    // updates, each group last to first. The dyn, thunder, trail and sfx objects take no part in
    // this pass.
    EXPECT_EQ(Log(), (std::vector<std::string>{"e2.select", "e1.select", "e1.actionB", "e1.actionA",
                                               "s2.update", "s1.update", "c1.update", "e2.update",
                                               "remote.update", "e1.update"}));
    // Log() accumulates across passes, so it is cleared to check the late pass on its own.
    Log().clear();
    LateUpdateObjects();
    // The late pass covers entities, scene objects, dyn, thunder, trail and sfx objects, then
    // definitions and lights, all last to first. The collide object gets no late call.
    EXPECT_EQ(Log(), (std::vector<std::string>{"e2.late", "remote.late", "e1.late", "s2.late", "s1.late",
                                               "d1.late", "t1.late", "r1.late", "x2.late", "x1.late",
                                               "def2.local", "def1.world", "l2.update", "l1.update"}));
}

TEST_F(FramePasses, PassesSurviveObjectsLeavingTheListsOnTheWay) {
    RecScn a("a"), b("b"), c("c"), d("d");
    for (RecScn* s : {&a, &b, &c, &d}) RegisterScnObject(s);
    // d takes itself and two others out during its update; the walk goes on with what is left.
    d.onSlot = [&](const std::string&) {
        UnregisterScnObject(&d);
        UnregisterScnObject(&c);
        UnregisterScnObject(&b);
    };
    UpdateObjects();
    EXPECT_EQ(Log(), (std::vector<std::string>{"d.update", "a.update"}));

    // A finished move that empties its own slot leaves nothing behind to call.
    Log().clear();
    RecEntity e("e");
    e.Push(&RecEntity::ActionA);
    // ActionDone, pushed last, runs first and drops out, while ActionA stays queued and runs again
    // on the second frame.
    e.Push(&RecEntity::ActionDone);
    RegisterEntity(&e);
    UpdateObjects();
    UpdateObjects();
    // a, still registered from above, updates between e's actions and e's update on both frames.
    EXPECT_EQ(Log(), (std::vector<std::string>{"e.select", "e.actionDone", "e.actionA", "a.update",
                                               "e.update", "e.select", "e.actionA", "a.update", "e.update"}));
}

// ---------------------------------------------------------------------------------------------
// Render pass

class RecordedRenderPass : public Registries {
protected:
    void SetUp() override {
        Registries::SetUp();
        // The session captures GL calls into glrec::Calls(). Each service below logs into the same
        // list, so its place between GL calls can be checked.
        session = std::make_unique<glrec::Session>();
        RenderState.depthTestOn = RenderState.depthWriteOn = 1;
        FramePassServices.testSunVisibility = [] { glrec::Calls().push_back("SunVisibility"); };
        FramePassServices.drawSunHalo = [] { glrec::Calls().push_back("SunHalo"); };
        FramePassServices.drawLensFlares = [] { glrec::Calls().push_back("LensFlares"); };
        FramePassServices.drawObjectBars = [] { glrec::Calls().push_back("ObjectBars"); };
        FramePassServices.popMatrix = [] { glrec::Calls().push_back("PopMatrix"); };
        FramePassServices.broadcastEvent = [](uint32_t code) {
            glrec::Calls().push_back("Broadcast " + std::to_string(code));
        };
        // The pass starts with no lights unless a case sets them.
        LightList = nullptr;
        LightCount = 0;
    }
    void TearDown() override {
        session.reset();
        Registries::TearDown();
    }
    std::unique_ptr<glrec::Session> session;
};

// The slots of the objects go to the same record as the GL calls.
template <typename Base>
class Drawn : public Base {
public:
    // The constructor sets sortDepth, so the object's place in the render order comes from this
    // depth alone.
    explicit Drawn(std::string n, float depth) : name(std::move(n)) { this->sortDepth = depth; }
    void RenderOpaque() override { glrec::Calls().push_back(name + ".opaque"); }
    void Render() override { glrec::Calls().push_back(name + ".render"); }
    std::string name;
};

TEST_F(RecordedRenderPass, TheRenderPassDrawsFarToNearBetweenItsStateChanges) {
    using glrec::Call;
    // The depths 5, 50 and 20 are registered as near, far, middle, so a correct far-to-near order
    // differs from the registration order.
    Drawn<NztScnObject> nearObject("near", 5.0f), farObject("far", 50.0f), middle("middle", 20.0f);
    // Both lights have depth 0. They are drawn from LightList last to first, l2 then l1, not by
    // depth.
    Drawn<NztLight> l1("l1", 0.0f), l2("l2", 0.0f);
    NztLight* lights[] = {&l1, &l2};
    struct Case {
        const char* what;
        bool objects;
        uint32_t fog;
        uint32_t baseViewPushed;
    };
    const Case cases[] = {
        {"objects with fog", true, 1, 0},
        {"no fog, a 2-D matrix already pushed", true, 0, 1},
        {"empty lists", false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The entry state is reset on each case because the previous RenderObjects call changed
        // it.
        RenderState.depthTestOn = RenderState.depthWriteOn = 1;
        RenderState.blendOn = RenderState.texture2DOn = RenderState.fogOn = 0;
        RenderState.texCoordArrayOn = RenderState.colorArrayOn = 0;
        RenderState.blendMode = 0;
        // With baseViewPushed set, the pass skips its own PushMatrix, LoadMatrixf and the matching
        // PopMatrix around the flares and bars.
        RenderState.baseViewPushed = c.baseViewPushed;
        // The stale id 77 checks that the pass clears BoundTextureId to 0.
        BoundTextureId = 77;
        SceneFogSwitch = c.fog;
        if (c.objects) {
            for (NztScnObject* o : {&nearObject, &farObject, &middle}) RegisterScnObject(o);
            LightList = lights;
            LightCount = 2;
        }
        glrec::Calls().clear();
        RenderObjects();

        // Texturing and both client arrays come on before anything is drawn, in every case.
        std::vector<std::string> expected = {Call("Enable", GL_TEXTURE_2D),
                                             Call("EnableClientState", GL_TEXTURE_COORD_ARRAY),
                                             Call("EnableClientState", GL_COLOR_ARRAY)};
        auto add = [&](std::initializer_list<std::string> calls) { expected.insert(expected.end(), calls); };
        // When fog is on, it wraps the opaque and the transparent object loops separately, but
        // never the lights.
        if (c.fog) add({Call("Enable", GL_FOG)});
        if (c.objects) add({"far.opaque", "middle.opaque", "near.opaque"});
        if (c.fog) add({Call("Disable", GL_FOG)});
        // Between the two object loops, blending goes on and depth writes go off before the sun
        // visibility test.
        add({Call("Enable", GL_BLEND), Call("DepthMask", 0), "SunVisibility"});
        if (c.fog) add({Call("Enable", GL_FOG)});
        if (c.objects) add({"far.render", "middle.render", "near.render"});
        if (c.fog) add({Call("Disable", GL_FOG)});
        // Additive blending is set and the colour array turned off before the lights are drawn.
        add({Call("BlendFunc", GL_SRC_ALPHA, GL_ONE), Call("DisableClientState", GL_COLOR_ARRAY)});
        if (c.objects) add({"l2.render", "l1.render"});
        // Depth testing goes off before the halo, flares and bars; the pass ends by restoring
        // depth test and writes and turning blend off.
        add({Call("Disable", GL_DEPTH_TEST), "SunHalo"});
        if (!c.baseViewPushed) add({Call("PushMatrix"), Call("LoadMatrixf", 1, 1, 0)});
        add({"LensFlares", "ObjectBars"});
        if (!c.baseViewPushed) add({"PopMatrix"});
        add({Call("Enable", GL_DEPTH_TEST), Call("DepthMask", 1), Call("Disable", GL_BLEND)});
        EXPECT_EQ(glrec::Calls(), expected);
        EXPECT_EQ(BoundTextureId, 0u);  // the next bind always goes out
        if (c.objects) {
            // The registry is left sorted ascending (5, 20, 50). The loops draw far first, so they
            // walk it last to first.
            EXPECT_EQ(Entries(ObjectRegistry), (std::vector<NztBase3D*>{&nearObject, &middle, &farObject}));
            for (NztScnObject* o : {&nearObject, &farObject, &middle}) UnregisterScnObject(o);
            LightList = nullptr;
            LightCount = 0;
        }
    }
}

TEST_F(RecordedRenderPass, TheCameraGoingUnderASurfaceAndUpAgainIsBroadcastOnce) {
    struct Frame {
        const char* what;
        int32_t found;
        float surface;
        float eye;
        std::vector<std::string> broadcasts;
        float depth;
    };
    // Under means the probe found a surface above the eye, and the depth is surface minus eye (50
    // - 10 = 40). At surface 10 with eye 10 the depth is 0, which counts as coming up. Broadcasts
    // go out only on a change, and losing the surface while under counts as coming up.
    const Frame frames[] = {
        {"dry", 0, 50.0f, 10.0f, {}, 0.0f},
        {"a surface below the eye", 1, 5.0f, 10.0f, {}, 0.0f},
        {"going under", 1, 50.0f, 10.0f, {"Broadcast 132"}, 40.0f},
        {"staying under", 1, 30.0f, 10.0f, {}, 20.0f},
        {"coming up", 1, 10.0f, 10.0f, {"Broadcast 133"}, 0.0f},
        {"under again", 1, 12.0f, 10.0f, {"Broadcast 132"}, 2.0f},
        {"the probe lost the surface", 0, 12.0f, 10.0f, {"Broadcast 133"}, 0.0f},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.what);
        MainCamera.belowSurface = f.found;
        MainCamera.surfaceHeight = f.surface;
        MainCamera.eye.y = f.eye;
        glrec::Calls().clear();
        RenderObjects();
        std::vector<std::string> broadcasts;
        for (const std::string& call : glrec::Calls()) {
            // rfind with position 0 tests only for the "Broadcast" prefix.
            if (call.rfind("Broadcast", 0) == 0) broadcasts.push_back(call);
        }
        EXPECT_EQ(broadcasts, f.broadcasts);
        EXPECT_FLOAT_EQ(CameraBelowSurfaceDepth, f.depth);
        // The test runs with the camera matrix loaded, after the bars.
        if (!f.broadcasts.empty()) {
            const auto& calls = glrec::Calls();
            const auto at = std::find(calls.begin(), calls.end(), f.broadcasts[0]);
            ASSERT_NE(at, calls.end());
            // The broadcast sits right after ObjectBars and before PopMatrix, in the span where
            // the pass's own matrix is loaded.
            EXPECT_EQ(*(at - 1), "ObjectBars");
            EXPECT_EQ(*(at + 1), "PopMatrix");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Picture overlay

ScreenImageParams Picture(uint32_t show, float fadeTime, uint32_t layer = 0) {
    // Fields not set here keep their defaults, so no picture name is given.
    ScreenImageParams p;
    p.show = show;
    p.fadeTime = fadeTime;
    p.layer = layer;
    return p;
}

TEST_F(RecordedRenderPass, TheOverlayFadesInHoldsAndFadesOut) {
    // Each DrawScreenImage call on the matching layer adds 0.25 to elapsed, so a fade of 0.5
    // reaches full strength in two frames.
    FrameTiming.frameTime = 0.25f;
    const ScreenImageParams show = Picture(1, 0.5f, 1);
    // A show takes effect at once, even with a fade time; the fade runs on elapsed.
    ShowScreenImage(&show);
    EXPECT_EQ(ScreenImage.state, ScreenImageShown);
    EXPECT_EQ(ScreenImage.layer, 1u);
    EXPECT_EQ(ScreenImage.params.texture, 0u);  // no picture named: a coloured quad

    DrawScreenImage(0);  // another layer: nothing, the fade stands still
    EXPECT_EQ(ScreenImage.params.elapsed, 0.0f);
    glrec::Calls().clear();
    // Elapsed goes from 0 to 0.25 on the first matching draw.
    DrawScreenImage(1);
    EXPECT_EQ(ScreenImage.params.elapsed, 0.25f);
    // Depth off, blending in the picture's mode (4), a plain quad, depth back on.
    EXPECT_EQ(glrec::Calls(),
              (std::vector<std::string>{glrec::Call("Disable", GL_DEPTH_TEST), glrec::Call("DepthMask", 0),
                                        glrec::Call("Enable", GL_BLEND),
                                        glrec::Call("BlendFunc", GL_ONE_MINUS_DST_COLOR, GL_DST_COLOR),
                                        glrec::Call("Begin", GL_QUADS), glrec::Call("Enable", GL_DEPTH_TEST),
                                        glrec::Call("DepthMask", 1)}));
    EXPECT_EQ(RenderState.primitiveKind, 0u);
    for (int i = 0; i < 3; ++i) DrawScreenImage(1);
    // Three more frames would reach 1.0, but elapsed is clamped at the fade time of 0.5.
    EXPECT_EQ(ScreenImage.params.elapsed, 0.5f);  // held at the fade time
    EXPECT_EQ(ScreenImage.state, ScreenImageShown);

    const ScreenImageParams hide = Picture(0, 0.5f, 1);
    ShowScreenImage(&hide);
    EXPECT_EQ(ScreenImage.state, ScreenImageFadingOut);
    // Hiding restarts elapsed at 0 for the fade-out.
    EXPECT_EQ(ScreenImage.params.elapsed, 0.0f);
    DrawScreenImage(1);
    EXPECT_EQ(ScreenImage.state, ScreenImageFadingOut);
    // The second frame brings elapsed to 0.5, the fade time, and the overlay turns off.
    DrawScreenImage(1);
    EXPECT_EQ(ScreenImage.state, ScreenImageOff);
}

TEST_F(RecordedRenderPass, HidingTheOverlayFadesOnlyWhenItWasShownWithAFadeTime) {
    struct Case {
        const char* what;
        float shownFade;  // < 0: nothing shown first
        bool nullBlock;
        float hideFade;
        uint32_t state;
    };
    const Case cases[] = {
        {"a hide with fade time 0 clears at once", 0.5f, false, 0.0f, ScreenImageOff},
        {"a hide with a fade time fades out", 0.5f, false, 1.0f, ScreenImageFadingOut},
        {"a hide while nothing shows", -1.0f, false, 1.0f, ScreenImageOff},
        {"a null block fades out a fading picture", 0.5f, true, 0.0f, ScreenImageFadingOut},
        {"a null block clears a picture without fade", 0.0f, true, 0.0f, ScreenImageOff},
        {"a null block while nothing shows", -1.0f, true, 0.0f, ScreenImageOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenImage = ScreenImageState{};
        // A negative shownFade skips the show. Otherwise elapsed is set mid-fade to 0.3, so the
        // test can see a fade-out restart it from 0.
        if (c.shownFade >= 0.0f) {
            const ScreenImageParams show = Picture(1, c.shownFade);
            ShowScreenImage(&show);
            ScreenImage.params.elapsed = 0.3f;
        }
        if (c.nullBlock) {
            // A null block fades out only when the shown picture had a fade time; otherwise it
            // clears at once.
            ShowScreenImage(nullptr);
        } else {
            const ScreenImageParams hide = Picture(0, c.hideFade);
            ShowScreenImage(&hide);
        }
        EXPECT_EQ(ScreenImage.state, c.state);
        if (c.state == ScreenImageFadingOut) {
            EXPECT_EQ(ScreenImage.params.elapsed, 0.0f);  // from full strength
        }
    }
}

TEST_F(RecordedRenderPass, APictureThatCannotBeLoadedLeavesAColouredQuad) {
    // A missing name, a name with a parent-directory step and a name with a folder separator all
    // still show, as an untextured quad.
    for (const char* name : {"NoSuchPicture", "../Escape", "A/B"}) {
        SCOPED_TRACE(name);
        ScreenImageParams p = Picture(1, 0.0f);
        // snprintf always writes the terminator within the field.
        std::snprintf(p.pictureName, sizeof p.pictureName, "%s", name);
        ShowScreenImage(&p);
        EXPECT_EQ(ScreenImage.state, ScreenImageShown);
        EXPECT_EQ(ScreenImage.params.texture, 0u);
    }
    // A name without its terminator is cut at the end of the field.
    ScreenImageParams p = Picture(1, 0.0f);
    // The whole field is filled with 'x', leaving no terminator.
    std::fill(std::begin(p.pictureName), std::end(p.pictureName), 'x');
    ShowScreenImage(&p);
    // The stored name keeps at most sizeof - 1 characters plus a terminator, so its length equals
    // the field size minus one.
    EXPECT_EQ(std::string(ScreenImage.params.pictureName).size(), sizeof p.pictureName - 1);
}

}  // namespace
