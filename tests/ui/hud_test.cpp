// Game interfaces, inventories and game maps: records and saves, panels and their animations,
// clicks and keys through the window dispatchers, items and markers, and the script commands.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/binio.h"
#include "core/frameclock.h"
#include "core/input.h"
#include "core/scratch.h"
#include "datakit/counter.h"
#include "datakit/hud.h"
#include "model/mesh.h"
#include "objects/actiontable.h"
#include "objects/objlookup.h"
#include "objects/objtype.h"
#include "platform/wincodes.h"
#include "render/renderstate.h"
#include "ui/counter.h"
#include "ui/gamemap.h"
#include "ui/gameui.h"
#include "ui/hudactions.h"
#include "ui/inventory.h"
#include "ui/screenmsg.h"
#include "ui/textbox.h"
#include "ui/user_folder.h"
#include "ui/wnd.h"
#include "world/scnobject.h"

namespace {

// Reused as a logging slot. SetUp binds LogHandler to this action code, so a record built by
// Logging appends its event code and tag to Log as soon as it runs, instead of doing the action's
// own work.
constexpr int32_t LogAction = ActionFadeMusic;  // runs at once

// One run of a logging record: the event code the record answers to, and its Value1 as a tag that
// tells apart records added to different objects.
struct Fired {
    int32_t event;
    float tag;
};
// Shared by every test in the file. SetUp clears it, and tests clear it again before the part
// whose events they count.
std::vector<Fired> Log;
// Stores what the record holds, not what sent it, so two records with the same event code on
// different objects can be told apart only by their tags.
void LogHandler(EventRecord* r) { Log.push_back({r->Event, r->Value1}); }

// A record that logs event code `event` with `tag`.
EventRecord Logging(int32_t event, float tag) {
    // Starts from the blank record, so every field not set here keeps its blank value. The record
    // fires when its owner sends event code `event`, and LogAction makes it log rather than act.
    EventRecord r = BlankEventRecord();
    r.Event = event;
    r.Action = LogAction;
    r.Value1 = tag;
    r.CondIndex = -1;
    return r;
}

// Keeps Log's order, so a test can compare whole sequences of codes. Tags are whole numbers stored
// and read back unchanged, so the exact float comparison holds.
std::vector<int32_t> Events(float tag) {
    std::vector<int32_t> out;
    for (const Fired& f : Log)
        if (f.tag == tag) out.push_back(f.event);
    return out;
}

// Param is the zero-based index of the object in its list and Param2 is the action's sub-code.
// Tests set the target fields themselves where a command needs a second object.
EventRecord Command(int32_t action, int32_t index, int32_t sub) {
    EventRecord r = BlankEventRecord();
    r.Action = action;
    r.Param = index;
    r.Param2 = sub;
    r.CondIndex = -1;
    r.TargetKind = 0;
    return r;
}

// Values are in virtual units of the 1024 x 768 grid, which the Hud fixture makes one pixel each.
// A parent of -1 means no parent game interface.
GameUIRecord Panel(float x, float y, float w, float h, int32_t parent = -1) {
    GameUIRecord r;
    r.parentIndex = parent;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    return r;
}

// A counter of kind 0 in a 10 x 10 box, from minimum to maximum, inside game interface parent
// (-1: none).
CounterRecord SmallCounter(float maximum, int32_t parent = -1, float minimum = 0.0f) {
    // Only the size, the bounds and the parent are set. Every other field, the starting value
    // included, keeps the record's defaults.
    CounterRecord r;
    r.width = r.height = 10.0f;
    r.minimum = minimum;
    r.maximum = maximum;
    r.parentIndex = parent;
    return r;
}

// A 1024 x 768 screen, so that virtual units read back as pixels.
class Hud : public ::testing::Test {
protected:
    // The render state and frame time saved here are put back in TearDown. With the screen at 1024
    // x 768, the scale from virtual units is 1 across and down, so positions read back equal the
    // record's numbers. The log handler is registered after InstallHudEvents, so it is the handler
    // bound to LogAction.
    void SetUp() override {
        saved = RenderState;
        savedFrame = FrameTiming.frameTime;
        RenderState.screenWidthF = 1024.0f;
        RenderState.screenHeightF = 768.0f;
        Log.clear();
        ResetEventActions();
        InstallHudEvents();
        RegisterEventAction(LogAction, LogHandler);
    }
    // Inventories, maps, counters and game interfaces are destroyed before the remaining windows.
    // Action tables, the removal hook and the text table are reset, so no test sees another test's
    // state.
    void TearDown() override {
        DestroyAllInventories();
        DestroyAllGameMaps();
        DestroyAllCounters();
        DestroyAllGameUIs();
        DestroyAllWnds();
        // The meshes belong to this fixture's `meshes`, so each prop's pointer is cleared before
        // the scene objects are removed.
        for (NztScnObject* o : props) o->mesh = nullptr;
        RemoveAllScnObjects();
        ResetEventKindLists();
        ResetEventActions();
        RemoveItemFromInventoriesHook = nullptr;
        GtxTable = GtxTableState{};
        FrameTiming.frameTime = savedFrame;
        RenderState = saved;
        ClearDelayedActions();
        ResetDeferredActions();
        FreeDeferredActionTables();
    }
    // A registered scene object of a model name and set number at (x, 0, z).
    NztScnObject* Prop(const char* model, uint32_t number = 1, float x = 0.0f, float z = 0.0f) {
        meshes.push_back(std::make_unique<NztMesh>());
        NztMesh* m = meshes.back().get();
        std::snprintf(m->Name, sizeof m->Name, "%s", model);
        m->Number = number;
        NztScnObject* o = CreateScnObject(nullptr);
        o->mesh = m;
        o->id = static_cast<int32_t>(props.size()) + 100;
        const float p[3] = {x, 0.0f, z};
        o->SetPosition(p);
        props.push_back(o);
        return o;
    }
    // One drawn frame of a panel as far as its callback sees it.
    static void Drawn(NztGameUI* g) { GameUIWndCallback(WndMsgBeforeBody, g->mainWnd, 0.0f, 0.0f, 0.0f); }
    // Each entry is GtxEntryBytes long and zero-filled first, so snprintf cuts a text that is too
    // long and still ends it in a zero. An entry's position is the text index that records and
    // commands use: with {"Zero", "One"}, index 1 reads "One".
    void SetTexts(std::initializer_list<const char*> texts) {
        GtxTable.entries.assign(texts.size() * GtxEntryBytes, 0);
        size_t i = 0;
        for (const char* t : texts) std::snprintf(&GtxTable.entries[i++ * GtxEntryBytes], GtxEntryBytes, "%s", t);
        GtxTable.count = static_cast<uint32_t>(texts.size());
    }

    NztRenderState saved;
    float savedFrame = 0.0f;
    // The meshes the props point to. TearDown clears each prop's pointer before the objects are
    // removed.
    std::vector<std::unique_ptr<NztMesh>> meshes;
    // Props in creation order. Tests that destroy a prop themselves erase it here first, so
    // TearDown does not touch it.
    std::vector<NztScnObject*> props;
};

// ---- records and saves -------------------------------------------------------------------

TEST(HudRecords, GameUIRecordHasItsFieldsWhereTheFileKeepsThem) {
    // Parent index 7 lands in the record's first byte. The colour word 0xFF112233 is stored low
    // byte first: 0x33 at 48, 0x22 at 49, 0x11 at 50.
    GameUIRecord r = Panel(1, 2, 3, 4, 7);
    r.textColour = 0xFF112233u;
    r.textIndex = 5;
    std::snprintf(r.name, sizeof r.name, "Top");
    std::snprintf(r.imageName, sizeof r.imageName, "img");
    std::snprintf(r.passOverImageName, sizeof r.passOverImageName, "over");
    std::snprintf(r.pressedImageName, sizeof r.pressedImageName, "down");
    const std::vector<uint8_t> b = datakit::MakeGameUIRecord(r);
    ASSERT_EQ(b.size(), GameUIRecordBytes);
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(b[48], 0x33);  // blue, green, red
    EXPECT_EQ(b[50], 0x11);
    EXPECT_EQ(b[52], 5);
    // The name field runs from 56 to 120, 64 bytes. The three image names start at 120, 376 and
    // 632, 256 bytes apart.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[56])), "Top");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[120])), "img");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[376])), "over");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[632])), "down");
    // Reading the bytes back and building them again must give the same bytes, which checks every
    // field, not only the ones probed above.
    BinReader in(b.data(), b.size());
    GameUIRecord back;
    ASSERT_TRUE(ReadGameUIRecord(in, &back));
    EXPECT_EQ(datakit::MakeGameUIRecord(back), b);
}

TEST(HudRecords, InventoryAndMapRecordsRoundTrip) {
    InventoryRecord inv;
    inv.layout = 2;
    inv.capacity = 3;
    inv.pressGrowth = 9.0f;
    std::snprintf(inv.pressedImageName, sizeof inv.pressedImageName, "p");
    const std::vector<InventoryItemRef> items = {{7, 4}, {0, 0}, {9, 5}};
    std::vector<uint8_t> b = datakit::MakeInventoryRecord(inv, items);
    // The item list follows the record as a four-byte count and 8 bytes per entry, so three
    // entries add 4 + 24 = 28 bytes.
    ASSERT_EQ(b.size(), InventoryRecordBytes + 4 + 3 * 8);
    // The layout word sits at 832 and the capacity at 840. The pressed image name starts at 576.
    EXPECT_EQ(b[832], 2);
    EXPECT_EQ(b[840], 3);
    EXPECT_EQ(b[576], 'p');
    BinReader in(b.data(), b.size());
    InventoryRecord back;
    std::vector<InventoryItemRef> list;
    ASSERT_TRUE(ReadInventoryRecord(in, &back));
    ASSERT_TRUE(ReadInventoryItemList(in, &list));
    EXPECT_EQ(datakit::MakeInventoryRecord(back, list), b);

    GameMapRecord m;
    m.worldDepth = 123.0f;
    std::snprintf(m.imageName, sizeof m.imageName, "map");
    b = datakit::MakeGameMapRecord(m);
    ASSERT_EQ(b.size(), GameMapRecordBytes);
    // The map record's image name starts at byte 64.
    EXPECT_EQ(b[64], 'm');
    BinReader min(b.data(), b.size());
    GameMapRecord mback;
    ASSERT_TRUE(ReadGameMapRecord(min, &mback));
    EXPECT_EQ(mback.worldDepth, 123.0f);
}

TEST(HudRecords, MalformedRecordsAreRefusedAndTextsEndInZero) {
    std::vector<uint8_t> g = datakit::MakeGameUIRecord(Panel(0, 0, 1, 1));
    // The 64-byte name is given no terminating zero. The reader still accepts the record and ends
    // the name in its last byte, so 63 characters remain.
    std::memset(&g[56], 'A', 64);  // name without its zero
    {
        BinReader in(g.data(), g.size());
        GameUIRecord r;
        ASSERT_TRUE(ReadGameUIRecord(in, &r));
        EXPECT_EQ(std::strlen(r.name), 63u);
    }
    struct Cut {
        const char* what;
        std::vector<uint8_t> bytes;
        int which;  // 0 game UI, 1 inventory, 2 item list, 3 map
    };
    // A count word of 0x7FFFFFFF followed by a single 8-byte entry: the count claims far more
    // entries than the bytes hold.
    std::vector<uint8_t> list = {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0};
    // A count of 2 with one whole 8-byte entry and only four bytes of the second.
    std::vector<uint8_t> shortList = {2, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0};
    const Cut cuts[] = {
        {"game UI one byte short", std::vector<uint8_t>(g.begin(), g.end() - 1), 0},
        {"empty game UI", {}, 0},
        {"inventory cut", std::vector<uint8_t>(InventoryRecordBytes - 4, 0), 1},
        {"item count beyond the bytes", list, 2},
        {"item list one entry short", shortList, 2},
        {"map cut", std::vector<uint8_t>(GameMapRecordBytes - 1, 0), 3},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        BinReader in(c.bytes.data(), c.bytes.size());
        GameUIRecord gr;
        InventoryRecord ir;
        GameMapRecord mr;
        std::vector<InventoryItemRef> items;
        bool ok = c.which == 0 ? ReadGameUIRecord(in, &gr)
                : c.which == 1 ? ReadInventoryRecord(in, &ir)
                : c.which == 2 ? ReadInventoryItemList(in, &items)
                               : ReadGameMapRecord(in, &mr);
        // Each cut input is refused. A refused item list leaves the output empty rather than
        // holding the entries read before the cut.
        EXPECT_FALSE(ok);
        EXPECT_TRUE(items.empty());
    }
}

TEST(HudSaves, CaptionSavesAreReadOnlyWhenWhole) {
    struct Case {
        const char* what;
        datakit::NuiSpec spec;
        bool ok;
        const char* text;
    };
    // 255 characters is the longest caption that the 256-byte buffer holds with its zero. One more
    // is refused, not cut.
    const std::string longest(255, 'x');
    // Going by the cases, a spec holds the text, a length word override (-1 for the true length)
    // and a size to cut the bytes to (-1 for none).
    const Case cases[] = {
        {"plain", {"Hello", -1, -1}, true, "Hello"},
        {"empty", {"", -1, -1}, true, ""},
        {"255 bytes fill the caption", {longest, -1, -1}, true, longest.c_str()},
        {"256 bytes do not fit", {longest + "y", -1, -1}, false, nullptr},
        {"huge length word", {"abc", 0xFFFFFFFF, -1}, false, nullptr},
        {"length beyond the bytes", {"abc", 10, -1}, false, nullptr},
        {"no length word", {"", -1, 3}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> b = datakit::MakeNuiSave(c.spec);
        char text[256];
        // Filled with '#' so a refused save can be seen to have written nothing into the caption,
        // not even a zero.
        std::memset(text, '#', sizeof text);
        ASSERT_EQ(ParseGameUIText(b.data(), b.size(), text), c.ok);
        if (c.ok) {
            EXPECT_STREQ(text, c.text);
        } else {
            EXPECT_EQ(text[0], '#');
        }
    }
}

TEST(HudSaves, InventorySavesKeepWholeEntriesUpToTheLimit) {
    struct Case {
        const char* what;
        datakit::IvtSpec spec;
        uint32_t maxNames;
        bool ok;
        size_t names;
    };
    const std::vector<std::string> three = {"C", "B", "A"};
    // Each name entry is 256 bytes after an 8-byte header. A cut at 8 + 512 + 100 leaves two whole
    // entries and part of a third, so two names are kept. A count of a million still yields only
    // the three whole entries present. A 6-byte file has no whole header and is refused.
    const Case cases[] = {
        {"three", {1000, three, -1, -1}, 10, true, 3},
        {"limited", {1000, three, -1, -1}, 2, true, 2},
        {"foreign version", {999, three, -1, -1}, 10, false, 0},
        {"count beyond the entries", {1000, three, 1000000, -1}, 10, true, 3},
        {"last entry cut", {1000, three, -1, 8 + 256 * 2 + 100}, 10, true, 2},
        {"header cut", {1000, three, -1, 6}, 10, false, 0},
        {"empty", {1000, {}, -1, -1}, 10, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> b = datakit::MakeIvtSave(c.spec);
        std::vector<std::vector<char>> names;
        ASSERT_EQ(ParseInventorySave(b.data(), b.size(), &names, c.maxNames), c.ok);
        EXPECT_EQ(names.size(), c.names);
        if (c.names > 0) {
            EXPECT_STREQ(names[0].data(), "C");
        }
    }
}

// ---- game interfaces -----------------------------------------------------------------------

TEST_F(Hud, PanelsBuildFromTheirRecordAndLinkByZeroBasedParentIndex) {
    // The 0xFFFF8000 colour gives red 1.0 and green 0x80 / 255 = 0.502. The child's screen left is
    // 100 + 10 = 110. Four panels make 4 one past the last index, so index 4 links nowhere, and
    // index 3 names the panel itself, which also links nowhere.
    SetTexts({"Zero", "One"});
    GameUIRecord top = Panel(100, 50, 200, 100);
    top.textIndex = 1;
    top.textColour = 0xFFFF8000u;
    top.border = 1;
    NztGameUI* a = CreateGameUI(top);
    NztGameUI* child = CreateGameUI(Panel(10, 10, 20, 20, 0));   // index 0: the first panel
    NztGameUI* loose = CreateGameUI(Panel(0, 0, 20, 20, 4));     // index 4 == count: none
    NztGameUI* self = CreateGameUI(Panel(0, 0, 20, 20, 3));      // names itself
    LinkAllGameUIs();
    ASSERT_NE(a->mainWnd, nullptr);
    EXPECT_STREQ(a->mainWnd->text, "One");
    EXPECT_FLOAT_EQ(a->textColour[0], 1.0f);
    EXPECT_NEAR(a->textColour[1], 0.502f, 0.001f);
    EXPECT_EQ(a->mainWnd->border, 1u);
    EXPECT_EQ(child->mainWnd->parent, a->mainWnd);
    EXPECT_EQ(child->parentIndex, 0);
    EXPECT_FLOAT_EQ(child->mainWnd->screenLeft, 110.0f);
    EXPECT_EQ(loose->parentIndex, -1);
    EXPECT_EQ(loose->mainWnd->parent, nullptr);
    EXPECT_EQ(self->mainWnd->parent, nullptr);  // never its own parent
    EXPECT_EQ(GetGameUI(-1), nullptr);
    EXPECT_EQ(GetGameUI(4), nullptr);

    // The record filled back from the live panel must build the same bytes as the record it was
    // made from.
    GameUIRecord back;
    a->FillSceneRecord(&back);
    EXPECT_EQ(datakit::MakeGameUIRecord(back), datakit::MakeGameUIRecord(top));
}

TEST_F(Hud, MoveAnimationEndsExactlyWhateverTheFrameTimes) {
    NztGameUI* g = CreateGameUI(Panel(10, 20, 64, 64));
    GameUIAnimParams move;
    move.kind = GameUIAnimMove;
    move.duration = 2.0f;
    move.start[0] = 100.0f;
    g->StartAnim(move);
    FrameTiming.frameTime = 0.5f;
    // Start[0] is an offset of 100 across over 2 s. Each 0.5 s frame adds 100 * 0.5 / 2 = 25 to x,
    // so x goes 10 + 25 = 35, 60, 85, 110.
    for (float expected : {35.0f, 60.0f, 85.0f, 110.0f}) {
        Drawn(g);
        EXPECT_FLOAT_EQ(g->x, expected);
        EXPECT_FLOAT_EQ(g->mainWnd->left, expected);
    }
    // After four frames the elapsed time equals the duration; only the next frame, past it, ends
    // the animation.
    EXPECT_EQ(g->animCount, 1);  // 2.0 s is not past the duration yet
    Drawn(g);
    EXPECT_EQ(g->animCount, 0);
    EXPECT_FLOAT_EQ(g->x, 110.0f);
    EXPECT_FLOAT_EQ(g->baseX, 110.0f);

    // Uneven frames end on the same place.
    g->StartAnim(move);
    // These frames add up to 2.95 s, past the 2 s duration. The move still stops exactly 100
    // further on, at 210, and y stays 20.
    for (float dt : {0.7f, 0.05f, 0.9f, 1.3f}) {
        FrameTiming.frameTime = dt;
        Drawn(g);
    }
    EXPECT_EQ(g->animCount, 0);
    EXPECT_FLOAT_EQ(g->x, 210.0f);
    EXPECT_FLOAT_EQ(g->y, 20.0f);
}

TEST_F(Hud, RotateScaleFadeAndStop) {
    NztGameUI* g = CreateGameUI(Panel(100, 100, 100, 50));
    NztGameUI* child = CreateGameUI(Panel(10, 10, 20, 20, 0));
    NztCounter* counter = CreateCounter(SmallCounter(10.0f, 0));
    LinkAllGameUIs();
    ASSERT_EQ(counter->mainWnd->parent, g->mainWnd);
    FrameTiming.frameTime = 1.0f;

    // End[0] of 360 degrees over 2 s, stepped by 1 s frames. Half a turn reads 2048, so a whole
    // turn is 4096 units, and the child turns with the panel.
    GameUIAnimParams rot;
    rot.kind = GameUIAnimRotate;
    rot.duration = 2.0f;
    rot.end[0] = 360.0f;
    g->StartAnim(rot);
    Drawn(g);
    EXPECT_NEAR(g->mainWnd->angle1, 2048.0f, 0.5f);
    EXPECT_NEAR(child->mainWnd->angle1, 2048.0f, 0.5f);
    // The pivot is the panel's centre: 100 + 100 / 2 = 150.
    EXPECT_FLOAT_EQ(g->mainWnd->pivotX, 150.0f);
    Drawn(g);
    Drawn(g);
    // Three 1 s frames pass the 2 s duration. A rotation of 360 degrees is left as 0, not 4096.
    EXPECT_EQ(g->mainWnd->angle1, 0.0f);  // a whole turn ends unrotated

    // Scale from 1 to 2 over 1 s. After two frames, width 100 becomes 200 about the fixed centre
    // 150, the child's 20 becomes 40 and the counter's 10 becomes 20.
    GameUIAnimParams scale;
    scale.kind = GameUIAnimScale;
    scale.duration = 1.0f;
    scale.start[0] = scale.start[1] = 1.0f;
    scale.end[0] = scale.end[1] = 2.0f;
    g->StartAnim(scale);
    Drawn(g);
    Drawn(g);
    EXPECT_FLOAT_EQ(g->width, 200.0f);
    EXPECT_FLOAT_EQ(g->x + g->width / 2, 150.0f);  // the centre stays
    EXPECT_FLOAT_EQ(g->y + g->height / 2, 125.0f);
    EXPECT_FLOAT_EQ(child->width, 40.0f);
    EXPECT_FLOAT_EQ(counter->fullWidth, 20.0f);
    // A layout rebuilds the sizes and place from the record, dropping the scale.
    LayoutAllGameUIs();
    EXPECT_FLOAT_EQ(g->width, 100.0f);
    EXPECT_FLOAT_EQ(g->mainWnd->width, 100.0f);
    EXPECT_FLOAT_EQ(g->x, 100.0f);

    GameUIAnimParams fade;
    // With duration 0 the end alpha is set at once and no animation is kept. The alpha also
    // reaches the child and the counter under the panel.
    fade.kind = GameUIAnimFade;
    fade.duration = 0.0f;  // applied at once
    fade.start[0] = 1.0f;
    fade.end[0] = 0.25f;
    g->StartAnim(fade);
    EXPECT_EQ(g->animCount, 0);
    EXPECT_FLOAT_EQ(g->mainWnd->colour[3], 0.25f);
    EXPECT_FLOAT_EQ(child->mainWnd->colour[3], 0.25f);
    EXPECT_FLOAT_EQ(counter->mainWnd->colour[3], 0.25f);

    // An offset of 40 over 4 s: one 1 s frame gives 100 + 10 = 110. A kind-0 animation then stops
    // it there, and a further frame does not move it.
    GameUIAnimParams move;
    move.kind = GameUIAnimMove;
    move.duration = 4.0f;
    move.start[0] = 40.0f;
    g->StartAnim(move);
    Drawn(g);
    g->StartAnim(GameUIAnimParams{});  // kind 0 stops where it is
    EXPECT_EQ(g->animCount, 0);
    Drawn(g);
    EXPECT_FLOAT_EQ(g->x, 110.0f);
}

TEST_F(Hud, AnimationParamsComeFromTheRecordAndWindowlessPanelsDropThem) {
    // Sub-code 7 of the game-interface command starts an animation. GetUIAnimParams takes the kind
    // from integer value 5, the duration from float value 3, and the start pair from float values
    // 6 and 7.
    EventRecord r = Command(ActionSetGameUI, 0, 7);
    r.SetValueI(5, GameUIAnimMove);
    r.SetValueF(3, 1.0f);
    r.SetValueF(6, 8.0f);
    r.SetValueF(7, -4.0f);
    const GameUIAnimParams p = GetUIAnimParams(r);
    EXPECT_EQ(p.kind, GameUIAnimMove);
    EXPECT_EQ(p.duration, 1.0f);
    EXPECT_EQ(p.start[0], 8.0f);
    EXPECT_EQ(p.start[1], -4.0f);

    NztGameUI* g = CreateGameUI(Panel(0, 0, 10, 10));
    SetGameUIAction(&r);
    EXPECT_EQ(g->animCount, 1);
    // Sub-code 4 destroys the panel's window. Stepping a windowless panel then drops its pending
    // animation.
    r.Param2 = 4;  // the window goes
    SetGameUIAction(&r);
    EXPECT_EQ(g->mainWnd, nullptr);
    g->StepAnims();
    EXPECT_EQ(g->animCount, 0);
    ShowGameUI(g);  // nothing to show, nothing fired
    EXPECT_TRUE(Log.empty());
}

// Destroying the parent window must not destroy windows that hang under it: the child panel's
// window and the inventory slot stay live, the child is detached and hidden, and the inventory
// forgets its parent window.
TEST_F(Hud, DestroyingAPanelWindowLeavesItsChildrenHiddenAndDetached) {
    NztGameUI* g = CreateGameUI(Panel(0, 0, 100, 100));
    NztGameUI* child = CreateGameUI(Panel(1, 1, 10, 10, 0));
    InventoryRecord ir;
    ir.parentIndex = 0;
    NztInventory* inv = CreateInventory(ir);
    LinkAllGameUIs();
    inv->AddItem(Prop("Key"));
    ASSERT_EQ(inv->slotWnds[0]->parent, g->mainWnd);
    g->DestroyWnd();
    ASSERT_NE(child->mainWnd, nullptr);
    EXPECT_TRUE(IsLiveWnd(child->mainWnd));
    EXPECT_EQ(child->mainWnd->parent, nullptr);
    EXPECT_EQ(child->mainWnd->visible, 0u);
    EXPECT_TRUE(IsLiveWnd(inv->slotWnds[0]));
    EXPECT_EQ(inv->parentWnd, nullptr);
}

TEST_F(Hud, ClicksHoverAndKeysReachThePanelThroughTheDispatchers) {
    NztGameUI* g = CreateGameUI(Panel(100, 100, 200, 50));
    // Each code gets a record tagged 1 on the panel. Moving in, moving, leaving and one click
    // inside log 10, 11 and 9 in that order. The down and up at (500, 500) lie outside the
    // 100..300 by 100..150 panel and log nothing.
    for (int32_t e : {9, 10, 11, 66, 67, 26, 27}) {
        EventRecord r = Logging(e, 1.0f);
        g->AddEventRecord(&r);
    }
    DispatchMouseMoveToWnds(150, 120, 0);
    DispatchMouseMoveToWnds(160, 120, 0);
    DispatchMouseMoveToWnds(500, 500, 0);
    DispatchLButtonDownToWnds(150, 120, 0);
    DispatchLButtonUpToWnds(150, 120, 0);
    DispatchLButtonDownToWnds(500, 500, 0);  // outside: nothing
    DispatchLButtonUpToWnds(500, 500, 0);
    EXPECT_EQ(Events(1.0f), (std::vector<int32_t>{10, 11, 9}));
    Log.clear();

    // An editable caption takes as many typed characters as its maximum length says, at least
    // one and at most what the caption holds; then Enter and Escape.
    EventRecord edit = Command(ActionSetGameUI, 0, 8);
    EventRecord focus = Command(ActionSetGameUI, 0, 19);
    struct Limit {
        float maximum;
        size_t kept;
    };
    // Value1 of sub-code 8 is the caption's maximum length. As the cases show, 0 and 1 both keep
    // one character, 1000 keeps 255 (what the caption holds), and 4 keeps 4. The 300 typed
    // characters cycle a to e.
    for (const Limit& l : {Limit{0.0f, 1}, Limit{1.0f, 1}, Limit{1000.0f, 255}, Limit{4.0f, 4}}) {
        SCOPED_TRACE(l.maximum);
        g->mainWnd->SetText("");
        edit.Value1 = l.maximum;
        SetGameUIAction(&edit);
        EXPECT_EQ(g->mainWnd->readOnlyCaption, 0u);
        EXPECT_EQ(g->mainWnd->takesKeys, 1u);
        SetGameUIAction(&focus);
        ASSERT_EQ(FocusWnd, g->mainWnd);
        for (int i = 0; i < 300; ++i) SendCharToFocusWnd(FocusWnd, static_cast<uint32_t>('a' + i % 5));
        EXPECT_EQ(std::strlen(g->mainWnd->text), l.kept);
    }
    EXPECT_STREQ(g->mainWnd->text, "abcd");
    // Enter (13) logs 66. The panel is focused again (sub-code 19) before Escape (27), which logs
    // 67.
    SendCharToFocusWnd(FocusWnd, 13);
    SetGameUIAction(&focus);
    SendCharToFocusWnd(FocusWnd, 27);
    EXPECT_EQ(Events(1.0f), (std::vector<int32_t>{66, 67}));

    // Sub-code 9 makes the caption read-only, so the typed 'z' is dropped.
    EventRecord readOnly = Command(ActionSetGameUI, 0, 9);
    SetGameUIAction(&readOnly);
    SetGameUIAction(&focus);
    SendCharToFocusWnd(FocusWnd, 'z');
    EXPECT_STREQ(g->mainWnd->text, "abcd");
    Log.clear();
    HideGameUI(g);
    EXPECT_EQ(g->mainWnd->visible, 0u);
    ShowGameUI(g);
    // Hiding logs 27, then showing logs 26.
    EXPECT_EQ(Events(1.0f), (std::vector<int32_t>{27, 26}));
}

TEST_F(Hud, CaptionsMoveBetweenPanelsAndFollowTheTextTable) {
    SetTexts({"Alpha", "Beta"});
    GameUIRecord r = Panel(0, 0, 10, 10);
    r.textIndex = 0;
    NztGameUI* a = CreateGameUI(r);
    NztGameUI* b = CreateGameUI(Panel(0, 0, 10, 10));
    // Sub-code 11 gives panel 0's caption to the game interface with id 1. The receiver holds the
    // text itself, so its text index is -1.
    EventRecord give = Command(ActionSetGameUI, 0, 11);
    give.TargetKind = ObjectKindGameUI;
    give.TargetId = 1;
    SetGameUIAction(&give);
    EXPECT_STREQ(b->mainWnd->text, "Alpha");
    EXPECT_EQ(b->textIndex, -1);
    // Sub-code 10 takes a text index from integer value 5. Index 2 lies past the two-entry table
    // and empties the caption.
    EventRecord set = Command(ActionSetGameUI, 0, 10);
    set.SetValueI(5, 1);
    SetGameUIAction(&set);
    EXPECT_STREQ(a->mainWnd->text, "Beta");
    set.SetValueI(5, 2);  // outside the table
    SetGameUIAction(&set);
    EXPECT_STREQ(a->mainWnd->text, "");
    a->textIndex = 1;
    // A reload reads each panel's caption again from its text index: 1 gives "Beta", and -1 gives
    // an empty caption.
    RefreshGameUITexts();
    EXPECT_STREQ(a->mainWnd->text, "Beta");
    EXPECT_STREQ(b->mainWnd->text, "");  // index -1 empties on a reload
}

TEST_F(Hud, ScriptIndexesOutsideTheListsDoNothing) {
    CreateGameUI(Panel(5, 5, 10, 10));
    // With one panel, -1 and 1 both fall outside the list, so every command below must leave all
    // objects as they are.
    for (int32_t index : {-1, 1}) {
        EventRecord r = Command(ActionSetGameUI, index, 5);
        r.Value1 = 99.0f;
        SetGameUIAction(&r);
        EXPECT_FLOAT_EQ(GameUIList[0]->x, 5.0f);
        EventRecord inv = Command(ActionInventoryCommand, index, 2);
        InventoryCommandAction(&inv);
        EventRecord map = Command(ActionGameMapCommand, index, 7);
        GameMapCommandAction(&map);
        EventRecord counter = Command(ActionSetObjectValue, index, 0);
        SetObjectValueAction(&counter);
    }
    // Sub-code 5 places the panel at Value1, Value2: x 99 and y 7, with its window's top moved to
    // match.
    EventRecord r = Command(ActionSetGameUI, 0, 5);
    r.Value1 = 99.0f;
    r.Value2 = 7.0f;
    SetGameUIAction(&r);
    EXPECT_FLOAT_EQ(GameUIList[0]->x, 99.0f);
    EXPECT_FLOAT_EQ(GameUIList[0]->baseY, 7.0f);
    EXPECT_FLOAT_EQ(GameUIList[0]->mainWnd->top, 7.0f);
    EXPECT_EQ(GetEventActionHandler(ActionSetGameUI), SetGameUIAction);
    EXPECT_EQ(GetEventObjectName(GameUIList[0]), std::string(GameUIList[0]->name));
}

TEST_F(Hud, ScreenMessagesShowTheirPanelByItsZeroBasedIndex) {
    NztGameUI* first = CreateGameUI(Panel(0, 0, 10, 10));
    NztGameUI* second = CreateGameUI(Panel(0, 0, 10, 10));
    EventRecord shown = Logging(26, 7.0f);
    first->AddEventRecord(&shown);
    shown.Value1 = 8.0f;
    second->AddEventRecord(&shown);
    HideGameUI(first);
    HideGameUI(second);
    // The third argument is the zero-based index of the panel to show: 0 is the first panel, and 2
    // is one past the last, so it shows none.
    const float colour[4] = {1, 1, 1, 1};
    ShowScreenMessage("hi", colour, 0, 1.0f, 0, 0, 0, 1, 0);
    EXPECT_EQ(first->mainWnd->visible, 1u);
    EXPECT_EQ(second->mainWnd->visible, 0u);
    ShowScreenMessage("there", colour, 2, 1.0f, 0, 0, 0, 1, 0);  // one past the last: no panel
    // Only the first panel's "shown" record, tag 7, fired, and only once.
    EXPECT_EQ(Events(7.0f).size(), 1u);
    EXPECT_TRUE(Events(8.0f).empty());
    ResetScreenMessages();
}

TEST_F(Hud, AResizeLaysEveryHudObjectOutAgain) {
    // A 4:3 screen twice the grid, and wide ones, where a length scaled by the wrong side shows.
    for (auto [width, height] : {std::pair{2048.0f, 1536.0f}, std::pair{1920.0f, 1080.0f}, std::pair{2560.0f, 1080.0f}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        RenderState.screenWidthF = 1024.0f;
        RenderState.screenHeightF = 768.0f;
        NztGameUI* g = CreateGameUI(Panel(100, 50, 200, 40));
        NztGameUI* child = CreateGameUI(Panel(10, 5, 20, 20, 0));
        LinkAllGameUIs();
        InventoryRecord ir;
        ir.x = 10.0f;
        ir.y = 700.0f;
        ir.layout = 2;  // top to bottom: the spacing goes by the height
        NztInventory* inv = CreateInventory(ir);
        inv->AddItem(Prop("A"));
        inv->AddItem(Prop("B"));
        GameMapRecord mr;
        mr.x = 800.0f;
        mr.y = 0.0f;
        mr.width = mr.height = 200.0f;
        NztGameMap* m = CreateGameMap(mr);
        m->AddMarker(nullptr, 0, 0, 0, 10, 10, 0.5f, 0.5f, 1, "", "centre");
        RenderState.screenWidthF = width;
        RenderState.screenHeightF = height;
        // x and y are the pixels per virtual unit across and down; every expected place below is a
        // record value times one of them.
        const float x = width / 1024.0f, y = height / 768.0f;
        LayoutGameScreens();
        EXPECT_FLOAT_EQ(g->mainWnd->screenLeft, 100.0f * x);
        EXPECT_FLOAT_EQ(g->mainWnd->screenTop, 50.0f * y);
        EXPECT_FLOAT_EQ(g->mainWnd->width, 200.0f * x);
        EXPECT_FLOAT_EQ(g->mainWnd->height, 40.0f * y);
        EXPECT_FLOAT_EQ(child->mainWnd->screenLeft, 110.0f * x);
        EXPECT_FLOAT_EQ(child->mainWnd->screenTop, 55.0f * y);
        EXPECT_FLOAT_EQ(inv->slotWnds[0]->screenLeft, 10.0f * x);
        // Slot 1, the newest, is the selected one; slot 0 is drawn shrunk by 5 units scaled
        // across.
        EXPECT_FLOAT_EQ(inv->slotWnds[0]->inflate, -5.0f * x);  // not the selected one
        EXPECT_FLOAT_EQ(inv->slotWnds[1]->inflate, 0.0f);
        EXPECT_FLOAT_EQ(inv->slotWnds[0]->screenTop, 700.0f * y);
        // Slots take the default size 64 and spacing 4, so the second slot down starts 68 units
        // below the first.
        EXPECT_FLOAT_EQ(inv->slotWnds[1]->screenTop, (700.0f + 64.0f + 4.0f) * y);
        EXPECT_FLOAT_EQ(inv->slotWnds[0]->width, 64.0f * x);
        EXPECT_FLOAT_EQ(inv->slotWnds[0]->height, 64.0f * y);
        EXPECT_FLOAT_EQ(m->mapWnd->screenLeft, 800.0f * x);
        EXPECT_FLOAT_EQ(m->mapWnd->height, 200.0f * y);
        EXPECT_FLOAT_EQ(m->markers[0].window->width, 10.0f * x);
        EXPECT_FLOAT_EQ(m->markers[0].window->height, 10.0f * y);
        // The marker stands on the world origin, the map's centre at 100. Half its width of 10
        // puts its left at 95, plus the map's 800, scaled across.
        EXPECT_FLOAT_EQ(m->markers[0].window->screenLeft, (800.0f + 95.0f) * x);
        DestroyAllInventories();
        DestroyAllGameMaps();
        DestroyAllGameUIs();
        DestroyAllWnds();
    }
}

// Tests whose saves are written under folder + "USER".
class HudFiles : public WithUserFolder<Hud> {};

TEST_F(HudFiles, CaptionSaveAndLoad) {
    SetTexts({"Stored"});
    GameUIRecord r = Panel(0, 0, 10, 10);
    r.textIndex = 0;
    NztGameUI* g = CreateGameUI(r);
    // The save is a four-byte length and the six bytes of "Stored" with no zero: 10 bytes.
    g->SaveText("name");
    EXPECT_EQ(std::filesystem::file_size(folder + "USER/name.nui"), 4u + 6u);
    g->SetGtxText(-1);
    g->LoadText("name");
    EXPECT_STREQ(g->mainWnd->text, "Stored");
    EXPECT_EQ(g->textIndex, -1);

    struct Case {
        const char* what;
        datakit::NuiSpec spec;
    };
    // Each of these saves leaves the caption and its text index as they were. An empty save is
    // refused by the load, though the parser accepts it.
    const Case refused[] = {
        {"empty save keeps the caption", {"", -1, -1}},
        {"too long", {std::string(300, 'L'), -1, -1}},
        {"short file", {"abc", 50, -1}},
    };
    g->textIndex = 0;
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(datakit::WriteNuiSave(folder + "USER/bad.nui", c.spec));
        g->LoadText("bad");
        EXPECT_STREQ(g->mainWnd->text, "Stored");
        EXPECT_EQ(g->textIndex, 0);
    }
    // Names that are empty, climb out with "..", or hold a slash are neither written nor read.
    // Only name.nui and bad.nui stay in the folder.
    for (const char* name : {"../x", "a/b", "", ".."}) {
        g->SaveText(name);
        g->LoadText(name);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder + "USER"), {}), 2);
    // Stored bytes that begin with a zero are a caption too: an empty one.
    ASSERT_TRUE(datakit::WriteNuiSave(folder + "USER/zero.nui", {std::string("\0ab", 3), -1, -1}));
    g->LoadText("zero");
    EXPECT_STREQ(g->mainWnd->text, "");
    EXPECT_EQ(g->textIndex, -1);
    // With no window, SaveText has no caption and writes no file.
    g->DestroyWnd();
    g->SaveText("gone");  // no caption, nothing written
    EXPECT_FALSE(std::filesystem::exists(folder + "USER/gone.nui"));
}

// Loading a counter's value by script: a save that cannot be used sets the value from the record.
TEST_F(HudFiles, CounterLoadTakesTheRecordsValueWhenTheSaveCannotBeUsed) {
    NztCounter* c = CreateCounter(SmallCounter(100.0f));
    // A counter save spec holds the version word, the value, and a size to cut the file to (-1 for
    // none).
    ASSERT_TRUE(datakit::WriteCounterSave(folder + "USER/good.cnt", {1000, 9.0f, -1}));
    ASSERT_TRUE(datakit::WriteCounterSave(folder + "USER/foreign.cnt", {999, 7.0f, -1}));
    ASSERT_TRUE(datakit::WriteCounterSave(folder + "USER/short.cnt", {1000, 7.0f, 6}));
    struct Case {
        const char* save;
        float a;
        float expected;
    };
    const Case cases[] = {
        {"good", 42.0f, 9.0f},      // read from the save
        {"missing", 42.0f, 42.0f},  // no such save
        {"foreign", 33.0f, 33.0f},  // first word not the save version
        {"short", 21.0f, 21.0f},    // ends inside the value
        {"../good", 12.0f, 12.0f},  // not a plain name: never read
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.save);
        // The value is set to 50 first, so that both the save's 9 and the record's fallback show
        // as a change.
        c->SetValue(50.0f);
        // Sub-code 17 loads the value from the save named in Text2, and takes Value1 when that
        // save cannot be used.
        EventRecord load = Command(ActionSetObjectValue, 0, 17);
        load.Value1 = k.a;
        std::snprintf(load.Text2, sizeof load.Text2, "%s", k.save);
        SetObjectValueAction(&load);
        EXPECT_EQ(c->value, k.expected);
    }
}

// ---- inventories ---------------------------------------------------------------------------

TEST_F(Hud, SlotsAreLaidOutInTheirDirection) {
    InventoryRecord r;
    r.x = 900.0f;
    r.y = 300.0f;
    r.slotWidth = 64.0f;
    r.slotHeight = 32.0f;
    r.spacing = 4.0f;
    struct Case {
        uint32_t layout;
        float x, y;
    };
    // Slot 2 lies two steps of 64 + 4 = 68 across, or 32 + 4 = 36 down, from (900, 300).
    // Rightwards gives 1036, leftwards 764, downwards 372 and upwards 228.
    for (const Case& c : {Case{0, 1036, 300}, Case{1, 764, 300}, Case{2, 900, 372}, Case{3, 900, 228}}) {
        r.layout = c.layout;
        NztInventory* inv = CreateInventory(r);
        float px, py;
        inv->SlotPosition(2, &px, &py);
        EXPECT_FLOAT_EQ(px, c.x) << c.layout;
        EXPECT_FLOAT_EQ(py, c.y) << c.layout;
    }
    // The second of the four inventories lays out leftwards, so its third slot sits at 900 - 136 =
    // 764.
    NztInventory* inv = InventoryList[1];
    for (const char* m : {"A", "B", "C"}) inv->AddItem(Prop(m));
    inv->Layout();
    EXPECT_FLOAT_EQ(inv->slotWnds[2]->screenLeft, 764.0f);
    EXPECT_FLOAT_EQ(inv->slotWnds[0]->inflate, -5.0f);
    EXPECT_FLOAT_EQ(inv->slotWnds[2]->inflate, 0.0f);  // the newest is selected
    // The inventory created last is the current one.
    EXPECT_EQ(CurrentInventory, InventoryList[3]);
}

TEST_F(Hud, AddingRemovingAndSelectingFireTheirEvents) {
    InventoryRecord r;
    r.capacity = 2;
    NztInventory* inv = CreateInventory(r);
    for (int32_t e = 0; e <= 8; ++e) {
        EventRecord rec = Logging(e, 2.0f);
        inv->AddEventRecord(&rec);
    }
    NztScnObject* a = Prop("A");
    NztScnObject* b = Prop("B");
    inv->AddItem(a);
    inv->AddItem(a);  // already held
    inv->AddItem(b);
    // Three adds log only 0, 0 and 7, and the capacity of 2 is reached. Adding an item already
    // held adds no slot.
    EXPECT_EQ(Events(2.0f), (std::vector<int32_t>{0, 0, 7}));
    EXPECT_EQ(inv->itemCount, 2);
    EXPECT_EQ(inv->selected, 1);
    EXPECT_EQ(FocusWnd, inv->slotWnds[1]);
    // Out-of-range slots are clamped: -3 selects slot 0 and 99 selects the last slot, 1. Only the
    // selected slot may spin.
    inv->SelectSlot(-3);
    EXPECT_EQ(inv->selected, 0);
    inv->SelectSlot(99);
    EXPECT_EQ(inv->selected, 1);
    EXPECT_EQ(inv->slotWnds[1]->spinAllowed, 1u);
    EXPECT_EQ(inv->slotWnds[0]->spinAllowed, 0u);
    Log.clear();
    EXPECT_EQ(inv->SelectPrevious(), 0);
    EXPECT_EQ(inv->SelectNext(), 1);
    // Index 2 is past the two items, so nothing is removed and 0 is returned. The two real
    // removals each log 1.
    EXPECT_EQ(inv->RemoveItem(2), 0);
    EXPECT_EQ(inv->RemoveItem(1), 1);
    EXPECT_EQ(inv->RemoveItem(0), 1);
    // Selecting previous logs 4 and next logs 3, then come the two removals' 1s, and 8 comes last.
    EXPECT_EQ(Events(2.0f), (std::vector<int32_t>{4, 3, 1, 1, 8}));
    EXPECT_EQ(inv->selected, 0);
    EXPECT_TRUE(inv->slotWnds.empty());
}

// Stands in for the platform's key table. A key counts as down when its byte has the 0x80 bit set.
uint8_t gKeyboard[256] = {};
void ReadFakeKeyboard(uint8_t table[256]) { std::memcpy(table, gKeyboard, sizeof gKeyboard); }

// The keypad keys through the keyboard read of each frame: each acts once on its press, however
// many frames it is held.
TEST_F(Hud, KeypadActsOnTheCurrentInventoryOnceAPress) {
    NztInventory* inv = CreateInventory(InventoryRecord{});
    std::vector<NztScnObject*> items;
    for (const char* m : {"A", "B", "C"}) {
        items.push_back(Prop(m));
        // Event 35 on an item fires when it is used. The three items are tagged 4, 5 and 6 so the
        // used one can be named.
        EventRecord used = Logging(35, 3.0f + static_cast<float>(items.size()));  // 4, 5, 6
        items.back()->AddEventRecord(&used);
        inv->AddItem(items.back());
    }
    for (int32_t e : {2, 3, 4}) {
        EventRecord r = Logging(e, 1.0f);
        inv->AddEventRecord(&r);
    }
    ASSERT_EQ(inv->selected, 2);
    std::memset(gKeyboard, 0, sizeof gKeyboard);
    // Every action is enabled, so the keypad is not blocked by a disabled action entry.
    std::memset(ActionEnabled, 1, sizeof ActionEnabled);
    InputServices.getKeyboardState = ReadFakeKeyboard;
    ClearKeyStates();
    // Holds the key down for `frames` polls and lets it go on one more. The selection must change
    // once per press, however long the key is held.
    auto hold = [](uint32_t key, int frames) {
        for (int i = 0; i <= frames; ++i) {
            gKeyboard[key] = i < frames ? 0x80 : 0;  // let go in the last frame
            PollKeyboard();
            HandleInventoryKeys();
        }
    };
    struct Step {
        uint32_t key;
        int frames;
        int32_t selected;
        std::vector<int32_t> inventoryEvents;
        float itemUsed;  // tag of the item whose use fired, 0 for none
    };
    // The selection starts on the newest slot, 2. Keypad 4 moves back, 6 moves forward, and 5 uses
    // the selected item; after the earlier steps that is slot 1, item B, tag 5.
    const Step steps[] = {
        {VK_NUMPAD4, 6, 1, {4}, 0.0f},  // previous
        {VK_NUMPAD4, 1, 0, {4}, 0.0f},  // a one-frame tap counts
        {VK_NUMPAD6, 6, 1, {3}, 0.0f},  // next
        {VK_NUMPAD5, 6, 1, {2}, 5.0f},  // use: item B
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.key) + " for " + std::to_string(s.frames) + " frames");
        Log.clear();
        hold(s.key, s.frames);
        EXPECT_EQ(inv->selected, s.selected);
        EXPECT_EQ(Events(1.0f), s.inventoryEvents);
        for (float tag : {4.0f, 5.0f, 6.0f}) EXPECT_EQ(Events(tag).size(), tag == s.itemUsed ? 1u : 0u) << tag;
    }
    ResetInputHooks();
    ClearKeyStates();
}

TEST_F(Hud, ClickingASlotSelectsAndUsesItsItem) {
    InventoryRecord r;
    r.x = 100.0f;
    r.y = 100.0f;
    NztInventory* inv = CreateInventory(r);
    NztScnObject* a = Prop("A");
    inv->AddItem(a);
    inv->AddItem(Prop("B"));
    EventRecord used = Logging(35, 5.0f);
    a->AddEventRecord(&used);
    ASSERT_EQ(inv->selected, 1);
    // Slot 0 lies at 100..164; the unselected slot is drawn smaller but clicks the same.
    DispatchLButtonDownToWnds(130, 130, 0);
    DispatchLButtonUpToWnds(130, 130, 0);
    EXPECT_EQ(Events(5.0f).size(), 1u);
    EXPECT_EQ(inv->selected, 0);
}

TEST_F(Hud, OnlyItemsWithPointerRecordsCanBeDragged) {
    InventoryRecord r;
    r.x = 100.0f;
    r.y = 100.0f;
    r.pressGrowth = 10.0f;
    NztInventory* inv = CreateInventory(r);
    NztScnObject* plain = Prop("Plain");
    NztScnObject* drag = Prop("Drag");
    NztScnObject* target = Prop("Target");
    // A record for event 36 whose condition names the target object makes the item one that can be
    // dragged onto that object.
    EventRecord pointer = Logging(36, 6.0f);
    pointer.CondKind = ObjectKindScn;
    pointer.CondIndex = target->id;
    drag->AddEventRecord(&pointer);
    inv->AddItem(plain);
    inv->AddItem(drag);
    // The plain item's slot gets no callback and cannot be moved; only the slot holding an event
    // 36 record gets InventorySlotCallback.
    EXPECT_EQ(inv->slotWnds[0]->eventCallback, nullptr);
    EXPECT_EQ(inv->slotWnds[0]->movable, 0u);
    EXPECT_EQ(inv->slotWnds[1]->eventCallback, InventorySlotCallback);
    EXPECT_EQ(inv->slotWnds[1]->movable, 1u);

    int hits = 0;
    // Answers a hit for any object, so the release lands on the record's condition object, the
    // target.
    EventPointerHitTest = [](NztEventObject*) -> int32_t { return 1; };
    CNztWnd* w = inv->slotWnds[1];
    // Slot 1 lies at 168..232, since 100 + 64 + 4 = 168. The press shows the frame window and
    // grows the slot by 10 to 74.
    DispatchLButtonDownToWnds(200, 130, 0);
    EXPECT_EQ(inv->frameWnd->visible, 1u);
    EXPECT_FLOAT_EQ(w->width, 74.0f);  // grown by the press
    DispatchMouseMoveToWnds(260, 150, 0);
    EXPECT_GT(w->screenLeft, 200.0f);  // dragged
    hits = static_cast<int>(ResolveEventObject(drag->pointedObject) == target);
    EXPECT_EQ(hits, 1);
    DispatchLButtonUpToWnds(260, 150, 0);
    EXPECT_EQ(inv->frameWnd->visible, 0u);
    EventPointerHitTest = nullptr;
}

// A pressed slot grows by its press growth scaled by the screen's width, across and down alike,
// and moves back by half of it in pixels.
TEST_F(Hud, APressedSlotGrowsByTheWidthScaleOnAnyScreen) {
    for (auto [width, height] : {std::pair{1024.0f, 768.0f}, std::pair{1920.0f, 1080.0f}}) {
        SCOPED_TRACE(width);
        RenderState.screenWidthF = width;
        RenderState.screenHeightF = height;
        const float x = width / 1024.0f, y = height / 768.0f;
        InventoryRecord r;
        r.x = 100.0f;
        r.y = 100.0f;
        r.pressGrowth = 10.0f;
        NztInventory* inv = CreateInventory(r);
        NztScnObject* drag = Prop("Drag");
        EventRecord pointer = Logging(36, 6.0f);
        drag->AddEventRecord(&pointer);
        inv->AddItem(drag);
        CNztWnd* w = inv->slotWnds[0];
        ASSERT_EQ(w->eventCallback, InventorySlotCallback);
        const auto cx = static_cast<int32_t>(w->screenLeft + w->width / 2);
        const auto cy = static_cast<int32_t>(w->screenTop + w->height / 2);
        DispatchLButtonDownToWnds(cx, cy, 0);
        // On 1920 x 1080, x is 1.875 and y is 1.40625. The growth 10 is scaled across in both
        // directions, so the height is 64y + 10x, while the shift of 5 stays in pixels.
        EXPECT_FLOAT_EQ(w->width, 74.0f * x);
        EXPECT_FLOAT_EQ(w->height, 64.0f * y + 10.0f * x);
        EXPECT_FLOAT_EQ(w->left, 100.0f * x - 5.0f);
        EXPECT_FLOAT_EQ(w->top, 100.0f * y - 5.0f);
        DispatchLButtonUpToWnds(cx, cy, 0);
        DestroyAllInventories();
        DestroyAllWnds();
    }
}

// The grown slot frames its model again for its new size, by the sphere about the model's box
// (not the smaller core sphere inside it), as framing it afresh would.
TEST_F(Hud, APressedSlotFramesItsModelAgainForItsGrownSize) {
    InventoryRecord r;
    r.x = 100.0f;
    r.y = 100.0f;
    r.pressGrowth = 40.0f;
    NztInventory* inv = CreateInventory(r);
    NztScnObject* drag = Prop("Drag");
    // Half sizes 3, 4 and 12 give a box radius of sqrt(9 + 16 + 144) = 13, well past the core
    // radius of 3.
    drag->mesh->HalfSize = Vec3{3.0f, 4.0f, 12.0f};  // a box of radius 13
    drag->mesh->CoreRadius = 3.0f;
    EventRecord pointer = Logging(36, 6.0f);
    drag->AddEventRecord(&pointer);
    inv->AddItem(drag);
    auto* w = static_cast<CNztWnd_3D*>(inv->slotWnds[0]);
    ASSERT_EQ(w->eventCallback, InventorySlotCallback);
    ASSERT_EQ(w->shownObject, drag);
    ASSERT_GT(w->lookAt[2] - w->objectCentre[2], 0.0f);
    const float width = w->width;
    const auto cx = static_cast<int32_t>(w->screenLeft + w->width / 2);
    const auto cy = static_cast<int32_t>(w->screenTop + w->height / 2);
    DispatchLButtonDownToWnds(cx, cy, 0);
    ASSERT_GT(w->width, width);
    // The camera distance after the press must equal what a fresh FrameObject gives at the grown
    // size.
    const float reframed = w->lookAt[2] - w->objectCentre[2];
    w->FrameObject(nullptr);
    const float framed = w->lookAt[2] - w->objectCentre[2];
    EXPECT_FLOAT_EQ(reframed, framed);
    DispatchLButtonUpToWnds(cx, cy, 0);
}

// An item taken by script into an inventory that hangs under a game interface: its slot shows
// only when both the inventory and the interface are shown; a hidden interface shown again shows
// it.
TEST_F(Hud, ASlotAddedUnderAHiddenGameInterfaceShowsWithIt) {
    struct Case {
        const char* name;
        bool underPanel, panelHidden, inventoryHidden;
        uint32_t visible;
    };
    const Case cases[] = {{"both shown", true, false, false, 1},
                          {"panel hidden", true, true, false, 0},
                          {"inventory hidden", true, false, true, 0},
                          {"no panel, one hidden", false, true, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool underPanel = c.underPanel;
        NztGameUI* g = CreateGameUI(Panel(0, 0, 400, 100));
        InventoryRecord ir;
        ir.parentIndex = underPanel ? 0 : -1;
        NztInventory* inv = CreateInventory(ir);
        // Sub-code 1 hides panel 0 and 0 shows it; inventory commands 3 and 2 hide and show the
        // inventory. The take (command 0) comes after both.
        EventRecord panel = Command(ActionSetGameUI, 0, c.panelHidden ? 1 : 0);
        SetGameUIAction(&panel);
        EventRecord shown = Command(ActionInventoryCommand, 0, c.inventoryHidden ? 3 : 2);
        InventoryCommandAction(&shown);
        EventRecord take = Command(ActionInventoryCommand, 0, 0);
        take.TargetKind = ObjectKindScn;
        take.TargetId = Prop("Key")->id;
        InventoryCommandAction(&take);
        ASSERT_EQ(inv->itemCount, 1);
        EXPECT_EQ(inv->slotWnds[0]->parent, underPanel ? static_cast<CNztWnd*>(g->mainWnd) : nullptr);
        EXPECT_EQ(inv->slotWnds[0]->visible, c.visible);
        // A panel shown again shows the slot added while it was hidden.
        if (underPanel && c.panelHidden) {
            panel.Param2 = 0;
            SetGameUIAction(&panel);
            EXPECT_EQ(inv->slotWnds[0]->visible, 1u);
        }
        DestroyAllInventories();
        DestroyAllGameUIs();
    }
}

// Showing an inventory (command 2) or a counter (sub-code 11) whose game interface is hidden leaves
// its windows hidden with the interface; they show when the interface is shown.
TEST_F(Hud, ShowingAnInventoryCounterOrInterfaceUnderAHiddenGameInterfaceWaitsForIt) {
    enum class Shown { Inventory, Counter, Interface };
    for (const Shown kind : {Shown::Inventory, Shown::Counter, Shown::Interface}) {
        SCOPED_TRACE(kind == Shown::Inventory ? "inventory" : kind == Shown::Counter ? "counter" : "interface");
        NztGameUI* g = CreateGameUI(Panel(0, 0, 400, 100));
        NztGameUI* inner = CreateGameUI(Panel(10, 10, 50, 50, 0));
        InventoryRecord ir;
        ir.parentIndex = 0;
        NztInventory* inv = CreateInventory(ir);
        NztCounter* counter = CreateCounter(SmallCounter(10.0f, 0));
        LinkAllGameUIs();
        EventRecord take = Command(ActionInventoryCommand, 0, 0);
        take.TargetKind = ObjectKindScn;
        take.TargetId = Prop("Key")->id;
        InventoryCommandAction(&take);
        ASSERT_EQ(inv->itemCount, 1);
        // The window whose show is tested: the inventory's slot, the counter's window, or the
        // inner panel's window, all under panel 0.
        CNztWnd* shownWnd = kind == Shown::Inventory ? static_cast<CNztWnd*>(inv->slotWnds[0])
                            : kind == Shown::Counter ? counter->mainWnd
                                                     : inner->mainWnd;
        ASSERT_EQ(shownWnd->parent, g->mainWnd);

        EventRecord panel = Command(ActionSetGameUI, 0, 1);
        SetGameUIAction(&panel);
        ASSERT_EQ(shownWnd->visible, 0u);
        // Each kind is shown by its own command: inventory 2, counter sub-code 11, or
        // game-interface sub-code 0 on panel 1.
        EventRecord show = kind == Shown::Inventory ? Command(ActionInventoryCommand, 0, 2)
                           : kind == Shown::Counter ? Command(ActionSetObjectValue, 0, 11)
                                                    : Command(ActionSetGameUI, 1, 0);
        if (kind == Shown::Inventory)
            InventoryCommandAction(&show);
        else if (kind == Shown::Counter)
            SetObjectValueAction(&show);
        else
            SetGameUIAction(&show);
        EXPECT_EQ(shownWnd->visible, 0u) << "shown alone, without its interface";
        panel.Param2 = 0;
        SetGameUIAction(&panel);
        EXPECT_EQ(shownWnd->visible, 1u);
        DestroyAllInventories();
        DestroyAllCounters();
        DestroyAllGameUIs();
    }
}

TEST_F(Hud, RemovedItemsStayReachableAndDestroyedItemsLeaveTheirSlot) {
    NztInventory* inv = CreateInventory(InventoryRecord{});
    NztScnObject* a = Prop("Lamp", 2);
    NztScnObject* b = Prop("Rope");
    ASSERT_EQ(a->registered, 1);
    EventRecord take = Command(ActionInventoryCommand, 0, 0);
    take.TargetKind = ObjectKindScn;
    take.TargetId = a->id;
    InventoryCommandAction(&take);
    ASSERT_EQ(inv->itemCount, 1);
    // Taking an item by script puts it out of the world: no longer registered.
    EXPECT_EQ(a->registered, 0);  // out of the world
    // The twin differs only in the letter case of its model name; giving it by its id still takes
    // a out of the slot.
    NztScnObject* twin = Prop("lamp", 2);  // same model: found by FindItem
    EventRecord give = Command(ActionInventoryCommand, 0, 1);
    give.TargetKind = ObjectKindScn;
    give.TargetId = twin->id;
    InventoryCommandAction(&give);
    EXPECT_EQ(inv->itemCount, 0);
    // The given-back object stays in the scene list at its old index and is still found by kind
    // and id.
    EXPECT_EQ(IndexOfScnObject(a), 0);  // kept in its list, not freed
    EXPECT_EQ(FindSceneObject(ObjectKindScn, a->id), a);
    InventoryCommandAction(&take);
    ASSERT_EQ(inv->itemCount, 1);
    // Activating a held object puts it back in the world and takes it out of its slot.
    ActivateObject(a);  // back in the world: out of the slot
    EXPECT_EQ(a->registered, 1);
    EXPECT_EQ(inv->itemCount, 0);

    inv->AddItem(b);
    // The handle is taken before removal, so the test can check it no longer resolves.
    // DropLostInventoryItems then clears the slot it held.
    const uint32_t handle = b->Handle();
    b->mesh = nullptr;
    props.erase(std::find(props.begin(), props.end(), b));
    RemoveScnObject(b);
    ASSERT_EQ(ResolveEventObject(handle), nullptr);
    DropLostInventoryItems();
    EXPECT_EQ(inv->itemCount, 0);
    EXPECT_TRUE(inv->slotWnds.empty());
}

TEST_F(Hud, IconsReplaceTheModelWhenAsked) {
    InventoryRecord r;
    r.useIcons = 1;
    NztInventory* inv = CreateInventory(r);
    // With icons asked for but no icon image for this model, the slot shows the item's model,
    // spinning, instead.
    inv->AddItem(Prop("OBJECTS/Crate"));  // no icon file: the model is shown
    EXPECT_EQ(inv->icons[0], 0u);
    EXPECT_EQ(inv->slotWnds[0]->showModel, 1u);
    EXPECT_EQ(inv->slotWnds[0]->spinning, 1u);
    EXPECT_EQ(inv->slotWnds[0]->shownObject, props[0]);
}

TEST_F(HudFiles, InventorySaveWritesTheLastSlotFirstAndLoadStopsAtCapacity) {
    InventoryRecord r;
    r.capacity = 3;
    NztInventory* inv = CreateInventory(r);
    inv->Save("empty");
    // An empty bag saves just its two words, 8 bytes.
    EXPECT_EQ(std::filesystem::file_size(folder + "USER/empty.ivt"), 8u);  // version and a count of 0
    for (const char* m : {"A", "B", "C"}) {
        NztScnObject* o = Prop(m);
        DeactivateObjectForInventory(o);
        inv->AddItem(o);
    }
    inv->Save("bag");
    // Three 256-byte names after the header. The names are written last slot first, C, B, A, as
    // the built save of that order shows by its equal size.
    EXPECT_EQ(std::filesystem::file_size(folder + "USER/bag.ivt"), 8u + 3 * 256u);
    EXPECT_EQ(datakit::MakeIvtSave({1000, {"C", "B", "A"}, -1, -1}).size(), 8u + 3 * 256u);

    NztInventory* other = CreateInventory(r);
    for (const char* m : {"A", "B", "C", "D"}) Prop(m);  // registered twins in the world
    // The loaded slots follow the saved order, so C comes first. Each name takes a registered twin
    // from the world.
    other->Load("bag");
    ASSERT_EQ(other->itemCount, 3);
    EXPECT_STREQ(static_cast<NztScnObject*>(other->Item(0))->mesh->Name, "C");
    EXPECT_STREQ(static_cast<NztScnObject*>(other->Item(2))->mesh->Name, "A");

    ASSERT_TRUE(datakit::WriteIvtSave(folder + "USER/many.ivt", {1000, {"D", "D2", "D3", "D4"}, -1, -1}));
    for (const char* m : {"D2", "D3", "D4"}) Prop(m);
    NztInventory* small = CreateInventory(r);
    // Four known names but a capacity of 3: the load stops at 3.
    small->Load("many");
    EXPECT_EQ(small->itemCount, 3);

    struct Case {
        const char* what;
        datakit::IvtSpec spec;
    };
    // A wrong version, a save cut inside its header, or a model name no object has: each load
    // takes nothing.
    for (const Case& c : {Case{"foreign", {999, {"D"}, -1, -1}}, Case{"cut", {1000, {"D"}, -1, 5}},
                          Case{"unknown model", {1000, {"Nothing"}, -1, -1}}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(datakit::WriteIvtSave(folder + "USER/bad.ivt", c.spec));
        NztInventory* fresh = CreateInventory(r);
        fresh->Load("bad");
        EXPECT_EQ(fresh->itemCount, 0);
    }
    DeleteInventoryFile("bag");
    EXPECT_FALSE(std::filesystem::exists(folder + "USER/bag.ivt"));
}

// A bag larger than the stream's buffer saved onto a full disk (here a file-size limit): the write
// fails on the way, the save says so in one line, and the older save stays whole, with nothing
// beside it.
TEST_F(HudFiles, AnInventorySaveThatCannotBeWrittenSaysSoAndKeepsTheOlderSave) {
    InventoryRecord r;
    r.capacity = 64;
    NztInventory* inv = CreateInventory(r);
    inv->Save("bag");
    const std::vector<std::string> before = {"bag.ivt"};
    for (int i = 0; i < 40; ++i) {
        NztScnObject* o = Prop(("Item" + std::to_string(i)).c_str());
        DeactivateObjectForInventory(o);
        inv->AddItem(o);
    }
    ::testing::internal::CaptureStderr();
    {
        // 1024 bytes, below the 8 + 40 * 256 = 10248 bytes the bag needs. The limit is lifted when
        // the block ends.
        FileSizeLimit full(1024);
        inv->Save("bag");
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The failure is reported in exactly one line, naming the file and the system's error.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("bag.ivt: save failed (File too large); the previous file is kept"), std::string::npos) << err;
    // The older 8-byte save is left as it was, and no other file is left in the folder.
    EXPECT_EQ(std::filesystem::file_size(folder + "USER/bag.ivt"), 8u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "USER"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, before);
}

// A script saves the bag, the items leave it (taken out by script, or destroyed), and the script
// saves again under the same name: loading that save brings nothing back.
TEST_F(HudFiles, SavingAnEmptiedInventoryReplacesItsOlderSave) {
    struct Case {
        const char* how;
        bool destroyed;
    };
    for (const Case& c : {Case{"taken out", false}, Case{"destroyed", true}}) {
        SCOPED_TRACE(c.how);
        NztInventory* inv = CreateInventory(InventoryRecord{});
        const int32_t index = InventoryCount - 1;
        std::vector<NztScnObject*> held;
        for (const char* m : {"A", "B"}) {
            held.push_back(Prop(m));
            EventRecord take = Command(ActionInventoryCommand, index, 0);
            take.TargetKind = ObjectKindScn;
            take.TargetId = held.back()->id;
            InventoryCommandAction(&take);
        }
        ASSERT_EQ(inv->itemCount, 2);
        // Command 7 saves the inventory under Text2 and command 8 loads it. Two items give 8 + 512
        // bytes.
        EventRecord save = Command(ActionInventoryCommand, index, 7);
        std::snprintf(save.Text2, sizeof save.Text2, "bag");
        InventoryCommandAction(&save);
        ASSERT_EQ(std::filesystem::file_size(folder + "USER/bag.ivt"), 8u + 2 * 256u);
        for (NztScnObject* o : held) {
            if (c.destroyed) {
                o->mesh = nullptr;
                props.erase(std::find(props.begin(), props.end(), o));
                RemoveScnObject(o);
            } else {
                EventRecord give = Command(ActionInventoryCommand, index, 1);
                give.TargetKind = ObjectKindScn;
                give.TargetId = o->id;
                InventoryCommandAction(&give);
            }
        }
        // The second save, made after the items left, is what the load below must find.
        InventoryCommandAction(&save);

        for (const char* m : {"A", "B"}) Prop(m);  // twins in the world that a load would take
        NztInventory* fresh = CreateInventory(InventoryRecord{});
        EventRecord load = Command(ActionInventoryCommand, InventoryCount - 1, 8);
        std::snprintf(load.Text2, sizeof load.Text2, "bag");
        InventoryCommandAction(&load);
        EXPECT_EQ(fresh->itemCount, 0);
        EXPECT_EQ(inv->itemCount, 0);
    }
}

TEST_F(HudFiles, InventoryLoadTakesEveryKnownNameWhateverUnknownNamesComeFirst) {
    struct Case {
        int32_t capacity;
        std::vector<std::string> stored;
        std::vector<std::string> held;  // slot order
    };
    // Unknown names take no slot and do not count toward the capacity. With capacity 2, "X" and
    // "Y" are passed over and A and B fill it, and a name between known ones is skipped the same
    // way.
    const Case cases[] = {
        {3, {"Nothing", "A", "B", "C"}, {"A", "B", "C"}},
        {2, {"X", "Y", "A", "B"}, {"A", "B"}},
        {2, {"A", "Nothing", "B", "C"}, {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored[0] + " first, capacity " + std::to_string(c.capacity));
        // Three fresh props each round, since an earlier round's load took its own.
        for (const char* m : {"A", "B", "C"}) Prop(m);  // registered, each load takes its own
        ASSERT_TRUE(datakit::WriteIvtSave(folder + "USER/mixed.ivt", {1000, c.stored, -1, -1}));
        InventoryRecord r;
        r.capacity = c.capacity;
        NztInventory* inv = CreateInventory(r);
        inv->Load("mixed");
        std::vector<std::string> held;
        for (int32_t i = 0; i < inv->itemCount; ++i) held.emplace_back(static_cast<NztScnObject*>(inv->Item(i))->mesh->Name);
        EXPECT_EQ(held, c.held);
    }
}

TEST_F(Hud, SceneItemListFillsTheInventory) {
    NztInventory* inv = CreateInventory(InventoryRecord{});
    NztScnObject* a = Prop("A");
    inv->AddItem(a);
    const std::vector<InventoryItemRef> refs = inv->ItemRefs();
    ASSERT_EQ(refs.size(), 1u);
    // An item reference holds the object's id and its kind, here the scene object kind.
    EXPECT_EQ(refs[0].id, uint32_t(a->id));
    EXPECT_EQ(refs[0].kind, uint32_t(ObjectKindScn));
    NztInventory* loaded = CreateInventory(InventoryRecord{});
    // Of the four entries only one leads to an item. The zero entry, and 555, which no object
    // carries, add nothing.
    AddInventoryItems(loaded, {{uint32_t(Prop("B")->id), 4}, {0, 0}, {555, 4}, {uint32_t(a->id), 7}});
    EXPECT_EQ(loaded->itemCount, 1);
}

// ---- game maps -----------------------------------------------------------------------------

GameMapRecord Map200() {
    // A 200 x 200 map at the screen's corner. The tests place 2500 world units at 50 map pixels,
    // so the map spans 10000 units and its centre is the world origin.
    GameMapRecord r;
    r.width = r.height = 200.0f;
    r.x = r.y = 0.0f;
    return r;
}

TEST_F(Hud, MarkersSitOnTheirWorldPlace) {
    NztGameMap* m = CreateGameMap(Map200());
    EXPECT_EQ(CurrentGameMap, m);
    // A fixed marker at x 2500, z -5000 with its anchor at its centre: left = 100 + 50 - 5 = 145
    // and top = 100 - 100 - 5 = -5.
    m->AddMarker(nullptr, 0, 2500.0f, -5000.0f, 10.0f, 10.0f, 0.5f, 0.5f, 1.0f, "pin", "Home");
    ASSERT_EQ(m->markerCount, 1);
    EXPECT_FLOAT_EQ(m->markers[0].window->left, 145.0f);
    EXPECT_FLOAT_EQ(m->markers[0].window->top, -5.0f);
    EXPECT_EQ(m->markers[0].window->parent, m->mapWnd);
    // Moving the map by (50, 60) moves the marker's screen left to 145 + 50 = 195.
    m->SetPos(50.0f, 60.0f);
    EXPECT_FLOAT_EQ(m->markers[0].window->screenLeft, 195.0f);

    const std::string forty(40, 'n');
    // A 40-character name is kept as its first 31 characters, so removing by the full name finds
    // nothing and removing by the 31 finds it.
    m->AddMarker(nullptr, 0, 0, 0, 4, 4, 0, 0, 1, "pin", forty.c_str());
    EXPECT_EQ(std::strlen(m->markers[1].name), 31u);
    m->RemoveMarker(forty.c_str());
    EXPECT_EQ(m->markerCount, 2);
    m->RemoveMarker(forty.substr(0, 31).c_str());
    EXPECT_EQ(m->markerCount, 1);

    // Removal ignores letter case and takes the newest marker of that name, leaving the older
    // "Home".
    m->AddMarker(nullptr, 0, 0, 0, 4, 4, 0, 0, 1, "pin", "home");  // same name, added last
    CNztWnd* newest = m->markers[1].window;
    m->RemoveMarker("HOME");
    ASSERT_EQ(m->markerCount, 1);
    EXPECT_NE(m->markers[0].window, newest);
    m->ClearMarkers();
    EXPECT_EQ(m->markerCount, 0);
    // Clearing also takes the marker windows off the map window.
    EXPECT_EQ(m->mapWnd->childCount, 0u);
}

TEST_F(Hud, FollowedMarkersMoveTurnAndForgetDestroyedObjects) {
    NztGameMap* m = CreateGameMap(Map200());
    NztScnObject* hero = Prop("Hero", 1, 0.0f, 0.0f);
    // A marker following the hero. Drawing the map places it before drawing: at the origin its
    // left is 100 - 5 = 95.
    m->AddMarker(hero, 1, 0, 0, 10, 10, 0.5f, 0.5f, 1, "pin", "hero");
    GameMapWndCallback(WndMsgDrawStart, m->mapWnd, 0, 0, 0);
    CNztWnd* w = m->markers[0].window;
    EXPECT_FLOAT_EQ(w->left, 95.0f);
    EXPECT_NEAR(w->angle2, 2048.0f, 0.01f);  // facing its first direction: half a turn
    const float p[3] = {5000.0f, 0.0f, 2500.0f};
    hero->SetPosition(p);
    // After the move to (5000, 2500), left is 100 + 100 - 5 = 195 and top is 100 + 50 - 5 = 145.
    // The quarter turn changes the angle by a quarter of 4096, 1024.
    const float quarter[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};  // a quarter turn about the vertical
    hero->SetRotation(quarter);
    GameMapWndCallback(WndMsgDrawStart, m->mapWnd, 0, 0, 0);
    EXPECT_FLOAT_EQ(w->left, 195.0f);
    EXPECT_FLOAT_EQ(w->top, 145.0f);
    EXPECT_NEAR(std::fabs(w->angle2 - 2048.0f), 1024.0f, 1.0f);

    hero->mesh = nullptr;
    props.erase(std::find(props.begin(), props.end(), hero));
    RemoveScnObject(hero);
    GameMapWndCallback(WndMsgDrawStart, m->mapWnd, 0, 0, 0);
    // Once its object is gone, the marker stops following it and stays where it was last placed.
    EXPECT_EQ(m->markers[0].object, 0u);  // forgotten
    EXPECT_FLOAT_EQ(w->left, 195.0f);     // where it last was
}

// Map 0's command adding the 10 x 10 marker "pin", named "crate", for the given crate.
EventRecord AddCrateMarker(const NztScnObject* crate) {
    // Sub-code 5 adds a marker: the image name in Text2, the marker's name in ShortName, its size
    // from float values 3 and 4, and its object from the target.
    EventRecord add = Command(ActionGameMapCommand, 0, 5);
    std::snprintf(add.Text2, sizeof add.Text2, "pin");
    std::snprintf(add.ShortName, sizeof add.ShortName, "crate");
    add.TargetKind = ObjectKindScn;
    add.TargetId = crate->id;
    add.SetValueF(3, 10.0f);
    add.SetValueF(4, 10.0f);
    return add;
}

// Markers added by script while the map is hidden (fixed, fixed where an object stands, following
// it) stay hidden until the map is shown; added to a shown map they show at once.
TEST_F(Hud, MarkersAddedToAHiddenMapHideAndShowWithIt) {
    NztGameMap* m = CreateGameMap(Map200());
    NztScnObject* crate = Prop("Crate", 1, 1000.0f, 0.0f);
    EventRecord hide = Command(ActionGameMapCommand, 0, 1);
    const EventRecord show = Command(ActionGameMapCommand, 0, 0);
    EventRecord add = AddCrateMarker(crate);
    add.SetValueF(9, 1.0f);
    struct Case {
        int32_t mode;
        bool mapHidden;
    };
    // Markers pile up across the rounds; each round checks the newest, then that hiding and
    // showing the map moves every marker with it.
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{0, false}, Case{2, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.mapHidden ? ", map hidden" : ", map shown"));
        EventRecord toggle = c.mapHidden ? hide : show;
        GameMapCommandAction(&toggle);
        // The mode comes from integer value 5; per the comment above, 0 is fixed, 1 fixed where
        // the object stands and 2 following it.
        add.SetValueI(5, c.mode);
        const int32_t before = m->markerCount;
        GameMapCommandAction(&add);
        ASSERT_EQ(m->markerCount, before + 1);
        CNztWnd* added = m->markers[m->markerCount - 1].window;
        EXPECT_EQ(added->visible, c.mapHidden ? 0u : 1u);
        GameMapCommandAction(&hide);  // hidden and shown again: every marker follows the map
        EXPECT_EQ(added->visible, 0u);
        toggle = show;
        GameMapCommandAction(&toggle);
        for (int32_t i = 0; i < m->markerCount; ++i) EXPECT_EQ(m->markers[i].window->visible, 1u) << i;
    }
}

TEST_F(Hud, MapCommandsNameMarkersByTheirShortName) {
    NztGameMap* m = CreateGameMap(Map200());
    NztScnObject* crate = Prop("Crate", 1, -2500.0f, 0.0f);
    EventRecord add = AddCrateMarker(crate);
    // Anchor (0, 0) puts the marker's corner on its place: the crate at x -2500 gives 100 - 50 =
    // 50.
    add.SetValueF(6, 0.0f);
    add.SetValueF(7, 0.0f);
    add.SetValueF(9, 0.5f);
    struct Case {
        int32_t mode;
        uint32_t follows;
    };
    for (const Case& c : {Case{1, 0}, Case{2, 1}}) {
        add.SetValueI(5, c.mode);
        GameMapCommandAction(&add);
        EXPECT_EQ(m->markers[m->markerCount - 1].object != 0, c.follows != 0);
        EXPECT_FLOAT_EQ(m->markers[m->markerCount - 1].window->left, 50.0f);
    }
    add.SetValueI(5, 0);
    // A fixed marker takes its place from float values 0 and 2: x 5000 maps to 100 + 100 = 200.
    // Float value 9 sets its alpha.
    add.SetValueF(0, 5000.0f);
    add.SetValueF(2, 0.0f);
    GameMapCommandAction(&add);
    EXPECT_FLOAT_EQ(m->markers[2].window->left, 200.0f);
    EXPECT_FLOAT_EQ(m->markers[2].window->colour[3], 0.5f);
    // With no object at id 9999, mode 2 adds nothing, so the count stays 3.
    add.TargetId = 9999;  // no object: nothing for modes 1 and 2
    add.SetValueI(5, 2);
    GameMapCommandAction(&add);
    EXPECT_EQ(m->markerCount, 3);

    EventRecord image = Command(ActionGameMapCommand, 0, 9);
    std::snprintf(image.ShortName, sizeof image.ShortName, "crate");
    std::snprintf(image.Text2, sizeof image.Text2, "other");
    GameMapCommandAction(&image);  // a missing image: no texture, nothing breaks
    // Sub-code 6 removes by ShortName, ignoring case, the newest marker of that name: the fixed
    // one at 5000. The two markers made from the crate remain.
    EventRecord remove = Command(ActionGameMapCommand, 0, 6);
    std::snprintf(remove.ShortName, sizeof remove.ShortName, "CRATE");
    std::snprintf(remove.Text2, sizeof remove.Text2, "pin");
    GameMapCommandAction(&remove);
    EXPECT_EQ(m->markerCount, 2);
    EXPECT_NE(m->markers[1].object, 0u);  // the newest of the three named so, fixed at 5000, went
    EXPECT_FLOAT_EQ(m->markers[1].window->left, 50.0f);
    EventRecord hide = Command(ActionGameMapCommand, 0, 1);
    GameMapCommandAction(&hide);
    EXPECT_EQ(m->mapWnd->visible, 0u);
    EXPECT_EQ(m->markers[0].window->visible, 0u);
    // Sub-code 4 sets the map window's alpha to Value1.
    EventRecord opacity = Command(ActionGameMapCommand, 0, 4);
    opacity.Value1 = 0.3f;
    GameMapCommandAction(&opacity);
    EXPECT_FLOAT_EQ(m->mapWnd->colour[3], 0.3f);
    EXPECT_STREQ(GetEventObjectName(m), "");
}

TEST_F(Hud, CounterCommandsChangeValuesAndBounds) {
    const CounterRecord cr = SmallCounter(100.0f);
    NztCounter* c = CreateCounter(cr);
    NztCounter* other = CreateCounter(cr);
    other->SetValue(0.0f);
    struct Case {
        int32_t sub;
        float v;
        bool useOther;
        float expected;
    };
    // Sub-codes 0, 1 and 2 give 10, then 10 + 5 = 15, then 15 * 2 = 30. The two commands aimed at
    // the other counter leave this one at 30. A set of 500 is held at the maximum of 100.
    const Case cases[] = {
        {0, 10.0f, false, 10.0f}, {1, 5.0f, false, 15.0f},  {2, 2.0f, false, 30.0f},
        {7, 0.0f, true, 30.0f},   {4, 0.0f, true, 30.0f},   {0, 500.0f, false, 100.0f},
    };
    for (const Case& k : cases) {
        EventRecord r = Command(ActionSetObjectValue, 0, k.sub);
        r.Value1 = k.v;
        if (k.useOther) {
            r.TargetKind = ObjectKindCounter;
            r.TargetId = 1;
        }
        SetObjectValueAction(&r);
        EXPECT_FLOAT_EQ(c->value, k.expected) << k.sub;
    }
    // Sub-code 8 with Value1 0 leaves the counter's source at 0.
    EventRecord step = Command(ActionSetObjectValue, 0, 8);
    step.Value1 = 0.0f;
    c->source = 1;
    SetObjectValueAction(&step);
    EXPECT_EQ(c->source, 0u);
    // Sub-code 51 sets the maximum to Value1.
    EventRecord max = Command(ActionSetObjectValue, 0, 51);
    max.Value1 = 50.0f;
    SetObjectValueAction(&max);
    EXPECT_FLOAT_EQ(c->maximum, 50.0f);
    EventRecord smooth = Command(ActionSetObjectValue, 0, 60);
    smooth.Value1 = 1.0f;
    SetObjectValueAction(&smooth);
    EXPECT_EQ(c->smoothing, 0.0f);
}

// A level record that hands a counter bar (10 .. 50, at 20) something that is not a number, by
// any of the script command's sub-codes, never makes it the value or a bound: a value asked is held
// at the minimum, a minimum asked goes to the maximum and a maximum asked to the minimum, and a
// smoothing asked is none.
TEST_F(Hud, ACounterTakesNoValueOrBoundThatIsNotANumber) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t sub;
        float value, minimum, maximum;  // after the record ran
    } cases[] = {
        {0, 10.0f, 10.0f, 50.0f},  {1, 10.0f, 10.0f, 50.0f},  {2, 10.0f, 10.0f, 50.0f},
        {43, 20.0f, 50.0f, 50.0f}, {44, 20.0f, 50.0f, 50.0f}, {45, 20.0f, 50.0f, 50.0f},
        {51, 20.0f, 10.0f, 10.0f}, {52, 20.0f, 10.0f, 10.0f}, {53, 20.0f, 10.0f, 10.0f},
    };
    auto bar = [] {
        DestroyAllCounters();
        CounterRecord cr;
        cr.kind = 2;
        cr.width = 200.0f;
        cr.height = 10.0f;
        cr.minimum = 10.0f;
        cr.maximum = 50.0f;
        cr.value = 20.0f;
        return CreateCounter(cr);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("sub-code " + std::to_string(k.sub));
        NztCounter* c = bar();
        // A record on an event object run by SendEvent, as a level's record would be, not called
        // straight.
        NztEventObject level;
        EventRecord r = Command(ActionSetObjectValue, 0, k.sub);
        r.Event = 1;
        r.Value1 = nan;
        level.AddEventRecord(&r);
        level.SendEvent(1, 0, 0, 0);
        EXPECT_EQ(c->value, k.value);
        EXPECT_EQ(c->minimum, k.minimum);
        EXPECT_EQ(c->maximum, k.maximum);
        // Both maximum fields must move together, and no value derived from the bounds may become
        // NaN.
        EXPECT_EQ(c->maximum2, k.maximum);
        EXPECT_FALSE(std::isnan(c->inverseMaximum));
        EXPECT_FALSE(std::isnan(c->width));
        // Asked again for a value that is not a number, with the bounds as they now stand.
        EventRecord again = Command(ActionSetObjectValue, 0, 0);
        again.Event = 2;
        again.Value1 = nan;
        level.AddEventRecord(&again);
        level.SendEvent(2, 0, 0, 0);
        EXPECT_EQ(c->value, k.minimum);
        EXPECT_FALSE(std::isnan(c->width));
    }
    // A smoothing that is not a number is none: the next value is taken at once.
    NztCounter* c = bar();
    NztEventObject level;
    EventRecord smooth = Command(ActionSetObjectValue, 0, 60);
    smooth.Event = 1;
    smooth.Value1 = nan;
    EventRecord set = Command(ActionSetObjectValue, 0, 0);
    set.Event = 1;
    set.Value1 = 12.0f;
    // The smoothing record runs before the set record on the same event, so a NaN smoothing that
    // left any smoothing would delay the 12.
    level.AddEventRecord(&smooth);
    level.AddEventRecord(&set);
    level.SendEvent(1, 0, 0, 0);
    EXPECT_EQ(c->smoothing, 0.0f);
    EXPECT_EQ(c->value, 12.0f);
}

// A counter's value set by the script command is tested against the counter's own bounds: events
// 28 and 29 fire at its minimum and maximum, 30 above the minimum and 31 below the maximum.
TEST_F(Hud, CounterThresholdEventsFollowTheCountersMinimumAndMaximum) {
    NztCounter* c = CreateCounter(SmallCounter(50.0f, -1, 10.0f));
    for (int32_t event : {28, 29, 30, 31}) {
        // Tagged by its own code; the record's own bounds stay 0, so only the counter's count.
        EventRecord r = Logging(event, static_cast<float>(event));
        c->AddEventRecord(&r);
    }
    struct Case {
        float set;
        std::vector<int32_t> fired;
    };
    const Case cases[] = {
        {30.0f, {30, 31}},
        {10.0f, {28, 31}},
        {50.0f, {29, 30}},
        {5.0f, {28, 31}},   // held at the minimum
        {80.0f, {29, 30}},  // held at the maximum
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.set);
        // The value is first moved away from the one set next, 20 before setting 30 and 30
        // otherwise, so each set is a change.
        c->SetValue(k.set == 30.0f ? 20.0f : 30.0f);  // away from the value set next
        Log.clear();
        // Sub-code 0 sets the value. Sets outside 10..50 are held at a bound and fire that bound's
        // events, as 5 and 80 show.
        EventRecord set = Command(ActionSetObjectValue, 0, 0);
        set.Value1 = k.set;
        SetObjectValueAction(&set);
        std::vector<int32_t> fired;
        for (const Fired& f : Log) fired.push_back(f.event);
        EXPECT_EQ(fired, k.fired);
    }
}

}  // namespace
