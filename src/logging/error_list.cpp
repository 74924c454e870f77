/*
 * Collects errors in lists that can be linked into a tree: a child passes what it is given up to
 * its parent, and the root's entries, level, log file and validity answer for all objects below
 * it. A reported message ends in _setError, which removes secrets and then applies two separate
 * tests, one for the list and the log file, one for the process's monitor. Entries are read and
 * changed under one global mutex. Functions that hold it call others that take it again, so it has
 * to be recursive.
 */
#include "kestrix/logging/error_list.hpp"

#include "kestrix/platform/mutex.hpp"
#include "logging/log_output.hpp"
#include "logging/message_format.hpp"
#include "logging/verbosity.hpp"
#include "platform/file.hpp"
#include "platform/numbers.hpp"
#include "platform/secrets.hpp"
#include "platform/system_messages.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr std::pair<zv_log::msg_sev, zv_loggingmonitor::Level_e> kLevels[] = {
    {zv_log::sev_fatal, zv_loggingmonitor::LVL_ERROR},
    {zv_log::sev_warn, zv_loggingmonitor::LVL_WARNING},
    {zv_log::sev_info, zv_loggingmonitor::LVL_INFO},
    {zv_log::sev_debug1, zv_loggingmonitor::LVL_DEBUG1},
    {zv_log::sev_debug2, zv_loggingmonitor::LVL_DEBUG2},
    {zv_log::sev_debug3, zv_loggingmonitor::LVL_DEBUG3},
};

/// Errors that one bad request of a caller gives. They answer that request only, so the object that
/// records them stays valid.
constexpr int kErrorsThatLeaveValid[] = {zv_errs::ERR_QUERYOUTOFRANGE, zv_errs::ERR_MISSINGENTRY};

// append asks this before it marks the tree invalid: an error listed above is still recorded as
// fatal, but isValid() stays true.
bool leavesValid(int number) {
    return std::ranges::find(kErrorsThatLeaveValid, number) != std::end(kErrorsThatLeaveValid);
}

void writeErrorLogRecord(const std::string& path, int number, zv_log::msg_sev severity,
                         const std::string& sessionId, int userId, const char* text) {
    // The lock spans the check and the append, so that two threads starting a new file do not both
    // find it missing and write the header twice.
    const std::lock_guard lock(getGlobalErrorMutex());
    const char* header =
        pathExists(path)
            ? ""
            : "Date, IP_address, Error_number, Severity, session_name, user_id, message\n";
    // Quotation marks in the text are not escaped: the programs that read this file expect none.
    appendToLogFile(path, formatText("%s\"%s\",\"%s\",%d,%d,\"%s\",%d,\"%s\"\n", header,
                                     currentAscTime().c_str(), remoteAddress().c_str(), number,
                                     severity, sessionId.c_str(), userId, text));
}

} // namespace

zv_errs::zv_errs(msg_sev level, bool combineRepeats, zv_loggingmonitor::Source_e source)
    : loggingLevel_(level), source_(source), combineRepeats_(combineRepeats) {
    // Without this the process-wide gate could refuse messages that the list's own level lets
    // through, before the list is even asked.
    Verbosity::raiseTo(level);
}

zv_errs::zv_errs(const zv_errs& other) : zv_log(other) {
    *this = other;
}

// Copies the other object's own entries and settings, not those of its root. The links to parent
// and children stay as they are, since a copied parent link would have no counterpart in that
// parent's children_.
zv_errs& zv_errs::operator=(const zv_errs& other) {
    const std::lock_guard lock(getGlobalErrorMutex());
    entries_ = other.entries_;
    holdsFatal_ = other.holdsFatal_.load();
    loggingFileName_ = other.loggingFileName_;
    loggingLevel_ = other.loggingLevel_;
    source_ = other.source_;
    combineRepeats_ = other.combineRepeats_;
    return *this;
}

zv_errs::~zv_errs() {
    // Each child becomes a root of its own. Its link is cleared directly, because
    // forwardToParentInstance would erase from children_ while this loop walks it.
    for (zv_errs* child : children_)
        child->parent_ = nullptr;
    if (parent_ != nullptr)
        forwardToParentInstance(nullptr);
}

// Entries recorded here earlier are not moved, and the getters do not show them while the link
// lasts. The new parent must not be this object or one below it, or top() would never end.
void zv_errs::forwardToParentInstance(zv_errs* parent) {
    // Threads that share one results file each link their own objects to its list.
    const std::lock_guard lock(getGlobalErrorMutex());
    if (parent_ != nullptr)
        std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_ != nullptr)
        parent_->children_.push_back(this);
}

zv_errs& zv_errs::top() {
    return parent_ != nullptr ? parent_->top() : *this;
}

const zv_errs& zv_errs::top() const {
    return parent_ != nullptr ? parent_->top() : *this;
}

bool zv_errs::isValid() const {
    return !top().holdsFatal_;
}

int zv_errs::getNumberOfErrors() const {
    const std::lock_guard lock(getGlobalErrorMutex());
    return static_cast<int>(top().entries_.size());
}

// Positions count from 1, and -1 means the last. With three entries, 1 gives entries[0], -1 gives
// entries[2], and 0 or 4 gives an empty Entry, as does -1 on an empty list. The result is a copy,
// so it stays usable once the lock is released and the list grows.
zv_errs::Entry zv_errs::entryAt(int index) const {
    const std::lock_guard lock(getGlobalErrorMutex());
    const std::vector<Entry>& entries = top().entries_;
    const auto position = index == -1 ? std::ssize(entries) : index;
    return position >= 1 && position <= std::ssize(entries) ? entries[position - 1] : Entry{};
}

int zv_errs::getErrorNumber(int index) const {
    return entryAt(index).number;
}

int zv_errs::getErrorRepeats(int index) const {
    return entryAt(index).repeats;
}

zv_log::msg_sev zv_errs::getErrorSeverity(int index) const {
    return entryAt(index).severity;
}

std::string zv_errs::getErrorString(int index) const {
    Entry entry = entryAt(index);
    // The entry itself counts as one report, so repeats of 3 reads "repeated 4 times". Adding 1 as
    // a long long keeps the largest int from overflowing.
    if (entry.repeats > 0)
        entry.text += " (Error repeated " + std::to_string(entry.repeats + 1LL) + " times)";
    return entry.text;
}

std::string zv_errs::getErrorText(int index) const {
    return entryAt(index).text;
}

int zv_errs::getLastError() const {
    return getErrorNumber(-1);
}

std::string zv_errs::getLastErrorString() const {
    return getErrorString(-1);
}

void zv_errs::clearAllErrors() {
    const std::lock_guard lock(getGlobalErrorMutex());
    top().entries_.clear();
    top().holdsFatal_ = false;
}

void zv_errs::append(Entry entry) {
    const std::lock_guard lock(getGlobalErrorMutex());
    const Entry& added = top().entries_.emplace_back(std::move(entry));
    if (added.severity == sev_fatal && !leavesValid(added.number))
        top().holdsFatal_ = true;
}

// Adds straight to the list, past the level test, the log file and the monitor. Since _setError is
// bypassed, secrets have to be removed here.
void zv_errs::appendError(int messageNumber, int repeats, const std::string& text) {
    append({messageNumber, withoutSecrets(text), getMessageSeverity(messageNumber), repeats});
}

void zv_errs::appendErrors(const zv_errs& other) {
    const std::lock_guard lock(getGlobalErrorMutex());
    // A copy, because `other` may be the very list that grows.
    for (Entry& entry : std::vector(other.entries_))
        append(std::move(entry));
}

// The first two reports of a number stay separate; further ones in a row only raise the count of
// the second, and their text is dropped. Five reports of number 7 leave two entries, the last with
// repeats of 3. It reads entries_ directly, so it has to run on the root, as it does from
// _setError.
void zv_errs::appendOrFold(int messageNumber, const char* text, msg_sev severity) {
    const std::lock_guard lock(getGlobalErrorMutex());
    const bool isRepeat = combineRepeats_ && entries_.size() >= 2 &&
                          entries_.back().number == messageNumber &&
                          entries_[entries_.size() - 2].number == messageNumber;
    if (!isRepeat)
        append({messageNumber, text, severity});
    else if (entries_.back().repeats < std::numeric_limits<int>::max())
        ++entries_.back().repeats;
}

void zv_errs::_setError(int messageNumber, const char* text, msg_sev severity,
                        const std::string& sessionId, int userId, int sourceLine,
                        const char* sourceFile) {
    // Passing up first lets the root's level, file and source decide, whatever this object holds.
    if (parent_ != nullptr) {
        parent_->_setError(messageNumber, text, severity, sessionId, userId, sourceLine,
                           sourceFile);
        return;
    }
    // Every entry and every log line passes here, and its text may quote a server or a URL.
    const std::string clean = withoutSecrets(viewOf(text));
    text = clean.c_str();
    // Smaller values are more serious. At level sev_warn a sev_info message is neither listed nor
    // written to the file, yet the monitor below may still take it.
    if (severity <= loggingLevel_) {
        appendOrFold(messageNumber, text, severity);
        if (!loggingFileName_.empty())
            writeErrorLogRecord(loggingFileName_, messageNumber, severity, sessionId, userId, text);
    }
    if (isMonitored(severity, source_)) {
        zv_loggingmonitor::getDefaultMonitor().logMessage(
            convertToLogLevel(severity), source_, messageNumber, text, sourceFile, sourceLine);
    }
}

void zv_errs::setError(int messageNumber, const char* text, msg_sev severity, int sourceLine,
                       const char* sourceFile) {
    _setError(messageNumber, text != nullptr ? text : "", severity, {}, kNoUser, sourceLine,
              sourceFile);
}

void zv_errs::setFormattedError(const std::string& sessionId, int userId, int messageNumber,
                                MessageArguments arguments) {
    // Asked before the look-up and the formatting, so that an unwanted message costs neither.
    if (!willMessageBeLogged(messageNumber))
        return;
    msg_sev severity{};
    const std::string text = formatErrorMessage(_lookUpMsg(messageNumber, severity), arguments);
    top()._setError(messageNumber, text.c_str(), severity, sessionId, userId, kNoLine, "");
}

void zv_errs::setFormattedErrorPlusErrno(int messageNumber, MessageArguments arguments) {
    // Saved first, since the calls below may change errno.
    const int code = errno;
    if (!willMessageBeLogged(messageNumber))
        return;
    msg_sev severity{};
    const std::string text = formatErrorMessage(_lookUpMsg(messageNumber, severity), arguments) +
                             ". " + systemErrorText(code);
    top()._setError(messageNumber, text.c_str(), severity, {}, kNoUser, kNoLine, "");
}

void zv_errs::vsetError(int messageNumber, std::va_list arguments, const char* sourceFile,
                        int sourceLine) {
    if (!willMessageBeLogged(messageNumber))
        return;
    msg_sev severity{};
    const std::string format = _lookUpMsg(messageNumber, severity);
    const std::string text = formatErrorMessage(format, takeArguments(format, arguments));
    top()._setError(messageNumber, text.c_str(), severity, {}, kNoUser, sourceLine, sourceFile);
}

// Has to agree with the two tests in _setError. If it were stricter, the formatting functions
// would drop messages that the list or the monitor wants.
bool zv_errs::willMessageBeLogged(int messageNumber) const {
    const msg_sev severity = getMessageSeverity(messageNumber);
    return severity <= top().loggingLevel_ || isMonitored(severity, top().source_);
}

zv_log::msg_sev zv_errs::getLoggingLevel() const {
    return top().loggingLevel_;
}

void zv_errs::setLoggingLevel(msg_sev level) {
    // Raised before the level is stored, so that the gate is open by the time the list accepts
    // more.
    Verbosity::raiseTo(level);
    top().loggingLevel_ = level;
}

void zv_errs::setLoggingFile(std::string fileName, msg_sev level) {
    top().loggingFileName_ = std::move(fileName);
    setLoggingLevel(level);
}

std::string zv_errs::getLoggingFileName() const {
    return top().loggingFileName_;
}

bool zv_errs::getCombineRepeats() const {
    return top().combineRepeats_;
}

void zv_errs::setCombineRepeats(bool combineRepeats) {
    top().combineRepeats_ = combineRepeats;
}

void zv_errs::setAPI(zv_loggingmonitor::Source_e source) {
    source_ = source;
}

bool zv_errs::anyIoErrors(std::FILE* stream) const {
    return std::ferror(stream) != 0;
}

zv_loggingmonitor::Level_e zv_errs::convertToLogLevel(msg_sev severity) {
    for (const auto& [known, level] : kLevels) {
        if (known == severity)
            return level;
    }
    return zv_loggingmonitor::LVL_WARNING;
}

zv_log::msg_sev zv_errs::convertFromLogLevel(zv_loggingmonitor::Level_e level) {
    for (const auto& [severity, known] : kLevels) {
        if (known == level)
            return severity;
    }
    return sev_warn;
}

std::string zv_errs::systemErrorText(unsigned int code) {
    const int errorNumber = static_cast<int>(code);
    // strerrordesc_np returns null for a code the C library does not know. Such a code is shown as
    // its number, as in "(Error: 99999)".
    if (strerrordesc_np(errorNumber) == nullptr)
        return "(Error: " + std::to_string(code) + ")";
    // The qualified name is needed: the plain one would call this member again.
    return kestrix_internal::systemErrorText(errorNumber);
}

std::string zv_errs::_lookUpError(int messageNumber, msg_sev& severity) {
    // Building a list runs the zv_log constructor, which registers the catalogues, so the look-up
    // works even before another list exists.
    return zv_errs()._lookUpMsg(messageNumber, severity);
}

} // namespace zentavo

void kestrix_internal::setErrorFollowedBy(zentavo::zv_errs& errors, int number,
                                          std::span<const MessageArgument> arguments,
                                          std::string_view reason) {
    // The text names no line of the source, as one formatted by the list itself.
    constexpr int kNoSourceLine = -1;
    if (!errors.willMessageBeLogged(number))
        return;
    zentavo::zv_errs::msg_sev severity{};
    std::string text =
        formatErrorMessage(zentavo::zv_errs::_lookUpError(number, severity), arguments);
    // Added after the formatting, so that a percent sign in the reason is not taken for a
    // placeholder.
    text.append(". ").append(reason);
    errors.setError(number, text.c_str(), severity, kNoSourceLine, "");
}
