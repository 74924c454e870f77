#pragma once

#include "kestrix/http/helper.hpp"
#include "system/transfer_progress.hpp"

namespace kestrix_internal {

/// Makes the short requests that lead up to a transfer a part of it. The progress starts here, and
/// while this object lives, aborting it stops whichever request the helper is sending.
class AbortScope {
public:
    AbortScope(zentavo::zv_http_helper& helper, zentavo::zv_http_helper_progress& progress)
        : helper_(helper) {
        progress.tracker_->setStarted();
        helper_.scopeTracker_ = progress.tracker_.get();
    }
    ~AbortScope() { helper_.scopeTracker_ = nullptr; }

    AbortScope(const AbortScope&) = delete;
    AbortScope& operator=(const AbortScope&) = delete;

private:
    zentavo::zv_http_helper& helper_;
};

} // namespace kestrix_internal
