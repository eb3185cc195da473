// How the C library's allocator places large blocks for the life of the process.
#pragma once

#include <cstddef>

// Blocks of this many bytes and more get mappings of their own, which go back to the system the
// moment they are freed.
constexpr size_t kHeapOwnMappingBytes = 128 * 1024;

// Fixes the allocator's threshold for own mappings at kHeapOwnMappingBytes. Called first thing at
// start-up, before anything allocates. Without it glibc raises the threshold to the size of each
// mapped block that is freed (up to 32 MiB), so that after the GL driver's first large frees its
// later large blocks come from the main heap, where the holes between them and the small blocks
// allocated meanwhile keep the resident size of a long session creeping up. Fixing the threshold
// also stops that adjustment of the heap's trim threshold, which stays at its 128 KiB default.
// False when the allocator does not take the setting (a sanitizer's allocator, which places
// blocks its own way).
bool ConfigureHeap();
