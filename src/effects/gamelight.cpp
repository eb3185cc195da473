/*
 * Builds game lights from scene records and turns them back into records. CreateGameLight grows
 * the global list, makes a kind-1 render light through the light library and passes the record to
 * LoadMap, which sets ranges, colour and flare texture and switches the light on or off.
 * FillSceneRecord reads the same fields back for saving. InstallGameLightHooks must run at
 * start-up so event lookups and the camera's carried light reach this list. DeleteAllGameLights
 * unhooks the camera, removes each render light from the library and frees everything.
 */
#include "effects/gamelight.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/paths.h"
#include "effects/light.h"
#include "objects/eye.h"
#include "objects/objlookup.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "render/renderstate.h"
#include "render/texture.h"

// Grown by realloc one slot per created game light; slots become null only while
// DeleteAllGameLights runs.
NztGameLight** GameLightList = nullptr;
uint32_t GameLightCount = 0;

namespace {

// Copies text into a field of `bytes` bytes, cut to fit and NUL-terminated; the rest is left.
void CopyText(char* out, size_t bytes, const char* text, size_t textBytes) {
    // bytes must be at least 1; strnlen stops at textBytes, so an unterminated source is never
    // read past its field. A 300-character map name copied into the 256-byte record field gives n
    // = 255.
    const size_t n = std::min(strnlen(text, textBytes), bytes - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

// The light's view depth and camera distance, as objects work them out before drawing.
void MeasureFromCamera(NztLight& light) {
    const NztRenderState& rs = RenderState;
    light.viewDepth = (rs.cameraPosition[0] - light.Position[0]) * rs.viewAxis[0] +
                      (rs.cameraPosition[1] - light.Position[1]) * rs.viewAxis[1] +
                      (rs.cameraPosition[2] - light.Position[2]) * rs.viewAxis[2];
    const float dx = light.Position[0] - MainCamera.eye.x;
    const float dy = light.Position[1] - MainCamera.eye.y;
    const float dz = light.Position[2] - MainCamera.eye.z;
    // Kept squared to compare with range, which SetRange stores squared: SetRange(10) gives 100,
    // so a camera 8 away (64) is in range.
    light.cameraDistanceSq = dx * dx + dy * dy + dz * dz;
}

// Switches the light on and lets it join the near-light list when the camera is in range.
void SwitchOn(NztLight& light) {
    light.Active = 1;
    MeasureFromCamera(light);
    // Out of range the light stays on but is not added; it is never removed from the near-light
    // list here.
    if (light.range >= light.cameraDistanceSq) ActivateLight(&light);
}

uint32_t LoadLightMap(const char* mapName) {
    // An empty name means no light map: texture 0, with nothing logged.
    if (mapName[0] == 0) return 0;
    char path[600];
    // A refused name is logged, at most 64 characters of it, and gives texture 0.
    if (!IsPlainName(mapName) || !FormatPath(path, sizeof path, "MAPS/%s.Img", mapName)) {
        std::fprintf(stderr, "gamelight: light map name \"%.64s\" refused\n", mapName);
        return 0;
    }
    return LoadTexture(path, 1, 0);
}

}  // namespace

void InstallGameLightHooks() {
    // Kind 6 of the event records' lookups: the game-light list.
    EventKindList list;
    // The lambdas read the globals when called, so they see the list as it grows.
    list.count = [] { return static_cast<int32_t>(GameLightCount); };
    list.at = [](int32_t index) -> NztEventObject* { return GameLightList[index]; };
    list.name = [](const NztEventObject* object) -> const char* {
        // Any other kind of object has no name here.
        const auto* light = dynamic_cast<const NztGameLight*>(object);
        return light ? light->name : nullptr;
    };
    SetEventKindList(ObjectKindGameLight, list);
    UpdateCarriedLight = [](NztGameLight* light) { light->UpdateDistance(); };
}

// On a short read the whole record is zeroed, so no partly read fields come back.
bool ReadGameLightRecord(BinReader& in, GameLightRecord* record) {
    GameLightRecord r;
    in.Text(r.name);
    in.Text(r.mapName);
    for (float& v : r.position) v = in.F32();
    r.range = in.F32();
    r.innerRange = in.F32();
    r.outerRange = in.F32();
    r.targetDistance = in.F32();
    r.mapSize = in.F32();
    for (float& v : r.colour) v = in.F32();
    r.mapIntensity = in.F32();
    r.on = in.U32();
    *record = in.Ok() ? r : GameLightRecord{};
    return in.Ok();
}

void WriteGameLightRecord(BinWriter& out, const GameLightRecord& record) {
    // Each text is written with its field size; 64 + 256 text bytes plus thirteen 4-byte values
    // make the 372-byte record.
    out.Text(std::string_view(record.name, strnlen(record.name, sizeof record.name)), sizeof record.name);
    out.Text(std::string_view(record.mapName, strnlen(record.mapName, sizeof record.mapName)),
             sizeof record.mapName);
    for (float v : record.position) out.F32(v);
    out.F32(record.range);
    out.F32(record.innerRange);
    out.F32(record.outerRange);
    out.F32(record.targetDistance);
    out.F32(record.mapSize);
    for (float v : record.colour) out.F32(v);
    out.F32(record.mapIntensity);
    out.U32(record.on);
}

void NztGameLight::LoadMap(const GameLightRecord& record) {
    CopyText(name, sizeof name, record.name, sizeof record.name);
    // The object's map name field is 512 bytes, the record's 256.
    CopyText(mapName, sizeof mapName, record.mapName, sizeof record.mapName);
    std::copy(record.position, record.position + 3, Position);
    range = record.range;
    mapSize = record.mapSize;
    mapIntensity = record.mapIntensity;

    // The light can be null once the library has released it; the game light's own fields still
    // apply.
    if (light != nullptr) {
        // Each setter pushes the other to keep inner ≤ outer: inner 5, outer 3 first raises outer
        // to 5, then lowers inner to 3.
        light->SetInnerRange(record.innerRange);
        light->SetOuterRange(record.outerRange);
        light->TargetDistance = std::max(0.0f, record.targetDistance);  // NaN too becomes 0
        std::copy(Position, Position + 3, light->Position);
        // For spot kinds this recomputes TargetDistance from position and target, replacing the
        // record's value.
        if (light->LightKind >= LightKindFirstSpot) light->UpdateDirection();
        // The unsquared range is passed; SetRange squares it.
        light->SetRange(range);
        light->SetColor(record.colour[0], record.colour[1], record.colour[2]);
    }

    // Released even without a light, so a reapplied record never keeps the previous map.
    ReleaseTexture(mapTexture);
    mapTexture = LoadLightMap(mapName);

    if (light == nullptr) return;
    light->FlareTexture = mapTexture;
    light->FlareHalfSize = mapSize;
    light->FlareOpacity = mapIntensity;
    if (record.on != 0) {
        SwitchOn(*light);
    } else {
        light->Active = 0;
        DeactivateLight(light);
    }
}

void NztGameLight::FillSceneRecord(GameLightRecord* record) const {
    *record = GameLightRecord{};
    CopyText(record->name, sizeof record->name, name, sizeof name);
    // The field holds 255 characters; a longer name is cut rather than run into the next field.
    CopyText(record->mapName, sizeof record->mapName, mapName, sizeof mapName);
    std::copy(Position, Position + 3, record->position);
    record->range = range;
    record->mapSize = mapSize;
    record->mapIntensity = mapIntensity;
    // Without a light, ranges, colour and on stay zero.
    if (light == nullptr) return;
    record->innerRange = light->InnerRange;
    record->outerRange = light->OuterRange;
    record->targetDistance = light->TargetDistance;
    std::copy(light->Colour, light->Colour + 3, record->colour);
    record->on = light->Active;
}

void NztGameLight::UpdateDistance() {
    if (light != nullptr) SwitchOn(*light);
}

NztGameLight* CreateGameLight(const GameLightRecord& record) {
    auto** grown = static_cast<NztGameLight**>(
        std::realloc(GameLightList, sizeof(NztGameLight*) * (GameLightCount + 1)));
    // On failure the list and count are untouched and no light is made.
    if (grown == nullptr) return nullptr;
    GameLightList = grown;
    auto* gameLight = new NztGameLight();
    GameLightList[GameLightCount++] = gameLight;
    // The library owns the render light; the game light only points at it.
    gameLight->light = CreateLight(1);
    gameLight->LoadMap(record);
    return gameLight;
}

void DeleteAllGameLights() {
    // Walks backwards, emptying slots as it goes.
    for (uint32_t i = GameLightCount; i-- > 0;) {
        NztGameLight* gameLight = GameLightList[i];
        if (gameLight == nullptr) continue;
        // The camera lets go of a light it carries, or its next view update would reach a freed one.
        if (MainCamera.carriedLight == gameLight) MainCamera.carriedLight = nullptr;
        ReleaseTexture(gameLight->mapTexture);
        gameLight->mapTexture = 0;
        // A light already gone from the library has let go of its game light.
        for (uint32_t k = LightCount; gameLight->light != nullptr && k-- > 0;) {
            if (LightList[k] == gameLight->light) {
                // This calls NztLight::Release, which scans GameLightList and nulls this game
                // light's light pointer.
                DeleteLightAt(k);
                break;
            }
        }
        delete gameLight;
        GameLightList[i] = nullptr;  // the lights deleted next look through the list
    }
    // Reset so the next CreateGameLight starts a fresh list from realloc(nullptr).
    std::free(GameLightList);
    GameLightList = nullptr;
    GameLightCount = 0;
}
