/*
 * Checks that SwapRgbaBytes exchanges the first and third byte of each four-byte pixel, leaving
 * the other two.
 */
#include "core/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(Pixels, SwapRgbaBytesExchangesRedAndBlue) {
    uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapRgbaBytes(pixels, 2, 1);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 8), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

}  // namespace
