// Runs a search on a Vorlex Server and downloads its results file.
//
// Usage: submit_search SERVER-URL PEAK-LIST RESULTS-FILE [FIELD=VALUE...]
// For instance:
//     submit_search https://example.org/vorlex/cgi peaks.mgf out.dat DB=Proteins CLE=Trypsin
//
// The fields are those of the server's search form. Where the server has logins, set the
// environment variables VORLEX_USER and VORLEX_PASSWORD.

#include <kestrix/kestrix.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

using namespace zentavo;
using Form = zv_http_client_mime;
using Search = zv_http_client_search;

namespace {

int fail(const std::string& reason) {
    std::cerr << reason << '\n';
    return EXIT_FAILURE;
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return fail("Usage: submit_search SERVER-URL PEAK-LIST RESULTS-FILE [FIELD=VALUE...]");
    const std::string peakList = argv[2];
    if (!std::filesystem::is_regular_file(peakList))
        return fail("No such file: " + peakList);

    Form form;
    for (int i = 4; i < argc; ++i) {
        const std::string field = argv[i];
        const std::size_t equals = field.find('=');
        if (equals == std::string::npos)
            return fail("Not FIELD=VALUE: " + field);
        form.append(field.substr(0, equals), field.substr(equals + 1));
    }
    // The file comes last, and is streamed from disk after the form's text.
    form.appendFile("FILE", std::filesystem::path(peakList).filename(), "text/plain", "");

    zv_http_client client(argv[1], zv_connection_settings());
    zv_http_client_session session; // logs out when it goes
    const auto login =
        client.userLogin(variable("VORLEX_USER"), variable("VORLEX_PASSWORD"), session);
    if (login != zv_http_client::L_SUCCESS)
        return fail("No login (code " + std::to_string(login) + "). " +
                    client.getLastErrorString());

    const std::string boundary = "----submit-search-5f0c9e27";
    Search search;
    zv_http_helper_progress progress;
    if (!session.submitSearch(search, Form::formatHeader(boundary, Form::CT_FORMDATA),
                              form.format(boundary, Form::CONTENT_CONTINUES), peakList,
                              Form().format(boundary, Form::CONTENT_TERMINATES), progress))
        return fail("Not submitted. " + session.getLastErrorString());
    std::cout << "Submitted as task " << search.getSearchTaskID() << std::endl;

    Search::SearchStatusCode status = Search::SS_ASSIGNED;
    int number = 0;
    while (status >= Search::SS_ASSIGNED && status <= Search::SS_RUNNING) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!search.getStatus(status, number))
            return fail("No status. " + search.getLastErrorString());
        if (status == Search::SS_RUNNING)
            std::cout << number << "% done" << std::endl;
    }
    if (status == Search::SS_UNKNOWN)
        return fail("The server does not know the task.");
    if (status != Search::SS_COMPLETE)
        return fail("The search failed with error " + std::to_string(number));

    if (!search.downloadResultsFile(argv[3], progress, Search::DO_WITH_IONS))
        return fail(search.getLastErrorString());
    std::cout << "Saved " << progress.getCurrentBytes() << " bytes in " << argv[3] << '\n';
}
