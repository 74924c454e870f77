#include "summary/records/protein_state.hpp"

#include <gmock/gmock.h>

#include <cstdint>
#include <ranges>
#include <vector>

namespace {

using kestrix_internal::EntryList;
using kestrix_internal::PEPINFO;
using testing::ElementsAreArray;

template <class Range>
std::vector<std::uint32_t> listed(const Range& range) {
    std::vector<std::uint32_t> entries;
    for (const std::uint32_t entry : range)
        entries.push_back(entry);
    return entries;
}

/// Entry i has query 1000 + i, and the rank 1 + i % 3.
std::vector<PEPINFO> entriesUpTo(std::uint32_t count) {
    std::vector<PEPINFO> entries(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        entries[i].query = static_cast<int>(1000 + i);
        entries[i].rank = static_cast<std::uint8_t>(1 + i % 3);
    }
    return entries;
}

TEST(EntryList, KeepsIndicesPastSixteenBitsAndThoseBefore) {
    const std::vector<PEPINFO> entries = entriesUpTo(70'000);
    // Narrow indices first, then one past 65535 that widens the list, then narrow ones again.
    const std::vector<std::uint32_t> added = {7, 65'535, 3, 65'536, 69'999, 0, 40'000};
    EntryList list;
    list.reserve(3);
    for (std::size_t i = 0; i < added.size(); ++i) {
        list.add(added[i]);
        ASSERT_EQ(list.size(), static_cast<int>(i + 1));
        ASSERT_THAT(listed(list.items()),
                    ElementsAreArray(added.begin(), added.begin() + static_cast<long>(i) + 1));
    }
    EXPECT_EQ(list[3], 65'536U);
    EXPECT_THAT(listed(list.range(2, 5)), ElementsAreArray({3U, 65'536U, 69'999U}));

    // Entry 65536 has query 66536 and rank 1 + 65536 % 3 = 2; entry 69999 query 70999, rank 1.
    EXPECT_EQ(list.find(entries, 66'536, 2), 3);
    EXPECT_EQ(list.find(entries, 70'999, 1), 4);
    EXPECT_EQ(list.find(entries, 70'999, 2), -1);
    EXPECT_EQ(list.find(entries, 1007, 2), 0);
    EXPECT_TRUE(list.hasQuery(entries, 41'000));
    EXPECT_FALSE(list.hasQuery(entries, 1001));
}

TEST(EntryList, FindsEntriesAtPositionsPastSixteenBits) {
    constexpr std::uint32_t kCount = 70'000;
    const std::vector<PEPINFO> entries = entriesUpTo(kCount);
    // Last entry first, so that queries go down as positions go up.
    EntryList list;
    for (std::uint32_t i = 0; i < kCount; ++i)
        list.add(kCount - 1 - i);
    // Entry e is at position 69999 - e, with query 1000 + e and rank 1 + e % 3.
    const struct {
        std::uint32_t entry;
        int position;
    } cases[] = {{69'999, 0}, {4'464, 65'535}, {4'463, 65'536}, {0, 69'999}};
    for (const auto& c : cases) {
        const int query = static_cast<int>(1000 + c.entry);
        EXPECT_EQ(list.find(entries, query, static_cast<int>(1 + c.entry % 3)), c.position)
            << c.entry;
        EXPECT_EQ(list.find(entries, query, static_cast<int>(1 + (c.entry + 1) % 3)), -1);
        EXPECT_TRUE(list.hasQuery(entries, query));
    }
    EXPECT_FALSE(list.hasQuery(entries, 999));
    EXPECT_FALSE(list.hasQuery(entries, 71'000));
}

} // namespace
