#include "server_config/configuration_text.hpp"

#include "platform/text.hpp"
#include "support/full_disk.hpp"

#include <filesystem>

namespace kestrix_test {
namespace {

using namespace zentavo;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using kestrix_internal::replaceAll;
using testing::Contains;
using testing::Not;

/// Relative paths in a configuration start from the server's program folder.
class InFolder {
public:
    explicit InFolder(const std::string& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_ = std::filesystem::current_path();
};

TEST(DatFile, SavesAnUneditedFileAsItWasRead) {
    const std::string text = sampleText();
    for (const std::string& input : {text, replaceAll(text, "\n", "\r\n")}) {
        zv_datfile file = readText(input);
        EXPECT_EQ(messagesOf(*file.getErrorHandler()), "");
        EXPECT_EQ(savedText(file), text);

        file.read_buffer(input.c_str());
        EXPECT_EQ(savedText(file), text);
    }
}

TEST(DatFile, SavesSectionsInAFixedOrderWithTheirComments) {
    const zv_datfile file = readText("# about cron\ncron\nEND # done\n"
                                     "# dropped\nFiles\nEnzymes /x\n  end\nend\n"
                                     "# about processors\nstray\nProcessors\n  end\n"
                                     "# header\nDatabases\nend\n# trailer\n");
    EXPECT_THAT(errorsOf(file), ElementsAre(0x625, 0x626, 0x626, 0x626, 0x626, 0x626));
    EXPECT_THAT(messagesOf(*file.getErrorHandler()), HasSubstr("but found \"stray\""));
    EXPECT_THAT(file.getErrorHandler()->getErrorString(2), HasSubstr("no 'WWW' section"));
    EXPECT_TRUE(file.isValid());
    EXPECT_EQ(file.getVorlexFiles()->getEnzymes(), "../config/enzymes");
    EXPECT_EQ(savedText(file), "# header\nDatabases\nend\nPARSE\nend\nWWW\nend\nCluster\nend\n"
                               "UniGene\nend\n# about processors\nProcessor\nend\nOptions\nend\n"
                               "# about cron\nCron\nend\n# trailer\n");
}

TEST(DatFile, ReadsNothingFromAnEmptyTextOrAStatusPage) {
    EXPECT_THAT(errorsOf(readText("")), IsEmpty());
    EXPECT_THAT(errorsOf(readText("<BODY><H1>Vorlex search status page</H1>\nstray\n")),
                ElementsAre(zv_errs::ERR_KTX_VORLEX_NOT_RUNNING));
}

TEST(DatFile, AMissingFileLeavesNoName) {
    const zv_datfile file("/no/such/vorlex.dat");
    EXPECT_THAT(errorsOf(file), ElementsAre(zv_errs::ERR_KTX_MISSING_VORLEX_DAT));
    EXPECT_EQ(file.getFileName(), "");
}

TEST(DatFile, ALineThatEndsTheReadingIsAnError) {
    EXPECT_THAT(errorsOf(readSection("UniGene", std::string(998, 'x'))), IsEmpty());

    const zv_datfile file = readSection("WWW", "#" + std::string(998, 'x'));
    EXPECT_FALSE(file.isValid());
    EXPECT_THAT(file.getLastErrorString(), HasSubstr("longer than 998"));
}

TEST(DatFile, AFailedSaveLeavesTheOldFile) {
    const TemporaryDirectory directory;
    zv_datfile file(directory.write("vorlex.dat", sampleText()).c_str());
    {
        const FullDisk disk(100);
        file.save_file();
    }
    EXPECT_THAT(errorsOf(file), ElementsAre(zv_errs::ERR_KTX_FAILED_TO_WRITE_FILE));
    EXPECT_EQ(readFile(file.getFileName()), sampleText());

    file.setFileName(directory.path("missing/vorlex.dat").c_str());
    file.save_file();
    EXPECT_THAT(errorsOf(file), ElementsAre(zv_errs::ERR_KTX_FAILED_TO_OPEN_FILE));
}

TEST(DatFile, DoesNotSaveWhatWouldNotBeReadBack) {
    const std::size_t room = 998 - std::string("EmailPassword ").size();
    const std::pair<std::string, bool> cases[] = {{std::string(room, 'z'), true},
                                                  {std::string(room + 1, 'z'), false},
                                                  {"zzz\nVorlexCmdLine other", false}};
    for (const auto& [password, isSaved] : cases) {
        const TemporaryDirectory directory;
        zv_datfile file(directory.write("vorlex.dat", sampleText()).c_str());
        zv_vorlexoptions options = *file.getVorlexOptions();
        options.setPropValStringByName("EmailPassword", password.c_str());
        file.setVorlexOptions(&options);
        file.save_file();
        EXPECT_EQ(file.isValid(), isSaved);
        EXPECT_THAT(messagesOf(*file.getErrorHandler()), Not(HasSubstr(" zzz")));

        file.read_file();
        EXPECT_THAT(errorsOf(file), IsEmpty());
        EXPECT_EQ(file.getVorlexOptions()->getEmailPassword(), isSaved ? password : "secret");
    }
}

TEST(DatFile, AFailedReadingIsNotSavedUntilItsErrorsAreCleared) {
    const std::string sample = sampleText();
    const std::string taxonomy = sample.substr(sample.find("Taxonomy_3"));
    const struct {
        std::string text;
        int readError;
    } cases[] = {
        {replaceAll(sample, "EmailPassword secret",
                    "# " + std::string(1998, 'c') + "\nEmailPassword secret"),
         zv_errs::ERR_KTX_FAILED_TO_READ_FILE},
        {sample + taxonomy.substr(0, taxonomy.find("\nend\n") + 5),
         zv_errs::ERR_KTX_DUP_TAXONOMYRULE},
        {replaceAll(sample, "Taxonomy_3", "Taxonomy_65"), zv_errs::ERR_KTX_IN_TAXONOMY_SECTION},
    };
    for (const auto& c : cases) {
        const TemporaryDirectory directory;
        zv_datfile file(directory.write("vorlex.dat", c.text).c_str());
        EXPECT_THAT(errorsOf(file), Contains(c.readError));

        file.save_file();
        EXPECT_EQ(readFile(file.getFileName()), c.text);
        EXPECT_THAT(errorsOf(file), Contains(c.readError));
        EXPECT_EQ(file.getLastError(), zv_errs::ERR_KTX_FAILED_TO_WRITE_FILE);
        EXPECT_THAT(file.getLastErrorString(), HasSubstr("last reading of it failed"));

        // Saving what is held is the caller's decision, once the errors are cleared.
        file.clearAllErrors();
        file.save_file();
        EXPECT_THAT(errorsOf(file), IsEmpty());
        EXPECT_NE(readFile(file.getFileName()), c.text);
    }
}

TEST(DatFile, AMissingFileDoesNotLetASaveReplaceTheStandardOne) {
    const TemporaryDirectory directory;
    const std::string standard = directory.write("config/vorlex.dat", sampleText());
    const InFolder folder(directory.path("cgi"));

    zv_datfile file("typo.dat");
    file.save_file();
    EXPECT_THAT(errorsOf(file), ElementsAre(zv_errs::ERR_KTX_MISSING_VORLEX_DAT,
                                            zv_errs::ERR_KTX_FAILED_TO_WRITE_FILE));
    EXPECT_EQ(readFile(standard), sampleText());

    zv_datfile fresh;
    fresh.save_file();
    EXPECT_THAT(errorsOf(fresh), IsEmpty());
    EXPECT_NE(readFile(standard), sampleText());
}

TEST(DatFile, AnEndThatDidNotCloseItsSectionDoesNotOnceItIsSaved) {
    const zv_datfile saved = readText(savedText(readText(configurationText(
        {{"Cluster", "end\t\nDefaultPort 8"}, {"Options", "  end # early\nMaxQueries 50"}}))));
    EXPECT_THAT(errorsOf(saved), IsEmpty());
    EXPECT_EQ(saved.getClusterParams()->getDefaultPort(), 8);
    EXPECT_EQ(saved.getVorlexOptions()->getMaxQueries(), 50);
}

TEST(DatFile, PasswordsStayOutOfMessages) {
    const std::string lines = "EmailPassword secret\n#proxy_password secret";
    for (const char* header : {"Optoins", "Databases", "LibraryOptions", "PARSE", "WWW", "Cron"}) {
        const std::string messages = messagesOf(*readSection(header, lines).getErrorHandler());
        EXPECT_THAT(messages, HasSubstr("EmailPassword")) << header;
        EXPECT_THAT(messages, Not(HasSubstr("secret"))) << header;
    }
}

TEST(DatFile, NoSetterCanAddALine) {
    const char* const text = "x\nExecAfterSearch_2 waitfor:0,,injected";
    zv_datfile file = readText(sampleText());

    zv_vorlexoptions options = *file.getVorlexOptions();
    options.setVorlexMessage(text);
    options.setTaxBrowserUrl("x\rinjected");
    options.appendIgnoreDupeAccession(text);
    options.setExecAfterSearch(3, std::string("waitfor:0,,") + text);
    options.setReportBuilderColumnArrangement(2, std::string("a:b") + "\ninjected");
    options.setSpectrumViewerColourSchemeString("print", text, false);
    file.setVorlexOptions(&options);

    zv_cronoptions cron = *file.getCronOptions();
    zv_cronjob job = cron.getCronJob(0);
    job.setCommandStr(text);
    cron.setCronJob(0, job);
    EXPECT_FALSE(cron.setLogFileName(text));
    file.setCronOptions(&cron);

    zv_clusterparams cluster = *file.getClusterParams();
    cluster.setVorlexNodeScript(text);
    file.setClusterParams(&cluster);

    zv_libraryoptions libraries = *file.getLibraryOptions();
    libraries.setReferenceFasta("A", "B", text);
    libraries.setToleranceInDa(text, 1);
    file.setLibraryOptions(&libraries);

    zv_taxonomyrules rules = *file.getTaxonomyRules(3);
    rules.setIdentifier(text);
    rules.appendPrefixRemove(text);
    rules.setSpeciesFormatRegex(TAX_SPECIES_PDB, text);
    file.setTaxonomyRules(3, &rules);

    EXPECT_EQ(savedText(file), sampleText());
}

TEST(DatFile, CopiesShareNothing) {
    zv_datfile file = readText(sampleText());
    zv_datfile copy;
    copy.copyFrom(&file);
    file.setTaxonomyRules(3, nullptr);
    file.setTaxonomyRules(65, copy.getTaxonomyRules(3));

    EXPECT_EQ(file.getTaxonomyRules(3), nullptr);
    EXPECT_EQ(file.getTaxonomyRules(65), nullptr);
    EXPECT_EQ(savedText(copy), sampleText());
}

TEST(DatFile, ANodeOfAClusterUsesItsOwnControlFile) {
    const TemporaryDirectory server;
    const std::string text = configurationText(
        {{"Cluster", "Enabled 1"}, {"Options", "VorlexControlFile master.control"}});
    server.write("config/vorlex.dat", text);
    const InFolder folder(server.path("bin"));

    const std::pair<const char*, const char*> cases[] = {
        {"0\n", "../data/vorlexnode.control"}, {"1\n", "master.control"}, {"", "master.control"}};
    for (const auto& [role, controlFile] : cases) {
        server.write("config/iam.dat", role);
        const zv_datfile file("");
        EXPECT_EQ(file.getVorlexOptions()->getVorlexControlFile(), controlFile);
        EXPECT_THAT(savedText(file), HasSubstr("VorlexControlFile master.control\n"));
    }
}

TEST(ClusterIncludes, NestAndBecomeLinesOfTheSection) {
    const TemporaryDirectory directory;
    const InFolder folder(directory.path());
    directory.write("inner", "IPCLogging 2\nend\nIPCLogging 1\n");
    directory.write("outer", "IPCTimeout 7\n@include inner\nDefaultPort 8\n");
    directory.write("vorlex.dat",
                    configurationText({{"Cluster", "@include outer\n@include\nEnabled 0"}}));

    const zv_datfile file("vorlex.dat");
    EXPECT_THAT(errorsOf(file), ElementsAre(zv_errs::ERR_KTX_FILE_DOESNT_EXIST));
    EXPECT_EQ(file.getClusterParams()->toText(),
              "IPCTimeout 7\nIPCLogging 2\nDefaultPort 8\nEnabled 0\n");
}

TEST(ClusterIncludes, EndWhenAFileIncludesItselfAndAreRefusedInAText) {
    const TemporaryDirectory directory;
    const std::string include = "@include " + directory.path("loop");
    directory.write("loop", "IPCTimeout 7\n" + include + "\n");
    const std::string text = configurationText({{"Cluster", include}});

    const zv_datfile file(directory.write("vorlex.dat", text).c_str());
    EXPECT_THAT(errorsOf(file), ElementsAre(zv_errs::ERR_KTX_IN_CLUSTER_SECTION));
    EXPECT_EQ(file.getClusterParams()->toText(), "IPCTimeout 7\n");

    const zv_datfile embedded = readText(text);
    EXPECT_THAT(errorsOf(embedded), Contains(zv_errs::ERR_KTX_IN_CLUSTER_SECTION));
    EXPECT_EQ(embedded.getClusterParams()->toText(), "");
}

TEST(ClusterIncludes, AreRefusedWhenTheyNameTheMainFile) {
    const TemporaryDirectory directory;
    const InFolder folder(directory.path());
    for (const char* name : {"vorlex.dat", "./vorlex.dat", "link"}) {
        const std::string text =
            configurationText({{"Cluster", std::string("IPCTimeout 7\n@include ") + name}});
        directory.write("vorlex.dat", text);
        std::filesystem::remove("link");
        std::filesystem::create_symlink("vorlex.dat", "link");

        const zv_datfile file("vorlex.dat");
        EXPECT_THAT(errorsOf(file), ElementsAre(zv_errs::ERR_KTX_IN_CLUSTER_SECTION)) << name;
        EXPECT_EQ(file.getClusterParams()->toText(), "IPCTimeout 7\n") << name;
    }
}

} // namespace
} // namespace kestrix_test
