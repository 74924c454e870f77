#include <gtest/gtest.h>

#include "summary/inference/inference_context.hpp"

namespace kestrix_test {
namespace {

using kestrix_internal::FollowedMatches;

TEST(FollowedMatches, EachFamilyFollowsAMatchOnceWhateverEarlierFamiliesDid) {
    FollowedMatches followed(/*numQueries=*/3, /*maxRank=*/2);
    // Inside the array, and outside it: query 0, rank 3, query 4.
    const std::pair<int, int> matches[] = {{1, 1}, {3, 2}, {0, 1}, {2, 3}, {4, 1}};
    for (int family = 0; family < 3; ++family) {
        followed.startFamily();
        for (const auto& [query, rank] : matches) {
            EXPECT_TRUE(followed.follow(query, rank)) << query << ' ' << rank;
            EXPECT_FALSE(followed.follow(query, rank)) << query << ' ' << rank;
        }
        EXPECT_TRUE(followed.follow(1, 2));
    }
}

TEST(FollowedMatches, ForgetsEarlierFamiliesWhenTheirNumbersComeRound) {
    FollowedMatches followed(2, 1);
    followed.startFamily();
    ASSERT_TRUE(followed.follow(1, 1));
    // Family numbers take 16 bits; the one that comes round to 1 again must not see family 1's.
    for (int family = 2; family <= 65536; ++family) {
        followed.startFamily();
        if (family == 65535) {
            ASSERT_TRUE(followed.follow(2, 1));
        }
    }
    EXPECT_TRUE(followed.follow(1, 1));
    EXPECT_TRUE(followed.follow(2, 1));
    EXPECT_FALSE(followed.follow(2, 1));
}

} // namespace
} // namespace kestrix_test
