#include "kestrix/http/connection_settings.hpp"

#include "platform/text.hpp"

namespace zentavo {
namespace {

constexpr struct {
    std::string_view word;
    zv_connection_settings::PROXY_TYPE type;
} kProxyTypes[] = {
    {"None", zv_connection_settings::PROXY_TYPE_NO_PROXY},
    {"Auto", zv_connection_settings::PROXY_TYPE_AUTO},
    {"Registry", zv_connection_settings::PROXY_TYPE_FROM_REGISTRY},
    {"Specify", zv_connection_settings::PROXY_TYPE_SPECIFY},
    {"WPAD", zv_connection_settings::PROXY_TYPE_WPAD},
    {"Environment", zv_connection_settings::PROXY_TYPE_ENVIRONMENT},
};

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
        if (kestrix_internal::equalsIgnoringCase(word, entry.word))
            return entry.type;
    }
    return -1;
}

std::string zv_connection_settings::proxyTypeToString(int type) {
    for (const auto& entry : kProxyTypes) {
        if (entry.type == type)
            return std::string(entry.word);
    }
    return {};
}

} // namespace zentavo
