// The full-screen display mode of the user configuration.
#pragma once

#include <vector>

struct DisplayModeInfo;

// Switches the display to the configured full-screen mode; 1 when switched.
int SetDisplayMode();
// The same over a given mode list and switcher.
int SetDisplayModeFrom(const std::vector<DisplayModeInfo>& modes, bool (*change)(const DisplayModeInfo&));
