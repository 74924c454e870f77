/*
 * Supplies what a log line needs from the environment, the clock and the file system, keeping no
 * state between calls.
 */
#include "logging/log_output.hpp"

#include "platform/file.hpp"
#include "platform/time_text.hpp"

#include <cstdlib>

namespace kestrix_internal {

std::string remoteAddress() {
    // A variable that is set but empty gives an empty address, not "localhost".
    const char* address = std::getenv("REMOTE_ADDR");
    return address != nullptr ? address : "localhost";
}

std::string currentAscTime() {
    CTimeUtils clock;
    return clock.asctime(clock.localtime(clock.now()));
}

void appendToLogFile(const std::string& path, std::string_view lines) {
    if (File file = File::openForAppending(path))
        file.writeAll(lines);
}

} // namespace kestrix_internal
