/*
 * Picks the configured full-screen mode from a list of display modes and switches to it, trying
 * each matching mode in turn until one switch succeeds.
 */
#include "core/displaymode.h"

#include <cstddef>
#include <cstdint>

#include "core/config.h"
#include "platform/window.h"

int SetDisplayModeFrom(const std::vector<DisplayModeInfo>& modes, bool (*change)(const DisplayModeInfo&)) {
    // From the last listed mode down to the first, as the display lists its best modes last.
    for (size_t i = modes.size(); i-- > 0;) {
        const DisplayModeInfo& m = modes[i];
        // A mode matches on orientation 0 and the configured depth, width and height; a configured
        // refresh rate of 0xFFFFFFFF accepts any rate.
        bool fits = m.orientation == 0 && static_cast<uint32_t>(m.bitsPerPixel) == UserConfig.bitsPerPixel &&
                    static_cast<uint32_t>(m.width) == UserConfig.width &&
                    static_cast<uint32_t>(m.height) == UserConfig.height &&
                    (UserConfig.refreshRate == 0xFFFFFFFF ||
                     static_cast<uint32_t>(m.refreshRate) == UserConfig.refreshRate);
        // A refused switch moves on to the next match; the result is 0 only when no match was
        // accepted.
        if (fits && change(m)) return 1;
    }
    return 0;
}

int SetDisplayMode() { return SetDisplayModeFrom(GetDisplayModes(), ChangeDisplayModeTo); }
