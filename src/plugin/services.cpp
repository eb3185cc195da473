/*
 * Builds the service table that plug-ins call into, wrapping the engine's windows, files, paths,
 * random table, scene lists, user properties, spells, sounds and screen messages behind plain C
 * functions. Every wrapper checks its pointers and indices first, and a bad argument gives a
 * neutral answer (null, -1, 0 or an empty string) rather than a read outside a list. The object
 * services find their target either by position in ScnObjectList and EntityList or by id and kind.
 * Moving or turning an object goes through Placed, which keeps carried objects and collision in
 * step. PluginServices lists the wrappers in the slot order of QvPluginServiceTable, and
 * DispatchPluginRequest takes the numbered requests that have no slot of their own.
 */
#include "plugin/services.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "audio/openal.h"
#include "audio/sound.h"
#include "camera/camera.h"
#include "character/entity.h"
#include "character/objeffects.h"
#include "character/spell.h"
#include "core/bytes.h"
#include "core/frameclock.h"
#include "core/input.h"
#include "core/nztmath.h"
#include "core/paths.h"
#include "eventactions/eventactions.h"
#include "model/mesh.h"
#include "objects/base3d.h"
#include "objects/events.h"
#include "objects/objlookup.h"
#include "objects/objtype.h"
#include "platform/window.h"
#include "plugin/pluginhost.h"
#include "render/image.h"
#include "render/renderstate.h"
#include "ui/screenmsg.h"

// Shared cursors into RandomTable, one for each random service, so integer and float draws advance
// separately; every call moves its cursor on by one and the mask wraps it around the table.
uint32_t PluginIntRandomIndex = 0;
uint32_t PluginFloatRandomIndex = 0;

// Plug-ins see a user property through the interface's own record type.
static_assert(sizeof(QvUserProperty) == sizeof(UserProperty) &&
              offsetof(QvUserProperty, intValue) == offsetof(UserProperty, intValue) &&
              offsetof(QvUserProperty, floatValue) == offsetof(UserProperty, floatValue));
// Plug-ins are separate binaries that read these records by offset, so their sizes are pinned and
// a change of field shows up here at compile time.
static_assert(sizeof(QvPluginInfo) == 300 && sizeof(QvPluginObjectInfo) == 276 && sizeof(QvPluginAttachInfo) == 260);

namespace {

// Out buffers of the path services: the interface promises the plug-in at most this many bytes.
constexpr size_t PathOutBytes = 256;

void* GetMainWindow() { return MainWindow; }
const char* GetBaseFolder() { return DataFolder; }
void Pump() { PumpMessages(); }
int32_t IsKeyDown(uint32_t key) {
    // The live key table when there is one, otherwise the first of the stored tables; the key is
    // masked to 0..255 so any value indexes inside the 256-byte table.
    const uint8_t* keys = KeyStates.keys ? KeyStates.keys : KeyStates.keyTables[0];
    return (keys[key & 0xFF] & 0x80) ? 1 : 0;
}
void Nothing() {}
intptr_t Identity(intptr_t x) { return x; }
void* Malloc(size_t size) { return std::malloc(size); }
void* Realloc(void* block, size_t size) { return std::realloc(block, size); }
void Free(void* block) { std::free(block); }
// The interface passes every fill value as a 32-bit word; each service keeps only the low byte or
// word of it.
void FillBytesSvc(void* dest, uint32_t value, size_t count) { FillBytes(dest, static_cast<uint8_t>(value), count); }
void FillWordsSvc(void* dest, uint32_t value, size_t count) { FillWords(dest, static_cast<uint16_t>(value), count); }
void FillDwordsSvc(void* dest, uint32_t value, size_t count) { FillDwords(dest, value, count); }
void FillFloats(void* dest, float value, size_t count) {
    uint32_t bits;
    // The float's bit pattern goes through memcpy into a dword so the dword fill can write it; a
    // cast would convert the value instead, and a pointer pun would break aliasing rules.
    std::memcpy(&bits, &value, 4);
    SetDwords(dest, count, bits);
}
int32_t RandomInt(int32_t minimum, int32_t maximum) {
    const float r = RandomTable[PluginIntRandomIndex++ & RandomTableMask];
    // The span is taken in 64 bits, so minimum INT32_MIN and maximum INT32_MAX do not overflow.
    // With minimum 2, maximum 5 and a table value of 0.4, the span is 3 and 3 x 0.4 = 1.2 rounds
    // to 1, giving 3.
    const int64_t span = static_cast<int64_t>(maximum) - minimum;
    return static_cast<int32_t>(minimum + static_cast<int64_t>(RoundToInt(static_cast<double>(span) * r)));
}
float RandomFloat(float minimum, float maximum) {
    const float r = RandomTable[PluginFloatRandomIndex++ & RandomTableMask];
    return minimum + (maximum - minimum) * r;
}
// Any path that stat accepts counts, a folder included; a null path answers 0.
int32_t FileExistsSvc(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 ? 1 : 0;
}
// Only the low byte of the mode reaches OpenFileMode. The returned pointer is the FILE handle that
// the other file services cast back.
void* OpenFile(const char* path, uint32_t mode) { return path ? OpenFileMode(path, mode & 0xFF) : nullptr; }
// Null handles answer as the C library reports failure: EOF on close, -1 on seek and 0 bytes on
// read and write.
int32_t CloseFile(void* file) { return file ? std::fclose(static_cast<FILE*>(file)) : EOF; }
int32_t SeekFile(void* file, int32_t offset, int32_t origin) {
    return file ? std::fseek(static_cast<FILE*>(file), offset, origin) : -1;
}
size_t ReadFile(void* file, void* buffer, size_t count) {
    return file ? std::fread(buffer, 1, count, static_cast<FILE*>(file)) : 0;
}
size_t WriteFile(void* file, const void* buffer, size_t count) {
    return file ? std::fwrite(buffer, 1, count, static_cast<FILE*>(file)) : 0;
}
// A result that does not fit gives an empty string rather than a cut one.
void PathPart(bool (*part)(char*, size_t, const char*), const char* path, char* out) {
    if (!out) return;
    if (!path || !part(out, PathOutBytes, path)) out[0] = '\0';
}
void GetFolderSvc(const char* path, char* out) { PathPart(GetPathFolder, path, out); }
void GetFileNameSvc(const char* path, char* out) { PathPart(GetPathFileName, path, out); }
void GetFileNameExtSvc(const char* path, char* out) { PathPart(GetPathFileNameExt, path, out); }
void GetExtensionSvc(const char* path, char* out) { PathPart(GetPathExtension, path, out); }
void SetExtensionSvc(char* path, const char* extension) {
    // The path is edited in place, and the 256-byte limit is assumed for the plug-in's buffer.
    if (path && extension) SetPathExtension(path, PathOutBytes, extension);
}
int32_t GetFileSize(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return -1;
    // Sizes above 2 GiB are reported as INT32_MAX instead of wrapping negative; -1 stays reserved
    // for a missing file.
    return static_cast<int32_t>(std::min<int64_t>(st.st_size, INT32_MAX));
}
void MakeFolders(const char* path) {
    if (path) MakePathFolders(path);
}
// The block comes from malloc, so the plug-in releases it with the Free service. An empty file and
// a failed read both answer null.
void* LoadWhole(const char* path) {
    if (!path) return nullptr;
    std::vector<uint8_t> bytes = LoadWholeFile(path);
    if (bytes.empty()) return nullptr;
    void* block = std::malloc(bytes.size());
    if (block) std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// Searches from the end, so among several objects with the same model the highest position wins.
// Null entries and objects without a mesh are skipped. The signed 64-bit index makes a count of 0
// give -1 at once.
template <typename T>
int32_t FindLastByMesh(T** list, uint32_t count, const char* name) {
    if (!name || !list) return -1;
    for (int64_t i = static_cast<int64_t>(count) - 1; i >= 0; --i) {
        const T* o = list[i];
        if (o && o->mesh && strcasecmp(o->mesh->Name, name) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}
int32_t FindScnObjectByModelSvc(const char* name) { return FindLastByMesh(ScnObjectList, ScnObjectCount, name); }
int32_t FindEntityByModelSvc(const char* name) { return FindLastByMesh(EntityList, EntityCount, name); }
// Characters carry no name of their own yet: nothing answers.
// The last character whose own name equals the name, without regard to case.
int32_t FindEntityByName(const char* name) {
    if (!name || !EntityList) return -1;
    for (uint32_t i = EntityCount; i-- > 0;) {
        const NztEntity* e = EntityList[i];
        if (e && strcasecmp(e->name, name) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

// The object at a list position; null for a position outside the list (which the plug-in
// should never pass, but a wrong index must not read past the list).
template <typename T>
NztBaseObject* ListObject(T** list, uint32_t count, int32_t index) {
    // The index is checked as signed first, so a negative one never turns into a huge unsigned
    // position.
    if (!list || index < 0 || static_cast<uint32_t>(index) >= count) return nullptr;
    return list[index];
}
// The whole record is zeroed before filling, so an object without a mesh leaves the mesh words and
// anim folder empty rather than stale.
void FillObjectInfo(const NztBaseObject* o, QvPluginObjectInfo* out) {
    if (!o || !out) return;
    std::memset(out, 0, sizeof *out);
    out->id = o->id;
    out->word = static_cast<uint32_t>(o->word0);
    out->attachCount = static_cast<int32_t>(o->attachPoints.size());
    if (!o->mesh) return;
    out->meshWord0 = o->mesh->Version;
    out->meshWord1 = o->mesh->TypeIndex;
    if (ObjectTypeTable && o->mesh->TypeIndex < ObjectTypeCount) {
        const NztObjectType& type = ObjectTypeTable[o->mesh->TypeIndex];
        // AnimFolder is copied with a length limit because it may fill its array with no
        // terminator; snprintf also cuts it to the record's own size.
        std::snprintf(out->animFolder, sizeof out->animFolder, "%.*s", static_cast<int>(sizeof type.AnimFolder),
                      type.AnimFolder);
    }
}
void FillAttachInfo(const NztBaseObject* o, int32_t attach, QvPluginAttachInfo* out) {
    // On any bad argument the record is left as the plug-in gave it; it is zeroed only once the
    // attach point is known.
    if (!o || !out || attach < 0 || static_cast<size_t>(attach) >= o->attachPoints.size()) return;
    const NztAttachPoint& point = o->attachPoints[static_cast<size_t>(attach)];
    std::memset(out, 0, sizeof *out);
    out->anchor = static_cast<int32_t>(point.Anchor);
    std::snprintf(out->name, sizeof out->name, "%.*s", static_cast<int>(sizeof point.Name), point.Name);
}
void GetScnObjectInfo(int32_t index, QvPluginObjectInfo* out) {
    FillObjectInfo(ListObject(ScnObjectList, ScnObjectCount, index), out);
}
void GetEntityInfo(int32_t index, QvPluginObjectInfo* out) {
    FillObjectInfo(ListObject(EntityList, EntityCount, index), out);
}
void GetScnObjectEntry(int32_t index, int32_t attach, QvPluginAttachInfo* out) {
    FillAttachInfo(ListObject(ScnObjectList, ScnObjectCount, index), attach, out);
}
void GetEntityEntry(int32_t index, int32_t attach, QvPluginAttachInfo* out) {
    FillAttachInfo(ListObject(EntityList, EntityCount, index), attach, out);
}
void ActivateObjectSvc(int32_t id, int32_t kind) {
    NztEventObject* o = FindSceneObject(kind, id);
    if (o == nullptr) return;
    // The handle is read before activation so that StillThere can tell afterwards whether o still
    // stands for the same object; the collision refresh runs only then.
    const uint32_t handle = o->Handle();
    ActivateObject(o);
    // Back in the world a scene object takes its model's collision switch again: its collision is
    // met where it stands, though the grid let it go while it was switched off.
    if (StillThere(o, handle)) RefreshObjectCollision(dynamic_cast<NztBaseObject*>(o));
}
void DeactivateObjectSvc(int32_t id, int32_t kind) {
    if (NztEventObject* o = FindSceneObject(kind, id)) DeactivateObject(o);
}

// Only the scene-object and entity kinds resolve; any other kind finds nothing and the position
// and rotation services do nothing.
NztBaseObject* FindByIdKind(int32_t id, int32_t kind) {
    if (kind == QV_PLUGIN_KIND_SCNOBJECT) return FindScnObjectById(id);
    if (kind == QV_PLUGIN_KIND_ENTITY) return FindEntityById(id);
    return nullptr;
}
void GetObjectPosition(int32_t id, int32_t kind, float out[3]) {
    NztBaseObject* o = FindByIdKind(id, kind);
    if (o && out) std::memcpy(out, o->Position, sizeof o->Position);
}
// An object a plug-in moved or turned: a carried scene object (state 1) is dropped (state 2), and
// a solid one takes its collision along, as the scripts' moves do.
void Placed(NztBaseObject* o) {
    // Only scene objects change pose state; collision is refreshed for every kind.
    if (o->kind == ObjectKindScn && o->poseState == 1) o->poseState = 2;
    RefreshObjectCollision(o);
}
void SetObjectPosition(int32_t id, int32_t kind, const float in[3]) {
    NztBaseObject* o = FindByIdKind(id, kind);
    if (!o || !in) return;
    o->SetPosition(in);
    Placed(o);
}
void GetObjectQuaternion(int32_t id, int32_t kind, float out[4]) {
    NztBaseObject* o = FindByIdKind(id, kind);
    // The object keeps its rotation as a matrix, so the quaternion is converted on each read and
    // each write.
    if (o && out) MatrixToQuat(o->rotation, out);
}
void SetObjectQuaternion(int32_t id, int32_t kind, const float in[4]) {
    NztBaseObject* o = FindByIdKind(id, kind);
    if (!o || !in) return;
    o->QuaternionToMatrix(in);
    Placed(o);
}

// Null when the position is out of range or the entity has no property block, which every property
// service then treats as "no such property".
std::vector<UserProperty>* EntityProperties(int32_t entity) {
    NztBaseObject* base = ListObject(EntityList, EntityCount, entity);
    return base && base->userProperties ? &base->userProperties->properties : nullptr;
}
UserProperty* EntityProperty(int32_t entity, int32_t property) {
    std::vector<UserProperty>* list = EntityProperties(entity);
    if (!list || property < 0 || static_cast<size_t>(property) >= list->size()) return nullptr;
    return &(*list)[static_cast<size_t>(property)];
}
int32_t FindEntityProperty(int32_t entity, const char* name) {
    std::vector<UserProperty>* list = EntityProperties(entity);
    if (!list || !name) return -1;
    // Case-insensitive, searched from the end, so with duplicate names the last one is found.
    for (int64_t i = static_cast<int64_t>(list->size()) - 1; i >= 0; --i)
        if (strcasecmp((*list)[static_cast<size_t>(i)].name, name) == 0) return static_cast<int32_t>(i);
    return -1;
}
QvUserProperty* GetEntityProperty(int32_t entity, int32_t property) {
    // Valid only because of the layout asserts at the top: the engine's record is handed out in
    // place, and the plug-in writes straight into the entity.
    return reinterpret_cast<QvUserProperty*>(EntityProperty(entity, property));
}
int32_t GetEntityPropertyInt(int32_t entity, int32_t property) {
    UserProperty* p = EntityProperty(entity, property);
    return p ? p->intValue : 0;
}
float GetEntityPropertyFloat(int32_t entity, int32_t property) {
    UserProperty* p = EntityProperty(entity, property);
    return p ? p->floatValue : 0.0f;
}
void SetEntityPropertyName(int32_t entity, int32_t property, const char* name) {
    UserProperty* p = EntityProperty(entity, property);
    // snprintf cuts a long name to the property's name array and always terminates it.
    if (p && name) std::snprintf(p->name, sizeof p->name, "%s", name);
}
void SetEntityPropertyInt(int32_t entity, int32_t property, int32_t value) {
    if (UserProperty* p = EntityProperty(entity, property)) p->intValue = value;
}
void SetEntityPropertyFloat(int32_t entity, int32_t property, float value) {
    if (UserProperty* p = EntityProperty(entity, property)) p->floatValue = value;
}

void CastSpellSvc(int32_t spell, int32_t list, const float* position) {
    // Without a player the stand-by caster casts.
    NztEntity* caster = PlayerEntity ? PlayerEntity : SpellCaster;
    CastSpellAndRun(spell, caster, list, position);
}
void PlayEntityAnim(int32_t id, int32_t kind, const char* first, const char* second) {
    if (kind != QV_PLUGIN_KIND_ENTITY) return;
    NztEntity* entity = FindEntityById(id);
    if (!entity || !entity->registered) return;
    // A name that is absent or not found gives a null animation, which SetAnim receives as it
    // stands.
    NztAnim* anim = first ? entity->GetAnimByName(first) : nullptr;
    NztAnim* returnTo = second ? entity->GetAnimByName(second) : nullptr;
    entity->SetAnim(anim, 1, returnTo, 0);
}

int32_t PlaySound(const char* name, uint32_t looping) {
    // NoSoundSlot is the failure answer both for a null name and for a sound that cannot be
    // loaded; no playback is tried then.
    if (!name) return NoSoundSlot;
    const int slot = LoadSound(name, nullptr);
    if (slot != NoSoundSlot) PlaySoundSlotAtListener(slot, looping);
    return slot;
}
void StopSound(int32_t slot) {
    // Clamping keeps any slot number, NoSoundSlot included, inside the table; slot 0 or the last
    // slot is then the one looked at.
    const int32_t index = std::clamp<int32_t>(slot, 0, SoundSlotCount - 1);
    const uint32_t source = SoundTable.slots[index].source;
    // A slot with no source, or an OpenAL library without alSourceStop, is left alone.
    if (OpenAL.alSourceStop && source) OpenAL.alSourceStop(source);
}
// Hold time in seconds and the place in 1024 x 768 units, then the three switches; no game interface.
void ShowScreenMessageSvc(const char* text, float red, float green, float blue, float alpha, float holdTime, float x,
                          float y, int32_t shadow, int32_t showGameUI, int32_t linked) {
    // The four channels are packed into the array ShowScreenMessage takes, and -1 goes in as its
    // third argument.
    const float colour[4] = {red, green, blue, alpha};
    ShowScreenMessage(text, colour, -1, holdTime, x, y, static_cast<uint32_t>(shadow), static_cast<uint32_t>(showGameUI),
                      static_cast<uint32_t>(linked));
}

}  // namespace

// Answers 1 for each known request even when it had nothing to do, such as a frame run with no
// FrameFunction, and 0 for an unknown code so a plug-in can tell what the host supports.
int32_t DispatchPluginRequest(intptr_t parameter, uint32_t code) {
    switch (code) {
    case QV_PLUGIN_REQ_RUN_FRAME:
        if (FrameFunction) FrameFunction();
        return 1;
    case QV_PLUGIN_REQ_DISABLE_SELF:
        // The parameter is the plug-in's position in the host's list, narrowed to 32 bits.
        DisablePluginAt(static_cast<int32_t>(parameter));
        return 1;
    case QV_PLUGIN_REQ_RELOAD_SPELLS:
        ReloadSpells();
        return 1;
    case QV_PLUGIN_REQ_MAKE_GL_CURRENT:
        if (MainWindow && RenderState.glContext && RenderPlatform.makeCurrent)
            RenderPlatform.makeCurrent(MainWindow, RenderState.glContext);
        return 1;
    default:
        return 0;
    }
}

// Positional initialisation: the order must match the function-pointer fields of
// QvPluginServiceTable one for one, because a swap that type-checks would call the wrong service.
const QvPluginServiceTable PluginServices = {
    QV_PLUGIN_API_VERSION,
    QV_PLUGIN_SERVICE_COUNT,
    GetMainWindow,
    GetBaseFolder,
    DispatchPluginRequest,
    Pump,
    IsKeyDown,
    Nothing,
    Identity,
    Malloc,
    Realloc,
    Free,
    FillBytesSvc,
    FillWordsSvc,
    FillDwordsSvc,
    FillFloats,
    RandomInt,
    RandomFloat,
    FileExistsSvc,
    OpenFile,
    CloseFile,
    SeekFile,
    ReadFile,
    WriteFile,
    GetFolderSvc,
    GetFileNameSvc,
    GetFileNameExtSvc,
    GetExtensionSvc,
    SetExtensionSvc,
    GetFileSize,
    MakeFolders,
    LoadWhole,
    FindScnObjectByModelSvc,
    FindEntityByModelSvc,
    FindEntityByName,
    GetScnObjectInfo,
    GetEntityInfo,
    GetScnObjectEntry,
    GetEntityEntry,
    ActivateObjectSvc,
    DeactivateObjectSvc,
    GetObjectPosition,
    SetObjectPosition,
    GetObjectQuaternion,
    SetObjectQuaternion,
    FindEntityProperty,
    GetEntityProperty,
    GetEntityPropertyInt,
    GetEntityPropertyFloat,
    SetEntityPropertyName,
    SetEntityPropertyInt,
    SetEntityPropertyFloat,
    CastSpellSvc,
    PlayEntityAnim,
    PlaySound,
    StopSound,
    ShowScreenMessageSvc,
};

// Every slot is filled: the table's size is two header words and exactly the service count.
static_assert(sizeof(QvPluginServiceTable) == 2 * sizeof(uint32_t) + QV_PLUGIN_SERVICE_COUNT * sizeof(void*));
