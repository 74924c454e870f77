#pragma once

#include "kestrix/logging/message_argument.hpp"

#include <cstdarg>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentavo {
class zv_errs;
}

namespace kestrix_internal {

/// Fills the placeholders of a log message; each argument is written according to its own type.
/// Returns `text` unchanged if it has more or fewer placeholders than there are arguments.
std::string formatLogMessage(const std::string& text, std::span<const MessageArgument> arguments);

/// Fills the placeholders of an error text as printf would: a number is converted to what its
/// placeholder asks for, and surplus arguments are ignored. A placeholder without an argument
/// stays.
std::string formatErrorMessage(std::string_view text, std::span<const MessageArgument> arguments);

/// Records error `number` in `errors`, its text filled from `arguments` and followed by ". " and
/// `reason`, as zv_errs::setErrorPlusErrno follows it with the system's text for the failure.
void setErrorFollowedBy(zentavo::zv_errs& errors, int number,
                        std::span<const MessageArgument> arguments, std::string_view reason);

/// Takes one argument for each placeholder of `text` from a C argument list.
std::vector<MessageArgument> takeArguments(std::string_view text, std::va_list list);

} // namespace kestrix_internal
