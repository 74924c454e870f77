// Building single matches, and giving a protein from the cache its matches back.

#include <algorithm>
#include <cmath>
#include <limits>

#include "logging/log_macros.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/engine/score_scales.hpp"
#include "summary/records/peptide_data.hpp"
#include "summary/records/protein_marks.hpp"
#include "summary/records/protein_state.hpp"

namespace kestrix_internal {
namespace {

/// The protein, with `wholeFamily` the other members of its hit, and the components of all these.
std::vector<zv_protein*> proteinsToFill(const zv_peptidesummarybase& summary, zv_protein& protein,
                                        bool wholeFamily) {
    std::vector<zv_protein*> proteins;
    std::set<const zv_protein*> seen;
    const auto add = [&](const zv_protein* candidate) {
        // The summary owns every one of them.
        if (candidate && seen.insert(candidate).second)
            proteins.push_back(const_cast<zv_protein*>(candidate));
    };

    add(&protein);
    if (wholeFamily) {
        const int hit = protein.getHitNumber();
        add(summary.getHit(hit));
        for (int id = 1; const zv_protein* member = summary.getNextFamilyProtein(hit, id); ++id)
            add(member);
    }
    for (std::size_t i = 0; i < proteins.size(); ++i) {
        for (int n = 1; n <= proteins[i]->getNumComponents(); ++n)
            add(proteins[i]->getComponent(n));
    }
    // One that has its matches already would get each a second time.
    std::erase_if(proteins,
                  [](const zv_protein* member) { return ProteinState::of(*member).sorted; });
    return proteins;
}

/// In the order in which they were first loaded.
QueryRankList matchesToReload(const zv_peptidesumcache& cache, int hit,
                              const std::vector<zv_protein*>& proteins) {
    QueryRankList matches = cache.getAllQpList(hit);
    for (const zv_protein* protein : proteins) {
        const QueryRankList more =
            cache.getUnlistedMatches(protein->getAccession(), protein->getDB());
        matches.insert(matches.end(), more.begin(), more.end());
    }
    std::ranges::sort(matches);
    matches.erase(std::ranges::unique(matches).begin(), matches.end());
    return matches;
}

void restoreMarks(zv_protein& protein, const zv_peptidesumcache& cache, int hit) {
    if (setMarksFromText(protein, cache.getProteinMarks(protein.getAccession(), protein.getDB())) ||
        protein.getGrouping() != zv_protein::GROUP_NO)
        return;
    const auto boldAndCheckbox = cache.getBoldAndCheckbox(hit);
    const int count = std::min(protein.getNumPeptides(), static_cast<int>(boldAndCheckbox.size()));
    for (int n = 1; n <= count; ++n) {
        const auto [bold, checkbox] = boldAndCheckbox[static_cast<std::size_t>(n - 1)];
        if (bold)
            protein.setPeptideIsBold(n);
        if (checkbox)
            protein.setPeptideShowCheckbox(n);
    }
}

/// How far item `index` of `count` lies into one half of a task, in percent of the whole.
int halfPercent(std::size_t index, std::size_t count) {
    return static_cast<int>(50 * index / count);
}

} // namespace

double zv_peptidesummarybase::observedMass(int query) const {
    LastObservedMass& last = lastObservedMass_.ofThisThread();
    if (!last || last->first != query)
        last.emplace(query, getResfile().getObservedMass(query));
    return last->second;
}

/// What a match loaded now keeps of its query's mass over charge.
double zv_peptidesummarybase::observedOnLoad(int query) const {
    if (!looksUpObservedLate(query))
        return observedMass(query);
    // As the lookup of another query would, this forgets the last one's.
    lastObservedMass_.ofThisThread().reset();
    return lateObserved();
}

SEARCH_PHASE zv_peptidesummarybase::searchPhaseOf(PSM_TYPE type, int query, int srcRank) const {
    if (errTolMode_ == ErrTolMode::SecondPass ||
        (errTolMode_ == ErrTolMode::Integrated && isSecondPass(type)))
        return SEARCH_PHASE_ERRTOL;
    // A follow-up search has one section for all, and only a modification tells the passes apart.
    if (errTolMode_ == ErrTolMode::FollowUp)
        return getErrTolModsStr(query, srcRank, type).empty() ? SEARCH_PHASE_PRIMARY
                                                              : SEARCH_PHASE_ERRTOL;
    if (hasFlag2(ZVPEPSUM_SL_ONLY) || (hasFlag2(ZVPEPSUM_SL_INTEGRATED) && type == PSM_LIBRARY))
        return SEARCH_PHASE_LIBRARY;
    return SEARCH_PHASE_PRIMARY;
}

MatchSlot
zv_peptidesummarybase::loadPeptideFromFile(PSM_TYPE type, int query, int srcRank, int rank,
                                           std::unique_ptr<zv_peptide_impl_reloadable>* reloadable,
                                           bool* passes, bool toPlace, MatchLineExtent* lines,
                                           double* calculatedMass) const {
    std::unique_ptr<zv_peptide_implbase> loaded;
    SEARCH_PHASE phase = SEARCH_PHASE_PRIMARY;
    bool significant = false;
    // Not a number until the format reads one: it gives none for the empty match.
    double mass = std::numeric_limits<double>::quiet_NaN();
    if (type != N_PSM_TYPES) {
        phase = searchPhaseOf(type, query, srcRank);
        const MatchRequest request{type,
                                   query,
                                   srcRank,
                                   rank,
                                   looksUpObservedForParts() ? lateObserved()
                                                             : observedOnLoad(query),
                                   phase,
                                   reloadable,
                                   keepsReloadable() && !(toPlace && readsLinesCheaply()),
                                   lines,
                                   &mass};
        loaded = type == PSM_CROSSLINK ? loadCrosslinkedPeptide(request, significant)
                                       : loadLinearPeptide(request, significant);
    }
    if (passes)
        *passes = loaded && significant;
    if (!loaded)
        return reloadable ? MatchSlot() : placeholder(phase);

    if (calculatedMass && !std::isnan(mass))
        *calculatedMass = mass;
    MatchSlot slot(std::move(loaded));
    zv_peptide& match = *slot;
    if (hasFlag2(ZVPEPSUM_PERCOLATOR))
        attachPercolatorScores(match, type, query, srcRank, rank);
    if (isCacheOpen())
        applyCachedMatchInfo(match, query, rank);
    return slot;
}

std::unique_ptr<zv_peptide_impl_reloadable>
zv_peptidesummarybase::loadReloadablePart(PSM_TYPE type, int query, int srcRank, int rank) const {
    std::unique_ptr<zv_peptide_impl_reloadable> part;
    // Any slot that knows where these lines stand will do: the same lines are the same match.
    MatchLineExtent lines = matches_.linesOf(query, rank).extentFor(type, srcRank);
    loadPeptideFromFile(type, query, srcRank, rank, &part, nullptr, false,
                        lines.empty() ? nullptr : &lines);
    return part;
}

void zv_peptidesummarybase::applyCachedMatchInfo(zv_peptide& match, int query, int rank) const {
    zv_peptide_implbase& implementation = zv_peptide_implbase::of(match);
    // A walk over the hits mostly asks for none of these: a match of this engine's own reads
    // them when first asked, which the cache, unchanged while it is open for reading, allows.
    if (implementation.engine().get() == this && implementation.deferStoredInfo(query, rank))
        return;
    // Every match loaded from the cache comes here: its list keeps its storage for the next.
    thread_local StoredMatchInfo kept;
    StoredMatchInfo& stored = kept;
    stored.resetForRank(rank);
    readStoredMatchInfo(query, rank, stored);
    implementation.applyStoredInfo(stored);
}

void zv_peptidesummarybase::readStoredMatchInfo(int query, int rank, StoredMatchInfo& into) const {
    if (isCacheOpen())
        cache_->getQPinfoInto(query, rank, into);
}

double zv_peptidesummarybase::getIgnoreIonsScoreThreshold(int query, PSM_TYPE type) const {
    if (ignoreIonsScoreBelow_ <= 0 || ignoreIonsScoreBelow_ >= 1)
        return ignoreIonsScoreBelow_;

    const PSM_TYPE candidatesOf =
        type == PSM_DECOY || type == PSM_ERRTOLDECOY ? type : PSM_STANDARD;
    const double oneInX = oneInXForQuery(candidatesOf, query, 1 / ignoreIonsScoreBelow_);
    return getPeptideThresholdProtected(query, oneInX, 0, isSecondPass(type) ? ETPEP_YES : ETPEP_NO,
                                        candidatesOf, TT_PEPSUM_DEFAULT, matchTypeOf(type));
}

bool zv_peptidesummarybase::loadPepMatchesForProteinFromCache(zv_protein* protein,
                                                              bool wholeFamily) {
    constexpr const char* name =
        "kestrix_internal::zv_peptidesummarybase::loadPepMatchesForProteinFromCache";
    constexpr auto task = zv_vorlexresfilebase::KA_ASSIGNPROTEINS_AP;
    if (!protein)
        return false;
    const char* accession = protein->getAccessionStr();
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS1, name, accession);
    const int hit = protein->getHitNumber();
    if (hit == 0) {
        KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, name,
                    "getHitNumber() == 0");
        return true;
    }

    const std::vector<zv_protein*> proteins = proteinsToFill(*this, *protein, wholeFamily);
    AccessionSet accessions;
    for (const zv_protein* member : proteins) {
        accessions.emplace(member->getAccession(), member->getDB());
        // A cluster gets its matches through its components, even through those that are filled.
        for (const auto& [database, name] : ProteinState::of(*member).relatives().components.keys)
            accessions.emplace(name, database);
    }

    const QueryRankList matches =
        isCacheOpen() ? matchesToReload(*cache_, hit, proteins) : QueryRankList();
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const auto [query, rank] = matches[i];
        getResfile().outputKeepAlive(task, halfPercent(i, matches.size()), accession, hit, query);
        reloadMatchIntoProteins(query, rank, accessions, hit);
    }

    for (std::size_t i = 0; i < proteins.size(); ++i) {
        getResfile().outputKeepAlive(task, 50 + halfPercent(i, proteins.size()), accession, hit, 0);
        sortMatchesOfProtein(*proteins[i], *this);
        if (isCacheOpen())
            restoreMarks(*proteins[i], *cache_, hit);
    }
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT, name);
    return true;
}

void zv_peptidesummarybase::reloadMatchIntoProteins(int query, int rank,
                                                    const AccessionSet& proteins, int hit) {
    const bool wasLoaded = matches_.find(query, rank) != nullptr;
    const zv_peptide* match = findOrReload(query, rank);
    if (!match || isPlaceholder(*match))
        return;

    PSM_TYPE type = N_PSM_TYPES;
    const int srcRank = getSrcRankProtected(query, rank, &type);
    const double score = match->getIonsScore();
    const bool ignored = (!wasLoaded || hasFlag2(ZVPEPSUM_SL_INTEGRATED)) &&
                         score <= getIgnoreIonsScoreThreshold(query, type);
    loadPeptideProteins(type, query, srcRank, rank, score, &proteins, ignored, hit);
}

} // namespace kestrix_internal
