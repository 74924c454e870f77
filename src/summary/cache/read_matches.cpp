// Reads the values of one match, and the lists with a value for every query or match.

#include "platform/string_hash.hpp"
#include "storage/cdb_reader.hpp"
#include "summary/cache/cache_keys.hpp"
#include "summary/cache/cdb_cache.hpp"
#include "summary/engine/results_engine.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace kestrix_internal {

namespace key = cache_key;

namespace {

constexpr double kUnknownScore = -1;

/// Turns `1:"P1" 2:"P2" ` into `1:P1  2:P2  `; nothing for a text of another form.
std::optional<std::string> withoutQuotes(std::string_view text) {
    std::string plain;
    while (!text.empty()) {
        const std::string_view hit = text.substr(0, text.find_first_not_of("0123456789"));
        text.remove_prefix(hit.size());
        if (!consumePrefix(text, ":\""))
            return std::nullopt;
        append(plain, hit, ':');
        const std::size_t end = text.find("\" ");
        if (end == std::string_view::npos) {
            text.remove_suffix(text.ends_with('"') ? 1 : 0);
            return plain.append(text);
        }
        append(plain, text.substr(0, end), "  ");
        text.remove_prefix(end + 2);
    }
    return plain;
}

bool isStoredSection(QMATCH_PLUGHOLE_INDEX_SECTIONS section) {
    return section >= 0 && section < zv_vorlexresults::QMATCH_PLUGHOLE_SEC_LAST;
}

/// The writer puts the records of a hit's matches one after the other, and a hit that is
/// reloaded asks for them all: those that follow a record asked for are read with it.
constexpr std::size_t kRecordsReadAhead = 8 * 1024;
/// A record that follows a block read before says that a walk goes through the records in the
/// order of the file: the block read for it is as large as this, and the walk reads many records
/// a call. A walk asks besides for records of matches that earlier hits hold, one here and one
/// there, and each of those reads a small block.
constexpr std::size_t kRecordsReadInTurn = 64 * 1024;

/// The records that were read with a match's record.
class RecordBlock {
public:
    /// Null if the record is not among them. `hash` is quickTextHash() of `key`, whole: its high
    /// half is the tag that the slots hold.
    const std::string_view* find(std::uint64_t opening, std::string_view key,
                                 std::uint64_t hash) const {
        if (opening != opening_ || opening == 0)
            return nullptr;
        const std::uint64_t tag = tagOf(hash);
        for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
            const std::uint64_t held = slots_[slot];
            if (held == kEmpty)
                return nullptr;
            if ((held & kTagBits) != tag)
                continue;
            const Record& record = records_[held & kEntryBits];
            if (record.first == key)
                return &record.second;
        }
    }

    /// `span` bytes of those from `position` on in the file open as `opening`.
    void read(const CdbReader& reader, std::uint64_t opening, std::uint64_t position,
              std::size_t span) {
        opening_ = 0;
        start_ = position;
        records_.clear();
        const bool read = reader.readRecords(position, span, block_,
                                             [&](std::string_view key, std::string_view value) {
                                                 records_.emplace_back(key, value);
                                             });
        index();
        end_ = records_.empty()
                   ? position
                   : position +
                         static_cast<std::uint64_t>(records_.back().second.data() +
                                                    records_.back().second.size() - block_.data());
        if (read)
            opening_ = opening;
    }

    /// Whether the record at `position` of the file open as `opening` is about where these end.
    bool endsAbout(std::uint64_t opening, std::uint64_t position) const {
        return opening == opening_ && opening != 0 && position >= end_ &&
               position - end_ < kRecordsReadAhead;
    }

    /// Where these start in the file open as `opening`, if they start after `position`.
    std::optional<std::uint64_t> startAfter(std::uint64_t opening, std::uint64_t position) const {
        if (opening != opening_ || opening == 0 || start_ <= position)
            return std::nullopt;
        return start_;
    }

private:
    using Record = std::pair<std::string_view, std::string_view>;
    /// A slot holds the high half of its key's hash above the record's index, so that a lookup
    /// of a key that the block does not hold seldom looks at a record: a walk looks in several
    /// blocks for each.
    static constexpr std::uint64_t kEntryBits = UINT32_MAX;
    static constexpr std::uint64_t kTagBits = ~kEntryBits;
    static constexpr std::uint64_t kEmpty = UINT64_MAX;

    static std::uint64_t tagOf(std::uint64_t hash) { return hash & kTagBits; }

    /// Hashes the records into a table at most half full.
    void index() {
        std::size_t size = 16;
        while (size < 2 * records_.size())
            size *= 2;
        slots_.assign(size, kEmpty);
        mask_ = size - 1;
        // A block is far smaller than the indices that a slot can hold, and than the one that
        // would read as empty.
        for (std::uint32_t entry = 0; entry < records_.size(); ++entry) {
            const std::uint64_t hash = quickTextHash(records_[entry].first);
            std::size_t slot = hash & mask_;
            // Of keys that occur twice, the first is the one that a lookup finds.
            const auto holdsOther = [&](std::uint64_t held) {
                return held != kEmpty && records_[held & kEntryBits].first != records_[entry].first;
            };
            while (holdsOther(slots_[slot]))
                slot = (slot + 1) & mask_;
            if (slots_[slot] == kEmpty)
                slots_[slot] = tagOf(hash) | entry;
        }
    }

    std::uint64_t opening_ = 0;
    /// Where the first record of the block starts in the file, and where the last one ends.
    std::uint64_t start_ = 0;
    std::uint64_t end_ = 0;
    std::string block_;
    /// In the order of the file.
    std::vector<Record> records_;
    /// Indices into `records_` with their tags, by the hash of their keys.
    std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(1, kEmpty);
    std::size_t mask_ = 0;
};

/// The blocks of records that one thread read last with a match's record, from any cache.
///
/// A match that several hits hold has its record with those of the first: reading the hits in
/// turn, each asks for records of a few earlier hits beside its own, and keeping a few blocks
/// spares reading its own again after each of those.
class RecentRecords {
public:
    /// Null if the record is not among them.
    const std::string_view* find(std::uint64_t opening, std::string_view key) {
        const std::uint64_t hash = quickTextHash(key);
        // A walk asks mostly for the records that follow the last one found: its block is looked
        // at first.
        if (const std::string_view* value = blocks_[lastFound_].records.find(opening, key, hash)) {
            blocks_[lastFound_].lastUse = ++uses_;
            return value;
        }
        for (std::size_t block = 0; block < blocks_.size(); ++block) {
            Held& held = blocks_[block];
            if (block == lastFound_)
                continue;
            if (const std::string_view* value = held.records.find(opening, key, hash)) {
                held.lastUse = ++uses_;
                lastFound_ = block;
                return value;
            }
        }
        return nullptr;
    }

    /// Those from `position` on in the file open as `opening`, in place of the block used least
    /// lately.
    void read(const CdbReader& reader, std::uint64_t opening, std::uint64_t position) {
        const bool inTurn = std::ranges::any_of(
            blocks_, [&](const Held& held) { return held.records.endsAbout(opening, position); });
        std::size_t span = inTurn ? kRecordsReadInTurn : kRecordsReadAhead;
        // A hit's records are not asked for in the order in which they were written, and a
        // record asked for may lie just before a block held: what follows it up to that block is
        // read, not the block's records once more.
        for (const Held& held : blocks_) {
            if (const auto start = held.records.startAfter(opening, position))
                span = static_cast<std::size_t>(std::min<std::uint64_t>(span, *start - position));
        }
        const auto oldest = std::ranges::min_element(blocks_, std::less(), &Held::lastUse);
        oldest->records.read(reader, opening, position, span);
        oldest->lastUse = ++uses_;
        lastFound_ = static_cast<std::size_t>(oldest - blocks_.begin());
    }

private:
    static constexpr std::size_t kBlocksHeld = 8;

    struct Held {
        RecordBlock records;
        std::uint64_t lastUse = 0;
    };
    std::array<Held, kBlocksHeld> blocks_;
    std::uint64_t uses_ = 0;
    std::size_t lastFound_ = 0;
};

/// The blocks of one thread, for the records of one kind. A hit's matches lie all over their
/// part of the file, where those of earlier hits are asked for one here and one there, and would
/// push the blocks of its hit's own records out of a single set.
RecentRecords& recentRecords(bool ofMatches) {
    thread_local std::array<RecentRecords, 2> records;
    return records[ofMatches ? 0 : 1];
}

} // namespace

std::string_view zv_peptidesumcdb::valueWithNeighbours(std::string_view key,
                                                       RecordKind kind) const {
    const CdbReader* reader = readerOf(*this);
    if (reader == nullptr)
        return {};
    if (!readsNeighbours_) {
        thread_local std::string stored;
        stored = getValueFromKey(key);
        return stored;
    }
    RecentRecords& recent = recentRecords(kind == RecordKind::Match);
    if (const std::string_view* value = recent.find(opening_, key))
        return *value;
    const auto found = findValue(key);
    if (!found) {
        noteIfDamaged(key);
        return {};
    }
    recent.read(*reader, opening_, reader->recordOf(key, *found));
    if (const std::string_view* value = recent.find(opening_, key))
        return *value;
    // Reports the file where it could not be read.
    thread_local std::string unread;
    unread = getValueFromKey(key);
    return unread;
}

std::string_view zv_peptidesumcdb::proteinRecordOf(std::string_view key) const {
    if (storesProteinRecordsOnce_)
        return valueWithNeighbours(key);
    thread_local std::string stored;
    stored = getValueFromKey(key);
    return stored;
}

std::string_view zv_peptidesumcdb::matchRecordOf(int query, int rank) const {
    thread_local std::string key;
    return valueWithNeighbours(key::match(key, query, rank), RecordKind::Match);
}

namespace {

/// What a match's record stores, as getQPinfo() gives it, with its hits into `hits`.
void readMatchRecord(std::string_view record, int* prettyRank, int* firstProtAppearedIn,
                     bool* isUnique, int* ambiguityGroupId, std::set<int>* ambiguitySiblings,
                     std::vector<int>& hits) {
    TokenReader facts(takeField(record, ';'));
    hits.clear();
    int unique = 0;
    if (int numHits = 0; facts.read(*prettyRank, *firstProtAppearedIn, unique, numHits)) {
        for (int hit = 0; facts.read(hit);)
            hits.push_back(hit);
    }
    *isUnique = unique == 1;

    TokenReader ambiguity(record);
    *ambiguityGroupId = 0;
    if (ambiguity.read(*ambiguityGroupId) && ambiguitySiblings) {
        for (int sibling = 0; ambiguity.read(sibling);)
            ambiguitySiblings->insert(sibling);
    }
}

} // namespace

std::vector<int> zv_peptidesumcdb::getQPinfo(int query, int rank, int* prettyRank,
                                             int* firstProtAppearedIn, bool* isUnique,
                                             int* ambiguityGroupId,
                                             std::set<int>* ambiguitySiblings) const {
    std::vector<int> hits;
    readMatchRecord(matchRecordOf(query, rank), prettyRank, firstProtAppearedIn, isUnique,
                    ambiguityGroupId, ambiguitySiblings, hits);
    return hits;
}

void zv_peptidesumcdb::getQPinfoInto(int query, int rank, StoredMatchInfo& into) const {
    readMatchRecord(matchRecordOf(query, rank), &into.prettyRank, &into.firstProtAppearedIn,
                    &into.unique, &into.ambiguityGroupId, nullptr, into.hits);
}

std::optional<bool> zv_peptidesumcdb::isUniqueUnderStoredRules(int query, int rank) const {
    if (const CdbReader* reader = readerOf(*this)) {
        if (const auto read =
                storedUniqueness_.find(*reader, resfile_.getNumQueries(), query, rank))
            return *read;
    }
    return isUniqueInRecord(matchRecordOf(query, rank));
}

int zv_peptidesumcdb::getUprRules() const {
    if (const int known = uprRules_.load(std::memory_order_relaxed); known != kRulesUnread)
        return known;
    bool found = false;
    const int stored = getIntFromKey(key::kUniquenessRules, found);
    const int rules = found ? stored : zv_vorlexresults::UPR_WITHIN_FAMILY;
    // A damaged cache could store the number that stands for none read yet: it is read each time.
    uprRules_.store(rules, std::memory_order_relaxed);
    return rules;
}

std::optional<bool> zv_peptidesumcdb::isUniqueWithSubsets(int query, int rank) const {
    // One flag is wanted, and the list is as long as the matches are many.
    const auto stored = findValue(key::kUniqueWithSubsets);
    if (!stored)
        noteIfDamaged(key::kUniqueWithSubsets);
    const std::string_view flags = stored.value_or("");
    const int numQueries = resfile_.getNumQueries();
    if (query < 1 || query > numQueries)
        return std::nullopt;
    const std::ptrdiff_t numRanks = std::ssize(flags) / numQueries;
    if (rank < 1 || rank > numRanks)
        return std::nullopt;
    // Read, not taken from the mapping, which faults where the file has been cut short since.
    char flag = 0;
    const CdbReader* reader = readerOf(*this);
    if (reader == nullptr ||
        !reader->readPartOf(flags, static_cast<std::uint64_t>((query - 1) * numRanks + rank - 1),
                            &flag, 1)) {
        noteIfDamaged(key::kUniqueWithSubsets);
        return std::nullopt;
    }
    return flag == '1';
}

std::string zv_peptidesumcdb::getProteinsForQP(int query, int rank, bool quoted) const {
    const std::string stored = getValueFromKey(key::matchProteins(query, rank));
    return quoted ? stored : withoutQuotes(stored).value_or(stored);
}

std::string zv_peptidesumcdb::getDecoyPeptideStr(int query, int rank) const {
    return getValueFromKey(key::counterpartSequence(query, rank));
}

bool zv_peptidesumcdb::getRankIonsScores(bool decoy, int rank, std::vector<double>& scores,
                                         int numQueries) const {
    if (std::ssize(scores) <= numQueries)
        scores.resize(static_cast<std::size_t>(numQueries) + 1, kUnknownScore);
    const std::string stored = valueOf(key::rankScores(decoy, rank));
    TokenReader reader(stored);
    for (int query = 1; query <= numQueries; ++query) {
        Exact score{};
        if (!reader.read(score))
            return false;
        scores[query] = score.value;
    }
    return true;
}

void zv_peptidesumcdb::getPercolatorScores(std::vector<PercolatorScores>& scores,
                                           int offset) const {
    // Older caches have no flag, and mark a match that Percolator did not list by its values.
    const bool storesFlag = hasFix(BUGFIX_12740);
    const double unlisted = hasFix(BUGFIX_12123) ? 1.0 : 0.0;

    const std::string stored = valueOf(key::kPercolatorScores);
    TokenReader reader(stored);
    for (std::size_t index = storesFlag ? 0 : std::max(offset, 0); !reader.atEnd(); ++index) {
        if (index >= scores.size())
            scores.resize(index + 1);
        PercolatorScores& match = scores[index];
        if (!reader.read(match.score, match.q_value, match.pep, match.vorlex_score))
            return;
        int found = match.q_value != unlisted || match.pep != unlisted;
        if (storesFlag && !(reader.read(found) && (found == 0 || found == 1)))
            return;
        match.found_in_pop_file = found == 1;
    }
}

bool zv_peptidesumcdb::getComponentIntensities(
    std::map<std::string, short>& componentNumbers,
    std::map<zv_component_intensity_key, std::pair<double, double>>& intensities) const {
    short numNames = 0;
    for (; numNames < std::numeric_limits<short>::max(); ++numNames) {
        const std::string name = getValueFromKey(textOf(key::kComponentName, numNames));
        if (name.empty())
            break;
        componentNumbers.emplace(name, numNames);
    }

    const std::string stored = valueOf(key::kComponentIntensities);
    TokenReader reader(stored);
    std::string_view query;
    std::string_view rank;
    std::string_view component;
    for (Exact corrected{}, raw{}; reader.read(query, rank, component, corrected, raw);) {
        zv_component_intensity_key which;
        which.fromStrings(query, rank, component);
        intensities.try_emplace(intensities.end(), which, corrected.value, raw.value);
    }
    return numNames > 0;
}

void zv_peptidesumcdb::getQmatchValues(const zv_vorlexresultsbase* results,
                                       QMATCH_PLUGHOLE_INDEX_SECTIONS section) const {
    if (!hasFix(BUGFIX_11411) || !isStoredSection(section))
        return;
    const std::string stored = valueOf(textOf(key::kQmatches, int{section}));
    TokenReader reader(stored);
    for (int query = 1, candidates = 0; reader.read(candidates); ++query)
        results->setQmatch(query, section, candidates);
}

void zv_peptidesumcdb::getPlugholeValues(const zv_vorlexresultsbase* results,
                                         QMATCH_PLUGHOLE_INDEX_SECTIONS section) const {
    if (!hasFix(BUGFIX_11411) || !isStoredSection(section))
        return;
    const std::string stored = valueOf(textOf(key::kPlugholes, int{section}));
    TokenReader reader(stored);
    Exact plughole{};
    for (int query = 1; reader.read(plughole); ++query)
        results->setPlughole(query, section, plughole.value);
}

} // namespace kestrix_internal
