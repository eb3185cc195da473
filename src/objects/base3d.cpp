/*
 * Implements NztBaseObject's life cycle and per-frame bookkeeping: release of its data, attach
 * points and parent links, binding of a mesh shared by several instances, view measurement and
 * level of detail, orientation kept both as packed 12-bit angles and as a matrix, animation slot
 * choice, and a few draw paths. The shared mesh holds no state of its own while posing:
 * BindRenderData points its placement, buffers, attach list and animation fields at this object's
 * members, and UnbindMesh points them back at the mesh's Own fields. SyncModel fixes the order:
 * measure, choose the level of detail, bind, place attachments, pose with UpdateRigid, then read
 * back with BindMeshData. FinishPose must run before the vertex arrays are read in place or
 * resized.
 */
#include "objects/base3d.h"

#include <algorithm>
#include <cmath>

#include "audio/sound.h"
#include "core/frameclock.h"
#include "core/nztmath.h"
#include "model/mesh.h"
#include "objects/attach.h"
#include "objects/charlinks.h"
#include "objects/drawcache.h"
#include "objects/eye.h"
#include "objects/objecthooks.h"
#include "objects/objrandom.h"
#include "objects/objtype.h"
#include "objects/posing.h"
#include "render/glext.h"
#include "render/projection.h"
#include "render/renderstate.h"
#include "render/visibility.h"

// While this stays null, ReleaseData only drops its record pointer without calling anything.
void (*ReleaseNetworkRecord)(RemotePlayerRecord* record) = nullptr;

// The mesh binds the object's float[3] placement fields as Vec3.
static_assert(sizeof(Vec3) == 3 * sizeof(float) && alignof(Vec3) == alignof(float));

namespace {

// Angle units per radian, and the factor of the controller's turns.
constexpr float AnglesPerRadian = 651.8986f;
// The inverse of the factor above, 2π / 4096: 1024 units times this gives about 1.5708 radians, a
// quarter turn.
constexpr float RadiansPerAngle = 0.0015339808f;
// Attach-point kinds: what hangs on the point.
constexpr uint32_t AttachKindEffect = 3;
// Both object kinds are handled alike when a point is cleared: the child loses its parent link.
constexpr uint32_t AttachKindObject = 4;
constexpr uint32_t AttachKindObject2 = 5;
// Largest index of the wobble weight table.
constexpr int32_t WobbleWeightMax = WobbleWeightTableSize - 1;

// Sound only because of the layout check above: three packed floats read as one Vec3.
Vec3* AsVec3(float* p) {
    return reinterpret_cast<Vec3*>(p);
}

// The larger of the two counts, so the bone mask fits any level of detail; zero means no skeleton,
// and StartAnim then refuses every animation.
uint32_t MeshBoneCount(const NztMesh* mesh) {
    return std::max(mesh->LargestBoneCount, mesh->MaxBoneCount);
}

// v.x row 0 + v.y row 1 + v.z row 2.
void RotateRows(const float m[9], const float v[3], float out[3]) {
    // out must not share storage with v: every k reads all of v, so writing out[0] first would
    // spoil the rows that follow.
    for (int k = 0; k < 3; ++k) out[k] = v[0] * m[k] + v[1] * m[3 + k] + v[2] * m[6 + k];
}

template <typename T>
void FreeVector(std::vector<T>& v) {
    // Swapping with an empty vector gives back the capacity too, which clear alone would keep.
    std::vector<T>().swap(v);
}

// Below this sine of half the turn the axis is too short to normalise.
constexpr float AxisEpsilon = 0.001f;

// One component of the turn's axis times the turn, in angle units.
float AxisAngle(const float rotation[9], int component) {
    float q[4];
    MatrixToQuat(rotation, q);
    // Rounding may carry w a hair past 1, where acos and the root have no value.
    const float w = std::clamp(q[0], -1.0f, 1.0f);
    const float theta = 2.0f * std::acos(w);
    const float s = std::sqrt(1.0f - w * w);
    float axis = q[component];
    // For a turn near zero, s falls under the epsilon and the component is left undivided; theta
    // is then near zero as well, so the result stays near zero. Example: a quarter turn about one
    // axis gives w = 0.7071, theta = π/2, s = 0.7071, axis 1, result 1.5708 × 651.9 ≈ 1024.
    if (s >= AxisEpsilon) axis /= s;
    return axis * theta * AnglesPerRadian;
}

// A mesh still bound to an object that goes away would hand its buffers to the next reader.
void UnbindMesh(NztMesh* mesh, const NztBaseObject* object) {
    // Only the object the mesh is bound to may unbind it; another instance that bound it since
    // keeps its binding.
    if (mesh == nullptr || mesh->Owner != object) return;
    mesh->Owner = nullptr;
    mesh->Position = &mesh->OwnPosition;
    mesh->PreviousPosition = &mesh->OwnPreviousPosition;
    mesh->FrameMotion = &mesh->OwnFrameMotion;
    mesh->Motion = &mesh->OwnMotion;
    mesh->PreviousMotion = &mesh->OwnPreviousMotion;
    mesh->Matrix = mesh->OwnMatrix;
    mesh->InverseMatrix = mesh->OwnInverseMatrix;
    mesh->MotionAxisLocks = nullptr;
    mesh->PosedVertices = nullptr;
    mesh->PosedNormals = nullptr;
    mesh->PendingPose = nullptr;
    mesh->VertexColours = nullptr;
    mesh->ObjectAttachPoints = nullptr;
    mesh->ObjectAttachCount = 0;
    mesh->AnimLayers = nullptr;
    mesh->LayerBoneMask = nullptr;
    mesh->CurrentAnim = nullptr;
    mesh->WavePhase = &mesh->OwnWavePhase;
}

}  // namespace


float WobbleVector[3] = {0.0f, 0.0f, 0.0f};

// ---------------------------------------------------------------------------------------------
// Construction and release

NztBaseObject::NztBaseObject() {
    kind = ObjectKindBase;
    // Each object starts its wobble at its own random phase.
    wobblePhase = RoundToInt(NextObjectRandom() * 4096.0f);
}

NztBaseObject::~NztBaseObject() {
    // Owners call ReleaseData first; what it would have freed is not left behind otherwise.
    UnbindMesh(mesh, this);
    // The shared count never goes below zero, even if it was already cleared.
    if (mesh != nullptr && mesh->InstanceCount != 0) --mesh->InstanceCount;
    FreeUserProperties();
    // ReleaseData nulls ownAnim after deleting it, so calling both never deletes it twice.
    delete ownAnim;
}

void NztBaseObject::ReleaseData() {
    StopOwnerSounds(this);
    ObjectServices.removeObjectLinks(this);
    ClearEvents();
    FreeKeys();
    // Walked from the end, so each erase shifts no link still to be visited; the last removal also
    // frees the vector.
    for (int32_t i = static_cast<int32_t>(trails.size()) - 1; i >= 0; --i) RemoveTrailLink(i);
    FreeUserProperties();
    if (networkRecord != nullptr) {
        if (ReleaseNetworkRecord != nullptr) ReleaseNetworkRecord(networkRecord);
        networkRecord = nullptr;
    }
    // Points are cleared before Detach so children lose their parent links before this object
    // leaves its own parent and its references are replaced.
    ClearAllAttachPoints();
    Detach();
    ReplaceObjectReferences(this, nullptr);
    currentAnim = nullptr;
    // Nulled before the owned animation is deleted below, so no pointer to it is left.
    returnAnim = nullptr;  // may have been the owned animation
    animSlots = nullptr;
    if (ownAnim != nullptr) {
        ownAnim->FreeFrames();
        ownAnim->CloseStream();
        delete ownAnim;
        ownAnim = nullptr;
    }
    UnbindMesh(mesh, this);
    FreeVector(colours);
    FreeVector(normals);
    FreeVector(vertices);
    pendingPose = {};
    FreeVector(boneMask);
    FreeVector(layers);
    FreeVector(attachPoints);
    vertexCapacity = 0;
    vertexCount = 0;
}

void ReplaceObjectReferences(NztBaseObject* old, NztBaseObject* replacement) {
    if (old != nullptr) ObjectServices.replaceReferences(old, replacement);
}

void NztBaseObject::RemoveAttachedEffects() {
    ObjectServices.removeAttachedEffects(this);
}

// ---------------------------------------------------------------------------------------------
// Attach points, trail links, user properties

void NztBaseObject::ClearAttachPoint(int32_t index) {
    // An index outside the object's copy of the points is ignored.
    if (index < 0 || index >= static_cast<int32_t>(attachPoints.size())) return;
    NztAttachPoint& point = attachPoints[index];
    if (point.Target != nullptr) {
        if (point.Kind == AttachKindEffect) {
            // An effect is handed back to the object services; an object child is only unlinked,
            // not released.
            ObjectServices.releaseAttachedEffect(point.Target);
        } else if (point.Kind == AttachKindObject || point.Kind == AttachKindObject2) {
            NztBaseObject* child = static_cast<NztBaseObject*>(point.Target);
            child->parent = nullptr;
            child->parentVertex = 0;
            child->parentPoint = 0;
        }
    }
    // Kind 0 holds nothing, so the point reads as empty afterwards whatever it held.
    point.Kind = 0;
    point.Target = nullptr;
}

void NztBaseObject::ClearAllAttachPoints() {
    for (int32_t i = 0; i < static_cast<int32_t>(attachPoints.size()); ++i) ClearAttachPoint(i);
    ObjectServices.releaseLights(this);
}

int32_t NztBaseObject::RemoveChild(const void* child) {
    if (child == nullptr) return 0;
    // Searched from the last point; only the first match is cleared. Returns 1 when a point held
    // child, else 0.
    for (int32_t i = static_cast<int32_t>(attachPoints.size()) - 1; i >= 0; --i) {
        if (attachPoints[i].Target == child) {
            ClearAttachPoint(i);
            return 1;
        }
    }
    return 0;
}

void NztBaseObject::Detach() {
    if (parent == nullptr) return;
    // Clearing the parent's point already nulls these links; they are set again here for the case
    // where no point of the parent held this object.
    parent->RemoveChild(static_cast<const void*>(static_cast<NztBaseObject*>(this)));
    parent = nullptr;
    parentVertex = 0;
    parentPoint = 0;
}

void NztBaseObject::RemoveTrailLink(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(trails.size())) return;
    trails.erase(trails.begin() + index);
    // Storage is freed as soon as the last link goes.
    if (trails.empty()) FreeVector(trails);
}

void NztBaseObject::FreeUserProperties() {
    delete userProperties;
    userProperties = nullptr;
}


// ---------------------------------------------------------------------------------------------
// Mesh, range, size, level of detail

void NztBaseObject::SetMesh(NztMesh* newMesh) {
    // A null mesh leaves everything as it was.
    if (newMesh == nullptr) return;
    // Placement is copied from the mesh only when the mesh changes; setting the same mesh again
    // just resets animation state and the points below.
    if (newMesh != mesh) {
        if (mesh != nullptr) {
            UnbindMesh(mesh, this);
            if (mesh->InstanceCount != 0) --mesh->InstanceCount;
        }
        mesh = newMesh;
        ++newMesh->InstanceCount;
        std::copy(&newMesh->OwnPosition.x, &newMesh->OwnPosition.x + 3, Position);
        std::copy(newMesh->OwnMatrix, newMesh->OwnMatrix + 9, rotation);
    }
    visible = 0;
    animating = 0;
    animSlots = newMesh->AnimSlots.empty() ? nullptr : newMesh->AnimSlots.data();
    currentAnim = nullptr;
    twoSided = static_cast<int32_t>(newMesh->TwoSided);
    frameCount = boneCount = currentFrame = firstDueFrame = 0;
    frameTime = 0.0f;
    previousFrame = -1;
    frameUnchanged = 0;
    // Taken off its parent properly, and whatever hung on the old points let go, so that no
    // parent link outlives the points it came from.
    Detach();
    for (int32_t i = 0; i < static_cast<int32_t>(attachPoints.size()); ++i) ClearAttachPoint(i);
    if (newMesh->AttachCount != 0 && newMesh->AttachPoints != nullptr) {
        // The object's attach points start as a copy of the mesh's list, each with the Kind and
        // Target the mesh gives.
        attachPoints.assign(newMesh->AttachPoints, newMesh->AttachPoints + newMesh->AttachCount);
    } else {
        attachPoints.clear();
    }
    const uint32_t bones = MeshBoneCount(newMesh);
    if (bones != 0) {
        // Layers are sized once and kept; the bone mask is zeroed on every call, sized to the
        // mesh's largest bone count.
        if (layers.empty()) layers.resize(AnimLayerCount);
        boneMask.assign(bones, 0);
    }
    vertexCapacity = static_cast<int32_t>(newMesh->VertexCapacity);
    vertexCount = static_cast<int32_t>(newMesh->VertexCount);
    FinishPose();  // what the arrays stand for, before they move
    // Resizing may move the arrays, so the pending pose was finished into them first; see the call
    // above.
    vertices.resize(newMesh->VertexCapacity);
    normals.resize(newMesh->VertexCapacity);
    // Four floats per vertex.
    colours.resize(size_t{newMesh->VertexCapacity} * 4);
}

void NztBaseObject::SetRange(float value) {
    range = value;
    // The fade runs over the last fifth of the range: a range of 1000 gives fadeStart 800 and
    // fadeFactor 1 / 200 = 0.005.
    fadeStart = 0.8f * value;
    fadeFactor = 1.0f / (value - 0.8f * value);
}

void NztBaseObject::SetSize(float value) {
    size = value;
    if (value == 0.0f) return;  // the derived values keep their last meaning
    twiceSize = 2.0f * value;
    inverseSize = 1.0f / value;
}

int32_t ChooseLod(float sizeClass, float distanceSq) {
    // Distances squared, scaled by sizeClass: with sizeClass 1 the steps fall at 100, 200, 300,
    // 400 and 500 units. At 250 units, 62500 passes 40000 but not 90000, so the result is 2.
    if (distanceSq > 250000.0f * sizeClass) return 5;
    if (distanceSq > 160000.0f * sizeClass) return 4;
    if (distanceSq > 90000.0f * sizeClass) return 3;
    if (distanceSq > 40000.0f * sizeClass) return 2;
    if (distanceSq > 10000.0f * sizeClass) return 1;
    return 0;
}

uint64_t CollideObjectsMade = 0;

void MeasureFromCamera(NztBase3D* object) {
    const NztRenderState& rs = RenderState;
    const float* p = object->Position;
    // Depth along the view axis of the vector from the object to the camera position; the sort
    // depth starts equal to it.
    object->viewDepth = (rs.cameraPosition[0] - p[0]) * rs.viewAxis[0] +
                        (rs.cameraPosition[1] - p[1]) * rs.viewAxis[1] +
                        (rs.cameraPosition[2] - p[2]) * rs.viewAxis[2];
    object->sortDepth = object->viewDepth;
    // The distance is measured from MainCamera's eye, not from the render state's camera position
    // used for the depth.
    const float dx = p[0] - MainCamera.eye.x;
    const float dy = p[1] - MainCamera.eye.y;
    const float dz = p[2] - MainCamera.eye.z;
    object->cameraDistanceSq = dx * dx + dy * dy + dz * dz;
}

void NztBaseObject::SyncModel() {
    // Measuring and the level of detail run even without a mesh; the binding, attachment
    // placement, posing and read-back need one and run in that order.
    MeasureFromCamera(this);
    UpdateLod();
    if (mesh == nullptr) return;
    BindRenderData();
    UpdateMeshAttachments(mesh);
    mesh->UpdateRigid();
    BindMeshData();
}

void NztBaseObject::MeasureView() {
    MeasureFromCamera(this);
    UpdateLod();
}

void NztBaseObject::UpdateLod() {
    // With the test off the object is always visible and lod is left unchanged.
    if (visibilityTest == 0) {
        visible = 1;
        return;
    }
    // An object without a mesh, or whose extent plus squared distance is at most 1, is hidden
    // without choosing a level of detail.
    if (mesh == nullptr || mesh->LargestExtent + cameraDistanceSq <= 1.0f) {
        visible = 0;
        return;
    }
    ComputeWorldBox();
    // The previous lod is kept so the binding can hand both to the mesh.
    previousLod = lod;
    lod = ChooseLod(mesh->SizeClass, cameraDistanceSq);
    visible = static_cast<int32_t>(IsBoxVisible(worldBox, sortDepth, range));
}

void NztBaseObject::ComputeWorldBox() {
    if (mesh == nullptr) return;
    for (int c = 0; c < 8; ++c) {
        const float local[3] = {mesh->BoxCorners[c].x, mesh->BoxCorners[c].y, mesh->BoxCorners[c].z};
        // Each corner of the mesh's box is turned by the rotation rows and moved to Position,
        // giving the box the visibility test and picking use.
        RotateRows(rotation, local, worldBox[c]);
        for (int k = 0; k < 3; ++k) worldBox[c][k] += Position[k];
    }
}

void NztBaseObject::FinishPose() const {
    // Const so readers can call it; it writes any pending pose into the object's own vertex and
    // normal arrays.
    auto* self = const_cast<NztBaseObject*>(this);
    FinishPendingPose(&self->pendingPose, self->vertices.data(), self->normals.data());
}

Vec3 NztBaseObject::PosedVertex(size_t i) const {
    // Reads one vertex through the pending pose without finishing it, so the arrays are not
    // written.
    return PosedVertexWithPending(&pendingPose, vertices.data(), static_cast<uint32_t>(i));
}

void NztBaseObject::ComputeCenter(float out[3]) const {
    // With no vertices out is left untouched.
    if (vertices.empty()) return;
    FinishPose();
    // The centre of the axis-aligned bounds of the first vertexCount vertices, not their average;
    // with a count of 0 or 1 it is vertices[0] itself.
    const size_t count = std::min(vertices.size(), static_cast<size_t>(std::max(vertexCount, 0)));
    Vec3 lo = vertices[0], hi = vertices[0];
    for (size_t i = 1; i < count; ++i) {
        const Vec3& v = vertices[i];
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    out[0] = (lo.x + hi.x) * 0.5f;
    out[1] = (lo.y + hi.y) * 0.5f;
    out[2] = (lo.z + hi.z) * 0.5f;
}

int32_t NztBaseObject::PickTest(int32_t x, int32_t y, float* depth) {
    if (mesh == nullptr) return 0;
    const NztRenderState& rs = RenderState;
    // Projected corners are pixels from the viewport centre; the point comes in client pixels.
    const float px = static_cast<float>(x) - (rs.viewportX + rs.halfViewportWidth);
    const float py = static_cast<float>(y) - (rs.viewportY + rs.halfViewportHeight);
    ComputeWorldBox();
    float minX = 0, maxX = 0, minY = 0, maxY = 0, nearest = 0, farthest = 0;
    for (int c = 0; c < 8; ++c) {
        float p[3];
        ProjectToScreen(rs, worldBox[c], p);
        if (c == 0) {
            minX = maxX = p[0];
            minY = maxY = p[1];
            nearest = farthest = p[2];
            continue;
        }
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
        nearest = std::min(nearest, p[2]);
        farthest = std::max(farthest, p[2]);
    }
    // The hit is refused when every projected corner has a depth below 1.
    if (farthest < 1.0f) return 0;
    // The point must lie strictly inside the screen rectangle spanned by the projected corners;
    // depth receives the nearest corner's depth.
    if (!(minX < px && px < maxX && minY < py && py < maxY)) return 0;
    if (depth != nullptr) *depth = nearest;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Placement and orientation

void NztBaseObject::SetPosition(const float p[3]) {
    std::copy(p, p + 3, Position);
    // Both positions set, so no move between them is seen.
    std::copy(p, p + 3, PreviousPosition);
}

void NztBaseObject::SetRotation(const float m[9]) {
    std::copy(m, m + 9, rotation);
}

void NztBaseObject::SetYaw(int32_t yaw) {
    // Only the yaw bits change, but the matrix becomes a pure yaw: pitch and roll kept in the
    // words no longer show in rotation.
    packedAngles = (packedAngles & ~(0xFFFu << 12)) | ((static_cast<uint32_t>(yaw) & 0xFFFu) << 12);
    MatrixRotationY(rotation, yaw);
}

void NztBaseObject::SetYawPitch(int32_t pitch, int32_t yaw) {
    // The top eight bits are kept; yaw goes to bits 12-23 and pitch to bits 0-11. The matrix rows
    // are built straight from table sines and cosines.
    packedAngles = (packedAngles & 0xFF000000u) | ((static_cast<uint32_t>(yaw) & 0xFFFu) << 12) |
                   (static_cast<uint32_t>(pitch) & 0xFFFu);
    const float sy = TableSin(yaw), cy = TableCos(yaw), sp = TableSin(pitch), cp = TableCos(pitch);
    const float m[9] = {cy, 0.0f, -sy, sp * sy, cp, sp * cy, cp * sy, -sp, cp * cy};
    std::copy(m, m + 9, rotation);
}

void NztBaseObject::AddAngles(float pitch, float yaw, float rollStep) {
    // Each step is rounded, added and wrapped to 12 bits: a yaw of 4000 plus 200 gives 4200 &
    // 0xFFF = 104. Roll's upper bits are kept.
    const uint32_t p = (packedAngles + static_cast<uint32_t>(RoundToInt(pitch))) & 0xFFFu;
    const uint32_t y = ((packedAngles >> 12) + static_cast<uint32_t>(RoundToInt(yaw))) & 0xFFFu;
    packedAngles = (packedAngles & 0xFF000000u) | (y << 12) | p;
    roll = (roll & ~0xFFFu) | ((roll + static_cast<uint32_t>(RoundToInt(rollStep))) & 0xFFFu);
    float turn[9];
    // The matrix takes the unrounded steps, multiplied on the right of the current rotation, so it
    // can drift from the rounded packed angles.
    MatrixFromEuler(turn, pitch * RadiansPerAngle, yaw * RadiansPerAngle, rollStep * RadiansPerAngle);
    MatrixMultiply3(rotation, rotation, turn);
}

// Components 1, 2 and 3 of the quaternion give the x, y and z parts of the turn, in angle units.
float NztBaseObject::GetPitchFromMatrix() const { return AxisAngle(rotation, 1); }
float NztBaseObject::GetYawFromMatrix() const { return AxisAngle(rotation, 2); }
float NztBaseObject::GetRollFromMatrix() const { return AxisAngle(rotation, 3); }

void NztBaseObject::MoveLocal(const float v[3]) {
    float w[3];
    RotateRows(rotation, v, w);
    for (int k = 0; k < 3; ++k) {
        // A nonzero lock keeps that world axis from moving.
        if (axisLocks[k] == 0) Position[k] += w[k];
    }
}

void NztBaseObject::QuaternionToMatrix(const float q[4]) {
    QuatToMatrix(rotation, q);
}

void NztBaseObject::LookAt(const float p[3]) {
    const double dx = p[0] - Position[0], dy = p[1] - Position[1], dz = p[2] - Position[2];
    // Yaw 0 faces +z: a point straight along +x gives atan2(1, 0) = π/2, that is 1024. The pitch
    // is negated, so a point above gives a negative pitch.
    const int32_t yaw = RoundToInt(std::atan2(dx, dz) * AnglesPerRadian);
    const int32_t pitch = RoundToInt(std::atan2(dy, std::sqrt(dx * dx + dz * dz)) * -AnglesPerRadian);
    SetYawPitch(pitch, yaw);
}

void NztBaseObject::TurnTowards(const float p[3]) {
    SetYaw(RoundToInt(std::atan2(p[0] - Position[0], p[2] - Position[2]) * AnglesPerRadian));
}

void NztBaseObject::SetYawFromFloat(float yaw) {
    SetYaw(RoundToInt(yaw));
}

void NztBaseObject::TurnTowardsBy(const float p[3], float factor) {
    const float target = std::atan2(p[0] - Position[0], p[2] - Position[2]) * AnglesPerRadian;
    // Blends from the yaw stored in bits 12-23 toward the target by factor.
    SetYawFromFloat(LerpAngle(factor, target, static_cast<float>((packedAngles >> 12) & 0xFFFu)));
}

void NztBaseObject::TurnAwayBy(const float p[3], float factor) {
    // Half a turn, 2048 units, added to the target, so the object turns its back to p.
    const float target = std::atan2(p[0] - Position[0], p[2] - Position[2]) * AnglesPerRadian + 2048.0f;
    SetYawFromFloat(LerpAngle(factor, target, static_cast<float>((packedAngles >> 12) & 0xFFFu)));
}

// ---------------------------------------------------------------------------------------------
// Animation slots

NztAnim* NztBaseObject::GetAnim(uint32_t slot) {
    // The slot comes from scripts and data: one the mesh does not have is no animation.
    if (mesh == nullptr || slot >= mesh->AnimSlots.size()) return nullptr;
    return mesh->AnimSlots[slot];
}

int32_t NztBaseObject::StartAnim(NztAnim* anim, int32_t speed, NztAnim* returnTo, int32_t startFrame) {
    // Without a mesh or bones nothing changes and 0 is returned.
    if (mesh == nullptr || MeshBoneCount(mesh) == 0) return 0;
    animating = 1;
    // A null animation stops animating and returns 0.
    if (anim == nullptr) {
        currentAnim = nullptr;
        animating = 0;
        return 0;
    }
    speedWord = speed;
    returnAnim = returnTo;
    // Starting the running animation again only updates speed and return animation; the frame is
    // not restarted.
    if (anim == currentAnim) return 1;
    currentAnim = anim;
    frameCount = static_cast<int32_t>(anim->FrameCount);
    // Limited to the bones both the mesh and the animation have.
    boneCount = static_cast<int32_t>(std::min(mesh->MaxBoneCount, anim->BoneCount));
    currentFrame = firstDueFrame = startFrame;
    frameTime = static_cast<float>(startFrame);
    previousFrame = -1;
    frameUnchanged = 0;
    if (poseState == 1 && frameCount < 2) poseState = 2;
    return 1;
}

void NztBaseObject::SetAnim(NztAnim* anim, int32_t speed, NztAnim* returnTo, int32_t startFrame) {
    // The result is dropped; BlendToAnim returns it.
    StartAnim(anim, speed, returnTo, startFrame);
}

int32_t NztBaseObject::BlendToAnim(NztAnim* anim, int32_t speed, NztAnim* returnTo, int32_t startFrame) {
    return StartAnim(anim, speed, returnTo, startFrame);
}

void NztBaseObject::SetAnimIndex(uint32_t slot, int32_t speed, uint32_t returnSlot, int32_t startFrame) {
    // Slots go through GetAnim, so a slot the mesh lacks becomes null: an out-of-range slot stops
    // the animation, an out-of-range return slot leaves no return animation.
    StartAnim(GetAnim(slot), speed, GetAnim(returnSlot), startFrame);
}

int32_t NztBaseObject::BlendToAnimIndex(uint32_t slot, int32_t speed, uint32_t returnSlot,
                                        int32_t startFrame) {
    return StartAnim(GetAnim(slot), speed, GetAnim(returnSlot), startFrame);
}

// ---------------------------------------------------------------------------------------------
// Mesh binding

void NztBaseObject::BindMeshData() {
    if (mesh == nullptr) return;
    // Reads back what the posing left in the shared mesh, after UpdateRigid.
    poseState = static_cast<int32_t>(mesh->RigidState);
    blendWords[0] = mesh->BlendWords[0];
    blendWords[1] = mesh->BlendWords[1];
    visible = static_cast<int32_t>(mesh->Visible);
    // The blended run is materials 0 to FirstLayer3Material - 1 of the level of detail in view.
    hasTransparent = mesh->FirstLayer3Material != 0 ? 1 : 0;
    vertexCount = static_cast<int32_t>(mesh->VertexCount);
}

void NztBaseObject::BindRenderData() {
    if (mesh == nullptr) return;
    NztMesh& m = *mesh;
    // Another level of detail loaded into the shared mesh since SetMesh raises its capacity; the
    // posing must never write past this object's buffers.
    if (vertices.size() < m.VertexCapacity) {
        FinishPose();  // into the arrays it is for, which the new ones then copy
        vertexCapacity = static_cast<int32_t>(m.VertexCapacity);
        vertices.resize(m.VertexCapacity);
        normals.resize(m.VertexCapacity);
        colours.resize(size_t{m.VertexCapacity} * 4);
    }
    // From here the mesh points at this object's fields, so posing writes into this instance;
    // UnbindMesh undoes it when the object goes away or changes mesh.
    m.Owner = this;
    m.Position = AsVec3(Position);
    m.PreviousPosition = AsVec3(PreviousPosition);
    m.FrameMotion = &motion[0];
    m.Motion = &motion[1];
    m.PreviousMotion = &motion[2];
    m.MotionAxisLocks = axisLocks;
    m.Matrix = rotation;
    m.InverseMatrix = secondRotation;
    m.PosedVertices = vertices.empty() ? nullptr : vertices.data();
    m.PosedNormals = normals.empty() ? nullptr : normals.data();
    m.PendingPose = &pendingPose;
    m.VertexColours = colours.empty() ? nullptr : colours.data();
    // What hangs on the object's points follows them: the posing walks this copy, by its count.
    m.ObjectAttachPoints = attachPoints.empty() ? nullptr : attachPoints.data();
    m.ObjectAttachCount = static_cast<uint32_t>(attachPoints.size());
    m.WavePhase = &packedWord;
    m.MeshAlpha = opacity;
    m.RigidState = static_cast<uint32_t>(poseState);
    m.BlendWords[0] = blendWords[0];
    m.BlendWords[1] = blendWords[1];
    m.Visible = static_cast<uint32_t>(visible);
    // A negative lod is given to the mesh as 0.
    m.SelectLod(static_cast<uint32_t>(std::max(lod, 0)));
    m.PreviousLod = static_cast<uint32_t>(std::max(previousLod, 0));
    if (currentAnim != nullptr) {
        BindAnimToMesh(currentAnim, &m);
        m.Frame = static_cast<uint32_t>(currentFrame);
        m.PreviousFrame = static_cast<uint32_t>(previousFrame);
        m.FrameTime = frameTime;
        m.AnimLayers = layers.empty() ? nullptr : layers.data();
        m.LayerBoneMask = boneMask.empty() ? nullptr : boneMask.data();
        // Worked out again against the mesh as bound now, as StartAnim did.
        boneCount = static_cast<int32_t>(std::min(m.MaxBoneCount, currentAnim->BoneCount));
    } else {
        BindAnimToMesh(nullptr, &m);
        m.CurrentAnim = nullptr;
        m.AnimLayers = nullptr;
        m.LayerBoneMask = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

void NztBaseObject::DrawFlatColor(float r, float g, float b) {
    // Draws with the object's current opacity as alpha.
    NztBaseObject::DrawFlatColorAlpha(r, g, b, opacity);
}

void NztBaseObject::DrawFlatColorAlpha(float r, float g, float b, float a) {
    // Nothing is drawn for an object out of view, not drawn, or without a mesh.
    if (visible == 0 || !Drawn() || mesh == nullptr) return;
    SetCullFaceCached(this);
    ObjectServices.drawMeshFlatColor(mesh, r, g, b, a);
}

void NztBaseObject::RotateLocalVectors() {
    // Both quads are four corners of three floats each; without either there is nothing to turn.
    if (!localGroundQuad || !worldGroundQuad) return;
    for (int c = 0; c < 4; ++c) {
        float* out = &worldGroundQuad[c * 3];
        RotateRows(rotation, &localGroundQuad[c * 3], out);
        for (int k = 0; k < 3; ++k) out[k] += Position[k];
        out[1] += 0.05f;  // just above the ground it lies on
    }
}

void NztBaseObject::DrawShadow() {
    if (!worldGroundQuad || mesh == nullptr) return;
    // One value for all four colour channels: opacity times the quad's strength.
    const float c = opacity * groundQuadStrength;
    SetBlendMode(3);
    SetTextureCached(static_cast<uint32_t>(mesh->MapTexture));
    BeginPrimitive(RenderState, 7);
    glColor4f(c, c, c, c);
    // The texture is laid once over the quad, corner by corner in the quad's order.
    static constexpr float TexCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(TexCoords[i][0], TexCoords[i][1]);
        glVertex3fv(&worldGroundQuad[i * 3]);
    }
    glEnd();
    // Marks that no primitive is open after glEnd.
    RenderState.primitiveKind = 0;
}

void NztBaseObject::ApplyWobble(float amount, int32_t absolute) {
    // The phase is only ever read masked; keeping it masked stops it from overflowing.
    wobblePhase = (wobblePhase + RoundToInt(FrameTiming.frameFactor * 32.0f)) & AngleUnitMask;
    // A sine between -1 and 1, halved: the amplitude stays within ±0.5.
    wobbleAmplitude = 0.5f * TableSin(wobblePhase);
    float* previous = wobbleOffsets[0];
    float* current = wobbleOffsets[1];
    // The last call's offsets are kept so a relative call adds only the change since then.
    std::copy(current, current + 3, previous);
    // The x and z parts are biased by 0.5 from WobbleVector; y is not.
    current[0] = (WobbleVector[0] + 0.5f) * wobbleAmplitude * amount;
    current[1] = WobbleVector[1] * wobbleAmplitude * amount;
    current[2] = (WobbleVector[2] + 0.5f) * wobbleAmplitude * amount;
    float applied[3];
    // Absolute adds the whole offset every call; relative adds the difference from the previous
    // offset.
    for (int k = 0; k < 3; ++k) applied[k] = absolute != 0 ? current[k] : current[k] - previous[k];
    if (applied[0] == 0.0f && applied[1] == 0.0f && applied[2] == 0.0f) return;
    if (mesh == nullptr || mesh->Vertices == nullptr) return;
    FinishPose();
    // Limited by the posed array, the object's count and the mesh's rest vertices, whichever is
    // smallest.
    const size_t count = std::min({vertices.size(), static_cast<size_t>(std::max(vertexCount, 0)),
                                   static_cast<size_t>(mesh->VertexCount)});
    for (size_t i = 0; i < count; ++i) {
        // The weight index is the rest height times HeightScale, rounded: y 2.4 with HeightScale
        // 10 gives 24. Vertices at height 0 or below never move; higher ones take the last table
        // entry.
        int32_t w = RoundToInt(mesh->Vertices[i].y * mesh->HeightScale);
        if (w <= 0) continue;
        w = std::min(w, WobbleWeightMax);
        const float weight = WobbleWeightTable[w];
        vertices[i].x += weight * applied[0];
        vertices[i].y += weight * applied[1];
        vertices[i].z += weight * applied[2];
    }
}
