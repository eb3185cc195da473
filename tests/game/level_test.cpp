#include "game/level.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/scratch.h"
#include "objects/actiontable.h"
#include "objects/events.h"
#include "scene/scene.h"

namespace {

TEST(SceneSlots, OnlyPlainNamesBecomeSlotPaths) {
    DataFolderScope data;
    char path[QvPathMax];
    ASSERT_TRUE(UserScenePath("Slot 1", path, sizeof path));
    EXPECT_EQ(std::string(path), data.Data("USER/Slot 1.Scn"));
    data.WriteData("user/slot2.scn", "x");
    ASSERT_TRUE(UserScenePath("SLOT2", path, sizeof path));
    EXPECT_EQ(std::string(path), data.Data("user/slot2.scn"));
    for (const char* bad : {"", "..", "../../etc/passwd", "a/b", "a\\b", "x..y"}) {
        EXPECT_FALSE(UserScenePath(bad, path, sizeof path)) << bad;
    }
    EXPECT_FALSE(UserScenePath(nullptr, path, sizeof path));
}

std::vector<float> TimersRun;  // Value1 of each timed record that ran

EventRecord GlobalRecord(int32_t event, int32_t action, float value) {
    EventRecord r = BlankEventRecord();
    r.Event = event;
    r.Action = action;
    r.Value1 = value;
    r.CondIndex = -1;
    return r;
}

void Frames(float seconds) {
    for (int f = static_cast<int>(seconds / 0.02f + 0.5f); f-- > 0;) UpdateDelayedActions(0.02f);
}

// A user save writes the waiting timers as run out (loading the save runs them), while the game
// that goes on keeps them as they were: a timer the script cancelled stays cancelled, a running
// one keeps its time left, and neither fires on the per-object update; so too when the file could
// not be written.
TEST(SceneSlots, AUserSaveLeavesTheRunningTimersAsTheyWere) {
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "saved" : "not written");
        DataFolderScope data;
        if (writable) std::filesystem::create_directories(data.Data("USER"));
        TimersRun.clear();
        ResetEventActions();
        RegisterEventAction(ActionFadeMusic, [](EventRecord* r) { TimersRun.push_back(r->Value1); });
        // On event 9 two timers of 2 s start; event 50 disarms the first.
        EventRecord cancelled = GlobalRecord(9, ActionFadeMusic, 1);
        cancelled.Delay = 2.0f;
        EventRecord running = GlobalRecord(9, ActionFadeMusic, 2);
        running.Delay = 2.0f;
        EventRecord cancel = GlobalRecord(50, ActionSetGlobalRecordState, 0);
        cancel.Param = 0;
        cancel.Param2 = 0;
        GameEventObject.AddEventRecord(&cancelled);
        GameEventObject.AddEventRecord(&running);
        GameEventObject.AddEventRecord(&cancel);

        GameEventObject.SendEvent(9, 0, 0, 0);
        Frames(0.5f);
        GameEventObject.SendEvent(50, 0, 0, 0);
        SaveUserScene("Slot");

        const std::string path = data.Data("USER/Slot.Scn");
        if (writable) {
            SceneData saved;
            ASSERT_TRUE(ReadScene(path.c_str(), 0, nullptr, &saved));
            std::vector<EventRecord> records;
            ASSERT_TRUE(ParseEventRecords(saved.globalEvents.bytes.data(), saved.globalEvents.bytes.size(),
                                          EventRecordCurrentVersion, saved.globalEvents.count, 0, 0.0f, records));
            ASSERT_EQ(records.size(), 3u);
            for (int i : {0, 1}) {
                EXPECT_EQ(records[i].RunOnUpdate, 1) << "record " << i;
                EXPECT_EQ(records[i].State, 1.0f) << "record " << i;
            }
            EXPECT_EQ(records[2].RunOnUpdate, 0);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }

        for (int i : {0, 1}) EXPECT_EQ(GameEventObject.eventRecords[i].RunOnUpdate, 0) << "record " << i;
        EXPECT_EQ(GameEventObject.eventRecords[0].State, 0.0f);
        EXPECT_EQ(GameEventObject.UpdateEvents(), 0u);
        Frames(1.4f);
        EXPECT_TRUE(TimersRun.empty());
        Frames(0.2f);
        EXPECT_EQ(TimersRun, std::vector<float>{2});
        Frames(2.0f);
        EXPECT_EQ(TimersRun, std::vector<float>{2});

        GameEventObject.ClearEvents();
        ClearDelayedActions();
        ResetEventActions();
    }
}

}  // namespace
