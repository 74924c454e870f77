// Looking up matches, groups, hits and statuses.

#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "platform/numbers.hpp"
#include "platform/prefetch.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zentavo {

// Finds the place of a status in the entry list. Listed queries have a chain of entries linked in
// rising rank order, starting at firstOfQuery_; other query numbers go through a map. Although
// const, the lookup updates the hint, so concurrent calls need outside locking.
std::uint32_t zv_ms1quantitation::StatusTable::placeOf(int query, int rank) const {
    if (!listed(query)) {
        const auto found = others_.find({query, rank});
        return found == others_.end() ? kNone : found->second;
    }
    // The chain heads are allocated when the first listed query is assigned. Before that, indexing
    // them would read outside the vector.
    if (firstOfQuery_.empty())
        return kNone;
    // Only the rank of the hinted entry is compared, not its query. The remembered query and place
    // must therefore be changed together.
    if (hintQuery_ == query && hintPlace_ < entries_.size() && entries_[hintPlace_].rank == rank)
        return hintPlace_;
    // The rising ranks let the search stop early: with ranks 1, 3 and 7 stored, a search for 4
    // ends at 7.
    for (std::uint32_t place = firstOfQuery_[static_cast<std::size_t>(query)];
         place != kNone && entries_[place].rank <= rank; place = entries_[place].next) {
        if (entries_[place].rank == rank) {
            hintQuery_ = query;
            hintPlace_ = place;
            return place;
        }
    }
    return kNone;
}

// Creates the handle for a place on first use and returns the same one afterwards. The place must
// be a real one, not kNone. Assigning the status again erases the handle, so the reference must
// not be kept across that.
zv_ms1quant_peptide_status& zv_ms1quantitation::StatusTable::handleAt(std::uint32_t place) const {
    const Entry& entry = entries_[place];
    if (!entry.handed) {
        handles_.insert_or_assign(
            place, zv_ms1quant_peptide_status(entry.query, entry.rank,
                                              componentNames_[entry.component], entry.status));
        // From now on the handle, not the entry, holds the current values, since the caller can
        // change them through the reference. The readers below test this flag first.
        entry.handed = true;
    }
    return handles_.find(place)->second;
}

// Fills the caller's body from the handle if one was given out, else from the entry. No handle is
// created, so reading many statuses leaves the table as it was.
void zv_ms1quantitation::StatusTable::read(std::uint32_t place,
                                           zv_ms1quant_peptide_status_body& body) const {
    const Entry& entry = entries_[place];
    if (entry.handed) {
        const zv_ms1quant_peptide_status_body& held = handles_.find(place)->second.getBody();
        body.query = held.query;
        body.rank = held.rank;
        body.status = held.status;
        body.component.assign(held.component);
        return;
    }
    body.query = entry.query;
    body.rank = entry.rank;
    body.status = entry.status;
    body.component.assign(componentNames_[entry.component]);
}

void zv_ms1quantitation::StatusTable::visit(
    const std::vector<std::uint32_t>& places,
    const std::function<void(const zv_ms1quant_peptide_status_body&)>& visit) const {
    // The places of one query follow its ranks, but the statuses lie in the order they came, so
    // each is fetched ahead of its turn.
    constexpr std::size_t kAhead = 16;
    // One body serves all the places and is overwritten at each step, so a visitor that needs the
    // data later must copy it.
    zv_ms1quant_peptide_status_body body;
    const std::size_t count = places.size();
    for (std::size_t n = 0; n < count; ++n) {
        // The bound keeps the last 16 steps from looking past the end of the list of places.
        if (n + kAhead < count)
            kestrix_internal::prefetchMemory(&entries_[places[n + kAhead]], sizeof(Entry));
        read(places[n], body);
        visit(body);
    }
}

// Tells whether the place already has this component and status. A handle that is shared gives
// false even when its values agree.
bool zv_ms1quantitation::StatusTable::holds(
    std::uint32_t place, const std::string& component,
    zv_ms1quant_peptide_status::peptideStatus status) const {
    const Entry& entry = entries_[place];
    if (entry.handed) {
        const zv_ms1quant_peptide_status& handle = handles_.find(place)->second;
        const zv_ms1quant_peptide_status_body& body = handle.getBody();
        return !handle.isShared() && body.status == status && body.component == component;
    }
    return entry.status == status && componentNames_[entry.component] == component;
}

std::uint32_t zv_ms1quantitation::StatusTable::componentId(const std::string& name) {
    // A quantitation names a few components, each for most of its statuses.
    if (!componentNames_.empty() && componentNames_.back() == name)
        return static_cast<std::uint32_t>(componentNames_.size() - 1);
    // The number offered is the current length of the name list, which is the index the name gets
    // if it is new. Numbers and indexes agree only because names are appended and never removed
    // singly.
    const auto [known, added] =
        componentIds_.try_emplace(name, static_cast<std::uint32_t>(componentNames_.size()));
    if (added)
        componentNames_.push_back(name);
    return known->second;
}

// Sets the status of a query and rank, overwriting an existing entry or adding one. New entries go
// to the end of the list, so the places already given out stay valid; only the links between them
// change.
void zv_ms1quantitation::StatusTable::assign(int query, int rank, const std::string& component,
                                             zv_ms1quant_peptide_status::peptideStatus status) {
    const std::uint32_t name = componentId(component);
    const auto update = [&](std::uint32_t place) {
        Entry& entry = entries_[place];
        // A handle made earlier would hide the new values from the readers, so it is erased and
        // the next request builds a fresh one from the entry.
        if (entry.handed) {
            handles_.erase(place);
            entry.handed = false;
        }
        entry.status = status;
        entry.component = name;
    };
    // Taken before anything is appended, so it is the index that a new entry will have.
    const auto added = static_cast<std::uint32_t>(entries_.size());
    if (!listed(query)) {
        const auto [other, made] = others_.try_emplace({query, rank}, added);
        if (made)
            entries_.push_back({query, rank, kNone, status, name});
        else
            update(other->second);
        return;
    }
    // One slot more than there are queries lets a query number serve as index directly: 3 queries
    // need slots 0 to 3.
    if (firstOfQuery_.empty())
        firstOfQuery_.assign(static_cast<std::size_t>(numQueries_) + 1, kNone);
    // The status of the rank below this one, if any, links to this one.
    std::uint32_t before = kNone;
    std::uint32_t place = firstOfQuery_[static_cast<std::size_t>(query)];
    while (place != kNone && entries_[place].rank < rank) {
        before = place;
        place = entries_[place].next;
    }
    // Both ways out below set the hinted place as well, so query and place stay a pair.
    hintQuery_ = query;
    if (place != kNone && entries_[place].rank == rank) {
        update(place);
        hintPlace_ = place;
        return;
    }
    // The new entry points to the first higher rank, then the lower one or the chain head is made
    // to point to it. Adding rank 2 between 1 and 3 gives 1, 2, 3. The link is written after the
    // append because growing the vector can move its entries.
    entries_.push_back({query, rank, place, status, name});
    (before == kNone ? firstOfQuery_[static_cast<std::size_t>(query)] : entries_[before].next) =
        added;
    hintPlace_ = added;
}

// Adds up the name length for each entry: three statuses named XIC and one named light need 3 * 3
// + 5 = 14 bytes.
std::size_t zv_ms1quantitation::StatusTable::componentBytes() const {
    // The sum, not the longest name times the count: one long name in a foreign file would ask
    // for room far beyond what the statuses hold.
    std::size_t bytes = 0;
    for (const Entry& entry : entries_)
        bytes += componentNames_[entry.component].size();
    return bytes;
}

void zv_ms1quantitation::StatusTable::clear() {
    firstOfQuery_.clear();
    entries_.clear();
    others_.clear();
    handles_.clear();
    componentNames_.clear();
    componentIds_.clear();
    // A place left over from before could fall on an entry of another query once the table fills
    // again, and the rank test alone would accept it.
    hintPlace_ = kNone;
}

// Lists the places by query and then by rank, whatever order the statuses came in. It relies on
// others_ being ordered by query, since one iterator covers both ends of that map.
std::vector<std::uint32_t> zv_ms1quantitation::StatusTable::inOrder() const {
    std::vector<std::uint32_t> ordered;
    ordered.reserve(entries_.size());
    // Queries below 1 come first, those beyond the results file's last.
    auto other = others_.begin();
    for (; other != others_.end() && other->first.first < 1; ++other)
        ordered.push_back(other->second);
    for (const std::uint32_t first : firstOfQuery_) {
        for (std::uint32_t place = first; place != kNone; place = entries_[place].next)
            ordered.push_back(place);
    }
    // The iterator goes on from where the first loop stopped, so each entry outside the listed
    // queries is placed once.
    for (; other != others_.end(); ++other)
        ordered.push_back(other->second);
    return ordered;
}

// Gives the n-th key of a set, counted from 1, without stepping through the set on each call. The
// index stores pointers to the keys and is rebuilt when another set or version is asked for, so
// whoever changes a set must also change its version, or the pointers may dangle.
const zv_peptide_quant_key* zv_ms1quantitation::nthKey(KeyIndex& index,
                                                       const std::set<zv_peptide_quant_key>& set,
                                                       std::uint64_t version, int n) {
    if (index.set != &set || index.version != version) {
        index.keys.clear();
        index.keys.reserve(set.size());
        for (const zv_peptide_quant_key& key : set)
            index.keys.push_back(&key);
        index.set = &set;
        index.version = version;
    }
    if (n < 1 || n > static_cast<int>(index.keys.size()))
        return nullptr;
    return index.keys[static_cast<std::size_t>(n - 1)];
}

// The pointer leads into the stored matches and is valid only while that match is not removed.
const zv_ms1quant_match*
zv_ms1quantitation::findStoredMatch(const zv_peptide_quant_key& key) const {
    const auto found = matches.find(key);
    return found == matches.end() ? nullptr : &found->second;
}

const zv_ms1quant_match* zv_ms1quantitation::matchAt(int n) const {
    // The order is rebuilt on demand. Code that adds or removes matches must set the stale flag,
    // because the list holds plain pointers to them.
    if (matchOrderStale_) {
        matchOrder_.clear();
        matchOrder_.reserve(matches.size());
        for (const auto& [key, match] : matches)
            matchOrder_.push_back(&match);
        matchOrderStale_ = false;
    }
    if (n < 1 || n > static_cast<int>(matchOrder_.size()))
        return nullptr;
    return matchOrder_[static_cast<std::size_t>(n - 1)];
}

// A missing key gives a default match instead of an error. The overload by number does the same
// for a number out of range.
zv_ms1quant_match zv_ms1quantitation::getMatch(const zv_peptide_quant_key& key) const {
    const zv_ms1quant_match* match = findStoredMatch(key);
    return match != nullptr ? *match : zv_ms1quant_match();
}

zv_ms1quant_match zv_ms1quantitation::getMatch(int n) const {
    const zv_ms1quant_match* match = matchAt(n);
    return match != nullptr ? *match : zv_ms1quant_match();
}

int zv_ms1quantitation::getNumMatches() const {
    return static_cast<int>(matches.size());
}

int zv_ms1quantitation::getNumGroups() const {
    return static_cast<int>(groups.size());
}

// Group numbers start at 1 and index groupOrder, which refers to the entries of the group map.
// Null means that the number is out of range.
const std::set<zv_peptide_quant_key>* zv_ms1quantitation::groupKeys(int group) const {
    if (group < 1 || group > static_cast<int>(groupOrder.size()))
        return nullptr;
    return &groupOrder[static_cast<std::size_t>(group - 1)]->second;
}

int zv_ms1quantitation::getNumMatchesForGroup(int group) const {
    const auto* keys = groupKeys(group);
    return keys == nullptr ? 0 : static_cast<int>(keys->size());
}

// A number out of range, for the group or within it, gives a default match.
zv_ms1quant_match zv_ms1quantitation::getMatchForGroup(int n, int group) const {
    const auto* keys = groupKeys(group);
    const zv_peptide_quant_key* key =
        keys == nullptr ? nullptr : nthKey(groupKeyIndex_, *keys, groupsVersion_, n);
    return key == nullptr ? zv_ms1quant_match() : getMatch(*key);
}

// The datasource is the group's own map key converted to an integer; 0 is returned for a group
// that doesn't exist.
int zv_ms1quantitation::getDatasourceForGroup(int group) const {
    if (group < 1 || group > static_cast<int>(groupOrder.size()))
        return 0;
    return kestrix_internal::toInt(groupOrder[static_cast<std::size_t>(group - 1)]->first);
}

// Goes from hit and member to the protein, and from its accession and database to the keys. Null
// means either that the summary has no such hit or that the protein has no keys.
const std::set<zv_peptide_quant_key>* zv_ms1quantitation::hitKeys(int hit, int member) const {
    const zv_protein* protein = summary_->getHit(hit, member);
    if (protein == nullptr)
        return nullptr;
    const auto found = proteinKeys().find({protein->getAccession(), protein->getDB()});
    return found == proteinKeys().end() ? nullptr : &found->second;
}

int zv_ms1quantitation::getNumMatchesForHit(int hit, int member) const {
    const auto* keys = hitKeys(hit, member);
    return keys == nullptr ? 0 : static_cast<int>(keys->size());
}

zv_ms1quant_match zv_ms1quantitation::getMatchForHit(int n, int hit, int member) const {
    const auto* keys = hitKeys(hit, member);
    if (keys == nullptr || keys->empty() || n > static_cast<int>(keys->size()))
        return {};
    // Numbers below 1 are read as 1. With the empty and too large cases returned above, the key
    // pointer can't be null here.
    return getMatch(*nthKey(hitKeyIndex_, *keys, proteinKeysVersion(), std::max(n, 1)));
}

// The number counts this object's own list of hits, from 1. The stored pair then holds the hit and
// member numbers by which the summary knows the protein.
const zv_protein* zv_ms1quantitation::getHit(int n) const {
    if (n < 1 || n > getNumHits())
        return nullptr;
    const HitRef& hit = hits[static_cast<std::size_t>(n - 1)];
    return summary_->getHit(hit.first, hit.second);
}

int zv_ms1quantitation::getNumHits() const {
    return static_cast<int>(hits.size());
}

// Members of one hit count once: the pairs (1,1), (1,2) and (3,1) make 2 families.
int zv_ms1quantitation::getNumProteinFamilies() const {
    std::set<int> families;
    for (const HitRef& hit : hits)
        families.insert(hit.first);
    return static_cast<int>(families.size());
}

// Sorted places are cached until the stale flag is set. Clearing the table sets it, and adding a
// status must do so too, or the new one would be absent from the numbered lookup.
const std::vector<std::uint32_t>& zv_ms1quantitation::sortedStatuses() const {
    if (statusOrderStale_) {
        statusOrder_ = peptideStatuses.inOrder();
        statusOrderStale_ = false;
    }
    return statusOrder_;
}

zv_ms1quant_peptide_status zv_ms1quantitation::getPeptideStatus(int n) const {
    const auto& sorted = sortedStatuses();
    if (n < 1 || n > static_cast<int>(sorted.size()))
        return {};
    return peptideStatuses.handleAt(sorted[static_cast<std::size_t>(n - 1)]);
}

int zv_ms1quantitation::getNumPeptideStatuses() const {
    return static_cast<int>(peptideStatuses.size());
}

// Collects the statuses of those peptides that take part in a match, going from matches through
// components and records to peptide keys. Peptides without a status are left out. A key met again
// resolves to the same status, so overwriting it changes nothing.
std::map<zv_peptide_quant_key, zv_ms1quant_peptide_status>
zv_ms1quantitation::getMatchedPeptideStatuses() const {
    std::map<zv_peptide_quant_key, zv_ms1quant_peptide_status> matched;
    const bool average = isAverageProtocol();
    for (const auto& [matchKey, match] : matches) {
        if (match.isEmpty())
            continue;
        for (const zv_ms1quant_match_component& component : match.getBody()->components) {
            for (const auto& record : component.getBody().records) {
                for (const zv_peptide_quant_key& key : record.peptides) {
                    int query = 0;
                    int rank = 0;
                    key.getQueryAndRank(query, rank);
                    const std::uint32_t place = peptideStatuses.placeOf(query, rank);
                    if (place == StatusTable::kNone)
                        continue;
                    // Works on a copy, so the component name set for the average protocol reaches
                    // the result but not the table.
                    zv_ms1quant_peptide_status_body copy;
                    peptideStatuses.read(place, copy);
                    if (average)
                        copy.component = "XIC";
                    matched.insert_or_assign(key, zv_ms1quant_peptide_status(copy));
                }
            }
        }
    }
    return matched;
}

// Builds the complete map just to count it, so a caller that also needs the statuses does better
// to take the map and its size.
int zv_ms1quantitation::getNumMatchedPeptideStatuses() const {
    return static_cast<int>(getMatchedPeptideStatuses().size());
}

// The set removes duplicates and leaves the source numbers in rising order.
std::vector<int> zv_ms1quantitation::getQuantitationDatasources() const {
    std::set<int> sources;
    for (const auto& [key, match] : matches)
        sources.insert(match.getDataSourceId());
    return {sources.begin(), sources.end()};
}

const zv_ms1quant_average_results* zv_ms1quantitation::getAverageResults() const {
    return haveAverageResults ? &averageResults : nullptr;
}

// Collects the charges seen in a group and adds the neighbours one below and one above each. With
// charges 2 and 4 and limits 2 to 4 the result is 2, 3, 4, since 1 and 5 fall outside.
void zv_ms1quantitation::initGroupChargeStates(std::set<int>& charges, int group, int minimum,
                                               int maximum) const {
    std::vector<int> found;
    for (int n = 1; n <= getNumMatchesForGroup(group); ++n)
        found.push_back(getMatchForGroup(n, group).getChargeState());
    charges.clear();
    const auto inRange = [&](int z) { return z >= 1 && z >= minimum && z <= maximum; };
    for (const int z : found) {
        // A charge that was seen is kept even outside the limits; the limits apply to the added
        // neighbours alone, which must also be at least 1.
        charges.insert(z);
        if (inRange(z - 1))
            charges.insert(z - 1);
        if (inRange(z + 1))
            charges.insert(z + 1);
    }
}

// Builds two keys, the second extending the first: a, b and 3 give a:b and a:b:3. The outputs must
// be different strings from the inputs, because they are cleared before the inputs are read.
void zv_ms1quantitation::getKeyStrings(int /*unused*/, const std::string& first,
                                       const std::string& second, int number, std::string& text1,
                                       std::string& text2) {
    text1.clear();
    text1.reserve(first.size() + 1 + second.size());
    text1.append(first).append(1, ':').append(second);
    const std::string digits = std::to_string(number);
    text2.clear();
    text2.reserve(text1.size() + 1 + digits.size());
    text2.append(text1).append(1, ':').append(digits);
}

} // namespace zentavo
