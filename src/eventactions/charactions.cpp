// Life, control, animation, spell, effect, trail and facing actions of characters and scene
// objects.
#include <algorithm>
#include <cstring>

#include "camera/camera.h"
#include "character/entity.h"
#include "character/objeffects.h"
#include "character/spell.h"
#include "core/nztmath.h"
#include "effects/dynobject.h"
#include "effects/gamelight.h"
#include "effects/light.h"
#include "effects/trail.h"
#include "eventactions/eventactions.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/actiontable.h"
#include "objects/base3d.h"
#include "objects/eventrecord.h"
#include "objects/objlookup.h"
#include "objects/objrandom.h"
#include "objects/objtype.h"
#include "objects/registry.h"

namespace {

// The scene object or character the record names; null unless registered when asked.
NztBaseObject* Target(const EventRecord& r, bool mustBeRegistered = true) {
    // The cast turns away anything found that is not an NztBaseObject. Pass false to accept
    // objects that are not registered.
    auto* o = dynamic_cast<NztBaseObject*>(FindSceneObject(r.TargetKind, r.TargetId));
    if (o == nullptr || (mustBeRegistered && o->registered == 0)) return nullptr;
    return o;
}

// Only records of entity kind are looked up, and an entity that is not registered counts as
// missing.
NztEntity* TargetCharacter(const EventRecord& r) {
    if (r.TargetKind != ObjectKindEntity) return nullptr;
    NztEntity* e = FindEntityById(r.TargetId);
    return e != nullptr && e->registered != 0 ? e : nullptr;
}

// The name text of a record, terminated whatever the record holds.
template <size_t N>
const char* Name(const char (&text)[N], char (&buffer)[N]) {
    // The whole array is copied and its last byte forced to zero, so a record filled to the end
    // still reads as a terminated string. Returning the buffer lets the call sit inside an
    // argument list.
    std::memcpy(buffer, text, N);
    buffer[N - 1] = '\0';
    return buffer;
}

// The scene object's animation from the file named: shared by name, loaded on first use.
// Slot `slot` of a scene object's type loaded from the named file; the object plays from its
// type's table, so a saved scene names what it plays. A table grows no further than the names.
NztAnim* ObjectAnimFile(NztBaseObject* o, const EventRecord& r, int32_t slot, const char* name) {
    // A positive Extra resizes the slot table first, capped at AnimNameCount. This happens even
    // when the steps below then return null.
    if (r.Extra > 0) o->ResizeAnimSlots(std::min(static_cast<uint32_t>(r.Extra), AnimNameCount));
    if (o->mesh == nullptr) return nullptr;
    if (o->mesh->TypeIndex == NoObjectType) return LoadAnimFile(name);  // a mesh of no type
    if (slot < 0 || static_cast<uint32_t>(slot) >= AnimNameCount) return nullptr;
    NztAnim* a = LoadObjectAnim(static_cast<uint32_t>(slot), o->mesh->TypeIndex, name);
    // Re-read after the load, so the object points at the mesh's slot table as it stands now.
    o->animSlots = o->mesh->AnimSlots.data();
    // An animated model with collision keeps its volumes in step with the new animation.
    if (a != nullptr && o->kind == ObjectKindScn && static_cast<NztScnObject*>(o)->hasCollision != 0)
        static_cast<NztScnObject*>(o)->collisionDirty = 1;
    return a;
}

// The maximum alone changes (never below 0); the life stays, within the new maximum.
void SetMaximumOnly(NztEntity* e, float maximum) {
    // Example: maxLife 100, life 80 and a new maximum of 50 give maxLife 50, invMaxLife 0.02 and
    // life 50. A negative maximum gives 0 for all three values, taking a positive life down to 0.
    e->maxLife = std::max(maximum, 0.0f);
    e->invMaxLife = e->maxLife > 0.0f ? 1.0f / e->maxLife : 0.0f;
    e->life = std::min(e->life, e->maxLife);
}

void TurnToward(NztBaseObject* o, const float p[3]) {
    // Scene objects turn with LookAt and then refresh their collision; a pose state of 1 becomes
    // 2. Other objects use TurnTowards.
    if (o->kind == ObjectKindScn) {
        o->LookAt(p);
        auto* s = static_cast<NztScnObject*>(o);
        if (s->poseState == 1) s->poseState = 2;
        RefreshObjectCollision(s);
    } else {
        o->TurnTowards(p);
    }
    // In camera mode 6, turning the player also aims the camera at the point.
    if (o == PlayerEntity && CameraMode == 6) {
        MainCamera.LookAt(Vec3{p[0], p[1], p[2]});
        MainCamera.UpdateMatrix();
    }
}

}  // namespace

void SetEntityLifeAction(EventRecord* record) {
    if (record == nullptr) return;
    NztEntity* e = TargetCharacter(*record);
    if (e == nullptr) return;
    const float v = record->Value1;
    const bool maximum = record->Param2 != 0;
    // Param picks the operation (0 set, 1 add, 2 subtract, 3 multiply), and Param2 applies it to
    // the maximum instead of the life. Example: subtracting 30 from a maximum of 100 gives 70,
    // with the life clamped to 70.
    switch (record->Param) {
    case 0:
        if (maximum) e->SetMaxLife(v); else e->SetLife(v);
        break;
    case 1:
        if (maximum) SetMaximumOnly(e, e->maxLife + v); else e->AddLife(v);
        break;
    case 2:
        if (maximum) SetMaximumOnly(e, e->maxLife - v); else e->Damage(v);
        break;
    case 3:
        if (maximum) SetMaximumOnly(e, e->maxLife * v); else e->SetLife(e->life * v);
        break;
    default:
        break;
    }
}

void SetPlayerControlAction(EventRecord* record) {
    NztEntity* p = PlayerEntity;
    if (record == nullptr || p == nullptr) return;
    uint32_t on;
    // Param 0 hands control to the player and 1 takes it away. Any other value changes nothing.
    if (record->Param == 0) {
        on = 1;
    } else if (record->Param == 1) {
        on = 0;
    } else {
        return;
    }
    p->inputDriven = p->animStateMachine = on;
    // A ridden mount follows the same switch.
    if (p->riddenEntity != nullptr) p->riddenEntity->steeredByRider = on;
}

void SetPlayerStanceAction(EventRecord* record) {
    if (record != nullptr && PlayerEntity != nullptr) PlayerEntity->stance = static_cast<uint32_t>(record->Param);
}

void SetPlayerFlagAction(EventRecord* record) {
    // The flag is inverted: Param 0 sets idleBlend to 1, and any other value sets it to 0.
    if (record != nullptr && PlayerEntity != nullptr) PlayerEntity->idleBlend = record->Param == 0 ? 1 : 0;
}

void SetPlayerTurnFactorAction(EventRecord* record) {
    if (record != nullptr && PlayerEntity != nullptr) PlayerEntity->turnFactor = record->Value1;
}

void SetPlayerAbilityAction(EventRecord* record) {
    NztEntity* p = PlayerEntity;
    if (record == nullptr || p == nullptr) return;
    // Param2 0 grants the ability chosen by Param, and any other value removes it.
    const uint32_t on = record->Param2 == 0 ? 1 : 0;
    switch (record->Param) {
    case 0: p->permissions[EntityPermitJump] = on; break;
    case 1: p->permissions[EntityPermitSecondFightJump] = on; break;
    case 2: p->permissions[EntityPermitFightJump] = on; break;
    case 3: p->canDive = on; break;
    case 4: p->canHang = on; break;
    case 5: p->canSlide = on; break;
    case 6: p->canHangGlide = on; break;
    case 7: p->canParachute = on; break;
    case 8:
    case 9: {
        // Flying and swimming need a skeleton.
        const uint32_t value = on != 0 && p->mesh != nullptr && p->mesh->BoneCount > 1 ? 1 : 0;
        if (record->Param == 8) p->canFly = value; else p->canSwim = value;
        break;
    }
    case 10: p->fallDownOnLongJump = on; break;
    case 11: p->groundControl = on; break;
    default: break;
    }
}

void PlayEntityAnimationAction(EventRecord* record) {
    NztEntity* p = PlayerEntity;
    if (record == nullptr || p == nullptr) return;
    char name[256];
    NztAnim* a = p->GetAnimByName(Name(record->ParamName, name));
    // Param 0 sets the animation with the flag 1 and Param 1 blends to it with 1. Param 2 sets it
    // with 0, and any other value blends with 0.
    switch (record->Param) {
    case 0: p->SetAnim(a, 1, nullptr, 0); break;
    case 1: p->BlendToAnim(a, 1, nullptr, 0); break;
    case 2: p->SetAnim(a, 0, nullptr, 0); break;
    default: p->BlendToAnim(a, 0, nullptr, 0); break;
    }
}

void SetGaitAction(EventRecord* record) {
    NztEntity* p = PlayerEntity;
    if (record == nullptr || p == nullptr) return;
    // A riding player's mount takes the gait. Only the low 8 bits are kept, so a Param of 0x102
    // stores 2.
    NztEntity* e = p->riddenEntity != nullptr ? p->riddenEntity : p;
    e->gait = static_cast<uint8_t>(record->Param & 0xFF);
}

void PlayObjectAnimationAction(EventRecord* record) {
    if (record == nullptr) return;
    NztBaseObject* o = Target(*record);
    if (o == nullptr) return;
    char name[256];
    Name(record->ParamName, name);
    auto* e = dynamic_cast<NztEntity*>(o);
    const int32_t mode = record->Param2;
    // Modes 0 to 2 replace the main animation, and a non-zero Value1 is passed as the lock flag.
    // Mode 1 then jumps to the frame rounded from Value2, and mode 2 to a random frame.
    if (mode >= 0 && mode <= 2) {
        const int32_t locked = record->Value1 != 0.0f ? 1 : 0;
        if (e != nullptr) {
            e->SetAnim(e->GetAnimByName(name), locked, nullptr, 0);
        } else {
            // A non-character loads into slot Param. A failed load leaves its current animation
            // playing.
            NztAnim* a = ObjectAnimFile(o, *record, record->Param, name);
            if (a == nullptr) return;
            o->SetAnim(a, locked, nullptr, 0);
        }
        if (mode == 1) o->SetAnimFrame(RoundToInt(record->Value2));
        if (mode == 2) SetRandomAnimFrame(o);
    } else if (mode == 3) {
        // Mode 3 adds the animation on layer 3 only while a layer is free.
        if (!HasFreeAnimLayer(o)) return;
        NztAnim* a = e != nullptr ? e->GetAnimByName(name) : ObjectAnimFile(o, *record, record->Param, name);
        if (a != nullptr) o->SetAnimLayer(3, a, 0, 1.0f, 1, 1.0f, 0, 0);
    } else if (mode == 4 && e != nullptr) {
        // The blend layer over the upper body.
        if (NztAnim* a = e->GetAnimByName(name)) e->SetAnimLayer(1, a, 2, 1.0f, 0, 1.0f, 0, 1);
    } else if (mode == 5 && e != nullptr && e->layers.size() > 1) {
        // Mode 5 clears the upper-body layer, but only on a character that has that layer.
        e->SetAnimLayer(1, nullptr, 0, 0.0f, 0, 0.0f, 0, 0);
    }
}

void PlayAnimationSequenceAction(EventRecord* record) {
    if (record == nullptr) return;
    NztBaseObject* o = Target(*record);
    if (o == nullptr) return;
    char first[256], second[256];
    Name(record->ParamName, first);
    Name(record->Text, second);
    if (auto* e = dynamic_cast<NztEntity*>(o)) {
        e->SetAnim(e->GetAnimByName(first), 1, e->GetAnimByName(second), 0);
        return;
    }
    NztAnim* a = ObjectAnimFile(o, *record, record->Param, first);
    // The second animation goes into slot Param2, and it is loaded only once the first one has
    // loaded.
    NztAnim* b = a != nullptr ? ObjectAnimFile(o, *record, record->Param2, second) : nullptr;
    if (a != nullptr) o->SetAnim(a, 1, b, 0);
}

void LoadEntityAnimationFileAction(EventRecord* record) {
    if (record == nullptr || record->TargetKind != ObjectKindEntity) return;
    NztEntity* e = FindEntityById(record->TargetId);
    if (e == nullptr) return;
    char slot[256], file[256];
    NztAnim* a = e->LoadAnimFileByName(Name(record->ParamName, slot), Name(record->Text, file));
    // After a successful load, the animation restarts on the entities that use it.
    if (a != nullptr) RestartAnimOnEntities(a);
}

void ShowScreenImageAction(EventRecord* record) {
    if (record == nullptr) return;
    const EventRecord& r = *record;
    ScreenImageParams p;
    p.show = r.Param == 0 ? 1 : 0;
    // Layout of the values: 0 is the layer flag, 3 is copied as is, 4 is the fade time, 5 the
    // blend mode, 6 to 9 the colour and 10 the minimum factor.
    p.layer = r.ValueF(0) != 0.0f ? 1 : 0;
    p.spare = r.Values[3];
    p.fadeTime = r.ValueF(4);
    for (int k = 0; k < 4; ++k) p.color[k] = r.ValueF(6 + k);
    p.minFactor = r.ValueF(10);
    p.blendMode = static_cast<uint32_t>(r.ValueI(5));
    // Without Param2, the picture name is left at its default in ScreenImageParams.
    if (r.Param2 != 0) {
        char name[256];
        Name(r.Text, name);
        std::memcpy(p.pictureName, name, sizeof p.pictureName);
    }
    ShowScreenImage(&p);
}

void CastSpellOnObjectAction(EventRecord* record) {
    if (record == nullptr) return;
    if (NztBaseObject* o = Target(*record)) CastSpellAndRun(record->Param, o, record->Param2, nullptr);
}

void ResetObjectEffectsAction(EventRecord* record) {
    if (record == nullptr) return;
    NztBaseObject* o = Target(*record);
    if (o == nullptr) return;
    // A non-zero Param removes the attached effects; zero runs SetupParts instead.
    if (record->Param != 0) {
        o->RemoveAttachedEffects();
    } else {
        o->SetupParts();
    }
}

void CastSpellAtPointAction(EventRecord* record) {
    if (record == nullptr || SpellCaster == nullptr) return;
    const EventRecord& r = *record;
    float p[3] = {r.ValueF(0), r.ValueF(1), r.ValueF(2)};
    for (int k = 0; k < 3; ++k) {
        const float v = r.ValueF(6 + k);
        // Each axis with a non-zero spread v moves by −v + 2v·r. For v = 2 and r = 0.25 the shift
        // is −1.
        if (v != 0.0f) p[k] += -v + 2.0f * v * NextObjectRandom();
    }
    // The stand-by caster stands where it casts, so that every effect starts there.
    SpellCaster->SetPosition(p);
    CastSpellAndRun(r.Param, SpellCaster, r.Param2, p);
}

void SetSpellSoundAction(EventRecord* record) {
    if (record == nullptr) return;
    // Value1 rounded gives the template index, and an index out of range is ignored.
    const int32_t i = RoundToInt(record->Value1);
    if (i < 0 || static_cast<size_t>(i) >= Spells.templates.size()) return;
    SpellSfxRecord& t = Spells.templates[static_cast<size_t>(i)];
    std::memset(t.text2, 0, sizeof t.text2);
    // One byte fewer than the field is copied, and the field was cleared first, so text2 always
    // ends in a zero.
    std::memcpy(t.text2, record->Text2, sizeof t.text2 - 1);
    t.word1 = static_cast<uint32_t>(record->ValueI(5));
    t.values[1] = record->ValueF(3);
    t.values[2] = record->ValueF(4);
}

void CastSpellFromHelperAction(EventRecord* record) {
    if (record == nullptr || SpellCaster == nullptr) return;
    // Casts from the camera eye, placing the stand-by caster there.
    const float eye[3] = {MainCamera.eye.x, MainCamera.eye.y, MainCamera.eye.z};
    SpellCaster->SetPosition(eye);
    CastSpellAndRun(record->Param, SpellCaster, record->Param2, eye);
}

void ResetCameraLinkedObjectsAction(EventRecord* record) {
    if (record != nullptr) ResetCameraLinkedDynObjects(record->Param);
}

void SetObjectTrailsAction(EventRecord* record) {
    if (record == nullptr) return;
    NztBaseObject* o = Target(*record);
    if (o == nullptr) return;
    const EventRecord& r = *record;
    NztTrail* one = nullptr;
    // Param2 0 applies the action to all of the object's trails. Otherwise it is a 1-based link
    // index, and an index out of range or a null link cancels the action.
    if (r.Param2 != 0) {
        if (r.Param2 < 1 || static_cast<size_t>(r.Param2) > o->trails.size()) return;
        one = o->trails[static_cast<size_t>(r.Param2 - 1)];
        if (one == nullptr) return;
    }
    switch (r.Param) {
    case 0: {
        char texture[256];
        // The values map in MakeTrailParams order: 3 duration, 4 fade factor, 5 blend mode, 6
        // segment count, 7 follow factor, 8 jitter and 9 opacity. Text2 names the texture.
        const TrailParams params = MakeTrailParams(Name(r.Text2, texture), r.ValueF(3), r.ValueF(4), r.ValueI(5),
                                                   r.ValueF(6), r.ValueF(7), r.ValueF(8), r.ValueF(9));
        if (one != nullptr) one->SetParams(params); else o->SetTrailParams(params);
        break;
    }
    case 1:
        // Param 1 resumes trails that were stopped, and Param 2 stops running ones.
        if (one == nullptr) o->ResumeTrails(); else one->Resume();
        break;
    case 2:
        if (one == nullptr) o->StopAllTrails(); else o->StopTrail(r.Param2 - 1);
        break;
    default:
        break;
    }
}

void LookAtPointAction(EventRecord* record) {
    if (record == nullptr) return;
    NztBaseObject* o = Target(*record);
    if (o == nullptr) return;
    const float p[3] = {record->ValueF(0), record->ValueF(1), record->ValueF(2)};
    TurnToward(o, p);
}

void LookAtObjectAction(EventRecord* record) {
    if (record == nullptr) return;
    NztBaseObject* o = Target(*record);
    if (o == nullptr) return;
    const EventRecord& r = *record;
    float p[3];
    if (r.Target2Kind == ObjectKindGameLight) {
        // A game light target is checked against GameLightCount and must have a light before its
        // position is used.
        if (r.Target2Id < 0 || static_cast<uint32_t>(r.Target2Id) >= GameLightCount) return;
        NztGameLight* g = GameLightList[r.Target2Id];
        if (g == nullptr || g->light == nullptr) return;
        std::copy(g->light->Position, g->light->Position + 3, p);
    } else {
        auto* other = dynamic_cast<NztBaseObject*>(FindSceneObject(r.Target2Kind, r.Target2Id));
        // Any other second target must be a registered scene object.
        if (other == nullptr || other->registered == 0) return;
        std::copy(other->Position, other->Position + 3, p);
    }
    TurnToward(o, p);
}

void RegisterCharacterActions() {
    const struct {
        int32_t type;
        EventActionHandler handler;
    } table[] = {
        {ActionSetEntityLife, SetEntityLifeAction},
        {ActionSetPlayerControl, SetPlayerControlAction},
        {ActionSetPlayerStance, SetPlayerStanceAction},
        {ActionSetPlayerFlag, SetPlayerFlagAction},
        {ActionSetPlayerTurnFactor, SetPlayerTurnFactorAction},
        {ActionSetPlayerAbility, SetPlayerAbilityAction},
        {ActionPlayEntityAnimation, PlayEntityAnimationAction},
        {ActionSetGait, SetGaitAction},
        {ActionPlayObjectAnimation, PlayObjectAnimationAction},
        {ActionPlayAnimationSequence, PlayAnimationSequenceAction},
        {ActionLoadEntityAnimationFile, LoadEntityAnimationFileAction},
        {ActionShowScreenImage, ShowScreenImageAction},
        {ActionCastSpellOnObject, CastSpellOnObjectAction},
        {ActionResetObjectEffects, ResetObjectEffectsAction},
        {ActionCastSpellAtPoint, CastSpellAtPointAction},
        {ActionSetSpellSound, SetSpellSoundAction},
        {ActionCastSpellFromHelper, CastSpellFromHelperAction},
        {ActionResetCameraLinkedObjects, ResetCameraLinkedObjectsAction},
        {ActionSetObjectTrails, SetObjectTrailsAction},
        {ActionLookAtPoint, LookAtPointAction},
        {ActionLookAtObject, LookAtObjectAction},
        {ActionMoveRotateObject, MoveRotateObject},
        {ActionPlacePlayer, PlacePlayer},
        {ActionSetObjectPosition, SetObjectPosition},
        {ActionAttachObject, AttachObject},
        {ActionDetachObject, DetachObject},
        {ActionSetEntityTarget, SetEntityTargetAction},
        {ActionObjectControl, ObjectControlAction},
        {ActionMountDismount, MountDismountAction},
    };
    // Each action type is bound to its handler in table order.
    for (const auto& entry : table) RegisterEventAction(entry.type, entry.handler);
}
