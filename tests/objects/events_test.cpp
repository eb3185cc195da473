// Event records, sending, the delayed and deferred queues and the action table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <new>
#include <vector>

#include "objects/actiontable.h"
#include "objects/base3d.h"
#include "objects/events.h"
#include "objects/objecthooks.h"
#include "objects/objlookup.h"

namespace {

// IsDeferredAction is false for NowAction, so SendEvent runs it at once. LaterAction waits in the
// deferred queue until RunDeferredActions.
constexpr int32_t NowAction = ActionFadeMusic;    // runs at once
constexpr int32_t LaterAction = ActionStartLevel;  // deferred

// What LogHandler saw, plus a hook it calls after logging so that a test can act from inside a
// running handler.
struct RunLog {
    std::vector<float> values;  // Value1 of each record run
    std::vector<uint32_t> args;
    void (*then)(EventRecord*) = nullptr;
};
// Global because handlers are plain function pointers and cannot capture.
RunLog Log;

// The handler registered for both actions: logs Value1 and Arg0, then runs Log.then if one is set.
void LogHandler(EventRecord* r) {
    Log.values.push_back(r->Value1);
    Log.args.push_back(r->Arg0);
    if (Log.then) Log.then(r);
}

// Counters for the condition tests: a list of plain event objects installed as kind 12.
std::vector<NztEventObject*> FakeCounters;

// A blank record given an event, action and value. CondIndex -1 leaves it with no condition
// object, as in the "plain match" case.
EventRecord Record(int32_t event, int32_t action = NowAction, float value = 1.0f) {
    EventRecord r = BlankEventRecord();
    r.Event = event;
    r.Action = action;
    r.Value1 = value;
    r.CondIndex = -1;
    return r;
}

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log = RunLog{};
        // The action table is emptied first, so only the two logging actions are registered and
        // every other slot is empty.
        ResetEventActions();
        RegisterEventAction(NowAction, LogHandler);
        RegisterEventAction(LaterAction, LogHandler);
        FakeCounters.clear();
        EventKindList list;
        // The counter list looks objects up in FakeCounters by index. Records whose CondKind or
        // TargetKind is ObjectKindCounter resolve through it.
        list.count = [] { return static_cast<int32_t>(FakeCounters.size()); };
        list.at = [](int32_t i) { return FakeCounters[static_cast<size_t>(i)]; };
        SetEventKindList(ObjectKindCounter, list);
    }
    void TearDown() override {
        // Empties every queue, so no entry from one test points at another test's objects.
        ClearDelayedActions();
        ResetDeferredActions();
        FreeDeferredActionTables();
        ResetEventKindLists();
        ResetEventActions();
        FakeCounters.clear();
    }
    // Creates a counter owned by the fixture, listed in FakeCounters at the same index it takes as
    // its id.
    NztEventObject* Counter() {
        owned.push_back(std::make_unique<NztEventObject>());
        NztEventObject* o = owned.back().get();
        o->kind = ObjectKindCounter;
        o->id = static_cast<int32_t>(FakeCounters.size());
        FakeCounters.push_back(o);
        return o;
    }
    std::vector<std::unique_ptr<NztEventObject>> owned;
};

TEST_F(EventsTest, BlankRecordAndListOperations) {
    NztEventObject o;
    // An object with no records matches nothing.
    EXPECT_EQ(o.SendEvent(5, 0, 0, 0), 0u);
    o.AddEventRecord(nullptr);
    ASSERT_EQ(o.eventRecordCount, 1);
    const EventRecord& b = o.eventRecords[0];
    // A null record adds a blank one: event 134, armed with State 1, and values 4 to 9 all 1.
    EXPECT_EQ(b.Event, 134);
    EXPECT_EQ(b.State, 1.0f);
    EXPECT_EQ(b.ValueF(4), 1.0f);
    EXPECT_EQ(b.ValueI(5), 1);
    for (int i = 6; i <= 9; ++i) EXPECT_EQ(b.ValueF(i), 1.0f);
    EventRecord hover = Record(60);
    hover.Countdown = 3.0f;
    o.AddEventRecord(&hover);
    // The added record is a copy with its countdown cleared, whatever the source held.
    EXPECT_EQ(o.eventRecords[1].Countdown, 0.0f);
    // Adding a record for event 60 sets hoverFlag, and removing that record clears it again.
    EXPECT_EQ(o.hoverFlag, 1);
    EventRecord out;
    // GetEventRecord copies the record out and returns its action, or 0 for an index past the
    // list.
    EXPECT_EQ(o.GetEventRecord(1, &out), NowAction);
    EXPECT_EQ(o.GetEventRecord(2, &out), 0);
    // RemoveEventRecord returns 1 when it removed a record and 0 for an index outside the list.
    EXPECT_EQ(o.RemoveEventRecord(1), 1);
    EXPECT_EQ(o.hoverFlag, 0);
    EXPECT_EQ(o.RemoveEventRecord(5), 0);
    NztEventObject copy;
    copy.CopyEvents(&o);
    EXPECT_EQ(copy.eventRecordCount, 1);
    o.ClearEvents();
    EXPECT_EQ(o.eventRecords, nullptr);
    // Copying from an object with no records empties the copy, so CopyEvents replaces the list
    // rather than appending to it.
    copy.CopyEvents(&o);
    EXPECT_EQ(copy.eventRecordCount, 0);
}

// Records appended together land as one by one: countdowns cleared, the hover flag set, and the
// object's own records may be the source though the growth moves them.
TEST_F(EventsTest, RecordsAppendedTogetherLandAsOneByOne) {
    std::vector<EventRecord> batch = {Record(5, NowAction, 1.0f), Record(61, NowAction, 2.0f)};
    batch[0].Countdown = 4.0f;
    batch[1].Countdown = 9.0f;
    NztEventObject one, together;
    for (const EventRecord& r : batch) one.AddEventRecord(&r);
    together.AddEventRecords(batch.data(), static_cast<int32_t>(batch.size()));
    ASSERT_EQ(together.eventRecordCount, 2);
    // Adding the batch must give records byte for byte equal to adding each one in turn.
    EXPECT_EQ(std::memcmp(one.eventRecords, together.eventRecords, 2 * sizeof(EventRecord)), 0);
    EXPECT_EQ(together.eventRecords[0].Countdown, 0.0f);
    EXPECT_EQ(together.hoverFlag, 1);

    together.eventRecords[1].Countdown = 7.0f;
    // The source is the object's own array, which grows during the call and may move. The copies
    // must still come from the records as they were.
    together.AddEventRecords(together.eventRecords, 2);
    ASSERT_EQ(together.eventRecordCount, 4);
    // Only the appended copies have their countdown cleared.
    EXPECT_EQ(together.eventRecords[1].Countdown, 7.0f);  // the originals keep theirs
    EXPECT_EQ(together.eventRecords[2].Value1, 1.0f);
    EXPECT_EQ(together.eventRecords[3].Value1, 2.0f);
    EXPECT_EQ(together.eventRecords[3].Countdown, 0.0f);
    // A null source or a count of 0 adds nothing.
    together.AddEventRecords(nullptr, 3);
    together.AddEventRecords(batch.data(), 0);
    EXPECT_EQ(together.eventRecordCount, 4);
}

TEST_F(EventsTest, SendingCases) {
    NztEventObject* condition = Counter();
    NztEventObject* other = Counter();
    // Receives a handle of an object that is destroyed at once.
    uint32_t stale;
    {
        NztEventObject gone;
        stale = EventObjectHandle(&gone);
    }
    struct Case {
        const char* name;
        void (*edit)(EventRecord&);
        uint32_t a0;
        uint32_t matched;
        size_t runs;
    };
    const uint32_t cond = EventObjectHandle(condition), wrong = EventObjectHandle(other);
    // The condition names counter CondIndex of kind CondKind, and the event's first argument must
    // be that counter's handle; an argument of 0 skips the test. A failed condition still counts
    // as a match but runs nothing. So does a disarmed record (State 0.5), an action past the
    // table, or an unregistered slot.
    const Case cases[] = {
        {"plain match", [](EventRecord&) {}, 0, 1, 1},
        {"other code", [](EventRecord& r) { r.Event = 6; }, 0, 0, 0},
        {"condition met", [](EventRecord& r) { r.CondIndex = 0, r.CondKind = ObjectKindCounter; }, cond, 1, 1},
        {"condition failed", [](EventRecord& r) { r.CondIndex = 0, r.CondKind = ObjectKindCounter; }, wrong, 1, 0},
        {"argument of a destroyed object", [](EventRecord& r) { r.CondIndex = 0, r.CondKind = ObjectKindCounter; },
         stale, 1, 0},
        {"condition object missing", [](EventRecord& r) { r.CondIndex = 7, r.CondKind = ObjectKindCounter; }, cond, 1,
         0},
        {"condition kind without a list", [](EventRecord& r) { r.CondIndex = 0, r.CondKind = 8; }, cond, 1, 0},
        {"no argument ignores the condition", [](EventRecord& r) { r.CondIndex = 0, r.CondKind = ObjectKindCounter; },
         0, 1, 1},
        {"disarmed", [](EventRecord& r) { r.State = 0.5f; }, 0, 1, 0},
        {"action outside the table", [](EventRecord& r) { r.Action = 82; }, 0, 1, 0},
        {"empty slot", [](EventRecord& r) { r.Action = ActionSetLight; }, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log = RunLog{};
        NztEventObject o;
        EventRecord r = Record(5);
        c.edit(r);
        o.AddEventRecord(&r);
        // SendEvent returns how many records matched the code, whether they ran or not.
        EXPECT_EQ(o.SendEvent(5, c.a0, 7, 8), c.matched);
        EXPECT_EQ(Log.values.size(), c.runs);
        if (c.matched) {
            // The arguments are stored before the condition is tested, so even a refused record
            // keeps them.
            EXPECT_EQ(o.eventRecords[0].Arg0, c.a0);  // stored before the condition test
            EXPECT_EQ(o.eventRecords[0].Arg2, 8u);
        }
    }
}

TEST_F(EventsTest, ArmStates) {
    struct Case {
        int32_t once, toggle, action;
        int sends;
        size_t runs;
        float stateAfter;
    };
    // Once disarms after its first match. Toggle flips State on each match and runs only while
    // armed, so five sends run on the first, third and fifth and leave State at 0.
    const Case cases[] = {
        {0, 0, NowAction, 3, 3, 1.0f},
        {1, 0, NowAction, 3, 1, 0.0f},
        {0, 1, NowAction, 5, 3, 0.0f},  // runs on the first, third and fifth match
        {1, 0, 0, 1, 0, 0.0f},          // action 0 disarms a Once record yet runs nothing
        {1, 0, 82, 1, 0, 0.0f},
    };
    for (const Case& c : cases) {
        Log = RunLog{};
        NztEventObject o;
        EventRecord r = Record(5, c.action);
        r.Once = c.once;
        r.Toggle = c.toggle;
        o.AddEventRecord(&r);
        for (int i = 0; i < c.sends; ++i) o.SendEvent(5, 0, 0, 0);
        EXPECT_EQ(Log.values.size(), c.runs) << c.once << c.toggle << c.action;
        EXPECT_EQ(o.eventRecords[0].State, c.stateAfter);
    }
}

// A system-command record used for flow control: Param selects the operation and Param2 the jump
// target. Its event defaults to the blank record's 134, while the cases send other codes.
EventRecord Flow(int32_t param, int32_t target, int32_t event = 134) {
    EventRecord r = Record(event, ActionSystemCommand);
    r.Param = param;
    r.Param2 = target;
    return r;
}

TEST_F(EventsTest, FlowControl) {
    struct Case {
        const char* name;
        std::vector<EventRecord> records;
        uint32_t code;
        uint32_t matched;
        std::vector<float> runs;
    };
    // From the cases: Param 2 ends the scan for any code but 129. Param 0 ends it only when the
    // code equals the flow record's own event. Param 3 jumps to record Param2, to the last record
    // when too large, and ends the scan when negative. Flow records never count as matches, so the
    // bounded loop's count is record 0's runs: once, plus once after each of MaxJumpsPerScan
    // jumps.
    const Case cases[] = {
        {"unconditional stop", {Record(5, NowAction, 1), Flow(2, 0), Record(5, NowAction, 2)}, 5, 1, {1}},
        {"stop skipped for the start event", {Record(129, NowAction, 1), Flow(2, 0), Record(129, NowAction, 2)}, 129,
         2, {1, 2}},
        {"matching stop", {Flow(0, 0, 5), Record(5, NowAction, 2)}, 5, 1, {}},
        {"matching stop of another code", {Flow(0, 0, 6), Record(5, NowAction, 2)}, 5, 1, {2}},
        {"jump over a record", {Flow(3, 2), Record(5, NowAction, 1), Record(5, NowAction, 2)}, 5, 1, {2}},
        {"jump beyond the list lands on the last", {Flow(3, 99), Record(5, NowAction, 1), Record(5, NowAction, 2)}, 5,
         1, {2}},
        {"negative jump ends the scan", {Flow(3, -1), Record(5, NowAction, 1)}, 5, 0, {}},
        {"jump loop is bounded", {Record(5, NowAction, 1), Flow(3, 0)}, 5, MaxJumpsPerScan + 1u,
         std::vector<float>(MaxJumpsPerScan + 1u, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log = RunLog{};
        NztEventObject o;
        for (const EventRecord& r : c.records) o.AddEventRecord(&r);
        EXPECT_EQ(o.SendEvent(c.code, 0, 0, 0), c.matched);
        EXPECT_EQ(Log.values, c.runs);
    }
}

TEST_F(EventsTest, FlowControlDisarmedRecordsStepAside) {
    NztEventObject o;
    // A stop record that toggles, so every other scan steps past it.
    EventRecord toggle = Flow(2, 0);
    toggle.Toggle = 1;
    o.AddEventRecord(&toggle);
    EventRecord r = Record(5);
    o.AddEventRecord(&r);
    EXPECT_EQ(Log.values.size(), 0u);
    o.SendEvent(5, 0, 0, 0);  // armed: the stop disarms itself and ends the scan
    EXPECT_EQ(Log.values.size(), 0u);
    o.SendEvent(5, 0, 0, 0);  // at 0: re-armed, the scan goes on
    EXPECT_EQ(Log.values.size(), 1u);
}

TEST_F(EventsTest, Thresholds) {
    struct Case {
        int32_t event;
        float min, max, x;
        bool fires;
    };
    // Each case sends x with the extra values 2 and 3. Code 32 fires strictly inside Min to Max (2
    // and 1.001 fire; 1 and 4 do not). Code 33 fires strictly outside (0.5 and 4.001 fire; 1, 2
    // and 4 do not). Code 9 accepts 5.00005 against a Min of 5 but not 5.1. Code 12 never fires
    // here.
    const Case cases[] = {
        {9, 5, 0, 5.00005f, true}, {9, 5, 0, 5.1f, false}, {10, 5, 0, 5, true},  {10, 5, 0, 4.9f, false},
        {11, 5, 0, 5, true},       {26, 5, 0, 5, false},   {26, 5, 0, 6, true},   {27, 5, 0, 4, true},
        {28, 0, 0, 2, true},       {29, 0, 0, 3, true},    {30, 0, 0, 2, false},  {31, 0, 0, 2, true},
        {32, 1, 4, 2, true},       {32, 1, 4, 4, false},   {33, 1, 4, 0.5f, true}, {33, 1, 4, 2, false},
        {32, 1, 4, 1, false},      {32, 1, 4, 1.001f, true}, {33, 1, 4, 1, false}, {33, 1, 4, 4, false},
        {33, 1, 4, 4.001f, true},
        {12, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        Log = RunLog{};
        NztEventObject o;
        EventRecord r = Record(c.event);
        r.Min = c.min;
        r.Max = c.max;
        // Arg0 starts at 9, so the test can see that a firing record has it reset to 0.
        r.Arg0 = 9;
        o.AddEventRecord(&r);
        EXPECT_EQ(o.TestThresholdEvents(c.x, 2.0f, 3.0f), c.fires ? 1u : 0u) << c.event << " at " << c.x;
        if (c.fires) {
            EXPECT_EQ(o.eventRecords[0].Arg0, 0u);
        }
    }
}

TEST_F(EventsTest, UpdateEventsAndRunEventRecord) {
    NztEventObject o;
    EventRecord a = Record(5, NowAction, 1);
    a.RunOnUpdate = 1;
    EventRecord b = Record(5, NowAction, 2);
    o.AddEventRecord(&a);
    o.AddEventRecord(&b);
    // UpdateEvents runs only records marked RunOnUpdate and returns how many ran.
    EXPECT_EQ(o.UpdateEvents(), 1u);
    // RunEventRecord runs a record by index whatever its event. Indexes 2 and -1 are outside the
    // list.
    EXPECT_EQ(o.RunEventRecord(1), 1);
    EXPECT_EQ(o.RunEventRecord(2), 0);
    EXPECT_EQ(o.RunEventRecord(-1), 0);
    EXPECT_EQ(Log.values, (std::vector<float>{1, 2}));
}

// Steps the delayed list by 0.5 s from t = 0 and fires the record at the given times.
std::vector<float> DelayedRunTimes(int32_t once, std::vector<float> fireAt) {
    NztEventObject o;
    EventRecord r = Record(5);
    r.Delay = 2.0f;
    r.Once = once;
    o.AddEventRecord(&r);
    std::vector<float> ran;
    // Thirteen steps cover t = 0 to 6. Sends happen at the start of a step, and a run is reported
    // at the time that step ends.
    for (int step = 0; step <= 12; ++step) {
        const float t = static_cast<float>(step) * 0.5f;
        for (float f : fireAt)
            if (f == t) o.SendEvent(5, 0, 0, 0);
        const size_t before = Log.values.size();
        UpdateDelayedActions(0.5f);
        if (Log.values.size() != before) ran.push_back(t + 0.5f);
    }
    // Resets the log so that each call starts from an empty one.
    Log = RunLog{};
    return ran;
}

TEST_F(EventsTest, DelayedTiming) {
    EXPECT_EQ(DelayedRunTimes(0, {0.0f}), (std::vector<float>{2.0f}));
    // A second firing while waiting restarts the wait, unless the record is a Once record.
    EXPECT_EQ(DelayedRunTimes(0, {0.0f, 1.5f}), (std::vector<float>{3.5f}));
    // Traces: a wait of 2 s sent at 0 ends at 2.0. A second send at 1.5 restarts it, so it ends at
    // 3.5. A Once record ignores the second send and still ends at 2.0.
    EXPECT_EQ(DelayedRunTimes(1, {0.0f, 1.5f}), (std::vector<float>{2.0f}));
    // Every entry has run and left the delayed list.
    EXPECT_EQ(DelayedActionCount(), 0);
}

TEST_F(EventsTest, DelayedRecordDisarmedWhenDue) {
    NztEventObject o;
    EventRecord r = Record(5);
    r.Delay = 1.0f;
    o.AddEventRecord(&r);
    // The wait starts and the record is then disarmed, so when the entry comes due it is dropped
    // without running.
    o.SendEvent(5, 0, 0, 0);
    o.eventRecords[0].State = 0.0f;
    UpdateDelayedActions(1.0f);
    EXPECT_TRUE(Log.values.empty());
    EXPECT_EQ(DelayedActionCount(), 0);
}

TEST_F(EventsTest, DelayedRecordCopiedWhileWaitingStillRuns) {
    NztEventObject source, copy;
    EventRecord r = Record(5);
    r.Delay = 1.0f;
    source.AddEventRecord(&r);
    source.SendEvent(5, 0, 0, 0);
    copy.CopyEvents(&source);  // the copy carries a countdown yet waits on no list
    EXPECT_GT(copy.eventRecords[0].Countdown, 0.0f);
    // Sending to the copy starts a wait for the copy's own record, so both records run at 1 s.
    copy.SendEvent(5, 0, 0, 0);
    UpdateDelayedActions(1.0f);
    EXPECT_EQ(Log.values.size(), 2u);
}

TEST_F(EventsTest, DeferredQueue) {
    NztEventObject o;
    // The temporary lives until the end of the full expression, long enough for AddEventRecord to
    // copy it.
    o.AddEventRecord(&(const EventRecord&)Record(5, LaterAction, 1));
    o.SendEvent(5, 0, 0, 0);
    EXPECT_TRUE(Log.values.empty());
    EXPECT_EQ(DeferredActionCount(), 1);
    // A deferred action that queues another sees it run in the same drain.
    Log.then = [](EventRecord* r) {
        if (r->Value1 == 1.0f) {
            // Static, so the record outlives the handler call that queues it.
            static EventRecord second = Record(5, LaterAction, 2);
            GameEventObject.ExecuteAction(&second);
        }
    };
    // The drain keeps going until the queue is empty, so the entry queued mid-drain runs as well.
    RunDeferredActions();
    EXPECT_EQ(Log.values, (std::vector<float>{1, 2}));
    EXPECT_EQ(DeferredActionCount(), 0);
}

TEST_F(EventsTest, DeferredResetEndsTheDrain) {
    NztEventObject o;
    for (float v : {1.0f, 2.0f}) {
        EventRecord r = Record(5, LaterAction, v);
        o.AddEventRecord(&r);
    }
    o.SendEvent(5, 0, 0, 0);
    // Resetting the queue from inside the first action ends the drain, and the second entry never
    // runs.
    Log.then = [](EventRecord*) { ResetDeferredActions(); };
    RunDeferredActions();
    EXPECT_EQ(Log.values, (std::vector<float>{1}));
    EXPECT_EQ(DeferredActionCount(), 0);
}

TEST_F(EventsTest, DeferredConditions) {
    struct Case {
        int32_t action, param, param2;
        bool deferred;
    };
    // Whether an action waits in the deferred queue depends on its parameters. ActionSystemCommand
    // defers for Param 13 and 17 but not for 1 or 16. ActionInventoryCommand defers with Param2 1
    // but not with 2 or -1.
    const Case cases[] = {
        {ActionInventoryCommand, 0, 2, false}, {ActionInventoryCommand, 0, 1, true},
        {ActionInventoryCommand, 0, -1, false}, {ActionSetObjectValue, 0, 15, true},
        {ActionSetGameUI, 0, 4, true},          {ActionObjectControl, 8, 0, true},
        {ActionTriggerControl, 6, 0, true},     {ActionTriggerControl, 5, 0, false},
        {ActionSystemCommand, 13, 0, true},     {ActionSystemCommand, 1, 0, false},
        {ActionSystemCommand, 17, 0, true},     {ActionSystemCommand, 16, 0, false},
        {ActionPlayVideo, 0, 0, true},          {ActionFadeMusic, 0, 0, false},
    };
    for (const Case& c : cases) {
        EventRecord r = Record(5, c.action);
        r.Param = c.param;
        r.Param2 = c.param2;
        EXPECT_EQ(IsDeferredAction(r), c.deferred) << EventActionName(c.action) << " " << c.param << " " << c.param2;
    }
    EXPECT_STREQ(EventActionName(1), "StartLevel");
    EXPECT_STREQ(EventActionName(81), "RemoveRopeLink");
    // Action 82 lies past the table and gets an empty name.
    EXPECT_STREQ(EventActionName(82), "");
    // Action 0 cannot be registered.
    EXPECT_FALSE(RegisterEventAction(0, LogHandler));
}

// Reachable from captureless handlers, so that one of them can destroy the object whose records
// are being scanned.
NztEventObject* Doomed = nullptr;

TEST_F(EventsTest, ActionDestroysItsOwnObjectMidScan) {
    Doomed = new NztEventObject;
    for (float v : {1.0f, 2.0f, 3.0f}) {
        EventRecord r = Record(5, NowAction, v);
        Doomed->AddEventRecord(&r);
    }
    Log.then = [](EventRecord* r) {
        if (r->Value1 == 2.0f) {
            delete Doomed;
            Doomed = nullptr;
        }
    };
    NztEventObject* o = Doomed;
    // The scan stops once the handler destroys the object: two records matched and the third was
    // never seen.
    EXPECT_EQ(o->SendEvent(5, 0, 0, 0), 2u);
    EXPECT_EQ(Log.values, (std::vector<float>{1, 2}));
    EXPECT_EQ(Doomed, nullptr);
}

// The address of an object that is gone may hold a new one: only the handle tells them apart.
TEST_F(EventsTest, StillThereKnowsAnObjectFromTheNextOneAtItsAddress) {
    // Storage reused for two objects, so the second one is built at the first one's address.
    alignas(NztEventObject) unsigned char storage[sizeof(NztEventObject)];
    auto* first = new (storage) NztEventObject;
    const uint32_t handle = EventObjectHandle(first);
    EXPECT_TRUE(StillThere(first, handle));
    first->~NztEventObject();
    EXPECT_FALSE(StillThere(first, handle));
    auto* next = new (storage) NztEventObject;
    ASSERT_EQ(static_cast<void*>(next), static_cast<void*>(first));
    // At the same address, but a new object: the old handle no longer resolves, so StillThere
    // answers no.
    EXPECT_FALSE(StillThere(first, handle));
    EXPECT_TRUE(StillThere(next, EventObjectHandle(next)));
    next->~NztEventObject();
    // Nothing held is nothing there, even with no handle to resolve.
    EXPECT_FALSE(StillThere(nullptr, 0));
}

TEST_F(EventsTest, RaiseEventAndStaySaysWhetherTheObjectOutlivedItsRecords) {
    // The global hooks are saved here and put back at the end.
    const ObjectHooks saved = ObjectServices;
    static int sends;
    sends = 0;
    // Counts each send and passes it to the object's own SendEvent.
    ObjectServices.sendEvent = [](NztEventObject* o, uint32_t code, uint32_t a, uint32_t b, uint32_t c) {
        ++sends;
        return o->SendEvent(code, a, b, c);
    };
    static NztEventObject* bystander;
    Log.then = [](EventRecord* r) {
        if (r->Value1 == 1.0f) {
            delete Doomed;
            Doomed = nullptr;
        } else if (r->Value1 == 2.0f) {
            delete bystander;
            bystander = nullptr;
        }
    };
    struct Case {
        const char* name;
        float value;   // what the object's record for event 5 does: 1 ends it, 2 ends another
        uint32_t code;
        bool stays;
        uint32_t matched;
    };
    // The first case destroys the raiser, the second destroys another object, and the third sends
    // a code that no record takes.
    for (const Case& c : {Case{"its record ends it", 1, 5, false, 1}, Case{"its record ends another", 2, 5, true, 1},
                          Case{"no record takes the event", 1, 6, true, 0}}) {
        Doomed = new NztEventObject;
        bystander = new NztEventObject;
        NztEventObject* raiser = Doomed;
        EventRecord r = Record(5, NowAction, c.value);
        raiser->AddEventRecord(&r);
        uint32_t matched = 99;
        sends = 0;
        // RaiseEventAndStay returns whether the raiser still exists after its records ran, and
        // stores how many matched.
        EXPECT_EQ(RaiseEventAndStay(raiser, c.code, &matched), c.stays) << c.name;
        // Through the world's send, so that whatever stands in for it sees the event.
        EXPECT_EQ(sends, 1) << c.name;
        EXPECT_EQ(matched, c.matched) << c.name;
        EXPECT_EQ(Doomed != nullptr, c.stays) << c.name;
        // Deleting a pointer that the case already set to null does nothing.
        delete Doomed;
        delete bystander;
    }
    uint32_t matched = 99;
    sends = 0;
    // A null raiser sends nothing and reports 0 matches.
    EXPECT_FALSE(RaiseEventAndStay(nullptr, 5, &matched));
    EXPECT_EQ(matched, 0u);
    EXPECT_EQ(sends, 0);
    ObjectServices = saved;
    Doomed = nullptr;
}

TEST_F(EventsTest, ActionAddsAndRemovesRecordsMidScan) {
    // Static, so the captureless handler can reach the object whose records are being scanned.
    static NztEventObject* owner = nullptr;
    NztEventObject o;
    owner = &o;
    EventRecord first = Record(5, NowAction, 1);
    o.AddEventRecord(&first);
    EventRecord last = Record(5, NowAction, 9);
    o.AddEventRecord(&last);
    Log.then = [](EventRecord* r) {
        if (r->Value1 == 1.0f) {
            // Grows the array many times over (moving it), then drops the record after this one.
            for (int i = 0; i < 40; ++i) {
                EventRecord extra = Record(6, NowAction, 5);
                owner->AddEventRecord(&extra);
            }
            // Index 1 is the record of value 9, the one due next in the scan.
            owner->RemoveEventRecord(1);
            EventRecord added = Record(5, NowAction, 7);
            owner->AddEventRecord(&added);
        }
    };
    // The scan goes on over the moved array. The 40 event-6 records do not match, the removed
    // record is skipped, and the record added last runs, so two match.
    EXPECT_EQ(o.SendEvent(5, 0, 0, 0), 2u);
    EXPECT_EQ(Log.values, (std::vector<float>{1, 7}));
}

TEST_F(EventsTest, QueuedEntriesOfDestroyedObjectsAreDropped) {
    auto owner = std::make_unique<NztEventObject>();
    EventRecord later = Record(5, LaterAction, 1);
    EventRecord delayed = Record(5, NowAction, 2);
    delayed.Delay = 1.0f;
    owner->AddEventRecord(&later);
    owner->AddEventRecord(&delayed);
    owner->SendEvent(5, 0, 0, 0);
    EXPECT_EQ(DeferredActionCount(), 1);
    EXPECT_EQ(DelayedActionCount(), 1);
    // Destroying the owner drops its deferred and delayed entries, so nothing of it runs later.
    owner.reset();
    EXPECT_EQ(DeferredActionCount(), 0);
    EXPECT_EQ(DelayedActionCount(), 0);
    RunDeferredActions();
    UpdateDelayedActions(2.0f);
    EXPECT_TRUE(Log.values.empty());

    // Records of another object that work on a destroyed one go too.
    NztEventObject* target = Counter();
    target->id = 3;
    NztEventObject watcher;
    EventRecord onTarget = Record(5, NowAction, 3);
    onTarget.Delay = 1.0f;
    // The watcher's delayed record works on counter id 3.
    onTarget.TargetId = 3;
    onTarget.TargetKind = ObjectKindCounter;
    watcher.AddEventRecord(&onTarget);
    watcher.SendEvent(5, 0, 0, 0);
    // Destroying the counter drops the watcher's waiting entry and clears the watcher record's
    // countdown.
    FakeCounters.clear();
    owned.clear();
    EXPECT_EQ(DelayedActionCount(), 0);
    EXPECT_EQ(watcher.eventRecords[0].Countdown, 0.0f);
}

TEST_F(EventsTest, QueuedEntriesFollowTheirRecords) {
    NztEventObject o;
    for (float v : {1.0f, 2.0f, 3.0f}) {
        EventRecord r = Record(5, NowAction, v);
        r.Delay = 1.0f;
        o.AddEventRecord(&r);
    }
    o.SendEvent(5, 0, 0, 0);
    // Removing record 1 drops its waiting entry. The other two keep theirs and run in order.
    o.RemoveEventRecord(1);
    UpdateDelayedActions(1.0f);
    EXPECT_EQ(Log.values, (std::vector<float>{1, 3}));

    Log = RunLog{};
    EventRecord d = Record(6, LaterAction, 4);
    o.AddEventRecord(&d);
    o.SendEvent(6, 0, 0, 0);
    // ClearEvents also drops the deferred entry of a record it removed.
    o.ClearEvents();
    RunDeferredActions();
    EXPECT_TRUE(Log.values.empty());
}

TEST_F(EventsTest, ForceFinishTimersArmsWaitingRecords) {
    NztEventObject o;
    EventRecord r = Record(5);
    r.Delay = 5.0f;
    o.AddEventRecord(&r);
    o.SendEvent(5, 0, 0, 0);
    o.eventRecords[0].State = 0.0f;
    // ForceFinishTimers arms a waiting record, even one disarmed while waiting, and marks it
    // RunOnUpdate. Its entry stays listed.
    ForceFinishTimers();
    EXPECT_EQ(o.eventRecords[0].RunOnUpdate, 1);
    EXPECT_EQ(o.eventRecords[0].State, 1.0f);
    EXPECT_EQ(DelayedActionCount(), 1);
}

// Scene objects (kind 4) found by id, for the action that runs another object's record.
std::vector<NztEventObject*> FakeScnObjects;
// Counts record-running actions, refused ones included, since the handler counts before it runs
// the record.
int32_t RecordRuns = 0;  // record-running actions taken

// Records that run records at once: a record running itself, two running each other, and chains
// one within the nesting bound and one past it. A refused run leaves the scan going, and the
// refusal is told once.
TEST_F(EventsTest, RecordsRunningRecordsNestNoDeeperThanTheBound) {
    EventKindList list;
    list.count = [] { return static_cast<int32_t>(FakeScnObjects.size()); };
    list.at = [](int32_t i) { return FakeScnObjects[static_cast<size_t>(i)]; };
    // Finds a scene object by id, which equals its index in FakeScnObjects; any other id finds
    // nothing.
    list.find = [](int32_t id) -> NztEventObject* {
        return id >= 0 && id < static_cast<int32_t>(FakeScnObjects.size()) ? FakeScnObjects[static_cast<size_t>(id)]
                                                                            : nullptr;
    };
    SetEventKindList(ObjectKindScn, list);
    RegisterEventAction(ActionRunObjectRecord, [](EventRecord* r) {
        ++RecordRuns;
        RunObjectRecordAction(r);
    });
    // Scene objects 0 .. n-1; object k's record 0 (event 5) runs record 0 of object next(k).
    auto scene = [&](int32_t n, int32_t (*next)(int32_t, int32_t)) {
        FakeScnObjects.clear();
        owned.clear();
        for (int32_t k = 0; k < n; ++k) {
            owned.push_back(std::make_unique<NztEventObject>());
            NztEventObject* o = owned.back().get();
            o->kind = ObjectKindScn;
            o->id = k;
            EventRecord run = Record(5, ActionRunObjectRecord);
            run.TargetKind = ObjectKindScn;
            // Record 0 of object k runs record 0 (Param 0) of object next(k, n).
            run.TargetId = next(k, n);
            run.Param = 0;
            o->AddEventRecord(&run);
            FakeScnObjects.push_back(o);
        }
        return FakeScnObjects.front();
    };
    auto self = [](int32_t k, int32_t) { return k; };
    auto cycle = [](int32_t k, int32_t n) { return (k + 1) % n; };
    struct Case {
        const char* name;
        int32_t objects;
        int32_t (*next)(int32_t, int32_t);
        bool chain;  // the last object's record 0 logs (the end of a chain) in place of running on
        int32_t runs;
        std::vector<float> logged;
    };
    const int32_t bound = MaxRecordRunNesting;
    // Traces: a cycle never ends, so runs reach bound + 1 and the last one is refused. A chain of
    // bound + 1 objects takes bound runs to reach its last object, whose record logs 1. With bound
    // + 2 objects the run into the last one is the refused one, so 1 is never logged. The 9 logged
    // in every case shows the first object's scan goes on.
    const Case cases[] = {
        {"a record running itself", 1, self, false, bound + 1, {9}},
        {"two records running each other", 2, cycle, false, bound + 1, {9}},
        {"a record running itself again", 1, self, false, bound + 1, {9}},
        {"a chain ending at the bound", bound + 1, cycle, true, bound, {1, 9}},
        {"a chain one past the bound", bound + 2, cycle, true, bound + 1, {9}},
    };
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        Log = RunLog{};
        RecordRuns = 0;
        NztEventObject* first = scene(c.objects, c.next);
        if (c.chain) {
            const EventRecord end = Record(7, NowAction, 1);
            // Replaces the last object's record 0 with a logging record of another event. Running
            // a record by index ignores its event.
            FakeScnObjects.back()->SetEventRecord(0, &end);
        }
        const EventRecord after = Record(5, NowAction, 9);  // the scan goes on past a refused run
        first->AddEventRecord(&after);
        // The first object's record 0 and the added record both match event 5.
        EXPECT_EQ(first->SendEvent(5, 0, 0, 0), 2u) << c.name;
        EXPECT_EQ(RecordRuns, c.runs) << c.name;
        EXPECT_EQ(Log.values, c.logged) << c.name;
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("events: record 0 of object"), std::string::npos) << err;
    // Four refusals across the cases produce a single line on stderr.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    FakeScnObjects.clear();
    owned.clear();
}

TEST_F(EventsTest, HandlesResolveOnlyWhileTheObjectLives) {
    uint32_t h;
    {
        NztEventObject o;
        h = EventObjectHandle(&o);
        EXPECT_NE(h, 0u);
        EXPECT_EQ(ResolveEventObject(h), &o);
    }
    EXPECT_EQ(ResolveEventObject(h), nullptr);
    // A new object may reuse the slot but gets a new handle, so the old handle stays unresolved.
    NztEventObject next;  // may take the same slot, never the same handle
    EXPECT_NE(EventObjectHandle(&next), h);
    EXPECT_EQ(ResolveEventObject(h), nullptr);
    // Handle 0 resolves to nothing, and a null object gets handle 0.
    EXPECT_EQ(ResolveEventObject(0), nullptr);
    EXPECT_EQ(EventObjectHandle(nullptr), 0u);
}

TEST_F(EventsTest, BroadcastReachesTheGameEventObjectAndCounters) {
    Counter()->AddEventRecord(&(const EventRecord&)Record(130, NowAction, 2));
    GameEventObject.AddEventRecord(&(const EventRecord&)Record(130, NowAction, 1));
    // The broadcast reaches GameEventObject before the counters, hence the logged order 1, then 2.
    BroadcastEvent(130);
    // GameEventObject is global, so its records are cleared before they can reach later tests.
    GameEventObject.ClearEvents();
    EXPECT_EQ(Log.values, (std::vector<float>{1, 2}));
}

}  // namespace
