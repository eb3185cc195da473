// Byte, word and pixel helpers over raw memory.
#pragma once

#include <cstddef>
#include <cstdint>

void FillBytes(void* dest, uint8_t value, size_t n);
void CopyBytes(size_t n, const void* source, void* dest);
void FillDwords(void* dest, uint32_t value, size_t n);
void SetDwords(void* dest, size_t n, uint32_t value);
// Exchanges the first and third byte of every 4-byte pixel (RGBA <-> BGRA).
void SwapRgbaBytes(uint8_t* pixels, int width, int height);
