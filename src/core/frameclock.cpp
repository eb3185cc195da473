#include "core/frameclock.h"

#include <algorithm>
#include <cmath>

#include "platform/timer.h"

FrameFn FrameFunction = nullptr;
RunModeState RunMode;
void (*RunModeChanger)(uint32_t mode) = nullptr;
FrameClockState FrameClock;
FrameTimingState FrameTiming;
FrameAccumulatorState FrameAccumulators;

namespace {

struct EditorAveraging {
    uint32_t frameCount = 0;
    float rateSum = 0.0f;
};
EditorAveraging gEditorAveraging;

}  // namespace

void ResetFrameClock() {
    RunMode = RunModeState{};
    FrameClock = FrameClockState{};
    FrameTiming = FrameTimingState{};
    FrameAccumulators = FrameAccumulatorState{};
    gEditorAveraging = EditorAveraging{};
}

void InitTimer() {
    FrameTiming.rate = 50.0f;
    FrameTiming.frameTime = 0.02f;
    FrameTiming.frameFactor = 1.0f;
    FrameTiming.inverseFrameFactor = 1.0f;
    FrameClock.frequency = static_cast<double>(QueryPerformanceFrequency());
    FrameClock.inverseFrequency = 1.0 / FrameClock.frequency;
    FrameClock.startCount = QueryPerformanceCounter();
}

bool StepFrameClock(float* measuredRate) {
    const double now = static_cast<double>(QueryPerformanceCounter() - FrameClock.startCount);
    double delta = now - FrameClock.lastFrameTime;
    if (delta < FrameClock.frameCap) return false;
    FrameClock.lastFrameTime = now;
    if (FrameTiming.timeScale != 0.0f) delta *= FrameTiming.timeScale;
    float rate = static_cast<float>(FrameClock.frequency / delta);
    // At least one frame a second, so that dt never exceeds a second (a NaN counts as too slow).
    if (!(rate > 1.0f)) rate = 1.0f;
    FrameTiming.measuredRate = rate;
    *measuredRate = rate;
    return true;
}

void SetFrameRate(float rate) {
    FrameTiming.rate = rate;
    FrameTiming.frameTime = 1.0f / rate;
    FrameTiming.frameFactor = FrameTiming.frameTime * 50.0f;
    FrameTiming.inverseFrameFactor = 1.0f / FrameTiming.frameFactor;
}

void AverageEditorFrameRate(float measuredRate) {
    gEditorAveraging.frameCount += 1;
    gEditorAveraging.rateSum += measuredRate;
    if (gEditorAveraging.frameCount >= 5) {
        SetFrameRate(gEditorAveraging.rateSum * 0.2f);
        gEditorAveraging = EditorAveraging{};
    }
}

uint32_t TakePeriods(float* timer, float dt, float period) {
    float t = *timer + dt;
    if (!std::isfinite(t) || t < 0.0f) t = 0.0f;
    if (!(period > 0.0f) || t < period) {
        *timer = t;
        return 0;
    }
    const float n = std::floor(t / period);
    t -= n * period;
    // Rounding may leave the remainder a hair outside [0, period).
    *timer = t >= 0.0f && t < period ? t : 0.0f;
    return n >= 1.0f ? static_cast<uint32_t>(std::min(n, 1.0e6f)) : 1u;
}

void AdvanceAccumulators(float dt) {
    FrameAccumulatorState& a = FrameAccumulators;
    a.seconds += dt;
    a.tickA += dt;
    a.tickB += dt;
    const uint32_t periods = TakePeriods(&a.twentieth, dt, 0.05f);
    if (periods == 0) return;
    // Each period resets the tick whose turn it is; a frame of two periods or more resets both,
    // and the turn passes on by the number of periods.
    const bool resetA = periods >= 2 || a.resetANext != 0;
    const bool resetB = periods >= 2 || a.resetANext == 0;
    if (resetA) {
        a.lastTickA = a.tickA;
        a.tickA = 0.0f;
    }
    if (resetB) {
        a.lastTickB = a.tickB;
        a.tickB = 0.0f;
    }
    if (periods % 2 != 0) a.resetANext = a.resetANext != 0 ? 0 : 1;
}

void AdvanceHalfSecond(float dt) {
    FrameAccumulatorState& a = FrameAccumulators;
    a.halfSecond += dt;
    if (TakePeriods(&a.halfSecondDue, dt, 0.5f) == 0) return;
    a.lastHalfSecond = a.halfSecond;
    a.halfSecond = 0.0f;
}

FollowShares FollowEaseShares(float share) {
    FollowShares f;
    const float k = FrameTiming.frameFactor;
    f.share = EaseShare(share);
    const double s = static_cast<double>(share);
    if (k == 1.0f || !(k > 0.0f) || !(s > 0.0) || !(s < 1.0)) return f;
    // After k steps, each moving the target by d = (now - before) / k and then taking s of what is
    // left, what is left is q (now - value) + d ((1 - s)(1 - q) / s - q k), with q = (1 - s)^k.
    const double kd = static_cast<double>(k);
    const double logRest = std::log1p(-s);
    const double q = std::exp(kd * logRest);
    const double taken = -std::expm1(kd * logRest);  // 1 - q, without the cancellation
    f.lag = static_cast<float>(((1.0 - s) * taken / s - q * kd) / kd);
    return f;
}
