#include "summary/cache/stored_uniqueness.hpp"

#include "platform/text.hpp"
#include "storage/cdb_reader.hpp"
#include "summary/cache/cache_text.hpp"

#include <algorithm>
#include <charconv>
#include <string>

namespace kestrix_internal {
namespace {

constexpr std::uint8_t kNotUnique = 1;
constexpr std::uint8_t kUnique = 2;

constexpr std::size_t kPassBlock = std::size_t{4} << 20;

/// The query and rank of a match record's key, "q12_p3"; nothing for any other key.
std::optional<std::pair<int, int>> placeOfKey(std::string_view key) {
    const auto number = [&key](std::string_view prefix) -> std::optional<int> {
        if (!consumePrefix(key, prefix))
            return std::nullopt;
        int value = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
        if (error != std::errc() || end == key.data() || value < 1)
            return std::nullopt;
        key.remove_prefix(static_cast<std::size_t>(end - key.data()));
        return value;
    };
    const std::optional<int> query = number("q");
    const std::optional<int> rank = query ? number("_p") : std::nullopt;
    if (!rank || !key.empty())
        return std::nullopt;
    return std::pair{*query, *rank};
}

/// Whether a flag for each query at each rank that the records name takes no more memory than
/// the records take of the file. A sound cache stores far more than a byte for each, and a damaged
/// record of a high rank could have the flags take far more room than the file.
bool fitsTheRecords(const CdbReader& reader, int numQueries,
                    const std::vector<StoredMatchFacts::Read>& read) {
    int numRanks = 0;
    for (const StoredMatchFacts::Read& match : read)
        numRanks = std::max(numRanks, match.rank);
    return static_cast<std::uint64_t>(std::max(numRanks, 0)) *
               static_cast<std::uint64_t>(std::max(numQueries, 0)) <=
           reader.endOfRecords() - reader.firstRecord();
}

} // namespace

bool isUniqueInRecord(std::string_view record) {
    TokenReader facts(takeField(record, ';'));
    int prettyRank = 0;
    int firstHit = 0;
    int unique = 0;
    int numHits = 0;
    facts.read(prettyRank, firstHit, unique, numHits);
    return unique == 1;
}

std::optional<bool> StoredUniqueness::find(const CdbReader& reader, int numQueries, int query,
                                           int rank) {
    const std::optional<std::uint8_t> flag = flags_.find(
        numQueries, query, rank, [&reader, numQueries](std::vector<StoredMatchFacts::Read>& read) {
            return readAll(reader, read) && fitsTheRecords(reader, numQueries, read);
        });
    if (!flag)
        return std::nullopt;
    return *flag == kUnique;
}

bool StoredUniqueness::readAll(const CdbReader& reader, std::vector<StoredMatchFacts::Read>& read) {
    std::string block;
    for (std::uint64_t position = reader.firstRecord(); position < reader.endOfRecords();) {
        std::uint64_t consumed = 0;
        const bool readBlock = reader.readRecords(
            position, kPassBlock, block, [&](std::string_view key, std::string_view value) {
                consumed = static_cast<std::uint64_t>(value.data() + value.size() - block.data());
                if (const auto place = placeOfKey(key))
                    read.push_back({place->first, place->second,
                                    isUniqueInRecord(value) ? kUnique : kNotUnique});
            });
        // A record larger than a block is no match record, but it cannot be passed over here.
        if (!readBlock || consumed == 0)
            return false;
        position += consumed;
    }
    return true;
}

} // namespace kestrix_internal
