#include "core/checksum.h"

#include <cstddef>
#include <cstring>

uint32_t NameChecksum(const char* name) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
    size_t n = std::strlen(name);
    // An odd length takes the terminating zero as the high byte of the last word.
    size_t words = (n + 1) / 2;
    uint32_t a = 0xFFFF, b = 0xFFFF;
    for (size_t i = 0; i < words; ++i) {
        uint32_t lo = bytes[2 * i];
        uint32_t hi = 2 * i + 1 < n ? bytes[2 * i + 1] : 0;
        a += lo | (hi << 8);
        b += a;
    }
    uint32_t bFolded = (b >> 16) + (b & 0xFFFF);
    uint32_t high = bFolded + (bFolded >> 16);
    uint32_t aFolded = (a >> 16) + (a & 0xFFFF);
    uint32_t low = (aFolded >> 16) + (aFolded & 0xFFFF);
    return (high << 16) | low;
}
