// Damaged documents of the sibling program: read, and the project data saved and read again.

#include "kestrix/ms1/plintor_data.hpp"
#include "kestrix/ms1/plintor_master_project.hpp"
#include "kestrix/ms1/plintor_search_status.hpp"
#include "kestrix/platform/exceptions.hpp"
#include "support/files.hpp"
#include "targets.hpp"

#include <string>

namespace kestrix_test {
namespace {

using namespace zentavo;

// The string is static because callers pass on its c_str(), which has to outlive the call.
const std::string& schemaDirectory() {
    static const std::string directory = sourcePath("schemas") + "/";
    return directory;
}

/// Asks a project for everything it answers.
void askEverything(const zv_plintor_data& data) {
    // Runs from one below the first index to one past the last: two searches are asked for as 0,
    // 1, 2 and 3, and an empty project still for 0 and 1. The result is dereferenced at once, so
    // the walk counts on an object for the outer indexes too.
    for (int i = 0; i <= data.getSearchCount() + 1; ++i) {
        data.getSearch(i)->getVorlexSearchURL("F001.dat");
        data.get_zv_vorlexresults_params(i);
    }
    for (int i = 0; i <= data.getQuantCount() + 1; ++i) {
        data.getQuant(i)->getResultsStreamName();
        data.getQuant(i)->getCacheStreamName();
    }
    data.getLoadedSearchIndex();
}

void readProject(const std::string& text) {
    // Shared by all inputs; each save goes to the same project.xml.
    static const TemporaryDirectory directory;
    try {
        zv_plintor_data data;
        if (!data.loadXml(schemaDirectory().c_str(), text))
            return;
        askEverything(data);
        // Added before the save, so that the second load also meets an entry that did not come
        // from the input.
        data.addQuant("fuzz");
        const std::string path = directory.path("project.xml");
        if (data.saveXmlFile(nullptr, path)) {
            // A second object, so its answers come from the saved file alone and not from what the
            // first still holds.
            zv_plintor_data saved;
            saved.loadXmlFile(schemaDirectory().c_str(), path);
            askEverything(saved);
        }
    } catch (const NARROW_CHAR_PAL::StrDecodeError&) {
        // A significance threshold that is not base64 leaves the load this way, as documented.
    }
}

void readMasterProject(const std::string& text) {
    zv_plintor_master_project project;
    // Unlike in readProject, the outcome of the load is not looked at: the questions below go to
    // whatever the project holds afterwards, even after a refused document.
    project.loadXml(schemaDirectory().c_str(), text);
    for (int i = 0; i <= project.getNumSubprojects() + 1; ++i)
        project.getSubproject(i)->getRawAbsolutePath();
    for (int i = 0; i <= project.getNumSearches() + 1; ++i) {
        // Refers to an object reached through project, so it is used only while project lives.
        const zv_plintor_master_search& search = *project.getSearch(i);
        search.getCombinedPeptideSummaryCacheStreamName();
        for (int j = 0; j <= search.getNumSubsearches() + 1; ++j)
            search.getSubsearch(j)->getTitle();
    }
}

void readSearchStatus(const std::string& text) {
    zv_plintor_search_status_list list;
    list.loadXml(schemaDirectory().c_str(), text);
    // The same bounds as for projects, one index beyond each end.
    for (int i = 0; i <= list.getNumSearches() + 1; ++i) {
        list.getSearch(i)->getResfileStreamName();
        list.getSearch(i)->getPeptideSummaryCacheStreamName();
    }
}

struct Document {
    void (*read)(const std::string& text);
    const char* sampleFile;
};

// The position is the letter's meaning, so the order matters to existing inputs. The first two
// letters lead to the same reader and differ only in the sample that seeds them.
constexpr Document kDocuments[] = {
    {readProject, "tests/ms1/data/project.xml"},
    {readProject, "tests/ms1/data/old_project.xml"},
    {readMasterProject, "tests/ms1/data/master_project.xml"},
    {readSearchStatus, "tests/ms1/data/search_status.xml"},
};

/// A letter for the kind of document, and the document.
void run(std::string_view input) {
    // Removes the letter from input, so the reader gets the document alone.
    const Document& document = kDocuments[takeChoice(input, std::size(kDocuments))];
    document.read(std::string(input));
}

Inputs seeds() {
    Inputs inputs;
    // Each sample gets the letter of its own position, so an unchanged seed reaches the reader it
    // was written for.
    for (const Document& document : kDocuments)
        inputs.push_back(letterFor(inputs.size()) + readFile(sourcePath(document.sampleFile)));
    return inputs;
}

} // namespace

const FuzzTarget kSiblingDocuments{"sibling_documents", run, seeds};

} // namespace kestrix_test
