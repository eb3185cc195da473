/*
 * Reads skeletal animation files into frames of bone keys, fills in the frames between stored
 * keys, and mixes animations and layers into a pose. Load opens the stream. Parse checks the
 * header and decodes the stored frames into a fresh NztAnim, moves the result in, then calls
 * BuildDerived, which interpolates root and per-bone channels between keyed frames and derives the
 * per-frame deltas and root speed. Each frame's Keys points into the shared KeyStore, one row of
 * BoneCount keys per frame, so the vectors may only be moved or swapped, never reallocated under
 * the frames. BlendAnims, CopyAnimFrame, BlendBoneKeys and SampleFrameMotion write into an output
 * animation, and MixAnimLayers chains a mesh's layers onto its LayerPose with them before
 * AdvanceAnimLayers steps the running layers.
 */
#include "model/anim.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/binio.h"
#include "core/nztmath.h"
#include "core/pack.h"
#include "core/paths.h"
#include "model/mesh.h"

namespace {

// Bytes of one bone key in a file: three flags, a quaternion, a translation and a scale.
constexpr uint64_t BoneKeyBytes = 52;

// Only reports; each caller then closes the stream and returns 0 itself.
void Refuse(const char* file, const char* fault) {
    std::fprintf(stderr, "anim: %s: %s; file refused\n", file, fault);
}

// One 52-byte key: three flag words, then ten floats (rotation w x y z, translation, scale).
void DecodeBoneKey(const uint8_t* p, NztBoneKey& key) {
    // Assembles each word from its bytes, low byte first, so the result does not depend on the
    // host's byte order; bit_cast then reinterprets the bits of the float words.
    uint32_t w[13];
    for (int i = 0; i < 13; ++i, p += 4)
        w[i] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    auto f = [&w](int i) { return std::bit_cast<float>(w[i]); };
    key.HasRotation = w[0];
    key.HasTranslation = w[1];
    key.HasScale = w[2];
    key.Rotation = {f(3), f(4), f(5), f(6)};
    key.Translation = {f(7), f(8), f(9)};
    key.Scale = {f(10), f(11), f(12)};
}

// t = 0 gives a and t = 1 gives b; nothing clamps t.
Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

// Calls fill(a, b) for every span between consecutive frames that `keyed` accepts, the first
// span starting at frame 0 whatever frame 0 holds.
template <typename Keyed, typename Fill>
void ForEachSpan(uint32_t frames, Keyed keyed, Fill fill) {
    // With 6 frames keyed at 2 and 4, this calls fill(0, 2) and fill(2, 4); frame 5, past the last
    // key, is left as it is.
    uint32_t a = 0;
    for (uint32_t k = 1; k < frames; ++k) {
        if (keyed(k)) {
            fill(a, k);
            a = k;
        }
    }
}

// Fraction of the way from frame a to frame b; a = 2, j = 3, b = 6 gives 0.25. Requires b > a,
// which ForEachSpan guarantees.
float SpanT(uint32_t a, uint32_t j, uint32_t b) {
    return static_cast<float>(j - a) / static_cast<float>(b - a);
}

// Frames past the end read the last frame; FrameCount must be nonzero, which every caller checks
// first.
uint32_t ClampFrame(uint32_t frame, const NztAnim* anim) {
    return frame < anim->FrameCount ? frame : anim->FrameCount - 1;
}

// The result carries the flags of both keys. At w = 0.5 with base scale (1,1,1) and layer scale
// (1,1,1), the additive branch gives (1.5,1.5,1.5) and the override branch (1,1,1); the additive
// rotation applies a w fraction of the layer's rotation on top of the base's.
NztBoneKey MixKey(const NztBoneKey& base, const NztBoneKey& layer, float w, bool additive) {
    NztBoneKey out = base;
    out.HasRotation |= layer.HasRotation;
    out.HasTranslation |= layer.HasTranslation;
    out.HasScale |= layer.HasScale;
    if (additive) {
        out.Rotation = QuatMultiply(QuatSlerp(QuatIdentity, layer.Rotation, w), base.Rotation);
        out.Translation = base.Translation + layer.Translation * w;
        out.Scale = base.Scale + layer.Scale * w;
    } else {
        out.Rotation = QuatSlerp(base.Rotation, layer.Rotation, w);
        out.Translation = Lerp(base.Translation, layer.Translation, w);
        out.Scale = Lerp(base.Scale, layer.Scale, w);
    }
    return out;
}

}  // namespace

// Components come in the order w, x, y, z, as in the file.
Quat ReadQuat(BinReader& r) {
    Quat q;
    q.w = r.F32();
    q.x = r.F32();
    q.y = r.F32();
    q.z = r.F32();
    return q;
}

// A file stream read piece by piece is returned as is unless whole is set; a memory stream is
// wrapped from the current position without copying; otherwise the rest of the file is copied into
// holder, which must outlive the reader. The reader's length is what Read returned, so a short
// read gives a shorter reader.
BinReader ModelFileReader(NztFile& stream, std::unique_ptr<uint8_t[]>& holder, bool whole) {
    if (!stream.memoryStream && !whole) return BinReader(stream);
    const uint32_t at = stream.Tell();
    const uint32_t length = stream.Length();
    const uint32_t rest = at < length ? length - at : 0;
    if (stream.memoryStream) return BinReader(stream.memoryBlock ? stream.memoryBlock + at : nullptr, rest);
    // At least one byte, so that get() is not null when nothing is left to read.
    holder.reset(new uint8_t[rest ? rest : 1]);
    const uint32_t got = rest ? stream.Read(rest, holder.get()) : 0;
    return BinReader(holder.get(), got);
}

// The version is stored in field even when it is out of range; only a truncated read leaves field
// untouched.
bool ReadModelVersion(BinReader& r, uint32_t first, uint32_t last, uint32_t* field, const char* subsystem,
                      const char* source) {
    const uint32_t version = r.U32();
    if (!r.Ok()) {
        std::fprintf(stderr, "%s: %s: truncated before the version word; file refused\n", subsystem, source);
        return false;
    }
    *field = version;
    if (version < first || version > last) {
        std::fprintf(stderr, "%s: %s: version %u not in %u..%u; file refused\n", subsystem, source, version, first,
                     last);
        return false;
    }
    return true;
}

// A negative dot product flips b's weight, since q and -q are the same rotation, so the blend
// takes the shorter arc. t = 0 gives a; t = 1 gives b or -b.
Quat QuatSlerp(const Quat& a, const Quat& b, float t) {
    float c = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    float sign = 1.0f;
    if (c < 0.0f) {
        sign = -1.0f;
        c = -c;
    }
    float wa, wb;
    if (1.0f - c > 0.001f) {
        float omega = std::acos(c);
        float s = std::sin(omega);
        wa = std::sin((1.0f - t) * omega) / s;
        wb = std::sin(t * omega) / s;
    } else {
        // Nearly parallel: the sines vanish, so blend linearly.
        wa = 1.0f - t;
        wb = t;
    }
    wb *= sign;
    return {wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
}

// Hamilton product p·q: scalar p.w·q.w − pv·qv, vector p.w·qv + q.w·pv + pv×qv.
Quat QuatMultiply(const Quat& p, const Quat& q) {
    Vec3 pv{p.x, p.y, p.z};
    Vec3 qv{q.x, q.y, q.z};
    Vec3 v = qv * p.w + pv * q.w + Cross(pv, qv);
    return {p.w * q.w - Dot(pv, qv), v.x, v.y, v.z};
}

void NztAnim::Init() {
    FreeFrames();
    CloseStream();
    Version = 0;
    NameIndex = -1;
    Name[0] = 0;
    TexAnim = FileWord = 0;
    LoopFlag = IdleFlag = JumpStartFlag = DiveStartFlag = SpellWord = 0;
    RootSpeed = RootStep = Vec3{0.0f, 0.0f, 0.0f};
}

// One contiguous KeyStore of frames × bones keys, frame k pointing at row k; the 64-bit products
// keep the size and offsets from wrapping. No bones leaves Keys null, and no frames sets
// InvFrameCount to 1 rather than dividing by zero.
void NztAnim::AllocFrames(uint32_t bones, uint32_t frames) {
    FreeFrames();
    FrameCount = frames;
    InvFrameCount = frames ? 1.0f / static_cast<float>(frames) : 1.0f;
    BoneCount = bones;
    Frames.resize(frames);
    KeyStore.resize(uint64_t{frames} * bones);
    // Freshly constructed frames and keys already hold the reset state.
    for (uint32_t k = 0; k < frames; ++k) Frames[k].Keys = bones ? &KeyStore[uint64_t{k} * bones] : nullptr;
}

// Each frame keeps its pointer into KeyStore while every other field returns to its default.
void NztAnim::ResetFrames() {
    for (NztAnimFrame& frame : Frames) {
        NztBoneKey* keys = frame.Keys;
        frame = NztAnimFrame{};
        frame.Keys = keys;
    }
    std::fill(KeyStore.begin(), KeyStore.end(), NztBoneKey{});
}

// Swapping with empty vectors releases the memory, which clear() would keep.
void NztAnim::FreeFrames() {
    std::vector<NztAnimFrame>().swap(Frames);
    std::vector<NztBoneKey>().swap(KeyStore);
    FrameCount = 0;
    InvFrameCount = 1.0f;
    BoneCount = 0;
}

void NztAnim::CloseStream() { Stream.CloseAndClear(); }

// A file that cannot be opened leaves the loaded frames untouched; only the stream is closed.
int NztAnim::Load(const char* path, uint32_t minBones) {
    if (!Stream.OpenRead(path, PackTrees[PackAnims])) {
        CloseStream();
        return 0;
    }
    return Parse(path, minBones);
}

int NztAnim::Parse(const char* sourceName, uint32_t minBones) {
    char fault[128];
    std::unique_ptr<uint8_t[]> bytes;
    BinReader r = ModelFileReader(Stream, bytes, true);
    if (!ReadModelVersion(r, QvaFirstVersion, QvaLastVersion, &Version, "anim", sourceName)) {
        CloseStream();
        return 0;
    }
    const uint32_t version = Version;
    uint32_t frames = r.U32();
    uint32_t bones = r.U32();
    uint32_t stored = r.U32();
    // From version 10001 the header adds a texture-animation word and each stored frame a texture
    // flag; from 10002 the header adds one more word.
    uint32_t texAnim = version >= 10001 ? r.U32() : 0;
    uint32_t fileWord = version >= 10002 ? r.U32() : 0;
    const char* bad = nullptr;
    // Rows hold at least minBones keys, so callers may index that many bones even when the file
    // has fewer; the extra keys stay default.
    uint32_t keyBones = std::max(bones, minBones);
    // The least bytes one stored frame takes, leaving out its optional position, rotation and
    // texture floats: 4 or 5 words, then the keys; 30 bones at version 10001 give 20 + 30 × 52 =
    // 1580.
    uint64_t frameBytes = (version >= 10001 ? 20 : 16) + uint64_t{bones} * BoneKeyBytes;
    // The checks run in order and the first failure names the refusal; the count checks bound the
    // allocation before any frame is read.
    if (!r.Ok())
        bad = "header truncated";
    else if (frames == 0)
        bad = "frame count is 0";
    else if (frames > MaxAnimFrames || uint64_t{frames} * keyBones > MaxAnimKeys)
        bad = "frame or bone count too large";
    else if (uint64_t{frames} * std::max(bones, 1u) >
             std::max(AnimSlotsAnySize, AnimSlotsPerFileByte * r.Length()))
        bad = "frame and bone counts far beyond what the file holds";
    else if (!r.Fits(stored, frameBytes))
        bad = "stored frame count runs past the end of the file";
    if (bad) {
        Refuse(sourceName, bad);
        CloseStream();
        return 0;
    }

    // Read into a fresh animation so that a refused file leaves this one as it was.
    NztAnim parsed;
    parsed.AllocFrames(keyBones, frames);
    // Sized only when frames are stored: then the file holds at least this many bytes.
    std::vector<uint8_t> keyBytes(stored ? static_cast<size_t>(uint64_t{bones} * BoneKeyBytes) : 0);
    // Each stored frame holds its frame index, a value, its flags, the optional root and texture
    // data, then one key per file bone.
    for (uint32_t s = 0; s < stored && !bad; ++s) {
        uint32_t k = r.U32();
        int32_t value = r.I32();
        uint32_t hasPosition = r.U32();
        uint32_t hasRotation = r.U32();
        uint32_t hasTex = version >= 10001 ? r.U32() : 0;
        if (!r.Ok()) {
            std::snprintf(fault, sizeof fault, "stored frame %u truncated", s);
            bad = fault;
            break;
        }
        // Stored frames may come in any order; a later one with the same index overwrites the
        // earlier one's fields.
        if (k >= frames) {
            std::snprintf(fault, sizeof fault, "stored frame %u: frame index %u not below the frame count %u", s,
                          k, frames);
            bad = fault;
            break;
        }
        NztAnimFrame& frame = parsed.Frames[k];
        frame.FrameValue = value;
        frame.HasPosition = hasPosition;
        frame.HasRotation = hasRotation;
        frame.HasTexTransform = hasTex;
        frame.Keyed = 1;
        if (hasPosition) frame.Position = ReadVec3(r);
        if (hasRotation) frame.Rotation = ReadQuat(r);
        if (hasTex)
            for (float& f : frame.TexTransform) f = r.F32();
        r.Read(keyBytes.data(), keyBytes.size());
        if (!r.Ok()) {
            std::snprintf(fault, sizeof fault, "stored frame %u truncated", s);
            bad = fault;
            break;
        }
        const uint8_t* p = keyBytes.data();
        // Only the file's bones are decoded; keys from bones up to keyBones keep their defaults.
        for (uint32_t b = 0; b < bones; ++b, p += BoneKeyBytes) DecodeBoneKey(p, frame.Keys[b]);
    }
    if (bad) {
        Refuse(sourceName, bad);
        CloseStream();
        return 0;
    }

    // The animation is named after the file name in the path, or left empty when none can be taken
    // from it.
    if (!GetPathFileName(Name, sourceName)) Name[0] = 0;
    FrameCount = parsed.FrameCount;
    InvFrameCount = parsed.InvFrameCount;
    BoneCount = parsed.BoneCount;
    // Moving the vectors keeps their buffers, so the frames' key pointers stay valid.
    Frames = std::move(parsed.Frames);
    KeyStore = std::move(parsed.KeyStore);
    TexAnim = texAnim;
    FileWord = fileWord;
    CloseStream();
    // Runs after the move, so interpolation fills the frames this animation now owns.
    BuildDerived();
    return 1;
}

// Swaps rather than copies, so loaded receives this animation's old frames and frees them with
// itself; the loop, idle, jump, dive and spell words and NameIndex are not exchanged and stay
// here.
void NztAnim::TakeLoadedFrames(NztAnim& loaded) {
    std::swap(Version, loaded.Version);
    std::swap(Name, loaded.Name);
    std::swap(FrameCount, loaded.FrameCount);
    std::swap(InvFrameCount, loaded.InvFrameCount);
    std::swap(BoneCount, loaded.BoneCount);
    // Swapping the vectors keeps their buffers, so the frames' key pointers stay valid.
    Frames.swap(loaded.Frames);
    KeyStore.swap(loaded.KeyStore);
    std::swap(TexAnim, loaded.TexAnim);
    std::swap(FileWord, loaded.FileWord);
    std::swap(RootSpeed, loaded.RootSpeed);
    std::swap(RootStep, loaded.RootStep);
}

void NztAnim::BuildDerived() {
    const uint32_t F = FrameCount;
    // Guards against a frame count larger than the frame vector.
    if (F == 0 || Frames.size() < F) return;
    NztAnimFrame* fr = Frames.data();

    ForEachSpan(
        F, [&](uint32_t k) { return fr[k].HasPosition != 0; },
        [&](uint32_t a, uint32_t b) {
            for (uint32_t j = a + 1; j < b; ++j) fr[j].Position = Lerp(fr[a].Position, fr[b].Position, SpanT(a, j, b));
        });
    // Frame 0's delta is its absolute position; positions (0,0,0), (1,0,0), (3,0,0) give deltas
    // (0,0,0), (1,0,0), (2,0,0).
    fr[0].PositionDelta = fr[0].Position;
    for (uint32_t k = 1; k < F; ++k) fr[k].PositionDelta = fr[k].Position - fr[k - 1].Position;

    ForEachSpan(
        F, [&](uint32_t k) { return fr[k].HasRotation != 0; },
        [&](uint32_t a, uint32_t b) {
            for (uint32_t j = a + 1; j < b; ++j)
                fr[j].Rotation = QuatSlerp(fr[a].Rotation, fr[b].Rotation, SpanT(a, j, b));
            // RotationDelta holds the absolute rotation for now; the loop below turns it into the
            // step from the previous frame, conjugate(prev) × current.
            for (uint32_t j = a; j <= b; ++j) fr[j].RotationDelta = fr[j].Rotation;
        });
    // Ascending, so Rotation(k - 1) is still the absolute rotation when frame k is turned into
    // the step from frame k - 1.
    for (uint32_t k = 1; k < F; ++k)
        fr[k].RotationDelta = QuatMultiply(QuatConjugate(fr[k - 1].Rotation), fr[k].RotationDelta);

    // Each channel of each bone closes its own span at every stored frame that sets its flag.
    const uint32_t B = BoneCount;
    // Unlike the root channels, each bone channel closes its span only at keyed frames that set
    // that bone's flag; the spans start at frame 0, as in ForEachSpan.
    if (B > 0) {
        std::vector<uint32_t> lastR(B, 0), lastT(B, 0), lastS(B, 0);
        for (uint32_t k = 1; k < F; ++k) {
            if (!fr[k].Keyed) continue;
            for (uint32_t b = 0; b < B; ++b) {
                const NztBoneKey& key = fr[k].Keys[b];
                if (key.HasRotation) {
                    uint32_t a = lastR[b];
                    for (uint32_t j = a + 1; j < k; ++j)
                        fr[j].Keys[b].Rotation = QuatSlerp(fr[a].Keys[b].Rotation, key.Rotation, SpanT(a, j, k));
                    lastR[b] = k;
                }
                if (key.HasTranslation) {
                    uint32_t a = lastT[b];
                    for (uint32_t j = a + 1; j < k; ++j)
                        fr[j].Keys[b].Translation = Lerp(fr[a].Keys[b].Translation, key.Translation, SpanT(a, j, k));
                    lastT[b] = k;
                }
                if (key.HasScale) {
                    uint32_t a = lastS[b];
                    for (uint32_t j = a + 1; j < k; ++j)
                        fr[j].Keys[b].Scale = Lerp(fr[a].Keys[b].Scale, key.Scale, SpanT(a, j, k));
                    lastS[b] = k;
                }
            }
        }
    }

    // Texture transforms are interpolated only when the file's header set the texture-animation
    // word.
    if (TexAnim) {
        ForEachSpan(
            F, [&](uint32_t k) { return fr[k].HasTexTransform != 0; },
            [&](uint32_t a, uint32_t b) {
                for (uint32_t j = a + 1; j < b; ++j)
                    for (int c = 0; c < 3; ++c)
                        fr[j].TexTransform[c] =
                            fr[a].TexTransform[c] + (fr[b].TexTransform[c] - fr[a].TexTransform[c]) * SpanT(a, j, b);
            });
    }

    // RootStep is the mean per-frame delta, frame 0's absolute position included; deltas summing
    // to (8,0,0) over 4 frames give RootStep (2,0,0) and RootSpeed (100,0,0).
    Vec3 sum{0.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < F; ++k) sum = sum + fr[k].PositionDelta;
    RootStep = sum * InvFrameCount;
    RootSpeed = RootStep * 50.0f;
}

// Fills all of out as a transition: every frame takes the same root step, 1/F of the target
// frame's PositionDelta, and 1/F of its rotation step. With F = 4 the bone rotations sit at t = 0,
// 0.25, 0.5, 0.75 and translations and scales at 0.25, 0.5, 0.75, 1.
void BlendAnims(const NztAnim* from, uint32_t fromFrame, uint32_t toFrame, const NztAnim* to, NztAnim* out) {
    if (!from || !to || !out || from->FrameCount == 0 || to->FrameCount == 0 || out->FrameCount == 0) return;
    const NztAnimFrame& a = from->Frames[ClampFrame(fromFrame, from)];
    const NztAnimFrame& b = to->Frames[ClampFrame(toFrame, to)];
    const uint32_t F = out->FrameCount;
    const float invF = 1.0f / static_cast<float>(F);
    out->RootSpeed = to->RootSpeed;
    const Vec3 step = b.PositionDelta * invF;
    const Quat turn = QuatSlerp(QuatIdentity, b.RotationDelta, invF);
    for (uint32_t k = 0; k < F; ++k) {
        out->Frames[k].PositionDelta = step;
        out->Frames[k].RotationDelta = turn;
    }
    // Only bones all three animations have are written; the rest of out keeps its keys.
    const uint32_t n = std::min({from->BoneCount, to->BoneCount, out->BoneCount});
    for (uint32_t bone = 0; bone < n; ++bone) {
        // Copies: out may be from or to itself (a character blends its transition animation's
        // frame 0 into a new animation), and frame 0's write must not move the later frames' start.
        const NztBoneKey ka = a.Keys[bone];
        const NztBoneKey kb = b.Keys[bone];
        for (uint32_t k = 0; k < F; ++k) {
            NztBoneKey& o = out->Frames[k].Keys[bone];
            // The rotation reaches (F - 1) / F of the way, translation and scale all of it.
            o.Rotation = QuatSlerp(ka.Rotation, kb.Rotation, static_cast<float>(k) * invF);
            const float t = static_cast<float>(k + 1) * invF;
            o.Translation = Lerp(ka.Translation, kb.Translation, t);
            o.Scale = Lerp(ka.Scale, kb.Scale, t);
            o.HasRotation = ka.HasRotation | kb.HasRotation;
            o.HasTranslation = ka.HasTranslation | kb.HasTranslation;
            o.HasScale = ka.HasScale | kb.HasScale;
        }
    }
}

// Copies the whole source frame into target's frame 0, keeping target's key pointer, then only the
// bones both animations have.
void CopyAnimFrame(const NztAnim* source, uint32_t frame, NztAnim* target) {
    if (!source || !target || source->FrameCount == 0 || target->FrameCount == 0) return;
    const NztAnimFrame& from = source->Frames[ClampFrame(frame, source)];
    NztAnimFrame& to = target->Frames[0];
    NztBoneKey* keys = to.Keys;
    to = from;
    to.Keys = keys;
    const uint32_t n = std::min(source->BoneCount, target->BoneCount);
    std::copy(from.Keys, from.Keys + n, keys);
}

// Writes out's frame 0. Mode 0 mixes every bone whatever the mask, and the other modes only the
// bones the mask marks; modes 1 and 3 add the layer, modes 0, 2 and 4 blend toward it. A mode
// outside 0..4 writes nothing.
void BlendBoneKeys(uint32_t layerFrame, uint32_t baseFrame, uint32_t boneLimit, const NztAnim* baseAnim,
                   const NztAnim* layerAnim, NztAnim* out, int32_t mode, float w, const uint8_t* boneMask) {
    if (!baseAnim || !layerAnim || !out || mode < 0 || mode > 4) return;
    if (baseAnim->FrameCount == 0 || layerAnim->FrameCount == 0 || out->FrameCount == 0) return;
    const NztBoneKey* base = baseAnim->Frames[ClampFrame(baseFrame, baseAnim)].Keys;
    const NztBoneKey* layer = layerAnim->Frames[ClampFrame(layerFrame, layerAnim)].Keys;
    NztBoneKey* keys = out->Frames[0].Keys;
    // covered is the bones out receives; n those the layer also has keys for.
    const uint32_t covered = std::min({out->BoneCount, baseAnim->BoneCount, boneLimit});
    const uint32_t n = std::min(covered, layerAnim->BoneCount);
    for (uint32_t i = 0; i < n; ++i) {
        const bool masked = mode == 0 || (boneMask && boneMask[i]);
        // base may be out itself (later layers mix onto the pose): read before writing.
        const NztBoneKey b = base[i];
        keys[i] = masked ? MixKey(b, layer[i], w, mode == 1 || mode == 3) : b;
    }
    // Bones the layer has no keys for take the base key rather than keeping an old pose.
    if (keys != base)
        for (uint32_t i = n; i < covered; ++i) keys[i] = base[i];
}

// Mode 1 adds w of the layer's root motion, mode 2 blends toward it, and any other mode, 0, 3 and
// 4 included, keeps the base's motion. The base frame is copied because out may be baseAnim
// itself.
void SampleFrameMotion(uint32_t layerFrame, const NztAnim* layerAnim, uint32_t baseFrame, const NztAnim* baseAnim,
                       NztAnim* out, int32_t mode, float w) {
    if (!baseAnim || !layerAnim || !out) return;
    if (baseAnim->FrameCount == 0 || layerAnim->FrameCount == 0 || out->FrameCount == 0) return;
    const NztAnimFrame base = baseAnim->Frames[ClampFrame(baseFrame, baseAnim)];
    const NztAnimFrame& layer = layerAnim->Frames[ClampFrame(layerFrame, layerAnim)];
    NztAnimFrame& o = out->Frames[0];
    // The absolute root of the frame follows the base, so that readers of the pose's frame see a
    // whole frame.
    o.HasPosition = base.HasPosition;
    o.HasRotation = base.HasRotation;
    o.Position = base.Position;
    o.Rotation = base.Rotation;
    if (mode == 1) {
        o.PositionDelta = base.PositionDelta + layer.PositionDelta * w;
        o.RotationDelta = QuatMultiply(QuatSlerp(QuatIdentity, layer.RotationDelta, w), base.RotationDelta);
    } else if (mode == 2) {
        o.PositionDelta = Lerp(base.PositionDelta, layer.PositionDelta, w);
        o.RotationDelta = QuatSlerp(base.RotationDelta, layer.RotationDelta, w);
    } else {
        o.PositionDelta = base.PositionDelta;
        o.RotationDelta = base.RotationDelta;
    }
}

// Returns 1 when at least one layer was mixed into LayerPose. Each layer reads the pose built so
// far as its base, so the layer order sets the result.
int MixAnimLayers(NztMesh* mesh, float dt50) {
    if (!mesh || !mesh->AnimLayers) return 0;
    int mixed = 0;
    NztAnim* pose = mesh->LayerPose;
    const NztAnim* base = mesh->CurrentAnim;
    uint32_t baseFrame = mesh->Frame;
    if (pose && base && base->FrameCount > 0 && pose->FrameCount > 0) {
        for (int i = 0; i < AnimLayerCount; ++i) {
            NztAnimLayer& layer = mesh->AnimLayers[i];
            if (!layer.Anim || layer.Anim->FrameCount == 0) continue;
            const int32_t last = static_cast<int32_t>(layer.Anim->FrameCount - 1);
            if (!layer.Running) {
                // A following layer sits at the same fraction of its animation as the base.
                int64_t f = 0;
                if (mesh->AnimFrameCount)
                    f = int64_t{layer.FrameCount} * int64_t{mesh->Frame} / int64_t{mesh->AnimFrameCount};
                layer.Frame = layer.NextFrame = static_cast<int32_t>(std::clamp<int64_t>(f, 0, last));
                layer.Time = static_cast<float>(layer.Frame);
            }
            const uint32_t layerFrame = static_cast<uint32_t>(std::clamp(layer.Frame, 0, last));
            BlendBoneKeys(layerFrame, baseFrame, mesh->MaxBoneCount, base, layer.Anim, pose, layer.BlendMode,
                          layer.Weight, mesh->LayerBoneMask);
            SampleFrameMotion(layerFrame, layer.Anim, baseFrame, base, pose, layer.BlendMode, layer.Weight);
            // After the first layer the pose is the base, and its only frame is 0.
            base = pose;
            baseFrame = 0;
            mixed = 1;
        }
    }
    // Layers advance even when nothing could be mixed.
    AdvanceAnimLayers(mesh->AnimLayers, dt50);
    return mixed;
}

// Moves each running layer on by dt50 frames. A layer already on its last frame drops its
// animation instead of advancing, so it stops being mixed.
void AdvanceAnimLayers(NztAnimLayer* layers, float dt50) {
    if (!layers) return;
    for (int i = 0; i < AnimLayerCount; ++i) {
        NztAnimLayer& layer = layers[i];
        if (!layer.Anim || !layer.Running) continue;
        const int32_t last = static_cast<int32_t>(layer.Anim->FrameCount) - 1;
        if (layer.Frame < last) {
            layer.NextFrame = layer.Frame + 1;
            if (dt50 > 50.0f) {
                // Slower than one frame a second: one whole frame per update.
                layer.Frame += 1;
                layer.Time = static_cast<float>(layer.Frame);
            } else {
                layer.Time += dt50;
                // Frame 8 at time 8.0 with dt50 3.0 and last frame 9 reaches time 11.0, clamped to
                // frame 9.
                layer.Frame = std::clamp(RoundToInt(layer.Time), 0, last);
            }
        } else {
            layer.Anim = nullptr;
            layer.Frame = layer.NextFrame = 0;
            layer.Time = 0.0f;
        }
    }
}
