// The members of the server_config module that need a results file.

#include "kestrix/results/text_results_file.hpp"
#include "kestrix/server_config/options.hpp"
#include "kestrix/server_config/unigene.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

namespace {

struct Placeholder {
    std::string_view name;
    std::string_view text;
};

/// In the order of the names that staticGetPercolatorFileNames() gives.
constexpr std::string_view kPercolatorPlaceholders[] = {"%percolator_pip", "%percolator_target_pop",
                                                        "%percolator_decoy_pop"};

/// In one pass: a path that happens to hold "%session_id" must not draw the session into it.
std::string fillIn(std::string_view command, const std::vector<Placeholder>& placeholders) {
    std::string filled;
    while (!command.empty()) {
        const auto found = std::ranges::find_if(placeholders, [&](const Placeholder& candidate) {
            return command.starts_with(candidate.name);
        });
        const bool isPlaceholder = found != placeholders.end();
        filled += isPlaceholder ? found->text : command.substr(0, 1);
        command.remove_prefix(isPlaceholder ? found->name.size() : 1);
    }
    return filled;
}

} // namespace

int zv_vorlexoptions::getExecAfterSearch(const char* resultsFile,
                                         std::vector<std::string>& commands,
                                         std::vector<std::string>& titles,
                                         std::vector<int>& waitFor, std::vector<int>& loggingLevels,
                                         std::vector<std::string>& otherOptions,
                                         const char* sessionID, const char* taskID) const {
    const std::string path(viewOf(resultsFile));
    std::vector<std::string> percolatorFiles;
    std::vector<bool> exist;
    zv_vorlexresfilebase::staticGetPercolatorFileNames(path.c_str(), getCacheDirectory().c_str(),
                                                       *this, "", {}, percolatorFiles, exist);

    std::vector<Placeholder> placeholders{{"%resultfilepath", path},
                                          {"%resultfilename", fileNameOf(path)},
                                          {"%session_id", viewOf(sessionID)},
                                          {"%task_id", viewOf(taskID)}};
    for (std::size_t i = 0;
         i < std::min(percolatorFiles.size(), std::size(kPercolatorPlaceholders)); ++i)
        placeholders.push_back({kPercolatorPlaceholders[i], percolatorFiles[i]});

    commands.clear();
    titles.clear();
    waitFor.clear();
    loggingLevels.clear();
    otherOptions.clear();
    int count = 0;
    for (const CommandAfterSearch& checked : checkedCommands_) {
        commands.push_back(fillIn(checked.command, placeholders));
        titles.push_back(checked.title);
        waitFor.push_back(checked.waitFor);
        loggingLevels.push_back(checked.loggingLevel);
        otherOptions.push_back(checked.otherOptions);
        count += checked.command.empty() ? 0 : 1;
    }
    return count;
}

zv_unigene_dat::zv_unigene_dat(const zv_vorlexresfile_dat& resultsFile, const char* fileName)
    : zv_unigene(resultsFile, fileName), errors_(resultsFile.getErrorHandler()) {
    open(resultsFile.getCacheDirectory(/*actual=*/false), *errors_);
}

} // namespace zentavo
