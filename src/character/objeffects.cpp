/*
 * Runs the effect records of an object's spell instance: thrown objects, thunder bolts, character
 * animations, sounds and camera shakes. StartSpellEffects casts the spell on the object and stamps
 * every record with a base position. RunObjectEffects then walks the records last to first, and
 * RunRecord pairs each with an owner and an aim through EffectPairs and dispatches on its type.
 * Thrown objects come from SpawnObjectEffect and get their flight from LaunchObjectEffect; bolts
 * come from SpawnThunderEffect and AimThunderEffect. When a thrown object hits, or a bolt whose
 * record sets the callback flag ends, the spell starts again on the object that ran the record, so
 * effects can chain, and the run checks object handles because events may end objects in between.
 */
#include "character/objeffects.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "camera/camera.h"
#include "character/entity.h"
#include "character/spell.h"
#include "core/frameclock.h"
#include "core/nztmath.h"
#include "effects/dynobject.h"
#include "effects/sfx.h"
#include "effects/thunder.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/base3d.h"
#include "objects/objtype.h"

namespace {

// Values of SpellEffect::type, which RunRecord switches on; any other value does nothing.
enum : uint32_t {
    EffectThrown = 0,
    EffectThunder = 1,
    EffectCharacterAnim = 2,
    EffectSound = 3,
    EffectCameraShake = 4,
};
// Values of originKind and launchMode. LaunchLocal is a launch mode only, and EffectPairs gives no
// pairs for an origin above RoleNone or a launch mode above LaunchLocal.
enum : uint32_t {
    RoleObject = 0,
    RoleTarget = 1,
    RoleListed = 2,
    RoleNone = 3,
    LaunchLocal = 4,
};
// Type-2 records act only in this character-animation mode.
constexpr uint32_t CharacterAnimModeActive = 4;
// The effect animation returns to "FightStatic", else to "MoveStatic01".
constexpr uint32_t FightStaticSlot = 84;
constexpr uint32_t MoveStaticSlot = 0;
// The animation layer that SetAnimLayer mixes the effect into on busy characters.
constexpr int32_t EffectLayer = 4;
// The type of a thrown object whose record names none.
constexpr const char* DefaultEffectType = "EFFECTS/Launch1001";
// Channel c plays in slot 1024 + c, clamped to [0, LastSoundSlot]: channel 3 gives slot 1027, and
// channel -2000 gives slot 0. The sum is taken in 64 bits so an extreme channel cannot overflow.
constexpr int32_t EffectSoundBase = 1024;
constexpr int32_t LastSoundSlot = SoundSlotCount - 1;

NztBaseObject* AsBaseObject(NztBase3D* object) {
    return dynamic_cast<NztBaseObject*>(object);
}

// The kind is tested before the cast, so a null object or one of another kind gives null.
NztEntity* AsCharacter(NztBase3D* object) {
    return object != nullptr && object->kind == ObjectKindEntity ? dynamic_cast<NztEntity*>(object) : nullptr;
}

// Plays the record's sound once at position: in a slot of its own for channel -1, else in the
// effect channel's fixed slot (a channel past the table plays in its last slot).
void PlayEffectSound(const SpellEffect& record, const float* position) {
    // A record whose sound name is empty plays nothing.
    if (record.soundName[0] == '\0') return;
    char name[64];
    // The record's name may fill all 64 bytes, so it is copied and terminated before it is
    // formatted.
    std::copy(record.soundName, record.soundName + 64, name);
    name[63] = '\0';
    char path[96];
    const int n = std::snprintf(path, sizeof path, "SOUNDS/%s.Wav", name);
    // If formatting fails or the path does not fit in 96 bytes, no sound plays rather than a
    // cut-short one.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;
    if (record.soundChannel == -1) {
        const int slot = LoadSound(path, nullptr);
        if (slot != NoSoundSlot) PlaySoundSlot(slot, position, 0);
        return;
    }
    const int64_t slot = std::clamp<int64_t>(int64_t{EffectSoundBase} + record.soundChannel, 0, LastSoundSlot);
    LoadAndPlaySoundAt(path, static_cast<int>(slot), position);
}

// A name counts as given only if its 64 bytes hold a terminator and it is not empty; an
// unterminated name counts as none.
bool NameGiven(const char (&name)[64]) {
    return std::find(name, name + 64, '\0') != name + 64 && name[0] != '\0';
}

// The animation of a character-animation record on character x.
void PlayCharacterAnim(const SpellEffect& record, NztEntity* x, NztBaseObject* object, bool objectIsCharacter,
                       NztDynObject* projectile) {
    // Null characters and characters with a parent are left alone.
    if (x == nullptr || x->parent != nullptr) return;
    // In an impact run, only characters inside the projectile's effect radius play the animation.
    if (projectile != nullptr && projectile->IsWithinEffectRadius(x->Position) == 0) return;
    const uint32_t origin = record.originKind;
    if (origin != RoleListed && x != PlayerEntity && x->speedWord != 0) {
        // Busy characters mix the effect over what they play.
        x->SetAnimLayer(EffectLayer, x->GetAnimByName(record.characterAnimName), 4, 0.5f, 1, 1.0f, 0, 1);
        return;
    }
    // A listed character whose speedWord is nonzero skips the effect outright instead of mixing
    // it.
    if (origin == RoleListed && x->speedWord != 0) return;
    NztAnim* anim = x->GetAnimByName(record.characterAnimName);
    if (anim == nullptr) return;
    // The character turns toward the effect's object only when that object is a character and the
    // record does not start from the object itself.
    if (origin != RoleObject && objectIsCharacter) x->FaceObject(object);
    // For the player, held actions are cleared and the control word is copied only after the
    // handle check shows the player is still there.
    if (x == PlayerEntity) {
        const uint32_t self = EventObjectHandle(x);
        x->ResetActions();
        // Letting go of a hold may have ended the character.
        if (!StillThere(x, self)) return;
        x->controlWordCopy = x->controlWord;
    }
    // If the character has neither FightStatic nor MoveStatic01, back stays null.
    NztAnim* back = x->GetAnim(FightStaticSlot);
    if (back == nullptr) back = x->GetAnim(MoveStaticSlot);
    x->BlendToAnim(anim, 1, back, 0);
}

// out = base + the local vector v turned into the frame m (x row 0 + y row 1 + z row 2).
void AddTurned(const float base[3], const float m[9], const float v[3], float out[3]) {
    // m is row-major: row 0 carries v[0], row 1 v[1] and row 2 v[2]. out may be the same array as
    // base, because each component reads base[k] before writing out[k].
    for (int k = 0; k < 3; ++k) out[k] = base[k] + v[0] * m[k] + v[1] * m[3 + k] + v[2] * m[6 + k];
}

void AddPlain(const float base[3], const float v[3], float out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = base[k] + v[k];
}

bool HasPoint(const NztBaseObject* object, int32_t point) {
    return point >= 0 && point < static_cast<int32_t>(object->attachPoints.size());
}

// One end of a bolt on object: its point, tied to it when *tie is set or else moved by the local
// vector; a point the object lacks gives its position and clears *tie for later runs.
void PlaceBoltEnd(NztBaseObject* object, int32_t point, const float local[3], int32_t* tie, float out[3],
                  NztBaseObject** tiedObject, int32_t* tiedPoint) {
    // A negative or out-of-range point puts the end at the object's position; clearing *tie means
    // later runs neither tie nor offset the end to a point.
    if (!HasPoint(object, point)) {
        std::copy(object->Position, object->Position + 3, out);
        *tie = 0;
        return;
    }
    object->GetPointPosition(point, out);
    // A tied end follows the object's point, and the local vector is not added; an untied end is
    // the point moved by the local vector turned into the object's rotation.
    if (*tie != 0) {
        *tiedObject = object;
        *tiedPoint = point;
    } else {
        AddTurned(out, object->rotation, local, out);
    }
}

// The type a record names: the full type name and the number its last three digits give.
uint32_t NamedTypeIndex(const char (&name)[64]) {
    // Example: "EFFECTS/Launch1001" ends in "001", so the number is 1. A name whose last three
    // characters are not all digits, such as "FX12", gets number 0.
    char full[64];
    std::copy(name, name + 64, full);
    full[63] = '\0';
    const size_t n = std::strlen(full);
    uint32_t number = 0;
    if (n >= 3 && std::all_of(full + n - 3, full + n, [](char c) { return c >= '0' && c <= '9'; }))
        number = static_cast<uint32_t>(std::strtoul(full + n - 3, nullptr, 10));
    return GetObjectTypeIndex(full, number);
}

// Adds O's previous motion, turned by its second rotation, when it moved at all. The motion is
// what O moved in its last frame and v is units a step of 1/50 s: the frame's motion is shared
// out over its steps.
void AddObjectMotion(const NztBaseObject* object, float v[3]) {
    if (object == nullptr) return;
    // Only the third motion entry is read, and a zero motion adds nothing.
    const Vec3& m = object->motion[2];
    if (m.x == 0.0f && m.y == 0.0f && m.z == 0.0f) return;
    // The motion over the whole frame is scaled down to one step: with an inverseFrameFactor of
    // 0.5 (two steps in the frame), a motion of 4 adds 2.
    const float perStep = FrameTiming.inverseFrameFactor;
    const float local[3] = {m.x * perStep, m.y * perStep, m.z * perStep};
    AddTurned(v, object->secondRotation, local, v);
}

// The thrown object's impact callback. It ignores the position and restarts the owner's spell at
// the thrown object.
void ImpactRunsSecondList(NztDynObject* thrown, const float*) {
    OnDynObjectImpact(thrown);
}

// The shake uses the record's duration and amount.
void ShakeAt(const float* p, const SpellEffect& record) {
    StartCameraShake(Vec3{p[0], p[1], p[2]}, record.duration, record.amount);
}

}  // namespace

// Each pair is the object an effect starts from and the object it goes toward. The object origin
// uses the object, the target origin uses the target, and the listed and none origins leave the
// owner null. Example: a listed origin with launch RoleListed over three listed objects gives
// three pairs (l, l), while an object origin with launch RoleListed gives (object, l) for each l.
// Listed entries that have gone are null and are paired all the same.
std::vector<EffectPair> EffectPairs(const SpellEffect& record, NztBaseObject* object, NztBaseObject* target,
                                    const std::vector<NztBaseObject*>& listed) {
    std::vector<EffectPair> pairs;
    const uint32_t origin = record.originKind;
    const uint32_t launch = record.launchMode;
    if (origin > RoleNone || launch > LaunchLocal) return pairs;
    NztBaseObject* owner = origin == RoleObject ? object : origin == RoleTarget ? target : nullptr;
    NztBaseObject* aim = nullptr;
    if (launch == RoleObject) aim = object;
    if (launch == RoleTarget) aim = target;
    // A thrown record launched locally from the object aims at the target, which
    // LaunchObjectEffect then uses to home.
    if (launch == LaunchLocal && origin == RoleObject && record.type == EffectThrown) aim = target;
    if (origin == RoleListed) {
        for (NztBaseObject* l : listed) pairs.emplace_back(l, launch == RoleListed ? l : aim);
    } else if (launch == RoleListed) {
        for (NztBaseObject* l : listed) pairs.emplace_back(owner, l);
    } else {
        pairs.emplace_back(owner, aim);
    }
    return pairs;
}

namespace {
void RunRecord(SpellEffect& record, NztBaseObject* object, NztEntity* character, NztBaseObject* target,
               const std::vector<NztBaseObject*>& listed, const std::vector<NztEntity*>& listedCharacters,
               NztDynObject* projectile, int32_t spell);
}  // namespace

// Does nothing when the object has no effect block. Otherwise it runs every record the instance
// holds, with projectile set only on runs started by an impact.
void RunObjectEffects(NztBaseObject* object, NztDynObject* projectile) {
    if (object == nullptr || object->effectBlock == nullptr) return;
    SpellInstance* instance = object->effectBlock;
    NztEntity* character = AsCharacter(object);
    // The target stays the character's own for the whole run.
    NztBaseObject* target = character != nullptr ? character->target : nullptr;
    std::vector<NztBaseObject*> listed;
    std::vector<NztEntity*> listedCharacters;
    if (instance->listedObjects != nullptr) {
        for (uint32_t i = 0; i < instance->listedCount; ++i) {
            listed.push_back(AsBaseObject(instance->listedObjects[i]));
            listedCharacters.push_back(AsCharacter(instance->listedObjects[i]));
        }
    }
    // An effect's events (a character letting go of its hold as its animation starts, the life
    // change and radius event of an impact) may end the object, its target or a listed object: the
    // run stops with the object, and an object gone is none to the effects after it.
    const uint32_t self = EventObjectHandle(object);
    const uint32_t targetHandle = EventObjectHandle(target);
    std::vector<uint32_t> listedHandles;
    for (const NztBaseObject* l : listed) listedHandles.push_back(EventObjectHandle(l));
    const int32_t spell = object->spellIndex;
    // The index is 64 bits wide so that a record count of 0 runs no pass and the count down to 0
    // cannot wrap.
    for (int64_t r = int64_t{instance->recordCount} - 1; r >= 0; --r) {
        // Objects that have gone since the previous record are nulled before the next record runs.
        if (!StillThere(target, targetHandle)) target = nullptr;
        for (size_t i = 0; i < listed.size(); ++i) {
            if (StillThere(listed[i], listedHandles[i])) continue;
            listed[i] = nullptr;
            listedCharacters[i] = nullptr;
        }
        // An effect may cast anew on the object and refill the instance: only records it still
        // holds are read.
        instance = object->effectBlock;
        if (instance == nullptr || instance->records == nullptr || r >= int64_t{instance->recordCount}) continue;
        // The record runs from a copy: a cast made by its effects may reuse this very instance and
        // move its records. What the run learns about the record is written back while the
        // instance still holds it.
        SpellEffect* held = instance->records;
        SpellEffect record = held[r];
        RunRecord(record, object, character, target, listed, listedCharacters, projectile, spell);
        // If the object itself has gone, the run stops and nothing touches it again.
        if (!StillThere(object, self)) return;
        instance = object->effectBlock;
        // The write-back happens only while the same record array is still in place and the index
        // is still within it: PlaceBoltEnd may have cleared followOwner or orient through the
        // copy.
        if (instance != nullptr && instance->records == held && r < int64_t{instance->recordCount}) {
            held[r].followOwner = record.followOwner;
            held[r].orient = record.orient;
        }
    }
}

namespace {

// Dispatches a record on its type. Records of character-animation, sound and camera-shake type act
// in place, while thrown and thunder records make one object per pair from EffectPairs.
void RunRecord(SpellEffect& record, NztBaseObject* object, NztEntity* character, NztBaseObject* target,
               const std::vector<NztBaseObject*>& listed, const std::vector<NztEntity*>& listedCharacters,
               NztDynObject* projectile, int32_t spell) {
    switch (record.type) {
    case EffectThrown:
        for (const EffectPair& p : EffectPairs(record, object, target, listed)) {
            // If the spawn fails, that pair is skipped.
            if (NztDynObject* thrown = SpawnObjectEffect(&record, p.first)) {
                LaunchObjectEffect(thrown, &record, object, p.first, p.second);
                // The thrown object carries the spell index so that its impact can cast the spell
                // again.
                thrown->spellIndex = spell;
            }
        }
        break;
    case EffectThunder:
        for (const EffectPair& p : EffectPairs(record, object, target, listed)) {
            if (NztThunder* bolt = SpawnThunderEffect(&record, p.first))
                AimThunderEffect(bolt, &record, p.first, object, p.second);
        }
        break;
    case EffectCharacterAnim: {
        // Only records in mode 4 with a given animation name act.
        if (record.characterAnimMode != CharacterAnimModeActive || !NameGiven(record.characterAnimName)) break;
        if (record.originKind == RoleObject) {
            PlayCharacterAnim(record, character, object, character != nullptr, projectile);
        } else if (record.originKind == RoleTarget) {
            // objectIsCharacter is whether the effect's own object is a character, not the target.
            PlayCharacterAnim(record, AsCharacter(target), object, character != nullptr, projectile);
        } else if (record.originKind == RoleListed) {
            for (NztEntity* x : listedCharacters)
                PlayCharacterAnim(record, x, object, character != nullptr, projectile);
        }
        break;
    }
    case EffectSound:
        // The sound plays at the object's position whatever the record's roles are.
        PlayEffectSound(record, object->Position);
        break;
    case EffectCameraShake:
        if (record.originKind == RoleObject) {
            ShakeAt(object->Position, record);
        } else if (record.originKind == RoleTarget) {
            if (target != nullptr) ShakeAt(target->Position, record);
        } else if (record.originKind == RoleListed) {
            for (NztBaseObject* l : listed) {
                if (l != nullptr) ShakeAt(l->Position, record);
            }
        } else if (record.originKind == RoleNone) {
            // With no role, the shake is at the base position that StartSpellEffects stamped.
            ShakeAt(record.basePosition, record);
        }
        break;
    default:
        break;
    }
}

}  // namespace

// Returns 0 when the object is null or the cast fails, and 1 otherwise, even when the cast leaves
// no instance. instance->anim is null unless the object is a character that has the named
// animation.
int32_t PrepareSpellEffects(NztBaseObject* object, int32_t spell) {
    if (object == nullptr || CastSpell(spell, SpellDefinitions, object, 1, nullptr) == 0) return 0;
    SpellInstance* instance = object->effectBlock;
    if (instance == nullptr) return 1;
    NztEntity* character = AsCharacter(object);
    NztAnim* anim = nullptr;
    if (character != nullptr && instance->animName != nullptr) {
        anim = character->GetAnimByName(instance->animName);
        if (anim != nullptr) anim->SpellWord = instance->animWord;
    }
    instance->anim = anim;
    return 1;
}

int32_t StartSpellEffects(NztBaseObject* object, int32_t spell, const float* position) {
    // Preparing comes first because the cast may replace effectBlock; the instance is read only
    // after it.
    if (PrepareSpellEffects(object, spell) == 0) return 0;
    SpellInstance* instance = object->effectBlock;
    if (instance == nullptr) return 1;
    const float* p = position != nullptr ? position : object->Position;
    if (instance->records != nullptr) {
        // Every record gets the given position, or the object's own position when none is given,
        // as its base position.
        for (uint32_t i = 0; i < instance->recordCount; ++i) std::copy(p, p + 3, instance->records[i].basePosition);
    }
    instance->timer = 0.0f;
    instance->secondFloat = 0.0f;
    instance->state = 0;
    instance->started = 1;
    return 1;
}

// The owner is the object that ran the thrown record. Its spell restarts at the point of impact,
// and the run gets the thrown object as its projectile, so character animations reach only inside
// its radius.
void OnDynObjectImpact(NztDynObject* thrown) {
    if (thrown == nullptr || thrown->owner == nullptr) return;
    NztBaseObject* owner = thrown->owner;
    if (StartSpellEffects(owner, thrown->spellIndex, thrown->Position) != 0) RunObjectEffects(owner, thrown);
}

// Returns null if the record is null or the object type fails to load. An unnamed type uses the
// default type with number 1.
NztDynObject* SpawnObjectEffect(SpellEffect* record, NztBaseObject* owner) {
    if (record == nullptr) return nullptr;
    const bool typeNamed = NameGiven(record->typeName);
    const uint32_t typeIndex = typeNamed ? NamedTypeIndex(record->typeName) : GetObjectTypeIndex(DefaultEffectType, 1);
    NztAnim* anim = NameGiven(record->animName) ? LoadAnimFile(record->animName) : nullptr;
    NztDynObject* thrown = LoadObjectFile(typeIndex);
    if (thrown == nullptr) return nullptr;
    // A zero amount gives a zero radius and removes the body and sweep record.
    thrown->body.radius = record->amount;
    if (record->amount == 0.0f) {
        // It flies through everything.
        thrown->bodyPtr = nullptr;
        thrown->sweepHit = SweepHitRecord{};
    }
    float start[3];
    if (owner != nullptr) {
        thrown->SetRange(owner->GetRange());
        owner->GetPointPosition(record->attachPoint, start);
        // A following thrown object keeps to the owner's point and shares its visibility test, and
        // no offset is added to it.
        if (record->followOwner != 0) {
            thrown->followedObject = owner;
            thrown->followedPoint = record->attachPoint;
            thrown->visibilityTest = owner->visibilityTest;
            if (record->orient != 0) thrown->boneOrientation = 1;
        } else {
            // An oriented, non-following object starts with the point's rotation combined with the
            // owner's rotation, and the offset is turned by the owner's rotation.
            if (record->orient != 0 && record->attachPoint >= 0) {
                float point[9];
                owner->GetPointRotation(record->attachPoint, point);
                float turned[9];
                MatrixMultiply3(point, turned, owner->rotation);
                thrown->SetRotation(turned);
            }
            AddTurned(start, owner->rotation, record->offset, start);
        }
    } else if (record->cameraOrigin != 0) {
        start[0] = MainCamera.eye.x;
        start[1] = MainCamera.eye.y;
        start[2] = MainCamera.eye.z;
        thrown->carrierCamera = &MainCamera;
        if (record->followOwner != 0) {
            thrown->cameraFollow = 1;
            if (record->orient != 0) thrown->boneOrientation = 1;
        } else if (record->orient != 0) {
            thrown->SetRotation(MainCamera.rotation);
            thrown->boneOrientation = 1;
        }
    } else {
        // With no owner and no camera origin, the start is the base position plus the offset, both
        // in world axes.
        AddPlain(record->basePosition, record->offset, start);
    }
    thrown->SetPosition(start);
    if (anim != nullptr) {
        thrown->BlendToAnim(anim, 0, nullptr, 0);
        thrown->SetAnimFrame(0);
        // Setting animLoops to 0 plays the animation once and fades it out.
        if (record->animLoops == 0) thrown->playOnce = thrown->frameFade = 1;
    } else {
        thrown->BlendToAnim(nullptr, 0, nullptr, 0);
    }
    if (NameGiven(record->sfxName)) {
        if (NztSfx* sfx = AddSfxType(record->sfxName)) {
            // With a named type the effect draws on the thrown mesh; otherwise, with
            // followPointObject set, it draws on what the owner holds at the point, or on the
            // owner itself.
            if (typeNamed) {
                sfx->meshSource = thrown;
            } else if (record->followPointObject != 0 && owner != nullptr) {
                NztBaseObject* held = record->attachPoint >= 0 ? owner->GetAttachedObject(record->attachPoint) : nullptr;
                sfx->meshSource = held != nullptr ? held : owner;
            }
            thrown->AttachSfx(sfx);
        }
    }
    return thrown;
}

void LaunchObjectEffect(NztDynObject* thrown, SpellEffect* record, NztBaseObject* object, NztBaseObject* owner,
                        NztBaseObject* target) {
    if (thrown == nullptr || record == nullptr) return;
    float start[3];
    std::copy(thrown->Position, thrown->Position + 3, start);
    bool flies = true;
    // With a local launch and no target, the launch vector is used as a world velocity, plus the
    // object's motion.
    if (record->launchMode == LaunchLocal && target == nullptr) {
        std::copy(record->launchVector, record->launchVector + 3, record->worldLaunch);
        AddObjectMotion(object, record->worldLaunch);
    } else if (record->followOwner != 0) {
        thrown->driven = 1;
        flies = false;
    } else {
        float aim[3];
        if (target != nullptr) {
            target->GetPointPosition(HasPoint(target, record->targetPoint) ? record->targetPoint : -1, aim);
        } else {
            AddPlain(record->basePosition, record->launchVector, aim);
        }
        // An aim exactly at the start cannot fly and is driven instead.
        if (aim[0] == start[0] && aim[1] == start[1] && aim[2] == start[2]) {
            thrown->driven = 1;
            flies = false;
        } else if (owner != nullptr && target != nullptr && target != owner) {
            std::copy(record->launchVector, record->launchVector + 3, record->worldLaunch);
            thrown->targetObject = target;
            thrown->aimFlag = static_cast<uint32_t>(record->aimFlag);
            thrown->SetTargetPointFromTarget();
            AddObjectMotion(object, record->worldLaunch);
        } else {
            if (record->launchMode == record->originKind) {
                // The launch covers the offset to the aim scaled by 0.1 / duration, with duration
                // at least 0.1. Example: an aim 10 units away with a duration of 2 gives k = 0.05
                // and a launch of 0.5; a duration under 0.1 gives k = 1, the whole offset.
                const float k = 0.1f / std::max(0.1f, record->duration);
                for (int i = 0; i < 3; ++i) record->worldLaunch[i] = (aim[i] - start[i]) * k;
            } else {
                std::copy(record->launchVector, record->launchVector + 3, record->worldLaunch);
            }
            AddObjectMotion(object, record->worldLaunch);
        }
    }
    if (flies) {
        std::copy(record->worldLaunch, record->worldLaunch + 3, thrown->launchVelocity);
        std::copy(record->gravity, record->gravity + 3, thrown->gravity);
        thrown->gravityScale = record->gravityScale;
        // A zero gravity scale gives an inverse of 0 rather than a division by zero.
        thrown->inverseGravityScale = record->gravityScale != 0.0f ? 1.0f / record->gravityScale : 0.0f;
        thrown->drag = record->drag;
        // The bounce factor is at least 0.01, and a negative bounce count becomes 0.
        thrown->startBounceFactor = std::max(0.0f, record->bounce) + 0.01f;
        thrown->maxBounces = static_cast<uint32_t>(std::max(0, record->maxBounces));
    }
    thrown->SetPosition(start);
    thrown->lifeChange = record->lifeChange;
    thrown->effectRadius = record->effectRadius;
    thrown->effectRadiusSq = record->effectRadius * record->effectRadius;
    if (owner != nullptr) {
        if (record->orient != 0 && record->followOwner == 0 && HasPoint(owner, record->attachPoint)) {
            float point[9];
            owner->GetPointRotation(record->attachPoint, point);
            float turned[9];
            MatrixMultiply3(point, turned, owner->rotation);
            thrown->SetRotation(turned);
        } else {
            thrown->SetRotation(owner->rotation);
        }
    }
    thrown->lifetime = std::max(0.0f, record->duration);
    // The owner is the object running the record, not the pair's owner, so an impact restarts that
    // object's spell.
    thrown->owner = object;
    if (record->callbackFlag != 0) thrown->impactCallback = ImpactRunsSecondList;
    thrown->lingerOnStop = 1;
    thrown->Launch();
    PlayEffectSound(*record, thrown->Position);
}

// Returns null for a null record or if CreateThunder fails. With an owner, the start is placed by
// PlaceBoltEnd, which uses followOwner as its tie and may clear it through the record copy.
NztThunder* SpawnThunderEffect(SpellEffect* record, NztBaseObject* owner) {
    if (record == nullptr) return nullptr;
    NztThunder* bolt = CreateThunder();
    if (bolt == nullptr) return nullptr;
    bolt->texture = ThunderTexture;
    float* start = bolt->startPosition;
    if (owner != nullptr) {
        bolt->spellIndex = owner->spellIndex;
        PlaceBoltEnd(owner, record->attachPoint, record->offset, &record->followOwner, start, &bolt->startObject,
                     &bolt->startPoint);
    } else if (record->cameraOrigin != 0) {
        start[0] = MainCamera.eye.x;
        start[1] = MainCamera.eye.y;
        start[2] = MainCamera.eye.z;
    } else {
        AddPlain(record->basePosition, record->offset, start);
    }
    return bolt;
}

void AimThunderEffect(NztThunder* bolt, SpellEffect* record, NztBaseObject* owner, NztBaseObject* object,
                      NztBaseObject* target) {
    if (bolt == nullptr || record == nullptr) return;
    float* end = bolt->endPosition;
    // A local launch places the end relative to the start, turned by the owner's rotation when
    // there is an owner.
    if (record->launchMode == LaunchLocal) {
        // The vector is in the owner's frame; without an owner it is taken as a world vector.
        if (owner != nullptr) {
            AddTurned(bolt->startPosition, owner->rotation, record->launchVector, end);
        } else {
            AddPlain(bolt->startPosition, record->launchVector, end);
        }
    } else if (target != nullptr) {
        // The end's tie is the record's orient word, which PlaceBoltEnd may clear.
        PlaceBoltEnd(target, record->targetPoint, record->launchVector, &record->orient, end, &bolt->endObject,
                     &bolt->endPoint);
    } else {
        AddPlain(record->basePosition, record->launchVector, end);
    }
    bolt->duration = bolt->remaining = record->duration;
    // With the callback flag set, the end of the bolt restarts the spell of the object running the
    // record.
    if (record->callbackFlag != 0) {
        bolt->endCallback = OnThunderEnd;
        bolt->notedObject = object;
    }
    bolt->active = 1;
    // Without an owner, the bolt makes no sound.
    if (owner != nullptr) PlayEffectSound(*record, owner->Position);
}

// The spell restarts at the end object's position, or at the noted object's own position when the
// end was not tied. It runs with no projectile, so the character animations in it have no radius
// limit.
void OnThunderEnd(NztThunder* bolt) {
    if (bolt == nullptr || bolt->notedObject == nullptr) return;
    NztBaseObject* noted = bolt->notedObject;
    const float* at = bolt->endObject != nullptr ? bolt->endObject->Position : nullptr;
    // A failed cast leaves the instance whose effects made the bolt: running it again would
    // start the same bolts anew.
    if (StartSpellEffects(noted, bolt->spellIndex, at) != 0) RunObjectEffects(noted, nullptr);
}
