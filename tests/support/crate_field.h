// Sample crates standing in a field, for the tests of what moves or turns a solid: crates of the
// sample type (20 wide and deep, 20 high, standing on their base about their place), all sharing
// the type's mesh, and a segment test against the collision the world holds. The sample data must
// be in the data folder (UseSampleData).
#pragma once

#include <initializer_list>
#include <vector>

#include "collision/collide.h"
#include "collision/collquery.h"
#include "core/nztmath.h"
#include "objects/base3d.h"
#include "world/framepass.h"
#include "world/scnobject.h"

// Crates at each x given along the x axis, with ids first, first + 1 and so on; with corners, two
// more stand at (-400, -400) and (400, 400), so that the collision grid is laid over a field and
// its cells are 164 units wide. A frame of the world has run, as in a level that plays: the type's
// mesh is left bound to the crate the frame updated last. Empty when a crate cannot be made.
inline std::vector<NztScnObject*> CrateField(std::initializer_list<float> xs, int32_t first, bool corners) {
    std::vector<NztScnObject*> crates;
    auto add = [&](float x, float z) {
        NztScnObject* o = GetScnObjectType("Crate1001");
        if (o == nullptr) return false;
        o->id = first + static_cast<int32_t>(crates.size());
        const float at[3] = {x, 0, z};
        o->SetPosition(at);
        o->collisionDirty = 1;
        crates.push_back(o);
        return true;
    };
    for (const float x : xs)
        if (!add(x, 0.0f)) return {};
    if (corners && !(add(-400.0f, -400.0f) && add(400.0f, 400.0f))) return {};
    UpdateObjects();
    LateUpdateObjects();
    FreeCollideGrid();
    BuildCollideGrid();
    return crates;
}

// Whether a segment from a to b meets anything solid.
inline bool SegmentMeets(Vec3 a, Vec3 b) {
    CollideSegment(a, b, nullptr);
    Vec3 at{0, 0, 0};
    return CollideSegmentNearest(a, b, &at) != 0;
}

// Whether a crate standing unturned at (x, y, z) is met: down through its top, off its middle.
inline bool CrateStandsAt(float x, float y = 0.0f, float z = 0.0f) {
    return SegmentMeets({x + 3, y + 30, z - 5}, {x + 3, y + 15, z - 5});
}
