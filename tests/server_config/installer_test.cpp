#include "server_config/configuration_text.hpp"

#include "platform/system_messages.hpp"
#include "platform/text.hpp"

namespace kestrix_test {
namespace {

using namespace zentavo;
using testing::HasSubstr;
using testing::IsEmpty;

using enum zv_datfile::SEQDB_INSTALL;
using enum zv_datfile::INSTALL_FLAGS;
using kestrix_internal::replaceAll;
using testing::Not;

const char* const kRules = R"rules(RULE_1 ">..|[^|]*|\([^ ]*\)"
RULE_2 ">[^ ]* \(.*\)"
RULE_3 "^ID   \([^ ]*\)"
RULE_4 "^AC   \([^ ;]*\)"
RULE_5 ">[^|]*|\([^ ]*\)"
RULE_6 ">\([^ ]*\)")rules";

TEST(InstallCheck, JudgesTheEntryOfADatabase) {
    const std::pair<const char*, unsigned int> cases[] = {
        {"SwissProt /db/SwissProt_*.fasta AA 1 1 1 1 1 0 1 1 2 3", SEQDB_INSTALL_CURRENT_RULES},
        {"#SwissProt /db/SwissProt_*.fasta AA 1 1 1 1 1 0 1 1 2 3", SEQDB_INSTALL_INACTIVE},
        {"SwissProt /db/SwissProt_*.fasta AA 1 1 1 1 1 0 1 5 2 3", SEQDB_INSTALL_OLD_RULES},
        {"SwissProt /db/SwissProt_*.fasta AA 1 1 1 1 1 0 1 6 2 3", SEQDB_INSTALL_CUSTOMISED},
        {"SwissProt /db/SwissProt_*.fasta AA 1 1 1 1 1 0 1 1 2 4", SEQDB_INSTALL_INVALID_CONFIG},
        {"SwissProt /db/SwissProt_*.fasta AA 1 1 1 1 1 0 0 1 2 4", SEQDB_INSTALL_CURRENT_RULES},
        {"SwissProt /db/SwissProt_*.fasta AA 1 1 1 1 1 0 1 1 999 3", SEQDB_INSTALL_INVALID_CONFIG},
        {"SwissProt SwissProt_*.fasta AA 1 1 1 1 1 0 1 1 2 3", SEQDB_INSTALL_INVALID_CONFIG},
        {"SwissProt /db/*.fa AA 1 1 1 1 1 0 1 1 2 3",
         SEQDB_INSTALL_WRONG_WILDCARD | SEQDB_INSTALL_CUSTOMISED},
        {"", SEQDB_INSTALL_MISSING_CONFIG},
    };
    for (const auto& [line, expected] : cases) {
        const zv_datfile file =
            readText(configurationText({{"Databases", line}, {"PARSE", kRules}}));
        EXPECT_EQ(file.checkSeqDBInstallRequest("SwissProt", 1e9), expected) << line;
        EXPECT_EQ(file.checkSeqDBInstallRequest("swissprot", 1e9), 0u);
    }
}

TEST(InstallCheck, NoticesALargerFileInPlace) {
    const TemporaryDirectory folder;
    folder.write("PRIDE_Contaminants_1.msp", "12345");
    folder.write("other.msp", "1234567890");
    const zv_datfile file = readText(configurationText(
        {{"Databases", "PRIDE_Contaminants " + folder.path("PRIDE_Contaminants_*.msp") +
                           " SL 1 1 1 1 1 0 0 6 2 0"},
         {"PARSE", kRules}}));
    EXPECT_EQ(file.checkSeqDBInstallRequest("PRIDE_Contaminants", 4.95),
              SEQDB_INSTALL_CURRENT_RULES);
    EXPECT_EQ(file.checkSeqDBInstallRequest("PRIDE_Contaminants", 4),
              SEQDB_INSTALL_CURRENT_RULES | SEQDB_INSTALL_EXISTING_LARGER);
}

class Installer : public testing::Test {
protected:
    /// A new installation if there is no existing text.
    bool update(const std::string& existing, unsigned int flags) {
        const std::string templatePath =
            root_.write("not.vorlex.dat", configurationText(template_));
        const std::string existingPath =
            existing.empty() ? "" : root_.write("vorlex.dat", existing);
        return file_.updateForInstaller(log_, templatePath.c_str(), existingPath.c_str(), nullptr,
                                        (root_.path() + "\\").c_str(), "http://lab/vorlex/",
                                        "D:\\seq\\", true, zv_datfile::WST_APACHE, "www", nullptr,
                                        flags);
    }

    /// The lines of a section, with the temporary folder written as "ROOT".
    std::string linesOf(const zv_customproperty* section) const {
        return replaceAll(section->toText(), root_.path(), "ROOT");
    }

    const std::string percolatorInput_ =
        "waitfor:0, Input, ../bin/zv-createpip.exe -i %resultfilepath -o %percolator_pip";
    Sections template_{
        {"Databases",
         "SwissProt ###ROOT###/sequence/SwissProt/SwissProt_*.fasta AA 1 1 1 1 4 0 1 1 2 3 10\n"
         "PRIDE_Contaminants ###ROOT###/sequence/PRIDE_Contaminants_*.msp SL 1 1 1 1 1 0 0 6 2 0"},
        {"LibraryOptions", "PRIDE_Contaminants_tolInDa 0.25"},
        {"PARSE", kRules},
        {"WWW", "SwissProt_SEQ \"1\" \"###HOSTNAME###\" \"80\" \"/seq\""},
        {"Taxonomy_10", "TaxID 9606"},
        {"UniGene", "human ###ROOT###/a ###ROOT###/b ###URL###"},
        {"Cluster", "VorlexNodeScript start.sh\n# DefaultNodeHomeDirFromMaster //node/x"},
        {"Options",
         "SplitNumberOfQueries 10000\nSplitDataFileSize 10000\nProteinFamilySwitch 300\nResultsCache new.pl\n"
         "EmailPassword secret\nExecAfterSearch_1 " +
             percolatorInput_},
    };
    TemporaryDirectory root_;
    zv_errs log_{zv_errs::sev_info};
    zv_datfile file_;
};

TEST_F(Installer, FillsInTheTemplateForANewInstallation) {
    ASSERT_TRUE(update("", IFLG_DEFAULTNEWINSTALL));
    const zv_databaseoptions& swissProt = *file_.getDatabases()->getDatabase(0);
    EXPECT_EQ(swissProt.getPath(), "D:/seq/SwissProt/SwissProt_*.fasta");
    EXPECT_EQ(swissProt.getNumberOfThreads(), -1);
    EXPECT_EQ(linesOf(file_.getUniGeneOptions()), "human ROOT/a ###ROOT###/b http://lab/vorlex\n");
    EXPECT_THAT(linesOf(file_.getWWWOptions()), HasSubstr(kestrix_internal::getComputerName()));
    EXPECT_THAT(
        linesOf(file_.getVorlexOptions()),
        testing::EndsWith(
            "ForkForUnixApache 1\nNTIUserGroup www\nResultsFullURL http://lab/vorlex/cgi/master_results.pl\n"));
    EXPECT_EQ(
        linesOf(file_.getClusterParams()),
        "# VorlexNodeScript start.sh\nDefaultNodeHomeDirFromMaster //node/x\nSubClusterSet 0 -1\n"
        "DefaultNodeOS Windows_NT\nDefaultNodeHomeDir C:/VorlexNode\nEnabled 1\n");
}

TEST_F(Installer, UpgradesAndKeepsTheSitesOwnSettings) {
    static_assert(IFLG_DEFAULTUPGRADE == 1047539);
    root_.write(
        "config/db_manager/global.conf",
        "host=ignored\n[http proxy]\n host=proxy \nport=3128\npassword=secret\n[ftp proxy]\nuse http proxy=yes\n");
    ASSERT_TRUE(update(
        configurationText({
            {"Databases", "EST_human /db/est NA 1 1 1 1 4 0 0 1 1 0 0"},
            {"PARSE", "RULE_1 \"\\(own\\)\""},
            {"WWW", "EST_human_REP \"1\" \"eutils.ncbi.nlm.nih.gov\" \"80\" \"/\""},
            {"Options",
             "SplitNumberOfQueries 5000\nSplitDataFileSize 6000\nReportNumberChoices 5,10\nResultsCache old.pl\n"
             "TaxBrowserUrl http://www.ncbi.nlm.nih.gov/tax\nLibrarySearch s m G /HITS 100 x"},
            {"Cron", "0 * * * * /usr/bin/perl dbman_process_tasks.pl"},
        }),
        IFLG_DEFAULTUPGRADE));

    const zv_datfile saved = readText(savedText(file_));
    EXPECT_THAT(errorsOf(saved), IsEmpty());
    ASSERT_EQ(saved.getDatabases()->getNumberOfDatabases(), 1);
    EXPECT_EQ(saved.getDatabases()->getDatabase(0)->getTaxonomyZarovEuleIndex(), 10);
    EXPECT_EQ(saved.getDatabases()->getDatabase(0)->getNumberOfThreads(), 4);
    EXPECT_EQ(saved.getParseOptions()->getZarovEule(1)->getRuleStr(), "\\(own\\)");
    EXPECT_TRUE(saved.getParseOptions()->getZarovEule(6)->isAvailable());
    EXPECT_EQ(saved.getWWWOptions()->getEntry(0)->getPortNumber(), 443);
    EXPECT_EQ(saved.getCronOptions()->getCronJob(0).getCommandStr(),
              root_.path() + "/perl64/bin/perl.exe  dbman_process_tasks.pl");

    const zv_vorlexoptions& options = *saved.getVorlexOptions();
    EXPECT_EQ(options.getSplitNumberOfQueries(), 10000);
    EXPECT_EQ(options.getSplitDataFileSize(), 6000);
    EXPECT_EQ(options.getProteinFamilySwitch(), 300);
    EXPECT_EQ(options.getReportNumberChoice(0), -1);
    EXPECT_EQ(options.getPercolatorExeFlags(), "-i 10 -D 14 -v 0 -U");
    EXPECT_EQ(options.getTaxBrowserUrl(), "https://www.ncbi.nlm.nih.gov/tax");
    EXPECT_EQ(options.getPepSearchTool(), "s m a P /HITS 10 x");
    EXPECT_EQ(options.getProxyServer(), "http://proxy:3128");
    EXPECT_EQ(options.getProxyPassword(), "secret");
    EXPECT_TRUE(options.isUseHTTPProxyForFTP());

    EXPECT_THAT(messagesOf(log_),
                HasSubstr("Changed ResultsCache section of vorlex.dat from old.pl to new.pl"));
    EXPECT_THAT(messagesOf(log_), Not(HasSubstr("secret")));
}

TEST_F(Installer, PutsPercolatorsInputFirstOnce) {
    constexpr unsigned int kFlags = IFLG_ADDMISSINGOPTIONS | IFLG_UPDATEEXECAFTERSEARCH;
    std::string text = configurationText(
        {{"Options", "ExecAfterSearch_1 waitfor:0, P, ../bin/percolator.exe $PercolatorExeFlags\n"
                     "ExecAfterSearch_2 logging:3;waitfor:1, Mail, mail.pl"}});
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(update(text, kFlags));
        text = savedText(file_);
        EXPECT_THAT(
            text,
            HasSubstr("ExecAfterSearch_1 " + percolatorInput_ +
                      "\n"
                      "ExecAfterSearch_2 waitfor:1, P, ../bin/percolator.exe $PercolatorExeFlags\n"
                      "ExecAfterSearch_3 logging:3;waitfor:2, Mail, mail.pl\nend\n"));
    }
    EXPECT_THROW(update(configurationText({{"Options", "ExecAfterSearch_x a"}}), kFlags),
                 std::invalid_argument);
}

TEST_F(Installer, RepairsOrAddsTheDatabasesItOffers) {
    ASSERT_TRUE(update(configurationText({
                           {"Databases", "#SwissProt /own/*.fa AA 1 1 1 1 4 0 1 9 9 9"},
                           {"PARSE", "RULE_1 \"\\(own\\)\"\nRULE_8 \">[^ ]* \\(.*\\)\""},
                       }),
                       IFLG_UPDATESWISSPROT | IFLG_UPDATEPRIDECONTAMINANTS));

    EXPECT_EQ(
        linesOf(file_.getDatabases()),
        "SwissProt\t/own/SwissProt_*.fasta\tAA\t1\t1\t1\t1\t4\t0\t1\t2\t8\t3\t10\n"
        "PRIDE_Contaminants\tD:/seq/PRIDE_Contaminants_*.msp\tSL\t1\t1\t1\t1\t-1\t0\t0\t4\t8\t0\t0\n");
    EXPECT_EQ(file_.checkSeqDBInstallRequest("SwissProt", 1e9), SEQDB_INSTALL_CURRENT_RULES);
    EXPECT_EQ(file_.getLibraryOptions()->getToleranceInDa("PRIDE_Contaminants"), 0.25);
    EXPECT_EQ(file_.getWWWOptions()->getNumberOfProperties(), 0);
}

TEST_F(Installer, LeavesTheDatabaseManagersSectionsToIt) {
    const std::string requests = root_.write("config/db_manager/postinstall.conf", "stale\n");
    zv_datfile managed = readText(configurationText({{"UniGene", "human ###ROOT###"}}));
    managed.setHeaderComments("#  WARNING: Do not edit this file to make changes to        #");
    ASSERT_TRUE(update(savedText(managed),
                       IFLG_DEFAULTUPGRADE | IFLG_UPDATESWISSPROT | IFLG_UPDATEPRIDECONTAMINANTS));

    EXPECT_THAT(savedText(file_),
                HasSubstr("#\nDatabases\nend\nPARSE\nend\nWWW\nend\nTaxonomy_10\n"));
    EXPECT_EQ(linesOf(file_.getUniGeneOptions()), "human ###ROOT###\n");
    EXPECT_EQ(readFile(requests),
              "Enable type=SL name=PRIDE_Contaminants directory=D:/seq/PRIDE_Contaminants\n"
              "Enable type=AA name=SwissProt directory=D:/seq/SwissProt\n");
}

TEST_F(Installer, GoesOnWhenNoRuleNumberIsFree) {
    std::string rules = "RULE_255 \">[^ ]* \\(.*\\)\"";
    for (int n = 1; n < 255; ++n)
        rules += "\nRULE_" + std::to_string(n) + " \"\\(own\\)\"";
    EXPECT_TRUE(update(configurationText({{"PARSE", rules}}), IFLG_UPDATESWISSPROT));

    EXPECT_THAT(errorsOf(log_), testing::Contains(zv_errs::ERR_KTX_INST_FAILADDZAROVEULE).Times(2));
    EXPECT_FALSE(log_.isValid());
    const zv_databaseoptions& swissProt = *file_.getDatabases()->getDatabase(0);
    EXPECT_EQ(swissProt.getAccessionZarovEuleIndex(), 1);
    EXPECT_EQ(swissProt.getDescriptionZarovEuleIndex(), 255);
}

TEST_F(Installer, OnlyLogsARequestFileThatCannotBeWritten) {
    zv_datfile managed = readText(configurationText({}));
    managed.setHeaderComments("#  WARNING: Do not edit this file to make changes to        #");
    EXPECT_TRUE(update(savedText(managed), IFLG_UPDATESWISSPROT));
    EXPECT_TRUE(log_.isValid());
    EXPECT_THAT(messagesOf(log_), HasSubstr("Failed to save Post Install File " + root_.path() +
                                            "/config/db_manager/postinstall.conf. Error 2\n"));
}

TEST_F(Installer, ReportsWhatItCannotDo) {
    template_["Databases"] = "";
    EXPECT_TRUE(update(configurationText({}), IFLG_UPDATESWISSPROT));
    EXPECT_THAT(errorsOf(log_), testing::Contains(zv_errs::ERR_KTX_INST_MISSINGDATABASE));

    EXPECT_FALSE(update(configurationText({{"Options", std::string(1000, '#')}}), 0));
    EXPECT_FALSE(log_.isValid());
}

} // namespace
} // namespace kestrix_test
