// The scripted moves that sit on a character's action stack: falls, dives, jumps, jumps up to a
// hold, jumps between climbing holds, the climb over a ledge, and keeping to a trajectory line.
// Each runs once per frame until its last phase ends and it takes itself off the stack. While one
// runs for the player (or the character the player rides) the player's animation state machine is
// off.
//
// An event a move sends may end the character (a death, a removal): the move then stops at once.
#include <algorithm>
#include <cmath>

#include "camera/traject.h"
#include "character/entity.h"
#include "character/moveutil.h"
#include "collision/collquery.h"
#include "core/frameclock.h"
#include "core/nztmath.h"
#include "model/anim.h"
#include "model/mesh.h"
#include "objects/objecthooks.h"
#include "objects/objtype.h"

// Of the movement code (character/probes.cpp).
float EntityBodyHeight(const NztEntity* e);
Vec3 EntityHandPoint(const NztEntity* e);

float EntityMoveExtent(const NztEntity* e) {
    return e->stepHeight > 0.0f ? e->stepHeight : EntityBodyHeight(e);
}

namespace {

constexpr float GravityStep = 0.099999994f;
constexpr float MinFallSpeed = -50.0f;
// A drop of this many extents kills on landing.
constexpr float FatalDrops = 50.0f;
constexpr float RoundLandingDrop = 100.0f;
constexpr float ClimbStartSpeed = 0.2f;
constexpr float ClimbGravity = 0.15f;
constexpr int32_t SlopeRoll = 600;
constexpr float NoGround = -4000000.0f;

constexpr uint32_t EventTookHold = 56;
constexpr uint32_t EventLeftHold = 57;
constexpr uint32_t EventClimbStep = 59;
constexpr uint32_t EventStuck = 128;

constexpr uint32_t StateHolding = 1;
constexpr uint32_t StateMachineMove = 4;
constexpr uint32_t JumpWalkSlot = 46;
// The button of the fighting jumps (Alt, or pad button 0).
constexpr int FightButton = 2;

// The slot of an animation name; the names are those of the slot table.
uint32_t Slot(const char* name) {
    const int32_t s = FindAnimSlot(name);
    return s < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(s);
}

struct Ground {
    float height = NoGround;  // the surface: water top over water, else the floor
    float depth = 0.0f;       // water over the floor
    bool water = false;
};

float Dt50() {
    return FrameTiming.frameFactor;
}

bool TickFrame() {
    return FrameAccumulators.tickA == 0.0f;
}

// The steps the moves share, with access to the character.
class MoveSteps {
public:
    explicit MoveSteps(NztEntity* e) : e_(e), handle_(EventObjectHandle(e)) {}

    bool Alive() const { return StillThere(e_, handle_); }

    bool Is(const char* name) const {
        const NztAnim* a = e_->currentAnim;
        return a != nullptr && a == e_->GetAnim(Slot(name));
    }
    bool Has(const char* name) const { return e_->GetAnim(Slot(name)) != nullptr; }
    bool AtEnd() const { return e_->IsAnimAtEnd() != 0; }
    void Set(const char* name, int32_t fromFrame = 0) { e_->SetAnimIndex(Slot(name), fromFrame, 0xFFFFFFFFu, 0); }
    void Blend(const char* name, int32_t fromFrame = 0) {
        e_->BlendToAnimIndex(Slot(name), fromFrame, 0xFFFFFFFFu, 0);
    }

    // The player, when this character is it or the one it rides.
    NztEntity* Player() const {
        NztEntity* p = PlayerEntity;
        if (p == nullptr) return nullptr;
        return p == e_ || p->riddenEntity == e_ ? p : nullptr;
    }
    // Takes the buttons from the player for the move's frame. A climbing move clears the player's
    // contact words as it starts (starting): what the sweeps reported while it hung (the wall it
    // holds) says nothing of where the jump goes. On the later frames they are left alone, so that
    // the move reads what the sweeps of its own frames report (the face of a corner met, the wall
    // reached behind it); cleared every frame, they would never be seen set.
    void SuspendControl(bool starting = false) {
        if (NztEntity* p = Player()) {
            p->animStateMachine = 0;
            if (starting) p->ResetControlState();
        }
    }
    void RestoreControl() {
        if (NztEntity* p = Player()) p->animStateMachine = p->inputDriven;
    }

    // The move's vertical speed is a speed of a step of 1/50 s, gravity taking its step from it
    // after each such step; a frame is Dt50() steps.
    float Gravity() const { return GravityStep * e_->weight; }
    // The speed of the first step from the given speed (the vertical velocity the move starts with).
    void StartFallSpeed(float from) { e_->fallSpeed = std::max(from - Gravity(), MinFallSpeed); }
    // How far the speed carries the character this frame: as far as the frame's steps would, the
    // speed losing gravity's step after each (one step a frame moves by the speed), so that a
    // flight or a fall takes the same course in the same game time at any frame rate.
    float FrameRise() const { return Rise(Dt50()); }
    // The same over the frame's first step of 1/50 s (the whole frame when it is shorter).
    float FirstStepRise() const { return Rise(std::min(Dt50(), 1.0f)); }
    float Rise(float k) const {
        return std::max(e_->fallSpeed * k - 0.5f * Gravity() * k * (k - 1.0f), MinFallSpeed * k);
    }
    // Gravity's steps of the frame (or of k steps) taken from the speed.
    void Accelerate() { Accelerate(Dt50()); }
    void Accelerate(float k) { e_->fallSpeed = std::max(e_->fallSpeed - Gravity() * k, MinFallSpeed); }

    // The ground under the character within the move's range; with nothing under it the last
    // support stands, as for the ground following.
    Ground Probe() const {
        Ground g;
        float floor = e_->supportHeight, surface = e_->supportHeight;
        const Vec3 at{e_->Position[0], e_->Position[1], e_->Position[2]};
        g.water = GroundHeightAt(at, EntityMoveExtent(e_), e_->supportHeight, &floor, &surface, e_) != 0;
        if (!std::isfinite(floor)) floor = e_->supportHeight;
        if (!std::isfinite(surface)) surface = floor;
        g.height = g.water ? surface : floor;
        g.depth = g.water && floor > NoGround ? surface - floor : (g.water ? 1.0e9f : 0.0f);
        e_->floorHeight = floor;
        return g;
    }
    // One frame of falling; true when the character landed (y on the ground).
    bool FallStep(const Ground& g) {
        const float y = e_->Position[1] + FrameRise();
        if (y > g.height) {
            e_->Position[1] = y;
            Accelerate();
            return false;
        }
        Land(g);
        return true;
    }
    void Land(const Ground& g) {
        e_->airborne = 0;
        e_->Position[1] = e_->supportHeight = g.height;
        if (g.water) LandedOnWater(e_);
    }
    float Drop(const Ground& g) const { return std::fabs(e_->startHeight - g.height); }
    bool Fatal(float drop) const { return drop >= FatalDrops * EntityMoveExtent(e_); }

    // Leaves the hold it had (57) and clears the action state, keeping a state-machine move.
    bool LetGoOfHold(bool keepMove) {
        if (keepMove && e_->actionState == StateMachineMove) return true;
        const bool held = e_->actionState == StateHolding;
        e_->actionState = 0;
        return !held || RaiseEventAndStay(e_, EventLeftHold);
    }
    // The move is over: idle, control back, off the stack.
    void End(void (NztEntity::*callback)()) {
        e_->actionIdle = 1;
        RestoreControl();
        e_->airborne = 0;
        e_->RemoveAction(MakeAction(callback));
        if (e_->actionState == StateMachineMove) e_->actionState = 0;
    }
    // The move ends with a fatal landing: the character dies through the life step.
    void EndDead(void (NztEntity::*callback)()) {
        End(callback);
        e_->SetLife(0.0f);
    }

    float HandHeight() const { return EntityHandPoint(e_).y; }
    // The body moved up by dy within the frame, before its posing: the posed hand goes with it, so
    // that a later look for a ledge in the same frame finds the hand where the body now holds it.
    void HandFollows(float dy) {
        float posed[3];
        e_->GetPointPosition(e_->hangPoint, posed);
        posed[1] += dy;
        e_->SetPointPosition(e_->hangPoint, posed);
    }
    // y moved so that the hand is at the hold. The hold places the body after its posing and its
    // ground probe, which the next frame's hanging check and posing read: placed, not moved, it
    // is not swept there (a jump that rose further in a frame than the ledge lies above the hand
    // has taken the body past the ledge's top, which would hold it up), the posed hand goes with
    // it, and the ground under it is the one under its new place.
    void SnapHand(float hand) {
        const float before = e_->Position[1];
        e_->Position[1] = e_->ledgeHeight - (hand - e_->Position[1]);
        const float dy = e_->Position[1] - before;
        if (!std::isfinite(dy) || dy == 0.0f) return;
        Placed({0.0f, dy, 0.0f});
        e_->supportHeight = Probe().height;
    }
    // The body was placed by d: its previous position and its posed hand go with it.
    void Placed(const Vec3& d) {
        float posed[3];
        e_->GetPointPosition(e_->hangPoint, posed);
        const float by[3] = {d.x, d.y, d.z};
        for (int k = 0; k < 3; ++k) {
            if (by[k] == 0.0f) continue;
            e_->PreviousPosition[k] += by[k];
            posed[k] += by[k];
        }
        e_->SetPointPosition(e_->hangPoint, posed);
    }
    // Brings the body up to the wall ahead within the reach of WallAhead, one size from it as the
    // hanging keeps it. A sideways jump that the face of an inner corner stopped stands where its
    // last whole step left it, which is up to a frame's move short of the face: at 10 frames a
    // second, far enough back that after the turn its hand would be over no ledge. Placed, as
    // SnapHand places it.
    void UpToWall() {
        if (e_->probeShape == nullptr) return;
        const float* r = e_->rotation;
        const Vec3 forward{r[6], r[7], r[8]};
        const Vec3 base{e_->Position[0], e_->Position[1] + e_->probeShape->typeHeight, e_->Position[2]};
        const Vec3 end = base + forward * (std::max(e_->size, 0.5f) + e_->hangReach);
        CollideSegment(base, end, e_);
        Vec3 hit = end;
        if (CollideSegmentNearest(base, end, &hit) == 0) return;
        const float gap = (hit.x - base.x) * forward.x + (hit.y - base.y) * forward.y + (hit.z - base.z) * forward.z -
                          e_->size;
        if (!std::isfinite(gap) || gap <= 0.0f) return;
        const Vec3 before{e_->Position[0], e_->Position[1], e_->Position[2]};
        e_->MoveForward(gap);
        Placed(Vec3{e_->Position[0], e_->Position[1], e_->Position[2]} - before);
    }
    // Hangs on the hold: "ClimbStatic", 56 unless already holding, state 1.
    bool TakeHold() {
        Blend("ClimbStatic");
        const bool was = e_->actionState == StateHolding;
        e_->actionState = StateHolding;
        e_->actionIdle = 1;
        RestoreControl();
        e_->airborne = 1;
        return was || RaiseEventAndStay(e_, EventTookHold);
    }

    // The ledge under the hand within reach (the hold height is then the ledge's).
    bool LedgeUnderHand(float reach) { return LedgeOnHandPath(reach, 0.0f); }
    // A ledge within reach of the hand, or of any height the hand came down through since the last
    // frame (`fell` higher then). Looked for at the hand's height alone, a ledge that the hand went
    // by between two frames was not seen: at 30 frames a second a fall of four units a frame
    // stepped over the two that the reach spans, where at 50 it came down within them. The wall
    // must still stand ahead of the body where it is now, so the hand is below the ledge's top.
    bool LedgeOnHandPath(float reach, float fell) {
        const float kept = e_->hangReach;
        e_->hangReach = reach + 0.5f * fell;
        const float along[3] = {0.0f, 0.5f * fell, 0.0f};
        const bool found = e_->HangLedgeUnderHand(along) != 0;
        e_->hangReach = kept;
        return found;
    }
    bool WallAhead() const { return e_->WallAhead(std::max(e_->size, 0.5f) + e_->hangReach) != 0; }
    // A ledge round the corner on the left (left) or right; *turn the quarter turn to take.
    bool LedgeRoundCorner(bool left, int32_t* turn) {
        return (left ? e_->CanTurnLeftAtLedge(turn) : e_->CanTurnRightAtLedge(turn)) != 0;
    }

    NztEntity* e_;
    uint32_t handle_;
};

using Move = void (NztEntity::*)();

// The first frame of the falling and jumping moves.
void FirstFallFrame(MoveSteps& m, bool fromRest) {
    NztEntity* e = m.e_;
    e->startHeight = e->Position[1];
    m.StartFallSpeed(fromRest ? 0.0f : e->verticalVelocity);
    e->actionIdle = 0;
    e->airborne = 1;
}

// A climbing jump up or down: the hold is reached, or the character falls back.
void ClimbVertical(NztEntity* e, const char* first, const char* second, Move self) {
    MoveSteps m(e);
    m.SuspendControl(e->actionIdle != 0);
    if (e->actionIdle != 0) {
        e->climbSpeed = ClimbStartSpeed * EntityMoveExtent(e);
        e->actionIdle = 0;
        e->startHeight = e->Position[1];
        m.Probe();
    }
    const float hand = m.HandHeight();
    auto hold = [&] {
        m.SnapHand(hand);
        e->RemoveAction(MakeAction(self));
        if (!m.TakeHold()) return;
        RaiseEvent(e, EventClimbStep);
    };
    auto fallBack = [&](bool blend) {
        if (blend) m.Blend("JumpHandUpBig03b", 1);
        e->airborne = 0;
        e->actionIdle = 1;
        m.RestoreControl();
        e->RemoveAction(MakeAction(self));
        m.LetGoOfHold(false);
    };
    if (m.Is(first)) {
        if (m.AtEnd()) {
            e->climbSpeed = e->verticalVelocity;
            if (hand < e->ledgeHeight) {
                m.Set(second);
            } else {
                hold();
            }
        } else if (hand >= e->ledgeHeight) {
            hold();
        }
        return;
    }
    if (m.Is(second)) {
        // Back on the ground it started from: the jump missed.
        if (e->climbSpeed < 0.0f && e->Position[1] <= e->floorHeight) {
            fallBack(true);
            return;
        }
        if ((e->climbSpeed >= 0.0f && hand >= e->ledgeHeight) || (e->climbSpeed < 0.0f && hand <= e->ledgeHeight)) {
            hold();
            return;
        }
        if (e->climbSpeed >= 0.0f || e->Position[1] > e->floorHeight) {
            // The climb speed is a speed of a step of 1/50 s that loses ClimbGravity after each:
            // the frame's steps carry the character as far as they would one by one.
            const float k = Dt50();
            const float rise = e->climbSpeed * k - 0.5f * ClimbGravity * k * (k - 1.0f);
            e->Position[1] = std::max(e->Position[1] + rise, e->floorHeight);
            e->climbSpeed -= ClimbGravity * k;
            // Falling back to where it started.
            if (e->climbSpeed < 0.0f) e->ledgeHeight = e->startHeight;
            return;
        }
        fallBack(true);
        return;
    }
    if (m.Is("MoveStatic01")) fallBack(false);
}

// A sideways climbing jump along the ledge (quarter: +1024 left, -1024 right).
void ClimbSideways(NztEntity* e, const char* first, const char* second, int32_t quarter, Move self) {
    MoveSteps m(e);
    m.SuspendControl(e->actionIdle != 0);
    if (e->actionIdle != 0) {
        e->actionIdle = 0;
        e->startHeight = e->Position[1];
    }
    auto holdHere = [&](bool step) {
        e->Position[1] = e->startHeight;
        e->FaceWall();
        e->RemoveAction(MakeAction(self));
        if (!m.TakeHold()) return;
        if (step) RaiseEvent(e, EventClimbStep);
    };
    if (m.Is(first)) {
        if (!m.AtEnd()) {
            int32_t turn = 0;
            if (e->contact != 0 && m.Has("ClimbJumpBack02") && m.LedgeRoundCorner(quarter > 0, &turn)) {
                e->TurnBy(turn);
                m.UpToWall();
                m.Set("ClimbJumpBack02");
                e->RemoveAction(MakeAction(self));
                e->PushAction(MakeAction(&NztEntity::ActClimbJumpBack));
                RaiseEvent(e, EventClimbStep);
            }
            return;
        }
        if (!m.LedgeUnderHand(e->hangReach)) {
            e->actionIdle = 1;
            m.RestoreControl();
            e->RemoveAction(MakeAction(self));
            if (!m.LetGoOfHold(false)) return;
            e->StartJump();
            return;
        }
        if (!m.Has(second)) {
            holdHere(true);
            return;
        }
        m.Set(second);
        RaiseEvent(e, EventClimbStep);
        return;
    }
    if (m.Is(second)) {
        if (!m.AtEnd()) {
            e->SnapToWall();
            return;
        }
        holdHere(false);
        return;
    }
    if (m.Is("MoveStatic01")) {
        e->actionIdle = 1;
        m.RestoreControl();
        e->airborne = 0;
        e->RemoveAction(MakeAction(self));
        m.LetGoOfHold(false);
    }
}

// The jump up to a hand hold, straight up or ahead.
void JumpToHold(NztEntity* e, bool ahead, Move self) {
    MoveSteps m(e);
    m.SuspendControl();
    const char* takeOff = ahead ? "JumpHandAway01" : "JumpHandUpBig01";
    const char* flight = ahead ? "JumpHandAway02" : "JumpHandUpBig02";
    const char* miss = ahead ? "JumpHandAway03" : "JumpHandUpBig03";
    const char* landing = ahead ? "JumpHandAway03b" : "JumpHandUpBig03b";
    if (e->actionIdle != 0) {
        FirstFallFrame(m, false);
        e->climbSpeed = ClimbStartSpeed * EntityMoveExtent(e);
        if (!m.LetGoOfHold(true)) return;
    }
    const Ground g = m.Probe();
    const float hand = m.HandHeight();
    auto reached = [&] {
        if (!ahead) return hand >= e->ledgeHeight;
        const Vec3 at{e->Position[0], hand, e->Position[2]};
        const float surface = NearestSurface(at, EntityMoveExtent(e), NoGround, e);
        return surface >= hand - 50.0f && std::fabs(surface - e->ledgeHeight) <= 10.0f &&
               std::fabs(hand - e->ledgeHeight) <= std::max(e->climbSpeed, 0.0f) + 10.0f;
    };
    auto hold = [&] {
        m.SnapHand(hand);
        if (ahead) e->ResetControlState();
        e->RemoveAction(MakeAction(self));
        m.TakeHold();
    };
    if (m.Is(takeOff)) {
        if (reached()) {
            hold();
        } else if (m.AtEnd()) {
            m.StartFallSpeed(e->verticalVelocity);
            m.Set(flight);
        }
        return;
    }
    if (m.Is(flight)) {
        if (e->fallSpeed >= 0.0f || e->Position[1] + m.FrameRise() > g.height) {
            if (reached()) {
                hold();
                return;
            }
            if (e->fallSpeed < 0.0f && m.Has(miss)) m.Set(miss);
        }
    }
    if (m.Is(flight) || m.Is(miss)) {
        if (!m.FallStep(g)) return;
        const float drop = m.Drop(g);
        if (g.water) {
            m.Set("DiveEndWater", 1);
        } else if (m.Fatal(drop)) {
            m.Set("DiveEndFloorDead01");
        } else if (drop >= RoundLandingDrop && m.Has("JumpReceiptRound")) {
            m.Set("JumpReceiptRound");
        } else {
            m.Set(landing, 1);
        }
        return;
    }
    if (m.Is("DiveEndFloorDead01")) {
        if (m.AtEnd()) m.EndDead(self);
        return;
    }
    if ((m.Is(landing) || m.Is("JumpReceiptRound") || m.Is("DiveEndWater")) && !m.AtEnd()) {
        e->Position[1] = e->supportHeight;
        return;
    }
    m.End(self);
}

}  // namespace

void NztEntity::ActFallDown() {
    MoveSteps m(this);
    m.SuspendControl();
    const uint32_t fallDown = Slot("FallDown");
    if (actionReset != 0) {
        startHeight = Position[1];
        m.StartFallSpeed(verticalVelocity);
        m.Set("FallDown");
        actionIdle = 0;
        airborne = 1;
        actionReset = 0;
    }
    auto end = [&](bool dead) {
        actionReset = 1;
        if (dead) {
            m.EndDead(&NztEntity::ActFallDown);
        } else {
            m.End(&NztEntity::ActFallDown);
        }
    };
    NztAnim* falling = GetAnim(fallDown);
    if (falling != nullptr && (currentAnim == falling || requestedAnim == falling)) {
        if (TickFrame() && verticalVelocity == 0.0f && contact != 0 && !RaiseEventAndStay(this, EventStuck)) return;
        const Ground g = m.Probe();
        if (!m.FallStep(g)) return;
        const float drop = m.Drop(g);
        if (m.Fatal(drop)) {
            m.Set("FallEndFloor");
        } else if (g.water) {
            m.Set("DiveEndWater", 1);
        } else {
            m.Set("RoundForward", 1);
        }
        return;
    }
    if ((m.Is("DiveEndWater") && m.AtEnd()) || m.Is("MoveStatic01")) {
        end(false);
    } else if (m.Is("RoundForward")) {
        if (!m.AtEnd()) return;
        m.Set("MoveStatic01");
        end(false);
    } else if (m.Is("FallEndFloor")) {
        if (m.AtEnd()) end(true);
    } else if (currentAnim == nullptr) {
        end(false);
    }
}

void NztEntity::ActDive() {
    MoveSteps m(this);
    m.SuspendControl();
    if (actionIdle != 0) {
        FirstFallFrame(m, false);
        if (!m.LetGoOfHold(true)) return;
    }
    const Move self = &NztEntity::ActDive;
    const int32_t slope = groundPitch < 0 ? -groundPitch : groundPitch;
    if (currentAnim != nullptr && currentAnim->DiveStartFlag != 0) {
        if (!m.AtEnd()) return;
        const Ground g = m.Probe();
        if (Position[1] <= g.height) {
            m.Land(g);
            m.Set("DiveEndFloor");
        } else {
            m.Set("DiveFastDown");
        }
        return;
    }
    if (m.Is("DiveFastDown")) {
        const Ground g = m.Probe();
        if (!m.FallStep(g)) return;
        const float drop = m.Drop(g);
        if (g.water && g.depth >= swimDepth) {
            m.Set("DiveEndWater");
        } else if (g.water) {
            m.Set(m.Fatal(drop) ? "DiveEndFloorDead01" : "DiveEndFloor");
        } else if (!m.Fatal(drop)) {
            m.Set("DiveEndFloor");
        } else {
            m.Set(slope > SlopeRoll ? "DiveEndFloorRound" : "DiveEndFloorDead01");
        }
        return;
    }
    if (m.Is("DiveEndFloorRound")) {
        if (slope >= SlopeRoll) {
            if (m.Probe().water) m.Set("DiveEndWaterRoundDead01");
        } else if (m.AtEnd()) {
            m.Set("DiveEndFloorRoundDead01");
        }
        return;
    }
    if (m.Is("DiveEndWater")) {
        if (!m.AtEnd()) return;
        m.Blend("SwimWalk");
        m.End(self);
    } else if (m.Is("DiveEndFloor")) {
        if (!m.AtEnd()) return;
        m.Set("MoveStatic01");
        m.End(self);
    } else if (m.Is("DiveEndFloorDead01") || m.Is("DiveEndFloorRoundDead01")) {
        if (m.AtEnd()) m.EndDead(self);
    } else if (m.Is("DiveEndWaterRoundDead01")) {
        if (m.AtEnd()) m.Blend("DiveEndWaterRoundDead02");
    } else {
        m.End(self);
    }
}

namespace {

// The flight of a jump over `steps` steps of 1/50 s of this frame (the last may be a part of one):
// at each, a wall grabbed where the hand came down past its ledge since the last look (`fell`
// below the hand's height then, for the first), then the step's fall, and the landing where it
// reaches the ground. A frame of one step or less is one look and one fall; a longer one looks
// again after each whole step of its fall, as frames of one step each would, so that a ledge the
// hand passes on its way down is grabbed before the body lands.
void FlightSteps(MoveSteps& m, const Ground& g, NztAnim* landing, float steps, float fell) {
    NztEntity* e = m.e_;
    const Move self = &NztEntity::ActJump;
    NztMoveWork& w = e->moveWork;
    for (float left = steps;;) {
        const float k = left > 1.0f ? 1.0f : left;
        w.flightHeight = e->Position[1];
        w.flightStamp = FrameAccumulators.seconds;
        if (e->canHang != 0 && e->Position[1] > g.height && e->contact != 0 && m.Has("ClimbJumpBack02")) {
            const float reach = e->hangReach;
            const bool ledge = m.LedgeOnHandPath(0.5f * EntityMoveExtent(e), fell);
            e->hangReach = reach;
            if (ledge && e->FaceWall() != 0 && m.WallAhead()) {
                m.Set("ClimbJumpBack02");
                e->RemoveAction(MakeAction(self));
                e->PushAction(MakeAction(&NztEntity::ActClimbJumpBack));
                RaiseEvent(e, EventClimbStep);
                return;
            }
        }
        const float rise = m.Rise(k);
        if (!(g.height < e->Position[1] + rise)) break;
        e->Position[1] += rise;
        m.Accelerate(k);
        if (e->fallDownOnLongJump != 0 &&
            e->Position[1] < e->startHeight - FatalDrops * EntityMoveExtent(e) && m.Has("FallDown")) {
            m.End(self);
            e->StartFallDown();
            return;
        }
        left -= k;
        if (!(left > 1e-4f)) return;
        m.HandFollows(rise);
        fell = std::max(-rise, 0.0f);
    }
    m.Land(g);
    const float drop = m.Drop(g);
    const bool round = m.Has("JumpReceiptRound");
    if (!g.water) {
        if (round && drop >= RoundLandingDrop) {
            m.Set("JumpReceiptRound");
        } else {
            e->SetAnim(landing, 0, nullptr, 0);
        }
    } else if (g.depth >= e->swimDepth) {
        m.Set("SwimStatic01");
    } else if (!round || !m.Fatal(drop)) {
        e->SetAnim(landing, 0, nullptr, 0);
    } else {
        m.Set("DiveEndFloorDead01");
    }
}

}  // namespace

void NztEntity::ActJump() {
    MoveSteps m(this);
    m.SuspendControl();
    const Move self = &NztEntity::ActJump;
    if (actionIdle != 0) {
        FirstFallFrame(m, false);
        fightJumped = 0;
        if (!m.LetGoOfHold(true)) return;
    }
    const Ground g = m.Probe();
    NztAnim* takeOff = GetAnim(jumpSlot);
    NztAnim* flight = GetAnim(jumpSlot + 1);
    NztAnim* landing = GetAnim(jumpSlot + 2);
    if (currentAnim != nullptr && currentAnim->JumpStartFlag != 0) {
        static const struct {
            const char* name;
            uint32_t slot;
        } kSlots[] = {{"JumpWalk01", 46}, {"JumpRun01", 49},  {"JumpSprint01", 52}, {"JumpRight01", 58},
                      {"JumpLeft01", 61}, {"JumpBack01", 64}, {"JumpUp01", 55},     {"JumpHandUp01", 67},
                      {"JumpStatic", 44}};
        if (locked == 0 || locked == 1) {
            jumpSlot = JumpWalkSlot;
            for (const auto& s : kSlots)
                if (m.Is(s.name)) jumpSlot = s.slot;
        }
        if (!m.AtEnd()) return;
        m.StartFallSpeed(verticalVelocity);
        if (m.Is("JumpStatic")) {
            m.End(self);
            return;
        }
        flight = GetAnim(jumpSlot + 1);
        landing = GetAnim(jumpSlot + 2);
        // In flight unless the take-off's last step would take the body to the ground (then it
        // landed during the take-off). The rest of a frame longer than that step is the flight's,
        // which may grab a ledge on its way down before it lands, as the flight's own frames do
        // after the take-off's last at one step a frame.
        if (g.height <= Position[1] + m.FirstStepRise()) {
            SetAnim(flight, 0, nullptr, 0);
            if (Dt50() > 1.0f) FlightSteps(m, g, landing, Dt50() - 1.0f, 0.0f);
        } else {
            airborne = 0;
            if (g.water && g.depth >= swimDepth) {
                m.Set("SwimStatic01");
            } else {
                SetAnim(landing, 0, nullptr, 0);
            }
        }
        return;
    }
    // The fighting jumps of the player, one each per jump.
    if (this == PlayerEntity && permissions[EntityPermitFightJump] != 0 && ButtonPressed(FightButton)) {
        if (fightJumped == 0 && m.Has("SpecialFightJump01")) {
            m.Set("SpecialFightJump01", 1);
            m.StartFallSpeed(verticalVelocity);
            fightJumped = 1;
            return;
        }
        if (fightJumped == 1 && permissions[EntityPermitSecondFightJump] != 0 && m.Is("SpecialFightJump01") &&
            m.Has("SpecialFightJump02")) {
            m.Set("SpecialFightJump02", 1);
            fightJumped = 2;
            return;
        }
    }
    if (m.Is("SpecialFightJump01")) {
        if (!m.FallStep(g)) return;
        m.Set(m.Fatal(m.Drop(g)) ? "DiveEndFloorDead01" : "SpecialFightJump02");
        return;
    }
    if (m.Is("SpecialFightJump02") && Position[1] > g.height) {
        // Switched to in the air: it comes down first.
        m.FallStep(g);
        return;
    }
    if (flight != nullptr && currentAnim == flight) {
        if (TickFrame() && verticalVelocity == 0.0f && contact != 0 && !RaiseEventAndStay(this, EventStuck)) return;
        // The hand's way down since the last look of the flight (nothing came down before the
        // first), where a ledge it passed is grabbed.
        const NztMoveWork& w = moveWork;
        const bool followed = w.flightStamp >= 0.0 && std::fabs(FrameAccumulators.seconds - w.flightStamp -
                                                                FrameTiming.frameTime) < 1e-4;
        const float fell = followed && std::isfinite(w.flightHeight) ? std::max(w.flightHeight - Position[1], 0.0f) : 0.0f;
        FlightSteps(m, g, landing, Dt50(), fell);
        return;
    }
    if ((landing != nullptr && currentAnim == landing) || m.Is("JumpReceiptRound") || m.Is("SpecialFightJump02")) {
        if (!m.AtEnd()) {
            Position[1] = supportHeight;
            return;
        }
        m.End(self);
        return;
    }
    if (m.Is("DiveEndFloorDead01")) {
        if (m.AtEnd()) m.EndDead(self);
        return;
    }
    if (takeOff != nullptr && currentAnim == takeOff) return;
    m.End(self);
}

void NztEntity::ActJumpHandUpBig() { JumpToHold(this, false, &NztEntity::ActJumpHandUpBig); }
void NztEntity::ActJumpHandAway() { JumpToHold(this, true, &NztEntity::ActJumpHandAway); }

void NztEntity::ActClimbJumpUp() { ClimbVertical(this, "ClimbJumpUp01", "ClimbJumpUp02", &NztEntity::ActClimbJumpUp); }

void NztEntity::ActClimbJumpDown() {
    ClimbVertical(this, "ClimbJumpDown01", "ClimbJumpDown02", &NztEntity::ActClimbJumpDown);
}

void NztEntity::ActClimbJumpLeft() {
    ClimbSideways(this, "ClimbJumpLeft01", "ClimbJumpLeft02", 1024, &NztEntity::ActClimbJumpLeft);
}

void NztEntity::ActClimbJumpRight() {
    ClimbSideways(this, "ClimbJumpRight01", "ClimbJumpRight02", -1024, &NztEntity::ActClimbJumpRight);
}

void NztEntity::ActClimbJumpBack() {
    MoveSteps m(this);
    m.SuspendControl(actionIdle != 0);
    const Move self = &NztEntity::ActClimbJumpBack;
    if (actionIdle != 0) {
        actionIdle = 0;
        startHeight = Position[1];
    }
    auto letGo = [&] {
        actionIdle = 1;
        m.RestoreControl();
        RemoveAction(MakeAction(self));
        if (!m.LetGoOfHold(false)) return;
        StartJump();
    };
    if (m.Is("ClimbJumpBack01")) {
        // Turned round: the new wall decides.
        if (!m.AtEnd() && contact == 0) return;
        if (!m.LedgeUnderHand(hangReach)) {
            letGo();
            return;
        }
        m.Set("ClimbJumpBack02");
        RaiseEvent(this, EventClimbStep);
        return;
    }
    if (m.Is("ClimbJumpBack02")) {
        const float hand = m.HandHeight();
        if (actionState != 1) {
            m.SnapHand(hand);
            const bool was = actionState == 1;
            actionState = 1;
            if (!was && !RaiseEventAndStay(this, EventTookHold)) return;
        }
        if (!m.WallAhead()) {
            letGo();
            return;
        }
        if (!m.AtEnd()) return;
        RemoveAction(MakeAction(self));
        m.TakeHold();
        return;
    }
    if (m.Is("MoveStatic01") || currentAnim == nullptr) {
        actionIdle = 1;
        m.RestoreControl();
        airborne = 0;
        RemoveAction(MakeAction(self));
        m.LetGoOfHold(false);
    }
}

void NztEntity::ActClimbEndUp() {
    MoveSteps m(this);
    m.SuspendControl(actionReset != 0);
    const Move self = &NztEntity::ActClimbEndUp;
    if (actionReset != 0) {
        climbSpeed = ClimbStartSpeed * EntityMoveExtent(this);
        startHeight = Position[1];
        actionReset = 0;
    }
    if (m.Is("ClimbEndUp")) {
        if (locked != 0 && locked != 1) ResetControlState();
        actionIdle = 0;
        if (!m.AtEnd()) return;
        startHeight = Position[1];
        const Ground g = m.Probe();
        if (g.water && g.depth >= swimDepth) {
            m.Set("DiveEndWater");
        } else {
            m.Set("JumpWalk03");
        }
        RemoveAction(MakeAction(self));
        jumpSlot = JumpWalkSlot;
        actionReset = 1;
        if (!m.LetGoOfHold(false)) return;
        PushAction(MakeAction(&NztEntity::ActJump));
        return;
    }
    if (m.Is("MoveStatic01") || currentAnim == nullptr) {
        actionIdle = 1;
        m.RestoreControl();
        airborne = 0;
        RemoveAction(MakeAction(self));
        actionReset = 1;
        m.LetGoOfHold(false);
    }
}

void NztEntity::ActStayOnTraject() {
    if (traject == nullptr || traject->points.size() < 2) return;
    const Vec3 here{Position[0], Position[1], Position[2]};
    const int32_t i = traject->NearestPointByTarget(here);
    float u = 0.0f;
    const int32_t j = traject->ProjectOnSegment(i, here, u);
    if (i < 0 || j < 0 || static_cast<size_t>(i) >= traject->points.size() ||
        static_cast<size_t>(j) >= traject->points.size())
        return;
    const Vec3 a = traject->points[static_cast<size_t>(i)].target;
    const Vec3 b = traject->points[static_cast<size_t>(j)].target;
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    if (len == 0.0f) {
        Position[0] = a.x;
        Position[2] = a.z;
        return;
    }
    const float ux = dx / len, uz = dz / len;
    const float t = (Position[0] - a.x) * ux + (Position[2] - a.z) * uz;
    Position[0] = a.x + t * ux;
    Position[2] = a.z + t * uz;
}
