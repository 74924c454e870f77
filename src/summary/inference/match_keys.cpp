/*
 * Interns the sequence and modification texts of matches, so that equal texts share one number. A
 * sequence is looked up by the engine's own number where the match has one, otherwise by the slot
 * of its query and rank; modifications go by slot alone. An entry of 0, or NaN for a mass, is
 * still to be read, and a query or rank outside the kept range is worked out on each call.
 */
#include "summary/inference/match_keys.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

using zentavo::zv_peptide;

MatchKeys::MatchKeys(int numQueries, int maxRank) : numQueries_(numQueries), maxRank_(maxRank) {}

// The table gets its full size at once, so a pointer into it stays good during later calls. With a
// `maxRank_` of 10, query 3 and rank 2 share slot 2 * 10 + 1 = 21.
MatchKeys::Slot* MatchKeys::slotOf(int query, int rank) {
    if (query < 1 || query > numQueries_ || rank < 1 || rank > maxRank_)
        return nullptr;
    if (slots_.empty())
        slots_.resize(static_cast<std::size_t>(numQueries_) * static_cast<std::size_t>(maxRank_));
    return &slots_[static_cast<std::size_t>(query - 1) * static_cast<std::size_t>(maxRank_) +
                   static_cast<std::size_t>(rank - 1)];
}

std::uint32_t MatchKeys::sequence(int query, int rank, const zv_peptide& match) {
    // A match that keeps no texts has the engine's number, which is quicker to look up than a text.
    if (const std::uint32_t engineId = zv_peptide_implbase::of(match).sequenceId(); engineId != 0) {
        // At least doubles, so that rising engine numbers seldom move the table: from 100 entries,
        // number 100 leads to 200 and number 500 to 501.
        if (engineId >= ofEngineSequence_.size())
            ofEngineSequence_.resize(
                std::max<std::size_t>(2 * ofEngineSequence_.size(), engineId + 1));
        std::uint32_t& id = ofEngineSequence_[engineId];
        if (id == 0)
            id = sequences_.intern(sequenceOf(match));
        return id;
    }
    Slot* slot = slotOf(query, rank);
    if (slot && slot->sequence != 0)
        return slot->sequence;
    const std::uint32_t id = sequences_.intern(sequenceOf(match));
    if (slot)
        slot->sequence = id;
    return id;
}

double MatchKeys::observedMass(const zentavo::zv_vorlexresfilebase& resfile, int query) {
    if (query < 1 || query > numQueries_)
        return resfile.getObservedMrValue(query, false);
    if (observedMasses_.empty())
        observedMasses_.assign(static_cast<std::size_t>(numQueries_) + 1,
                               std::numeric_limits<double>::quiet_NaN());
    // Indexed by the query itself, which is why the table has one entry more than there are
    // queries.
    double& mass = observedMasses_[static_cast<std::size_t>(query)];
    if (std::isnan(mass))
        mass = resfile.getObservedMrValue(query, false);
    return mass;
}

std::uint32_t MatchKeys::modifications(int query, int rank, const zv_peptide& match) {
    Slot* slot = slotOf(query, rank);
    if (slot && slot->modifications != 0)
        return slot->modifications;
    // A result of 0 leaves the slot as it was, so a match without its reloadable part is tried
    // again on the next call.
    const std::uint32_t id = readModifications(match);
    if (slot)
        slot->modifications = id;
    return id;
}

std::uint32_t MatchKeys::readModifications(const zv_peptide& match) {
    constexpr std::array kParts = {zv_peptide::PSM_COMPLETE, zv_peptide::PSM_CROSSLINK_ALPHA,
                                   zv_peptide::PSM_CROSSLINK_BETA};
    const zv_peptide_impl_reloadable* loaded = zv_peptide_implbase::of(match).reloadable();
    if (!loaded)
        return 0;
    std::array<PeptideMods, kParts.size()> mods;
    // Part 0 is the whole match. With two linked peptides, parts 0, 1 and 2 are read; parts not
    // reached keep their default value in the key.
    for (int part = 0; part <= loaded->getNumberOfLinkedPeptides() && part < std::ssize(kParts);
         ++part) {
        const linearPeptideData_t& data = loaded->getData(kParts[part]);
        const std::string_view summed = data.text(PeptideText::SummedMods);
        mods[part] = {data.text(PeptideText::VarMods), isVarModStrEmpty(summed) ? "" : summed};
    }
    const linearPeptideData_t& whole = loaded->getData(zv_peptide::PSM_COMPLETE);
    const bool anyLocal = !isVarModStrEmpty(whole.text(PeptideText::LocalMods));
    modificationsKey(
        mods, anyLocal ? std::optional(whole.text(PeptideText::ParsedLocalMods)) : std::nullopt,
        key_);
    return modifications_.intern(key_);
}

} // namespace kestrix_internal
