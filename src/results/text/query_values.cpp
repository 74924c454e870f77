// What a text results file says of each query, and of its queries taken together.

#include "kestrix/results/input_query.hpp"
#include "platform/numbers.hpp"
#include "results/text/format.hpp"
#include "results/text/text_file_state.hpp"
#include "results/text/text_results_access.hpp"

#include <algorithm>
#include <limits>

namespace zentavo {

using namespace kestrix_internal;

namespace {

template <typename Value>
Value recall(Value& slot) {
    return std::atomic_ref(slot).load(std::memory_order_relaxed);
}

template <typename Value>
Value remember(Value& slot, Value value) {
    std::atomic_ref(slot).store(value, std::memory_order_relaxed);
    return value;
}

/// The value of "qexp12" and the like. It lasts until the thread's next call.
std::string_view precursorValue(const TextFile& file, Section section, std::string_view stem,
                                int query) {
    thread_local std::string buffer;
    return TextResultsAccess::sectionValue(file, section, numbered(stem, query), buffer);
}

Section summarySection(bool decoy) {
    return decoy ? TextFile::SEC_DECOYSUMMARY : TextFile::SEC_SUMMARY;
}

int chargeIn(const TextFile& file, std::string_view observed, int query) {
    if (!observed.empty())
        return extractObservedCharge(observed);
    file.setError(zv_errs::ERR_MISSINGENTRY, "getObservedCharge", numbered("qexp", query));
    return kUnreadableCharge;
}

constexpr std::string_view kObservedStem = "qexp";

/// The query of a key "qexp12" of a summary section, as a lookup of the key for that query would
/// find it; 0 for any other key.
int queryOfObservedKey(std::string_view key, int numQueries) {
    if (!startsWithIgnoringCase(key, kObservedStem))
        return 0;
    const std::string_view digits = key.substr(kObservedStem.size());
    const auto query = parseInteger(digits);
    // "qexp012" is not the key of query 12, nor is "qexp+12".
    if (!query || *query < 1 || *query > numQueries || !isAsciiDigit(digits.front()) ||
        digits.front() == '0')
        return 0;
    return *query;
}

/// The lines of a block of whole lines that begin with "qexp", in any case, without their line
/// ends. They are found by their "x": the other keys of a summary section have none, so most
/// lines are passed over without a look.
class ObservedLines {
public:
    explicit ObservedLines(std::string_view block)
        : at_(block.data()), end_(block.data() + block.size()), begin_(block.data()),
          lower_(find('x', at_)), upper_(find('X', at_)), anyReturn_(find('\r', at_) != end_) {}

    /// Empty after the last.
    std::string_view next() {
        for (const char* x = findX(); x != end_; x = findX()) {
            at_ = x + 1;
            if (x - begin_ < 2 || !isStemAround(x) || !startsLine(x - 2))
                continue;
            const char* const lineEnd = find('\n', x);
            at_ = lineEnd;
            const char* const stop = anyReturn_ ? find('\r', x, lineEnd) : lineEnd;
            return {x - 2, static_cast<std::size_t>(stop - (x - 2))};
        }
        at_ = end_;
        return {};
    }

private:
    /// Where the first `letter` from `from` on stands before `to`; `to` if nowhere.
    static const char* find(char letter, const char* from, const char* to) {
        return findByte(from, to, letter);
    }
    const char* find(char letter, const char* from) const { return find(letter, from, end_); }

    /// The next "x" or "X" from `at_` on. `lower_` and `upper_` are where each stood when last
    /// looked for, so that a long stretch that holds only the other case is searched once, not
    /// once for each letter of that case in it.
    const char* findX() {
        if (lower_ < at_)
            lower_ = find('x', at_);
        if (upper_ < at_)
            upper_ = find('X', at_);
        return std::min(lower_, upper_);
    }

    /// Whether the stem stands around the "x" at `x`, which has two bytes before it.
    bool isStemAround(const char* x) const {
        return end_ - x >= 2 && asciiLower(x[-2]) == kObservedStem[0] &&
               asciiLower(x[-1]) == kObservedStem[1] && asciiLower(x[1]) == kObservedStem[3];
    }

    /// Whether a line starts at `at`, as one that follows a line feed and carriage returns does.
    bool startsLine(const char* at) const {
        while (at != begin_ && at[-1] == '\r')
            --at;
        return at == begin_ || at[-1] == '\n';
    }

    const char* at_;
    const char* end_;
    const char* begin_;
    /// Where the next "x" and the next "X" stand, as far as they have been looked for; `end_`
    /// where there is none.
    const char* lower_;
    const char* upper_;
    /// Most blocks end their lines with LF alone, and their lines need no search for a CR.
    bool anyReturn_;
};

struct ObservedPrecursor {
    int query;
    double mz;
    int charge;
};

/// Reads a line "qexp12=816.850720,2+", whose key begins with the stem in any case, of the plain
/// form that results files write, without
/// splitting it as any line is split: a key of "qexp" and up to nine digits with its "=" right
/// after it, and a value whose number is followed at once by a comma and a positive charge that
/// ends the line. Nothing for a line of any other form, which the general reading takes; for one
/// of this form both give the same.
std::optional<ObservedPrecursor> readPlainObservedLine(std::string_view line, int numQueries) {
    constexpr std::ptrdiff_t kMaxDigits = 9;
    const char* const end = line.data() + line.size();
    const char* at = line.data() + kObservedStem.size();
    if (at >= end || *at < '1' || *at > '9')
        return std::nullopt;
    const char* const digits = at;
    int query = 0;
    for (; at != end && at - digits < kMaxDigits && isAsciiDigit(*at); ++at)
        query = query * 10 + (*at - '0');
    if (at == end || *at != '=' || query > numQueries)
        return std::nullopt;
    const std::string_view value(at + 1, end);
    const LeadingNumber<double> mz = readDouble(value);
    if (!mz || mz.length >= value.size() || value[mz.length] != ',')
        return std::nullopt;
    // The charge: digits, then the sign that ends the line.
    const char* const chargeBegin = value.data() + mz.length + 1;
    int charge = 0;
    for (at = chargeBegin; at != end && at - chargeBegin < kMaxDigits && isAsciiDigit(*at); ++at)
        charge = charge * 10 + (*at - '0');
    if (at == chargeBegin || at + 1 != end || *at != '+')
        return std::nullopt;
    return ObservedPrecursor{query, mz.value, charge};
}

/// Records the observed m/z and charge of each query that the summary section gives them for,
/// from its first line with the key, as looking each up would give them.
void readObservedPrecursors(const PartStore& store, Precursors& precursors, int numQueries) {
    std::vector<bool> seen(static_cast<std::size_t>(numQueries) + 1);
    const auto readLine = [&](std::string_view line) {
        if (const auto plain = readPlainObservedLine(line, numQueries)) {
            if (seen[static_cast<std::size_t>(plain->query)])
                return;
            seen[static_cast<std::size_t>(plain->query)] = true;
            const auto at = static_cast<std::size_t>(plain->query - 1);
            remember(precursors.mzs[at], plain->mz);
            remember(precursors.charges[at], plain->charge);
            return;
        }
        const KeyLine split = splitKeyLine(line, Body::Precursors);
        const int query = queryOfObservedKey(split.key, numQueries);
        if (query == 0 || seen[static_cast<std::size_t>(query)])
            return;
        seen[static_cast<std::size_t>(query)] = true;
        // A missing value is left to the lookup, which reports it.
        if (split.value.empty())
            return;
        const auto at = static_cast<std::size_t>(query - 1);
        remember(precursors.mzs[at], toDouble(split.value));
        remember(precursors.charges[at], extractObservedCharge(split.value));
    };
    store.forEachSectionBlock(TextFile::SEC_SUMMARY, [&](std::string_view block) {
        ObservedLines lines(block);
        for (std::string_view line = lines.next(); !line.empty(); line = lines.next())
            readLine(line);
    });
}

/// Reads the observed m/z and charge of every query in one pass over the summary section, once.
/// Through the index each query's value would cost a read of its own, and a summary asks for
/// those of thousands of queries. The pass keeps only the values, and the summary section is a
/// small part of the file. False where the pass cannot stand for the lookups, as when files are
/// appended.
bool readPrecursorsOnce(TextFileState& state, int numQueries) {
    if (!state.appended.empty() || !state.store)
        return false;
    std::call_once(state.precursorPass,
                   [&] { readObservedPrecursors(*state.store, state.precursors, numQueries); });
    return true;
}

bool holdsQueryOfKind(const PartStore& store, QueryKind kind) {
    if (const auto known = store.anyQuery(kind))
        return *known;
    KeyLines lines;
    for (int query = 1; query <= store.numQueries(); ++query) {
        lines.clear();
        store.addLines(queryPart(query), /*withPeaks=*/false, lines);
        if (isOfKind(lines, kind))
            return true;
    }
    return false;
}

bool holdsMatch(const PartStore& store, Section section) {
    if (!store.has({section}))
        return false;
    std::string buffer;
    for (int query = 1; query <= store.numQueries(); ++query) {
        const std::string_view best = store.value({section}, numbered("q", query) + "_p1", buffer);
        if (!best.empty() && best != "-1")
            return true;
    }
    return false;
}

} // namespace

template <typename Test>
bool zv_vorlexresfile_dat::anyFile(Test test) const {
    return state_->store != nullptr &&
           (test(*state_) ||
            std::ranges::any_of(state_->appended, [&](auto& file) { return test(*file->state_); }));
}

bool zv_vorlexresfile_dat::anyQueryOfKind(QueryKind kind) const {
    return anyFile([&](TextFileState& file) {
        return file.anyQueryOfKind[static_cast<int>(kind)].get(
            [&] { return holdsQueryOfKind(*file.store, kind); });
    });
}

bool zv_vorlexresfile_dat::anyPMF() const {
    return anyQueryOfKind(QueryKind::Fingerprint);
}

bool zv_vorlexresfile_dat::anyMSMS() const {
    return anyQueryOfKind(QueryKind::Msms);
}

bool zv_vorlexresfile_dat::anySQ() const {
    return anyQueryOfKind(QueryKind::Sequence);
}

bool zv_vorlexresfile_dat::anyTag() const {
    return anyQueryOfKind(QueryKind::Tag);
}

bool zv_vorlexresfile_dat::anyPeptideSummaryMatches(section part) const {
    return isSection(part) && bodyOf(part) == Body::Matches && anyFile([&](TextFileState& file) {
               return file.anyMatchInSection[part].get(
                   [&] { return holdsMatch(*file.store, part); });
           });
}

bool zv_vorlexresfile_dat::anyFastaMatches(bool decoy) const {
    return anyPeptideSummaryMatches(decoy ? SEC_DECOYPEPTIDES : SEC_PEPTIDES);
}

bool zv_vorlexresfile_dat::anyErrorTolerantMatches(bool decoy) const {
    return anyPeptideSummaryMatches(decoy ? SEC_ERRTOLDECOYPEPTIDES : SEC_ERRTOLPEPTIDES);
}

bool zv_vorlexresfile_dat::anySpectralLibraryMatches(bool decoy) const {
    return !decoy && anyPeptideSummaryMatches(SEC_LIBRARYPEPTIDES);
}

bool zv_vorlexresfile_dat::anyCrosslinkedMatches(bool decoy) const {
    return !decoy && anyPeptideSummaryMatches(SEC_CROSSLINK_PEPTIDES);
}

bool zv_vorlexresfile_dat::checkQuery(int query, const char* function) const {
    if (query >= 1 && query <= numQueries_)
        return true;
    setError(zv_errs::ERR_QUERYOUTOFRANGE, function, query, numQueries_);
    return false;
}

double zv_vorlexresfile_dat::getObservedMrValue(int query, bool decoy) const {
    if (!checkQuery(query, "getObservedMrValue"))
        return 0;
    double& slot = state_->precursors.masses[query - 1];
    if (const double known = recall(slot); known != 0 && !decoy)
        return known;
    const double mass = toDouble(precursorValue(*this, summarySection(decoy), "qmass", query));
    return decoy ? mass : remember(slot, mass);
}

double zv_vorlexresfile_dat::getObservedMass(int query) const {
    if (!checkQuery(query, "getObservedMass"))
        return 0;
    const auto at = static_cast<std::size_t>(query - 1);
    Precursors& precursors = state_->precursors;
    if (const double known = recall(precursors.mzs[at]); known != 0)
        return known;
    if (readPrecursorsOnce(*state_, numQueries_)) {
        if (const double known = recall(precursors.mzs[at]); known != 0)
            return known;
    }
    const std::string_view observed = precursorValue(*this, SEC_SUMMARY, "qexp", query);
    const double mz = remember(precursors.mzs[at], toDouble(observed));
    remember(precursors.charges[at], chargeIn(*this, observed, query));
    return mz;
}

int zv_vorlexresfile_dat::getObservedCharge(int query, bool decoy) const {
    if (!checkQuery(query, "getObservedCharge"))
        return kUnreadableCharge;
    int& slot = state_->precursors.charges[query - 1];
    if (const int known = recall(slot); known != kUnreadableCharge && !decoy)
        return known;
    if (!decoy && readPrecursorsOnce(*state_, numQueries_)) {
        if (const int known = recall(slot); known != kUnreadableCharge)
            return known;
    }
    const int charge =
        chargeIn(*this, precursorValue(*this, summarySection(decoy), "qexp", query), query);
    return decoy ? charge : remember(slot, charge);
}

double zv_vorlexresfile_dat::getObservedIntensity(int query) const {
    if (!checkQuery(query, "getObservedIntensity"))
        return 0;
    return toDouble(precursorValue(*this, SEC_SUMMARY, "qintensity", query));
}

std::int64_t zv_vorlexresfile_dat::getQmatch(int query, zv_psm_types::PSM_TYPE psmType) const {
    const int candidates =
        toInt(precursorValue(*this, getSummarySection(psmType), "qmatch", query));
    // The search engine's 32-bit counter has overflowed.
    return candidates < 0 ? std::numeric_limits<int>::max() : candidates;
}

double zv_vorlexresfile_dat::getQplughole(int query, zv_psm_types::PSM_TYPE psmType) const {
    return toDouble(precursorValue(*this, getSummarySection(psmType), "qplughole", query));
}

int zv_vorlexresfile_dat::getNumHits(section part) const {
    if (getNumberOfResfiles() > 1)
        return -1;
    if (part == SEC_SUMMARY)
        return state_->facts.numHits;
    const bool listsHits =
        part == SEC_DECOYSUMMARY || part == SEC_ERRTOLSUMMARY || part == SEC_ERRTOLDECOYSUMMARY;
    return listsHits ? getSectionValueInt(part, "num_hits") : -1;
}

int zv_vorlexresfile_dat::getNumHitsInProteinSummary(zv_psm_types::PSM_TYPE psmType) const {
    return getNumHits(getSummarySection(psmType));
}

bool zv_vorlexresfile_dat::hasRT() const {
    KeyLines lines;
    TextResultsAccess::readQuerySection(*this, 1, /*withPeaks=*/false, lines);
    return std::ranges::any_of(
        lines, [](const KeyLine& line) { return startsWithIgnoringCase(line.key, "rtinseconds"); });
}

zv_inputquery zv_vorlexresfile_dat::getInputQuery(int query) const {
    return zv_inputquery(*this, query);
}

} // namespace zentavo

namespace kestrix_internal {

void TextResultsAccess::restoreObservedCharge(const File& file, int query, int charge) {
    auto& charges = file.state_->precursors.charges;
    if (query >= 1 && query <= std::ssize(charges))
        zentavo::remember(charges[query - 1], charge);
}

bool TextResultsAccess::knowsObservedCharge(const File& file, int query) {
    auto& charges = file.state_->precursors.charges;
    return query >= 1 && query <= std::ssize(charges) &&
           zentavo::recall(charges[query - 1]) != kUnreadableCharge;
}

} // namespace kestrix_internal
