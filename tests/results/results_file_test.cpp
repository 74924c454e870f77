/*
 * Checks a results file as a whole: telling its format, answering when it cannot be read,
 * comparing versions, locating schemas, restoring errors, reporting progress and naming the
 * Percolator files. The tests write small files into the fixture's folder, open them and compare
 * answers with the error list. Keep-alive texts are read back through the getter or caught from
 * standard output. The Percolator settings are first encoded as one text, and the digest of that
 * text then becomes part of the file names.
 */
#include "kestrix/system/progress_info.hpp"
#include "platform/md5.hpp"
#include "results/results_file_access.hpp"
#include "results_fixture.hpp"

#include <filesystem>

namespace kestrix_test {
namespace {

using namespace std::string_literals;
using Access = kestrix_internal::ResultsFileAccess;
using testing::ElementsAre;
using testing::IsEmpty;
using zentavo::zv_errs;

class ResultsFile : public ResultsTest {};

// Only the text is of interest. The other results go into variables that are thrown away, one of
// them used three times.
std::string keepAliveText(const Dat& file) {
    Dat::KA_TASK task{};
    int number = 0;
    std::string accession;
    std::string text;
    file.getKeepAlive(task, number, accession, number, number, text);
    return text;
}

TEST_F(ResultsFile, FormatsAreRecognisedByTheirFirstBytes) {
    // 15 characters and 53 zeros put the next four bytes at offset 68, where an SQLite file keeps
    // its application id. The literal needs its s suffix to make a std::string that can be added
    // to.
    const std::string sqlite = "SQLite format 3"s + std::string(53, '\0');
    // The four bytes must agree in full: a different last byte or a missing one makes the file
    // unknown. A MIME file must also be multipart, so text/plain is not enough.
    const std::pair<std::string, Dat::RESFILE_TYPE> cases[] = {
        {"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=x", Dat::RESFILE_DAT28},
        {"[MS BioTools]", Dat::RESFILE_DAT28},
        {sqlite + "\x0f\xf8\x0c\x38", Dat::RESFILE_VXQ},
        {sqlite + "\x0f\xf8\x0c\x39", Dat::RESFILE_UNKNOWN},
        {sqlite + "\x0f\xf8\x0c", Dat::RESFILE_UNKNOWN},
        {"MIME-Version: 1.0\nContent-Type: text/plain\n", Dat::RESFILE_UNKNOWN},
        {"", Dat::RESFILE_UNKNOWN},
    };
    for (const auto& [bytes, type] : cases) {
        const std::string name = write(bytes);
        EXPECT_EQ(Dat::resfileType(name), type) << bytes;
        // As a file in a linked folder is reached.
        std::filesystem::create_symlink(name, name + ".link");
        EXPECT_EQ(Dat::resfileType(name + ".link"), type) << bytes;
    }
    // A folder can be named but not read as a file, and must come out as unknown.
    EXPECT_EQ(Dat::resfileType(folder.path()), Dat::RESFILE_UNKNOWN);
    EXPECT_EQ(Dat::createResfile(write(textResults({.queries = {{}}})).c_str())->getNumQueries(),
              1);
}

TEST_F(ResultsFile, AnUnrecognisedFileGivesHarmlessAnswers) {
    // The cast gives both entries one type, without which the list could not be deduced.
    for (const char* name : {"no such file", static_cast<const char*>(nullptr)}) {
        const auto file = Dat::createResfile(name);
        EXPECT_FALSE(file->isValid());
        EXPECT_EQ(file->getNumQueries(), -1);
        // The object stands for its own first file even when nothing was opened.
        EXPECT_EQ(file->getResfile(1), file.get());
        EXPECT_EQ(file->getObservedMass(1), -1);
        EXPECT_EQ(file->params().getMassType(), zentavo::MASS_TYPE_AVE);
        EXPECT_EQ(file->params().getPERCOLATE(), -1);
        EXPECT_EQ(file->getInputQuery(3).getIndex(), 0);
        EXPECT_THAT(file->getInputQuery(3).getPeakList(1), IsEmpty());
        // A single error is expected at the end, so the getters above must not add errors of their
        // own.
        EXPECT_THAT(errorTexts(*file),
                    ElementsAre("Invalid results file format - missing or corrupt headers"));
    }
}

TEST_F(ResultsFile, VersionsAreComparedByComponent) {
    // Components are compared as numbers, so 2.10 is later than 2.9. A higher minor number settles
    // it whatever the patch: 2.5 passes for 2.4.100. A missing patch does not reach even 0, while
    // the unreadable x does.
    const struct {
        std::string version;
        int major, minor, patch;
        bool atLeast;
    } cases[] = {
        {"2.4.1", 2, 4, 100, false}, {"2.5", 2, 4, 100, true},  {"2.4", 2, 4, 0, false},
        {"2.4.x", 2, 4, 0, true},    {"2.10.0", 2, 9, 0, true}, {"", 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto file = openParts({{"header", "version=" + c.version + "\n"}});
        EXPECT_EQ(file->versionGreaterOrEqual(c.major, c.minor, c.patch), c.atLeast) << c.version;
    }
    // A later patch alone (3.1.9 against 3.1.0) brings no warning; a later minor number does.
    EXPECT_THAT(errorTexts(*open({.version = "3.1.9"})), IsEmpty());
    EXPECT_THAT(
        errorTexts(*open({.version = "3.2.0"})),
        ElementsAre("Results file version 3.2.0 is newer than current Zarove version 3.1.0"));
}

TEST_F(ResultsFile, SchemaLocationsFollowTheFolder) {
    // No results file is needed for these paths, so the file name is left empty and only the
    // schema folder varies.
    const auto in = [](const char* schemas) {
        return Dat::createResfile("", 0, "", 0, "", schemas);
    };
    // Each schema gives a pair of namespace and path, and the pairs are parted by blanks.
    // Quantitation has two pairs in one string.
    EXPECT_EQ(in("xsd")->getXMLschemaFilePath(Dat::XML_SCHEMA_QUANTITATION),
              "http://zentavo.example/xmlns/schema/quantitation_1 xsd/quantitation_1.xsd "
              "http://zentavo.example/xmlns/schema/quantitation_2 xsd/quantitation_2.xsd");
    // The folder is given back as it was set, with its backslash.
    EXPECT_EQ(in("xsd\\")->getXMLschemaFilePath(Dat::XML_SCHEMA_DIRECTORY), "xsd\\");
    // A null folder selects the default path below ../html, whereas a null given to the setter
    // clears the path.
    const auto file = in(nullptr);
    EXPECT_EQ(
        file->getXMLschemaFilePath(Dat::XML_SCHEMA_UNIMOD),
        "http://www.unimod.org/xmlns/schema/unimod_2 ../html/xmlns/schema/unimod_2/unimod_2.xsd");
    EXPECT_TRUE(file->setXMLschemaFilePath(Dat::XML_SCHEMA_UNIMOD, nullptr));
    EXPECT_EQ(file->getXMLschemaFilePath(Dat::XML_SCHEMA_UNIMOD), "");
    EXPECT_FALSE(file->setXMLschemaFilePath(Dat::XML_SCHEMA_LAST, "x"));
}

TEST_F(ResultsFile, ErrorsSurviveTheTripThroughACache) {
    const auto file = openParts({});
    // The text has three fields parted by colons, and one with only two is refused. The last field
    // runs to the end, so "a: b" keeps its colon.
    EXPECT_FALSE(Access::setErrorInfoFromString(*file, "33:2"));
    EXPECT_TRUE(Access::setErrorInfoFromString(*file, "33:2:a: b"));
    EXPECT_TRUE(Access::setErrorInfoFromString(*file, "33:0:other"));
    EXPECT_FALSE(file->isValid());
    EXPECT_EQ(Access::getErrorInfoAsString(*file, 1), "33:2:a: b");
    // The second text was accepted but made no entry of its own: both have the number 33.
    EXPECT_EQ(Access::getErrorInfoAsString(*file, 2), "");
}

TEST_F(ResultsFile, KeepAliveTextsArePerTaskAndTakeAnyValue) {
    // The name of the file itself contains %f, to show that a value put into the text is not
    // searched for placeholders again.
    const auto file = openPath(folder.write("%f.dat", mimeText({})), 0);
    // The text before the first tag is for tasks without one of their own; ap= and rf= each begin
    // the text of one task. The doubled percent sign comes out unchanged.
    file->resetKeepAlive(0, "any ap=%p%% %h %q %a rf=%f");
    file->outputKeepAlive(Dat::KA_ASSIGNPROTEINS_AP, 40, "x%a", 2, 3);
    EXPECT_EQ(keepAliveText(*file), "40%% 2 3 x%a ");
    file->outputKeepAlive(Dat::KA_READFILE_RF, 0, nullptr, 0, 0);
    EXPECT_EQ(keepAliveText(*file), folder.path("%f.dat"));
    // This task has no tag, so it gets the common text with its trailing blank.
    file->outputKeepAlive(Dat::KA_QUANTITATION, 0, "", 0, 0);
    EXPECT_EQ(keepAliveText(*file), "any ");
}

TEST_F(ResultsFile, KeepAliveIsWrittenAtOnceForANewTaskAndAtTheEnd) {
    const std::string path = write(mimeText({}));
    // The capture must begin before the file is made, because opening it already writes [0] and
    // [100].
    testing::internal::CaptureStdout();
    Dat file(path.c_str(), 1000, "[%p]");
    // With -1 the text changes but the interval stays in force, as the missing 50 shows.
    file.resetKeepAlive(-1, "(%p)");
    // 1 is written because the task is new, 50 is held back by the interval, 100 is written as the
    // end, and the second 100 is not repeated.
    for (const int percent : {1, 50, 100, 100})
        file.outputKeepAlive(Dat::KA_GROUPPROTEINS_GP, percent, "", 0, 0);
    // An interval of 0 switches the output off, even at 100 percent.
    file.resetKeepAlive(0, "never");
    EXPECT_FALSE(file.outputKeepAlive(Dat::KA_QUANTITATION, 100, "", 0, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[0][100](1)(100)");
}

TEST_F(ResultsFile, ProgressReachesTheCallersTree) {
    using Progress = zentavo::zv_progress_info;
    // Declared before the file, so it is destroyed after the file that reports to it.
    Progress progress;
    const Dat file(write(mimeText({})).c_str(), 0, "", 0, "", nullptr, &progress);
    EXPECT_EQ(progress.getStatus(), Progress::S_STOPPED_COMPLETE);
    file.outputKeepAlive(Dat::KA_GROUPPROTEINS_GP, 50, "", 0, 0);
    EXPECT_EQ(file.getProgressInfo(true)->getDescription(), "Creating peptide summary");
    EXPECT_EQ(progress.getSubtaskProgress(1)->getProgress(), 37 + 6);

    Progress failing;
    // The progress is set going first, so that the failed opening has a state to change.
    failing.updateProgress(0, 100);
    const Dat missing("no such file", 0, "", 0, "", nullptr, &failing);
    EXPECT_EQ(missing.getLastErrorString(), "The results file no such file could not be opened");
    EXPECT_EQ(failing.getStatus(), Progress::S_STOPPED_FAIL);
}

TEST_F(ResultsFile, PercolatorFeaturesAreEncodedInOneOrder) {
    const auto file = open({.queries = {{}}});
    // The names are trimmed, sorted and freed of repeats. The flag is part of the encoding, and a
    // null second argument counts as no changes.
    file->setPercolatorFeatures("b, a,a", nullptr, false);
    EXPECT_EQ(file->getEncodedPercolatorFeatures(), "a,b,false");
    // A name comes before its option: -a adds it and -r removes it. b goes, c comes, and d stays
    // out although it is both added and removed. The x has no option and the last -a has no name,
    // so neither has an effect.
    file->setPercolatorFeatures("b, a", "x -r b -a c -a d -r d -a", true);
    EXPECT_EQ(file->getEncodedPercolatorFeatures(), "a,c,true");

    zentavo::zv_vorlexoptions options;
    options.setPercolatorFeatures("score");
    options.setPercolatorUseRT(true);
    options.setPercolatorUseProteins(false);
    options.setPercolatorExeFlags("-D 14");
    options.setPercolatorTargetRankScoreThreshold(20);
    options.setPercolatorTargetRankRelativeThreshold(0.25);
    // The one-letter x and the blank entry are left out. " zz" loses its blank but stands before
    // aa; with the blank it is the lesser of the two in byte order. The exe flags do not show in
    // the encoding.
    file->setPercolatorFeatures(options, "", {"aa", " zz", "x", "  "});
    // The file has no retention times, so their option is dropped.
    EXPECT_EQ(file->getEncodedPercolatorFeatures(), "score,true,false,,20,0.250000,zz aa");
}

TEST_F(ResultsFile, PercolatorFilesAreNamedAfterTheFeatures) {
    const auto file = openPath(write(mimeText({})), Dat::RESFILE_USE_CACHE);
    file->setPercolatorFeatures("a", "", false);
    // The digest covers the encoded features, so other features lead to other names and results
    // for different settings do not overwrite each other.
    const std::string stem = file->getCacheDirectory() + "/F000001.dat." +
                             kestrix_internal::zv_md5::md5Text("a,false", true);
    EXPECT_THAT(file->getPercolatorFileNames(),
                ElementsAre(stem + ".pip", stem + ".target.pop", stem + ".decoy.pop"));

    // Only the middle one of the three files is made, so the flags must follow the order of the
    // names, and the call gives false.
    writeFile(stem + ".target.pop", "");
    std::vector<std::string> names;
    std::vector<bool> exists;
    EXPECT_FALSE(Dat::staticGetPercolatorFileNames(file->getFileName().c_str(), cache.c_str(), "a",
                                                   "", false, names, exists));
    EXPECT_THAT(exists, ElementsAre(false, true, false));
    EXPECT_TRUE(
        Dat::staticGetPercolatorFileNames("missing", cache.c_str(), "a", "", false, names, exists));
    // The names of the call before must be gone. Here the result is true with an empty list, so a
    // caller cannot count on three names.
    EXPECT_THAT(names, IsEmpty());
}

} // namespace
} // namespace kestrix_test
