// Looking up matches, groups, hits and statuses.

#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "platform/numbers.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zentavo {

const zv_ms1quant_peptide_status* zv_ms1quantitation::StatusTable::find(int query, int rank) const {
    if (!listed(query)) {
        const auto found = others_.find({query, rank});
        return found == others_.end() ? nullptr : &found->second;
    }
    if (firstOfQuery_.empty())
        return nullptr;
    if (hintQuery_ == query && hintPlace_ < links_.size() && links_[hintPlace_].rank == rank)
        return &statuses_[hintPlace_];
    for (std::uint32_t place = firstOfQuery_[static_cast<std::size_t>(query)];
         place != kNone && links_[place].rank <= rank; place = links_[place].next) {
        if (links_[place].rank == rank) {
            hintQuery_ = query;
            hintPlace_ = place;
            return &statuses_[place];
        }
    }
    return nullptr;
}

zv_ms1quant_peptide_status* zv_ms1quantitation::StatusTable::find(int query, int rank) {
    return const_cast<zv_ms1quant_peptide_status*>(std::as_const(*this).find(query, rank));
}

void zv_ms1quantitation::StatusTable::assign(int query, int rank,
                                             const zv_ms1quant_peptide_status& status) {
    if (!listed(query)) {
        if (others_.insert_or_assign({query, rank}, status).second)
            ++size_;
        return;
    }
    if (firstOfQuery_.empty())
        firstOfQuery_.assign(static_cast<std::size_t>(numQueries_) + 1, kNone);
    // The status of the rank below this one, if any, links to this one.
    std::uint32_t before = kNone;
    std::uint32_t place = firstOfQuery_[static_cast<std::size_t>(query)];
    while (place != kNone && links_[place].rank < rank) {
        before = place;
        place = links_[place].next;
    }
    hintQuery_ = query;
    if (place != kNone && links_[place].rank == rank) {
        statuses_[place] = status;
        hintPlace_ = place;
        return;
    }
    const auto added = static_cast<std::uint32_t>(statuses_.size());
    statuses_.push_back(status);
    links_.push_back({rank, place});
    (before == kNone ? firstOfQuery_[static_cast<std::size_t>(query)] : links_[before].next) =
        added;
    hintPlace_ = added;
    ++size_;
}

void zv_ms1quantitation::StatusTable::clear() {
    firstOfQuery_.clear();
    links_.clear();
    statuses_.clear();
    others_.clear();
    hintPlace_ = kNone;
    size_ = 0;
}

std::vector<const zv_ms1quant_peptide_status*> zv_ms1quantitation::StatusTable::inOrder() const {
    std::vector<const zv_ms1quant_peptide_status*> ordered;
    ordered.reserve(size_);
    // Queries below 1 come first, those beyond the results file's last.
    auto other = others_.begin();
    for (; other != others_.end() && other->first.first < 1; ++other)
        ordered.push_back(&other->second);
    for (const std::uint32_t first : firstOfQuery_) {
        for (std::uint32_t place = first; place != kNone; place = links_[place].next)
            ordered.push_back(&statuses_[place]);
    }
    for (; other != others_.end(); ++other)
        ordered.push_back(&other->second);
    return ordered;
}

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

const zv_ms1quant_match*
zv_ms1quantitation::findStoredMatch(const zv_peptide_quant_key& key) const {
    const auto found = matches.find(key);
    return found == matches.end() ? nullptr : &found->second;
}

const zv_ms1quant_match* zv_ms1quantitation::matchAt(int n) const {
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

const std::set<zv_peptide_quant_key>* zv_ms1quantitation::groupKeys(int group) const {
    if (group < 1 || group > static_cast<int>(groupOrder.size()))
        return nullptr;
    const auto found = groups.find(groupOrder[static_cast<std::size_t>(group - 1)]);
    return found == groups.end() ? nullptr : &found->second;
}

int zv_ms1quantitation::getNumMatchesForGroup(int group) const {
    const auto* keys = groupKeys(group);
    return keys == nullptr ? 0 : static_cast<int>(keys->size());
}

zv_ms1quant_match zv_ms1quantitation::getMatchForGroup(int n, int group) const {
    const auto* keys = groupKeys(group);
    const zv_peptide_quant_key* key =
        keys == nullptr ? nullptr : nthKey(groupKeyIndex_, *keys, groupsVersion_, n);
    return key == nullptr ? zv_ms1quant_match() : getMatch(*key);
}

int zv_ms1quantitation::getDatasourceForGroup(int group) const {
    if (group < 1 || group > static_cast<int>(groupOrder.size()))
        return 0;
    return kestrix_internal::toInt(groupOrder[static_cast<std::size_t>(group - 1)]);
}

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
    return getMatch(*nthKey(hitKeyIndex_, *keys, proteinKeysVersion(), std::max(n, 1)));
}

const zv_protein* zv_ms1quantitation::getHit(int n) const {
    if (n < 1 || n > getNumHits())
        return nullptr;
    const HitRef& hit = hits[static_cast<std::size_t>(n - 1)];
    return summary_->getHit(hit.first, hit.second);
}

int zv_ms1quantitation::getNumHits() const {
    return static_cast<int>(hits.size());
}

int zv_ms1quantitation::getNumProteinFamilies() const {
    std::set<int> families;
    for (const HitRef& hit : hits)
        families.insert(hit.first);
    return static_cast<int>(families.size());
}

const std::vector<const zv_ms1quant_peptide_status*>& zv_ms1quantitation::sortedStatuses() const {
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
    return *sorted[static_cast<std::size_t>(n - 1)];
}

int zv_ms1quantitation::getNumPeptideStatuses() const {
    return static_cast<int>(peptideStatuses.size());
}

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
                    const zv_ms1quant_peptide_status* status = peptideStatuses.find(query, rank);
                    if (status == nullptr)
                        continue;
                    zv_ms1quant_peptide_status_body copy = status->getBody();
                    if (average)
                        copy.component = "XIC";
                    matched.insert_or_assign(key, zv_ms1quant_peptide_status(copy));
                }
            }
        }
    }
    return matched;
}

int zv_ms1quantitation::getNumMatchedPeptideStatuses() const {
    return static_cast<int>(getMatchedPeptideStatuses().size());
}

std::vector<int> zv_ms1quantitation::getQuantitationDatasources() const {
    std::set<int> sources;
    for (const auto& [key, match] : matches)
        sources.insert(match.getDataSourceId());
    return {sources.begin(), sources.end()};
}

const zv_ms1quant_average_results* zv_ms1quantitation::getAverageResults() const {
    return haveAverageResults ? &averageResults : nullptr;
}

void zv_ms1quantitation::initGroupChargeStates(std::set<int>& charges, int group, int minimum,
                                               int maximum) const {
    std::vector<int> found;
    for (int n = 1; n <= getNumMatchesForGroup(group); ++n)
        found.push_back(getMatchForGroup(n, group).getChargeState());
    charges.clear();
    const auto inRange = [&](int z) { return z >= 1 && z >= minimum && z <= maximum; };
    for (const int z : found) {
        charges.insert(z);
        if (inRange(z - 1))
            charges.insert(z - 1);
        if (inRange(z + 1))
            charges.insert(z + 1);
    }
}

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
