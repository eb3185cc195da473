/*
 * Loads a scene into the running world and captures the world back into a scene. ReadScene parses
 * a level from the packs, a plain file or an in-memory snapshot into a SceneData. LoadScene then
 * calls the optional callback and CommitScene, which resets the player, empties the world and
 * rebuilds it part by part in a fixed order. Saving runs the other way: SaveScene remaps object
 * links, CaptureScene fills a SceneData from the live globals, and WriteSceneData writes it to a
 * file or to a malloc'd block. That block starts with its 8-byte length, which ReadScene and
 * SceneSnapshotBytes read back.
 */
#include "scene/scene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/music.h"
#include "camera/camera.h"
#include "character/entity.h"
#include "core/binio.h"
#include "core/nztfile.h"
#include "core/pack.h"
#include "core/paths.h"
#include "effects/dynobject.h"
#include "effects/light.h"
#include "effects/rope.h"
#include "effects/sfx.h"
#include "effects/sfxdef.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/attach.h"
#include "objects/hover.h"
#include "objects/objtype.h"
#include "objects/posing.h"
#include "objects/registry.h"
#include "objects/triggers.h"
#include "render/projection.h"
#include "scene/sceneevents.h"
#include "ui/menu.h"
#include "ui/textbox.h"
#include "world/framepass.h"
#include "world/scnobject.h"

// Version of the last committed scene. CommitScene sets it before anything else is rebuilt; it
// starts at the current version before any load.
uint32_t SceneFileVersion = SceneVersionCurrent;

namespace {

// Sun tilt and roll are kept in radians and stored in degrees; this pair converts them both ways,
// so 90 stored gives 1.5707964 and back.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
// Time-of-day speeds are kept per 1/50 s tick and stored per second of 60 ticks.
constexpr float kSpeedToFile = 60.0f;
// Inverse of kSpeedToFile: a stored speed of 120 becomes 2 per tick on load, and 2 per tick is
// saved as 120.
constexpr float kSpeedFromFile = 0.016666668f;
// A snapshot block begins with its length (u64, host order: it never leaves the process).
constexpr size_t kSnapshotHeaderBytes = 8;

// Truncates to 255 characters plus the terminator; a null text stores an empty string.
void SetName(char (&field)[256], const char* text) { std::snprintf(field, sizeof field, "%s", text ? text : ""); }

// ---- Loading ---------------------------------------------------------------------------------

void ApplyPlacement(NztBaseObject* object, const ScenePlacement& p) {
    // Rotation is left to the callers, which use different setters for scene objects and
    // characters; the active and visible flags are left to FinishActive.
    object->SetPosition(p.position);
    object->SetRange(p.range);
    object->SetSize(p.size);
    // Nonzero file flags are stored as 1, so any nonzero value reads back as 1 on the next save.
    object->word0 = p.flagA != 0;
    object->word1 = p.flagB != 0;
    object->word2 = p.flagC != 0;
    object->followDisplacement = static_cast<int32_t>(p.objectWord);
}

// The list is created only when there is at least one property, so an object with none keeps a
// null list and saves as an empty vector.
void ApplyProperties(NztBaseObject* object, const std::vector<UserProperty>& properties) {
    for (const UserProperty& u : properties) {
        if (object->userProperties == nullptr) object->userProperties = new UserPropertyList;
        AddUserProperty(object->userProperties, &u);
    }
}

// Only takes an inactive object out of the world; it never puts an active one back in. Visibility
// is set either way.
void FinishActive(NztBaseObject* object, const ScenePlacement& p) {
    if (p.active == 0) TakeObjectOutOfWorld(object);
    object->shown = p.visible != 0;
}

// Objects with no mesh are skipped entirely. Collision is rebuilt only when the object has it
// switched on, after the static transform has been refreshed.
void RebuildStatic(NztBaseObject* object) {
    if (object->mesh == nullptr) return;
    object->BindRenderData();
    TransformMeshStatic(object->mesh);
    auto* collide = static_cast<NztCollideObject*>(object);
    if (collide->hasCollision != 0) collide->UpdateCollision();
}

uint32_t ClampedAnimCount(uint32_t count) { return std::min(count, SceneAnimSlotLimit); }

// The type index comes from an already loaded object of the same model and number when it has a
// mesh; otherwise it is looked up by name. An unloadable type is skipped, but ids still follow
// file order because the index is passed in.
void CommitScnObject(const SceneScnObject& o, int32_t index) {
    const NztScnObject* live = FindScnObjectByModel(o.model, o.number);
    const uint32_t typeIndex =
        live != nullptr && live->mesh != nullptr ? live->mesh->TypeIndex : GetObjectTypeIndex(o.model, o.number);
    NztScnObject* object = LoadScnObjectType(typeIndex, o.number);
    if (object == nullptr) return;
    object->id = index;
    ApplyPlacement(object, o.place);
    object->CopyTransform(o.place.rotation);
    object->depthBias = o.params[0];
    object->swayStrength = o.params[1];
    object->meshFloat = o.params[2];
    object->SetGroundQuad(o.params[3]);
    // The wave is the mesh's: every object of the type waves with the spread set last.
    SetMeshWave(o.wave, object->mesh);
    // A pending rotation is only marked for later; otherwise a rotation already dirty on the
    // loaded object is refreshed at once.
    if (o.rotationPending != 0) object->rotationDirty = 1;
    else if (object->rotationDirty != 0) object->RefreshRotation();
    object->poseState = 2;  // dropped, not carried
    ApplyProperties(object, o.properties);
    GiveSceneEvents(object, o.events, ObjectKindScn);
    const uint32_t count = ClampedAnimCount(o.anim.count);
    // Animation is restored only when the record says animated, the clamped count is nonzero and a
    // mesh exists.
    if (o.anim.animated != 0 && count != 0 && object->mesh != nullptr) {
        object->ResizeAnimSlots(count);  // the mesh's table, which the object then takes
        // Each slot takes the file stored under its name.
        if (o.anim.slot1 >= 0 && static_cast<uint32_t>(o.anim.slot1) < count)
            LoadObjectAnim(static_cast<uint32_t>(o.anim.slot1), typeIndex, o.anim.name1);
        // Each stored slot is loaded only when it falls within the clamped count.
        if (o.anim.slot2 >= 0 && static_cast<uint32_t>(o.anim.slot2) < count)
            LoadObjectAnim(static_cast<uint32_t>(o.anim.slot2), typeIndex, o.anim.name2);
        // The stored slots and frame are passed on as they are, after the loads above.
        object->SetAnimIndex(static_cast<uint32_t>(o.anim.slot1), 1, static_cast<uint32_t>(o.anim.slot2),
                             static_cast<int32_t>(o.anim.frame));
    }
    RebuildStatic(object);
    FinishActive(object, o.place);
}

// Characters get ids from 1 upward, because the player holds 0. Their animations are found by name
// after the set-name prefix is removed, rather than by loading files.
void CommitCharacter(const SceneCharacter& c, int32_t index, uint32_t version) {
    const char* name = c.type;
    // Old files named character types with a leading separator.
    if (version <= 10248 && (name[0] == '/' || name[0] == '\\')) ++name;
    const NztEntity* live = FindEntityType(name, c.number);
    const uint32_t typeIndex =
        live != nullptr && live->mesh != nullptr ? live->mesh->TypeIndex : GetObjectTypeIndex(name, c.number);
    NztEntity* entity = LoadEntityType(typeIndex, name, c.number);
    if (entity == nullptr) return;
    entity->id = index + 1;  // the player keeps 0
    ApplyPlacement(entity, c.place);
    entity->SetRotation(c.place.rotation);
    ApplyProperties(entity, c.properties);
    GiveSceneEvents(entity, c.events, ObjectKindEntity);
    ApplySceneCharacterRecord(entity, c.record.data());
    const uint32_t count = ClampedAnimCount(c.anim.count);
    if (c.anim.animated != 0 && count != 0 && entity->mesh != nullptr) {
        entity->ResizeAnimSlots(count);
        // A first slot of -1 means no animation was running, so none is set.
        if (c.anim.slot1 != -1) {
            const size_t skip = entity->mesh->AnimSetNameLength;
            // An old name shorter than the set name it should start with is looked up empty.
            auto tail = [skip](const char* stored) { return stored + std::min(skip, std::strlen(stored)); };
            NztAnim* first = entity->GetAnimByName(tail(c.anim.name1));
            NztAnim* second = c.anim.slot2 != -1 ? entity->GetAnimByName(tail(c.anim.name2)) : nullptr;
            entity->SetAnim(first, 1, second, static_cast<int32_t>(c.anim.frame));
        }
    }
    // The speed factor and record lists are applied before the state is pushed to the model, so
    // the static rebuild sees them.
    ApplySceneSpeedFactor(entity, c.speedFactor);
    ApplySceneRecordLists(entity, c.lists);
    entity->PushStateToModel();
    RebuildStatic(entity);
    FinishActive(entity, c.place);
}

// Prepares the player, which survives the world clear, for a new scene: it is detached, unridden
// and stripped of properties, and its rotations are reset to identity.
void ResetPlayerForLoad() {
    NztEntity* player = PlayerEntity;
    if (player == nullptr) return;
    player->Detach();
    player->riddenEntity = nullptr;
    player->FreeUserProperties();
    // Only a running (positive) timer is zeroed; a negative one is kept.
    if (player->timer > 0.0f) player->timer = 0.0f;
    // Keeps only the top byte: 0x12345678 becomes 0x12000000.
    player->packedAngles &= 0xFF000000u;
    // Clears the low 12 bits of roll and keeps the rest.
    player->roll &= ~0xFFFu;
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(kIdentity, kIdentity + 9, player->rotation);
    std::copy(kIdentity, kIdentity + 9, player->secondRotation);
    ResetScenePlayerState(player);
}

// Empties every world list the scene file refills. Entities other than the player go, while the
// player itself stays.
void ClearWorldForLoad() {
    // The loaded scene names every rope link the world is to hold; those of the objects that stay
    // (the player) would otherwise be made again beside the old ones at every load.
    FreeRopeLinks();
    FreeRopeAnchors();
    ResetTextBoxes();
    DeleteAllDynObjects();
    RemoveAllSfx();
    // Game lights own lights of the light library: they go first.
    DeleteAllGameLights();
    DeleteAllLights();
    FreeAllSfxDefs();
    // Scene objects and non-player entities are removed after the effects and lights above are
    // gone.
    RemoveAllScnObjects();
    RemoveNonPlayerEntities();
    DeleteAllEventTriggers();
    CloseImagePanel();
    ClearSceneInterfaceObjects();
    FreeEnvironmentZones();
    GameEventObject.ClearEvents();
}

// The player's events and arrays are cleared and its id is fixed at 0 before the record is
// applied.
void CommitPlayer(const ScenePlayer& pl) {
    NztEntity* player = PlayerEntity;
    if (player == nullptr) return;
    player->ClearEvents();
    player->id = 0;
    player->FreeArrays();
    // Only a placed player gets the stored position and rotation, pushed to its model and rebuilt.
    if (pl.placed) {
        player->SetPosition(pl.place.position);
        player->SetRotation(pl.place.rotation);
        player->PushStateToModel();
        RebuildStatic(player);
    }
    ApplySceneRecordLists(player, pl.lists);
    // A player that is not placed keeps its position.
    float kept[6];
    std::copy(player->Position, player->Position + 3, kept);
    std::copy(player->PreviousPosition, player->PreviousPosition + 3, kept + 3);
    // ApplyPlacement writes the stored position even for an unplaced player; the copy taken above
    // puts both the current and previous positions back.
    ApplyPlacement(player, pl.place);
    if (!pl.placed) {
        std::copy(kept, kept + 3, player->Position);
        std::copy(kept + 3, kept + 6, player->PreviousPosition);
    }
    ApplySceneCharacterRecord(player, pl.record.data());
    FinishActive(player, pl.place);
    // Life values are applied only when the file carried them.
    if (pl.lifePresent) ApplyScenePlayerLife(player, pl.life, pl.reserve, pl.stateWord);
    ApplyProperties(player, pl.properties);
    GiveSceneEvents(player, pl.events, ObjectKindEntity);
}

// Without sky names in the file, the current sky, sun and moon objects stay.
void CommitSky(const SceneData& s) {
    if (s.hasSkyNames) {
        LoadSkyObject(s.skyName);
        LoadSunObject(s.sunName);
        LoadMoonObject(s.moonName);
    }
}

// A file without a camera section leaves the camera as it is. Mode numbers above 11 are only
// stored, not switched to.
void CommitCamera(const SceneCamera& c) {
    if (!c.present) return;
    // Mouse movement gathered before the load is dropped before the mode and position are set.
    CameraInput.mouseX = CameraInput.mouseY = 0.0f;
    if (c.mode <= 11) SetCameraMode(static_cast<int32_t>(c.mode));
    else StoreCameraModeNumber(static_cast<int32_t>(c.mode));
    MainCamera.SetPosition(Vec3{c.position[0], c.position[1], c.position[2]});
    SetCameraRotation(c.rotation);
    // The camera's own easing carries it to the stored value (at once when none is running).
    SetCameraFovTarget(c.fieldOfView, MainCamera.fieldOfView[2]);
    // Emptying the stack stops a later pop from bringing back a camera state from the previous
    // scene.
    ClearCameraStateStack();
}

// TimeOfDay is set through the angle setter and then copied into the shown time, so both start
// equal. The colour keys are copied whole before the sky colours are recomputed.
void CommitSkySettings(const SceneSkySettings& k) {
    SkyEnabled = k.skyOn;
    SetTimeOfDayAngle(k.timeOfDay);
    ShownTimeOfDay = TimeOfDay;
    SunTilt = k.sunTilt * kDegreesToRadians;
    SunRoll = k.sunRoll * kDegreesToRadians;
    TimeRunning = k.timeRunning;
    DaySpeed = k.midSpeed * kSpeedFromFile;
    NightSpeed = k.outerSpeed * kSpeedFromFile;
    FlaresEnabled = k.lensFlares;
    SceneFogSwitch = k.fog;
    std::memcpy(SkyColorKeys, k.colours, sizeof SkyColorKeys);
    UpdateSkyColors();
}

// A missing current play-list is created, so a file with a play-list always leaves one current.
void CommitPlaylist(const SceneData& s) {
    if (!s.hasPlaylist) return;
    // The current play-list is emptied and refilled; the other play-lists of the pool stay.
    if (CurrentPlaylist == nullptr) CurrentPlaylist = CreateMusicPlaylist();
    CurrentPlaylist->tracks.clear();
    SetName(CurrentPlaylist->name, s.playlistName);
    for (const auto& t : s.tracks) AddPlaylistTrack(t.data());
}

// The memory stream takes a 32-bit length, so a larger chunk would be read only up to UINT32_MAX
// bytes. An empty chunk opens an empty stream.
void LoadRopeChunk(const std::vector<uint8_t>& chunk) {
    NztFile stream;
    stream.OpenMemory(chunk.data(), static_cast<uint32_t>(std::min<size_t>(chunk.size(), UINT32_MAX)));
    LoadRopeLinks(stream);
    stream.Close();
}

// The settings screen's look: seven 256-byte image paths, then five words.
void ApplySettingsLook(const std::array<uint8_t, SettingsImagesBytes>& bytes) {
    // The read order must match CaptureSettingsLook exactly: seven paths of 256 bytes, then the
    // five words.
    BinReader in(bytes.data(), bytes.size());
    SettingsScreenLook& l = SettingsLook;
    for (char* path : {l.windowImage, l.sliderImage, l.sliderThumbImage, l.yesImage, l.yesPassOverImage, l.noImage,
                       l.noPassOverImage})
        in.Text(path, 256, 256);
    for (uint32_t* word : {&l.windowBorder, &l.sliderBorder, &l.sliderThumbBevel, &l.yesBorder, &l.noBorder})
        *word = in.U32();
}

// The look is serialised into a growing buffer and copied into the fixed array. Only the shorter
// of the two lengths is copied, and any bytes of the array beyond it are left as they were.
void CaptureSettingsLook(std::array<uint8_t, SettingsImagesBytes>* out) {
    std::vector<uint8_t> bytes;
    BinWriter w(bytes);
    const SettingsScreenLook& l = SettingsLook;
    for (const char* path : {l.windowImage, l.sliderImage, l.sliderThumbImage, l.yesImage, l.yesPassOverImage,
                             l.noImage, l.noPassOverImage})
        w.Text(path, 256);
    for (uint32_t word : {l.windowBorder, l.sliderBorder, l.sliderThumbBevel, l.yesBorder, l.noBorder}) w.U32(word);
    std::memcpy(out->data(), bytes.data(), std::min(bytes.size(), out->size()));
}

// The world walk of old files: animation names in records of actions 44 to 46 began with the
// character's animation-set name, which is no longer stored.
void ShortenOldAnimNames() { ForEachEventOwner([](NztEventObject* owner) { ShortenOldAnimNamesOf(owner); }); }

}  // namespace

// The player is reset before the world is cleared, and the camera is set before the player.
// Indices passed to the commit functions become the object ids that saved links refer to.
void CommitScene(const SceneData& s) {
    SceneFileVersion = s.version;
    ClearHoveredObject();
    CloseSceneSettingsScreen();
    ResetPlayerForLoad();
    ClearWorldForLoad();

    CommitSky(s);
    CommitCamera(s.camera);
    CommitPlayer(s.player);
    if (s.hasSkySettings) CommitSkySettings(s.sky);
    CommitPlaylist(s);
    // Space is reserved for the whole list before the objects are committed one by one.
    ReserveScnObjects(static_cast<uint32_t>(s.scnObjects.size()));
    for (size_t i = 0; i < s.scnObjects.size(); ++i) CommitScnObject(s.scnObjects[i], static_cast<int32_t>(i));
    for (size_t i = 0; i < s.characters.size(); ++i)
        CommitCharacter(s.characters[i], static_cast<int32_t>(i), s.version);
    // A light that cannot be created leaves its index unused, so the remaining lights keep their
    // file-order ids.
    for (size_t i = 0; i < s.gameLights.size(); ++i) {
        NztGameLight* light = CreateGameLight(s.gameLights[i]);
        if (light != nullptr) light->id = static_cast<int32_t>(i);
    }
    for (size_t i = 0; i < s.triggers.size(); ++i) CommitSceneTrigger(s.triggers[i], static_cast<int32_t>(i));
    CommitSceneInterfaceObjects(s);
    if (s.hasPanel) LoadPanelSettings(&s.panel);
    LoadEnvironmentZoneSection(s.zones);
    // Scene-wide events go to the global event object with kind 0.
    GiveSceneEvents(&GameEventObject, s.globalEvents, 0);
    if (s.hasSettingsImages) ApplySettingsLook(s.settingsImages);
    // Rope links are loaded only after every object, character and light has been committed.
    LoadRopeChunk(s.ropeChunk);
    PlaceAllSfxAtOwners();
    // Files older than 10255 still hold animation names with the set-name prefix, which are
    // shortened here.
    if (s.version < 10255) ShortenOldAnimNames();
}

// Exactly one source is used: a pack entry when a name is given and fromPacks is set, a plain file
// for a name alone, or the snapshot when name is null. The source text labels parse messages.
bool ReadScene(const char* name, int fromPacks, const void* snapshot, SceneData* out) {
    NztFile file;
    const char* source = name;
    char packName[512];
    if (name != nullptr && fromPacks) {
        if (!IsPlainName(name)) {
            std::fprintf(stderr, "scene: level name refused: %s\n", name);
            return false;
        }
        // A name like "Level1" becomes "SCN/Level1.Scn" inside the scene pack tree.
        if (!FormatPath(packName, sizeof packName, "SCN/%s.Scn", name)) {
            std::fprintf(stderr, "scene: level name too long: %s\n", name);
            return false;
        }
        source = packName;
        if (!file.OpenRead(packName, PackTrees[PackScn])) return false;
    } else if (name != nullptr) {
        if (!file.OpenFile(name, NztFileRead)) return false;
    } else {
        if (snapshot == nullptr) return false;
        // The length is read from the header, and the data starts right after it. A length beyond
        // 32 bits is refused.
        const uint64_t bytes = SceneSnapshotBytes(snapshot);
        if (bytes > UINT32_MAX) return false;
        file.OpenMemory(static_cast<const uint8_t*>(snapshot) + kSnapshotHeaderBytes, static_cast<uint32_t>(bytes));
        source = "snapshot";
    }
    BinReader in(file);
    const bool ok = ParseScene(in, source, out);
    file.Close();
    return ok;
}

// The whole file is parsed before the callback or any change, so a failed read leaves the world
// untouched. Returns 1 on success and 0 otherwise.
int LoadScene(const char* name, int fromPacks, const void* snapshot, void (*beforeChange)()) {
    SceneData scene;
    if (!ReadScene(name, fromPacks, snapshot, &scene)) return 0;
    if (beforeChange != nullptr) beforeChange();
    CommitScene(scene);
    return 1;
}

// memcpy reads the header without needing the block to be aligned; a null snapshot reports 0
// bytes.
uint64_t SceneSnapshotBytes(const void* snapshot) {
    if (snapshot == nullptr) return 0;
    uint64_t bytes = 0;
    std::memcpy(&bytes, snapshot, sizeof bytes);
    return bytes;
}

// ---- Saving ----------------------------------------------------------------------------------

namespace {

// The mirror of ApplyPlacement. It also saves the full rotation and takes the active flag from
// whether the object is registered.
void CaptureWords(const NztBaseObject* object, ScenePlacement* p) {
    std::copy(object->Position, object->Position + 3, p->position);
    std::copy(object->rotation, object->rotation + 9, p->rotation);
    p->range = object->range;
    p->size = object->size;
    p->flagA = object->word0 != 0;
    p->flagB = object->word1 != 0;
    p->flagC = object->word2 != 0;
    p->objectWord = static_cast<uint32_t>(object->followDisplacement);
    p->active = object->registered != 0;
    p->visible = object->shown != 0;
}

// The vector is resized to the property count first, so a null list yields an empty vector.
void CaptureProperties(const NztBaseObject* object, std::vector<UserProperty>* out) {
    const UserPropertyList* list = object->userProperties;
    out->resize(list != nullptr ? list->properties.size() : 0);
    for (size_t i = 0; i < out->size(); ++i) CopyUserProperty(list, static_cast<int32_t>(i), &(*out)[i]);
}

// The slot of an animation in the object's table, searched from its end; an animation that is set
// but not in the table is slot 0.
int32_t SlotOf(const NztBaseObject* object, const NztAnim* anim, uint32_t count) {
    // No animation is -1, matching the "none" value CommitCharacter checks for.
    if (anim == nullptr) return -1;
    // Counting down means an animation stored in two slots reports the higher slot.
    for (uint32_t i = count; i-- > 0;)
        if (object->animSlots != nullptr && object->animSlots[i] == anim) return static_cast<int32_t>(i);
    return 0;
}

// The saved count is the mesh's own slot count; it is clamped only on load.
void CaptureAnimation(const NztBaseObject* object, bool character, SceneAnimation* a) {
    a->animated = object->animSlots != nullptr && object->mesh != nullptr;
    if (!a->animated) return;
    a->count = object->mesh->AnimSlotCount;
    if (a->count == 0) return;
    a->slot1 = SlotOf(object, object->currentAnim, a->count);
    a->slot2 = SlotOf(object, object->returnAnim, a->count);
    a->frame = static_cast<uint32_t>(object->currentFrame);
    // A negative slot writes no name. A slot past the name table gives a character just its set
    // name.
    auto nameOf = [&](int32_t slot, const NztAnim* anim, char (&out)[256]) {
        if (slot < 0) return;
        const char* slotName = static_cast<uint32_t>(slot) < AnimNameCount ? AnimNameTable[slot] : "";
        // Characters find their animations by the set name followed by the slot's name; scene
        // objects load the file the animation came from.
        if (character) SetName(out, (std::string(object->mesh->AnimSetName) + slotName).c_str());
        else SetName(out, anim->Name);
    };
    nameOf(a->slot1, object->currentAnim, a->name1);
    nameOf(a->slot2, object->returnAnim, a->name2);
}

// Without a mesh, or with an index past the type table, the name and number keep their defaults.
void CaptureTypeName(const NztBaseObject* object, char (&name)[256], uint32_t* number) {
    if (object->mesh != nullptr && object->mesh->TypeIndex < ObjectTypeCount) {
        const NztObjectType& type = ObjectTypeTable[object->mesh->TypeIndex];
        SetName(name, type.Name);
        *number = type.Number;
    }
}

// The stream hands over its buffer, which is copied into the chunk and then released with
// std::free.
void CaptureRopeChunk(std::vector<uint8_t>* out) {
    NztFile stream;
    stream.OpenGrowingBlock();
    WriteRopeLinks(stream);
    uint32_t bytes = 0;
    uint8_t* block = stream.TakeBlock(&bytes);
    out->assign(block, block + bytes);
    std::free(block);
}

// Falls back to the given name when no mesh is loaded or its name is empty.
const char* SkyMeshName(const NztMesh* mesh, const char* fallback) {
    return mesh != nullptr && mesh->Name[0] != 0 ? mesh->Name : fallback;
}

}  // namespace

// The record is reset first, so each section flag reflects only this capture.
void CaptureScene(SceneData* s, int withSky, int withSkySettings, int withMusic, int withPanel) {
    *s = SceneData();
    s->hasSkyNames = withSky != 0;
    if (withSky) {
        SetName(s->skyName, SkyMeshName(SkyLayers[0], "Sky1001"));
        SetName(s->sunName, SkyMeshName(SunMesh, "Sun1001"));
        SetName(s->moonName, SkyMeshName(MoonMesh, "Moon1001"));
    }
    s->camera.present = 1;
    s->camera.mode = static_cast<uint32_t>(CameraMode);
    s->camera.position[0] = MainCamera.eye.x;
    s->camera.position[1] = MainCamera.eye.y;
    s->camera.position[2] = MainCamera.eye.z;
    GetCameraRotation(s->camera.rotation);
    // The current field of view is saved; on load, the camera eases toward it using its own third
    // value as the factor.
    s->camera.fieldOfView = MainCamera.fieldOfView[0];

    if (NztEntity* player = PlayerEntity) {
        ScenePlayer& pl = s->player;
        pl.placed = 1;
        CaptureWords(player, &pl.place);
        CaptureSceneCharacterRecord(player, pl.record.data());
        CaptureSceneRecordLists(player, &pl.lists);
        pl.lifePresent = 1;
        CaptureScenePlayerLife(player, &pl.life, &pl.reserve, &pl.stateWord);
        CaptureProperties(player, &pl.properties);
        TakeSceneEvents(player, &pl.events);
    }

    s->hasSkySettings = withSkySettings != 0;
    if (withSkySettings) {
        SceneSkySettings& k = s->sky;
        k.skyOn = SkyEnabled;
        k.timeOfDay = TimeOfDay;
        k.sunTilt = SunTilt * kRadiansToDegrees;
        k.sunRoll = SunRoll * kRadiansToDegrees;
        k.timeRunning = TimeRunning;
        k.midSpeed = DaySpeed * kSpeedToFile;
        k.outerSpeed = NightSpeed * kSpeedToFile;
        k.lensFlares = FlaresEnabled;
        k.fog = SceneFogSwitch;
        std::memcpy(k.colours, SkyColorKeys, sizeof k.colours);
    }
    s->hasPlaylist = withMusic != 0;
    // Music requested with no current play-list still sets the flag, leaving an empty name and no
    // tracks.
    if (withMusic && CurrentPlaylist != nullptr) {
        SetName(s->playlistName, CurrentPlaylist->name);
        for (const std::string& t : CurrentPlaylist->tracks) {
            std::array<char, 256> name{};
            std::snprintf(name.data(), name.size(), "%s", t.c_str());
            s->tracks.push_back(name);
        }
    }

    s->hasScnObjects = 1;
    for (uint32_t i = 0; i < ScnObjectCount; ++i) {
        NztScnObject* object = ScnObjectList[i];
        // Ids are rewritten to list order, matching the index each object gets back in
        // CommitScene.
        object->id = static_cast<int32_t>(i);
        SceneScnObject o;
        CaptureTypeName(object, o.model, &o.number);
        CaptureWords(object, &o.place);
        o.params[0] = object->depthBias;
        o.params[1] = object->swayStrength;
        o.params[2] = object->meshFloat;
        o.params[3] = object->groundQuadStrength;
        o.wave = object->mesh != nullptr ? object->mesh->VertexWaveSpread : 0.0f;
        o.rotationPending = object->rotationDirty;
        CaptureProperties(object, &o.properties);
        TakeSceneEvents(object, &o.events);
        CaptureAnimation(object, false, &o.anim);
        s->scnObjects.push_back(std::move(o));
    }

    s->hasCharacters = 1;
    // Characters are saved in list order without the player, so CommitCharacter's index plus one
    // rebuilds their ids.
    for (uint32_t i = 0; i < EntityCount; ++i) {
        NztEntity* entity = EntityList[i];
        if (entity == PlayerEntity) continue;  // its id is 0, the others' were given by the remapping
        SceneCharacter c;
        CaptureTypeName(entity, c.type, &c.number);
        CaptureWords(entity, &c.place);
        CaptureSceneCharacterRecord(entity, c.record.data());
        CaptureProperties(entity, &c.properties);
        TakeSceneEvents(entity, &c.events);
        CaptureAnimation(entity, true, &c.anim);
        c.speedFactor = CaptureSceneSpeedFactor(entity);
        CaptureSceneRecordLists(entity, &c.lists);
        s->characters.push_back(std::move(c));
    }

    s->hasGameLights = 1;
    for (uint32_t i = 0; i < GameLightCount; ++i) {
        // Light ids are rewritten to list order, matching the ids CommitScene assigns.
        GameLightList[i]->id = static_cast<int32_t>(i);
        GameLightRecord record;
        GameLightList[i]->FillSceneRecord(&record);
        s->gameLights.push_back(record);
    }

    s->hasTriggers = 1;
    CaptureSceneTriggers(&s->triggers);
    // All four interface sections are always marked present and filled together.
    s->hasGameUIs = s->hasCounters = s->hasInventories = s->hasGameMaps = 1;
    CaptureSceneInterfaceObjects(s);

    s->hasPanel = withPanel != 0;
    if (withPanel) {
        SetName(s->panel.imageName, PanelState.imageName);
        std::snprintf(s->panel.objectName, sizeof s->panel.objectName, "%s", PanelState.objectName);
        std::copy(PanelState.rect, PanelState.rect + 4, s->panel.rect);
    }
    CaptureEnvironmentZoneSection(&s->zones);
    s->hasGlobalEvents = 1;
    TakeSceneEvents(&GameEventObject, &s->globalEvents);
    s->hasSettingsImages = 1;
    CaptureSettingsLook(&s->settingsImages);
    CaptureRopeChunk(&s->ropeChunk);
}

// Links are remapped before capture so saved ids match those given on load. With a null path, the
// caller receives a malloc'd snapshot (length header, then data) and must free it; file saves and
// allocation failures return null.
void* SaveScene(const char* path, int withSky, int withSkySettings, int withMusic, int withPanel) {
    RemapAllObjectLinks();
    SceneData scene;
    CaptureScene(&scene, withSky, withSkySettings, withMusic, withPanel);
    if (path == nullptr) {
        std::vector<uint8_t> bytes;
        BinWriter out(bytes);
        WriteSceneData(out, scene);
        auto* block = static_cast<uint8_t*>(std::malloc(kSnapshotHeaderBytes + bytes.size()));
        if (block == nullptr) return nullptr;
        const uint64_t length = bytes.size();
        std::memcpy(block, &length, sizeof length);
        std::memcpy(block + kSnapshotHeaderBytes, bytes.data(), bytes.size());
        return block;
    }
    AtomicSave save;
    if (!save.Open(path)) {
        std::fprintf(stderr, "scene: %s: cannot be created\n", path);
        return nullptr;
    }
    BinWriter out(save.Stream());
    WriteSceneData(out, scene);
    // The atomic save is committed only when every write succeeded, so a failed write leaves the
    // earlier file in place.
    if (!out.Ok()) std::fprintf(stderr, "scene: %s: the save could not be written; the previous one is kept\n", path);
    else save.Commit();
    return nullptr;
}

// A null name is ignored, and an empty resolved path deletes nothing; the result of remove is not
// checked.
void DeleteDataFile(const char* name) {
    if (name == nullptr) return;
    const char* path = DataPath(name);
    if (*path) std::remove(path);
}

