#include "kestrix/results/results_database.hpp"
#include "kestrix/results/vxq2dat28.hpp"
#include "support/files.hpp"
#include "support/results_answers.hpp"
#include "support/results_database_writer.hpp"
#include "support/search_kinds.hpp"

#include <gmock/gmock.h>

#include <memory>

namespace kestrix_test {
namespace {

using testing::IsEmpty;
using zentavo::zv_vorlexresfilebase;
using zentavo::zv_vxq2dat28;

std::vector<std::string> errorTexts(const zentavo::zv_errors& owner) {
    std::vector<std::string> texts;
    const zentavo::zv_errs& errors = *owner.getErrorHandler();
    for (int entry = 1; entry <= errors.getNumberOfErrors(); ++entry)
        texts.push_back(errors.getErrorString(entry));
    return texts;
}

/// One search of each kind, as a results database.
class Conversion : public testing::TestWithParam<std::string> {
protected:
    Conversion() {
        search.queries.push_back({.intensity = 99.5,
                                  .retentionTime = 30.5,
                                  .peaks = {{100.5, 20}, {200.25, 30}},
                                  .details = {{"PepTol", "2.5,Da"},
                                              {"INTERNALS", "0,500"},
                                              {"INSTRUMENT", "ESI-TRAP"},
                                              {"RULES", "1,2,8"},
                                              {"ion_mobility", "0.75"},
                                              {"scans", "12"},
                                              {"rawscans", "3"},
                                              {"Seq1", "s1"},
                                              {"Tag1", "e:abc"}}});
        writeResultsDatabase(database, search, {.chunkSize = 200});
    }

    std::unique_ptr<zv_vorlexresfilebase> open(const std::string& path) const {
        return zv_vorlexresfilebase::createResfile(path.c_str(), 0, "", 0,
                                                   directory.path("cache").c_str());
    }

    Search search = searchKind(GetParam());
    TemporaryDirectory directory;
    const std::string database = directory.path("F000001.vxq");
};

INSTANTIATE_TEST_SUITE_P(, Conversion, testing::ValuesIn(searchKindNames()),
                         [](const auto& kind) { return kind.param; });

TEST_P(Conversion, GivesATextResultsFileThatAnswersAsTheDatabaseDoes) {
    const auto fromDatabase = open(database);
    auto& resultsDatabase = dynamic_cast<zentavo::zv_vorlexresfile_vxq&>(*fromDatabase);
    zv_vxq2dat28 converter(resultsDatabase);
    ASSERT_TRUE(converter.isConversionSupported());
    std::string converted;
    for (std::string line; !(line = converter.getNextLine()).empty();)
        converted += line;
    EXPECT_THAT(errorTexts(converter), IsEmpty());
    const std::string path = directory.path("F000002.dat");
    writeFile(path, converted);
    const auto again = open(path);
    EXPECT_THAT(errorTexts(*again), IsEmpty());
    EXPECT_EQ(resultsFileAnswerText(*again), resultsFileAnswerText(*fromDatabase));
}

TEST(ConversionOfLists, AListStoredWithoutIndexesIsWrittenAsTheOneValueItWas) {
    TemporaryDirectory directory;
    const std::string database = directory.path("F000001.vxq");
    Search search;
    search.queries.push_back(
        {.details = {{"scans", "1001,1002"}, {"rtinseconds", "5.5,,6.5"}, {"rawscans", "7"}}});
    writeResultsDatabase(database, search);
    zentavo::zv_vorlexresfile_vxq resultsDatabase(database.c_str(), 0, "", 0,
                                                  directory.path("cache").c_str());
    zv_vxq2dat28 converter(resultsDatabase);
    std::vector<std::string> listLines;
    for (std::string line; !(line = converter.getNextLine()).empty();) {
        if (line.starts_with("scans") || line.starts_with("rtinseconds") ||
            line.starts_with("rawscans"))
            listLines.push_back(line);
    }
    EXPECT_THAT(listLines, testing::ElementsAre("scans=1001,1002\n", "rawscans=7\n",
                                                "rtinseconds=5.5,,6.5\n"));
}

} // namespace
} // namespace kestrix_test
