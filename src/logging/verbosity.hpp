#pragma once

#include "kestrix/logging/log.hpp"

#include <atomic>

namespace kestrix_internal {

/// The least serious severity that any error list or monitor of the process has ever asked for.
/// Nobody can want a message beyond it, so one load rules out nearly all debugging messages.
class Verbosity {
public:
    static bool admits(zentavo::zv_log::msg_sev severity) {
        return severity <= limit_.load(std::memory_order_relaxed);
    }

    static void raiseTo(zentavo::zv_log::msg_sev severity) {
        auto limit = limit_.load(std::memory_order_relaxed);
        while (limit < severity && !limit_.compare_exchange_weak(limit, severity)) {
        }
    }

private:
    static constinit inline std::atomic<zentavo::zv_log::msg_sev> limit_ =
        zentavo::zv_log::sev_warn;
};

} // namespace kestrix_internal
