// Counters and the objects of a level: a level's records hand a counter's value to the turn or the
// place of a scene object (action 32, sub-codes 32 to 35), which the collision then meets where the
// object now lies, and read a turn back into the counter (23 to 25), rounded to the nearest unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

    // Sample crates (20 wide and deep, 20 high, standing on their base) at each x given along the
    // x axis, all of the one type, whose mesh they share; ids 4, 5 and so on. A frame of the world
    // has run, as in a level that plays: the type's mesh is left bound to the crate the frame
    // updated last.
    static std::vector<NztScnObject*> Crates(std::initializer_list<float> xs) {
        std::vector<NztScnObject*> crates;
        for (const float x : xs) {
            NztScnObject* o = GetScnObjectType("Crate1001");
            if (o == nullptr) return {};
            o->id = FirstCrateId + static_cast<int32_t>(crates.size());
            const float at[3] = {x, 0, 0};
            o->SetPosition(at);
            o->collisionDirty = 1;
            crates.push_back(o);
        }
        UpdateObjects();
        LateUpdateObjects();
        FreeCollideGrid();
        BuildCollideGrid();
        return crates;
    }
    // Whether a segment from a to b meets anything.
    static bool Meets(Vec3 a, Vec3 b) {
        CollideSegment(a, b, nullptr);
        Vec3 at{0, 0, 0};
        return CollideSegmentNearest(a, b, &at) != 0;
    }

    NztRenderState saved;
    NztCounter* counter = nullptr;
    NztEventObject level;
};

// Two crates of one type stand on their bases (z from -10 to 10, up to 20). Sub-code 32 with a
// quarter turn (1024) lays one of them on its side about x, its top toward +z (z from 0 to 20, y
// from -10 to 10): the collision meets it there, and no longer where its top was; the other stands
// as it stood. A record that turns it back (0) stands it up again. Sub-code 35 moves it along x:
// it is met where it now stands, and no longer where it stood. Each crate in turn, whichever the
// frame left the type's mesh bound to.
TEST_F(CounterObjects, ATurnOrAMoveFromACounterTakesTheCollisionOfThatObjectAlong) {
    // Down through where the top stands (z -5), and through where the turned crate lies (z 15).
    const auto standsAt = [](float x) { return Meets({x + 3, 30, -5}, {x + 3, 15, -5}); };
    const auto liesAt = [](float x) { return Meets({x + 3, 30, 15}, {x + 3, 5, 15}); };
    for (const int32_t moved : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "crate " << moved);
        const std::vector<NztScnObject*> crates = Crates({0.0f, 40.0f});
        ASSERT_EQ(crates.size(), 2u);
        const int32_t id = FirstCrateId + moved;
        const float x = crates[moved]->Position[0], other = crates[1 - moved]->Position[0];
        ASSERT_TRUE(standsAt(x) && standsAt(other));
        ASSERT_FALSE(liesAt(x) || liesAt(other));
        CounterTo(1024.0f);
        Run(32, id);
        EXPECT_TRUE(liesAt(x)) << "the crate is not met where it lies";
        EXPECT_FALSE(standsAt(x)) << "the crate is still met where it stood";
        EXPECT_TRUE(standsAt(other) && !liesAt(other)) << "the other crate moved";
        CounterTo(0.0f);
        Run(32, id);
        EXPECT_TRUE(standsAt(x));
        EXPECT_FALSE(liesAt(x));
        CounterTo(-80.0f);
        Run(35, id);
        EXPECT_TRUE(standsAt(-80.0f)) << "the crate is not met where it was moved to";
        EXPECT_FALSE(standsAt(x)) << "the crate is still met where it stood";
        EXPECT_TRUE(standsAt(other)) << "the other crate moved";
        RemoveAllScnObjects();
        FreeCollideGrid();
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
