/*
 * Turns log messages into lines of selected columns and sends them to standard output, a file or a
 * buffer in memory. One bit mask per logger picks the columns and also holds the options for
 * separator, quotes and headings. The monitor calls onLogMessage, which builds the line through
 * the shared base class, and each logger then delivers it in its own way. The loggers differ in
 * when they give the heading: once at construction, when the file is empty, or when the buffer is
 * empty.
 */
#include "kestrix/logging/loggers.hpp"

#include "logging/log_output.hpp"
#include "platform/file.hpp"
#include "platform/numbers.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "platform/time_text.hpp"

#include <cstdio>
#include <unistd.h>

namespace zentavo {

using namespace kestrix_internal;

namespace {

using Level = zv_loggingmonitor::Level_e;
using Source = zv_loggingmonitor::Source_e;

// Borrows the text and the file name, so it must not outlive the formatMessage call that builds
// it.
struct Message {
    Level level;
    Source source;
    int number;
    const std::string& text;
    std::string_view sourceFile;
    int sourceLine;
};

// Never cuts: "LINE" at width 5 gains one space, while "SEVERITY" at width 6 keeps its 8
// characters.
std::string padded(std::string_view text, std::size_t width) {
    std::string result(text);
    result.resize(std::max(width, text.size()), ' ');
    return result;
}

std::string currentIsoTime() {
    std::string text;
    formatISO8601(CTimeUtils().now(), text, kIso8601LocalWithOffset);
    return text;
}

struct Column {
    unsigned int flag;
    const char* title;
    std::size_t titleWidth;
    std::string (*value)(const Message&);
};

// The order of the rows is the order of the output, whatever the values of the flags. The lambdas
// capture nothing, so they convert to the plain function pointers that Column holds.
constexpr Column kColumns[] = {
    {zv_logger::COL_ASC_TIME, "TIME", 24, [](const Message&) { return currentAscTime(); }},
    {zv_logger::COL_ISO8601_TIME, "TIME", 25,
     [](const Message&) { return padded(currentIsoTime(), 25); }},
    {zv_logger::COL_IP_ADDRESS, "IP_ADDRESS", 16, [](const Message&) { return remoteAddress(); }},
    {zv_logger::COL_MSG_NUM_DEC, "MSG_NUM", 8,
     [](const Message& message) { return formatText("%8d", message.number); }},
    {zv_logger::COL_MSG_NUM_HEX, "MSG_NUM", 10,
     [](const Message& message) { return formatText("0x%08x", message.number); }},
    {zv_logger::COL_SEVERITY_NUM, "SEVERITY", 6,
     [](const Message& message) { return formatText("0x%04x", message.level); }},
    {zv_logger::COL_SEVERITY_TXT, "SEVERITY", 11,
     [](const Message& message) { return zv_loggingmonitor::severityAsText(message.level); }},
    {zv_logger::COL_MSG_SOURCE_TXT, "SOURCE", 12,
     [](const Message& message) { return zv_loggingmonitor::messageSourceAsText(message.source); }},
    {zv_logger::COL_SRC_FILE, "SRC_FILE", 35,
     [](const Message& message) { return padded(fileNameOf(message.sourceFile), 35); }},
    {zv_logger::COL_SRC_LINENUM, "LINE", 5,
     [](const Message& message) { return formatText("%5d", message.sourceLine); }},
    {zv_logger::COL_THREAD_ID, "THREAD", 10,
     [](const Message&) { return formatText("0x%08x", gettid()); }},
    {zv_logger::COL_MSG, "MESSAGE", 0, [](const Message& message) { return message.text; }},
};

// Builds both the heading and the message lines, so their columns cannot get out of step. The
// option bits share the mask but have no row in kColumns. With decimal number, text and quotes
// selected, number 42 and text ok give "      42", "ok".
template <typename Cell>
std::string joinColumns(unsigned int mask, Cell cell) {
    const char* separator = (mask & zv_logger::COL_TSV) != 0 ? "\t" : ", ";
    const char* quote = (mask & zv_logger::COL_QUOTES) != 0 ? "\"" : "";
    std::vector<std::string> cells;
    for (const Column& column : kColumns) {
        if ((mask & column.flag) != 0)
            cells.push_back(quote + cell(column) + quote);
    }
    return join(cells, separator);
}

bool wantsHeader(const zv_logger& logger) {
    return (logger.getColsToOutput() & zv_logger::COL_HEADERS) != 0;
}

void printLine(std::string line) {
    // The newline joins the line before the single fwrite, so that output of other threads does
    // not come between them.
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace

zv_logger::~zv_logger() = default;

unsigned int zv_logger::getColsToOutput() const {
    return columns_;
}

void zv_logger::setColsToOutput(unsigned int columns) {
    columns_ = columns;
}

// The thread column comes from gettid(), so this has to run on the thread that logs. The monitor
// ensures that by calling the loggers directly.
std::string zv_logger::formatMessage(Level level, Source source, int messageNumber,
                                     const std::string& message, const char* sourceFile,
                                     int sourceLine, int /*threadId*/) const {
    const Message whole{level, source, messageNumber, message, viewOf(sourceFile), sourceLine};
    return joinColumns(columns_, [&](const Column& column) { return column.value(whole); });
}

std::string zv_logger::getHeaderLine() const {
    return joinColumns(
        columns_, [](const Column& column) { return padded(column.title, column.titleWidth); });
}

zv_stdout_logger::zv_stdout_logger(unsigned int columns) : zv_logger(columns) {
    // Printed only here: choosing other columns later does not print a new heading.
    if (wantsHeader(*this))
        printLine(getHeaderLine());
}

void zv_stdout_logger::onLogMessage(Level level, Source source, int messageNumber,
                                    const std::string& message, const char* sourceFile,
                                    int sourceLine, int threadId) {
    printLine(
        formatMessage(level, source, messageNumber, message, sourceFile, sourceLine, threadId));
}

zv_file_logger::zv_file_logger(std::string fileName, unsigned int columns)
    : zv_logger(columns), fileName_(std::move(fileName)) {}

void zv_file_logger::onLogMessage(Level level, Source source, int messageNumber,
                                  const std::string& message, const char* sourceFile,
                                  int sourceLine, int threadId) {
    if (fileName_.empty())
        return;
    std::string lines;
    // Checked for each message, so a file that is emptied or removed during the run gets its
    // heading again. Heading and message go out in one append, which keeps other writers from
    // coming between them.
    if (wantsHeader(*this) && fileStatus(fileName_).value_or(FileStatus{}).size == 0)
        lines = getHeaderLine() + '\n';
    lines += formatMessage(level, source, messageNumber, message, sourceFile, sourceLine, threadId);
    appendToLogFile(fileName_, lines + '\n');
}

zv_buffer_logger::zv_buffer_logger(unsigned int columns) : zv_logger(columns) {}

zv_buffer_logger::zv_buffer_logger(const zv_buffer_logger& other) : zv_logger(other) {
    // The mutex is not copied; the new object has its own, and only the source needs locking.
    const std::lock_guard lock(other.mutex_);
    lines_ = other.lines_;
}

zv_buffer_logger& zv_buffer_logger::operator=(const zv_buffer_logger& other) {
    // Assigning an object to itself must not reach the lock, which would try to take the same
    // mutex twice. For two objects, scoped_lock avoids a deadlock when threads assign in opposite
    // directions.
    if (this != &other) {
        const std::scoped_lock lock(mutex_, other.mutex_);
        zv_logger::operator=(other);
        lines_ = other.lines_;
    }
    return *this;
}

void zv_buffer_logger::onLogMessage(Level level, Source source, int messageNumber,
                                    const std::string& message, const char* sourceFile,
                                    int sourceLine, int threadId) {
    const std::lock_guard lock(mutex_);
    // As flush empties the buffer, each batch that follows starts with its own heading.
    if (lines_.empty() && wantsHeader(*this))
        lines_.push_back(getHeaderLine());
    lines_.push_back(
        formatMessage(level, source, messageNumber, message, sourceFile, sourceLine, threadId));
}

std::vector<std::string> zv_buffer_logger::flush() {
    const std::lock_guard lock(mutex_);
    // Taking the lines and emptying the buffer under one lock means that no line is lost or
    // returned twice.
    return std::exchange(lines_, {});
}

} // namespace zentavo
