// Objects by kind: the lookups that turn an event record's (kind, index or id) pair or a name into
// an object, the display names, and taking objects out of the world, back in, destroying and
// cloning them with their event records.
//
// Every kind with a list but the triggers (which stand on this floor) is reached one way: its owner
// installs the kind's list here at start-up (SetEventKindList): scene objects (4, world/scnobject),
// characters (5, character/entitylist), game lights (6, effects/gamelight), counters, game
// interfaces, inventories and game maps (12 to 15, ui/hudactions). Main thread only.
#pragma once

#include <cstdint>

class NztEventObject;

// A list of one kind, as its owner keeps it. Only count and at are needed; an empty slot answers
// as if the kind could not do that.
struct EventKindList {
    int32_t (*count)() = nullptr;
    NztEventObject* (*at)(int32_t index) = nullptr;  // index in [0, count)
    const char* (*name)(const NztEventObject* object) = nullptr;  // display name; null: "Abstract"
    NztEventObject* (*find)(int32_t id) = nullptr;    // the live object with that id, or null
    void (*destroy)(NztEventObject* object) = nullptr;  // out of its list and freed
    // A copy at the end of its list, with the id of its place there and no records; null if none.
    NztEventObject* (*clone)(NztEventObject* object) = nullptr;
    void (*enter)(NztEventObject* object) = nullptr;  // taken (back) into the world
    bool (*collides)(const NztEventObject* object) = nullptr;  // others bump into it
};
// For kinds 4 (scene object), 5 (character), 6 (game light), 12 (counter), 13 (game interface),
// 14 (inventory) and 15 (game map); other kinds are refused. An empty list clears the kind.
void SetEventKindList(int32_t kind, const EventKindList& list);
// Clears the interface's kinds (12 to 15); the world's stay.
void ResetEventKindLists();
// Whether the kind has a list installed (its count and at).
bool EventKindInstalled(int32_t kind);
// The hook by which activation takes an object out of the inventories that hold it; answers
// non-zero when any did (the inventories are laid out again by the hook).
extern int32_t (*RemoveItemFromInventoriesHook)(NztEventObject* object);

// Number of objects in the kind's list; 0 for a kind without one.
int32_t EventKindCount(int32_t kind);
const char* GetEventObjectName(const NztEventObject* object);
// Null for a kind without a list (below 4, 7 to 10, above 15) or an index outside it.
NztEventObject* GetObjectByKind(int32_t kind, int32_t index);
// The live scene object (kind 4) or character (kind 5) with that id; null otherwise.
NztEventObject* FindSceneObject(int32_t kind, int32_t id);
// The object an event record names by an (id, kind) pair: its condition, target or second object.
// Scene objects, characters and triggers are found by the id they carry, which stays theirs when
// their place in the list moves (a body swap or a type replacement takes an object out of the
// middle of its list; characters kept over a level load stand before the loaded ones); game
// lights and the interface kinds, whose id is their place in their list, by that place. Null
// when none answers or for a kind without a list.
NztEventObject* FindEventObjectById(int32_t kind, int32_t id);
// Index of the last object of the kind whose name equals name ignoring case; -1 when none.
int32_t FindObjectIndexByName(int32_t kind, const char* name);

void ActivateObject(NztEventObject* object);
void DeactivateObject(NztEventObject* object);
void DeactivateObjectForInventory(NztEventObject* object);
void DestroySceneObject(NztEventObject* object);
// A new scene object or character like object with a copy of its records; null otherwise.
NztEventObject* CloneEventObject(NztEventObject* object);
// clone's records := source's, with references to source renamed to clone, countdowns cleared.
void CopyEventsForClone(const NztEventObject* source, NztEventObject* clone);

// The object-link remapping after an object was destroyed (installed by the scene floor).
extern void (*RemapObjectLinksHook)();
// The global collision grid made again after a scene object was destroyed (installed by the
// collision floor at start-up).
extern void (*RebuildCollideGridHook)();
