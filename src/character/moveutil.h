// Small helpers shared by the movement files: button tests over the input tables, headings and
// turns in angle units, and finite-value guards. Main thread only.
#pragma once

#include <cmath>
#include <cstdint>

#include "character/entity.h"
#include "core/frameclock.h"
#include "core/input.h"
#include "core/nztmath.h"
#include "objects/objecthooks.h"
#include "objects/objtype.h"

// The frames that complete a 0.1 s period (held-button and speed events are raised on them).
inline bool TenthTick() {
    return FrameAccumulators.tickA == 0.0f;
}

inline bool ButtonDown(int b) {
    return KeyStates.actions && KeyStates.actions[b] != 0;
}
inline bool ButtonWasDown(int b) {
    return KeyStates.previousActions && KeyStates.previousActions[b] != 0;
}
inline bool ButtonPressed(int b) {
    return ButtonDown(b) && !ButtonWasDown(b);
}
inline bool ButtonReleased(int b) {
    return !ButtonDown(b) && ButtonWasDown(b);
}

// The pad stick with a disabled direction read as 0 (negative x left, negative y forward).
float StickX();
float StickY();

// Heading of the object's forward row, angle units in (-2048, 2048].
inline float HeadingOf(const NztBaseObject* o) {
    return std::atan2(o->rotation[6], o->rotation[8]) * AngleUnitsPerRadian;
}
inline int32_t YawOf(const NztBaseObject* o) {
    return static_cast<int32_t>((o->packedAngles >> 12) & 0xFFFu);
}
// Turns the character about the vertical by delta angle units (a non-finite turn is none).
inline void TurnYawBy(NztEntity* e, float delta) {
    if (std::isfinite(delta)) e->TurnBy(RoundToInt(delta));
}
// Turns the character by a turn of perStep angle units a step of 1/50 s, for the steps this frame
// stands for. The yaw is kept in whole units: a step's turn is rounded as it is when a frame is
// one step, and what the frame's share of it leaves over whole units is carried to the next frame,
// so that a slow turn (a fraction of a unit a frame at 100 frames a second) turns as far in a
// second at any frame rate.
inline void TurnYawPerStep(NztEntity* e, float perStep) {
    if (!std::isfinite(perStep)) return;
    float& carry = e->moveWork.turnCarry;
    const float turn = static_cast<float>(RoundToInt(perStep)) * FrameTiming.frameFactor + carry;
    if (!std::isfinite(turn)) {
        carry = 0.0f;
        return;
    }
    const int32_t whole = RoundToInt(turn);
    carry = turn - static_cast<float>(whole);
    e->TurnBy(whole);
}

// A move that lands the character on water ends the vertical speed the ground following gathered
// while it settled in the air: the swim hold would go on by it for good, sinking the swimmer
// through the floor. (On the floor the next settling ends it.)
inline void LandedOnWater(NztEntity* e) {
    e->verticalVelocity = 0.0f;
}

inline float Clampf(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}
inline float Approach(float value, float target, float rate) {
    return value + (target - value) * rate;
}
// The share of the way a turn toward a heading covers in this frame when it turns `share` of
// what is left each step of 1/50 s. Up to 1 it is EaseShare's; above 1 (scripts may ask up to 2)
// each step swings past the heading by share - 1 of what was left, and over the frame's k steps
// what is left is (share - 1)^k on the far side: the swing dies away (or, at 2, goes on) in the
// same game time at any frame rate, where share x k would swing ever wider below 50 frames a
// second. Exactly the share at one step a frame.
inline float TurnShare(float share) {
    const float k = FrameTiming.frameFactor;
    if (k == 1.0f || !std::isfinite(share)) return share;
    if (!(k > 0.0f)) return 0.0f;
    const float left = 1.0f - share;
    const float kept = std::pow(std::fabs(left), k);
    return 1.0f - (left < 0.0f ? -kept : kept);
}
// A probe answer that is not a finite number is none.
inline bool Finite(float v) {
    return std::isfinite(v);
}
