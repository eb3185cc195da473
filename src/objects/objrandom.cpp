/*
 * Hands out successive RandomTable values through one shared wrapping index, and scales them to
 * integer ranges.
 */
#include "objects/objrandom.h"

#include "core/nztmath.h"

uint32_t ObjectRandomIndex = 0;

float NextObjectRandom() {
    const float r = RandomTable[ObjectRandomIndex & RandomTableMask];
    ObjectRandomIndex = (ObjectRandomIndex + 1) & RandomTableMask;
    return r;
}

int32_t RandomIntRange(int32_t low, int32_t high) {
    return low + RoundToInt(static_cast<double>(high - low) * NextObjectRandom());
}
