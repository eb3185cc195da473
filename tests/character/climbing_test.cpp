// The player's climbing jumps, started by its buttons while it hangs from a ledge: what the sweeps
// of the jump's own frames meet (the face of an inner corner, the wall behind) steers the jump, at
// 100, 50, 20 and 10 frames a second.
#include "movement_fixture.h"

namespace {

constexpr int Jump = MoveButton::Jump;
constexpr int Right = MoveButton::Right;
constexpr float FrameTimes[] = {0.01f, 0.02f, 0.05f, 0.1f};

class Climbing : public Movement {
protected:
    static constexpr float kTop = 24.0f;  // the ledges' height

    // The player, its arms raised, walks into the face z = 20 ahead of it from the origin, jumps and
    // takes hold of the ledge above it (at 50 frames a second); then frames last dt. Needs
    // WallGrabAnims.
    NztEntity* HangingPlayer(float dt) {
        FrameTiming.frameTime = 0.02f;
        FrameTiming.frameFactor = 1.0f;
        NztEntity* hero = Player({0, 0, 0});
        if (hero == nullptr) return nullptr;
        ReadyToGrab(hero);
        Frames(30, {Fwd});  // into the face, walking on against it
        Frame({Fwd, Jump});
        for (int i = 0; i < 60 && !Hangs(hero); ++i) Frame({});
        Frames(10, {});  // settled on the hold, the buttons its own again
        FrameTiming.frameTime = dt;
        FrameTiming.frameFactor = 50.0f * dt;
        return Hangs(hero) && hero->animStateMachine == 1 ? hero : nullptr;
    }
    // Holding on, the hand on a ledge as high as the first.
    static bool Hangs(NztEntity* e) {
        return e->actionState == ActionStateHanging && std::fabs(Hand(e).y - kTop) < 0.5f;
    }
    static Vec3 Hand(NztEntity* e) {
        float hand[3];
        e->GetPointPosition(e->hangPoint, hand);
        return {hand[0], hand[1], hand[2]};
    }
    static bool Plays(NztEntity* e, const char* name) {
        const int32_t slot = FindAnimSlot(name);
        return slot >= 0 && Playing(e, static_cast<uint32_t>(slot));
    }
    // Frames until the move the animation named started is over, then a second more.
    void RunTheMove(NztEntity* hero, const char* start) {
        const int second = static_cast<int>(std::lround(1.0f / FrameTiming.frameTime));
        for (int i = 0; i < 3 * second &&
                        (hero->actionIdle == 0 || Plays(hero, start) || Plays(hero, "ClimbJumpBack02"));
             ++i)
            Frame({});
        Frames(second, {});
    }
    void ClearWorld() {
        RemoveAllEntities();
        RemoveAllScnObjects();
        FreeCollideGrid();
        PlayerEntity = nullptr;
    }
};

// Hanging from the face z = 20 beside an inner corner, the player jumps sideways toward it: the face
// that meets it there stops the jump, and it turns round the corner a quarter turn (59) to hang
// from the ledge above that face. Each way, by the buttons Left or Right with Jump.
TEST_F(Climbing, ThePlayersSidewaysJumpTurnsRoundTheInnerCornerItRunsInto) {
    const struct {
        const char* what;
        int button;
        const char* anim;
        float step;    // along x a frame: the player's left is its +x
        float x0, x1;  // the block whose face x = 14 or x = -14 makes the corner
        int32_t yaw;   // facing that face afterwards
    } cases[] = {{"left", Left, "ClimbJumpLeft01", 0.5f, 14, 60, 1024},
                 {"right", Right, "ClimbJumpRight01", -0.5f, -60, -14, 3072}};
    for (const float dt : FrameTimes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.what << " at " << std::lround(1.0f / dt) << " frames a second");
            WallGrabAnims();
            ReachAnims({c.anim}, 30, {c.step, 0, 0});
            AddGround(Square(-100, -100, 100, 100, 0));
            AddGround(Block(-60, 20, 60, 60, kTop));
            AddGround(Block(c.x0, -30, c.x1, 20, kTop));
            NztEntity* hero = HangingPlayer(dt);
            ASSERT_NE(hero, nullptr) << "no hold at the face";
            ASSERT_EQ(hero->Yaw(), 0);
            Sent().clear();
            Frame({c.button, Jump});
            ASSERT_TRUE(Plays(hero, c.anim));
            RunTheMove(hero, c.anim);
            EXPECT_EQ(hero->Yaw(), c.yaw) << "did not turn round the corner";
            EXPECT_TRUE(Hangs(hero)) << "at y " << hero->Position[1];
            EXPECT_GT(std::fabs(hero->Position[0]), 9.0f);
            const auto codes = CodesTo(hero);
            EXPECT_EQ(std::count(codes.begin(), codes.end(), 59u), 1);
            EXPECT_EQ(hero->animStateMachine, 1u);  // the buttons are the player's again
            ClearWorld();
        }
    }
}

// Hanging from the face z = 20, the player jumps back (Back with Jump): it turns round and leaps for
// the wall behind it, sinking a little as it goes. Where a wall stands there (the face z = 8 of a
// ledge as high) the jump ends as it meets it, and the player hangs from that ledge; carried on to
// the jump's end, its hand would have sunk out of reach of the ledge. With nothing behind, the jump
// runs to its end, and the player lets go and falls.
TEST_F(Climbing, ThePlayersBackJumpTakesHoldOfTheWallItMeets) {
    for (const float dt : FrameTimes) {
        for (const bool wallBehind : {true, false}) {
            SCOPED_TRACE(testing::Message() << (wallBehind ? "a wall behind" : "nothing behind") << " at "
                                            << std::lround(1.0f / dt) << " frames a second");
            WallGrabAnims();
            // 0.5 a frame ahead and 0.1 down for 30 frames: the wall behind is met within 15.
            ReachAnims({"ClimbJumpBack01"}, 30, {0, -0.1f, 0.5f});
            AddGround(Square(-100, -100, 100, 100, 0));
            AddGround(Block(-60, 20, 60, 60, kTop));
            if (wallBehind) AddGround(Block(-60, -60, 60, 8, kTop));
            NztEntity* hero = HangingPlayer(dt);
            ASSERT_NE(hero, nullptr) << "no hold at the face";
            Sent().clear();
            Frame({Back, Jump});
            ASSERT_TRUE(Plays(hero, "ClimbJumpBack01"));
            EXPECT_EQ(hero->Yaw(), 2048);
            RunTheMove(hero, "ClimbJumpBack01");
            const auto codes = CodesTo(hero);
            if (wallBehind) {
                EXPECT_TRUE(Hangs(hero)) << "let go at y " << hero->Position[1];
                EXPECT_EQ(hero->Yaw(), 2048);
                EXPECT_LT(Hand(hero).z, 8.0f);  // on the ledge behind
                EXPECT_NEAR(hero->Position[2], 10.3f, 1.0f);
                EXPECT_EQ(std::count(codes.begin(), codes.end(), 59u), 1);
                EXPECT_EQ(std::count(codes.begin(), codes.end(), 57u), 0);
            } else {
                EXPECT_EQ(hero->actionState, 0u);
                EXPECT_NEAR(hero->Position[1], 0.0f, 0.01f);
                EXPECT_EQ(std::count(codes.begin(), codes.end(), 57u), 1);  // let go
            }
            EXPECT_EQ(hero->animStateMachine, 1u);
            ClearWorld();
        }
    }
}

}  // namespace
