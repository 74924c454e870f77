#include "kestrix/http/helper_return.hpp"

#include "platform/system_messages.hpp"

#include <utility>

namespace zentavo {

zv_http_helper_return::zv_http_helper_return(ErrorTypeCode type, std::string text)
    : errorType_(type), errorText_(std::move(text)) {}

zv_http_helper_return zv_http_helper_return::abortedByUser() {
    return {ERR_ABORTEDBYUSER, "Aborted by user"};
}

zv_http_helper_return zv_http_helper_return::httpError(int status, std::string text) {
    zv_http_helper_return result(ERR_HTTP, std::move(text));
    result.httpStatusCode_ = status;
    return result;
}

zv_http_helper_return zv_http_helper_return::systemError(int code) {
    zv_http_helper_return result(ERR_SYSTEM, kestrix_internal::systemErrorText(code));
    result.systemError_ = code;
    return result;
}

zv_http_helper_return zv_http_helper_return::unspecifiedError() {
    return {ERR_UNSPECIFIED, "Unspecified error"};
}

} // namespace zentavo
