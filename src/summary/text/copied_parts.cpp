#include "summary/text/copied_parts.hpp"

#include "summary/records/peptide_data.hpp"
#include "summary/text/text_peptide_summary.hpp"

#include <functional>

namespace kestrix_internal {

std::size_t CopiedParts::KeyHash::operator()(const Key& key) const noexcept {
    // Queries are many and ranks few: the query takes the high bits.
    constexpr int kQueryShift = 32;
    constexpr int kRankShift = 16;
    constexpr int kTypeShift = 8;
    const std::uint64_t packed =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.query)) << kQueryShift) ^
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.sourceRank)) << kRankShift) ^
        (static_cast<std::uint64_t>(key.type) << kTypeShift) ^ static_cast<std::uint32_t>(key.rank);
    return std::hash<std::uint64_t>()(packed);
}

std::unique_ptr<zv_peptide_impl_reloadable> CopiedParts::copyOf(const Key& key) const {
    const auto found = parts_.find(key);
    return found != parts_.end() ? found->second->clone() : nullptr;
}

void CopiedParts::keep(const Key& key, std::unique_ptr<zv_peptide_impl_reloadable> part) {
    if (!part)
        return;
    const auto [place, added] = parts_.try_emplace(key);
    place->second = std::move(part);
    if (!added)
        return;
    if (order_.size() < kMaxParts) {
        order_.push_back(key);
        return;
    }
    parts_.erase(order_[oldest_]);
    order_[oldest_] = key;
    oldest_ = (oldest_ + 1) % kMaxParts;
}

std::unique_ptr<zv_peptide_impl_reloadable>
zv_peptidesummary_dat::loadCopysPart(PSM_TYPE type, int query, int srcRank, int rank) const {
    const CopiedParts::Key key{type, query, srcRank, rank};
    if (auto copied = copiedParts_.copyOf(key))
        return copied;
    std::unique_ptr<zv_peptide_impl_reloadable> part =
        loadReloadablePart(type, query, srcRank, rank);
    if (!part)
        return nullptr;
    std::unique_ptr<zv_peptide_impl_reloadable> copy = part->clone();
    copiedParts_.keep(key, std::move(part));
    return copy;
}

} // namespace kestrix_internal
