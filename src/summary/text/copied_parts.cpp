#include "summary/text/copied_parts.hpp"

#include "summary/records/peptide_data.hpp"
#include "summary/text/text_peptide_summary.hpp"

#include <functional>
#include <utility>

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
    if (const auto kept = parts_.find(key); kept != parts_.end()) {
        kept->second = std::move(part);
        return;
    }
    if (order_.size() < kMaxParts) {
        parts_.emplace(key, std::move(part));
        order_.push_back(key);
        return;
    }
    // The oldest entry's node serves the new part, which spares an allocation and a free.
    auto node = parts_.extract(std::exchange(order_[oldest_], key));
    node.key() = key;
    node.mapped() = std::move(part);
    parts_.insert(std::move(node));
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
