/*
 * Resets the event action tables, registers the scene, interface, character and entity actions,
 * and sets the hooks those floors call back through: the pointer, run modes, frame functions, the
 * main window, level start, saving and network sessions. Each pointer hook reads PointerPosition,
 * which only mouse moves update.
 */
#include "game/eventwiring.h"

#include "eventactions/eventactions.h"
#include "game/entry.h"
#include "game/frame.h"
#include "game/level.h"
#include "net/netclient.h"
#include "objects/actiontable.h"
#include "objects/base3d.h"
#include "objects/objlookup.h"
#include "platform/wincodes.h"
#include "scene/actions.h"
#include "scene/actions_panel.h"
#include "ui/gameui.h"
#include "ui/hudactions.h"

namespace {

void PointerAt(int32_t* x, int32_t* y) {
    *x = PointerPosition.x;
    *y = PointerPosition.y;
}

// An object that is not an NztBaseObject counts as no hit (0); any other is picked at the last
// stored pointer position, and the pick depth is thrown away.
int32_t PointerHitTest(NztEventObject* object) {
    auto* o = dynamic_cast<NztBaseObject*>(object);
    if (o == nullptr) return 0;
    float depth = 0.0f;
    return o->PickTest(PointerPosition.x, PointerPosition.y, &depth);
}

// The scene floor's actions reach run modes, frame functions and the main window through these.
void InstallSceneActionHooks() {
    SceneActions.runMode = [] { return RunMode.current; };
    SceneActions.enterVideoMode = [] { SetRunMode(RunModeVideo); };
    // Unlike SetRunMode, this switches even to the mode already current and never resets the frame
    // timer.
    SceneActions.selectFrame = [](bool gameFrame) {
        RunMode.previous = RunMode.current;
        RunMode.current = gameFrame ? RunModeGame : RunModeEditor;
        FrameFunction = gameFrame ? GameFrame : EditorFrame;
    };
    SceneActions.setTimeScale = [](float scale) { FrameTiming.timeScale = scale; };
    // Goes through the window procedure, where WM_CLOSE only clears RunningFlag: the loop ends and
    // shutdown runs with the window still there.
    SceneActions.closeMainWindow = [] { MainWndProc(MainWindow, WM_CLOSE, 0, 0); };
    SceneActions.startLevel = StartLevel;
    SceneActions.saveSlot = DoSaveSlotAction;
}

}  // namespace

void InstallEventWiring() {
    ResetEventActions();
    RegisterSceneActions();
    InstallSceneActionHooks();
    EventPointerHitTest = PointerHitTest;
    // The interface registers its kinds (counters, game interfaces, inventories, maps) and actions.
    InstallHudEvents();
    HudPointerPosition = PointerAt;
    HudStartNetworkSession = StartNetworkSession;
    RegisterCharacterActions();
    RegisterSceneEntityActions();
    ImagePanelPointer = PointerAt;
}
