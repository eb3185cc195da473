#include "core/displaymode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/config.h"
#include "platform/window.h"

namespace {

std::vector<DisplayModeInfo> Switched;
bool RecordSwitch(const DisplayModeInfo& mode) {
    Switched.push_back(mode);
    return mode.refreshRate != 85;  // this display refuses its 85 Hz modes
}

TEST(DisplayMode, PicksTheLastFittingModeTheDisplayAccepts) {
    std::vector<DisplayModeInfo> modes = {
        {1024, 768, 32, 60, 0}, {1024, 768, 32, 75, 0}, {1024, 768, 16, 75, 0},
        {1024, 768, 32, 75, 1}, {1024, 768, 32, 85, 0}, {800, 600, 32, 60, 0},
    };
    struct Case {
        uint32_t refresh;
        int result;
        std::vector<uint32_t> tried;  // refresh rates offered to the display, in order
    } cases[] = {
        {60, 1, {60}},
        {75, 1, {75}},              // the rotated mode and the 16-bit one never fit
        {0xFFFFFFFF, 1, {85, 75}},  // any frequency: from the last mode down, past a refusal
        {50, 0, {}},
    };
    for (const Case& c : cases) {
        ResetUserConfig();
        UserConfig.refreshRate = c.refresh;
        Switched.clear();
        EXPECT_EQ(SetDisplayModeFrom(modes, RecordSwitch), c.result);
        std::vector<uint32_t> tried;
        for (const DisplayModeInfo& m : Switched) tried.push_back(m.refreshRate);
        EXPECT_EQ(tried, c.tried) << c.refresh;
    }
    ResetUserConfig();
}

}  // namespace
