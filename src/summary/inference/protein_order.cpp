/*
 * Ranks proteins by falling score and settles equal scores by rules that depend on the sort mode.
 * rankAndDropTies copies the figures compared first into an array of keys, sorts that array and
 * writes the proteins back into the same vector. Where the keys do not decide, it falls back on
 * proteinOrder, which reads the proteins themselves. Both must test their criteria in the same
 * sequence, so a change to one needs the same change in the other. scoreOrder stands apart and
 * needs no sort mode.
 */
#include "summary/inference/protein_order.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/text.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/protein_state.hpp"

namespace kestrix_internal {

namespace {

/// The first run of digits, so that "P2" comes before "P10". A long run wraps around.
std::uint32_t firstNumberIn(std::string_view accession) {
    std::uint32_t number = 0;
    // Without a digit the search gives npos, the loop does not run and the number is 0. "AB12C3"
    // gives 12, because the loop stops at the first character that is not a digit.
    for (std::size_t at = accession.find_first_of("0123456789");
         at < accession.size() && isAsciiDigit(accession[at]); ++at)
        number = number * 10 + static_cast<std::uint32_t>(accession[at] - '0');
    return number;
}

// The database number decides only between equal accessions, so two proteins tie here only if they
// agree in both.
bool byAccession(const zv_protein& a, const zv_protein& b) {
    const int order = a.getAccession().compare(b.getAccession());
    return order != 0 ? order < 0 : a.getDB() < b.getDB();
}

// Accessions with the same first number, such as "P2" and "P02", are still told apart by their
// full text.
bool byAccessionNaturally(const zv_protein& a, const zv_protein& b) {
    const std::uint32_t numberA = firstNumberIn(a.getAccession());
    const std::uint32_t numberB = firstNumberIn(b.getAccession());
    return numberA != numberB ? numberA < numberB : byAccession(a, b);
}

// Empty for a protein without peptides or whose first match is not found. The sign is dropped, so
// errors of -0.2 and 0.2 are equal.
std::optional<double> firstMassError(const zv_protein& protein,
                                     const zv_vorlexresultsbase& engine) {
    if (protein.getNumPeptides() == 0)
        return std::nullopt;
    const zv_peptide* match = findMatch(engine, queryOf(protein, 1), rankOf(protein, 1));
    return match ? std::optional(std::abs(match->getDelta())) : std::nullopt;
}

/// The figures that proteinOrder compares first, in its order, beside their protein.
struct RankingKey {
    double score;
    double nonMudpitScore;
    double scoreWithET;        // 0 for all where the order does not compare it
    std::uint32_t firstNumber; // the same
    zv_protein* protein;
};

// In the other modes the last two figures stay 0 and tie, so the comparison passes on to
// proteinOrder and its own criteria for those modes.
RankingKey rankingKeyOf(zv_protein* protein, ProteinSortMode mode) {
    const bool natural = mode == ProteinSortMode::PeptideSummary;
    return {protein->getScore(), protein->getNonMudpitScore(),
            natural ? protein->getScoreWithET() : 0,
            natural ? firstNumberIn(protein->getAccession()) : 0, protein};
}

} // namespace

void rankAndDropTies(std::vector<zv_protein*>& proteins, proteinOrder order) {
    std::vector<RankingKey> keys;
    keys.reserve(proteins.size());
    for (zv_protein* protein : proteins)
        keys.push_back(rankingKeyOf(protein, order.sortMode));
    // Where the keys are equal, the order compares them again and goes on to what they lack.
    const auto before = [&](const RankingKey& a, const RankingKey& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.nonMudpitScore != b.nonMudpitScore)
            return a.nonMudpitScore > b.nonMudpitScore;
        if (a.scoreWithET != b.scoreWithET)
            return a.scoreWithET > b.scoreWithET;
        if (a.firstNumber != b.firstNumber)
            return a.firstNumber < b.firstNumber;
        return order(a.protein, b.protein);
    };
    // The sort must be stable: of proteins that tie, the one that came first in the input has to
    // stay first, as that is the one kept below.
    std::ranges::stable_sort(keys, before);
    // Two keys tie when neither goes before the other. Comparing neighbours is enough, because the
    // sort has brought ties together. In ProteinSummary mode, two proteins with equal scores, the
    // same mixture flag and the same hit number leave only the first.
    const auto ties = std::ranges::unique(keys, [&](const RankingKey& a, const RankingKey& b) {
        return !before(a, b) && !before(b, a);
    });
    keys.erase(ties.begin(), ties.end());
    proteins.clear();
    for (const RankingKey& key : keys)
        proteins.push_back(key.protein);
}

bool proteinOrder::operator()(const zv_protein* a, const zv_protein* b) const {
    if (a->getScore() != b->getScore())
        return a->getScore() > b->getScore();
    if (a->getNonMudpitScore() != b->getNonMudpitScore())
        return a->getNonMudpitScore() > b->getNonMudpitScore();

    switch (sortMode) {
    case ProteinSortMode::PeptideSummary:
        if (a->getScoreWithET() != b->getScoreWithET())
            return a->getScoreWithET() > b->getScoreWithET();
        return byAccessionNaturally(*a, *b);
    case ProteinSortMode::ProteinSummary:
        // If exactly one of the two is a mixture, the answer is whether that one is a.
        if (a->isPMFMixture() != b->isPMFMixture())
            return a->isPMFMixture();
        return a->getProteinSummaryHit() < b->getProteinSummaryHit();
    case ProteinSortMode::SingleTagQuery: {
        const auto errorA = firstMassError(*a, *engine);
        const auto errorB = firstMassError(*b, *engine);
        return errorA && errorB && errorA != errorB ? errorA < errorB : byAccession(*a, *b);
    }
    }
    // Reached only with a value outside the enumeration, since each case returns. Neither protein
    // then goes before the other.
    return false;
}

bool scoreOrder::operator()(const zv_protein* a, const zv_protein* b) const {
    return a->getScore() != b->getScore() ? a->getScore() > b->getScore() : *a < *b;
}

} // namespace kestrix_internal
