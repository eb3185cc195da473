// Measures what the C library's allocator does with large blocks once the platform's heap set-up
// has run. Built without the sanitizers, whose allocator would stand in for the one measured.
//
// heapprobe FIRST BLOCK...
// Sets the heap up as the game does at start-up, then allocates, fills and frees a block of FIRST
// bytes, as the GL driver does with its large buffers. Then for each BLOCK size: allocates and
// fills a block of that size, allocates a small block after it that stays (as the game's small
// allocations keep coming between the driver's large ones), and frees the large block. Prints one
// line for each:
//   block <bytes> held <bytes> kept <bytes>
// held: the resident size gained while the block was filled; kept: what is still gained after it
// was freed.
//
// heapprobe frames COUNT
// Sets the heap up, then draws COUNT frames as the GL driver's show at the heap's top: each
// allocates and fills three blocks of 64 KiB and frees them. Prints one line:
//   moves <frames>
// the frames after the first whose frees moved the program break (gave the heap's top back).
#include "platform/heap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The resident size in bytes, counted from the page tables (smaps_rollup), not from the
// per-thread counters that VmRSS sums late.
long long ResidentBytes() {
    std::ifstream in("/proc/self/smaps_rollup");
    std::string key;
    long long kb = 0;
    while (in >> key) {
        if (key == "Rss:") {
            in >> kb;
            return kb * 1024;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
}

void* Filled(size_t bytes) {
    void* p = std::malloc(bytes);
    if (p == nullptr) {
        std::fprintf(stderr, "heapprobe: no memory for %zu bytes\n", bytes);
        std::exit(1);
    }
    std::memset(p, 1, bytes);
    return p;
}

int Frames(int count) {
    constexpr size_t kBlock = 64 * 1024;
    int moves = 0;
    for (int frame = 0; frame < count; ++frame) {
        void* blocks[3];
        for (void*& b : blocks) b = Filled(kBlock);
        const void* before = sbrk(0);
        for (void* b : blocks) std::free(b);
        if (frame > 0 && sbrk(0) != before) ++moves;
    }
    std::printf("moves %d\n", moves);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "frames") == 0) {
        ConfigureHeap();
        return Frames(std::atoi(argv[2]));
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: heapprobe FIRST BLOCK... | heapprobe frames COUNT\n");
        return 2;
    }
    ConfigureHeap();
    std::free(Filled(std::strtoull(argv[1], nullptr, 10)));
    std::vector<void*> kept;
    kept.reserve(static_cast<size_t>(argc));
    ResidentBytes();  // the first reading's own allocations are not counted against a block
    for (int i = 2; i < argc; ++i) {
        const size_t bytes = std::strtoull(argv[i], nullptr, 10);
        const long long before = ResidentBytes();
        void* block = Filled(bytes);
        kept.push_back(Filled(64));
        const long long held = ResidentBytes() - before;
        std::free(block);
        std::printf("block %zu held %lld kept %lld\n", bytes, held, ResidentBytes() - before);
    }
    for (void* p : kept) std::free(p);
    return 0;
}
