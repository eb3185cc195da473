/*
 * Turns a kind with an index, an id or a name into an object, through one table of per-kind lists
 * that their owners install. Triggers are read from their own list instead. Activation,
 * deactivation, destruction and cloning are built on these lookups and on the kind hooks for
 * entering, destroying and cloning. Any call that can run events (UpdateEvents, the inventory
 * hook) is followed by a StillThere check on a handle taken beforehand. A vanished object ends the
 * step at once.
 */
#include "objects/objlookup.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/mesh.h"
#include "objects/base3d.h"
#include "objects/charlinks.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "objects/triggers.h"

// These three hooks are null until installed, and every caller skips a null one.
int32_t (*RemoveItemFromInventoriesHook)(NztEventObject* object) = nullptr;
void (*RemapObjectLinksHook)() = nullptr;
void (*RebuildCollideGridHook)() = nullptr;

namespace {

// Indexed by kind; only installable kinds are ever written.
EventKindList KindLists[ObjectKindGameMap + 1];

bool Installable(int32_t kind) {
    return kind == ObjectKindScn || kind == ObjectKindEntity || kind == ObjectKindGameLight ||
           (kind >= ObjectKindCounter && kind <= ObjectKindGameMap);
}

// The kind's list, or null when the kind has none installed.
const EventKindList* ListOf(int32_t kind) {
    // A list counts as installed only when it has both count and at.
    if (!Installable(kind)) return nullptr;
    const EventKindList& l = KindLists[kind];
    return l.count && l.at ? &l : nullptr;
}

bool IsBaseObjectKind(int32_t kind) {
    return kind == ObjectKindBase || kind == ObjectKindCollide || kind == ObjectKindScn || kind == ObjectKindEntity ||
           kind == ObjectKindDyn;
}

// The clone's id: the number of its place, unless another object of its kind holds that id (a body
// swap leaves the character list shorter than its largest id); then one past the largest, so that
// no record naming the other object finds the clone instead.
int32_t IdOfOwn(const NztEventObject* clone, const EventKindList& l) {
    // Example: the others hold ids 0, 1 and 3 and the clone carries 3, so taken is true and the
    // answer is 4. Had the others held 0, 1 and 2, the clone would keep 3.
    int32_t largest = -1;
    bool taken = false;
    for (int32_t i = 0, n = l.count(); i < n; ++i) {
        const NztEventObject* o = l.at(i);
        if (o == nullptr || o == clone) continue;
        largest = std::max(largest, o->id);
        taken = taken || o->id == clone->id;
    }
    return taken ? largest + 1 : clone->id;
}

// The object taken (back) into the world: what its kind does then.
void Enter(NztEventObject* object) {
    const EventKindList* l = ListOf(object->kind);
    if (l && l->enter) l->enter(object);
}

}  // namespace

void SetEventKindList(int32_t kind, const EventKindList& list) {
    if (!Installable(kind)) return;
    KindLists[kind] = list;
}

void ResetEventKindLists() {
    // Kinds 4, 5 and 6 are not touched, so the world's lists survive an interface reset.
    for (int32_t kind = ObjectKindCounter; kind <= ObjectKindGameMap; ++kind) KindLists[kind] = EventKindList{};
}

bool EventKindInstalled(int32_t kind) { return ListOf(kind) != nullptr; }

int32_t EventKindCount(int32_t kind) {
    // Triggers are counted from their own list, not from a kind table.
    if (kind == ObjectKindTrigger) return static_cast<int32_t>(EventTriggerCount);
    const EventKindList* l = ListOf(kind);
    return l ? l->count() : 0;
}

NztEventObject* GetObjectByKind(int32_t kind, int32_t index) {
    // A negative index or one past the end answers null before any list is read.
    if (index < 0 || index >= EventKindCount(kind)) return nullptr;
    if (kind == ObjectKindTrigger) return EventTriggerList[index];
    const EventKindList* l = ListOf(kind);
    return l ? l->at(index) : nullptr;
}

const char* GetEventObjectName(const NztEventObject* object) {
    if (object == nullptr) return "Abstract";
    // The kind alone does not say the class: the global event object carries kind 1.
    if (IsBaseObjectKind(object->kind)) {
        const auto* o = dynamic_cast<const NztBaseObject*>(object);
        // A base object without a mesh is named "Abstract".
        return o && o->mesh ? o->mesh->Name : "Abstract";
    }
    if (object->kind == ObjectKindTrigger) {
        const auto* trigger = dynamic_cast<const NztEventTrigger*>(object);
        return trigger ? trigger->name : "Abstract";
    }
    const EventKindList* l = ListOf(object->kind);
    // Both a missing name hook and one that answers null give "Abstract".
    const char* name = l && l->name ? l->name(object) : nullptr;
    return name ? name : "Abstract";
}

NztEventObject* FindSceneObject(int32_t kind, int32_t id) {
    if (kind != ObjectKindScn && kind != ObjectKindEntity) return nullptr;
    const EventKindList* l = ListOf(kind);
    return l && l->find ? l->find(id) : nullptr;
}

NztEventObject* FindEventObjectById(int32_t kind, int32_t id) {
    if (kind == ObjectKindScn || kind == ObjectKindEntity) return FindSceneObject(kind, id);
    if (kind == ObjectKindTrigger) return FindEventTrigger(id, kind);
    // For the other kinds the id is the place in the list, so it is looked up as an index.
    return GetObjectByKind(kind, id);
}

int32_t FindObjectIndexByName(int32_t kind, const char* name) {
    if (name == nullptr) return -1;
    // Walking from the end makes the last match win; null slots are skipped.
    for (int32_t i = EventKindCount(kind); i-- > 0;) {
        const NztEventObject* o = GetObjectByKind(kind, i);
        if (o != nullptr && strcasecmp(GetEventObjectName(o), name) == 0) return i;
    }
    return -1;
}

void ActivateObject(NztEventObject* object) {
    if (object == nullptr) return;
    const uint32_t self = object->Handle();
    // The setup runs only when an unregistered object is registered and RegisterObjectByType
    // answers non-zero.
    if (object->registered == 0 && RegisterObjectByType(object) != 0) {
        if (RemoveItemFromInventoriesHook) RemoveItemFromInventoriesHook(object);
        if (!StillThere(object, self)) return;
        // Parts are set up only for base objects.
        if (auto* o = dynamic_cast<NztBaseObject*>(object)) o->SetupParts();
        object->UpdateEvents();
        if (!StillThere(object, self)) return;
    }
    // Entering runs for objects that were already registered too.
    Enter(object);
}

namespace {
// Steps shared by both deactivations: off its parent, out of the contacts, every reference gone.
void LetGo(NztEventObject* object, bool contactsOfCharacters) {
    // Objects that are not base objects skip all of these steps.
    auto* o = dynamic_cast<NztBaseObject*>(object);
    if (o == nullptr) return;
    if (o->parent != nullptr) {
        o->parent->RemoveChild(o);
        o->parent = nullptr;
        o->parentVertex = 0;
        o->parentPoint = 0;
    }
    const EventKindList* l = ListOf(object->kind);
    // Scene objects are always checked and characters only when contactsOfCharacters is set, each
    // only if its list's collides hook says others bump into it.
    const bool collides = (object->kind == ObjectKindScn || (contactsOfCharacters && object->kind == ObjectKindEntity)) &&
                          l != nullptr && l->collides != nullptr && l->collides(object);
    if (collides && CharacterLinks.clearContactsWith != nullptr) CharacterLinks.clearContactsWith(o);
    // Passing null as the replacement drops every remaining reference to the object.
    ReplaceObjectReferences(o, nullptr);
}
}  // namespace

void DeactivateObject(NztEventObject* object) {
    if (object == nullptr || object->registered == 0) return;
    LetGo(object, true);
    if (object->destroyWhenDeactivated == 0) {
        UnregisterObjectByType(object);
        return;
    }
    // The kind is read before the destroy call, which may free the object.
    const bool sceneObject = object->kind == ObjectKindScn;
    // The player is never destroyed here and stays in the world.
    DestroySceneObject(object);
    if (sceneObject && RebuildCollideGridHook) RebuildCollideGridHook();
    if (RemapObjectLinksHook) RemapObjectLinksHook();
}

void DeactivateObjectForInventory(NztEventObject* object) {
    if (object == nullptr || object->registered == 0) return;
    LetGo(object, false);
    UnregisterObjectByType(object);
}

void DestroySceneObject(NztEventObject* object) {
    if (object == nullptr) return;
    // Waiting records are dropped for every kind, including those that the next line keeps from
    // being destroyed.
    RemoveDelayedActionsOf(object);
    if (object->kind != ObjectKindScn && object->kind != ObjectKindEntity) return;
    const EventKindList* l = ListOf(object->kind);
    if (l && l->destroy) l->destroy(object);
}

void CopyEventsForClone(const NztEventObject* source, NztEventObject* clone) {
    if (source == nullptr || clone == nullptr) return;
    clone->CopyEvents(source);
    // Example: source kind 4 with id 7 and clone id 9; a record with TargetKind 4 and TargetId 7
    // is rewritten to TargetId 9, and the second target and condition pairs likewise.
    for (int32_t i = clone->eventRecordCount; i-- > 0;) {
        EventRecord r = clone->eventRecords[i];
        if (r.TargetId == source->id && r.TargetKind == source->kind) r.TargetId = clone->id, r.TargetKind = clone->kind;
        if (r.Target2Id == source->id && r.Target2Kind == source->kind)
            r.Target2Id = clone->id, r.Target2Kind = clone->kind;
        if (r.CondIndex == source->id && r.CondKind == source->kind) r.CondIndex = clone->id, r.CondKind = clone->kind;
        // Action 33 of a game interface and action 32 of a counter name their object by Param, so
        // Param and ParamName are renamed as well.
        const bool ui = source->kind == ObjectKindGameUI && r.Action == 33;
        const bool counter = source->kind == ObjectKindCounter && r.Action == 32;
        if (clone->kind == source->kind && (ui || counter) && r.Param == source->id) {
            r.Param = clone->id;
            std::snprintf(r.ParamName, sizeof r.ParamName, "%s", GetEventObjectName(clone));
        }
        clone->SetEventRecord(i, &r);
    }
    // Countdowns are cleared after the rewrite because CopyEvents keeps them and SetEventRecord
    // copies the whole record.
    for (int32_t i = 0; i < clone->eventRecordCount; ++i) clone->eventRecords[i].Countdown = 0.0f;
}

NztEventObject* CloneEventObject(NztEventObject* object) {
    if (object == nullptr) return nullptr;
    if (object->kind != ObjectKindScn && object->kind != ObjectKindEntity) return nullptr;
    const EventKindList* l = ListOf(object->kind);
    // Null when the kind has no clone hook, when the hook answers null, or when its result is not
    // a base object.
    auto* clone = l && l->clone ? dynamic_cast<NztBaseObject*>(l->clone(object)) : nullptr;
    if (clone == nullptr) return nullptr;
    // The id is settled before the records are copied, so references are renamed to the clone's
    // final id.
    clone->id = IdOfOwn(clone, *l);
    CopyEventsForClone(object, clone);
    Enter(clone);
    const uint32_t handle = clone->Handle();
    clone->SetupParts();
    clone->UpdateEvents();
    // UpdateEvents may destroy the clone; then the answer is null.
    return StillThere(clone, handle) ? clone : nullptr;
}
