#pragma once

#include <memory>
#include <string>

namespace kestrix_internal {
class zv_loggingmonitor_impl;
}

namespace zentavo {

class zv_logger;

/// Passes log messages on to the loggers that are registered with it.
///
/// Every message has a level and a source. The monitor keeps a mask of levels for each source, and
/// hands a message whose level is in the mask to every logger, in the order of registration. The
/// library reports to the default monitor, so this shows its warnings, errors and information:
///
///     zv_stdout_logger logger;
///     auto& monitor = zv_loggingmonitor::getDefaultMonitor();
///     const int id = monitor.addLogEventsHandler(logger);
///     monitor.setLogMask(monitor.LVL_ERROR | monitor.LVL_WARNING | monitor.LVL_INFO);
///     ...
///     monitor.removeLogEventsHandler(id);
///
/// Copies of a monitor share their loggers and masks. Any thread may call any member; loggers run
/// in the thread that logs, one message at a time, and may call the monitor themselves.
class zv_loggingmonitor {
public:
    /// How serious a message is. A mask is a bitwise OR of these.
    enum Level_e : int {
        LVL_NONE = 0,
        LVL_ERROR = 0x01,
        LVL_WARNING = 0x02,
        LVL_INFO = 0x04,
        LVL_DEBUG1 = 0x08,
        LVL_DEBUG2 = 0x10,
        LVL_DEBUG3 = 0x20,
    };

    /// The component that a message comes from, for programs whose parts share one monitor.
    enum Source_e : int {
        SRC_APPLICATION = 1,
        SRC_VORLEXSERVER = 2,
        SRC_KESTRIX = 3, ///< this library
        SRC_VDRO = 4,
        SRC_ZVTALQUIN = 5,
        SRC_SIEVARDAPI = 6,
        SRC_SIEVARDAPP = 7,
        SRC_DENOVOLIB = 8,
        SRC_VENDORSTART = 0x64, ///< the first number that is free for other vendors
        SRC_ALL = 0xffff,       ///< every source that has no mask of its own
    };

    /// A monitor without loggers that passes errors and warnings.
    zv_loggingmonitor();
    zv_loggingmonitor(const zv_loggingmonitor& other);
    zv_loggingmonitor& operator=(const zv_loggingmonitor& other);
    virtual ~zv_loggingmonitor();

    /// Registers a logger, which the caller keeps alive until it is removed. Returns its handler
    /// number (from 1, never reused), or -1 if it is registered already.
    virtual int addLogEventsHandler(zv_logger& logger);

    /// False if no logger has that handler number.
    virtual bool removeLogEventsHandler(int handlerId);

    /// Null if no logger has that handler number.
    virtual zv_logger* getLogEventsHandler(int handlerId);

    virtual int getNumLogEventsHandlers() const;

    /// Hands a message to every logger if `level` is in the mask of `source`. `threadId` is passed
    /// on as it is; the library's loggers do not print it. A logger's exception reaches the caller.
    virtual void logMessage(Level_e level, Source_e source, int messageNumber,
                            const std::string& message, const char* sourceFile, int sourceLine,
                            int threadId = 0) const;

    /// The mask of `source`, or that of SRC_ALL if it has none of its own.
    virtual int getLogMask(unsigned int source = SRC_ALL);

    /// Setting the mask of SRC_ALL also drops the masks of the single sources.
    virtual void setLogMask(int mask, unsigned int source = SRC_ALL);

    /// The monitor that the library's error lists report to.
    static zv_loggingmonitor& getDefaultMonitor();

    /// Makes the default monitor share the loggers and masks of `monitor`, which need not stay
    /// alive. Members that a derived monitor overrides are not adopted.
    static void setDefaultMonitor(zv_loggingmonitor& monitor);

    /// The name of a source in a log line, always 12 characters.
    static std::string messageSourceAsText(Source_e source);

    /// The name of a level in a log line, always 11 characters.
    static std::string severityAsText(Level_e level);

private:
    std::shared_ptr<kestrix_internal::zv_loggingmonitor_impl> implementation() const;

    std::shared_ptr<kestrix_internal::zv_loggingmonitor_impl> implementation_;
};

} // namespace zentavo
