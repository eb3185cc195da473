/*
 * Manages the character list. It builds characters from object types, loads each type's mesh and
 * first animation the first time the type is used, removes characters while keeping PlayerEntity
 * from dangling, and swaps one character for another. It also offers lookups by id, type and
 * position, plus list-wide actions such as radial life changes, broadcasts and contact clearing.
 * GetEntityType resolves a name to a type index, LoadEntityType fills the type once, and
 * CreateEntity adds the instance to the shared EntityList. Most passes walk the list from its end,
 * and several recheck the index against EntityCount after each step. InstallCharacterLinks hands
 * these functions to the rest of the world through function tables.
 */
#include "character/entitylist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "character/entity.h"
#include "character/objeffects.h"
#include "character/record.h"
#include "character/spell.h"
#include "core/ownedlist.h"
#include "core/paths.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/base3d.h"
#include "objects/charlinks.h"
#include "objects/events.h"
#include "objects/objlookup.h"
#include "objects/objtypeparts.h"
#include "objects/posing.h"
#include "objects/registry.h"
#include "world/objectlinks.h"

namespace {

// The point kind of an object hanging on another (as the base object's attach code has it).
constexpr uint32_t AttachKindObject = 4;

// The old character's animations by slot in the new character's table, at the same frame (kept
// within the new animation).
void CopyEntityAnimation(const NztEntity* old, NztEntity* replacement) {
    // SlotOf gives a negative slot when the old current animation is not in the old character's
    // table; the replacement then keeps whatever animation it already had.
    const int32_t slot = old->SlotOf(old->currentAnim);
    if (slot < 0) return;
    NztAnim* anim = replacement->GetAnim(static_cast<uint32_t>(slot));
    if (anim == nullptr) return;
    const int32_t nextSlot = old->SlotOf(old->nextAnim);
    NztAnim* next = nextSlot >= 0 ? replacement->GetAnim(static_cast<uint32_t>(nextSlot)) : nullptr;
    // Keeps the frame inside the new animation: with 10 frames, last is 9, so an old frame of 14
    // becomes 9; an animation with no frames clamps to 0.
    const int32_t last = anim->FrameCount > 0 ? static_cast<int32_t>(anim->FrameCount) - 1 : 0;
    replacement->SetAnim(anim, old->locked, next, std::clamp(old->currentFrame, 0, last));
}

}  // namespace

namespace {

// One frame of one identity bone, for a character type without its first animation.
NztAnim* CreateIdentityAnim() {
    NztAnim* anim = CreateAnim();
    anim->AllocFrames(1, 1);
    return anim;
}

// These adapters are the registration and unregistration callbacks passed to AddInstance and
// RemoveInstanceAt.
uint32_t RegisterCharacter(NztEntity* entity) {
    return RegisterEntity(entity);
}
uint32_t UnregisterCharacter(NztEntity* entity) {
    return UnregisterEntity(entity);
}

}  // namespace

// A null mesh still adds the character to the list, only without setup from a type.
NztEntity* CreateEntity(NztMesh* mesh) {
    NztEntity* entity = new NztEntity();
    if (mesh != nullptr) entity->SetupFromType(mesh);
    return AddInstance(EntityList, EntityCount, EntityCapacity, entity, RegisterCharacter);
}

// The removal callback releases the character and clears PlayerEntity when it pointed at it.
void RemoveEntityAt(uint32_t index, bool shrink) {
    RemoveInstanceAt(EntityList, EntityCount, EntityCapacity, index, shrink, UnregisterCharacter, [](NztEntity* entity) {
        entity->Release();
        // The player pointer must not outlive its character.
        if (PlayerEntity == entity) PlayerEntity = nullptr;
    });
}

void RemoveEntity(NztEntity* entity) {
    const int32_t index = IndexOfEntity(entity);
    if (index >= 0) RemoveEntityAt(static_cast<uint32_t>(index), true);
}

void RemoveAllEntities() {
    while (EntityCount != 0) RemoveEntityAt(EntityCount - 1, false);
    FreeList(EntityList, EntityCount, EntityCapacity);
}

void RemoveNonPlayerEntities() {
    for (uint32_t i = EntityCount; i-- > 0;) {
        // The list may have shrunk below i during an earlier removal, so stale indices are
        // skipped.
        if (i >= EntityCount) continue;
        const NztEntity* e = EntityList[i];
        // A null entry fails the keep test and is removed as well.
        if (e != nullptr && (e == PlayerEntity || e->networkRecord != nullptr)) continue;
        RemoveEntityAt(i, true);
    }
    if (EntityCount == 0) FreeList(EntityList, EntityCount, EntityCapacity);
}

void SetPlayerEntity(NztEntity* entity) {
    // The old player's control flags are zeroed before its event is raised, so its handlers
    // already see it as no longer driven.
    if (NztEntity* old = PlayerEntity) {
        old->inputDriven = 0;
        old->animStateMachine = 0;
        RaiseEvent(old, EventStopsBeingPlayer);
    }
    PlayerEntity = entity;
    if (entity == nullptr) return;
    entity->inputDriven = 0;
    entity->animStateMachine = 0;
    RaiseEvent(entity, EventBecomesPlayer);
}

NztEntity* GetEntityType(const char* typeName) {
    char base[256];
    uint32_t number = 0;
    if (!SplitTypeName(typeName, base, &number)) return nullptr;
    const NztEntity* live = FindEntityType(base, number);
    // A live character of the type already carries the type index on its mesh; otherwise the index
    // is looked up by base name and number.
    const uint32_t typeIndex = live != nullptr ? live->mesh->TypeIndex : GetObjectTypeIndex(base, number);
    return LoadEntityType(typeIndex, base, number);
}

NztEntity* LoadEntityType(uint32_t typeIndex, const char* baseName, uint32_t number) {
    NztObjectType* type = TypeAt(typeIndex);
    if (type == nullptr || !IsSafeTypeName(baseName)) return nullptr;
    // Only the first use of a type builds its mesh; later calls keep the stored mesh and just
    // create another instance.
    if (type->Mesh == nullptr) {
        char path[512];
        NztMesh* mesh = CreateMeshData();
        type->Mesh = mesh;
        type->InstanceCount = 0;
        // Example: base "NZT" and number 1 give OBJECTS/ENTITIES/NZT1001.QVo, with the literal 1
        // before the three-digit number. A failed format or load leaves an empty mesh, and higher
        // LODs are tried only after a successful load.
        if (FormatPath(path, "OBJECTS/ENTITIES/%s%u%03u.QVo", baseName, 1u, number) &&
            LoadMeshFile(path, mesh, 0, 1) != 0) {
            LoadHigherLods(mesh, "OBJECTS/ENTITIES/%s%u%03u.QVo", baseName, number);
        } else {
            CreateEmptyMesh(mesh);
        }
        // The side file uses 0 in that position, e.g. NZT0001.QVc, and is read whether or not the
        // main mesh loaded.
        if (FormatPath(path, "OBJECTS/ENTITIES/%s0%03u.QVc", baseName, number)) LoadMeshSideFile(path, mesh);
        char folder[256];
        FolderPart(type->Name, folder);
        // When the animation folder path does not fit, the folder is emptied rather than left
        // half-written.
        if (!FormatPath(type->AnimFolder, sizeof type->AnimFolder, "%sANIMS/%s", folder, mesh->AnimSetName)) type->AnimFolder[0] = 0;
        NameMeshForType(mesh, typeIndex);
        // A type whose slot 0 fails to load gets a one-frame identity animation, so the rest pose
        // has an animation to use.
        if (LoadEntityAnim(0, typeIndex) == nullptr) mesh->AnimSlots[0] = CreateIdentityAnim();
        SetMeshRestPose(mesh, mesh->AnimSlots[0]);
    }
    NztEntity* entity = CreateEntity(type->Mesh);
    // Numbers instances of this type from 0 in creation order; nothing here decrements the count.
    entity->typeInstance = type->InstanceCount++;
    entity->currentAnim = type->Mesh->AnimSlots.empty() ? nullptr : type->Mesh->AnimSlots[0];
    if (type->Mesh->AttachCount != 0) entity->SetupParts();
    return entity;
}

NztAnim* LoadEntityAnim(uint32_t slot, uint32_t typeIndex) {
    // Slots past the name table have no file name and yield null.
    if (slot >= AnimNameCount) return nullptr;
    return LoadEntityAnimByName(slot, typeIndex, AnimNameTable[slot]);
}

NztAnim* LoadEntityAnimByName(uint32_t slot, uint32_t typeIndex, const char* name) {
    NztObjectType* type = TypeAt(typeIndex);
    if (type == nullptr || type->Mesh == nullptr || name == nullptr || !IsSafeTypeName(name)) return nullptr;
    char path[512];
    if (!FormatPath(path, "OBJECTS/ENTITIES/%s/%s%s.QVa", type->AnimFolder, type->Mesh->AnimSetName, name))
        return nullptr;
    return LoadSlotAnim(slot, *type, path);
}

void NztEntity::AddLife(float amount) {
    SetLife(life + amount);
}

void NztEntity::SetLife(float value) {
    // The upper bound is kept at or above 0 so the clamp range is never inverted. With maxLife
    // 100, a value of 130 gives 100 and -5 gives 0.
    life = std::clamp(value, 0.0f, std::max(maxLife, 0.0f));
}

void NztEntity::SetMaxLife(float value) {
    maxLife = std::max(value, 0.0f);
    // Setting the maximum also refills life to it.
    life = maxLife;
    // A maximum of 0 would make the inverse infinite.
    invMaxLife = maxLife > 0.0f ? 1.0f / maxLife : 0.0f;
}

NztEntity* CloneEntity(NztEntity* entity) {
    if (entity == nullptr || entity->mesh == nullptr) return nullptr;
    NztObjectType* type = TypeAt(entity->mesh->TypeIndex);
    // The clone is rebuilt through LoadEntityType, so the character's mesh must be its type's
    // shared mesh.
    if (type == nullptr || type->Mesh != entity->mesh) return nullptr;
    char base[256];
    CopyName(base, type->Name);
    NztEntity* clone = LoadEntityType(entity->mesh->TypeIndex, base, type->Number);
    if (clone == nullptr) return nullptr;
    CopyCloneState(entity, clone);
    CharacterRecord record;
    clone->ApplyCharacterRecord(entity->FillCharacterRecord(record));
    // Life values are copied as fields rather than through SetMaxLife, which would refill life to
    // the maximum.
    clone->maxLife = entity->maxLife;
    clone->invMaxLife = entity->invMaxLife;
    clone->life = entity->life;
    clone->receivesBroadcasts = entity->receivesBroadcasts;
    return clone;
}

void CopyEntityState(NztEntity* old, NztEntity* replacement, bool takeRecord) {
    // Passing the same character twice does nothing, since the final removal would otherwise
    // delete the replacement itself.
    if (old == nullptr || replacement == nullptr || old == replacement) return;
    CopyPlacement(old, replacement);
    std::copy(old->motion, old->motion + 3, replacement->motion);
    if (takeRecord) {
        CharacterRecord record;
        replacement->ApplyCharacterRecord(old->FillCharacterRecord(record));
    }
    replacement->CopyLinkSlots(old);
    replacement->maxLife = old->maxLife;
    replacement->invMaxLife = old->invMaxLife;
    replacement->life = old->life;
    replacement->receivesBroadcasts = old->receivesBroadcasts;
    replacement->speedFactor = old->speedFactor;
    replacement->speedFactorTarget = old->speedFactorTarget;
    replacement->forwardSpeed = old->forwardSpeed;
    replacement->verticalVelocity = old->verticalVelocity;
    CopyEntityAnimation(old, replacement);
    // What hangs on a point of the old character hangs on the same point of the new one (when the
    // new type has that point; otherwise it is let go where it is).
    for (size_t i = 0; i < old->attachPoints.size(); ++i)
        if (NztBaseObject* child = old->GetAttachedObject(static_cast<int32_t>(i)))
            child->AttachTo(replacement, static_cast<int32_t>(i), AttachKindObject);
    replacement->CopyEvents(old);
    // Records of the old character waiting on the delayed list or the deferred queue now wait as
    // the new character's.
    RetargetQueuedActions(old, replacement);
    // The control flags move with the player role, and no player events are raised, unlike in
    // SetPlayerEntity.
    if (PlayerEntity == old) {
        PlayerEntity = replacement;
        replacement->inputDriven = old->inputDriven;
        replacement->animStateMachine = old->animStateMachine;
    }
    // References are re-pointed before RemoveEntity so no target, rider link or object link is
    // left pointing at the removed character.
    ReplaceEntityReferences(replacement, old);
    ReplaceObjectReferences(old, replacement);
    RemoveEntity(old);
}

void ReplaceEntityReferences(NztEntity* replacement, NztEntity* old) {
    if (old == nullptr) return;
    for (uint32_t i = EntityCount; i-- > 0;) {
        NztEntity* e = EntityList[i];
        // Unregistered characters are skipped and keep their pointers to the old character.
        if (e == nullptr || e->registered == 0) continue;
        if (e->target == old) e->target = replacement;
        if (e->riddenEntity == old) e->riddenEntity = replacement;
    }
}

NztEntity* FindNearestEntity(const float point[3]) {
    NztEntity* nearest = nullptr;
    float best = 0.0f;
    uint32_t registered = 0;
    for (uint32_t i = EntityCount; i-- > 0;) {
        NztEntity* e = EntityList[i];
        if (e == nullptr || e->registered == 0) continue;
        ++registered;
        const float d = DistanceSq(e->Position, point);
        // Ties keep the first one found, which is the entry nearest the end of the list.
        if (nearest == nullptr || d < best) {
            nearest = e;
            best = d;
        }
    }
    // With fewer than two registered characters the answer is null, so a lone character is never
    // returned as its own nearest.
    return registered >= 2 ? nearest : nullptr;
}

NztEntity* FindEntityById(int32_t id) {
    // Only entries of the character kind match; when ids repeat, the one nearest the end of the
    // list wins.
    for (uint32_t i = EntityCount; i-- > 0;)
        if (EntityList[i] != nullptr && EntityList[i]->id == id && EntityList[i]->kind == ObjectKindEntity)
            return EntityList[i];
    return nullptr;
}

NztEntity* FindEntityType(const char* name, uint32_t number) {
    if (name == nullptr) return nullptr;
    // The first match scanning from the end is returned, so a type shared by several characters
    // yields the last one added.
    for (uint32_t i = EntityCount; i-- > 0;)
        if (EntityList[i] != nullptr && NameMatches(EntityList[i]->mesh, name, number)) return EntityList[i];
    return nullptr;
}

int32_t IndexOfEntity(const NztEntity* entity) {
    return entity != nullptr ? IndexIn(EntityList, EntityCount, entity) : -1;
}

void ApplyRadialLifeChange(float amount, const float point[3], float radiusSq) {
    // A zero radius reaches nothing (and would divide by zero).
    if (point == nullptr || !(radiusSq > 0.0f)) return;
    for (uint32_t i = EntityCount; i-- > 0;) {
        // The event raised for a character may change the list, so indices past the current count
        // are skipped.
        if (i >= EntityCount) continue;
        NztEntity* e = EntityList[i];
        if (e == nullptr) continue;
        const float d = DistanceSq(e->Position, point);
        if (d >= radiusSq) continue;
        // The share falls off linearly with squared distance: radiusSq 100, d 25 and amount -40
        // give -40 × 0.75 = -30.
        e->AddLife(amount * (1.0f - d / radiusSq));
        RaiseEvent(e, EventLifeChanged);
    }
}

uint32_t BroadcastEventToEntities(uint32_t code) {
    uint32_t handled = 0;
    for (uint32_t i = EntityCount; i-- > 0;) {
        if (i >= EntityCount) continue;
        NztEntity* e = EntityList[i];
        // Only registered characters that accept broadcasts are asked; the answers are summed.
        if (e != nullptr && e->registered != 0 && e->receivesBroadcasts != 0) handled += RaiseEvent(e, code);
    }
    return handled;
}

void ClearEntityContacts(NztBaseObject* object) {
    // Objects going together were let go of by every character before the first of them went.
    if (object == nullptr || CharactersLetGoOf(object)) return;
    // Each character, registered or not, drops its contacts with the object.
    for (uint32_t i = EntityCount; i-- > 0;)
        if (EntityList[i] != nullptr) EntityList[i]->ClearContactsWith(object);
}

void ClearEntityContactsWithAll(const ObjectSet& objects) {
    for (uint32_t i = EntityCount; i-- > 0;)
        if (EntityList[i] != nullptr) EntityList[i]->ClearContactsWithAny(objects);
}

void RestartAnimOnEntities(NztAnim* anim) {
    if (anim == nullptr) return;
    for (uint32_t i = EntityCount; i-- > 0;) {
        NztEntity* e = EntityList[i];
        // Only characters with skinned meshes that are currently playing this exact animation are
        // restarted.
        if (e == nullptr || e->currentAnim != anim || e->mesh == nullptr || e->mesh->Skinned == 0) continue;
        // Set again from its first frame, with the frame and bone counts it has now: a reload gives
        // the animation its new frames in place, under every character that plays it.
        e->currentAnim = nullptr;
        // The character's own speed word and return animation are kept, and the frame restarts at
        // 0.
        e->SetAnim(anim, e->speedWord, e->returnAnim, 0);
        e->previousAnim = anim;
    }
}

void InstallCharacterLinks() {
    // These entries route the world's requests back into this file's functions.
    CharacterLinks.asObject = [](NztEntity* character) -> NztCollideObject* { return character; };
    CharacterLinks.castFrameSpell = [](NztBaseObject* object, int32_t spell) {
        if (CastSpell(spell, SpellDefinitions, object, 0, nullptr) != 0) RunObjectEffects(object, nullptr);
    };
    CharacterLinks.clearContactsWith = ClearEntityContacts;
    CharacterLinks.clearContactsWithAll = ClearEntityContactsWithAll;
    CharacterLinks.radialLifeChange = ApplyRadialLifeChange;

    // Kind 5 of the event records' lookups: the character list.
    EventKindList list;
    list.count = [] { return static_cast<int32_t>(EntityCount); };
    list.at = [](int32_t index) -> NztEventObject* { return EntityList[index]; };
    list.find = [](int32_t id) -> NztEventObject* { return FindEntityById(id); };
    list.destroy = [](NztEventObject* object) {
        auto* e = static_cast<NztEntity*>(object);
        // The player is never destroyed through the event lookup.
        if (e == PlayerEntity) return;
        const int32_t index = IndexOfEntity(e);
        if (index >= 0) RemoveEntityAt(static_cast<uint32_t>(index), true);
    };
    list.clone = [](NztEventObject* object) -> NztEventObject* {
        NztEntity* clone = CloneEntity(static_cast<NztEntity*>(object));
        // The clone's id is set to the last index of the list, the position it holds after being
        // added.
        if (clone != nullptr) clone->id = static_cast<int32_t>(EntityCount) - 1;
        return clone;
    };
    list.collides = [](const NztEventObject* object) {
        return static_cast<const NztEntity*>(object)->hasCollision != 0;
    };
    SetEventKindList(ObjectKindEntity, list);
}
