// What collision is made of and what its queries hand back: the triangles and grid cells a
// collision object (NztCollideObject, objects/base3d.h) keeps of its mesh, the sphere the sweeps move,
// and the records the sweeps and the standing probe fill. The grids are built and searched by
// collision/collide.h, the queries are collision/collquery.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/nztmath.h"

class NztBase3D;

// Hit types: the material word of a collision triangle.
inline constexpr uint32_t HitTypeNone = 0;   // takes no part in collision
inline constexpr uint32_t HitTypeWater = 3;  // a water surface
inline constexpr uint32_t HitTypeTouch = 8;  // reported, never blocks
// Every other value is a solid surface.

struct CollisionTriangle {
    Vec3 v[3];          // world space
    Vec3 normal;        // unit, or zero for a degenerate triangle
    uint32_t material;  // the hit type
};

// A triangle's box: along each axis its least and greatest corner, or not a number on both sides
// where its three corners do not add up to a number (one is not a number, or two are infinite with
// opposite signs). The sphere queries pass over the triangles clear of their sphere by these alone,
// kept beside the triangles so that a walk reads the triangle only when it is near.
struct CollisionTriangleBox {
    Vec3 lo, hi;
};
inline CollisionTriangleBox BoxOfTriangle(const CollisionTriangle& t) {
    auto span = [](float a, float b, float c, float* lo, float* hi) {
        if (std::isnan(a + b + c)) {
            *lo = *hi = std::nanf("");
            return;
        }
        *lo = std::min(a, std::min(b, c));
        *hi = std::max(a, std::max(b, c));
    };
    CollisionTriangleBox box;
    span(t.v[0].x, t.v[1].x, t.v[2].x, &box.lo.x, &box.hi.x);
    span(t.v[0].y, t.v[1].y, t.v[2].y, &box.lo.y, &box.hi.y);
    span(t.v[0].z, t.v[1].z, t.v[2].z, &box.lo.z, &box.hi.z);
    return box;
}

// A grid cell: a box and what lies within 10.0 of it. An object grid's cell holds triangle
// indices, a view into the one list the object keeps for all its cells (gridEntries), so that a
// grid is three allocations however many cells it has; the global grid's cells hold scene objects.
struct CollisionCellEntries {
    const uint32_t* first = nullptr;
    size_t count = 0;
    const uint32_t* begin() const { return first; }
    const uint32_t* end() const { return first + count; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    uint32_t operator[](size_t i) const { return first[i]; }
};
struct CollisionCell {
    Vec3 boxMin{0.0f, 0.0f, 0.0f};
    Vec3 boxMax{0.0f, 0.0f, 0.0f};
    CollisionCellEntries entries;
};

// How far beyond its box a cell takes triangles or objects.
inline constexpr float CollisionCellMargin = 10.0f;

// What the sphere queries move.
struct CollisionBody {
    Vec3 centre{0.0f, 0.0f, 0.0f};
    float heightOffset = 0.0f;  // kept for the owner; the queries do not read it
    float radius = 0.0f;
};

// Filled by the slides and sweeps.
struct SweepHitRecord {
    uint32_t touchedType = 0;  // 8 when a type-8 surface was touched
    NztBase3D* touchedObject = nullptr;
    uint32_t hitType = 0;  // of the last blocking surface
    Vec3 normal{0.0f, 0.0f, 0.0f};
    NztBase3D* object = nullptr;
};

// What a walker's legs ask of the world over one stretch of their level walk (the collision
// queries' LegsSweep): an upright cylinder, the legs, from the line a step over the floor up to the
// body's centre, moved along the stretch; and the line itself, along the stretch and a radius
// beyond it, where floors rise through and the faces of stairs are met.
struct LegsSweepQuery {
    Vec3 start{0.0f, 0.0f, 0.0f};  // the centre at the stretch's start; y: the line's height
    Vec3 dir{0.0f, 0.0f, 1.0f};    // level and of unit length
    float length = 0.0f;           // of the stretch
    float radius = 0.0f;           // how far the cylinder keeps off what it meets
    float lineBeyond = 0.0f;       // how far the line reaches past the stretch
    float top = 0.0f;              // y of the cylinder's top
};
// One face the cylinder meets: after how much of the stretch, where it touches the face (x and z;
// y: the lowest the face reaches within the cylinder), the level direction from there to the
// centre, and the face. Only the query writes these (they start unset: a walker asks every frame).
struct LegsContact {
    float along;
    Vec3 point;
    Vec3 normal;
    Vec3 faceNormal;
    uint32_t hitType;
    NztBase3D* object;
};
struct LegsSweepHit {
    static constexpr uint32_t kMostContacts = 8;
    // The solid faces the cylinder meets within the stretch, nearest first; `more`: others lie
    // beyond the last one kept.
    LegsContact contacts[kMostContacts];
    uint32_t contactCount = 0;
    bool more = false;
    // The nearest touch surface the cylinder meets (below 0: none); it stops nothing.
    float touchAlong = -1.0f;
    NztBase3D* touchObject = nullptr;
    // The nearest solid face too steep to stand on that the line meets heading into it (hitType
    // 0: none), and the nearest floor that rises through the line (below 0: none).
    SweepHitRecord face;
    float faceAlong = 0.0f;
    float floorAlong = -1.0f;
};

// Filled by FindStandingSurface: the floor it chose (type 0, zero normal, null without one).
struct StandingProbe {
    uint32_t hitType = 0;
    float normal[3] = {};
    NztBase3D* object = nullptr;
};
