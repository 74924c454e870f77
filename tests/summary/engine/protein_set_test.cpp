#include "summary/engine/protein_set.hpp"

#include "summary/engine/engine_test_support.hpp"

namespace kestrix_test {
namespace {

zv_protein proteinOf(int database, const std::string& accession, int hit) {
    zv_protein protein(0, accession, true, 0);
    protein.setDB(database);
    protein.setHitNumber(hit);
    return protein;
}

TEST(ProteinSet, KeepsTheRestInPlaceWhileHitsAreErased) {
    constexpr int kProteins = 1000;
    constexpr int kHits = 7;
    ProteinSet set;
    std::vector<const zv_protein*> stored;
    // Each accession is in two databases, whose hashes are neighbours.
    for (int n = 0; n < kProteins; ++n)
        stored.push_back(set.insert(proteinOf(1 + n % 2, std::to_string(n / 2), 1 + n % kHits)));
    EXPECT_EQ(set.insert(proteinOf(2, "0", 5)), stored[1]);

    const auto ordered = set.inOrder();
    ASSERT_EQ(std::ssize(ordered), kProteins);
    EXPECT_EQ(ordered[2]->getAccession(), "10");
    EXPECT_EQ(ordered[kProteins / 2], stored[1]);

    for (int erased = 1; erased <= kHits; ++erased) {
        set.eraseHit(erased);
        for (int n = 0; n < kProteins; ++n)
            ASSERT_EQ(set.find(1 + n % 2, std::to_string(n / 2)),
                      n % kHits < erased ? nullptr : stored[n]);
    }
    EXPECT_TRUE(set.empty());
}

} // namespace
} // namespace kestrix_test
