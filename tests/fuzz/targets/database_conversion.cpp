// Damaged results databases, written out as text results files.

#include "kestrix/results/results_database.hpp"
#include "kestrix/results/vxq2dat28.hpp"
#include "support/files.hpp"
#include "support/results_database_writer.hpp"
#include "support/search_kinds.hpp"
#include "targets.hpp"

namespace kestrix_test {
namespace {

using namespace zentavo;

// A damaged file may claim any number of queries; so many lines show the damage as well.
constexpr int kLinesRead = 3000;

void run(std::string_view input) {
    const TemporaryDirectory directory;
    const std::string path = directory.write("F000001.vxq", input);
    const auto opened = zv_vorlexresfilebase::createResfile(path.c_str(), 0, "", 0,
                                                            directory.path("cache").c_str());
    auto* file = dynamic_cast<zv_vorlexresfile_vxq*>(opened.get());
    if (file == nullptr)
        return;
    zv_vxq2dat28 converter(*file);
    for (int pass = 0; pass < 2; ++pass) {
        for (int line = 0; line < kLinesRead && !converter.getNextLine().empty(); ++line) {
        }
        converter.rewind();
        converter.includeQuerySectionIonsLines(false);
    }
}

Inputs seeds() {
    const TemporaryDirectory directory;
    Inputs inputs;
    const std::string path = directory.path("seed.vxq");
    // Small pages, so that a seed is small enough for the fuzzer to change as a whole.
    constexpr int kPageSize = 512;
    for (const char* kind : {"Plain", "MixturesOfAFingerprint"}) {
        writeResultsDatabase(path, searchKind(kind), {.chunkSize = 300, .pageSize = kPageSize});
        inputs.push_back(readFile(path));
    }
    writeResultsDatabase(path, searchKind("Decoy"),
                         {.storedText = {.lineEnd = "\r\n"}, .keys = false, .pageSize = kPageSize});
    inputs.push_back(readFile(path));
    return inputs;
}

} // namespace

const FuzzTarget kDatabaseConversion = {"database_conversion", run, seeds};

} // namespace kestrix_test
