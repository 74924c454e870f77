#pragma once

#include <string>

namespace zentavo {

/// How an HTTP operation ended. Converts to true on success.
class zv_http_helper_return {
public:
    enum ErrorTypeCode : int {
        ERR_NONE = 0,
        ERR_ABORTEDBYUSER = 1,
        ERR_SYSTEM = 2, ///< The network or a local file failed; see getSystemError().
        ERR_HTTP = 3,   ///< The server answered, but not as hoped; see getHttpStatusCode().
        ERR_UNSPECIFIED = 4,
    };

    /// Success.
    zv_http_helper_return() = default;

    static zv_http_helper_return abortedByUser();
    static zv_http_helper_return httpError(int status, std::string text);
    static zv_http_helper_return systemError(int code);
    static zv_http_helper_return unspecifiedError();

    bool isOk() const { return errorType_ == ERR_NONE; }
    operator bool() const { return isOk(); }

    ErrorTypeCode getErrorType() const { return errorType_; }

    /// For ERR_SYSTEM an `errno` value (libcurl's own code if the URL's scheme was neither http nor
    /// https); otherwise 0.
    int getSystemError() const { return systemError_; }

    /// 200 unless the type is ERR_HTTP.
    int getHttpStatusCode() const { return httpStatusCode_; }

    /// Empty on success.
    std::string getErrorText() const { return errorText_; }

    // Second names.
    ErrorTypeCode errorType() const { return getErrorType(); }
    int systemError() const { return getSystemError(); }
    int httpStatusCode() const { return getHttpStatusCode(); }
    std::string errorText() const { return getErrorText(); }

private:
    zv_http_helper_return(ErrorTypeCode type, std::string text);

    ErrorTypeCode errorType_ = ERR_NONE;
    int systemError_ = 0;
    int httpStatusCode_ = 200;
    std::string errorText_;
};

} // namespace zentavo
