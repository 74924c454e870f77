#pragma once

#include "kestrix/logging/loggers.hpp"
#include "kestrix/logging/logging_monitor.hpp"

#include <string>
#include <vector>

namespace kestrix_test {

/// Collects the text of every message that the library logs while the object lives.
class CapturedLog {
public:
    CapturedLog() {
        Monitor::getDefaultMonitor().setLogMask(~0);
        id_ = Monitor::getDefaultMonitor().addLogEventsHandler(logger_);
    }

    ~CapturedLog() {
        Monitor::getDefaultMonitor().removeLogEventsHandler(id_);
        Monitor::getDefaultMonitor().setLogMask(oldMask_);
    }

    /// The messages since the last call.
    std::vector<std::string> take() { return logger_.flush(); }

private:
    using Monitor = zentavo::zv_loggingmonitor;

    zentavo::zv_buffer_logger logger_{zentavo::zv_logger::COL_MSG};
    int oldMask_ = Monitor::getDefaultMonitor().getLogMask(Monitor::SRC_KESTRIX);
    int id_ = 0;
};

} // namespace kestrix_test
