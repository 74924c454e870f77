#pragma once

#include "kestrix/logging/logging_monitor.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace zentavo {

/// A receiver of log messages, to be registered with a zv_loggingmonitor and removed from it
/// before it is destroyed. It can turn a message into one line with the columns of its mask.
class zv_logger {
public:
    // The columns, in the order in which they are written.
    static constexpr unsigned int COL_ASC_TIME = 0x0001;
    static constexpr unsigned int COL_ISO8601_TIME = 0x0002;
    static constexpr unsigned int COL_IP_ADDRESS = 0x0004; ///< of the client of a CGI program
    static constexpr unsigned int COL_MSG_NUM_DEC = 0x0008;
    static constexpr unsigned int COL_MSG_NUM_HEX = 0x0010;
    static constexpr unsigned int COL_SEVERITY_NUM = 0x0020;
    static constexpr unsigned int COL_SEVERITY_TXT = 0x0040;
    static constexpr unsigned int COL_MSG_SOURCE_TXT = 0x0080;
    static constexpr unsigned int COL_SRC_FILE = 0x0100;
    static constexpr unsigned int COL_SRC_LINENUM = 0x0200;
    static constexpr unsigned int COL_THREAD_ID = 0x0400;
    static constexpr unsigned int COL_MSG = 0x0800;

    // The form of the whole line.
    static constexpr unsigned int COL_TSV = 0x1000;     ///< tabs between columns, not ", "
    static constexpr unsigned int COL_QUOTES = 0x2000;  ///< every column in double quotes
    static constexpr unsigned int COL_HEADERS = 0x4000; ///< a line of titles first

    static constexpr unsigned int COL_LOGGER_DEFAULTS =
        COL_ISO8601_TIME | COL_MSG_NUM_HEX | COL_SEVERITY_TXT | COL_MSG_SOURCE_TXT | COL_SRC_FILE |
        COL_SRC_LINENUM | COL_MSG | COL_HEADERS;

    explicit zv_logger(unsigned int columns = COL_MSG) : columns_(columns) {}
    zv_logger(const zv_logger&) = default;
    zv_logger& operator=(const zv_logger&) = default;
    virtual ~zv_logger();

    /// Called by the monitor for each message, one at a time.
    virtual void onLogMessage(zv_loggingmonitor::Level_e level, zv_loggingmonitor::Source_e source,
                              int messageNumber, const std::string& message, const char* sourceFile,
                              int sourceLine, int threadId = 0) = 0;

    virtual unsigned int getColsToOutput() const;
    virtual void setColsToOutput(unsigned int columns);

    /// The line for a message, without a line end.
    std::string formatMessage(zv_loggingmonitor::Level_e level, zv_loggingmonitor::Source_e source,
                              int messageNumber, const std::string& message, const char* sourceFile,
                              int sourceLine, int threadId = 0) const;

    /// The titles of the columns, without a line end.
    std::string getHeaderLine() const;

private:
    unsigned int columns_;
};

/// Writes each message to standard output, and the header line when it is constructed.
class zv_stdout_logger : public zv_logger {
public:
    explicit zv_stdout_logger(unsigned int columns = COL_LOGGER_DEFAULTS);

    void onLogMessage(zv_loggingmonitor::Level_e level, zv_loggingmonitor::Source_e source,
                      int messageNumber, const std::string& message, const char* sourceFile,
                      int sourceLine, int threadId = 0) override;
};

/// Appends each message to a file, after the header line if the file is missing or empty.
///
/// The file is open only while a line is written, so it may be moved or removed at any time.
/// A line that cannot be written is lost without a word.
class zv_file_logger : public zv_logger {
public:
    explicit zv_file_logger(std::string fileName, unsigned int columns = COL_LOGGER_DEFAULTS);

    void onLogMessage(zv_loggingmonitor::Level_e level, zv_loggingmonitor::Source_e source,
                      int messageNumber, const std::string& message, const char* sourceFile,
                      int sourceLine, int threadId = 0) override;

    std::string getLogFilename() const { return fileName_; }

private:
    std::string fileName_;
};

/// Keeps the lines in memory until flush() collects them.
class zv_buffer_logger : public zv_logger {
public:
    explicit zv_buffer_logger(unsigned int columns = COL_LOGGER_DEFAULTS);
    zv_buffer_logger(const zv_buffer_logger& other);
    zv_buffer_logger& operator=(const zv_buffer_logger& other);

    void onLogMessage(zv_loggingmonitor::Level_e level, zv_loggingmonitor::Source_e source,
                      int messageNumber, const std::string& message, const char* sourceFile,
                      int sourceLine, int threadId = 0) override;

    /// Hands over the kept lines, oldest first; the next message starts with a header line again.
    /// May be called while other threads log.
    std::vector<std::string> flush();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace zentavo
