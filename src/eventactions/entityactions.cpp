// Entity control actions: characters targeting each other, the switchboard over one scene object,
// character or game light, and the player mounting or leaving another character.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/traject.h"
#include "character/entity.h"
#include "collision/collide.h"
#include "core/nztmath.h"
#include "effects/gamelight.h"
#include "effects/light.h"
#include "effects/sky.h"
#include "eventactions/eventactions.h"
#include "model/mesh.h"
#include "objects/base3d.h"
#include "objects/eventrecord.h"
#include "objects/objecthooks.h"
#include "objects/objlookup.h"
#include "objects/objrandom.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "objects/userprop.h"

namespace {

// Event codes that OrdersAndModes raises: 29 on a character that starts being followed under
// EntityOrderKeepOffset, and 30 on the old target that this order stops following.
constexpr uint32_t EventTargetedBy = 29;
constexpr uint32_t EventTargetLeft = 30;
// Turns degrees into the angle units that MatrixRotationY takes. 360 degrees gives 4096, which
// matches the 12-bit mask that SetRollMatrix and SetPitchMatrix apply.
constexpr float DegreesToAngle = 11.377778f;
// Sub-code 5 writes these two straight into the character and does not go through SetOrder.
constexpr int32_t OrderGoToObject = 7;
constexpr uint32_t OrderClassGoTo = 4;

// Slots of the record's values that the switchboard reads.
enum : int { VecX = 0, VecY = 1, VecZ = 2, Extra = 3, Float4 = 4, Mode = 5, Mask = 6, Fourth = 10 };

// Copies a record's fixed-size text and forces its last byte to zero, so text without a terminator
// still gives a valid C string. The template makes the source and destination sizes match at
// compile time.
template <size_t N>
void Terminated(const char (&text)[N], char (&out)[N]) {
    std::memcpy(out, text, N);
    out[N - 1] = '\0';
}

// The slots from Mask onward act as per-field switches: a nonzero value means field i is written.
bool Masked(const EventRecord& r, int i) {
    return r.ValueF(Mask + i) != 0.0f;
}

// mode 0 sets, 1 adds, 2 multiplies; false for any other mode.
bool Apply(int32_t mode, float& field, float v) {
    switch (mode) {
    case 0: field = v; return true;
    case 1: field += v; return true;
    case 2: field *= v; return true;
    default: return false;
    }
}

// Jitters each axis by a uniform offset in [-v, v], with v taken from slots 0 to 2. An axis whose
// v is zero draws no random number, so which axes are set decides how far the shared random
// sequence advances. Value1 is a yaw half-range in angle units, not degrees.
void Scatter(NztBaseObject* o, const EventRecord& r) {
    float p[3];
    std::copy(o->Position, o->Position + 3, p);
    bool drew = false;
    for (int k = 0; k < 3; ++k) {
        const float v = r.ValueF(VecX + k);
        if (v == 0.0f) continue;
        // With v = 5 and a draw of 0.75, the offset is -5 + 7.5 = +2.5.
        p[k] += -v + 2.0f * v * NextObjectRandom();
        drew = true;
    }
    o->SetPosition(p);
    if (r.Value1 != 0.0f) {
        const float a = r.Value1;
        o->AddAngles(0.0f, static_cast<float>(RoundToInt(-a + 2.0f * a * NextObjectRandom())), 0.0f);
        drew = true;
    }
    // Collision is only marked for rebuild when something actually moved or turned and the scene
    // object has collision.
    if (drew && o->kind == ObjectKindScn) {
        auto* s = static_cast<NztScnObject*>(o);
        if (s->hasCollision != 0) s->collisionDirty = 1;
    }
}

// Orders and movement modes of a character (sub-code 10).
void OrdersAndModes(NztEntity* e, const EventRecord& r) {
    auto* other = dynamic_cast<NztBaseObject*>(FindSceneObject(r.Target2Kind, r.Target2Id));
    const uint32_t otherHandle = EventObjectHandle(other);
    NztBaseObject* oldTarget = e->target;
    const uint32_t oldHandle = EventObjectHandle(oldTarget);
    const uint32_t self = EventObjectHandle(e);
    const int32_t code = r.Param2;
    if (other != nullptr && other != e && other->kind == ObjectKindEntity) {
        // This is computed before SetTarget because SetTarget replaces e->target. It stops the
        // targeted-by event from being raised again for a target that is already kept.
        const bool already = e->order == EntityOrderKeepOffset && oldTarget == other;
        e->SetTarget(other);
        if (code == EntityOrderKeepOffset && !already) {
            if (auto* o = dynamic_cast<NztEventObject*>(ResolveEventObject(otherHandle)))
                RaiseEvent(o, EventTargetedBy);
        }
    }
    // Events may have destroyed anything named so far.
    if (!StillThere(e, self)) return;
    // The events may have destroyed the other object too, so it is looked up again by handle and
    // may now be null.
    other = dynamic_cast<NztBaseObject*>(ResolveEventObject(otherHandle));
    // The left event goes to the previous target only when a keep-offset order is in force.
    // Re-issuing keep-offset on that same target does not count as leaving it.
    if (oldHandle != 0 && e->order == EntityOrderKeepOffset && !(code == EntityOrderKeepOffset && other == oldTarget)) {
        if (NztEventObject* old = ResolveEventObject(oldHandle)) RaiseEvent(old, EventTargetLeft);
        if (!StillThere(e, self)) return;
        other = dynamic_cast<NztBaseObject*>(ResolveEventObject(otherHandle));
    }
    switch (code) {
    case 9:
        if (e->canFly != 0) e->StartFly();
        return;
    case 10:
        if (e->canFly != 0) e->EndFly();
        return;
    case 11:
        if (e->CanStartSlide()) e->StartSlide();
        return;
    case 12:
        if (e->CanStartSlide()) e->EndSlide();
        return;
    case 13:
        if (e->CanStartDelta()) e->StartDelta();
        return;
    case 14:
        if (e->CanStartDelta()) e->EndDelta();
        return;
    case 15:
        if (e->CanStartPara()) e->StartPara();
        return;
    case 16:
        if (e->CanStartPara()) e->EndPara();
        return;
    case 17:
        if (e->permissions[1] != 0) e->airborne = 1;
        return;
    case 18:
        e->airborne = 0;
        return;
    default:
        break;
    }
    // Code 8 takes its three flags from the Y, Z and X slots, in that order, and the fourth slot
    // as the last argument. It then falls through to the goal point and SetOrder(8) below.
    if (code == 8) {
        char name[256];
        Terminated(r.Text2, name);
        if (NztTraject* t = LoadTraject(name))
            e->SetTraject(t, r.ValueF(VecY) != 0.0f ? 1 : 0, r.ValueF(VecZ) != 0.0f ? 1 : 0,
                          r.ValueF(VecX) != 0.0f ? 1 : 0, r.ValueF(Fourth));
    }
    // The goal is the scene object's current position. When e already has the go-to order, only
    // the goal changes and the pending flag and motion state are kept.
    if (code == 5 && other != nullptr && other != e && other->kind == ObjectKindScn) {
        std::copy(other->Position, other->Position + 3, e->goalPoint);
        if (e->order != OrderGoToObject) {
            e->orderPending = 1;
            e->motionState = 0;
            e->order = OrderGoToObject;
            e->orderClass = OrderClassGoTo;
        }
        return;
    }
    // Every remaining code, including 5 when no scene object was named, takes its goal from slots
    // 0 to 2.
    e->goalPoint[0] = r.ValueF(VecX);
    e->goalPoint[1] = r.ValueF(VecY);
    e->goalPoint[2] = r.ValueF(VecZ);
    e->SetOrder(code);
}

// The target's rotation is copied from Target2's matrix. Param2 1 uses the inverse of that matrix.
// A nonzero Value1 in degrees multiplies a yaw onto it from the right.
void CopyRotation(NztBaseObject* o, const EventRecord& r) {
    auto* other = dynamic_cast<NztBaseObject*>(FindSceneObject(r.Target2Kind, r.Target2Id));
    if (other == nullptr) return;
    float m[9];
    std::copy(other->rotation, other->rotation + 9, m);
    if (r.Param2 == 1) Invert3x3(m);
    if (r.Value1 != 0.0f) {
        float yaw[9];
        // Value1 = 90 gives RoundToInt(1024.0) = 1024 angle units.
        MatrixRotationY(yaw, RoundToInt(r.Value1 * DegreesToAngle));
        MatrixMultiply3(m, m, yaw);
    }
    o->SetRotation(m);
    // A carried scene object is dropped where it stands; a solid one turns its collision with it.
    if (o->kind == ObjectKindScn && o->poseState == 1) o->poseState = 2;
    RefreshObjectCollision(o);
}

void CollisionSwitch(NztBaseObject* o, const EventRecord& r) {
    auto* c = dynamic_cast<NztCollideObject*>(o);
    if (c == nullptr) return;
    // Switching collision on only takes effect when the collision mesh has vertices; otherwise
    // hasCollision stays 0.
    const uint32_t meshCollides = c->collisionVertexCount != 0 ? 1 : 0;
    if (auto* e = dynamic_cast<NztEntity*>(o)) {
        // A character switched off also has its control state reset. One switched on has its probe
        // shape pointed back at its own probe block.
        if (r.Param2 == 0) {
            e->ResetControlState();
            e->hasCollision = 0;
        } else {
            e->probeShape = &e->probeBlock;
            e->hasCollision = meshCollides;
        }
        return;
    }
    c->hasCollision = r.Param2 != 0 ? meshCollides : 0;
    // A scene object switched on is met where it stands now, and one switched off leaves the grid.
    if (c->kind == ObjectKindScn && !RefreshObjectCollision(c)) PlaceInCollideGrid(static_cast<NztScnObject*>(c));
}

// Mode 0 sets and mode 1 adds; any other mode does nothing. The integer comes from the Extra slot,
// truncated toward zero, and the float comes from the Float4 slot. Each part is written only when
// its mask is set.
void UserPropertyStep(NztBaseObject* o, const EventRecord& r) {
    UserProperty* p = o->GetUserProperty(r.Param2);
    if (p == nullptr) return;
    const int32_t mode = r.ValueI(Mode);
    if (mode != 0 && mode != 1) return;
    const bool add = mode == 1;
    if (Masked(r, 0)) {
        const auto v = static_cast<int32_t>(r.ValueF(Extra));
        // The addition is done in uint32_t, so it wraps instead of overflowing a signed int:
        // INT32_MAX plus 1 comes back as INT32_MIN.
        p->intValue = add ? static_cast<int32_t>(static_cast<uint32_t>(p->intValue) + static_cast<uint32_t>(v)) : v;
    }
    if (Masked(r, 1)) p->floatValue = add ? p->floatValue + r.ValueF(Float4) : r.ValueF(Float4);
}

// Masks 0 to 2 select walk, run and sprint, with values from slots 0 to 2. Mask 3, read from slot
// 9, selects the target factor, with its value from slot 10.
void Speeds(NztEntity* e, const EventRecord& r) {
    const int32_t mode = r.ValueI(Mode);
    if (mode < 0 || mode > 2) return;
    float* fields[3] = {&e->walkFactor, &e->runFactor, &e->sprintFactor};
    for (int k = 0; k < 3; ++k)
        if (Masked(r, k)) Apply(mode, *fields[k], r.ValueF(VecX + k));
    if (Masked(r, 3)) {
        Apply(mode, e->speedFactorTarget, r.ValueF(Fourth));
        // At once: the current factor takes the new target, whatever the mode.
        if (r.ValueF(Extra) != 0.0f) e->speedFactor = e->speedFactorTarget;
    }
}

// Value1 is scaled by 10. Param2 1 to 5 picks radius 0 to 4 and keeps its square in step: Value1 3
// with Param2 2 sets radii[1] to 30 and radiiSquared[1] to 900. Any other Param2 is ignored.
void Sizes(NztEntity* e, const EventRecord& r) {
    const float v = r.Value1 * 10.0f;
    if (r.Param2 == 0) {
        e->SetSize(v);
        e->probeBlock.baseSize = v;
    } else if (r.Param2 >= 1 && r.Param2 <= 5) {
        e->radii[r.Param2 - 1] = v;
        e->radiiSquared[r.Param2 - 1] = v * v;
    } else if (r.Param2 == 6) {
        e->probeBlock.typeHeight = v;
    }
}

// Most values arrive as percentages and are scaled by 0.01. For example, blendStep with Value1 150
// becomes 1.5, which is clamped to 1.
void Rates(NztEntity* e, const EventRecord& r) {
    const float v = r.Value1;
    switch (r.Param2) {
    case 0: e->drainRate = v; break;
    // The weight has a floor of 0.0001: Value1 0 or below still leaves a small positive weight.
    case 1: e->weight = std::max(v * 0.004f, 0.0001f); break;
    case 2: e->blendStep = std::clamp(v * 0.01f, 0.0f, 1.0f); break;
    case 3: e->facingFactor = std::clamp(v * 0.01f, 0.0f, 2.0f); break;
    case 4: e->groundSpeedSmoothing = std::clamp(v * 0.01f, 0.0f, 1.0f); break;
    case 5: e->airSpeedSmoothing = v * 0.01f; break;
    case 6: e->orderClockLimit = v; break;
    default: break;
    }
}

// The traject pointer is always overwritten. A name that loads nothing clears it and removes the
// stay-on-traject action.
void KeepToTraject(NztEntity* e, const EventRecord& r) {
    char name[256];
    Terminated(r.Text, name);
    NztTraject* t = LoadTraject(name);
    e->traject = t;
    if (t != nullptr) {
        e->PushAction(MakeAction(&NztEntity::ActStayOnTraject));
    } else {
        e->RemoveAction(MakeAction(&NztEntity::ActStayOnTraject));
    }
}

// Value1 is read as an on/off switch for sub-codes 0, 1, 4 and 5, and as a length scaled by 10 for
// 2 and 3.
void BaseSwitches(NztBaseObject* o, const EventRecord& r) {
    const uint32_t on = r.Value1 != 0.0f ? 1 : 0;
    switch (r.Param2) {
    case 0: o->rayPick = static_cast<uint8_t>(on); break;
    case 1: o->followDisplacement = static_cast<int32_t>(on); break;
    case 2: o->SetSize(r.Value1 * 10.0f); break;
    case 3: o->SetRange(r.Value1 * 10.0f); break;
    case 4: o->unlit = static_cast<int32_t>(on); break;
    case 5: o->twoSided = static_cast<int32_t>(on); break;
    default: break;
    }
}

// Runs only when ObjectControlAction finds no scene object. Here the target id indexes the game
// light list directly, with a bounds check. Key kinds 0, 2, 3 and 4 are accepted; kind 1 is not.
void GameLightControl(const EventRecord& r) {
    if (r.TargetKind != ObjectKindGameLight || r.TargetId < 0 || static_cast<uint32_t>(r.TargetId) >= GameLightCount)
        return;
    NztGameLight* g = GameLightList[r.TargetId];
    if (g == nullptr) return;
    switch (r.Param) {
    case 0:
    case 2:
    case 3:
    case 4:
        if (g->light != nullptr) {
            NztControllerKey key;
            key.kind = r.Param;
            key.duration = r.ValueF(Extra);
            for (int k = 0; k < 3; ++k) key.vector[k] = r.ValueF(VecX + k);
            g->light->AddKey(&key);
        }
        break;
    case 6:
    case 8:
        if (g->light != nullptr) {
            g->light->Active = 0;
            DeactivateLight(g->light);
        }
        break;
    case 7:
    case 9:
        g->UpdateDistance();
        break;
    default:
        break;
    }
}

}  // namespace

// Target2 is the source and must resolve to a scene object. The target must be a character found
// by id. When the source is a character, it targets the target, which may be null. A nonzero Param
// then makes the target target the source back.
void SetEntityTargetAction(EventRecord* record) {
    if (record == nullptr) return;
    const EventRecord r = *record;  // a copy: the events raised below may reload its list
    NztEventObject* source = FindSceneObject(r.Target2Kind, r.Target2Id);
    if (source == nullptr) return;
    const uint32_t sourceHandle = EventObjectHandle(source);
    NztEntity* target = r.TargetKind == ObjectKindEntity ? FindEntityById(r.TargetId) : nullptr;
    const uint32_t targetHandle = EventObjectHandle(target);
    if (auto* s = dynamic_cast<NztEntity*>(source)) s->SetTarget(target);
    // The target events may have destroyed either.
    target = dynamic_cast<NztEntity*>(ResolveEventObject(targetHandle));
    source = ResolveEventObject(sourceHandle);
    if (target != nullptr && source != nullptr && r.Param != 0)
        target->SetTarget(dynamic_cast<NztBaseObject*>(source));
}

// The record's sub-code picks one switch on the object. Sub-codes 5 to 7, 16 and 21 to 27 act even
// when the object is not in the world; the others need it registered.
void ObjectControlAction(EventRecord* record) {
    if (record == nullptr) return;
    const EventRecord r = *record;  // a copy: the events raised below may reload its list
    auto* o = dynamic_cast<NztBaseObject*>(FindSceneObject(r.TargetKind, r.TargetId));
    if (o == nullptr) {
        GameLightControl(r);
        return;
    }
    auto* e = dynamic_cast<NztEntity*>(o);
    // This is read once, before the switch: in case 9 it is the state from before ActivateObject.
    const bool inWorld = o->registered != 0;
    // Codes above 27 return at once, while negative codes reach the default and do nothing.
    if (r.Param > 27) return;
    switch (r.Param) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        // The key kind is the sub-code itself, 0 to 4, and its duration and vector come from slots
        // 3 and 0 to 2.
        if (inWorld) {
            NztControllerKey key;
            key.kind = static_cast<uint32_t>(r.Param);
            key.duration = r.ValueF(Extra);
            for (int k = 0; k < 3; ++k) key.vector[k] = r.ValueF(VecX + k);
            o->AddKey(&key);
        }
        break;
    case 5: o->ClearKeys(); break;
    case 6: o->shown = 0; break;
    case 7: o->shown = 1; break;
    case 8:
        if (inWorld) DeactivateObject(o);
        break;
    case 9:
        if (!inWorld) {
            // The handle is taken before activation because ActivateObject can run events that
            // destroy the object.
            const uint32_t handle = EventObjectHandle(o);
            ActivateObject(o);
            if (auto* back = dynamic_cast<NztBaseObject*>(ResolveEventObject(handle))) {
                // It takes its model's collision switch again: met where it stands, though the
                // grid let it go while its collision was switched off.
                RefreshObjectCollision(back);
                Scatter(back, r);
            }
        }
        break;
    case 10:
        if (inWorld && e != nullptr) OrdersAndModes(e, r);
        break;
    case 11:
        if (inWorld && e != nullptr) e->ResetActions();
        break;
    case 12:
        if (inWorld) CopyRotation(o, r);
        break;
    case 13:
        if (inWorld) CollisionSwitch(o, r);
        break;
    case 14:
        if (inWorld) {
            if (auto* c = dynamic_cast<NztCollideObject*>(o)) {
                c->SetGroundQuad(r.Value1);
                // Under the object where it stands: a static object is not posed again, and its
                // pose is what places the quad otherwise.
                c->RotateLocalVectors();
            }
            char name[256];
            Terminated(r.Text2, name);
            if (o->mesh != nullptr) LoadMapTexture(o->mesh, name);
        }
        break;
    case 15:
        if (inWorld && o->kind == ObjectKindScn) {
            auto* s = static_cast<NztScnObject*>(o);
            // A nonzero Param2 only marks the rotation dirty. Zero applies a pending rotation and
            // its collision, but only when one was marked.
            if (r.Param2 != 0) {
                s->rotationDirty = 1;
            } else if (s->rotationDirty != 0) {
                s->RefreshRotation();
                RefreshObjectCollision(s);
            }
        }
        break;
    case 16:
        // The user value is the object's first word.
        if (r.Param2 == 0) o->word0 = RoundToInt(r.Value1);
        if (r.Param2 == 1) o->word0 = RandomInt(RoundToInt(r.Value1));
        break;
    case 17:
        if (inWorld) UserPropertyStep(o, r);
        break;
    case 18:
        if (inWorld && e != nullptr) Speeds(e, r);
        break;
    case 19:
        if (inWorld && e != nullptr) {
            // Unlike Sizes, this radius is not scaled by 10.
            e->radii[0] = r.Value1;
            e->radiiSquared[0] = r.Value1 * r.Value1;
        }
        break;
    case 20:
        if (inWorld && e != nullptr) e->barSwitch = r.Param2 != 0 ? 1 : 0;
        break;
    case 21:
        if (o->mesh != nullptr) {
            char name[256];
            Terminated(r.Text2, name);
            // Slot 5 gives the first argument, slot 3 the index, and masks 0 to 2 the three
            // switches.
            ReplaceMeshTexture(static_cast<uint32_t>(r.ValueI(Mode)), o->mesh, static_cast<uint32_t>(r.ValueF(Extra)),
                               name, Masked(r, 0) ? 1 : 0, Masked(r, 1) ? 1 : 0, Masked(r, 2) ? 1 : 0);
        }
        break;
    case 22:
        if (e != nullptr) Sizes(e, r);
        break;
    case 23:
        if (e != nullptr) Rates(e, r);
        break;
    case 24:
        for (int k = 0; k < 3; ++k) o->axisLocks[k] = Masked(r, k) ? 1 : 0;
        break;
    case 25:
        o->watchSwitch = r.Param2 != 0 ? 1 : 0;
        break;
    case 26:
        if (e != nullptr) KeepToTraject(e, r);
        break;
    case 27:
        BaseSwitches(o, r);
        break;
    default:
        break;
    }
}

// Param 1 dismounts the player if riding. Param 0 mounts the character with id TargetId, but only
// when the player rides nothing and TargetId is not -1.
void MountDismountAction(EventRecord* record) {
    NztEntity* player = PlayerEntity;
    if (record == nullptr || player == nullptr) return;
    const EventRecord r = *record;  // a copy: the events raised below may reload its list
    if (r.Param == 1) {
        if (player->riddenEntity != nullptr) player->Dismount();
        return;
    }
    if (r.Param != 0 || player->riddenEntity != nullptr || r.TargetId == -1) return;
    NztEntity* ridden = nullptr;
    // The list is searched from last to first, so with duplicate ids the last entry wins.
    for (uint32_t i = EntityCount; i-- > 0;) {
        if (EntityList[i] != nullptr && EntityList[i]->id == r.TargetId) {
            ridden = EntityList[i];
            break;
        }
    }
    if (ridden == nullptr || ridden == player) return;
    // Param2 is a 1-based slot, and 0 means the last attach point. With 3 points, Param2 0 gives
    // slot 2 and Param2 1 gives slot 0. With no points, Param2 0 gives max(-1, 0) = 0.
    const int64_t given = r.Param2 != 0 ? r.Param2 : static_cast<int64_t>(ridden->attachPoints.size());
    const int32_t slot = static_cast<int32_t>(std::max<int64_t>(given - 1, 0));
    // Mounting is refused when the slot already holds a character. A slot beyond the attach points
    // skips this check and still reaches Mount.
    if (static_cast<size_t>(slot) < ridden->attachPoints.size() &&
        dynamic_cast<NztEntity*>(ridden->GetAttachedObject(slot)) != nullptr)
        return;
    player->Mount(ridden, slot);
}
