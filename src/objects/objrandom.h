// The object code's running draws from RandomTable.
#pragma once

#include <cstdint>

// The shared running index into RandomTable of the object code.
extern uint32_t ObjectRandomIndex;
float NextObjectRandom();
// low + RoundToInt((high - low) x the next random value).
int32_t RandomIntRange(int32_t low, int32_t high);
