/*
 * Moves, draws and manages dynamic objects: launched flights and carried effects that fly
 * ballistically with bounces, home on a target, fly to a point, drift or sink, follow an attach
 * point or a camera, or are moved from outside while their motion is swept for hits. LateUpdate
 * runs each frame: while moving it picks one step kind in PhysicsStep and then skins and binds the
 * mesh; once stopped it removes the object from the dynamic-object list. Collision, ground height
 * and area effects go through the DynObjectServices hook table, which ResetDynObjectHooks sets
 * back to the engine functions. The library part creates objects around a type's mesh, loading
 * that mesh once per type.
 */
#include "effects/dynobject.h"

#include <algorithm>
#include <cmath>

#include "core/frameclock.h"
#include "core/nztmath.h"
#include "core/paths.h"
#include "effects/light.h"
#include "effects/meshdraw.h"
#include "effects/sfx.h"
#include "effects/sfxdef.h"
#include "effects/shading.h"
#include "effects/sky.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/attach.h"
#include "objects/charlinks.h"
#include "objects/drawcache.h"
#include "objects/eye.h"
#include "objects/objecthooks.h"
#include "objects/objtype.h"
#include "objects/objtypeparts.h"
#include "objects/posing.h"
#include "objects/registry.h"
#include "render/renderstate.h"

namespace {

// Event sent to the object a flight hit, with the owner's id.
constexpr uint32_t EventHitByDynObject = 33;
// Reach of the ground probe under a carried effect whose particles care about the ground.
constexpr float GroundProbeReach = 10000.0f;
// Emission duration that lets a detached effect emit about one more frame.
constexpr float DetachedEmissionDuration = 0.001f;
// Homing and point flights run this long past their lifetime before they give up.
constexpr float FlightGrace = 1.0f;
// Bounces below this factor have died out.
constexpr float DeadBounceFactor = 0.01f;
// Pitch of a kept launch rotation: angle units per unit of vertical speed, and its limit.
constexpr float PitchPerSpeed = -200.0f;
constexpr float PitchLimit = 1024.0f;

// How far a velocity of so many units a step of 1/50 s, as it stands at the end of the frame, has
// carried the object over the frame's k steps, the velocity having grown by `acceleration` (units a
// step, a second: 0.02 of it a step) as it went: as far as those steps would carry it one by one,
// each at the velocity it had reached by then (the last at the velocity given, each before it 0.02
// x acceleration slower). Exactly the velocity at one step a frame.
float FrameTravel(float velocity, float acceleration, float k) {
    if (k == 1.0f) return velocity;
    // Going back from the last step each step's velocity is 0.02 x acceleration lower, so the sum
    // is k x velocity - 0.01 x acceleration x k(k-1). Example: velocity 5, acceleration 10, k 2
    // gives 10 - 0.2 = 9.8, steps of 4.8 and 5.
    return velocity * k - acceleration * 0.01f * k * (k - 1.0f);
}

float DistSq(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

uint32_t EngineBouncingSweep(CollisionBody* body, Vec3* motion, SweepHitRecord* hit, Vec3* reflection) {
    // The sweep takes and returns its per-axis reflection factors as a float array, so they are
    // copied in from the Vec3 and back out.
    float axisFlags[3] = {reflection->x, reflection->y, reflection->z};
    const uint32_t type = SweepCollisionBodyInWater(body, motion, hit, axisFlags);
    *reflection = Vec3{axisFlags[0], axisFlags[1], axisFlags[2]};
    return type;
}
float EngineGroundHeight(const Vec3& point, float range, float defaultHeight) {
    return NearestSurface(point, range, defaultHeight);
}
uint32_t EngineSweep(CollisionBody* body, Vec3* motion, SweepHitRecord* hit) {
    return SweepCollisionBody(body, motion, hit);
}

void EngineRadialLifeChange(float amount, const float point[3], float radiusSq) {
    if (CharacterLinks.radialLifeChange != nullptr) CharacterLinks.radialLifeChange(amount, point, radiusSq);
}

// The engine's own functions, copied into DynObjectServices at start and again by
// ResetDynObjectHooks.
constexpr DynObjectHooks EngineDynObjectHooks = {EngineSweep, EngineBouncingSweep, EngineGroundHeight,
                                                 EngineRadialLifeChange, SendRadiusEvent};
}  // namespace

DynObjectHooks DynObjectServices = EngineDynObjectHooks;

void ResetDynObjectHooks() {
    DynObjectServices = EngineDynObjectHooks;
}

float DriftFadeOpacity(float peak, float elapsed, float lifetime) {
    // A lifetime of 0 never ends, so there is no rise and fall to follow.
    if (!(lifetime > 0.0f)) return peak;
    // Opacity rises linearly from 0 at the start to peak at half the lifetime, then falls back to
    // 0 at its end. Example: lifetime 4, elapsed 1 gives half 2, t 0.5 and 0.5 x peak; elapsed 3
    // gives t -0.5 and again 0.5 x peak.
    const float half = lifetime * 0.5f;
    const float t = (half - elapsed) / half;
    const float o = t > 0.0f ? 1.0f - t : t + 1.0f;
    return std::clamp(o, 0.0f, 1.0f) * peak;
}

float FrameFadeOpacity(float opacity, int32_t frameCount, int32_t frame, float perFrame) {
    const int32_t f = frame, n = frameCount;
    // Up to 10 frames the fade runs from the first frame, perFrame each; up to 100 frames only the
    // last 10 fade, 0.1 each: 50 frames at frame 45 take 0.5 off. The result is not clamped.
    if (n <= 10) return opacity - static_cast<float>(f) * perFrame;
    if (n <= 100) return f > n - 10 ? opacity - static_cast<float>(f - n + 10) * 0.1f : opacity;
    // Longer runs rise over the first half and fall over the second: with 200 frames, frame 0 is 1
    // below opacity, frames 50 and 150 are 0.5 below, frame 100 is full.
    const int32_t h = n / 2;
    if (f < h) return opacity - static_cast<float>(h - f) / static_cast<float>(h);
    if (f > n - h) return opacity - static_cast<float>(f - n + h) / static_cast<float>(h);
    return opacity;
}

NztDynObject::NztDynObject() {
    kind = ObjectKindDyn;
    // This range is handed on to every effect attached later.
    NztBaseObject::SetRange(2000.0f);
    boneOrientation = 0;
}

void NztDynObject::AttachSfx(NztSfx* effect) {
    // Attaching the carried effect again changes nothing; any other effect, or null, first lets
    // the old one go.
    if (effect == carriedSfx) return;
    DetachSfx();
    carriedSfx = effect;
    if (effect == nullptr) return;
    effect->SetRange(range);
    effect->owner = this;
    std::copy(Position, Position + 3, effect->Position);
}

void NztDynObject::DetachSfx() {
    NztSfx* effect = carriedSfx;
    if (effect == nullptr) return;
    carriedSfx = nullptr;
    if (effect->definition != nullptr) {
        effect->definition->emissionDuration = DetachedEmissionDuration;
        effect->definition->emissionTime = 0.0f;
    }
    effect->owner = nullptr;
    // Found from the end of SfxList and removed through the object service; an effect not in the
    // list is only unlinked.
    for (uint32_t i = SfxCount; i-- > 0;) {
        if (SfxList[i] == effect) {
            ObjectServices.removeSfxAt(i);
            return;
        }
    }
}

void NztDynObject::DeleteCarriedLight() {
    NztLight* light = carriedLight;
    if (light == nullptr) return;
    carriedLight = nullptr;
    for (uint32_t i = LightCount; i-- > 0;) {
        if (LightList[i] == light) {
            ObjectServices.deleteLightAt(i);
            return;
        }
    }
}

void NztDynObject::GetReferencePoint(const NztBaseObject* object, float out[3]) const {
    const float* p = object->Position;
    // The second attach point's posed vertex is the aim point when that point exists and its
    // anchor is a real vertex; otherwise the object's origin.
    if (object->attachPoints.size() >= 2) {
        const uint32_t anchor = object->attachPoints[1].Anchor;
        if (anchor < object->vertices.size()) {
            const Vec3 v = object->PosedVertex(anchor);
            out[0] = v.x, out[1] = v.y, out[2] = v.z;
            return;
        }
    }
    std::copy(p, p + 3, out);
}

void NztDynObject::SetTargetPointFromTarget() {
    if (targetObject != nullptr) GetReferencePoint(targetObject, targetPoint);
}

int32_t NztDynObject::IsWithinEffectRadius(const float point[3]) const {
    return DistSq(Position, point) < effectRadiusSq ? 1 : 0;
}

void NztDynObject::CarriedFollow() {
    if (carriedSfx != nullptr) {
        std::copy(Position, Position + 3, carriedSfx->Position);
        carriedSfx->SetParams(rotation);
    }
    if (carriedLight != nullptr) {
        std::copy(Position, Position + 3, carriedLight->Position);
        // Lights of kind 5 and above also update their direction after the move.
        if (carriedLight->LightKind >= 5) carriedLight->UpdateDirection();
    }
}

void NztDynObject::Launch() {
    for (int k = 0; k < 3; ++k) {
        // Launch velocity is given in the object's own frame, a sum of the rotation's rows: (0, 0,
        // 10) launches at 10 along row 2, the axis StepForward also flies along.
        velocity[k] = launchVelocity[0] * rotation[k] + launchVelocity[1] * rotation[3 + k] +
                      launchVelocity[2] * rotation[6 + k];
    }
    elapsed = 0.0f;
    moving = 1;
    if (keepLaunchRotation != 0) std::copy(rotation, rotation + 9, launchRotation);
    bounceFactor = startBounceFactor;
    // Acceleration is set once here from gravity, drag against the launch velocity and the extra
    // force, and stays fixed through the flight.
    for (int k = 0; k < 3; ++k) acceleration[k] = gravity[k] * gravityScale - drag * velocity[k] + extraForce[k];
    bounceCount = 0;
    if (carriedSfx != nullptr) {
        std::copy(Position, Position + 3, carriedSfx->Position);
        carriedSfx->SetParams(rotation);
        carriedSfx->PushToDefinition();
        if (carriedSfx->definition != nullptr) {
            carriedSfx->definition->emitting = 1;
            carriedSfx->definition->emissionTime = 0.0f;
        }
    }
    if (carriedLight != nullptr) {
        std::copy(Position, Position + 3, carriedLight->Position);
        if (carriedLight->LightKind >= 5) carriedLight->UpdateDirection();
    }
    // Homing and point flights turn to face their target point before the first step.
    if (targetObject != nullptr || pointFlight != 0) LookAt(targetPoint);
    // Without an impact callback the area effect fires once, here at the launch point; with one,
    // Impact fires it instead.
    if (impactCallback == nullptr && effectRadiusSq != 0.0f) {
        DynObjectServices.radialLifeChange(lifeChange, Position, effectRadiusSq);
        DynObjectServices.radiusEvent(effectRadiusSq, Position, owner);
    }
}

void NztDynObject::Impact(bool hitEvent, bool callbackFirst) {
    if (impactCallback != nullptr) {
        // Whether the area effect fires is decided before any callback runs; when callbackFirst is
        // false the callback is looked up again after the area effect.
        const bool radial = effectRadiusSq != 0.0f;
        if (callbackFirst) impactCallback(this, Position);
        if (radial) {
            DynObjectServices.radialLifeChange(lifeChange, Position, effectRadiusSq);
            DynObjectServices.radiusEvent(effectRadiusSq, Position, owner);
        }
        if (!callbackFirst && impactCallback != nullptr) impactCallback(this, Position);
    }
    // The hit event goes only to an event object the last sweep hit, and never to the launcher.
    if (hitEvent && sweepHit.object != nullptr && sweepHit.object != owner) {
        if (auto* target = dynamic_cast<NztEventObject*>(sweepHit.object)) {
            // The launcher travels as its handle, so that a condition on it can find it.
            ObjectServices.sendEvent(target, EventHitByDynObject, EventObjectHandle(owner), 0, 0);
        }
    }
}

void NztDynObject::StopNow() {
    // The callback is dropped, so no later Impact on this object calls it.
    impactCallback = nullptr;
    StopMovement(static_cast<int32_t>(lingerOnStop));
}

int32_t NztDynObject::ImpactAndMaybeStop(bool hitEvent, bool callbackFirst) {
    Impact(hitEvent, callbackFirst);
    // 1 tells the calling step that the object stopped and it must not go on.
    if (stopOnImpact == 0) return 0;
    StopNow();
    return 1;
}

int32_t NztDynObject::AtLastFrame() const {
    return playOnce != 0 && currentAnim != nullptr && currentFrame >= frameCount - 1 ? 1 : 0;
}

void NztDynObject::StopMovement(int32_t linger) {
    // An effect that owns its definition makes the object linger: it stays moving but frozen while
    // the particles run out, for the definition's base plus spread lifetime counted again from 0.
    if (linger != 0 && carriedSfx != nullptr && carriedSfx->ownDefinition != 0 && carriedSfx->definition != nullptr) {
        SfxDef* def = carriedSfx->definition;
        elapsed = 0.0f;
        lifetime = def->lifetimeBase + def->lifetimeSpread;
        def->emissionDuration = 1.0f;
        def->emissionTime = 1.0f;
        lingering = 1;
        return;
    }
    // The full stop: the object drops its target and aim state, lets its effect go and deletes its
    // light; LateUpdate removes the object on its next call.
    moving = 0;
    targetObject = nullptr;
    aimFlag = 1;
    pointFlight = 0;
    DetachSfx();
    DeleteCarriedLight();
}

void NztDynObject::StepLingering(float dt) {
    elapsed += dt;
    // The particles have died: the plain stop.
    if (elapsed >= lifetime) StopMovement(0);
}

void NztDynObject::StepFollow() {
    // A camera carrier sets the position, and with bone orientation the rotation, only when
    // cameraFollow is set; the followed object is not looked at.
    if (carrierCamera != nullptr) {
        if (cameraFollow != 0) {
            Position[0] = carrierCamera->eye.x;
            Position[1] = carrierCamera->eye.y;
            Position[2] = carrierCamera->eye.z;
            if (boneOrientation != 0) std::copy(carrierCamera->inverse, carrierCamera->inverse + 9, rotation);
        }
        return;
    }
    const NztBaseObject* followed = followedObject;
    const int32_t points = static_cast<int32_t>(followed->attachPoints.size());
    // An attach point index outside the followed object's list follows its origin instead.
    if (followedPoint < 0 || followedPoint >= points) {
        std::copy(followed->Position, followed->Position + 3, Position);
        return;
    }
    const uint32_t anchor = followed->attachPoints[followedPoint].Anchor;
    // An anchor past the vertex count leaves the position as it was.
    if (anchor < followed->vertices.size()) {
        const Vec3 v = followed->PosedVertex(anchor);
        Position[0] = v.x, Position[1] = v.y, Position[2] = v.z;
    }
    if (boneOrientation != 0 && followed->mesh != nullptr) {
        float chain[9];
        if (AttachPointChainRotation(followedPoint, chain, followed->mesh) != 0) {
            MatrixMultiply3(chain, rotation, followed->rotation);
        }
    }
}

void NztDynObject::StepDriven(float dt) {
    // The object was moved from outside since the last step: that motion, from the previous to the
    // current position, is swept for hits, while the position stays as set.
    Vec3 m{Position[0] - PreviousPosition[0], Position[1] - PreviousPosition[1], Position[2] - PreviousPosition[2]};
    uint32_t hit = 0;
    if (bodyPtr != nullptr) {
        bodyPtr->centre = Vec3{PreviousPosition[0], PreviousPosition[1], PreviousPosition[2]};
        hit = DynObjectServices.sweep(bodyPtr, &m, &sweepHit);
    }
    std::copy(Position, Position + 3, PreviousPosition);
    elapsed += dt;
    if (hit != 0) {
        if (ImpactAndMaybeStop(true) != 0) return;
    }
    if (AtLastFrame() != 0) {
        Impact(false);
        StopNow();
        return;
    }
    CarriedFollow();
    // A lifetime of 0 lets a driven object run until a hit or the end of its animation.
    if (lifetime > 0.0f && elapsed > lifetime) {
        Impact(false);
        StopNow();
    }
}

void NztDynObject::StepDrift(float dt, bool sinking) {
    // The wobble carries the object so far a step of 1/50 s.
    const float k = FrameTiming.frameFactor;
    Position[0] += driftFactor * WobbleVector[0] * k;
    Position[2] += driftFactor * WobbleVector[2] * k;
    // Sinking lowers the object one unit a second.
    if (sinking) Position[1] -= dt;
    // Opacity follows the time elapsed before this step, so the first step draws at 0.
    opacity = DriftFadeOpacity(driftOpacity, elapsed, lifetime);
    elapsed += dt;
    CarriedFollow();
    // Drift ends at its lifetime without an impact.
    if (lifetime > 0.0f && elapsed > lifetime) StopNow();
}

void NztDynObject::StepForward(float dt, bool homing) {
    float reference[3] = {targetPoint[0], targetPoint[1], targetPoint[2]};
    if (homing) {
        // Homing aims at the target's reference point; with aimFlag set the target point follows
        // it, otherwise the earlier target point stays for the second arrival test.
        GetReferencePoint(targetObject, reference);
        if (aimFlag != 0) std::copy(reference, reference + 3, targetPoint);
    }
    // The forward step runs along rotation row 2 at launchVelocity[2] x 10 units a second: 5 over
    // a 0.02 s frame moves 1 unit.
    const float scale = launchVelocity[2] * dt * 10.0f;
    Vec3 step{rotation[6] * scale, rotation[7] * scale, rotation[8] * scale};
    if (bodyPtr != nullptr) {
        // The step is swept from the previous position and applied as the sweep leaves it.
        bodyPtr->centre = Vec3{PreviousPosition[0], PreviousPosition[1], PreviousPosition[2]};
        if (DynObjectServices.sweep(bodyPtr, &step, &sweepHit) != 0 && ImpactAndMaybeStop(true) != 0) return;
    }
    if (aimFlag != 0) LookAt(targetPoint);
    Position[0] = PreviousPosition[0] + step.x;
    Position[1] = PreviousPosition[1] + step.y;
    Position[2] = PreviousPosition[2] + step.z;
    // A vertical launch component adds a rise or fall on top of the forward step, its velocity
    // growing by the launch acceleration.
    if (launchVelocity[1] != 0.0f) {
        velocity[1] += acceleration[1] * dt;
        Position[1] += FrameTravel(velocity[1], acceleration[1], FrameTiming.frameFactor);
    }
    std::copy(Position, Position + 3, PreviousPosition);
    if (AtLastFrame() != 0) {
        Impact(false);
        StopNow();
        return;
    }
    if (stepCallback != nullptr) stepCallback(this, Position);
    CarriedFollow();
    elapsed += dt;

    bool arrived = false;
    // Arrival distance is the flight's own body radius, bodyPtr's when it has one.
    const float radiusSq = bodyPtr != nullptr ? bodyPtr->radius * bodyPtr->radius : body.radius * body.radius;
    if (homing) {
        // For homing the squares add: body radius 1 and a core radius squared of 4 reach to a
        // distance of about 2.24.
        const float reach = radiusSq + (targetObject->mesh != nullptr ? targetObject->mesh->CoreRadiusSquared : 0.0f);
        if (DistSq(Position, reference) <= reach) {
            // Arriving snaps the object onto the point it reached.
            std::copy(reference, reference + 3, Position);
            arrived = true;
        } else if (DistSq(Position, targetPoint) <= reach) {
            std::copy(targetPoint, targetPoint + 3, Position);
            arrived = true;
        }
    } else {
        arrived = DistSq(Position, targetPoint) <= radiusSq;
    }
    if (arrived) {
        // The point flight calls back before the radial effects run.
        ImpactAndMaybeStop(false, !homing);
        return;
    }
    // Past its lifetime plus the second of grace the flight ends, impacting only when
    // impactAtEndOfLife is set.
    if (lifetime > 0.0f && elapsed > lifetime + FlightGrace) {
        if (impactAtEndOfLife != 0) Impact(false);
        StopNow();
    }
}

void NztDynObject::StepBallistic(float dt) {
    // The motion since the last step is swept with bouncing; the position becomes the previous one
    // plus that motion as the sweep returns it, and the reflection factors start at 1 on each
    // axis.
    Vec3 m{Position[0] - PreviousPosition[0], Position[1] - PreviousPosition[1], Position[2] - PreviousPosition[2]};
    Vec3 reflect{1.0f, 1.0f, 1.0f};
    uint32_t hit = 0;
    if (bodyPtr != nullptr) {
        bodyPtr->centre = Vec3{PreviousPosition[0], PreviousPosition[1], PreviousPosition[2]};
        hit = DynObjectServices.bouncingSweep(bodyPtr, &m, &sweepHit, &reflect);
    }
    Position[0] = PreviousPosition[0] + m.x;
    Position[1] = PreviousPosition[1] + m.y;
    Position[2] = PreviousPosition[2] + m.z;
    std::copy(Position, Position + 3, PreviousPosition);
    for (int k = 0; k < 3; ++k) velocity[k] += acceleration[k] * dt;

    if (hit != 0) {
        // Once maxBounces hits are reached an object with stopOnImpact impacts and stops; without
        // it each later hit impacts and still bounces.
        if (bounceCount >= maxBounces && ImpactAndMaybeStop(true) != 0) return;
        // Each hit keeps 0.9 of the bounce factor and scales the velocity by it and the axis
        // reflection: from 1 the factor goes 0.9, 0.81, and the 44th hit brings it below 0.01.
        bounceFactor *= 0.9f;
        if (bounceCallback != nullptr) bounceCallback(this, Position, bounceCount);
        ++bounceCount;
        velocity[0] *= bounceFactor * reflect.x;
        velocity[1] *= bounceFactor * reflect.y;
        velocity[2] *= bounceFactor * reflect.z;
    }
    // The velocity is units a step of 1/50 s: the frame's steps carry it.
    const float steps = FrameTiming.frameFactor;
    for (int k = 0; k < 3; ++k) Position[k] += FrameTravel(velocity[k], acceleration[k], steps);

    if (AtLastFrame() != 0) {
        Impact(false);
        StopNow();
        return;
    }
    if (stepCallback != nullptr) stepCallback(this, Position);

    if (keepLaunchRotation != 0) {
        // Speed 2 gives a pitch of -400 angle units, and any vertical speed of 5.12 or more either
        // way reaches the limit; the pitch is combined with the rotation kept at launch.
        const int32_t a = RoundToInt(std::clamp(PitchPerSpeed * velocity[1], -PitchLimit, PitchLimit));
        const float c = TableCos(a), s = TableSin(a);
        const float pitch[9] = {1.0f, 0.0f, 0.0f, 0.0f, c, s, 0.0f, -s, c};
        MatrixMultiply3(pitch, rotation, launchRotation);
    }
    CarriedFollow();
    elapsed += dt;

    // Within its lifetime, or with none, the flight goes on until the bounce factor has died; then
    // it impacts, stopping only with stopOnImpact.
    if (lifetime == 0.0f || elapsed <= lifetime) {
        if (bounceFactor >= DeadBounceFactor) return;
        Impact(false);
        if (stopOnImpact != 0) StopNow();
        return;
    }
    // Past its lifetime it impacts once when impactAtEndOfLife is set and a callback remains, then
    // stops.
    if (impactAtEndOfLife != 0 && impactCallback != nullptr) {
        Impact(false);
        impactCallback = nullptr;
    }
    StopNow();
}

void NztDynObject::PhysicsStep() {
    const float dt = FrameTiming.frameTime;
    // Animation events run until a play-once animation reaches its last frame.
    if (currentAnim != nullptr && (playOnce == 0 || currentFrame < frameCount - 1)) UpdateAnimEvents();
    // When the half-second accumulator is at 0, an effect with a particle kind gets the ground
    // height below the object, probed up to GroundProbeReach, with the object's own height as the
    // default.
    if (FrameAccumulators.halfSecond == 0.0f && carriedSfx != nullptr && carriedSfx->definition != nullptr &&
        carriedSfx->definition->particleKind != 0) {
        const Vec3 here{Position[0], Position[1], Position[2]};
        carriedSfx->referenceHeight = DynObjectServices.groundHeight(here, GroundProbeReach, Position[1]);
    }

    // One step kind a frame, first match wins: lingering, following, driven, drift, sink, homing,
    // point flight, otherwise ballistic.
    if (lingering != 0) {
        StepLingering(dt);
    } else if (followedObject != nullptr || carrierCamera != nullptr) {
        // Following sets the position first; the driven step then sweeps that motion for hits.
        StepFollow();
        StepDriven(dt);
    } else if (driven != 0) {
        StepDriven(dt);
    } else if (drift != 0) {
        StepDrift(dt, false);
    } else if (sink != 0) {
        StepDrift(dt, true);
    } else if (targetObject != nullptr) {
        StepForward(dt, true);
    } else if (pointFlight != 0) {
        StepForward(dt, false);
    } else {
        StepBallistic(dt);
    }
}

void NztDynObject::LateUpdate() {
    const NztRenderState& rs = RenderState;
    // Squared distance to the main camera, and depth along the render view axis, which also orders
    // the sort.
    cameraDistanceSq = (Position[0] - MainCamera.eye.x) * (Position[0] - MainCamera.eye.x) +
                       (Position[1] - MainCamera.eye.y) * (Position[1] - MainCamera.eye.y) +
                       (Position[2] - MainCamera.eye.z) * (Position[2] - MainCamera.eye.z);
    viewDepth = (rs.cameraPosition[0] - Position[0]) * rs.viewAxis[0] +
                (rs.cameraPosition[1] - Position[1]) * rs.viewAxis[1] +
                (rs.cameraPosition[2] - Position[2]) * rs.viewAxis[2];
    sortDepth = viewDepth;

    if (moving != 0) {
        // A flight that stops in this step is still drawn once; its next late update deletes it.
        PhysicsStep();
        UpdateLod();
        // Without a mesh there is nothing to skin or bind.
        if (mesh == nullptr) return;
        BindRenderData();
        SkinDynObjectMesh(mesh);
        UpdateMeshAttachments(mesh);
        BindMeshData();
        return;
    }
    // Stopped: the object leaves the dynamic-object list, which deletes it.
    for (uint32_t i = DynObjectCount; i-- > 0;) {
        if (DynObjectList[i] == this) {
            // The object is deleted in this call, so nothing after it may touch its members.
            DeleteDynObjectAt(i, true);
            return;
        }
    }
}

namespace {

void ScrollWithAnim(const NztDynObject& object) {
    const NztAnim* anim = object.currentAnim;
    if (anim == nullptr || anim->TexAnim == 0 || object.mesh == nullptr) return;
    // A frame index outside the animation's frames leaves the texture coordinates as they are.
    if (object.currentFrame < 0 || static_cast<size_t>(object.currentFrame) >= anim->Frames.size()) return;
    ScrollMeshTexCoords(anim->Frames[object.currentFrame].TexTransform, object.mesh);
}

}  // namespace

void NztDynObject::RenderOpaque() {
    if (visible != 0 && lingering == 0 && mesh != nullptr) {
        SetCullFaceCached(this);
        // The opaque pass scrolls texture coordinates only when FirstLayer3Material is below the
        // material count.
        if (mesh->FirstLayer3Material < mesh->MaterialCount) ScrollWithAnim(*this);
        std::copy(colour, colour + 3, mesh->Tint);
        DrawMeshOpaqueRun(mesh, unlit != 0);
    }
    const float dt = FrameTiming.frameTime;
    // Age and timer advance in the opaque pass every frame, drawn or not; a stopped timer reads 0.
    age += dt;
    timer = timerRunning != 0 ? timer + dt : 0.0f;
}

void NztDynObject::Render() {
    if (visible == 0 || hasTransparent == 0 || lingering != 0 || mesh == nullptr) return;
    SetCullFaceCached(this);
    ScrollWithAnim(*this);
    std::copy(colour, colour + 3, mesh->Tint);
    // With frame fade the mesh alpha follows the animation frame through FrameFadeOpacity.
    if (frameFade != 0 && currentAnim != nullptr) {
        mesh->MeshAlpha = FrameFadeOpacity(opacity, frameCount, currentFrame, currentAnim->InvFrameCount);
        if (unlit != 0) {
            DrawMeshAlphaFaded(mesh);
        } else {
            DrawMeshSecondPassFaded(mesh);
        }
        return;
    }
    if (unlit != 0) {
        DrawMeshAlpha(mesh);
    } else {
        DrawMeshSecondPass(mesh);
    }
}

// ---------------------------------------------------------------------------------------------
// The dynamic-object library

NztDynObject* CreateDynObject(NztMesh* mesh) {
    NztDynObject* object = new NztDynObject();
    if (mesh != nullptr) {
        object->SetMesh(mesh);
        // The collision radius is half the mesh's largest extent: size (2, 4, 1) gives 2.
        object->body.radius = 0.5f * std::max({mesh->Size.x, mesh->Size.y, mesh->Size.z});
    }
    return AddInstance(DynObjectList, DynObjectCount, DynObjectCapacity, object, RegisterDynObject);
}

void DeleteDynObjectAt(uint32_t index, bool shrink) {
    RemoveInstanceAt(DynObjectList, DynObjectCount, DynObjectCapacity, index, shrink, UnregisterDynObject,
                     [](NztDynObject* object) { object->ReleaseData(); });
}

// Deletes from the end without shrinking the list each time, then frees the list once.
void DeleteAllDynObjects() {
    while (DynObjectCount != 0) DeleteDynObjectAt(DynObjectCount - 1, false);
    FreeList(DynObjectList, DynObjectCount, DynObjectCapacity);
}

NztDynObject* LoadObjectFile(uint32_t typeIndex) {
    NztObjectType* type = TypeAt(typeIndex);
    // The type name becomes part of a file name, so a name failing IsSafeTypeName loads nothing.
    if (type == nullptr || !IsSafeTypeName(type->Name)) return nullptr;
    // A type's mesh is loaded by its first object only; later objects reuse it and just raise the
    // instance count.
    if (type->Mesh == nullptr) {
        char path[512];
        NztMesh* mesh = CreateMeshData();
        type->Mesh = mesh;
        type->InstanceCount = 0;
        // When the main file loads, higher LODs are looked for under the type's base name and
        // number.
        if (FormatPath(path, "OBJECTS/%s.QVo", type->Name) && LoadMeshFile(path, mesh, 0, 1) != 0) {
            char base[256];
            uint32_t number = 0;
            if (SplitTypeName(type->Name, base, &number))
                LoadHigherLods(mesh, "OBJECTS/%s%u%03u.QVo", base, number);
        } else {
            // When the file cannot be loaded an empty one-LOD mesh named after the type is kept in
            // its place, so the load is not tried again.
            mesh->AllocLod(1, 0, 0, 0, 0, 0, 0, 0, 0);
            CopyName(mesh->Name, type->Name);
        }
        // The side file is read whether or not the main mesh loaded.
        if (FormatPath(path, "OBJECTS/%s.QVc", type->Name)) LoadMeshSideFile(path, mesh);
        mesh->TypeIndex = typeIndex;
        SizeTypeSlots(mesh);
    }
    NztDynObject* object = CreateDynObject(type->Mesh);
    ++type->InstanceCount;
    return object;
}

void ResetCameraLinkedDynObjects(int32_t flag) {
    for (uint32_t i = DynObjectCount; i-- > 0;) {
        // Skips an index past the end should the list have shrunk during the loop.
        if (i >= DynObjectCount) continue;
        NztDynObject* d = DynObjectList[i];
        // Camera-carried objects stop; flag chooses whether one whose effect owns its definition
        // lingers.
        if (d != nullptr && d->carrierCamera != nullptr) d->StopMovement(flag);
    }
}

uint32_t RegisterDynObject(NztDynObject* object) {
    return RegisterInKind(object, DynObjectRegistry);
}

uint32_t UnregisterDynObject(NztDynObject* object) {
    return UnregisterFromKind(object, DynObjectRegistry);
}
