// Logs in to the server at the URL that it is given, and leaves the logout to the destructor of a
// static object, after main has returned. It links kestrix alone, as a user's program would, so
// that nothing else sets up before main what a request needs.
//
// Usage: logged_in_program URL

#include "kestrix/client/client.hpp"

#include <cstdlib>
#include <optional>

namespace {

using zentavo::zv_connection_settings;
using zentavo::zv_http_client;

// Built before main, so everything that main's requests set up is built after it and destroyed
// before it.
std::optional<zentavo::zv_http_client_session> session;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return EXIT_FAILURE;
    zv_connection_settings settings;
    settings.setProxyServerType(zv_connection_settings::PROXY_TYPE_NO_PROXY);
    zv_http_client client(argv[1], settings);
    return client.userLogin("ann", "secret", session.emplace()) == zv_http_client::L_SUCCESS
               ? EXIT_SUCCESS
               : EXIT_FAILURE;
}
