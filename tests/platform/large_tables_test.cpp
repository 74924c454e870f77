#include "platform/large_tables.hpp"

#include <gmock/gmock.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

#include "platform/large_pages.hpp"
#include "support/memory.hpp"

namespace {

using namespace kestrix_internal;

// Growing one value at a time takes the table from the heap's small blocks to the large ones and
// back again as it shrinks, and each block must go back the way it came.
TEST(LargeTables, KeepTheirValuesAcrossEverySizeOfBlock) {
    constexpr std::size_t kValues = std::size_t{3} << 20; // 24 MiB of 64-bit values
    LargeTable<std::uint64_t> table;
    for (std::uint64_t value = 0; value < kValues; ++value)
        table.push_back(value * 7);
    ASSERT_EQ(table.size(), kValues);
    EXPECT_EQ(table[12345], 12345u * 7);
    EXPECT_EQ(table.back(), (kValues - 1) * 7);

    LargeTable<std::uint64_t> copy = table;
    table.resize(10);
    table.shrink_to_fit();
    EXPECT_EQ(std::accumulate(table.begin(), table.end(), std::uint64_t{0}), 7u * 45);
    EXPECT_EQ(copy[kValues / 2], kValues / 2 * 7);

    const LargeTable<std::uint16_t> zeroed(std::size_t{5} << 20);
    EXPECT_EQ(std::accumulate(zeroed.begin(), zeroed.end(), 0), 0);
}

// Rounded up to whole large pages, a size near the top of the range would come round to a small
// block that is then taken for the whole size.
TEST(LargeTables, RefuseSizesThatNoRoundingToLargePagesCanHold) {
    constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();
    for (const std::size_t bytes : {kLargest, kLargest - kLargePageBytes + 2})
        EXPECT_THROW(allocateLargeTable(bytes), std::bad_alloc) << bytes;
    EXPECT_THROW(LargeTableAllocator<char>().allocate(kLargest), std::bad_alloc);
}

// A table in the heap would leave its advice on the heap's pages once it is freed, where it
// stops the heap's own requests for large pages.
TEST(LargeTables, LieApartFromTheHeap) {
    // Once a large block that the heap mapped apart is freed, the heap hands out blocks of that
    // size from itself.
    std::free(kestrix_test::kept(std::malloc(std::size_t{16} << 20)));
    constexpr std::size_t kBytes = std::size_t{8} << 20;
    void* const table = allocateLargeTable(kBytes);
    EXPECT_NE(kestrix_test::mappingNameOf(table), "[heap]");
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table) % kLargePageBytes, 0u);
    freeLargeTable(table, kBytes);
}

// A large page takes all of its memory as soon as any byte of it is used, so the end of a table
// that fills no large page whole must be left to small pages.
TEST(LargeTables, TakeMemoryPastTheirWholeLargePagesOnlyWhereUsed) {
    // Without large pages every end takes memory only where used, however it was advised.
    if (!largePagesAllowed())
        GTEST_SKIP() << "the system gives no large pages";
    constexpr std::size_t kBytes = 2 * kLargePageBytes + kLargePageBytes / 2;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    auto* const table = static_cast<unsigned char*>(allocateLargeTable(kBytes));
    unsigned char* const end = table + 2 * kLargePageBytes;
    const auto residentPages = [&] {
        std::vector<unsigned char> resident(kLargePageBytes / page);
        EXPECT_EQ(mincore(end, kLargePageBytes, resident.data()), 0);
        return std::ranges::count_if(resident, [](unsigned char bits) { return (bits & 1) != 0; });
    };

    EXPECT_EQ(residentPages(), 0);
    end[page] = 1;
    EXPECT_LE(residentPages(), 1);
    freeLargeTable(table, kBytes);
}

} // namespace
