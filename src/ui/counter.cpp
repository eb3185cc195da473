/*
 * Builds and drives on-screen counters from scene records. Each counter owns up to three windows:
 * a main frame, an image and a text box, laid out in virtual 1024 x 768 units and scaled to the
 * screen whenever they are placed or sized. CreateCounter appends to the global CounterList, and
 * BuildCounterWnds fills in the counter and its windows. From then on CounterWndCallback, run by
 * the main window before each draw, pulls readings through Update and ReadSource, eases them in
 * SetValueEased and shows them as digits or through UpdateGauge. Kinds 0 and 1 show digits, 2 to 5
 * bars and 6 a turning needle; values persist in small versioned files.
 */
#include "ui/counter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "character/entity.h"
#include "core/binio.h"
#include "core/frameclock.h"
#include "core/nztfile.h"
#include "core/nztmath.h"
#include "core/paths.h"
#include "effects/sky.h"
#include "objects/objtype.h"
#include "render/renderstate.h"
#include "render/text.h"
#include "ui/gameui.h"
#include "ui/uirecord.h"
#include "ui/wnd.h"

// Grown by one slot per CreateCounter with realloc. It holds CounterCount owned counters until
// DestroyAllCounters frees them.
NztCounter** CounterList = nullptr;
int32_t CounterCount = 0;

namespace {

// Window messages the counter reacts to.
constexpr uint32_t MsgBeforeDraw = 3;
constexpr uint32_t MsgAfterDraw = 4;
constexpr uint32_t MsgLButtonDown = 100;
constexpr uint32_t MsgMouseMove = 109;

// Multiplied by 1/maximum, this gives the needle angle per unit of value.
constexpr float TurnUnits = 4096.0f;  // angle units per full turn

// Virtual 1024 x 768 units to screen pixels.
float ScaleX() { return RenderState.screenWidthF * 0.0009765625f; }
float ScaleY() { return RenderState.screenHeightF * 0.0013020834f; }

// An integer for display: NaN shows as 0 and huge values saturate instead of overflowing.
int32_t DisplayInt(float v, bool rounded) {
    // v == v is false only for NaN. Rounded, 2.5 gives 3 and -2.5 gives -2 (floor of -2.0).
    // Unrounded, -2.7 gives -2. Results outside the int32 range clamp to its ends.
    if (!(v == v)) return 0;
    double d = rounded ? std::floor(double(v) + 0.5) : std::trunc(double(v));
    if (d > 2147483647.0) return INT32_MAX;
    if (d < -2147483648.0) return INT32_MIN;
    return int32_t(d);
}

// 1 / maximum, or 1.0 where that would divide by zero or overflow (a maximum on the minimum, 0, or
// too small to invert).
float InverseMaximum(float maximum, float minimum) {
    if (maximum == minimum) return 1.0f;
    const float inverse = 1.0f / maximum;
    return std::isfinite(inverse) ? inverse : 1.0f;
}

float TurnPerUnit(float inverseMaximum) {
    // Example: maximum 100 gives 0.01 * 4096 = 40.96 units per value, so a value of 50 turns the
    // needle 2048 units, half a turn.
    const float turn = inverseMaximum * TurnUnits;
    return std::isfinite(turn) ? turn : 1.0f;
}

void RestoreGameFont() {
    RenderState.currentFont = RenderState.gameFont;
    RenderState.currentFontSize = RenderState.gameFontSize;
}

// Names from event records become file names: plain names only.
bool PlainName(const char* name) {
    // Rejects an empty name and ".", any name containing ".." (even "a..b"), and any name with a
    // path or drive separator.
    if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strstr(name, "..")) return false;
    return !std::strpbrk(name, "/\\:");
}

const char* SavePath(const char* name) {
    if (!PlainName(name)) {
        std::fprintf(stderr, "counter: refused save name \"%s\"\n", name ? name : "");
        return nullptr;
    }
    const char* path = DataPathFormat("USER/%s.cnt", name);
    // An empty result from DataPathFormat counts as failure, so callers only ever get a usable
    // path or null.
    return path[0] ? path : nullptr;
}

// The layout every counter window shares: a bare, fixed, black frame.
void Frame(CNztWnd* w, float alpha) {
    w->minimumWidth = w->minimumHeight = w->captionHeight = 0.0f;
    w->titleBar = w->captionButtons = w->movable = w->border = w->opaqueWhenFocused = 0;
    w->colour[0] = w->colour[1] = w->colour[2] = 0.0f;
    w->colour[3] = alpha;
}

void Adopt(CNztWnd* parent, CNztWnd* child) {
    // If either window is missing, nothing is linked, so a failed image window leaves the main
    // window without that child.
    if (!parent || !child) return;
    child->parent = parent;
    parent->AddChild(child);
}

// The needle turns about the middle of its window as it stands on the screen; whatever moves or
// sizes that window calls this afterwards.
void CentreNeedle(NztCounter* c) {
    CNztWnd* w = c->imageWnd;
    if (c->counterKind != 6 || !w) return;
    w->pivotX = w->screenLeft + w->width * 0.5f;
    w->pivotY = w->screenTop + w->height * 0.5f;
}

}  // namespace

bool ReadCounterRecord(BinReader& in, CounterRecord* r) {
    // Field order and widths must match WriteCounterRecord exactly. Both names follow the fourteen
    // numeric fields.
    r->kind = in.U32();
    r->x = in.F32();
    r->y = in.F32();
    r->width = in.F32();
    r->height = in.F32();
    r->value = in.F32();
    r->parentIndex = in.I32();
    r->textOffsetX = in.F32();
    r->textOffsetY = in.F32();
    r->minimum = in.F32();
    r->maximum = in.F32();
    r->textShadow = in.U32();
    r->textColour = in.U32();
    r->digitCount = in.U32();
    in.Text(r->name);
    in.Text(r->imageName);
    // The reader's ok flag covers every read above, so running out of data anywhere makes the
    // whole record fail.
    return in.Ok();
}

void WriteCounterRecord(BinWriter& out, const CounterRecord& r) {
    out.U32(r.kind);
    out.F32(r.x);
    out.F32(r.y);
    out.F32(r.width);
    out.F32(r.height);
    out.F32(r.value);
    out.I32(r.parentIndex);
    out.F32(r.textOffsetX);
    out.F32(r.textOffsetY);
    out.F32(r.minimum);
    out.F32(r.maximum);
    out.U32(r.textShadow);
    out.U32(r.textColour);
    out.U32(r.digitCount);
    // At most sizeof - 1 name bytes are written, then zero padding. Each name fills its full array
    // width, which keeps the record a fixed size with at least one zero after the text.
    size_t n = strnlen(r.name, sizeof r.name - 1);
    out.Bytes(r.name, n);
    out.Zeros(sizeof r.name - n);
    n = strnlen(r.imageName, sizeof r.imageName - 1);
    out.Bytes(r.imageName, n);
    out.Zeros(sizeof r.imageName - n);
}

bool ParseCounterSave(const uint8_t* data, size_t bytes, float* value) {
    BinReader in(data, bytes);
    // A save is a U32 version followed by one F32 value. Bytes after these are not examined.
    if (in.U32() != CounterSaveVersion) return false;
    float v = in.F32();
    // A value that is not a number would poison the bounds tests and every gauge.
    if (!in.Ok() || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

NztCounter::NztCounter() {
    kind = ObjectKindCounter;
    range = 500.0f;
}

const char* FormatCounterText(NztCounter* c) {
    static const char* const formats[10] = {"%d",   "%01d", "%02d", "%03d", "%04d",
                                            "%05d", "%06d", "%07d", "%08d", "%09d"};
    // digitCount is a minimum width padded with leading zeros. With 3 digits, a value of 7.6
    // rounds to 8 and shows as "008". A digitCount above 9 falls back to plain "%d".
    const char* format = c->digitCount <= 9 ? formats[c->digitCount] : "%d";
    std::snprintf(c->text, sizeof c->text, format, DisplayInt(c->value, true));
    return c->text;
}

void NztCounter::ShowDigits(bool rounded) {
    // Only digitCount 0 honours the rounded flag; the padded formats always round.
    if (digitCount == 0)
        std::snprintf(text, sizeof text, "%d", DisplayInt(value, rounded));
    else
        FormatCounterText(this);
    if (textWnd) textWnd->SetText(text);
    TraceInterface("counter %.63s shows %s", name, text);
}

void NztCounter::InitValue() {
    // Bars of kinds 2 to 5 start full at maximum, while digits and the needle start at 0. target
    // is set too, so nothing eases toward an old value.
    value = target = (counterKind >= 2 && counterKind <= 5) ? maximum : 0.0f;
    ShowDigits(false);
    if (counterKind >= 2) UpdateGauge(value);
}

void BuildCounterWnds(NztCounter* c, const CounterRecord& r) {
    c->counterKind = r.kind;
    // Unknown kinds fall back to digits, so every later switch only sees kinds 0 to 6.
    if (c->counterKind > 6) {
        std::fprintf(stderr, "counter: \"%.63s\" has unknown kind %u, shown as digits\n", r.name, r.kind);
        c->counterKind = 0;
    }
    c->x = c->baseX = FiniteOr(r.x, 0.0f);
    c->y = c->baseY = FiniteOr(r.y, 0.0f);
    c->width = c->textWidth = FiniteOr(r.width, 0.0f);
    c->height = c->textHeight = FiniteOr(r.height, 0.0f);
    c->parentIndex = r.parentIndex;
    c->textOffsetX = FiniteOr(r.textOffsetX, 0.0f);
    c->textOffsetY = FiniteOr(r.textOffsetY, 0.0f);
    c->minimum = FiniteOr(r.minimum, 0.0f);
    float maximum = FiniteOr(r.maximum, 0.0f);
    // The maximum is kept at least minimum + 1. For example, minimum 10 with maximum 5 becomes 11,
    // which also keeps InverseMaximum away from its fallback.
    c->maximum = maximum < c->minimum + 1.0f ? c->minimum + 1.0f : maximum;
    // maximum2 scales pointer input in SetValueFromPointer; SetMaximum keeps it equal to maximum.
    c->maximum2 = c->maximum;
    c->inverseMaximum = InverseMaximum(c->maximum, c->minimum);
    c->value = c->target = FiniteOr(r.value, 0.0f);
    c->textShadow = r.textShadow;
    UnpackTextColour(r.textColour, c->textColour);
    c->digitCount = r.digitCount;
    std::snprintf(c->imageName, sizeof c->imageName, "%s", r.imageName);
    std::snprintf(c->name, sizeof c->name, "%s", r.name);

    // The text is formatted before any window exists, so the text window is created already
    // holding it.
    c->ShowDigits(false);
    RestoreGameFont();

    char image[sizeof c->imageName + 16];
    const char* imagePath =
        std::snprintf(image, sizeof image, "MAPS/UI/%s.Img", c->imageName) < int(sizeof image) ? image : nullptr;
    const float sx = ScaleX(), sy = ScaleY();
    // Kind 0 is one main window carrying the image, with a text window covering all of it.
    if (c->counterKind == 0) {
        c->fullWidth = c->baseFullWidth = c->width;
        c->fullHeight = c->baseFullHeight = c->height;
        c->mainWnd = CreateWnd(nullptr, c->x * sx, c->y * sy, c->width * sx, c->height * sy, imagePath);
        if (c->mainWnd)
            c->textWnd = CreateInfoWnd(c->text, nullptr, 0.0f, 0.0f, c->width * sx, c->height * sy, c->mainWnd);
    } else if (c->counterKind == 1) {
        // Kind 1: the image fills the left width x height, and a text box of the same size sits
        // directly to its right, so the main window is twice as wide.
        c->textX = c->width;
        c->textY = 0.0f;
        c->fullWidth = c->baseFullWidth = c->width + c->textWidth;
        c->fullHeight = c->baseFullHeight = c->height;
        c->mainWnd = CreateWnd(nullptr, c->x * sx, c->y * sy, c->fullWidth * sx, c->fullHeight * sy, nullptr);
        if (c->mainWnd) {
            c->imageWnd = CreateWnd(nullptr, 0.0f, 0.0f, c->width * sx, c->height * sy, imagePath);
            Adopt(c->mainWnd, c->imageWnd);
            c->textWnd = CreateInfoWnd(c->text, nullptr, c->width * sx, 0.0f, c->textWidth * sx,
                                       c->textHeight * sy, c->mainWnd);
        }
    } else {
        // Gauges start with the image as large as the main window; UpdateGauge then cuts it down
        // to the value.
        c->fullWidth = c->baseFullWidth = c->width;
        c->fullHeight = c->baseFullHeight = c->height;
        c->mainWnd = CreateWnd(nullptr, c->x * sx, c->y * sy, c->fullWidth * sx, c->fullHeight * sy, nullptr);
        if (c->mainWnd) {
            c->imageWnd = CreateWnd(nullptr, 0.0f, 0.0f, c->width * sx, c->height * sy, imagePath);
            Adopt(c->mainWnd, c->imageWnd);
            if (c->imageWnd) c->imageWnd->angle2 = 0.0f;
        }
        if (c->counterKind == 6) c->turnPerUnit = TurnPerUnit(c->inverseMaximum);
    }

    if (CNztWnd* w = c->mainWnd) {
        // Only kind 0's main window is drawn opaque, because it carries the image itself. The
        // other main windows are invisible frames.
        Frame(w, c->counterKind == 0 ? 1.0f : 0.0f);
        // The main window routes its messages to CounterWndCallback, which finds the counter
        // through owner.
        w->eventCallback = CounterWndCallback;
        w->owner = c;
    }
    if (CNztWnd* w = c->imageWnd) {
        Frame(w, 1.0f);
        w->interactive = w->resizable = 0;
    }
    if (CNztWnd_Info* w = c->textWnd) {
        Frame(w, 0.0f);
        w->interactive = w->resizable = 0;
        std::memcpy(w->textColour, c->textColour, sizeof w->textColour);
        w->shadow = c->textShadow;
        w->textOffsetX = c->textOffsetX * sx;
        w->textOffsetY = c->textOffsetY * sy;
        w->SetText(c->text);
        w->clip = 0;
    }
    // A gauge shows the value it was built with (a part-filled bar from a save), not a full bar.
    if (c->counterKind >= 2) c->UpdateGauge(c->value);
    // Attaching reparents the main window and places the counter. The needle is centred last,
    // after the window has its final position.
    AttachCounterToGameUI(c, c->parentIndex);
    if (c->mainWnd) c->mainWnd->UpdateRect();
    CentreNeedle(c);
}

NztCounter* CreateCounter(const CounterRecord& record) {
    // If realloc fails, the old list and count stay valid and no counter is made.
    auto* grown = static_cast<NztCounter**>(std::realloc(CounterList, (size_t(CounterCount) + 1) * sizeof(NztCounter*)));
    if (!grown) return nullptr;
    CounterList = grown;
    auto* c = new NztCounter;
    // The slot is filled before building, but the count only grows once the build is done.
    CounterList[CounterCount] = c;
    BuildCounterWnds(c, record);
    ++CounterCount;
    return c;
}

void NztCounter::FillSceneRecord(CounterRecord* r) const {
    *r = CounterRecord{};
    r->kind = counterKind;
    r->x = x;
    r->y = y;
    // A gauge stores its full size, so that a part-filled bar keeps it across a save and a load.
    const bool gauge = counterKind >= 2;
    r->width = gauge ? fullWidth : width;
    r->height = gauge ? fullHeight : height;
    r->value = value;
    r->parentIndex = parentIndex;
    r->textOffsetX = textOffsetX;
    r->textOffsetY = textOffsetY;
    r->minimum = minimum;
    r->maximum = maximum;
    r->textShadow = textShadow;
    r->textColour = PackTextColour(textColour);
    r->digitCount = digitCount;
    std::snprintf(r->imageName, sizeof r->imageName, "%s", imageName);
    std::snprintf(r->name, sizeof r->name, "%s", name);
}

void AttachCounterToGameUI(NztCounter* c, int32_t index) {
    c->parentIndex = index;
    c->parentWnd = nullptr;
    // A valid index whose entry exists adopts that entry's main window. -1 means top level, and
    // any other out-of-range index is stored as -1.
    if (index >= 0 && index < GameUICount && GameUIList && GameUIList[index])
        c->parentWnd = GameUIList[index]->mainWnd;
    else if (index != -1)
        c->parentIndex = -1;
    CNztWnd* w = c->mainWnd;
    // Reparenting happens only when the parent actually changes, and never makes the window its
    // own parent.
    if (w && w != c->parentWnd && w->parent != c->parentWnd) {
        if (w->parent) w->parent->RemoveChild(w);
        w->parent = c->parentWnd;
        if (c->parentWnd) c->parentWnd->AddChild(w);
    }
    c->Place();
}

void NztCounter::SetValue(float v) {
    SetValueEased(v, smoothing);
}

void NztCounter::SetValueEased(float v, float share) {
    // Calls on a counter without windows, on a disabled counter, or with the current value are
    // ignored.
    if (!mainWnd || !mainWnd->enabled || v == value) return;
    // The lesser of v and the maximum, a v that is not a number passing as it is; then the minimum
    // wins when the bounds cross, and over a value that is not a number, which is held there.
    float c = maximum < v ? maximum : v;
    if (!(minimum < c)) c = minimum;
    if (c == value) return;
    target = c;
    // The gap closes by share only while smoothing is set and the gap exceeds 0.5. Example: value
    // 0, target 100, share 0.25 gives 25, then 43.75 on the next call; once the gap is 0.5 or
    // less, the value snaps to the target.
    value = (smoothing != 0.0f && std::fabs(c - value) > 0.5f) ? value + (c - value) * share : c;
    // Gauges, the needle included, change their image and leave the text untouched.
    if (counterKind >= 2)
        UpdateGauge(value);
    else
        ShowDigits(true);
    // Threshold events run after the display update and see the eased value, not the target.
    TestThresholdEvents(value, minimum, maximum);
}

void NztCounter::UpdateGauge(float v) {
    if (!mainWnd || !imageWnd) return;
    const float sx = ScaleX(), sy = ScaleY();
    switch (counterKind) {
    case 2:
        // Example: fullWidth 200, maximum 100 and value 25 give a bar 50 wide, growing rightward
        // from the left edge.
        width = fullWidth * v * inverseMaximum;
        imageWnd->SetWidth(width * sx);
        break;
    case 3:
        // Kind 3 is anchored at the bottom. With fullHeight 100 and a height of 30, the image's
        // top moves to 70.
        height = v * fullHeight * inverseMaximum;
        imageWnd->SetHeight(height * sy);
        imageWnd->SetPos(imageWnd->left, (fullHeight - height) * sy);
        break;
    case 4:
        width = fullWidth * v * inverseMaximum;
        imageWnd->SetWidth(width * sx);
        // Kind 4 is anchored at the right edge and grows leftward.
        imageWnd->SetPos((fullWidth - width) * sx, imageWnd->top);
        break;
    case 5:
        height = v * fullHeight * inverseMaximum;
        imageWnd->SetHeight(height * sy);
        break;
    case 6:
        // The needle turns in the screen plane: the window's second angle.
        imageWnd->angle2 = turnPerUnit * v;
        CentreNeedle(this);
        break;
    default:
        break;
    }
}

float NztCounter::ReadSource(uint32_t periods) {
    switch (source) {
    case 2:
        return float(RandomInt(randomRange));
    case 3:
        return PlayerEntity ? PlayerEntity->GetSpeed() * 5.0f * 3.6f : 0.0f;  // to km/h
    case 4:
        return PlayerEntity ? PlayerEntity->life : 0.0f;
    case 5:
        return float(RoundToInt(TimeOfDay));
    case 6:
        return ZoneValue;
    case 7:
        return FrameTiming.measuredRate;
    default:
        // Without a source, the value counts by step for each elapsed period, starting from target
        // rather than the eased value. For example, target 10 with step 2 and 3 periods gives 16.
        return target + step * static_cast<float>(periods);
    }
}

void NztCounter::Update() {
    // What a frame carries the time past a reading counts toward the next, so that the readings
    // come as often as the interval says at any frame time. An interval below 0 reads every frame.
    uint32_t due = 1;
    if (interval > 0.0f)
        due = TakePeriods(&elapsed, FrameTiming.frameTime, interval);
    else
        elapsed = 0.0f;
    float v;
    if (due == 0) {
        // When no reading is due and nothing is easing, the frame changes nothing.
        if (smoothing == 0.0f) return;
        v = target;
    } else {
        v = ReadSource(due);
    }
    SetValueEased(v, EaseShare(smoothing));
}

void NztCounter::SetValueFromPointer(float px, float py) {
    if (!mainWnd) return;
    const float w = mainWnd->width, h = mainWnd->height;
    if (!(w > 0.0f) || !(h > 0.0f)) return;  // a collapsed window maps no position
    float v;
    switch (counterKind) {
    case 3:
        // Kind 3 measures from the bottom, so a pointer a quarter of the way down gives 0.75 *
        // maximum2.
        v = (1.0f - py / h) * maximum2;
        break;
    case 4:
        v = (1.0f - px / w) * maximum2;
        break;
    case 5:
        v = py / h * maximum2;
        break;
    case 6: {
        // Angle from straight up, clockwise, as a fraction of a turn (651.8986 = 4096 / 2 pi).
        float turn = std::atan2(px - w * 0.5f, -(py - h * 0.5f)) * 651.8986f * 0.000244140625f;
        // The turn runs from -0.5 to 0.5 and is shifted to 0 to 1. A pointer straight above the
        // centre gives half of maximum2, and one straight to the right gives 0.75 * maximum2.
        v = (turn + 0.5f) * maximum2;
        break;
    }
    default:
        v = px / w * maximum2;
        break;
    }
    // SetValue clamps the result to the bounds and applies any smoothing.
    SetValue(v);
}

void NztCounter::SetMinimum(float v) {
    if (!mainWnd || !mainWnd->enabled || v == minimum) return;
    // The minimum never rises above the maximum.
    minimum = v < maximum ? v : maximum;
}
void NztCounter::AddToMinimum(float d) { SetMinimum(minimum + d); }
void NztCounter::MultiplyMinimum(float f) { SetMinimum(minimum * f); }
void NztCounter::DivideMinimum(float f) {
    if (f != 0.0f) SetMinimum(minimum / f);
}

void NztCounter::SetMaximum(float v) {
    if (!mainWnd || !mainWnd->enabled || v == maximum) return;
    // The maximum never drops below the minimum. For example, minimum 10 with v 5 gives 10; the
    // inverse and the turn rate then fall back to 1.
    maximum = maximum2 = v > minimum ? v : minimum;
    inverseMaximum = InverseMaximum(maximum, minimum);
    turnPerUnit = maximum == minimum ? 1.0f : TurnPerUnit(inverseMaximum);
    if (counterKind >= 2) UpdateGauge(value);
}

void NztCounter::SetImage(const char* stem) {
    char path[300];
    if (!stem || std::snprintf(path, sizeof path, "MAPS/UI/%s.Img", stem) >= int(sizeof path)) return;
    // Kind 0 has no image window, so its image belongs to the main window.
    CNztWnd* w = counterKind == 0 ? mainWnd : imageWnd;
    if (w) w->SetImage(path);
}

void NztCounter::Show() {
    if (mainWnd) mainWnd->ShowUnlessParentHidden();
}
void NztCounter::Hide() {
    if (mainWnd) mainWnd->SetChildrenVisible(0);
}
void NztCounter::Enable() {
    if (mainWnd) mainWnd->SetChildrenEnabled(1);
}
void NztCounter::Disable() {
    if (mainWnd) mainWnd->SetChildrenEnabled(0);
}

void NztCounter::SetDepth(float key) {
    for (CNztWnd* w : {mainWnd, imageWnd, static_cast<CNztWnd*>(textWnd)})
        if (w) w->depthKey = key;
}

void NztCounter::Place() {
    if (!mainWnd) return;
    const float sx = ScaleX(), sy = ScaleY();
    mainWnd->SetPos(x * sx, y * sy);
    // Only digit kinds have a text window to move.
    if (textWnd && counterKind <= 1) textWnd->SetPos(textX * sx, textY * sy);
    if (!imageWnd) return;
    // Bars 3 and 4 are re-anchored at the bottom or right edge; every other kind except 0 sits at
    // the origin.
    if (counterKind == 3)
        imageWnd->SetPos(0.0f, (fullHeight - height) * sy);
    else if (counterKind == 4)
        imageWnd->SetPos((fullWidth - width) * sx, 0.0f);
    else if (counterKind != 0)
        imageWnd->SetPos(0.0f, 0.0f);
    CentreNeedle(this);
}

void NztCounter::Resize() {
    if (!mainWnd) return;
    const float sx = ScaleX(), sy = ScaleY();
    mainWnd->SetSize(fullWidth * sx, fullHeight * sy);
    if (textWnd && counterKind <= 1) textWnd->SetSize(textWidth * sx, textHeight * sy);
    if (!imageWnd) return;
    switch (counterKind) {
    case 2:
    case 4:
        // The bar length is recomputed from the value, so a change in the screen scale or
        // fullWidth takes effect.
        width = value * fullWidth * inverseMaximum;
        break;
    case 3:
    case 5:
        height = value * fullHeight * inverseMaximum;
        break;
    default:
        break;
    }
    // Kind 0 is skipped here, and the needle keeps its stored width and height.
    if (counterKind >= 1) imageWnd->SetSize(width * sx, height * sy);
    if (counterKind == 3) imageWnd->SetPos(imageWnd->left, (fullHeight - height) * sy);
    if (counterKind == 4) imageWnd->SetPos((fullWidth - width) * sx, imageWnd->top);
    CentreNeedle(this);
}

void LayoutAllCounters() {
    // Each counter is placed before it is resized, and the list is walked from its end.
    for (int32_t i = CounterCount; i-- > 0;) {
        CounterList[i]->Place();
        CounterList[i]->Resize();
    }
}

void NztCounter::RefreshTextSize() {
    CNztWnd_Info* w = textWnd;
    if (!w) return;
    w->fontSize = RenderState.currentFontSize;
    // A font size of 0 leaves the inverse at 0 instead of dividing by zero.
    w->inverseFontSize = w->fontSize != 0.0f ? 1.0f / w->fontSize : 0.0f;
    MeasureText(w->text, &w->textWidth, &w->textHeight, &w->textDepth);
    w->textOffsetX = textOffsetX * ScaleX();
    w->textOffsetY = textOffsetY * ScaleY();
    MeasureText("0", &w->sampleWidth, &w->sampleHeight, &w->sampleDepth);
}

void NztCounter::SaveValue(const char* saveName) {
    const char* path = SavePath(saveName);
    if (!path) return;
    AtomicSave save;
    // If the file cannot be opened for saving, nothing is written and no error is reported.
    if (!save.Open(path)) return;
    BinWriter out(save.Stream());
    out.U32(CounterSaveVersion);
    out.F32(value);
    save.Commit();  // refused, in one line, when a write failed
}

uint32_t NztCounter::LoadValue(const char* saveName) {
    const char* path = SavePath(saveName);
    if (!path) return 0;
    NztFile file;
    if (!file.OpenFile(path, 1)) return 0;
    uint8_t bytes[CounterSaveBytes];
    // At most CounterSaveBytes are read; a short read then fails the parse.
    const uint32_t got = file.Read(sizeof bytes, bytes);
    file.Close();
    float v;
    if (!ParseCounterSave(bytes, got, &v)) {
        // Files shorter than 4 bytes fail silently; longer ones that do not parse are reported.
        if (got >= 4) std::fprintf(stderr, "counter: %s is not a counter save\n", path);
        return 0;
    }
    // SetValue may ignore the value (disabled counter, unchanged value), yet LoadValue still
    // reports success.
    SetValue(v);
    return 1;
}

void DeleteCounterSave(const char* saveName) {
    if (const char* path = SavePath(saveName)) std::remove(path);
}

void NztCounter::DestroyWnds() {
    // The text and image windows go before the main window that holds them. The pointers are
    // cleared afterwards so later calls find no windows.
    for (CNztWnd* w : {static_cast<CNztWnd*>(textWnd), imageWnd, mainWnd})
        if (w) DestroyWnd(w, 1);
    textWnd = nullptr;
    imageWnd = nullptr;
    mainWnd = nullptr;
}

void NztCounter::Release() {
    ClearEvents();
    eventRecordCount = 0;
    DestroyWnds();
}

void DestroyAllCounters() {
    // Each counter is released and deleted from the end. The list is then freed and the count
    // reset, so a later CreateCounter starts a fresh list.
    for (int32_t i = CounterCount; i-- > 0;) {
        CounterList[i]->Release();
        delete CounterList[i];
    }
    std::free(CounterList);
    CounterList = nullptr;
    CounterCount = 0;
}

NztCounter* GetCounter(int32_t index) {
    return index >= 0 && index < CounterCount ? CounterList[index] : nullptr;
}

uint32_t CounterWndCallback(uint32_t message, CNztWnd* window, float f1, float f2, float f3) {
    auto* c = window ? static_cast<NztCounter*>(window->owner) : nullptr;
    // Windows not owned by a counter are ignored, and every message returns 1.
    if (!c) return 1;
    switch (message) {
    case WndMsgDestroyed:
        // The windows went (with a parent, or at shutdown): the counter must not reach them.
        c->mainWnd = nullptr;
        c->imageWnd = nullptr;
        c->textWnd = nullptr;
        break;
    case MsgBeforeDraw:
        // Readings run only outside the editor, on an enabled counter with a nonzero interval.
        // Otherwise any smoothing keeps easing toward the last target.
        if (c->interval != 0.0f && c->mainWnd && c->mainWnd->enabled && RunMode.current != RunModeEditor)
            c->Update();
        else if (c->smoothing != 0.0f)
            c->SetValueEased(c->target, EaseShare(c->smoothing));
        break;
    case MsgAfterDraw:
        // Each draw ends with the game font restored, so whatever draws next starts from it.
        RestoreGameFont();
        break;
    case MsgLButtonDown:
    case MsgMouseMove:
        // f1 and f2 go to SetValueFromPointer, which treats them as a position inside the main
        // window. Input counts only when f3 is exactly 1 and the counter is interactive and
        // enabled.
        if (f3 == 1.0f && c->interactive && c->mainWnd && c->mainWnd->enabled) c->SetValueFromPointer(f1, f2);
        break;
    default:
        break;
    }
    return 1;
}
