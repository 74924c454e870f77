#include "results/text/offset_index.hpp"

#include "kestrix/system/file_utilities.hpp"
#include "platform/little_endian.hpp"
#include "platform/numbers.hpp"
#include "results/text/format.hpp"
#include "storage/cdb_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace kestrix_internal {
namespace {

using zentavo::zv_errs;
using zentavo::zv_fileutilities;

constexpr const char* kFormatVersion = "0.9.6";

struct Abbreviation {
    std::string_view text;
    std::string_view code;
};

/// Stands for "q<query>_p<rank>".
constexpr std::string_view kMatchCode = "=3";

/// Beginnings of keys, which a query number follows.
constexpr Abbreviation kStems[] = {
    {"qmass", "=4"},  {"qexp", "=5"},      {"qintensity", "=6"},
    {"qmatch", "=7"}, {"qplughole", "=8"}, {"query", "=9"},
};

/// Whole keys, or all that is left of one after its numbers.
constexpr Abbreviation kTails[] = {
    {"mass_min", "=a"}, {"mass_max", "=b"},    {"int_min", "=c"}, {"int_max", "=d"},
    {"num_vals", "=e"}, {"num_used1", "=f"},   {"ions1", "=g"},   {"title", "=h"},
    {"charge", "=i"},   {"_primary_nl", "=j"}, {"_terms", "=k"},
};

/// Every code is "=" and one character.
constexpr std::size_t kCodeSize = 2;
static_assert(kMatchCode.size() == kCodeSize);
static_assert(std::ranges::all_of(kStems, [](const Abbreviation& stem) {
    return stem.code.size() == kCodeSize;
}));
static_assert(std::ranges::all_of(kTails, [](const Abbreviation& tail) {
    return tail.code.size() == kCodeSize;
}));

/// Sections are coded as one digit or letter.
constexpr int kDigitSections = 10;
constexpr int kCodableSections = 35;

/// The longest beginning that a key's coded form adds: "q" and four bytes of query number.
constexpr std::size_t kLongestCodedSection = 5;

/// Writes a coded key into room that has been made for it. No coded part is longer than the text
/// that it stands for: a number takes no more bytes than it has digits, and every code is shorter
/// than its text. So a key's coded form needs at most its own length and that of its section.
class CodedKey {
public:
    explicit CodedKey(char* at) : at_(at) {}
    char* end() const { return at_; }

    void put(char c) { *at_++ = c; }
    /// A code of kCodeSize bytes, in one fixed-size copy rather than a call.
    void putCode(std::string_view code) {
        std::memcpy(at_, code.data(), kCodeSize);
        at_ += kCodeSize;
    }
    void put(std::string_view text) {
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    void putLowered(std::string_view text) {
        at_ = std::ranges::transform(text, at_, [](char c) { return asciiLower(c); }).out;
    }

    /// Most significant byte first, without leading zero bytes.
    void putNumber(std::uint32_t number) {
        for (int shift = (std::bit_width(number) + 7) / 8 * 8 - 8; shift >= 0; shift -= 8)
            put(static_cast<char>(number >> shift));
    }

private:
    char* at_;
};

/// Takes the digits off the front of `text`, as readInteger() reads them: all of them, saturating
/// at the largest value. Nothing, and `text` as it was, if it starts with none. Inlined: a call
/// would cost as much as reading the few digits that most numbers have.
[[gnu::always_inline]] inline std::optional<std::uint32_t> takeNumber(std::string_view& text) {
    // Up to this many digits give a number that 64 bits hold exactly.
    constexpr std::ptrdiff_t kExactDigits = 19;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin;
    std::uint64_t number = 0;
    for (; at != end && isAsciiDigit(*at); ++at)
        number = number * 10 + static_cast<unsigned>(*at - '0');
    if (at == begin)
        return std::nullopt;
    if (at - begin > kExactDigits) {
        // Past the largest value the number grows no more, and never overflows.
        constexpr std::uint64_t kBeyond = std::uint64_t{UINT32_MAX} + 1;
        number = 0;
        for (const char* digit = begin; digit != at; ++digit)
            number = std::min(number * 10 + static_cast<unsigned>(*digit - '0'), kBeyond);
    }
    text.remove_prefix(static_cast<std::size_t>(at - begin));
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(number, UINT32_MAX));
}

/// Keys are coded in lower case, but for accessions, which keep their letters as they stand.
enum class Letters { AsTheyStand, Folded };

/// Whether `text`, in lower case unless its letters stand, is `lower`, which is in lower case.
template <Letters letters>
bool isText(std::string_view text, std::string_view lower) {
    if constexpr (letters == Letters::AsTheyStand) {
        return text == lower;
    } else {
        if (text.size() != lower.size())
            return false;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (asciiLower(text[at]) != lower[at])
                return false;
        }
        return true;
    }
}

template <Letters letters>
char letter(char c) {
    return letters == Letters::Folded ? asciiLower(c) : c;
}

constexpr std::size_t kLongestTail = std::ranges::max(kTails, {}, [](const Abbreviation& tail) {
                                         return tail.text.size();
                                     }).text.size();

/// The tails of each length: a key is compared only with those of its own.
struct TailsOfOneLength {
    static constexpr std::size_t kMost = 3;
    std::array<std::uint8_t, kMost> tails{};
    std::size_t count = 0;
};
constexpr auto kTailsByLength = [] {
    std::array<TailsOfOneLength, kLongestTail + 1> byLength{};
    for (std::size_t tail = 0; tail < std::size(kTails); ++tail) {
        TailsOfOneLength& same = byLength[kTails[tail].text.size()];
        if (same.count == TailsOfOneLength::kMost)
            throw "more tails of one length than there is room for";
        same.tails[same.count++] = static_cast<std::uint8_t>(tail);
    }
    return byLength;
}();

template <Letters letters>
const Abbreviation* findTail(std::string_view key) {
    if (key.size() > kLongestTail)
        return nullptr;
    const TailsOfOneLength& same = kTailsByLength[key.size()];
    for (std::size_t at = 0; at < same.count; ++at) {
        const Abbreviation& tail = kTails[same.tails[at]];
        if (letter<letters>(key.front()) == tail.text.front() && isText<letters>(key, tail.text))
            return &tail;
    }
    return nullptr;
}

/// "q12_p3", and what follows, after the "q" that `key` starts with.
template <Letters letters>
bool abbreviateMatch(std::string_view& key, CodedKey& coded) {
    std::string_view rest = key.substr(1);
    const auto query = takeNumber(rest);
    if (!query || rest.size() < 2 || rest[0] != '_' || letter<letters>(rest[1]) != 'p')
        return false;
    rest.remove_prefix(2);
    const auto rank = takeNumber(rest);
    if (!rank)
        return false;
    coded.putCode(kMatchCode);
    coded.putNumber(*query);
    coded.put('.');
    coded.putNumber(*rank);
    key = rest;
    return true;
}

template <Letters letters>
void abbreviateStem(std::string_view& key, CodedKey& coded) {
    for (const Abbreviation& stem : kStems) {
        if (key.size() > stem.text.size() &&
            isText<letters>(key.substr(0, stem.text.size()), stem.text)) {
            key.remove_prefix(stem.text.size());
            coded.putCode(stem.code);
            coded.putNumber(takeNumber(key).value_or(0));
            return;
        }
    }
}

template <Letters letters>
void appendKey(CodedKey& coded, std::string_view key) {
    if (!key.empty() && letter<letters>(key.front()) == 'q' &&
        !abbreviateMatch<letters>(key, coded))
        abbreviateStem<letters>(key, coded);
    if (key.empty())
        return;
    if (const Abbreviation* tail = findTail<letters>(key))
        coded.putCode(tail->code);
    else if (letters == Letters::Folded)
        coded.putLowered(key);
    else
        coded.put(key);
}

bool hasAccessions(Section section) {
    return isSection(section) && bodyOf(section) == Body::Accessions;
}

/// Whether the error only says that the index has yet to be built.
bool isRoutine(int error) {
    return error == zv_errs::ERR_MISSING_CDB_FILE || error == zv_errs::ERR_CDB_OLD_VER_RETRY ||
           error == zv_errs::ERR_CDB_OLD_VER_NO_RETRY ||
           error == zv_errs::ERR_CDB_INCOMPLETE_RETRY ||
           error == zv_errs::ERR_CDB_INCOMPLETE_NO_RETRY;
}

} // namespace

std::string zv_cdb::runsKey(Section section) {
    return numbered("==RUNS", section);
}

zv_cdb::zv_cdb(unsigned int flags, const std::string& cacheDirectoryPattern,
               const std::string& resultsFileName, const TextFile* resultsFile)
    : zv_tinycdb("", kFormatVersion,
                 flags & TextFile::RESFILE_CACHE_IGNORE_DATE_CHANGE ? "" : resultsFileName.c_str()),
      flags_(flags), resultsFile_(resultsFile) {
    std::string baseName;
    cacheDirectory_ = zv_fileutilities::getCacheDirectory(resultsFileName, cacheDirectoryPattern,
                                                          baseName, getErrorHandler());
    if (!cacheDirectory_.empty())
        setIndexFileName(concat(cacheDirectory_, '/', baseName, ".cdb").c_str());
    else if (const int reason = errno; resultsFile_ != nullptr)
        resultsFile_->setError(zv_errs::ERR_FAIL_MK_CACHE_DIR, cacheDirectoryPattern, reason);
}

bool zv_cdb::mayOpen() const {
    return (flags_ & TextFile::RESFILE_USE_CACHE) && (!resultsFile_ || resultsFile_->isValid());
}

void zv_cdb::createDirectoryAndOpenIndexFile() {
    if (!mayOpen())
        return;
    std::string failedPath;
    const int reason = zv_fileutilities::createDirectory(cacheDirectory_, failedPath);
    if (reason == 0)
        openForReading();
    else if (resultsFile_ != nullptr)
        resultsFile_->setError(zv_errs::ERR_FAIL_MK_CACHE_DIR, failedPath, reason);
}

void zv_cdb::openIndexFileForVerification() {
    if (mayOpen())
        openForReading();
}

void zv_cdb::openForReading() {
    if (!openIndexFile(/*mayRecreate=*/true) && !isRoutine(getLastError()))
        passOnErrors();
}

void zv_cdb::forgetAddedKeys() {
    addedAccessions_ = {};
}

void zv_cdb::passOnErrors() {
    if (resultsFile_ != nullptr && getLastError() != zv_errs::ERR_NO_ERROR)
        resultsFile_->appendErrors(*getErrorHandler());
}

bool zv_cdb::addOffset(Section section, int query, std::string_view key, std::int64_t offset) {
    // One buffer for every key: an index holds millions of them.
    const std::string_view indexKey = codeIndexKey(codedKey_, section, query, key);
    // Only accessions are looked for, so their own set costs less than asking the records.
    const bool repeated = hasAccessions(section) &&
                          !(flags_ & TextFile::RESFILE_CACHE_IGNORE_ACC_DUPES) &&
                          !addedAccessions_.emplace(indexKey).second;
    if (repeated && !saveValueForKey(CDBIDX_DUPE_ACCESSION, key))
        return false;
    return saveFileOffsetForKey(indexKey, offset);
}

std::int64_t zv_cdb::getOffset(Section section, int query, std::string_view key) const {
    const std::int64_t offset = decodeOffset(getValueFromKey(makeIndexKey(section, query, key)));
    noteIfCutShort(key);
    return offset;
}

std::vector<std::int64_t> zv_cdb::getAllOffsets(Section section, int query,
                                                std::string_view key) const {
    std::vector<std::int64_t> offsets;
    for (const std::string& bytes : getAllValuesFromKey(makeIndexKey(section, query, key)))
        offsets.push_back(decodeOffset(bytes));
    noteIfCutShort(key);
    return offsets;
}

void zv_cdb::noteIfCutShort(std::string_view key) const {
    const CdbReader* reader = readerOf(*this);
    if (reader != nullptr && reader->isCutShort())
        reportCorruption(std::string(key));
}

std::int64_t zv_cdb::decodeOffset(std::string bytes) const {
    if (bytes.size() > sizeof(std::int64_t))
        reportCorruption("Length of offset > 8 bytes");
    bytes.resize(sizeof(std::int64_t));
    return loadLittleEndian<std::int64_t>(bytes.data());
}

std::string zv_cdb::makeIndexKey(Section section, int query, std::string_view key) const {
    std::string room;
    return std::string(codeIndexKey(room, section, query, key));
}

std::string_view zv_cdb::codeIndexKey(std::string& room, Section section, int query,
                                      std::string_view key) const {
    if (const std::size_t most = kLongestCodedSection + key.size(); room.size() < most)
        room.resize(std::max(most, 2 * room.size()));
    CodedKey out(room.data());
    if (section == TextFile::SEC_QUERY1) {
        out.put('q');
        out.putNumber(static_cast<std::uint32_t>(query));
    } else if (section < 0 || section >= kCodableSections) {
        reportCorruption(
            concat(numbered("Section number:", section), " too large. Key requested: ", key));
    } else {
        out.put(static_cast<char>(section < kDigitSections ? '0' + section
                                                           : 'A' + section - kDigitSections));
    }
    if (hasAccessions(section))
        appendKey<Letters::AsTheyStand>(out, key);
    else
        appendKey<Letters::Folded>(out, key);
    return {room.data(), static_cast<std::size_t>(out.end() - room.data())};
}

void zv_cdb::reportCorruption(const std::string& detail) const {
    zv_errs* errors = resultsFile_ ? resultsFile_->getErrorHandler() : getErrorHandler();
    errors->setError(zv_errs::ERR_INVALID_CDB_FILE, getIndexFileName(), detail);
}

} // namespace kestrix_internal
