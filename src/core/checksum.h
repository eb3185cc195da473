// The name checksum.
#pragma once

#include <cstdint>

// The 32-bit checksum on which textures, sounds and object types are keyed (case-sensitive).
uint32_t NameChecksum(const char* name);
