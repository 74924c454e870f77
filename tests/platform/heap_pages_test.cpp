#include "platform/heap_pages.hpp"

#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "support/environment.hpp"

namespace {

using namespace kestrix_internal;

constexpr std::size_t kBlock = 1024;
constexpr std::size_t kBlocks = 32 * 1024; // 32 MiB of small blocks, all from the heap

/// The bytes of this process that are in memory.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

/// A block that nothing reads may be left out by the compiler, with its allocation: this one
/// is taken to be read.
char* kept(void* block) {
    asm volatile("" : : "r"(block) : "memory");
    return static_cast<char*>(block);
}

/// Small blocks filled with their own numbers, which the heap hands out one after the other.
std::vector<char*> filledBlocks() {
    std::vector<char*> blocks(kBlocks);
    for (std::size_t n = 0; n < kBlocks; ++n) {
        blocks[n] = kept(std::malloc(kBlock));
        std::memset(blocks[n], static_cast<int>(n % 251), kBlock);
    }
    return blocks;
}

// A block freed in the middle of the heap stays in memory: the heap gives back only its top as
// it goes, and the rest only when asked.
TEST(HeapPages, ReturnTheFreeBlocksInsideTheHeap) {
    if (kestrix_test::kMemoryIsSanitized)
        GTEST_SKIP() << "the sanitizer's heap keeps what is freed";
    std::vector<char*> blocks = filledBlocks();
    // Keeps the freed blocks from the top of the heap.
    char* const above = kept(std::malloc(kBlock));
    for (char* block : blocks)
        std::free(block);
    const std::size_t before = residentBytes();
    returnFreeHeapPages();
    const std::size_t after = residentBytes();
    std::free(kept(above));
    EXPECT_LT(after + kBlocks * kBlock / 2, before) << before << " -> " << after;
}

} // namespace
