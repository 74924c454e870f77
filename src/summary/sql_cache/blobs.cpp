/*
 * Packs rank codes and flags into blobs and unpacks them. Both forms start with a count of eight
 * bytes, low byte first; run-length pairs of 16-bit words follow for codes, single bits for flags.
 * The decoders trust the count only as far as the bytes reach, and return false if it claims more.
 * An empty blob is valid and holds nothing.
 */
#include "summary/sql_cache/peptide_summary_sql.hpp"

#include <algorithm>
#include <limits>

namespace kestrix_internal {
namespace {

constexpr std::size_t kCountBytes = 8;
constexpr unsigned kLongestRun = std::numeric_limits<unsigned short>::max();

void appendLittleEndian(std::vector<std::byte>& bytes, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xff));
}

// Takes at most eight bytes, as a longer span would shift past the width of the value.
std::uint64_t readLittleEndian(std::span<const std::byte> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        value |= std::uint64_t{std::to_integer<unsigned>(bytes[i])} << (8 * i);
    return value;
}

} // namespace

// Codes 5 5 5 9 become the words 3 5 1 9, so the count is 4 and the blob 16 bytes. A run must fit
// in one word: 70000 equal codes make runs of 65535 and 4465.
std::vector<std::byte> zv_peptidesumsql::sourceRankBlob(std::span<const unsigned short> codes) {
    std::vector<unsigned short> words;
    for (std::size_t i = 0; i < codes.size();) {
        std::size_t run = 1;
        while (i + run < codes.size() && codes[i + run] == codes[i] && run < kLongestRun)
            ++run;
        words.push_back(static_cast<unsigned short>(run));
        words.push_back(codes[i]);
        i += run;
    }
    std::vector<std::byte> blob;
    blob.reserve(kCountBytes + 2 * words.size());
    appendLittleEndian(blob, words.size(), kCountBytes);
    for (const unsigned short word : words)
        appendLittleEndian(blob, word, 2);
    return blob;
}

std::vector<std::byte> zv_peptidesumsql::flagBlob(const std::vector<bool>& flags) {
    std::vector<std::byte> blob;
    blob.reserve(kCountBytes + (flags.size() + 7) / 8);
    appendLittleEndian(blob, flags.size(), kCountBytes);
    // The added bytes are zero, so only set flags need writing. Ten flags take two bytes, and flag
    // 9 is bit 1 of the second.
    blob.resize(kCountBytes + (flags.size() + 7) / 8);
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i])
            blob[kCountBytes + i / 8] |= static_cast<std::byte>(1u << (i % 8));
    return blob;
}

// Appends to `codes`, and `most` limits what this call adds, not the total.
bool zv_peptidesumsql::decodeSourceRanks(std::span<const std::byte> blob,
                                         std::vector<unsigned short>& codes, std::size_t most) {
    if (blob.size() < kCountBytes)
        return blob.empty();
    const std::uint64_t stored = readLittleEndian(blob.first(kCountBytes));
    // The count is the file's word: never more words than the bytes hold.
    const std::uint64_t held = (blob.size() - kCountBytes) / 2;
    // Clearing the lowest bit drops a word without its partner: a count of 5 reads 4 words and
    // returns false.
    const std::uint64_t words = std::min(stored, held) & ~std::uint64_t{1};
    // Each pair may stand for 65535 codes: a damaged blob must not make millions of them.
    const std::size_t limit = codes.size() + std::min(most, codes.max_size() - codes.size());
    for (std::uint64_t w = 0; w < words && codes.size() < limit; w += 2) {
        const auto at = kCountBytes + 2 * w;
        const auto run = static_cast<std::size_t>(readLittleEndian(blob.subspan(at, 2)));
        const auto value = static_cast<unsigned short>(readLittleEndian(blob.subspan(at + 2, 2)));
        // The last run is cut to fit: with `most` 4, two runs of 3 add 3 codes and then 1.
        codes.insert(codes.end(), std::min(run, limit - codes.size()), value);
    }
    return words == stored;
}

// Unlike the ranks, the flags replace what the vector held. A count of 20 over two bytes gives 16
// flags and false.
bool zv_peptidesumsql::decodeFlags(std::span<const std::byte> blob, std::vector<bool>& flags) {
    flags.clear();
    if (blob.size() < kCountBytes)
        return blob.empty();
    const std::uint64_t stored = readLittleEndian(blob.first(kCountBytes));
    const std::uint64_t held = 8 * std::uint64_t{blob.size() - kCountBytes};
    const std::uint64_t count = std::min(stored, held);
    flags.resize(count);
    for (std::uint64_t i = 0; i < count; ++i)
        flags[i] = (std::to_integer<unsigned>(blob[kCountBytes + i / 8]) >> (i % 8) & 1u) != 0;
    return count == stored;
}

} // namespace kestrix_internal
