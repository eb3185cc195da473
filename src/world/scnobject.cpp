#include "world/scnobject.h"

#include <algorithm>
#include <cmath>

#include "core/frameclock.h"
#include "core/nztmath.h"
#include "core/paths.h"
#include "effects/meshdraw.h"
#include "effects/shading.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/attach.h"
#include "objects/drawcache.h"
#include "objects/objlookup.h"
#include "objects/objtypeparts.h"
#include "objects/posing.h"
#include "objects/registry.h"
#include "world/objectlinks.h"

NztScnObject::NztScnObject() {
    kind = ObjectKindScn;
    range = ScnObjectRange;
    fadeStart = 0.8f * ScnObjectRange;
    fadeFactor = 1.0f / (0.2f * ScnObjectRange);
    timerRunning = 1;
}

// ---------------------------------------------------------------------------------------------
// Angles

void NztScnObject::RefreshRotation() {
    if (rotationDirty == 0) return;
    rotationDirty = 0;
    MatrixFromAnglesYZX(rotation, static_cast<int32_t>((packedAngles >> 12) & AngleUnitMask), 0, 0);
}

void NztScnObject::CopyTransform(const float m[9]) {
    std::copy(m, m + 9, rotation);
    const uint32_t x = static_cast<uint32_t>(RoundToInt(GetPitchFromMatrix())) & AngleUnitMask;
    const uint32_t y = static_cast<uint32_t>(RoundToInt(GetYawFromMatrix())) & AngleUnitMask;
    const uint32_t z = static_cast<uint32_t>(RoundToInt(GetRollFromMatrix())) & AngleUnitMask;
    packedAngles = (packedAngles & ~0xFFFFFFu) | x | (y << 12);
    roll = (roll & ~uint32_t{AngleUnitMask}) | z;
}

// ---------------------------------------------------------------------------------------------
// Updates

void NztScnObject::Place() {
    MeasureFromCamera(this);
    UpdateLod();
}

void NztScnObject::FinishPose(int32_t rebuilt) {
    if (visible == 0) return;
    if (groundQuadStrength != 0.0f && rebuilt != 0) RotateLocalVectors();
    // A rebuilt mesh stands at rest, so it takes the whole sway; otherwise only this frame's change.
    if (swayStrength != 0.0f) ApplyWobble(swayStrength, rebuilt);
}

void NztScnObject::Update() {
    if (parent != nullptr) return;  // hanging objects follow their parent in the second pass
    int32_t moved = 0;
    bool movingParts = false;
    if (keyCount != 0) {
        moved = ApplyControllerKeys();
        if (moved != 0 && poseState == 1) poseState = 2;  // a carried object that moves is dropped
    } else {
        // A rigid mesh whose vertices wave moves its collision too.
        movingParts = mesh != nullptr && mesh->VertexWaveSpread != 0.0f;
    }
    Place();
    sortDepth += depthBias;
    if (mesh == nullptr) return;
    UpdateAnimEvents();
    // Bound first: the model-state refresh reads the object's state back from the mesh.
    BindRenderData();
    SyncModelState();

    int32_t rebuilt = 0;
    if (currentAnim == nullptr || mesh->Skinned == 0) {
        rebuilt = mesh->UpdateRigid();
        if (collisionDirty != 0 || moved != 0) {
            UpdateCollision();
            collisionDirty = 0;
        } else if (movingParts) {
            RefreshTriangles();
        }
    } else {
        rebuilt = SkinScnObjectMesh(mesh);
        if (collisionDirty != 0 || moved != 0 || (mesh->CollisionSkinned != 0 && frameCount >= 2)) {
            UpdateCollision();
            collisionDirty = 0;
        }
    }
    UpdateMeshAttachments(mesh);
    BindMeshData();
    FinishPose(rebuilt);
}

void NztScnObject::LateUpdate() {
    if (parent == nullptr) return;  // free objects were updated in the first pass
    Place();
    if (mesh == nullptr) return;
    UpdateAnimEvents();
    BindRenderData();
    SyncModelState();
    SkinEntityMesh(mesh);
    if (hasCollision != 0) UpdateCollision();
    UpdateMeshAttachments(mesh);
    BindMeshData();
    if (groundQuadStrength != 0.0f && visible != 0) RotateLocalVectors();
}

void NztScnObject::SyncModel() {
    Place();
    sortDepth += depthBias;
    if (mesh == nullptr) return;
    BindRenderData();
    SyncModelState();
    const int32_t rebuilt = mesh->UpdateRigid();
    if (collisionDirty != 0) {
        UpdateCollision();
        collisionDirty = 0;
    }
    UpdateMeshAttachments(mesh);
    BindMeshData();
    FinishPose(rebuilt);
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// The current frame's texture-coordinate transform, for animations that carry them.
void ScrollAnimTexture(NztScnObject* object) {
    const NztAnim* anim = object->currentAnim;
    if (anim == nullptr || anim->TexAnim == 0 || anim->Frames.empty()) return;
    const size_t frame = std::min(static_cast<size_t>(std::max(object->currentFrame, 0)), anim->Frames.size() - 1);
    ScrollMeshTexCoords(anim->Frames[frame].TexTransform, object->mesh);
}

bool HasOpaqueMaterials(const NztMesh* mesh) { return mesh->MaterialCount > mesh->FirstLayer3Material; }

}  // namespace

void NztScnObject::RenderOpaque() {
    if (visible != 0 && Drawn() && mesh != nullptr && sortDepth <= fadeStart + depthBias) {
        SetCullFaceCached(this);
        if (HasOpaqueMaterials(mesh)) ScrollAnimTexture(this);
        DrawMeshOpaqueRun(mesh, unlit != 0);
    }
    const float dt = FrameTiming.frameTime;
    age += dt;
    timer = timerRunning != 0 ? timer + dt : 0.0f;
}

void NztScnObject::DrawSecondPass(bool faded) {
    SetCullFaceCached(this);
    ScrollAnimTexture(this);
    if (unlit != 0) {
        (faded ? DrawMeshAlphaFaded : DrawMeshAlpha)(mesh);
    } else if (faded) {
        // The first pass skipped objects faded out by distance, so their colours are lit here.
        ComputeMeshLighting(mesh);
        DrawMeshSecondPassFaded(mesh);
    } else {
        DrawMeshSecondPass(mesh);
    }
}

void NztScnObject::Render() {
    if (visible == 0 || !Drawn() || mesh == nullptr) return;
    const float d = sortDepth;
    const float b = depthBias;
    bool faded = false;
    if (d > fadeStart + b) {
        // Out over the last fifth of the range.
        opacity = 1.0f - (d - (fadeStart + b)) * fadeFactor;
        faded = true;
    } else if (hasTransparent != 0) {
        if (size != 0.0f && d < twiceSize + b) {
            // In from one size to two sizes away.
            opacity = (d - (size + b)) * inverseSize;
            faded = true;
        } else {
            DrawSecondPass(false);
        }
    }
    if (faded) DrawSecondPass(true);
    if (groundQuadStrength != 0.0f) DrawShadow();  // fades with the object
    // The opacity holds only for this draw; kept, it would dim the next frames' lighting and shadow.
    if (faded) opacity = 1.0f;
}

// ---------------------------------------------------------------------------------------------
// Instances: the owning list ScnObjectList (objects/objtype.h)

NztScnObject* CreateScnObject(NztMesh* mesh) {
    NztScnObject* object = new NztScnObject();
    if (mesh != nullptr) {
        object->SetMesh(mesh);
        object->CopyCollision(mesh);
    }
    return AddInstance(ScnObjectList, ScnObjectCount, ScnObjectCapacity, object, RegisterScnObject);
}

void RemoveScnObjectAt(uint32_t index, bool shrink) {
    RemoveInstanceAt(ScnObjectList, ScnObjectCount, ScnObjectCapacity, index, shrink, UnregisterScnObject,
                     [](NztScnObject* object) { object->ReleaseCollision(); });
}

void RemoveScnObject(NztScnObject* object) {
    const int32_t index = IndexOfScnObject(object);
    if (index >= 0) RemoveScnObjectAt(static_cast<uint32_t>(index), true);
}

void RemoveAllScnObjects() {
    {
        // The characters, the registries and the collision grid let go of the whole level at once,
        // not once for each object (a walk over every character each time).
        const ObjectsLeavingTogether level(ObjectSet(ScnObjectList, ScnObjectList + ScnObjectCount),
                                           ScnObjectRegistry);
        while (ScnObjectCount != 0) RemoveScnObjectAt(ScnObjectCount - 1, false);
    }
    FreeList(ScnObjectList, ScnObjectCount, ScnObjectCapacity);
}

void ReserveScnObjects(uint32_t more) {
    ReserveList(ScnObjectList, ScnObjectCount, ScnObjectCapacity, more);
}

// ---------------------------------------------------------------------------------------------
// Loading

NztScnObject* GetScnObjectType(const char* typeName) {
    char base[256];
    uint32_t number = 0;
    if (!SplitTypeName(typeName, base, &number)) return nullptr;
    const NztScnObject* live = FindScnObjectByModel(base, number);
    const uint32_t typeIndex = live != nullptr ? live->mesh->TypeIndex : GetObjectTypeIndex(base, number);
    return LoadScnObjectType(typeIndex, number);
}

NztScnObject* LoadScnObjectType(uint32_t typeIndex, uint32_t number) {
    NztObjectType* type = TypeAt(typeIndex);
    if (type == nullptr || !IsSafeTypeName(type->Name)) return nullptr;
    if (type->Mesh == nullptr) {
        char path[512];
        NztMesh* mesh = CreateMeshData();
        if (!FormatPath(path, "OBJECTS/%s%u%03u.QVo", type->Name, 1u, number) || LoadMeshFile(path, mesh, 0, 1) == 0) {
            ReleaseMeshData(mesh);
            return nullptr;
        }
        type->Mesh = mesh;
        type->InstanceCount = 0;
        LoadHigherLods(mesh, "OBJECTS/%s%u%03u.QVo", type->Name, number);
        if (FormatPath(path, "OBJECTS/%s0%03u.QVc", type->Name, number)) LoadMeshSideFile(path, mesh);
        if (mesh->Skinned != 0) {
            if (mesh->Version < 10008) {
                // Older files carry no set name: the file's name less its level digit and number.
                const char* file = std::strrchr(type->Name, '/');
                file = file != nullptr ? file + 1 : type->Name;
                // Cut to the field (31 characters and the terminator), as stored set names are.
                std::snprintf(mesh->AnimSetName, sizeof mesh->AnimSetName, "%.*s",
                              static_cast<int>(sizeof mesh->AnimSetName - 1), file);
                mesh->AnimSetNameLength = static_cast<uint32_t>(std::strlen(mesh->AnimSetName));
            }
            char folder[256];
            FolderPart(type->Name, folder);
            // A folder that does not fit is no folder: the animations then fail to load.
            if (!FormatPath(type->AnimFolder, sizeof type->AnimFolder, "%sANIMS/%s/", folder, mesh->AnimSetName)) type->AnimFolder[0] = 0;
        }
        NameMeshForType(mesh, typeIndex);
    }
    NztScnObject* object = CreateScnObject(type->Mesh);
    ++type->InstanceCount;
    return object;
}

namespace {

// The mesh of OBJECTS/<name>.QVo, of no object type; nullptr for an unsafe name or a file that does
// not load.
NztMesh* LoadLooseObjectMesh(const char* name) {
    if (!IsSafeTypeName(name)) return nullptr;
    char path[512];
    if (!FormatPath(path, "OBJECTS/%s.QVo", name)) return nullptr;
    NztMesh* mesh = CreateMeshData();
    if (LoadMeshFile(path, mesh, 0, 1) == 0) {
        ReleaseMeshData(mesh);
        return nullptr;
    }
    mesh->TypeIndex = NoObjectType;
    return mesh;
}

}  // namespace

NztScnObject* CreateScnObjectFromFile(const char* name) {
    NztMesh* mesh = LoadLooseObjectMesh(name);
    if (mesh == nullptr) return nullptr;
    auto* object = new NztScnObject();
    object->SetMesh(mesh);
    return object;
}

// ---------------------------------------------------------------------------------------------
// Cloning and replacing

NztScnObject* CloneScnObject(NztScnObject* object) {
    if (object == nullptr || object->mesh == nullptr) return nullptr;
    NztObjectType* type = TypeAt(object->mesh->TypeIndex);
    if (type == nullptr || type->Mesh != object->mesh) return nullptr;
    NztScnObject* clone = LoadScnObjectType(object->mesh->TypeIndex, type->Number);
    if (clone != nullptr) CopyCloneState(object, clone);
    return clone;
}

void ReplaceScnObject(NztScnObject* old, NztScnObject* replacement) {
    if (old == nullptr || replacement == nullptr || old == replacement) return;
    CopyPlacement(old, replacement);
    replacement->SetRange(old->GetRange());
    // It takes the old object's place: records that name the old id reach it, and the old
    // object's records waiting on the delayed list or the deferred queue wait as its own.
    replacement->id = old->id;
    replacement->CopyEvents(old);
    RetargetQueuedActions(old, replacement);
    ReplaceObjectReferences(old, replacement);
    RemoveScnObject(old);
}

// ---------------------------------------------------------------------------------------------
// Kind 4 for the event records (objects/objlookup.h)

namespace {

// Collision switch of a scene object from its model (on when the mesh carries collision
// triangles); a carried object (state 1) is dropped (2).
void EnterWorld(NztEventObject* object) {
    auto* s = static_cast<NztScnObject*>(object);
    if (s->mesh != nullptr) s->hasCollision = s->mesh->CollisionTriangleCount > 0 ? 1u : 0u;
    if (s->poseState == 1) s->poseState = 2;
}

}  // namespace

void InstallSceneObjectKind() {
    EventKindList list;
    list.count = [] { return static_cast<int32_t>(ScnObjectCount); };
    list.at = [](int32_t index) -> NztEventObject* { return ScnObjectList[index]; };
    list.name = [](const NztEventObject* object) -> const char* {
        const auto* s = static_cast<const NztScnObject*>(object);
        return s->mesh != nullptr ? s->mesh->Name : nullptr;
    };
    list.find = [](int32_t id) -> NztEventObject* { return FindScnObjectById(id); };
    list.destroy = [](NztEventObject* object) { RemoveScnObject(static_cast<NztScnObject*>(object)); };
    list.clone = [](NztEventObject* object) -> NztEventObject* {
        NztScnObject* clone = CloneScnObject(static_cast<NztScnObject*>(object));
        if (clone != nullptr) clone->id = static_cast<int32_t>(ScnObjectCount) - 1;
        return clone;
    };
    list.enter = EnterWorld;
    list.collides = [](const NztEventObject* object) {
        return static_cast<const NztScnObject*>(object)->hasCollision != 0;
    };
    SetEventKindList(ObjectKindScn, list);
}
