#include "platform/heap_pages.hpp"

#include <gmock/gmock.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/large_pages.hpp"
#include "support/environment.hpp"
#include "support/memory.hpp"

namespace {

using namespace kestrix_internal;
using kestrix_test::kept;

constexpr std::size_t kBlock = 1024;
constexpr std::size_t kGrowth = std::size_t{32} << 20;

/// The bytes of this process that are in memory.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::uintptr_t heapEnd() {
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
}

/// The bytes that large pages back in the mappings that overlap [from, to).
std::size_t largePageBytesWithin(std::uintptr_t from, std::uintptr_t to) {
    std::ifstream smaps("/proc/self/smaps");
    std::size_t bytes = 0;
    bool overlaps = false;
    for (std::string line; std::getline(smaps, line);) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        // A mapping's own line starts with its range; the lines of its figures with a name.
        if (const auto dash = first.find('-'); dash != std::string::npos) {
            const std::uintptr_t start = std::stoull(first.substr(0, dash), nullptr, 16);
            const std::uintptr_t end = std::stoull(first.substr(dash + 1), nullptr, 16);
            overlaps = start < to && from < end;
        } else if (overlaps && first == "AnonHugePages:") {
            std::size_t kilobytes = 0;
            fields >> kilobytes;
            bytes += kilobytes * 1024;
        }
    }
    return bytes;
}

std::size_t largePagesOfHeap() {
    return largePageBytesWithin(heapEnd() - 1, heapEnd());
}

/// Adds small blocks, each filled with its own number, that the heap hands out one after the
/// other, until its end has moved by `bytes`; blocks it had free come first. Gives up, false,
/// after four times as many bytes: a heap that does not grow at the program's break.
bool growHeapBy(std::size_t bytes, std::vector<char*>& blocks) {
    const std::uintptr_t start = heapEnd();
    const std::size_t most = blocks.size() + 4 * bytes / kBlock;
    blocks.reserve(most);
    while (heapEnd() < start + bytes) {
        if (blocks.size() == most)
            return false;
        blocks.push_back(kept(std::malloc(kBlock)));
        std::memset(blocks.back(), static_cast<int>(blocks.size() % 251), kBlock);
    }
    return true;
}

void freeAll(std::vector<char*>& blocks) {
    for (char* block : blocks)
        std::free(block);
    blocks.clear();
}

constexpr const char* kNotAtTheBreak = "the heap does not grow at the program's break";

// A block freed in the middle of the heap stays in memory: the heap gives back only its top as
// it goes, and the rest only when asked.
TEST(HeapPages, ReturnTheFreeBlocksInsideTheHeap) {
    if (kestrix_test::kMemoryIsSanitized)
        GTEST_SKIP() << "the sanitizer's heap keeps what is freed";
    std::vector<char*> blocks;
    if (!growHeapBy(kGrowth, blocks)) {
        freeAll(blocks);
        GTEST_SKIP() << kNotAtTheBreak;
    }
    // Keeps the freed blocks from the top of the heap.
    char* const above = kept(std::malloc(kBlock));
    freeAll(blocks);
    const std::size_t before = residentBytes();
    returnFreeHeapPages();
    const std::size_t after = residentBytes();
    std::free(kept(above));
    EXPECT_LT(after + kGrowth / 2, before) << before << " -> " << after;
}

/// Whether the system turns that much memory into large pages on request.
bool largePagesCanBeMade(std::size_t bytes) {
    if (!largePagesAllowed())
        return false;
    void* const range = mmap(nullptr, bytes + kLargePageBytes, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (range == MAP_FAILED)
        return false;
    const auto start = (reinterpret_cast<std::uintptr_t>(range) + kLargePageBytes - 1) /
                       kLargePageBytes * kLargePageBytes;
    std::memset(reinterpret_cast<void*>(start), 1, bytes);
    const bool made = collapseIntoLargePages(reinterpret_cast<void*>(start), bytes) &&
                      largePageBytesWithin(start, start + bytes) >= bytes;
    munmap(range, bytes + kLargePageBytes);
    return made;
}

// The blocks that a summary is built of are read at random: once the heap has grown, what it
// grew by is in large pages, every block with its bytes; and so is what it grows by again once
// it has shrunk.
TEST(HeapPages, BackWhatTheHeapGrowsByWithLargePages) {
    if (kestrix_test::kMemoryIsSanitized)
        GTEST_SKIP() << "the sanitizer's heap is not the main heap";
    if (!largePagesCanBeMade(kGrowth))
        GTEST_SKIP() << "the system makes no large pages on request";
    HeapGrowth growth;

    std::size_t before = largePagesOfHeap();
    std::vector<char*> blocks;
    if (!growHeapBy(kGrowth, blocks)) {
        freeAll(blocks);
        GTEST_SKIP() << kNotAtTheBreak;
    }
    growth.backWithLargePages();
    EXPECT_GE(largePagesOfHeap(), before + kGrowth / 2) << before;
    for (std::size_t n = 0; n < blocks.size(); n += 97)
        ASSERT_EQ(blocks[n][kBlock - 1], static_cast<char>((n + 1) % 251)) << n;

    const std::uintptr_t grownEnd = heapEnd();
    freeAll(blocks);
    returnFreeHeapPages();
    ASSERT_LT(heapEnd(), grownEnd);
    growth.backWithLargePages();
    before = largePagesOfHeap();
    ASSERT_TRUE(growHeapBy(kGrowth, blocks));
    growth.backWithLargePages();
    EXPECT_GE(largePagesOfHeap(), before + kGrowth / 2) << before;
    freeAll(blocks);
}

/// Whether the system backs all anonymous memory with large pages, asked or not.
bool largePagesAlways() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    return std::getline(setting, modes) && modes.find("[always]") != std::string::npos;
}

// A summary built on a thread whose blocks come from a heap of its own leaves the main heap to
// the threads that use it, however much it grows meanwhile.
TEST(HeapPages, LeaveTheMainHeapAloneOnAThreadWithAHeapOfItsOwn) {
    if (kestrix_test::kMemoryIsSanitized)
        GTEST_SKIP() << "the sanitizer's heap is not the main heap";
    if (!largePagesCanBeMade(kGrowth) || largePagesAlways())
        GTEST_SKIP() << "the system makes large pages only on request, or never";
    std::promise<bool> madeOnOwnHeap;
    std::promise<void> heapGrown;
    char* const fromMainHeap = kept(std::malloc(1));
    std::thread builder([&] {
        // A small block that the thread frees comes back to it first, whichever heap it is of.
        std::free(fromMainHeap);
        void* const probe = kept(std::malloc(4096));
        const bool ownHeap = reinterpret_cast<std::uintptr_t>(probe) >= heapEnd();
        std::free(probe);
        HeapGrowth growth;
        madeOnOwnHeap.set_value(ownHeap);
        heapGrown.get_future().wait();
        growth.backWithLargePages();
    });
    const bool ownHeap = madeOnOwnHeap.get_future().get();
    const std::size_t before = largePagesOfHeap();
    std::vector<char*> blocks;
    const bool grown = growHeapBy(kGrowth, blocks);
    heapGrown.set_value();
    builder.join();
    const std::size_t after = largePagesOfHeap();
    freeAll(blocks);
    if (!ownHeap || !grown)
        GTEST_SKIP() << "the thread allocates from the main heap, or it does not grow";
    EXPECT_EQ(after, before);
}

} // namespace
