// A protein's ties to other proteins: components, family, and those that have all its peptides.

#include <algorithm>
#include <functional>

#include "kestrix/summary/protein.hpp"
#include "kestrix/summary/vorlex_results.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/peptide_impl.hpp"
#include "summary/records/protein_state.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// A match that drops its reloadable part again when it goes out of scope.
class BorrowedMatch {
public:
    BorrowedMatch(const zv_vorlexresults& results, int query, int rank)
        : match_(findMatch(results, query, rank)) {}
    // A copy would clear the match a second time, perhaps while the other is still in use.
    BorrowedMatch(const BorrowedMatch&) = delete;
    ~BorrowedMatch() {
        if (match_)
            match_->clearReloadableInfo();
    }

    explicit operator bool() const { return match_ != nullptr; }
    const zv_peptide& operator*() const { return *match_; }
    const zv_peptide* operator->() const { return match_; }

private:
    zv_peptide* match_;
};

std::size_t sequenceHash(const zv_peptide& match) {
    return std::hash<std::string_view>()(sequenceOf(match));
}

// Looks the sequence up by hash in an index of the protein's matches, which is kept for later
// calls once filled. Different sequences can share a hash, so the matches themselves are compared
// before the answer is true.
bool hasSequenceOf(ProteinState& protein, const zv_peptide& match,
                   const zv_vorlexresults& results) {
    const std::size_t hash = sequenceHash(match);
    auto& index = protein.rare().bySequence;
    if (index.empty()) {
        for (const EntryList::Item item : protein.displayItems()) {
            // Declared in the condition, each match is dropped before the next is fetched, so
            // filling the index borrows one at a time.
            if (const BorrowedMatch own{results, item.query, item.rank})
                index.emplace_back(sequenceHash(*own), item.entry);
        }
        std::ranges::sort(index);
    }
    // The index is ordered by hash and then by entry, so pairing the hash with entry 0 finds the
    // first of its run.
    for (auto at = std::ranges::lower_bound(index, std::pair(hash, 0));
         at != index.end() && at->first == hash; ++at) {
        const PEPINFO& entry = protein.entries[at->second];
        const BorrowedMatch own(results, entry.query, entry.rank);
        if (own && match.isSamePeptideStr(&*own))
            return true;
    }
    return false;
}

/// GROUP_COMPLETE or GROUP_SUBSET when `other` has every peptide of `protein` that is long enough
/// to count, and there is such a peptide; otherwise GROUP_NO.
zv_protein::GROUP relationTo(const ProteinState& protein, ProteinState& other,
                             const zv_vorlexresults& results, bool byQuery) {
    // While sameSet holds, the two lists are compared position by position. From the first
    // difference on, long peptides are looked up in other instead; those before it have been
    // compared already and need no second look. By query, 3, 7, 9 against 3, 7, 8, 9 differ in
    // number, so each long one is looked up, and finding them gives GROUP_SUBSET.
    bool sameSet = protein.display.size() == other.display.size();
    bool anyLong = false;
    for (int i = 0; i < protein.display.size(); ++i) {
        const EntryList::Item item = protein.itemOf(protein.display[static_cast<std::size_t>(i)]);
        const BorrowedMatch match(results, item.query, item.rank);
        if (!match)
            continue;
        const bool isLong = !match->getLessThanMinPepLen();
        anyLong = anyLong || isLong;

        if (sameSet) {
            const EntryList::Item opposite =
                other.itemOf(other.display[static_cast<std::size_t>(i)]);
            const BorrowedMatch partner(results, opposite.query, opposite.rank);
            if (!partner)
                continue;
            sameSet = byQuery ? item.query == opposite.query : match->isSamePeptideStr(&*partner);
        }
        // A short peptide can end sameSet, but its absence from other does not rule out
        // GROUP_SUBSET.
        if (sameSet || !isLong)
            continue;
        if (!(byQuery ? other.display.hasQuery(other.entries, item.query)
                      : hasSequenceOf(other, *match, results)))
            return zv_protein::GROUP_NO;
    }
    if (!anyLong)
        return zv_protein::GROUP_NO;
    return sameSet ? zv_protein::GROUP_COMPLETE : zv_protein::GROUP_SUBSET;
}

} // namespace

int zv_protein::getNumComponents() const {
    return static_cast<int>(state_->relatives().components.keys.size());
}

// Components count from 1; a number out of range, or a protein without an engine, gives null. The
// components of a PMF mixture are looked up with getProtein, those of other proteins with
// getComponentProtein.
const zv_protein* zv_protein::getComponent(int n) const {
    if (n < 1 || n > getNumComponents() || !state_->engine)
        return nullptr;
    const auto& [database, accession] = state_->relatives().components.keys[n - 1];
    return isPMFMixture() ? state_->engine->getProtein(accession.c_str(), database)
                          : state_->engine->getComponentProtein(accession.c_str(), database);
}

const std::vector<std::pair<int, std::int64_t>>& zv_protein::getComponentProteinIds() const {
    return state_->relatives().components.ids;
}

// The lead of a family is 1 and its members are 2 and up; a lead without members is 0, and a
// protein that the walk does not number is -1. The answer is kept, except for the 0 given when
// there is no engine.
int zv_protein::getMemberNumber() const {
    if (state_->memberNumber)
        return *state_->memberNumber;
    if (!state_->engine)
        return 0;
    const zv_protein* lead = state_->engine->getHit(getHitNumber(), 0);
    state_->memberNumber = lead ? -1 : 0;
    // One walk numbers the whole family; its many same-set and subset proteins need none.
    if (lead && (lead == this || getGrouping() == GROUP_FAMILY)) {
        int members = 0;
        // The request is made before the increment: the first member is asked for as 1 and
        // numbered 2, the next is asked for as 2 and numbered 3.
        while (const zv_protein* member =
                   state_->engine->getNextFamilyProtein(getHitNumber(), members + 1))
            member->state_->memberNumber = ++members + 1;
        lead->state_->memberNumber = members == 0 ? 0 : 1;
    }
    return *state_->memberNumber;
}

bool zv_protein::isSimilarProtein(const std::string& accession, int database) const {
    return state_->relatives().isSimilar(database, accession);
}

int zv_protein::getSimilarProteins(std::vector<std::string>& accessions,
                                   std::vector<int>& databases) const {
    accessions.clear();
    databases.clear();
    for (const auto& [database, accession] : state_->relatives().similar().keys) {
        accessions.push_back(accession);
        databases.push_back(database);
    }
    return static_cast<int>(accessions.size());
}

std::string zv_protein::getSimilarProteinName() const {
    return state_->relatives().similar().keys.empty()
               ? std::string()
               : state_->relatives().similar().keys.front().second;
}

// The answer is also 1 when there is no similar protein, so it does not show that one exists.
int zv_protein::getSimilarProteinDB() const {
    return state_->relatives().similar().keys.empty()
               ? 1
               : state_->relatives().similar().keys.front().first;
}

const std::vector<std::pair<int, std::int64_t>>& zv_protein::getSupersetProteinIds() const {
    return state_->relatives().similar().ids;
}

void zv_protein::setSimilarProtein(const zv_protein* other) {
    if (!other)
        return;
    state_->makeRelatives().addSimilar(*other);
}

// Tests whether other has this protein's peptides and, if so, records the grouping and the tie on
// this protein. One that is already grouped is turned down, so the first relation found stands.
bool zv_protein::isASimilarProtein(const zv_protein* other, const zv_vorlexresults* results,
                                   bool byQuery) {
    checkFromCache("isASimilarProtein");
    if (!other || !results || isPMFMixture() != other->isPMFMixture() || getGrouping() > GROUP_NO ||
        state_->longestPeptideLen < results->getMinPepLenInPepSummary())
        return false;
    // Both proteins need their matches loaded, as relationTo walks one and searches the other.
    other->checkFromCache("isASimilarProtein");

    const GROUP relation = relationTo(*state_, *other->state_, *results, byQuery);
    if (relation == GROUP_NO)
        return false;
    setGrouping(relation);
    setSimilarProtein(other);
    return true;
}

} // namespace zentavo
