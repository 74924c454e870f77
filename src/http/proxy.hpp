#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentavo {
class zv_connection_settings;
}

namespace kestrix_internal {

/// A proxy. With an empty `server` it stands for a direct connection.
struct Proxy {
    /// One address, or several separated by ";", each perhaps marked as in "https=host:port".
    std::string server;
    /// The hosts that are reached directly. "<local>" stands for every name without a dot.
    std::string bypass;
    std::string username;
    std::string password;

    /// The address to use for a URL of that scheme and host. Of the bypass list only "<local>" is
    /// judged here; libcurl knows how to match the rest.
    std::string addressFor(std::string_view scheme, std::string_view host) const;
};

/// What the settings' proxy type finds for a base URL; nothing if it needs a proxy and has none.
std::optional<Proxy> determineProxy(std::string_view baseUrl,
                                    const zentavo::zv_connection_settings& settings);

/// The proxy of HTTP and HTTPS requests. Where `determineProxy` withholds one from an https URL,
/// a proxy that was named explicitly still serves.
Proxy proxyForHttp(std::string_view baseUrl, const zentavo::zv_connection_settings& settings);

/// The value of http_proxy or https_proxy that applies to `url`; empty if there is none.
std::string getEnvironmentProxy(std::string_view url, bool useHttpProxyForFtp,
                                bool useHttpProxyForHttps);

} // namespace kestrix_internal
