// The object hook table.
#pragma once

#include <cstdint>

class NztBaseObject;
class NztEventObject;
struct NztMesh;
struct Vec3;

// The services outside the world objects that release, the controller, the flat-colour slots and
// the attach points reach. world/objectlinks installs the engine's own at start-up (ResetObjectHooks,
// world/objectlinks.h); tests put fakes in their place and call ResetObjectHooks afterwards.
struct ObjectHooks {
    uint32_t (*sendEvent)(NztEventObject* object, uint32_t code, uint32_t a, uint32_t b, uint32_t c);
    void (*removeSfxAt)(uint32_t index);               // destroys effect index of the effect list
    void (*removeTrailAt)(uint32_t index);             // destroys trail index of the trail list
    void (*deleteLightAt)(uint32_t index);             // deletes light index of the light library
    void (*removeObjectLinks)(NztBaseObject* object);  // rope links and anchors on the object
    // ReplaceObjectReferences for an old object that is not null.
    void (*replaceReferences)(NztBaseObject* old, NztBaseObject* replacement);
    // NztBaseObject::RemoveAttachedEffects.
    void (*removeAttachedEffects)(NztBaseObject* object);
    // The lights that follow or aim at the object let go of it.
    void (*releaseLights)(NztBaseObject* object);
    // The effect on a cleared attach point no longer has an owner.
    void (*releaseAttachedEffect)(void* effect);
    // The posed mesh in one colour (DrawFlatColorAlpha).
    void (*drawMeshFlatColor)(NztMesh* mesh, float r, float g, float b, float a);
    // The particle effect on an attach point (kind 3) put at p; answers its rotation (nine floats).
    float* (*placeAttachedEffect)(void* effect, const Vec3& p);
    // A system of that effect kept below or above a height takes the surface the mesh stands in.
    void (*keepAttachedEffectAtSurface)(void* effect, float surfaceHeight);
    // NztBaseObject::SetupParts.
    void (*setupParts)(NztBaseObject* object);
};
extern ObjectHooks ObjectServices;
