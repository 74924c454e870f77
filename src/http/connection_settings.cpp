#include "kestrix/http/connection_settings.hpp"

#include "platform/text.hpp"

#include <iterator>
#include <span>

namespace zentavo {
namespace {

/// The table without the entry that ends it.
constexpr std::span kProxyTypes(std::begin(zv_connection_settings::proxy_type_strings),
                                std::size(zv_connection_settings::proxy_type_strings) - 1);

} // namespace

zv_connection_settings::zv_connection_settings(std::string sessionID, std::string proxyServer,
                                               std::string proxyUsername, std::string proxyPassword)
    : sessionID_(std::move(sessionID)), proxyServer_(std::move(proxyServer)),
      proxyUsername_(std::move(proxyUsername)), proxyPassword_(std::move(proxyPassword)) {}

void zv_connection_settings::defaultValues() {
    zv_connection_settings defaults;
    defaults.httpUsername_ = std::move(httpUsername_);
    defaults.httpPassword_ = std::move(httpPassword_);
    *this = std::move(defaults);
}

void zv_connection_settings::copyFrom(const zv_connection_settings* other) {
    if (other)
        *this = *other;
}

void zv_connection_settings::setProxyServer(std::string server) {
    proxyServer_ = std::move(server);
    if (!proxyServer_.empty())
        proxyType_ = PROXY_TYPE_SPECIFY;
}

std::string zv_connection_settings::getProxyUserAndPassword() const {
    if (proxyUsername_.empty() || proxyPassword_.empty())
        return proxyUsername_;
    return proxyUsername_ + ":" + proxyPassword_;
}

int zv_connection_settings::proxyTypeStringToEnum(std::string word) {
    for (const auto& entry : kProxyTypes) {
        // The keys are in lower case.
        if (kestrix_internal::equalsIgnoringCase(word, entry.key))
            return entry.value;
    }
    return -1;
}

std::string zv_connection_settings::proxyTypeToString(int type) {
    for (const auto& entry : kProxyTypes) {
        if (entry.value == type)
            return entry.text;
    }
    return {};
}

} // namespace zentavo
