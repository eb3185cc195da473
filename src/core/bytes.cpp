/*
 * Raw-memory helpers: byte fills, an overlap-tolerant copy, 32-bit fills, and an in-place swap of
 * each 4-byte pixel's first and third bytes.
 */
#include "core/bytes.h"

#include <cstring>
#include <utility>

void FillBytes(void* dest, uint8_t value, size_t n) { std::memset(dest, value, n); }

void CopyBytes(size_t n, const void* source, void* dest) { std::memmove(dest, source, n); }

void FillDwords(void* dest, uint32_t value, size_t n) {
    uint8_t* p = static_cast<uint8_t*>(dest);
    // memcpy stores each value at any alignment, in host byte order.
    for (size_t i = 0; i < n; ++i) std::memcpy(p + 4 * i, &value, 4);
}

void SetDwords(void* dest, size_t n, uint32_t value) { FillDwords(dest, value, n); }

void SwapRgbaBytes(uint8_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return;
    // The pixel count is multiplied in size_t, so a large width times height does not overflow
    // int.
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}
