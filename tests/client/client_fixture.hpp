#pragma once

#include "http/http_fixture.hpp"
#include "kestrix/client/client.hpp"
#include "server/vorlex_scripts.hpp"

namespace kestrix_test {

/// The request for an action of the login script; parameters may follow the action's name.
inline std::string loginTarget(const std::string& action) {
    return "login.pl?action=" + action + "&display=nothing&onerrdisplay=nothing";
}

inline std::string permissionProbe(const std::string& sessionId = "S1") {
    return loginTarget("ispermitted&sectask=20") + "&sessionID=" + sessionId;
}

/// A reply that reports the server's error `number`.
inline std::string serverError(int number) {
    return "error=" + std::to_string(number) + "\n";
}

/// How a form field with a value looks in the body of a POST.
inline std::string formField(const std::string& boundary, const std::string& name,
                             const std::string& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value + "\r\n";
}

/// A client and a server on which nobody has logged in yet.
class ClientFixture : public HttpFixture {
protected:
    ClientFixture() { playVorlexServer(server); }

    zentavo::zv_http_client client{server.url(), directSettings()};
    zentavo::zv_http_client_session session;
};

class LoggedInFixture : public ClientFixture {
protected:
    LoggedInFixture() {
        EXPECT_EQ(client.userLogin("ann", "secret", session), zentavo::zv_http_client::L_SUCCESS);
        server.takeTargets();
    }
};

} // namespace kestrix_test
