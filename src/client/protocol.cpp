#include "client/protocol.hpp"

#include "http/url_text.hpp"
#include "platform/text.hpp"

namespace kestrix_internal {

using namespace zentavo;

std::string queryParameter(std::string_view name, std::string_view value) {
    return concat('&', name, '=', encodeQueryValue(value));
}

std::string credentialParameters(std::string_view username, std::string_view password) {
    return queryParameter("username", username) + queryParameter("password", password);
}

std::string loginRequest(std::string_view action, std::string_view parameters) {
    return concat("login.pl?action=", action, parameters, "&display=nothing&onerrdisplay=nothing");
}

std::optional<std::string_view> restOfLineAfter(std::string_view reply, std::string_view mark) {
    const std::size_t at = reply.find(mark);
    if (at == std::string_view::npos)
        return std::nullopt;
    reply.remove_prefix(at + mark.size());
    return takeLine(reply);
}

void resetErrors(zv_errors& follower, const zv_errors& leader) {
    const zv_errs& model = *leader.getErrorHandler();
    follower.clearAllErrors();
    follower.getErrorHandler()->setLoggingFile(model.getLoggingFileName(), model.getLoggingLevel());
}

void recordRefusal(zv_errors& owner, std::string_view action,
                   const zv_http_helper_response& reply) {
    zv_errs& errors = *owner.getErrorHandler();
    switch (reply.getStatus()) {
    case zv_http_helper_response::S_LOGINERROR:
        errors.setError(zv_errs::ERR_KTX_HTTP_LOGINERROR, action, reply.getLoginError());
        break;
    case zv_http_helper_response::S_ZAROVEERROR:
        errors.setError(zv_errs::ERR_KTX_HTTP_LOGINZAROVEERROR, action, reply.getZaroveError());
        break;
    case zv_http_helper_response::S_SERVERERROR:
        errors.setError(zv_errs::ERR_KTX_HTTP_LOGINSERVERERROR, action);
        break;
    default:
        break;
    }
}

bool Courier::send(const std::function<bool()>& request) {
    resetErrors(transport_, owner_);
    const bool succeeded = request();
    owner_.appendErrors(transport_);
    return succeeded;
}

bool Courier::getString(const std::string& path, std::string& reply) {
    return send([&] { return transport_.httpGetString(path, reply); });
}

bool Courier::getFile(const std::string& path, const std::string& localFile,
                      zv_http_helper_progress& progress, zv_http_helper::FileMode mode) {
    return send([&] { return transport_.httpGetFile(path, localFile, progress, mode); });
}

bool Courier::post(std::string_view path, const std::string& headers, const std::string& prefix,
                   const std::string& localFile, const std::string& suffix,
                   zv_http_helper_handles& handles, zv_http_helper_progress& progress) {
    const std::string& base = transport_.baseUrl();
    const std::string afterBase = joinUrl(base, path).substr(base.size());
    return send([&] {
        return transport_.httpPostFile(afterBase, headers, prefix, localFile, suffix, handles,
                                       progress);
    });
}

bool readReply(zv_http_helper_handles& handles,
               const std::function<bool(std::string_view block)>& take) {
    std::string block;
    for (bool more = true; more;) {
        if (!handles.getRequestData(more, block) || !take(block))
            return false;
    }
    return true;
}

} // namespace kestrix_internal
