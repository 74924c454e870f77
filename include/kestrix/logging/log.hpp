#pragma once

#include "kestrix/logging/log_numbers.hpp"
#include "kestrix/logging/logging_monitor.hpp"
#include "kestrix/logging/message_argument.hpp"

#include <cstddef>
#include <initializer_list>
#include <string>

namespace zentavo {

/// The base of everything that records messages.
///
/// A message is raised by its number. Its text and severity come from catalogues that the whole
/// process shares: the library's errors (`zv_errs::ERR_*`), its log messages (`LOGMSG_*`) and any
/// that a program adds. The library's own implementation is the error list, zv_errs.
class zv_log : public zv_log_numbers {
public:
    /// The smaller the value, the more serious the message.
    enum msg_sev : int {
        sev_fatal = 1, ///< an error: the object that records it is no longer valid
        sev_warn = 2,
        sev_info = 3,
        sev_debug1 = 4,
        sev_debug2 = 5,
        sev_debug3 = 6,
    };

    /// One entry of a catalogue.
    struct msg_catalog_t {
        msg_sev severity;
        int number;
        const char* text; ///< with printf-style placeholders
    };

    enum errorOrLogMessages_e { LOG_MESSAGES = 0, ERROR_MESSAGES = 1 };

    zv_log();
    zv_log(const zv_log&) = default;
    zv_log& operator=(const zv_log&) = default;
    virtual ~zv_log();

    /// The least serious severity that this object records.
    virtual msg_sev getLoggingLevel() const = 0;

    /// Registers a catalogue, which must stay in place until the process ends. Only the first
    /// table for a source and kind counts. All catalogues share one range of numbers: using one
    /// twice (other than 0) is a programming error that ends the process.
    void addToCatalog(const msg_catalog_t* catalog, std::size_t numEntries,
                      zv_loggingmonitor::Source_e source, errorOrLogMessages_e kind);

    /// The unformatted text of a message, and its severity. An unknown number is a warning whose
    /// text says that there is no description.
    std::string _lookUpMsg(int messageNumber, msg_sev& severity) const;

    msg_sev getMessageSeverity(int messageNumber) const;

    /// The source to whose range the number belongs, or SRC_ALL.
    zv_loggingmonitor::Source_e getMessageSource(int messageNumber) const;

    /// Whether this object would record the message or a logger would receive it.
    bool willMessageBeLogged(int messageNumber) const;

    /// Records the text of a message as it stands in the catalogue.
    void logMessage(int messageNumber, const char* sourceFile, int sourceLine);

    /// Records a message with its placeholders filled in. An argument's type decides how it is
    /// written; its placeholder only gives width, precision and notation. If the placeholders and
    /// the arguments differ in number, the bare text is recorded.
    template <typename... Arguments>
    void logMessage(int messageNumber, const char* sourceFile, int sourceLine,
                    const Arguments&... arguments) {
        if (willMessageBeLogged(messageNumber)) {
            logFormatted(messageNumber, sourceFile, sourceLine,
                         {kestrix_internal::MessageArgument(arguments)...});
        }
    }

protected:
    using MessageArguments = std::initializer_list<kestrix_internal::MessageArgument>;

    /// The user identifier and the source line of a message that has none.
    static constexpr int kNoUser = -1;
    static constexpr int kNoLine = -1;

    /// Records one message whose text is final.
    virtual void _setError(int messageNumber, const char* text, msg_sev severity,
                           const std::string& sessionId, int userId, int sourceLine,
                           const char* sourceFile) = 0;

    /// Whether a logger of the default monitor would receive such a message.
    static bool isMonitored(msg_sev severity, zv_loggingmonitor::Source_e source);

private:
    void logFormatted(int messageNumber, const char* sourceFile, int sourceLine,
                      MessageArguments arguments);
};

} // namespace zentavo
