#include "summary/engine/protein_set.hpp"

#include <optional>

#include "summary/engine/engine_test_support.hpp"
#include "summary/records/protein_state.hpp"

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

PEPPOS placeAt(int start, int multiplicity = 1) {
    return {.start = start, .end = start + 9, .multiplicity = multiplicity};
}

/// The queries of the protein's entries, in order, and the start of each one's every place.
std::vector<std::pair<int, std::vector<int>>> entriesOf(const zv_protein& protein) {
    const ProteinState& state = ProteinState::of(protein);
    std::vector<std::pair<int, std::vector<int>>> entries;
    for (const PEPINFO& entry : state.entries) {
        std::vector<int> starts;
        for (const StoredPlace& place : state.placesOf(entry))
            starts.push_back(place.start);
        entries.emplace_back(entry.query, starts);
    }
    return entries;
}

TEST(ProteinSet, CollectedEntriesKeepTheirProteinAndOrder) {
    ProteinSet set;
    set.collectRows();
    zv_protein* first = set.insert(proteinOf(1, "A", 0));
    zv_protein* second = set.insert(proteinOf(1, "B", 0));
    zv_protein* erased = set.insert(proteinOf(1, "C", 1));
    ProteinState& a = ProteinState::of(*first);
    ProteinState& b = ProteinState::of(*second);
    const auto add = [](ProteinState& state, int query, std::vector<PEPPOS> places,
                        int component = 0) {
        return state.addEntry({.query = query, .rank = 1}, places, component);
    };
    // Interleaved, as matches name their proteins; one place too many-fold to fit in a byte.
    EXPECT_EQ(add(a, 1, {placeAt(10), placeAt(40)}), 10);
    add(b, 1, {placeAt(20)});
    add(ProteinState::of(*erased), 2, {placeAt(5)});
    add(b, 3, {}, 2);
    add(a, 4, {placeAt(30, 300)});
    add(b, 5, {placeAt(50)});
    set.eraseHit(1);
    EXPECT_TRUE(a.entries.empty());

    set.releaseSpareRoom();
    using Entries = std::vector<std::pair<int, std::vector<int>>>;
    EXPECT_EQ(entriesOf(*first), (Entries{{1, {10, 40}}, {4, {30}}}));
    EXPECT_EQ(entriesOf(*second), (Entries{{1, {20}}, {3, {}}, {5, {50}}}));
    EXPECT_EQ(a.placeAt(a.entries[1].firstPlace).multiplicity, 300);
    EXPECT_EQ(a.placeAt(a.entries[0].firstPlace).multiplicity, 1);
    EXPECT_EQ(b.componentIdOf(b.entries[0]), 0);
    EXPECT_EQ(b.componentIdOf(b.entries[1]), 2);

    // Later entries go to the protein's own list, after those it has.
    add(a, 6, {placeAt(60, 500)});
    EXPECT_EQ(entriesOf(*first), (Entries{{1, {10, 40}}, {4, {30}}, {6, {60}}}));
    EXPECT_EQ(a.placeAt(a.entries[2].firstPlace).multiplicity, 500);
    EXPECT_EQ(entriesOf(*second), (Entries{{1, {20}}, {3, {}}, {5, {50}}}));
}

TEST(ProteinSet, ACopyOfACollectingProteinHasItsEntries) {
    ProteinSet set;
    set.collectRows();
    zv_protein* stored = set.insert(proteinOf(1, "A", 0));
    ProteinState::of(*stored).addEntry({.query = 7, .rank = 2}, std::vector{placeAt(3)}, 0);

    const zv_protein copy(*stored);
    using Entries = std::vector<std::pair<int, std::vector<int>>>;
    EXPECT_EQ(entriesOf(copy), (Entries{{7, {3}}}));
    EXPECT_EQ(entriesOf(*stored), (Entries{{7, {3}}}));
    // The copy's rows are its own, and stay when the set's go.
    set.eraseHit(0);
    EXPECT_EQ(entriesOf(copy), (Entries{{7, {3}}}));
}

TEST(ProteinSet, AProteinMovedOutKeepsItsEntriesWhenTheSetGoes) {
    std::optional<zv_protein> moved;
    std::optional<zv_protein> assigned;
    {
        ProteinSet set;
        set.collectRows();
        zv_protein* first = set.insert(proteinOf(1, "A", 0));
        zv_protein* second = set.insert(proteinOf(1, "B", 0));
        ProteinState::of(*first).addEntry({.query = 7, .rank = 2}, std::vector{placeAt(3)}, 0);
        ProteinState::of(*second).addEntry({.query = 8, .rank = 1}, std::vector{placeAt(4)}, 0);
        set.releaseSpareRoom();
        moved.emplace(std::move(*first));
        assigned.emplace(0, "C", true, 0);
        *assigned = std::move(*second);
    }
    using Entries = std::vector<std::pair<int, std::vector<int>>>;
    EXPECT_EQ(entriesOf(*moved), (Entries{{7, {3}}}));
    EXPECT_EQ(entriesOf(*assigned), (Entries{{8, {4}}}));
}

} // namespace
} // namespace kestrix_test
