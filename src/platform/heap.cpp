/*
 * Sets the mmap threshold, then the trim threshold; true only when mallopt accepts both.
 */
#include "platform/heap.h"

#include <malloc.h>

bool ConfigureHeap() {
    return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapOwnMappingBytes)) == 1 &&
           mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapTrimBytes)) == 1;
}
