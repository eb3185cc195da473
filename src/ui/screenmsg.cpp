/*
 * Keeps a fixed ring of on-screen text messages, each centred on the screen or placed under a game
 * interface's main window, and draws and fades them once per frame. ShowScreenMessage fills the
 * slot after ScreenMessageIndex, splits the text into lines at '#' and lays them out;
 * DrawScreenMessages draws every record whose alpha is above 0, then spends its hold time and
 * fades it. A record's alpha is its only live flag. ScreenMessageActiveCount lets drawing skip the
 * whole pass at 0.
 */
#include "ui/screenmsg.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "core/checksum.h"
#include "core/frameclock.h"
#include "render/renderstate.h"
#include "render/text.h"
#include "ui/gameui.h"
#include "ui/wnd.h"

// The index is advanced before each write, so after a reset the first message lands in slot 1 and
// slot 0 is first used when the index wraps.
ScreenMessage ScreenMessages[ScreenMessageCount];
// Raised by each message shown and lowered by each fade-out; drawing does nothing while it is 0.
uint32_t ScreenMessageActiveCount = 0;
uint32_t ScreenMessageIndex = 0;

namespace {

// Blend mode of SelectBlendMode: (source alpha, one minus source alpha).
constexpr uint32_t kAlphaBlend = 6;
// Alpha lost per 1/50 s step once the hold time is over: full strength fades in 0.4 s.
constexpr float kFadePerStep = 0.05f;

void UseGameFont(NztRenderState& rs) {
    rs.currentFont = rs.gameFont;
    rs.currentFontSize = rs.gameFontSize;
}

// Clearing and fading set alpha to 0 instead of erasing the record, so this test is what frees a
// slot.
bool IsActive(const ScreenMessage& m) { return m.colour[3] > 0.0f; }

// Null for -1 and any index outside the list, so a record's owner can be passed unchecked.
NztGameUI* ExistingGameUI(int32_t index) {
    if (index < 0 || index >= GameUICount || GameUIList == nullptr) return nullptr;
    return GameUIList[index];
}

}  // namespace

void ResetScreenMessages() {
    std::memset(ScreenMessages, 0, sizeof ScreenMessages);
    ScreenMessageActiveCount = 0;
    ScreenMessageIndex = 0;
}

void ShowScreenMessage(const char* text, const float colour[4], int32_t gameUI, float holdTime, float x, float y,
                       uint32_t shadow, uint32_t showGameUI, uint32_t linked) {
    // A null text drops every message at once, without hiding the interfaces linked to them.
    if (text == nullptr) {
        for (ScreenMessage& m : ScreenMessages) m.colour[3] = 0.0f;
        ScreenMessageActiveCount = 0;
        ScreenMessageIndex = 0;
        return;
    }
    // The checksum covers what is kept: a text cut to the record's size.
    char copy[sizeof ScreenMessage::text];
    std::snprintf(copy, sizeof copy, "%s", text);
    // Two texts that differ only past the kept length get the same checksum and count as one
    // message.
    const uint32_t checksum = NameChecksum(copy);
    // A text already live for the same owner is neither shown again nor given a new hold time.
    for (const ScreenMessage& m : ScreenMessages) {
        if (IsActive(m) && m.gameUI == gameUI && m.checksum == checksum) return;
    }
    NztRenderState& rs = RenderState;
    UseGameFont(rs);
    // Older messages of the same owner move up so that the new one shows below them.
    for (ScreenMessage& m : ScreenMessages) {
        // Example: with a 16-pixel font, a live two-line message of the same owner moves up 32
        // pixels.
        if (IsActive(m) && m.gameUI == gameUI) m.y -= static_cast<float>(m.lineCount) * rs.currentFontSize;
    }
    ++ScreenMessageActiveCount;
    ScreenMessageIndex = (ScreenMessageIndex + 1) % ScreenMessageCount;
    ScreenMessage& m = ScreenMessages[ScreenMessageIndex];
    m.checksum = checksum;
    std::memcpy(m.colour, colour, sizeof m.colour);
    m.linked = linked;
    m.shadow = shadow;
    m.gameUI = gameUI;
    m.holdTime = holdTime;
    std::memcpy(m.text, copy, sizeof m.text);
    m.lineCount = SplitTextLines(m.text, m.lines, MaxTextLines);

    float widest = 0.0f;
    float lineHeight = 0.0f;
    for (uint32_t i = 0; i < m.lineCount; ++i) {
        float width = 0.0f;
        MeasureText(m.lines[i].text, &width, &lineHeight, nullptr);
        if (width > widest) widest = width;
        m.lines[i].x = 0.0f;
        // Lines stack downwards from the record's position, each one its measured line height
        // below the one before.
        m.lines[i].y = static_cast<float>(i) * lineHeight;
    }

    // Offsets are in units of a 1024 by 768 screen: on a 2048-pixel-wide screen, x = 10 moves the
    // text 20 pixels.
    const float gridX = rs.screenWidthF / 1024.0f;
    if (gameUI == -1) {
        // Centred horizontally on the viewport, its top three line heights above the centre.
        m.x = rs.halfViewportWidth - widest * 0.5f + x * gridX;
        m.y = rs.halfViewportHeight - 3.0f * lineHeight + y * rs.screenHeightF / 768.0f;
        return;
    }
    NztGameUI* owner = ExistingGameUI(gameUI);
    if (owner == nullptr) return;  // kept, drawn wherever the record was
    if (showGameUI != 0) {
        // The interface is shown at the message's own alpha, so the two start equally opaque.
        owner->SetOpacity(m.colour[3]);
        ShowGameUI(owner);
    }
    const CNztWnd* wnd = owner->mainWnd;
    if (wnd == nullptr) return;
    // Centred on the owner's main window, one line height below its top.
    m.x = wnd->screenLeft + wnd->width * 0.5f - widest * 0.5f + x * gridX;
    m.y = y * gridX + wnd->screenTop + lineHeight;
}

void ClearScreenMessages() {
    for (ScreenMessage& m : ScreenMessages) {
        if (!IsActive(m) || m.linked == 0) continue;
        if (NztGameUI* owner = ExistingGameUI(m.gameUI)) HideGameUI(owner);
    }
    for (ScreenMessage& m : ScreenMessages) {
        m.colour[3] = 0.0f;
        m.holdTime = 0.0f;
    }
    ScreenMessageActiveCount = 0;
}

void DrawScreenMessages() {
    if (ScreenMessageActiveCount == 0) return;
    NztRenderState& rs = RenderState;
    SwitchBlend(true);
    SelectBlendMode(kAlphaBlend);
    SwitchDepthTest(false);
    UseGameFont(rs);
    const float frameTime = FrameTiming.frameTime;
    // Every slot is visited from the highest down; slots with alpha 0 are skipped.
    for (int32_t i = static_cast<int32_t>(ScreenMessageCount) - 1; i >= 0; --i) {
        ScreenMessage& m = ScreenMessages[i];
        if (!IsActive(m)) continue;
        for (uint32_t l = 0; l < m.lineCount; ++l) {
            const TextLine& line = m.lines[l];
            if (m.shadow != 0) {
                glColor4f(0.0f, 0.0f, 0.0f, m.colour[3]);
                DrawTextAt(line.text, m.x + line.x + 1.0f, m.y + line.y + 1.0f);
            }
            glColor4f(m.colour[0], m.colour[1], m.colour[2], m.colour[3]);
            DrawTextAt(line.text, m.x + line.x, m.y + line.y);
        }
        // The hold time is spent after drawing, so every message is drawn at least once at full
        // alpha.
        if (m.holdTime > 0.0f) {
            m.holdTime -= frameTime;
            continue;
        }
        // 2.5 alpha per second: at 50 frames per second, a frame time of 0.02 takes 0.05, and
        // alpha 1 is gone after 20 frames.
        m.colour[3] -= frameTime * 50.0f * kFadePerStep;
        NztGameUI* owner = m.linked != 0 ? ExistingGameUI(m.gameUI) : nullptr;
        // A linked interface fades with its message; its opacity is never set below 0.
        if (owner != nullptr) owner->SetOpacity(m.colour[3] > 0.0f ? m.colour[3] : 0.0f);
        if (m.colour[3] <= 0.0f) {
            m.colour[3] = 0.0f;
            if (ScreenMessageActiveCount > 0) --ScreenMessageActiveCount;
            if (owner != nullptr) HideGameUI(owner);
        }
    }
    SwitchDepthTest(true);
}
