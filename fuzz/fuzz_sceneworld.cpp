// Scene files over arbitrary bytes, applied to a world: a data folder of small sample models and
// a player, as a level load builds it. A scene that parses is applied whole; then every rope link
// joins two live objects through whole pool entries, the zones are the section's, every vertex
// wave's phases are numbers and so is the collision shape of every object placed within reach.
// The world it left saves to a scene that parses, and that scene, applied over it, leaves the same
// links and zones (a load holds exactly the links its scene names). An empty scene then takes the
// world back to where it started, so each input meets the same world.
//
// What an input costs is the collision grids its objects build as they are placed: a grid lays up
// to 256 x 256 cells over the object's box and tests each triangle against every cell its range
// reaches. Under the sanitizers a grid of all its cells took about a second, so two things that
// stretch an object's box are held back: the sample ground is left out of the data folder (2,048
// triangles over 2,000 units; its mesh is of the crate's kind), and the rows of every placement's
// turn are kept within +-1.5 (a turn's own entries lie within +-1; a file's are used as they
// stand, and one of 1e4 spreads a crate over the whole grid). Everything else is applied as read.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/binio.h"
#include "effects/rope.h"
#include "effects/sky.h"
#include "model/mesh.h"
#include "objects/charlinks.h"
#include "scene/scene.h"
#include "world/scnobject.h"
#include "world.h"

namespace {

bool Live(const NztBaseObject* object) {
    for (uint32_t i = 0; i < ScnObjectCount; ++i)
        if (ScnObjectList[i] == object) return true;
    for (uint32_t i = 0; i < EntityCount; ++i)
        if (static_cast<const NztBaseObject*>(CharacterObject(EntityList[i])) == object) return true;
    return false;
}

void CheckRopes(size_t records) {
    FuzzRequire(RopeLinkCount <= records && RopeLinkCount <= static_cast<uint32_t>(RopePoolSize));
    for (uint32_t i = 0; i < RopeLinkCount; ++i) {
        const RopeLink* l = RopeLinkList[i];
        FuzzRequire(l->constraint >= 0 && l->constraint < RopePoolSize && l->anchorA != l->anchorB);
        const RopeConstraint& c = RopeConstraints[l->constraint];
        FuzzRequire(c.inUse == 1 && c.particleA == l->anchorA->particle && c.particleB == l->anchorB->particle);
        FuzzRequire(RopeParticles[c.particleA].state == 1 && RopeParticles[c.particleB].state == 1);
        FuzzRequire(Live(l->anchorA->object) && Live(l->anchorB->object));
    }
}

bool Reachable(const float* values, int n) {
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(values[i]) <= 1e6f)) return false;
    return true;
}

void CheckShapes() {
    for (uint32_t i = 0; i < ScnObjectCount; ++i) {
        const NztScnObject* object = ScnObjectList[i];
        const NztMesh* mesh = object->mesh;
        if (mesh == nullptr) continue;
        for (const MeshLod& lod : mesh->Lods)
            for (float phase : lod.VertexWavePhases) FuzzRequire(std::isfinite(phase));
        // Where the object stands, turns and is sized by numbers within reach, so is its shape.
        if (!Reachable(object->Position, 3) || !Reachable(object->rotation, 9) || !Reachable(&object->size, 1))
            continue;
        // The object's own copy: the mesh's posed one is that of the object of its type posed last.
        for (const Vec3& v : object->worldVertices)
            FuzzRequire(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

void HoldTurn(float (&rotation)[9]) {
    for (float& r : rotation) r = std::isnan(r) ? 0.0f : std::clamp(r, -1.5f, 1.5f);
}

void HoldTurns(SceneData* scene) {
    HoldTurn(scene->player.place.rotation);
    for (SceneScnObject& o : scene->scnObjects) HoldTurn(o.place.rotation);
    for (SceneCharacter& c : scene->characters) HoldTurn(c.place.rotation);
}

size_t RopeRecords(const SceneData& scene) {
    if (scene.ropeChunk.size() < 4) return 0;
    int32_t count = 0;
    std::memcpy(&count, scene.ropeChunk.data(), 4);
    return count > 0 ? static_cast<size_t>(count) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartFuzzWorld();
    SceneData scene;
    {
        BinReader in(data, size);
        if (!ParseScene(in, "fuzz.Scn", &scene)) return 0;
    }
    HoldTurns(&scene);
    CommitScene(scene);
    CheckRopes(RopeRecords(scene));
    FuzzRequire(ZonesEnabled == 0 || ZonesEnabled == 1);
    FuzzRequire(static_cast<size_t>(EnvironmentZoneCount) == (scene.zones.present != 0 ? scene.zones.zones.size() : 0));
    CheckShapes();

    // What was applied saves, and the save applied over it leaves the same links and zones.
    const uint32_t links = RopeLinkCount;
    const int32_t zones = EnvironmentZoneCount;
    void* snapshot = SaveScene(nullptr, 1, 1, 1, 1);
    FuzzRequire(snapshot != nullptr);
    SceneData saved;
    FuzzRequire(ReadScene(nullptr, 0, snapshot, &saved));
    std::free(snapshot);
    CommitScene(saved);
    FuzzRequire(RopeLinkCount == links && EnvironmentZoneCount == zones);
    CheckRopes(links);

    CommitScene(SceneData());
    FuzzRequire(RopeLinkCount == 0 && RopeAnchorCount == 0 && EnvironmentZoneCount == 0 && ScnObjectCount == 0);
    return 0;
}
