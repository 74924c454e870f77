#pragma once

// What the error log file and the loggers share.

#include <string>
#include <string_view>

namespace kestrix_internal {

/// The address of the client of a CGI program, or "localhost".
std::string remoteAddress();

/// The local time now, as in "Sun Dec 20 06:08:44 2026".
std::string currentAscTime();

/// Appends `lines` in one write, so that several processes can share a log. A log has nowhere to
/// report its own failure, so the lines are then lost.
void appendToLogFile(const std::string& path, std::string_view lines);

} // namespace kestrix_internal
