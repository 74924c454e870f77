// Where a request goes and what it trusts: TLS, redirects and proxies.

#include "http/http_fixture.hpp"

#include "support/environment.hpp"

namespace kestrix_test {
namespace {

using namespace zentavo;
using testing::ElementsAre;
using testing::IsEmpty;
using Settings = zv_connection_settings;

class Tls : public HttpFixture {
protected:
    Tls() { secure.on("", "confidential"); }

    [[nodiscard]] ScopedVariable trustTheServer() {
        return {"SSL_CERT_FILE", directory.write("trusted.pem", secure.certificate()).c_str()};
    }

    LoopbackServer secure{LoopbackServer::kHttps};
};

TEST_F(Tls, SendsNothingToAServerThatCannotProveItsName) {
    EXPECT_EQ(
        zv_http_helper(secure.url(), directSettings()).httpGetString("a", reply).systemError(),
        EKEYREJECTED);

    const ScopedVariable trust = trustTheServer();
    const std::string port = secure.address().substr(secure.address().find(':'));
    zv_http_helper otherName("https://localhost" + port, directSettings());
    EXPECT_EQ(otherName.httpGetString("a", reply).systemError(), EKEYREJECTED);
    EXPECT_THAT(secure.requests(), IsEmpty());
}

TEST_F(Tls, IsUsedWhateverTheCaseOfTheScheme) {
    const ScopedVariable trust = trustTheServer();
    zv_http_helper helper("HTTPS://" + secure.address(), directSettings());
    EXPECT_TRUE(helper.httpGetString("a", reply)) << helper.getLastErrorString();
    EXPECT_EQ(reply, "confidential");

    zv_http_helper plain("HTTPS://" + server.address(), directSettings(/*timeoutInSeconds=*/1));
    EXPECT_FALSE(plain.httpGetString("login?password=secret", reply));
    EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(Tls, RedirectsFollowThePolicy) {
    const ScopedVariable trust = trustTheServer();
    server.on("target", "public");
    server.on("up", redirectTo(secure.url() + "/target"));
    secure.on("down", redirectTo(server.url() + "/target"));
    const struct {
        Settings::REDIRECT_POLICY policy;
        int statusUp, statusDown;
    } cases[] = {
        {Settings::REDIRECT_POLICY_ALWAYS, 200, 200},
        {Settings::REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP, 200, 302},
        {Settings::REDIRECT_POLICY_NEVER, 302, 302},
    };
    for (const auto& c : cases) {
        Settings settings = directSettings();
        settings.setRedirectPolicy(c.policy);
        const auto statusOf = [&](const LoopbackServer& first, const char* url) {
            const auto result = zv_http_helper(first.url(), settings).httpGetString(url, reply);
            return result.getSystemError() == 0 ? result.getHttpStatusCode() : 0;
        };
        EXPECT_EQ(statusOf(server, "up"), c.statusUp) << c.policy;
        EXPECT_EQ(statusOf(secure, "down"), c.statusDown) << c.policy;
    }
}

using Redirects = HttpFixture;

TEST_F(Redirects, NeitherLeaveTheWebNorGoOnForEver) {
    server.on("local", redirectTo("file://" + directory.write("private", "private")));
    EXPECT_EQ(http.httpGetString("local", reply).getHttpStatusCode(), 302);
    server.takeTargets();

    server.on("loop", redirectTo("loop", 301));
    EXPECT_EQ(http.httpGetString("loop", reply).getHttpStatusCode(), 301);
    EXPECT_EQ(server.takeTargets(), std::vector<std::string>(11, "loop"));
    EXPECT_EQ(reply, "untouched");
}

TEST_F(Redirects, CarryCredentialsToNoOtherServer) {
    const auto guarded = [](const HttpRequest& request) {
        return request.header("Authorization").empty()
                   ? HttpReply{401, {{"WWW-Authenticate", "Basic realm=\"a\""}}}
                   : HttpReply{.body = request.header("Authorization")};
    };
    LoopbackServer stranger;
    stranger.on("", guarded);
    server.on("guarded", guarded);
    server.on("near", redirectTo("guarded"));
    server.on("far", redirectTo(stranger.url()));

    Settings settings = directSettings();
    settings.setHttpUsername("bob");
    settings.setHttpPassword("pw");
    zv_http_helper helper(server.url(), settings);
    EXPECT_TRUE(helper.httpGetString("near", reply));
    EXPECT_EQ(reply, "Basic Ym9iOnB3");
    EXPECT_EQ(helper.httpGetString("far", reply).getHttpStatusCode(), 401);
    EXPECT_EQ(stranger.lastRequest().header("Authorization"), "");
}

class Proxies : public HttpFixture {
protected:
    LoopbackServer proxy;
    const ScopedVariable httpProxy{"http_proxy", proxy.address().c_str()};
    const ScopedVariable httpsProxy{"https_proxy", ""};
    const ScopedVariable noProxy{"no_proxy", ""};
};

TEST_F(Proxies, AreChosenByTheSettingsType) {
    LoopbackServer named;
    server.on("", "direct");
    proxy.on("http://", "environment");
    named.on("http://", "named");
    const std::string byName =
        "http://localhost" + server.address().substr(server.address().find(':'));
    const struct {
        Settings::PROXY_TYPE type;
        const char* noProxy;
        std::string base, route;
    } cases[] = {
        {Settings::PROXY_TYPE_NO_PROXY, "", server.url(), "direct"},
        {Settings::PROXY_TYPE_WPAD, "", server.url(), "direct"},
        {Settings::PROXY_TYPE_AUTO, "", server.url(), "environment"},
        {Settings::PROXY_TYPE_FROM_REGISTRY, "", server.url(), "environment"},
        {Settings::PROXY_TYPE_ENVIRONMENT, "", byName, "environment"},
        {Settings::PROXY_TYPE_ENVIRONMENT, "a.example,127.0.0.1", server.url(), "direct"},
        {Settings::PROXY_TYPE_ENVIRONMENT, "a.example;<local>", byName, "direct"},
        {Settings::PROXY_TYPE_SPECIFY, "127.0.0.1", server.url(), "named"},
        {Settings::PROXY_TYPE_SPECIFY, "", byName, "direct"},
    };
    for (const auto& c : cases) {
        const ScopedVariable bypass("no_proxy", c.noProxy);
        Settings settings;
        settings.setProxyServer(named.address());
        settings.setProxyServerType(c.type);
        reply.clear();
        zv_http_helper(c.base, settings).httpGetString("a", reply);
        EXPECT_EQ(reply, c.route) << c.type << ' ' << c.noProxy << ' ' << c.base;
    }
}

TEST_F(Proxies, GetTheirCredentialsAndATunnelForHttps) {
    proxy.on("", [](const HttpRequest& request) {
        return request.header("Proxy-Authorization") == "Basic Ym9iOnB3"
                   ? HttpReply{.status = request.method == "CONNECT" ? 403 : 200}
                   : HttpReply{407, {{"Proxy-Authenticate", "Basic realm=\"a\""}}, "Who is it?"};
    });
    Settings settings("", "", "bob", "pw");
    settings.setProxyServer(proxy.address());
    EXPECT_TRUE(zv_http_helper("http://far.invalid/cgi", settings).httpGetString("a", reply));
    EXPECT_EQ(proxy.lastRequest().target, "http://far.invalid/cgi/a");

    zv_http_helper secure("https://far.invalid/cgi", settings);
    zv_http_helper_handles handles;
    EXPECT_FALSE(secure.httpPostFile("/a", "", "input", "", "", handles, progress));
    EXPECT_THAT(secure.getLastErrorString(), testing::EndsWith("a tunnel with status 403"));
    EXPECT_EQ(proxy.lastRequest().method, "CONNECT");
    EXPECT_EQ(proxy.lastRequest().target, "far.invalid:443");
}

TEST_F(Proxies, AreListedAsTheSchemeAllows) {
    const std::vector<std::string> untouched = {"untouched"};
    const struct {
        Settings::PROXY_TYPE type;
        std::string server, base;
        bool useForOtherSchemes;
        std::vector<std::string> listed;
    } cases[] = {
        {Settings::PROXY_TYPE_NO_PROXY, "p:1", "http://a", false, {}},
        {Settings::PROXY_TYPE_AUTO, "", "ftp://a", false, {}},
        {Settings::PROXY_TYPE_SPECIFY, "", "http://a", false, untouched},
        {Settings::PROXY_TYPE_SPECIFY, "p:1", "http://a", false, {"p:1"}},
        {Settings::PROXY_TYPE_SPECIFY, "p:1", "https://a", false, untouched},
        {Settings::PROXY_TYPE_SPECIFY, "p:1", "ftp://a", true, {"p:1"}},
        {Settings::PROXY_TYPE_ENVIRONMENT, "", "https://a", false, untouched},
        {Settings::PROXY_TYPE_ENVIRONMENT, "", "https://a", true, {proxy.address()}},
    };
    for (const auto& c : cases) {
        Settings settings("", c.server, "bob", "pw");
        settings.setProxyServerType(c.type);
        settings.setUseHTTPProxyForFTP(c.useForOtherSchemes);
        settings.setUseHTTPProxyForHTTPS(c.useForOtherSchemes);
        std::vector<std::string> proxies = untouched, users = untouched, passwords = untouched;
        EXPECT_EQ(zv_http_helper(c.base, settings).getProxyConfig(proxies, users, passwords),
                  c.listed != untouched);
        EXPECT_EQ(proxies, c.listed) << c.type << ' ' << c.base;
        EXPECT_EQ(users.size(), proxies.size());
        if (c.listed == std::vector<std::string>{"p:1"}) {
            EXPECT_THAT(passwords, ElementsAre("pw"));
        }
    }
}

} // namespace
} // namespace kestrix_test
