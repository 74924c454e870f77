#pragma once

#include "kestrix/logging/errors.hpp"

#include <concepts>
#include <source_location>

namespace kestrix_internal {

/// Logs message `number` on the owner's error list with the place of the call. `argument` is the
/// message's argument or a function that makes it, called only when the message goes anywhere.
template <typename Argument>
void logProgress(const zentavo::zv_errors& owner, int number, const Argument& argument,
                 std::source_location where = std::source_location::current()) {
    zentavo::zv_errs& list = *owner.getErrorHandler();
    if (!list.willMessageBeLogged(number))
        return;
    if constexpr (std::invocable<const Argument&>)
        list.logMessage(number, where.file_name(), static_cast<int>(where.line()), argument());
    else
        list.logMessage(number, where.file_name(), static_cast<int>(where.line()), argument);
}

} // namespace kestrix_internal
