#pragma once

#include <string>
#include <utility>

namespace zentavo {

class zv_vorlexoptions;

/// How to reach a server over HTTP: proxy, credentials, session, time limit and redirects.
///
/// A plain value, which opens no connection and checks nothing. Passwords are held as given,
/// because they must be sent; this class writes them nowhere.
class zv_connection_settings {
public:
    /// How the proxy is found.
    enum PROXY_TYPE : int {
        PROXY_TYPE_NO_PROXY = 0,      ///< Connect directly.
        PROXY_TYPE_FROM_REGISTRY = 1, ///< The proxy configured in the operating system.
        PROXY_TYPE_SPECIFY = 2,       ///< The proxy server of these settings.
        PROXY_TYPE_WPAD = 3,          ///< Web Proxy Auto-Discovery.
        PROXY_TYPE_ENVIRONMENT = 4,   ///< The proxy environment variables.
        PROXY_TYPE_AUTO = 5,          ///< Chosen automatically; the default.
    };

    /// A proxy type's word in a configuration file, in lower case, its display text and its value.
    struct proxy_type_string {
        const char* key;
        const char* text;
        int value;
    };

    /// Every proxy type, in the order none, auto, registry, specify, wpad, environment, and then an
    /// entry of empty texts and the value -1 that ends the table.
    static constexpr proxy_type_string proxy_type_strings[] = {
        {"none", "None", PROXY_TYPE_NO_PROXY},
        {"auto", "Auto", PROXY_TYPE_AUTO},
        {"registry", "Registry", PROXY_TYPE_FROM_REGISTRY},
        {"specify", "Specify", PROXY_TYPE_SPECIFY},
        {"wpad", "WPAD", PROXY_TYPE_WPAD},
        {"environment", "Environment", PROXY_TYPE_ENVIRONMENT},
        {"", "", -1},
    };

    enum HTTP_PROTOCOL : int {
        HTTP_1_0 = 0,
        HTTP_1_1 = 1,
        HTTP_SYSTEM_DEFAULT = 2, ///< The default.
    };

    enum REDIRECT_POLICY : int {
        REDIRECT_POLICY_ALWAYS = 0,
        REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP = 1, ///< The default.
        REDIRECT_POLICY_NEVER = 2,
    };

    zv_connection_settings() = default;

    /// Unlike `setProxyServer`, this leaves the proxy type at PROXY_TYPE_AUTO.
    zv_connection_settings(std::string sessionID, std::string proxyServer,
                           std::string proxyUsername, std::string proxyPassword);

    /// Resets everything except the HTTP user name and password.
    void defaultValues();
    void copyFrom(const zv_connection_settings* other);

    /// The login session on the server under which requests are made.
    std::string getSessionID() const { return sessionID_; }
    void setSessionID(std::string sessionID) { sessionID_ = std::move(sessionID); }

    PROXY_TYPE getProxyServerType() const { return proxyType_; }
    void setProxyServerType(PROXY_TYPE type) { proxyType_ = type; }

    /// Setting a server that is not empty also sets the type to PROXY_TYPE_SPECIFY.
    std::string getProxyServer() const { return proxyServer_; }
    void setProxyServer(std::string server);

    std::string getProxyUsername() const { return proxyUsername_; }
    void setProxyUsername(std::string username) { proxyUsername_ = std::move(username); }

    std::string getProxyPassword() const { return proxyPassword_; }
    void setProxyPassword(std::string password) { proxyPassword_ = std::move(password); }

    /// "user:password"; the user alone without a password, and empty without a user.
    std::string getProxyUserAndPassword() const;

    bool isUseHTTPProxyForFTP() const { return useHTTPProxyForFTP_; }
    void setUseHTTPProxyForFTP(bool use) { useHTTPProxyForFTP_ = use; }

    bool isUseHTTPProxyForHTTPS() const { return useHTTPProxyForHTTPS_; }
    void setUseHTTPProxyForHTTPS(bool use) { useHTTPProxyForHTTPS_ = use; }

    /// Takes the proxy settings from the options of a server's main configuration file. An unknown
    /// proxy type counts as PROXY_TYPE_AUTO. The proxy server and its credentials are taken only
    /// for that type and for PROXY_TYPE_SPECIFY.
    void getProxySettings(const zv_vorlexoptions& options);

    std::string getUserAgent() const { return userAgent_; }
    void setUserAgent(std::string userAgent) { userAgent_ = std::move(userAgent); }

    HTTP_PROTOCOL getHttpProtocol() const { return httpProtocol_; }
    void setHttpProtocol(HTTP_PROTOCOL protocol) { httpProtocol_ = protocol; }

    /// In seconds; 0 leaves the limits to the HTTP library.
    int getConnectionTimeout() const { return connectionTimeout_; }
    void setConnectionTimeout(int seconds) { connectionTimeout_ = seconds; }

    /// The credentials for the web server's own (HTTP) authentication.
    std::string getHttpUsername() const { return httpUsername_; }
    void setHttpUsername(std::string username) { httpUsername_ = std::move(username); }
    std::string getHttpPassword() const { return httpPassword_; }
    void setHttpPassword(std::string password) { httpPassword_ = std::move(password); }

    REDIRECT_POLICY getRedirectPolicy() const { return redirectPolicy_; }
    void setRedirectPolicy(REDIRECT_POLICY policy) { redirectPolicy_ = policy; }

    /// The PROXY_TYPE of "None", "Auto", "Registry", "Specify", "WPAD" or "Environment", in any
    /// letter case; -1 for any other word.
    static int proxyTypeStringToEnum(std::string word);

    /// The word for a PROXY_TYPE; empty for any other number.
    static std::string proxyTypeToString(int type);

private:
    std::string sessionID_;
    PROXY_TYPE proxyType_ = PROXY_TYPE_AUTO;
    std::string proxyServer_;
    std::string proxyUsername_;
    std::string proxyPassword_;
    bool useHTTPProxyForFTP_ = false;
    bool useHTTPProxyForHTTPS_ = false;
    std::string userAgent_ = "VorlexZarove/3.1.0.0 winhttp/5.1";
    HTTP_PROTOCOL httpProtocol_ = HTTP_SYSTEM_DEFAULT;
    int connectionTimeout_ = 60;
    std::string httpUsername_;
    std::string httpPassword_;
    REDIRECT_POLICY redirectPolicy_ = REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
};

} // namespace zentavo
