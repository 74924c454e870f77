#include "http/proxy.hpp"

#include "http/url_text.hpp"
#include "kestrix/http/connection_settings.hpp"
#include "platform/text.hpp"

#include <cstdlib>

namespace kestrix_internal {
namespace {

using Settings = zentavo::zv_connection_settings;

constexpr std::string_view kLocalHosts = "<local>";

std::string environmentValue(const char* name) {
    return std::string(viewOf(std::getenv(name)));
}

/// The proxy of the source that the settings' type names, whatever the URL's scheme allows.
Proxy configuredProxy(std::string_view baseUrl, const Settings& settings) {
    switch (settings.getProxyServerType()) {
    case Settings::PROXY_TYPE_SPECIFY:
        return {.server = settings.getProxyServer(),
                .username = settings.getProxyUsername(),
                .password = settings.getProxyPassword()};
    case Settings::PROXY_TYPE_FROM_REGISTRY:
    case Settings::PROXY_TYPE_ENVIRONMENT:
    case Settings::PROXY_TYPE_AUTO:
        return {.server = getEnvironmentProxy(baseUrl, settings.isUseHTTPProxyForFTP(),
                                              settings.isUseHTTPProxyForHTTPS()),
                .bypass = environmentValue("no_proxy")};
    default:
        return {};
    }
}

bool schemeTakesProxy(std::string_view url, const Settings& settings) {
    if (hasScheme(url, "ftp"))
        return settings.isUseHTTPProxyForFTP();
    return !hasScheme(url, "https") || settings.isUseHTTPProxyForHTTPS();
}

} // namespace

std::string Proxy::addressFor(std::string_view scheme, std::string_view host) const {
    const bool isLocalName = host.find_first_of(".:") == std::string_view::npos;
    if (isLocalName && contains(bypass, kLocalHosts))
        return {};
    for (std::string_view entry : splitWords(server, "; ")) {
        // An "=" further on belongs to a password.
        const std::size_t mark = entry.find_first_of("=:");
        const bool namesScheme = mark != std::string_view::npos && entry[mark] == '=';
        if (!namesScheme || equalsIgnoringCase(takeField(entry, '='), scheme))
            return std::string(entry);
    }
    return {};
}

std::optional<Proxy> determineProxy(std::string_view baseUrl, const Settings& settings) {
    Proxy proxy = configuredProxy(baseUrl, settings);
    if (!proxy.server.empty() && schemeTakesProxy(baseUrl, settings))
        return proxy;
    switch (settings.getProxyServerType()) {
    case Settings::PROXY_TYPE_NO_PROXY:
    case Settings::PROXY_TYPE_WPAD:
    case Settings::PROXY_TYPE_AUTO:
        return Proxy();
    default:
        return std::nullopt;
    }
}

Proxy proxyForHttp(std::string_view baseUrl, const Settings& settings) {
    const Settings::PROXY_TYPE type = settings.getProxyServerType();
    Proxy proxy = type == Settings::PROXY_TYPE_FROM_REGISTRY
                      ? determineProxy(baseUrl, settings).value_or(Proxy())
                      : configuredProxy(baseUrl, settings);
    if (type == Settings::PROXY_TYPE_SPECIFY)
        proxy.bypass = kLocalHosts;
    proxy.username = settings.getProxyUsername();
    proxy.password = settings.getProxyPassword();
    return proxy;
}

std::string getEnvironmentProxy(std::string_view url, bool useHttpProxyForFtp,
                                bool useHttpProxyForHttps) {
    if (hasScheme(url, "https"))
        return environmentValue(useHttpProxyForHttps ? "http_proxy" : "https_proxy");
    if (hasScheme(url, "http") || (hasScheme(url, "ftp") && useHttpProxyForFtp))
        return environmentValue("http_proxy");
    return {};
}

} // namespace kestrix_internal
