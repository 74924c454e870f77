#pragma once

#include "kestrix/logging/errors.hpp"
#include "logging/log_catalogue.hpp"
#include "logging/verbosity.hpp"

/// Logs message `number`, a constant, on an error list, with the place of the call:
///
///     KESTRIX_LOG(getErrorHandler(), zv_log::LOGMSG_RESFILE_APPEND, name, queries, cached);
///
/// `list` is a zv_errs or a zv_errors, by pointer or reference. While nobody listens this costs one
/// atomic load, and neither `list` nor the arguments are evaluated.
#define KESTRIX_LOG(list, number, ...)                                                             \
    do {                                                                                           \
        if (::kestrix_internal::mayBeLogged<(number)>()) [[unlikely]]                              \
            ::kestrix_internal::errorListOf(list).logMessage((number), __FILE__,                   \
                                                             __LINE__ __VA_OPT__(, ) __VA_ARGS__); \
    } while (false)

namespace kestrix_internal {

/// The severity of a log message. Error numbers count as most serious, which rules none out.
consteval zentavo::zv_log::msg_sev severityOfLogMessage(int number) {
    for (const auto& message : log_catalogue::kMessages) {
        if (message.number == number)
            return message.severity;
    }
    return zentavo::zv_log::sev_fatal;
}

/// False if nobody in the process can want the message; guards work that only a message needs.
template <int number>
bool mayBeLogged() {
    return Verbosity::admits(severityOfLogMessage(number));
}

inline zentavo::zv_errs& errorListOf(zentavo::zv_errs& list) {
    return list;
}

inline zentavo::zv_errs& errorListOf(zentavo::zv_errs* list) {
    return *list;
}

inline zentavo::zv_errs& errorListOf(const zentavo::zv_errors& owner) {
    return *owner.getErrorHandler();
}

inline zentavo::zv_errs& errorListOf(const zentavo::zv_errors* owner) {
    return *owner->getErrorHandler();
}

} // namespace kestrix_internal
