#include "platform/pointer_set.hpp"

#include <gmock/gmock.h>

#include <cstddef>
#include <vector>

namespace {

using namespace kestrix_internal;

// Neighbouring objects differ only in their low bits, and a table that has grown many times over
// must still find every one of them, and tell them from those next to them that were never added.
TEST(PointerSets, FindEveryMemberAcrossGrowthAndNoOther) {
    constexpr std::size_t kObjects = 200'000;
    const std::vector<int> objects(2 * kObjects);
    PointerSet<int> set;
    for (std::size_t i = 0; i < kObjects; ++i)
        ASSERT_TRUE(set.insert(&objects[2 * i])) << i;
    EXPECT_EQ(set.size(), kObjects);
    for (std::size_t i = 0; i < kObjects; ++i) {
        ASSERT_TRUE(set.contains(&objects[2 * i])) << i;
        ASSERT_FALSE(set.contains(&objects[2 * i + 1])) << i;
        ASSERT_FALSE(set.insert(&objects[2 * i])) << i;
    }
    EXPECT_EQ(set.size(), kObjects);
}

TEST(PointerSets, HoldNullAsAMemberLikeAnyOther) {
    PointerSet<int> set;
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.contains(nullptr));
    EXPECT_TRUE(set.insert(nullptr));
    EXPECT_FALSE(set.insert(nullptr));
    EXPECT_TRUE(set.contains(nullptr));
    EXPECT_EQ(set.size(), 1u);

    const int object = 0;
    EXPECT_FALSE(set.contains(&object));
    EXPECT_TRUE(set.insert(&object));
    EXPECT_EQ(set.size(), 2u);
}

} // namespace
