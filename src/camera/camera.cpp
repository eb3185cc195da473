/*
 * Drives the main camera every frame. UpdateCamera reads input through CameraServices, steps the
 * smoothing and field-of-view fades, then runs the update that SetCameraMode installed from
 * ModeUpdates. It then applies controller keys, moves the sound listener, adds shake and asks the
 * ground height under the aim. Most modes place lookAtPoint and aimPoint around the position
 * GetCameraTargetPosition gives, then ease the eye and angles by the smoothing factors. A stack of
 * saved modes and control blocks, plus one save taken when mode 11 starts, lets callers return to
 * earlier views; ReplaceCameraStackTarget and ForgetCameraTraject keep the pointers in those saves
 * current.
 */
#include "camera/camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/sound.h"
#include "camera/traject.h"
#include "collision/collquery.h"
#include "core/frameclock.h"
#include "core/input.h"
#include "core/nztmath.h"
#include "model/mesh.h"
#include "objects/charlinks.h"
#include "objects/events.h"
#include "objects/objlookup.h"
#include "objects/objtype.h"
#include "objects/registry.h"
#include "platform/wincodes.h"
#include "render/projection.h"
#include "render/renderstate.h"

CameraControlBlock CameraControl = {nullptr, nullptr, nullptr, -1,   {0.2f, 0.2f, 0.2f}, 20.0f,
                                    30.0f,   0.0f,    0.0f,    0.0f, {1, 1, 1, 1},       {1, 0, 1, 0}};

// Only the mode number: nothing runs until SetCameraMode stores an update in CameraState.update,
// as ResetCameraControl does.
int32_t CameraMode = 1;
int32_t PreviousCameraMode = 0;
CameraControlState CameraState;
CameraInputState CameraInput;

namespace {

constexpr float HeightOffsetLimit = 100.0f;
constexpr float FollowOffsetLimit = 200.0f;
constexpr float PitchLimit = 910.0f;  // mode 6: a little over 80 degrees either way
constexpr float WheelZoomScale = 0.000001f;

struct StackEntry {
    uint32_t mode;
    CameraControlBlock block;
    float heightOffset;
};
// Slots [0, count) hold the pushed states; slot 0 keeps the last state popped from it, which a pop
// of the empty stack applies again.
std::vector<StackEntry> Stack;
// The vector can be longer than StackCount; push grows it by 10 and pop trims it.
int32_t StackCount = 0;

// Advances by three on each shaken frame, and the mask keeps it inside RandomTable.
uint32_t ShakeRandomIndex = 0;

bool Set(uint8_t b) {
    return b != 0;
}
bool SwitchOn(int which) {
    return Set(CameraControl.switches[which]);
}
bool MoreOn(int which) {
    return Set(CameraControl.moreSwitches[which]);
}

// A key counts as down when the high bit of its state byte is set.
bool KeyDown(uint32_t vk) {
    return KeyStates.keys != nullptr && (KeyStates.keys[vk] & 0x80) != 0;
}
// True only on the frame a key goes up: down in the previous states and not down now.
bool KeyReleased(uint32_t vk) {
    return KeyStates.previousKeys != nullptr && (KeyStates.previousKeys[vk] & 0x80) != 0 && !KeyDown(vk);
}
bool ActionDown(int action) {
    return KeyStates.actions != nullptr && KeyStates.actions[action] != 0;
}
const PadState* Pad() {
    return PadStates.current;
}

float Clamp(float v, float lo, float hi) {
    return std::min(std::max(v, lo), hi);
}
Vec3 Row(const float m[9], int r) {
    return {m[3 * r], m[3 * r + 1], m[3 * r + 2]};
}
Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
    return a + (b - a) * t;
}
Vec3 FromArray(const float p[3]) {
    return {p[0], p[1], p[2]};
}

bool AllSmoothingOne() {
    const float* s = CameraControl.smoothing;
    return s[0] == 1.0f && s[1] == 1.0f && s[2] == 1.0f;
}

void ClearMouse() {
    CameraInput.mouseX = 0.0f;
    CameraInput.mouseY = 0.0f;
}

// A mode change made by a mode itself.
void SwitchMode(int32_t mode) {
    ClearMouse();
    SetCameraMode(mode);
}

// From towards to along the shorter way round the turn. The angles are not wrapped (the free flight
// adds the mouse to the yaw turn after turn), so at half a turn apart or more from first moves by
// the whole turns nearest to the difference, towards to.
float EaseAngle(float from, float to, float rate) {
    const float d = to - from;
    if (d >= 2048.0f || d <= -2048.0f) {
        const float turns = std::isfinite(d) ? std::round(d / 4096.0f) : (d > 0.0f ? 1.0f : -1.0f);
        from += 4096.0f * turns;
    }
    return from + (to - from) * rate;
}

// previousAngles holds the angles shown and angles the goal; a rate above 1 is capped so the ease
// never overshoots.
void EaseAnglesAtRates(const float rates[3]) {
    CNztCamera& c = MainCamera;
    for (int k = 0; k < 3; ++k)
        c.previousAngles[k] = EaseAngle(c.previousAngles[k], c.angles[k], std::min(rates[k], 1.0f));
    c.BuildRotation(c.previousAngles);
}

void EaseAnglesAtRate(float rate) {
    const float rates[3] = {rate, rate, rate};
    EaseAnglesAtRates(rates);
}

// The eye from `from` towards `to` by the smoothing factors (exactly there when all are 1), `to`
// taken to have moved evenly through the frame from where the eye last eased towards: a target that
// moves steadily is followed at the same distance at any frame rate.
Vec3 FollowTowards(const Vec3& from, const Vec3& to) {
    CameraControlState& st = CameraState;
    // SetCameraMode clears followedPointKnown, so on a mode's first frame the target counts as not
    // having moved.
    const Vec3 before = st.followedPointKnown != 0 ? st.followedPoint : to;
    st.followedPoint = to;
    st.followedPointKnown = 1;
    if (AllSmoothingOne()) return to;
    const float* s = CameraControl.smoothing;
    const FollowShares x = FollowEaseShares(s[0]), y = FollowEaseShares(s[1]), z = FollowEaseShares(s[2]);
    return {FollowEase(from.x, before.x, to.x, x), FollowEase(from.y, before.y, to.y, y),
            FollowEase(from.z, before.z, to.z, z)};
}

void EaseEye() {
    CNztCamera& c = MainCamera;
    c.eye = FollowTowards(c.eye, c.aimPoint);
}

// The tail of modes 2-5 and 9.
void EaseAndLook() {
    EaseEye();
    Vec3 p;
    if (GetCameraTargetPosition(&p)) MainCamera.LookAt(p);
    MainCamera.UpdateMatrix();
}

// The tail of modes 1 and 6.
void EaseEyeAndAngles() {
    EaseEye();
    EaseCameraAngles();
}

// Only these kinds may be cast to NztBaseObject in this file; any other object counts as having no
// heading, parent or attach points.
bool IsBaseObject(const NztBase3D* o) {
    return o->kind == ObjectKindBase || o->kind == ObjectKindCollide || o->kind == ObjectKindScn ||
           o->kind == ObjectKindEntity || o->kind == ObjectKindDyn;
}

// The object the camera follows for target: what it rides or hangs on, else itself.
NztBase3D* Followed(NztBase3D* target) {
    if (target == nullptr) return nullptr;
    if (IsBaseObject(target)) {
        auto* o = static_cast<NztBaseObject*>(target);
        if (NztBase3D* ridden = o->RiddenObject()) return ridden;
        if (o->parent != nullptr) return o->parent;
    }
    return target;
}

// With no target object set, the player's character is followed.
NztBase3D* ControlTarget() {
    return CameraControl.targetObject != nullptr ? CameraControl.targetObject : CharacterObject(PlayerEntity);
}

void KeepHeightOffset() {
    CameraState.eyeHeightOffset = Clamp(CameraState.eyeHeightOffset, -HeightOffsetLimit, HeightOffsetLimit);
}

// Vertical follow of modes 2 and 4: towards the floor under the camera relative to the target.
void StepFollowOffset(const Vec3& p, NztBase3D* target) {
    float& follow = CameraState.followOffset;
    const float rate = CameraControl.followRate;
    if (rate == 0.0f) {
        follow -= follow * FrameRate(0.1f);
    } else {
        const bool airborne = target != nullptr && CameraServices.isAirborne(target) != 0;
        const float goal = airborne ? 0.0f : MainCamera.floorHeight - p.y;
        follow += (goal - follow) * FrameRate(rate);
    }
    follow = Clamp(follow, -FollowOffsetLimit, FollowOffsetLimit);
}

// After the point is placed: pulls the aim in front of whatever lies between target and camera.
void CollideCamera() {
    Vec3 p;
    if (!GetCameraTargetPosition(&p)) return;
    Vec3 hit;
    // The segment runs from the target point to the look-at point, with the followed object passed
    // as the asker.
    if (CameraServices.collideSegment(p, MainCamera.lookAtPoint, Followed(ControlTarget()), &hit) == 0)
        return;
    CameraState.collisionPoint = hit;
    MainCamera.aimPoint = hit;
    const Vec3 d = hit - p;
    // Only a hit farther than CameraPullBack from the target calls PullBackAim; a nearer hit
    // leaves the aim on the hit point.
    if (Dot(d, d) > CameraPullBack * CameraPullBack) MainCamera.PullBackAim();
}

// Modes 3 and 4: the offset's distance kept between near and far; false when it was too near, and
// the camera then stays where it is for the tick.
bool KeepOffsetDistance(float& distance) {
    // Example with near 100 and far 500: a distance of -50 becomes -100 and answers false, and
    // -700 becomes -500 and answers true.
    if (!SwitchOn(CameraSwitchDistance)) return true;
    const float sign = distance > 0.0f ? 1.0f : -1.0f;
    const float d = std::fabs(distance);
    if (d < CameraControl.nearDistance) {
        distance = sign * CameraControl.nearDistance;
        return false;
    }
    if (d > CameraControl.farDistance) distance = sign * CameraControl.farDistance;
    return true;
}

// The look-at and aim points are both set here; the collision may then move only the aim.
void PlacePoint(const Vec3& point) {
    MainCamera.lookAtPoint = point;
    MainCamera.aimPoint = point;
    if (MoreOn(CameraSwitchCollision)) CollideCamera();
    EaseAndLook();
}

void RaiseLookAndAim(float dy) {
    MainCamera.lookAtPoint.y += dy;
    MainCamera.aimPoint.y += dy;
}

void UpdateFreeFlight() {
    CNztCamera& c = MainCamera;
    // Ctrl takes priority over Alt for the speed.
    const float speed = KeyDown(VK_CONTROL) ? 4.0f : KeyDown(VK_MENU) ? 0.1f : 2.0f;
    CameraState.freeFlightSpeed = speed;
    // The speeds are units a step of 1/50 s.
    const float move = speed * FrameTiming.frameFactor;
    const bool forward = KeyDown(VK_NUMPAD0 + 8), back = KeyDown(VK_NUMPAD0 + 2);
    // The inverse's third row points away from the view.
    if (forward) c.Strafe(0.0f, -move);
    if (back) c.Strafe(0.0f, move);
    if (KeyDown(VK_NUMPAD4)) c.Strafe(-move, 0.0f);
    if (KeyDown(VK_NUMPAD6)) c.Strafe(move, 0.0f);
    if (KeyDown(VK_NUMPAD0 + 9)) RaiseLookAndAim(move);
    if (KeyDown(VK_NUMPAD0 + 3)) RaiseLookAndAim(-move);
    // The right button turns the view with the mouse; pressing left as well moves forward unless a
    // numpad key already moves forward or back.
    if (SwitchOn(CameraSwitchMouse) && ActionDown(kActionRightButton)) {
        c.angles[0] += CameraInput.mouseY * 2.0f;
        c.angles[1] += CameraInput.mouseX * 2.0f;
        if (ActionDown(kActionLeftButton) && !forward && !back) c.Strafe(0.0f, -move);
    }
    if (CameraControl.autoTurnSpeed != 0.0f)
        c.angles[1] += FrameTiming.frameTime * CameraControl.autoTurnSpeed;
    EaseEyeAndAngles();
}

// Turns the look-at point about the target by the yaw change, zooms it along the view axis, sets
// its height from the height and follow offsets, and then keeps its horizontal distance between
// near and far. A pad axis that is not 0 replaces the mouse value for that axis.
void UpdateOrbit() {
    Vec3 p;
    if (!GetCameraTargetPosition(&p)) return;
    CNztCamera& c = MainCamera;
    float yawDelta = 0.0f, heightDelta = 0.0f, zoom = 0.0f;
    if (SwitchOn(CameraSwitchWheel)) zoom = CameraInput.wheel * -WheelZoomScale;
    if (SwitchOn(CameraSwitchMouse)) {
        if (ActionDown(kActionRightButton)) {
            yawDelta = CameraInput.mouseX * -5.0f;
            heightDelta = CameraInput.mouseY * -0.2f;
            CameraControl.autoTurnSpeed = 0.0f;
        }
        // The stick turns and raises by so much a step of 1/50 s (the mouse by what it moved).
        if (const PadState* pad = Pad()) {
            if (pad->axes[0] != 0.0f) yawDelta = pad->axes[0] * 64.0f * FrameTiming.frameFactor;
            if (pad->axes[1] != 0.0f) heightDelta = pad->axes[1] * 2.0f * FrameTiming.frameFactor;
        }
    }
    if (CameraControl.autoTurnSpeed != 0.0f) yawDelta += FrameTiming.frameTime * CameraControl.autoTurnSpeed;
    CameraState.eyeHeightOffset -= heightDelta;
    KeepHeightOffset();

    Vec3 point = c.lookAtPoint;
    const float a = yawDelta * RadiansPerAngleUnit, ca = std::cos(a), sa = std::sin(a);
    const float x = point.x - p.x, z = point.z - p.z;
    point.x = p.x + x * ca + z * sa;
    point.z = p.z - x * sa + z * ca;
    if (zoom != 0.0f) {
        point.x += c.inverse[6] * zoom;
        point.z += c.inverse[8] * zoom;
    }
    StepFollowOffset(p, ControlTarget());
    point.y = p.y + CameraState.eyeHeightOffset + CameraState.followOffset;

    if (SwitchOn(CameraSwitchDistance)) {
        const float dx = point.x - p.x, dz = point.z - p.z;
        const float d = std::sqrt(dx * dx + dz * dz);
        // Zooming inside the near distance with the first-person switch on hands over to mode 6;
        // the point is not placed this frame.
        if (d < CameraControl.nearDistance && zoom != 0.0f && MoreOn(CameraSwitchFirstPerson)) {
            SwitchMode(6);
            return;
        }
        const float wanted = Clamp(d, CameraControl.nearDistance, CameraControl.farDistance);
        // Example with near 100 and far 500: at d = 50, dx and dz are both scaled by 2 so the
        // point lies 100 away.
        if (d > 0.0f && wanted != d) {
            point.x = p.x + dx * (wanted / d);
            point.z = p.z + dz * (wanted / d);
        } else if (d == 0.0f) {
            // Straight above the target: step back along the view axis.
            point.x = p.x + c.inverse[6] * wanted;
            point.z = p.z + c.inverse[8] * wanted;
        }
    }
    PlacePoint(point);
}

// Places the eye at an offset that is turned first about x by the elevation and then about y by
// the azimuth, around the target. On the frame the right button goes down, the azimuth is reset to
// the followed object's heading, so dragging starts from behind it.
void UpdateOrbitAtOffset() {
    Vec3 p;
    if (!GetCameraTargetPosition(&p)) return;
    CameraControlState& s = CameraState;
    if (SwitchOn(CameraSwitchWheel)) s.orbitOffset.z += CameraInput.wheel * WheelZoomScale;
    const bool right = ActionDown(kActionRightButton);
    if (SwitchOn(CameraSwitchMouse) && right) {
        CameraControl.autoTurnSpeed = 0.0f;
        if (s.rightHeld == 0) s.azimuth = HeadingOf(Followed(ControlTarget()));
        // The elevation is held between -640 and 512 units, so the eye cannot pass over the top or
        // under the bottom.
        s.elevation = Clamp(s.elevation + CameraInput.mouseY * 2.0f, -640.0f, 512.0f);
        s.azimuth += CameraInput.mouseX * 2.0f;
    }
    s.rightHeld = right ? 1 : 0;
    if (CameraControl.autoTurnSpeed != 0.0f) s.azimuth += FrameTiming.frameTime * CameraControl.autoTurnSpeed;
    if (!KeepOffsetDistance(s.orbitOffset.z)) return;

    const float e = s.elevation * RadiansPerAngleUnit, a = s.azimuth * RadiansPerAngleUnit;
    const float x = s.orbitOffset.x, y = s.eyeHeightOffset, z = s.orbitOffset.z;
    const float y1 = y * std::cos(e) - z * std::sin(e);
    const float z1 = y * std::sin(e) + z * std::cos(e);
    const Vec3 v = {x * std::cos(a) + z1 * std::sin(a), y1, -x * std::sin(a) + z1 * std::cos(a)};
    PlacePoint(p + v);
}

// Keeps the eye behind the target at behindOffset, turned by orbitYaw relative to the target's own
// heading, so the camera swings round as the target turns.
void UpdateBehind() {
    Vec3 p;
    if (!GetCameraTargetPosition(&p)) return;
    CameraControlState& s = CameraState;
    NztBase3D* target = Followed(ControlTarget());
    if (SwitchOn(CameraSwitchWheel)) s.behindOffset.z += CameraInput.wheel * WheelZoomScale;
    if (SwitchOn(CameraSwitchMouse)) {
        // In player control state 3 the mouse turns the player's character rather than the camera.
        const bool turnsPlayer = CameraServices.playerControlState() == 3;
        if (ActionDown(kActionRightButton) || turnsPlayer) {
            CameraControl.autoTurnSpeed = 0.0f;
            if (turnsPlayer) {
                if (NztCollideObject* player = CharacterObject(PlayerEntity))
                    AddObjectYaw(*player, -CameraInput.mouseX * 2.0f);
            } else {
                s.orbitYaw += CameraInput.mouseX * 2.0f;
            }
            s.eyeHeightOffset += CameraInput.mouseY * 0.2f;
            KeepHeightOffset();
        } else {
            // Releasing the right button snaps the orbit back to restYaw.
            s.orbitYaw = CameraControl.restYaw;
            ClearMouse();
        }
    }
    if (CameraControl.autoTurnSpeed != 0.0f)
        s.orbitYaw += FrameTiming.frameTime * CameraControl.autoTurnSpeed;
    StepFollowOffset(p, target);
    if (!KeepOffsetDistance(s.behindOffset.z)) return;
    const float a = (s.orbitYaw - HeadingOf(target)) * -RadiansPerAngleUnit;
    const float x = s.behindOffset.x, d = s.behindOffset.z;
    const Vec3 point = {p.x + x * std::cos(a) + d * std::sin(a),
                        p.y + s.followOffset + s.eyeHeightOffset + s.behindOffset.y,
                        p.z - x * std::sin(a) + d * std::cos(a)};
    PlacePoint(point);
}

void UpdateEaseToAim() {
    EaseAndLook();
}

// Puts the eye on the target and turns the view with the mouse or the pad. Turning the wheel
// backwards hands over to mode 2.
void UpdateFromTarget() {
    Vec3 p;
    if (!GetCameraTargetPosition(&p)) return;
    CNztCamera& c = MainCamera;
    c.lookAtPoint = p;
    c.aimPoint = p;
    if (SwitchOn(CameraSwitchWheel) && CameraInput.wheel < 0.0f) {
        SwitchMode(2);
        return;
    }
    if (SwitchOn(CameraSwitchMouse)) {
        float dx = CameraInput.mouseX * 5.0f, dy = CameraInput.mouseY * 5.0f;
        if (const PadState* pad = Pad()) {
            if (pad->axes[0] != 0.0f) dx = pad->axes[0] * 64.0f * FrameTiming.frameFactor;
            if (pad->axes[1] != 0.0f) dy = pad->axes[1] * 64.0f * FrameTiming.frameFactor;
        }
        c.angles[1] += dx;
        c.angles[0] += dy;
        CameraControl.autoTurnSpeed = 0.0f;
    } else if (CameraControl.autoTurnSpeed != 0.0f) {
        c.angles[1] += FrameTiming.frameTime * CameraControl.autoTurnSpeed;
    }
    c.angles[0] = Clamp(c.angles[0], -PitchLimit, PitchLimit);
    EaseEyeAndAngles();
}

// Answers null when fewer than two characters exist. The list is walked from the end with a strict
// comparison, so of two equally near characters the later one in the list wins.
NztBase3D* NearestCharacter(const Vec3& eye) {
    int32_t count = 0;
    NztBase3D* const* list = CameraServices.characters(&count);
    if (list == nullptr || count < 2) return nullptr;
    NztBase3D* best = nullptr;
    float bestDistance = 0.0f;
    for (int32_t i = count - 1; i >= 0; --i) {
        if (list[i] == nullptr) continue;
        const Vec3 d = FromArray(list[i]->Position) - eye;
        const float dd = Dot(d, d);
        if (best == nullptr || dd < bestDistance) {
            best = list[i];
            bestDistance = dd;
        }
    }
    return best;
}

void UpdateNearestCharacter() {
    CNztCamera& c = MainCamera;
    // The target is picked again only when tickA is 0, the same check the movement trace at the
    // end of UpdateCamera uses.
    if (FrameAccumulators.tickA == 0.0f) CameraControl.targetObject = NearestCharacter(c.eye);
    EaseEye();
    if (CameraControl.targetObject == nullptr) return;
    Vec3 p;
    if (GetCameraTargetPosition(&p)) c.LookAt(p);
    EaseAnglesAtRate(FrameRate(0.1f));
}

// The eye eases towards the second object, or the player when none is set, while looking at the
// target.
void UpdateFromSecondObject() {
    CNztCamera& c = MainCamera;
    NztBase3D* from = CameraControl.secondObject != nullptr ? CameraControl.secondObject : CharacterObject(PlayerEntity);
    if (from != nullptr) {
        c.lookAtPoint = FromArray(from->Position);
        c.aimPoint = c.lookAtPoint;
    }
    EaseEye();
    Vec3 p;
    if (GetCameraTargetPosition(&p)) c.LookAt(p);
    EaseCameraAngles();
}

// Mode 9: the segment ends and progress, following the target's nearest point.
void StepAlongTraject(const NztTraject& t, const Vec3& p) {
    CameraControlState& s = CameraState;
    const int32_t last = t.PointCount() - 1;
    const int32_t nearest = t.NearestPointByTarget(p);
    s.trajectPoint = std::clamp(s.trajectPoint, 0, last);
    const int32_t gap = nearest - s.trajectPoint;
    // Example: at point 2 with nearest point 6 and a speed that is not 0, the step is +1; progress
    // grows by the speed times frameFactor until it reaches 1, then the point becomes 3 and
    // progress starts again at 0.
    if (CameraControl.autoTurnSpeed == 0.0f || std::abs(gap) <= 1) {
        s.trajectPoint = nearest;
        float u = 0.0f;
        const int32_t other = t.ProjectOnSegment(nearest, p, u);
        // A trajectory with one point keeps both ends on that point and progress at 0.
        s.trajectOther = last > 0 ? other : nearest;
        s.trajectProgress = last > 0 ? u : 0.0f;
    } else {
        const int32_t step = gap > 0 ? 1 : -1;
        if (s.trajectProgress >= 1.0f) {
            s.trajectPoint = std::clamp(s.trajectPoint + step, 0, last);
            s.trajectProgress = 0.0f;
        } else {
            // The progress speed is a share of a segment a step of 1/50 s.
            s.trajectProgress += CameraControl.autoTurnSpeed * FrameTiming.frameFactor;
        }
        s.trajectOther = std::clamp(s.trajectPoint + step, 0, last);
    }
    // A negative progress at the first point, with the mouse switch on, or at the last point, with
    // the last-point switch on, holds the camera exactly on that point.
    if (s.trajectProgress < 0.0f) {
        const bool hold = (s.trajectPoint == 0 && SwitchOn(CameraSwitchMouse)) ||
                          (s.trajectPoint == last && SwitchOn(CameraSwitchLastPoint));
        if (hold) {
            s.trajectOther = s.trajectPoint;
            s.trajectProgress = 1.0f;
        }
    }
}

// Eases from towards to by the smoothing factors (exactly when all are 1).
Vec3 SmoothTowards(const Vec3& from, const Vec3& to) {
    if (AllSmoothingOne()) return to;
    const float* s = CameraControl.smoothing;
    return {from.x + (to.x - from.x) * FrameRate(s[0]), from.y + (to.y - from.y) * FrameRate(s[1]),
            from.z + (to.z - from.z) * FrameRate(s[2])};
}

// The eye follows the point between the two segment ends. It looks straight at the target while
// the distance switch is on, and otherwise at the eased blend of the ends' targets.
void UpdateAlongTraject() {
    NztTraject* t = CameraControl.traject;
    if (t == nullptr || t->points.empty()) return;
    Vec3 p;
    if (!GetCameraTargetPosition(&p)) return;
    CameraControlState& s = CameraState;
    StepAlongTraject(*t, p);
    const NztTrajectPoint& a = t->points[static_cast<size_t>(s.trajectPoint)];
    const NztTrajectPoint& b = t->points[static_cast<size_t>(s.trajectOther)];
    const float u = s.trajectProgress;
    CNztCamera& c = MainCamera;
    c.lookAtPoint = Lerp(a.position, b.position, u);
    c.eye = FollowTowards(c.eye, c.lookAtPoint);
    c.aimPoint = c.lookAtPoint;
    if (SwitchOn(CameraSwitchDistance))
        c.LookAt(p);
    else
        c.LookAt(SmoothTowards(c.lookTarget, Lerp(a.target, b.target, u)));
    c.UpdateMatrix();

    NztBase3D* object = CameraControl.targetObject;
    if (MoreOn(CameraSwitchFirstPerson) && object != nullptr) {
        // Onto the line through the two ends' targets, in x and z.
        const float ax = a.target.x, az = a.target.z;
        const float lx = b.target.x - ax, lz = b.target.z - az;
        const float len = lx * lx + lz * lz;
        float gx = ax, gz = az;
        if (len > 0.0f) {
            // Example: ends' targets at (0,0) and (10,0) with the object at (4,3) give k = 0.4, so
            // the object is drawn towards (4,0).
            const float k = ((object->Position[0] - ax) * lx + (object->Position[2] - az) * lz) / len;
            gx = ax + lx * k;
            gz = az + lz * k;
        }
        // Word 11 is the share of the way a step of 1/50 s; 0 puts it there at once.
        const float rate = CameraControl.followRate == 0.0f ? 1.0f : FrameRate(CameraControl.followRate);
        object->Position[0] += (gx - object->Position[0]) * rate;
        object->Position[2] += (gz - object->Position[2]) * rate;
    }
}

// The mouse sets target angles that the shown angles ease towards, and the eye eases to the aim at
// FrameRate(0.2). Only the numpad 9 and 3 keys move here, raising or lowering the points.
void UpdateFreeFlightVariant() {
    CNztCamera& c = MainCamera;
    CameraControlState& s = CameraState;
    float speed = KeyDown(VK_CONTROL) ? 4.0f : 1.0f;
    if (KeyDown(VK_MENU)) speed *= 10.0f;
    CameraState.freeFlightSpeed = speed;
    if (ActionDown(kActionRightButton)) {
        s.targetAngles[0] += CameraInput.mouseY * 2.0f;
        s.targetAngles[1] += CameraInput.mouseX * 2.0f;
    }
    if (KeyDown(VK_NUMPAD0 + 9)) RaiseLookAndAim(speed * FrameTiming.frameFactor);
    if (KeyDown(VK_NUMPAD0 + 3)) RaiseLookAndAim(-speed * FrameTiming.frameFactor);
    const float rate = FrameRate(0.2f);
    c.eye = c.eye + (c.aimPoint - c.eye) * rate;
    for (int k = 0; k < 3; ++k) c.angles[k] = s.targetAngles[k];
    EaseAnglesAtRate(rate);
}

// The block saved when the cut-scene began comes back whole: a trajectory it holds is the one the
// earlier mode follows (it holds the cut-scene's only when that mode used it too), and the cut-scene's
// run of its trajectory ends with mode 11.
void EndCinematic() {
    SelectCameraMode();
    BroadcastEvent(CameraEventTrajectEnded);
}

// Each frame the eye follows the current trajectory point and looks at that point's target, and
// then the cursor advances. A missing trajectory falls back to mode 2.
void UpdateCinematic() {
    NztTraject* t = CameraControl.traject;
    if (t == nullptr || t->points.empty()) {
        SwitchMode(2);
        return;
    }
    const int32_t last = t->PointCount() - 1;
    // Releasing Enter, or a cursor already at the last point or below 0, ends the cut-scene before
    // anything moves.
    if (KeyReleased(VK_RETURN) || t->currentPoint >= last || t->currentPoint < 0) {
        EndCinematic();
        return;
    }
    const NztTrajectPoint& p = t->points[static_cast<size_t>(t->currentPoint)];
    CNztCamera& c = MainCamera;
    c.lookAtPoint = p.position;
    c.aimPoint = p.position;
    c.eye = FollowTowards(c.eye, p.position);
    c.LookAt(p.target);
    EaseCameraAngles();
    const int32_t before = t->currentPoint;
    t->AdvanceCursor();
    // Past the last point the cursor starts again at 0: that is the end as well.
    if (t->currentPoint >= last || t->currentPoint < before) EndCinematic();
}

using ModeUpdate = void (*)();
// Indexed by mode number; mode 0 has no update, so UpdateCamera leaves the view where it is apart
// from keys and shake.
constexpr ModeUpdate ModeUpdates[CameraModeCount] = {
    nullptr,
    UpdateFreeFlight,
    UpdateOrbit,
    UpdateOrbitAtOffset,
    UpdateBehind,
    UpdateEaseToAim,
    UpdateFromTarget,
    UpdateNearestCharacter,
    UpdateFromSecondObject,
    UpdateAlongTraject,
    UpdateFreeFlightVariant,
    UpdateCinematic,
};

// A mode number outside the table is stored without changing the update. The block is restored
// after SetCameraMode because SetCameraMode clears pointers in CameraControl; in mode 5 both
// points take the height offset as their y.
void ApplyStackEntry(const StackEntry& e) {
    ClearMouse();
    if (e.mode >= static_cast<uint32_t>(CameraModeCount))
        StoreCameraModeNumber(static_cast<int32_t>(e.mode));
    else
        SetCameraMode(static_cast<int32_t>(e.mode));
    RestoreCameraState(e.block);
    CameraState.eyeHeightOffset = e.heightOffset;
    KeepHeightOffset();
    if (CameraMode == 5) {
        MainCamera.lookAtPoint.y = CameraState.eyeHeightOffset;
        MainCamera.aimPoint.y = CameraState.eyeHeightOffset;
    }
}

void ReplaceInBlock(CameraControlBlock& b, NztBase3D* old, NztBase3D* replacement) {
    if (b.secondObject == old) b.secondObject = replacement;
    if (b.targetObject == old) b.targetObject = replacement;
}

// The engine's own services.
void ReadCameraInput(CameraInputState* input) {
    int32_t dx = 0, dy = 0;
    ReadMouseDelta(&dx, &dy);
    input->mouseX = static_cast<float>(dx);
    input->mouseY = static_cast<float>(dy);
    // The modes take the wheel as its message word carries it, the delta in the high 16 bits (120 << 16
    // a notch), and zoom by a millionth of that: some 7.9 units a notch.
    input->wheel = static_cast<float>(MouseWheelDelta) * 65536.0f;
}
// The engine's entity registry answers for the characters, for example in NearestCharacter.
NztBase3D* const* RegisteredCharacters(int32_t* count) {
    *count = EntityRegistry.count;
    return EntityRegistry.objects;
}
NztBase3D* FindObjectById(int32_t objectKind, int32_t id) { return FindSceneObject(objectKind, id); }
int32_t PlayerControlState() {
    const NztCollideObject* player = CharacterObject(PlayerEntity);
    return player != nullptr ? player->ControlState() : 0;
}
// Only entities can be airborne; anything else answers 0.
int32_t IsCharacterAirborne(NztBase3D* object) {
    if (object == nullptr || object->kind != ObjectKindEntity) return 0;
    return static_cast<NztBaseObject*>(object)->Airborne() != 0 ? 1 : 0;
}
// The segment is asked piece by piece from the start, each piece at most half the grids' margin
// long, and the first piece that crosses a solid surface gives the hit. A gathering takes one cell
// of each object's grid, which lists what lies within the margin of that cell: a longer segment
// crosses cells whose surfaces the first one does not list, and would pass through a wall beyond
// it (the view lowered behind a walled lookout went through its far walls, out under its floor).
// Pieces overlap by a hundredth of a unit so that a surface at a piece's end is not lost between
// two pieces. A segment of more than 256 pieces (over 1,280 units) is cut into 256 longer ones.
constexpr float CameraSegmentPiece = 0.5f * CollisionCellMargin;
constexpr int CameraSegmentMostPieces = 256;

// Example with piece length P: a segment 2.5P long makes 3 pieces, covering roughly t from 0 to
// 1/3, 1/3 to 2/3 and 2/3 to 1, each but the last stretched by 0.01 units.
uint32_t EngineCollideSegment(const Vec3& start, const Vec3& end, NztBase3D* asker, Vec3* hit) {
    const Vec3 span = end - start;
    const float length = std::sqrt(Dot(span, span));
    int pieces = 1;
    // A length that is not finite is asked as a single piece.
    if (std::isfinite(length) && length > CameraSegmentPiece)
        pieces = static_cast<int>(std::min<float>(std::ceil(length / CameraSegmentPiece), CameraSegmentMostPieces));
    const float overlap = pieces > 1 ? 0.01f / length : 0.0f;
    for (int k = 0; k < pieces; ++k) {
        const float t0 = static_cast<float>(k) / static_cast<float>(pieces);
        const float t1 = k + 1 == pieces ? 1.0f : static_cast<float>(k + 1) / static_cast<float>(pieces) + overlap;
        const Vec3 a = k == 0 ? start : start + span * t0;
        const Vec3 b = k + 1 == pieces ? end : start + span * t1;
        CollideSegment(a, b, asker);
        *hit = b;
        if (const uint32_t type = CollideSegmentNearest(a, b, hit)) return type;
    }
    *hit = end;
    return 0;
}
int32_t EngineGroundHeightAt(const Vec3& point, float step, float defaultHeight, float* floor,
                             float* surface) {
    return static_cast<int32_t>(GroundHeightAt(point, step, defaultHeight, floor, surface));
}

// The order must follow the fields of CameraHooks; ResetCameraHooks copies this back over any
// hooks a test installed.
constexpr CameraHooks DefaultCameraHooks = {
    ReadCameraInput,      RegisteredCharacters, FindObjectById, PlayerControlState, IsCharacterAirborne, FindTrajectByName,
    EngineCollideSegment, EngineGroundHeightAt,
};

}  // namespace

CameraHooks CameraServices = DefaultCameraHooks;

void ResetCameraHooks() {
    CameraServices = DefaultCameraHooks;
}

// --- helpers ---

float HeadingOf(const NztBase3D* object) {
    // The heading is the atan2 of the x and z of rotation row 2, converted to angle units. Objects
    // that are not base kinds answer 0.
    if (object == nullptr || !IsBaseObject(object)) return 0.0f;
    const float* r = static_cast<const NztBaseObject*>(object)->rotation;
    return std::atan2(r[6], r[8]) * AngleUnitsPerRadian;
}

void AddObjectYaw(NztBaseObject& object, float delta) {
    // The yaw is kept in bits 12 to 23 of packedAngles; the rounded delta is added and the sum
    // wrapped by AngleUnitMask.
    const int32_t yaw = static_cast<int32_t>((object.packedAngles >> 12) & 0xFFFu);
    object.SetYaw((yaw + RoundToInt(delta)) & AngleUnitMask);
}

// --- control ---

float FrameRate(float rate) {
    return EaseShare(rate);
}

void EaseCameraAngles() {
    // With all smoothing at 1 the goal angles are used as they are; only the matrix is rebuilt.
    if (AllSmoothingOne()) {
        MainCamera.UpdateMatrix();
        return;
    }
    const float* s = CameraControl.smoothing;
    const float rates[3] = {FrameRate(s[0]), FrameRate(s[1]), FrameRate(s[2])};
    EaseAnglesAtRates(rates);
}

// Records the numbers only; the update that runs stays the same.
void StoreCameraModeNumber(int32_t mode) {
    PreviousCameraMode = CameraMode;
    CameraMode = mode;
}

// An out-of-range mode changes only the stored number. Each valid mode clears the control-block
// pointers listed in its case below, installs its update, and forgets the held right button and
// the followed point.
void SetCameraMode(int32_t mode, int32_t storedMode) {
    if (mode < 0 || mode >= CameraModeCount) {
        StoreCameraModeNumber(storedMode);
        return;
    }
    CameraControlBlock& b = CameraControl;
    CameraControlState& s = CameraState;
    switch (mode) {
        case 0:
        case 1:
            b.secondObject = nullptr;
            b.targetObject = nullptr;
            b.traject = nullptr;
            break;
        case 3:
            b.targetObject = nullptr;
            b.traject = nullptr;
            break;
        case 8:
            b.traject = nullptr;
            break;
        case 9:
            b.secondObject = nullptr;
            s.trajectPoint = 0;
            s.trajectOther = 0;
            s.trajectProgress = 0.0f;
            break;
        case 10:
            b.secondObject = nullptr;
            std::copy(MainCamera.angles, MainCamera.angles + 3, s.targetAngles);
            break;
        case 11:
            // A second start keeps the first save, so that the end returns to a mode that is not 11.
            if (CameraMode != 11) {
                s.cinematicMode = CameraMode;
                SaveCameraState(&s.cinematicBlock);
                s.cinematicHeightOffset = s.eyeHeightOffset;
            }
            b.secondObject = nullptr;
            break;
        default:  // 2, 4, 5, 6, 7
            b.secondObject = nullptr;
            b.traject = nullptr;
            break;
    }
    s.update = ModeUpdates[mode];
    s.rightHeld = 0;
    s.followedPointKnown = 0;
    StoreCameraModeNumber(storedMode);
}

void SelectCameraMode() {
    CameraControlState& s = CameraState;
    // The mode and block saved at the cut-scene's start are copied first. SetCameraMode clears
    // pointers in the live block, and the restore afterwards puts the saved ones back.
    const int32_t mode = s.cinematicMode;
    const CameraControlBlock block = s.cinematicBlock;
    SetCameraMode(mode);
    RestoreCameraState(block);
    s.eyeHeightOffset = s.cinematicHeightOffset;
    KeepHeightOffset();
    if (CameraMode == 5) {
        MainCamera.lookAtPoint.y = s.eyeHeightOffset;
        MainCamera.aimPoint.y = s.eyeHeightOffset;
    }
}

// Resets to mode 1 with the eye 4000 units up the y axis, zero angles and the default smoothing at
// 1.
void ResetCameraControl() {
    ClearMouse();
    CameraInput.wheel = 0.0f;
    std::fill(CameraSmoothingDefaults, CameraSmoothingDefaults + 3, 1.0f);
    SetCameraMode(1);
    ResetCamera(RenderState);
    CNztCamera& c = MainCamera;
    c.lookAtPoint = c.aimPoint = c.eye = {0.0f, 0.0f, 4000.0f};
    std::fill(c.angles, c.angles + 3, 0.0f);
    c.UpdateMatrix();
    c.UpdateView();
}

// Only scene and entity kinds are looked up. Modes 2 to 7 take pair 0 as the target; mode 8 takes
// pair 0 as the second object and pair 1 as the target; mode 9 takes pair 0 as the target plus a
// trajectory looked up by a non-empty name; any other mode answers all null.
void GetCameraModeTargets(const CameraModeTargetsQuery& query, NztBase3D** second, NztBase3D** target,
                          NztTraject** traject) {
    *second = nullptr;
    *target = nullptr;
    *traject = nullptr;
    auto find = [&](int pair) -> NztBase3D* {
        const int32_t kind = query.kinds[pair];
        if (kind != ObjectKindScn && kind != ObjectKindEntity) return nullptr;
        return CameraServices.findObject(kind, query.ids[pair]);
    };
    if (query.mode >= 2 && query.mode <= 7) {
        *target = find(0);
    } else if (query.mode == 8) {
        *second = find(0);
        *target = find(1);
    } else if (query.mode == 9) {
        *target = find(0);
        if (query.trajectName != nullptr && query.trajectName[0] != '\0')
            *traject = CameraServices.findTraject(query.trajectName);
    }
}

void SaveCameraState(CameraControlBlock* out) {
    *out = CameraControl;
}
void RestoreCameraState(const CameraControlBlock& block) {
    CameraControl = block;
}

void SetCameraSmoothing(const float factors[3], float fade) {
    CameraControlState& s = CameraState;
    // A fade between 0 and 1 only records targets, which UpdateCamera eases towards; 0, 1 or any
    // other value sets the factors at once. The clamp below applies to the current factors.
    if (fade > 0.0f && fade < 1.0f) {
        std::copy(factors, factors + 3, s.smoothingTargets);
        s.smoothingFade = fade;
    } else {
        std::copy(factors, factors + 3, CameraControl.smoothing);
        s.smoothingFade = 0.0f;
    }
    for (float& f : CameraControl.smoothing) f = Clamp(f, 0.0f, 1.0f);
}

float CameraSmoothingDefaults[3] = {1.0f, 1.0f, 1.0f};

void ResetCameraSmoothing(float fade) {
    const float defaults[3] = {CameraSmoothingDefaults[0], CameraSmoothingDefaults[1], CameraSmoothingDefaults[2]};
    SetCameraSmoothing(defaults, fade);
}

// The vector grows ten entries at a time, and entries are never cleared, only overwritten.
void PushCameraState() {
    if (StackCount >= static_cast<int32_t>(Stack.size())) Stack.resize(Stack.size() + 10);
    StackEntry& entry = Stack[static_cast<size_t>(StackCount++)];
    entry.mode = static_cast<uint32_t>(CameraMode);
    SaveCameraState(&entry.block);
    entry.heightOffset = CameraState.eyeHeightOffset;
}

void PopCameraState() {
    if (Stack.empty()) return;
    if (StackCount > 0) --StackCount;
    const StackEntry entry = Stack[static_cast<size_t>(StackCount)];
    // Example: with 60 entries and the count dropping to 35, 60 > 55 trims the vector to 45; the
    // popped entry has already been copied out.
    if (Stack.size() > static_cast<size_t>(StackCount) + 20)
        Stack.resize(static_cast<size_t>(StackCount) + 10);
    ApplyStackEntry(entry);
}

void ClearCameraStateStack() {
    Stack.clear();
    Stack.shrink_to_fit();
    StackCount = 0;
}

int32_t CameraStateCount() {
    return StackCount;
}

void ReplaceCameraStackTarget(NztBase3D* old, NztBase3D* replacement) {
    if (old == nullptr) return;
    // Every slot: the bottom one can be applied again after it was popped.
    for (StackEntry& e : Stack) ReplaceInBlock(e.block, old, replacement);
    ReplaceInBlock(CameraState.cinematicBlock, old, replacement);
}

// Clears the trajectory from the live block, every stack entry and the cut-scene save, so none of
// them still holds the pointer.
void ForgetCameraTraject(const NztTraject* traject) {
    if (traject == nullptr) return;
    if (CameraControl.traject == traject) CameraControl.traject = nullptr;
    for (StackEntry& e : Stack)
        if (e.block.traject == traject) e.block.traject = nullptr;
    if (CameraState.cinematicBlock.traject == traject) CameraState.cinematicBlock.traject = nullptr;
}

bool GetCameraTargetPosition(Vec3* out) {
    NztBase3D* target = Followed(ControlTarget());
    if (target == nullptr) return false;
    const int32_t point = CameraControl.targetAttachPoint;
    // An attach point whose anchor is a valid vertex gives that posed vertex. Otherwise the
    // object's position raised by headHeight is used.
    if (point >= 0 && IsBaseObject(target)) {
        const auto* o = static_cast<const NztBaseObject*>(target);
        if (static_cast<size_t>(point) < o->attachPoints.size()) {
            const uint32_t anchor = o->attachPoints[static_cast<size_t>(point)].Anchor;
            if (anchor < o->vertices.size()) {
                *out = o->PosedVertex(anchor);
                return true;
            }
        }
    }
    *out = FromArray(target->Position);
    out->y += target->headHeight;
    return true;
}

// Sets the look-at and aim points directly, without easing: distance units from the target at the
// given angle, raised by the height offset.
void PlaceCameraBehind(NztBase3D* target, float angle, float distance) {
    if (target == nullptr) return;
    const float a = angle * RadiansPerAngleUnit;
    const Vec3 p = FromArray(target->Position);
    const Vec3 point = {p.x - std::sin(a) * distance, p.y + CameraState.eyeHeightOffset,
                        p.z - std::cos(a) * distance};
    MainCamera.lookAtPoint = point;
    MainCamera.aimPoint = point;
}

void StartCameraShake(const Vec3& point, float time, float strength) {
    const Vec3 d = point - MainCamera.eye;
    // The strength falls with distance, measured as at least 1. Example: strength 10 at 50 units
    // gives 0.2. Below 0.0001, or for a value that is not a number, the shake already running
    // stays as it is.
    const float distance = std::max(std::sqrt(Dot(d, d)), 1.0f);
    const float a = strength / distance;
    if (!(a > 0.0001f)) return;
    CameraState.shakeTime = time;
    CameraState.shakeStrength = a;
}

// The inverse is recomputed so the view-axis rows the modes read stay in step with the rotation.
void SetCameraRotation(const float m[9]) {
    std::copy(m, m + 9, MainCamera.rotation);
    MatrixInverse3(MainCamera.rotation, MainCamera.inverse);
}

void GetCameraRotation(float out[9]) {
    std::copy(MainCamera.rotation, MainCamera.rotation + 9, out);
}

// A factor between 0 and 1 eases the field of view in UpdateCamera; any other factor applies the
// value at once.
void SetCameraFovTarget(float fov, float factor) {
    float* f = MainCamera.fieldOfView;
    if (factor > 0.0f && factor < 1.0f) {
        f[1] = fov;
        f[2] = factor;
        return;
    }
    f[0] = f[1] = fov;
    f[2] = 0.0f;
    SetFieldOfView(fov);
}

void UpdateCamera() {
    CNztCamera& c = MainCamera;
    CameraControlState& s = CameraState;
    // Input is read first, so the mode update below sees this frame's mouse and wheel.
    CameraServices.readInput(&CameraInput);

    if (s.smoothingFade != 0.0f) {
        bool done = true;
        for (int k = 0; k < 3; ++k) {
            float& v = CameraControl.smoothing[k];
            v += (s.smoothingTargets[k] - v) * FrameRate(s.smoothingFade);
            // The fade ends only once all three factors are within 0.0001 of their targets; they
            // are then snapped to them exactly.
            if (std::fabs(s.smoothingTargets[k] - v) >= 0.0001f) done = false;
        }
        if (done) {
            std::copy(s.smoothingTargets, s.smoothingTargets + 3, CameraControl.smoothing);
            s.smoothingFade = 0.0f;
        }
    }

    float* fov = c.fieldOfView;
    if (fov[2] > 0.0f && fov[2] < 1.0f) {
        fov[0] += (fov[1] - fov[0]) * FrameRate(fov[2]);
        if (std::fabs(fov[1] - fov[0]) <= 0.0001f) {
            fov[0] = fov[1];
            fov[2] = 0.0f;
        }
        SetFieldOfView(fov[0]);
    }

    if (s.update != nullptr) s.update();

    // The camera reads the key kinds its own way: 0 moves in its frame, 1 turns, 2 moves in the
    // world; the eye jumps to the aim.
    if (c.keyCount > 0) {
        c.UpdateKeys();
        for (int32_t i = 0; i < c.keyCount; ++i) {
            const float* v = c.keyStates[i].step;
            switch (c.keys[i].kind) {
                case ControllerKeyMove: {
                    const Vec3 w =
                        Row(c.inverse, 0) * v[0] + Row(c.inverse, 1) * v[1] + Row(c.inverse, 2) * v[2];
                    c.lookAtPoint = c.lookAtPoint + w;
                    c.aimPoint = c.aimPoint + w;
                    c.eye = c.aimPoint;
                    break;
                }
                case ControllerKeyTurn:
                    for (int k = 0; k < 3; ++k) c.angles[k] += v[k];
                    c.UpdateMatrix();
                    break;
                case ControllerKeyPush: {
                    const Vec3 w = {v[0], v[1], v[2]};
                    c.lookAtPoint = c.lookAtPoint + w;
                    c.aimPoint = c.aimPoint + w;
                    c.eye = c.aimPoint;
                    break;
                }
                default:
                    break;
            }
        }
    }

    // The listener is moved before the shake, so the shake does not move the sound.
    UpdateListener(&c.eye.x, c.rotation);
    UpdateSoundPositions();

    if (s.shakeTime != 0.0f) {
        const float a = s.shakeStrength;
        Vec3 offset;
        float* axes[3] = {&offset.x, &offset.y, &offset.z};
        for (float* axis : axes) {
            // With r from RandomTable, each axis moves by (2r - 1)·a·shakeTime. For example, r
            // 0.75, a 0.2 and 0.5 s left give 0.05, so the shake dies away as its time runs out.
            const float r = RandomTable[ShakeRandomIndex++ & RandomTableMask];
            *axis = (2.0f * a * r - a) * s.shakeTime;
        }
        c.Move(offset);
        s.shakeTime = std::max(s.shakeTime - FrameTiming.frameTime, 0.0f);
    }

    c.UpdateView();

    // The floor height read under the aim is what StepFollowOffset uses on the next frame.
    c.belowSurface =
        CameraServices.groundHeightAt(c.aimPoint, 20.0f, c.aimPoint.y, &c.floorHeight, &c.surfaceHeight);

    // With QUORVANE_TRACE_MOVEMENT set, the eye goes to stderr with the characters' positions, ten
    // times a second (the end-to-end runs see the mouse turn the view by it).
    static const bool traced = std::getenv("QUORVANE_TRACE_MOVEMENT") != nullptr;
    if (traced && FrameAccumulators.tickA == 0.0f)
        std::fprintf(stderr, "movement: camera at %.3f %.3f %.3f\n", c.eye.x, c.eye.y, c.eye.z);
}
