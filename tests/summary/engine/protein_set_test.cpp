/*
 * Checks that ProteinSet finds proteins by database and accession, keeps their addresses while
 * other hits are erased, and lists them in a fixed order. The first test fills the set, keeps the
 * pointers that insert returned and compares find with them after each erasure. The second inserts
 * in a scrambled order and compares inOrder with a list sorted separately.
 */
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
    // Inserting a key that is already there returns the stored protein, and its hit number stays 2
    // instead of becoming 5: the loop below expects it to go with hit 2.
    EXPECT_EQ(set.insert(proteinOf(2, "0", 5)), stored[1]);

    const auto ordered = set.inOrder();
    ASSERT_EQ(std::ssize(ordered), kProteins);
    // Accessions sort as text, so "0", "1", "10" come before "2". Each database holds 500
    // proteins, so index 500 is the first one of database 2.
    EXPECT_EQ(ordered[2]->getAccession(), "10");
    EXPECT_EQ(ordered[kProteins / 2], stored[1]);

    for (int erased = 1; erased <= kHits; ++erased) {
        set.eraseHit(erased);
        // Protein n belongs to hit 1 + n % 7, so it is gone once that number has been erased and
        // must otherwise still be at its first address.
        for (int n = 0; n < kProteins; ++n)
            ASSERT_EQ(set.find(1 + n % 2, std::to_string(n / 2)),
                      n % kHits < erased ? nullptr : stored[n]);
    }
    EXPECT_TRUE(set.empty());
}

TEST(ProteinSet, OrdersByDatabaseAndThenAccessionByteByByte) {
    // The first eight bytes of most of these are the same, one is the start of another, and one
    // begins with a byte above 0x7F, which comes after every letter.
    ProteinSet set;
    for (const char* accession : {"\xC3\xA9X", "ENSP0000001", "zX", "ENSP00000010", "ENSP00000002"})
        set.insert(proteinOf(1, accession, 1));
    set.insert(proteinOf(2, "A", 1));
    std::vector<std::string> prefixed;
    for (int n = 0; n < 40; ++n) {
        // 7 and 40 share no factor, so n * 7 % 40 takes each value from 0 to 39 once, out of
        // order: 0, 7, 14 and so on.
        prefixed.push_back("ENSP0000" + std::to_string(n * 7 % 40));
        set.insert(proteinOf(3, prefixed.back(), 1));
    }
    std::ranges::sort(prefixed);

    std::vector<std::pair<int, std::string>> expected = {{1, "ENSP00000002"}, {1, "ENSP0000001"},
                                                         {1, "ENSP00000010"}, {1, "zX"},
                                                         {1, "\xC3\xA9X"},    {2, "A"}};
    for (const std::string& accession : prefixed)
        expected.emplace_back(3, accession);
    std::vector<std::pair<int, std::string>> ordered;
    for (const zv_protein* protein : set.inOrder())
        ordered.emplace_back(protein->getDB(), protein->getAccession());
    EXPECT_EQ(ordered, expected);
}

} // namespace
} // namespace kestrix_test
