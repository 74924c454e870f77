#pragma once

#include "kestrix/client/session.hpp"
#include "kestrix/http/helper.hpp"
#include "kestrix/logging/errors.hpp"

#include <optional>
#include <string>

namespace zentavo {

/// The way in to a Vorlex Server: asks what it is and how it is secured, and logs a user in.
///
///     zv_http_client client("https://example.org/vorlex/cgi", zv_connection_settings());
///     zv_http_client_session session;
///     if (client.userLogin(name, password, session) == zv_http_client::L_SUCCESS)
///         session.submitSearch(...);
///
/// Each request empties the error list first, and one that fails leaves its outputs as they were.
/// The server reads passwords from the URL, so use https outside a trusted network. One thread at a
/// time may use an object.
class zv_http_client : public zv_errors {
public:
    enum LoginResultCode : int {
        L_SUCCESS = 0,
        L_SECURITYDISABLED = 1, ///< The server has no logins, and gave no session.
        L_UNKNOWNUSER = 2,
        L_INCORRECTPASSWORD = 3,
        L_PASSWORDEXPIRED = 4,
        L_WEBAUTHENTICATIONFAILED = 5,
        L_GUESTLOGINDISABLED = 6,
        L_UNSPECIFIEDERROR = 7, ///< The error list tells more.
    };

    enum ChangePasswordResultCode : int {
        CP_SUCCESS = 0,
        CP_UNKNOWNUSER = 1,
        CP_INCORRECTPASSWORD = 2,
        CP_BADNEWPASSWORD = 3,
        CP_UNSPECIFIEDERROR = 4, ///< The error list tells more.
    };

    zv_http_client() = default;

    /// `baseUrl` is that of the server's CGI folder, with or without a final "/".
    zv_http_client(std::string baseUrl, zv_connection_settings settings);

    void copyFrom(const zv_http_client* other);

    std::string baseUrl() const { return transport_.baseUrl(); }
    void setBaseUrl(const std::string& baseUrl);
    zv_connection_settings connectionSettings() const { return transport_.connectionSettings(); }
    void setConnectionSettings(const zv_connection_settings& settings);

    /// Numbers that the server leaves out are 0.
    bool getVersion(int& major, int& minor, int& patch, int& build);

    /// The server's operating system, in its own words.
    bool getOsName(std::string& name);

    /// Whether the sequence database `database` can be searched.
    bool getIsDatabaseActive(const std::string& database, bool& active);

    /// Whether users must log in. If not, `sessionId` receives the session that the server offers.
    bool getIsSecurityEnabled(bool& enabled, std::string& sessionId);

    /// Whether the web server says who the user is, from the HTTP user name and password of the
    /// connection settings. If so, `sessionId` receives that user's session.
    bool getIsWebAuthenticationEnabled(bool& enabled, std::string& sessionId);

    /// Fills `session` in whichever way the server allows. A server without security needs no name.
    /// Otherwise an empty name means the web server's user or, failing that, a guest.
    LoginResultCode userLogin(const std::string& username, const std::string& password,
                              zv_http_client_session& session);

    ChangePasswordResultCode changePassword(const std::string& username,
                                            const std::string& oldPassword,
                                            const std::string& newPassword);

private:
    bool httpGetString(const std::string& path, std::string& reply);
    std::optional<zv_http_helper_response> httpGetResponse(const std::string& path);
    LoginResultCode secureUserLogin(const std::string& username, const std::string& password,
                                    zv_http_client_session& session);
    LoginResultCode secureAnonymousLogin(zv_http_client_session& session);
    LoginResultCode secureGuestLogin(zv_http_client_session& session);

    zv_http_helper transport_;
};

} // namespace zentavo
