/*
 * Keeps a growable global list of trails: textured ribbons that stream behind an object's
 * "@Trail<letter>" attach points. CreateTrail sets a trail up on its owner, registers it and
 * appends it to the list. RemoveTrailAt undoes those steps in reverse. Each frame, LateUpdate
 * works out the depths and advances the fade, and Render refreshes the point grid (UpdateGrid)
 * before drawing it. Event actions drive SetParams, Stop, Start and Resume through the owner's
 * trail links, and they share the running, fading, stopping, resetFlag and timer fields with the
 * per-frame code.
 */
#include "effects/trail.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/frameclock.h"
#include "core/nztmath.h"
#include "core/paths.h"
#include "model/mesh.h"
#include "objects/drawcache.h"
#include "objects/eye.h"
#include "objects/objrandom.h"
#include "objects/registry.h"
#include "render/renderstate.h"
#include "render/texture.h"

NztTrail** TrailList = nullptr;
uint32_t TrailCount = 0;
uint32_t TrailCapacity = 0;

namespace {

// Columns of a grid. Event data gives the count; below two there is no ribbon, and the top keeps
// one trail's buffers small whatever the data says.
constexpr int32_t MinTrailColumns = 2;
// Also bounds the clamp in BuildBuffers: a segment count of 5000 builds 1024 columns, and one of 0
// or below builds 2.
constexpr int32_t MaxTrailColumns = 1024;
// The fade ends once the opacity is at most this.
constexpr float FadeEndOpacity = 0.05f;

// The new array is value-initialised, so the slots past TrailCount are null. Only the live
// TrailCount pointers are copied; for example, with 10 of 10 used, the 20-slot array keeps 10
// pointers and 10 nulls.
void GrowTrailList() {
    NztTrail** list = new NztTrail*[TrailCapacity + 10]();
    std::copy(TrailList, TrailList + TrailCount, list);
    delete[] TrailList;
    TrailList = list;
    TrailCapacity += 10;
}

}  // namespace

TrailParams MakeTrailParams(const char* textureName, float duration, float fadeFactor, int32_t blendMode,
                            float segmentCount, float followFactor, float followJitter, float opacity) {
    TrailParams p;
    p.segmentCount = RoundToInt(segmentCount);
    p.followFactor = followFactor;
    p.followJitter = followJitter;
    p.duration = duration;
    p.opacity = opacity;
    p.fadeFactor = fadeFactor;
    p.blendMode = blendMode;
    std::snprintf(p.textureName, sizeof p.textureName, "%s", textureName ? textureName : "");
    return p;
}

// ---------------------------------------------------------------------------------------------
// The list

NztTrail* CreateTrail(NztBaseObject* object, char letter) {
    // A null object gets no trail and leaves the list untouched.
    if (object == nullptr) return nullptr;
    // Growth happens before the trail is allocated, so the append below always has a free slot.
    if (TrailCount >= TrailCapacity) GrowTrailList();
    NztTrail* trail = new NztTrail;
    // The trail is registered and listed even when set-up finds fewer than two points and returns
    // 0; such a trail has no buffers, and DrawGrid draws nothing for it.
    trail->SetupDefault(object, letter);
    RegisterTrail(trail);
    TrailList[TrailCount++] = trail;
    return trail;
}

// An out-of-range index is ignored. A null slot is only closed up, with nothing released.
void RemoveTrailAt(uint32_t index) {
    if (index >= TrailCount) return;
    if (NztTrail* trail = TrailList[index]) {
        UnregisterTrail(trail);
        trail->Release();
        delete trail;
    }
    // Shifts the tail down one slot to keep the list dense and in order, then nulls the freed last
    // slot.
    std::copy(TrailList + index + 1, TrailList + TrailCount, TrailList + index);
    TrailList[--TrailCount] = nullptr;
}

// Removing from the end each time means no tail ever has to move. The array itself is freed, so
// the next CreateTrail starts again from 10 slots.
void RemoveAllTrails() {
    while (TrailCount > 0) RemoveTrailAt(TrailCount - 1);
    delete[] TrailList;
    TrailList = nullptr;
    TrailCapacity = 0;
}

// ---------------------------------------------------------------------------------------------
// Set-up

int32_t NztTrail::SetupDefault(NztBaseObject* object, char letter) {
    // owner is set before the point check, so a trail with too few points still names its object
    // but is never linked to it.
    owner = object;
    LoadTexture("TrailFire");
    pointVertices.clear();
    for (const NztAttachPoint& point : object->attachPoints) {
        const char* name = point.Name;
        // Matches names such as "@TrailA" for letter 'A'. The length test, bounded by the field
        // size, makes sure a seventh character exists before it is read.
        if (std::strncmp(name, "@Trail", 6) == 0 && strnlen(name, sizeof point.Name) > 6 && name[6] == letter)
            pointVertices.push_back(point.Anchor);
    }
    if (pointVertices.size() < 2) {
        // Swapping with an empty vector frees the capacity as well, so a failed set-up keeps no
        // point storage.
        std::vector<uint32_t>().swap(pointVertices);
        return 0;
    }
    pointPositions.assign(pointVertices.size(), Vec3{});
    // columns starts at 0, so this first call always builds the 10-column grid.
    BuildBuffers(10);
    followFactor = 0.5f;
    object->AddTrailLink(this);
    return 1;
}

void NztTrail::BuildBuffers(int32_t wanted) {
    // The column count is clamped to [2, 1024] before the comparison, so asking twice for the same
    // clamped count does no work.
    const uint32_t c = static_cast<uint32_t>(std::clamp(wanted, MinTrailColumns, MaxTrailColumns));
    const uint32_t r = static_cast<uint32_t>(pointVertices.size());
    if (c == columns || r < 2) return;
    columns = c;
    rows = r;
    // Example with 3 points and 10 columns: 30 vertices and 60 texture floats. The column with
    // index 9 gets u = 9/9 = 1 and the last row gets v = 2/2 = 1.
    vertices.assign(size_t{r} * c, Vec3{});
    texCoords.resize(size_t{r} * c * 2);
    for (uint32_t row = 0; row < r; ++row) {
        for (uint32_t col = 0; col < c; ++col) {
            float* uv = &texCoords[(size_t{row} * c + col) * 2];
            uv[0] = static_cast<float>(col) / static_cast<float>(c - 1);
            uv[1] = static_cast<float>(row) / static_cast<float>(r - 1);
        }
    }
    // For that example this gives 2 × 9 = 18 quads, or 72 indices. The first quad is 0, 1, 11, 10,
    // which walks around the cell between rows 0 and 1.
    quadCount = (r - 1) * (c - 1);
    indices.clear();
    indices.reserve(size_t{quadCount} * 4);
    for (uint32_t row = 0; row + 1 < r; ++row) {
        for (uint32_t col = 0; col + 1 < c; ++col) {
            const uint32_t i = row * c + col;
            indices.insert(indices.end(), {i, i + 1, i + c + 1, i + c});
        }
    }
    // The new vertices are all zero, so resetFlag makes the next UpdateGrid fill them from the
    // current points before anything is drawn.
    recorded = 0;
    resetFlag = 1;
}

void NztTrail::LoadTexture(const char* name) {
    if (texture != 0) {
        // The same name keeps the texture already loaded, so repeating a SetParams call does not
        // reload it.
        if (name != nullptr && std::strcmp(name, textureName) == 0) return;
        ReleaseTexture(texture);
        texture = 0;
        textureName[0] = '\0';
    }
    // A null or empty name leaves the trail without a texture. The old one has already been
    // released above.
    if (name == nullptr || name[0] == '\0') return;
    char path[300];
    if (!IsPlainName(name) || !FormatPath(path, sizeof path, "MAPS/%s.Img", name)) {
        std::fprintf(stderr, "trail: texture name refused: %.64s\n", name);
        return;
    }
    // The name is stored only after both checks pass, so textureName is set exactly when a load
    // was attempted for it.
    std::snprintf(textureName, sizeof textureName, "%s", name);
    texture = ::LoadTexture(path, 1, 1);
}

void NztTrail::SetParams(const TrailParams& p) {
    // The grid is rebuilt only when the clamped count differs. columnsWanted keeps the requested
    // count, and a negative request is stored as 0.
    BuildBuffers(p.segmentCount);
    columnsWanted = static_cast<uint32_t>(std::max(p.segmentCount, 0));
    followFactor = p.followFactor;
    followJitter = p.followJitter;
    duration = p.duration;
    // A fade factor outside [0, 1) becomes 0, so a fade drops the opacity to 0 in one step and
    // ends at the next LateUpdate.
    fadeFactor = p.fadeFactor >= 0.0f && p.fadeFactor < 1.0f ? p.fadeFactor : 0.0f;
    // Both are reset, so a trail that is fading when this is called starts again from the new
    // opacity.
    opacity = baseOpacity = p.opacity;
    blendMode = static_cast<uint32_t>(p.blendMode);
    LoadTexture(p.textureName);
}

void NztTrail::Release() {
    if (owner != nullptr) {
        auto& list = owner->trails;
        // Searches from the end and drops only the first link that points at this trail.
        for (int32_t i = static_cast<int32_t>(list.size()) - 1; i >= 0; --i) {
            if (list[static_cast<size_t>(i)] == this) {
                owner->RemoveTrailLink(i);
                break;
            }
        }
        owner = nullptr;
    }
    resetFlag = 1;
    if (texture != 0) ReleaseTexture(texture);
    texture = 0;
    textureName[0] = '\0';
    columnsWanted = recorded = 0;
    std::vector<uint32_t>().swap(indices);
    std::vector<float>().swap(texCoords);
    std::vector<Vec3>().swap(vertices);
    std::vector<Vec3>().swap(pointPositions);
    std::vector<uint32_t>().swap(pointVertices);
    quadCount = columns = rows = 0;
}

// ---------------------------------------------------------------------------------------------
// Per frame

void NztTrail::LateUpdate() {
    // A trail that is neither running nor fading keeps its old depths. Without an owner there is
    // no position to measure from.
    if (!(running || fading) || owner == nullptr) return;
    const NztRenderState& rs = RenderState;
    const float* p = owner->Position;
    // Depth along the view axis of the camera-to-owner offset. It is used both as the view depth
    // and as the sort key.
    viewDepth = (rs.cameraPosition[0] - p[0]) * rs.viewAxis[0] +
                (rs.cameraPosition[1] - p[1]) * rs.viewAxis[1] +
                (rs.cameraPosition[2] - p[2]) * rs.viewAxis[2];
    sortDepth = viewDepth;
    const float dx = MainCamera.eye.x - p[0], dy = MainCamera.eye.y - p[1], dz = MainCamera.eye.z - p[2];
    cameraDistanceSq = dx * dx + dy * dy + dz * dz;
    if (!fading) return;
    // The fade factor is what the opacity keeps of itself a step of 1/50 s.
    const float k = FrameTiming.frameFactor;
    // Example with a factor of 0.9: a frame of frameFactor 2 multiplies the opacity by 0.81, so
    // the fade from 1 takes about 29 steps of 1/50 s to reach 0.05.
    opacity *= k == 1.0f ? fadeFactor : std::pow(fadeFactor, k);
    if (opacity <= FadeEndOpacity) {
        fading = 0;
        // Only a trail started again while fading returns to full opacity with a refill. A stopped
        // one just stays off.
        if (running) {
            opacity = baseOpacity;
            resetFlag = 1;
            timer = 0.0f;
        }
    }
}

int32_t NztTrail::UpdateGrid() {
    // While fading, the grid is frozen and still drawn, so the ribbon fades where it stood.
    if (fading) return 1;
    if (duration > 0.0f) {
        timer += FrameTiming.frameTime;
        // timer is not cleared here. Once the duration has passed, every later call returns 0
        // until Start, or the end of a fade on a restarted trail, sets timer back to 0.
        if (timer > duration) {
            if (running) {
                running = 0;
                fading = 1;
                stopping = 1;
            }
            return 0;
        }
    }
    visible = running && owner != nullptr && owner->visible && owner->Drawn() ? 1 : 0;
    // A grid never built, or a point outside the owner's posed vertices, has nothing to follow.
    const bool pointsValid = visible && rows >= 2 &&
                             std::all_of(pointVertices.begin(), pointVertices.end(),
                                         [this](uint32_t v) { return v < owner->vertices.size(); });
    if (!pointsValid) {
        // Any frame without valid points forces a full refill later, so the ribbon never stretches
        // from a stale position.
        resetFlag = 1;
        return 0;
    }
    // One vertex a row, as the arrays hold it once a pose left pending is written.
    auto current = [this](uint32_t v) { return owner->PosedVertex(v); };
    // A refill puts every column of each row on the point's current position. It returns 0 because
    // such a grid has no area to draw.
    if (resetFlag) {
        for (uint32_t r = 0; r < rows; ++r)
            std::fill_n(&vertices[size_t{r} * columns], columns, current(pointVertices[r]));
        recorded = 1;
        resetFlag = 0;
        return 0;
    }
    if (followFactor == 0.0f) {
        // While fewer than all columns are recorded, the leading unrecorded span is filled with
        // the new position. With 4 columns the rows go [P0,P0,P0,P0], then [P1,P1,P1,P0],
        // [P2,P2,P1,P0] and [P3,P2,P1,P0], after which the rows shift.
        if (recorded < columns) {
            for (uint32_t r = 0; r < rows; ++r)
                std::fill_n(&vertices[size_t{r} * columns], columns - recorded, current(pointVertices[r]));
            ++recorded;
        } else {
            for (uint32_t r = 0; r < rows; ++r) {
                Vec3* row = &vertices[size_t{r} * columns];
                // Shifts from the tail toward the head so that no column is overwritten before it
                // has been copied.
                for (uint32_t c = columns - 1; c > 0; --c) row[c] = row[c - 1];
                row[0] = current(pointVertices[r]);
            }
        }
        return 1;
    }
    // Each column eases toward the one before it by the follow factor a step of 1/50 s, the one
    // before taken to have moved evenly through the frame: the ribbon streams out as long behind a
    // steady walker, and draws in as fast, at any frame rate.
    const FollowShares steady = FollowEaseShares(followFactor);
    for (uint32_t r = 0; r < rows; ++r) {
        Vec3* row = &vertices[size_t{r} * columns];
        // The previous column's old position has to be saved before row[c - 1] is overwritten.
        // Easing needs both where that column was last frame (before) and where it is now.
        Vec3 before = row[0];  // where the column before stood at the last frame
        row[0] = current(pointVertices[r]);
        for (uint32_t c = 1; c < columns; ++c) {
            FollowShares f = steady;
            if (followJitter != 0.0f) {
                // Offsets the follow factor per column by 2·j·r − j, where r comes from
                // NextObjectRandom; r from 0 to 1 gives −j to +j.
                const float jitter = 2.0f * followJitter * NextObjectRandom() - followJitter;
                f = FollowEaseShares(followFactor + jitter);
            }
            const Vec3 was = row[c];
            const Vec3& now = row[c - 1];
            row[c] = {FollowEase(was.x, before.x, now.x, f), FollowEase(was.y, before.y, now.y, f),
                      FollowEase(was.z, before.z, now.z, f)};
            before = was;
        }
    }
    return 1;
}

void NztTrail::DrawGrid() {
    // A released trail, or one with fewer than two points, has no indices and draws nothing.
    if (indices.empty()) return;
    SelectActiveTexture(0);
    SetTextureCached(texture);
    SwitchVertexArray(true);
    SwitchTexCoordArray(true);
    glVertexPointer(3, GL_FLOAT, 0, vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
    // Every index addresses the vertices and texCoords arrays set just above. Four indices make
    // each quad.
    glDrawElements(GL_QUADS, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
}

void NztTrail::Render() {
    // Culling is turned off so that the ribbon shows from both sides. The opacity goes into all
    // four colour channels.
    SwitchCullFace(false);
    SwitchColorArray(false);
    glColor4f(opacity, opacity, opacity, opacity);
    SetBlendMode(blendMode);
    // Nothing is drawn on frames where UpdateGrid reports the grid is not ready.
    if (UpdateGrid()) DrawGrid();
}

uint32_t RegisterTrail(NztTrail* object) {
    return RegisterInKind(object, TrailRegistry);
}

uint32_t UnregisterTrail(NztTrail* object) {
    return UnregisterFromKind(object, TrailRegistry);
}

// ---------------------------------------------------------------------------------------------
// The trails an object carries (NztBaseObject::trails)

void NztBaseObject::SetTrailParams(const TrailParams& params) {
    // Null links are skipped. Every non-null trail gets the same parameters.
    for (size_t i = trails.size(); i-- > 0;) {
        if (trails[i] != nullptr) trails[i]->SetParams(params);
    }
}

void NztTrail::Stop() {
    // Only a running trail changes, so calling it again during a fade does not restart the fade.
    if (running == 0) return;
    running = 0;
    fading = 1;
    stopping = 1;
    // UpdateGrid returns early while fading, so this timer does not advance until the trail runs
    // again.
    timer = 0.0f;
}

void NztBaseObject::StopTrail(int32_t index) {
    // An index outside the owner's links is ignored.
    if (index < 0 || index >= static_cast<int32_t>(trails.size())) return;
    if (NztTrail* trail = trails[static_cast<size_t>(index)]) trail->Stop();
}

void NztBaseObject::StopAllTrails() {
    for (NztTrail* trail : trails) {
        if (trail != nullptr) trail->Stop();
    }
}

void NztTrail::Start() {
    // stopping is cleared even on a trail that is already running, so a later Resume leaves it
    // alone.
    stopping = 0;
    if (running != 0) return;
    running = 1;
    // A fading trail gets its opacity back, its grid refilled and its timer cleared when the fade
    // ends (LateUpdate); a stopped one whose fade is over gets them now.
    if (fading != 0) return;
    opacity = baseOpacity;
    resetFlag = 1;
    timer = 0.0f;
}

void NztTrail::Resume() {
    // A trail that has never been stopped has stopping at 0 and is left as it is.
    if (stopping != 0) Start();
}

void NztBaseObject::ResumeTrails() {
    for (NztTrail* trail : trails) {
        if (trail != nullptr) trail->Resume();
    }
}
