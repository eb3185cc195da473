/*
 * Keeps one handler slot per event action type 1..81, stored at index type - 1 next to a matching
 * name, and answers name and handler lookups with "" or null outside that range. ResetEventActions
 * clears every slot and installs only this file's handlers, so any registration made before it is
 * lost. IsDeferredAction sorts a record into the deferred queue by its action and, for a few
 * actions, its sub-code. The handlers here switch triggers, run an object's record, and rewrite
 * the State of another record, reading what they need from the record before any call that can
 * change it.
 */
#include "objects/actiontable.h"

#include "core/nztmath.h"
#include "objects/objlookup.h"
#include "objects/objrandom.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "objects/triggers.h"

namespace {

// Listed in enum order, so type t names ActionNames[t - 1].
const char* const ActionNames[EventActionCount] = {
    "StartLevel", "ReplaceObjectType", "SetSkyObject", "TransferPlayerState", "SaveSlot", "PlayMusic",
    "StopMusic", "FadeMusic", "LoadSound", "PlaySoundAtObject", "StopSounds", "SetSoundGains",
    "SetSoundSourceParam", "PlayVideo", "SetCinemaBorders", "SetTimeScale", "ShowScreenMessage",
    "LoadCursorFile", "UseCurrentCursor", "UseAlternateCursor", "ShakeCamera", "CameraFollowTrajectory",
    "CameraBehindObject", "SetCameraPlacement", "SetCameraHeight", "SetCameraSmoothing", "SetFieldOfView",
    "RestoreCameraMode", "PushPopCameraState", "SetCameraCarriedObject", "AddCameraKey", "SetObjectValue",
    "SetGameUI", "InventoryCommand", "GameMapCommand", "SetEntityLife", "SetPlayerControl",
    "SetPlayerStance", "SetPlayerFlag", "SetPlayerTurnFactor", "SetPlayerAbility", "PlayEntityAnimation",
    "SetGait", "PlayObjectAnimation", "PlayAnimationSequence", "LoadEntityAnimationFile",
    "ShowScreenImage", "CastSpellOnObject", "ResetObjectEffects", "CastSpellAtPoint", "SetSpellSound",
    "CastSpellFromHelper", "ResetCameraLinkedObjects", "SetObjectTrails", "LookAtPoint", "LookAtObject",
    "MoveRotateObject", "PlacePlayer", "SetObjectPosition", "AttachObject", "DetachObject", "ImagePanel",
    "SetEntityTarget", "ObjectControl", "TriggerControl", "MountDismount", "RunObjectRecord",
    "SetObjectRecordState", "SetTriggerRecordState", "SetGameUIRecordState", "SetCounterRecordState",
    "SetInventoryRecordState", "SetGlobalRecordState", "SystemCommand", "CallPlugin", "SetEnvironment",
    "SetLight", "TextBox", "BlockInputAction", "AddRopeLink", "RemoveRopeLink",
};

// Zero-initialised, so a slot nobody registered holds null.
EventActionHandler ActionTable[EventActionCount] = {};

// The record `index` of owner, or null outside its list.
EventRecord* RecordOf(NztEventObject* owner, int32_t index) {
    if (owner == nullptr || index < 0 || index >= owner->eventRecordCount) return nullptr;
    return &owner->eventRecords[index];
}

}  // namespace

const char* EventActionName(int32_t type) {
    // Example: type 1 gives ActionNames[0], "StartLevel"; 0 and 82 both give "".
    return type >= 1 && type <= EventActionCount ? ActionNames[type - 1] : "";
}

bool RegisterEventAction(int32_t type, EventActionHandler handler) {
    if (type < 1 || type > EventActionCount) return false;
    ActionTable[type - 1] = handler;
    return true;
}

EventActionHandler GetEventActionHandler(int32_t type) {
    return type >= 1 && type <= EventActionCount ? ActionTable[type - 1] : nullptr;
}

void ResetEventActions() {
    // Clearing first means the other handlers must be registered after this call, or their slots
    // stay empty.
    for (EventActionHandler& h : ActionTable) h = nullptr;
    RegisterEventAction(ActionTriggerControl, TriggerControlAction);
    RegisterEventAction(ActionRunObjectRecord, RunObjectRecordAction);
    // Types 68 through 73 are consecutive in the enum and share one handler, which dispatches on
    // the record's Action.
    for (int32_t type = ActionSetObjectRecordState; type <= ActionSetGlobalRecordState; ++type)
        RegisterEventAction(type, SetObjectRecordStateAction);
}

bool IsDeferredAction(const EventRecord& r) {
    switch (r.Action) {
        case ActionStartLevel:
        case ActionReplaceObjectType:
        case ActionSetSkyObject:
        case ActionTransferPlayerState:
        case ActionSaveSlot:
        case ActionPlayMusic:
        case ActionStopMusic:
        case ActionPlayVideo:
        case ActionSetPlayerControl:
        case ActionSetPlayerAbility:
        case ActionLoadEntityAnimationFile:
        case ActionImagePanel:
        case ActionCallPlugin:
        case ActionAddRopeLink:
        case ActionRemoveRopeLink: return true;
        // For these actions only the listed sub-codes defer; every other sub-code runs at once.
        case ActionSetObjectValue: return r.Param2 == 15;
        case ActionSetGameUI: return r.Param2 == 4;
        case ActionInventoryCommand: return r.Param2 == 0 || r.Param2 == 1 || r.Param2 == 8;
        case ActionObjectControl: return r.Param == 8;
        case ActionTriggerControl: return r.Param == 6;
        case ActionSystemCommand:
            return r.Param == 4 || r.Param == 10 || r.Param == 11 || r.Param == 12 || r.Param == 13 || r.Param == 17;
        default: return false;
    }
}

void TriggerControlAction(EventRecord* r) {
    // A target of any other kind is ignored before the trigger lookup.
    if (r->TargetKind != ObjectKindTrigger) return;
    NztEventTrigger* t = FindEventTrigger(r->TargetId, r->TargetKind);
    if (t == nullptr) return;
    const int32_t sub = r->Param;
    // Sub-codes 0..4 become the key kind, with values 0..2 as its vector and value 3 as its
    // duration; only a registered trigger takes keys.
    if (sub >= 0 && sub <= 4) {
        if (!t->registered) return;
        NztControllerKey key;
        key.kind = static_cast<uint32_t>(sub);
        key.duration = r->ValueF(3);
        for (int k = 0; k < 3; ++k) key.vector[k] = r->ValueF(k);
        t->AddKey(&key);
    } else if (sub == 5) {
        t->ClearKeys();
    } else if (sub == 6) {
        // Sub-code 6 switches a registered trigger off, and 7 switches an unregistered one back
        // on.
        if (t->registered) UnregisterTrigger(t);
    } else if (sub == 7) {
        if (t->registered) return;
        // Read before the trigger is put back: the records its return runs may replace the list
        // this record lives in (an event file loaded over it).
        const float range[3] = {r->ValueF(0), r->ValueF(1), r->ValueF(2)};
        // Read early for the same reason as the range.
        const float a = r->Value1;
        const uint32_t self = t->Handle();
        ActivateTrigger(t);
        // The handle taken before activation is checked afterwards, so t is not used if activating
        // it removed it.
        if (!StillThere(t, self)) return;
        bool drawn = false;
        for (int k = 0; k < 3; ++k) {
            const float v = range[k];
            if (v == 0.0f) continue;
            // Each nonzero range offsets its axis by -v + 2v·random, which with v = 2 and a draw
            // of 0.25 is -1.
            t->Position[k] += -v + 2.0f * v * NextObjectRandom();
            drawn = true;
        }
        if (a != 0.0f) {
            // The yaw is replaced, not offset, by a value drawn the same way and rounded.
            t->SetYaw(RoundToInt(-a + 2.0f * a * NextObjectRandom()));
            drawn = true;
        }
        // The box is rebuilt only when the position or yaw changed.
        if (drawn) t->UpdateBox();
    }
}

void RunObjectRecordAction(EventRecord* r) {
    NztEventObject* target = FindSceneObject(r->TargetKind, r->TargetId);
    // Param is the index of the record to run, and an unknown target does nothing.
    if (target != nullptr) target->RunEventRecord(r->Param);
}

void SetObjectRecordStateAction(EventRecord* r) {
    NztEventObject* owner = nullptr;
    switch (r->Action) {
        case ActionSetObjectRecordState: owner = FindSceneObject(r->TargetKind, r->TargetId); break;
        case ActionSetTriggerRecordState: owner = FindEventTrigger(r->TargetId, r->TargetKind); break;
        case ActionSetGameUIRecordState:
            // Game interfaces, counters and inventories need a matching target kind; otherwise
            // owner stays null and nothing changes.
            if (r->TargetKind == ObjectKindGameUI) owner = GetObjectByKind(ObjectKindGameUI, r->TargetId);
            break;
        case ActionSetCounterRecordState:
            if (r->TargetKind == ObjectKindCounter) owner = GetObjectByKind(ObjectKindCounter, r->TargetId);
            break;
        case ActionSetInventoryRecordState:
            if (r->TargetKind == ObjectKindInventory) owner = GetObjectByKind(ObjectKindInventory, r->TargetId);
            break;
        // The global record state ignores the target and always uses GameEventObject.
        case ActionSetGlobalRecordState: owner = &GameEventObject; break;
        default: return;
    }
    // Read before the write: the record changed may be this very one.
    const float a = r->Value1;
    const int32_t mode = r->Param2;
    const bool ownScale = r->Action == ActionSetObjectRecordState;
    // Param selects the owner's record, and a missing owner or an index outside its list ends the
    // action.
    EventRecord* target = RecordOf(owner, r->Param);
    if (target == nullptr) return;
    switch (mode) {
        // Example with State 3 and a 2: mode 0 gives 2, mode 1 gives 5, and mode 2 gives 6 for
        // scene objects or -6 for every other owner; any other mode leaves State alone.
        case 0: target->State = a; break;
        case 1: target->State += a; break;
        // Stored scripts count on the sign flip of every owner but scene objects and characters.
        case 2: target->State *= ownScale ? a : -a; break;
        default: break;
    }
}
