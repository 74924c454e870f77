#include "summary/engine/proteins_of_matches.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using kestrix_internal::ProteinsOfMatches;
using zentavo::zv_protein;

TEST(ProteinsOfMatches, KeepsEveryListWhileItsProteinsOutgrowSixteenBitNumbers) {
    // Each query's first rank names two proteins seen before, its second one new protein: the
    // new ones pass 65 536 in the middle of a block, with a query's first list in it already.
    constexpr int kQueries = 70'000;
    std::vector<std::unique_ptr<zv_protein>> owned;
    std::vector<const zv_protein*> proteins;
    for (int i = 0; i <= kQueries; ++i) {
        owned.push_back(std::make_unique<zv_protein>(0.0, "P" + std::to_string(i), true, 0));
        proteins.push_back(owned.back().get());
    }
    const auto listOf = [&](int query, int rank) -> std::vector<const zv_protein*> {
        if (rank == 1)
            return {proteins[static_cast<std::size_t>(query / 2)], proteins[0]};
        return {proteins[static_cast<std::size_t>(query)]};
    };
    ProteinsOfMatches remembered(kQueries, 2);
    for (int query = 1; query <= kQueries; ++query) {
        for (int rank = 1; rank <= 2; ++rank)
            remembered.remember(query, rank, listOf(query, rank));
    }
    for (int query = 1; query <= kQueries; ++query) {
        for (int rank = 1; rank <= 2; ++rank)
            ASSERT_TRUE(std::ranges::equal(remembered.of(query, rank), listOf(query, rank)))
                << query << " " << rank;
    }
    // A list remembered apart names proteins past 16 bits too.
    const std::vector<const zv_protein*> late = {proteins[kQueries], proteins[1], proteins[70'000]};
    remembered.remember(3, 1, late);
    EXPECT_TRUE(std::ranges::equal(remembered.of(3, 1), late));
    EXPECT_EQ(remembered.of(3, 1)[2], proteins[70'000]);
    // An iterator outlives the view that it came from.
    auto it = remembered.of(3, 1).begin();
    for (const zv_protein* protein : late)
        EXPECT_EQ(*it++, protein);
}

} // namespace
