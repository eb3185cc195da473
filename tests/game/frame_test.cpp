#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/traject.h"
#include "core/config.h"
#include "core/input.h"
#include "core/scratch.h"
#include "game/entry.h"
#include "game/eventwiring.h"
#include "game/frame.h"
#include "game/hooks.h"
#include "objects/actiontable.h"
#include "objects/eventrecord.h"
#include "objects/events.h"
#include "platform/timer.h"
#include "platform/wincodes.h"
#include "render/glext.h"
#include "render/renderstate.h"
#include "scene/actions.h"
#include "support/fake_counter.h"
#include "ui/console.h"
#include "ui/menu.h"
#include "ui/wnd.h"

namespace {

class FrameTest : public testing::Test {
protected:
    void SetUp() override {
        SetPerformanceCounterSource(&counter);
        InitFrameDefaults();
        InitMathTables();
        ResetFrameTimer();
    }
    void TearDown() override { SetPerformanceCounterSource(nullptr); }

    FakeCounter counter;
};

TEST_F(FrameTest, ClockStepCapsAtSixtyFramesASecond) {
    float rate = 0.0f;
    counter.AdvanceSeconds(1.0 / 61.0);
    EXPECT_FALSE(StepFrameClock(&rate));
    counter.AdvanceSeconds(0.02 - 1.0 / 61.0);
    ASSERT_TRUE(StepFrameClock(&rate));
    EXPECT_NEAR(rate, 50.0f, 0.01f);
    // The frame time is measured from the last frame taken, not from the refused pass.
    counter.AdvanceSeconds(0.01);
    EXPECT_FALSE(StepFrameClock(&rate));
}

TEST_F(FrameTest, WaitLastsUntilTheNextFrameIsDue) {
    FrameFunction = GameFrame;
    float rate = 0.0f;
    counter.AdvanceSeconds(0.02);
    ASSERT_TRUE(StepFrameClock(&rate));
    // Right after a frame: the 16.7 ms of the cap rounded down, less a millisecond so that a late
    // wake-up is still on time.
    EXPECT_EQ(FrameWaitMilliseconds(), 15u);
    counter.AdvanceSeconds(0.010);
    EXPECT_EQ(FrameWaitMilliseconds(), 5u);
    // Less than two milliseconds left, or the frame already due: no message wait. The last stretch
    // is slept through but for the margin, which the loop passes in short naps but for its last
    // microseconds, when it looks at the clock.
    counter.AdvanceSeconds(0.005);
    EXPECT_EQ(FrameWaitMilliseconds(), 0u);
    EXPECT_NEAR(FrameSleepMicroseconds(), 1667.0 - FrameSleepMarginMs * 1000.0, 1.0);
    counter.AdvanceSeconds(0.0012);  // about 467 us left
    EXPECT_EQ(FrameSleepMicroseconds(), static_cast<uint32_t>(FrameNapMicroseconds));
    counter.AdvanceSeconds(0.00038);  // about 87 us left: a nap to 50 us before the frame
    EXPECT_NEAR(FrameSleepMicroseconds(), 87.0 - FrameSpinMicroseconds, 1.5);
    counter.AdvanceSeconds(0.00005);  // about 37 us left: the clock is watched
    EXPECT_EQ(FrameSleepMicroseconds(), 0u);
    EXPECT_FALSE(StepFrameClock(&rate)) << "the frame is not due yet";
    counter.AdvanceSeconds(0.00004);
    EXPECT_EQ(FrameSleepMicroseconds(), 0u);
    counter.AdvanceSeconds(0.01);
    EXPECT_EQ(FrameWaitMilliseconds(), 0u);
    EXPECT_EQ(FrameSleepMicroseconds(), 0u);
    // A frame function off the clock (the video frame) never waits.
    ASSERT_TRUE(StepFrameClock(&rate));
    FrameFunction = VideoFrame;
    EXPECT_EQ(FrameWaitMilliseconds(), 0u);
    EXPECT_EQ(FrameSleepMicroseconds(), 0u);
    FrameFunction = GameFrame;
}

struct ClockCase {
    const char* name;
    double seconds;
    float timeScale;
    float frameTime;
};

TEST_F(FrameTest, ClockStepGivesTheFrameTime) {
    const ClockCase cases[] = {
        {"real time", 0.02, 0.0f, 0.02f},
        {"time scale 2 doubles dt", 0.02, 2.0f, 0.04f},
        {"time scale 0.5 halves dt", 0.04, 0.5f, 0.02f},
        {"a slow frame clamps the rate to 1", 5.0, 0.0f, 1.0f},
        {"a scaled slow frame too", 0.8, 2.0f, 1.0f},
    };
    for (const ClockCase& c : cases) {
        InitFrameDefaults();
        InitMathTables();
        ResetFrameTimer();
        FrameTiming.timeScale = c.timeScale;
        counter.AdvanceSeconds(c.seconds);
        float rate = 0.0f;
        ASSERT_TRUE(StepFrameClock(&rate)) << c.name;
        SetFrameRate(rate);
        EXPECT_NEAR(FrameTiming.frameTime, c.frameTime, 1e-5f) << c.name;
        EXPECT_NEAR(FrameTiming.frameFactor, c.frameTime * 50.0f, 1e-4f) << c.name;
        EXPECT_NEAR(FrameTiming.inverseFrameFactor, 1.0f / (c.frameTime * 50.0f), 1e-4f) << c.name;
    }
}

// A time scale that a level record sets to something that gives no rate (not a number, below
// zero, infinite) counts as a frame too slow: the rate is 1 and the frame time a second, in the
// game frame and in the editor's average alike.
TEST_F(FrameTest, ATimeScaleThatGivesNoRateMakesAOneSecondFrame) {
    InstallEventWiring();
    const struct {
        const char* name;
        float scale;
    } cases[] = {
        {"not a number", std::numeric_limits<float>::quiet_NaN()},
        {"below zero", -2.0f},
        {"infinite", std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NztEventObject level;
        EventRecord scale = BlankEventRecord();
        scale.Event = 1;
        scale.Action = ActionSetTimeScale;
        scale.CondIndex = -1;
        scale.Value1 = c.scale;
        level.AddEventRecord(&scale);
        level.SendEvent(1, 0, 0, 0);
        counter.AdvanceSeconds(0.02);
        GameFrame();
        EXPECT_EQ(FrameTiming.measuredRate, 1.0f);
        EXPECT_EQ(FrameTiming.frameTime, 1.0f);
        EXPECT_EQ(FrameTiming.frameFactor, 50.0f);
        FrameTiming.frameTime = 0.02f;
        for (int frame = 0; frame < 5; ++frame) {
            counter.AdvanceSeconds(0.02);
            EditorFrame();
        }
        EXPECT_EQ(FrameTiming.rate, 1.0f);
        EXPECT_EQ(FrameTiming.frameTime, 1.0f);
    }
    FrameTiming.timeScale = 0.0f;
    ResetDeferredActions();
    ResetEventActions();
    ResetSceneActionHooks();
}

TEST_F(FrameTest, GamePassWithinTheCapDoesNothingAtAll) {
    counter.AdvanceSeconds(0.02);
    MouseWheelDelta = 120;
    GameFrame();
    EXPECT_EQ(MouseWheelDelta, 0);  // a frame ran and ended
    const FrameTimingState timing = FrameTiming;
    const FrameAccumulatorState accumulators = FrameAccumulators;

    counter.AdvanceSeconds(0.01);
    MouseWheelDelta = 120;
    GameFrame();
    EditorFrame();
    EXPECT_EQ(MouseWheelDelta, 120);
    EXPECT_EQ(FrameTiming.frameTime, timing.frameTime);
    EXPECT_EQ(FrameAccumulators.twentieth, accumulators.twentieth);
    EXPECT_EQ(FrameAccumulators.halfSecond, accumulators.halfSecond);
}

TEST_F(FrameTest, EditorChangesTheFrameTimeEveryFifthFrame) {
    const float rates[] = {10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f};
    for (int i = 0; i < 4; ++i) {
        AverageEditorFrameRate(rates[i]);
        EXPECT_EQ(FrameTiming.frameTime, 0.02f) << "frame " << i;
    }
    AverageEditorFrameRate(rates[4]);
    EXPECT_FLOAT_EQ(FrameTiming.rate, 30.0f);
    EXPECT_FLOAT_EQ(FrameTiming.frameTime, 1.0f / 30.0f);
    AverageEditorFrameRate(rates[5]);
    EXPECT_FLOAT_EQ(FrameTiming.rate, 30.0f);  // a new average has begun
}

TEST_F(FrameTest, AccumulatorsHitZeroOncePerTenthHalfAPeriodApart) {
    // 1/80 s frames: a 0.05-second step every 4 frames, a 0.1-second period every 8.
    const float dt = 0.0125f;
    std::vector<int> zeroA, zeroB;
    for (int frame = 1; frame <= 40; ++frame) {
        AdvanceAccumulators(dt);
        if (FrameAccumulators.tickA == 0.0f) zeroA.push_back(frame);
        if (FrameAccumulators.tickB == 0.0f) zeroB.push_back(frame);
    }
    EXPECT_EQ(zeroA, (std::vector<int>{4, 12, 20, 28, 36}));
    EXPECT_EQ(zeroB, (std::vector<int>{8, 16, 24, 32, 40}));
    EXPECT_FLOAT_EQ(FrameAccumulators.lastTickB, 0.1f);
}

void CountedFrame() {}

struct RunModeCase {
    const char* name;
    uint32_t from;
    uint32_t to;
    uint32_t current;
    uint32_t previous;
    FrameFn frame;
    bool clockReset;
};

TEST_F(FrameTest, RunModeSwitching) {
    const RunModeCase cases[] = {
        {"same mode changes nothing", RunModeEditor, RunModeEditor, RunModeEditor, 9, CountedFrame, false},
        {"game resets the clock", RunModeEditor, RunModeGame, RunModeGame, RunModeEditor, GameFrame, true},
        {"editor keeps the clock", RunModeGame, RunModeEditor, RunModeEditor, RunModeGame, EditorFrame, false},
        {"back to game keeps the clock", RunModeEditor, RunModeBackToGame, RunModeGame, RunModeEditor, GameFrame, false},
        {"video", RunModeGame, RunModeVideo, RunModeVideo, RunModeGame, VideoFrame, false},
        {"unknown mode only stores the words", RunModeGame, 7, 7, RunModeGame, CountedFrame, false},
    };
    for (const RunModeCase& c : cases) {
        RunMode.current = c.from;
        RunMode.previous = 9;
        FrameFunction = CountedFrame;
        FrameClock.lastFrameTime = 1.0;
        RenderState.clearColor[0] = 0.5f;
        counter.AdvanceSeconds(1.0);
        SetRunMode(c.to);
        EXPECT_EQ(RunMode.current, c.current) << c.name;
        EXPECT_EQ(RunMode.previous, c.previous) << c.name;
        EXPECT_EQ(FrameFunction, c.frame) << c.name;
        EXPECT_EQ(FrameClock.lastFrameTime != 1.0, c.clockReset) << c.name;
        EXPECT_EQ(RenderState.clearColor[0], c.to == RunModeVideo ? 0.0f : 0.5f) << c.name;
    }
}

int gSwapInterval = -1;
int RecordSwapInterval(int interval) {
    gSwapInterval = interval;
    return 1;
}

TEST_F(FrameTest, EnteringGameModeFromTheStartState) {
    ASSERT_EQ(RunMode.current, 0u);
    FrameFunction = CountedFrame;
    wglSwapIntervalEXT = RecordSwapInterval;
    gSwapInterval = -1;
    std::snprintf(GameSettings.startScene, sizeof GameSettings.startScene, "NoLevel");
    EnterGameMode();
    wglSwapIntervalEXT = nullptr;
    EXPECT_EQ(RunMode.current, RunModeGame);
    EXPECT_EQ(RunMode.previous, 0u);
    EXPECT_EQ(FrameFunction, GameFrame);
    EXPECT_EQ(gSwapInterval, 1);  // vertical sync is on by default
}

// Recording fakes of what the function keys reach.
std::vector<std::string> gCalls;
uint32_t gCtrlAnswer = 0;
uint32_t gEscapeAnswer = 0;

const FunctionKeyTargets kRecordingTargets = {
    [] {
        gCalls.push_back("ctrl");
        return gCtrlAnswer;
    },
    [] {
        gCalls.push_back("escape");
        return gEscapeAnswer;
    },
    [](uint32_t code) { gCalls.push_back(std::to_string(code)); },
    [] { gCalls.push_back("screenshot"); },
};

struct KeyFrame {
    std::vector<int> before;  // game buttons down in the previous table
    std::vector<int> now;     // and in the current one
    bool f11Released = false;
};

void SetKeys(const KeyFrame& keys) {
    for (int i = 0; i < 24; ++i) KeyStates.previousActions[i] = KeyStates.actions[i] = 0;
    for (int b : keys.before) KeyStates.previousActions[b] = 1;
    for (int b : keys.now) KeyStates.actions[b] = 1;
    KeyStates.previousKeys[VK_F11] = keys.f11Released ? 0x80 : 0;
    KeyStates.keys[VK_F11] = 0;
}

struct FunctionKeyCase {
    const char* name;
    KeyFrame keys;
    uint32_t ctrlAnswer;
    uint32_t escapeAnswer;
    bool tickA;  // accumulator A was reset this frame
    std::vector<std::string> calls;
};

TEST_F(FrameTest, FunctionKeys) {
    const FunctionKeyCase cases[] = {
        {"taken Ctrl release suppresses buttons and screenshot",
         {{kButtonCtrl}, {kButtonLeftMouse}, true}, 1, 0, false, {"ctrl"}},
        {"Ctrl release nobody takes lets them through, Escape unchecked",
         {{kButtonCtrl, kButtonEscape}, {kButtonLeftMouse}, true}, 0, 1, false, {"ctrl", "84", "screenshot"}},
        {"taken Escape release suppresses too", {{kButtonEscape}, {kButtonRightMouse}}, 0, 1, false, {"escape"}},
        {"Escape release nobody takes", {{kButtonEscape}, {kButtonRightMouse}}, 0, 0, false, {"escape", "86"}},
        {"press of each button", {{}, {kButtonLeftMouse, kButtonShift, kButtonRightMouse}}, 0, 0, false,
         {"84", "85", "86"}},
        {"held buttons repeat on the tenth-second tick", {{kButtonShift, kButtonRightMouse}, {kButtonShift, kButtonRightMouse}},
         0, 0, true, {"104", "105"}},
        {"held buttons stay quiet between ticks", {{kButtonShift}, {kButtonShift}}, 0, 0, false, {}},
        {"releases", {{kButtonLeftMouse, kButtonRightMouse}, {}}, 0, 0, false, {"122", "124"}},
        {"F11 release takes a screenshot", {{}, {}, true}, 0, 0, false, {"screenshot"}},
    };
    for (const FunctionKeyCase& c : cases) {
        SetKeys(c.keys);
        gCtrlAnswer = c.ctrlAnswer;
        gEscapeAnswer = c.escapeAnswer;
        FrameAccumulators.tickA = c.tickA ? 0.0f : 0.03f;
        gCalls.clear();
        HandleFunctionKeysWith(kRecordingTargets);
        EXPECT_EQ(gCalls, c.calls) << c.name;
    }
}

TEST_F(FrameTest, ConsoleKeyFlipsTheConsoleBeforeCtrlIsLookedAt) {
    CNztWnd_Edit console;
    console.visible = 0;
    CNztWnd_Edit* registered = ConsoleWnd;
    ConsoleWnd = &console;
    // Ctrl+C released together with a Ctrl release that a handler takes.
    SetKeys({{kButtonConsole, kButtonCtrl}, {}});
    gCtrlAnswer = 1;
    gCalls.clear();
    HandleFunctionKeysWith(kRecordingTargets);
    EXPECT_EQ(console.visible, 1u);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"ctrl"}));
    HandleFunctionKeysWith(kRecordingTargets);
    EXPECT_EQ(console.visible, 0u);
    ConsoleWnd = registered;
    gCtrlAnswer = 0;
}

// ---------------------------------------------------------------------------------------------
// Escape and Ctrl+C as a player types them: between two frames the key messages are routed as the
// window procedure routes them, and each frame runs the function keys and then the keyboard read
// of the game tick, in the order of the game frame.

uint8_t gKeyboard[256] = {};
void ReadFakeKeyboard(uint8_t table[256]) { std::memcpy(table, gKeyboard, sizeof gKeyboard); }
int gEscapeEvents = 0;

class KeyFrames : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();  // the console exists from here
        ApplyScreenSize(RenderState, 1024, 768);
        std::memset(gKeyboard, 0, sizeof gKeyboard);
        std::memset(ActionEnabled, 1, sizeof ActionEnabled);
        InputServices.getKeyboardState = ReadFakeKeyboard;
        ClearKeyStates();
        gEscapeEvents = 0;
        Frame();  // no key mark of an earlier test is left
        ASSERT_NE(ConsoleWnd, nullptr);
        ASSERT_EQ(PauseMenuWnd, nullptr);
    }
    void TearDown() override {
        DestroyAllWnds();
        PauseMenuWnd = nullptr;
        ResetInputHooks();
        ClearKeyStates();
        FrameTest::TearDown();
    }
    // The sample game opens the pause menu on the game's Escape event.
    static constexpr FunctionKeyTargets kTargets = {
        [] { return 0u; },
        [] {
            ++gEscapeEvents;
            return OpenPauseMenu();
        },
        [](uint32_t) {},
        [] {},
    };
    static void Frame() {
        HandleFunctionKeysWith(kTargets);
        PollKeyboard();
    }
    static void Route(uint32_t message, uint32_t key) {
        WindowMessageTargets targets = EngineMessageTargets;
        targets.forwardToPlugins = [](uint32_t, uint32_t) {};
        const bool up = message == WM_KEYUP;
        RouteWindowMessage(targets, nullptr, message, key, up ? LParam(KF_REPEAT_BIT | KF_UP_BIT) : 1);
    }
    static void RouteMouse(uint32_t message, uint32_t flags, int32_t x, int32_t y) {
        RouteWindowMessage(EngineMessageTargets, nullptr, message, flags, MakeLParam(x, y));
    }
    static void Click(int32_t x, int32_t y) {
        RouteMouse(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
        RouteMouse(WM_LBUTTONUP, 0, x, y);
    }
    static void Down(uint32_t key) {
        gKeyboard[key] = 0x80;
        Route(WM_KEYDOWN, key);
    }
    static void Up(uint32_t key) {
        gKeyboard[key] = 0;
        Route(WM_KEYUP, key);
    }
    // Escape let go after `reads` keyboard reads saw it down (0: pressed and let go between two),
    // then frames enough for the release to be seen.
    static void TapEscape(int reads) {
        Down(VK_ESCAPE);
        for (int i = 0; i < reads; ++i) Frame();
        Up(VK_ESCAPE);
        for (int i = 0; i < 3; ++i) Frame();
    }
    // Ctrl+C typed as a player types it, then frames enough for the console to show or hide.
    static void TypeCtrlC() {
        Down(VK_CONTROL);
        Frame();
        Down('C');
        Frame();
        Up('C');
        Up(VK_CONTROL);
        Frame();
        Frame();
    }
};

TEST_F(KeyFrames, EveryTapOfEscapeTogglesThePauseMenuOnceHoweverShort) {
    int opened = 0;
    for (int reads : {0, 1, 2, 6}) {
        SCOPED_TRACE(std::to_string(reads) + " keyboard reads with Escape down");
        TapEscape(reads);
        EXPECT_EQ(gEscapeEvents, ++opened);
        gEscapeEvents = opened;
        EXPECT_NE(PauseMenuWnd, nullptr) << "the tap opens the menu";
        if (PauseMenuWnd == nullptr) continue;
        EXPECT_EQ(FocusWnd, PauseMenuWnd);
        TapEscape(reads);
        EXPECT_EQ(PauseMenuWnd, nullptr) << "the next tap closes it, and it stays closed";
        EXPECT_EQ(gEscapeEvents, opened) << "the menu's own Escape is not the game's";
        gEscapeEvents = opened;
        if (PauseMenuWnd != nullptr) OnPauseContinue(nullptr);
    }
}

TEST_F(KeyFrames, AnEscapeTapDuringAVideoIsNotTheGamesAfterIt) {
    Down(VK_ESCAPE);
    Up(VK_ESCAPE);
    VideoFrame();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(gEscapeEvents, 0);
    EXPECT_EQ(PauseMenuWnd, nullptr);
}

TEST_F(KeyFrames, EscapeTypedIntoTheConsoleIsStillTheGames) {
    // Ctrl+C shows the console and gives it the focus, whatever had the focus before.
    TypeCtrlC();
    ASSERT_EQ(ConsoleWnd->visible, 1u);
    ASSERT_EQ(FocusWnd, ConsoleWnd);
    // The console clears the game's key tables on every key it gets, but keeps Escape: it does
    // nothing with it, so the game's Escape event is raised as always.
    TapEscape(1);
    ASSERT_NE(PauseMenuWnd, nullptr);
    EXPECT_EQ(gEscapeEvents, 1);
    TapEscape(1);
    EXPECT_EQ(PauseMenuWnd, nullptr);
    EXPECT_EQ(gEscapeEvents, 1);
}

TEST_F(KeyFrames, CtrlCHidesTheConsoleThatHasTheFocus) {
    for (uint32_t shown : {1u, 0u, 1u, 0u}) {
        SCOPED_TRACE(shown);
        Down(VK_CONTROL);
        Frame();
        Down('C');
        Frame();
        Frame();
        Up('C');
        Frame();
        Up(VK_CONTROL);
        Frame();
        Frame();
        EXPECT_EQ(ConsoleWnd->visible, shown);
        if (shown != 0) { EXPECT_EQ(FocusWnd, ConsoleWnd); }
    }
}

// However the focus moved away from the open pause menu (or the settings screen over it), Escape
// closes that screen and is not the game's.
TEST_F(KeyFrames, EscapeClosesTheOpenScreenWhereverTheFocusMoved) {
    InstallEngineHooks();  // clicks reach the windows, as in the game
    CNztWnd* other = CreateWnd("other", 800, 300, 100, 100, nullptr);
    enum class Move { ClickOnTheView, ConsoleShownAndHidden, ClickOnAnotherWindow };
    for (const bool settings : {false, true}) {
        for (const Move move :
             {Move::ClickOnTheView, Move::ConsoleShownAndHidden, Move::ClickOnAnotherWindow}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(move)) +
                         (settings ? " with the settings screen" : ""));
            gEscapeEvents = 0;
            TapEscape(1);
            ASSERT_NE(PauseMenuWnd, nullptr);
            if (settings) { ASSERT_EQ(OpenSettingsScreen(), 1u); }
            switch (move) {
                case Move::ClickOnTheView:
                    Click(600, 100);
                    break;
                case Move::ConsoleShownAndHidden:
                    TypeCtrlC();
                    TypeCtrlC();
                    ASSERT_EQ(ConsoleWnd->visible, 0u);
                    break;
                case Move::ClickOnAnotherWindow:
                    Click(850, 350);
                    ASSERT_EQ(FocusWnd, other);
                    break;
            }
            if (settings) {
                TapEscape(1);
                EXPECT_EQ(SettingsWnd, nullptr) << "Escape did not close the settings screen";
                ASSERT_NE(PauseMenuWnd, nullptr) << "one Escape closed both screens";
            }
            TapEscape(1);
            EXPECT_EQ(PauseMenuWnd, nullptr) << "Escape did not close the menu";
            EXPECT_EQ(gEscapeEvents, 1) << "the screen's Escape reached the game";
            if (SettingsWnd != nullptr) CloseSettingsScreen();
            if (PauseMenuWnd != nullptr) OnPauseContinue(nullptr);
        }
    }
}

// A quick second click comes as a double click in place of its press (full screen): it presses the
// window again, so that two quick clicks on a button are two clicks, and neither reaches the world.
int gClicks = 0;
std::vector<uint32_t> gButtonMessages;

TEST_F(KeyFrames, TwoQuickClicksOnAButtonAreTwoClicks) {
    InstallEngineHooks();
    gClicks = 0;
    gButtonMessages.clear();
    CNztWnd_Button* button = CreateButtonWnd(
        "OK", nullptr, 100, 100, 80, 30, [](CNztWnd*) { return static_cast<uint32_t>(++gClicks); }, nullptr,
        nullptr, nullptr);
    button->eventCallback = [](uint32_t message, CNztWnd*, float, float, float) {
        if (message >= WndMsgLButtonDown && message <= WndMsgLButtonDblClk)
            gButtonMessages.push_back(message);
        return 1u;
    };
    RouteMouse(WM_LBUTTONDOWN, MK_LBUTTON, 140, 115);
    RouteMouse(WM_LBUTTONUP, 0, 140, 115);
    RouteMouse(WM_LBUTTONDBLCLK, MK_LBUTTON, 140, 115);
    EXPECT_EQ(FocusWnd, button);
    RouteMouse(WM_LBUTTONUP, 0, 140, 115);
    EXPECT_EQ(gClicks, 2);
    EXPECT_EQ(gButtonMessages, (std::vector<uint32_t>{WndMsgLButtonDown, WndMsgLButtonUp, WndMsgLButtonDown,
                                                      WndMsgLButtonDblClk, WndMsgLButtonUp}));
    // A double click away from every window lets the focus go, as a press there does.
    RouteMouse(WM_LBUTTONDBLCLK, MK_LBUTTON, 600, 400);
    RouteMouse(WM_LBUTTONUP, 0, 600, 400);
    EXPECT_EQ(FocusWnd, nullptr);
    EXPECT_EQ(gClicks, 2);
}

// The trajectory keys as the editor frame reads them from the keyboard: each acts once however
// long it is held, but for the play key, which plays a step in every frame it is down.
constexpr uint32_t FunctionKey(uint32_t n) { return VK_F1 + n - 1; }

class EditorTrajectoryKeys : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        std::memset(gKeyboard, 0, sizeof gKeyboard);
        InputServices.getKeyboardState = ReadFakeKeyboard;
        ClearKeyStates();
        savedControl = CameraControl;
        for (float& s : CameraControl.smoothing) s = 1.0f;  // the camera goes straight to a point
    }
    void TearDown() override {
        DeleteAllTrajects();
        CameraControl = savedControl;
        MainCamera = CNztCamera{};
        DestroyAllWnds();
        ResetInputHooks();
        ClearKeyStates();
        FrameTest::TearDown();
    }
    // One frame of the given function, 1/50 s after the last.
    void Frame(void (*frame)() = EditorFrame) {
        counter.AdvanceSeconds(0.02);
        frame();
    }
    // The key down for `frames` frames, then let go for one.
    void Press(uint32_t key, int frames = 1, void (*frame)() = EditorFrame) {
        gKeyboard[key] = 0x80;
        for (int i = 0; i < frames; ++i) Frame(frame);
        gKeyboard[key] = 0;
        Frame(frame);
    }
    // The key goes down or up as a player's does: its message through the window procedure, and the
    // keyboard table the platform answers the keyboard poll with.
    static void Key(uint32_t key, bool down) {
        gKeyboard[key] = down ? 0x80 : 0;
        WindowMessageTargets targets = EngineMessageTargets;
        targets.forwardToPlugins = [](uint32_t, uint32_t) {};
        RouteWindowMessage(targets, nullptr, down ? WM_KEYDOWN : WM_KEYUP, key,
                           down ? 1 : LParam(KF_REPEAT_BIT | KF_UP_BIT));
    }
    static void ExpectEye(const Vec3& at, const char* what) {
        EXPECT_EQ(MainCamera.eye.x, at.x) << what;
        EXPECT_EQ(MainCamera.eye.y, at.y) << what;
        EXPECT_EQ(MainCamera.eye.z, at.z) << what;
    }

    DataFolderScope data;
    CameraControlBlock savedControl;
};

TEST_F(EditorTrajectoryKeys, FunctionKeysOneToSixEditTheSelectedTrajectory) {
    // The game frame leaves them alone.
    for (uint32_t key = TrajectKeyFirst; key <= TrajectKeyLast; ++key) Press(key, 1, GameFrame);
    EXPECT_EQ(TrajectTable.count, 0);

    Press(FunctionKey(1), 3);  // create
    ASSERT_EQ(TrajectTable.count, 1);
    NztTraject* t = TrajectTable.selected;
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "Traj0");
    MainCamera.eye = {1, 2, 3};
    MainCamera.lookTarget = {1, 2, 13};
    Press(FunctionKey(4), 3);  // record
    EXPECT_EQ(t->PointCount(), 2);
    MainCamera.eye = {40, 2, 3};
    MainCamera.lookTarget = {40, 2, 13};
    Press(FunctionKey(4));
    ASSERT_EQ(t->PointCount(), 3);
    EXPECT_EQ(t->points[1].position.x, 40.0f);
    Press(FunctionKey(3));  // rewind
    EXPECT_EQ(t->currentPoint, 0);
    Press(FunctionKey(6), 2);  // the next point
    EXPECT_EQ(t->currentPoint, 1);
    ExpectEye({40, 2, 3}, "after the jump");

    Press(FunctionKey(3));
    MainCamera.eye = {0, 0, 0};
    gKeyboard[FunctionKey(5)] = 0x80;  // play: a step each frame while held
    Frame();
    ExpectEye({1, 2, 3}, "first step");
    EXPECT_EQ(t->currentPoint, 1);
    Frame();
    ExpectEye({40, 2, 3}, "second step");
    EXPECT_EQ(t->currentPoint, 2);
    gKeyboard[FunctionKey(5)] = 0;
    Frame();
    EXPECT_EQ(t->currentPoint, 2) << "let go, it stops";

    Press(FunctionKey(2));  // save
    EXPECT_TRUE(std::filesystem::exists(data.Data("TRAJECTS/Traj0.Qvt")));
}

// What the keys edit, in one line.
std::string Edited(const DataFolderScope& data) {
    const NztTraject* t = TrajectTable.selected;
    char line[512];
    std::snprintf(line, sizeof line, "%d trajectories, %s of %d points at %d, eye x %g, %s",
                  TrajectTable.count, t != nullptr ? t->name : "none", t != nullptr ? t->PointCount() : 0,
                  t != nullptr ? t->currentPoint : -1, MainCamera.eye.x,
                  std::filesystem::exists(data.Data("TRAJECTS/Traj1.Qvt")) ? "saved" : "not saved");
    return line;
}

// Each key but the play key acts in the frame that first sees it down, and only then: held it does
// nothing more, and let go nothing either. The level holds one trajectory already (as the sample
// level does, whose guard walks one): the new one is named by the table's count before it, Traj1.
TEST_F(EditorTrajectoryKeys, EachKeyActsOnceOnItsPress) {
    LoadTraject("Patrol");
    ASSERT_EQ(TrajectTable.count, 1);
    auto expectOnPress = [&](uint32_t n, const std::string& after) {
        SCOPED_TRACE("F" + std::to_string(n));
        Key(FunctionKey(n), true);
        Frame();
        EXPECT_EQ(Edited(data), after) << "pressed";
        Frame();
        Frame();
        EXPECT_EQ(Edited(data), after) << "held";
        Key(FunctionKey(n), false);
        Frame();
        EXPECT_EQ(Edited(data), after) << "let go";
    };
    MainCamera.eye = {1, 2, 3};
    MainCamera.lookTarget = {1, 2, 13};
    expectOnPress(1, "2 trajectories, Traj1 of 1 points at 0, eye x 1, not saved");
    expectOnPress(4, "2 trajectories, Traj1 of 2 points at 1, eye x 1, not saved");
    MainCamera.eye = {40, 2, 3};
    MainCamera.lookTarget = {40, 2, 13};
    expectOnPress(4, "2 trajectories, Traj1 of 3 points at 2, eye x 40, not saved");
    MainCamera.eye = {7, 2, 3};
    expectOnPress(3, "2 trajectories, Traj1 of 3 points at 0, eye x 7, not saved");
    expectOnPress(6, "2 trajectories, Traj1 of 3 points at 1, eye x 40, not saved");
    expectOnPress(2, "2 trajectories, Traj1 of 3 points at 1, eye x 40, saved");
}

// The editor frame draws from where the keys put the camera: the view it loads is the camera's eye
// looking at the point's target, after a jump (F6) and after every step the held play key (F5)
// takes, with the first point far from where the camera stood.
TEST_F(EditorTrajectoryKeys, TheFrameDrawsFromWhereTheKeysPutTheCamera) {
    for (float& s : CameraControl.smoothing) s = 0.5f;  // the play key eases the eye along
    const Vec3 points[][2] = {
        {{0, 10, -49}, {0, 0, 0}}, {{30, 10, -40}, {0, 5, 0}}, {{45, 20, 0}, {0, 0, 10}}};
    auto key = [&](uint32_t n, bool down) {
        Key(FunctionKey(n), down);
        Frame();
    };
    key(1, true), key(1, false);
    for (const auto& [position, target] : points) {
        MainCamera.eye = position;
        MainCamera.lookTarget = target;
        key(4, true), key(4, false);
    }
    MainCamera = CNztCamera{};
    Frame();
    auto expectView = [](const Vec3& eye, const Vec3& target, const std::string& what) {
        SCOPED_TRACE(what);
        const NztRenderState& rs = RenderState;
        EXPECT_NEAR(rs.cameraPosition[0], eye.x, 1e-4f);
        EXPECT_NEAR(rs.cameraPosition[1], eye.y, 1e-4f);
        EXPECT_NEAR(rs.cameraPosition[2], eye.z, 1e-4f);
        // The view axis points from what is looked at back to the eye.
        const Vec3 back = eye - target;
        const float length = std::sqrt(Dot(back, back));
        EXPECT_NEAR(rs.viewAxis[0], back.x / length, 2e-3f);
        EXPECT_NEAR(rs.viewAxis[1], back.y / length, 2e-3f);
        EXPECT_NEAR(rs.viewAxis[2], back.z / length, 2e-3f);
    };
    // Played, the camera eases its eye and its turn towards each point in turn: the view is the
    // camera's as the step left it.
    key(3, true), key(3, false);
    Key(FunctionKey(5), true);
    Vec3 last = MainCamera.eye;
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        Frame();
        const CNztCamera& c = MainCamera;
        const Vec3 moved = c.eye - last;
        EXPECT_GT(Dot(moved, moved), 1.0f) << "the eye did not move";
        last = c.eye;
        const NztRenderState& rs = RenderState;
        EXPECT_EQ(rs.cameraPosition[0], c.eye.x);
        EXPECT_EQ(rs.cameraPosition[1], c.eye.y);
        EXPECT_EQ(rs.cameraPosition[2], c.eye.z);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_EQ(rs.cameraMatrix[row * 4 + col], c.rotation[row * 3 + col]);
    }
    Key(FunctionKey(5), false);
    // Recording left a copy of the last point behind it; the fourth jump goes round to point 0.
    key(3, true), key(3, false);
    for (int jump : {1, 2, 3, 4}) {
        key(6, true);
        const auto& [position, target] = points[jump == 4 ? 0 : std::min(jump, 2)];
        expectView(position, target, "jump " + std::to_string(jump));
        key(6, false);
    }
}

}  // namespace

namespace {
int FadeRuns = 0;
int LevelRuns = 0;
}  // namespace

// The editor frame runs the deferred calls but holds the delayed actions where they are: a delay
// counts down only in the game frame.
TEST_F(FrameTest, TheEditorFrameRunsDeferredCallsAndHoldsDelaysStill) {
    ResetEventActions();
    FadeRuns = LevelRuns = 0;
    RegisterEventAction(ActionFadeMusic, [](EventRecord*) { ++FadeRuns; });    // runs at once
    RegisterEventAction(ActionStartLevel, [](EventRecord*) { ++LevelRuns; });  // deferred
    NztEventObject owner;
    EventRecord later = BlankEventRecord();
    later.Event = 1;
    later.Action = ActionFadeMusic;
    later.Delay = 0.05f;
    later.CondIndex = -1;
    EventRecord deferred = later;
    deferred.Action = ActionStartLevel;
    deferred.Delay = 0.0f;
    owner.AddEventRecord(&later);
    owner.AddEventRecord(&deferred);
    owner.SendEvent(1, 0, 0, 0);
    ASSERT_EQ(DelayedActionCount(), 1);

    counter.AdvanceSeconds(1.0);
    EditorFrame();
    EXPECT_EQ(LevelRuns, 1) << "the deferred call ran";
    EXPECT_EQ(FadeRuns, 0) << "the delay stood still";
    EXPECT_EQ(DelayedActionCount(), 1);
    counter.AdvanceSeconds(1.0);
    GameFrame();
    EXPECT_EQ(FadeRuns, 1) << "the game frame counted the delay down";
    EXPECT_EQ(DelayedActionCount(), 0);
    ClearDelayedActions();
    ResetDeferredActions();
    ResetEventActions();
}
