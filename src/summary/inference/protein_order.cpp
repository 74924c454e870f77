#include "summary/inference/protein_order.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/text.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/protein_state.hpp"

namespace kestrix_internal {

namespace {

/// The first run of digits, so that "P2" comes before "P10". A long run wraps around.
std::uint32_t firstNumberIn(std::string_view accession) {
    std::uint32_t number = 0;
    for (std::size_t at = accession.find_first_of("0123456789");
         at < accession.size() && isAsciiDigit(accession[at]); ++at)
        number = number * 10 + static_cast<std::uint32_t>(accession[at] - '0');
    return number;
}

bool byAccession(const zv_protein& a, const zv_protein& b) {
    const int order = a.getAccession().compare(b.getAccession());
    return order != 0 ? order < 0 : a.getDB() < b.getDB();
}

bool byAccessionNaturally(const zv_protein& a, const zv_protein& b) {
    const std::uint32_t numberA = firstNumberIn(a.getAccession());
    const std::uint32_t numberB = firstNumberIn(b.getAccession());
    return numberA != numberB ? numberA < numberB : byAccession(a, b);
}

std::optional<double> firstMassError(const zv_protein& protein,
                                     const zv_vorlexresultsbase& engine) {
    if (protein.getNumPeptides() == 0)
        return std::nullopt;
    const zv_peptide* match = findMatch(engine, queryOf(protein, 1), rankOf(protein, 1));
    return match ? std::optional(std::abs(match->getDelta())) : std::nullopt;
}

} // namespace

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
        if (a->isPMFMixture() != b->isPMFMixture())
            return a->isPMFMixture();
        return a->getProteinSummaryHit() < b->getProteinSummaryHit();
    case ProteinSortMode::SingleTagQuery: {
        const auto errorA = firstMassError(*a, *engine);
        const auto errorB = firstMassError(*b, *engine);
        return errorA && errorB && errorA != errorB ? errorA < errorB : byAccession(*a, *b);
    }
    }
    return false;
}

bool scoreOrder::operator()(const zv_protein* a, const zv_protein* b) const {
    return a->getScore() != b->getScore() ? a->getScore() > b->getScore() : *a < *b;
}

} // namespace kestrix_internal
