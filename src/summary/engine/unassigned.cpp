/*
 * Keeps the list of queries whose best match belongs to no protein, and answers the engine's
 * questions about it. The list is either built at once from the engine's matches or read from a
 * cache when an entry is first needed; until then its size is the count the cache announced.
 * Entries are kept in the current sort order, and callers name them by their number in it, so a
 * change of order changes what a number means. The engine's methods check the list and the number,
 * then fetch the entry and look up its match.
 */
#include "summary/engine/unassigned.hpp"

#include "kestrix/results/input_query.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "summary/engine/results_engine.hpp"

#include <algorithm>

namespace kestrix_internal {

namespace {

constexpr int kQueriesBetweenReports = 1000;
// An eight-byte double takes two hexadecimal digits a byte.
constexpr std::size_t kHexDoubleLength = 16;
bool isAssigned(const zv_peptide& match) {
    return match.getFirstProtAppearedIn() != 0;
}

/// The count that a cache announces, of which a damaged cache may make anything. The list holds
/// at most one entry a query.
int announcedCount(int storedCount, const zv_vorlexresfilebase& resfile) {
    // If 5000 entries are announced for a search of 300 queries, the count becomes 300.
    return std::min(storedCount, std::max(resfile.getNumQueries(), 0));
}

} // namespace

zv_unassigned::zv_unassigned(const zv_vorlexresfilebase& resfile,
                             const zv_vorlexresultsbase& engine, zv_vorlexresults::sortBy order)
    : resfile_(resfile), engine_(engine), order_(order), isLoaded_(true) {
    const int numQueries = resfile.getNumQueries();
    // Without protein grouping no query is examined and the list stays empty.
    const bool hasProteins = !engine.hasFlag2(ZVPEPSUM_NO_PROTEIN_GROUPING);
    for (int query = 1; hasProteins && query <= numQueries; ++query) {
        if (query % kQueriesBetweenReports == 0) {
            // The product is formed in 64 bits, because 100 * query would overflow an int beyond
            // about 21 million queries.
            resfile.outputKeepAlive(zv_vorlexresfilebase::KA_UNASSIGNEDLIST_UL,
                                    static_cast<int>(100LL * query / numQueries), "", 0, query);
        }
        addIfUnassigned(query);
    }
    sort();
    resfile.outputKeepAlive(zv_vorlexresfilebase::KA_UNASSIGNEDLIST_UL, 100, "", 0, numQueries);
}

// Cached entries carry their intensities, so hasIntensities_ starts out true and nothing is looked
// up for them. isLoaded_ stays false until the text has been read.
zv_unassigned::zv_unassigned(const zv_vorlexresfilebase& resfile,
                             const zv_vorlexresultsbase& engine, int storedCount,
                             std::string cachedText, bool negateStoredScores,
                             zv_vorlexresults::sortBy order)
    : resfile_(resfile), engine_(engine), order_(order), hasIntensities_(true),
      storedCount_(announcedCount(storedCount, resfile)), cachedText_(std::move(cachedText)),
      negateStoredScores_(negateStoredScores) {}

zv_unassigned::zv_unassigned(const zv_vorlexresfilebase& resfile,
                             const zv_vorlexresultsbase& engine, int storedCount,
                             std::function<std::vector<Entry>()> readStored,
                             zv_vorlexresults::sortBy order)
    : resfile_(resfile), engine_(engine), order_(order), hasIntensities_(true),
      storedCount_(announcedCount(storedCount, resfile)), readStored_(std::move(readStored)) {}

double zv_unassigned::scoreOf(const zv_peptide& match) const {
    // Both kinds of score are arranged so that the smaller is the better: an ions score of 40
    // becomes -40.
    return engine_.hasFlag2(ZVPEPSUM_SL_INTEGRATED) ? match.getInternalSortingScore()
                                                    : -match.getIonsScore();
}

void zv_unassigned::addIfUnassigned(int query) {
    zv_peptide* match = nullptr;
    if (!engine_.isValidQandP(query, 1) || !engine_.getPeptide(query, 1, match) ||
        isAssigned(*match))
        return;
    const double bestScore = scoreOf(*match);
    // A match that ties with the best one and has a protein explains the query just as well.
    for (int rank = 2; rank <= engine_.getMaxRankValue(); ++rank) {
        if (!engine_.getPeptide(query, rank, match))
            continue;
        // Ranks run from best to worst, so the first worse score ends the ties. With -40, -40 and
        // -35, rank 2 is examined and rank 3 stops the search.
        if (scoreOf(*match) > bestScore)
            break;
        if (isAssigned(*match))
            return;
    }
    entries_.push_back({query, 1, bestScore});
}

void zv_unassigned::ensureLoaded() {
    // The lock makes a second caller wait until the entries are complete, and then find them
    // loaded.
    const std::lock_guard lock(loadLock_);
    if (isLoaded_)
        return;
    if (readStored_)
        loadFromStored();
    else if (!cachedText_.empty())
        loadFromText();
}

void zv_unassigned::loadFromStored() {
    entries_ = readStored_();
    if (order_ == zv_vorlexresults::INTENSITY) {
        // For this order the stored intensities are not used: clearing the flag makes
        // ensureIntensities look each one up again from the results file.
        hasIntensities_ = false;
        ensureIntensities();
    }
    isLoaded_ = true;
    sort();
}

void zv_unassigned::loadFromText() {
    for (std::string_view text = cachedText_;;) {
        const auto query = parseInteger(takeWord(text));
        const auto rank = parseInteger(takeWord(text));
        const std::string_view score = takeWord(text);
        const std::string_view intensity = takeWord(text);
        // The end of the text and a malformed entry both stop the reading here; the entries read
        // so far are kept.
        if (!query || !rank || score.size() != kHexDoubleLength ||
            intensity.size() != kHexDoubleLength)
            break;
        const double sign = negateStoredScores_ ? -1 : 1;
        entries_.push_back({*query, *rank, sign * hexToDouble(score), hexToDouble(intensity)});
    }
    // The loop's view points into this text, so it can be emptied only after the last entry has
    // been read.
    cachedText_ = std::string();
    isLoaded_ = true;
    sort();
}

void zv_unassigned::ensureIntensities() {
    // Setting and testing the flag in one step means the lookups are made once, however often this
    // is called.
    if (std::exchange(hasIntensities_, true))
        return;
    for (Entry& entry : entries_) {
        entry.intensity = resfile_.getObservedIntensity(entry.query);
        // An observed intensity of 0 counts as not given, and the total of the query's ions takes
        // its place.
        if (entry.intensity == 0)
            entry.intensity = resfile_.getInputQuery(entry.query).getTotalIonsIntensity();
    }
}

void zv_unassigned::sort() {
    if (order_ == zv_vorlexresults::INTENSITY)
        ensureIntensities();
    // Keys sort upwards, so intensities are negated to bring the largest first: 900 comes before
    // 500 as -900 before -500. Equal keys fall back on the query, and for other orders the key is
    // 0, which leaves the query alone to decide.
    std::ranges::stable_sort(entries_, {}, [&](const Entry& entry) {
        const double key = order_ == zv_vorlexresults::SCORE       ? entry.score
                           : order_ == zv_vorlexresults::INTENSITY ? -entry.intensity
                                                                   : 0;
        return std::pair(key, entry.query);
    });
}

void zv_unassigned::setSortOrder(zv_vorlexresults::sortBy order) {
    // exchange returns the old order, so the list is sorted again only if the order has changed.
    if (std::exchange(order_, order) != order)
        sort();
}

int zv_unassigned::size() const {
    const std::lock_guard lock(loadLock_);
    // Asking for the size does not load the list. The announced count may therefore differ from
    // the number of entries found later.
    return isLoaded_ ? static_cast<int>(entries_.size()) : storedCount_;
}

bool zv_unassigned::getItem(int number, int& query, int& rank, double& score, double& intensity) {
    ensureLoaded();
    const bool exists = number >= 1 && number <= std::ssize(entries_);
    const Entry entry = exists ? entries_[number - 1] : Entry{};
    query = entry.query;
    rank = entry.rank;
    score = entry.score;
    intensity = entry.intensity;
    return exists;
}

std::vector<zv_unassigned::Entry> zv_unassigned::entriesByQuery() {
    ensureLoaded();
    ensureIntensities();
    // A copy is sorted, because reordering entries_ itself would change which entry each number
    // stands for.
    std::vector<Entry> byQuery = entries_;
    std::ranges::stable_sort(byQuery, {}, &Entry::query);
    return byQuery;
}

void zv_unassigned::saveToCache(std::string& text) {
    const std::vector<Entry> byQuery = entriesByQuery();
    for (const Entry& entry : byQuery) {
        // The four words are in the order in which loadFromText takes them, and the closing space
        // separates an entry from the next.
        text += concat(std::to_string(entry.query), ' ', std::to_string(entry.rank), ' ',
                       doubleToHex(entry.score), ' ', doubleToHex(entry.intensity), ' ');
    }
}

// The engine's operations on its list

namespace {

struct UnassignedItem {
    int query = 0;
    int rank = 0;
    double score = 0;
    double intensity = 0;
};

/// Whether the list has been made; false records why not.
bool checkList(const zv_vorlexresultsbase& engine) {
    if (engine.unassigned() == nullptr)
        engine.setResfileError(zv_errs::ERR_UNASSIGNED_PROG);
    return engine.unassigned() != nullptr;
}

bool checkNumber(const zv_vorlexresultsbase& engine, const char* function, int number) {
    if (!engine.checkCreated(function, CT_UNASSIGNEDLIST) || !checkList(engine))
        return false;
    const int size = engine.unassigned()->size();
    if (number >= 1 && number <= size)
        return true;
    engine.setResfileError(zv_errs::ERR_UNASSIGNED_RANGE, number, size);
    return false;
}

std::optional<UnassignedItem> findItem(const zv_vorlexresultsbase& engine, const char* function,
                                       int number) {
    if (!checkNumber(engine, function, number))
        return std::nullopt;
    zv_unassigned& list = *engine.unassigned();
    // The size is read before getItem, which may load the list and so change it; the error below
    // then reports the size that the number was checked against.
    const int size = list.size();
    UnassignedItem item;
    if (list.getItem(number, item.query, item.rank, item.score, item.intensity))
        return item;
    // A number can pass the range check and still have no entry: if the cache announced 10 and 8
    // could be read, number 9 ends here.
    engine.setResfileError(zv_errs::ERR_UNASSIGNED_UNK, number, size);
    return std::nullopt;
}

} // namespace

bool zv_vorlexresultsbase::createUnassignedList(zv_vorlexresults::sortBy order) {
    const std::lock_guard lock(unassignedLock_);
    // An existing list is kept and merely put in the new order, which spares going through all the
    // matches again.
    if (unassigned_)
        unassigned_->setSortOrder(order);
    else
        unassigned_ = std::make_shared<zv_unassigned>(resfile_, *this, order);
    return true;
}

std::vector<int> zv_vorlexresultsbase::unassignedQueries() {
    if (!unassigned_)
        createUnassignedList(zv_vorlexresults::QUERY);
    std::vector<int> queries;
    int query = 0;
    int rank = 0;
    double score = 0;
    double intensity = 0;
    // The loop runs until getItem finds no entry, and not up to size(), which may still be the
    // announced count on entry.
    for (int number = 1; unassigned_->getItem(number, query, rank, score, intensity); ++number)
        queries.push_back(query);
    // A list that already existed may be in another order.
    std::ranges::sort(queries);
    return queries;
}

int zv_vorlexresultsbase::getNumberOfUnassigned() const {
    if (!checkCreated("kestrix_internal::zv_vorlexresultsbase::getNumberOfUnassigned",
                      CT_UNASSIGNEDLIST) ||
        tooOld() || !checkList(*this))
        return 0;
    return unassigned_->size();
}

zv_peptide zv_vorlexresultsbase::getUnassigned(int number) const {
    const auto item =
        findItem(*this, "kestrix_internal::zv_vorlexresultsbase::getUnassigned", number);
    if (!item)
        return {};
    zv_peptide match = getPeptide(item->query, item->rank);
    // The intensity is set on the copy that is returned, so the engine's own match is left as it
    // was.
    match.setIonsIntensity(item->intensity);
    return match;
}

bool zv_vorlexresultsbase::getUnassignedIsBold(int number) const {
    const auto item =
        findItem(*this, "kestrix_internal::zv_vorlexresultsbase::getUnassignedIsBold", number);
    // Reports have never looked at the last rank.
    for (int rank = 1; item && rank < getMaxRankValue(); ++rank) {
        zv_peptide* match = nullptr;
        // Any rank with a protein counts here, not just those that tie with the best. A query
        // whose rank 3 scores worse but has a protein is on the list, yet not bold.
        if (getPeptide(item->query, rank, match) && isAssigned(*match))
            return false;
    }
    return true;
}

bool zv_vorlexresultsbase::getUnassignedShowCheckbox(int number) const {
    return checkNumber(*this, "kestrix_internal::zv_vorlexresultsbase::getUnassignedShowCheckbox",
                       number);
}

} // namespace kestrix_internal
