// The frame clock with its 60-per-second cap, the frame-time values everything moving multiplies
// by, the accumulators that pace slow work, and the run mode. The main loop calls FrameFunction
// once per pass; the game installs its frame functions there.
#pragma once

#include <cmath>
#include <cstdint>

using FrameFn = void (*)();
// The function the main loop calls once per pass (null until the game installs one).
extern FrameFn FrameFunction;

constexpr uint32_t RunModeGame = 1;
constexpr uint32_t RunModeEditor = 2;
constexpr uint32_t RunModeBackToGame = 3;  // never stored: becomes RunModeGame, keeping the clock
constexpr uint32_t RunModeVideo = 4;

struct RunModeState {
    uint32_t current = 0;  // 0 until game mode is entered
    uint32_t previous = 0;
};
extern RunModeState RunMode;

// Switches the run mode (and with it the frame function). The game installs its SetRunMode here at
// start-up; lower floors that change the mode call through it. Null does nothing.
extern void (*RunModeChanger)(uint32_t mode);

// The performance-counter clock. Times are in counter ticks since the start count.
struct FrameClockState {
    double frequency = 0.0;  // ticks per second
    double inverseFrequency = 0.0;
    int64_t startCount = 0;
    double lastFrameTime = 0.0;
    double frameCap = 0.0;  // frequency / 60: the least time between two frames
};
extern FrameClockState FrameClock;

struct FrameTimingState {
    float measuredRate = 50.0f;       // frames per second of the last clock step, at least 1
    float rate = 50.0f;               // the rate the frame time is derived from
    float frameTime = 0.02f;          // dt, seconds
    float frameFactor = 1.0f;         // dt x 50: the frame in steps of 1/50 s
    float inverseFrameFactor = 1.0f;  // 1 / (dt x 50)
    float timeScale = 0.0f;           // 0 = real time; 2 runs game time twice as fast
};
extern FrameTimingState FrameTiming;

// Accumulators that pace slow work without timers. The 0.05-second accumulator alternately resets
// tickA and tickB, so each of them is reset every 0.1 s, half a period apart, and reads exactly 0.0
// only in the frame that reset it. The period accumulators (twentieth, halfSecondDue) keep what a
// frame carries them past their period, so that the ticks come as often as game time says at any
// frame time, not once per whole number of frames; a frame that spans two 0.05 s periods (10
// frames a second and slower) resets both tickA and tickB.
struct FrameAccumulatorState {
    float halfSecond = 0.0f;  // reads exactly 0.0 in the frame that completes half a second
    float lastHalfSecond = 0.0f;
    float halfSecondDue = 0.0f;  // game time toward the next half second
    float twentieth = 0.0f;
    float tickA = 0.0f;
    float lastTickA = 0.0f;
    float tickB = 0.0f;
    float lastTickB = 0.0f;
    uint32_t resetANext = 1;
    double seconds = 0.0;  // game time run so far: the sum of every frame's dt (traces stamp their lines with it)
};
extern FrameAccumulatorState FrameAccumulators;

// Start values of the run mode, the clock, the frame time and the accumulators (frame time 1/50 s).
void ResetFrameClock();
void InitTimer();

// The clock step: false when less than the frame cap has passed since the last frame (the pass
// then does nothing); otherwise the frame time is taken and *measuredRate is the scaled rate.
bool StepFrameClock(float* measuredRate);
// Derives the frame time, the frame factor and its inverse from a rate.
void SetFrameRate(float rate);
// The editor frame's rate: the average of five measured rates, applied every fifth frame.
void AverageEditorFrameRate(float measuredRate);
// The 0.05 s accumulator and the two 0.1 s ticks, in the game and the editor frame.
void AdvanceAccumulators(float dt);
// The half-second accumulator, in the game frame only.
void AdvanceHalfSecond(float dt);
// Adds dt to a period timer and answers the whole periods it now holds, taking them out: the
// remainder counts toward the next period. A non-finite timer starts again from 0.
uint32_t TakePeriods(float* timer, float dt, float period);

// The share of the way an ease covers in this frame when it covers `share` of what is left in each
// step of 1/50 s: 1 - (1 - share)^k over the frame's k steps, so that an ease takes as long in game
// time at any frame rate and never ends at once below 50 frames a second (share x k would take the
// whole way in one frame of 0.1 s for any share from 0.2). Exactly the share at one step a frame.
inline float EaseShare(float share) {
    const float k = FrameTiming.frameFactor;
    const float s = share < 0.0f ? 0.0f : share > 1.0f ? 1.0f : share;
    if (k == 1.0f) return s;
    if (!(k > 0.0f)) return 0.0f;
    return 1.0f - std::pow(1.0f - s, k);
}

// An ease toward a target that moves: what the frame's k steps of 1/50 s do when the target went
// evenly from where it was at the last ease to where it is now, each step taking `share` of what
// is left. So a follower keeps the same distance behind a target that moves steadily at any frame
// rate (an ease by EaseShare alone after the target's whole move lags the less, the longer the
// frame). value' = value + (now - value) x share - (now - before) x lag; lag is 0 at one step a
// frame, where this is the plain ease.
struct FollowShares {
    float share = 0.0f;
    float lag = 0.0f;
};
FollowShares FollowEaseShares(float share);
inline float FollowEase(float value, float before, float now, const FollowShares& f) {
    const float eased = value + (now - value) * f.share;
    return f.lag == 0.0f ? eased : eased - (now - before) * f.lag;
}
