// Runs a program against the scripted Vorlex Server, and then prints what the server was asked.
//
// Usage: with_server RESULTS-FILE PROGRAM [ARGUMENT...]
// The program gets the server's URL before the other arguments. The exit status is the program's.

#include "server/vorlex_scripts.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "Usage: with_server RESULTS-FILE PROGRAM [ARGUMENT...]\n";
        return EXIT_FAILURE;
    }
    setenv("no_proxy", "127.0.0.1", /*overwrite=*/1);
    std::ostringstream results;
    results << std::ifstream(argv[1], std::ios::binary).rdbuf();
    kestrix_test::LoopbackServer server;
    kestrix_test::playVorlexServer(server, results.str());

    std::string url = server.url();
    std::vector<char*> arguments(argv + 2, argv + argc + 1);
    arguments.insert(arguments.begin() + 1, url.data());
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, argv[2], nullptr, nullptr, arguments.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child) {
        std::cerr << "Cannot run " << argv[2] << '\n';
        return EXIT_FAILURE;
    }

    for (const kestrix_test::HttpRequest& request : server.requests())
        std::cout << request.method << ' ' << request.target << '\n' << request.body;
    return WIFEXITED(status) ? WEXITSTATUS(status) : EXIT_FAILURE;
}
