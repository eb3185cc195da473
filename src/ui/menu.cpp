/*
 * Builds and runs the pause menu and the settings screen as toolkit windows. Their handles are
 * kept in file-level globals, which are set back to null when a window is destroyed, so other code
 * can test whether a screen is open. The menu's Quit closes the menu and then runs a quit record
 * through the game event object, and its Settings button opens the settings screen over it.
 * Opening the settings screen saves the current music and sound volumes. Each slider change
 * applies its volume at once; Yes keeps the new volumes, and No fades back to the saved ones.
 * Positions and sizes are given in units of a 1024x768 screen and scaled to the real resolution.
 */
#include "ui/menu.h"

#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "audio/sound.h"
#include "objects/actiontable.h"
#include "objects/events.h"
#include "render/renderstate.h"
#include "render/text.h"
#include "ui/wnd.h"


// Seven names of 256 bytes and five switches, as a scene stores the block.
static_assert(7 * 256 + 5 * 4 == SettingsScreenLookBytes);

// The default look, in the struct's field order: seven image names, then the window, slider and
// thumb borders on and the Yes and No borders off. ResetSettingsScreenLook writes these same
// values back.
SettingsScreenLook SettingsLook = {
    "MAPS/UI/Setting.Img",    "MAPS/UI/SettingSlider.Img", "MAPS/UI/SettingSliderBut.Img",
    "MAPS/UI/SettingYes.Img", "MAPS/UI/SettingYesPassOver.Img", "MAPS/UI/SettingNo.Img",
    "MAPS/UI/SettingNoPassOver.Img", 1, 1, 1, 0, 0};

CNztWnd* PauseMenuWnd = nullptr;
CNztWnd_Button* PauseContinueButton = nullptr;
CNztWnd_Button* PauseSettingsButton = nullptr;
CNztWnd_Button* PauseQuitButton = nullptr;

CNztWnd* SettingsWnd = nullptr;
CNztWnd_Slider* MusicSlider = nullptr;
CNztWnd_Info* MusicValueLabel = nullptr;
CNztWnd_Slider* SoundSlider = nullptr;
CNztWnd_Info* SoundValueLabel = nullptr;
CNztWnd_Button* SettingsYesButton = nullptr;
CNztWnd_Button* SettingsNoButton = nullptr;
// The volumes in force when the settings screen opened. Only OpenSettingsScreen sets them, and No
// fades back to them.
float SavedMusicVolume = 1.0f;
float SavedSoundVolume = 1.0f;

EventRecord PauseQuitRecord = {};

namespace {

// ---------------------------------------------------------------------------------------------
// The user's volumes: every read and change of them goes through these four.

float CurrentMusicVolume() { return MusicVolume; }
float CurrentSoundVolume() { return SoundVolume; }
// The new setting heard at once.
void ApplyMusicVolume(float v) { FadeMusicTo(0, v); }
// Unlike music, the sound volume is stored here directly, so CurrentSoundVolume reads the new
// value at once.
void ApplySoundVolume(float v) {
    SoundVolume = v;
    SetMasterSoundGain(v);
}
// Back to the given settings over 10 fade ticks.
void FadeVolumesTo(float music, float sound) {
    FadeMusicTo(10, music);
    FadeMasterSound(10, sound);
}

// ---------------------------------------------------------------------------------------------

constexpr uint32_t kKeyEnter = 13;
constexpr uint32_t kKeyEscape = 27;
// Sub-code of action 74 that quits.
constexpr int32_t kQuitSubCode = 4;

// Converts a length in 1024x768 units to pixels: at 1920 pixels wide, UnitX(128) is 240.
float UnitX(float n) { return n * RenderState.screenWidthF / 1024.0f; }
float UnitY(float n) { return n * RenderState.screenHeightF / 768.0f; }

// The pause menu draws in the game font and the settings screen in the default font. Each screen's
// callback reselects its font before its body is drawn.
void UseGameFont() {
    RenderState.currentFont = RenderState.gameFont;
    RenderState.currentFontSize = RenderState.gameFontSize;
}

void UseSmallFont() {
    RenderState.currentFont = RenderState.defaultFont;
    RenderState.currentFontSize = RenderState.defaultFontSize;
}

// Only forgets the handles. The windows are destroyed by the caller, or are already gone.
void ClearPauseGlobals() {
    PauseMenuWnd = nullptr;
    PauseContinueButton = nullptr;
    PauseSettingsButton = nullptr;
    PauseQuitButton = nullptr;
}

void ClearSettingsGlobals() {
    SettingsWnd = nullptr;
    MusicSlider = nullptr;
    MusicValueLabel = nullptr;
    SoundSlider = nullptr;
    SoundValueLabel = nullptr;
    SettingsYesButton = nullptr;
    SettingsNoButton = nullptr;
}

// Bare window: no caption strip, no minimum size.
void Bare(CNztWnd* w) {
    w->captionHeight = 0.0f;
    w->minimumWidth = w->minimumHeight = 0.0f;
    w->textAnchorY = w->height * 0.5f;
}

// A button 128x30 units in size at x 10 inside the pause menu, with white shadowed text on a face
// whose alpha is 0. It uses the menu's callback, so key releases reach the same handler while the
// button holds the focus.
CNztWnd_Button* PauseButton(const char* caption, float y, NztWndClick click) {
    CNztWnd_Button* b =
        CreateButtonWnd(caption, nullptr, UnitX(10.0f), UnitY(y), UnitX(128.0f), UnitY(30.0f), click, PauseMenuWnd,
                        nullptr, nullptr);
    // On failure the caller stores null, and the ClearPauseGlobals path treats it as absent.
    if (b == nullptr) return nullptr;
    b->textColour[0] = b->textColour[1] = b->textColour[2] = 1.0f;
    b->colour[0] = 0.5f;
    b->colour[1] = 0.5f;
    b->colour[2] = 0.6f;
    b->colour[3] = 0.0f;
    b->opaqueWhenFocused = 0;
    b->eventCallback = PauseMenuCallback;
    b->shadow = 1;
    return b;
}

// Slider values are clamped to 0..100 before they become volumes of 0..1: 150 gives 1.0 and -3
// gives 0.
float Clamp100(float v) { return v < 0.0f ? 0.0f : (v > 100.0f ? 100.0f : v); }

void ShowPercent(CNztWnd_Info* label, float v) {
    if (label == nullptr) return;
    char text[32];
    // For example, 37.5 is shown as " 37.5 %".
    std::snprintf(text, sizeof text, " %.01f %%", static_cast<double>(v));
    label->SetText(text);
    label->CNztWnd::SetText(text);
}

CNztWnd_Info* ValueLabel(float y) {
    // The position is scaled from screen units, but the 100x25 size and the 12 added to y are in
    // pixels.
    CNztWnd_Info* l = CreateInfoWnd(nullptr, nullptr, UnitX(246.0f), UnitY(y) + 12.0f, 100.0f, 25.0f, SettingsWnd);
    if (l == nullptr) return nullptr;
    l->textAnchorY = l->height * 0.5f;
    l->textColour[0] = l->textColour[1] = l->textColour[2] = 1.0f;
    l->captionHeight = l->minimumWidth = l->minimumHeight = 0.0f;
    l->colour[3] = 0.0f;
    l->titleBar = l->movable = l->captionButtons = l->border = 0;
    l->opaqueWhenFocused = 0;
    // The label sits beside the slider's end: it must not take the moves of a thumb dragged
    // past that end.
    l->interactive = 0;
    l->UpdateRect();
    return l;
}

CNztWnd_Slider* VolumeSlider(const char* label, float y, NztWndClick click, float volume, float depth) {
    const SettingsScreenLook& look = SettingsLook;
    CNztWnd_Slider* s = CreateSliderWnd(label, UnitX(41.0f), UnitY(y), UnitX(200.0f), UnitY(10.0f), click,
                                        look.sliderImage, look.sliderThumbImage, SettingsWnd);
    if (s == nullptr) return nullptr;
    s->colour[0] = s->colour[1] = s->colour[2] = s->colour[3] = 1.0f;
    s->value = volume * 100.0f;
    // Places the thumb in proportion to the value. A value of 50 out of 100 with highestThumb 180
    // puts it at 90; a zero maximum puts it at 0 instead of dividing by zero.
    s->thumbPosition = s->maximumValue != 0.0f ? s->highestThumb * s->value / s->maximumValue : 0.0f;
    s->ClampThumb();
    s->notifyOnChange = 1;
    s->border = look.sliderBorder;
    s->thumbBevel = look.sliderThumbBevel;
    s->depthKey = depth;
    return s;
}

CNztWnd_Button* ImageButton(float x, NztWndClick click, const char* image, const char* passOver, uint32_t border,
                            float depth) {
    CNztWnd_Button* b = CreateButtonWnd(nullptr, passOver, UnitX(x), UnitY(99.0f), UnitX(32.0f), UnitY(32.0f), click,
                                        SettingsWnd, image, nullptr);
    if (b == nullptr) return nullptr;
    b->eventCallback = SettingsCallback;
    b->border = border;
    // A pressed button shrinks by 2 width units on each side.
    b->pressInflate = -UnitX(2.0f);
    b->depthKey = depth;
    return b;
}

// Writes at most 255 characters plus the terminator, which fits the 256-byte name fields.
void CopyName(char* out, const char* in) { std::snprintf(out, 256, "%s", in); }

}  // namespace

void ResetSettingsScreenLook() {
    SettingsScreenLook& l = SettingsLook;
    CopyName(l.windowImage, "MAPS/UI/Setting.Img");
    CopyName(l.sliderImage, "MAPS/UI/SettingSlider.Img");
    CopyName(l.sliderThumbImage, "MAPS/UI/SettingSliderBut.Img");
    CopyName(l.yesImage, "MAPS/UI/SettingYes.Img");
    CopyName(l.yesPassOverImage, "MAPS/UI/SettingYesPassOver.Img");
    CopyName(l.noImage, "MAPS/UI/SettingNo.Img");
    CopyName(l.noPassOverImage, "MAPS/UI/SettingNoPassOver.Img");
    l.windowBorder = l.sliderBorder = l.sliderThumbBevel = 1;
    l.yesBorder = l.noBorder = 0;
}

CNztWnd* EscapeScreenWnd() {
    return SettingsWnd != nullptr ? SettingsWnd : PauseMenuWnd;
}

uint32_t OpenPauseMenu() {
    // A second open is refused with 0, so the existing handles are never overwritten.
    if (PauseMenuWnd != nullptr) return 0;
    UseGameFont();
    PauseMenuWnd = CreateWnd("", UnitX(437.0f), UnitY(313.0f), UnitX(150.0f), UnitY(142.0f), nullptr);
    if (PauseMenuWnd == nullptr) return 0;
    CNztWnd* m = PauseMenuWnd;
    m->titleBar = m->captionButtons = m->movable = 0;
    Bare(m);
    m->colour[3] = 0.0f;
    m->opaqueWhenFocused = 0;
    m->takesKeys = 1;
    m->eventCallback = PauseMenuCallback;
    m->UpdateRect();
    // Without a current font, only Quit is made, with no caption and in the top slot. Continue and
    // Settings exist only when there is a font.
    const bool font = RenderState.currentFont != nullptr;
    if (font) {
        PauseContinueButton = PauseButton("Continue", 20.0f, OnPauseContinue);
        PauseSettingsButton = PauseButton("Settings", 60.0f, OnPauseSettings);
    }
    PauseQuitButton = PauseButton(font ? "Quit" : nullptr, font ? 100.0f : 20.0f, OnPauseQuit);
    // The menu acts on key releases only while it holds the focus.
    SetFocusWnd(PauseMenuWnd);
    TraceInterface("pause menu opened");
    return 1;
}

uint32_t PauseMenuCallback(uint32_t message, CNztWnd* window, float a, float, float) {
    if (message == WndMsgBeforeBody) {
        UseGameFont();
    } else if (message == WndMsgKeyUp) {
        // The key code arrives in the float argument: Enter quits and Escape continues.
        const auto key = static_cast<uint32_t>(a);
        if (key == kKeyEnter) OnPauseQuit(window);
        if (key == kKeyEscape) OnPauseContinue(window);
    } else if (message == WndMsgDestroyed && window == PauseMenuWnd) {
        // Its buttons went with it.
        ClearPauseGlobals();
    }
    return 1;
}

uint32_t OnPauseContinue(CNztWnd*) {
    CNztWnd* menu = PauseMenuWnd;
    // The handles are cleared before the destroy, so the destroyed message no longer matches
    // PauseMenuWnd. The trace is written only when a menu existed.
    ClearPauseGlobals();
    DestroyWnd(menu);
    if (menu != nullptr) TraceInterface("pause menu closed");
    return 1;
}

uint32_t OnPauseSettings(CNztWnd*) {
    OpenSettingsScreen();
    return 1;
}

uint32_t OnPauseQuit(CNztWnd* button) {
    // The menu is closed first, so the quit runs with no pause menu left on screen.
    OnPauseContinue(button);
    // Cleared to zero but for the action, its sub-code and a full State, built afresh each time so
    // that no earlier run leaves it disarmed.
    PauseQuitRecord = EventRecord{};
    PauseQuitRecord.Action = ActionSystemCommand;
    PauseQuitRecord.Param = kQuitSubCode;
    PauseQuitRecord.State = 1.0f;
    GameEventObject.ExecuteAction(&PauseQuitRecord);
    return 1;
}

uint32_t OpenSettingsScreen() {
    if (SettingsWnd != nullptr) return 0;
    // Finds the highest depth key among all windows, and the screen goes one above it: keys 0, 3
    // and 2 give a depth of 4. With no windows, the depth is 1.
    float topKey = 0.0f;
    for (uint32_t i = 0; i < WndCount; ++i)
        if (i == 0 || WndList[i]->depthKey > topKey) topKey = WndList[i]->depthKey;
    const float depth = topKey + 1.0f;
    UseSmallFont();
    // Saved before any slider can change the volumes; No returns to these values.
    SavedMusicVolume = CurrentMusicVolume();
    SavedSoundVolume = CurrentSoundVolume();
    const SettingsScreenLook& look = SettingsLook;
    SettingsWnd = CreateWnd("Setting", UnitX(353.5f), UnitY(313.5f), UnitX(317.0f), UnitY(141.0f), look.windowImage);
    // If the window cannot be made, the saved volumes are still overwritten, but nothing else is
    // built.
    if (SettingsWnd == nullptr) return 0;
    CNztWnd* w = SettingsWnd;
    Bare(w);
    w->colour[3] = 1.0f;
    w->depthKey = depth;
    w->border = look.windowBorder;
    w->titleBar = w->captionButtons = 0;
    w->opaqueWhenFocused = 0;
    w->takesKeys = 1;
    w->movable = 1;
    w->eventCallback = SettingsCallback;
    w->UpdateRect();
    // Each slider starts at the current volume, so opening the screen does not change what is
    // heard.
    MusicSlider = VolumeSlider("Music", 40.0f, OnMusicSliderChanged, CurrentMusicVolume(), depth);
    MusicValueLabel = ValueLabel(37.0f);
    SoundSlider = VolumeSlider("Sound", 67.0f, OnSoundSliderChanged, CurrentSoundVolume(), depth);
    SoundValueLabel = ValueLabel(64.0f);
    SettingsYesButton = ImageButton(121.5f, OnSettingsYes, look.yesImage, look.yesPassOverImage, look.yesBorder, depth);
    SettingsNoButton = ImageButton(163.5f, OnSettingsNo, look.noImage, look.noPassOverImage, look.noBorder, depth);
    // Every window of the screen, labels included, draws above what existed before.
    for (uint32_t i = 0; i < w->childCount; ++i) w->children[i]->depthKey = depth;
    SetFocusWnd(w);
    // Run once by hand so the labels show the starting percentages. This also applies the current
    // volumes again, which are unchanged.
    OnMusicSliderChanged(MusicSlider);
    OnSoundSliderChanged(SoundSlider);
    w->UpdateRect();
    // Sizes the window's and labels' text for the current font, which UseSmallFont selected above.
    LayoutSettingsScreen();
    TraceInterface("settings screen opened");
    return 1;
}

uint32_t OnMusicSliderChanged(CNztWnd*) {
    // Does nothing while the handle is null, as it is once the screen has been destroyed.
    if (MusicSlider == nullptr) return 1;
    const float v = Clamp100(MusicSlider->value);
    // Percent to volume: 75 becomes 0.75.
    ApplyMusicVolume(v * 0.01f);
    ShowPercent(MusicValueLabel, v);
    return 1;
}

uint32_t OnSoundSliderChanged(CNztWnd*) {
    if (SoundSlider == nullptr) return 1;
    const float v = Clamp100(SoundSlider->value);
    ApplySoundVolume(v * 0.01f);
    ShowPercent(SoundValueLabel, v);
    return 1;
}

uint32_t SettingsCallback(uint32_t message, CNztWnd* window, float a, float, float) {
    if (message == WndMsgBeforeBody) {
        UseSmallFont();
    } else if (message == WndMsgKeyUp) {
        // Enter keeps the settings and Escape restores the saved volumes; both also close the
        // screen.
        const auto key = static_cast<uint32_t>(a);
        if (key == kKeyEnter) OnSettingsYes(window);
        if (key == kKeyEscape) OnSettingsNo(window);
    } else if (message == WndMsgDestroyed && window == SettingsWnd) {
        ClearSettingsGlobals();
    }
    return 1;
}

void CloseSettingsScreen() {
    // The handle is kept aside and the globals are cleared before the destroy, so
    // SettingsCallback's destroyed branch finds no match.
    CNztWnd* w = SettingsWnd;
    if (w == nullptr) return;
    ClearSettingsGlobals();
    DestroyWnd(w);
    TraceInterface("settings screen closed");
    // The focus went with the screen (it or one of its buttons held it). Over the pause menu it
    // goes back to the menu, which acts on keys only while it has the focus: without this, Escape
    // would no longer close the menu once Settings had been visited.
    if (FocusWnd == nullptr && PauseMenuWnd != nullptr) SetFocusWnd(PauseMenuWnd);
}

uint32_t OnSettingsYes(CNztWnd*) {
    CloseSettingsScreen();
    return 1;
}

uint32_t OnSettingsNo(CNztWnd*) {
    // The volumes start fading back before the screen and its handles go. CloseSettingsScreen does
    // not touch the volumes.
    RestoreSavedVolumes();
    CloseSettingsScreen();
    return 1;
}

void RestoreSavedVolumes() { FadeVolumesTo(SavedMusicVolume, SavedSoundVolume); }

void LayoutSettingsScreen() {
    if (SettingsWnd == nullptr) return;
    const float size = RenderState.currentFontSize;
    // A zero font size gives an inverse of 0 rather than a division by zero.
    const float inverse = size != 0.0f ? 1.0f / size : 0.0f;
    SettingsWnd->fontSize = size;
    SettingsWnd->inverseFontSize = inverse;
    MeasureText(SettingsWnd->text, &SettingsWnd->textWidth, &SettingsWnd->textHeight, &SettingsWnd->textDepth);
    for (CNztWnd_Info* label : {MusicValueLabel, SoundValueLabel}) {
        if (label == nullptr) continue;
        label->fontSize = size;
        label->inverseFontSize = inverse;
        MeasureText(label->label, &label->textWidth, &label->textHeight, &label->textDepth);
        // The height of a sample digit places the text. Both labels then sit at UnitY(9.5) minus
        // that height, whatever their own text measures.
        MeasureText("0", &label->sampleWidth, &label->sampleHeight, &label->sampleDepth);
        label->textOffsetX = 0.0f;
        label->textOffsetY = UnitY(9.5f) - label->sampleHeight;
    }
}
