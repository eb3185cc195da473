/*
 * Manages game interface panels. Each panel is a button window built from a scene record, kept in
 * a global list, and can hang under another panel's window through a list index. Geometry is
 * stored in virtual 1024 x 768 units, with base values kept for layout and scaling, and is
 * converted through HudScaleX and HudScaleY whenever a window is placed. Panels send events on
 * show, hide, click, pointer entry and exit, and the Enter and Escape keys. They run queued move,
 * rotate, scale and fade animations, which GameUIWndCallback steps before the body draws. Rotate,
 * scale and fade spread to child panels, counters, and inventories whose parentIndex names the
 * panel. A caption can be saved to and loaded from a small file under USER.
 */
#include "ui/gameui.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/binio.h"
#include "core/frameclock.h"
#include "core/nztfile.h"
#include "core/paths.h"
#include "render/renderstate.h"
#include "render/text.h"
#include "render/texture.h"
#include "ui/counter.h"
#include "ui/inventory.h"
#include "ui/textbox.h"
#include "ui/uirecord.h"
#include "ui/wnd.h"

NztGameUI** GameUIList = nullptr;
int32_t GameUICount = 0;
void (*HudPointerPosition)(int32_t* x, int32_t* y) = nullptr;

namespace {

// Events fired on a game interface.
constexpr uint32_t EventClicked = 9;
constexpr uint32_t EventPointerEntered = 10;
constexpr uint32_t EventPointerLeft = 11;
constexpr uint32_t EventShown = 26;
constexpr uint32_t EventHidden = 27;
constexpr uint32_t EventEnter = 66;
constexpr uint32_t EventEscape = 67;

constexpr float DegreesToUnits = 11.377778f;  // 4096 / 360

// Windows measure and draw with the current font, so the game font is restored before a button is
// built or its text is measured.
void RestoreGameFont() {
    RenderState.currentFont = RenderState.gameFont;
    RenderState.currentFontSize = RenderState.gameFontSize;
}

// "MAPS/UI/<stem>.Img" into out; false when the stem is null or the name does not fit.
bool UiImagePath(char (&out)[300], const char* stem) {
    return stem != nullptr && FormatPath(out, sizeof out, "MAPS/UI/%s.Img", stem);
}

// An empty stem or a path that cannot be formed gives 0, which means no texture.
uint32_t LoadUiImage(const char* stem) {
    char path[300];
    if (!UiImagePath(path, stem) || stem[0] == 0) return 0;
    return LoadTexture(path, 0, 0);
}

// Any texture already in the slot is released before the new one is loaded. A stem that gives no
// image leaves the slot at 0, which clears the picture.
void ReplaceImage(uint32_t& slot, const char* stem) {
    if (slot != 0) ReleaseTexture(slot);
    slot = LoadUiImage(stem);
}

const char* SavePath(const char* saveName) {
    // A name that could reach outside the save folder is refused before any path is built. An
    // empty formatted path is refused as well.
    if (!PlainSaveName(saveName)) {
        std::fprintf(stderr, "gameui: refused save name \"%.255s\"\n", saveName ? saveName : "");
        return nullptr;
    }
    const char* path = DataPathFormat("USER/%s.nui", saveName);
    return path[0] ? path : nullptr;
}

// A window is recognised by its callback, and only then is its owner cast to the type tied to that
// callback.
bool IsGameUIWnd(const CNztWnd* w) { return w->eventCallback == GameUIWndCallback && w->owner != nullptr; }
bool IsCounterWnd(const CNztWnd* w) { return w->eventCallback == CounterWndCallback && w->owner != nullptr; }

// The window a counter shows its picture in: its image window, else its main window.
CNztWnd* CounterShownWnd(NztCounter* c) { return c->imageWnd ? c->imageWnd : c->mainWnd; }

int32_t IndexOf(const NztGameUI* object) {
    // Linear search; -1 when the panel is not in the list.
    for (int32_t i = GameUICount; i-- > 0;)
        if (GameUIList[i] == object) return i;
    return -1;
}

void Reparent(CNztWnd* w, CNztWnd* newParent) {
    // Keeps both sides consistent: the window leaves its old parent's children, joins the new
    // parent's, and its rectangle is recomputed for the new parent.
    if (w->parent != nullptr) w->parent->RemoveChild(w);
    w->parent = newParent;
    if (newParent != nullptr) newParent->AddChild(w);
    w->UpdateRect();
}

}  // namespace

bool PlainSaveName(const char* name) {
    // For example, "slot1" passes, while "a/b", "c:x", "x..y", "." and an empty or null name fail.
    if (name == nullptr || name[0] == 0 || std::strcmp(name, ".") == 0 || std::strstr(name, "..")) return false;
    return std::strpbrk(name, "/\\:") == nullptr;
}

// These factors turn virtual units into screen pixels, multiplying by 1/1024 and 1/768. On a 1920
// x 1080 screen they are 1.875 and 1.40625.
float HudScaleX() { return RenderState.screenWidthF * 0.0009765625f; }
float HudScaleY() { return RenderState.screenHeightF * 0.0013020834f; }

bool ReadGameUIRecord(BinReader& in, GameUIRecord* r) {
    // Fields are read in the same order WriteGameUIRecord writes them; the result only reports
    // whether the reader ran short.
    r->parentIndex = in.I32();
    r->x = in.F32();
    r->y = in.F32();
    r->width = in.F32();
    r->height = in.F32();
    r->pressInflate = in.F32();
    r->border = in.U32();
    r->movable = in.U32();
    r->resizable = in.U32();
    r->textOffsetX = in.F32();
    r->textOffsetY = in.F32();
    r->textShadow = in.U32();
    r->textColour = in.U32();
    r->textIndex = in.I32();
    in.Text(r->name);
    in.Text(r->imageName);
    in.Text(r->passOverImageName);
    in.Text(r->pressedImageName);
    return in.Ok();
}

void WriteGameUIRecord(BinWriter& out, const GameUIRecord& r) {
    out.I32(r.parentIndex);
    out.F32(r.x);
    out.F32(r.y);
    out.F32(r.width);
    out.F32(r.height);
    out.F32(r.pressInflate);
    out.U32(r.border);
    out.U32(r.movable);
    out.U32(r.resizable);
    out.F32(r.textOffsetX);
    out.F32(r.textOffsetY);
    out.U32(r.textShadow);
    out.U32(r.textColour);
    out.I32(r.textIndex);
    WriteFixedText(out, r.name);
    WriteFixedText(out, r.imageName);
    WriteFixedText(out, r.passOverImageName);
    WriteFixedText(out, r.pressedImageName);
}

bool ParseGameUIText(const uint8_t* data, size_t bytes, char (&text)[256], uint32_t* storedLength) {
    // The save holds a u32 length followed by that many bytes. A length above GameUITextMax, or
    // longer than the remaining data, fails without touching text. The terminator goes at
    // buffer[length], so GameUITextMax must stay below 256.
    BinReader in(data, bytes);
    const uint32_t length = in.U32();
    if (!in.Ok() || length > GameUITextMax || in.Remaining() < length) return false;
    if (storedLength != nullptr) *storedLength = length;
    char buffer[256] = {};
    in.Read(buffer, length);
    buffer[length] = 0;
    std::memcpy(text, buffer, sizeof buffer);
    return true;
}

GameUIAnimParams GetUIAnimParams(const EventRecord& r) {
    // The event record's value slots map onto animation parameters: slot 5 is the kind, 3 the
    // duration, 6, 7 and 10 the start, and 8, 9 and 11 the end.
    GameUIAnimParams p;
    p.kind = static_cast<uint32_t>(r.ValueI(5));
    p.duration = r.ValueF(3);
    p.start[0] = r.ValueF(6);
    p.start[1] = r.ValueF(7);
    p.start[2] = r.ValueF(10);
    p.end[0] = r.ValueF(8);
    p.end[1] = r.ValueF(9);
    p.end[2] = r.ValueF(11);
    return p;
}

NztGameUI::NztGameUI() {
    kind = ObjectKindGameUI;
    range = 500.0f;
}

NztGameUI* CreateGameUI(const GameUIRecord& record) {
    // The list grows by one slot per panel, and the count is raised only after the windows are
    // built. If realloc fails, nothing is created.
    auto* grown = static_cast<NztGameUI**>(std::realloc(GameUIList, (size_t(GameUICount) + 1) * sizeof(NztGameUI*)));
    if (grown == nullptr) return nullptr;
    GameUIList = grown;
    auto* g = new NztGameUI;
    GameUIList[GameUICount] = g;
    BuildGameUIWnds(g, record);
    ++GameUICount;
    return g;
}

void BuildGameUIWnds(NztGameUI* g, const GameUIRecord& r) {
    // The base values keep the authored geometry for LayoutAllGameUIs and ScaleChildren. The
    // current values start out equal to them.
    g->parentIndex = r.parentIndex;
    g->x = g->baseX = FiniteOr(r.x, 0.0f);
    g->y = g->baseY = FiniteOr(r.y, 0.0f);
    g->width = g->baseWidth = FiniteOr(r.width, 0.0f);
    g->height = g->baseHeight = FiniteOr(r.height, 0.0f);
    g->pressInflate = FiniteOr(r.pressInflate, 0.0f);
    g->textIndex = r.textIndex;
    g->textOffsetX = FiniteOr(r.textOffsetX, 0.0f);
    g->textOffsetY = FiniteOr(r.textOffsetY, 0.0f);
    g->textShadow = r.textShadow;
    UnpackTextColour(r.textColour, g->textColour);
    std::snprintf(g->name, sizeof g->name, "%s", r.name);
    std::snprintf(g->imageName, sizeof g->imageName, "%s", r.imageName);
    std::snprintf(g->passOverImageName, sizeof g->passOverImageName, "%s", r.passOverImageName);
    std::snprintf(g->pressedImageName, sizeof g->pressedImageName, "%s", r.pressedImageName);

    RestoreGameFont();
    const float sx = HudScaleX(), sy = HudScaleY();
    char normal[300], pressed[300], passOver[300];
    // An image is used only when its path fits and its name is not empty. Otherwise that state of
    // the button has no picture.
    const bool hasNormal = UiImagePath(normal, g->imageName) && g->imageName[0];
    const bool hasPressed = UiImagePath(pressed, g->pressedImageName) && g->pressedImageName[0];
    const bool hasPassOver = UiImagePath(passOver, g->passOverImageName) && g->passOverImageName[0];
    CNztWnd_Button* w = CreateButtonWnd(GtxEntry(g->textIndex), hasPassOver ? passOver : nullptr, g->x * sx,
                                        g->y * sy, g->width * sx, g->height * sy, GameUIButtonCallback, nullptr,
                                        hasNormal ? normal : nullptr, hasPressed ? pressed : nullptr);
    g->mainWnd = w;
    if (w == nullptr) return;
    w->owner = g;
    std::memcpy(w->textColour, g->textColour, sizeof w->textColour);
    w->shadow = g->textShadow;
    // Text offset and press growth are stored in virtual units and scaled just like the geometry.
    w->textOffsetX = g->textOffsetX * sx;
    w->textOffsetY = g->textOffsetY * sy;
    w->colour[3] = 1.0f;
    w->border = r.border;
    w->movable = r.movable;
    w->resizable = r.resizable;
    w->opaqueWhenFocused = 0;
    w->pressInflate = g->pressInflate * sx;
    w->eventCallback = GameUIWndCallback;
}

void NztGameUI::FillSceneRecord(GameUIRecord* r) const {
    *r = GameUIRecord{};
    r->parentIndex = parentIndex;
    r->x = x;
    r->y = y;
    r->width = width;
    r->height = height;
    r->pressInflate = pressInflate;
    // Border and the move and resize flags come from the live window, since that is where
    // BuildGameUIWnds put them; without a window they stay zero.
    if (mainWnd != nullptr) {
        r->border = mainWnd->border;
        r->movable = mainWnd->movable;
        r->resizable = mainWnd->resizable;
    }
    r->textIndex = textIndex;
    r->textOffsetX = textOffsetX;
    r->textOffsetY = textOffsetY;
    r->textShadow = textShadow;
    r->textColour = PackTextColour(textColour);
    std::snprintf(r->name, sizeof r->name, "%s", name);
    std::snprintf(r->imageName, sizeof r->imageName, "%s", imageName);
    std::snprintf(r->passOverImageName, sizeof r->passOverImageName, "%s", passOverImageName);
    std::snprintf(r->pressedImageName, sizeof r->pressedImageName, "%s", pressedImageName);
}

void NztGameUI::Place() {
    // Sets only the position; the size is applied by the callers that change it.
    if (mainWnd != nullptr) mainWnd->SetPos(x * HudScaleX(), y * HudScaleY());
}

void NztGameUI::LinkToParent() {
    CNztWnd* w = mainWnd;
    // Index -1 detaches the window. An index that names no panel is reset to -1 without detaching.
    // Any other index hangs this window under that panel's window. Place runs in every case, so
    // the stored position is applied under whatever parent the window now has.
    if (parentIndex == -1) {
        if (w != nullptr && w->parent != nullptr) Reparent(w, nullptr);
    } else if (GetGameUI(parentIndex) == nullptr) {
        parentIndex = -1;
    } else if (w != nullptr) {
        CNztWnd* p = GameUIList[parentIndex]->mainWnd;
        if (p != nullptr && p != w && w->parent != p) {
            // A panel never hangs under one of its own descendants.
            bool loop = false;
            // Walks up from the intended parent. Meeting this panel's own window on the way means
            // the link would make a cycle, so it is skipped.
            for (CNztWnd* a = p; a != nullptr; a = a->parent) loop = loop || a == w;
            if (!loop) Reparent(w, p);
        }
    }
    Place();
}

void LinkAllGameUIs() {
    // Panels are linked in list order. A parent's own link can still change after its children
    // have been hung under it.
    for (int32_t i = 0; i < GameUICount; ++i)
        if (GameUIList[i] != nullptr) GameUIList[i]->LinkToParent();
}

NztGameUI* GetGameUI(int32_t index) {
    return index >= 0 && index < GameUICount ? GameUIList[index] : nullptr;
}

void ShowGameUI(NztGameUI* g) {
    if (g == nullptr || g->mainWnd == nullptr) return;
    // An interface inside another that is hidden waits for it, as its inventories and counters do.
    g->mainWnd->ShowUnlessParentHidden();
    g->SendEvent(EventShown, 0, 0, 0);
}

void HideGameUI(NztGameUI* g) {
    // Both the hiding and the event are skipped when the panel has no window.
    if (g == nullptr || g->mainWnd == nullptr) return;
    g->mainWnd->SetChildrenVisible(0);
    g->SendEvent(EventHidden, 0, 0, 0);
}

void EnableGameUI(NztGameUI* g) {
    if (g != nullptr && g->mainWnd != nullptr) g->mainWnd->SetChildrenEnabled(1);
}

void DisableGameUI(NztGameUI* g) {
    if (g != nullptr && g->mainWnd != nullptr) g->mainWnd->SetChildrenEnabled(0);
}

void NztGameUI::SetImage(const char* stem) {
    // A null stem changes nothing. An empty stem clears the picture but is still remembered as the
    // name.
    if (mainWnd == nullptr || stem == nullptr) return;
    ReplaceImage(mainWnd->normalImage, stem);
    std::snprintf(imageName, sizeof imageName, "%s", stem);
}

void NztGameUI::SetPressedImage(const char* stem) {
    if (mainWnd == nullptr || stem == nullptr) return;
    ReplaceImage(mainWnd->pressedImage, stem);
    std::snprintf(pressedImageName, sizeof pressedImageName, "%s", stem);
}

void NztGameUI::SetPassOverImage(const char* stem) {
    if (mainWnd == nullptr || stem == nullptr) return;
    ReplaceImage(mainWnd->passOverImage, stem);
    std::snprintf(passOverImageName, sizeof passOverImageName, "%s", stem);
}

void NztGameUI::SetGtxText(int32_t index) {
    // The index is stored even without a window, so it still reaches saved records and
    // RefreshGameUITexts.
    textIndex = index;
    if (mainWnd != nullptr) mainWnd->SetText(GtxEntry(index));
}

void NztGameUI::SetOpacity(float alpha) {
    // The alpha is not stored on the panel, so a later layout does not bring it back.
    if (mainWnd == nullptr) return;
    mainWnd->colour[3] = alpha;
    FadeChildren(alpha);
}

void NztGameUI::RotateChildren(const float angles[3], float pivotX, float pivotY) {
    if (mainWnd == nullptr) return;
    // Only the direct children are visited here; deeper levels are reached by calling this again
    // on each child panel. A counter turns the window its picture is shown in. The check against
    // this stops a panel from calling itself again.
    for (uint32_t i = mainWnd->childCount; i-- > 0;) {
        CNztWnd* c = mainWnd->children[i];
        CNztWnd* target = nullptr;
        NztGameUI* child = nullptr;
        if (IsGameUIWnd(c)) {
            target = c;
            child = static_cast<NztGameUI*>(c->owner);
        } else if (IsCounterWnd(c)) {
            target = CounterShownWnd(static_cast<NztCounter*>(c->owner));
        }
        if (target == nullptr) continue;
        target->angle1 = angles[0];
        target->angle2 = angles[1];
        target->angle3 = angles[2];
        target->pivotX = pivotX;
        target->pivotY = pivotY;
        if (child != nullptr && child != this) child->RotateChildren(angles, pivotX, pivotY);
    }
    // Inventories are found by parentIndex rather than as child windows. A panel missing from the
    // list (self is -1) turns no inventory.
    const int32_t self = IndexOf(this);
    for (int32_t i = InventoryCount; i-- > 0;)
        if (InventoryList[i] != nullptr && self >= 0 && InventoryList[i]->parentIndex == self)
            InventoryList[i]->SetRotation(angles, pivotX, pivotY);
}

// The factors apply to the children's base geometry, not their current size. For example, a factor
// of 2 on a base width of 50 gives 100, however the child was scaled before. Results that are not
// finite keep the old values. Counters of kind 0 also take their full size as their drawn size.
// Inventory spacing uses the x factor for layouts 0 and 1 and the y factor otherwise.
void NztGameUI::ScaleChildren(float sx, float sy) {
    if (mainWnd == nullptr) return;
    const float kx = HudScaleX(), ky = HudScaleY();
    for (uint32_t i = mainWnd->childCount; i-- > 0;) {
        CNztWnd* c = mainWnd->children[i];
        if (IsGameUIWnd(c)) {
            auto* child = static_cast<NztGameUI*>(c->owner);
            if (child == this) continue;
            child->x = FiniteOr(child->baseX * sx, child->x);
            child->y = FiniteOr(child->baseY * sy, child->y);
            child->width = FiniteOr(child->baseWidth * sx, child->width);
            child->height = FiniteOr(child->baseHeight * sy, child->height);
            if (child->mainWnd != nullptr) {
                child->mainWnd->SetPos(child->x * kx, child->y * ky);
                child->mainWnd->SetSize(child->width * kx, child->height * ky);
            }
            child->ScaleChildren(sx, sy);
        } else if (IsCounterWnd(c)) {
            auto* counter = static_cast<NztCounter*>(c->owner);
            counter->x = FiniteOr(counter->baseX * sx, counter->x);
            counter->y = FiniteOr(counter->baseY * sy, counter->y);
            counter->fullWidth = FiniteOr(counter->baseFullWidth * sx, counter->fullWidth);
            counter->fullHeight = FiniteOr(counter->baseFullHeight * sy, counter->fullHeight);
            if (counter->counterKind == 0) {
                counter->width = counter->fullWidth;
                counter->height = counter->fullHeight;
            }
            counter->Place();
            counter->Resize();
        }
    }
    const int32_t self = IndexOf(this);
    for (int32_t i = InventoryCount; i-- > 0;) {
        NztInventory* inv = InventoryList[i];
        if (inv == nullptr || self < 0 || inv->parentIndex != self) continue;
        inv->x = FiniteOr(inv->baseX * sx, inv->x);
        inv->y = FiniteOr(inv->baseY * sy, inv->y);
        inv->slotWidth = FiniteOr(inv->baseSlotWidth * sx, inv->slotWidth);
        inv->slotHeight = FiniteOr(inv->baseSlotHeight * sy, inv->slotHeight);
        inv->spacing = FiniteOr(inv->baseSpacing * (inv->layout <= 1 ? sx : sy), inv->spacing);
        inv->Layout();
    }
}

void NztGameUI::FadeChildren(float alpha) {
    if (mainWnd == nullptr) return;
    for (uint32_t i = mainWnd->childCount; i-- > 0;) {
        CNztWnd* c = mainWnd->children[i];
        if (IsGameUIWnd(c)) {
            auto* child = static_cast<NztGameUI*>(c->owner);
            c->colour[3] = alpha;
            if (child != this) child->FadeChildren(alpha);
        } else if (IsCounterWnd(c)) {
            // A counter fades through the window that shows its picture, which is its image window
            // when it has one.
            if (CNztWnd* shown = CounterShownWnd(static_cast<NztCounter*>(c->owner))) shown->colour[3] = alpha;
        }
    }
    const int32_t self = IndexOf(this);
    for (int32_t i = InventoryCount; i-- > 0;)
        if (InventoryList[i] != nullptr && self >= 0 && InventoryList[i]->parentIndex == self)
            InventoryList[i]->SetAlpha(alpha);
}

void NztGameUI::StartAnim(const GameUIAnimParams& p) {
    // Kind 0 drops every queued animation, and kinds beyond GameUIAnimFade are ignored. Capacity
    // grows by one slot only when the array is full.
    if (p.kind == 0) {
        std::free(anims);
        anims = nullptr;
        animCount = animCapacity = 0;
        return;
    }
    if (p.kind > GameUIAnimFade) return;
    if (animCount == animCapacity) {
        auto* grown = static_cast<GameUIAnim*>(std::realloc(anims, (size_t(animCapacity) + 1) * sizeof(GameUIAnim)));
        if (grown == nullptr) return;
        anims = grown;
        ++animCapacity;
    }
    GameUIAnim a;
    a.kind = p.kind;
    a.duration = FiniteOr(p.duration, 0.0f);
    // Move uses only the start pair, which is the total offset to cover. Rotate converts degrees
    // to 4096 units per turn. Scale uses two factors, and fade uses only the first value.
    switch (p.kind) {
    case GameUIAnimMove:
        a.start[0] = p.start[0];
        a.start[1] = p.start[1];
        break;
    case GameUIAnimRotate:
        for (int i = 0; i < 3; ++i) {
            a.start[i] = p.start[i] * DegreesToUnits;
            a.end[i] = p.end[i] * DegreesToUnits;
        }
        break;
    case GameUIAnimScale:
        a.start[0] = p.start[0];
        a.start[1] = p.start[1];
        a.end[0] = p.end[0];
        a.end[1] = p.end[1];
        break;
    default:
        a.start[0] = p.start[0];
        a.end[0] = p.end[0];
        break;
    }
    // Non-finite values become 0, so the steps in ApplyAnim never start from NaN.
    for (float& v : a.start) v = FiniteOr(v, 0.0f);
    for (float& v : a.end) v = FiniteOr(v, 0.0f);
    anims[animCount++] = a;
    // A duration of zero or less is applied at once, without waiting for the next frame.
    if (a.duration <= 0.0f) StepAnim(animCount - 1);
}

void NztGameUI::StepAnims() {
    // The walk runs from the end, so a finished animation that StepAnim removes does not shift the
    // entries still to be visited. The bound check keeps i inside the list if it shrank.
    for (int32_t i = animCount; i-- > 0;)
        if (i < animCount) StepAnim(i);
}

void NztGameUI::RemoveAnim(int32_t i) {
    if (i < 0 || i >= animCount) return;
    for (int32_t j = i + 1; j < animCount; ++j) anims[j - 1] = anims[j];
    --animCount;
}

// Elapsed time grows by each frame's time. While it stays within the duration, t = elapsed /
// duration lies between 0 and 1. Once past, the entry is copied before RemoveAnim shifts later
// entries over its slot, and the copy is applied with t = 1 as the last step. Without a window the
// animation is simply dropped.
void NztGameUI::StepAnim(int32_t i) {
    if (mainWnd == nullptr) {
        RemoveAnim(i);
        return;
    }
    GameUIAnim& a = anims[i];
    a.elapsed += FrameTiming.frameTime;
    // A zero duration (or one that has run out) applies the end at once; t never divides by 0.
    if (a.duration > 0.0f && a.elapsed <= a.duration) {
        ApplyAnim(a, a.elapsed / a.duration, false);
        return;
    }
    GameUIAnim done = a;
    RemoveAnim(i);
    ApplyAnim(done, 1.0f, true);
}

void NztGameUI::ApplyAnim(GameUIAnim& a, float t, bool last) {
    if (mainWnd == nullptr) return;
    const float kx = HudScaleX(), ky = HudScaleY();
    switch (a.kind) {
    case GameUIAnimMove: {
        // The end pair holds the offset already applied. Each step moves by the gap between
        // start·t and that amount. For example, with a start of 100, t = 0.5 applies 50, and a
        // later t = 0.75 adds 25; the last step adds whatever is left to reach 100.
        float stepX, stepY;
        if (last) {
            stepX = a.start[0] - a.end[0];
            stepY = a.start[1] - a.end[1];
        } else {
            stepX = a.start[0] * t - a.end[0];
            stepY = a.start[1] * t - a.end[1];
        }
        // Finite but huge values may overflow on the way: such a step is not taken.
        if (!std::isfinite(stepX) || !std::isfinite(x + stepX) || !std::isfinite(baseX + stepX) ||
            !std::isfinite(a.end[0] + stepX))
            stepX = 0.0f;
        if (!std::isfinite(stepY) || !std::isfinite(y + stepY) || !std::isfinite(baseY + stepY) ||
            !std::isfinite(a.end[1] + stepY))
            stepY = 0.0f;
        a.end[0] += stepX;
        a.end[1] += stepY;
        x += stepX;
        y += stepY;
        // On the last step the base is set to the final position; earlier steps move the base by
        // the same amounts as the position, so LayoutAllGameUIs keeps the move.
        if (last) {
            baseX = x;
            baseY = y;
        } else {
            baseX += stepX;
            baseY += stepY;
        }
        Place();
        break;
    }
    case GameUIAnimRotate: {
        float angles[3];
        // Angles are interpolated linearly. On the last step an angle that rounds to a whole
        // number of turns is set to 0, so 4096 or 8192 become 0.
        for (int k = 0; k < 3; ++k) {
            angles[k] = last ? a.end[k] : a.start[k] + (a.end[k] - a.start[k]) * t;
            if (last) {
                const double r = std::nearbyint(double(angles[k]));
                if (std::fmod(r, 4096.0) == 0.0) angles[k] = 0.0f;
            }
        }
        CNztWnd* w = mainWnd;
        // The pivot is the centre of the window's screen rectangle, and RotateChildren turns the
        // children about that same point.
        const float px = (w->screenLeft + w->screenRight) * 0.5f;
        const float py = (w->screenTop + w->screenBottom) * 0.5f;
        w->angle1 = angles[0];
        w->angle2 = angles[1];
        w->angle3 = angles[2];
        w->pivotX = px;
        w->pivotY = py;
        RotateChildren(angles, px, py);
        break;
    }
    case GameUIAnimScale: {
        // Scaling starts from the base size and keeps the centre fixed. For example, with a base
        // and current width of 100 at x = 10, a factor of 1.5 gives a width of 150 and x = 10 − 25
        // = −15.
        const float sx = a.start[0] + (a.end[0] - a.start[0]) * t;
        const float sy = a.start[1] + (a.end[1] - a.start[1]) * t;
        const float newWidth = baseWidth * sx, newHeight = baseHeight * sy;
        const float newX = x - (newWidth - width) * 0.5f, newY = y - (newHeight - height) * 0.5f;
        // A scale that overflows the geometry is not applied.
        if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(newWidth) || !std::isfinite(newHeight) ||
            !std::isfinite(newX) || !std::isfinite(newY))
            break;
        x = newX;
        y = newY;
        width = newWidth;
        height = newHeight;
        mainWnd->SetSize(width * kx, height * ky);
        Place();
        ScaleChildren(sx, sy);
        break;
    }
    case GameUIAnimFade: {
        // Alpha is interpolated from the first start and end values only.
        const float alpha = a.start[0] + (a.end[0] - a.start[0]) * t;
        mainWnd->colour[3] = alpha;
        FadeChildren(alpha);
        break;
    }
    default:
        break;
    }
}

void NztGameUI::SaveText(const char* saveName) {
    // Without a window there is no caption to keep: nothing is written.
    if (mainWnd == nullptr) return;
    const char* path = SavePath(saveName);
    if (path == nullptr) return;
    AtomicSave save;
    if (!save.Open(path)) return;
    BinWriter out(save.Stream());
    // The length is capped at GameUITextMax, which matches the limit ParseGameUIText accepts.
    const uint32_t length = static_cast<uint32_t>(strnlen(mainWnd->text, GameUITextMax));
    out.U32(length);
    if (length != 0) out.Bytes(mainWnd->text, length);
    save.Commit();  // refused, in one line, when a write failed
}

void NztGameUI::LoadText(const char* saveName) {
    const char* path = SavePath(saveName);
    if (path == nullptr) return;
    NztFile file;
    if (!file.OpenFile(path, 1)) return;
    // At most the length word and GameUITextMax bytes are read. Longer files are cut short, and
    // only the stored length decides how much is used.
    uint8_t bytes[4 + GameUITextMax];
    const uint32_t got = file.Read(sizeof bytes, bytes);
    file.Close();
    char caption[256];
    uint32_t length = 0;
    if (!ParseGameUIText(bytes, got, caption, &length)) {
        std::fprintf(stderr, "gameui: %s is not a caption save\n", path);
        return;
    }
    // A save of length 0 keeps the caption and its text index; stored bytes that begin with a zero
    // are an empty caption all the same.
    if (length == 0) return;
    // A loaded caption no longer comes from a numbered text entry, so the index is set to -1.
    textIndex = -1;
    if (mainWnd != nullptr) std::memcpy(mainWnd->text, caption, sizeof caption);
}

void NztGameUI::RefreshTextSize() {
    CNztWnd_Button* w = mainWnd;
    if (w == nullptr) return;
    // Uses whichever font size is current. A size of 0 gets an inverse of 0 instead of a division
    // by zero.
    w->fontSize = RenderState.currentFontSize;
    w->inverseFontSize = w->fontSize != 0.0f ? 1.0f / w->fontSize : 0.0f;
    MeasureText(w->text, &w->textWidth, &w->textHeight, &w->textDepth);
    w->textOffsetX = textOffsetX * HudScaleX();
    w->textOffsetY = textOffsetY * HudScaleY();
}

void RefreshGameUITexts() {
    for (int32_t i = GameUICount; i-- > 0;) {
        NztGameUI* g = GameUIList[i];
        // Each caption is set again from its stored text index.
        if (g != nullptr && g->mainWnd != nullptr) g->mainWnd->SetText(GtxEntry(g->textIndex));
    }
}

void LayoutAllGameUIs() {
    const float kx = HudScaleX(), ky = HudScaleY();
    for (int32_t i = GameUICount; i-- > 0;) {
        NztGameUI* g = GameUIList[i];
        if (g == nullptr || g->mainWnd == nullptr) continue;
        // Every panel goes back to its base geometry. This undoes scale animations, which change
        // only the current values; finished moves remain because they also moved the base.
        g->x = g->baseX;
        g->y = g->baseY;
        g->width = g->baseWidth;
        g->height = g->baseHeight;
        g->mainWnd->SetPos(g->x * kx, g->y * ky);
        g->mainWnd->SetSize(g->width * kx, g->height * ky);
        g->mainWnd->pressInflate = g->pressInflate * kx;
        g->RefreshTextSize();
    }
}

void NztGameUI::DestroyWnd() {
    CNztWnd* w = mainWnd;
    if (w == nullptr) return;
    // The panels, counters and slots hanging under this one are not its own: they stay, hidden and
    // detached, and nobody keeps pointing at the window that goes.
    while (w->childCount > 0) {
        // The last child is always taken, and Reparent removes it from this window, so childCount
        // falls by one each pass and the loop ends.
        CNztWnd* c = w->children[w->childCount - 1];
        Reparent(c, nullptr);
        c->SetChildrenVisible(0);
    }
    const int32_t self = IndexOf(this);
    // Counters and inventories that pointed at this window drop the pointer. Inventories tied to
    // this panel by index drop it as well.
    for (int32_t i = CounterCount; i-- > 0;)
        if (CounterList[i] != nullptr && CounterList[i]->parentWnd == w) CounterList[i]->parentWnd = nullptr;
    for (int32_t i = InventoryCount; i-- > 0;)
        if (InventoryList[i] != nullptr && (InventoryList[i]->parentWnd == w || (self >= 0 && InventoryList[i]->parentIndex == self)))
            InventoryList[i]->parentWnd = nullptr;
    mainWnd = nullptr;
    // The callback is cleared before the window goes, so GameUIWndCallback does not run on this
    // panel during destruction.
    w->eventCallback = nullptr;
    ::DestroyWnd(w, 1);
}

void NztGameUI::Release() {
    // Events and animations are cleared before the window is destroyed.
    ClearEvents();
    eventRecordCount = 0;
    std::free(anims);
    anims = nullptr;
    animCount = animCapacity = 0;
    DestroyWnd();
}

void DestroyAllGameUIs() {
    for (int32_t i = GameUICount; i-- > 0;) {
        if (GameUIList[i] == nullptr) continue;
        GameUIList[i]->Release();
        delete GameUIList[i];
    }
    std::free(GameUIList);
    GameUIList = nullptr;
    GameUICount = 0;
}

uint32_t GameUIButtonCallback(CNztWnd* window) {
    // The callback is checked first, so the owner of a button belonging to something else is never
    // cast to a panel.
    auto* g = window != nullptr && window->eventCallback == GameUIWndCallback ? static_cast<NztGameUI*>(window->owner) : nullptr;
    if (g != nullptr) g->SendEvent(EventClicked, 0, 0, 0);
    return 1;
}

uint32_t GameUIWndCallback(uint32_t message, CNztWnd* window, float a, float, float) {
    // Returns 1 for every message.
    auto* g = window != nullptr ? static_cast<NztGameUI*>(window->owner) : nullptr;
    if (g == nullptr) return 1;
    switch (message) {
    case WndMsgDestroyed:
        // The pointer is cleared only when the destroyed window is this panel's own.
        if (g->mainWnd == window) g->mainWnd = nullptr;
        break;
    case WndMsgBeforeBody:
        // The font is restored and animations are stepped just before the body draws, so
        // animations advance once per drawn frame, only while the window is drawn.
        RestoreGameFont();
        g->StepAnims();
        break;
    case WndMsgMouseEnter:
        g->SendEvent(EventPointerEntered, 0, 0, 0);
        break;
    case WndMsgMouseLeave:
        g->SendEvent(EventPointerLeft, 0, 0, 0);
        break;
    case WndMsgChar: {
        // The character code comes in as a float; negative or out-of-range values become 0. Code
        // 13 sends the Enter event and 27 the Escape event. Any other character remeasures the
        // caption with the game font, since typing may have changed it.
        const uint32_t code = a >= 0.0f && a < 4294967296.0f ? static_cast<uint32_t>(a) : 0;
        if (code == 13) {
            g->SendEvent(EventEnter, 0, 0, 0);
        } else if (code == 27) {
            g->SendEvent(EventEscape, 0, 0, 0);
        } else {
            RestoreGameFont();
            if (g->mainWnd != nullptr)
                MeasureText(g->mainWnd->text, &g->mainWnd->textWidth, &g->mainWnd->textHeight, &g->mainWnd->textDepth);
        }
        break;
    }
    default:
        break;
    }
    return 1;
}
