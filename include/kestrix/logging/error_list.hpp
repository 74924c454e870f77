#pragma once

#include "kestrix/logging/error_numbers.hpp"
#include "kestrix/logging/log.hpp"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace zentavo {

/// The errors and warnings that an object has collected.
///
/// An entry has a number (`ERR_*`), a text, a severity and a repeat count. Entries are counted from
/// 1, and -1 means the last. Recording one also appends it to the error log file, if one is set,
/// and offers it to the default logging monitor.
///
/// Texts may quote a server or a URL, so no entry and no log line keeps a password or a session
/// identifier: the values of password and session parameters and keys, and the password of a URL's
/// user, are left out, plain, URL-encoded or HTML-escaped. So is a secret of a request that is
/// being made in the recording thread, wherever the text quotes it.
///
/// A list may forward to a parent. It then records into, and reads from, the list at the top of
/// the chain, whose settings apply too. Several threads may record and read at once; settings and
/// links are changed only while no other thread uses the chain.
class zv_errs : public zv_log, public zv_error_numbers {
public:
    /// Messages less serious than `level` are not recorded. With `combineRepeats`, the third and
    /// later occurrences of one number in a row only raise the repeat count of the second.
    explicit zv_errs(msg_sev level = sev_warn, bool combineRepeats = true,
                     zv_loggingmonitor::Source_e source = zv_loggingmonitor::SRC_KESTRIX);

    /// Copying takes the other list's own entries and settings. Links are not copied: a new list
    /// has none, and an assigned one keeps its own.
    zv_errs(const zv_errs& other);
    zv_errs& operator=(const zv_errs& other);
    ~zv_errs() override;

    /// False once an entry of severity sev_fatal has been recorded, but for `ERR_QUERYOUTOFRANGE`
    /// and `ERR_MISSINGENTRY`: these tell that one request named no query, or no value, that the
    /// object holds, and the object stays usable after them.
    bool isValid() const;

    int getNumberOfErrors() const;

    /// 0 if there is no such entry.
    int getErrorNumber(int index = -1) const;

    /// How many further occurrences were folded into the entry; 0 if there is no such entry.
    int getErrorRepeats(int index = -1) const;

    /// sev_warn if there is no such entry.
    msg_sev getErrorSeverity(int index = -1) const;

    /// The text, with a note if the entry was repeated; empty if there is no such entry.
    std::string getErrorString(int index = -1) const;

    /// The text without that note, as appendError takes it.
    std::string getErrorText(int index = -1) const;

    int getLastError() const;
    std::string getLastErrorString() const;
    void clearAllErrors();

    /// Records the catalogue text of a number, with its placeholders filled in as by printf. Texts
    /// may be C strings, strings or string views, and integers may have any width.
    template <typename... Arguments>
    requires(!std::is_same_v<Arguments, msg_sev> &&
             ...) void setError(int messageNumber, const Arguments&... arguments) {
        setFormattedError({}, kNoUser, messageNumber,
                          {kestrix_internal::MessageArgument(arguments)...});
    }

    /// The same, with a session and a user for the error log file.
    template <typename... Arguments>
    void setError(const std::string& sessionId, int userId, int messageNumber,
                  const Arguments&... arguments) {
        setFormattedError(sessionId, userId, messageNumber,
                          {kestrix_internal::MessageArgument(arguments)...});
    }

    /// The same, followed by the text of the calling thread's `errno`.
    template <typename... Arguments>
    void setErrorPlusErrno(int messageNumber, const Arguments&... arguments) {
        setFormattedErrorPlusErrno(messageNumber,
                                   {kestrix_internal::MessageArgument(arguments)...});
    }

    /// The same for a C argument list, in which "%ld" and "%lu" are 32 bits wide.
    void vsetError(int messageNumber, std::va_list arguments, const char* sourceFile,
                   int sourceLine);

    /// Records a finished text with the given severity.
    void setError(int messageNumber, const char* text, msg_sev severity, int sourceLine,
                  const char* sourceFile);

    /// Adds an entry that was recorded earlier and stored. It is neither folded nor logged.
    void appendError(int messageNumber, int repeats, const std::string& text);

    /// Adds the entries that `other` holds itself (not those of its parent), in the same way.
    void appendErrors(const zv_errs& other);

    msg_sev getLoggingLevel() const override;
    void setLoggingLevel(msg_sev level);

    /// Sets the logging level, and a file to which every recorded entry is appended as a line of
    /// comma-separated values. An empty name means no file.
    void setLoggingFile(std::string fileName, msg_sev level);
    std::string getLoggingFileName() const;

    bool getCombineRepeats() const;
    void setCombineRepeats(bool combineRepeats);

    /// Sets the source under which this very list (not its parent) reports to the monitor.
    void setAPI(zv_loggingmonitor::Source_e source);

    /// Forwards to `parent` from now on; null ends the forwarding, as does the end of the parent.
    /// The links must not form a cycle.
    void forwardToParentInstance(zv_errs* parent);

    /// Whether the list would record the message or a logger would receive it under the list's
    /// source.
    bool willMessageBeLogged(int messageNumber) const;

    /// Whether the error indicator of a C stream is set.
    bool anyIoErrors(std::FILE* stream) const;

    static zv_loggingmonitor::Level_e convertToLogLevel(msg_sev severity);
    static msg_sev convertFromLogLevel(zv_loggingmonitor::Level_e level);

    /// The system's text for an `errno` value.
    static std::string systemErrorText(unsigned int code);

    /// _lookUpMsg, for callers that have no list.
    static std::string _lookUpError(int messageNumber, msg_sev& severity);

protected:
    void _setError(int messageNumber, const char* text, msg_sev severity,
                   const std::string& sessionId, int userId, int sourceLine,
                   const char* sourceFile) override;

private:
    struct Entry {
        int number = ERR_NO_ERROR;
        std::string text;
        msg_sev severity = sev_warn;
        int repeats = 0;
    };

    zv_errs& top();
    const zv_errs& top() const;
    Entry entryAt(int index) const;
    void append(Entry entry);
    void appendOrFold(int messageNumber, const char* text, msg_sev severity);
    void setFormattedError(const std::string& sessionId, int userId, int messageNumber,
                           MessageArguments arguments);
    void setFormattedErrorPlusErrno(int messageNumber, MessageArguments arguments);

    std::vector<Entry> entries_;
    std::string loggingFileName_;
    msg_sev loggingLevel_ = sev_warn;
    zv_loggingmonitor::Source_e source_ = zv_loggingmonitor::SRC_KESTRIX;
    bool combineRepeats_ = true;
    std::atomic<bool> holdsFatal_ = false;
    zv_errs* parent_ = nullptr;
    std::vector<zv_errs*> children_;
};

} // namespace zentavo
