// How the C library's allocator places large blocks for the life of the process.
#pragma once

#include <cstddef>

// Blocks of this many bytes and more get mappings of their own (unless a free stretch of the heap
// already holds them), which go back to the system the moment they are freed.
constexpr size_t kHeapOwnMappingBytes = 128 * 1024;

// Free space at the top of the heap is given back to the system only past this many bytes. The GL
// driver allocates and frees a few hundred KiB at the heap's top every frame it draws; at glibc's
// 128 KiB the heap shrank and grew again each frame, and every page it grew by was faulted in and
// cleared anew.
constexpr size_t kHeapTrimBytes = 512 * 1024;

// Fixes the allocator's threshold for own mappings at kHeapOwnMappingBytes. Called first thing at
// start-up, before anything allocates. Without it glibc raises the threshold to the size of each
// mapped block that is freed (up to 32 MiB): after start-up's large frees (the GL context's,
// 8.5 MB of OpenAL's) the 512 KiB and 1 MiB buffers the GL driver allocates while it draws, each
// freed a few seconds later, come from the main heap, where the small blocks allocated meanwhile
// keep their holes from going back and the resident size of a long session creeps up. Fixing the
// threshold also stops glibc adjusting the heap's trim threshold, which is then set to
// kHeapTrimBytes.
// False when the allocator does not take the setting (a sanitizer's allocator, which places
// blocks its own way).
bool ConfigureHeap();
