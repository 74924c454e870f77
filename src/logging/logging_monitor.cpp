/*
 * Distributes log messages to the registered loggers, filtered by a mask of levels per source. A
 * monitor is a thin handle on a shared implementation, so copies see the same loggers and masks.
 * Each call first takes its own shared pointer under one mutex, then works under the
 * implementation's own mutex, so exchanging the default monitor cannot destroy an implementation
 * in use. Loggers are called on the thread that logs, while the implementation's mutex is held.
 */
#include "kestrix/logging/logging_monitor.hpp"

#include "kestrix/logging/error_list.hpp"
#include "kestrix/logging/loggers.hpp"
#include "logging/verbosity.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace kestrix_internal {

using zentavo::zv_logger;
using zentavo::zv_loggingmonitor;

/// The loggers and masks that copies of a monitor share.
class zv_loggingmonitor_impl {
public:
    // Returns the new id, or -1 if the logger is registered already. Only the pointer is kept, so
    // the logger must live until it is removed. Ids grow and are not reused after a removal.
    int addLogEventsHandler(zv_logger* logger) {
        const std::lock_guard lock(mutex_);
        if (std::ranges::any_of(loggers_, [&](auto& entry) { return entry.second == logger; }))
            return -1;
        loggers_.emplace(++lastId_, logger);
        ++numLoggers_;
        return lastId_;
    }

    bool removeLogEventsHandler(int id) {
        const std::lock_guard lock(mutex_);
        if (loggers_.erase(id) == 0)
            return false;
        --numLoggers_;
        return true;
    }

    zv_logger* getLogEventsHandler(int id) const {
        const std::lock_guard lock(mutex_);
        const auto found = loggers_.find(id);
        return found == loggers_.end() ? nullptr : found->second;
    }

    // Atomic, so that the frequent question whether anyone listens does not wait for a logger at
    // work under the mutex.
    int getNumLogEventsHandlers() const { return numLoggers_; }

    void logMessage(zv_loggingmonitor::Level_e level, zv_loggingmonitor::Source_e source,
                    int number, const std::string& message, const char* sourceFile, int sourceLine,
                    int threadId) const {
        const std::lock_guard lock(mutex_);
        if ((getLogMask(source) & level) == 0)
            return;
        // A logger may add or remove loggers, so no iterator is kept across its call.
        for (auto next = loggers_.begin(); next != loggers_.end();) {
            // Copied, because the logger may remove its own entry during the call. The walk then
            // goes on at the next higher id: if logger 1 removes logger 2, upper_bound(1) finds
            // logger 3. A logger added meanwhile has a higher id and so still gets this message.
            const auto [id, logger] = *next;
            logger->onLogMessage(level, source, number, message, sourceFile, sourceLine, threadId);
            next = loggers_.upper_bound(id);
        }
    }

    // A source without a mask of its own uses the common one.
    int getLogMask(unsigned int source) const {
        const std::lock_guard lock(mutex_);
        const auto found = sourceMasks_.find(source);
        return found == sourceMasks_.end() ? commonMask_ : found->second;
    }

    void setLogMask(int mask, unsigned int source) {
        const std::lock_guard lock(mutex_);
        // Setting the mask for all sources discards the individual ones. A mask set for one source
        // afterwards applies to that source again.
        if (source == zv_loggingmonitor::SRC_ALL) {
            sourceMasks_.clear();
            commonMask_ = mask;
        } else {
            sourceMasks_[source] = mask;
        }
    }

private:
    // Recursive because logMessage holds it while it calls getLogMask and the loggers, which may
    // call back into the monitor. Holding it also makes a removal from another thread wait until
    // the current message is delivered.
    mutable std::recursive_mutex mutex_;
    int commonMask_ = zv_loggingmonitor::LVL_ERROR | zv_loggingmonitor::LVL_WARNING;
    std::map<unsigned int, int> sourceMasks_;
    std::map<int, zv_logger*> loggers_;
    std::atomic<int> numLoggers_ = 0;
    int lastId_ = 0;
};

} // namespace kestrix_internal

namespace zentavo {

using kestrix_internal::zv_loggingmonitor_impl;

namespace {

/// Guards every monitor's pointer to its implementation, which setDefaultMonitor may exchange
/// while other threads log.
constinit std::mutex pointerMutex;

} // namespace

zv_loggingmonitor::zv_loggingmonitor()
    : implementation_(std::make_shared<zv_loggingmonitor_impl>()) {}

zv_loggingmonitor::zv_loggingmonitor(const zv_loggingmonitor& other)
    : implementation_(other.implementation()) {}

zv_loggingmonitor& zv_loggingmonitor::operator=(const zv_loggingmonitor& other) {
    // Reads the other pointer directly: implementation() would lock this non-recursive mutex a
    // second time.
    const std::lock_guard lock(pointerMutex);
    implementation_ = other.implementation_;
    return *this;
}

zv_loggingmonitor::~zv_loggingmonitor() = default;

// Returns a copy of the pointer, which keeps the implementation alive for the caller's whole call
// even if it is replaced meanwhile.
std::shared_ptr<zv_loggingmonitor_impl> zv_loggingmonitor::implementation() const {
    const std::lock_guard lock(pointerMutex);
    return implementation_;
}

int zv_loggingmonitor::addLogEventsHandler(zv_logger& logger) {
    return implementation()->addLogEventsHandler(&logger);
}

bool zv_loggingmonitor::removeLogEventsHandler(int handlerId) {
    return implementation()->removeLogEventsHandler(handlerId);
}

zv_logger* zv_loggingmonitor::getLogEventsHandler(int handlerId) {
    return implementation()->getLogEventsHandler(handlerId);
}

int zv_loggingmonitor::getNumLogEventsHandlers() const {
    return implementation()->getNumLogEventsHandlers();
}

void zv_loggingmonitor::logMessage(Level_e level, Source_e source, int messageNumber,
                                   const std::string& message, const char* sourceFile,
                                   int sourceLine, int threadId) const {
    implementation()->logMessage(level, source, messageNumber, message, sourceFile, sourceLine,
                                 threadId);
}

int zv_loggingmonitor::getLogMask(unsigned int source) {
    return implementation()->getLogMask(source);
}

void zv_loggingmonitor::setLogMask(int mask, unsigned int source) {
    // Opens the process-wide gate for the levels in the mask. Otherwise isMonitored would turn
    // their messages away before looking at the mask.
    for (const Level_e level : {LVL_INFO, LVL_DEBUG1, LVL_DEBUG2, LVL_DEBUG3}) {
        if ((mask & level) != 0)
            kestrix_internal::Verbosity::raiseTo(zv_errs::convertFromLogLevel(level));
    }
    implementation()->setLogMask(mask, source);
}

zv_loggingmonitor& zv_loggingmonitor::getDefaultMonitor() {
    // Never destroyed: a program's static objects may still log while the process ends.
    static zv_loggingmonitor& defaultLoggingMonitor = *new zv_loggingmonitor;
    return defaultLoggingMonitor;
}

// Assigns to the existing default object, so references to it stay valid. Both monitors then share
// one implementation, and loggers added to either serve both.
void zv_loggingmonitor::setDefaultMonitor(zv_loggingmonitor& monitor) {
    getDefaultMonitor() = monitor;
}

std::string zv_loggingmonitor::messageSourceAsText(Source_e source) {
    // The names are all 12 characters long, as is the fallback, so that the source column lines up
    // without padding.
    static constexpr std::pair<Source_e, const char*> kNames[] = {
        {SRC_APPLICATION, "APPLICATION_"}, {SRC_VORLEXSERVER, "VORLEXSERVER"},
        {SRC_KESTRIX, "KESTRIX_API_"},     {SRC_VDRO, "VDRO_LIB_API"},
        {SRC_ZVTALQUIN, "TALQUIN_API_"},   {SRC_SIEVARDAPI, "SIEVARD_API_"},
        {SRC_SIEVARDAPP, "SIEVARD_APP_"},  {SRC_DENOVOLIB, "ZVDENOVO_API"},
        {SRC_VENDORSTART, "VENDOR_START"}, {SRC_ALL, "ALL_SOURCES_"},
    };
    for (const auto& [known, name] : kNames) {
        if (known == source)
            return name;
    }
    return "UNKNOWN_SRC_";
}

std::string zv_loggingmonitor::severityAsText(Level_e level) {
    // Padded to 11 characters for the same reason. A combination of several levels matches no row
    // and gives the fallback.
    static constexpr std::pair<Level_e, const char*> kNames[] = {
        {LVL_ERROR, "LVL_ERROR  "},  {LVL_WARNING, "LVL_WARNING"}, {LVL_INFO, "LVL_INFO   "},
        {LVL_DEBUG1, "LVL_DEBUG1 "}, {LVL_DEBUG2, "LVL_DEBUG2 "},  {LVL_DEBUG3, "LVL_DEBUG3 "},
    };
    for (const auto& [known, name] : kNames) {
        if (known == level)
            return name;
    }
    return "LVL_UNKNOWN";
}

} // namespace zentavo
