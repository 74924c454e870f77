/*
 * Checks how further results files are appended to an open one, so that several are read as one.
 * Queries are numbered on through the files in the order of appending, and a lookup by the overall
 * number is led to the file and the query it stands for. A file searched with other settings is
 * refused with its reason and leaves the first file as it was. An appended file can also take over
 * paths and settings of the first.
 */
#include "results/text/text_results_access.hpp"
#include "results_fixture.hpp"

namespace kestrix_test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Each test of this suite runs twice, once for either value of the parameter, and has to give the
// same answers both times.
class MultiFile : public BothWaysTest {};
INSTANTIATE_TEST_SUITE_P(, MultiFile, testing::Bool(), wayName);

TEST_P(MultiFile, QueriesAreNumberedOnAndFoundInTheirOwnFile) {
    // Nothing in the first file has a tag or sequence matches, so that the later change of both
    // answers can only come from an appended file.
    const auto file =
        open({.queries = std::vector<Query>(10), .parameters = {{"LIBRARY_SEARCH", "1"}}});
    EXPECT_FALSE(file->anyTag() || file->anyFastaMatches());
    const Query second{.matches = {{"PEPTIDEK", 40, {{"ONLY2"}}}},
                       .library = {{}},
                       .candidates = 77,
                       .charge = 3,
                       .title = "in file two",
                       .details = {{"Tag1", "t:x"}}};
    // The file with the special query is written first but appended last. File numbers follow the
    // order of appending, so it becomes file 3.
    const std::string other = write(textResults({.queries = {{}, second, {}}},
                                                {.edits = {{"summary", "qionmobility2", "0.9"}}}));
    // The file appended in between has no queries, so it takes the number 2 without moving the
    // numbering on.
    ASSERT_EQ(
        file->appendResfile(write(textResults({.parameters = {{"LIBRARY_SEARCH", "1"}}})).c_str()),
        2);
    ASSERT_EQ(file->appendResfile(other.c_str()), 3);
    EXPECT_THAT(errorTexts(*file), IsEmpty());

    // File 0 stands for all files together: 10 + 0 + 3 = 13. A file number past the last gives -1.
    EXPECT_THAT((std::vector{file->getNumQueries(0), file->getNumQueries(1), file->getNumQueries(2),
                             file->getNumQueries(3), file->getNumQueries(4)}),
                ElementsAre(13, 10, 0, 3, -1));
    int query = 0;
    int fileId = 0;
    // Query 12 is past the 10 of the first file and the 0 of the second, so it is query 12 - 10 =
    // 2 of file 3. Query 14 is beyond all 13, and both results are then set to -1.
    EXPECT_TRUE(file->getSrcQueryAndFileIdForMultiFile(12, query, fileId));
    EXPECT_EQ(std::pair(query, fileId), std::pair(2, 3));
    EXPECT_FALSE(file->getSrcQueryAndFileIdForMultiFile(14, query, fileId));
    EXPECT_EQ(std::pair(query, fileId), std::pair(-1, -1));
    // A number below 1 falls to the first file, which has no such query.
    for (const int below : {0, -3}) {
        EXPECT_FALSE(file->getSrcQueryAndFileIdForMultiFile(below, query, fileId));
        EXPECT_EQ(std::pair(query, fileId), std::pair(below, 1));
    }
    // The way back adds the queries of the earlier files: 10 + 0 + 2 = 12. File 3 has only three
    // queries, so its query 4 has no overall number.
    EXPECT_EQ(file->getMultiFileQueryNumber(2, 3), 12);
    EXPECT_EQ(file->getMultiFileQueryNumber(4, 3), -1);
    EXPECT_EQ(file->getFileName(3), other);
    EXPECT_EQ(file->getResfile(4), nullptr);
    EXPECT_EQ(file->getNumHits(), -1);

    EXPECT_EQ(file->getObservedCharge(12), 3);
    EXPECT_EQ(file->getQmatch(12, zentavo::zv_psm_types::PSM_LIBRARY), 77);
    // The number inside a key is translated as well: qionmobility12 is stored in the third file as
    // qionmobility2, and q12_p1_terms as q2_p1_terms.
    EXPECT_EQ(file->getSectionValueStr(Dat::SEC_SUMMARY, "qionmobility12"), "0.9");
    EXPECT_EQ(file->getSectionValueStr(Dat::SEC_PEPTIDES, "q12_p1_terms"), "K,A");
    // An accession carries no query number, so the protein has to be found in whichever file holds
    // it.
    EXPECT_THAT(file->getSectionValueStr(Dat::SEC_PROTEINS, "\"ONLY2\""),
                testing::HasSubstr("Protein ONLY2"));
    EXPECT_EQ(file->getInputQuery(12).getStringTitle(true), "in file two");
    EXPECT_TRUE(file->anyTag() && file->anyFastaMatches());
    kestrix_internal::KeyLines lines;
    kestrix_internal::TextResultsAccess::readMatchLines(*file, Dat::SEC_PEPTIDES, 12, lines);
    EXPECT_EQ(lines.find("p1_terms"), "K,A");
}

TEST_F(ResultsTest, ASearchWithOtherSettingsIsNotAppended) {
    // Each case changes one line of an otherwise equal file, so the reason given can only come
    // from that line. For the database, the value of the file to be appended is named first.
    const std::pair<LineEdit, std::string> cases[] = {
        {{"parameters", "CLE", "Lys-C"}, "Enzyme"},
        {{"parameters", "ERRORTOLERANT", "1"}, "error tolerant search"},
        {{"parameters", "DB", "Other"}, "different database (Other),(TestProt)"},
        {{"masses", "delta32", "1,Last"}, "Variable modifications"},
        {{"masses", "C", "160"}, "residue or terminus masses"},
    };
    for (const auto& [edit, difference] : cases) {
        // A new first file for each case keeps the errors of earlier cases out of the exact list
        // expected below.
        const auto file = open({});
        const std::string other = write(textResults({}, {.edits = {edit}}));
        // A refusal returns 0, where success gives the number of the new file, and the count of
        // files stays at 1.
        EXPECT_EQ(file->appendResfile(other.c_str()), 0);
        EXPECT_EQ(file->getNumberOfResfiles(), 1);
        const std::string reason = " because " + difference + " values are different";
        EXPECT_THAT(errorTexts(*file), ElementsAre("The file cannot be appended" + reason,
                                                   "The file " + other + " cannot be appended to " +
                                                       file->getFileName() + reason));
    }
    const auto file = open({});
    EXPECT_EQ(file->appendResfile("missing.dat"), 0);
    EXPECT_EQ(file->getLastError(), zentavo::zv_errs::ERR_NOSUCHFILE);
}

TEST_F(ResultsTest, AnAppendedFileTakesOverTheSettingsOfTheFirst) {
    const auto file = open({});
    // The schema path is set before the append, and the appended file must report it as its own.
    file->setXMLschemaFilePath(Dat::XML_SCHEMA_DIRECTORY, "xsd/");
    ASSERT_EQ(file->appendResfile(write(textResults({})).c_str(), Dat::RESFILE_USE_PARENT_PARAMS),
              2);
    const auto* second = file->getResfile(2);
    EXPECT_EQ(second->getCacheDirectory(false), cache);
    EXPECT_EQ(second->getXMLschemaFilePath(Dat::XML_SCHEMA_DIRECTORY), "xsd/");

    // This is set only after the append and on the first file, yet the second one prints it, so
    // the setting has to reach files that are already appended.
    file->resetKeepAlive(5, "alive");
    testing::internal::CaptureStdout();
    second->outputKeepAlive(Dat::KA_QUANTITATION, 0, "", 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "alive");
}

} // namespace
} // namespace kestrix_test
