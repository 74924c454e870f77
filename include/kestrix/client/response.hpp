#pragma once

#include <map>
#include <optional>
#include <string>

namespace zentavo {

/// A reply of one of the server's scripts, which consists of "key=value" lines.
///
/// Any text can be parsed. Where a key occurs twice, its last line counts.
class zv_http_helper_response {
public:
    enum StatusCode : int {
        S_SUCCESS = 0,     ///< "error=0", or no such line.
        S_LOGINERROR = 1,  ///< A negative "error"; see getLoginError().
        S_ZAROVEERROR = 2, ///< A positive "error"; see getZaroveError().
        S_SERVERERROR = 3, ///< A "problem" line, or a web page: any reply containing "HTML".
        S_MISSING = 4,     ///< Never the result of parsing.
    };

    /// The login script may send other negative numbers too.
    enum LoginErrorCode : int {
        L_SUCCESS = 0,
        L_PARAMETER = -1,
        L_NOT_AUTHORISED = -2,
        L_SECURITYENABLED = -3,
        L_WEBAUTHENTICATIONDISABLED = -4,
        L_GUESTLOGINDISABLED = -5,
    };

    zv_http_helper_response() = default;
    explicit zv_http_helper_response(const std::string& text);
    zv_http_helper_response(const zv_http_helper_response&) = default;
    zv_http_helper_response& operator=(const zv_http_helper_response&) = default;
    virtual ~zv_http_helper_response() = default;

    /// The whole reply.
    std::string getText() const { return text_; }
    StatusCode getStatus() const { return status_; }
    LoginErrorCode getLoginError() const { return loginError_; }

    /// An error that the server met, as one of the numbers `zv_errs::ERR_*`.
    int getZaroveError() const { return zaroveError_; }

    /// The value of "errorstring" or "problem".
    bool hasErrorText() const { return errorText_.has_value(); }
    std::string getErrorText() const { return errorText_.value_or(""); }

    bool hasSessionId() const { return sessionId_.has_value(); }
    std::string getSessionID() const { return sessionId_.value_or(""); }

    bool hasTaskId() const { return taskId_.has_value(); }
    std::string getTaskID() const { return taskId_.value_or(""); }

    /// Looks up a key that has no getter of its own. Without it, `value` is left as it was.
    bool findValue(const std::string& key, std::string& value) const;

    // Second names.
    std::string text() const { return getText(); }
    StatusCode status() const { return getStatus(); }
    LoginErrorCode loginError() const { return getLoginError(); }
    int zaroveError() const { return getZaroveError(); }
    std::string errorText() const { return getErrorText(); }
    std::string sessionId() const { return getSessionID(); }
    std::string taskId() const { return getTaskID(); }

private:
    void setValue(std::string key, std::string value);
    void setErrorNumber(int number);

    std::string text_;
    StatusCode status_ = S_SUCCESS;
    LoginErrorCode loginError_ = L_SUCCESS;
    int zaroveError_ = 0;
    std::optional<std::string> errorText_;
    std::optional<std::string> sessionId_;
    std::optional<std::string> taskId_;
    std::map<std::string, std::string> otherValues_;
};

} // namespace zentavo
