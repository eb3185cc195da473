// What releasing or replacing an object reaches in the rooms below the world, and the start-up step
// that fills the hooks those rooms declare for the ones above them.
#pragma once

#include <cstdint>

#include "objects/objectset.h"

struct ObjectList;

// Installs the engine's own answers to the object core's hooks (ObjectServices, objects/objecthooks.h);
// tests that put fakes there call it afterwards.
void ResetObjectHooks();

// Fills every hook of the rooms of the world (objects, collision, camera, effects) that a higher
// room answers: the object core's services, the posing queries and the collision-grid rebuild
// (collision), the game lights' kind and the carried light (effects), the scene objects' kind
// (world). The first step of InstallEngineHooks; test, fuzz and benchmark programs run it before
// main (tools/worldhooks).
void InstallWorldHooks();

// Objects that go away together (a level's scene objects, RemoveAllScnObjects). Made before the
// first of them is released, it lets every character go of all of them in one pass and takes them
// out of the registries (the master list and kindList) and out of the collision grid in one pass
// each; while it lives, the release of each of them skips its own walk over the characters
// (CharactersLetGoOf), and only those of them that own a trail walk the trail list. Each object is
// then released one by one as before, and leaves the world as it would alone: n objects among m
// characters go in about n + m steps rather than n x m. Nothing a release does names one of them
// again to a character, a registry or the grid.
class ObjectsLeavingTogether {
public:
    ObjectsLeavingTogether(ObjectSet objects, ObjectList& kindList);
    ~ObjectsLeavingTogether();
    ObjectsLeavingTogether(const ObjectsLeavingTogether&) = delete;
    ObjectsLeavingTogether& operator=(const ObjectsLeavingTogether&) = delete;

private:
    ObjectSet objects_;
    ObjectSet trailOwners_;  // those of objects_ that some trail of the list follows
    const ObjectSet* outer_;  // the objects of an enclosing one, if any
    const ObjectSet* outerTrailOwners_;
};

// Entries of the trail list looked at by the releases of objects and by objects leaving together,
// since start-up: what letting objects go costs in the trail list, which grows with the objects
// that own a trail and not with every object of a level (the tests of a level change read it).
extern uint64_t ReleaseTrailSteps;

// True while object is among objects leaving together: no character names it any longer.
bool CharactersLetGoOf(const NztBase3D* object);
