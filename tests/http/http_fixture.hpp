#pragma once

#include "kestrix/http/helper.hpp"
#include "server/loopback_server.hpp"
#include "support/files.hpp"

#include <gmock/gmock.h>

#include <future>
#include <string>

namespace kestrix_test {

/// Settings on which the proxy variables of the environment have no effect.
inline zentavo::zv_connection_settings directSettings(int timeoutInSeconds = 60) {
    zentavo::zv_connection_settings settings;
    settings.setProxyServerType(zentavo::zv_connection_settings::PROXY_TYPE_NO_PROXY);
    settings.setConnectionTimeout(timeoutInSeconds);
    return settings;
}

/// Aborts `progress` from another thread, as soon as `server` holds a reply back.
[[nodiscard]] inline std::future<void> abortWhenHeld(const LoopbackServer& server,
                                                     zentavo::zv_http_helper_progress& progress) {
    return std::async(std::launch::async, [&] {
        EXPECT_TRUE(server.waitForHeldReplies(1));
        progress.setAbort();
    });
}

class HttpFixture : public testing::Test {
protected:
    LoopbackServer server;
    zentavo::zv_http_helper http{server.url(), directSettings()};
    zentavo::zv_http_helper_progress progress;
    const TemporaryDirectory directory;
    const std::string file = directory.path("local");
    std::string reply = "untouched";
};

} // namespace kestrix_test
