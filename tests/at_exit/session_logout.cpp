// A session held by a static object logs out when the program ends: after main has returned, and
// after the objects that main's own requests left behind. Each case must end with status 0 and, in
// the sanitised build, without a report.
//
//   session_logout_at_exit reachable PROGRAM       the server outlives the session of PROGRAM
//   session_logout_at_exit reachable-tls PROGRAM   (logged_in_program), and must see it log out
//   session_logout_at_exit gone                the server ends with main, and the logout must
//                                              fail with its error logged
//
// When the server outlives the session it runs in this process and the session in another,
// because the web server's own static objects are gone as well by the time the session logs out.

#include "client/client_fixture.hpp"
#include "kestrix/logging/loggers.hpp"
#include "kestrix/logging/logging_monitor.hpp"
#include "support/environment.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using namespace kestrix_test;
using zentavo::zv_http_client;
using zentavo::zv_http_client_session;

int fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    return EXIT_FAILURE;
}

using zentavo::zv_loggingmonitor;

/// Collects what is logged while it lives, and once the session after it is destroyed, makes sure
/// that the logout was refused and logged.
class LoggedLogoutFailure {
public:
    LoggedLogoutFailure() {
        monitor().setLogMask(zv_loggingmonitor::LVL_ERROR | zv_loggingmonitor::LVL_WARNING);
    }

    ~LoggedLogoutFailure() {
        monitor().removeLogEventsHandler(handler_);
        const std::vector<std::string> lines = logger_.flush();
        const bool logged = std::ranges::any_of(lines, [](const std::string& line) {
            return line.find("Connection refused") != std::string::npos;
        });
        if (!logged) {
            std::fprintf(stderr, "the failed logout was not logged; the log:\n");
            for (const std::string& line : lines)
                std::fprintf(stderr, "%s\n", line.c_str());
            std::_Exit(EXIT_FAILURE);
        }
    }

private:
    static zv_loggingmonitor& monitor() { return zv_loggingmonitor::getDefaultMonitor(); }

    zentavo::zv_buffer_logger logger_;
    int handler_ = monitor().addLogEventsHandler(logger_);
};

// Built before main, so everything that main's requests set up is built after them and destroyed
// before them. The log is built first, and so outlives the session.
std::optional<LoggedLogoutFailure> failureLog;
std::optional<zv_http_client_session> session;

bool logIn(const std::string& url) {
    zv_http_client client(url, directSettings());
    return client.userLogin("ann", "secret", session.emplace()) == zv_http_client::L_SUCCESS;
}

/// Runs `program` to log in to `url`, and gives its exit status.
int logInElsewhere(std::string program, std::string url) {
    char* const arguments[] = {program.data(), url.data(), nullptr};
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0 ||
        waitpid(child, &status, 0) != child)
        return fail("cannot run the session's program");
    return WIFEXITED(status) ? WEXITSTATUS(status) : fail("the session's program crashed");
}

int logOutAtExitToReachableServer(LoopbackServer::Scheme scheme, const std::string& program) {
    LoopbackServer server(scheme);
    playVorlexServer(server);
    const TemporaryDirectory directory;
    const ScopedVariable trust("SSL_CERT_FILE",
                               directory.write("trusted.pem", server.certificate()).c_str());
    if (logInElsewhere(program, server.url()) != EXIT_SUCCESS)
        return fail("the session's program failed");
    const std::string logout = loginTarget("logout") + "&sessionID=S1";
    const std::vector<std::string> targets = server.takeTargets();
    if (targets.empty() || targets.back() != logout || std::ranges::count(targets, logout) != 1)
        return fail("the server did not see the session log out last");
    return EXIT_SUCCESS;
}

int logOutAtExitToGoneServer() {
    failureLog.emplace();
    LoopbackServer server;
    playVorlexServer(server);
    return logIn(server.url()) ? EXIT_SUCCESS : fail("the login failed");
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc >= 2 ? argv[1] : "";
    if (mode == "reachable" && argc == 3)
        return logOutAtExitToReachableServer(LoopbackServer::kHttp, argv[2]);
    if (mode == "reachable-tls" && argc == 3)
        return logOutAtExitToReachableServer(LoopbackServer::kHttps, argv[2]);
    if (mode == "gone")
        return logOutAtExitToGoneServer();
    return fail("usage: session_logout_at_exit reachable|reachable-tls PROGRAM, or gone");
}
