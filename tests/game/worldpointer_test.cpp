// What the level's scripts switch on a character or an object, seen through the game's own
// frames: the pointer rays that clicks and hovering cast (mouse messages through the window
// procedure), and whether the drawing passes draw it (pixels read back).
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "game/entry.h"
#include "game/frame.h"
#include "game/hooks.h"
#include "objects/actiontable.h"
#include "objects/eventrecord.h"
#include "objects/objlookup.h"
#include "objects/registry.h"
#include "platform/wincodes.h"
#include "render/renderstate.h"
#include "game/sample_level_frames.h"
#include "support/gl_pixels.h"
#include "world/framepass.h"

namespace {

std::vector<float> Logged;
void LogTag(EventRecord* r) { Logged.push_back(r->Value1); }

// A record of the event whose action logs the tag.
EventRecord Logging(int32_t event, float tag) {
    EventRecord r = BlankEventRecord();
    r.Event = event;
    r.Action = ActionFadeMusic;
    r.CondIndex = -1;
    r.Value1 = tag;
    return r;
}

// A level record of the event that runs the action with (Param, Param2, Value1) on the player.
EventRecord OnPlayer(int32_t event, int32_t action, int32_t param, int32_t param2, float value1) {
    EventRecord r = BlankEventRecord();
    r.Event = event;
    r.Action = action;
    r.CondIndex = -1;
    r.TargetKind = ObjectKindEntity;
    r.TargetId = 0;
    r.Param = param;
    r.Param2 = param2;
    r.Value1 = value1;
    return r;
}

// The sample level, started, drawn by the game frame, with a record action that logs its tag.
class GlWorldScripts : public SampleLevelFrames {
protected:
    void SetUp() override {
        SampleLevelFrames::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        Logged.clear();
        RegisterEventAction(ActionFadeMusic, LogTag);
    }
    void Frames(int n) { GameFrames(n); }
    // Runs the level's records of the event, as a frame would.
    static void Raise(uint32_t code) {
        GameEventObject.SendEvent(code, 0, 0, 0);
        RunDeferredActions();
    }
    static void Click(int32_t x, int32_t y) {
        MainWndProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y));
        MainWndProc(nullptr, WM_LBUTTONUP, 0, MakeLParam(x, y));
    }
    static void Move(int32_t x, int32_t y) { MainWndProc(nullptr, WM_MOUSEMOVE, 0, MakeLParam(x, y)); }
    // The middle one of the screen points where a pointer ray meets the object first; none when it
    // is not on the screen.
    static std::optional<std::pair<int32_t, int32_t>> PointOn(const NztEventObject* object) {
        std::vector<std::pair<int32_t, int32_t>> on;
        for (int32_t y = 0; y < kHeight; y += 4)
            for (int32_t x = 0; x < kWidth; x += 4)
                if (PickEntityOnRay(x, y) == object) on.emplace_back(x, y);
        if (on.empty()) return std::nullopt;
        return on[on.size() / 2];
    }
    // The events 62 (clicked) and 60 (hovered) that a click and a pass of the pointer raise there.
    std::vector<float> ClickAndHover(int32_t x, int32_t y) {
        Logged.clear();
        Click(x, y);
        Move(x, y);
        Move(0, 0);
        return Logged;
    }

    // Scripts that hide an object (the level's event hide) and show it again (show): a click and a
    // pass of the pointer at (x, y) raise whileHidden between them, and events 62 and 60 once the
    // object is shown again.
    struct Hiding {
        const char* what;
        uint32_t hide, show;
        std::vector<float> whileHidden;
    };
    void ExpectPicksWhileHidden(int32_t x, int32_t y, const std::vector<Hiding>& hidings) {
        for (const Hiding& h : hidings) {
            SCOPED_TRACE(h.what);
            Raise(h.hide);
            Frames(1);
            EXPECT_EQ(ClickAndHover(x, y), h.whileHidden) << "hidden";
            Raise(h.show);
            Frames(1);
            EXPECT_EQ(ClickAndHover(x, y), (std::vector<float>{62.0f, 60.0f})) << "shown again";
        }
    }
};

// A character whose ray-pick switch a script turns off (object control 27, sub-code 0) is neither
// clicked (event 62) nor hovered (event 60) until the script turns it on again; records added to
// it in between leave the switch as the script set it.
TEST_F(GlWorldScripts, AScriptTurnsACharactersPointerRaysOffAndOn) {
    NztEntity* hero = PlayerEntity;
    ASSERT_NE(hero, nullptr);
    for (const EventRecord& r : {Logging(62, 62.0f), Logging(60, 60.0f)}) hero->AddEventRecord(&r);
    for (const EventRecord& r : {OnPlayer(50, ActionObjectControl, 27, 0, 0.0f),
                                 OnPlayer(51, ActionObjectControl, 27, 0, 1.0f)})
        GameEventObject.AddEventRecord(&r);
    Frames(3);
    // The middle of the hero on the screen: the middle one of the points where a ray meets it first.
    std::vector<std::pair<int32_t, int32_t>> on;
    for (int32_t y = 0; y < kHeight; y += 4)
        for (int32_t x = 0; x < kWidth; x += 4)
            if (PickEntityOnRay(x, y) == hero) on.emplace_back(x, y);
    ASSERT_FALSE(on.empty()) << "the hero is not on the screen";
    const auto [x, y] = on[on.size() / 2];
    using Tags = std::vector<float>;

    Click(x, y);
    Move(x, y);
    EXPECT_EQ(Logged, (Tags{62.0f, 60.0f}));
    Move(0, 0);

    Raise(50);  // off
    Frames(1);
    Logged.clear();
    Click(x, y);
    Move(x, y);
    Move(0, 0);
    EXPECT_EQ(Logged, Tags{}) << "switched off";
    const EventRecord later = Logging(61, 61.0f);
    hero->AddEventRecord(&later);
    Click(x, y);
    Move(x, y);
    Move(0, 0);
    EXPECT_EQ(Logged, Tags{}) << "after a record was added";

    Raise(51);  // on
    Frames(1);
    Click(x, y);
    Move(x, y);
    EXPECT_EQ(Logged, (Tags{62.0f, 60.0f}));
}

// The environment script's display switch (action 76, sub-code 6) and the shown flag of object
// control 6 and 7 each hide the character; neither shows what the other hides.
TEST_F(GlWorldScripts, TheDisplaySwitchAndTheShownFlagHideTheCharacterEachOnItsOwn) {
    NztEntity* hero = PlayerEntity;
    ASSERT_NE(hero, nullptr);
    const EventRecord scripts[] = {
        OnPlayer(50, ActionSetEnvironment, 6, 1, 0.0f),  // display off
        OnPlayer(51, ActionSetEnvironment, 6, 0, 0.0f),  // display on
        OnPlayer(52, ActionObjectControl, 6, 0, 0.0f),   // hide
        OnPlayer(53, ActionObjectControl, 7, 0, 0.0f),   // show
    };
    for (const EventRecord& r : scripts) GameEventObject.AddEventRecord(&r);
    Frames(3);
    // The world drawn once more as it stands, and the pixels where it differs from the last drawing.
    std::vector<uint8_t> last;
    const auto drawn = [&last] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        MainCamera.UpdateView();
        RenderObjects();
        std::vector<uint8_t> px = ReadBackPixels(kWidth, kHeight);
        int changed = 0;
        for (size_t i = 0; i + 3 < px.size() && !last.empty(); i += 4) {
            int off = 0;
            for (size_t k = i; k < i + 3; ++k) off += std::abs(px[k] - last[k]);
            if (off > 24) ++changed;
        }
        last = std::move(px);
        return changed;
    };
    drawn();
    ASSERT_LT(drawn(), 20) << "the world drawn twice over is not the same";
    Raise(50);
    const int hidden = drawn();
    ASSERT_GT(hidden, 100) << "the display switch did not hide the hero";
    struct Step {
        uint32_t code;
        bool changes;
        const char* what;
    };
    const Step steps[] = {
        {53, false, "shown while the display is off: still hidden"},
        {51, true, "display on: drawn"},
        {52, true, "hidden"},
        {51, false, "display on while hidden: still hidden"},
        {53, true, "shown: drawn"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Raise(s.code);
        const int changed = drawn();
        if (s.changes) EXPECT_GT(changed, hidden / 2);
        else EXPECT_LT(changed, 20);
    }
}

// The shown flag (action 64, sub-code 6) hides a character from the pointer as from the drawing:
// hidden it is neither clicked (event 62) nor hovered (event 60), and is again once the same script
// shows it. The display switch (action 76, sub-code 6) hides it from the drawing alone: it is still
// clicked and hovered. The player and another character (the watcher, id 2) alike.
TEST_F(GlWorldScripts, TheShownFlagHidesACharacterFromThePointerAndTheDisplaySwitchDoesNot) {
    // The watcher's order would walk it away from where the pointer looks for it: it stands.
    EventRecord stand = OnPlayer(70, ActionObjectControl, 10, 0, 0.0f);
    stand.TargetId = 2;
    GameEventObject.AddEventRecord(&stand);
    Raise(70);
    Frames(3);
    using Tags = std::vector<float>;
    const Tags picked{62.0f, 60.0f};
    for (const int32_t id : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "character " << id);
        auto* character = dynamic_cast<NztEntity*>(FindSceneObject(ObjectKindEntity, id));
        ASSERT_NE(character, nullptr);
        for (const EventRecord& r : {Logging(62, 62.0f), Logging(60, 60.0f)}) character->AddEventRecord(&r);
        const uint32_t code = 50 + 4 * static_cast<uint32_t>(id);
        EventRecord scripts[] = {
            OnPlayer(code, ActionSetEnvironment, 6, 1, 0.0f),      // display off
            OnPlayer(code + 1, ActionSetEnvironment, 6, 0, 0.0f),  // display on
            OnPlayer(code + 2, ActionObjectControl, 6, 0, 0.0f),   // hide
            OnPlayer(code + 3, ActionObjectControl, 7, 0, 0.0f),   // show
        };
        for (EventRecord& r : scripts) {
            r.TargetId = id;
            GameEventObject.AddEventRecord(&r);
        }
        const auto at = PointOn(character);
        ASSERT_TRUE(at.has_value()) << "not on the screen";
        const auto [x, y] = *at;
        ASSERT_EQ(ClickAndHover(x, y), picked);
        ExpectPicksWhileHidden(x, y, {{"the display switch", code, code + 1, picked},
                                      {"the shown flag", code + 2, code + 3, {}}});
    }
}

// The same for a crate of the level, and its view distance: a crate hidden by the shown flag, or
// beyond its view distance (object control 27, sub-code 3, sets it to ten times Value1), is
// neither clicked nor hovered; one hidden by the display switch is both. Each script undone, it is
// both again. The hero stands by the crates, within hovering reach of them.
TEST_F(GlWorldScripts, ACrateHiddenByTheShownFlagOrOutOfViewDistanceIsNotPickedButOneSwitchedOffIs) {
    EventRecord place = OnPlayer(70, ActionPlacePlayer, 0, 0, 0.0f);
    const float by[3] = {80.0f, 0.0f, 50.0f};
    for (int k = 0; k < 3; ++k) {
        place.SetValueF(k, by[k]);
        place.SetValueF(10 + k, 1.0f);
    }
    GameEventObject.AddEventRecord(&place);
    Raise(70);
    Frames(100);  // the camera follows the hero there
    NztBaseObject* crate = nullptr;
    int32_t id = -1;
    std::optional<std::pair<int32_t, int32_t>> at;
    for (int32_t i = 0; i < EventKindCount(ObjectKindScn) && !at; ++i) {
        auto* o = dynamic_cast<NztBaseObject*>(FindSceneObject(ObjectKindScn, i));
        if (o == nullptr || o->mesh == nullptr || strncasecmp(o->mesh->Name, "Crate", 5) != 0) continue;
        for (const EventRecord& r : {Logging(62, 62.0f), Logging(60, 60.0f)}) o->AddEventRecord(&r);
        at = PointOn(o);
        crate = o;
        id = i;
    }
    ASSERT_TRUE(at.has_value()) << "no crate of the level is on the screen";
    const auto [x, y] = *at;
    auto onCrate = [id](EventRecord r) {
        r.TargetKind = ObjectKindScn;
        r.TargetId = id;
        return r;
    };
    const EventRecord scripts[] = {
        onCrate(OnPlayer(50, ActionObjectControl, 6, 0, 0.0f)),     // hide
        onCrate(OnPlayer(51, ActionObjectControl, 7, 0, 0.0f)),     // show
        onCrate(OnPlayer(52, ActionSetEnvironment, 6, 1, 0.0f)),    // display off
        onCrate(OnPlayer(53, ActionSetEnvironment, 6, 0, 0.0f)),    // display on
        onCrate(OnPlayer(54, ActionObjectControl, 27, 3, 1.0f)),    // view distance 10
        onCrate(OnPlayer(55, ActionObjectControl, 27, 3, 100.0f)),  // view distance 1000
    };
    for (const EventRecord& r : scripts) GameEventObject.AddEventRecord(&r);
    using Tags = std::vector<float>;
    const Tags picked{62.0f, 60.0f};
    ASSERT_EQ(ClickAndHover(x, y), picked);
    ExpectPicksWhileHidden(x, y, {{"the shown flag", 50, 51, {}},
                                  {"the display switch", 52, 53, picked},
                                  {"out of view distance", 54, 55, {}}});
    EXPECT_NE(crate->visible, 0);
}

// The ray-pick switch (object control 27, sub-code 0) is every object's, not the characters' only:
// a crate of the level that a script switches off is not clicked until it is switched on again.
TEST_F(GlWorldScripts, AScriptTurnsASceneObjectsPointerRaysOffAndOn) {
    ASSERT_NO_FATAL_FAILURE(SettleCamera());
    const EventRecord clicked = Logging(62, 62.0f);
    int32_t id = -1;
    std::optional<std::pair<int32_t, int32_t>> at;
    for (int32_t i = 0; i < EventKindCount(ObjectKindScn) && !at; ++i) {
        auto* o = dynamic_cast<NztBaseObject*>(FindSceneObject(ObjectKindScn, i));
        if (o == nullptr || o->mesh == nullptr || strncasecmp(o->mesh->Name, "Crate", 5) != 0) continue;
        o->AddEventRecord(&clicked);
        at = PointOn(o);
        id = i;
    }
    ASSERT_TRUE(at.has_value()) << "no crate of the level is on the screen";
    EventRecord off = OnPlayer(50, ActionObjectControl, 27, 0, 0.0f);
    off.TargetKind = ObjectKindScn;
    off.TargetId = id;
    EventRecord on = off;
    on.Event = 51;
    on.Value1 = 1.0f;
    for (const EventRecord* r : {&off, &on}) GameEventObject.AddEventRecord(r);
    const int32_t x = at->first, y = at->second;
    auto clicks = [&] {
        Logged.clear();
        Click(x, y);
        return Logged.size();
    };
    ASSERT_EQ(clicks(), 1u);
    Raise(50);
    Frames(1);
    EXPECT_EQ(clicks(), 0u) << "switched off";
    Raise(51);
    Frames(1);
    EXPECT_EQ(clicks(), 1u) << "switched on";
}

}  // namespace
