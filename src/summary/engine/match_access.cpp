// Handing out hits and matches, and fetching those that are not in memory.

#include <algorithm>
#include <limits>

#include "logging/log_macros.hpp"
#include "platform/string_utilities.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/engine/score_scales.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/records/peptide_impl.hpp"
#include "summary/records/protein_state.hpp"

namespace kestrix_internal {
namespace {

constexpr const char* kGetPeptideName = "kestrix_internal::zv_peptidesummarybase::getPeptide";
constexpr const char* kGetPeptideShortName = "zv_peptidesummarybase::getPeptide";
/// The ranks that a query's mask of those read again holds one by one; a rank past them is noted
/// as every rank of its query.
constexpr int kRanksInMask = 16;
constexpr std::uint16_t kEveryRankNoted = std::numeric_limits<std::uint16_t>::max();

SEARCH_PHASE phaseOf(const zv_peptide& match) {
    if (match.getIsFromLibrary())
        return SEARCH_PHASE_LIBRARY;
    return match.getIsFromErrorTolerant() ? SEARCH_PHASE_ERRTOL : SEARCH_PHASE_PRIMARY;
}

SEARCH_PHASE phaseOf(PSM_TYPE type) {
    if (type == PSM_LIBRARY)
        return SEARCH_PHASE_LIBRARY;
    return isSecondPass(type) ? SEARCH_PHASE_ERRTOL : SEARCH_PHASE_PRIMARY;
}

} // namespace

zv_protein* zv_peptidesummarybase::getHit(int hit, int member) const {
    constexpr const char* name = "kestrix_internal::zv_peptidesummarybase::getHit";
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS1, name, hit);
    if (!checkCreated(name, CT_INFERENCING))
        return nullptr;

    zv_protein* protein = nullptr;
    if (inference_ && hit >= 1 && hit <= inference_->getNumberOfHits()) {
        // A hit read back from the cache, and each member of its family, takes many records.
        const auto reads = isCacheOpen() ? cache_->holdReads() : nullptr;
        protein = inference_->getHit(hit);
        if (!protein && isCacheOpen()) {
            protein = reloadHit(hit);
            // Under the one read of the file that the lead took, rather than one read for each
            // member as it is asked for.
            if (protein && reads)
                loadFamilyOf(hit);
        }
        if (member > 1)
            protein = inference_->getNextFamilyProtein(hit, member - 1);
    }
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT, name);
    return protein;
}

zv_protein* zv_peptidesummarybase::reloadHit(int hit) const {
    aboutToReloadHit(hit);
    std::string accession;
    int db = 0;
    cache_->getAccessions(hit, accession, db);
    // Asking for the protein brings it into the set.
    const zv_protein* lead = getProtein(accession.c_str(), db);
    // In a damaged cache it could bear the number of another hit, and be freed along with that.
    if (!lead || lead->getHitNumber() != hit)
        return nullptr;
    return inference_->getOrCreateHit(hit, proteins_.find(db, accession));
}

void zv_peptidesummarybase::loadFamilyOf(int hit) const {
    // Asking for a member brings it into the set.
    for (int id = 1; inference_->getNextFamilyProtein(hit, id); ++id) {
    }
}

void zv_peptidesummarybase::freeHit(int hit) {
    if (!checkCreated("kestrix_internal::zv_peptidesummarybase::freeHit", CT_INFERENCING))
        return;
    if (inference_ && hit >= 1 && hit <= inference_->getNumberOfHits() && isCacheOpen()) {
        inference_->forgetHit(hit);
        proteins_.eraseHit(hit);
    }
    dropReloadedParts();
    if (keptAnyForCopies_.load(std::memory_order_relaxed) && !readsAllAsBefore())
        dropPartsKeptForCopies();
}

void zv_peptidesummarybase::dropPartsKeptForCopies() const {
    keptAnyForCopies_.store(false, std::memory_order_relaxed);
    for (int query = 1; query <= numQueries(); ++query) {
        for (int rank = 1; rank <= matches_.maxRank(); ++rank) {
            if (zv_peptide* match = matches_.find(query, rank))
                zv_peptide_implbase::of(*match).dropReloadable();
        }
    }
}

void zv_peptidesummarybase::noteReloaded(int query, int rank) const {
    if (!isValidQandP(query, 1))
        return;
    reloadedRanks_.resize(static_cast<std::size_t>(numQueries()) + 1);
    std::uint16_t& noted = reloadedRanks_[static_cast<std::size_t>(query)];
    if (noted == 0)
        reloadedQueries_.push_back(query);
    noted |= rank >= 1 && rank <= kRanksInMask ? static_cast<std::uint16_t>(1U << (rank - 1))
                                               : kEveryRankNoted;
}

void zv_peptidesummarybase::dropReloadedPartsOf(int query) const {
    const std::uint16_t noted = std::exchange(reloadedRanks_[static_cast<std::size_t>(query)], 0);
    const std::span<MatchTable::Slot> ranks = matches_.ranksOf(query);
    for (std::size_t rank = 0; rank < ranks.size(); ++rank) {
        const bool wasNoted =
            rank < kRanksInMask ? (noted >> rank & 1) != 0 : noted == kEveryRankNoted;
        if (wasNoted && ranks[rank])
            zv_peptide_implbase::of(*ranks[rank]).dropReloadable();
    }
}

void zv_peptidesummarybase::dropReloadedParts() {
    for (const int query : reloadedQueries_)
        dropReloadedPartsOf(query);
    reloadedQueries_.clear();
}

void zv_peptidesummarybase::dropPartsReloadedSince(std::size_t mark) const {
    if (keepsReloadable() || mark >= reloadedQueries_.size())
        return;
    for (std::size_t noted = mark; noted < reloadedQueries_.size(); ++noted)
        dropReloadedPartsOf(reloadedQueries_[noted]);
    reloadedQueries_.resize(mark);
}

int zv_peptidesummarybase::getProteinScoreCutoff(double oneInX) const {
    // A MudPIT score is made of what lies above the thresholds, so any at all is significant.
    return hasFlag(ZVRES_MUDPIT_PROTEIN_SCORE) ? 1
                                               : getAvePeptideIdentityThreshold(oneInX, DM_FASTA);
}

bool zv_peptidesummarybase::isValidQandP(int query, int rank) const {
    return query >= 1 && query <= numQueries() && rank >= 1 && rank <= maxRank_;
}

bool zv_peptidesummarybase::getPeptide(int query, int rank, zv_peptide*& match) const {
    match = nullptr;
    if (!checkCreated(kGetPeptideName, CT_LOADQUERIES))
        return false;
    match = findOrReload(query, rank);
    if (!match) {
        setResfileError(zv_errs::ERR_PEPSUMMPEPGET, query, rank, kGetPeptideShortName);
        return false;
    }
    if (isPlaceholder(*match)) {
        // The placeholder is shared by all empty ranks, so it cannot tell the caller which this is.
        thread_local std::optional<zv_peptide> noMatch;
        match = &noMatch.emplace(makeNoMatchPeptide(query, rank, phaseOf(*match)));
        updateInternalSortingScore(*match);
    }
    return true;
}

zv_peptide zv_peptidesummarybase::getPeptide(int query, int rank) const {
    if (!checkCreated(kGetPeptideName, CT_LOADQUERIES))
        return {};
    zv_peptide* match = nullptr;
    if (getPeptide(query, rank, match))
        return *match;
    setResfileError(zv_errs::ERR_PEPSUMMPEPGET, query, rank, kGetPeptideShortName);
    return {};
}

/// Query 0 makes a placeholder, which belongs to no engine.
std::unique_ptr<zv_peptide_implbase>
zv_peptidesummarybase::makeNoMatchPeptide(int query, int rank, SEARCH_PHASE phase) const {
    const peptide_impl_args args{
        .query = query,
        .rank = rank,
        .searchPhase = phase,
        .reloadableData = {.observed = query != 0 ? observedMass(query) : 0,
                           .charge = kUnreadableCharge},
    };
    // There is nothing in the file to reload it from, so it always keeps its reloadable part.
    return std::make_unique<zv_peptide_implbase>(args, zentavo::zv_linker_site_vector(),
                                                 query != 0 ? this : nullptr, /*keep=*/true);
}

zv_peptide* zv_peptidesummarybase::findOrReload(int query, int rank) const {
    if (!matches_.contains(query, rank))
        return nullptr;
    if (zv_peptide* loaded = matches_.at(query, rank).get())
        return loaded;
    if (!isCacheOpen() && !hasFlag2(ZVPEPSUM_NO_PROTEIN_GROUPING))
        return nullptr;
    if (isDataCached(BUGFIX_12538))
        return reloadPeptide(query, rank);

    // An old cache has no ambiguity groups, and working them out takes the whole query.
    reloadQuery(query);
    return matches_.at(query, rank).get();
}

void zv_peptidesummarybase::reloadQuery(int query) const {
    for (int rank = 1; rank <= maxRank_; ++rank) {
        if (!matches_.at(query, rank))
            reloadPeptide(query, rank);
    }
    setPrettyRanksAndAmbiguityGroups(query, matches_);
}

zv_peptide* zv_peptidesummarybase::reloadPeptide(int query, int rank) const {
    PSM_TYPE type = N_PSM_TYPES;
    bool noMatch = false;
    const int srcRank = getSrcRankProtected(query, rank, &type, &noMatch);
    MatchLineExtent lines = matches_.linesOf(query, rank).extentFor(type, srcRank);
    if (lines.empty() && !noMatch) {
        placeLinesOfQuery(type, query);
        lines = matches_.linesOf(query, rank).extentFor(type, srcRank);
    }
    double mass = std::numeric_limits<double>::quiet_NaN();
    MatchSlot match = noMatch
                          ? placeholder(phaseOf(type))
                          : loadPeptideFromFile(type, query, srcRank, rank, nullptr, nullptr,
                                                /*toPlace=*/reloadsMatchesLean(), &lines, &mass);
    matches_.setLines(query, rank, {type, srcRank, lines});
    calculatedMasses_.set(matches_.indexOf(query, rank), mass);
    if (!isPlaceholder(*match)) {
        // The score weighs the match against its query's threshold, which reads the query's
        // values: a walk over the hits of a summary read back from its cache asks for none.
        deferInternalSortingScore(*match);
        zv_peptide_implbase& implementation = zv_peptide_implbase::of(*match);
        if (readsLinesCheaply())
            implementation.allowReloading(keepsReloadable());
        // Only a part held now has to be let go later: a match built without one notes the part
        // when a getter reads it.
        if (implementation.holdsReloadable())
            noteReloaded(query, rank);
    } else if (rank == 1) {
        match = placeholder(SEARCH_PHASE_PRIMARY); // As creation leaves it.
    }
    return (matches_.at(query, rank) = std::move(match)).get();
}

std::optional<zv_peptidesummarybase::PartForCopies>
zv_peptidesummarybase::partForCopiesOf(int query, int rank, PSM_TYPE type) const {
    // Most ranks of a query are in no hit: the table turns those away before their matches,
    // which lie all over memory, are looked at.
    if (!isListedInHits(query, rank))
        return std::nullopt;
    zv_peptide* match = matches_.find(query, rank);
    if (match == nullptr || isPlaceholder(*match))
        return std::nullopt;
    zv_peptide_implbase& held = zv_peptide_implbase::of(*match);
    if (held.hits().empty() || !held.readsPartForCopy())
        return std::nullopt;
    PSM_TYPE heldType = N_PSM_TYPES;
    bool dropped = false;
    const int srcRank = getSrcRankProtected(query, rank, &heldType, &dropped);
    if (dropped || heldType != type || srcRank < 1)
        return std::nullopt;
    return PartForCopies{&held, srcRank};
}

bool zv_peptidesummarybase::isListedInHits(int query, int rank) const {
    if (copiesBeyondMembers_.load(std::memory_order_relaxed))
        return true;
    if (!listedInHitsMade_.load(std::memory_order_acquire))
        makeListedInHits();
    return listedInHits_.empty() ||
           (matches_.contains(query, rank) && listedInHits_[matches_.indexOf(query, rank)]);
}

void zv_peptidesummarybase::noteCopyOf(int query, int rank) const {
    // A copy of a match that no hit claims says nothing of the walk.
    if (isListedInHits(query, rank))
        return;
    const zv_peptide* match = matches_.find(query, rank);
    if (match && !isPlaceholder(*match) && !zv_peptide_implbase::of(*match).hits().empty())
        copiesBeyondMembers_.store(true, std::memory_order_relaxed);
}

void zv_peptidesummarybase::makeListedInHits() const {
    const std::lock_guard hold(listedInHitsLock_);
    // A summary read back from its cache holds only the hits asked for.
    if (listedInHitsMade_.load(std::memory_order_relaxed) || !inference_ || isCacheOpen()) {
        listedInHitsMade_.store(true, std::memory_order_release);
        return;
    }
    std::vector<bool> listed(matches_.size());
    for (int hit = 1; hit <= inference_->getNumberOfHits(); ++hit) {
        const zv_protein* member = inference_->getHit(hit);
        for (int id = 1; member; member = inference_->getNextFamilyProtein(hit, id++)) {
            for (const auto& item : ProteinState::of(*member).displayItems()) {
                if (matches_.contains(item.query, item.rank))
                    listed[matches_.indexOf(item.query, item.rank)] = true;
            }
        }
    }
    listedInHits_ = std::move(listed);
    listedInHitsMade_.store(true, std::memory_order_release);
}

std::vector<std::string> zv_peptidesummarybase::getAllProteinsWithThisPepMatch(
    int query, int rank, std::vector<int>& start, std::vector<int>& end,
    std::vector<std::string>& pre, std::vector<std::string>& post, std::vector<int>& frame,
    std::vector<int>& multiplicity, std::vector<int>& db,
    std::vector<std::int64_t>& proteinIds) const {
    std::vector<int> parts;
    return getAllProteinsWithThisPepMatch(query, rank, start, end, pre, post, frame, multiplicity,
                                          db, parts, proteinIds);
}

} // namespace kestrix_internal
