// A record of a level's script, fired as a level fires it: alone on the game event object, matched
// by an event, run at once or from the deferred queue after the frame, through the action table
// start-up fills.
#pragma once

#include <gtest/gtest.h>

#include "objects/actiontable.h"
#include "objects/eventrecord.h"
#include "objects/events.h"

// An event code no sender in the tests that fire scripts raises.
inline constexpr uint32_t kScriptEvent = 125;

// A blank record of the action, on kScriptEvent, without a condition, its value slots zero.
inline EventRecord ScriptRecord(int32_t action, int32_t param = 0, int32_t param2 = 0) {
    EventRecord r = BlankEventRecord();
    r.Event = kScriptEvent;
    r.CondIndex = -1;
    r.Action = action;
    r.Param = param;
    r.Param2 = param2;
    for (uint32_t& v : r.Values) v = 0;
    return r;
}

// `beforeTheDrain` runs between the event and the deferred queue's turn after the frame.
template <typename BeforeTheDrain>
void FireScriptRecord(const EventRecord& record, BeforeTheDrain beforeTheDrain) {
    GameEventObject.ClearEvents();
    GameEventObject.AddEventRecord(&record);
    EXPECT_EQ(GameEventObject.SendEvent(kScriptEvent, 0, 0, 0), 1u);
    beforeTheDrain();
    RunDeferredActions();
    GameEventObject.ClearEvents();
}

inline void FireScriptRecord(const EventRecord& record) {
    FireScriptRecord(record, [] {});
}
