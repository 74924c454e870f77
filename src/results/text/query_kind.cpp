/*
 * Tells the kinds of a query from its peak count and from whether it has sequence or tag keys.
 * Msms, Sequence and Tag are tested independently, while Fingerprint requires that none of their
 * marks is there. Both functions use the same key lists, so a new key belongs in those.
 */
#include "results/text/query_kind.hpp"

#include "platform/numbers.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <span>

namespace kestrix_internal {
namespace {

constexpr std::string_view kPeakCountKey = "num_vals";
constexpr std::string_view kSequenceKeys[] = {"Seq1", "Comp1"};
constexpr std::string_view kTagKeys[] = {"Tag1", "Etag1"};

bool hasAny(const KeyLines& query, std::span<const std::string_view> keys) {
    return std::ranges::any_of(keys,
                               [&](std::string_view key) { return !query.find(key).empty(); });
}

} // namespace

bool isOfKind(const KeyLines& query, QueryKind kind) {
    switch (kind) {
    // With "num_vals=5" and a "Seq1" value, a query is both Msms and Sequence, but not
    // Fingerprint.
    case QueryKind::Msms:
        return toInt(query.find(kPeakCountKey)) > 0;
    case QueryKind::Sequence:
        return hasAny(query, kSequenceKeys);
    case QueryKind::Tag:
        return hasAny(query, kTagKeys);
    case QueryKind::Fingerprint:
        break;
    }
    return toInt(query.find(kPeakCountKey)) == 0 && !hasAny(query, kSequenceKeys) &&
           !hasAny(query, kTagKeys);
}

bool decidesKind(std::string_view key) {
    const auto isKey = [&](std::string_view known) { return equalsIgnoringCase(known, key); };
    return isKey(kPeakCountKey) || std::ranges::any_of(kSequenceKeys, isKey) ||
           std::ranges::any_of(kTagKeys, isKey);
}

} // namespace kestrix_internal
