/*
 * Keeps the global tables of object types, effect types and per-slot animation flags, and the
 * owning pointer lists of meshes, lights, dynamic objects, collision objects, characters and scene
 * objects. Types are found or added by name checksum and number. Meshes are created into the mesh
 * library and deleted from it, and each removal closes the gap it leaves. Animations load either
 * into a type mesh's named slot, stamped with that slot's AnimDefaults flags, or into a shared
 * name record that counts its users. The scene-object helpers walk the list from the last entry
 * and raise events on registered objects near a point or near the player.
 */
#include "objects/objtype.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/checksum.h"
#include "core/ownedlist.h"
#include "core/paths.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/base3d.h"
#include "objects/charlinks.h"
#include "objects/events.h"
#include "objects/objecthooks.h"
#include "objects/registry.h"

NztObjectType* ObjectTypeTable = nullptr;
uint32_t ObjectTypeCount = 0;
SfxTypeRecord* SfxTypeTable = nullptr;
uint32_t SfxTypeCount = 0;
// Indexed like AnimNameTable; all zero until ResetAnimDefaults runs, and copied onto every
// animation LoadObjectAnim loads into a slot.
AnimDefaultFlags AnimDefaults[AnimNameCount] = {};

// Each list pairs with the count that follows it and a capacity declared further down; the count
// is how many entries are in use.
NztMesh** MeshList = nullptr;
uint32_t MeshCount = 0;
NztLight** LightList = nullptr;
uint32_t LightCount = 0;
int32_t SelectedLightIndex = 0;
NztDynObject** DynObjectList = nullptr;
uint32_t DynObjectCount = 0;
NztCollideObject** CollideObjectList = nullptr;
uint32_t CollideObjectCount = 0;
// Read by BroadcastEventToScnObjects to find the player's collision object; a null player makes
// that broadcast do nothing.
NztEntity* PlayerEntity = nullptr;
NztEntity** EntityList = nullptr;
uint32_t EntityCount = 0;
NztScnObject** ScnObjectList = nullptr;
uint32_t ScnObjectCount = 0;
uint32_t MeshCapacity = 0;
uint32_t LightCapacity = 0;
uint32_t DynObjectCapacity = 0;
uint32_t CollideObjectCapacity = 0;
uint32_t EntityCapacity = 0;
uint32_t ScnObjectCapacity = 0;

// The position of a name is its slot in AnimDefaults and in a mesh's AnimSlots and AnimSlotFlags,
// so reordering or inserting names changes the slot every later name maps to.
const char* const AnimNameTable[AnimNameCount] = {
    "MoveStatic01", "MoveStatic02", "MoveStatic03", "MoveStatic04", "MoveStatic05", "MoveStatic06",
    "MoveStatic07", "MoveStatic08", "MoveStatic09", "MoveStatic10", "MoveStaticTired", "MoveSprintStop",
    "MoveWalk", "MoveRun", "MoveSprint", "MoveBack", "MoveTurnL", "MoveTurnR", "MoveTurn", "MoveStrafL",
    "MoveStrafR", "ActionSwitchEnable", "ActionSwitchDisable", "Action01", "Action02", "Action03",
    "Action04", "Action05", "Action06", "DiveStart", "DiveFastDown", "DiveEndWater", "DiveEndFloor",
    "DiveEndFloorRound", "DiveEndFloorDead01", "DiveEndFloorDead02", "DiveEndFloorRoundDead01",
    "DiveEndFloorRoundDead02", "DiveEndWaterRoundDead01", "DiveEndWaterRoundDead02", "DiveAngelStart",
    "DiveAngleStartStyle", "DiveAngleStartRun", "DiveAngleStartSprint", "JumpStatic", "JumpReceiptRound",
    "JumpWalk01", "JumpWalk02", "JumpWalk03", "JumpRun01", "JumpRun02", "JumpRun03", "JumpSprint01",
    "JumpSprint02", "JumpSprint03", "JumpUp01", "JumpUp02", "JumpUp03", "JumpRight01", "JumpRight02",
    "JumpRight03", "JumpLeft01", "JumpLeft02", "JumpLeft03", "JumpBack01", "JumpBack02", "JumpBack03",
    "JumpHandUp01", "JumpHandUp02", "JumpHandUp03", "JumpHandAway01", "JumpHandAway02", "JumpHandAway03",
    "JumpHandAway03b", "JumpHandUpBig01", "JumpHandUpBig02", "JumpHandUpBig03", "JumpHandUpBig02b",
    "JumpHandUpBig03b", "LinkMount", "LinkUnmount", "WaitSit01", "WaitSit02", "WaitSit03", "FightStatic",
    "FightHitHead01", "FightHitHead02", "FightHitHand01", "FightHitHand02", "FightHitFoot01",
    "FightHitFoot02", "FightTake01", "FightTake02", "FightParad", "FightLaunchHead01", "FightLaunchHead02",
    "FightLaunchHand01", "FightLaunchHand02", "FightLaunchFoot01", "FightLaunchFoot02", "FlyStatic01",
    "FlyStatic02", "FlyStatic03", "FlyStatic04", "FlyStatic05", "FlyWalk", "FlyRun", "FlySprint", "FlyBack",
    "FlyTake01", "FlyTake02", "FlyImpact", "FlyStart", "FlyEnd", "SwimStatic01", "SwimStatic02",
    "SwimStatic03", "SwimStatic04", "SwimStatic05", "SwimWalk", "SwimRun", "SwimSprint", "SwimBack",
    "SwimTake01", "SwimTake02", "SwimImpact", "SwimStart", "SwimEnd", "DriveStatic01", "DriveStatic02",
    "DriveStatic03", "DriveStatic04", "DriveStatic05", "DriveForward", "DriveBackWard", "DriveTake01",
    "DriveTake02", "DriveImpact", "DriveStart", "DriveEnd", "FallDown", "FallEndFloor", "FallSkyDive",
    "FallSkyDiveEndFloor", "DeadStart01", "DeadEnd01", "DeadStart02", "DeadEnd02", "DeadStart03",
    "DeadEnd03", "DeadStart04", "DeadEnd04", "DeadStart05", "DeadEnd05", "DeadGohst", "DeadPhoenix",
    "SpecialNotFall", "SpecialTeleport01", "SpecialFightJump01", "SpecialFightJump02", "SpecialFireBall",
    "SpecialAppear", "LinkMOB01", "LinkVFR01", "LinkHOR01", "LinkJET01", "LinkCAR01", "LinkCAR02",
    "LinkBoat01", "LinkBoat02", "RoundForward", "RoundBackward", "SlideStart", "SlideEnd", "SlideEndWater",
    "SlideRun", "SlideSprint", "SlideImpact", "ParaStart", "ParaEndFloor", "ParaEndWater",
    "ParaMoveForward", "DeltaStart", "DeltaEndFloor", "DeltaEndWater", "DeltaMoveForward",
    "DeltaCollision", "DeltaLand", "FallSkyDiveStyle01", "FallSkyDiveStyle02", "FallSkyDiveStyle03",
    "FallSkyDiveStyle04", "FallSkyDiveMoveForward", "SlideFreeStyle03", "SlideFreeStyle04",
    "SlideFreeStyle01", "SlideFreeStyle02", "Explode", "Emote01", "Emote02", "Emote03", "Emote04",
    "LadderStartDown", "LadderStatic", "LadderMoveUp", "LadderMoveDown", "LadderEndUp01", "LadderEndUp02",
    "LadderEndUp03", "LadderEndDown", "ClimbStatic", "ClimbUp", "ClimbDown", "ClimbRight", "ClimbLeft",
    "ClimbEndUp", "ClimbEndUpFun", "ClimbEndDown", "ClimbJumpUp00", "ClimbJumpUp01", "ClimbJumpUp02",
    "ClimbJumpDown01", "ClimbJumpDown02", "ClimbJumpLeft00", "ClimbJumpLeft01", "ClimbJumpLeft02",
    "ClimbJumpRight00", "ClimbJumpRight01", "ClimbJumpRight02", "ClimbJumpBack00", "ClimbJumpBack01",
    "ClimbJumpBack02", "ClimbTurnLeftIn", "ClimbTurnRightIn", "ClimbTurnLeftOut", "ClimbTurnRightOut",
};

// Declared extern in objtypeparts.h, so the other files that include it grow and free the same
// tables.
uint32_t ObjectTypeCapacity = 0;
uint32_t SfxTypeCapacity = 0;

#include "objects/objtypeparts.h"

// ---------------------------------------------------------------------------------------------
// Tables

SfxTypeRecord* AppendSfxType() {
    GrowTable(SfxTypeTable, SfxTypeCount, SfxTypeCapacity);
    return &SfxTypeTable[SfxTypeCount++];
}

void ResetAnimDefaults() {
    // Every flag is cleared first, so a name FindAnimSlot cannot find is skipped and its slot
    // stays at zero.
    std::fill(std::begin(AnimDefaults), std::end(AnimDefaults), AnimDefaultFlags{});
    static const char* const jumpStart[] = {"JumpStatic", "JumpWalk01", "JumpRun01", "JumpSprint01", "JumpUp01",
                                            "JumpRight01", "JumpLeft01", "JumpBack01", "JumpHandUp01"};
    static const char* const diveStart[] = {"DiveStart", "DiveAngelStart", "DiveAngleStartStyle",
                                            "DiveAngleStartRun", "DiveAngleStartSprint"};
    static const char* const idle[] = {"MoveStatic01", "FightStatic"};
    static const char* const loop[] = {
        "MoveStatic01", "MoveWalk", "MoveRun", "MoveSprint", "MoveBack", "MoveStrafL", "MoveStrafR",
        "WaitSit02", "FightStatic", "FlyStatic01", "FlyWalk", "FlyRun", "FlySprint", "FlyBack",
        "SwimStatic01", "SwimWalk", "SwimRun", "SwimSprint", "SwimBack", "DriveStatic01", "DriveForward",
        "DriveBackWard", "SlideRun", "SlideSprint", "ParaMoveForward", "DeltaMoveForward"};
    // Sets one chosen flag word to 1 through a member pointer. MoveStatic01 and FightStatic are in
    // both the idle and the loop lists, so they get both flags.
    auto set = [](const char* name, uint32_t AnimDefaultFlags::*word) {
        if (const int32_t slot = FindAnimSlot(name); slot >= 0) AnimDefaults[slot].*word = 1;
    };
    for (const char* name : jumpStart) set(name, &AnimDefaultFlags::JumpStartFlag);
    for (const char* name : diveStart) set(name, &AnimDefaultFlags::DiveStartFlag);
    for (const char* name : idle) set(name, &AnimDefaultFlags::IdleFlag);
    for (const char* name : loop) set(name, &AnimDefaultFlags::LoopFlag);
}

// Linear, case-insensitive scan that returns the first match, or -1 for a null or unknown name;
// for example "movewalk" gives 12.
int32_t FindAnimSlot(const char* name) {
    if (name == nullptr) return -1;
    for (uint32_t i = 0; i < AnimNameCount; ++i)
        if (strcasecmp(AnimNameTable[i], name) == 0) return static_cast<int32_t>(i);
    return -1;
}

// A null name counts as empty. Types match on checksum and number only, not on the stored name, so
// two names with the same checksum share one type.
uint32_t GetObjectTypeIndex(const char* name, uint32_t number) {
    if (name == nullptr) name = "";
    const uint32_t checksum = NameChecksum(name);
    // From the last record backwards; when nothing matches, a new record is appended and the old
    // count is its index.
    for (uint32_t i = ObjectTypeCount; i-- > 0;)
        if (ObjectTypeTable[i].Checksum == checksum && ObjectTypeTable[i].Number == number) return i;
    GrowTable(ObjectTypeTable, ObjectTypeCount, ObjectTypeCapacity);
    NztObjectType& type = ObjectTypeTable[ObjectTypeCount];
    // Value-initialising the record makes Mesh start null and InstanceCount start at zero.
    type = NztObjectType{};
    CopyName(type.Name, name);
    type.Checksum = checksum;
    type.Number = number;
    return ObjectTypeCount++;
}

void FreeTypeTables() {
    FreeTable(ObjectTypeTable, ObjectTypeCount, ObjectTypeCapacity);
    FreeTable(SfxTypeTable, SfxTypeCount, SfxTypeCapacity);
    FreeAnimNameRecords();
}

// ---------------------------------------------------------------------------------------------
// Mesh and animation libraries

NztMesh* CreateMeshData() {
    // The library owns the mesh from here; it is freed through DeleteMeshData, which
    // ReleaseMeshData and DeleteAllMeshData also call.
    NztMesh* mesh = new NztMesh();
    Append(MeshList, MeshCount, MeshCapacity, mesh);
    return mesh;
}

// An out-of-range index is ignored. A null entry is still taken off the list, and shrink is passed
// on to decide whether the array may be reduced once the gap is closed.
void DeleteMeshData(uint32_t index, bool shrink) {
    if (index >= MeshCount) return;
    if (NztMesh* mesh = MeshList[index]) {
        CloseMeshStream(mesh);
        FreeMesh(mesh);
        delete mesh;
    }
    CloseGap(MeshList, MeshCount, index);
    ShrinkIfAsked(MeshList, MeshCount, MeshCapacity, shrink);
}

void ReleaseMeshData(NztMesh* mesh) {
    // A pointer that is not in the library is left alone and is not freed.
    const int32_t index = mesh != nullptr ? IndexIn(MeshList, MeshCount, mesh) : -1;
    if (index >= 0) DeleteMeshData(static_cast<uint32_t>(index), true);
}

void DeleteAllMeshData() {
    while (MeshCount != 0) DeleteMeshData(MeshCount - 1, false);
    FreeList(MeshList, MeshCount, MeshCapacity);
}

// ---------------------------------------------------------------------------------------------
// Loading

NztAnim* LoadObjectAnim(uint32_t slot, uint32_t typeIndex, const char* name) {
    NztObjectType* type = TypeAt(typeIndex);
    // Fails without touching the slot for an unknown type, a type whose mesh is not loaded yet, or
    // a slot past the table.
    if (type == nullptr || type->Mesh == nullptr || slot >= AnimNameCount) return nullptr;
    if (name == nullptr || name[0] == 0 || !IsSafeTypeName(name)) return nullptr;
    NztMesh* mesh = type->Mesh;
    // Gives the mesh its full set of slots before one is indexed.
    SizeTypeSlots(mesh);
    NztAnim*& held = mesh->AnimSlots[slot];
    // The slot already holds that file: a script that starts it again loads nothing.
    if (held != nullptr && std::strcmp(held->Name, name) == 0) return held;
    char path[512];
    // The type's folder comes before the name: folder "MONSTERS/" and name "Walk" give
    // "OBJECTS/MONSTERS/Walk.QVa". A path that does not fit fails.
    if (!FormatPath(path, "OBJECTS/%s%s.QVa", type->AnimFolder, name)) return nullptr;
    // A fresh animation: objects may still play the one the slot held, which stays in the library.
    NztAnim* anim = CreateAnim();
    // Loaded for the larger of the two bone counts; when the load fails, the fresh animation is
    // deleted and the slot keeps what it held.
    if (anim->Load(path, std::max(mesh->LargestBoneCount, mesh->MaxBoneCount)) == 0) {
        DeleteAnim(anim);
        return nullptr;
    }
    const AnimDefaultFlags& d = AnimDefaults[slot];
    anim->JumpStartFlag = d.JumpStartFlag;
    anim->DiveStartFlag = d.DiveStartFlag;
    anim->IdleFlag = d.IdleFlag;
    anim->LoopFlag = d.LoopFlag;
    // The name it was loaded by, which a saved scene stores to load it again.
    std::snprintf(anim->Name, sizeof anim->Name, "%s", name);
    // The slot is marked as loaded before its pointer is switched to the new animation.
    mesh->AnimSlotFlags[slot] = 1;
    held = anim;
    return anim;
}

NztAnim* LoadAnimFile(const char* name) {
    // There is no folder and no bone count here: each name's file is read once, and every later
    // call returns the animation kept in that name's record.
    if (name == nullptr || name[0] == 0 || !IsSafeTypeName(name)) return nullptr;
    const uint32_t index = GetAnimNameIndex(name);
    AnimNameRecord& record = AnimNameRecords[index];
    if (record.Anim == nullptr) {
        char path[512];
        if (!FormatPath(path, "OBJECTS/%s.QVa", name)) return nullptr;
        NztAnim* anim = CreateAnim();
        if (anim->Load(path, 0) == 0) {
            DeleteAnim(anim);
            return nullptr;
        }
        record.Anim = anim;
        // The count starts at zero and is raised below, so the first caller counts as one user.
        record.UserCount = 0;
    }
    // Written on every call, so the animation always points back to the record it is kept in.
    record.Anim->NameIndex = static_cast<int32_t>(index);
    ++record.UserCount;
    return record.Anim;
}

// ---------------------------------------------------------------------------------------------
// Parts on attach points

void NztBaseObject::SetupParts() {
    // Forwards to the installed ObjectServices hook.
    ObjectServices.setupParts(this);
}

void NztBaseObject::SyncModelState() {
    // Does nothing without a mesh. Otherwise it points the mesh back at this object and at its
    // Position array, which the posing code reads and moves in place.
    if (mesh == nullptr) return;
    BindMeshData();
    mesh->Owner = this;
    mesh->Position = reinterpret_cast<Vec3*>(Position);
    // The pose state becomes the mesh's RigidState, which the rigid updates read to decide whether
    // to place the mesh again.
    mesh->RigidState = static_cast<uint32_t>(poseState);
}

void NztCollideObject::SetGroundQuad(float factor) {
    // The factor is clamped to [0, 1], so 1.7 becomes 1. A factor of zero, or a quad that already
    // exists, leaves the arrays alone, so a later size change does not reshape an existing quad.
    groundQuadStrength = std::clamp(factor, 0.0f, 1.0f);
    if (groundQuadStrength == 0.0f || localGroundQuad != nullptr) return;
    const float w = mesh != nullptr ? mesh->Size.x : 0.0f;
    const float d = mesh != nullptr ? mesh->Size.z : 0.0f;
    // Four corners in the XZ plane at y = 0, centred on the origin: a mesh 4 wide and 2 deep gives
    // (-2,0,1), (2,0,1), (2,0,-1), (-2,0,-1). Without a mesh every corner is zero.
    const float corners[12] = {-w / 2, 0, d / 2, w / 2, 0, d / 2, w / 2, 0, -d / 2, -w / 2, 0, -d / 2};
    localGroundQuad = std::make_unique<float[]>(12);
    worldGroundQuad = std::make_unique<float[]>(12);
    // Local and world copies start out equal.
    std::copy(corners, corners + 12, localGroundQuad.get());
    std::copy(corners, corners + 12, worldGroundQuad.get());
}

// ---------------------------------------------------------------------------------------------
// Instance helpers

NztScnObject* FindScnObjectById(int32_t id) {
    // Searched from the last entry, so the newest object with the id wins; only entries of kind
    // ObjectKindScn match.
    for (uint32_t i = ScnObjectCount; i-- > 0;)
        if (ScnObjectList[i] != nullptr && ScnObjectList[i]->id == id && ScnObjectList[i]->kind == ObjectKindScn)
            return ScnObjectList[i];
    return nullptr;
}

NztScnObject* FindScnObjectByModel(const char* name, uint32_t number) {
    if (name == nullptr) return nullptr;
    // Matches the mesh's number and its case-insensitive name; an entry without a mesh never
    // matches.
    for (uint32_t i = ScnObjectCount; i-- > 0;)
        if (ScnObjectList[i] != nullptr && NameMatches(ScnObjectList[i]->mesh, name, number)) return ScnObjectList[i];
    return nullptr;
}

int32_t IndexOfScnObject(const NztScnObject* object) {
    return object != nullptr ? IndexIn(ScnObjectList, ScnObjectCount, object) : -1;
}

void SendRadiusEvent(float radiusSq, const float point[3], const NztBaseObject* self) {
    if (point == nullptr) return;
    for (uint32_t i = ScnObjectCount; i-- > 0;) {
        // Skips indices left past the end if the list shrinks while events are raised during the
        // walk.
        if (i >= ScnObjectCount) continue;
        NztScnObject* s = ScnObjectList[i];
        if (s == nullptr || s->registered == 0 || s == self) continue;
        // The comparison is strict on squared distance: an object exactly at the radius gets no
        // event, and the caller must pass the radius already squared.
        if (DistanceSq(s->Position, point) < radiusSq) RaiseEvent(s, EventWithinRadius);
    }
}

uint32_t BroadcastEventToScnObjects(uint32_t code) {
    const NztCollideObject* player = CharacterObject(PlayerEntity);
    if (player == nullptr) return 0;
    // The range is squared once so that the loop compares squared distances; a range of 5 reaches
    // objects up to distance 5.
    const float reachSq = player->range * player->range;
    uint32_t handled = 0;
    for (uint32_t i = ScnObjectCount; i-- > 0;) {
        if (i >= ScnObjectCount) continue;
        NztScnObject* s = ScnObjectList[i];
        // Objects with no event records are skipped before any distance is measured.
        if (s == nullptr || s->registered == 0 || s->eventRecordCount == 0) continue;
        const bool carried = s->parent == player;
        const bool linked = player->RiddenObject() == s;
        // An object the player carries or rides is reached at any distance; any other must lie
        // within range, inclusive. The result adds up what RaiseEvent returns for each object
        // reached.
        if (carried || linked || DistanceSq(s->Position, player->Position) <= reachSq) handled += RaiseEvent(s, code);
    }
    return handled;
}
