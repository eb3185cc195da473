// The heap set-up measured in a process of its own (heapprobe, built without the sanitizers, whose
// allocator would stand in for the C library's): after a large block was freed, later large blocks
// still go back to the system when freed, instead of staying resident as holes in the heap.
#include "platform/heap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct ProbeLine {
    long long block = 0, held = 0, kept = 0;
};

// Runs heapprobe with the arguments; its lines, or none when it failed.
std::vector<ProbeLine> RunProbe(const std::string& args) {
    // Without the test program's preload of the GL driver: the probe measures the allocator alone.
    const std::string command = "env -u LD_PRELOAD " + std::string(QV_BINARY_DIR) + "/tests/heapprobe " + args;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::vector<ProbeLine> lines;
    char text[256];
    while (std::fgets(text, sizeof text, pipe) != nullptr) {
        ProbeLine line;
        if (std::sscanf(text, "block %lld held %lld kept %lld", &line.block, &line.held, &line.kept) == 3)
            lines.push_back(line);
    }
    return pclose(pipe) == 0 ? lines : std::vector<ProbeLine>{};
}

// A first free of 16 MiB (under the 32 MiB up to which glibc would follow a freed block's size with
// its threshold), then blocks from the threshold itself to half that size. Each small block kept
// after a large one keeps the heap's top from being trimmed, as the game's allocations do.
TEST(Heap, LargeBlocksGoBackToTheSystemWhenFreedAfterALargerOneWas) {
    constexpr long long kFirst = 16ll << 20;
    const long long blocks[] = {static_cast<long long>(kHeapOwnMappingBytes), 1ll << 20, 8ll << 20};
    std::string args = std::to_string(kFirst);
    for (long long b : blocks) {
        args += ' ';
        args += std::to_string(b);
    }
    const std::vector<ProbeLine> lines = RunProbe(args);
    ASSERT_EQ(lines.size(), std::size(blocks)) << "heapprobe " << args << " failed";
    for (size_t i = 0; i < lines.size(); ++i) {
        const ProbeLine& l = lines[i];
        SCOPED_TRACE(testing::Message() << "block of " << blocks[i] << " bytes");
        EXPECT_EQ(l.block, blocks[i]);
        // The block was filled, so most of it was resident while held: the measure sees it.
        EXPECT_GE(l.held, l.block / 2);
        // Freed, it left no more than the small block after it and a page or two of bookkeeping.
        EXPECT_LT(l.kept, 16 * 1024) << "held " << l.held;
    }
}

// The driver's few hundred KiB allocated and freed at the heap's top every frame stay with the
// heap: the program break does not move frame after frame.
TEST(Heap, TheHeapTopKeepsWhatAFrameAllocatesAndFrees) {
    const std::string command = "env -u LD_PRELOAD " + std::string(QV_BINARY_DIR) + "/tests/heapprobe frames 20";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int moves = -1;
    char text[64];
    while (std::fgets(text, sizeof text, pipe) != nullptr) std::sscanf(text, "moves %d", &moves);
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(moves, 0);
}

}  // namespace
