// The per-summary row of the SQL summary cache: the source-rank codes of both sides and the
// queries whose first-pass match is significant, each kept in a blob.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "platform/little_endian.hpp"
#include "sql/shared_connection.hpp"
#include "summary/engine/match_table.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

namespace kestrix_internal {

namespace {

using Bytes = std::span<const std::byte>;

/// Every blob begins with the number of its items, in 64 bits.
constexpr std::size_t kCountBytes = sizeof(std::uint64_t);
constexpr int kBitsPerByte = 8;

std::uint64_t storedCount(Bytes blob) {
    return loadLittleEndian<std::uint64_t>(blob.data());
}

/// (run length, value) pairs of 16-bit words, expanded; never more than `limit` codes, whatever
/// the blob claims.
std::vector<unsigned short> expandSourceRanks(Bytes blob, std::size_t limit) {
    std::vector<unsigned short> codes;
    if (blob.size() < kCountBytes)
        return codes;
    const std::size_t wordsInBlob = (blob.size() - kCountBytes) / sizeof(std::uint16_t);
    const auto words =
        static_cast<std::size_t>(std::min<std::uint64_t>(storedCount(blob), wordsInBlob));
    const std::byte* word = blob.data() + kCountBytes;
    for (std::size_t pair = 0; pair + 1 < words && codes.size() < limit; pair += 2) {
        const auto runLength = loadLittleEndian<std::uint16_t>(word + pair * 2);
        const auto value = loadLittleEndian<std::uint16_t>(word + pair * 2 + 2);
        codes.insert(codes.end(), std::min<std::size_t>(runLength, limit - codes.size()), value);
    }
    return codes;
}

/// Flags eight to a byte, the first in the lowest bit; never more than the blob holds.
std::vector<bool> unpackFlags(Bytes blob) {
    std::vector<bool> flags;
    if (blob.size() < kCountBytes)
        return flags;
    const Bytes bytes = blob.subspan(kCountBytes);
    flags.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(storedCount(blob), bytes.size() * std::uint64_t{kBitsPerByte})));
    for (std::size_t i = 0; i < flags.size(); ++i)
        flags[i] = (std::to_integer<unsigned>(bytes[i / kBitsPerByte]) >> (i % kBitsPerByte)) & 1;
    return flags;
}

} // namespace

const MiscData& zv_peptidesumsql::loadMisc() const {
    SqlReadCaches& caches = readCaches();
    if (caches.misc)
        return *caches.misc;
    static const MiscData kNone;
    auto rows = connection_->run(
        "SELECT cached_data__misc.params_id, cached_data__misc.src_ranks_active_sec, "
        "cached_data__misc.src_ranks_inactive_sec, "
        "cached_data__misc.query_has_significant_1st_pass_target, "
        "cached_data__misc.query_has_significant_1st_pass_decoy FROM cached_data__misc "
        "WHERE (cached_data__misc.params_id=?)",
        {paramsId_});
    // Without a row, the next question asks again.
    if (!rows)
        return kNone;
    // The engine keeps a code for each rank its queries may have, and no more.
    const std::size_t mostCodes =
        storedSize(resultsFile_.getNumQueries(0), 2 * zentavo::zv_peptidesummary::PEPS_PER_QUERY);
    MiscData misc;
    misc.srcRanksActive = expandSourceRanks(rows.blob(1), mostCodes);
    misc.srcRanksInactive = expandSourceRanks(rows.blob(2), mostCodes);
    misc.significant1stPassTarget = unpackFlags(rows.blob(3));
    misc.significant1stPassDecoy = unpackFlags(rows.blob(4));
    return caches.misc.emplace(std::move(misc));
}

void zv_peptidesumsql::getQueryHasSignificant1stPass(std::vector<bool>& target,
                                                     std::vector<bool>& decoy) const {
    const std::lock_guard lock(mutex_);
    const MiscData& misc = loadMisc();
    target = misc.significant1stPassTarget;
    decoy = misc.significant1stPassDecoy;
}

void zv_peptidesumsql::getSrcRankAndSection(std::vector<unsigned short>& active,
                                            std::vector<unsigned short>& inactive) const {
    const std::lock_guard lock(mutex_);
    const MiscData& misc = loadMisc();
    active = misc.srcRanksActive;
    inactive = misc.srcRanksInactive;
}

} // namespace kestrix_internal
