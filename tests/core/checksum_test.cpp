/*
 * Pins NameChecksum to fixed values for short lowercase names, the empty one among them, and
 * checks that it tells letter case apart.
 */
#include "core/checksum.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(NameChecksum, KnownValues) {
    struct Case {
        const char* name;
        uint32_t sum;
    } cases[] = {
        {"", 0xFFFFFFFF},
        {"a", 0x00610061},
        {"ab", 0x62616261},
        {"abc", 0xC52562C4},
    };
    for (const Case& c : cases) EXPECT_EQ(NameChecksum(c.name), c.sum) << '"' << c.name << '"';
    EXPECT_NE(NameChecksum("ABC"), NameChecksum("abc"));
}

}  // namespace
