/*
 * Tests for the on-screen counter: its record as bytes, how a value is clamped, eased, shown as
 * digits, laid out as a gauge or a needle and set from the pointer, how it ticks from a source,
 * and its value files. Each test builds counters with CreateCounter from a record made by Record.
 * It then drives them directly, or through CounterWndCallback with the message codes below, as a
 * frame or the mouse would. Counters and windows live in global lists, so the fixture clears both
 * after each test and restores the screen size it set.
 */
#include "ui/counter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/binio.h"
#include "datakit/counter.h"
#include "datakit/datakit.h"
#include "effects/sky.h"
#include "game/frame.h"
#include "render/renderstate.h"
#include "ui/gameui.h"
#include "ui/user_folder.h"
#include "ui/wnd.h"

namespace {

// Message codes the tests pass to CounterWndCallback: BeforeDraw runs a frame's easing and source
// readings, and the other two set the value from the pointer once the counter is interactive.
constexpr uint32_t BeforeDraw = 3;
constexpr uint32_t LButtonDown = 100;
constexpr uint32_t MouseMove = 109;

// A 200 x 40 counter at (10, 20). The gauge, needle and pointer tests below work their expected
// sizes out from this box.
CounterRecord Record(uint32_t kind, float minimum = 0.0f, float maximum = 100.0f) {
    CounterRecord r;
    r.kind = kind;
    r.x = 10.0f;
    r.y = 20.0f;
    r.width = 200.0f;
    r.height = 40.0f;
    r.minimum = minimum;
    r.maximum = maximum;
    return r;
}

// Screen of 1024 x 768: virtual units are pixels, so window geometry reads back unscaled.
class Counters : public ::testing::Test {
protected:
    // At 1024 x 768 a virtual unit is one pixel, so sizes compare unscaled; the old state is kept
    // for TearDown.
    void SetUp() override {
        saved = RenderState;
        RenderState.screenWidthF = 1024.0f;
        RenderState.screenHeightF = 768.0f;
    }
    // Clearing both global lists keeps GetCounter(0) and WndCount from carrying counters or
    // windows into the next test.
    void TearDown() override {
        DestroyAllCounters();
        DestroyAllWnds();
        RenderState = saved;
    }
    NztRenderState saved;
};

// Bytes to record to counter to record to bytes must give back the written bytes, with only the
// value changed to the one set later.
TEST_F(Counters, RecordRoundTripsThroughBytesAndTheCounter) {
    CounterRecord r = Record(2, 5.0f, 80.0f);
    r.value = 20.0f;
    r.parentIndex = -1;
    r.textShadow = 1;
    r.textColour = 0xFF336699u;
    r.digitCount = 4;
    std::snprintf(r.name, sizeof r.name, "%s", "Score");
    std::snprintf(r.imageName, sizeof r.imageName, "%s", "bar");
    std::vector<uint8_t> bytes;
    BinWriter out(bytes);
    WriteCounterRecord(out, r);
    ASSERT_EQ(bytes.size(), CounterRecordBytes);
    // Colour 0xFF336699 is stored low byte first, so 0x99 (blue) comes at 48 and 0x33 at 50.
    EXPECT_EQ(bytes[48], 0x99);  // blue first
    EXPECT_EQ(bytes[50], 0x33);

    BinReader in(bytes.data(), bytes.size());
    CounterRecord back;
    ASSERT_TRUE(ReadCounterRecord(in, &back));
    NztCounter* c = CreateCounter(back);
    ASSERT_NE(c, nullptr);
    c->SetValue(40.0f);  // a half-filled bar still saves its full size

    CounterRecord saved;
    c->FillSceneRecord(&saved);
    std::vector<uint8_t> again;
    BinWriter out2(again);
    // The expected bytes take the value the counter now holds, so every other field must survive
    // the trip unchanged.
    r.value = 40.0f;
    WriteCounterRecord(out2, saved);
    bytes.clear();
    BinWriter out3(bytes);
    WriteCounterRecord(out3, r);
    EXPECT_EQ(again, bytes);

    // One byte short of a whole record must be refused rather than read.
    BinReader shortIn(bytes.data(), CounterRecordBytes - 1);
    EXPECT_FALSE(ReadCounterRecord(shortIn, &back));
}

// The rows hold the rule: a maximum less than one above the minimum becomes the minimum plus one
// (0 with 0.5 gives 1, and 10 with 5 gives 11). The inverse is 1/maximum, but 1 where that would
// divide by zero or overflow.
TEST_F(Counters, MaximumIsKeptAboveTheMinimum) {
    struct Case {
        float minimum, maximum, wantMaximum, wantInverse;
    } cases[] = {
        {0.0f, 0.5f, 1.0f, 1.0f},
        {10.0f, 5.0f, 11.0f, 1.0f / 11.0f},
        {0.0f, 250.0f, 250.0f, 1.0f / 250.0f},
        {-1.0f, 0.0f, 0.0f, 1.0f},  // no division by a zero maximum
        {-3e38f, 1e-40f, 1e-40f, 1.0f},  // nor an inverse that overflows
        {std::numeric_limits<float>::quiet_NaN(), 4.0f, 4.0f, 0.25f},
    };
    for (const Case& k : cases) {
        NztCounter* c = CreateCounter(Record(2, k.minimum, k.maximum));
        EXPECT_EQ(c->maximum, k.wantMaximum) << k.minimum << " " << k.maximum;
        // The second maximum field is held equal to the first.
        EXPECT_EQ(c->maximum2, k.wantMaximum);
        EXPECT_FLOAT_EQ(c->inverseMaximum, k.wantInverse);
    }
}

// Values clamp to [minimum, maximum], and the digit label follows the clamped value.
TEST_F(Counters, SetValueClampsAndTheMinimumWinsWhenBoundsCross) {
    NztCounter* c = CreateCounter(Record(0));
    c->SetValue(500.0f);
    EXPECT_EQ(c->value, 100.0f);
    EXPECT_STREQ(c->textWnd->label, "100");
    c->SetValue(-3.0f);
    EXPECT_EQ(c->value, 0.0f);
    c->SetValue(60.0f);
    c->SetValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(c->value, 0.0f) << "a value that is not a number is held at the minimum";
    // Writing the fields directly skips SetMaximum's adjustment, so the bounds can cross; then the
    // minimum wins.
    c->minimum = 50.0f;
    c->maximum = 10.0f;
    c->SetValue(30.0f);
    EXPECT_EQ(c->value, 50.0f);
}

// With smoothing 0.1, each step moves a tenth of the way to the target: 0 to 10 on SetValue, then
// 10 + 0.1 × 90 = 19, then 27.1, then 34.39 on the frames.
TEST_F(Counters, SmoothingEasesOneStepPerDrawnFrame) {
    NztCounter* c = CreateCounter(Record(0));
    c->smoothing = 0.1f;
    c->SetValue(100.0f);
    EXPECT_FLOAT_EQ(c->value, 10.0f);
    EXPECT_EQ(c->target, 100.0f);
    const float expected[] = {19.0f, 27.1f, 34.39f};
    for (float want : expected) {
        CounterWndCallback(BeforeDraw, c->mainWnd, 0, 0, 0);
        EXPECT_NEAR(c->value, want, 1e-3f);
    }
    // Easing must land exactly on the target within 200 frames, not only approach it.
    for (int frame = 0; frame < 200 && c->value != 100.0f; ++frame) CounterWndCallback(BeforeDraw, c->mainWnd, 0, 0, 0);
    EXPECT_EQ(c->value, 100.0f);
}

// Digit counts pad with zeros. A count of 0 or 12 shows the bare number, and with no count,
// creation shows 2.7 as 2 while SetValue shows 3.
TEST_F(Counters, DigitsFollowTheDigitCount) {
    struct Case {
        uint32_t digits;
        float value;
        const char* built;  // shown on creation: truncated
        const char* set;    // shown after SetValue: rounded
    } cases[] = {
        {3, 7.0f, "007", "007"},
        {0, 7.0f, "7", "7"},
        {0, 2.7f, "2", "3"},
        {2, 2.7f, "03", "03"},
        {12, 7.0f, "7", "7"},
    };
    for (const Case& k : cases) {
        CounterRecord r = Record(1);
        r.digitCount = k.digits;
        r.value = k.value;
        NztCounter* c = CreateCounter(r);
        EXPECT_STREQ(c->textWnd->label, k.built) << k.digits << " " << k.value;
        // Zeroing the value first makes the second label come from SetValue rather than from the
        // one built at creation.
        c->value = 0.0f;
        c->SetValue(k.value);
        EXPECT_STREQ(c->textWnd->label, k.set) << k.digits << " " << k.value;
    }
}

// The screens the layouts are checked on: the grid's own, and a wide one where a length scaled by
// the wrong side of the screen shows.
struct Screen {
    float width, height;
};
// On 1920 x 1080 the x scale (1.875) differs from the y scale (1.40625), so a length scaled by the
// wrong side fails.
constexpr Screen kScreens[] = {{1024.0f, 768.0f}, {1920.0f, 1080.0f}};

// A digits counter's main window is twice the record's width: the image takes the first 200 and
// the text the next 200. The main window is drawn fully transparent.
TEST_F(Counters, WindowsOfEachKind) {
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.width);
        RenderState.screenWidthF = screen.width;
        RenderState.screenHeightF = screen.height;
        const float x = screen.width / 1024.0f, y = screen.height / 768.0f;
        NztCounter* digits = CreateCounter(Record(1));
        EXPECT_FLOAT_EQ(digits->mainWnd->width, 400.0f * x);  // image and text side by side
        EXPECT_FLOAT_EQ(digits->mainWnd->height, 40.0f * y);
        EXPECT_FLOAT_EQ(digits->textWnd->left, 200.0f * x);
        EXPECT_EQ(digits->textWnd->parent, digits->mainWnd);
        EXPECT_EQ(digits->mainWnd->colour[3], 0.0f);
        EXPECT_FLOAT_EQ(digits->mainWnd->left, 10.0f * x);
        EXPECT_FLOAT_EQ(digits->mainWnd->top, 20.0f * y);

        // At half the width, x positions and widths halve (10 to 5, 400 to 200), while y lengths
        // keep their scale.
        RenderState.screenWidthF = screen.width / 2;  // half as wide: x lengths halve on the next layout
        LayoutAllCounters();
        EXPECT_FLOAT_EQ(digits->mainWnd->left, 5.0f * x);
        EXPECT_FLOAT_EQ(digits->mainWnd->width, 200.0f * x);
        EXPECT_FLOAT_EQ(digits->mainWnd->top, 20.0f * y) << "y lengths stay";
        EXPECT_FLOAT_EQ(digits->mainWnd->height, 40.0f * y);
        DestroyAllCounters();
        DestroyAllWnds();
    }
}

// Kind 3 fills up from the bottom (50 of 100 gives height 20 at top 20), and kind 4 fills leftward
// from the right edge (25 gives width 50 at left 150). Resize keeps that fill.
TEST_F(Counters, GaugesFillTowardsTheirDirection) {
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.width);
        RenderState.screenWidthF = screen.width;
        RenderState.screenHeightF = screen.height;
        const float x = screen.width / 1024.0f, y = screen.height / 768.0f;
        NztCounter* up = CreateCounter(Record(3));
        up->SetValue(50.0f);
        EXPECT_FLOAT_EQ(up->imageWnd->height, 20.0f * y);
        EXPECT_FLOAT_EQ(up->imageWnd->top, 20.0f * y);
        EXPECT_FLOAT_EQ(up->imageWnd->width, 200.0f * x);

        NztCounter* left = CreateCounter(Record(4));
        left->SetValue(25.0f);
        EXPECT_FLOAT_EQ(left->imageWnd->width, 50.0f * x);
        EXPECT_FLOAT_EQ(left->imageWnd->left, 150.0f * x);
        EXPECT_FLOAT_EQ(left->imageWnd->height, 40.0f * y);
        left->Resize();
        EXPECT_FLOAT_EQ(left->imageWnd->width, 50.0f * x);
        EXPECT_FLOAT_EQ(left->imageWnd->left, 150.0f * x);

        NztCounter* right = CreateCounter(Record(2));
        // With the maximum lowered to 50, a value of 25 fills half the bar: 100 of 200.
        right->SetMaximum(50.0f);
        right->SetValue(25.0f);
        EXPECT_FLOAT_EQ(right->imageWnd->width, 100.0f * x);
        DestroyAllCounters();
        DestroyAllWnds();
    }
}

// For the needle, a 0..400 range maps to a 4096-unit turn, so 100 is 1024. A press straight above
// the window's middle (100, 20) reads as half the range, and a drag straight below it reads as the
// whole range.
TEST_F(Counters, NeedleTurnsAndFollowsADraggedPointer) {
    NztCounter* c = CreateCounter(Record(6, 0.0f, 400.0f));
    c->SetValue(100.0f);
    EXPECT_FLOAT_EQ(c->imageWnd->angle2, 1024.0f);

    CounterWndCallback(LButtonDown, c->mainWnd, 100.0f, 5.0f, 1.0f);
    EXPECT_EQ(c->value, 100.0f);  // not interactive yet
    c->interactive = 1;
    CounterWndCallback(LButtonDown, c->mainWnd, 100.0f, 5.0f, 1.0f);
    EXPECT_FLOAT_EQ(c->value, 200.0f);
    CounterWndCallback(MouseMove, c->mainWnd, 100.0f, 35.0f, 3.0f);  // more than the left button
    EXPECT_FLOAT_EQ(c->value, 200.0f);
    CounterWndCallback(MouseMove, c->mainWnd, 100.0f, 35.0f, 1.0f);  // straight below: a full turn
    EXPECT_FLOAT_EQ(c->value, 400.0f);

    // With a zero-size window the pointer gives no reading, and the value holds.
    c->mainWnd->SetSize(0.0f, 0.0f);
    CounterWndCallback(MouseMove, c->mainWnd, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(c->value, 400.0f);
}

// A gauge read from a scene record (a save of a part-filled bar) shows the stored value at once, on
// any screen; an old scene's counter set to its start value shows that one.
TEST_F(Counters, GaugesBuiltFromARecordShowItsValue) {
    // Expected image windows for value 25 of 0..100: kind 2 grows from the left, kind 3 up from
    // the bottom, kind 4 from the right and kind 5 down from the top, each to a quarter of the
    // box. The needle, kind 6, turns a quarter, 1024 units.
    struct Case {
        uint32_t kind;
        float left, top, width, height;  // of the image window, in 1024 x 768 units
        float angle;
    };
    // Value 25 of 0..100 on a 200 x 40 gauge.
    const Case cases[] = {
        {2, 0, 0, 50, 40, 0},    {3, 0, 30, 200, 10, 0},  {4, 150, 0, 50, 40, 0},
        {5, 0, 0, 200, 10, 0},   {6, 0, 0, 200, 40, 1024},
    };
    for (const Screen& screen : kScreens) {
        RenderState.screenWidthF = screen.width;
        RenderState.screenHeightF = screen.height;
        const float x = screen.width / 1024.0f, y = screen.height / 768.0f;
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message() << screen.width << " kind " << k.kind);
            CounterRecord r = Record(k.kind);
            r.value = 25.0f;
            NztCounter* c = CreateCounter(r);
            ASSERT_NE(c->imageWnd, nullptr);
            CNztWnd* w = c->imageWnd;
            EXPECT_EQ(c->value, 25.0f);
            EXPECT_FLOAT_EQ(w->left, k.left * x);
            EXPECT_FLOAT_EQ(w->top, k.top * y);
            EXPECT_FLOAT_EQ(w->width, k.width * x);
            EXPECT_FLOAT_EQ(w->height, k.height * y);
            EXPECT_FLOAT_EQ(w->angle2, k.angle);
            // Screen positions add the counter's own (10, 20) to the image window's offset.
            EXPECT_FLOAT_EQ(w->screenLeft, (10.0f + k.left) * x);
            EXPECT_FLOAT_EQ(w->screenTop, (20.0f + k.top) * y);
            if (k.kind == 6) {
                // The needle's pivot is the middle of its window: 10 + 200/2 across and 20 + 40/2
                // down.
                EXPECT_FLOAT_EQ(w->pivotX, (10.0f + 100.0f) * x);
                EXPECT_FLOAT_EQ(w->pivotY, (20.0f + 20.0f) * y);
            }
            // What a scene older than the stored value does next: full bars, the needle at rest.
            c->InitValue();
            EXPECT_FLOAT_EQ(w->left, 0.0f);
            EXPECT_FLOAT_EQ(w->top, 0.0f);
            EXPECT_FLOAT_EQ(w->width, 200.0f * x);
            EXPECT_FLOAT_EQ(w->height, 40.0f * y);
            EXPECT_FLOAT_EQ(w->angle2, 0.0f);
            DestroyAllCounters();
            DestroyAllWnds();
        }
    }
}

// The needle turns about the middle of its window where that window now stands on the screen.
TEST_F(Counters, NeedleTurnsAboutItsMiddleAfterTheScreenChanges) {
    // On the base screen the pivot is (110, 40). After each layout it must scale with the new
    // screen, separately in x and y.
    NztCounter* c = CreateCounter(Record(6));
    c->SetValue(25.0f);
    CNztWnd* w = c->imageWnd;
    EXPECT_FLOAT_EQ(w->pivotX, 110.0f);
    EXPECT_FLOAT_EQ(w->pivotY, 40.0f);
    const Screen screens[] = {{2048.0f, 1536.0f}, {1920.0f, 1080.0f}, {1024.0f, 768.0f}};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.width);
        RenderState.screenWidthF = screen.width;
        RenderState.screenHeightF = screen.height;
        LayoutAllCounters();
        const float x = screen.width / 1024.0f, y = screen.height / 768.0f;
        EXPECT_FLOAT_EQ(w->screenLeft, 10.0f * x);
        EXPECT_FLOAT_EQ(w->width, 200.0f * x);
        EXPECT_FLOAT_EQ(w->pivotX, 110.0f * x);
        EXPECT_FLOAT_EQ(w->pivotY, 40.0f * y);
        EXPECT_FLOAT_EQ(w->angle2, 1024.0f) << "the value does not change";
    }
}

// Setting 1 first makes any change come from the press. Kind 2 reads x 50 of 200 as 25, and kind 4
// reads it from the right as 75; kind 3 reads y 10 of 40 from the bottom as 75, and kind 5 from
// the top as 25.
TEST_F(Counters, PointerMapsAlongTheBar) {
    struct Case {
        uint32_t kind;
        float x, y, want;
    } cases[] = {
        {2, 50.0f, 0.0f, 25.0f},
        {3, 0.0f, 10.0f, 75.0f},
        {4, 50.0f, 0.0f, 75.0f},
        {5, 0.0f, 10.0f, 25.0f},
    };
    for (const Case& k : cases) {
        NztCounter* c = CreateCounter(Record(k.kind));
        c->interactive = 1;
        c->SetValue(1.0f);
        CounterWndCallback(LButtonDown, c->mainWnd, k.x, k.y, 1.0f);
        EXPECT_FLOAT_EQ(c->value, k.want) << k.kind;
    }
}

// While disabled, value and bound setters are ignored. Once enabled, SetMinimum clamps to the
// maximum (400 gives 100) and DivideMinimum by zero changes nothing.
TEST_F(Counters, DisabledOrWindowlessCountersHoldStill) {
    NztCounter* c = CreateCounter(Record(2));
    c->SetValue(30.0f);
    c->Disable();
    EXPECT_EQ(c->imageWnd->enabled, 0u);
    c->SetValue(60.0f);
    c->SetMinimum(5.0f);
    c->SetMaximum(500.0f);
    EXPECT_EQ(c->value, 30.0f);
    EXPECT_EQ(c->minimum, 0.0f);
    EXPECT_EQ(c->maximum, 100.0f);
    c->Enable();
    c->SetMinimum(40.0f);
    EXPECT_EQ(c->minimum, 40.0f);
    EXPECT_EQ(c->value, 30.0f);  // bounds changes do not re-clamp
    c->SetMinimum(400.0f);
    EXPECT_EQ(c->minimum, 100.0f);
    c->DivideMinimum(0.0f);
    EXPECT_EQ(c->minimum, 100.0f);
    c->SetMaximum(20.0f);
    EXPECT_EQ(c->maximum, 100.0f);  // not above the minimum: the minimum
    EXPECT_EQ(c->inverseMaximum, 1.0f);

    // DestroyWnds takes away the two windows of this kind-2 counter. Later calls find no window
    // and leave the value alone.
    const uint32_t windows = WndCount;
    c->DestroyWnds();
    EXPECT_EQ(WndCount, windows - 2);
    EXPECT_EQ(c->mainWnd, nullptr);
    c->SetValue(10.0f);
    c->Show();
    c->Place();
    EXPECT_EQ(c->value, 30.0f);
    // GetCounter gives the counter at that place in the global list, and null for indexes outside
    // it.
    EXPECT_EQ(GetCounter(0), c);
    EXPECT_EQ(GetCounter(1), nullptr);
    EXPECT_EQ(GetCounter(-1), nullptr);
}

// The readings come as often as the interval says: what a frame carries the time past a reading
// counts toward the next, and a frame that holds several readings of a stepping source takes a step
// for each.
TEST_F(Counters, SourcesTickWhenTheIntervalIsDue) {
    // With 0.25 s frames and a 0.625 s interval, time builds 0.25, 0.5, then 0.75 for the first
    // reading of +3. That leaves 0.125, which grows to 0.625 by the fifth frame for the second
    // reading.
    NztCounter* c = CreateCounter(Record(0));
    c->step = 3.0f;
    c->interval = 0.625f;
    const float savedTime = FrameTiming.frameTime;
    const float savedZone = ZoneValue;
    FrameTiming.frameTime = 0.25f;
    std::vector<float> shown;
    for (int frame = 0; frame < 6; ++frame) {
        CounterWndCallback(BeforeDraw, c->mainWnd, 0, 0, 0);
        shown.push_back(c->value);
    }
    // Readings at 0.75 s and 1.25 s of game time (the second at the fifth frame, not the sixth).
    EXPECT_EQ(shown, (std::vector<float>{0, 0, 3, 3, 6, 6}));
    // A 0.0625 s interval fits four times into a 0.25 s frame, so four steps of 3 take 6 to 18.
    c->interval = 0.0625f;
    c->elapsed = 0.0f;
    CounterWndCallback(BeforeDraw, c->mainWnd, 0, 0, 0);
    EXPECT_EQ(c->value, 18.0f);  // four readings in the frame

    // Source 6 reads ZoneValue, so the due reading sets the value to 42 instead of stepping it.
    c->source = 6;
    ZoneValue = 42.0f;
    c->interval = 0.5f;
    c->elapsed = 0.5f;
    CounterWndCallback(BeforeDraw, c->mainWnd, 0, 0, 0);
    EXPECT_EQ(c->value, 42.0f);
    // Frame time and ZoneValue are globals, so they are put back before the test ends.
    FrameTiming.frameTime = savedTime;
    ZoneValue = savedZone;
}

// Indexes that name no entry of the game UI list, negative or not, leave the counter top level,
// with no parent window.
TEST_F(Counters, ParentIndexOutsideTheGameUIListIsTopLevel) {
    for (int32_t index : {-1, 0, 3, -7}) {
        CounterRecord r = Record(0);
        r.parentIndex = index;
        NztCounter* c = CreateCounter(r);
        EXPECT_EQ(c->parentIndex, -1) << index;
        EXPECT_EQ(c->parentWnd, nullptr);
        EXPECT_EQ(c->mainWnd->parent, nullptr);
    }
}

// Only version 1000, with all of its bytes and a finite value, parses. A version one lower, a
// cut-short save, infinity or NaN is refused.
TEST(CounterSave, ParseAcceptsOnlyAWholeCurrentSave) {
    struct Case {
        datakit::CounterSaveSpec spec;
        bool ok;
    } cases[] = {
        {{1000, 12.5f, -1}, true},
        {{999, 12.5f, -1}, false},
        {{1000, 12.5f, 6}, false},
        {{1000, 12.5f, 0}, false},
        {{1000, std::numeric_limits<float>::infinity(), -1}, false},
        {{1000, std::numeric_limits<float>::quiet_NaN(), -1}, false},
    };
    for (const Case& k : cases) {
        const std::vector<uint8_t> bytes = datakit::MakeCounterSave(k.spec);
        float v = -1.0f;
        EXPECT_EQ(ParseCounterSave(bytes.data(), bytes.size(), &v), k.ok) << k.spec.version << " " << k.spec.keepBytes;
        if (k.ok) {
            EXPECT_EQ(v, k.spec.value);
        }
    }
}

// WithUserFolder supplies the folder the counter files are written under, at "USER/".
class CounterFiles : public WithUserFolder<Counters> {};

// LoadValue returns 1 and sets the value only from a whole current save. An older version or a
// missing file returns 0 and leaves the value.
TEST_F(CounterFiles, SaveLoadAndDelete) {
    NztCounter* c = CreateCounter(Record(0));
    c->SetValue(64.0f);
    c->SaveValue("lap");
    ASSERT_TRUE(std::filesystem::exists(folder + "USER/lap.cnt"));
    EXPECT_EQ(std::filesystem::file_size(folder + "USER/lap.cnt"), CounterSaveBytes);
    c->SetValue(1.0f);
    EXPECT_EQ(c->LoadValue("lap"), 1u);
    EXPECT_EQ(c->value, 64.0f);

    ASSERT_TRUE(datakit::WriteCounterSave(folder + "USER/old.cnt", {999, 7.0f, -1}));
    EXPECT_EQ(c->LoadValue("old"), 0u);
    EXPECT_EQ(c->LoadValue("missing"), 0u);
    EXPECT_EQ(c->value, 64.0f);

    DeleteCounterSave("lap");
    EXPECT_FALSE(std::filesystem::exists(folder + "USER/lap.cnt"));
    // Deleting a save that is not there does nothing.
    DeleteCounterSave("lap");  // already gone: nothing

    // A disabled counter still reports the file read, but keeps its value.
    c->Disable();  // read, but a frozen counter keeps its value
    ASSERT_TRUE(datakit::WriteCounterSave(folder + "USER/new.cnt", {1000, 9.0f, -1}));
    EXPECT_EQ(c->LoadValue("new"), 1u);
    EXPECT_EQ(c->value, 64.0f);
}

// Names with separators, parent references, a drive colon or no characters are refused for save,
// load and delete. The file placed one folder up stays as it was, and USER stays empty.
TEST_F(CounterFiles, SaveNamesArePlainNames) {
    NztCounter* c = CreateCounter(Record(0));
    ASSERT_TRUE(datakit::WriteCounterSave(folder + "escape.cnt", {1000, 9.0f, -1}));
    for (const char* name : {"../escape", "..", "a/b", "a\\b", "", "c:x"}) {
        c->SaveValue(name);
        EXPECT_EQ(c->LoadValue(name), 0u) << name;
        DeleteCounterSave(name);
    }
    EXPECT_TRUE(std::filesystem::exists(folder + "escape.cnt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder + "USER"), {}), 0);
}

}  // namespace
