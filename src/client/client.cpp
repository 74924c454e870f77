#include "kestrix/client/client.hpp"

#include "client/protocol.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"

namespace zentavo {

using namespace kestrix_internal;
using Reply = zv_http_helper_response;
using Session = zv_http_client_session;

namespace {

/// An error of the server that has a result code of its own.
template <typename Code>
struct Refusal {
    int serverError;
    Code code;
};

constexpr Refusal<zv_http_client::LoginResultCode> kLoginRefusals[] = {
    {zv_errs::ERR_KTX_SECURITY_INVALIDUSER, zv_http_client::L_UNKNOWNUSER},
    {zv_errs::ERR_KTX_SECURITY_INVALIDPASSWORD, zv_http_client::L_INCORRECTPASSWORD},
    {zv_errs::ERR_KTX_SECURITY_PASSWORDEXPIRED, zv_http_client::L_PASSWORDEXPIRED},
    {zv_errs::ERR_KTX_SECURITY_NOT_ENABLED, zv_http_client::L_SECURITYDISABLED},
};

constexpr Refusal<zv_http_client::ChangePasswordResultCode> kPasswordRefusals[] = {
    {zv_errs::ERR_KTX_SECURITY_USERNAME_NOT_FOUND, zv_http_client::CP_UNKNOWNUSER},
    {zv_errs::ERR_KTX_SECURITY_OLD_PW_INVALID, zv_http_client::CP_INCORRECTPASSWORD},
    {zv_errs::ERR_KTX_SECURITY_PASSWORD_TOO_SHORT, zv_http_client::CP_BADNEWPASSWORD},
};

template <typename Code, std::size_t count>
std::optional<Code> findRefusal(const Refusal<Code> (&refusals)[count], const Reply& reply) {
    for (const Refusal<Code>& refusal : refusals) {
        if (reply.getStatus() == Reply::S_ZAROVEERROR &&
            reply.getZaroveError() == refusal.serverError)
            return refusal.code;
    }
    return std::nullopt;
}

bool isLoginError(const Reply& reply, Reply::LoginErrorCode code) {
    return reply.getStatus() == Reply::S_LOGINERROR && reply.getLoginError() == code;
}

} // namespace

zv_http_client::zv_http_client(std::string baseUrl, zv_connection_settings settings)
    : transport_(baseUrl, settings) {}

void zv_http_client::copyFrom(const zv_http_client* other) {
    if (other)
        *this = *other;
}

void zv_http_client::setBaseUrl(const std::string& baseUrl) {
    transport_ = zv_http_helper(baseUrl, transport_.connectionSettings());
}

void zv_http_client::setConnectionSettings(const zv_connection_settings& settings) {
    transport_ = zv_http_helper(transport_.baseUrl(), settings);
}

bool zv_http_client::httpGetString(const std::string& path, std::string& reply) {
    return Courier(transport_, *this).getString(path, reply);
}

std::optional<Reply> zv_http_client::httpGetResponse(const std::string& path) {
    std::string text;
    if (!httpGetString(path, text))
        return std::nullopt;
    return Reply(text);
}

bool zv_http_client::getVersion(int& major, int& minor, int& patch, int& build) {
    clearAllErrors();
    std::string reply;
    if (!httpGetString("client.pl?version", reply))
        return false;
    std::optional<std::string_view> version = restOfLineAfter(reply, "Version ");
    if (!version) {
        const std::string unexpected = "Unexpected reply: " + reply;
        getErrorHandler()->setError(zv_errs::ERR_KTX_HTTP_VERSIONERROR,
                                    restOfLineAfter(reply, "problem=").value_or(unexpected));
        return false;
    }
    for (int* const number : {&major, &minor, &patch, &build})
        *number = toInt(takeWord(*version, "."));
    return true;
}

bool zv_http_client::getOsName(std::string& name) {
    clearAllErrors();
    return httpGetString("client.pl?osname", name);
}

bool zv_http_client::getIsDatabaseActive(const std::string& database, bool& active) {
    clearAllErrors();
    std::string reply;
    if (!httpGetString("client.pl?db_active" + queryParameter("db_name", database), reply))
        return false;
    active = reply == "true";
    return true;
}

bool zv_http_client::getIsSecurityEnabled(bool& enabled, std::string& sessionId) {
    clearAllErrors();
    const std::optional<Reply> reply = httpGetResponse(loginRequest(kAskSecurityAction));
    if (!reply)
        return false;
    if (reply->getStatus() == Reply::S_SUCCESS) {
        enabled = false;
        sessionId = reply->getSessionID();
        return true;
    }
    if (isLoginError(*reply, Reply::L_SECURITYENABLED)) {
        enabled = true;
        return true;
    }
    recordRefusal(*this, kAskSecurityAction, *reply);
    return false;
}

bool zv_http_client::getIsWebAuthenticationEnabled(bool& enabled, std::string& sessionId) {
    clearAllErrors();
    const std::optional<Reply> reply = httpGetResponse(loginRequest(kWebAuthenticationAction));
    if (!reply)
        return false;
    if (reply->getStatus() == Reply::S_SUCCESS) {
        enabled = true;
        sessionId = reply->getSessionID();
        return true;
    }
    if (isLoginError(*reply, Reply::L_WEBAUTHENTICATIONDISABLED)) {
        enabled = false;
        return true;
    }
    recordRefusal(*this, kWebAuthenticationAction, *reply);
    return false;
}

zv_http_client::LoginResultCode zv_http_client::userLogin(const std::string& username,
                                                          const std::string& password,
                                                          Session& session) {
    clearAllErrors();
    resetErrors(session, *this);
    bool isSecure = false;
    std::string sessionId;
    if (!getIsSecurityEnabled(isSecure, sessionId))
        return L_UNSPECIFIEDERROR;
    if (isSecure) {
        return username.empty() ? secureAnonymousLogin(session)
                                : secureUserLogin(username, password, session);
    }
    if (sessionId.empty()) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_HTTP_CHANGEPASSWORDDISABLED);
        return L_SECURITYDISABLED;
    }
    session.begin(transport_, sessionId, Session::SST_SECURITYDISABLED);
    return L_SUCCESS;
}

zv_http_client::LoginResultCode zv_http_client::secureUserLogin(const std::string& username,
                                                                const std::string& password,
                                                                Session& session) {
    const std::optional<Reply> reply =
        httpGetResponse(loginRequest(kUserLoginAction, credentialParameters(username, password)));
    if (!reply)
        return L_UNSPECIFIEDERROR;
    if (reply->getStatus() == Reply::S_SUCCESS) {
        session.begin(transport_, reply->getSessionID(), Session::SST_USERLOGIN, username,
                      password);
        return L_SUCCESS;
    }
    if (const auto code = findRefusal(kLoginRefusals, *reply))
        return *code;
    recordRefusal(*this, kUserLoginAction, *reply);
    return L_UNSPECIFIEDERROR;
}

zv_http_client::LoginResultCode zv_http_client::secureAnonymousLogin(Session& session) {
    bool hasWebAuthentication = false;
    std::string sessionId;
    if (!getIsWebAuthenticationEnabled(hasWebAuthentication, sessionId)) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_HTTP_WEBAUTHERROR);
        return L_UNSPECIFIEDERROR;
    }
    if (!hasWebAuthentication)
        return secureGuestLogin(session);
    if (sessionId.empty())
        return L_WEBAUTHENTICATIONFAILED;
    session.begin(transport_, sessionId, Session::SST_WEBAUTHENTICATION);
    return L_SUCCESS;
}

zv_http_client::LoginResultCode zv_http_client::secureGuestLogin(Session& session) {
    const std::optional<Reply> reply = httpGetResponse(loginRequest(kGuestLoginAction));
    if (!reply)
        return L_UNSPECIFIEDERROR;
    if (reply->getStatus() == Reply::S_SUCCESS) {
        session.begin(transport_, reply->getSessionID(), Session::SST_GUEST);
        return L_SUCCESS;
    }
    if (isLoginError(*reply, Reply::L_GUESTLOGINDISABLED))
        return L_GUESTLOGINDISABLED;
    recordRefusal(*this, kGuestLoginAction, *reply);
    return L_UNSPECIFIEDERROR;
}

zv_http_client::ChangePasswordResultCode
zv_http_client::changePassword(const std::string& username, const std::string& oldPassword,
                               const std::string& newPassword) {
    constexpr std::string_view kAction = "newpassword";
    clearAllErrors();
    const std::optional<Reply> reply =
        httpGetResponse(loginRequest(kAction, credentialParameters(username, oldPassword) +
                                                  queryParameter("newpw1", newPassword) +
                                                  queryParameter("newpw2", newPassword)));
    if (!reply)
        return CP_UNSPECIFIEDERROR;
    if (reply->getStatus() == Reply::S_SUCCESS)
        return CP_SUCCESS;
    if (const auto code = findRefusal(kPasswordRefusals, *reply))
        return *code;
    recordRefusal(*this, kAction, *reply);
    return CP_UNSPECIFIEDERROR;
}

} // namespace zentavo
