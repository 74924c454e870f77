/*
 * Ranks the proteins of a search into hits and answers queries about the hits and their related
 * proteins. The constructor takes the hit count and top scores from a cache open for reading, or
 * else runs sortByScore() unless grouping is switched off. That sorts the matches of the proteins,
 * drops those that an earlier run grouped without keeping, ranks the rest and lets HitSelection
 * choose the leads. `hits_` holds the lead of each hit, or null where there is none at present,
 * and the family, same-set and subset queries go from a lead's accession and database to
 * `relations_`.
 */
#include "summary/inference/protein_inference.hpp"

#include <algorithm>

#include "summary/cache/summary_cache.hpp"
#include "summary/inference/hit_selection.hpp"
#include "summary/inference/inference_context.hpp"
#include "summary/inference/observed_masses.hpp"

namespace kestrix_internal {

using zentavo::DATABASE_TYPE;

namespace {

// Hit numbers start at 1, so this cannot be mistaken for one.
constexpr int kAllHits = -1;

/// Results files give a database number two digits.
constexpr int kHighestDatabase = 99;

/// Empty unless one of the databases is a spectral library. Numbers beyond those searched are the
/// libraries' reference databases.
std::vector<DATABASE_TYPE> databaseTypesOf(const zv_vorlexresultsbase& engine) {
    const zv_vorlexresfilebase& resfile = engine.getResfile();
    // Entry 0 only fills the place before database 1, so that a database number is its own index.
    std::vector<DATABASE_TYPE> types = {zentavo::AA};
    int highest = engine.numDatabases();
    for (int database = 1; database <= engine.numDatabases(); ++database) {
        types.push_back(resfile.getDatabaseType(database));
        highest = std::max(
            highest, std::min(resfile.getReferenceDatabaseNumberOfSL(database), kHighestDatabase));
    }
    if (std::ranges::count(types, zentavo::SL) == 0)
        return {};
    // With two databases, the second a library whose reference database is number 5, the table
    // grows from 3 entries to 6, and entries 3 to 5 become SLREF.
    types.resize(static_cast<std::size_t>(highest) + 1, zentavo::SLREF);
    return types;
}

std::size_t countMatches(const std::vector<zv_protein*>& proteins) {
    std::size_t count = 0;
    for (const zv_protein* protein : proteins)
        count += static_cast<std::size_t>(protein->getNumPeptides());
    return count;
}

/// The second half of the task of assigning matches to proteins; false when cancelled.
bool sortMatchesOf(const std::vector<zv_protein*>& proteins, const zv_vorlexresultsbase& engine) {
    const auto report = [&](int percent, const char* accession, int number) {
        engine.getResfile().outputKeepAlive(zv_vorlexresfilebase::KA_ASSIGNPROTEINS_AP, percent,
                                            accession, number, 0);
    };
    ObservedMasses masses(engine.numQueries());
    if (!proteins.empty())
        masses.readAll(engine.getResfile());
    // Takes the pointer to `masses` out of the protein set on every way out, cancelling included.
    // Being declared after `masses`, it is destroyed first, so the set is never left pointing at a
    // table that is gone.
    struct Installed {
        ProteinSet& set;
        ~Installed() { set.setObservedMasses(nullptr); }
    } installed{engine.proteins()};
    installed.set.setObservedMasses(&masses);
    for (int number = 0; zv_protein * protein : proteins) {
        // This task runs from 50 to 100 percent: with 200 proteins, the one at index 50 gives 50 +
        // 2500 / 200 = 62.
        const int percent = 50 + static_cast<int>(50L * number / std::ssize(proteins));
        // Reports every second protein only; from here on `number` counts from 1.
        if (++number % 2 == 0)
            report(percent, protein->getAccessionStr(), number);
        if (engine.isCancelling())
            return false;
        // One that came from a cache is sorted when its matches are loaded.
        if (!ProteinState::of(*protein).fromCache)
            sortMatchesOfProtein(*protein, engine, true, percent, protein->getAccessionStr(),
                                 number);
    }
    report(100, "", static_cast<int>(proteins.size()));
    engine.debugCheckReloadablePeps();
    return true;
}

} // namespace

// `relations_` is given the pointer from `cache_`, as the parameter has been moved from by then.
zv_proteininference::zv_proteininference(zv_vorlexresultsbase& engine,
                                         const InferenceSettings& settings,
                                         std::span<double> topScores,
                                         std::shared_ptr<zv_peptidesumcache> cache)
    : engine_(engine), settings_(settings), cache_(std::move(cache)),
      relations_(std::make_unique<ProteinRelations>(engine, cache_.get())) {
    engine.debugCheckReloadablePeps();
    // Has to come before sortByScore(), whose MatchFigures keeps the comparisons with the
    // thresholds once it has read them.
    engine.settleSignificanceThresholds();
    if (settings.flags2 & (ZVPEPSUM_SL_INTEGRATED | ZVPEPSUM_SL_ONLY))
        dbTypes_ = databaseTypesOf(engine);

    if (readsFromCache()) {
        // The entries start as null and are filled through getOrCreateHit(). A negative count is
        // taken as 0, since converted to an unsigned size it would be enormous.
        hits_.resize(static_cast<std::size_t>(std::max(cache_->getNumHits(), 0)));
        cache_->getTop50Scores(topScores.data());
        cachedFamilyMembers_ = cache_->getNumFamilyMembers();
    } else if (!(settings.flags2 & ZVPEPSUM_NO_PROTEIN_GROUPING)) {
        if (engine.isCancelling())
            return;
        // A cancelled run is not marked as created.
        if (sortByScore(topScores, kAllHits))
            engine.markCreated(CT_INFERENCING);
    }
    engine.debugCheckReloadablePeps();
}

zv_proteininference::~zv_proteininference() = default;

bool zv_proteininference::readsFromCache() const {
    return cache_ && cache_->isOpenForReading();
}

bool zv_proteininference::sortByScore(std::span<double> topScores, int hitToAdd) {
    // A run for a single hit, or for a protein summary, may meet matches that are claimed already,
    // so ClaimedRanks is then made for 0 queries.
    const bool nothingClaimed = hitToAdd == kAllHits && !settings_.proteinSummary;
    InferenceContext context{
        engine_,
        settings_,
        dbTypes_,
        *relations_,
        ClaimedRanks(nothingClaimed ? engine_.numQueries() : 0, engine_.getMaxRankValue()),
        MatchFigures(engine_, engine_.numQueries(), engine_.getMaxRankValue()),
        FollowedMatches(engine_.numQueries(), engine_.getMaxRankValue())};
    std::vector<zv_protein*> proteins = engine_.proteins().inOrder();
    KESTRIX_LOG(context.log(), zv_log::LOGMSG_PROTINFER_SORT_BY_SCORE_START, proteins.size(),
                countMatches(proteins), hitToAdd);
    if (hitToAdd == kAllHits)
        engine_.workOutScoringThresholds();
    // Cancelling here leaves `hits_` and `survivors_` as they were.
    if (!sortMatchesOf(proteins, engine_))
        return false;

    KESTRIX_LOG(context.log(), zv_log::LOGMSG_PROTINFER_SORT_BY_SCORE_CREATE);
    // A protein that already has a grouping was dealt with by an earlier run and stays only if
    // that run listed it among its survivors. In the first run `survivors_` is empty, so only
    // ungrouped proteins remain.
    std::erase_if(proteins, [&](const zv_protein* protein) {
        return protein->getGrouping() != zv_protein::GROUP_UNKNOWN && !survivors_.contains(protein);
    });
    rankAndDropTies(proteins, context.order());
    KESTRIX_LOG(context.log(), zv_log::LOGMSG_PROTINFER_SORT_BY_SCORE_CREATED);
    if (engine_.proteins().empty()) {
        KESTRIX_LOG(context.log(), zv_log::LOGMSG_PROTINFER_SORT_BY_SCORE_NO_PROTEINS);
        return true;
    }

    HitSelection selection(context, std::move(proteins), topScores, cache_.get());
    // Hits in a cache have been selected already, so the selection moves on to the one wanted.
    if (hitToAdd != kAllHits && readsFromCache())
        selection.skipToCachedHit(hitToAdd);
    const bool finished = selection.run();

    survivors_ = selection.survivors();
    // The indexes list the members of families as they were before this run; they are made again
    // when asked for.
    memberMatchesOfHit_.clear();
    // A run for all hits appends its leads. A run for one hit replaces that entry alone, and
    // changes nothing if the selection has no lead for it or the number is beyond the hits known.
    if (hitToAdd == kAllHits)
        hits_.insert(hits_.end(), selection.leads().begin(), selection.leads().end());
    else if (zv_protein* lead = selection.leadOf(hitToAdd); lead && hitToAdd <= getNumberOfHits())
        hits_[hitToAdd - 1] = lead;
    return finished;
}

int zv_proteininference::getNumberOfFamilyMembers() const {
    // A lead is not among its own family relations, so the hits are added to them.
    return getNumberOfHits() + cachedFamilyMembers_ + relations_->numFamilyRelations();
}

zv_protein* zv_proteininference::getHit(int hit) const {
    return hit >= 1 && hit <= getNumberOfHits() ? hits_[hit - 1] : nullptr;
}

// A given protein is simply stored when the hit number is known; otherwise the whole selection
// runs again for that hit. As such a run does not lengthen `hits_`, a number beyond the last hit
// gives null.
zv_protein* zv_proteininference::getOrCreateHit(int hit, zv_protein* protein) {
    if (hit < 1)
        return nullptr;
    if (protein && hit <= getNumberOfHits())
        hits_[hit - 1] = protein;
    else
        sortByScore({}, hit);
    return getHit(hit);
}

void zv_proteininference::forgetHit(int hit) {
    // The entry is emptied rather than erased, so that later hits keep their numbers.
    if (getHit(hit))
        hits_[hit - 1] = nullptr;
    memberMatchesOfHit_.erase(hit);
}

zv_protein* zv_proteininference::getNextFamilyProtein(int hit, int id) const {
    const zv_protein* lead =
        engine_.hasFlag(ZVRES_CLUSTER_PROTEINS) ? engine_.getHit(hit) : nullptr;
    return lead ? relations_->getRelatedProtein(Relation::Family, lead->getAccession(),
                                                lead->getDB(), id)
                : nullptr;
}

zv_protein* zv_proteininference::getNextSimilarProtein(int hit, int id) const {
    const zv_protein* lead = engine_.getHit(hit);
    return lead ? getNextSimilarProteinOf(lead->getAccession(), lead->getDB(), id) : nullptr;
}

zv_protein* zv_proteininference::getNextSimilarProteinOf(std::string_view accession, int database,
                                                         int id) const {
    return relations_->getRelatedProtein(Relation::SameSet, accession, database, id);
}

zv_protein* zv_proteininference::getNextSubsetProtein(int hit, int id, bool wholeFamily,
                                                      double fraction) const {
    const zv_protein* lead = engine_.hasFlag(ZVRES_SHOW_SUBSETS) ? engine_.getHit(hit) : nullptr;
    if (!lead)
        return nullptr;
    // `wholeFamily` chooses which relation is searched; `fraction` is passed on in both cases.
    return relations_->getRelatedProtein(wholeFamily ? Relation::AllSubset : Relation::Subset,
                                         lead->getAccession(), lead->getDB(), id, fraction);
}

zv_protein* zv_proteininference::getNextSubsetProteinOf(std::string_view accession, int database,
                                                        int id, double fraction) const {
    if (!engine_.hasFlag(ZVRES_SHOW_SUBSETS))
        return nullptr;
    return relations_->getRelatedProtein(Relation::Subset, accession, database, id, fraction);
}

int zv_proteininference::findFamilyMember(int hit, std::string_view accession) const {
    const zv_protein* lead =
        engine_.hasFlag(ZVRES_CLUSTER_PROTEINS) ? engine_.getHit(hit) : nullptr;
    return lead ? relations_->findFamilyMember(lead->getAccession(), lead->getDB(), accession) : 0;
}

std::vector<const zv_protein*> zv_proteininference::membersWithMatch(int hit, int query,
                                                                     int rank) const {
    // Without this test, memberMatchesOf() would keep an empty index for a hit without a lead, and
    // that index would still be used after getOrCreateHit() stored a protein there.
    if (!getHit(hit))
        return {};
    std::vector<const zv_protein*> members;
    for (const MemberMatch& entry : std::ranges::equal_range(
             memberMatchesOf(hit), std::pair(query, rank), {}, &MemberMatch::queryAndRank)) {
        // Comparing with the last member is enough, because the stable sort keeps the entries of
        // one member together. A member that has a query and rank both as a match and as an
        // ignored one is listed once.
        if (members.empty() || members.back() != entry.member)
            members.push_back(entry.member);
    }
    return members;
}

// The reference stays good after the lock is released, until forgetHit() or another run of
// sortByScore() drops the index, so neither may run while a caller still uses it.
const std::vector<zv_proteininference::MemberMatch>&
zv_proteininference::memberMatchesOf(int hit) const {
    // Several threads may ask about the hits at once. An index stays as it is once made, and
    // where it is while others are added.
    const std::lock_guard lock(memberMatchesLock_);
    const auto [found, isNew] = memberMatchesOfHit_.try_emplace(hit);
    std::vector<MemberMatch>& index = found->second;
    if (isNew) {
        int id = 0;
        // Starts with the lead and goes on to family members 1, 2 and so on, until there is no
        // next one.
        for (const zv_protein* member = getHit(hit); member;
             member = getNextFamilyProtein(hit, ++id)) {
            for (int n = 1; n <= member->getNumPeptides(); ++n)
                index.push_back({{queryOf(*member, n), rankOf(*member, n)}, member});
            // Ignored matches are indexed too, so a member is found by them as well as by its
            // listed matches.
            for (const auto& ignored : member->getIgnoredQPs())
                index.push_back({ignored, member});
        }
        std::ranges::stable_sort(index, {}, &MemberMatch::queryAndRank);
    }
    return index;
}

bool zv_proteininference::getInferenceLists(std::string_view accession, int database,
                                            InferenceLists& lists) const {
    // When the protein has no lists the result is false and `lists` is left untouched.
    const auto* found = relations_->listsOf(accession, database);
    if (!found)
        return false;
    const auto& [family, sameSet, subset, allSubset] = *found;
    lists = {family, sameSet, subset, allSubset};
    return true;
}

bool zv_proteininference::getInferenceListsForCache(std::string_view accession, int database,
                                                    InferenceIdLists& lists) const {
    InferenceLists keys;
    if (!getInferenceLists(accession, database, keys))
        return false;
    // Keeps the first part of each key and puts the protein's id in place of the second. Entries
    // are added to what `lists` already holds, so a caller that wants these alone passes empty
    // lists.
    const auto append = [&](const InferenceLists::List& from, InferenceIdLists::List& to) {
        for (const auto& key : from)
            to.emplace_back(key.first, relations_->proteinIdOf(key));
    };
    append(keys.family, lists.family);
    append(keys.sameset, lists.sameset);
    append(keys.subset, lists.subset);
    append(keys.allsubset, lists.allsubset);
    return true;
}

} // namespace kestrix_internal
