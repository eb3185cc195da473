// Drawing caches over the render state: each sends GL calls only when the cached value differs.
#pragma once

#include <cstdint>

class NztBaseObject;

void SetTextureCached(uint32_t texture);
void SetBlendMode(uint32_t mode);  // 1..9; other values do nothing
// Culling by the object's two-sided flag, then the object's buffers handed to its mesh.
void SetCullFaceCached(NztBaseObject* object);
