/*
 * Manages on-screen inventories: rows or columns of 3D slot windows, each showing a held scene
 * object or entity as a turning model or as an icon. A global array of inventories grows by one
 * with each creation, and the newest one becomes the target of the keypad handler. Each inventory
 * keeps three parallel vectors (slot windows, item handles, icon textures) whose length always
 * equals itemCount, and it resolves handles back to objects on every access. Adding, removing,
 * using and selecting items all send events, and those event handlers may destroy the inventory or
 * the item. So each step after an event first checks StillThere. Inventories can be saved to and
 * loaded from per-save files of model names, and scene records can be read and written field by
 * field.
 */
#include "ui/inventory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "character/entity.h"
#include "core/binio.h"
#include "core/input.h"
#include "core/nztfile.h"
#include "core/paths.h"
#include "model/mesh.h"
#include "objects/objlookup.h"
#include "objects/objtype.h"
#include "render/renderstate.h"
#include "render/texture.h"
#include "ui/gameui.h"
#include "ui/uirecord.h"
#include "ui/wnd.h"

// Grown with realloc by one entry per CreateInventory; each entry is a heap inventory, deleted by
// DestroyAllInventories.
NztInventory** InventoryList = nullptr;
int32_t InventoryCount = 0;
// Points at the most recently created inventory; HandleInventoryKeys acts only on it.
NztInventory* CurrentInventory = nullptr;

namespace {

// Events fired on an inventory.
constexpr uint32_t EventItemAdded = 0;
constexpr uint32_t EventItemRemoved = 1;
constexpr uint32_t EventItemUsed = 2;
constexpr uint32_t EventSelectedNext = 3;
constexpr uint32_t EventSelectedPrevious = 4;
constexpr uint32_t EventShown = 5;
constexpr uint32_t EventHidden = 6;
constexpr uint32_t EventFull = 7;
constexpr uint32_t EventEmpty = 8;
// Fired on the item itself when it is used.
constexpr uint32_t EventUseItem = 35;
// The pointer event of an item's records: such an item can be dragged.
constexpr int32_t EventPointer = 36;

constexpr float YawSpinStep = 16.0f;  // angle units per drawn frame of a turning item
// Most names one load reads, whatever the stored count says.
constexpr uint32_t MaxInventoryLoad = 4096;

// Gives a window the image of a stem with its own reference (none for an empty stem).
void SetWndImage(CNztWnd* w, const char* stem) {
    // A null window is ignored; a stem with no image file clears the window's image.
    if (w == nullptr) return;
    char path[300];
    w->SetImage(UiImageFile(path, stem) ? path : nullptr);
}

NztBaseObject* AsModel(NztEventObject* o) { return dynamic_cast<NztBaseObject*>(o); }

// Yields the model name only for objects that cast to NztBaseObject and have a mesh, otherwise
// null.
const char* ModelName(NztEventObject* o) {
    NztBaseObject* b = AsModel(o);
    return b != nullptr && b->mesh != nullptr ? b->mesh->Name : nullptr;
}

// Maps a save name to USER/<name>.ivt under the data path, or returns null when the name is
// refused or the formatted path comes back empty.
const char* SavePath(const char* saveName) {
    if (!PlainSaveName(saveName)) {
        std::fprintf(stderr, "inventory: refused save name \"%.255s\"\n", saveName ? saveName : "");
        return nullptr;
    }
    const char* path = DataPathFormat("USER/%s.ivt", saveName);
    return path[0] ? path : nullptr;
}

// Only windows carrying one of the inventory handlers are treated as slots, so an owner pointer
// set by other code is never cast to an inventory.
NztInventory* OwnerOf(CNztWnd* w) {
    if (w == nullptr || w->owner == nullptr) return nullptr;
    if (w->clickHandler != InventorySlotClick && w->eventCallback != InventorySlotCallback) return nullptr;
    return static_cast<NztInventory*>(w->owner);
}

// Returns the index of w among the live slots, or -1 once the window has been destroyed or nulled
// out of slotWnds.
int32_t SlotOfWnd(const NztInventory* inv, const CNztWnd* w) {
    for (int32_t i = inv->itemCount; i-- > 0;)
        if (inv->slotWnds[size_t(i)] == w) return i;
    return -1;
}

// Edge-triggered: true only on the frame an action goes from 0 to nonzero, so holding a key acts
// once.
bool Pressed(int action) {
    return KeyStates.actions != nullptr && KeyStates.previousActions != nullptr && KeyStates.actions[action] != 0 &&
           KeyStates.previousActions[action] == 0;
}

}  // namespace

// Reads fields in exactly the order WriteInventoryRecord writes them; any change to one must be
// mirrored in the other. The result reports whether every read succeeded, and fields may be partly
// filled on failure.
bool ReadInventoryRecord(BinReader& in, InventoryRecord* r) {
    in.Text(r->name);
    in.Text(r->selectedImageName);
    in.Text(r->slotImageName);
    in.Text(r->pressedImageName);
    r->layout = in.U32();
    r->parentIndex = in.I32();
    r->capacity = in.I32();
    r->useIcons = in.U32();
    r->x = in.F32();
    r->y = in.F32();
    r->slotWidth = in.F32();
    r->slotHeight = in.F32();
    r->spacing = in.F32();
    r->unselectedInflate = in.F32();
    r->pressGrowth = in.F32();
    return in.Ok();
}

void WriteInventoryRecord(BinWriter& out, const InventoryRecord& r) {
    WriteFixedText(out, r.name);
    WriteFixedText(out, r.selectedImageName);
    WriteFixedText(out, r.slotImageName);
    WriteFixedText(out, r.pressedImageName);
    out.U32(r.layout);
    out.I32(r.parentIndex);
    out.I32(r.capacity);
    out.U32(r.useIcons);
    out.F32(r.x);
    out.F32(r.y);
    out.F32(r.slotWidth);
    out.F32(r.slotHeight);
    out.F32(r.spacing);
    out.F32(r.unselectedInflate);
    out.F32(r.pressGrowth);
}

// Each reference takes 8 bytes (two u32), so Fits checks the stored count against the remaining
// bytes before anything is allocated. A failed read leaves the caller's vector untouched.
bool ReadInventoryItemList(BinReader& in, std::vector<InventoryItemRef>* items) {
    const uint32_t count = in.U32();
    if (!in.Ok() || !in.Fits(count, 8)) return false;
    std::vector<InventoryItemRef> list(count);
    for (InventoryItemRef& ref : list) {
        ref.id = in.U32();
        ref.kind = in.U32();
    }
    if (!in.Ok()) return false;
    *items = std::move(list);
    return true;
}

void WriteInventoryItemList(BinWriter& out, const std::vector<InventoryItemRef>& items) {
    out.U32(static_cast<uint32_t>(items.size()));
    for (const InventoryItemRef& ref : items) {
        out.U32(ref.id);
        out.U32(ref.kind);
    }
}

// Save layout: version, count, then count fixed-size name blocks. A count larger than the data is
// tolerated: reading stops at maxNames or when less than one block remains, and the result is
// still true. Only a wrong version or a short header fails.
bool ParseInventorySave(const uint8_t* data, size_t bytes, std::vector<std::vector<char>>* names,
                        uint32_t maxNames) {
    BinReader in(data, bytes);
    if (in.U32() != InventorySaveVersion) return false;
    const uint32_t count = in.U32();
    if (!in.Ok()) return false;
    names->clear();
    for (uint32_t i = 0; i < count && names->size() < maxNames && in.Remaining() >= InventoryModelNameBytes; ++i) {
        std::vector<char> name(InventoryModelNameBytes);
        in.Read(name.data(), InventoryModelNameBytes);
        // Forces termination so a full-width stored name can never run past its block.
        name.back() = 0;
        names->push_back(std::move(name));
    }
    return true;
}

NztInventory::NztInventory() {
    kind = ObjectKindInventory;
    range = 500.0f;
}

// If realloc fails, null is returned and the existing list is kept. The count is raised only after
// the windows are built, so the new entry is counted once it is fully set up.
NztInventory* CreateInventory(const InventoryRecord& record) {
    auto* grown =
        static_cast<NztInventory**>(std::realloc(InventoryList, (size_t(InventoryCount) + 1) * sizeof(NztInventory*)));
    if (grown == nullptr) return nullptr;
    InventoryList = grown;
    auto* inv = new NztInventory;
    InventoryList[InventoryCount] = inv;
    BuildInventoryWnds(inv, record);
    ++InventoryCount;
    CurrentInventory = inv;
    return inv;
}

// Copies the record into the inventory, clamping an unknown layout to 0 and replacing non-finite
// floats with 0. The base* copies keep the values as loaded, apart from the layout and the
// NaN/infinity checks. The frame window is built only on first call, so rebuilding keeps it, and
// its children start hidden until a slot is pressed.
void BuildInventoryWnds(NztInventory* inv, const InventoryRecord& r) {
    std::snprintf(inv->name, sizeof inv->name, "%s", r.name);
    std::snprintf(inv->selectedImageName, sizeof inv->selectedImageName, "%s", r.selectedImageName);
    std::snprintf(inv->slotImageName, sizeof inv->slotImageName, "%s", r.slotImageName);
    std::snprintf(inv->pressedImageName, sizeof inv->pressedImageName, "%s", r.pressedImageName);
    inv->layout = r.layout;
    if (inv->layout > 3) {
        std::fprintf(stderr, "inventory: \"%.63s\" has unknown layout %u, laid out left to right\n", r.name, r.layout);
        inv->layout = 0;
    }
    inv->parentIndex = r.parentIndex;
    inv->capacity = r.capacity;
    inv->useIcons = r.useIcons;
    inv->x = inv->baseX = FiniteOr(r.x, 0.0f);
    inv->y = inv->baseY = FiniteOr(r.y, 0.0f);
    inv->slotWidth = inv->baseSlotWidth = FiniteOr(r.slotWidth, 0.0f);
    inv->slotHeight = inv->baseSlotHeight = FiniteOr(r.slotHeight, 0.0f);
    inv->spacing = inv->baseSpacing = FiniteOr(r.spacing, 0.0f);
    inv->unselectedInflate = inv->baseUnselectedInflate = FiniteOr(r.unselectedInflate, 0.0f);
    inv->pressGrowth = FiniteOr(r.pressGrowth, 0.0f);
    if (inv->frameWnd == nullptr) {
        const float sx = HudScaleX(), sy = HudScaleY();
        CNztWnd* w = CreateWnd(nullptr, 0.0f, 0.0f, inv->slotWidth * sx, inv->slotHeight * sy, nullptr);
        inv->frameWnd = w;
        if (w != nullptr) {
            w->titleBar = w->captionButtons = w->border = w->opaqueWhenFocused = 0;
            w->movable = w->resizable = 0;
            w->minimumWidth = w->minimumHeight = w->captionHeight = 0.0f;
            w->SetSize(inv->slotWidth * sx, inv->slotHeight * sy);
            w->textColour[0] = w->textColour[1] = w->textColour[2] = 1.0f;
            w->colour[0] = w->colour[1] = w->colour[2] = 0.0f;
            w->colour[3] = 1.0f;
            w->SetChildrenEnabled(0);
            w->SetChildrenVisible(0);
        }
    }
    AttachInventoryToGameUI(inv, inv->parentIndex);
}

// Starts from a value-initialised record so fields not copied below do not carry stale data into
// the scene file.
void NztInventory::FillSceneRecord(InventoryRecord* r) const {
    *r = InventoryRecord{};
    std::snprintf(r->name, sizeof r->name, "%s", name);
    std::snprintf(r->selectedImageName, sizeof r->selectedImageName, "%s", selectedImageName);
    std::snprintf(r->slotImageName, sizeof r->slotImageName, "%s", slotImageName);
    std::snprintf(r->pressedImageName, sizeof r->pressedImageName, "%s", pressedImageName);
    r->layout = layout;
    r->parentIndex = parentIndex;
    r->capacity = capacity;
    r->useIcons = useIcons;
    r->x = x;
    r->y = y;
    r->slotWidth = slotWidth;
    r->slotHeight = slotHeight;
    r->spacing = spacing;
    r->unselectedInflate = unselectedInflate;
    r->pressGrowth = pressGrowth;
}

// Produces one entry per slot; slots whose object is gone or is not a scene object or entity keep
// a value-initialised entry.
std::vector<InventoryItemRef> NztInventory::ItemRefs() const {
    std::vector<InventoryItemRef> refs(static_cast<size_t>(itemCount));
    for (int32_t i = 0; i < itemCount; ++i) {
        NztEventObject* o = Item(i);
        if (o != nullptr && (o->kind == ObjectKindScn || o->kind == ObjectKindEntity)) {
            refs[size_t(i)].id = static_cast<uint32_t>(o->id);
            refs[size_t(i)].kind = static_cast<uint32_t>(o->kind);
        }
    }
    return refs;
}

// Items whose kind is not a scene object or entity, or whose id resolves to nothing, are skipped.
// AddItem sends events that can destroy the inventory, so the loop stops once its handle no longer
// resolves.
void AddInventoryItems(NztInventory* inv, const std::vector<InventoryItemRef>& refs) {
    if (inv == nullptr) return;
    const uint32_t self = inv->Handle();
    for (const InventoryItemRef& ref : refs) {
        NztEventObject* o = nullptr;
        if (ref.kind == ObjectKindScn || ref.kind == ObjectKindEntity)
            o = FindSceneObject(static_cast<int32_t>(ref.kind), static_cast<int32_t>(ref.id));
        if (o == nullptr) continue;
        DeactivateObjectForInventory(o);
        inv->AddItem(o);
        if (!StillThere(inv, self)) return;
    }
}

// An index of -1 means no parent; an index with no game UI or no main window falls back to -1 with
// a null parent. Every slot window not already under the chosen parent is detached from its old
// parent, added to the new one, and has its rect recomputed.
void AttachInventoryToGameUI(NztInventory* inv, int32_t index) {
    inv->parentIndex = index;
    inv->parentWnd = nullptr;
    if (index != -1) {
        NztGameUI* g = GetGameUI(index);
        if (g == nullptr || g->mainWnd == nullptr)
            inv->parentIndex = -1;
        else
            inv->parentWnd = g->mainWnd;
    }
    for (int32_t i = inv->itemCount; i-- > 0;) {
        CNztWnd* w = inv->slotWnds[size_t(i)];
        if (w == nullptr || w == inv->parentWnd || w->parent == inv->parentWnd) continue;
        if (w->parent != nullptr) w->parent->RemoveChild(w);
        w->parent = inv->parentWnd;
        if (inv->parentWnd != nullptr) inv->parentWnd->AddChild(w);
        w->UpdateRect();
    }
}

// Positions are in unscaled HUD units; callers multiply by HudScaleX/Y. Example: layout 0, x 10,
// slotWidth 32, spacing 4 puts slot 2 at x 10 + 2*36 = 82. Layouts 1 to 3 step left, down and up
// respectively.
void NztInventory::SlotPosition(int32_t i, float* px, float* py) const {
    *px = x;
    *py = y;
    switch (layout) {
    case 1:
        *px = x - float(i) * (slotWidth + spacing);
        break;
    case 2:
        *py = y + float(i) * (slotHeight + spacing);
        break;
    case 3:
        *py = y - float(i) * (slotHeight + spacing);
        break;
    default:
        *px = x + float(i) * (slotWidth + spacing);
        break;
    }
}

// Items are held as handles, so an object destroyed elsewhere reads back as null here rather than
// as a dangling pointer.
NztEventObject* NztInventory::Item(int32_t i) const {
    return i >= 0 && i < itemCount ? ResolveEventObject(items[size_t(i)]) : nullptr;
}

int32_t NztInventory::SlotOf(const NztEventObject* object) const {
    if (object == nullptr) return -1;
    for (int32_t i = itemCount; i-- > 0;)
        if (Item(i) == object) return i;
    return -1;
}

// Each of the three textures is released before its reload, so repeated calls hold one texture per
// slot of this array; a stem with no file leaves 0.
void NztInventory::ReloadImages() {
    char path[300];
    uint32_t* slots[3] = {&selectedImage, &slotImage, &pressedImage};
    const char* stems[3] = {selectedImageName, slotImageName, pressedImageName};
    for (int k = 0; k < 3; ++k) {
        if (*slots[k] != 0) ReleaseTexture(*slots[k]);
        *slots[k] = UiImageFile(path, stems[k]) ? LoadTexture(path, 0, 0) : 0;
    }
    SetWndImage(frameWnd, selectedImageName);
}

// Duplicates and null are refused. The new slot window copies the inventory's current shown state,
// depth, rotation and alpha, so it matches the existing slots. Objects with the pointer event get
// the drag callback and a movable window.
void NztInventory::AddItem(NztEventObject* object) {
    if (object == nullptr || SlotOf(object) >= 0) return;
    ReloadImages();
    const int32_t index = itemCount;
    float px, py;
    SlotPosition(index, &px, &py);
    const float sx = HudScaleX(), sy = HudScaleY();
    CNztWnd_3D* w = Create3DWnd(px * sx, py * sy, slotWidth * sx, slotHeight * sy, InventorySlotClick, parentWnd);
    if (w == nullptr) return;
    w->titleBar = w->captionButtons = w->border = w->opaqueWhenFocused = 0;
    w->movable = w->resizable = 0;
    w->minimumWidth = w->minimumHeight = w->captionHeight = 0.0f;
    w->textColour[0] = w->textColour[1] = w->textColour[2] = 1.0f;
    w->colour[0] = w->colour[1] = w->colour[2] = 0.0f;
    w->colour[3] = alpha;
    if (shown != 0)
        w->ShowUnlessParentHidden();
    else
        w->SetChildrenVisible(0);
    if (depthKey != -1.0f) w->depthKey = depthKey;
    if (rotation[0] != 0.0f || rotation[1] != 0.0f || rotation[2] != 0.0f) {
        w->angle1 = rotation[0];
        w->angle2 = rotation[1];
        w->angle3 = rotation[2];
        w->pivotX = rotationCentre[0];
        w->pivotY = rotationCentre[1];
    }
    w->owner = this;
    if (object->HasEventType(EventPointer)) {
        w->eventCallback = InventorySlotCallback;
        w->movable = 1;
    }
    const uint32_t icon = useIcons != 0 ? LoadInventoryIcon(object) : 0;
    SetWndImage(w, selectedImageName);
    // With an icon the window shows a still image; without one it shows the model turning about
    // its yaw axis.
    if (icon != 0) {
        w->overlayImage = icon;  // owned by the icon array; cleared before the window goes
        w->showModel = 0;
        w->spinning = 0;
        w->spinSteps[0] = w->spinSteps[1] = 0.0f;
    } else {
        w->showModel = 1;
        w->spinning = 1;
        w->spinSteps[0] = YawSpinStep;
        w->spinSteps[1] = 0.0f;
    }
    // The three vectors and itemCount are updated together so every index refers to the same slot
    // in each.
    slotWnds.push_back(w);
    items.push_back(object->Handle());
    icons.push_back(icon);
    itemCount += 1;
    w->shownObject = object;
    w->ShowObject();
    SelectSlot(index);
    const uint32_t self = Handle();
    // Events may destroy the inventory, so each later step is guarded by StillThere.
    SendEvent(EventItemAdded, 0, 0, 0);
    if (!StillThere(this, self)) return;
    if (itemCount >= capacity) SendEvent(EventFull, 0, 0, 0);
    if (!StillThere(this, self)) return;
    // A handler may have removed this slot; the size is reapplied only if the window is still one
    // of the slots.
    const int32_t slot = SlotOfWnd(this, w);
    if (slot >= 0) w->SetSize(slotWidth * sx, slotHeight * sy);
}

// The slot entry is nulled before DestroyWnd, so a destroy callback cannot find the window by
// slot. The overlay is cleared before the window goes because the texture belongs to icons, which
// is released afterwards.
void NztInventory::DestroySlotWnd(int32_t i) {
    CNztWnd_3D* w = slotWnds[size_t(i)];
    slotWnds[size_t(i)] = nullptr;
    if (w != nullptr) {
        w->SetImage(nullptr);
        w->overlayImage = 0;
        w->shownObject = nullptr;
        w->secondObject = nullptr;
        w->eventCallback = nullptr;
        DestroyWnd(w, 1);
    }
    if (icons[size_t(i)] != 0) ReleaseTexture(icons[size_t(i)]);
    icons[size_t(i)] = 0;
}

// Returns 1 when a slot was removed and 0 for an out-of-range index, so callers can sum removals.
// SelectSlot(selected) then re-clamps the selection to the shorter list.
int32_t NztInventory::RemoveItem(int32_t i) {
    if (i < 0 || i >= itemCount) return 0;
    itemCount -= 1;
    DestroySlotWnd(i);
    slotWnds.erase(slotWnds.begin() + i);
    items.erase(items.begin() + i);
    icons.erase(icons.begin() + i);
    SelectSlot(selected);
    const uint32_t self = Handle();
    SendEvent(EventItemRemoved, 0, 0, 0);
    if (!StillThere(this, self)) return 1;
    if (itemCount == 0) SendEvent(EventEmpty, 0, 0, 0);
    return 1;
}

// Walks downward so erasing a slot does not shift slots not yet visited. The i >= itemCount test
// covers event handlers that removed other slots during an earlier removal.
int32_t NztInventory::DropLostItems() {
    int32_t dropped = 0;
    for (int32_t i = itemCount; i-- > 0;) {
        if (i >= itemCount || Item(i) != nullptr) continue;
        // The window must not draw what is gone before the slot is removed.
        if (CNztWnd_3D* w = slotWnds[size_t(i)]) w->shownObject = nullptr;
        const uint32_t self = Handle();
        RemoveItem(i);
        ++dropped;
        if (!StillThere(this, self)) break;
    }
    return dropped;
}

// Matches by the mesh's Number and its Name, compared without case, so another object sharing the
// same model also counts as found.
int32_t NztInventory::FindItem(NztEventObject* object) const {
    const NztBaseObject* b = AsModel(object);
    if (b == nullptr || b->mesh == nullptr) return -1;
    for (int32_t i = itemCount; i-- > 0;) {
        const NztBaseObject* held = AsModel(Item(i));
        if (held == nullptr || held->mesh == nullptr) continue;
        if (held->mesh->Number == b->mesh->Number && strcasecmp(held->mesh->Name, b->mesh->Name) == 0) return i;
    }
    return -1;
}

// Every slot first gets the unselected look (slot image, inflate, no spinning); then the clamped
// selection gets the selected image, no inflate, spinning and focus. Clamping does not wrap: with
// 3 items, 3 becomes 2 and -1 becomes 0. With no items the range check yields -1, reset to 0, and
// nothing is focused.
void NztInventory::SelectSlot(int32_t i) {
    const float inflate = unselectedInflate * HudScaleX();
    char path[300];
    const bool hasSlot = UiImageFile(path, slotImageName);
    for (int32_t k = itemCount; k-- > 0;) {
        CNztWnd_3D* w = slotWnds[size_t(k)];
        if (w == nullptr) continue;
        w->spinAllowed = 0;
        w->SetImage(hasSlot ? path : nullptr);
        w->inflate = inflate;
    }
    selected = i < 0 ? 0 : (i > itemCount - 1 ? itemCount - 1 : i);
    if (selected < 0) selected = 0;
    if (selected < itemCount) {
        CNztWnd_3D* w = slotWnds[size_t(selected)];
        if (w != nullptr) {
            w->spinAllowed = 1;
            SetWndImage(w, selectedImageName);
            w->inflate = 0.0f;
            SetFocusWnd(w);
        }
    }
}

// Sends its event only when there are items; the returned index is the clamped selection.
int32_t NztInventory::SelectPrevious() {
    if (itemCount > 0) {
        SelectSlot(selected - 1);
        SendEvent(EventSelectedPrevious, 0, 0, 0);
    }
    return selected;
}

int32_t NztInventory::SelectNext() {
    if (itemCount > 0) {
        SelectSlot(selected + 1);
        SendEvent(EventSelectedNext, 0, 0, 0);
    }
    return selected;
}

// Recomputes every slot's position and size from the current HUD scale, then reapplies selection
// styling; LayoutAllInventories calls it for every inventory.
void NztInventory::Layout() {
    const float sx = HudScaleX(), sy = HudScaleY();
    for (int32_t i = itemCount; i-- > 0;) {
        CNztWnd_3D* w = slotWnds[size_t(i)];
        if (w == nullptr) continue;
        float px, py;
        SlotPosition(i, &px, &py);
        w->SetPos(px * sx, py * sy);
        w->SetSize(slotWidth * sx, slotHeight * sy);
    }
    if (frameWnd != nullptr) frameWnd->SetSize(slotWidth * sx, slotHeight * sy);
    SelectSlot(selected);
}

// The item's use event may destroy the item or the inventory, so pointer processing and the
// inventory's own event each run only if their object still resolves.
void NztInventory::UseSelected() {
    if (selected < 0 || selected >= itemCount) return;
    NztEventObject* item = Item(selected);
    const uint32_t self = Handle();
    if (item != nullptr) {
        const uint32_t itemHandle = item->Handle();
        item->SendEvent(EventUseItem, 0, 0, 0);
        if (StillThere(item, itemHandle)) item->ProcessPointerEvents(0);
    }
    if (StillThere(this, self)) SendEvent(EventItemUsed, 0, 0, 0);
}

// Slots under a hidden parent stay hidden; new slots read shown in AddItem.
void NztInventory::Show() {
    shown = 1;
    for (int32_t i = itemCount; i-- > 0;)
        if (slotWnds[size_t(i)] != nullptr) slotWnds[size_t(i)]->ShowUnlessParentHidden();
    SendEvent(EventShown, 0, 0, 0);
}

void NztInventory::Hide() {
    shown = 0;
    for (int32_t i = itemCount; i-- > 0;)
        if (slotWnds[size_t(i)] != nullptr) slotWnds[size_t(i)]->SetChildrenVisible(0);
    SendEvent(EventHidden, 0, 0, 0);
}

// Stored so slots added later get the same depth.
void NztInventory::SetDepth(float key) {
    depthKey = key;
    for (CNztWnd_3D* w : slotWnds)
        if (w != nullptr) w->depthKey = key;
    if (frameWnd != nullptr) frameWnd->depthKey = key;
}

// Copies three angles and the pivot, kept for slots added later as well as applied to the current
// ones.
void NztInventory::SetRotation(const float angles[3], float pivotX, float pivotY) {
    std::memcpy(rotation, angles, sizeof rotation);
    rotationCentre[0] = pivotX;
    rotationCentre[1] = pivotY;
    for (CNztWnd_3D* w : slotWnds) {
        if (w == nullptr) continue;
        w->angle1 = angles[0];
        w->angle2 = angles[1];
        w->angle3 = angles[2];
        w->pivotX = pivotX;
        w->pivotY = pivotY;
    }
}

void NztInventory::SetAlpha(float a) {
    alpha = a;
    for (CNztWnd_3D* w : slotWnds)
        if (w != nullptr) w->colour[3] = a;
}

// Lost items are dropped first so the stored count matches the names written.
void NztInventory::Save(const char* saveName) {
    DropLostItems();
    // An empty inventory is saved too, as a count of 0: skipping it would leave an older save in
    // place, and loading that would bring back items the player no longer holds.
    const char* path = SavePath(saveName);
    if (path == nullptr) return;
    AtomicSave save;
    if (!save.Open(path)) return;
    BinWriter out(save.Stream());
    out.U32(InventorySaveVersion);
    out.U32(static_cast<uint32_t>(itemCount));
    // Names are written from the last slot to the first. An item without a model is written as
    // zero bytes, which FindObjectByModelName rejects at its first test.
    for (int32_t i = itemCount; i-- > 0;) {
        char model[InventoryModelNameBytes] = {};
        if (const char* m = ModelName(Item(i))) std::snprintf(model, sizeof model, "%s", m);
        out.Bytes(model, sizeof model);
    }
    save.Commit();  // refused, in one line, when a write failed
}

// The 8-byte header is read first to learn the count, then at most MaxInventoryLoad names are
// read. The version is not checked here but by ParseInventorySave.
void NztInventory::Load(const char* saveName) {
    const char* path = SavePath(saveName);
    if (path == nullptr) return;
    NztFile file;
    if (!file.OpenFile(path, 1)) return;
    // Every stored name is read, not only as many as there are free slots: a name that matches
    // nothing in the world takes no slot from the names after it.
    std::vector<uint8_t> bytes(8);
    uint32_t got = file.Read(8, bytes.data());
    if (got == 8) {
        BinReader header(bytes.data(), bytes.size());
        header.U32();
        const uint32_t stored = header.U32();
        // Example: a stored count of 10 reads 8 + 10 name blocks; a count of 100000 is cut to 4096
        // blocks.
        const uint32_t names = stored < MaxInventoryLoad ? stored : MaxInventoryLoad;
        bytes.resize(8 + size_t(names) * InventoryModelNameBytes);
        got += file.Read(static_cast<uint32_t>(bytes.size() - 8), bytes.data() + 8);
    }
    file.Close();
    std::vector<std::vector<char>> names;
    if (!ParseInventorySave(bytes.data(), got, &names, MaxInventoryLoad)) {
        std::fprintf(stderr, "inventory: %s is not an inventory save\n", path);
        return;
    }
    const uint32_t self = Handle();
    for (const std::vector<char>& name : names) {
        // Loading stops at capacity. Unregistered or unknown names are skipped without using a
        // slot.
        if (itemCount >= capacity) break;
        NztEventObject* o = FindObjectByModelName(name.data());
        if (o == nullptr || o->registered == 0) continue;
        DeactivateObjectForInventory(o);
        AddItem(o);
        if (!StillThere(this, self)) return;
    }
}

void DeleteInventoryFile(const char* saveName) {
    if (const char* path = SavePath(saveName)) std::remove(path);
}

// Events are cleared first so destroying windows and releasing textures sends nothing. Slot
// windows and icons go before the vectors are cleared, and the frame window's callback is removed
// before it is destroyed.
void NztInventory::Release() {
    ClearEvents();
    eventRecordCount = 0;
    for (int32_t i = itemCount; i-- > 0;) DestroySlotWnd(i);
    slotWnds.clear();
    items.clear();
    icons.clear();
    if (frameWnd != nullptr) {
        frameWnd->eventCallback = nullptr;
        DestroyWnd(frameWnd, 1);
        frameWnd = nullptr;
    }
    for (uint32_t* t : {&selectedImage, &slotImage, &pressedImage}) {
        if (*t != 0) ReleaseTexture(*t);
        *t = 0;
    }
    itemCount = 0;
    selected = 0;
}

// After this, GetInventory returns null for every index and the keypad handler does nothing until
// a new inventory is created.
void DestroyAllInventories() {
    for (int32_t i = InventoryCount; i-- > 0;) {
        if (InventoryList[i] == nullptr) continue;
        InventoryList[i]->Release();
        delete InventoryList[i];
    }
    std::free(InventoryList);
    InventoryList = nullptr;
    InventoryCount = 0;
    CurrentInventory = nullptr;
}

void LayoutAllInventories() {
    for (int32_t i = InventoryCount; i-- > 0;)
        if (InventoryList[i] != nullptr) InventoryList[i]->Layout();
}

// Removes the object from every inventory that holds it and returns how many slots were removed.
// Stops early once a removal event destroys the object itself.
int32_t RemoveItemFromAllInventories(NztEventObject* object) {
    if (object == nullptr) return 0;
    int32_t removed = 0;
    const uint32_t handle = object->Handle();
    for (int32_t i = InventoryCount; i-- > 0;) {
        if (i >= InventoryCount || InventoryList[i] == nullptr) continue;
        const int32_t slot = InventoryList[i]->SlotOf(object);
        if (slot >= 0) removed += InventoryList[i]->RemoveItem(slot);
        if (!StillThere(object, handle)) break;
    }
    return removed;
}

NztInventory* GetInventory(int32_t index) {
    return index >= 0 && index < InventoryCount ? InventoryList[index] : nullptr;
}

// The icon path is built from the model's file stem and mesh number: stem "box" with Number 7
// gives MAPS/ICONES/box1007.Img. No icon (0) for objects without a mesh or when the path cannot be
// formed.
uint32_t LoadInventoryIcon(NztEventObject* object) {
    NztBaseObject* b = AsModel(object);
    if (b == nullptr || b->mesh == nullptr) return 0;
    char stem[256];
    if (!GetPathFileName(stem, b->mesh->Name)) return 0;
    char path[320];
    if (!FormatPath(path, sizeof path, "MAPS/ICONES/%s1%03u.Img", stem, b->mesh->Number)) return 0;
    return LoadTexture(path, 0, 0);
}

// Searches scene objects before entities and returns the first registered match. Failing that, it
// returns the first unregistered match, which Load then skips.
NztEventObject* FindObjectByModelName(const char* name) {
    if (name == nullptr || name[0] == 0) return nullptr;
    NztEventObject* first = nullptr;
    auto test = [&](NztBaseObject* o) {
        if (o == nullptr || o->mesh == nullptr || strcasecmp(o->mesh->Name, name) != 0) return false;
        if (o->registered != 0) return true;
        if (first == nullptr) first = o;
        return false;
    };
    for (uint32_t i = 0; i < ScnObjectCount; ++i)
        if (test(ScnObjectList[i])) return ScnObjectList[i];
    for (uint32_t i = 0; i < EntityCount; ++i)
        if (test(EntityList[i])) return EntityList[i];
    return first;
}

// Pad 4 selects the previous slot, pad 6 the next, pad 5 uses the selection; the else-if chain
// acts on at most one key per call.
void HandleInventoryKeys() {
    NztInventory* inv = CurrentInventory;
    if (inv == nullptr) return;
    if (Pressed(kActionPad4)) {
        if (inv->itemCount > 0) {
            inv->SelectSlot(inv->selected - 1);
            inv->SendEvent(EventSelectedPrevious, 0, 0, 0);
        }
    } else if (Pressed(kActionPad6)) {
        inv->SelectNext();
    } else if (Pressed(kActionPad5)) {
        inv->UseSelected();
    }
}

// Re-checks the count each time because dropping items can send events that change the inventory
// list.
void DropLostInventoryItems() {
    for (int32_t i = InventoryCount; i-- > 0;)
        if (i < InventoryCount && InventoryList[i] != nullptr) InventoryList[i]->DropLostItems();
}

// Called on a slot click; always returns 1. Use happens only when the item's pointer processing
// returns 0, both objects and the window still exist, and the cursor lies inside the frame window
// (draggable slots) or the slot window itself.
uint32_t InventorySlotClick(CNztWnd* window) {
    NztInventory* inv = OwnerOf(window);
    if (inv == nullptr) return 1;
    const int32_t slot = SlotOfWnd(inv, window);
    if (slot < 0) return 1;
    const uint32_t self = inv->Handle();
    NztEventObject* item = inv->Item(slot);
    if (item != nullptr) {
        const uint32_t itemHandle = item->Handle();
        if (item->ProcessPointerEvents(0) == 0 && StillThere(item, itemHandle) &&
            StillThere(inv, self) && IsLiveWnd(window)) {
            const bool draggable = window->eventCallback == InventorySlotCallback;
            const CNztWnd* r = draggable ? inv->frameWnd : window;
            // The window's mouse position is relative to its client area, so the screen origin and
            // caption height are added to compare against screen rects.
            const float px = window->mouseX + window->screenLeft;
            const float py = window->mouseY + window->screenTop + window->captionHeight;
            if (r != nullptr && px >= r->screenLeft && px <= r->screenRight && py >= r->screenTop &&
                py <= r->screenBottom) {
                item->SendEvent(EventUseItem, 0, 0, 0);
                if (StillThere(inv, self)) inv->SendEvent(EventItemUsed, 0, 0, 0);
            }
        }
    }
    if (!StillThere(inv, self)) return 1;
    // The slot is looked up again because the events above may have moved or removed it. An
    // unselected slot (spinAllowed 0, as SelectSlot sets) becomes the selection.
    const int32_t now = SlotOfWnd(inv, window);
    if (now >= 0 && inv->itemCount > 0 && inv->slotWnds[size_t(now)]->spinAllowed == 0) inv->SelectSlot(now);
    inv->Layout();
    return 1;
}

// Handles window messages for draggable slots; always returns 1.
uint32_t InventorySlotCallback(uint32_t message, CNztWnd* window, float, float, float) {
    NztInventory* inv = OwnerOf(window);
    if (inv == nullptr) return 1;
    const int32_t slot = SlotOfWnd(inv, window);
    if (slot < 0) return 1;
    switch (message) {
    case WndMsgDestroyed:
        // Nulling the entry keeps later loops, which skip null windows, from touching the
        // destroyed window.
        inv->slotWnds[size_t(slot)] = nullptr;
        break;
    // Shows the frame window at the pressed slot's screen position and, when pressGrowth is set,
    // enlarges the slot and moves it back by half the growth so it grows about its centre.
    case WndMsgLButtonDown: {
        SetWndImage(window, inv->pressedImageName);
        if (CNztWnd* f = inv->frameWnd) {
            f->SetChildrenVisible(1);
            f->SetPos(window->screenLeft, window->screenTop);
        }
        const float g = inv->pressGrowth;
        if (g != 0.0f) {
            const float kx = HudScaleX(), ky = HudScaleY();
            window->SetSize(inv->slotWidth * kx + g * kx, inv->slotHeight * ky + g * kx);
            static_cast<CNztWnd_3D*>(window)->Reframe();
            window->SetPos(window->left - g * 0.5f, window->top - g * 0.5f);
        }
        break;
    }
    case WndMsgLButtonUp:
        if (inv->frameWnd != nullptr) inv->frameWnd->SetChildrenVisible(0);
        break;
    case WndMsgDragged:
        // A drag forwards pointer processing to the held item with 1, where clicks and use pass 0.
        if (NztEventObject* item = inv->Item(slot)) item->ProcessPointerEvents(1);
        break;
    default:
        break;
    }
    return 1;
}
