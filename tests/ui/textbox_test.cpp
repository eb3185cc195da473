/*
 * Exercises the text table, the '#' line splitter and the text boxes that show table entries above
 * an owner or on the screen. LoadGtxTable fills the global GtxTable from a loose file or from the
 * text pack, and GtxEntry reads it by index, giving "" outside it. OpenTextBox copies a request
 * into one of twelve global box slots, takes its text from the table, splits it into lines and
 * turns its 1024 x 768 sizes and offsets into pixels. DrawTextBoxes, run once a frame, counts each
 * box down by the frame time, draws the live ones and frees the spent ones along with their
 * images. Because the table, the boxes, the render state and the frame timing are all globals,
 * each fixture clears or restores them around every test, and the GL tests share one hidden window
 * per suite.
 */
#include "ui/textbox.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "character/entity.h"
#include "character/entitylist.h"
#include "core/binio.h"
#include "core/pack.h"
#include "core/scratch.h"
#include "datakit/gtx.h"
#include "datakit/image.h"
#include "datakit/pack.h"
#include "game/frame.h"
#include "objects/events.h"
#include "objects/objlookup.h"
#include "objects/objtype.h"
#include "render/projection.h"
#include "render/renderstate.h"
#include "render/text.h"
#include "render/texture.h"
#include "support/gl_pixels.h"
#include "support/gl_window.h"
#include "world/scnobject.h"

namespace {

// Only the text index, the lifetime and an opaque white colour are set; value-initialisation
// zeroes the rest, so the size, the offsets, autoSize, shadow and the image path all start at
// zero.
TextBoxRequest Request(int32_t textIndex, float duration) {
    TextBoxRequest r{};
    r.textIndex = textIndex;
    r.duration = duration;
    r.colour[0] = r.colour[1] = r.colour[2] = r.colour[3] = 1.0f;
    return r;
}

// Copies only the first lineCount line pointers into strings, so a whole box compares to a list in
// one expectation and stale lines beyond the count are never read.
std::vector<std::string> Lines(const TextBox& box) {
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < box.lineCount; ++i) lines.emplace_back(box.lines[i].text);
    return lines;
}

// Every test starts with no table, no boxes, a data folder of its own and no text pack, and
// leaves the render state and frame timing as it found them.
class TextBoxFixture : public ::testing::Test {
 protected:
    // The globals are saved before anything touches them; the text pack tree is nulled so that
    // lookups go to the loose data folder unless a test plugs in a tree of its own.
    void SetUp() override {
        savedRender = RenderState;
        savedTiming = FrameTiming;
        FreeGtxTable();
        ClearTextBoxes();
        PackTrees[PackText] = nullptr;
    }
    // The boxes and the table are emptied first, and the saved render state and timing are put
    // back last, so values a test changed never reach the next test.
    void TearDown() override {
        ClearTextBoxes();
        FreeGtxTable();
        PackTrees[PackText] = nullptr;
        RenderState = savedRender;
        FrameTiming = savedTiming;
    }
    // A file under the data folder, seen by the next lookup.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The path cache is cleared after each write, so a name resolved earlier, even one that
        // was found missing, is looked up again.
        data.WriteData(name, bytes);
        ClearPathCache();
    }
    void LoadTable(const std::vector<std::string>& entries) {
        Write("TEXT/Table.Gtx", datakit::MakeGtx({entries, -1}));
        // An ASSERT inside a helper returns only from the helper, so a caller that needs the table
        // keeps running after a failed load.
        ASSERT_EQ(LoadGtxTable("TEXT/Table.Gtx"), 0);
    }

    DataFolderScope data;
    NztRenderState savedRender;
    FrameTimingState savedTiming;
};

using TextTable = TextBoxFixture;
using TextBoxLife = TextBoxFixture;

// ---------------------------------------------------------------- the text table

TEST_F(TextTable, RoundTripFromLooseFileAndPack) {
    // The entries cover an empty entry, a '#' that stays in the table until a box splits it, bytes
    // above 0x7F, and a 255-byte entry, the longest one that comes back whole.
    const std::vector<std::string> entries = {"Hello", "", "Two#lines", "caf\xE9 \x80", std::string(255, 'z')};
    const std::vector<uint8_t> bytes = datakit::MakeGtx({entries, -1});
    const std::vector<uint8_t> packBytes =
        datakit::MakePack({datakit::PackFolderSpec{"TEXT", {datakit::PackFile("Default.Gtx", bytes)}, {}}});
    QvzPackTree tree;
    BinReader packIn(packBytes.data(), packBytes.size());
    std::string fault;
    // The pack bytes are parsed into a tree up front; on failure fault holds the reason, which is
    // printed with the assertion.
    ASSERT_TRUE(tree.Serialize(packIn, nullptr, &fault)) << fault;

    // The same bytes are loaded once as a loose file and once from the pack, and both loads must
    // give identical entries.
    for (bool fromPack : {false, true}) {
        SCOPED_TRACE(fromPack ? "pack" : "loose file");
        FreeGtxTable();
        if (fromPack) {
            PackTrees[PackText] = &tree;
        } else {
            Write("text/default.gtx", bytes);  // found whatever the case of its name
        }
        ASSERT_EQ(LoadGtxTable("TEXT/Default.Gtx"), 0);
        ASSERT_EQ(GtxTable.count, entries.size());
        for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(GtxEntry(int64_t(i)), entries[i]) << i;
        // Indices outside the table read as "". 0x100000000 is 2^32: cut to 32 bits it would
        // become 0 and return "Hello" instead.
        for (int64_t outside : {int64_t{-1}, int64_t(entries.size()), int64_t{0x100000000}}) {
            EXPECT_STREQ(GtxEntry(outside), "") << outside;
        }
        // The pack slot is nulled again because the tree is local to this test and must not be
        // reached by the next iteration or by TearDown.
        PackTrees[PackText] = nullptr;
    }
}

// Every failed load returns -1 and leaves the previously loaded two entries in place.
TEST_F(TextTable, MalformedOrMissingFilesKeepTheOldTable) {
    LoadTable({"old one", "old two"});
    const std::vector<uint8_t> good = datakit::MakeGtx({{"a", "b"}, -1});
    // cut(n) keeps the first n bytes of a valid two-entry file.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // empty with present false: no file at all
        bool present;
    };
    // The offsets assume a 4-byte count followed by 256-byte entries: 3 bytes stop inside the
    // count, 4 bytes hold only the count, and 4 + 256 + 255 bytes stop one byte short of the
    // second entry.
    const Case cases[] = {
        {"missing file", {}, false},
        {"empty file", {}, true},
        {"cut inside the count", cut(3), true},
        {"count without entries", cut(4), true},
        {"second entry cut short", cut(4 + 256 + 255), true},
        {"count far beyond the file", datakit::MakeGtx({{"a", "b"}, 0x7FFFFFFF}), true},
        {"count of all ones", datakit::MakeGtx({{"a"}, 0xFFFFFFFF}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Any file left by the previous case is removed first, so the missing-file case really
        // finds nothing.
        std::filesystem::remove(data.Data("TEXT/Bad.Gtx"));
        if (c.present) data.WriteData("TEXT/Bad.Gtx", c.bytes);
        ClearPathCache();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LoadGtxTable("TEXT/Bad.Gtx"), -1);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (c.present) {
            EXPECT_NE(err.find("text: TEXT/Bad.Gtx: "), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        ASSERT_EQ(GtxTable.count, 2u);
        EXPECT_STREQ(GtxEntry(0), "old one");
        EXPECT_STREQ(GtxEntry(1), "old two");
    }
    // A null path fails as well and keeps the table.
    EXPECT_EQ(LoadGtxTable(nullptr), -1);
    EXPECT_EQ(GtxTable.count, 2u);
}

TEST_F(TextTable, EntriesEndInZeroAndCountZeroEmptiesTheTable) {
    std::vector<uint8_t> bytes = datakit::MakeGtx({{std::string(300, 'u'), "next"}, -1});
    bytes.insert(bytes.end(), {'t', 'a', 'i', 'l'});  // bytes after the last entry are not read
    Write("TEXT/Long.Gtx", bytes);
    ASSERT_EQ(LoadGtxTable("TEXT/Long.Gtx"), 0);
    ASSERT_EQ(GtxTable.count, 2u);
    // The 300-byte entry comes back as its first 255 bytes, and the next entry is still read from
    // its own place.
    EXPECT_EQ(GtxEntry(0), std::string(255, 'u'));
    EXPECT_STREQ(GtxEntry(1), "next");

    // A count of zero is a successful load that empties the table rather than keeping the old one.
    Write("TEXT/Empty.Gtx", datakit::MakeGtx({}));
    ASSERT_EQ(LoadGtxTable("TEXT/Empty.Gtx"), 0);
    EXPECT_EQ(GtxTable.count, 0u);
    EXPECT_TRUE(GtxTable.entries.empty());
    EXPECT_STREQ(GtxEntry(0), "");
    // A box then shows the empty text.
    const TextBoxRequest r = Request(0, 1.0f);
    const int32_t box = OpenTextBox(nullptr, &r);
    ASSERT_GE(box, 0);
    EXPECT_STREQ(TextBoxes[box].text, "");
    EXPECT_EQ(TextBoxes[box].lineCount, 1u);
}

// ---------------------------------------------------------------- line splitting

TEST(TextLines, SplitAtEveryHashInTextOrder) {
    // SplitTextLines cuts the text in place at each '#', points every line into the buffer and
    // returns the count; once maxLines is reached the last line keeps the rest, hashes included,
    // so "a#b#c#d" with 2 gives "a" and "b#c#d".
    struct Case {
        const char* text;
        uint32_t maxLines;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one#two#three", MaxTextLines, {"one", "two", "three"}},
        {"single", MaxTextLines, {"single"}},
        {"", MaxTextLines, {""}},
        {"#", MaxTextLines, {"", ""}},
        {"end#", MaxTextLines, {"end", ""}},
        {"a##b", MaxTextLines, {"a", "", "b"}},
        {"a#b#c#d", 2, {"a", "b#c#d"}},
        {"a#b", 1, {"a#b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text goes into a writable buffer because splitting ends each line by writing into
        // the text itself.
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.text);
        // One extra line, filled with 7s and a null text, sits past the limit: it must stay
        // untouched, while the returned lines must come back with x and y set to 0.
        std::vector<TextLine> lines(c.maxLines + 1, TextLine{7.0f, 7.0f, nullptr});
        const uint32_t n = SplitTextLines(text, lines.data(), c.maxLines);
        ASSERT_EQ(n, c.lines.size());
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i]) << i;
            EXPECT_TRUE(lines[i].text >= text && lines[i].text < text + sizeof text) << "points into the text";
            EXPECT_EQ(lines[i].x, 0.0f);
            EXPECT_EQ(lines[i].y, 0.0f);
        }
        EXPECT_EQ(lines[n].text, nullptr) << "wrote past the lines it returned";
    }
    char text[] = "abc";
    // A null line array or a null text yields zero lines.
    EXPECT_EQ(SplitTextLines(text, nullptr, 4), 0u);
    EXPECT_EQ(SplitTextLines(nullptr, nullptr, 4), 0u);
}

// ---------------------------------------------------------------- opening and freeing boxes

TEST_F(TextBoxLife, TextFromTheTableSplitIntoLinesOneFontHeightApart) {
    // The third entry is 255 hashes, which splits into 256 empty lines, all of them kept.
    LoadTable({"first", "top#middle#bottom", std::string(255, '#')});
    RenderState.gameFontSize = 20.0f;
    struct Case {
        int32_t index;
        std::vector<std::string> lines;
    };
    // The indices -1, 3 (one past the end) and 0x7FFFFFFF lie outside the table, so each gives a
    // single empty line.
    const Case cases[] = {
        {1, {"top", "middle", "bottom"}},
        {0, {"first"}},
        {-1, {""}},
        {3, {""}},
        {0x7FFFFFFF, {""}},
        {2, std::vector<std::string>(256, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ClearTextBoxes();
        const TextBoxRequest r = Request(c.index, 1.0f);
        const int32_t box = OpenTextBox(nullptr, &r);
        // Every box is freed before each case, and the highest free slot is taken first, so the
        // box is always slot 11.
        ASSERT_EQ(box, 11);
        EXPECT_EQ(Lines(TextBoxes[box]), c.lines);
        for (uint32_t i = 0; i < TextBoxes[box].lineCount; ++i) {
            EXPECT_EQ(TextBoxes[box].lines[i].x, 0.0f);
            // Lines sit one game font size apart: with size 20 the third line is at y = 40.
            EXPECT_EQ(TextBoxes[box].lines[i].y, 20.0f * float(i));
        }
    }
    EXPECT_EQ(RenderState.currentFontSize, 20.0f) << "the game font is made current";
}

// Twelve requests fill slots 11 down to 0; the thirteenth returns -1, and the check on
// remainingTime shows that its 9 s and its colour reached no box.
TEST_F(TextBoxLife, HighestFreeBoxFirstAndRequestsBeyondTwelveDropped) {
    LoadTable({"t"});
    for (int32_t expected = 11; expected >= 0; --expected) {
        const TextBoxRequest r = Request(0, 5.0f);
        EXPECT_EQ(OpenTextBox(nullptr, &r), expected);
    }
    TextBoxRequest extra = Request(0, 9.0f);
    extra.colour[0] = 0.25f;
    EXPECT_EQ(OpenTextBox(nullptr, &extra), -1);
    for (const TextBox& box : TextBoxes) EXPECT_EQ(box.remainingTime, 5.0f) << "a dropped request changes nothing";
    EXPECT_EQ(OpenTextBox(nullptr, nullptr), -1);

    // Spent or unusable times leave a box free; the next request takes it again.
    ClearTextBoxes();
    // A lifetime of 0, -1 or NaN is not greater than zero, so the box stays free and each of the
    // three requests gets slot 11 again.
    for (float spent : {0.0f, -1.0f, NAN}) {
        const TextBoxRequest r = Request(0, spent);
        EXPECT_EQ(OpenTextBox(nullptr, &r), 11) << spent;
    }
}

TEST_F(TextBoxLife, SizesAndOffsetsBecomePixels) {
    LoadTable({"t"});
    struct Case {
        int32_t screenW, screenH;
        float viewportX, viewportY;
        float width, height, x, y;
        float pixelW, pixelH, pixelX, pixelY;
    };
    // Widths and x scale by screen width / 1024, heights and y by height / 768; then x loses half
    // the width, y loses the whole height, and the viewport origin is added. At 800 x 600 the
    // scale is 0.78125, so 512 x 384 becomes 400 x 300 and the offset (10, 20) becomes 7.8125 -
    // 200 and 15.625 - 300.
    const Case cases[] = {
        // The box stands centred above its anchor: x and y become its top-left corner.
        {1024, 768, 0, 0, 200, 100, 0, 0, 200, 100, -100, -100},
        {800, 600, 0, 0, 512, 384, 10, 20, 400, 300, 7.8125f - 200, 15.625f - 300},
        {800, 600, 30, 40, 512, 384, -64, 0, 400, 300, -50 + 30 - 200, 40 - 300},
        {2048, 1536, 0, 0, 0, 0, 512, 384, 0, 0, 1024, 768},
        // Wide: widths and x by the width, heights and y by the height.
        {1920, 1080, 0, 0, 512, 384, 10, 20, 960, 540, 18.75f - 480, 28.125f - 540},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screenW) + " x " + std::to_string(c.screenH));
        ApplyScreenSize(RenderState, c.screenW, c.screenH);
        // The viewport origin is set after ApplyScreenSize, so the values of the case are the ones
        // the box picks up.
        RenderState.viewportX = c.viewportX;
        RenderState.viewportY = c.viewportY;
        ClearTextBoxes();
        TextBoxRequest r = Request(0, 1.0f);
        r.width = c.width;
        r.height = c.height;
        r.x = c.x;
        r.y = c.y;
        const TextBox& box = TextBoxes[OpenTextBox(nullptr, &r)];
        EXPECT_NEAR(box.width, c.pixelW, 1e-3);
        EXPECT_NEAR(box.height, c.pixelH, 1e-3);
        EXPECT_NEAR(box.x, c.pixelX, 1e-3);
        EXPECT_NEAR(box.y, c.pixelY, 1e-3);
    }
}

// The owner is stored as a handle that ResolveEventObject turns back into the object; the other
// fields are copied from the request.
TEST_F(TextBoxLife, RequestIsCopiedWholeAndImagePathNeedNotEnd) {
    LoadTable({"t"});
    NztEventObject owner;
    TextBoxRequest r = Request(0, 2.5f);
    r.shadow = 1;
    r.colour[0] = 0.1f;
    r.colour[1] = 0.2f;
    r.colour[2] = 0.3f;
    r.colour[3] = 0.4f;
    // The image path fills the whole array with no terminator, so opening the box must stop
    // reading at the end of the array; no image is loaded and image stays 0.
    std::memset(r.imagePath, 'x', sizeof r.imagePath);  // no terminator: names no file
    const int32_t index = OpenTextBox(&owner, &r);
    ASSERT_EQ(index, 11);
    const TextBox& box = TextBoxes[index];
    EXPECT_EQ(ResolveEventObject(box.owner), &owner);
    EXPECT_EQ(box.remainingTime, 2.5f);
    EXPECT_EQ(box.shadow, 1u);
    EXPECT_EQ(box.colour[0], 0.1f);
    EXPECT_EQ(box.colour[1], 0.2f);
    EXPECT_EQ(box.colour[2], 0.3f);
    EXPECT_EQ(box.colour[3], 0.4f);
    EXPECT_EQ(box.image, 0u) << "a missing image leaves the box without one";
}

TEST_F(TextBoxLife, ResetFreesEveryBoxOrTheBoxesOfOneOwner) {
    LoadTable({"one#two"});
    NztEventObject a, b;
    // Boxes go to slots 11 down to 6 in this order: a holds 11 and 8, b holds 10 and 7, and the
    // unowned boxes hold 9 and 6.
    NztEventObject* owners[] = {&a, &b, nullptr, &a, &b, nullptr};
    for (NztEventObject* owner : owners) {
        const TextBoxRequest r = Request(0, 3.0f);
        OpenTextBox(owner, &r);
    }
    auto live = [] {
        std::vector<int> indices;
        for (int i = 0; i < int(TextBoxCount); ++i)
            if (TextBoxes[i].remainingTime > 0) indices.push_back(i);
        return indices;
    };
    ASSERT_EQ(live(), (std::vector<int>{6, 7, 8, 9, 10, 11}));

    // Freeing a's boxes clears slots 8 and 11 completely and leaves 6, 7, 9 and 10 live.
    ResetObjectTextBoxes(&a);
    EXPECT_EQ(live(), (std::vector<int>{6, 7, 9, 10}));
    for (int i : {8, 11}) {
        EXPECT_EQ(TextBoxes[i].owner, 0u);
        EXPECT_EQ(TextBoxes[i].lineCount, 0u);
        EXPECT_EQ(TextBoxes[i].remainingTime, 0.0f);
    }
    // A null owner matches no box, not even the unowned boxes in slots 6 and 9.
    ResetObjectTextBoxes(nullptr);
    EXPECT_EQ(live(), (std::vector<int>{6, 7, 9, 10})) << "no owner names no boxes";

    ResetTextBoxes();
    EXPECT_TRUE(live().empty());
    for (const TextBox& box : TextBoxes) {
        EXPECT_EQ(box.owner, 0u);
        EXPECT_EQ(box.lineCount, 0u);
    }

    const TextBoxRequest r = Request(0, 3.0f);
    OpenTextBox(&b, &r);
    // ClearTextBoxes goes further than a reset: each box must be byte-for-byte equal to a
    // value-initialised one.
    ClearTextBoxes();
    const TextBox zero{};
    for (const TextBox& box : TextBoxes) EXPECT_EQ(std::memcmp(&box, &zero, sizeof box), 0);
}

// ---------------------------------------------------------------- drawing under a GL context

const char* const kSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Lines of the loaded font are drawn kFont apart in the hand-drawn reference frames below.
constexpr float kFont = 24.0f;

class GlTextBoxes : public TextBoxFixture {
 protected:
    // The window is opened once for the whole suite, shared by every test in it and closed in
    // TearDownTestSuite.
    static void SetUpTestSuite() {
        // SetUp reports a missing context.
        OpenHiddenGlWindow("textbox", kWidth, kHeight, &window_, &context_);
    }
    static void TearDownTestSuite() {
        CloseHiddenGlWindow(&window_, &context_);
    }

    void SetUp() override {
        TextBoxFixture::SetUp();
        ASSERT_NE(context_, nullptr) << "no GL context: " << SDL_GetError();
        ClearTextureTable();
        ApplyScreenSize(RenderState, kWidth, kHeight);
        // With a focal length of 1600 a point at depth -1600 projects at scale 1 and one at -3200
        // at scale 0.5.
        RenderState.focalLength = 1600.0f;
        ResetCamera(RenderState);
        RenderState.threadCodePage = 0;
        // Every cached switch is unknown to a new context: start from a state the cache knows.
        RenderState.depthTestOn = RenderState.blendOn = RenderState.texture2DOn = 0;
        RenderState.baseViewPushed = 0;
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        // One unit is one pixel on the 2-D plane, its origin at the viewport centre.
        SetPixelPlane(kWidth, kHeight);
        ASSERT_NE(LoadGameFont(kSans, kFont), nullptr);
        // Each DrawTextBoxes call counts every live box down by 0.02 s.
        FrameTiming.frameTime = 0.02f;
    }
    // Boxes are cleared before textures are deleted and the table emptied, then the fonts are
    // freed and the base fixture restores the globals.
    void TearDown() override {
        ClearTextBoxes();
        DeleteAllTextures();
        ClearTextureTable();
        FreeTextFonts();
        TextBoxFixture::TearDown();
    }

    static void Clear() {
        // A grey of 0.5 reads back as 127 or 128 depending on rounding, which is why Blank accepts
        // both values.
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    static std::vector<uint8_t> Pixels() {
        return ReadBackPixels(kWidth, kHeight);
    }
    // One drawn frame of the boxes on a grey screen; the window drawing pops the base view.
    static std::vector<uint8_t> DrawBoxes() {
        Clear();
        DrawTextBoxes();
        glPopMatrix();
        RenderState.baseViewPushed = 0;
        return Pixels();
    }
    static bool Blank(const std::vector<uint8_t>& pixels) {
        // Only the red byte of each RGBA pixel is checked, which is enough against a grey
        // background.
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (pixels[i] != 128 && pixels[i] != 127) return false;
        return true;
    }

    static inline SDL_Window* window_ = nullptr;
    static inline SDL_GLContext context_ = nullptr;
};

// The frame the boxes should give, drawn line by line: the box's top-left corner stands half its
// width left of and its height above the owner's projected head point plus the offset.
TEST_F(GlTextBoxes, BoxesAreDrawnCentredAboveTheOwnersHeadLineUnderLine) {
    LoadTable({"Top#Mid#Low", "Wide line here"});
    struct Case {
        const char* what;
        int32_t index;
        bool owner;
        float world[3];
        float head;
        float offsetX, offsetY;  // 1024 x 768 units
        bool shadow;
        float colour[4];
    };
    const Case cases[] = {
        {"on the screen", 0, false, {0, 0, 0}, 0, 0, 0, false, {1, 0, 0, 1}},
        {"over an owner", 1, true, {-120, 40, -1600}, 0, 0, 0, false, {0, 1, 0, 1}},
        {"raised by the head", 0, true, {60, -30, -1600}, 25, 32, -48, false, {1, 1, 0, 1}},
        {"farther away", 1, true, {200, 100, -3200}, 20, 0, 0, false, {0, 0, 1, 1}},
        {"with a shadow", 0, true, {0, 0, -1600}, 0, 0, 0, true, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearTextBoxes();
        NztEventObject owner;
        // A negative z places the owner in front of the camera, so it projects onto the screen.
        std::copy(std::begin(c.world), std::end(c.world), owner.Position);
        owner.headHeight = c.head;
        TextBoxRequest r = Request(c.index, 1.0f);
        r.width = 256;
        r.height = 96;
        r.x = c.offsetX;
        r.y = c.offsetY;
        r.shadow = c.shadow ? 1 : 0;
        std::copy(std::begin(c.colour), std::end(c.colour), r.colour);
        ASSERT_GE(OpenTextBox(c.owner ? &owner : nullptr, &r), 0);
        const std::vector<uint8_t> drawn = DrawBoxes();
        ASSERT_FALSE(Blank(drawn)) << "nothing drawn";
        // After drawing, the game font must be current, the blend mode must be 6 and depth testing
        // must be back on.
        EXPECT_EQ(RenderState.currentFont, RenderState.gameFont);
        EXPECT_EQ(RenderState.blendMode, 6u) << "source alpha, one minus source alpha";
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "depth test back on";

        // The expected anchor is the offset in pixels plus the projected head point. For "raised
        // by the head", at scale 1: x = 32 * 640/1024 + 60 = 80 and y = -48 * 480/768 - (-30 + 25)
        // = -25. The world height enters with a minus sign.
        float anchorX = c.offsetX * kWidth / 1024.0f, anchorY = c.offsetY * kHeight / 768.0f;
        if (c.owner) {
            const float scale = 1600.0f / -c.world[2];
            anchorX += c.world[0] * scale;
            anchorY -= (c.world[1] + c.head) * scale;
        }
        // The box is 256 * 640/1024 = 160 pixels wide and 96 * 480/768 = 60 pixels high, so it
        // starts 80 left of the anchor and 60 above it, both measured from the centre (320, 240).
        const float left = kWidth / 2.0f + anchorX - 256.0f * kWidth / 1024.0f / 2.0f;
        const float top = kHeight / 2.0f + anchorY - 96.0f * kHeight / 768.0f;
        // The reference frame is drawn by hand from the same entry, split the same way, with depth
        // testing off; a shadow line goes first, in black at the box alpha, one pixel right and
        // down.
        char text[256];
        std::snprintf(text, sizeof text, "%s", GtxEntry(c.index));
        TextLine lines[8];
        const uint32_t n = SplitTextLines(text, lines, 8);
        Clear();
        SwitchDepthTest(false);
        for (uint32_t i = 0; i < n; ++i) {
            if (c.shadow) {
                glColor4f(0, 0, 0, c.colour[3]);
                DrawTextAt(lines[i].text, left + 1, top + kFont * float(i) + 1);
            }
            glColor4f(c.colour[0], c.colour[1], c.colour[2], c.colour[3]);
            DrawTextAt(lines[i].text, left, top + kFont * float(i));
        }
        // The two frames must match pixel for pixel.
        EXPECT_TRUE(drawn == Pixels()) << "the box is not where its owner and offset put it";
    }
}

// The line measured is the one with the most characters, and a tie goes to the later line: "WWW"
// and "iii" both have 3, so "iii" is measured even though it is narrower.
TEST_F(GlTextBoxes, AutoSizeMeasuresTheLongestLineNearestTheEnd) {
    LoadTable({"WWW#iii", "WWWW#iii", "i"});
    struct Case {
        int32_t index;
        const char* measured;
        uint32_t lines;
    };
    const Case cases[] = {{0, "iii", 2}, {1, "WWWW", 2}, {2, "i", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ClearTextBoxes();
        TextBoxRequest r = Request(c.index, 1.0f);
        r.autoSize = 1;
        r.width = r.height = 999;  // replaced by the measured size
        r.x = 8;
        r.y = 6;
        const TextBox& box = TextBoxes[OpenTextBox(nullptr, &r)];
        float w = 0;
        MeasureText(c.measured, &w, nullptr, nullptr);
        ASSERT_GT(w, 0.0f);
        // The width is the measured line plus the x offset on each side, and 8 units become 5
        // pixels. The height is lines times font plus three y offsets: 2 * 24 + 3 * 3.75 = 59.25.
        EXPECT_NEAR(box.width, w + 2 * 8 * kWidth / 1024.0f, 1e-3);
        EXPECT_NEAR(box.height, float(c.lines) * kFont + 3 * 6 * kHeight / 768.0f, 1e-3);
    }
}

TEST_F(GlTextBoxes, BoxesLiveTheirTimeInDrawnFramesAndReleaseTheirImage) {
    LoadTable({"Sign"});
    // A solid 8 x 8 image is written so that opening the box loads it, which makes exactly one
    // texture.
    Write("MAPS/UI/Sign.Img", datakit::MakeImg32(datakit::SolidRgba(8, 8, 255, 255, 255, 255)));
    TextBoxRequest r = Request(0, 0.05f);
    std::snprintf(r.imagePath, sizeof r.imagePath, "MAPS/UI/Sign.Img");
    NztEventObject owner;
    owner.Position[2] = -1600;
    const int32_t index = OpenTextBox(&owner, &r);
    ASSERT_EQ(index, 11);
    ASSERT_NE(TextBoxes[index].image, 0u);
    ASSERT_EQ(TextureCount, 1u);

    // 0.05 s at 0.02 s a frame: drawn three times, freed by the fourth frame.
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_FALSE(Blank(DrawBoxes()));
        EXPECT_EQ(TextureCount, 1u);
    }
    // After three frames 0.05 - 0.06 is below zero, yet the box still holds its owner.
    EXPECT_LT(TextBoxes[index].remainingTime, 0.0f);
    EXPECT_EQ(ResolveEventObject(TextBoxes[index].owner), &owner) << "kept until the next drawn frame";
    // The fourth frame finds the box spent: it draws nothing, frees the slot and releases the
    // texture.
    EXPECT_TRUE(Blank(DrawBoxes()));
    EXPECT_EQ(TextBoxes[index].remainingTime, 0.0f);
    EXPECT_EQ(TextBoxes[index].owner, 0u);
    EXPECT_EQ(TextBoxes[index].lineCount, 0u);
    EXPECT_EQ(TextBoxes[index].image, 0u);
    EXPECT_EQ(TextureCount, 0u) << "the image is released";

    // A box of no time is never drawn and is freed by the next frame.
    r.duration = 0.0f;
    // A zero-time box still takes slot 11 and loads its image; the next frame frees both.
    ASSERT_EQ(OpenTextBox(&owner, &r), 11);
    EXPECT_EQ(TextureCount, 1u);
    EXPECT_TRUE(Blank(DrawBoxes()));
    EXPECT_EQ(TextureCount, 0u);
}

TEST_F(GlTextBoxes, ImagesOfFreedOrReusedBoxesAreReleased) {
    LoadTable({"Sign"});
    Write("MAPS/UI/Sign.Img", datakit::MakeImg32(datakit::SolidRgba(4, 4, 0, 0, 255, 255)));
    TextBoxRequest withImage = Request(0, 0.0f);
    std::snprintf(withImage.imagePath, sizeof withImage.imagePath, "MAPS/UI/Sign.Img");
    const TextBoxRequest plain = Request(0, 1.0f);
    NztEventObject owner;

    // A spent box still holding its image is taken again before a frame freed it.
    ASSERT_EQ(OpenTextBox(&owner, &withImage), 11);
    ASSERT_EQ(TextureCount, 1u);
    // Reusing slot 11 releases the image it still held, even though no frame has freed it.
    ASSERT_EQ(OpenTextBox(&owner, &plain), 11);
    EXPECT_EQ(TextureCount, 0u);

    withImage.duration = 5.0f;
    // Both boxes name the same path, so they share one texture with a reference count of 2;
    // freeing the owner's box drops one reference and the reset drops the last.
    OpenTextBox(&owner, &withImage);
    OpenTextBox(nullptr, &withImage);
    ASSERT_EQ(TextureCount, 1u);
    ASSERT_EQ(TextureTable[0].refCount, 2u) << "one image shared by both boxes";
    ResetObjectTextBoxes(&owner);
    EXPECT_EQ(TextureTable[0].refCount, 1u);
    ResetTextBoxes();
    EXPECT_EQ(TextureCount, 0u);
}

// A box follows its owner by handle: however the owner leaves the world, the next frame frees the
// box without reading the object (the sanitizers of the dev build catch a read of the freed one).
TEST_F(GlTextBoxes, ABoxGoesWithItsOwnerWhateverRemovesIt) {
    LoadTable({"Hello#there"});
    const float place[3] = {0.0f, 0.0f, -1600.0f};
    struct Case {
        const char* what;
        NztEventObject* (*make)();
        void (*remove)(NztEventObject*);
    };
    const Case cases[] = {
        {"scene object destroyed by a script",
         [] { return static_cast<NztEventObject*>(CreateScnObject(nullptr)); },
         [](NztEventObject* o) { DestroySceneObject(o); }},
        {"scene object taken out of the list",
         [] { return static_cast<NztEventObject*>(CreateScnObject(nullptr)); },
         [](NztEventObject* o) { RemoveScnObject(static_cast<NztScnObject*>(o)); }},
        {"character removed (as a remote player leaving)",
         [] { return static_cast<NztEventObject*>(CreateEntity(nullptr)); },
         [](NztEventObject* o) { RemoveEntity(static_cast<NztEntity*>(o)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearTextBoxes();
        NztEventObject* owner = c.make();
        ASSERT_NE(owner, nullptr);
        std::copy(std::begin(place), std::end(place), owner->Position);
        NztEventObject stays;
        std::copy(std::begin(place), std::end(place), stays.Position);
        TextBoxRequest r = Request(0, 5.0f);
        r.width = 256;
        r.height = 96;
        // The removed owner's box takes slot 11 and the box that stays takes slot 10; the first
        // frame draws both.
        ASSERT_EQ(OpenTextBox(owner, &r), 11);
        ASSERT_EQ(OpenTextBox(&stays, &r), 10);
        ASSERT_FALSE(Blank(DrawBoxes()));

        c.remove(owner);
        ASSERT_EQ(ScnObjectCount + EntityCount, 0u) << "the owner is gone";
        // This frame cannot resolve the handle in slot 11 and frees that box, while slot 10 has
        // now counted down twice: 5 - 2 * 0.02 = 4.96.
        DrawBoxes();
        EXPECT_EQ(TextBoxes[11].remainingTime, 0.0f) << "closed";
        EXPECT_EQ(TextBoxes[11].owner, 0u);
        EXPECT_EQ(TextBoxes[11].lineCount, 0u);
        EXPECT_EQ(ResolveEventObject(TextBoxes[10].owner), &stays) << "another owner's box stays";
        EXPECT_FLOAT_EQ(TextBoxes[10].remainingTime, 5.0f - 2 * 0.02f);

        // Until a frame frees it, the box of a gone owner already counts as free.
        ClearTextBoxes();
        NztEventObject* again = c.make();
        ASSERT_EQ(OpenTextBox(again, &r), 11);
        c.remove(again);
        // Slot 11 is handed out again before any frame has run, and opening it with no owner sets
        // its owner to 0.
        EXPECT_EQ(OpenTextBox(nullptr, &r), 11);
        EXPECT_EQ(TextBoxes[11].owner, 0u);
        ResetTextBoxes();
    }
}

TEST_F(GlTextBoxes, AnExpiredBoxFreesASlotForTheThirteenthRequest) {
    LoadTable({"x"});
    const TextBoxRequest longer = Request(0, 10.0f);
    // The eleven long boxes take slots 11 down to 1, leaving slot 0 for the short one.
    for (int i = 0; i < 11; ++i) ASSERT_GE(OpenTextBox(nullptr, &longer), 1);
    const TextBoxRequest shorter = Request(0, 0.03f);
    ASSERT_EQ(OpenTextBox(nullptr, &shorter), 0);
    // After one frame 0.03 - 0.02 = 0.01 is left, so all twelve boxes are live; after the second
    // frame the time has gone negative, and the spent slot 0 counts as free.
    DrawBoxes();
    EXPECT_EQ(OpenTextBox(nullptr, &longer), -1) << "all twelve still live";
    DrawBoxes();
    EXPECT_EQ(OpenTextBox(nullptr, &longer), 0);
}

}  // namespace
