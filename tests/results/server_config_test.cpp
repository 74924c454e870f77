// The parts of the server's configuration that work with a results file.

#include "kestrix/results/text_results_file.hpp"
#include "kestrix/server_config/unigene.hpp"
#include "kestrix/system/file_utilities.hpp"
#include "platform/file.hpp"
#include "server_config/configuration_text.hpp"
#include "support/full_disk.hpp"
#include "support/text_results_writer.hpp"

namespace kestrix_test {
namespace {

using namespace zentavo;
using kestrix_internal::pathExists;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(CommandsAfterSearch, AreCompletedForAResultsFileInOnePass) {
    const TemporaryDirectory directory;
    const std::string path = directory.write("%session_id/F1.dat", "results");
    const zv_datfile file = readSection(
        "Options",
        "ExecAfterSearch_1 waitfor:0,, cp %resultfilepath %resultfilename%resultfilename 100%\n"
        "ExecAfterSearch_3 logging:2; quiet;waitfor:1, Mail , mail a,b [%session_id] [%task_id]\n"
        "ExecAfterSearch_4 waitfor:3,, %percolator_pip %percolator_target_pop %percolator_decoy_pop");
    const zv_vorlexoptions& options = *file.getVorlexOptions();

    std::vector<std::string> commands, titles, otherOptions, names;
    std::vector<int> waitFor, logging;
    std::vector<bool> exist;
    ASSERT_EQ(options.getExecAfterSearch(path.c_str(), commands, titles, waitFor, logging,
                                         otherOptions, "S1"),
              3);
    zv_vorlexresfilebase::staticGetPercolatorFileNames(
        path.c_str(), options.getCacheDirectory().c_str(), options, "", {}, names, exist);

    ASSERT_EQ(commands.size(), 10u);
    EXPECT_EQ(commands[0], "cp " + path + " F1.datF1.dat 100%");
    EXPECT_EQ(commands[2], "mail a,b [S1] []");
    EXPECT_EQ(commands[3], names.at(0) + " " + names.at(1) + " " + names.at(2));
    EXPECT_EQ(titles[2], "Mail");
    EXPECT_EQ(waitFor[2], 1);
    EXPECT_EQ(logging[2], 2);
    EXPECT_EQ(otherOptions[2], "quiet;");

    EXPECT_EQ(zv_vorlexoptions().getExecAfterSearch(path.c_str(), commands, titles, waitFor,
                                                    logging, otherOptions),
              0);
    EXPECT_THAT(commands, IsEmpty());
}

class UniGene : public testing::Test {
protected:
    UniGene() {
        writeTextResults(resultsPath_, Search());
        zv_fileutilities::setLastModificationTime(path_.c_str(), kInMay2015);
    }

    /// Checks the answers for the file, and returns the errors of opening it.
    std::vector<int> openAndLookUp(const std::string& cachePattern) {
        zv_vorlexresfile_dat results(resultsPath_.c_str(), 0, "",
                                     zv_vorlexresfile_dat::RESFILE_NOFLAG, cachePattern.c_str());
        results.clearAllErrors();
        zv_unigene_dat clusters(results, path_.c_str());

        EXPECT_EQ(clusters.getUnigeneForAccession("gi|12345", 1), "Hs.2");
        EXPECT_EQ(clusters.getUnigeneForAccession("BC000001", 0), "Hs.2");
        EXPECT_EQ(clusters.getUnigeneForAccession("BC000001", 2), "Hs.4");
        EXPECT_EQ(clusters.getUnigeneForAccession("BC000001", 3), "");
        EXPECT_EQ(clusters.getUnigeneForAccession("BC000001.2", 1), "");
        EXPECT_EQ(clusters.findEntry("Hs.3"), nullptr);

        const zv_unigene_entry* first = clusters.findEntry("Hs.2");
        const zv_unigene_entry* last = clusters.findEntry("Hs.4");
        EXPECT_EQ(clusters.findEntry("Hs.2"), first);
        if (first == nullptr || last == nullptr) {
            ADD_FAILURE() << "a cluster is missing";
            return {};
        }
        EXPECT_EQ(first->getTitle(), "Alpha protein");
        EXPECT_EQ(first->getExpress(), "liver; lung");
        EXPECT_EQ(first->getChromosome(), 7);
        EXPECT_EQ(last->getGene(), "BETA");
        EXPECT_EQ(last->getNumAccessions(), 2);
        EXPECT_EQ(last->getFileOffset(), static_cast<std::int64_t>(text_.find("ID Hs.4")));
        return errorsOf(results);
    }

    static constexpr std::int64_t kInMay2015 = 1431000000;
    const std::string text_ =
        "ID          Hs.2\r\nTITLE       Alpha protein\r\nTITLES none\nEXPRESS\t liver; lung\n"
        "CHROMOSOME  7\nSEQUENCE    ACC=BC000001.2; NID=g12345; PID=g67890\n//\n"
        "ID Hs.3\nTITLE No GI number\nSEQUENCE ACC=BC000003.1\n//\n"
        "ID Hs.4\nGENE BETA\nSEQUENCE ACC=BC000001; NID=g1\nSEQUENCE ACC=X2; NID=g2";
    TemporaryDirectory directory_;
    const std::string path_ = directory_.write("Hs.data", text_);
    const std::string resultsPath_ = directory_.path("F1.dat");
    const std::string cachePattern_ = directory_.path("cache/%Y/%m");
    const std::string indexPath_ = directory_.path("cache/2015/05/Hs.data.cdb");
};

TEST_F(UniGene, AnswersFromMemoryWithoutAUsableCacheFolder) {
    EXPECT_THAT(openAndLookUp(""), IsEmpty());
    EXPECT_THAT(openAndLookUp(path_ + "/below_a_file"),
                ElementsAre(zv_errs::ERR_FAIL_MK_CACHE_DIR));
}

TEST_F(UniGene, UsesItsIndexUntilTheFileChanges) {
    EXPECT_THAT(openAndLookUp(cachePattern_), IsEmpty());
    ASSERT_TRUE(pathExists(indexPath_));

    writeFile(path_, std::string(text_.size(), ' '));
    zv_fileutilities::setLastModificationTime(path_.c_str(), kInMay2015);
    EXPECT_THAT(openAndLookUp(cachePattern_), IsEmpty());

    writeFile(path_, text_);
    zv_fileutilities::setLastModificationTime(path_.c_str(), kInMay2015 + 60);
    EXPECT_THAT(openAndLookUp(cachePattern_), ElementsAre(zv_errs::ERR_CDB_SOURCE_CHANGE_RETRY));
}

TEST_F(UniGene, DiscardsAnIndexThatCouldNotBeWritten) {
    std::vector<int> errors;
    {
        const FullDisk disk(2100);
        errors = openAndLookUp(cachePattern_);
    }
    EXPECT_THAT(errors, testing::Contains(zv_errs::ERR_WRITE_CDB_FILE));
    EXPECT_FALSE(pathExists(indexPath_));
}

TEST_F(UniGene, AnIndexWithAnImpossibleValueIsReadFromTheFileAndWrittenAgain) {
    EXPECT_THAT(openAndLookUp(cachePattern_), IsEmpty());
    std::string bytes = readFile(indexPath_);
    // A record is the lengths of its key and value, the key and the value. Only clusters with
    // sequences are stored.
    const std::size_t key = bytes.find("NA_Hs.4");
    ASSERT_NE(key, std::string::npos);
    ASSERT_EQ(bytes.substr(key - 4, 1), "\1");
    bytes[key + 7] = '\0';
    writeFile(indexPath_, bytes);

    EXPECT_THAT(openAndLookUp(cachePattern_), ElementsAre(zv_errs::ERR_INVALID_CDB_FILE));
    EXPECT_FALSE(pathExists(indexPath_));
    EXPECT_THAT(openAndLookUp(cachePattern_), IsEmpty());
    EXPECT_TRUE(pathExists(indexPath_));
}

TEST_F(UniGene, AMissingFileIsOneErrorAndHasNoClusters) {
    zv_vorlexresfile_dat results(resultsPath_.c_str());
    results.clearAllErrors();
    zv_unigene_dat clusters(results, directory_.path("missing").c_str());
    EXPECT_THAT(errorsOf(results), ElementsAre(zv_errs::ERR_NO_UNIGENE_FILE));
    EXPECT_EQ(clusters.findEntry("Hs.2"), nullptr);
    EXPECT_EQ(clusters.getUnigeneForAccession("BC000001", 1), "");
}

} // namespace
} // namespace kestrix_test
