/*
 * Tests that start-up fills the engine's hooks. The first test calls a few installed hooks
 * directly: the run-mode changer, the input camera-mode reader after ResetInputHooks, the music
 * sender and the bars drawer. The second reads the hooks table from docs/ARCHITECTURE.md and
 * empties every hook marked start-up through a name-keyed pair of empty and filled checks. It then
 * runs InstallEngineHooks and InstallEventWiring and expects each hook filled again, with the
 * checks and the table naming the same set. The third plays an owner sound on the null audio
 * device and reads the OpenAL source position as its object moves.
 */
#include "game/hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio_fixture.h"
#include "audio/music.h"
#include "audio/openal.h"
#include "audio/sound.h"
#include "camera/camera.h"
#include "core/frameclock.h"
#include "core/input.h"
#include "character/entity.h"
#include "datakit/wav.h"
#include "game/eventwiring.h"
#include "game/frame.h"
#include "objects/actiontable.h"
#include "objects/base3d.h"
#include "objects/charlinks.h"
#include "objects/events.h"
#include "objects/eye.h"
#include "objects/objecthooks.h"
#include "objects/objlookup.h"
#include "objects/posing.h"
#include "objects/registry.h"
#include "scene/actions.h"
#include "scene/actions_panel.h"
#include "ui/gameui.h"
#include "ui/hudactions.h"
#include "ui/panel.h"
#include "world/framepass.h"
#include "world/scnobject.h"

namespace {

// What the lower floors call up through is the game's once start-up installed it, and a test that
// put fakes into input gets the game's half back on reset.
TEST(EngineHooks, LowerFloorsReachTheGameOnceInstalled) {
    InstallEngineHooks();

    // The video player hands back to the run mode it interrupted.
    RunMode = {RunModeVideo, RunModeEditor};
    FrameFunction = VideoFrame;
    ASSERT_NE(RunModeChanger, nullptr);
    // RunMode.previous is RunModeEditor here, so the changer must move both the current mode and
    // the frame function to the editor's.
    RunModeChanger(RunMode.previous);
    EXPECT_EQ(RunMode.current, RunModeEditor);
    EXPECT_EQ(FrameFunction, &EditorFrame);
    // Run mode and frame function are globals shared by every test in the process, so they go back
    // to the game's before the test goes on.
    RunMode = RunModeState{};
    FrameFunction = GameFrame;

    // The pad's forward action reads the camera's current mode, also after a test's fakes.
    const int32_t savedMode = CameraMode;
    // The fake answers 7, which is none of the modes tried below, so a match proves
    // ResetInputHooks put the game's reader back.
    InputServices.cameraMode = [] { return 7; };
    ResetInputHooks();
    for (int32_t mode : {0, 1, 3}) {
        CameraMode = mode;
        EXPECT_EQ(InputServices.cameraMode(), mode) << mode;
    }
    CameraMode = savedMode;
    // Without a player the wheel has nobody to tell.
    EXPECT_EQ(InputServices.wheelTarget(), nullptr);

    EXPECT_NE(MusicEventSender, nullptr);
    EXPECT_EQ(ObjectBarsDrawer, &DrawObjectBars);
}

// Every slot of a table of function pointers is filled.
template <typename Table>
bool AllSlotsFilled(const Table& table) {
    // Reads the table as an array of pointer-sized words and requires each to be non-null; a table
    // whose size is not a whole number of pointers fails to compile.
    static_assert(sizeof(Table) % sizeof(void*) == 0);
    void* slots[sizeof(Table) / sizeof(void*)];
    std::memcpy(slots, &table, sizeof(Table));
    return std::all_of(std::begin(slots), std::end(slots), [](void* slot) { return slot != nullptr; });
}

// How this test empties a hook and tells that it is filled again, by the hook's name in the docs.
struct HookCheck {
    std::function<void()> empty;
    std::function<bool()> filled;
};

// Only the seven game-side slots are emptied, so the platform's fields of InputHooks stay as core
// set them and the filled check looks only at what the game installs.
void EmptyGameHalf(InputHooks& hooks) {
    hooks.dispatchLButtonDown = nullptr;
    hooks.dispatchLButtonDblClk = nullptr;
    hooks.dispatchMouseWheel = nullptr;
    hooks.pickEntityOnRay = nullptr;
    hooks.wheelTarget = nullptr;
    hooks.sendEvent = nullptr;
    hooks.cameraMode = nullptr;
}

bool GameHalfFilled(const InputHooks& hooks) {
    return hooks.dispatchLButtonDown && hooks.dispatchLButtonDblClk && hooks.dispatchMouseWheel &&
           hooks.pickEntityOnRay && hooks.wheelTarget && hooks.sendEvent && hooks.cameraMode;
}

// The object kinds whose event-kind lists start-up installs; the filled check holds only when
// EventKindInstalled is true for all seven.
constexpr int32_t InstalledKinds[] = {ObjectKindScn, ObjectKindEntity, ObjectKindGameLight, ObjectKindCounter,
                                      ObjectKindGameUI, ObjectKindInventory, ObjectKindGameMap};

// Keys must match the first column of the docs table exactly, since the test looks each table hook
// up by that text.
std::map<std::string, HookCheck> StartUpHookChecks() {
    std::map<std::string, HookCheck> checks;
    checks["ObjectServices"] = {[] { ObjectServices = {}; }, [] { return AllSlotsFilled(ObjectServices); }};
    checks["PoseWorld"] = {[] { PoseWorld = {}; }, [] { return AllSlotsFilled(PoseWorld); }};
    checks["RebuildCollideGridHook"] = {[] { RebuildCollideGridHook = nullptr; },
                                        [] { return RebuildCollideGridHook != nullptr; }};
    checks["UpdateCarriedLight"] = {[] { UpdateCarriedLight = nullptr; }, [] { return UpdateCarriedLight != nullptr; }};
    checks["SetEventKindList"] = {[] {
                                      for (int32_t kind : InstalledKinds) SetEventKindList(kind, EventKindList{});
                                  },
                                  [] {
                                      return std::all_of(std::begin(InstalledKinds), std::end(InstalledKinds),
                                                         EventKindInstalled);
                                  }};
    checks["CharacterLinks"] = {[] { CharacterLinks = {}; }, [] { return AllSlotsFilled(CharacterLinks); }};
    checks["RunModeChanger"] = {[] { RunModeChanger = nullptr; }, [] { return RunModeChanger != nullptr; }};
    // The game's half of input; the platform's half is core's own.
    checks["EngineInputHooks"] = {[] { EmptyGameHalf(EngineInputHooks); }, [] { return GameHalfFilled(EngineInputHooks); }};
    checks["InputServices"] = {[] { EmptyGameHalf(InputServices); }, [] { return GameHalfFilled(InputServices); }};
    checks["MusicEventSender"] = {[] { MusicEventSender = nullptr; }, [] { return MusicEventSender != nullptr; }};
    checks["ObjectBarsDrawer"] = {[] { ObjectBarsDrawer = nullptr; }, [] { return ObjectBarsDrawer != nullptr; }};
    // The inventory keys; the event-record slot is the character floor's own.
    checks["CharacterServices"] = {[] { CharacterServices.inventoryKeys = nullptr; },
                                   [] { return CharacterServices.inventoryKeys != nullptr; }};
    checks["SetSoundOwnerPositionReader"] = {[] { SetSoundOwnerPositionReader(nullptr); },
                                             [] { return GetSoundOwnerPositionReader() != nullptr; }};
    // Action types run from 1 through EventActionCount inclusive; the filled check fails at the
    // first type with no handler.
    checks["RegisterEventAction"] = {[] {
                                         for (int32_t type = 1; type <= EventActionCount; ++type)
                                             RegisterEventAction(type, nullptr);
                                     },
                                     [] {
                                         for (int32_t type = 1; type <= EventActionCount; ++type)
                                             if (GetEventActionHandler(type) == nullptr) return false;
                                         return true;
                                     }};
    checks["SceneActions"] = {[] { SceneActions = {}; }, [] { return AllSlotsFilled(SceneActions); }};
    checks["EventPointerHitTest"] = {[] { EventPointerHitTest = nullptr; }, [] { return EventPointerHitTest != nullptr; }};
    checks["HudPointerPosition"] = {[] { HudPointerPosition = nullptr; }, [] { return HudPointerPosition != nullptr; }};
    checks["HudStartNetworkSession"] = {[] { HudStartNetworkSession = nullptr; },
                                        [] { return HudStartNetworkSession != nullptr; }};
    checks["ImagePanelPointer"] = {[] { ImagePanelPointer = nullptr; }, [] { return ImagePanelPointer != nullptr; }};
    checks["RemoveItemFromInventoriesHook"] = {[] { RemoveItemFromInventoriesHook = nullptr; },
                                               [] { return RemoveItemFromInventoriesHook != nullptr; }};
    checks["RemapObjectLinksHook"] = {[] { RemapObjectLinksHook = nullptr; },
                                      [] { return RemapObjectLinksHook != nullptr; }};
    return checks;
}

// The hooks the docs' hooks table marks as filled at start-up (first column the hook, fourth when).
std::vector<std::string> HooksTheTableFillsAtStartUp() {
    // If the file cannot be opened, getline fails at once and the list comes back empty, which the
    // size assertion in the test reports.
    std::ifstream doc(std::string(QV_SOURCE_DIR) + "/docs/ARCHITECTURE.md");
    std::vector<std::string> hooks;
    std::string line;
    bool inTable = false;
    while (std::getline(doc, line)) {
        if (!inTable) {
            // A starts-with test for the table head; the line right after it is the separator row
            // and is skipped.
            inTable = line.rfind("| hook |", 0) == 0;
            if (inTable) std::getline(doc, line);  // the rule under the head
            continue;
        }
        // The first blank or non-pipe line ends the table, so later tables in the document are not
        // read.
        if (line.empty() || line[0] != '|') break;
        std::vector<std::string> cells;
        // Dropping the leading pipe makes cell 0 the first column; splitting on the pipe gives one
        // cell per column.
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) {
            // Backticks are stripped and spaces trimmed, so a cell such as ` PoseWorld ` in
            // backticks becomes PoseWorld; a blank cell becomes empty.
            cell.erase(std::remove(cell.begin(), cell.end(), '`'), cell.end());
            const size_t first = cell.find_first_not_of(' ');
            const size_t last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        }
        // Any fourth cell that begins with start-up counts, whatever text follows it.
        if (cells.size() >= 4 && cells[3].rfind("start-up", 0) == 0) hooks.push_back(cells[0]);
    }
    return hooks;
}

// Emptied first, every hook the table marks as filled at start-up is filled again by the start-up
// steps that install hooks (InstallEngineHooks in the program defaults, InstallEventWiring in the
// application's start).
TEST(EngineHooks, StartUpFillsEveryHookTheTableMarksSo) {
    const std::vector<std::string> hooks = HooksTheTableFillsAtStartUp();
    // A floor of 20 catches a missing file or a renamed table head, either of which would yield no
    // hooks and let the loops pass on nothing.
    ASSERT_GE(hooks.size(), 20u) << "the hooks table of docs/ARCHITECTURE.md was not found";
    std::map<std::string, HookCheck> checks = StartUpHookChecks();
    for (const std::string& hook : hooks) {
        // An assertion here stops the test at the first table hook this file has no check for.
        ASSERT_TRUE(checks.count(hook)) << hook << ": the table fills it at start-up; give this test its check";
        checks[hook].empty();
        // Checking that each hook is empty before start-up runs keeps a filled check that is
        // always true from passing.
        EXPECT_FALSE(checks[hook].filled()) << hook;
    }
    InstallEngineHooks();
    InstallEventWiring();
    for (const std::string& hook : hooks) EXPECT_TRUE(checks[hook].filled()) << hook << " is empty after start-up";
    // The reverse direction: every check must name a start-up row, so a hook dropped from the
    // table also fails.
    for (const auto& [hook, check] : checks)
        EXPECT_NE(std::find(hooks.begin(), hooks.end(), hook), hooks.end()) << hook << " is not in the table as start-up";
}

// An object's sound starts where the object stands and follows it as it moves, instead of playing
// at the listener.
TEST(AudioEngineHooks, AnObjectsSoundPlaysAndMovesWhereTheObjectIs) {
    audiotest::DataFolder folder;
    folder.Write("SOUNDS/Hum.Wav", datakit::Pcm16Wav(datakit::SineTone(22050, 1, 0.2, 440, 0.5, {}), 1, 22050));
    audiotest::UseNullDevice();
    InstallEngineHooks();
    ASSERT_TRUE(StartSoundSystem());
    InitSound();
    // The listener sits at (1,1,1), away from both object positions, so a sound left at the
    // listener would not match either.
    UpdateListener(std::array<float, 3>{1.0f, 1.0f, 1.0f}.data(), nullptr);

    NztScnObject object;
    const float start[3] = {40.0f, 2.0f, -7.0f};
    std::copy(start, start + 3, object.Position);
    const int slot = PlayOwnerSound("SOUNDS/Hum.Wav", &object, 1);
    ASSERT_NE(slot, NoSoundSlot);
    float at[3] = {};
    // The position is read straight from the slot's OpenAL source, not from the sound table's own
    // record.
    OpenAL.alGetSourcefv(SoundTable.slots[slot].source, AL_POSITION, at);
    EXPECT_EQ(std::vector<float>(at, at + 3), std::vector<float>(start, start + 3));

    const float moved[3] = {-15.0f, 0.0f, 30.0f};
    std::copy(moved, moved + 3, object.Position);
    // The source moves only when UpdateSoundPositions runs; changing object.Position alone leaves
    // the source at the start point.
    UpdateSoundPositions();
    OpenAL.alGetSourcefv(SoundTable.slots[slot].source, AL_POSITION, at);
    EXPECT_EQ(std::vector<float>(at, at + 3), std::vector<float>(moved, moved + 3));

    // Stops the sounds tied to the object before the sounds are deleted and the system is stopped.
    StopOwnerSounds(&object);
    DeleteAllSounds();
    StopSoundSystem();
}

}  // namespace
