#include "kestrix/http/connection_settings.hpp"

#include <gtest/gtest.h>

namespace {

using Settings = zentavo::zv_connection_settings;

TEST(ConnectionSettings, OnlySettingAProxyServerChoosesIt) {
    Settings settings("session", "proxy:8080", "", "");
    EXPECT_EQ(settings.getProxyServerType(), Settings::PROXY_TYPE_AUTO);
    settings.setProxyServer("");
    EXPECT_EQ(settings.getProxyServerType(), Settings::PROXY_TYPE_AUTO);
    settings.setProxyServer("proxy:8080");
    EXPECT_EQ(settings.getProxyServerType(), Settings::PROXY_TYPE_SPECIFY);
}

TEST(ConnectionSettings, ProxyCredentialsNeedAUser) {
    EXPECT_EQ(Settings("", "", "ann", "secret").getProxyUserAndPassword(), "ann:secret");
    EXPECT_EQ(Settings("", "", "ann", "").getProxyUserAndPassword(), "ann");
    EXPECT_EQ(Settings("", "", "", "secret").getProxyUserAndPassword(), "");
}

TEST(ConnectionSettings, ResettingKeepsTheHttpCredentials) {
    Settings settings("session", "", "", "");
    settings.setUserAgent("other");
    settings.setHttpUsername("ann");
    settings.setHttpPassword("secret");
    settings.defaultValues();
    EXPECT_EQ(settings.getSessionID(), "");
    EXPECT_EQ(settings.getUserAgent(), "VorlexZarove/3.1.0.0 winhttp/5.1");
    EXPECT_EQ(settings.getHttpUsername() + ":" + settings.getHttpPassword(), "ann:secret");
}

TEST(ConnectionSettings, ProxyTypesHaveWords) {
    const char* const words[] = {"None", "Registry", "Specify", "WPAD", "Environment", "Auto"};
    for (int type = 0; type < std::ssize(words); ++type) {
        EXPECT_EQ(Settings::proxyTypeToString(type), words[type]);
        EXPECT_EQ(Settings::proxyTypeStringToEnum(words[type]), type);
    }
    EXPECT_EQ(Settings::proxyTypeStringToEnum("wpad"), 3);
    EXPECT_EQ(Settings::proxyTypeStringToEnum(" none"), -1);
    EXPECT_EQ(Settings::proxyTypeToString(-1), "");
    EXPECT_EQ(Settings::proxyTypeStringToEnum(""), -1);

    std::string keys;
    for (const auto& [key, text, value] : Settings::proxy_type_strings)
        keys += std::string(key) + "=" + std::to_string(value) + " ";
    EXPECT_EQ(keys, "none=0 auto=5 registry=1 specify=2 wpad=3 environment=4 =-1 ");
}

} // namespace
