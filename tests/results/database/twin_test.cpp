#include "kestrix/results/results_database.hpp"
#include "kestrix/results/text_results_file.hpp"
#include "kestrix/results/vxq2dat28.hpp"
#include "results/database/repeat_search.hpp"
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

/// One search of each kind, written in both formats.
class Twins : public testing::TestWithParam<std::string> {
protected:
    Twins() {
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
        writeTextResults(text, search);
        writeResultsDatabase(database, search, {.chunkSize = 200});
    }

    std::unique_ptr<zv_vorlexresfilebase> open(const std::string& path) const {
        return zv_vorlexresfilebase::createResfile(path.c_str(), 0, "", 0,
                                                   directory.path("cache").c_str());
    }

    Search search = searchKind(GetParam());
    TemporaryDirectory directory;
    const std::string text = directory.path("F000001.dat");
    const std::string database = directory.path("F000001.vxq");
};

INSTANTIATE_TEST_SUITE_P(, Twins, testing::ValuesIn(searchKindNames()),
                         [](const auto& kind) { return kind.param; });

TEST_P(Twins, AResultsDatabaseAnswersAsItsTextTwinDoes) {
    const auto fromText = open(text);
    const auto fromDatabase = open(database);
    ASSERT_NE(dynamic_cast<zentavo::zv_vorlexresfile_vxq*>(fromDatabase.get()), nullptr);
    EXPECT_THAT(errorTexts(*fromDatabase), IsEmpty());
    EXPECT_EQ(resultsFileAnswerText(*fromDatabase), resultsFileAnswerText(*fromText));
    // The text format keeps its own order of terms, so both are made in the database's order.
    for (int query = 1; query <= fromText->getNumQueries(); ++query) {
        for (const bool withPeaks : {false, true}) {
            EXPECT_EQ(fromDatabase->getRepeatSearchString(query, withPeaks),
                      kestrix_internal::databaseRepeatSearchString(*fromText, query, withPeaks));
        }
    }
}

TEST_P(Twins, ConvertedToTextAResultsDatabaseGivesTheSameAnswersAgain) {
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

} // namespace
} // namespace kestrix_test
