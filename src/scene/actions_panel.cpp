/*
 * Handles the image panel action, which closes the panel or opens it on a scene object or
 * character after setting the panel's start and end points. PanelPoint turns a point code into a
 * position on a fixed 1024x768 grid: the grid centre, one of its corners, the pointer scaled from
 * screen pixels, or the current inventory's position. ImagePanelPointer is a hook that start-up
 * may set to report the pointer. RegisterSceneEntityActions puts ImagePanelAction into the action
 * table.
 */
#include "scene/actions_panel.h"

#include "objects/actiontable.h"
#include "objects/base3d.h"
#include "objects/eventrecord.h"
#include "objects/objlookup.h"
#include "render/renderstate.h"
#include "ui/gameui.h"
#include "ui/inventory.h"
#include "ui/panel.h"
#include "ui/wnd.h"

// Null until set; point code 5 then gives the screen centre.
void (*ImagePanelPointer)(int32_t* x, int32_t* y) = nullptr;

namespace {

// Every panel point is given on this grid, whatever the screen size.
constexpr float GridWidth = 1024.0f;
constexpr float GridHeight = 768.0f;

// Point code 0..6 in 1024x768 units; false (point unchanged) above 6.
bool PanelPoint(int32_t code, float out[2]) {
    // Codes 1 to 4 run clockwise from the top left: (0,0), (1024,0), (1024,768), (0,768).
    switch (code) {
    case 0:
        out[0] = GridWidth / 2;
        out[1] = GridHeight / 2;
        return true;
    case 1: out[0] = 0.0f; out[1] = 0.0f; return true;
    case 2: out[0] = GridWidth; out[1] = 0.0f; return true;
    case 3: out[0] = GridWidth; out[1] = GridHeight; return true;
    case 4: out[0] = 0.0f; out[1] = GridHeight; return true;
    case 5: {
        // Starts at the screen centre, so with no hook installed the result is the centre.
        int32_t x = RenderState.screenWidth / 2, y = RenderState.screenHeight / 2;
        if (ImagePanelPointer) ImagePanelPointer(&x, &y);
        // A zero or negative screen size falls back to the grid size, so there is no division by
        // zero. Example: a pointer at (960,540) on a 1920x1080 screen maps to (512,384).
        const float w = RenderState.screenWidth > 0 ? static_cast<float>(RenderState.screenWidth) : GridWidth;
        const float h = RenderState.screenHeight > 0 ? static_cast<float>(RenderState.screenHeight) : GridHeight;
        out[0] = static_cast<float>(x) * GridWidth / w;
        out[1] = static_cast<float>(y) * GridHeight / h;
        return true;
    }
    case 6: {
        // The current inventory, in 1024x768 units like its own position; one inside a game
        // interface is offset by that interface's window, converted from pixels.
        const NztInventory* inv = CurrentInventory;
        // With no current inventory the point falls back to the grid centre (code 0).
        if (inv == nullptr) return PanelPoint(0, out);
        out[0] = inv->x;
        out[1] = inv->y;
        const NztGameUI* parent = GetGameUI(inv->parentIndex);
        if (parent != nullptr && parent->mainWnd != nullptr) {
            const float w = RenderState.screenWidth > 0 ? static_cast<float>(RenderState.screenWidth) : GridWidth;
            const float h = RenderState.screenHeight > 0 ? static_cast<float>(RenderState.screenHeight) : GridHeight;
            // Example: a window with left edge 192 on a 1920-pixel-wide screen adds 192 x 1024 /
            // 1920 = 102.4.
            out[0] += parent->mainWnd->left * GridWidth / w;
            out[1] += parent->mainWnd->top * GridHeight / h;
        }
        return true;
    }
    default:
        // Negative codes also land here; the caller then keeps its old point.
        return false;
    }
}

}  // namespace

void ImagePanelAction(EventRecord* record) {
    if (record == nullptr) return;
    const EventRecord& r = *record;
    // Closing comes before the object lookup, so the panel closes even when the record's target is
    // gone.
    if (r.Param == 7) {
        CloseImagePanel();
        return;
    }
    // A found object that is not an NztBaseObject gives null here, and the action does nothing.
    auto* o = dynamic_cast<NztBaseObject*>(FindSceneObject(r.TargetKind, r.TargetId));
    if (o == nullptr) return;
    float p[2];
    // A code PanelPoint refuses leaves that point of PanelState as it was from an earlier panel.
    if (PanelPoint(r.Param, p)) {
        PanelState.startRect[0] = p[0];
        PanelState.startRect[1] = p[1];
    }
    if (PanelPoint(r.Param2, p)) {
        PanelState.endRect[0] = p[0];
        PanelState.endRect[1] = p[1];
    }
    OpenImagePanel(o, r.Value1);
}

// Registers only the image panel handler; RegisterSceneActions installs the other scene handlers.
void RegisterSceneEntityActions() {
    RegisterEventAction(ActionImagePanel, ImagePanelAction);
}
