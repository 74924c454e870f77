// Which members of which hits have a match, and so whether it is evidence for one of them alone.

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/prefetch.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/inference/inference_context.hpp"

namespace kestrix_internal {

namespace {

constexpr int kNumDatabaseTypes = zentavo::SLREF + 1;
/// How far the walk over every match fetches its proteins' units ahead: far enough to hide a
/// miss, near enough that they are still there when asked for.
constexpr int kQueriesFetchedAhead = 4;

bool leadsOrIsFamilyMember(const zv_protein& protein) {
    return protein.getGrouping() == zv_protein::GROUP_NO ||
           protein.getGrouping() == zv_protein::GROUP_FAMILY;
}

/// From 1; 0 if the protein is not in its lead's list. Remembered, since each of its matches asks.
int placeInFamily(const zv_protein& member, const zv_proteininference* inference) {
    int& place = ProteinState::of(member).placeInFamily;
    if (place == 0 && inference)
        place = inference->findFamilyMember(member.getHitNumber(), member.getAccession());
    return place;
}

/// The summary's protein of each that the results file names for a match, null where it has none.
std::vector<const zv_protein*> proteinsNamedFor(const zv_vorlexresultsbase& engine, int query,
                                                int rank) {
    std::vector<int> starts, ends, frames, multiplicities, databases;
    std::vector<std::string> before, after;
    std::vector<std::int64_t> ids;
    const std::vector<std::string> accessions = engine.getAllProteinsWithThisPepMatch(
        query, rank, starts, ends, before, after, frames, multiplicities, databases, ids);
    std::vector<const zv_protein*> proteins;
    for (std::size_t i = 0; i < accessions.size(); ++i) {
        proteins.push_back(i < databases.size()
                               ? engine.getProtein(accessions[i].c_str(), databases[i])
                               : nullptr);
    }
    return proteins;
}

/// The summary's proteins among those that the results file names for a match.
std::vector<const zv_protein*> lookUpProteinsOf(const zv_vorlexresultsbase& engine, int query,
                                                int rank) {
    std::vector<const zv_protein*> proteins = proteinsNamedFor(engine, query, rank);
    std::erase(proteins, nullptr);
    return proteins;
}

/// Adds the (hit, family member) pairs that a protein stands for to `units`, which has
/// `emplace(hit, member)` and `size()` as a set of them does.
template <typename Units>
bool addHitAndFamilyMembers(const zv_peptidesummarybase& summary, const zv_protein* protein,
                            Units& units, UNIQUE_PEP_RULES rules) {
    constexpr const char* kName = "kestrix_internal::zv_peptidesummarybase::getHitAndFamilyMember";
    if (!protein)
        return false;
    const int hit = protein->getHitNumber();
    const auto log = [&](const char* grouping, const auto& value) {
        KESTRIX_LOG(summary.getLogger(), zv_log::LOGMSG_PEPSUM_GETHIT, kName, grouping,
                    protein->getAccession(), value);
    };
    const auto addUnit = [&](int member) {
        KESTRIX_LOG(summary.getLogger(), zv_log::LOGMSG_PEPSUM_GETHIT, kName, "insert", hit,
                    member);
        units.emplace(hit, member);
        return hit > 0;
    };

    bool placed = false;
    switch (protein->getGrouping()) {
    case zv_protein::GROUP_NO:
        log("GROUP_NO", hit);
        placed = addUnit(0);
        break;
    case zv_protein::GROUP_FAMILY:
        if (const int member = placeInFamily(*protein, summary.inference())) {
            log("GROUP_FAMILY", member);
            placed = addUnit(member);
        } else {
            log("GROUP_FAMILY", "failed");
        }
        break;
    case zv_protein::GROUP_SUBSET:
        if (rules & zv_vorlexresults::UPR_IGNORE_SUBSET_PROTEINS) {
            log("GROUP_SUBSET", "ignoring");
            return true;
        }
        log("GROUP_SUBSET", "processing...");
        [[fallthrough]];
    case zv_protein::GROUP_COMPLETE:
        log("GROUP_COMPLETE/GROUP_SUBSET", "processing...");
        for (const auto& [database, accession] :
             ProteinState::of(*protein).relatives().similar().keys) {
            const zv_protein* parent = summary.getProtein(accession.c_str(), database);
            if (parent && leadsOrIsFamilyMember(*parent))
                addHitAndFamilyMembers(summary, parent, units, rules);
        }
        log("GROUP_COMPLETE/GROUP_SUBSET", "done");
        break;
    default:
        break;
    }
    KESTRIX_LOG(summary.getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT, kName);
    return placed;
}

/// The first two distinct units that are added, which is all that uniqueness asks. Kept in
/// place, since every match asks.
class FirstTwoUnits {
public:
    FirstTwoUnits() = default;
    explicit FirstTwoUnits(const ProteinState::FirstUnits& kept)
        : units_(kept.units), size_(static_cast<std::size_t>(kept.size)) {}

    void emplace(int hit, int member) {
        const std::pair<int, int> unit(hit, member);
        if (size_ == 0 || (size_ == 1 && units_[0] != unit))
            units_[size_++] = unit;
    }
    std::size_t size() const { return size_; }
    /// Adds those of `other` as if they were added here.
    void add(const FirstTwoUnits& other) {
        for (std::size_t unit = 0; unit < other.size_; ++unit)
            emplace(other.units_[unit].first, other.units_[unit].second);
    }
    ProteinState::FirstUnits kept() const { return {units_, static_cast<std::int8_t>(size_)}; }
    /// The first unit added; (0, 0) while there is none.
    std::pair<int, int> first() const { return units_[0]; }

private:
    std::array<std::pair<int, int>, 2> units_{};
    std::size_t size_ = 0;
};

/// Whether a protein looks up others by name to find the units it stands for.
bool standsForOthers(const zv_protein& protein) {
    return protein.getGrouping() == zv_protein::GROUP_COMPLETE ||
           protein.getGrouping() == zv_protein::GROUP_SUBSET;
}

/// The units of one protein, which a protein that stands for others keeps once worked out. Where
/// its messages may be logged, they are worked out each time, as each asks for them.
FirstTwoUnits unitsOf(const zv_peptidesummarybase& summary, const zv_protein* protein,
                      UNIQUE_PEP_RULES rules) {
    const bool keeps = protein && standsForOthers(*protein) &&
                       !mayBeLogged<zv_log::LOGMSG_PEPSUM_GETHIT>() &&
                       !mayBeLogged<zv_log::LOGMSG_REPORT_FUNCTION_EXIT>();
    ProteinState::FirstUnits* kept =
        keeps ? &ProteinState::of(*protein)
                     .firstUnits.make()[(rules & zv_vorlexresults::UPR_IGNORE_SUBSET_PROTEINS) != 0]
              : nullptr;
    if (kept && kept->size != ProteinState::kNotComputed)
        return FirstTwoUnits(*kept);
    FirstTwoUnits units;
    addHitAndFamilyMembers(summary, protein, units, rules);
    if (kept)
        *kept = units.kept();
    return units;
}

bool pointsToOneUnit(const zv_peptidesummarybase& summary, int query, int rank,
                     UNIQUE_PEP_RULES rules) {
    if (!findMatch(summary, query, rank))
        return true;
    const auto countUnits = [&](const auto& proteins) {
        FirstTwoUnits units;
        for (std::size_t i = 0; i < proteins.size() && units.size() < 2; ++i)
            units.add(unitsOf(summary, proteins[i], rules));
        return units.size();
    };
    const ProteinsOfMatches::Proteins loaded = summary.loadedProteinsOf(query, rank);
    return (loaded.empty() ? countUnits(lookUpProteinsOf(summary, query, rank))
                           : countUnits(loaded)) < 2;
}

/// The units of the proteins that matches were added to, each protein's worked out on its first
/// match and kept by its number among them: the proteins' own states lie all over memory, and a
/// large search has millions of matches for tens of thousands of proteins.
class UnitsOfLoadedProteins {
public:
    explicit UnitsOfLoadedProteins(const zv_peptidesummarybase& summary) : summary_(summary) {}

    /// Whether the proteins stand for one (hit, family member) pair at most: what
    /// pointsToOneUnit() finds for a match that they were added to.
    bool pointToOneUnit(const ProteinsOfMatches::Proteins& proteins, UNIQUE_PEP_RULES rules) {
        const std::size_t variant = (rules & zv_vorlexresults::UPR_IGNORE_SUBSET_PROTEINS) != 0;
        FirstTwoUnits units;
        for (std::size_t i = 0; i < proteins.size() && units.size() < 2; ++i) {
            const Brief brief = briefOf(proteins, i, rules, variant);
            if (brief.count >= 2)
                return false;
            if (brief.count == 1)
                units.emplace(brief.unit.first, brief.unit.second);
        }
        return units.size() < 2;
    }

    /// Starts fetching what pointToOneUnit() asks of the proteins, for a match a few ahead.
    void prefetch(const ProteinsOfMatches::Proteins& proteins) {
        for (std::size_t i = 0; i < proteins.size(); ++i) {
            const std::uint32_t number = proteins.number(i);
            makeRoomFor(number);
            prefetchMemory(&byNumber_[number], sizeof(byNumber_[number]));
        }
    }

private:
    /// How many different units a protein stands for, two for two or more, and the one where
    /// it stands for one: all that a match's count of them asks.
    struct Brief {
        std::pair<int, int> unit{};
        std::int8_t count = ProteinState::kNotComputed;
    };

    void makeRoomFor(std::uint32_t number) {
        if (number >= byNumber_.size())
            byNumber_.resize(std::max<std::size_t>(number + 1, 2 * byNumber_.size()));
    }

    /// The protein itself is looked at only the first time: its pointer lies all over memory too.
    Brief briefOf(const ProteinsOfMatches::Proteins& proteins, std::size_t i,
                  UNIQUE_PEP_RULES rules, std::size_t variant) {
        const std::uint32_t number = proteins.number(i);
        makeRoomFor(number);
        Brief& brief = byNumber_[number][variant];
        if (brief.count == ProteinState::kNotComputed) {
            const FirstTwoUnits units = unitsOf(summary_, proteins[i], rules);
            brief = {units.first(), static_cast<std::int8_t>(units.size())};
        }
        return brief;
    }

    const zv_peptidesummarybase& summary_;
    /// By protein number, with subset proteins counted and ignored.
    std::vector<std::array<Brief, 2>> byNumber_;
};

/// Whether isPeptideUnique() may log any of its messages, or those of the proteins it asks about.
bool uniquenessMayBeLogged() {
    return mayBeLogged<zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS2>() ||
           mayBeLogged<zv_log::LOGMSG_REPORT_FUNCTION_EXIT>() ||
           mayBeLogged<zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH>() ||
           mayBeLogged<zv_log::LOGMSG_PEPSUM_GETHIT>();
}

/// Asks isPeptideUnique() of every match under each of the rules, match by match.
void askUniquenessOfEveryMatch(const zv_peptidesummarybase& summary,
                               std::span<const UNIQUE_PEP_RULES> rules) {
    const int numQueries = summary.numQueries();
    const int maxRank = summary.getMaxRankValue();
    for (int query = 1; query <= numQueries && !summary.isCancelling(); ++query) {
        for (int rank = 1; rank <= maxRank; ++rank) {
            for (const UNIQUE_PEP_RULES each : rules)
                summary.isPeptideUnique(query, rank, each);
        }
    }
}

/// Better than working it out again, since a cache lacks the proteins that are in no hit.
std::optional<bool> storedUniqueness(const zv_peptidesumcache& cache, int query, int rank,
                                     UNIQUE_PEP_RULES rules) {
    constexpr int kIgnoreSubsets = zv_vorlexresults::UPR_IGNORE_SUBSET_PROTEINS;
    const int storedRules = cache.getUprRules();
    // No other rule bears on the answer.
    if (storedRules != rules && !(storedRules & rules & kIgnoreSubsets))
        return rules & kIgnoreSubsets ? std::nullopt : cache.isUniqueWithSubsets(query, rank);
    return cache.isUniqueUnderStoredRules(query, rank);
}

/// Whether the summary knows every protein that the results file names for the match, and none
/// of them is a subset protein, the only kind that the rules leaving out subsets pass over.
bool knowsEveryProteinAndNoSubset(const zv_vorlexresultsbase& engine, int query, int rank) {
    return std::ranges::none_of(
        proteinsNamedFor(engine, query, rank), [](const zv_protein* protein) {
            return !protein || protein->getGrouping() == zv_protein::GROUP_SUBSET;
        });
}

/// The answer, under rules that leave subset proteins out, of a match whose cache cannot vouch
/// for what it stores under them. Where the match has no subset protein, its answer with subsets
/// counted: stored by the cache, or, in a cache older than that, worked out from its proteins,
/// which the summary all knows. Otherwise the stored flag, which is wrong only for the matches of
/// queries that no protein asked about while the cache was written.
bool uniquenessOfMatchWithoutSubsets(const zv_peptidesummarybase& summary,
                                     const zv_peptidesumcache& cache, int query, int rank,
                                     UNIQUE_PEP_RULES rules) {
    if (knowsEveryProteinAndNoSubset(summary, query, rank)) {
        const std::optional<bool> withSubsets = cache.isUniqueWithSubsets(query, rank);
        return withSubsets ? *withSubsets : pointsToOneUnit(summary, query, rank, rules);
    }
    int prettyRank = 0;
    int firstHit = 0;
    int ambiguityGroup = 0;
    bool stored = true;
    cache.getQPinfo(query, rank, &prettyRank, &firstHit, &stored, &ambiguityGroup, nullptr);
    return stored;
}

} // namespace

int zv_peptidesummarybase::getAllFamilyMembersWithThisPepMatch(int hit, int query, int rank,
                                                               std::vector<int>& dbs,
                                                               std::vector<std::string>& accessions,
                                                               std::vector<int>& dupeStatus) const {
    std::vector<std::int64_t> proteinIds;
    return getAllFamilyMembersWithThisPepMatchProtected(hit, query, rank, dbs, accessions,
                                                        proteinIds, dupeStatus);
}

int zv_peptidesummarybase::getAllFamilyMembersWithThisPepMatchProtected(
    int hit, int query, int rank, std::vector<int>& dbs, std::vector<std::string>& accessions,
    std::vector<std::int64_t>& proteinIds, std::vector<int>& dupeStatus) const {
    dbs.clear();
    accessions.clear();
    proteinIds.clear();
    dupeStatus.clear();
    if (!checkCreated(
            "kestrix_internal::zv_peptidesummarybase::getAllFamilyMembersWithThisPepMatchProtected",
            CT_INFERENCING))
        return 0;

    if (isCacheOpen()) {
        cache_->getFamilyData(this, hit, query, rank, dbs, accessions, proteinIds, dupeStatus);
    } else if (inference()) {
        for (const zv_protein* member : inference()->membersWithMatch(hit, query, rank)) {
            const int n = member->getPepNumber(query, rank);
            dbs.push_back(member->getDB());
            accessions.push_back(member->getAccession());
            proteinIds.push_back(member->getProteinId());
            dupeStatus.push_back(n < 0 ? zv_protein::DUPE_Ignored : duplicateOf(*member, n, true));
        }
    }
    return static_cast<int>(accessions.size());
}

bool zv_peptidesummarybase::familyHasMatch(int hit, int query, int rank) const {
    const zv_proteininference* inference = this->inference();
    if (isCacheOpen() || !inference)
        return zv_vorlexresultsbase::familyHasMatch(hit, query, rank);
    if (!checkCreated(
            "kestrix_internal::zv_peptidesummarybase::getAllFamilyMembersWithThisPepMatchProtected",
            CT_INFERENCING))
        return false;
    int id = 0;
    for (const zv_protein* member = inference->getHit(hit); member;
         member = inference->getNextFamilyProtein(hit, ++id)) {
        const ProteinState& state = ProteinState::of(*member);
        if (state.display.find(state.entries, query, rank) >= 0 ||
            state.ignored().find(state.entries, query, rank) >= 0)
            return true;
    }
    return false;
}

std::vector<int>
zv_peptidesummarybase::getNumberOfFamilyAccessionDBTypes(int hit, int query, int rank,
                                                         bool includeSameSets) const {
    std::vector<int> counts(kNumDatabaseTypes);
    if (!checkCreated("kestrix_internal::zv_peptidesummarybase::getNumberOfFamilyAccessionDBTypes",
                      CT_INFERENCING))
        return counts;
    const auto count = [&](int database) {
        const int type = getResfile().getDatabaseType(database);
        if (type >= 0 && type < kNumDatabaseTypes)
            ++counts[type];
    };

    std::vector<int> dbs;
    std::vector<std::string> accessions;
    std::vector<int> dupeStatus;
    getAllFamilyMembersWithThisPepMatch(hit, query, rank, dbs, accessions, dupeStatus);
    for (std::size_t i = 0; i < dbs.size() && i < accessions.size(); ++i) {
        count(dbs[i]);
        for (int id = 1; includeSameSets; ++id) {
            const zv_protein* same = getNextSimilarProteinOf(accessions[i].c_str(), dbs[i], id);
            if (!same)
                break;
            count(same->getDB());
        }
    }
    return counts;
}

bool zv_peptidesummarybase::getHitAndFamilyMember(const zv_protein* protein,
                                                  std::set<std::pair<int, int>>& units,
                                                  UNIQUE_PEP_RULES rules) const {
    // Looks up and keeps what isPeptideUnique() does, which other threads may be asking.
    const std::lock_guard lock(uniquenessLock_);
    return addHitAndFamilyMembers(*this, protein, units, rules);
}

bool zv_peptidesummarybase::isPeptideUnique(int query, int rank, UNIQUE_PEP_RULES rules) const {
    constexpr const char* kName = "kestrix_internal::zv_peptidesummarybase::isPeptideUnique";
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS2, kName, query, rank);
    if (!checkCreated(kName, CT_INFERENCING))
        return true;

    // The cache has no record of a query or rank out of range, and answers as for a match that
    // is in no protein; without a match the answer is true, as uncached.
    if (const auto stored = isCacheOpen() && isValidQandP(query, rank)
                                ? storedUniqueness(*cache_, query, rank, rules)
                                : std::nullopt) {
        KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kName, "from cache");
        return *stored;
    }

    const auto workOut = [&] {
        const std::lock_guard lock(uniquenessLock_);
        // Only where the cache has answered under such rules, but could not vouch for it.
        constexpr int kIgnoreSubsets = zv_vorlexresults::UPR_IGNORE_SUBSET_PROTEINS;
        if (isCacheOpen() && (rules & kIgnoreSubsets) && (cache_->getUprRules() & kIgnoreSubsets))
            return uniquenessOfMatchWithoutSubsets(*this, *cache_, query, rank, rules);
        return pointsToOneUnit(*this, query, rank, rules);
    };
    bool unique = false;
    if (isValidQandP(query, rank) && matches_.contains(query, rank)) {
        KnownAnswers* memo = uniqueAnswers(rules);
        const std::size_t slot = matches_.indexOf(query, rank);
        const std::optional<bool> known = memo ? memo->find(slot) : std::nullopt;
        unique = known ? *known : workOut();
        if (memo && !known)
            memo->set(slot, unique);
    } else {
        unique = workOut();
    }
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT, kName);
    return unique;
}

void zv_peptidesummarybase::prefetchUniqueness(int query, int rank, UNIQUE_PEP_RULES rules) const {
    if (!matches_.contains(query, rank))
        return;
    if (const KnownAnswers* memo = uniqueMemo_.findMade(rules))
        memo->prefetch(matches_.indexOf(query, rank));
}

zv_peptidesummarybase::KnownAnswers*
zv_peptidesummarybase::uniqueAnswers(UNIQUE_PEP_RULES rules) const {
    KnownAnswers& answers = uniqueMemo_.find(rules, matches_.size());
    return answers.size() == matches_.size() ? &answers : nullptr;
}

void zv_peptidesummarybase::workOutUniquenessOfEveryMatch(
    std::span<const UNIQUE_PEP_RULES> rules) const {
    if (uniquenessMayBeLogged() || isCacheOpen() || !hasCreated(CT_INFERENCING) ||
        !hasCreated(CT_LOADQUERIES)) {
        askUniquenessOfEveryMatch(*this, rules);
        return;
    }

    std::vector<KnownAnswers*> memos;
    for (const UNIQUE_PEP_RULES each : rules)
        memos.push_back(uniqueAnswers(each));
    if (std::ranges::count(memos, nullptr) != 0) {
        askUniquenessOfEveryMatch(*this, rules);
        return;
    }
    const std::lock_guard lock(uniquenessLock_);
    const int numQueries = this->numQueries();
    UnitsOfLoadedProteins units(*this);
    // A match that is not loaded, or that no protein was added to, is worked out as
    // isPeptideUnique() works it out, which looks for it and for its proteins.
    const auto proteinsOf = [&](int query, int rank) {
        return matches_.find(query, rank) != nullptr ? loadedProteinsOf(query, rank)
                                                     : ProteinsOfMatches::Proteins();
    };
    // The lists of the ranks of this query and of those up to the one fetched ahead, each looked
    // up once, when it is fetched. Only creating the summary remembers proteins, so the lists
    // stay valid through the walk.
    constexpr int kQueriesHeld = kQueriesFetchedAhead + 1;
    const auto ranks = static_cast<std::size_t>(std::max(maxRank_, 0));
    std::vector<ProteinsOfMatches::Proteins> held(kQueriesHeld * ranks);
    const auto listsOf = [&](int query) {
        return std::span(held).subspan(static_cast<std::size_t>(query % kQueriesHeld) * ranks,
                                       ranks);
    };
    for (int query = 1; query <= std::min(numQueries, kQueriesFetchedAhead); ++query) {
        for (int rank = 1; rank <= maxRank_; ++rank)
            listsOf(query)[static_cast<std::size_t>(rank - 1)] = proteinsOf(query, rank);
    }
    for (int query = 1; query <= numQueries && !isCancelling(); ++query) {
        if (const int ahead = query + kQueriesFetchedAhead; ahead <= numQueries) {
            const std::span<ProteinsOfMatches::Proteins> lists = listsOf(ahead);
            for (int rank = 1; rank <= maxRank_; ++rank) {
                ProteinsOfMatches::Proteins& list = lists[static_cast<std::size_t>(rank - 1)];
                list = proteinsOf(ahead, rank);
                units.prefetch(list);
            }
        }
        const std::span<const ProteinsOfMatches::Proteins> lists = listsOf(query);
        for (int rank = 1; rank <= maxRank_; ++rank) {
            const std::size_t slot = matches_.indexOf(query, rank);
            const ProteinsOfMatches::Proteins& proteins = lists[static_cast<std::size_t>(rank - 1)];
            for (std::size_t i = 0; i < rules.size(); ++i) {
                if (memos[i]->find(slot))
                    continue;
                memos[i]->set(slot, proteins.empty() ? pointsToOneUnit(*this, query, rank, rules[i])
                                                     : units.pointToOneUnit(proteins, rules[i]));
            }
        }
    }
}

} // namespace kestrix_internal
