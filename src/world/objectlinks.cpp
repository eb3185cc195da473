// The engine's own answers to the object core's hooks (ObjectServices, objects/objecthooks.h): what
// releasing or replacing an object reaches beyond the object core, in the effect lists, the camera
// control and the characters; the flat-colour draw of a posed mesh; the effects, lights and trails
// on attach points. And the one start-up step that fills every hook the rooms below the world
// declare for the rooms above them.
#include "world/objectlinks.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "camera/camera.h"
#include "collision/collide.h"
#include "collision/collquery.h"
#include "core/nztmath.h"
#include "effects/dynobject.h"
#include "effects/gamelight.h"
#include "effects/light.h"
#include "effects/meshdraw.h"
#include "effects/rope.h"
#include "effects/sfx.h"
#include "effects/sfxdef.h"
#include "effects/thunder.h"
#include "effects/trail.h"
#include "model/mesh.h"
#include "objects/base3d.h"
#include "objects/charlinks.h"
#include "objects/events.h"
#include "objects/objecthooks.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "world/scnobject.h"

uint64_t ReleaseTrailSteps = 0;

namespace {

// The objects of the innermost ObjectsLeavingTogether alive, or null, and those of them that own
// a trail.
const ObjectSet* LeavingTogether = nullptr;
const ObjectSet* LeavingTrailOwners = nullptr;

// Whether a trail of the list may name object: one of objects leaving together does only if it
// owned one when they started to go (the trails are made by the object-type set-up, which never
// runs again on an object on its way out).
bool MayOwnTrails(const NztBase3D* object) {
    return LeavingTogether == nullptr || !LeavingTogether->contains(object) || LeavingTrailOwners->contains(object);
}

uint32_t EngineSendEvent(NztEventObject* object, uint32_t code, uint32_t a, uint32_t b, uint32_t c) {
    return object->SendEvent(code, a, b, c);
}

// Deletes the lights of the object's parts: those that follow it and that no game light holds (a
// game light a script hung on the object is no part of it and keeps its light). Let go, they would
// burn on where the object was with nothing left that reaches them.
void DeletePartLights(const NztBaseObject* object) {
    for (int32_t i = static_cast<int32_t>(LightCount) - 1; i >= 0; --i) {
        if (i >= static_cast<int32_t>(LightCount)) continue;
        const NztLight* light = LightList[i];
        if (light == nullptr || light->followedObject != object) continue;
        bool held = false;
        for (uint32_t g = 0; g < GameLightCount && !held; ++g)
            held = GameLightList[g] != nullptr && GameLightList[g]->light == light;
        if (!held) ObjectServices.deleteLightAt(static_cast<uint32_t>(i));
    }
}

void ReplaceReferences(NztBaseObject* old, NztBaseObject* replacement) {
    // An object leaving the world takes the lights of its parts along, as its effects and trails.
    if (replacement == nullptr) DeletePartLights(old);

    // Objects leaving together skip the walk over every trail unless they own one (a level's
    // objects times its characters' trails).
    for (int32_t i = MayOwnTrails(old) ? static_cast<int32_t>(TrailCount) - 1 : -1; i >= 0; --i) {
        ++ReleaseTrailSteps;
        if (i < static_cast<int32_t>(TrailCount) && TrailList[i] != nullptr && TrailList[i]->owner == old) {
            ObjectServices.removeTrailAt(static_cast<uint32_t>(i));
        }
    }

    for (int32_t i = static_cast<int32_t>(DynObjectCount) - 1; i >= 0; --i) {
        NztDynObject* d = DynObjectList[i];
        if (d == nullptr) continue;
        if (d->followedObject == old) {
            d->followedObject = replacement;
            d->followChanged = 1;
            if (replacement != nullptr) {
                const float* p = replacement->Position;
                if (replacement->attachPoints.size() > 1) {
                    const uint32_t anchor = replacement->attachPoints[1].Anchor;
                    if (anchor < replacement->vertices.size()) {
                        replacement->FinishPose();
                        p = &replacement->vertices[anchor].x;
                    }
                }
                std::copy(p, p + 3, d->followPosition);
            }
        }
        if (d->owner == old) d->owner = replacement;
        // A homing object would otherwise chase freed memory.
        if (d->targetObject == old) d->targetObject = replacement;
    }

    if (MainCamera.carriedObject == old) {
        if (old->kind == ObjectKindScn) old->poseState = 2;  // dropped
        MainCamera.carriedObject = nullptr;
    }
    // The camera control and its saved states look at objects too.
    if (CameraControl.secondObject == old) CameraControl.secondObject = replacement;
    if (CameraControl.targetObject == old) CameraControl.targetObject = replacement;
    ReplaceCameraStackTarget(old, replacement);

    // Bolts between objects read their ends every frame; a bolt whose end went away stays where it
    // was last built.
    for (uint32_t i = 0; i < ThunderCount; ++i) {
        NztThunder* t = ThunderList[i];
        if (t == nullptr) continue;
        if (t->startObject == old) t->startObject = replacement;
        if (t->endObject == old) t->endObject = replacement;
        if (t->notedObject == old) t->notedObject = replacement;
    }

    for (int32_t i = static_cast<int32_t>(SfxCount) - 1; i >= 0; --i) {
        if (i >= static_cast<int32_t>(SfxCount)) continue;
        NztSfx* s = SfxList[i];
        if (s == nullptr) continue;
        if (replacement == nullptr) {
            if (s->owner == old || s->meshSource == old) ObjectServices.removeSfxAt(static_cast<uint32_t>(i));
        } else {
            if (s->owner == old) {
                s->owner = replacement;
                // Off the old object's point, so that its release does not let go of it again.
                for (NztAttachPoint& point : old->attachPoints) {
                    if (point.Target == s) {
                        point.Kind = 0;
                        point.Target = nullptr;
                    }
                }
            }
            if (s->meshSource == old) s->meshSource = replacement;
        }
    }

    if (CharactersLetGoOf(old)) return;
    for (uint32_t i = 0; i < EntityCount; ++i) {
        NztCollideObject* e = CharacterObject(EntityList[i]);
        if (e != nullptr) e->LoseTarget(old, replacement);
    }
}

void RemoveAttachedEffects(NztBaseObject* object) {
    for (int32_t i = static_cast<int32_t>(LightCount) - 1; i >= 0; --i) {
        if (i < static_cast<int32_t>(LightCount) && LightList[i] != nullptr &&
            LightList[i]->followedObject == object) {
            ObjectServices.deleteLightAt(static_cast<uint32_t>(i));
        }
    }
    for (int32_t i = static_cast<int32_t>(TrailCount) - 1; i >= 0; --i) {
        if (i < static_cast<int32_t>(TrailCount) && TrailList[i] != nullptr &&
            TrailList[i]->owner == object) {
            ObjectServices.removeTrailAt(static_cast<uint32_t>(i));
        }
    }
    for (int32_t i = static_cast<int32_t>(SfxCount) - 1; i >= 0; --i) {
        if (i >= static_cast<int32_t>(SfxCount)) continue;
        const NztSfx* s = SfxList[i];
        if (s != nullptr && (s->owner == object || s->meshSource == object)) {
            ObjectServices.removeSfxAt(static_cast<uint32_t>(i));
        }
    }
    for (int32_t i = static_cast<int32_t>(DynObjectCount) - 1; i >= 0; --i) {
        NztDynObject* d = DynObjectList[i];
        if (d != nullptr && d->followedObject == object) {
            d->followedObject = nullptr;
            d->followChanged = 1;
        }
    }
}

void ReleaseLights(NztBaseObject* object) {
    DeletePartLights(object);
    for (uint32_t i = 0; i < LightCount; ++i) {
        NztLight* light = LightList[i];
        if (light == nullptr || (light->followedObject != object && light->targetObject != object)) continue;
        light->followedObject = nullptr;
        light->followedPoint = 0;
        light->targetObject = nullptr;
        light->targetPoint = 0;
    }
}

void ReleaseAttachedEffect(void* effect) {
    static_cast<NztSfx*>(effect)->owner = nullptr;
}

float* PlaceAttachedEffect(void* effect, const Vec3& p) {
    NztSfx* sfx = static_cast<NztSfx*>(effect);
    sfx->Position[0] = p.x;
    sfx->Position[1] = p.y;
    sfx->Position[2] = p.z;
    return sfx->rotation;
}

void KeepAttachedEffectAtSurface(void* effect, float surfaceHeight) {
    NztSfx* sfx = static_cast<NztSfx*>(effect);
    if (sfx->definition && sfx->definition->particleKind != SfxParticlePlain)
        sfx->referenceHeight = surfaceHeight;
}

// Removes the effect that the object's attach point carries, if any (an object hanging there is
// in no effect list).
void RemoveEffectOnPoint(const NztBaseObject& object, uint32_t point) {
    if (point >= object.attachPoints.size()) return;
    const void* target = object.attachPoints[point].Target;
    if (target == nullptr) return;
    for (uint32_t i = SfxCount; i-- > 0;) {
        if (SfxList[i] == target) {
            ObjectServices.removeSfxAt(i);
            return;
        }
    }
}

void SetupParts(NztBaseObject* object) {
    const NztMesh* mesh = object->mesh;
    if (mesh == nullptr || mesh->AttachPoints == nullptr) return;
    bool trailDigits[10] = {};
    for (uint32_t i = 0; i < mesh->AttachCount; ++i) {
        const char* name = mesh->AttachPoints[i].Name;
        if (name[0] == '#') {
            if (NztSfx* sfx = AddSfxType(name + 1)) {
                // Set up again, the new effect takes the point of the one there, which goes: let
                // go, it would burn on with no owner that reaches it. Made first, the new one keeps
                // the definition they share loaded.
                RemoveEffectOnPoint(*object, i);
                sfx->AttachTo(object, static_cast<int32_t>(i));
            }
        } else if (name[0] == '!') {
            if (NztSfx* sfx = AddSfxType(name + 1)) sfx->owner = object;
        } else if (name[0] == '@' && name[1] == 'L') {
            NztLight* light = CreateLight(1);
            light->SetRange(10.0f);
            light->followedObject = object;
            light->followedPoint = static_cast<int32_t>(i);
        } else if (std::strlen(name) >= 7 && std::strncmp(name, "@Trail", 6) == 0 && name[6] >= '0' &&
                   name[6] <= '9') {
            const int digit = name[6] - '0';
            if (trailDigits[digit]) continue;
            trailDigits[digit] = true;
            if (NztTrail* trail = CreateTrail(object, name[6])) {
                trail->widthFactor = 0.25f;
                trail->Start();  // made stopped; the set-up runs it
            }
        }
    }
}

constexpr ObjectHooks DefaultObjectHooks = {
    EngineSendEvent,
    RemoveSfxAt,
    RemoveTrailAt,
    DeleteLightAt,
    RemoveObjectLinks,
    ReplaceReferences,
    RemoveAttachedEffects,
    ReleaseLights,
    ReleaseAttachedEffect,
    DrawMeshFlatColor,
    PlaceAttachedEffect,
    KeepAttachedEffectAtSurface,
    SetupParts,
};

}  // namespace

ObjectsLeavingTogether::ObjectsLeavingTogether(ObjectSet objects, ObjectList& kindList)
    : objects_(std::move(objects)), outer_(LeavingTogether), outerTrailOwners_(LeavingTrailOwners) {
    objects_.erase(nullptr);
    if (CharacterLinks.clearContactsWithAll != nullptr) CharacterLinks.clearContactsWithAll(objects_);
    UnregisterAllFromKind(objects_, kindList);
    RemoveAllFromCollideGrid(objects_);
    for (uint32_t i = 0; i < TrailCount; ++i) {
        const NztTrail* trail = TrailList[i];
        if (trail != nullptr && objects_.contains(trail->owner)) trailOwners_.insert(trail->owner);
    }
    ReleaseTrailSteps += TrailCount;
    LeavingTogether = &objects_;
    LeavingTrailOwners = &trailOwners_;
}

ObjectsLeavingTogether::~ObjectsLeavingTogether() {
    LeavingTogether = outer_;
    LeavingTrailOwners = outerTrailOwners_;
}

bool CharactersLetGoOf(const NztBase3D* object) {
    return LeavingTogether != nullptr && LeavingTogether->contains(object);
}

void ResetObjectHooks() {
    ObjectServices = DefaultObjectHooks;
}

void InstallWorldHooks() {
    ResetObjectHooks();
    ResetPoseWorld();
    InstallCollisionHooks();
    InstallGameLightHooks();
    InstallSceneObjectKind();
}
