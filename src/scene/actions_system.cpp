// System commands (type 74) and the user event files they save and load.
#include <cstdio>
#include <cstring>

#include "character/entity.h"
#include "core/binio.h"
#include "core/nztfile.h"
#include "core/paths.h"
#include "objects/objlookup.h"
#include "objects/objtype.h"
#include "render/renderstate.h"
#include "render/text.h"
#include "scene/actions.h"
#include "scene/scene.h"
#include "scene/shellopen.h"
#include "ui/counter.h"
#include "ui/gameui.h"
#include "ui/menu.h"
#include "ui/textbox.h"

// The host's callbacks; an action whose hook is null does nothing.
SceneActionHooks SceneActions;

// Puts every hook back to a default-constructed set.
void ResetSceneActionHooks() { SceneActions = SceneActionHooks(); }

namespace {

// Values the runMode hook returns, compared in system command 13.
constexpr uint32_t kRunModeEditor = 2;
constexpr uint32_t kRunModeBackToGame = 3;
// Owner and player in a user event file.
constexpr int32_t kOwnerRef = -2;
// A marker is written into both the id and the kind word, so a saved file can be loaded onto
// another object and still mean its owner or the player.
constexpr int32_t kPlayerRef = -3;

// The kind of the object that actions 32 to 35 work on by index.
int32_t IndexedKindOf(int32_t action) {
    switch (action) {
        case 32: return ObjectKindCounter;
        case 33: return ObjectKindGameUI;
        case 34: return ObjectKindInventory;
        case 35: return ObjectKindGameMap;
        default: return 0;
    }
}

// "USER/<name>.evt" under the data folder; empty for a name that is not plain.
bool UserEventPath(const char* name, char* out, size_t bytes) {
    // A name that is not plain is logged and refused, so the path stays inside USER.
    if (!IsPlainName(name)) {
        std::fprintf(stderr, "scene: event file name refused: %s\n", name ? name : "(null)");
        return false;
    }
    const char* path = DataPathFormat("USER/%s.evt", name);
    // An empty data path or a path too long for the buffer gives false.
    return path[0] != 0 && FormatPath(out, bytes, "%s", path);
}

NztEventObject* RecordTarget(const EventRecord& r) {
    // Kinds outside the scene object to game map range give null, so such records cannot be saved
    // or loaded.
    if (r.TargetKind < ObjectKindScn || r.TargetKind > ObjectKindGameMap) return nullptr;
    return FindEventObjectById(r.TargetKind, r.TargetId);
}

// Only references to the owner or the player become markers; others are saved as ids, and an
// unknown object is left unchanged.
void ReplaceReference(int32_t* id, int32_t* kind, const NztEventObject* owner) {
    if (*kind < ObjectKindScn || *kind > ObjectKindGameMap) return;
    const NztEventObject* object = FindEventObjectById(*kind, *id);
    if (object == nullptr) return;
    if (object == owner) *id = *kind = kOwnerRef;
    else if (object == PlayerEntity) *id = *kind = kPlayerRef;
}

void ResolveReference(int32_t* id, int32_t* kind, const NztEventObject* owner) {
    // Both words must hold the marker; owner is not checked for null here, so callers must pass
    // one.
    if (*id == kOwnerRef && *kind == kOwnerRef) {
        *id = owner->id;
        *kind = owner->kind;
    } else if (*id == kPlayerRef && *kind == kPlayerRef) {
        *id = PlayerEntity != nullptr ? PlayerEntity->id : -1;
        *kind = ObjectKindEntity;
    }
}

// Copies the first EventRecordBytes bytes of the record word by word, with no field conversion.
void WriteRecord(BinWriter& out, const EventRecord& r) {
    // The record's words as they stand, little-endian.
    uint32_t words[EventRecordBytes / 4];
    std::memcpy(words, &r, sizeof words);
    for (uint32_t w : words) out.U32(w);
}

}  // namespace

int32_t SaveUserEvents(const char* path, const NztEventObject* owner) {
    // A null path or owner, or an owner with no records, saves nothing and returns 0.
    if (path == nullptr || owner == nullptr || owner->eventRecordCount <= 0) return 0;
    AtomicSave save;
    if (!save.Open(path)) return 0;
    BinWriter out(save.Stream());
    out.U32(UserEventFileVersion);
    out.U32(static_cast<uint32_t>(owner->eventRecordCount));
    for (int32_t i = 0; i < owner->eventRecordCount; ++i) {
        EventRecord r = owner->eventRecords[i];
        // The Arg words are zeroed in this copy only; the owner's own records keep theirs.
        r.Arg0 = r.Arg1 = r.Arg2 = 0;
        // An indexed action that points at the owner itself is saved with the owner marker in
        // Param.
        if (const int32_t kind = IndexedKindOf(r.Action); kind != 0 && GetObjectByKind(kind, r.Param) == owner)
            r.Param = kOwnerRef;
        ReplaceReference(&r.CondIndex, &r.CondKind, owner);
        ReplaceReference(&r.TargetId, &r.TargetKind, owner);
        ReplaceReference(&r.Target2Id, &r.Target2Kind, owner);
        WriteRecord(out, r);
    }
    return save.Commit() ? 1 : 0;  // refused, in one line, when a write failed
}

// The file starts with two 32-bit words, version and count; the records follow from byte 8.
int32_t ReadUserEvents(const uint8_t* data, size_t size, const char* source, NztEventObject* owner) {
    if (owner == nullptr) return 0;
    BinReader in(data, size);
    const uint32_t version = in.U32();
    const uint32_t count = in.U32();
    if (!in.Ok()) {
        std::fprintf(stderr, "scene: %s: the event file ends before its count\n", source);
        return 0;
    }
    // A version outside the supported range returns 0 without a message.
    if (version < EventRecordFirstVersion || version > EventRecordCurrentVersion) return 0;
    // Counter owners pass their current value to the parser; other owners pass 0.
    const float counterValue =
        owner->kind == ObjectKindCounter ? static_cast<const NztCounter*>(owner)->value : 0.0f;
    std::vector<EventRecord> records;
    size_t used = 0;
    if (!ParseEventRecords(data + 8, size - 8, version, count, owner->kind, counterValue, records, &used)) {
        std::fprintf(stderr, "scene: %s: %u event records do not fit in the file\n", source, count);
        return 0;
    }
    // The file's version is left in the global SceneFileVersion after a successful parse.
    SceneFileVersion = version;
    for (EventRecord& r : records) {
        if (const int32_t kind = IndexedKindOf(r.Action); kind != 0) {
            // The owner marker becomes the owner's id and name; otherwise ParamName is looked up,
            // and an unknown name keeps the stored Param.
            if (r.Param == kOwnerRef) {
                r.Param = owner->id;
                std::snprintf(r.ParamName, sizeof r.ParamName, "%s", GetEventObjectName(owner));
            } else if (const int32_t index = FindObjectIndexByName(kind, r.ParamName); index >= 0) {
                r.Param = index;
            }
        }
        ResolveReference(&r.CondIndex, &r.CondKind, owner);
        ResolveReference(&r.TargetId, &r.TargetKind, owner);
        ResolveReference(&r.Target2Id, &r.Target2Kind, owner);
    }
    // All at once: one record at a time grew the owner's list once a record.
    owner->AddEventRecords(records.data(), static_cast<int32_t>(records.size()));
    // Returns 1 once the records are added, including a file with no records.
    return 1;
}

int32_t LoadUserEvents(const char* path, NztEventObject* owner) {
    if (path == nullptr || owner == nullptr) return 0;
    // A missing or empty file returns 0 and leaves the owner unchanged.
    const std::vector<uint8_t> bytes = LoadWholeFile(path);
    if (bytes.empty()) return 0;
    return ReadUserEvents(bytes.data(), bytes.size(), path, owner);
}

void SystemCommandAction(EventRecord* r) {
    char path[QvPathMax];
    // Param picks the command; values below 4 or above 17 do nothing.
    switch (r->Param) {
        case 4:
            if (SceneActions.closeMainWindow != nullptr) SceneActions.closeMainWindow();
            break;
        case 5: OpenSettingsScreen(); break;
        case 6: OpenPauseMenu(); break;
        case 7: ShellOpen(r->Text2); break;
        case 8:
            if (!OpenRegistryTarget(r->Text)) ShellOpen(r->Text2);
            break;
        case 9: SendMailTo(r->Text2); break;
        case 10:
            if (IsPlainName(r->Text) && FormatPath(path, sizeof path, "%s%s.Gtx", "TEXT/", r->Text)) {
                LoadGtxTable(path);
                RefreshGameUITexts();
            }
            break;
        case 11: {
            // The size is given for a screen 1024 pixels wide.
            const float size = r->Value1 * static_cast<float>(RenderState.screenWidth) * 0.0009765625f;
            // A name that is not plain gives an empty path, and no font is loaded.
            const char* font = IsPlainName(r->Text) ? DataPathFormat("%s%s", "FONTS/", r->Text) : "";
            if (font[0] != 0) {
                LoadGameFont(font, size);
                RefreshHudTextSizes();
            }
            break;
        }
        // Param2 0 sets threadCodePage to 1; any other value sets 0.
        case 12: RenderState.threadCodePage = r->Param2 == 0 ? 1 : 0; break;
        case 13: {
            if (SceneActions.selectFrame == nullptr || SceneActions.runMode == nullptr) break;
            const uint32_t mode = SceneActions.runMode();
            // Param2 nonzero selects the frame unless the run mode is already back-to-game; zero
            // deselects it unless the mode is the editor.
            if (r->Param2 != 0 && mode != kRunModeBackToGame) SceneActions.selectFrame(true);
            else if (r->Param2 == 0 && mode != kRunModeEditor) SceneActions.selectFrame(false);
            break;
        }
        case 14: {
            NztEventObject* object = RecordTarget(*r);
            // The target must exist and the name be plain; the save's result is not checked.
            if (object != nullptr && UserEventPath(r->Text2, path, sizeof path)) SaveUserEvents(path, object);
            break;
        }
        case 15: {
            NztEventObject* object = RecordTarget(*r);
            // The events are cleared only when the file exists, so a missing file keeps them; a
            // file that fails to parse leaves the object with none.
            if (object != nullptr && UserEventPath(r->Text2, path, sizeof path) && FileExists(path)) {
                object->ClearEvents();
                LoadUserEvents(path, object);
            }
            break;
        }
        case 16:
            // The result of std::remove is ignored, so a missing file is not reported.
            if (UserEventPath(r->Text2, path, sizeof path)) std::remove(path);
            break;
        case 17: {
            const char* user = DataPath("USER/");
            // Deletes the whole USER folder, including every event file that command 14 saved.
            if (user[0] != 0) DeleteFolderTree(user);
            break;
        }
        default: break;
    }
}
