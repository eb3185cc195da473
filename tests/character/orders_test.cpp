// Orders and awareness, the action stack, life and death, and the wheel records.
#include <gtest/gtest.h>

#include <utility>

#include "camera/traject.h"
#include "character/animslots.h"
#include "character/entity.h"
#include "character/entitylist.h"
#include "fixture.h"
#include "model/anim.h"
#include "objects/objecthooks.h"
#include "world/framepass.h"

namespace {

using Orders = CharacterWorld;

NztTraject Line(int points) {
    NztTraject t;
    for (int i = 0; i < points; ++i) {
        const float x = 10.0f * static_cast<float>(i);
        t.points.push_back({{x, 0, 0}, {x, 0, 0}, {1, 0, 0, 0}});
    }
    return t;
}

TEST_F(Orders, SetOrderDerivesTheClassAndKeepsItForUnknownCodes) {
    NztEntity* e = Plain();
    struct Case {
        int32_t code;
        uint32_t orderClass;
    };
    const Case cases[] = {{3, 1}, {4, 3}, {5, 1}, {6, 2}, {7, 4}, {8, 5}, {50, 5}, {1, 0}, {101, 0}, {100, 0}};
    for (const Case& c : cases) {
        e->orderPending = 0;
        e->SetOrder(c.code);
        EXPECT_EQ(e->orderClass, c.orderClass) << c.code;
        EXPECT_EQ(e->orderPending, 1) << c.code;
    }
    // The same code again changes nothing.
    e->orderPending = 0;
    e->SetOrder(100);
    EXPECT_EQ(e->orderPending, 0);
    // Order 6 clamps the clock so that an attack can follow at once.
    e->orderClock = 9.0f;
    e->SetOrder(6);
    EXPECT_FLOAT_EQ(e->orderClock, e->orderClockLimit);
}

TEST_F(Orders, GoToAPointSendsTwelveOncePerArrival) {
    NztEntity* e = Plain();
    e->SetOrder(7);
    e->radiiSquared[4] = 4.0f;
    e->goalPoint[0] = 10.0f;
    std::vector<uint32_t> codes;
    for (float x : {0.0f, 9.0f, 9.5f, 0.0f, 10.0f}) {
        e->Position[0] = x;
        e->RunOrder();
    }
    EXPECT_EQ(CodesTo(e), (std::vector<uint32_t>{12, 12}));
    EXPECT_EQ(e->orderPending, 0);
}

TEST_F(Orders, FollowTrajectVisitsEveryPointThenEndsOrLoops) {
    NztTraject line = Line(5);
    for (uint32_t loop : {0u, 1u}) {
        SCOPED_TRACE(loop);
        Sent().clear();
        NztEntity* e = Plain();
        e->SetOrder(8);
        e->radiiSquared[4] = 1.0f;
        e->forwardSpeed = 1.0f;
        e->SetTraject(&line, loop, 0, 0, 0.0f);
        std::vector<int32_t> visited;
        for (int step = 0; step < 7; ++step) {
            // The facing step heads for the waypoint; here the character is carried onto it.
            e->WatchPlayer();
            visited.push_back(e->waypoint);
            e->Position[0] = e->goalPoint[0];
            e->RunOrder();
        }
        if (loop == 0) {
            EXPECT_EQ(visited, (std::vector<int32_t>{0, 1, 2, 3, 4, 4, 4}));
            EXPECT_EQ(CodesTo(e), std::vector<uint32_t>{15});
        } else {
            EXPECT_EQ(visited, (std::vector<int32_t>{0, 1, 2, 3, 4, 0, 1}));
            EXPECT_TRUE(CodesTo(e).empty());
        }
        RemoveEntity(e);
    }
}

// Each order and each way to follow raises its own arrival, even where the last one has just
// raised its: reaching a target, then told to go to the point it stands on, then to follow a way
// that ends there, then a second way ending there too.
TEST_F(Orders, ANewOrderOrWayArrivesWhereTheLastOneArrived) {
    NztEntity* e = Plain();
    NztEntity* t = Plain(100.0f);
    e->radiiSquared[1] = 1.0f;
    e->radiiSquared[2] = 50.0f;
    e->radiiSquared[4] = 4.0f;
    t->radiiSquared[1] = 1.0f;
    t->radiiSquared[2] = 50.0f;
    e->Position[0] = 95.0f;
    e->SetOrder(5);
    e->SetTarget(t);
    e->WatchPlayer();
    e->RunOrder();
    ASSERT_EQ(CodesTo(e), std::vector<uint32_t>{13});
    Sent().clear();
    e->SetOrder(7);
    std::copy(e->Position, e->Position + 3, e->goalPoint);
    e->RunOrder();
    EXPECT_EQ(CodesTo(e), std::vector<uint32_t>{12});
    // Two ways whose last point is where it stands, the second given while the first has ended.
    NztTraject ways[2] = {Line(3), Line(2)};
    for (NztTraject& way : ways) {
        const float shift = 95.0f - way.points.back().position.x;
        for (NztTrajectPoint& p : way.points) p.position.x += shift;
    }
    e->forwardSpeed = 1.0f;
    e->SetOrder(8);
    for (NztTraject& way : ways) {
        Sent().clear();
        e->SetTraject(&way, 0, 0, 1, 0.0f);
        ASSERT_EQ(e->waypoint, static_cast<int32_t>(way.points.size()) - 1);
        for (int step = 0; step < 3; ++step) {
            e->WatchPlayer();
            e->RunOrder();
        }
        EXPECT_EQ(CodesTo(e), std::vector<uint32_t>{15});
    }
}

TEST_F(Orders, FollowTrajectWithoutSpeedNeverArrivesButFacesTheWaypoint) {
    NztTraject line = Line(3);
    NztEntity* e = Plain();
    e->SetOrder(8);
    e->radiiSquared[4] = 10.0f;
    e->forwardSpeed = 0.0f;
    e->facingFactor = 1.0f;
    e->SetTraject(&line, 1, 0, 0, 0.0f);
    e->SetAngles(0, 300, 0);
    // Inside the arrival circle and outside it, the facing step turns it toward the waypoint
    // (-x, then +x); without speed it never arrives.
    for (const auto& [x, yaw] : {std::pair{0.5f, 3072}, std::pair{-20.0f, 1024}}) {
        e->Position[0] = x;
        for (int step = 0; step < 20; ++step) {
            e->WatchPlayer();
            e->RunOrder();
        }
        EXPECT_EQ(e->Yaw(), yaw) << x;
    }
    EXPECT_EQ(e->waypoint, 0);
    EXPECT_TRUE(CodesTo(e).empty());
}

TEST_F(Orders, AnEmptyTrajectoryEndsTheOrder) {
    NztTraject empty;
    NztEntity* e = Plain();
    e->SetOrder(8);
    e->SetTraject(&empty, 1, 0, 1, 0.0f);
    e->WatchPlayer();
    e->RunOrder();
    EXPECT_EQ(e->order, 0);
    EXPECT_EQ(e->orderClass, 0u);
}

TEST_F(Orders, GoToTargetOnFootReachesAndLosesTheTarget) {
    NztEntity* e = Plain();
    NztEntity* t = Plain(100.0f);
    e->SetOrder(5);
    e->SetTarget(t);
    e->radiiSquared[1] = 1.0f;   // near: A = 2
    e->radiiSquared[2] = 50.0f;  // keep: B = 100
    t->radiiSquared[1] = 1.0f;
    t->radiiSquared[2] = 50.0f;
    for (float x : {95.0f, 96.0f, 50.0f, 97.0f}) {
        e->Position[0] = x;
        e->WatchPlayer();
        e->RunOrder();
    }
    EXPECT_EQ(CodesTo(e), (std::vector<uint32_t>{13, 13}));
    // The target goes away: the order finds none and stands.
    RemoveEntity(t);
    EXPECT_EQ(e->target, nullptr);
    e->RunOrder();
    EXPECT_EQ(e->orderDone, 0);
}

TEST_F(Orders, FleeRunsUntilEscapedAndSaysSoOnce) {
    NztEntity* e = Plain();
    NztEntity* t = Plain(5.0f);
    e->radiiSquared[3] = 100.0f;  // own far; C = 100
    e->sprintFactor = 2.0f;
    e->facingFactor = 1.0f;
    e->SetOrder(4);
    e->SetTarget(t);
    e->WatchPlayer();
    e->RunOrder();
    EXPECT_GT(e->speedFactor, 0.0f) << "too close: it speeds up towards its sprint";
    EXPECT_EQ(e->Yaw(), (2048 + 1024) & 4095) << "and turns away";
    for (float x : {50.0f, 60.0f}) {
        t->Position[0] = x;
        e->WatchPlayer();
        e->RunOrder();
    }
    EXPECT_EQ(CodesTo(e), std::vector<uint32_t>{14});
}

// Fleeing, the speed factor eases toward the sprint while the target is within the character's
// own far radius, toward the run out to the far band of both, and to rest beyond it.
TEST_F(Orders, FleeSprintsRunsOrRestsByTheBandTheTargetIsIn) {
    struct Case {
        float x;  // the target's distance
        float speed;
    };
    // Own far^2 100, C = 100 + 300: 25 is too close, 225 in the run band, 900 escaped.
    const Case cases[] = {{5.0f, 2.5f}, {15.0f, 1.5f}, {30.0f, 0.0f}};
    for (const Case& c : cases) {
        NztEntity* e = Plain();
        NztEntity* t = Plain(c.x);
        e->radiiSquared[3] = 100.0f;
        t->radiiSquared[3] = 300.0f;
        e->walkFactor = 0.5f;
        e->runFactor = 1.5f;
        e->sprintFactor = 2.5f;
        e->speedFactor = 1.0f;
        e->facingFactor = 1.0f;
        e->SetOrder(4);
        e->SetTarget(t);
        for (int step = 0; step < 400; ++step) {
            e->WatchPlayer();
            e->RunOrder();
        }
        EXPECT_NEAR(e->speedFactor, c.speed, 1e-3f) << c.x;
        RemoveEntity(e);
        RemoveEntity(t);
    }
}

// The flee order's bands at their very bounds, in one game frame of a sample character: a target
// exactly at the character's own far radius (own far^2 9) is no longer too close, and one exactly
// at the far band of both (9 + its far^2 16 = 25) is not yet escaped: both are in the run band,
// where the speed eases towards the run and the character walks on. Beyond, it is escaped: the
// speed eases towards rest, the rest plays and 14 is sent.
TEST_F(Orders, FleeBandsTakeTheirBoundsIntoTheRunBand) {
    UseSampleData();
    struct Case {
        float x;  // the target's distance
        float speed;  // the speed the band eases towards
        bool escaped;
    };
    const Case cases[] = {{2.5f, 2.5f, false}, {3.0f, 1.5f, false}, {5.0f, 1.5f, false}, {5.5f, 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Sent().clear();
        NztEntity* e = GetEntityType("Hero1001");
        ASSERT_NE(e, nullptr);
        NztEntity* t = Plain(c.x);
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        e->SetPosition(origin);
        e->radiiSquared[3] = 9.0f;
        t->radiiSquared[3] = 16.0f;
        e->runFactor = 1.5f;
        e->sprintFactor = 2.5f;
        e->speedFactor = e->speedFactorTarget = 1.0f;
        e->SetOrder(4);
        e->SetTarget(t);
        UpdateObjects();
        LateUpdateObjects();
        ASSERT_EQ(e->targetDistanceSquared, c.x * c.x);
        EXPECT_FLOAT_EQ(e->speedFactor, 1.0f + (c.speed - 1.0f) * e->groundSpeedSmoothing);
        EXPECT_EQ(e->requestedAnim, e->GetAnim(c.escaped ? animslot::MoveStatic01 : animslot::MoveWalk));
        EXPECT_EQ(CodesTo(e), c.escaped ? std::vector<uint32_t>{14} : std::vector<uint32_t>{});
        RemoveEntity(e);
        RemoveEntity(t);
    }
}

TEST_F(Orders, KeepOffsetSendsItsBandEventWhenTheClockRunsOut) {
    NztEntity* e = Plain();
    NztEntity* t = Plain(5.0f);
    e->radiiSquared[1] = 1.0f;
    e->radiiSquared[2] = 20.0f;
    e->radiiSquared[3] = 100.0f;
    e->SetTarget(t);
    struct Case {
        float x;
        uint32_t code;
    };
    // A 1, B 20, C 100: 16 lies in the close band, 64 in the middle band.
    const Case cases[] = {{4.0f, 31}, {8.0f, 32}};
    for (const Case& c : cases) {
        Sent().clear();
        e->order = 0;
        e->orderClock = 9.0f;
        e->SetOrder(6);
        t->Position[0] = c.x;
        e->WatchPlayer();
        e->RunOrder();
        EXPECT_EQ(CodesTo(e), std::vector<uint32_t>{c.code}) << c.x;
        EXPECT_FLOAT_EQ(e->orderClock, 0.0f);
    }
}

TEST_F(Orders, AwarenessEventsFollowThePlayer) {
    NztEntity* player = Plain(100.0f);
    NztEntity* e = Plain();
    PlayerEntity = player;
    e->radiiSquared[0] = 100.0f;
    for (float x : {100.0f, 5.0f, 6.0f, 7.0f, 50.0f}) {
        player->Position[0] = x;
        e->WatchPlayer();
    }
    EXPECT_EQ(CodesTo(e), (std::vector<uint32_t>{20, 21, 21, 22}));
    Sent().clear();
    e->radiiSquared[0] = 0.0f;
    player->Position[0] = 0.0f;
    e->WatchPlayer();
    EXPECT_TRUE(Sent().empty());
}

// ---------------------------------------------------------------------------------------------
// Action stack

class Actions : public CharacterWorld {
protected:
    static inline uint32_t removeOn_ = 0;
    static inline NztEntity* victim_ = nullptr;
};

TEST_F(Actions, EqualityFollowsTheMemberPointerAndItsAdjustments) {
    const NztAction jump = MakeAction(&NztEntity::ActJump);
    struct Case {
        const char* what;
        NztAction a, b;
        bool equal;
    };
    const Case cases[] = {
        {"same callback", jump, MakeAction(&NztEntity::ActJump), true},
        {"other callback", jump, MakeAction(&NztEntity::ActDive), false},
        {"other adjustment", jump, NztAction{&NztEntity::ActJump, 0, 0, 1}, false},
        {"two empty slots", NztAction{}, NztAction{nullptr, 4, 5, 6}, true},
        {"empty against pushed", NztAction{}, jump, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.what;
}

TEST_F(Actions, PushIgnoresDuplicatesAndRemoveClosesTheGap) {
    NztEntity* e = Plain();
    const NztAction a = MakeAction(&NztEntity::ActJump), b = MakeAction(&NztEntity::ActDive);
    e->PushAction(a);
    e->PushAction(b);
    e->PushAction(a);
    ASSERT_EQ(e->actionCount, 2u);
    e->RemoveAction(a);
    EXPECT_EQ(e->actionCount, 1u);
    EXPECT_TRUE(e->actionSlots[0] == b);
    EXPECT_TRUE(e->actionSlots[1] == NztAction{});
    EXPECT_EQ(e->actionSlots[1].adjust3, -1);
    e->RemoveAction(a);  // not there
    EXPECT_EQ(e->actionCount, 1u);
    // A full stack takes no more.
    void (NztEntity::*callbacks[])() = {&NztEntity::ActJump,          &NztEntity::ActFall,
                                        &NztEntity::ActJumpHandUpBig, &NztEntity::ActJumpHandAway,
                                        &NztEntity::ActClimbJumpUp,   &NztEntity::ActClimbJumpDown,
                                        &NztEntity::ActClimbJumpLeft, &NztEntity::ActClimbJumpRight,
                                        &NztEntity::ActClimbJumpBack, &NztEntity::ActClimbEndUp,
                                        &NztEntity::ActFallDown};
    for (auto cb : callbacks) e->PushAction(MakeAction(cb));
    EXPECT_EQ(e->actionCount, EntityActionCapacity);
}

TEST_F(Actions, DeathIsSentOncePerDeathAfterTheTargetIsLetGo) {
    NztEntity* e = Plain();
    NztEntity* t = Plain(5.0f);
    e->SetMaxLife(10.0f);
    e->SetTarget(t);
    e->Damage(50.0f);
    EXPECT_FLOAT_EQ(e->life, 0.0f);
    e->SelectAction();
    e->SelectAction();
    EXPECT_EQ(e->target, nullptr);
    EXPECT_EQ(CodesTo(e), std::vector<uint32_t>{34});
    e->Damage(-100.0f);
    EXPECT_FLOAT_EQ(e->life, 10.0f);
    e->SelectAction();
    e->Damage(10.0f);
    e->SelectAction();
    EXPECT_EQ(CodesTo(e), (std::vector<uint32_t>{34, 34}));
}

// A character that its death event (or its target's letting go) removes from the world is not
// touched again by the life step.
TEST_F(Actions, ACharacterRemovedByItsDeathIsNotTouchedAgain) {
    for (const uint32_t removeOn : {34u, 0u}) {
        SCOPED_TRACE(removeOn);
        NztEntity* e = Plain();
        NztEntity* t = Plain(5.0f);
        // The player's target hears that it is let go.
        PlayerEntity = removeOn == 0 ? e : nullptr;
        e->SetTarget(t);
        Sent().clear();
        removeOn_ = removeOn;
        victim_ = e;
        ObjectServices.sendEvent = [](NztEventObject* o, uint32_t code, uint32_t first, uint32_t, uint32_t) {
            Sent().push_back({o, code, first});
            // 0: whichever event the target hears first when it is let go.
            if (victim_ != nullptr && (removeOn_ == 0 ? o != victim_ : (o == victim_ && code == removeOn_))) {
                NztEntity* gone = victim_;
                victim_ = nullptr;
                RemoveEntity(gone);
            }
            return 1u;
        };
        e->Damage(1000.0f);
        e->SelectAction();
        EXPECT_EQ(victim_, nullptr) << "removed";
        EXPECT_EQ(IndexOfEntity(e), -1);
        EXPECT_EQ(CodesTo(t).size(), removeOn == 0 ? 1u : 0u);
        RemoveEntity(t);
    }
}

// A dying player that a record removes as its target hears it let go (39) is not touched again by
// the life step: the events go through the event core's own scan of the hearer, as the game sends
// them, and the removed player hears nothing more, its death least of all.
TEST_F(Actions, APlayerRemovedAsItLetsGoOfItsTargetHearsNoMore) {
    NztEntity* e = Plain();
    NztEntity* t = Plain(5.0f);
    PlayerEntity = e;
    e->SetTarget(t);
    Sent().clear();
    victim_ = e;
    ObjectServices.sendEvent = [](NztEventObject* o, uint32_t code, uint32_t first, uint32_t b, uint32_t c) {
        Sent().push_back({o, code, first});
        if (victim_ != nullptr && code == EntityEventPlayerTargetLost) {
            NztEntity* gone = victim_;
            victim_ = nullptr;
            RemoveEntity(gone);
        }
        return o->SendEvent(code, first, b, c);
    };
    e->Damage(1000.0f);
    e->SelectAction();
    EXPECT_EQ(victim_, nullptr) << "removed";
    EXPECT_EQ(IndexOfEntity(e), -1);
    EXPECT_EQ(CodesTo(t), std::vector<uint32_t>{EntityEventPlayerTargetLost});
    EXPECT_TRUE(CodesTo(e).empty()) << "the removed player heard its death";
    RemoveEntity(t);
}

// A hanging character that its letting go (57) removes is not touched again by the reset.
TEST_F(Actions, ACharacterRemovedByLettingGoOnAResetIsNotTouchedAgain) {
    NztEntity* e = Plain();
    e->actionState = 1;  // hanging
    e->PushAction(MakeAction(&NztEntity::ActClimbJumpUp));
    removeOn_ = 57;
    victim_ = e;
    ObjectServices.sendEvent = [](NztEventObject* o, uint32_t code, uint32_t first, uint32_t, uint32_t) {
        Sent().push_back({o, code, first});
        if (victim_ != nullptr && o == victim_ && code == removeOn_) {
            NztEntity* gone = victim_;
            victim_ = nullptr;
            RemoveEntity(gone);
        }
        return 1u;
    };
    e->ResetActions();
    EXPECT_EQ(victim_, nullptr) << "removed";
    EXPECT_EQ(IndexOfEntity(e), -1);
}

TEST_F(Actions, DrowningDrainsAQuarterOfTheRateWhileAirIsOut) {
    NztEntity* e = Plain();
    e->inWater = 1;  // out of the water the air is full again
    e->SetMaxLife(10.0f);
    e->drainRate = 4.0f;
    e->reserve = 0.0f;
    e->SelectAction();
    EXPECT_FLOAT_EQ(e->life, 9.0f);
    e->reserve = 1.0f;
    e->SelectAction();
    EXPECT_FLOAT_EQ(e->life, 9.0f);
}

TEST_F(Actions, TheCurrentAnimationChoosesTheAction) {
    NztEntity* e = Plain();
    NztAnim jump;
    jump.JumpStartFlag = 1;
    e->currentAnim = &jump;
    e->flying = 1;
    e->SelectAction();
    EXPECT_EQ(e->actionCount, 0u);
    e->flying = 0;
    e->SelectAction();
    ASSERT_EQ(e->actionCount, 1u);
    EXPECT_TRUE(e->actionSlots[0] == MakeAction(&NztEntity::ActJump));
    // While a move runs nothing more is pushed.
    e->ClearActionSlots();
    e->actionIdle = 0;
    e->SelectAction();
    EXPECT_EQ(e->actionCount, 0u);
    e->currentAnim = nullptr;
}

TEST_F(Actions, ResetActionsEmptiesTheStackAndLeavesTheHold) {
    NztEntity* e = Plain();
    e->PushAction(MakeAction(&NztEntity::ActDive));
    e->actionState = 1;
    e->airborne = 1;
    e->startHeight = 5.0f;
    e->ResetActions();
    EXPECT_EQ(e->actionCount, 0u);
    EXPECT_EQ(e->actionIdle, 1);
    EXPECT_EQ(e->airborne, 0u);
    EXPECT_EQ(e->actionState, 0u);
    EXPECT_FLOAT_EQ(e->startHeight, 0.0f);
    EXPECT_EQ(CodesTo(e), std::vector<uint32_t>{57});
}

}  // namespace
