#include "objects/attach.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/frameclock.h"
#include "core/nztmath.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/base3d.h"
#include "objects/collshape.h"
#include "objects/objecthooks.h"
#include "objects/posing.h"

namespace {

constexpr float Identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Kinds of what hangs on an attach point: 3 an effect, 4 and 5 an object.
constexpr uint32_t AttachedEffect = 3;
bool IsAttachedObject(uint32_t kind) {
    return kind == 4 || kind == 5;
}

float Dt50() {
    return FrameTiming.frameFactor;
}

NztBaseObject* OwnerObject(const NztMesh* mesh) {
    return static_cast<NztBaseObject*>(mesh->Owner);
}

bool LayerRunning(const NztMesh* mesh) {
    if (!mesh->AnimLayers) return false;
    for (int i = 0; i < AnimLayerCount; ++i)
        if (mesh->AnimLayers[i].Anim) return true;
    return false;
}

// The keys the bone chains are read from: frame 0 of the layer pose while a layer runs, else
// frame Frame of the bound animation; null with none.
const NztBoneKey* ChainKeys(const NztMesh* mesh, uint32_t* count) {
    const bool layered = LayerRunning(mesh) && mesh->LayerPose;
    NztAnim* anim = layered ? mesh->LayerPose : mesh->CurrentAnim;
    const NztAnimFrame* frame = AnimFrameAt(anim, layered ? 0 : mesh->Frame);
    *count = frame && frame->Keys ? anim->BoneCount : 0;
    return *count ? frame->Keys : nullptr;
}

// The rotation a chain of bones gives: the bones are applied from the last to the first, each
// turning what the later ones already turned, so the product runs from the first bone to the last.
Quat ChainProduct(const std::vector<uint32_t>& bones, const NztBoneKey* keys, uint32_t limit) {
    Quat q = QuatIdentity;
    for (size_t n = bones.size(); n-- > 0;) {
        const uint32_t b = bones[n];
        if (b < limit) q = QuatMultiply(keys[b].Rotation, q);
    }
    return q;
}

// The chain rotations last worked out, found by where their keys and bone list live: a crowd posed
// on the frames of a few animations turns the same chains on the same keys character after
// character. An entry is taken only when what the product reads is what it was made from, bit for
// bit (the bones of the list in order, the limit, and the rotation of every listed bone under the
// limit), so it gives the very matrix the product would; anything else makes the entry again.
// Main thread only, as posing.
struct ChainMemo {
    static constexpr uint32_t kMostBones = 16;  // longer lists are multiplied every time
    const NztBoneKey* keys = nullptr;
    uint32_t limit = 0;
    uint32_t count = 0;  // 0: empty
    uint32_t bones[kMostBones];
    Quat rotations[kMostBones];
    float rotation[9];
};
constexpr size_t kChainMemos = 128;
ChainMemo ChainMemos[kChainMemos];

ChainMemo& ChainMemoFor(const NztBoneKey* keys, const std::vector<uint32_t>& bones) {
    uint64_t h = (reinterpret_cast<uintptr_t>(keys) >> 4) ^ (reinterpret_cast<uintptr_t>(bones.data()) << 7);
    h *= 0x9E3779B97F4A7C15ull;
    return ChainMemos[h >> 57];  // the top 7 bits: 128 entries
}

bool SameRotation(const Quat& a, const Quat& b) {
    return std::memcmp(&a, &b, sizeof(Quat)) == 0;
}

bool ChainMemoHolds(const ChainMemo& memo, const std::vector<uint32_t>& bones, const NztBoneKey* keys,
                    uint32_t limit) {
    if (memo.keys != keys || memo.limit != limit || memo.count != bones.size()) return false;
    for (uint32_t n = 0; n < memo.count; ++n) {
        const uint32_t b = bones[n];
        if (b != memo.bones[n] || (b < limit && !SameRotation(keys[b].Rotation, memo.rotations[n]))) return false;
    }
    return true;
}

// QuatToRotation(ChainProduct(bones, keys, limit)), through the memo: the memo's matrix (good until
// the next chain is asked for), or scratch for a list too long to keep.
const float* ChainRotation(const std::vector<uint32_t>& bones, const NztBoneKey* keys, uint32_t limit,
                           float scratch[9]) {
    if (bones.size() > ChainMemo::kMostBones) {
        QuatToRotation(ChainProduct(bones, keys, limit), scratch);
        return scratch;
    }
    ChainMemo& memo = ChainMemoFor(keys, bones);
    if (!ChainMemoHolds(memo, bones, keys, limit)) {
        memo.keys = keys;
        memo.limit = limit;
        memo.count = static_cast<uint32_t>(bones.size());
        for (uint32_t n = 0; n < memo.count; ++n) {
            const uint32_t b = bones[n];
            memo.bones[n] = b;
            memo.rotations[n] = b < limit ? keys[b].Rotation : QuatIdentity;
        }
        QuatToRotation(ChainProduct(bones, keys, limit), memo.rotation);
    }
    return memo.rotation;
}

void PlaceAt(NztBase3D* target, const Vec3& p) {
    target->Position[0] = p.x;
    target->Position[1] = p.y;
    target->Position[2] = p.z;
}

// The owner's ground words, with stand-ins for the ones it has not bound.
class GroundWords {
public:
    explicit GroundWords(NztMesh* mesh)
        : g(mesh->Ground),
          floor(g.FloorHeight ? *g.FloorHeight : floor_),
          surface(g.SurfaceHeight ? *g.SurfaceHeight : surface_),
          verticalSpeed(g.VerticalSpeed ? *g.VerticalSpeed : verticalSpeed_),
          onSurface(g.OnSurface ? *g.OnSurface : onSurface_),
          airborne(g.Airborne ? *g.Airborne : airborne_),
          pitch(g.Pitch ? *g.Pitch : pitch_),
          roll(g.Roll ? *g.Roll : roll_),
          previousPitch(g.PreviousPitch ? *g.PreviousPitch : previousPitch_),
          previousRoll(g.PreviousRoll ? *g.PreviousRoll : previousRoll_),
          probe(g.Probe ? *g.Probe : probe_) {}
    GroundWords(const GroundWords&) = delete;
    GroundWords& operator=(const GroundWords&) = delete;

    static bool Set(const uint32_t* word) { return word && *word; }
    void SaveTilt() {
        previousPitch = pitch;
        previousRoll = roll;
    }
    bool OffsetSurface() const { return onSurface && g.SurfaceOffsetOn; }
    bool WadingState() const { return g.MovementState >= 2 && g.MovementState <= 4; }

private:
    float floor_ = 0.0f, surface_ = 0.0f, verticalSpeed_ = 0.0f;
    uint32_t onSurface_ = 0, airborne_ = 0;
    int32_t pitch_ = 0, roll_ = 0, previousPitch_ = 0, previousRoll_ = 0;
    StandingProbe probe_;

public:
    const NztMeshGround& g;
    float& floor;
    float& surface;
    float& verticalSpeed;
    uint32_t& onSurface;
    uint32_t& airborne;
    int32_t& pitch;
    int32_t& roll;
    int32_t& previousPitch;
    int32_t& previousRoll;
    StandingProbe& probe;
};

uint32_t Probe(NztMesh* mesh, GroundWords& w, const Vec3& at) {
    return PoseWorld.findStandingSurface(at, w.g.StepHeight, w.surface, &w.floor, &w.surface, &w.probe,
                                         OwnerObject(mesh));
}
uint32_t Probe(NztMesh* mesh, GroundWords& w) {
    return Probe(mesh, w, *mesh->Position);
}

void RefreshSurfaceTilt(NztMesh* mesh, GroundWords& w) {
    w.SaveTilt();
    PoseWorld.computeSurfaceTilt(OwnerObject(mesh), &w.pitch, &w.roll);
}

// The height of the lower foot over the ground below it, from the posed (model-space) anchors of
// attach points 4 and 8; the floor height when the feet are not posed.
float FootGround(NztMesh* mesh, float floor) {
    if (!mesh->Visible || AttachPointAnchor(4, mesh) < 0 || AttachPointAnchor(8, mesh) < 0) return floor;
    float lowest = 0.0f;
    for (int32_t point : {4, 8}) {
        Vec3 p;
        AttachPointPosition(point, &p, mesh);
        p = TurnPoint(mesh->Matrix, p) + *mesh->Position;
        const float h = std::max(PoseWorld.nearestSurface(p, 10.0f, floor), floor);
        lowest = point == 4 ? h : std::min(lowest, h);
    }
    return lowest;
}

// Row math: m[r][c]. Stored with column c at out[3c..3c+2] (see posing.h).
using Rows = float[3][3];

void StoreRows(const Rows m, float out[9]) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) out[3 * c + r] = m[r][c];
}

void MulRows(const Rows a, const Rows b, Rows out) {
    Rows r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    std::copy(&r[0][0], &r[0][0] + 9, &out[0][0]);
}

void RowsX(int32_t t, Rows m) {
    const float c = TableCos(t), s = TableSin(t);
    const Rows r = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
    std::copy(&r[0][0], &r[0][0] + 9, &m[0][0]);
}
void RowsY(int32_t t, Rows m) {
    const float c = TableCos(t), s = TableSin(t);
    const Rows r = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
    std::copy(&r[0][0], &r[0][0] + 9, &m[0][0]);
}
void RowsZ(int32_t t, Rows m) {
    const float c = TableCos(t), s = TableSin(t);
    const Rows r = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    std::copy(&r[0][0], &r[0][0] + 9, &m[0][0]);
}

void Settle(NztMesh* mesh, bool onSurface, float startHeight, const Vec3* stoodOn);

void Product3(void (*first)(int32_t, Rows), int32_t t1, void (*second)(int32_t, Rows), int32_t t2,
              void (*third)(int32_t, Rows), int32_t t3, float out[9]) {
    Rows a, b, c;
    first(t1, a);
    second(t2, b);
    third(t3, c);
    MulRows(a, b, a);
    MulRows(a, c, a);
    StoreRows(a, out);
}

}  // namespace

int32_t AttachPointAnchor(int32_t i, const NztMesh* mesh) {
    if (!mesh || i < 0 || static_cast<uint32_t>(i) >= mesh->AttachCount || !mesh->AttachPoints) return -1;
    return static_cast<int32_t>(mesh->AttachPoints[i].Anchor);
}

void AttachPointPosition(int32_t i, Vec3* out, const NztMesh* mesh) {
    const int32_t anchor = AttachPointAnchor(i, mesh);
    if (mesh->Visible && anchor >= 0 && mesh->PosedVertices)
        *out = MeshPosedVertex(mesh, static_cast<uint32_t>(anchor));
    else
        *out = *mesh->Position;
}

namespace {

// The chain rotation of point i (AttachPointChainRotation): the memo's matrix or scratch, or null
// when the point has none. With Memo false the product is multiplied out into scratch.
template <bool Memo>
const float* ChainRotationOfPoint(int32_t i, const NztMesh* mesh, float scratch[9]) {
    if (AttachPointAnchor(i, mesh) < 0 || !mesh->AttachBoneLists || !mesh->SkinActive) return nullptr;
    const std::vector<uint32_t>& bones = mesh->AttachBoneLists[i];
    uint32_t keyCount = 0;
    const NztBoneKey* keys = ChainKeys(mesh, &keyCount);
    if (bones.empty() || !keys) return nullptr;
    const uint32_t limit = std::min(mesh->BoneCount, keyCount);
    if constexpr (Memo) return ChainRotation(bones, keys, limit, scratch);
    QuatToRotation(ChainProduct(bones, keys, limit), scratch);
    return scratch;
}

template <bool Memo>
int CopyChainRotation(int32_t i, float out[9], const NztMesh* mesh) {
    float scratch[9];
    const float* chain = ChainRotationOfPoint<Memo>(i, mesh, scratch);
    const float* from = chain ? chain : Identity3;
    std::copy(from, from + 9, out);
    return chain ? 1 : 0;
}

}  // namespace

int AttachPointChainRotation(int32_t i, float out[9], const NztMesh* mesh) {
    return CopyChainRotation<true>(i, out, mesh);
}

int AttachPointChainRotationPlain(int32_t i, float out[9], const NztMesh* mesh) {
    return CopyChainRotation<false>(i, out, mesh);
}

void UpdateAttachment(int32_t i, NztMesh* mesh, const float given[9]) {
    if (!mesh || i < 0 || static_cast<uint32_t>(i) >= mesh->ObjectAttachCount || !mesh->ObjectAttachPoints)
        return;
    NztAttachPoint& point = mesh->ObjectAttachPoints[i];
    AttachPointPosition(i, &point.Position, mesh);
    if (!point.Target) return;
    float* rotation = nullptr;
    if (point.Kind == AttachedEffect) {
        rotation = ObjectServices.placeAttachedEffect(point.Target, point.Position);
    } else if (IsAttachedObject(point.Kind)) {
        NztBaseObject* object = static_cast<NztBaseObject*>(point.Target);
        PlaceAt(object, point.Position);
        rotation = object->rotation;
    }
    if (rotation) MultiplyMatrix3(given, rotation, rotation);
}

void UpdateMeshAttachments(NztMesh* mesh) {
    if (!mesh || !mesh->AttachCount || !mesh->Visible || !mesh->ObjectAttachPoints) return;
    for (uint32_t n = mesh->ObjectAttachCount; n-- > 0;) {
        NztAttachPoint& point = mesh->ObjectAttachPoints[n];
        const bool effect = point.Kind == AttachedEffect;
        if (!point.Target || !(effect || IsAttachedObject(point.Kind)))
            continue;
        const int32_t i = static_cast<int32_t>(n);
        AttachPointPosition(i, &point.Position, mesh);
        // What hangs on the point takes the matrix turned by the point's chain (when it has one),
        // written straight into its rotation.
        float* rotation = nullptr;
        if (effect) {
            rotation = ObjectServices.placeAttachedEffect(point.Target, point.Position);
        } else {
            NztBaseObject* object = static_cast<NztBaseObject*>(point.Target);
            PlaceAt(object, point.Position);
            if (object->boneOrientation) rotation = object->rotation;
        }
        if (rotation) {
            float scratch[9];
            const float* chain = mesh->CurrentAnim ? ChainRotationOfPoint<true>(i, mesh, scratch) : nullptr;
            if (chain)
                MultiplyMatrix3(mesh->Matrix, chain, rotation);
            else if (rotation != mesh->Matrix)
                std::copy(mesh->Matrix, mesh->Matrix + 9, rotation);
        }
        if (effect && mesh->Ground.SurfaceHeight)
            ObjectServices.keepAttachedEffectAtSurface(point.Target, *mesh->Ground.SurfaceHeight);
    }
}

void ApplyBoneRotation(uint32_t bone, NztMesh* mesh) {
    if (!mesh || !mesh->Bones || bone >= mesh->MaxBoneCount || !mesh->PosedVertices) return;
    FinishMeshPose(mesh);
    if (!mesh->BoneRotation) mesh->BoneRotation = &mesh->OwnBoneRotation;
    const NztMeshBone& b = mesh->Bones[bone];
    const Vec3 pivot = mesh->BonePivot;
    for (uint32_t j = 0; j < b.VertexCount && j < b.Vertices.size(); ++j) {
        const float w = b.Weights[j];
        Vec3& p = mesh->PosedVertices[b.Vertices[j]];
        if (w == 0.0f) continue;
        if (w == 1.0f)
            p = TurnPoint(mesh->BoneMatrix, p - pivot) + pivot;
        else
            RotateMeshPointBlend(mesh, &p, w);
    }
}

void RotateBoneByAngle(int32_t angle, uint32_t bone, NztMesh* mesh) {
    if (!mesh) return;
    const int32_t half = (angle >> 1) & 2047;
    const float c = TableCos(half), s = TableSin(half);
    const Vec3 axis = mesh->BendAxis;
    mesh->OwnBoneRotation = {c, axis.x * s, axis.y * s, axis.z * s};
    mesh->BoneRotation = &mesh->OwnBoneRotation;
    QuatToMeshMatrix(mesh);
    ApplyBoneRotation(bone, mesh);
}

void RotateBone1(NztMesh* mesh, const float given[9]) {
    if (!mesh || !mesh->Bones || mesh->MaxBoneCount < 2 || !mesh->PosedVertices) return;
    FinishMeshPose(mesh);
    mesh->BonePivot = mesh->PosedVertices[mesh->Bones[1].Pivot];
    SetBoneMatrix(mesh, given);
    ApplyBoneRotation(1, mesh);
}

void OffsetBoneVertices(uint32_t bone, NztMesh* mesh, const Vec3& d) {
    if (!mesh || !mesh->Bones || bone >= mesh->MaxBoneCount || !mesh->PosedVertices) return;
    FinishMeshPose(mesh);
    const NztMeshBone& b = mesh->Bones[bone];
    for (uint32_t j = 0; j < b.VertexCount && j < b.Vertices.size(); ++j) {
        Vec3& p = mesh->PosedVertices[b.Vertices[j]];
        p = p + d * b.Weights[j];
    }
}

void AlignBonesToObject(NztMesh* mesh, const float otherRotation[9]) {
    if (!mesh || !mesh->Visible || !mesh->Bones || !mesh->PosedVertices) return;
    FinishMeshPose(mesh);
    float qm[4] = {1, 0, 0, 0}, qo[4] = {1, 0, 0, 0};
    MatrixToQuat(mesh->Matrix, qm);
    MatrixToQuat(otherRotation, qo);
    // The turn from the mesh's orientation to the other's, and the halves of it and its opposite.
    Quat r{qo[0], qo[1], qo[2], qo[3]};
    QuatMultiplyInPlace(&r, QuatConjugate(Quat{qm[0], qm[1], qm[2], qm[3]}));
    const Quat half = QuatSlerp(QuatIdentity, r, 0.5f);
    const Quat halfBack = QuatSlerp(QuatIdentity, QuatConjugate(r), 0.5f);
    const Quat back = QuatConjugate(r);
    // Bones and attach points of the character skeleton: neck and head, then the carrying arm.
    struct Row {
        const Quat* rotation;
        uint32_t bone;
        int32_t points[13];  // -1 ends the list
    };
    const Row rows[] = {
        {&half, 10, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
        {&half, 16, {16, -1}},
        {&halfBack, 13, {13, 22, -1}},
        {&halfBack, 14, {14, 15, 16, -1}},
        {&halfBack, 15, {15, 16, -1}},
        {&halfBack, 19, {19, 20, -1}},
        {&back, 20, {20, -1}},
    };
    for (const Row& row : rows) {
        // A skeleton without the bone (not a character's) is left alone.
        if (row.bone >= mesh->MaxBoneCount) continue;
        mesh->OwnBoneRotation = *row.rotation;
        mesh->BoneRotation = &mesh->OwnBoneRotation;
        QuatToMeshMatrix(mesh);
        mesh->BonePivot = mesh->PosedVertices[mesh->Bones[row.bone].Pivot];
        ApplyBoneRotation(row.bone, mesh);
        for (int32_t point : row.points) {
            if (point < 0) break;
            UpdateAttachment(point, mesh, mesh->BoneMatrix);
        }
    }
}

void SecondaryBoneMotion(uint32_t bone, uint32_t restVertex, const Quat* chain, NztMesh* mesh, Vec3* v,
                         uint32_t j) {
    if (!mesh || !mesh->Bones || bone >= mesh->MaxBoneCount || !v) return;
    FinishMeshPose(mesh);
    NztMeshBone& b = mesh->Bones[bone];
    if (j >= b.Cache.size() || restVertex >= mesh->VertexCount) return;
    if (restVertex == b.Pivot) return;
    NztBoneCacheEntry& cache = b.Cache[j];
    const Vec3 p0 = mesh->Vertices[b.Pivot];
    const Vec3 p = mesh->PosedVertices[b.Pivot];
    const Vec3 rel = mesh->Vertices[restVertex] - p0;
    const float d = std::sqrt(Dot(rel, rel));
    const float s = 1.0f + d * b.ExtraStiffness;
    float f = s == 0.0f ? 1.0f : 1.0f / s;
    if (!(f < 1.0f)) f = 1.0f;
    if (chain) {
        cache.Rotation = QuatSlerp(cache.Rotation, *chain, (1.0f - b.ExtraFollow) * f);
        float r[9];
        QuatToRotation(cache.Rotation, r);
        *v = TurnPoint(r, *v - p0) + p0;
        if (mesh->PosedNormals)
            mesh->PosedNormals[restVertex] = TurnPoint(mesh->BoneMatrix, mesh->PosedNormals[restVertex]);
    }
    cache.Lag = cache.Lag + p - *mesh->Motion * (1.0f - f);
    Vec3 a = cache.Lag * f;
    // Each axis trails at most limit behind the pivot; a stiffness of 0 leaves it free.
    if (b.ExtraStiffness != 0.0f) {
        const float limits[3] = {b.ExtraLimits.x, b.ExtraLimits.y, b.ExtraLimits.z};
        const float pk[3] = {p.x, p.y, p.z};
        float* ak[3] = {&a.x, &a.y, &a.z};
        float* lk[3] = {&cache.Lag.x, &cache.Lag.y, &cache.Lag.z};
        for (int k = 0; k < 3; ++k) {
            const float limit = limits[k] * s / b.ExtraStiffness;
            if (*ak[k] < pk[k] - limit) {
                *ak[k] = pk[k] - limit;
                *lk[k] = *ak[k] * s;
            } else if (*ak[k] > pk[k] + limit) {
                *ak[k] = pk[k] + limit;
                *lk[k] = *ak[k] * s;
            }
        }
    }
    *v = *v + (a - p0);
    cache.Lag = cache.Lag - a;
}

void ApplySecondaryMotion(NztMesh* mesh, const NztBoneKey* keys, uint32_t keyCount) {
    if (!mesh || !mesh->Bones || !mesh->PosedVertices) return;
    FinishMeshPose(mesh);
    const uint32_t limit = std::min({mesh->BoneCount, mesh->MaxBoneCount, keyCount});
    for (uint32_t b = 0; b < mesh->MaxBoneCount; ++b) {
        NztMeshBone& bone = mesh->Bones[b];
        if (!bone.HasExtra) continue;
        Quat chain = QuatIdentity;
        const Quat* chainPtr = nullptr;
        if (keys) {
            // The bones whose lists hold this bone's pivot carry it (product as in ChainProduct).
            for (uint32_t c = limit; c-- > 0;) {
                const std::vector<uint32_t>& list = mesh->Bones[c].Vertices;
                if (std::find(list.begin(), list.end(), bone.Pivot) != list.end())
                    chain = QuatMultiply(keys[c].Rotation, chain);
            }
            chainPtr = &chain;
            mesh->OwnBoneRotation = b < limit ? keys[b].Rotation : QuatIdentity;
            mesh->BoneRotation = &mesh->OwnBoneRotation;
            QuatToMeshMatrix(mesh);
        }
        for (uint32_t j = 0; j < bone.VertexCount && j < bone.Vertices.size(); ++j) {
            const uint32_t i = bone.Vertices[j];
            SecondaryBoneMotion(b, i, chainPtr, mesh, &mesh->PosedVertices[i], j);
        }
    }
}

void FollowGround(NztMesh* mesh) {
    if (!mesh) return;
    GroundWords w(mesh);
    w.onSurface = Probe(mesh, w);
    if (!w.onSurface) return;
    w.SaveTilt();
    PoseWorld.computeGroundTilt(OwnerObject(mesh), &w.pitch, &w.roll);
    const int32_t heading = w.g.PackedAngles ? static_cast<int32_t>((*w.g.PackedAngles >> 12) & 0xFFF) : 0;
    MatrixFromAnglesYZX(mesh->Matrix, heading, w.roll, -w.pitch);
    mesh->Position->y = w.surface;
}

void UpdateEntityGround(NztMesh* mesh, float startHeight) {
    if (!mesh) return;
    GroundWords w(mesh);
    const NztMeshGround& g = w.g;
    const float k = Dt50();
    float& y = mesh->Position->y;
    // The floor is the highest surface less than a step above the point the probe starts from. A
    // frame that took the feet down by more than a step (a landing's dip at a slow frame rate)
    // would start it below the floor they stood on, which it would then not see: the character
    // would settle onto the ground under it, inside whatever it stood on. Looked for from where
    // the feet began the frame, that floor is still the one they come back up to.
    Vec3 from = *mesh->Position;
    if (std::isfinite(startHeight) && startHeight > from.y) from.y = startHeight;
    // Whether the feet began the frame on the floor the last probe found under them (within a
    // step of it), and how that floor slopes, before this probe replaces it.
    const bool stood = std::isfinite(startHeight) && startHeight - w.floor <= g.StepHeight;
    const Vec3 stoodOn{w.probe.normal[0], w.probe.normal[1], w.probe.normal[2]};
    w.onSurface = Probe(mesh, w, from);
    if (GroundWords::Set(g.Sliding)) {
        RefreshSurfaceTilt(mesh, w);
        SettleOnSurface(mesh);
        return;
    }
    if (w.airborne && (GroundWords::Set(g.HangGliding) || GroundWords::Set(g.Parachute) ||
                       GroundWords::Set(g.ThirdGlide))) {
        y = std::max(y - w.verticalSpeed * k * 0.5f, w.floor);
        return;
    }
    if (g.Flying && w.airborne) {
        if (g.AirborneTilt != 0.0f) RefreshSurfaceTilt(mesh, w);
        y = std::max(y - w.verticalSpeed * k * 0.5f, w.floor);
        return;
    }
    // Water the body can swim in: the surface offset on and the water deeper than the offset. A
    // body that is in it lower than the swimming band (a character set down there) is left to the
    // swim hold, which keeps its height; settled, it would sink toward the floor for as long as the
    // settling lasts, which is one frame, so the further the slower the frame rate.
    const bool swimmable = w.OffsetSurface() && g.SurfaceOffset <= w.surface - w.floor;
    const bool belowBand = y <= w.surface - g.StepHeight - 2.0f * g.SurfaceOffset;
    if (g.SettleMode && !(swimmable && belowBand && !w.airborne)) {
        w.SaveTilt();
        if (w.airborne) {
            w.pitch = w.roll = 0;
        } else if (w.OffsetSurface() && w.WadingState()) {
            PoseWorld.computeGroundTilt(OwnerObject(mesh), &w.pitch, &w.roll);
        } else {
            PoseWorld.computeSurfaceTilt(OwnerObject(mesh), &w.pitch, &w.roll);
        }
        Settle(mesh, false, stood ? startHeight : std::nanf(""), &stoodOn);
        return;
    }
    if (w.airborne || GroundWords::Set(g.HeightHold) || y - w.surface > g.StepHeight) {
        if (g.AirborneTilt != 0.0f) RefreshSurfaceTilt(mesh, w);
        return;
    }
    if (w.OffsetSurface()) {
        if (swimmable) {
            // Swimming: held at the offset below the surface.
            const float top = w.surface - g.SurfaceOffset;
            if (w.verticalSpeed != 0.0f) {
                y = std::min(y - w.verticalSpeed * k * 0.5f, top);
            } else if (!belowBand) {
                // Within the band it is eased to its height, half of what is left each step of
                // 1/50 s: over k steps 1 - 1/2^k of it. Half times k would overshoot from 25 frames
                // a second down and, from below 12.5, swing wider each frame until it fell out of
                // the band, under the surface for good. Lower, a diver keeps its height.
                y = y + (top - y) * (k == 1.0f ? 0.5f : 1.0f - std::pow(0.5f, k));
            }
            return;
        }
        // Too shallow to swim in: walk on the floor.
        w.onSurface = 0;
    }
    RefreshSurfaceTilt(mesh, w);
    const float ground = g.FootPlacement && mesh->CurrentLod <= 1 ? FootGround(mesh, w.floor) : w.floor;
    if (y > ground)
        y = y - k * 5.0f;
    else
        y = ground;
    y = std::max(y, ground);
}

namespace {

// A height y over the target, reached by a rise over the given steps of 1/50 s, eased down onto
// the target: each step takes three quarters of the height above it away, after that step's share
// of the rise; over k steps, a quarter to the k of what stood above it before the rise, and of each
// share of the rise a quarter to the power of the steps left (the same course at any frame rate).
float EaseDown(float y, float target, float rise, float steps) {
    const float keep = std::pow(0.25f, steps);
    return target + (y - rise - target) * keep + (steps > 0.0f ? rise / steps * (1.0f - keep) / 3.0f : rise);
}

// The body of SettleOnSurface (factor 1.5) and SettleOnGround (0.5). startHeight is where the
// feet stood on their floor before this frame's posing moved them (not a number: unknown, or they
// did not stand on it); stoodOn the normal of the floor the last probe found under them (null, or
// not facing up: unknown).
void Settle(NztMesh* mesh, bool onSurface, float startHeight, const Vec3* stoodOn) {
    GroundWords w(mesh);
    const NztMeshGround& g = w.g;
    const float k = Dt50();
    const float factor = onSurface ? 1.5f : 0.5f;
    float& y = mesh->Position->y;
    float target;
    if (onSurface) {
        target = w.OffsetSurface() ? w.surface - g.SurfaceOffset : w.surface;
    } else {
        target = w.OffsetSurface() && w.WadingState() ? w.surface : w.floor;
        // Over water it can swim in, a body above its swimming height comes down onto the water,
        // not through it onto the floor beneath (or, with no floor, toward the lowest height).
        const float swim = w.surface - g.SurfaceOffset;
        if (w.OffsetSurface() && g.SurfaceOffset <= w.surface - w.floor && y > swim) target = std::max(target, swim);
    }
    if (!w.airborne) {
        // The ground's pitch falling ahead of the move by more than 32 angle units (128 on a
        // slide) a 1/50 s: over a frame of k such steps, k times that.
        const int32_t drop = w.previousPitch - w.pitch;
        const float forward = mesh->FrameMotion->z;
        const float most = (onSurface ? 128.0f : 32.0f) * k;
        const bool takeOff = onSurface ? static_cast<float>(drop) > most
                                       : (static_cast<float>(drop) > most && forward >= 0.0f) ||
                                             (static_cast<float>(-drop) > most && forward < 0.0f);
        if (takeOff) {
            // The walker leaves the ground with its motion's speed, but no faster upward than the
            // floor it stood on rises along the move: the feet climbing a stair's riser lift the
            // body a step, they do not throw it up (on level treads it leaves with none), while a
            // ramp or a hill carries it up with its slope.
            float rise = mesh->Motion->y;
            if (stoodOn && stoodOn->y > 0.0f && rise > 0.0f) {
                const Vec3& m = *mesh->Motion;
                const float along = -(stoodOn->x * m.x + stoodOn->z * m.z) / stoodOn->y;
                if (std::isfinite(along)) rise = std::fmin(rise, std::fmax(along, 0.0f));
            }
            w.verticalSpeed = k != 0.0f ? -rise * (1.0f / k) : 0.0f;
            // Off the ground when one step of 1/50 s at that speed, gravity taken, leaves the
            // body above the target: the fall's course from there is the same at any frame rate.
            w.airborne = y - (g.Gravity * factor + w.verticalSpeed) > target ? 1 : 0;
        }
        // Feet that began the frame on their floor, more than a step above the floor now under
        // them, and are still there, have stepped off an edge: the height is held, as for anything
        // more than a step above its surface, and the character's fall test starts its fall from
        // here. Eased three quarters of the way down, it would be drawn far below the edge for a
        // frame, and its fall would start there, its drop measured from there. (Feet that were
        // not on a floor, a character set down in the air, settle as before.)
        if (!w.airborne && startHeight - target > g.StepHeight && y - target > g.StepHeight) return;
    }
    if (y > target || w.airborne) {
        if (w.airborne) {
            // The speed grows by the gravity share every 1/50 s and the height falls by a fifth of
            // the speed reached at the start of each 1/50 s: over a frame of k such steps, by the
            // speed at its start plus half the growth of its k - 1 later steps (the sum exactly,
            // so that a fall takes the same course at any frame rate).
            const float growth = g.Gravity * factor;
            y = y - (w.verticalSpeed + 0.5f * growth * (k - 1.0f)) * k * 0.2f;
            w.verticalSpeed = w.verticalSpeed + g.Gravity * k * factor;
        } else if (k == 1.0f) {
            y = y + (target - y) * k * 0.75f;
            w.verticalSpeed = 0.0f;
        } else if (g.TakeOffSteps > 0.0f) {
            // A jump's take-off begun this frame that its move carries off the ground only from
            // the next: the frame's steps up to the take-off's first ease onto the ground as any,
            // with their shares of the frame's rise; the steps after it rise with theirs and fall
            // as a body in the air from no vertical speed, as the move's first frames would at
            // one step a frame. (Held on the ground all through, a frame of several steps would
            // ease away all but two thirds of a step's rise.)
            const float air = std::min(g.TakeOffSteps, k);
            const float share = mesh->Motion->y / k;
            const float growth = g.Gravity * factor;
            y = EaseDown(y - share * air, target, share * (k - air), k - air) + share * air -
                0.5f * growth * (air - 1.0f) * air * 0.2f;
            w.verticalSpeed = growth * air;
            w.airborne = y > target ? 1 : 0;
        } else {
            y = EaseDown(y, target, mesh->Motion->y, k);
            w.verticalSpeed = 0.0f;
        }
    }
    if (target >= y) {
        y = target;
        w.verticalSpeed = 0.0f;
        w.airborne = 0;
    }
}

}  // namespace

void SettleOnSurface(NztMesh* mesh) {
    if (mesh) Settle(mesh, true, std::nanf(""), nullptr);
}

void SettleOnGround(NztMesh* mesh, float startHeight) {
    if (mesh) Settle(mesh, false, startHeight, nullptr);
}

void QuatMultiplyInPlace(Quat* a, const Quat& b) {
    *a = QuatMultiply(*a, b);
}

void MatrixFromAnglesYZX(float out[9], int32_t a1, int32_t a2, int32_t a3) {
    Product3(RowsY, a1, RowsZ, a2, RowsX, a3, out);
}

void MatrixFromAngles(float out[9], int32_t a1, int32_t a2, int32_t a3) {
    Product3(RowsX, a3, RowsY, a1, RowsZ, a2, out);
}

void MatrixFromPackedAngles(float out[9], const uint32_t words[2]) {
    const int32_t a = static_cast<int32_t>((words[0] >> 12) & 0xFFF);
    const int32_t b = static_cast<int32_t>(words[0] & 0xFFF);
    const int32_t c = static_cast<int32_t>(words[1] & 0xFFF);
    // Stored as the transpose (see StoreRows), this is the row-major product of the object's own
    // turns roll(C) x pitch(B) x yaw(A): with no roll it is SetYawPitch's rotation.
    Product3(RowsY, a, RowsX, b, RowsZ, c, out);
}

void SetBoneMatrix(NztMesh* mesh, const float given[9]) {
    if (!mesh) return;
    std::copy(given, given + 9, mesh->BoneMatrix);
    float q[4] = {1, 0, 0, 0};
    MatrixToQuat(given, q);
    mesh->OwnBoneRotation = {q[0], q[1], q[2], q[3]};
    mesh->BoneRotation = &mesh->OwnBoneRotation;
}
