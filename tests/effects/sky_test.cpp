/*
 * Tests for the sky, day clock and environment effects. SetTimeOfDay* turns hours or angles into
 * degrees, and UpdateSkyColors blends colour keys into the sky, clear, fog and sun colours. Each
 * UpdateSky tick advances the clock, fires the dawn, noon, dusk and midnight events, and moves the
 * sky light and sun meshes. The flare code reads depth at the sun's pixel to raise or lower
 * FlareIntensity, environment zones average into a target that ZoneValue eases toward, and zone
 * sections are read, loaded, captured and written back. All of this shares globals, so the Sky
 * fixture saves FrameTiming and CameraControl, sends day events into a list, and resets every hook
 * and object in TearDown.
 */
#include "effects/sky.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/binio.h"
#include "core/nztmath.h"
#include "core/scratch.h"
#include "datakit/envzone.h"
#include "datakit/image.h"
#include "datakit/mesh.h"
#include "effects/shading.h"
#include "game/frame.h"
#include "model/mesh.h"
#include "objects/actiontable.h"
#include "objects/eventrecord.h"
#include "objects/events.h"
#include "objects/objtype.h"
#include "render/glext.h"
#include "render/glrecorder.h"
#include "render/projection.h"
#include "render/texture.h"
#include "support/gl_window.h"

namespace {

// A function-local static, so a lambda with no captures can append day-event codes to it.
std::vector<uint32_t>& SentEvents() {
    static std::vector<uint32_t> events;
    return events;
}

class Sky : public ::testing::Test {
protected:
    void SetUp() override {
        BuildSinCosTables();
        BuildRandomTable();
        savedTiming = FrameTiming;
        savedControl = CameraControl;
        // A frame factor of 1 makes each UpdateSky advance the clock by exactly one tick's speed.
        FrameTiming.frameFactor = 1.0f;
        ResetSkyState();
        SentEvents().clear();
        // Day events are recorded here instead of sent, so tests can compare the codes; 2 to 5
        // stand for dawn, noon, dusk and midnight.
        SkyServices.sendDayEvent = [](uint32_t code) { SentEvents().push_back(code); };
    }
    void TearDown() override {
        FreeSkyObjects();
        FreeEnvironmentZones();
        ResetSkyState();
        ResetSkyHooks();
        ResetShadingGlobals();
        FrameTiming = savedTiming;
        CameraControl = savedControl;
    }

    // The session lets tests list GL calls made through the recorder with glrec::Calls().
    glrec::Session gl;
    FrameTimingState savedTiming;
    CameraControlBlock savedControl;
};

// Checks as many components as want lists, and labels a failure with its index.
void ExpectNear3(const float* got, std::initializer_list<float> want, float tolerance = 1e-5f) {
    int i = 0;
    for (float w : want) EXPECT_NEAR(got[i++], w, tolerance) << "component " << i - 1;
}

// ---------------------------------------------------------------------------------------------
// Time of day and colours

TEST_F(Sky, TimeOfDayFromHoursAndAngles) {
    struct Case {
        bool hours;
        float given;
        float degrees;
    } cases[] = {{true, 6.0f, 90.0f}, {true, 24.0f, 0.0f}, {true, 30.0f, 90.0f}, {true, 0.0f, 0.0f},
                 {false, 359.5f, 359.5f}, {false, 360.0f, 0.0f}, {false, 725.0f, 5.0f}};
    // Hours are converted at 15 degrees an hour and wrapped: 6 h is 90°, 30 h is 450° and wraps to
    // 90°; angles also wrap, so 725° becomes 5°.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.given) + (c.hours ? " hours" : " degrees"));
        if (c.hours)
            SetTimeOfDayHours(c.given);
        else
            SetTimeOfDayAngle(c.given);
        EXPECT_NEAR(TimeOfDay, c.degrees, 1e-4f);
    }
}

TEST_F(Sky, ColourKeysAndTheStretchesBetweenThem) {
    struct Case {
        float angle;
        float r, g, b;
    } cases[] = {
        {0.0f, 0.2f, 0.2f, 0.45f},      {32.5f, 0.25f, 0.225f, 0.45f}, {65.0f, 0.3f, 0.25f, 0.45f},
        {77.5f, 0.5f, 0.425f, 0.475f},  {90.0f, 0.7f, 0.6f, 0.5f},     {135.0f, 0.75f, 0.7f, 0.65f},
        {180.0f, 0.8f, 0.8f, 0.8f},     {270.0f, 0.6f, 0.3f, 0.025f},  {282.5f, 0.45f, 0.3f, 0.2625f},
        {295.0f, 0.3f, 0.3f, 0.5f},     {327.5f, 0.25f, 0.25f, 0.475f}, {359.999f, 0.2f, 0.2f, 0.45f},
    };
    // The keys are at 0, 65, 90, 180, 270 and 295 degrees, and the blend between neighbours is
    // linear. 77.5 lies halfway between 65 and 90, so red is (0.3 + 0.7)/2 = 0.5; 327.5 lies
    // halfway from 295 back to the 0 key at 360, so blue is (0.5 + 0.45)/2 = 0.475.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        float rgb[3];
        ComputeSkyColor(c.angle, rgb);
        ExpectNear3(rgb, {c.r, c.g, c.b}, 1e-4f);
    }
}

TEST_F(Sky, NoonGivesGreySkyClearColourAndFogWhenTheFogFollowsTheSky) {
    for (uint32_t follows : {1u, 0u}) {
        SCOPED_TRACE(follows);
        RenderState.fogOn = 1;
        RenderState.fogFollowsSky = follows;
        const float explicitFog[4] = {0.1f, 0.2f, 0.3f, 1.0f};
        // The explicit fog colour is set first, so it shows through only when the fog does not
        // follow the sky.
        SetFogColorRgba(explicitFog, 1.0f);
        SetTimeOfDayAngle(180.0f);
        UpdateSkyColors();
        ExpectNear3(SkyColor, {0.8f, 0.8f, 0.8f});
        ExpectNear3(RenderState.clearColor, {0.14f, 0.14f, 0.4f});
        EXPECT_EQ(RenderState.clearColor[3], 1.0f);
        if (follows)
            ExpectNear3(RenderState.fogColor, {0.8f, 0.8f, 0.8f});
        else
            ExpectNear3(RenderState.fogColor, {0.1f, 0.2f, 0.3f});
        EXPECT_EQ(RenderState.fogColor[3], 1.0f);
    }
}

// The sky light's colour lights the world: the scene's directional light takes the sky colour of
// the time of day, whether the colours are set at once (level load, event actions) or the day runs
// on: bright at noon, red at sunset, dim and blue at midnight.
TEST_F(Sky, TheSceneLightTakesTheSkyLightColourOfTheTimeOfDay) {
    const struct {
        float angle;
        float r, g, b;
    } cases[] = {{0.0f, 0.2f, 0.2f, 0.45f}, {90.0f, 0.7f, 0.6f, 0.5f}, {180.0f, 0.8f, 0.8f, 0.8f}, {270.0f, 0.6f, 0.3f, 0.025f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        // SunColour is filled with 0.5 before each path, so the check proves the path wrote it.
        std::fill(SunColour, SunColour + 3, 0.5f);
        SetTimeOfDayAngle(c.angle);
        UpdateSkyColors();
        ExpectNear3(SunColour, {c.r, c.g, c.b});
        std::fill(SunColour, SunColour + 3, 0.5f);
        TimeRunning = 1;
        // Starting 0.001° before the key, one tick carries the time slightly past it, so the
        // tolerance is looser than for the direct update.
        TimeOfDay = ShownTimeOfDay = c.angle - 0.001f;
        UpdateSky();
        ExpectNear3(SunColour, {c.r, c.g, c.b}, 1e-3f);
    }
}

TEST_F(Sky, SunMatrixIsARotationWithTheSunHighAtNoonAndLowAtMidnight) {
    for (float tilt : {0.0f, 0.7853982f, 1.2f})
        for (float roll : {0.0f, 0.4f})
            for (float degrees : {0.0f, 47.0f, 180.0f, 300.0f}) {
                SCOPED_TRACE(std::to_string(tilt) + " " + std::to_string(roll) + " " + std::to_string(degrees));
                SunTilt = tilt;
                SunRoll = roll;
                SetSunDirection(degrees * 0.017453292f);
                const float* m = SunMatrix;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        // Dot product of rows i and j of the 3 × 3 matrix stored as nine floats;
                        // an orthonormal matrix gives 1 on the diagonal and 0 elsewhere.
                        const float dot = m[3 * i] * m[3 * j] + m[3 * i + 1] * m[3 * j + 1] + m[3 * i + 2] * m[3 * j + 2];
                        EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-5f) << i << "." << j;
                    }
            }
    SunTilt = 0.7853982f;
    SunRoll = 0.0f;
    // Loading with a null name still creates the sun, moon and halo meshes.
    LoadSunObject(nullptr);
    LoadMoonObject(nullptr);
    ASSERT_NE(SunMesh, nullptr);
    ASSERT_NE(MoonMesh, nullptr);
    ASSERT_NE(SunHaloMesh, nullptr);
    SetTimeOfDayAngle(180.0f);
    UpdateSkyColors();
    const Vec3 sun = *SunMesh->Position;
    // With a 45° tilt and no roll, the noon sun sits 16000 units from the origin at height
    // 16000·sin 45° ≈ 11313.7; the halo shares its height and the moon is opposite.
    EXPECT_NEAR(sun.y, 16000.0f * 0.70710678f, 0.05f);
    EXPECT_NEAR(std::sqrt(Dot(sun, sun)), 16000.0f, 0.05f);
    EXPECT_NEAR(SunHaloMesh->Position->y, sun.y, 1e-3f);
    EXPECT_NEAR(MoonMesh->Position->y, -sun.y, 1e-3f);
    const Vec3 d = NormalizeSkyMeshDirection();
    EXPECT_NEAR(d.y * 16000.0f, sun.y, 0.05f);
    SetTimeOfDayAngle(0.0f);
    UpdateSkyColors();
    EXPECT_NEAR(SunMesh->Position->y, -16000.0f * 0.70710678f, 0.05f);
}

// ---------------------------------------------------------------------------------------------
// The game tick

TEST_F(Sky, DayEventsFireOncePerPassageAndRearmAwayFromThePoints) {
    // Night speed below 90 and above 270 degrees, day speed between: 0.02 and 0.01 a tick.
    struct Step {
        float start;  // < 0: keep running from where the last step stopped
        int ticks;
        std::vector<uint32_t> events;
    } steps[] = {
        {64.99f, 1, {2}},    // at dawn
        {64.99f, 1, {}},     // at dawn again without leaving the points: spent
        {179.995f, 1, {3}},  // noon fires and rearms dawn
        {64.99f, 1, {2}},    // so dawn fires again
        {64.99f, 1, {}},
        {100.0f, 1, {}},     // away from every point: all rearmed
        {64.99f, 1, {2}},
        {64.9f, 20, {2}},    // passing dawn fires once on the way
        {269.995f, 1, {4}},  // dusk
        {359.99f, 1, {5}},   // midnight across the wrap
        {-1.0f, 30, {}},     // and not again just after it
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.start);
        // Worked: night runs at 0.02 a tick, so 64.99 becomes 65.01 and crosses dawn at 65; day
        // runs at 0.01, so 179.995 reaches 180.005 and crosses noon, and 359.99 + 0.02 wraps to
        // 0.01 and fires midnight.
        if (s.start >= 0.0f) TimeOfDay = ShownTimeOfDay = s.start;
        SentEvents().clear();
        for (int i = 0; i < s.ticks; ++i) UpdateSky();
        EXPECT_EQ(SentEvents(), s.events);
    }
    // The clock wraps below 360 instead of growing without end.
    EXPECT_LT(TimeOfDay, 360.0f);
}

// The day events reach the level's scripts: the game event object's records of dawn, noon, dusk
// and midnight run as the time of day passes each point.
TEST_F(Sky, DayEventsRunTheGameEventObjectsRecords) {
    // This undoes SetUp's recording hook, so day events go to GameEventObject instead of the list.
    ResetSkyHooks();
    static std::vector<int32_t> ran;
    ran.clear();
    constexpr int32_t kAction = ActionSetLight;
    // The handler registered for this action is saved and put back at the end, so other tests see
    // the original.
    const EventActionHandler saved = GetEventActionHandler(kAction);
    RegisterEventAction(kAction, [](EventRecord* r) { ran.push_back(r->Event); });
    // One record per day-event code, all using the same action; the handler logs each record's
    // event, so the test sees which record ran.
    for (int32_t code = 2; code <= 5; ++code) {
        EventRecord r = BlankEventRecord();
        r.Event = code;
        r.Action = kAction;
        r.CondIndex = -1;
        GameEventObject.AddEventRecord(&r);
    }
    const struct {
        float start;
        int32_t event;
    } points[] = {{64.99f, 2}, {179.995f, 3}, {269.995f, 4}, {359.99f, 5}};
    for (const auto& p : points) {
        TimeOfDay = ShownTimeOfDay = p.start;
        ran.clear();
        UpdateSky();
        EXPECT_EQ(ran, std::vector<int32_t>{p.event}) << "from " << p.start << " degrees";
    }
    GameEventObject.ClearEvents();
    RegisterEventAction(kAction, saved);
}

TEST_F(Sky, ShownTimeCatchesUpOnlyWhenFarBehind) {
    struct Case {
        float catchUp, time, shown, wantTime, wantShown;
        uint32_t running;
    } cases[] = {
        {0.0f, 100.0f, 50.0f, 100.01f, 100.01f, 1},
        {0.1f, 100.0f, 50.0f, 100.01f, 50.0f + 50.01f * 0.1f, 1},
        {0.1f, 100.0f, 100.05f, 100.01f, 100.01f, 1},  // within ten steps: the time is shown
        {0.1f, 100.0f, 50.0f, 100.0f, 50.0f, 0},       // the clock stands
        {0.0f, 359.995f, 359.995f, 0.015f, 0.015f, 1},
    };
    // Worked for the second case: the clock moves to 100.01, and the shown time, far behind,
    // closes a tenth of the gap: 50 + 50.01·0.1 = 55.001; with catch-up 0 it jumps straight to the
    // clock.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.catchUp) + " " + std::to_string(c.shown));
        TimeCatchUp = c.catchUp;
        TimeRunning = c.running;
        TimeOfDay = c.time;
        ShownTimeOfDay = c.shown;
        UpdateSky();
        EXPECT_NEAR(TimeOfDay, c.wantTime, 1e-3f);
        EXPECT_NEAR(ShownTimeOfDay, c.wantShown, 1e-3f);
    }
}

TEST_F(Sky, SkyLightMovesTowardTheSunByDayAndTheMoonByNight) {
    struct Case {
        float angle;
        float sign;  // +1 toward the sun, -1 toward the moon
        float rate;
    } cases[] = {{180.0f, 1.0f, 0.05f}, {70.0f, 1.0f, 0.025f}, {280.0f, -1.0f, 0.025f}, {10.0f, -1.0f, 0.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        SkyLight = SkyLightState{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        TimeOfDay = ShownTimeOfDay = c.angle;
        // Speeds of 0 keep the angle fixed, so the rate depends only on the case's time of day.
        DaySpeed = NightSpeed = 0.0f;
        UpdateSky();
        const Vec3 sunDirection = NormalizeSkyMeshDirection();
        const Vec3 sun = sunDirection * 16000.0f;
        // From zero, one tick leaves the light at rate × its target: 0.05 at noon and midnight,
        // 0.025 near dawn and dusk, with a negative sign toward the moon at night.
        const float k = c.sign * c.rate;
        EXPECT_NEAR(SkyLight.position.x, sun.x * k, 0.05f);
        EXPECT_NEAR(SkyLight.position.y, sun.y * k, 0.05f);
        EXPECT_NEAR(SkyLight.direction.y, sunDirection.y * k, 1e-5f);
        // SunPosition and SunDirection take the sky light's values after the tick.
        EXPECT_EQ(SunPosition.y, SkyLight.position.y);
        EXPECT_EQ(SunDirection.z, SkyLight.direction.z);
    }
}

TEST_F(Sky, LayersTurnAboutTheVerticalUnlessTheSkyIsOff) {
    // A null name still creates both layers.
    LoadSkyObject(nullptr);
    ASSERT_NE(SkyLayers[0], nullptr);
    RotateSkyObjects();
    const float a1 = 0.01f * 0.017453292f, a2 = 0.05f * 0.017453292f;
    // One turn rotates layer 0 by 0.01° and layer 1 by 0.05° about the vertical; cos at index 0
    // and −sin at index 2 show a turn about y, and the y row stays 1.
    EXPECT_NEAR(SkyLayers[0]->Matrix[0], std::cos(a1), 1e-7f);
    EXPECT_NEAR(SkyLayers[0]->Matrix[2], -std::sin(a1), 1e-7f);
    EXPECT_NEAR(SkyLayers[1]->Matrix[6], std::sin(a2), 1e-7f);
    EXPECT_EQ(SkyLayers[1]->Matrix[4], 1.0f);
    // With the sky switched off, RotateSkyObjects leaves every layer matrix unchanged.
    SkyEnabled = 0;
    const float before = SkyLayers[1]->Matrix[2];
    RotateSkyObjects();
    EXPECT_EQ(SkyLayers[1]->Matrix[2], before);

    // Turns compose: two small turns make one of their sum, on any starting matrix.
    NztMesh mesh;
    const float tilted[9] = {1, 0, 0, 0, 0.6f, 0.8f, 0, -0.8f, 0.6f};
    std::copy(tilted, tilted + 9, mesh.Matrix);
    RotateMeshAboutAxis(&mesh, 0.3f);
    RotateMeshAboutAxis(&mesh, 0.5f);
    NztMesh once;
    std::copy(tilted, tilted + 9, once.Matrix);
    RotateMeshAboutAxis(&once, 0.8f);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(mesh.Matrix[k], once.Matrix[k], 1e-6f) << k;
}

// ---------------------------------------------------------------------------------------------
// Sun visibility, halo and flares

float& DepthAnswer() {
    // A static, so the ReadPixels replacement with no captures can return the depth each case
    // chooses.
    static float depth = 1.0f;
    return depth;
}

TEST_F(Sky, FlareIntensityFollowsTheDepthAtTheSun) {
    GlCore.ReadPixels = [](GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, GLvoid* p) {
        glrec::Note("ReadPixels", x, y, w, h, f, t);
        *static_cast<float*>(p) = DepthAnswer();
    };
    // Camera at the origin looking down -z: a sun on row 1 = (0, 0, 1) lies at z = -16000, at the
    // centre of the 800 x 600 screen.
    struct Case {
        const char* what;
        float row1[3];
        float depth;
        float start, want;
        bool read;
    } cases[] = {
        {"clear sky", {0, 0, 1}, 1.0f, 0.5f, 0.525f, true},
        {"clear sky at the top", {0, 0, 1}, 1.0f, 0.99f, 1.0f, true},
        {"hidden", {0, 0, 1}, 0.5f, 0.5f, 0.49f, true},
        {"hidden at the bottom", {0, 0, 1}, 0.5f, 0.005f, 0.0f, true},
        {"behind the camera", {0, 0, -1}, 1.0f, 0.5f, 0.49f, false},
        {"beside the view", {-0.5f, 0.0f, 0.02f}, 1.0f, 0.5f, 0.49f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a freshly initialised render state and an empty call list.
        InitRenderState();
        glrec::Calls().clear();
        std::fill(SunMatrix, SunMatrix + 9, 0.0f);
        std::copy(c.row1, c.row1 + 3, SunMatrix + 3);
        DepthAnswer() = c.depth;
        FlareIntensity = c.start;
        // Depth 1 at the sun's centre pixel raises the intensity by 0.025, up to 1; anything
        // nearer, or a sun behind the camera or off the view, lowers it by 0.01, down to 0, and in
        // the last two cases no pixel is read.
        TestSunVisibility();
        EXPECT_NEAR(FlareIntensity, c.want, 1e-6f);
        if (c.read)
            EXPECT_EQ(glrec::Calls(), std::vector<std::string>{glrec::Call("ReadPixels", 400, 300, 1, 1,
                                                                           GL_DEPTH_COMPONENT, GL_FLOAT)});
        else
            EXPECT_TRUE(glrec::Calls().empty());
    }
}

TEST_F(Sky, HaloFadesToTheScreenEdgeAndFlaresLineUpThroughTheCentre) {
    struct Halo {
        float x, y, want;
    } halos[] = {{0, 0, 1.0f}, {200, 0, 0.5f}, {0, -150, 0.5f}, {400, 0, 0.0f}, {400, 300, 0.0f}};
    // The halo fades linearly from 1 at the centre to 0 at the edge: 200 of a 400 half-width gives
    // 0.5, as does 150 of a 300 half-height.
    for (const Halo& h : halos) EXPECT_NEAR(SunHaloLevel(0.8f, h.x, h.y), h.want, 1e-6f) << h.x << "," << h.y;

    struct Flare {
        int i;
        float x, y;
    } flares[] = {{0, 140, -70}, {7, 0, 0}, {13, -120, 60}, {1, 120, -60}};
    // Flare i sits at the sun's offset × (7 − i)/7, so flare 0 is on the sun, 7 is at the centre
    // and 13 is at −6/7 of the offset: (−120, 60).
    for (const Flare& f : flares) {
        float c[2];
        LensFlareCentre(f.i, 140.0f, -70.0f, c);
        EXPECT_NEAR(c[0], f.x, 1e-4f) << f.i;
        EXPECT_NEAR(c[1], f.y, 1e-4f) << f.i;
    }
}

// ---------------------------------------------------------------------------------------------
// Environment zones

EnvironmentZone Zone(float x, float y, float z, float radiusSquared, float value) {
    // Value-initialised, so every word the helper does not set is zero.
    EnvironmentZone zone{};
    zone.position[0] = x;
    zone.position[1] = y;
    zone.position[2] = z;
    zone.radiusSquared = radiusSquared;
    zone.value = value;
    return zone;
}

TEST_F(Sky, EnvironmentValueIsTheMeanOfTheZonesAroundTheObserver) {
    NztBase3D observer;
    // The observer at x = 10 is 100 squared units from the zone at the origin and from the one at
    // x = 20.
    observer.Position[0] = 10.0f;
    CameraControl.targetObject = &observer;
    struct Case {
        const char* what;
        std::vector<EnvironmentZone> zones;
        int32_t enabled;
        float previousTarget, wantTarget;
    } cases[] = {
        {"two around it", {Zone(0, 0, 0, 400, 2), Zone(20, 0, 0, 101, 4), Zone(500, 0, 0, 400, 9)}, 1, 0, 3},
        {"none around it keeps the target", {Zone(500, 0, 0, 400, 9)}, 1, 5, 5},
        {"on the boundary is outside", {Zone(0, 0, 0, 100, 7)}, 1, 5, 5},
        {"switched off", {Zone(0, 0, 0, 400, 2)}, 0, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreeEnvironmentZones();
        for (const EnvironmentZone& z : c.zones) AddEnvironmentZone(&z);
        ZonesEnabled = c.enabled;
        ZoneTarget = c.previousTarget;
        ZoneValue = 1.0f;
        // Zones hold the observer when its squared distance is below radiusSquared: 100 < 400 and
        // 100 < 101 give the mean (2 + 4)/2 = 3, and 100 < 100 fails. ZoneValue then eases 1%
        // toward the target: 1 + (3 − 1)·0.01 = 1.02.
        UpdateEnvironmentZones();
        EXPECT_FLOAT_EQ(ZoneTarget, c.wantTarget);
        EXPECT_FLOAT_EQ(ZoneValue, c.enabled ? 1.0f + (c.wantTarget - 1.0f) * 0.01f : 1.0f);
    }
}

TEST_F(Sky, ZonesAreAppendedAndCopiedOnlyWithinTheList) {
    // A null zone appends a zeroed record and returns its index, 0.
    EXPECT_EQ(AddEnvironmentZone(nullptr), 0);
    EnvironmentZone z = Zone(1, 2, 3, 4, 5);
    z.word0 = 7;
    z.word16 = 8;
    z.words[15] = 9;
    EXPECT_EQ(AddEnvironmentZone(&z), 1);
    ASSERT_EQ(EnvironmentZoneCount, 2);
    EnvironmentZone out;
    std::memset(&out, 0xAB, sizeof out);
    CopyEnvironmentZone(0, &out);
    EXPECT_EQ(out.value, 0.0f);
    EXPECT_EQ(out.words[15], 0u);
    CopyEnvironmentZone(1, &out);
    EXPECT_EQ(std::memcmp(&out, &z, sizeof z), 0);
    // Indices outside the list leave the destination byte for byte as it was.
    for (int32_t index : {-1, 2}) {
        EnvironmentZone untouched;
        std::memset(&untouched, 0xCD, sizeof untouched);
        EnvironmentZone copy = untouched;
        CopyEnvironmentZone(index, &copy);
        EXPECT_EQ(std::memcmp(&copy, &untouched, sizeof copy), 0) << index;
    }
    // A null destination must be accepted and the call must return.
    CopyEnvironmentZone(1, nullptr);
}

// Appending moves the list only when its room is full, and the room doubles then: a level's
// zones cost as many copies as zones, not their square. Every record survives the moves.
TEST_F(Sky, AppendedZonesMoveTheListRarelyAndKeepEveryRecord) {
    constexpr int32_t kZones = 5000;
    int moves = 0;
    for (int32_t i = 0; i < kZones; ++i) {
        const EnvironmentZone* before = EnvironmentZones;
        EnvironmentZone z = Zone(float(i), 0, 0, 1, float(i));
        z.words[15] = static_cast<uint32_t>(i);
        ASSERT_EQ(AddEnvironmentZone(&z), i);
        moves += EnvironmentZones != before;
    }
    // Doubling the room from a small start needs about 13 moves for 5000 appends (2^13 > 5000); 16
    // leaves slack, while growing by a fixed step would need far more.
    EXPECT_LE(moves, 16);
    ASSERT_EQ(EnvironmentZoneCount, kZones);
    for (int32_t i = 0; i < kZones; ++i) {
        ASSERT_EQ(EnvironmentZones[i].value, float(i));
        ASSERT_EQ(EnvironmentZones[i].words[15], static_cast<uint32_t>(i));
    }
    // Room reserved ahead takes the appends without a move.
    FreeEnvironmentZones();
    // Reserving 5000 ahead means none of the 5000 appends moves the list.
    ReserveEnvironmentZones(kZones);
    const EnvironmentZone* reserved = EnvironmentZones;
    for (int32_t i = 0; i < kZones; ++i) AddEnvironmentZone(nullptr);
    EXPECT_EQ(EnvironmentZones, reserved);
    EXPECT_EQ(EnvironmentZoneCount, kZones);
}

// A section read and loaded replaces the list, keeps every word of every record and comes back
// byte for byte, but for an enabled word other than 0 and 1, which loads and saves as 1.
TEST_F(Sky, ZoneSectionRoundTripsEveryWord) {
    datakit::EnvZoneSectionSpec spec;
    spec.enabled = 7;
    for (int i = 0; i < 3; ++i) {
        datakit::EnvZoneRecord r;
        r.word0 = 0x11111111u * static_cast<uint32_t>(i + 1);
        r.position = {float(i), -2.5f, 1e6f};
        r.word16 = 0xFFFFFFFFu - static_cast<uint32_t>(i);
        r.radiusSquared = 900.0f;
        r.value = 0.25f * float(i);
        for (int w = 0; w < 16; ++w) r.words[w] = static_cast<uint32_t>(w * 31 + i);
        spec.zones.push_back(r);
    }
    const std::vector<uint8_t> bytes = datakit::MakeEnvZoneSection(spec);
    // A zone already in the list shows that reading alone leaves the live list untouched and only
    // loading replaces it.
    AddEnvironmentZone(nullptr);  // the old list goes first
    BinReader in(bytes.data(), bytes.size());
    EnvironmentZoneSection section;
    std::string fault;
    ASSERT_TRUE(ReadEnvironmentZoneSection(in, &section, &fault)) << fault;
    EXPECT_EQ(in.Position(), bytes.size());
    EXPECT_EQ(EnvironmentZoneCount, 1) << "reading leaves the live list alone";
    LoadEnvironmentZoneSection(section);
    ASSERT_EQ(EnvironmentZoneCount, 3);
    EXPECT_EQ(ZonesEnabled, 1);
    EXPECT_EQ(EnvironmentZones[2].words[5], 5u * 31 + 2);
    EXPECT_EQ(EnvironmentZones[1].radiusSquared, 900.0f);
    EnvironmentZoneSection kept;
    CaptureEnvironmentZoneSection(&kept);
    std::vector<uint8_t> written;
    BinWriter out(written);
    WriteEnvironmentZoneSection(out, kept);
    // The enabled word of 7 was loaded as 1, so the expected bytes are rebuilt with 1.
    spec.enabled = 1;
    EXPECT_EQ(written, datakit::MakeEnvZoneSection(spec));

    // An absent section empties the list and leaves the switch as it was.
    datakit::EnvZoneSectionSpec absent;
    absent.present = 0;
    const std::vector<uint8_t> none = datakit::MakeEnvZoneSection(absent);
    BinReader noneIn(none.data(), none.size());
    ASSERT_TRUE(ReadEnvironmentZoneSection(noneIn, &section, &fault));
    // An absent section takes up only its 4-byte presence word.
    EXPECT_EQ(noneIn.Position(), 4u);
    LoadEnvironmentZoneSection(section);
    EXPECT_EQ(EnvironmentZoneCount, 0);
    EXPECT_EQ(ZonesEnabled, 1);
}

TEST_F(Sky, BrokenZoneSectionsAreRefusedWithTheirFault) {
    datakit::EnvZoneSectionSpec good;
    good.zones.resize(2);
    const std::vector<uint8_t> whole = datakit::MakeEnvZoneSection(good);
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        bool shortBytes;  // the bytes end early, rather than a count that lies
    };
    std::vector<Case> cases;
    // Cuts in the first 12 bytes make the reader itself run out, so Ok is false.
    for (size_t cut : {size_t{0}, size_t{2}, size_t{4}, size_t{8}, size_t{11}})
        cases.push_back({"cut at " + std::to_string(cut),
                         std::vector<uint8_t>(whole.begin(), whole.begin() + cut), true});
    // Later cuts, and counts larger than the records that follow, leave the reader Ok: the section
    // is refused by checking the declared count against the bytes left, before the records are
    // read.
    for (size_t cut : {size_t{12}, size_t{12 + 91}, whole.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut),
                         std::vector<uint8_t>(whole.begin(), whole.begin() + cut), false});
    for (int64_t count : {int64_t{0xFFFFFFFF}, int64_t{3}, int64_t{0x7FFFFFFF}, int64_t{0x80000000}}) {
        datakit::EnvZoneSectionSpec lie = good;
        lie.declaredCount = count;
        cases.push_back({"count " + std::to_string(count), datakit::MakeEnvZoneSection(lie), false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BinReader in(c.bytes.data(), c.bytes.size());
        EnvironmentZoneSection section;
        std::string fault;
        EXPECT_FALSE(ReadEnvironmentZoneSection(in, &section, &fault));
        EXPECT_EQ(in.Ok(), !c.shortBytes);
        EXPECT_FALSE(fault.empty());
        EXPECT_TRUE(section.zones.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Wobble

TEST_F(Sky, WobbleStaysStillUntilSwitchedOnThenTurnsTheBaseVector) {
    ResetWobble();
    // With wobble off, updates leave the vector at zero and the base at (1, 0.1, 0.75).
    for (int i = 0; i < 5; ++i) UpdateEnvironmentZones();
    ExpectNear3(WobbleVector, {0.0f, 0.0f, 0.0f}, 0.0f);
    ExpectNear3(WobbleBase, {1.0f, 0.1f, 0.75f}, 0.0f);

    WobbleEnabled = 1;
    float amplitude = 0.0f;
    int32_t angle = 0;
    for (int i = 0; i < 50; ++i) {
        UpdateEnvironmentZones();
        amplitude += (1.0f - amplitude) * 0.01f;
        // The model expects the i-th update to draw RandomTable[i], turning the angle by its value
        // × 8, rounded and masked to the angle range.
        angle = (angle + RoundToInt(RandomTable[i] * 8.0)) & AngleUnitMask;
        // The horizontal part keeps the base's length, turned; the vertical part is only scaled.
        const float horizontal = std::hypot(WobbleVector[0], WobbleVector[2]);
        // The horizontal length of the base (1, 0.75) is 1.25, and the amplitude eases 1% toward 1
        // each update.
        EXPECT_NEAR(horizontal, amplitude * 1.25f, 1e-5f) << i;
        EXPECT_NEAR(WobbleVector[1], amplitude * 0.1f, 1e-6f) << i;
    }
    EXPECT_EQ(WobbleAngle, angle);
    const float c = TableCos(angle), s = TableSin(angle);
    // The final vector is the base turned by the angle: x = a(c + 0.75s), z = a(−s + 0.75c).
    EXPECT_NEAR(WobbleVector[0], amplitude * (c + 0.75f * s), 1e-5f);
    EXPECT_NEAR(WobbleVector[2], amplitude * (-s + 0.75f * c), 1e-5f);
}

// ---------------------------------------------------------------------------------------------
// Loading the sky meshes

class SkyFiles : public Sky {
protected:
    // A data folder the tests write their mesh files into.
    DataFolderScope data;
};

TEST_F(SkyFiles, LayersLoadFromOneFileNamedInCapitals) {
    datakit::QvoMesh m;
    m.name = "Clouds1001";
    m.vertices = {{-10, 50, -10}, {10, 50, -10}, {0, 50, 10}};
    m.materials.resize(1);
    m.materials[0].indices = {0, 1, 2};
    data.WriteData("OBJECTS/SKY/Clouds1001.QVo", datakit::WriteQvo(m));

    // One file gives both layers as separate meshes, named in capitals and posed at the origin.
    EXPECT_EQ(LoadSkyObject("Clouds1001"), 1);
    for (NztMesh* layer : SkyLayers) {
        ASSERT_NE(layer, nullptr);
        EXPECT_STREQ(layer->Name, "CLOUDS1001");
        EXPECT_EQ(layer->Visible, 1u);
        ASSERT_EQ(layer->VertexCount, 3u);
        ASSERT_NE(layer->PosedVertices, nullptr);
        EXPECT_EQ(layer->PosedVertices[2].z, 10.0f);  // posed at the origin
    }
    EXPECT_NE(SkyLayers[0], SkyLayers[1]);

    struct Case {
        const char* name;
        int result;
        bool complains;
    } cases[] = {{"Missing1001", 0, false}, {"..\\Clouds1001", 0, true}, {nullptr, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "none");
        const uint32_t meshes = MeshCount;
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadSkyObject(c.name), c.result);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(!err.empty(), c.complains) << err;
        // The mesh count stays the same: the old layers are released as the empty one-vertex
        // layers take their place.
        EXPECT_EQ(MeshCount, meshes);  // the old layers were released
        ASSERT_NE(SkyLayers[0], nullptr);
        EXPECT_EQ(SkyLayers[0]->VertexCount, 1u);  // an empty level of detail
    }
}

TEST_F(SkyFiles, TheHaloComesWithTheFirstSunOnly) {
    LoadSunObject("Sun1001");
    ASSERT_NE(SunHaloMesh, nullptr);
    EXPECT_STREQ(SunHaloMesh->Name, "SUNHALO1001");
    EXPECT_EQ(SunHaloMesh->Position->y, -16000.0f);
    NztMesh* halo = SunHaloMesh;
    // A second load of the sun keeps the halo made by the first.
    LoadSunObject("Sun1001");
    EXPECT_EQ(SunHaloMesh, halo);
}

// ---------------------------------------------------------------------------------------------
// Flares drawn for real

// A hidden 256 x 256 window whose projection shows eye x, y one unit a pixel around the centre,
// so the flares land where the base-view matrix puts their screen offsets.
class GlSky : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenHiddenGlWindow("sky test", 256, 256, &window_, &context_))
            << SDL_GetError();
        InitGlExtensions();
        InitRenderState();
        ClearTextureTable();
        BoundTextureId = 0;
        ResetSkyState();
        glViewport(0, 0, 256, 256);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // 256 units across 256 pixels makes one unit a pixel, with the origin at the centre of the
        // window.
        glOrtho(-128, 128, -128, 128, 1, 4000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
    }
    void TearDown() override {
        // The flare ids are cleared before the textures are deleted, so no later test sees ids
        // that no longer exist.
        for (uint32_t& t : LensFlareTextures) t = 0;
        DeleteAllTextures();
        ResetSkyState();
        InitRenderState();
        BoundTextureId = 0;
        CloseHiddenGlWindow(&window_, &context_);
    }
    // Red of the pixel x, y from the centre, y downwards.
    static int Red(int x, int y) {
        uint8_t rgba[4] = {};
        // GL rows count upward from the bottom, so a y measured downward becomes 128 − y.
        glReadPixels(128 + x, 128 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return rgba[0];
    }

    DataFolderScope data;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

TEST_F(GlSky, FlaresLandOnTheLineThroughTheCentre) {
    // Only flare 9 (half-size 12) has a picture; the others are missing and skipped.
    data.WriteData("MAPS/LensFlare09.Img", datakit::MakeImg32(datakit::SolidRgba(4, 4, 255, 255, 255, 255)));
    testing::internal::CaptureStderr();
    LoadLensFlares();
    testing::internal::GetCapturedStderr();
    // Only flare 9 has a picture and loads a texture; the others stay 0 and are skipped when
    // drawing.
    for (int i = 0; i < LensFlareCount; ++i) EXPECT_EQ(LensFlareTextures[i] != 0, i == 9) << i;
    EXPECT_EQ(LensFlareSizes[9], 12.0f);
    EXPECT_EQ(LensFlareSizes[7], 250.0f);

    // Sun at (140, -70): flare 9 sits at -2/7 of it, (-40, 20).
    SunScreenPosition[0] = 140.0f;
    SunScreenPosition[1] = -70.0f;
    struct Case {
        const char* what;
        float intensity;
        uint32_t enabled;
        int red;  // at the flare; 0.75 grey of white
    } cases[] = {{"shown", 1.0f, 1, 191}, {"no intensity", 0.0f, 1, 0}, {"switched off", 1.0f, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glClear(GL_COLOR_BUFFER_BIT);
        FlareIntensity = c.intensity;
        FlaresEnabled = c.enabled;
        DrawLensFlares();
        // 191 is about 0.75 × 255; 16 pixels to the side lies beyond the half-size of 12, and the
        // centre stays black because flare 7 has no texture.
        EXPECT_NEAR(Red(-40, 20), c.red, 2);
        EXPECT_EQ(Red(-40 + 16, 20), 0);  // beyond the half-size
        EXPECT_EQ(Red(0, 0), 0);
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        // A stack depth of 1 afterwards shows that every matrix push while drawing was popped.
        EXPECT_EQ(depth, 1);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
