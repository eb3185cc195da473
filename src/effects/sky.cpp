/*
 * Runs the sky from a time-of-day angle in degrees. Each UpdateSky call advances the angle and
 * rebuilds SunMatrix. From that matrix it places the sun, halo and moon meshes 16000 units out,
 * eases the sky light toward the sun or the moon, blends the sky colour from six keys into
 * SunColour, the fog and the clear colour, and raises day events at four angles. TestSunVisibility
 * projects the sun and samples one depth pixel to fade FlareIntensity; DrawSunHalo and
 * DrawLensFlares read that value and the SunScreenPosition it leaves. Environment zones form a
 * growable array whose values are averaged around the observer on each update, next to a random
 * wobble vector and an environment object whose record tables and texture ids are released on
 * destroy.
 */
#include "effects/sky.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/binio.h"
#include "core/frameclock.h"
#include "core/nztmath.h"
#include "core/paths.h"
#include "effects/meshdraw.h"
#include "effects/shading.h"
#include "model/mesh.h"
#include "objects/base3d.h"
#include "objects/charlinks.h"
#include "objects/events.h"
#include "objects/objtype.h"
#include "objects/posing.h"
#include "render/glext.h"
#include "render/projection.h"
#include "render/renderstate.h"
#include "render/texture.h"

namespace {

// Distance of sun, halo and moon from the origin. The second row of SunMatrix is a unit vector for
// any angle, tilt and roll, so SunPositionFromMatrix always lies exactly this far out.
constexpr float kOrbitRadius = 16000.0f;
constexpr float kDegreesToRadians = 0.017453292f;
// Turn of each cloud layer per RotateSkyObjects call, not scaled by frame time. The second layer
// turns five times as fast, so the two layers drift apart.
constexpr float kLayer1TurnDegrees = 0.01f;
constexpr float kLayer2TurnDegrees = 0.05f;
// Day event codes are this plus the index of the point in RaiseDayEvents, so 65°, 180°, 270° and
// 360° send 2, 3, 4 and 5.
constexpr uint32_t kEventDawn = 2;

// Posed vertices, normals and colours of one sky mesh: the sky meshes belong to no object, so
// they keep these buffers bound themselves.
struct SkyMeshBuffers {
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<float> colours;
};
// One buffer set per sky mesh. The two layers load the same file but need separate posed buffers,
// because each is turned by its own matrix.
SkyMeshBuffers LayerBuffers[2], SunBuffers, MoonBuffers, HaloBuffers;

// Position in RandomTable shared by the wobble and RandomInt; ResetSkyState sets it back to 0 so
// the sequence restarts.
uint32_t EnvironmentRandomIndex = 0;

float NextEnvironmentRandom() {
    const float r = RandomTable[EnvironmentRandomIndex & RandomTableMask];
    // Masked on both read and advance, so the index cycles through the table.
    EnvironmentRandomIndex = (EnvironmentRandomIndex + 1) & RandomTableMask;
    return r;
}

void BindSkyBuffers(NztMesh* mesh, SkyMeshBuffers& b) {
    // Sized for the larger of capacity and count so posing can write every vertex; colours start
    // white, four floats (rgba) per vertex.
    const size_t n = std::max<size_t>(mesh->VertexCapacity, mesh->VertexCount);
    b.vertices.assign(n, Vec3{0.0f, 0.0f, 0.0f});
    b.normals.assign(n, Vec3{0.0f, 0.0f, 0.0f});
    b.colours.assign(n * 4, 1.0f);
    // The mesh only borrows these pointers. Any later assign on b reallocates the vectors, so
    // rebinding has to go through this function.
    mesh->PosedVertices = b.vertices.data();
    mesh->PosedNormals = b.normals.data();
    mesh->VertexColours = b.colours.data();
}

void ReleaseSkyMesh(NztMesh*& mesh, SkyMeshBuffers& b) {
    if (mesh) {
        // The pointers are cleared before the mesh is released because the storage belongs to b,
        // which the reset below frees. mesh is nulled through the reference so the global passed
        // in does not dangle.
        mesh->PosedVertices = nullptr;
        mesh->PosedNormals = nullptr;
        mesh->VertexColours = nullptr;
        ReleaseMeshData(mesh);
        mesh = nullptr;
    }
    b = SkyMeshBuffers{};
}

void PoseSkyMesh(NztMesh* mesh) {
    // Accepts null so callers can pose all sky bodies in a loop whether or not each was loaded.
    if (mesh) TransformMeshStatic(mesh);
}

// A mesh of the library from "OBJECTS/SKY/<name>.QVo" (LOD 0), or an empty one; placed at
// position, visible and posed once. ok is cleared when a name was given but not loaded.
NztMesh* MakeSkyMesh(const char* name, const char* meshName, SkyMeshBuffers& b, const Vec3& position,
                     bool* ok) {
    NztMesh* mesh = CreateMeshData();
    bool loaded = false;
    if (name && name[0]) {
        char path[512];
        const int n = std::snprintf(path, sizeof path, "%s%s.QVo", "OBJECTS/SKY/", name);
        // Loading is tried only for a plain name whose path fits the buffer; a rejected or
        // truncated path counts as a failed load. Example: "Stars" gives "OBJECTS/SKY/Stars.QVo".
        if (IsPlainName(name) && n > 0 && static_cast<size_t>(n) < sizeof path)
            loaded = LoadMeshFile(path, mesh, 0, 0) != 0;
        else
            std::fprintf(stderr, "sky: \"%s\" is not a plain object name\n", name);
        // ok is only ever cleared, never set, so one flag can collect the results of several
        // calls, as LoadSkyObject does for both layers.
        if (!loaded) *ok = false;
    }
    // A failed or skipped load still leaves an empty mesh, whose zero VertexCount the draw paths
    // test before drawing.
    if (!loaded) CreateEmptyMesh(mesh);
    size_t i = 0;
    // Upper-cased copy cut to fit Name with room for the terminator. meshName must not be null
    // here, which is why callers pass "" for a null name.
    for (; meshName[i] && i + 1 < sizeof mesh->Name; ++i)
        mesh->Name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(meshName[i])));
    mesh->Name[i] = 0;
    // Bound after loading because the buffer size depends on the loaded vertex count.
    BindSkyBuffers(mesh, b);
    *mesh->Position = position;
    mesh->Visible = 1;
    // Posed once here so the mesh has posed vertices before the first update.
    PoseSkyMesh(mesh);
    return mesh;
}

Vec3 SunPositionFromMatrix() {
    // Example with SunTilt 45°, roll 0 and angle 0: SunMatrix[3..5] is (-0.7071, 0.7071, 0),
    // giving a sun at (11314, -11314, 0).
    return Vec3{-kOrbitRadius * SunMatrix[3], -kOrbitRadius * SunMatrix[4], -kOrbitRadius * SunMatrix[5]};
}

// Sun and halo at the sun position turned by SunMatrix; the moon opposite, turned half a turn
// about the matrix's first axis so that it faces the other way.
void PlaceSkyBodies() {
    const Vec3 sun = SunPositionFromMatrix();
    for (NztMesh* mesh : {SunMesh, SunHaloMesh}) {
        if (!mesh) continue;
        *mesh->Position = sun;
        std::copy(SunMatrix, SunMatrix + 9, mesh->Matrix);
    }
    if (MoonMesh) {
        *MoonMesh->Position = Vec3{-sun.x, -sun.y, -sun.z};
        for (int k = 0; k < 9; ++k) MoonMesh->Matrix[k] = k < 3 ? SunMatrix[k] : -SunMatrix[k];
    }
}

// The sky colour of the time of day is the sky light's colour: the fog takes it, and so does the
// scene's directional light (SunColour, the light of the sun by day and of the moon by night, and
// the ambient term), so that the world is lit as the day goes, bright at noon, reddened at sunset
// and dim and blue by night. The clear colour is a dark share of it.
void ApplySkyColors(float angle) {
    ComputeSkyColor(angle, SkyColor);
    std::copy(SkyColor, SkyColor + 3, SunColour);
    // Example: the default noon key (0.8, 0.8, 0.8) gives a clear colour of (0.14, 0.14, 0.4).
    SelectClearColor(SkyColor[0] * 0.175f, SkyColor[1] * 0.175f, SkyColor[2] * 0.5f, 1.0f);
    if (RenderState.fogOn && RenderState.fogFollowsSky) SetFogColorToSkyLight(1.0f);
}

void MoveSkyLight(float angle) {
    // Unit vector from the origin toward the sun, taken before it is flipped for the moon.
    const Vec3 sunDirection = NormalizeSkyMeshDirection();
    Vec3 position = SunPositionFromMatrix(), direction = sunDirection;
    // From 65° up to 270° the light follows the sun. Otherwise it sits at the moon, opposite the
    // sun, with the direction reversed as well.
    if (!(angle >= 65.0f && angle < 270.0f)) {
        position = Vec3{-position.x, -position.y, -position.z};
        direction = Vec3{-direction.x, -direction.y, -direction.z};
    }
    // Slower while the light crosses from the moon to the sun and back.
    const bool crossing = (angle >= 65.0f && angle < 90.0f) || (angle >= 270.0f && angle < 295.0f);
    const float k = crossing ? 0.025f : 0.05f;
    // Eases 5 % of the remaining gap per call (2.5 % while crossing), unscaled by frame time, so a
    // flip between moon and sun is spread over many calls. The direction is eased linearly and not
    // renormalised.
    SkyLight.position = SkyLight.position + (position - SkyLight.position) * k;
    SkyLight.direction = SkyLight.direction + (direction - SkyLight.direction) * k;
    // The shading loops read SunPosition and SunDirection, so the eased light, not the raw sun, is
    // what lights the meshes.
    SunPosition = SkyLight.position;
    SunDirection = SkyLight.direction;
}

float CircularDistance(float a, float b) {
    // Example: 359° and 2° give d = 357, and the shorter way round is 3.
    float d = std::fabs(a - b);
    d = std::fmod(d, 360.0f);
    return std::min(d, 360.0f - d);
}

void RaiseDayEvents(float step) {
    static constexpr float kPoints[4] = {65.0f, 180.0f, 270.0f, 360.0f};
    bool near = false;
    for (int i = 0; i < 4; ++i) {
        // A point counts when TimeOfDay lies within one step of it, so the call whose advance
        // crosses a point always lands within reach of it.
        if (CircularDistance(TimeOfDay, kPoints[i]) > step) continue;
        near = true;
        // A flag of 0 means this point's event was already sent. Sending disarms only this point
        // and re-arms the other three.
        if (!DayEventFlags[i]) continue;
        SkyServices.sendDayEvent(kEventDawn + static_cast<uint32_t>(i));
        for (int j = 0; j < 4; ++j) DayEventFlags[j] = j != i;
    }
    // Leaving every point's neighbourhood re-arms all four, so the next pass of a point sends its
    // event again.
    if (!near) std::fill(DayEventFlags, DayEventFlags + 4, 1u);
}

float WrapDegrees(float a) {
    // In-range values return untouched; otherwise -30 wraps to 330 and 725 to 5, for example.
    if (a >= 360.0f || a < 0.0f) {
        a = std::fmod(a, 360.0f);
        if (a < 0.0f) a += 360.0f;
    }
    return a;
}

}  // namespace

// ---- Globals ----------------------------------------------------------------------------------

NztMesh* SkyLayers[2] = {nullptr, nullptr};
NztMesh* SunMesh = nullptr;
NztMesh* MoonMesh = nullptr;
NztMesh* SunHaloMesh = nullptr;
uint32_t SkyEnabled = 1;

// Degrees. UpdateSky treats 90–270 as day, and ComputeSkyColor's keys sit at 0, 65, 90, 180, 270
// and 295.
float TimeOfDay = 1.5f;
// The angle actually drawn. It equals TimeOfDay unless catch-up easing is on and the two have
// drifted apart.
float ShownTimeOfDay = 1.5f;
// Sun tilt and roll in radians (π/4 and 0), read by SetSunDirection.
float SunTilt = 0.7853982f;
float SunRoll = 0.0f;
uint32_t TimeRunning = 1;
// Degrees per unit of frame factor. At factor 1 the 180° of day take 18000 updates and the 180° of
// night 9000.
float DaySpeed = 0.01f;
float NightSpeed = 0.02f;
// When non-zero, the share of the gap ShownTimeOfDay closes per unit of frame factor; 0 makes it
// follow TimeOfDay exactly.
float TimeCatchUp = 0.0f;
float SunMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
float SkyColor[3] = {0.0f, 0.0f, 0.0f};
// Colours at the key angles of ComputeSkyColor, in order; the last blends back into the first.
float SkyColorKeys[6][3] = {{0.2f, 0.2f, 0.45f}, {0.3f, 0.25f, 0.45f}, {0.7f, 0.6f, 0.5f},
                            {0.8f, 0.8f, 0.8f},  {0.6f, 0.3f, 0.025f}, {0.3f, 0.3f, 0.5f}};
SkyLightState SkyLight = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
// One armed flag per day event point, in the order RaiseDayEvents checks them.
uint32_t DayEventFlags[4] = {1, 1, 1, 1};

namespace {
void SendDayEventToGame(uint32_t code) { GameEventObject.SendEvent(code, 0, 0, 0); }
constexpr SkyHooks DefaultSkyHooks = {SendDayEventToGame};
}  // namespace

// Day events go through this table; ResetSkyHooks puts back the sender that passes them to
// GameEventObject.
SkyHooks SkyServices = DefaultSkyHooks;
void ResetSkyHooks() { SkyServices = DefaultSkyHooks; }

uint32_t LensFlareTextures[LensFlareCount] = {};
float LensFlareSizes[LensFlareCount] = {};
// Sun visibility from 0 to 1, raised and lowered by TestSunVisibility and read as brightness by
// the halo and the flares.
float FlareIntensity = 0.0f;
// Projected sun offset in pixels from the viewport centre.
float SunScreenPosition[2] = {0.0f, 0.0f};
uint32_t FlaresEnabled = 1;

int32_t EnvironmentZoneCount = 0;
// Heap array with room for EnvironmentZoneCapacity records, of which the first
// EnvironmentZoneCount are in use.
EnvironmentZone* EnvironmentZones = nullptr;
int32_t ZonesEnabled = 0;
// Mean value of the zones around the observer; ZoneValue eases toward it.
float ZoneTarget = 0.0f;
float ZoneValue = 0.0f;

int32_t WobbleEnabled = 0;
float WobbleTargetAmplitude = 1.0f;
float WobbleAmplitude = 0.0f;
float WobbleBase[3] = {0.0f, 0.0f, 0.0f};
int32_t WobbleAngle = 0;
// Turn by WobbleAngle about the vertical axis, rebuilt on each wobble update.
float WobbleRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Restores the start-up values of the sky globals. Sky meshes, zone records, lens flare textures
// and WobbleRotation are left as they are.
void ResetSkyState() {
    SkyEnabled = 1;
    TimeOfDay = ShownTimeOfDay = 1.5f;
    SunTilt = 0.7853982f;
    SunRoll = 0.0f;
    TimeRunning = 1;
    DaySpeed = 0.01f;
    NightSpeed = 0.02f;
    TimeCatchUp = 0.0f;
    std::copy(IdentityMatrix3, IdentityMatrix3 + 9, SunMatrix);
    std::fill(SkyColor, SkyColor + 3, 0.0f);
    static constexpr float kDefaultKeys[6][3] = {{0.2f, 0.2f, 0.45f}, {0.3f, 0.25f, 0.45f}, {0.7f, 0.6f, 0.5f},
                                                 {0.8f, 0.8f, 0.8f},  {0.6f, 0.3f, 0.025f}, {0.3f, 0.3f, 0.5f}};
    for (int k = 0; k < 6; ++k) std::copy(kDefaultKeys[k], kDefaultKeys[k] + 3, SkyColorKeys[k]);
    SkyLight = SkyLightState{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    std::fill(DayEventFlags, DayEventFlags + 4, 1u);
    FlareIntensity = 0.0f;
    SunScreenPosition[0] = SunScreenPosition[1] = 0.0f;
    FlaresEnabled = 1;
    ZonesEnabled = 0;
    ZoneTarget = ZoneValue = 0.0f;
    WobbleEnabled = 0;
    WobbleTargetAmplitude = 1.0f;
    WobbleAmplitude = 0.0f;
    std::fill(WobbleBase, WobbleBase + 3, 0.0f);
    WobbleAngle = 0;
    std::fill(WobbleVector, WobbleVector + 3, 0.0f);
    EnvironmentRandomIndex = 0;
}

// ---- Sky meshes -----------------------------------------------------------------------------

int LoadSkyObject(const char* name) {
    // Both layers are released first, so a failed load never leaves an old layer behind.
    ReleaseSkyMesh(SkyLayers[0], LayerBuffers[0]);
    ReleaseSkyMesh(SkyLayers[1], LayerBuffers[1]);
    bool ok = true;
    const char* meshName = name ? name : "";
    const Vec3 origin{0.0f, 0.0f, 0.0f};
    // Both layers share one ok flag, so 1 is returned only when both loaded or no name was given.
    SkyLayers[0] = MakeSkyMesh(name, meshName, LayerBuffers[0], origin, &ok);
    SkyLayers[1] = MakeSkyMesh(name, meshName, LayerBuffers[1], origin, &ok);
    return ok ? 1 : 0;
}

int LoadSunObject(const char* name) {
    ReleaseSkyMesh(SunMesh, SunBuffers);
    bool ok = true;
    SunMesh = MakeSkyMesh(name, name ? name : "", SunBuffers, SunPositionFromMatrix(), &ok);
    // The halo is made once and kept across sun reloads; its load result does not affect the
    // return value.
    if (!SunHaloMesh) {
        bool haloOk = true;
        // Sits at (0, -16000, 0) until PlaceSkyBodies moves it onto the sun.
        SunHaloMesh = MakeSkyMesh("SunHalo1001", "SunHalo1001", HaloBuffers, Vec3{0.0f, -kOrbitRadius, 0.0f},
                                  &haloOk);
    }
    return ok ? 1 : 0;
}

int LoadMoonObject(const char* name) {
    ReleaseSkyMesh(MoonMesh, MoonBuffers);
    bool ok = true;
    const Vec3 sun = SunPositionFromMatrix();
    // The moon starts opposite the sun, where PlaceSkyBodies keeps it.
    MoonMesh = MakeSkyMesh(name, name ? name : "", MoonBuffers, Vec3{-sun.x, -sun.y, -sun.z}, &ok);
    return ok ? 1 : 0;
}

// The halo is released too, so the next LoadSunObject makes a new one.
void FreeSkyObjects() {
    ReleaseSkyMesh(SkyLayers[0], LayerBuffers[0]);
    ReleaseSkyMesh(SkyLayers[1], LayerBuffers[1]);
    ReleaseSkyMesh(SunMesh, SunBuffers);
    ReleaseSkyMesh(MoonMesh, MoonBuffers);
    ReleaseSkyMesh(SunHaloMesh, HaloBuffers);
}

// ---- Time of day ----------------------------------------------------------------------------

void SetTimeOfDayAngle(float degrees) { TimeOfDay = degrees >= 360.0f ? std::fmod(degrees, 360.0f) : degrees; }

// Example: 6 hours give 90°, the start of the day half in UpdateSky.
void SetTimeOfDayHours(float hours) { SetTimeOfDayAngle(hours * 360.0f / 24.0f); }

void SetFogColorToSkyLight(float rate) {
    const float color[4] = {SkyColor[0], SkyColor[1], SkyColor[2], 1.0f};
    SetFogColorRgba(color, rate);
}

void ComputeSkyColor(float angle, float out[3]) {
    // The key angles; the colour at 360 repeats the one at 0.
    static constexpr float kKeyAngles[7] = {0.0f, 65.0f, 90.0f, 180.0f, 270.0f, 295.0f, 360.0f};
    const float a = WrapDegrees(angle);
    // k picks the key span holding a, from 0 to 5.
    int k = 0;
    while (k < 5 && a >= kKeyAngles[k + 1]) ++k;
    const float* from = SkyColorKeys[k];
    // (k+1) % 6 makes the 295–360 span blend from the last key back to the first.
    const float* to = SkyColorKeys[(k + 1) % 6];
    // Example with the default keys: 135° gives k = 2 and t = 0.5, halfway from (0.7, 0.6, 0.5) to
    // (0.8, 0.8, 0.8), so (0.75, 0.7, 0.65).
    const float t = (a - kKeyAngles[k]) / (kKeyAngles[k + 1] - kKeyAngles[k]);
    for (int c = 0; c < 3; ++c) out[c] = from[c] + (to[c] - from[c]) * t;
}

// Builds SunMatrix from the day angle a in radians, SunRoll and SunTilt. Every row stays unit
// length for any inputs, and row two, negated and scaled, is the sun position.
void SetSunDirection(float a) {
    const float c = std::cos(a), s = std::sin(a);
    const float c1 = std::cos(SunRoll), s1 = std::sin(SunRoll);
    const float c2 = std::cos(SunTilt), s2 = std::sin(SunTilt);
    SunMatrix[0] = s * s1 * s2 + c1 * c2;
    SunMatrix[1] = c * s2;
    SunMatrix[2] = s * c1 * s2 - s1 * c2;
    SunMatrix[3] = s * s1 * c2 - c1 * s2;
    SunMatrix[4] = c * c2;
    SunMatrix[5] = s * c1 * c2 + s1 * s2;
    SunMatrix[6] = c * s1;
    SunMatrix[7] = -s;
    SunMatrix[8] = c * c1;
}

Vec3 NormalizeSkyMeshDirection() {
    const Vec3 p = SunPositionFromMatrix();
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // A zero-length position is returned as it is rather than divided by zero.
    if (length == 0.0f) return p;
    return p * (1.0f / length);
}

// Post-multiplies Matrix by a turn of radians about the second axis, so turns accumulate across
// calls. Only Matrix changes; the mesh is posed afterwards to move its vertices.
void RotateMeshAboutAxis(NztMesh* mesh, float radians) {
    if (!mesh) return;
    const float c = std::cos(radians), s = std::sin(radians);
    const float r[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    float out[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i * 3 + j] = mesh->Matrix[i * 3] * r[j] + mesh->Matrix[i * 3 + 1] * r[3 + j] +
                             mesh->Matrix[i * 3 + 2] * r[6 + j];
    std::copy(out, out + 9, mesh->Matrix);
}

// Sets the sky straight to TimeOfDay. Unlike UpdateSky it neither advances time, eases the sky
// light nor raises day events.
void UpdateSkyColors() {
    SetSunDirection(TimeOfDay * kDegreesToRadians);
    PlaceSkyBodies();
    ApplySkyColors(TimeOfDay);
    for (NztMesh* mesh : {SunMesh, SunHaloMesh, MoonMesh}) PoseSkyMesh(mesh);
}

void UpdateSky() {
    UpdateFogTransitions();
    // Fog transitions still run while time is stopped; nothing after this line does.
    if (!TimeRunning) return;
    const float factor = FrameTiming.frameFactor;
    // Example at factor 1: at 120° the step is 0.01°, and at 300° NightSpeed gives 0.02°.
    const float step = ((TimeOfDay >= 90.0f && TimeOfDay <= 270.0f) ? DaySpeed : NightSpeed) * factor;
    float catchUp = 0.0f;
    // Catch-up applies only when the shown angle is more than ten steps away; otherwise
    // ShownTimeOfDay snaps to TimeOfDay.
    if (TimeCatchUp != 0.0f && std::fabs(TimeOfDay - ShownTimeOfDay) > 10.0f * step) catchUp = TimeCatchUp * factor;
    TimeOfDay += step;
    if (TimeOfDay >= 360.0f) TimeOfDay = std::fmod(TimeOfDay, 360.0f);
    ShownTimeOfDay = catchUp != 0.0f ? ShownTimeOfDay + (TimeOfDay - ShownTimeOfDay) * catchUp : TimeOfDay;

    SetSunDirection(ShownTimeOfDay * kDegreesToRadians);
    PlaceSkyBodies();
    MoveSkyLight(ShownTimeOfDay);
    ApplySkyColors(ShownTimeOfDay);
    // Day events follow TimeOfDay, while the sky is drawn from ShownTimeOfDay.
    RaiseDayEvents(step);
    for (NztMesh* mesh : {SunMesh, MoonMesh, SunHaloMesh}) PoseSkyMesh(mesh);
}

void RotateSkyObjects() {
    // A stopped sky holds both layers still.
    if (!SkyEnabled) return;
    RotateMeshAboutAxis(SkyLayers[0], kLayer1TurnDegrees * kDegreesToRadians);
    RotateMeshAboutAxis(SkyLayers[1], kLayer2TurnDegrees * kDegreesToRadians);
    PoseSkyMesh(SkyLayers[0]);
    PoseSkyMesh(SkyLayers[1]);
}

// ---- Sun visibility and lens flares ---------------------------------------------------------

void LoadLensFlares() {
    // Half widths in pixels of each flare quad, by texture index.
    static constexpr float kSizes[LensFlareCount] = {50, 30, 50, 150, 75, 90, 110, 250, 25, 12, 45, 125, 50, 25};
    for (int i = 0; i < LensFlareCount; ++i) {
        // Earlier textures are released, so reloading does not keep the previous ids.
        if (LensFlareTextures[i] != 0) ReleaseTexture(LensFlareTextures[i]);
        char path[64];
        // Names run MAPS/LensFlare00.Img upward, two digits per index.
        std::snprintf(path, sizeof path, "MAPS/LensFlare%02d.Img", i);
        LensFlareTextures[i] = LoadTexture(path, 1, 0);
        LensFlareSizes[i] = kSizes[i];
    }
}

void TestSunVisibility() {
    NztRenderState& rs = RenderState;
    const Vec3 sun = SunPositionFromMatrix();
    const float point[3] = {sun.x, sun.y, sun.z};
    float screen[3];
    ProjectToScreen(rs, point, screen);
    SunScreenPosition[0] = screen[0];
    SunScreenPosition[1] = screen[1];
    float depth = 0.0f;
    // The depth is read only when screen[2] exceeds 1 and the sun lies inside the viewport;
    // otherwise depth stays 0 and the flare fades.
    if (screen[2] > 1.0f && std::fabs(screen[0]) <= rs.halfViewportWidth &&
        std::fabs(screen[1]) <= rs.halfViewportHeight) {
        // GL counts rows from the bottom of the screen; the offset counts from the viewport centre
        // downwards.
        const float fx = rs.viewportX + rs.halfViewportWidth + screen[0];
        // Example: screenHeight 600, viewportY 0, half height 300 and an offset of -100 give row
        // 400 from the bottom.
        const float fy = static_cast<float>(rs.screenHeight) - (rs.viewportY + rs.halfViewportHeight + screen[1]);
        // Clamped so rounding at the edge never reads outside the window.
        const GLint x = std::clamp(static_cast<GLint>(fx), 0, std::max(0, rs.screenWidth - 1));
        const GLint y = std::clamp(static_cast<GLint>(fy), 0, std::max(0, rs.screenHeight - 1));
        GlCore.ReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    }
    // The sun counts as visible only where the depth buffer holds the far value 1.0. Fading in
    // takes 40 calls and fading out 100.
    if (depth == 1.0f)
        FlareIntensity = std::min(1.0f, FlareIntensity + 0.025f);
    else
        FlareIntensity = std::max(0.0f, FlareIntensity - 0.01f);

    // These draws come after the depth read, so the sun, moon and layers drawn here never hide the
    // sun from this call's test.
    for (NztMesh* mesh : {SunMesh, MoonMesh})
        if (mesh && mesh->VertexCount) DrawSkyMesh(mesh, 1.0f);
    if (SkyLayers[0] && SkyLayers[0]->VertexCount) DrawMeshVertexColored(SkyLayers[0]);
    if (SkyEnabled && SkyLayers[1] && SkyLayers[1]->VertexCount) DrawMeshVertexColored(SkyLayers[1]);
}

// Scales with distance from the viewport centre in half-viewport units: intensity 1 gives 1.25 at
// the centre, 0.625 halfway out and 0 at the edge.
float SunHaloLevel(float intensity, float screenX, float screenY) {
    const NztRenderState& rs = RenderState;
    const float nx = rs.halfViewportWidth > 0.0f ? screenX / rs.halfViewportWidth : 0.0f;
    const float ny = rs.halfViewportHeight > 0.0f ? screenY / rs.halfViewportHeight : 0.0f;
    const float d = std::sqrt(nx * nx + ny * ny);
    // Beyond the edge 1 - d turns negative; a negative grey would darken what lies behind.
    return std::max(0.0f, intensity * (1.0f - d) * 1.25f);
}

void DrawSunHalo() {
    // Nothing is drawn while the sun is fully hidden or no halo mesh exists.
    if (FlareIntensity == 0.0f || !SunHaloMesh || !SunHaloMesh->VertexCount) return;
    const float g = SunHaloLevel(FlareIntensity, SunScreenPosition[0], SunScreenPosition[1]);
    if (g <= 0.0f) return;
    SwitchBlend(true);
    SelectBlendMode(2);  // source alpha, one
    DrawSkyMesh(SunHaloMesh, g);
}

void LensFlareCentre(int i, float x, float y, float out[2]) {
    // From the sun through the centre, each flare 1/14 of twice the offset further on.
    const float t = 2.0f * static_cast<float>(i) / static_cast<float>(LensFlareCount);
    out[0] = x - x * t;
    out[1] = y - y * t;
}

void DrawLensFlares() {
    if (FlareIntensity == 0.0f || !FlaresEnabled) return;
    NztRenderState& rs = RenderState;
    const float g = FlareIntensity * 0.75f;
    SwitchBlend(true);
    SelectBlendMode(1);  // one, one minus source colour
    SwitchTexture2D(true);
    GlCore.PushMatrix();
    GlCore.LoadMatrixf(rs.baseViewMatrix);  // pixels from the centre, y down
    glColor4f(g, g, g, g);
    for (int i = LensFlareCount - 1; i >= 0; --i) {
        if (LensFlareTextures[i] == 0) continue;
        // BoundTextureId is kept in step with the binding, so redundant binds are skipped both
        // here and by code that reads it later.
        if (BoundTextureId != LensFlareTextures[i]) {
            glBindTexture(GL_TEXTURE_2D, LensFlareTextures[i]);
            BoundTextureId = LensFlareTextures[i];
        }
        float c[2];
        LensFlareCentre(i, SunScreenPosition[0], SunScreenPosition[1], c);
        // h is a half width, so a flare of size 50 covers 100 pixels square.
        const float h = LensFlareSizes[i];
        GlCore.Begin(GL_QUADS);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(c[0] - h, c[1] - h, 0.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(c[0] + h, c[1] - h, 0.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(c[0] + h, c[1] + h, 0.0f);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(c[0] - h, c[1] + h, 0.0f);
        glEnd();
    }
    glPopMatrix();
}

// ---- Environment zones ----------------------------------------------------------------------

namespace {
// Records EnvironmentZones has room for.
size_t EnvironmentZoneCapacity = 0;

void ResizeEnvironmentZones(size_t capacity) {
    // Copies the records in use into the fresh array. Callers only ever ask for more room, so no
    // record is cut.
    auto* grown = new EnvironmentZone[capacity];
    if (EnvironmentZoneCount > 0) std::copy(EnvironmentZones, EnvironmentZones + EnvironmentZoneCount, grown);
    delete[] EnvironmentZones;
    EnvironmentZones = grown;
    EnvironmentZoneCapacity = capacity;
}
}  // namespace

void ReserveEnvironmentZones(int32_t count) {
    if (count > 0 && static_cast<size_t>(count) > EnvironmentZoneCapacity)
        ResizeEnvironmentZones(static_cast<size_t>(count));
}

int32_t AddEnvironmentZone(const EnvironmentZone* zone) {
    const size_t count = static_cast<size_t>(EnvironmentZoneCount);
    // Example: the first add makes room for 16 records, and the seventeenth grows the array to 32.
    if (count == EnvironmentZoneCapacity) ResizeEnvironmentZones(std::max<size_t>(16, 2 * count));
    // A null zone adds a zeroed record; the new record's index is returned.
    if (zone)
        EnvironmentZones[count] = *zone;
    else
        std::memset(&EnvironmentZones[count], 0, sizeof(EnvironmentZone));
    return EnvironmentZoneCount++;
}

void CopyEnvironmentZone(int32_t index, EnvironmentZone* out) {
    // An out-of-range index or a null out leaves out untouched.
    if (out && index >= 0 && index < EnvironmentZoneCount) *out = EnvironmentZones[index];
}

void FreeEnvironmentZones() {
    delete[] EnvironmentZones;
    EnvironmentZones = nullptr;
    EnvironmentZoneCount = 0;
    EnvironmentZoneCapacity = 0;
}

void ReadEnvironmentZone(BinReader& in, EnvironmentZone* zone) {
    // Field order matches WriteEnvironmentZone and has to stay in step with EnvironmentZoneBytes,
    // which ReadEnvironmentZoneSection uses to check the count.
    zone->word0 = in.U32();
    for (float& p : zone->position) p = in.F32();
    zone->word16 = in.U32();
    zone->radiusSquared = in.F32();
    zone->value = in.F32();
    for (uint32_t& w : zone->words) w = in.U32();
}

void WriteEnvironmentZone(BinWriter& out, const EnvironmentZone& zone) {
    out.U32(zone.word0);
    for (float p : zone.position) out.F32(p);
    out.U32(zone.word16);
    out.F32(zone.radiusSquared);
    out.F32(zone.value);
    for (uint32_t w : zone.words) out.U32(w);
}

bool ReadEnvironmentZoneSection(BinReader& in, EnvironmentZoneSection* out, std::string* fault) {
    *out = EnvironmentZoneSection();
    out->present = in.I32();
    // A section marked absent stops after its first word, with the rest left at their defaults.
    if (in.Ok() && out->present == 0) return true;
    out->enabled = in.I32();
    const int32_t count = in.I32();
    if (!in.Ok()) {
        *fault = "the section ends early";
        return false;
    }
    // The count is checked against the bytes left before resizing, so a bad count fails with a
    // message rather than allocating records the data cannot fill.
    if (count < 0 || !in.Fits(static_cast<uint64_t>(count), EnvironmentZoneBytes)) {
        *fault = std::to_string(count) + " zones do not fit in the " + std::to_string(in.Remaining()) +
                 " bytes left";
        return false;
    }
    out->zones.resize(static_cast<size_t>(count));
    for (EnvironmentZone& zone : out->zones) ReadEnvironmentZone(in, &zone);
    return true;
}

void LoadEnvironmentZoneSection(const EnvironmentZoneSection& section) {
    FreeEnvironmentZones();
    // An absent section leaves no zones and ZonesEnabled as it was.
    if (section.present == 0) return;
    ZonesEnabled = section.enabled != 0 ? 1 : 0;
    // Reserved in one step, so the adds below do not grow the array repeatedly.
    ReserveEnvironmentZones(static_cast<int32_t>(std::min<size_t>(section.zones.size(), INT32_MAX)));
    for (const EnvironmentZone& zone : section.zones) AddEnvironmentZone(&zone);
}

void CaptureEnvironmentZoneSection(EnvironmentZoneSection* out) {
    out->present = 1;
    out->enabled = ZonesEnabled;
    out->zones.resize(static_cast<size_t>(std::max(EnvironmentZoneCount, 0)));
    for (int32_t i = 0; i < EnvironmentZoneCount; ++i)
        CopyEnvironmentZone(i, &out->zones[static_cast<size_t>(i)]);
}

void WriteEnvironmentZoneSection(BinWriter& out, const EnvironmentZoneSection& section) {
    // Always written as present, matching CaptureEnvironmentZoneSection.
    out.I32(1);
    out.I32(section.enabled);
    out.I32(static_cast<int32_t>(section.zones.size()));
    for (const EnvironmentZone& zone : section.zones) WriteEnvironmentZone(out, zone);
}

// ---- Environment value and wobble -----------------------------------------------------------

namespace {
// The turn of WobbleAngle about the vertical axis.
void BuildWobbleRotation() {
    // Same form as the turn in RotateMeshAboutAxis, but in table angle units.
    const float c = TableCos(WobbleAngle), s = TableSin(WobbleAngle);
    const float r[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    std::copy(r, r + 9, WobbleRotation);
}
}  // namespace

void ResetWobble() {
    // Amplitude and angle are left as they are; only the base vector and the rotation for the
    // current angle are set.
    WobbleBase[0] = 1.0f;
    WobbleBase[1] = 0.1f;
    WobbleBase[2] = 0.75f;
    BuildWobbleRotation();
}

void UpdateEnvironmentZones() {
    if (ZonesEnabled && EnvironmentZoneCount > 0) {
        // The observer is the camera's target, else the player character; with neither, ZoneTarget
        // keeps its value.
        const NztBase3D* observer = CameraControl.targetObject;
        if (!observer) observer = CharacterObject(PlayerEntity);
        if (observer) {
            float sum = 0.0f;
            int32_t inside = 0;
            for (int32_t i = EnvironmentZoneCount - 1; i >= 0; --i) {
                const EnvironmentZone& z = EnvironmentZones[i];
                const float dx = observer->Position[0] - z.position[0];
                const float dy = observer->Position[1] - z.position[1];
                const float dz = observer->Position[2] - z.position[2];
                // A zone holds the observer when the squared distance is strictly below
                // radiusSquared. Example: values 0.2 and 0.6 inside give a target of 0.4; with
                // none inside, the target keeps its last value.
                if (z.radiusSquared > dx * dx + dy * dy + dz * dz) {
                    sum += z.value;
                    ++inside;
                }
            }
            if (inside > 0) ZoneTarget = sum / static_cast<float>(inside);
        }
        // 1 % of the way a step of 1/50 s: counters that show the value may fire events on it.
        ZoneValue += (ZoneTarget - ZoneValue) * EaseShare(0.01f);
    }
    if (WobbleEnabled) {
        // Advances by a random amount each call and wraps with AngleUnitMask.
        WobbleAngle += RoundToInt(NextEnvironmentRandom() * 8.0);
        WobbleAngle &= AngleUnitMask;
        BuildWobbleRotation();
        const float c = WobbleRotation[0], s = WobbleRotation[6];
        // Eases 1 % per call toward the target, unscaled by frame time.
        WobbleAmplitude += (WobbleTargetAmplitude - WobbleAmplitude) * 0.01f;
        const float* b = WobbleBase;
        // The base vector turned about the vertical axis by WobbleAngle and scaled; the vertical
        // part is only scaled.
        WobbleVector[0] = WobbleAmplitude * (b[0] * c + b[2] * s);
        WobbleVector[1] = WobbleAmplitude * b[1];
        WobbleVector[2] = WobbleAmplitude * (-b[0] * s + b[2] * c);
    }
}

// ---- Small helpers --------------------------------------------------------------------------

void EnableAlphaTest() { SwitchAlphaTest(true); }
void DisableAlphaTest() { SwitchAlphaTest(false); }

// Truncates toward zero, so the range follows from RandomTable's values.
int32_t RandomInt(int32_t n) { return static_cast<int32_t>(NextEnvironmentRandom() * static_cast<float>(n)); }

// ---- The environment record -----------------------------------------------------------------

namespace {

// Bit pattern of 1.0f, so float fields stored as words can be set to 1.
constexpr uint32_t kOneBits = 0x3F800000u;  // 1.0f

// 144 words; the words that hold pointers in the stored layout are kept as real pointers beside
// them (this is a 64-bit build).
struct NztEnvironmentRecord {
    struct Entry {
        uint32_t words[2];
        void* buffer;
    };
    // Build sets words 0, 5–65 except 28–32, and 130–143; words 1–4, 28–32 and 66–129 keep what
    // they held.
    uint32_t words[144] = {};
    // Holds words[38] entries, each with a buffer released by std::free on Destroy.
    Entry* entries = nullptr;  // words[38] entries
    void* buffers[11] = {};    // the buffers of words 42-49, 52, 55 and 130

    void Build() {
        words[0] = 0;
        std::fill(words + 5, words + 9, 0u);
        words[9] = words[10] = kOneBits;
        std::fill(words + 11, words + 28, 0u);
        words[33] = words[34] = 0;
        words[35] = kOneBits;
        words[36] = 0;
        words[37] = 1;
        std::fill(words + 38, words + 66, 0u);
        std::fill(words + 130, words + 144, 0u);
        // Pointers are dropped without freeing, so Destroy has to come first when a record already
        // owns memory; NztEnvironment::Build does that.
        entries = nullptr;
        std::fill(buffers, buffers + 11, nullptr);
    }
    void Destroy() {
        if (entries) {
            for (uint32_t i = 0; i < words[38]; ++i) std::free(entries[i].buffer);
            std::free(entries);
            entries = nullptr;
        }
        // The count is cleared with the array, so a second Destroy frees nothing twice.
        words[38] = 0;
        for (void*& b : buffers) {
            std::free(b);
            b = nullptr;
        }
    }
};

struct NztEnvironment {
    float factors[2] = {1.0f, 1.0f};
    void* buffer = nullptr;
    uint32_t words[8] = {};
    float factor = 1.0f;
    uint32_t word = 0;
    // A slot whose first word is non-zero has its texture released on Destroy.
    uint32_t textureSlots[256][2] = {};  // texture id, word
    void* buffer2 = nullptr;
    uint32_t words2[6] = {};
    uint32_t textures[2] = {};
    NztEnvironmentRecord records[5][8];
    NztEnvironmentRecord lastRecord;

    void Build() {
        // Destroy runs first because the record Builds overwrite their pointers without freeing
        // them.
        Destroy();
        factors[0] = factors[1] = 1.0f;
        std::fill(words, words + 8, 0u);
        factor = 1.0f;
        std::fill(words2, words2 + 6, 0u);
        textures[0] = textures[1] = 0;
        for (auto& row : records)
            for (auto& r : row) r.Build();
        lastRecord.Build();
    }
    void Destroy() {
        // Only the ids are cleared; the second word of each slot is kept.
        for (auto& slot : textureSlots)
            if (slot[0] != 0) {
                ReleaseTexture(slot[0]);
                slot[0] = 0;
            }
        for (uint32_t& t : textures)
            if (t != 0) {
                ReleaseTexture(t);
                t = 0;
            }
        std::free(buffer);
        std::free(buffer2);
        buffer = buffer2 = nullptr;
        for (auto& row : records)
            for (auto& r : row) r.Destroy();
        lastRecord.Destroy();
    }
    // Also runs at program exit for the static Environment, releasing any textures still held.
    ~NztEnvironment() { Destroy(); }
};

NztEnvironment Environment;

}  // namespace

// Calling it again releases the previous contents first.
void ConstructEnvironment() { Environment.Build(); }

void DestroyEnvironment() { Environment.Destroy(); }
