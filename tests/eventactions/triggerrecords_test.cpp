// Triggers named by a level's records: a record names a trigger by its id, which need not be its
// place in the trigger list. The system commands that save the records of the object a record
// names and load them into another (action 74, sub-codes 14 and 15) reach the triggers so named.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/eventwiring.h"
#include "objects/actiontable.h"
#include "objects/eventrecord.h"
#include "objects/events.h"
#include "objects/triggers.h"
#include "ui/user_folder.h"

namespace {

constexpr int32_t LogAction = ActionFadeMusic;  // runs at once; its handler is the test's log
constexpr uint32_t EventEntered = 9;            // a trigger's: the player came into its zone

std::vector<float> Log;
void LogHandler(EventRecord* r) {
    Log.push_back(r->Value1);
}

class TriggerRecordsBase : public ::testing::Test {
protected:
    void SetUp() override {
        Log.clear();
        InstallEventWiring();
        RegisterEventAction(LogAction, LogHandler);
    }
    void TearDown() override {
        DeleteAllEventTriggers();
        GameEventObject.ClearEvents();
        ResetDeferredActions();
        ResetEventActions();
    }
};
using TriggerRecords = WithUserFolder<TriggerRecordsBase>;

// A record that logs `tag` on `event`, aimed at the object (kind, id).
EventRecord Logging(uint32_t event, float tag, int32_t kind = 0, int32_t id = -1) {
    EventRecord r = BlankEventRecord();
    r.Event = static_cast<int32_t>(event);
    r.Action = LogAction;
    r.Value1 = tag;
    r.CondIndex = -1;
    r.TargetKind = kind;
    r.TargetId = id;
    return r;
}

// A level record of the game event object: on `event`, system command `sub` on the trigger `id`,
// with the file name `file`.
void AddCommand(int32_t event, int32_t sub, int32_t id, const char* file) {
    EventRecord r = BlankEventRecord();
    r.Event = event;
    r.Action = ActionSystemCommand;
    r.Param = sub;
    r.CondIndex = -1;
    r.TargetKind = ObjectKindTrigger;
    r.TargetId = id;
    std::snprintf(r.Text2, sizeof r.Text2, "%s", file);
    GameEventObject.AddEventRecord(&r);
}

// Triggers with the ids 2, 0 and 1, in that order in the list; each logs its id when the player
// comes in, and the trigger with id 0 also logs 10 aimed at itself. The level saves the records of
// trigger 0 (14) and loads them into trigger 1 (15): trigger 1 then answers as trigger 0 did, its
// record aimed at its owner aimed at trigger 1, and the others are as they were.
TEST_F(TriggerRecords, TheSystemCommandsSaveAndLoadTheRecordsOfTheTriggersTheirRecordsName) {
    const int32_t ids[] = {2, 0, 1};
    std::vector<NztEventTrigger*> byId(3, nullptr);
    for (const int32_t id : ids) {
        NztEventTrigger* t = CreateEventTrigger();
        ASSERT_NE(t, nullptr);
        t->id = id;
        std::snprintf(t->name, sizeof t->name, "Gate%d", id);
        const EventRecord own = Logging(EventEntered, static_cast<float>(id));
        t->AddEventRecord(&own);
        byId[static_cast<size_t>(id)] = t;
    }
    const EventRecord itself = Logging(EventEntered, 10.0f, ObjectKindTrigger, 0);
    byId[0]->AddEventRecord(&itself);
    AddCommand(1, 14, 0, "Gate");
    AddCommand(2, 15, 1, "Gate");
    GameEventObject.SendEvent(1, 0, 0, 0);
    GameEventObject.SendEvent(2, 0, 0, 0);
    RunDeferredActions();

    ASSERT_EQ(byId[1]->eventRecordCount, 2) << "trigger 1 did not get the two records of trigger 0";
    EXPECT_EQ(byId[1]->eventRecords[1].TargetKind, ObjectKindTrigger);
    EXPECT_EQ(byId[1]->eventRecords[1].TargetId, 1) << "the record aimed at its owner";
    for (const int32_t id : ids) {
        SCOPED_TRACE(testing::Message() << "trigger " << id);
        Log.clear();
        byId[static_cast<size_t>(id)]->SendEvent(EventEntered, 0, 0, 0);
        const std::vector<float> want = id == 2 ? std::vector<float>{2.0f} : std::vector<float>{0.0f, 10.0f};
        EXPECT_EQ(Log, want);
    }
}

}  // namespace
