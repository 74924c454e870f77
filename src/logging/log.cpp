/*
 * Resolves message numbers to a severity, a text and a source, and hands logged messages on to
 * _setError. Building the first object registers the library's own tables, so they are in place
 * before a look-up can be made through an object. Whether a message is wanted depends on the
 * object's level or, independently, on the process's monitor.
 */
#include "kestrix/logging/log.hpp"

#include "kestrix/logging/error_list.hpp"
#include "logging/catalogue.hpp"
#include "logging/log_catalogue.hpp"
#include "logging/message_format.hpp"
#include "logging/verbosity.hpp"

#include <limits>

namespace zentavo {

using namespace kestrix_internal;

namespace {

// Both ends are inclusive and the ranges do not overlap, so the order of the rows does not matter.
// 0x20005 falls in the second row, 0x60000 in none.
constexpr struct {
    int first;
    int last;
    zv_loggingmonitor::Source_e source;
} kSourceRanges[] = {
    {std::numeric_limits<int>::min(), 0x1ffff, zv_loggingmonitor::SRC_KESTRIX},
    {0x20000, 0x3ffff, zv_loggingmonitor::SRC_ZVTALQUIN},
    {0x40000, 0x4ffff, zv_loggingmonitor::SRC_SIEVARDAPI},
    {0x50000, 0x5ffff, zv_loggingmonitor::SRC_SIEVARDAPP},
    {0x4c020000, 0x4c03ffff, zv_loggingmonitor::SRC_VDRO},
};

} // namespace

zv_log::zv_log() {
    // A static local is initialised once, even if several threads build their first object
    // together; the others wait until both tables are in.
    [[maybe_unused]] static const bool registered = [] {
        registerCatalogue(log_catalogue::kMessages, zv_loggingmonitor::SRC_KESTRIX, LOG_MESSAGES);
        registerCatalogue(errorCatalogue(), zv_loggingmonitor::SRC_KESTRIX, ERROR_MESSAGES);
        return true;
    }();
}

zv_log::~zv_log() = default;

void zv_log::addToCatalog(const msg_catalog_t* catalog, std::size_t numEntries,
                          zv_loggingmonitor::Source_e source, errorOrLogMessages_e kind) {
    registerCatalogue({catalog, numEntries}, source, kind);
}

std::string zv_log::_lookUpMsg(int messageNumber, msg_sev& severity) const {
    if (const msg_catalog_t* entry = findMessage(messageNumber)) {
        severity = entry->severity;
        return entry->text;
    }
    // The same fallback as in getMessageSeverity, so that filter and message agree on an unknown
    // number.
    severity = sev_warn;
    return "Vorlex Zarove error: " + std::to_string(messageNumber) + " (no description available)";
}

zv_log::msg_sev zv_log::getMessageSeverity(int messageNumber) const {
    const msg_catalog_t* entry = findMessage(messageNumber);
    return entry != nullptr ? entry->severity : sev_warn;
}

zv_loggingmonitor::Source_e zv_log::getMessageSource(int messageNumber) const {
    for (const auto& range : kSourceRanges) {
        if (messageNumber >= range.first && messageNumber <= range.last)
            return range.source;
    }
    return zv_loggingmonitor::SRC_ALL;
}

bool zv_log::willMessageBeLogged(int messageNumber) const {
    const msg_sev severity = getMessageSeverity(messageNumber);
    return severity <= getLoggingLevel() || isMonitored(severity, getMessageSource(messageNumber));
}

bool zv_log::isMonitored(msg_sev severity, zv_loggingmonitor::Source_e source) {
    // Converting there and back turns an unknown severity into a warning. Verbosity is asked first
    // because the monitor's answers take locks.
    const auto level = zv_errs::convertToLogLevel(severity);
    if (!Verbosity::admits(zv_errs::convertFromLogLevel(level)))
        return false;
    auto& monitor = zv_loggingmonitor::getDefaultMonitor();
    return monitor.getNumLogEventsHandlers() > 0 && (monitor.getLogMask(source) & level) != 0;
}

void zv_log::logMessage(int messageNumber, const char* sourceFile, int sourceLine) {
    msg_sev severity{};
    const std::string text = _lookUpMsg(messageNumber, severity);
    _setError(messageNumber, text.c_str(), severity, {}, kNoUser, sourceLine, sourceFile);
}

void zv_log::logFormatted(int messageNumber, const char* sourceFile, int sourceLine,
                          MessageArguments arguments) {
    // The level is not tested here, as that is left to _setError.
    msg_sev severity{};
    const std::string text = formatLogMessage(_lookUpMsg(messageNumber, severity), arguments);
    _setError(messageNumber, text.c_str(), severity, {}, kNoUser, sourceLine, sourceFile);
}

} // namespace zentavo
