/*
 * Defines the main camera and its methods: placing and moving the eye, look-at and aim points,
 * turning the angles towards a point, building the rotation and its inverse, and handing the view
 * to the render state. LookAt only writes angles, so UpdateMatrix or BuildRotation must run before
 * Strafe, PullBackAim or UpdateView read the inverse. UpdateView then turns the view corners into
 * world directions and calls UpdateCarriedLight for the carried light when both are set.
 */
#include "objects/eye.h"

#include <algorithm>
#include <cmath>

#include "core/nztmath.h"
#include "render/projection.h"
#include "render/renderstate.h"

CNztCamera MainCamera;
// Null until installed; UpdateView skips the call while it is null.
void (*UpdateCarriedLight)(NztGameLight* light) = nullptr;

namespace {

// Row r of a nine-float matrix stored by rows: r = 2 gives elements 6, 7 and 8.
Vec3 Row(const float m[9], int r) {
    return {m[3 * r], m[3 * r + 1], m[3 * r + 2]};
}

}  // namespace

void CNztCamera::Init() {
    eye = lookAtPoint = aimPoint = {0.0f, 0.0f, 0.0f};
    floorHeight = surfaceHeight = 0.0f;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy(identity, identity + 9, rotation);
    std::copy(identity, identity + 9, inverse);
    fieldOfView[0] = fieldOfView[1] = 0.3f;
    fieldOfView[2] = 0.0f;
    const float corners[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    std::copy(corners, corners + 12, viewCorners);
}

void CNztCamera::SetPosition(const Vec3& p) {
    eye = lookAtPoint = aimPoint = p;
}

void CNztCamera::LookAt(const Vec3& point) {
    const Vec3 d = point - eye;
    // Pitch is minus the angle of the rise over the horizontal distance, in angle units (4096 a
    // turn): d = (0, 1, 1) gives atan2(1, 1), a quarter of pi, so -512.
    angles[0] = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * AngleUnitsPerRadian;
    // Yaw is half a turn minus the heading: d straight along +z gives atan2(0, 1) = 0, so 2048.
    // Roll is left as it was.
    angles[1] = 2048.0f - std::atan2(d.x, d.z) * AngleUnitsPerRadian;
    lookTarget = point;
}

void CNztCamera::UpdateMatrix() {
    // The old angles are kept before the rebuild so that a change since the last build can be
    // told.
    std::copy(angles, angles + 3, previousAngles);
    BuildRotation(angles);
}

void CNztCamera::BuildRotation(const float from[3]) {
    MatrixFromEuler(rotation, from[0] * RadiansPerAngleUnit, from[1] * RadiansPerAngleUnit,
                    from[2] * RadiansPerAngleUnit);
    // The inverse is rebuilt with every rotation so that Strafe, PullBackAim and UpdateView never
    // read a stale one.
    MatrixInverse3(rotation, inverse);
}

void CNztCamera::UpdateView() {
    LoadCameraMatrix(rotation, RenderState, &eye.x, 0);
    // Each corner is multiplied as a row vector by the inverse: component k = c0*inverse[k] +
    // c1*inverse[3+k] + c2*inverse[6+k].
    for (int i = 0; i < 4; ++i) {
        const float* c = viewCorners + 3 * i;
        for (int k = 0; k < 3; ++k)
            cornerDirections[3 * i + k] = c[0] * inverse[k] + c[1] * inverse[3 + k] + c[2] * inverse[6 + k];
    }
    if (carriedLight != nullptr && UpdateCarriedLight != nullptr) UpdateCarriedLight(carriedLight);
}

NztBaseObject* CNztCamera::SetCarriedObject(NztBaseObject* object) {
    NztBaseObject* previous = carriedObject;
    // Only an object other than the new one is set back to pose 2, so carrying the same object
    // again leaves it at 0.
    if (previous != nullptr && previous != object && previous->kind == ObjectKindScn) previous->poseState = 2;
    if (object != nullptr && object->kind == ObjectKindScn) object->poseState = 0;
    carriedObject = object;
    return previous;
}

void CNztCamera::Move(const Vec3& v) {
    eye = eye + v;
    lookAtPoint = lookAtPoint + v;
    aimPoint = aimPoint + v;
}

// Only the look-at and aim points move; the eye is left where it is.
void CNztCamera::Strafe(float a, float b) {
    const Vec3 v = Row(inverse, 0) * a + Row(inverse, 2) * b;
    lookAtPoint = lookAtPoint + v;
    aimPoint = aimPoint + v;
}

void CNztCamera::PullBackAim() {
    // Moves the aim back by 2.5 times row 2 of the inverse.
    aimPoint = aimPoint - Row(inverse, 2) * CameraPullBack;
}
