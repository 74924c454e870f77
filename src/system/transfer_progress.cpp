#include "system/transfer_progress.hpp"

#include <cmath>

namespace kestrix_internal {
namespace {

/// A proportion for work of unknown size: one half after ten updates, and then ever more slowly.
double creepingProportion(std::uint64_t updateCount) {
    constexpr double kUpdatesToHalf = 10;
    constexpr double kRoughPi = 3.14159;
    return 2 * std::atan(static_cast<double>(updateCount) / kUpdatesToHalf) / kRoughPi;
}

} // namespace

void zv_http_helper_progress_impl::copyFrom(const zv_http_helper_progress_impl* other) {
    if (other)
        *this = *other;
}

void zv_http_helper_progress_impl::setStarted() {
    abort_ = false;
    complete_ = false;
    currentBytes_ = 0;
    totalBytes_ = 0;
    updateCount_ = 0;
    proportion_ = 0;
    started_ = true;
}

void zv_http_helper_progress_impl::setProgress(std::uint64_t done, std::uint64_t total) {
    report(done, total, nullptr);
}

// Each proportion is stored once, so that a watching thread never sees a provisional one.
void zv_http_helper_progress_impl::report(std::uint64_t done, std::uint64_t total,
                                          const double* proportionOfChild) {
    currentBytes_ = done;
    totalBytes_ = total;
    updateCount_ = done == 0 ? 1 : updateCount_ + 1;
    const double own = total != 0 ? static_cast<double>(done) / static_cast<double>(total)
                                  : creepingProportion(updateCount_);
    proportion_ = proportionOfChild ? *proportionOfChild : own;
    if (parent_) {
        const double share = baseProportion_ + span_ * own;
        parent_->report(byteOffset_ + done, 0, &share);
    }
}

} // namespace kestrix_internal
