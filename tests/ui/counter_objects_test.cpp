// Counters and the objects of a level: a level's records hand a counter's value to the turn or the
// place of a scene object (action 32, sub-codes 32 to 35), which the collision then meets where the
// object now lies, and read a turn back into the counter (23 to 25), rounded to the nearest unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "character/fixture.h"
#include "collision/collide.h"
#include "collision/collquery.h"
#include "objects/actiontable.h"
#include "objects/eventrecord.h"
#include "objects/events.h"
#include "objects/objlookup.h"
#include "render/renderstate.h"
#include "support/crate_field.h"
#include "ui/counter.h"
#include "ui/hudactions.h"
#include "ui/wnd.h"
#include "world/framepass.h"
#include "world/scnobject.h"

namespace {

constexpr int32_t FirstCrateId = 4;
constexpr float Pi = 3.14159265358979f;

class CounterObjects : public CharacterWorld {
protected:
    void SetUp() override {
        CharacterWorld::SetUp();
        UseSampleData();
        saved = RenderState;
        RenderState.screenWidthF = 1024.0f;
        RenderState.screenHeightF = 768.0f;
        ResetEventActions();
        InstallHudEvents();
        CounterRecord r;
        r.width = r.height = 10.0f;
        r.minimum = -4096.0f;
        r.maximum = 4096.0f;
        counter = CreateCounter(r);
        ASSERT_NE(counter, nullptr);
    }
    void TearDown() override {
        DestroyAllCounters();
        DestroyAllWnds();
        FreeCollideGrid();
        ResetEventKindLists();
        ResetDeferredActions();
        ResetEventActions();
        RenderState = saved;
        CharacterWorld::TearDown();
    }

    // Action 32 with sub-code `sub` on counter 0 and the scene object `id`, run as a level runs its
    // records: the record is the level's, and the event it waits for is raised.
    void Run(int32_t sub, int32_t id = FirstCrateId, float value = 0.0f) {
        EventRecord r = BlankEventRecord();
        r.Event = 1;
        r.Action = ActionSetObjectValue;
        r.Param = 0;
        r.Param2 = sub;
        r.Value1 = value;
        r.CondIndex = -1;
        r.TargetKind = ObjectKindScn;
        r.TargetId = id;
        level.ClearEvents();
        level.AddEventRecord(&r);
        level.SendEvent(1, 0, 0, 0);
        RunDeferredActions();
    }
    void CounterTo(float v) { Run(0, FirstCrateId, v); }

    static std::vector<NztScnObject*> Crates(std::initializer_list<float> xs, bool corners = false) {
        return CrateField(xs, FirstCrateId, corners);
    }
    static bool Meets(Vec3 a, Vec3 b) { return SegmentMeets(a, b); }

    NztRenderState saved;
    NztCounter* counter = nullptr;
    NztEventObject level;
};

// Two crates of one type stand on their bases (x and z from -10 to 10 about their place, up to 20),
// in a field whose corners hold two more. Each sub-code that turns or moves one of them takes its
// collision along: the collision meets it where it now lies and no longer where it stood, and the
// other stands as it stood. A pitch of a quarter turn (32) lays it on its side toward +z (z from 0
// to 20, y from -10 to 10), a yaw of an eighth (33) turns its corners onto the axes, a roll of a
// quarter (34) lays it toward -x (x from -20 to 0); the moves (35 to 37) put it in other cells of
// the collision grid, or (y) above everything the grid was laid over. Each crate in turn, whichever
// the frame left the type's mesh bound to.
TEST_F(CounterObjects, EveryTurnOrMoveFromACounterTakesTheCollisionOfThatObjectAlong) {
    const auto standsAt = [](float x, float y = 0.0f, float z = 0.0f) { return CrateStandsAt(x, y, z); };
    const struct {
        int32_t sub;
        float value;
        const char* what;
        std::function<bool(float x)> metThere, metWhereItStood;
    } cases[] = {
        {32, 1024.0f, "on its side toward +z", [](float x) { return Meets({x + 3, 30, 15}, {x + 3, 5, 15}); },
         [=](float x) { return standsAt(x); }},
        {33, 512.0f, "its corners on the axes", [](float x) { return Meets({x + 12, 30, 1}, {x + 12, 15, 1}); },
         [](float x) { return Meets({x + 8, 30, 8}, {x + 8, 15, 8}); }},
        {34, 1024.0f, "on its side toward -x", [](float x) { return Meets({x - 15, 30, -5}, {x - 15, 5, -5}); },
         [=](float x) { return standsAt(x); }},
        {35, -300.0f, "at x -300", [=](float) { return standsAt(-300.0f); }, [=](float x) { return standsAt(x); }},
        {36, 40.0f, "40 up", [=](float x) { return standsAt(x, 40.0f); }, [=](float x) { return standsAt(x); }},
        {37, 300.0f, "at z 300", [=](float x) { return standsAt(x, 0.0f, 300.0f); },
         [=](float x) { return standsAt(x); }},
    };
    for (const auto& c : cases) {
        for (const int32_t moved : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "sub-code " << c.sub << ", " << c.what << ", crate " << moved);
            const std::vector<NztScnObject*> crates = Crates({0.0f, 40.0f}, true);
            ASSERT_EQ(crates.size(), 4u);
            const int32_t id = FirstCrateId + moved;
            const float x = crates[moved]->Position[0], other = crates[1 - moved]->Position[0];
            ASSERT_TRUE(c.metWhereItStood(x) && !c.metThere(x));
            CounterTo(c.value);
            Run(c.sub, id);
            EXPECT_TRUE(c.metThere(x)) << "the crate is not met where it now lies";
            EXPECT_FALSE(c.metWhereItStood(x)) << "the crate is still met where it stood";
            EXPECT_TRUE(standsAt(other)) << "the other crate moved";
            RemoveAllScnObjects();
            FreeCollideGrid();
        }
    }
}

// A counter that moves a crate back and forth every frame across the cells of the collision grid
// keeps it met where it is each time, and the other objects where they stand.
TEST_F(CounterObjects, ACrateMovedAgainAndAgainIsMetWhereItIsEachTime) {
    const std::vector<NztScnObject*> crates = Crates({0.0f, 40.0f}, true);
    ASSERT_EQ(crates.size(), 4u);
    const auto standsAt = [](float x, float z) { return CrateStandsAt(x, 0.0f, z); };
    float lastX = 0.0f, lastZ = 0.0f;
    for (int step = 0; step < 24; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const float x = -350.0f + 30.0f * static_cast<float>(step), z = step % 2 == 0 ? 250.0f : -250.0f;
        CounterTo(x);
        Run(35);
        CounterTo(z);
        Run(37);
        EXPECT_TRUE(standsAt(x, z));
        EXPECT_FALSE(standsAt(lastX, lastZ));
        EXPECT_TRUE(standsAt(40.0f, 0.0f) && standsAt(-400.0f, -400.0f) && standsAt(400.0f, 400.0f));
        lastX = x;
        lastZ = z;
    }
}

// A turn that is not a whole number of angle units (a scene file stores the turn as a matrix) reads
// back into the counter rounded to the nearest unit, both ways from zero, about each axis.
TEST_F(CounterObjects, ATurnReadIntoACounterIsRoundedToTheNearestUnit) {
    const std::vector<NztScnObject*> crates = Crates({0.0f});
    ASSERT_EQ(crates.size(), 1u);
    NztScnObject* crate = crates[0];
    const struct {
        int32_t sub;  // 23 pitch (about x), 24 yaw (about y), 25 roll (about z)
        float units;  // the turn, 4096 a whole turn
        float read;
    } cases[] = {
        {23, 300.7f, 301.0f},   {23, 300.3f, 300.0f}, {23, -300.7f, -301.0f}, {24, 900.6f, 901.0f},
        {24, -900.6f, -901.0f}, {25, 700.8f, 701.0f}, {25, -45.6f, -46.0f},   {25, 45.4f, 45.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-code " << c.sub << ", " << c.units << " units");
        const float half = 0.5f * c.units * 2.0f * Pi / 4096.0f;
        float q[4] = {std::cos(half), 0.0f, 0.0f, 0.0f};
        q[c.sub - 22] = std::sin(half);
        crate->QuaternionToMatrix(q);
        CounterTo(4096.0f);
        Run(c.sub);
        EXPECT_EQ(counter->value, c.read);
    }
}

// The packed angle words carry more than the turn the sub-codes set: the pitch word holds the yaw
// in its next twelve bits, and both words keep whatever their upper bits hold. Setting the pitch
// (32) or the roll (34) from the counter changes the low twelve bits alone.
TEST_F(CounterObjects, SettingThePitchOrTheRollKeepsTheRestOfTheirWords) {
    const std::vector<NztScnObject*> crates = Crates({0.0f});
    ASSERT_EQ(crates.size(), 1u);
    NztScnObject* crate = crates[0];
    const uint32_t pitchWord = 0xA5000000u | (1500u << 12) | 256u;
    const uint32_t rollWord = 0x5A123000u | 768u;
    crate->packedAngles = pitchWord;
    crate->roll = rollWord;
    CounterTo(300.0f);
    Run(32);
    EXPECT_EQ(crate->packedAngles, (pitchWord & ~0xFFFu) | 300u);
    EXPECT_EQ(crate->roll, rollWord);
    CounterTo(-100.0f);  // a turn the other way round: 3996 units
    Run(34);
    EXPECT_EQ(crate->roll, (rollWord & ~0xFFFu) | 3996u);
    EXPECT_EQ(crate->packedAngles, (pitchWord & ~0xFFFu) | 300u);
}

}  // namespace
