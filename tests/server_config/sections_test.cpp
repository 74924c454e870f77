/*
 * Feeds short pieces of configuration text to the parser, section by section, and checks the error
 * codes in the order they were reported, the values the getters return and the text that toText()
 * gives after edits. Tests that edit a section first copy it out of the parsed zv_datfile, because
 * that file is often a temporary that ends with the statement. Lines that no edit touches should
 * come back as they were read, while rewritten ones mostly get tabs, so the exact mix of spaces
 * and tabs in the expected strings matters.
 */
#include "server_config/configuration_text.hpp"

#include "server_config/parse_rule_access.hpp"

namespace kestrix_test {
namespace {

using namespace zentavo;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using kestrix_internal::ParseRuleAccess;

// The body of one section and the codes that reading it must report, in order. An empty list means
// that the lines must be accepted.
struct FaultyLines {
    std::string lines;
    std::vector<int> errors;
};

void expectErrors(const char* header, std::initializer_list<FaultyLines> cases) {
    // Each case is parsed into a file of its own, so errors do not add up from one case to the
    // next. EXPECT lets the remaining cases run after a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(errorsOf(readSection(header, c.lines)), c.errors) << c.lines;
}

TEST(Databases, ReadTheirFields) {
    const zv_datfile file = readText(sampleText());
    const zv_databases& databases = *file.getDatabases();
    ASSERT_EQ(databases.getNumberOfDatabases(), 3);
    // Old_EST is stored at index 1, but a lookup finds it just when the second argument is true.
    // The next lookup shows that a name in the wrong case is not matched either.
    EXPECT_EQ(databases.findDatabase("Old_EST"), -1);
    EXPECT_EQ(databases.findDatabase("Old_EST", true), 1);
    EXPECT_EQ(databases.findDatabase("swissprot"), -1);
    EXPECT_TRUE(databases.getDatabase(1)->isBlastIndexFiles());

    // BLAST indexes override two fields, and a spectral library takes only four.
    zv_databases regenerated = databases;
    // Writing each entry back unchanged forces its line to be built from the parsed fields instead
    // of being kept as read.
    for (int i = 0; i < 3; ++i)
        regenerated.updateDatabaseByNumber(i, *databases.getDatabase(i));
    EXPECT_EQ(
        regenerated.toText(),
        "SwissProt\t/db/sprot/SwissProt_*.fasta\tAA\t1234\t14\t1\t1\t4\t0\t1\t4\t5\t6\t3\n"
        "Old_EST\t/db/est/EST_*.fasta\tNA\t1234\t15\t0\t0\t2\t1\t0\t4\t5\t0\t-1\n"
        "PRIDE_Contaminants\t/db/lib/PRIDE_Contaminants_*.msp\tSL\t7\t8\t1\t1\t-1\t0\t0\t7\t5\t0\t0\n");
}

TEST(Databases, NeedThirteenFields) {
    // The first line has 12 fields (a name, a path, a type and nine numbers), one too few, and is
    // an error. The same shortage after a # is no error, as that line passes for a comment. #Full
    // has 13 fields and so becomes a database; #FULL repeats its name in another case.
    const zv_datfile file = readSection(
        "Databases", "Short /p AA 1 2 3 4 5 6 7 8 9\n\n#Short /p AA\n"
                     "#Full   /p XX 1 2 1 1 5 6 7 8 9 10\n#FULL /q AA 1 2 1 1 5 6 7 8 9 10");
    EXPECT_THAT(errorsOf(file), ElementsAre(zv_errs::ERR_KTX_IN_VORLEX_DAT_DB_SECT));
    // The thirteen fields of Full leave out the fourteenth, the taxonomy index, which then reads
    // as -1.
    EXPECT_EQ(file.getDatabases()->getDatabase(0)->getTaxonomyZarovEuleIndex(), -1);
    // The faulty line, the blank line and the repeated FULL are gone from the saved text, while
    // the plain comment stays in its place.
    EXPECT_THAT(savedText(file),
                HasSubstr("Databases\n#Short /p AA\n# Full\t/p XX 1 2 1 1 5 6 7 8 9 10\nend\n"));
}

TEST(Databases, KeepTheirLinesInStep) {
    zv_databases databases = *readText(sampleText()).getDatabases();
    zv_databaseoptions renamed = *databases.getDatabase(1);
    renamed.setName("SWISSPROT");
    // SWISSPROT differs from the existing SwissProt just by case, so the rename is refused. The
    // same call with EST succeeds, which shows that the name was the reason.
    EXPECT_FALSE(databases.updateDatabaseByName("Old_EST", renamed));
    renamed.setName("EST");
    EXPECT_TRUE(databases.updateDatabaseByName("Old_EST", renamed));
    EXPECT_TRUE(databases.deleteDatabaseByName("SwissProt"));
    EXPECT_FALSE(databases.deleteDatabaseByName("SwissProt"));
    // Databases and their text lines are parallel lists. After the first is deleted, index 0 must
    // mean EST in both, and index 2 is past the end and gives null.
    EXPECT_EQ(databases.getPropertyName(0), "EST");
    EXPECT_EQ(databases.getDatabase(2), nullptr);

    databases.clearDatabases();
    EXPECT_EQ(databases.toText(), "");
    databases.appendDatabase(&renamed);
    EXPECT_EQ(databases.getNumberOfProperties(), 1);
}

TEST(ParseRules, FaultyLinesAreReportedAndKept) {
    // The accepted case holds the limits: numbers 0 and 255, a text of 126 characters, and the
    // keyword in either case. Number 256 and a text of 127 characters are the first values beyond
    // them.
    expectErrors(
        "PARSE",
        {
            {"rule_0 \"a\"\nRULE_255 \"" + std::string(126, 'a') + "\"", {}},
            {"RULES \"a\"", {zv_errs::ERR_KTX_INVALID_PARSE_RULE}},
            {"RULE_256 \"a\"", {zv_errs::ERR_KTX_INVALID_PARSE_RULE_NO}},
            {"RULE_5 \"a\"\nRULE_5 \"b\"", {zv_errs::ERR_KTX_RULE_NO_ALREADY_DEFINED}},
            {"RULE_1 \"" + std::string(127, 'a') + "\"", {zv_errs::ERR_KTX_PARSE_LEN_EXCEED}},
        });
    // The name is set by hand because read_buffer() gets bare text, and the error message below
    // has to quote a file name.
    zv_datfile file;
    file.setFileName("vorlex.dat");
    file.read_buffer(configurationText({{"PARSE", "RULE_1 \"a"}}).c_str());
    EXPECT_EQ(file.getLastErrorString(), "Missing quote in parse rule in vorlex.dat: RULE_1 \"a");
    // A line that was reported is still kept, so saving the file does not lose what the user
    // typed.
    EXPECT_EQ(file.getParseOptions()->toText(), "RULE_1 \"a\n");
}

TEST(ParseRules, ThoseOfActiveDatabasesMustExistAndCompile) {
    const zv_datfile file = readText(configurationText({
        {"Databases",
         "A /p AA 1 1 1 1 1 0 1 1 2 999\n#B /p AA 1 1 1 1 1 0 1 9 9 9\nC /p SL 1 1 1 1 1 0 1 1 3 9"},
        {"PARSE", "RULE_1 \"no group\"\nRULE_2 \"\\(open\"\nRULE_3 \"\\(.*\\)\""},
    }));
    // The last three numbers of A are rules 1, 2 and 999, which give the first three errors: no
    // group, does not compile, not defined. C gives the fourth, again for rule 1, so a bad rule is
    // reported for each database that uses it. The undefined 9 of the SL database C passes, and so
    // do those of B, which is commented out.
    EXPECT_THAT(errorsOf(file), ElementsAre(zv_errs::ERR_KTX_NEED_1_EXP_IN_PARSE_RULE,
                                            zv_errs::ERR_KTX_COMPILE_PARSE_RULE,
                                            zv_errs::ERR_KTX_DB_USES_MISSING_RULE,
                                            zv_errs::ERR_KTX_NEED_1_EXP_IN_PARSE_RULE));
    EXPECT_THAT(messagesOf(*file.getErrorHandler()), HasSubstr("A has no accessionRef rule"));
}

TEST(ParseRules, PickTheirSubExpressionWhateverTheCase) {
    zv_zaroveule rule = *readText(sampleText()).getParseOptions()->getZarovEule(6);
    zv_errs errors;
    // The last argument decides whether a mismatch is recorded. With false, as in the next call,
    // the result is just an empty string and the error list stays empty.
    EXPECT_EQ(ParseRuleAccess::apply(rule, "id   INS_HUMAN Reviewed", &errors, true), "INS_HUMAN");
    EXPECT_EQ(ParseRuleAccess::apply(rule, "AC   P01308", &errors, false), "");
    EXPECT_THAT(errorsOf(errors), IsEmpty());

    ParseRuleAccess::apply(rule, "AC   P01308", &errors, true);
    // A rule without an expression counts as one that does not compile, not as one that does not
    // match.
    ParseRuleAccess::apply(zv_zaroveule(), "AC   P01308", &errors, true);
    EXPECT_THAT(errorsOf(errors),
                ElementsAre(zv_errs::ERR_KTX_NO_REGEX_MATCH, zv_errs::ERR_KTX_COMPILE_PARSE_RULE));

    // A rule used before must drop its compiled expression when its text changes, and a copy must
    // carry the new one. A null error list is accepted here.
    rule.setRuleStr("^AC *\\(.*\\)");
    EXPECT_EQ(ParseRuleAccess::apply(zv_zaroveule(rule), "AC   P01308", nullptr, true), "P01308");
}

TEST(ParseRules, AreReusedBeforeTheyAreAdded) {
    zv_parseoptions rules =
        *readSection("PARSE", "# c\nRule_1 \"a\"\nRULE_3 \"b\"\nRULE_9 \"b\"").getParseOptions();
    bool added = true;
    // Both 3 and 9 hold "b", and the higher number is returned. "B" is a different rule, as case
    // counts, and gets 2, the lowest free number above 0.
    EXPECT_EQ(rules.findOrAddZarovEule("b", added), 9);
    EXPECT_FALSE(added);
    EXPECT_EQ(rules.findOrAddZarovEule("B", added), 2);
    EXPECT_TRUE(added);
    rules.dropZarovEule(1);
    EXPECT_EQ(rules.toText(), "# c\nRULE_3 \"b\"\nRULE_9 \"b\"\nRULE_2\t\"B\"\n");

    // Clearing removes the rules but keeps the comment line.
    rules.clearZarovEules();
    EXPECT_EQ(rules.toText(), "# c\n");
    // Numbers are handed out from 1 to 255; 0 is never given. The 256th request finds no room,
    // returns -1 and leaves added false.
    for (int n = 1; n <= 256; ++n)
        EXPECT_EQ(rules.findOrAddZarovEule(std::to_string(n).c_str(), added), n < 256 ? n : -1);
    EXPECT_FALSE(added);
}

TEST(LibraryOptions, AreReadRewrittenAndDropped) {
    const zv_datfile file = readSection(
        "LibraryOptions",
        "b_tolInDa 0.50\nZ_referenceFasta DB\nZ_referenceFastaTaxonomyTitle All entries\nb_colour red\nc_tolInDa");
    EXPECT_THAT(errorsOf(file), ElementsAre(zv_errs::ERR_KTX_UNEXPECTED_LINE_OUT_OF_SECT));
    zv_libraryoptions libraries = *file.getLibraryOptions();
    ASSERT_EQ(libraries.getNumberOfLibraries(), 2);
    // Z comes first although the line of b stands above it, so an index here is not a line
    // position. The line of c has no value and creates no library.
    EXPECT_EQ(libraries.getLibraryName(0), "Z");
    EXPECT_EQ(libraries.getToleranceInDa("b"), 0.5);
    // There is no b_tolInPPM line, so this is a default, as is the 0.6 for an unknown library.
    EXPECT_EQ(libraries.getToleranceInPPM("b"), 500);
    EXPECT_EQ(libraries.getToleranceInDa("none"), 0.6);
    EXPECT_EQ(libraries.getReferenceFasta("Z"), "DB");
    EXPECT_EQ(libraries.getReferenceFastaTaxonomyTitle("Z"), "All entries");

    libraries.dropSpectralLibrary("Z");
    libraries.setToleranceInPPM("b", 0.00001);
    // Dropping Z takes out both of its lines. The unknown setting b_colour and the incomplete
    // c_tolInDa survive, 0.50 comes back as 0.5, and the new PPM value is appended in exponent
    // form.
    EXPECT_EQ(libraries.toText(), "b_tolInDa 0.5\nb_colour red\nc_tolInDa\nb_tolInPPM\t1e-05\n");
}

TEST(WwwEntries, AreReadAndRewrittenWithTabs) {
    zv_wwwoptions www =
        *readSection("WWW", R"(My_DB_REP "2" "host" "8080" "/a b")").getWWWOptions();
    EXPECT_EQ(www.toText(), "My_DB_REP \"2\"\t\"host\"\t\"8080\"\t\"/a b\"\n");
    // The name is split at its last underscore: My_DB_REP is the REP entry of My_DB, and asking
    // for a SEQ entry of that name finds nothing.
    EXPECT_EQ(www.getSeqEntryByName("My_DB"), nullptr);
    ASSERT_NE(www.getRepEntryByName("My_DB"), nullptr);

    www.dropEntry(0);
    EXPECT_EQ(www.toText(), "");
    // With no entries left, getEntry() still returns an object filled with defaults. The search by
    // an empty name must not find that object.
    EXPECT_EQ(www.getEntry(0)->getHostName(), "localhost");
    EXPECT_EQ(www.getSeqEntryByName(""), nullptr);

    // In turn: no suffix, no values, a suffix in lower case, a word where a number belongs, and a
    // last quote that is never closed.
    for (const char* line : {R"(DB "2" "h" "80" "p")", "DB_SEQ", R"(DB_seq "2" "h" "80" "p")",
                             R"(DB_SEQ "x" "h" "80" "p")", R"(DB_SEQ "2" "h" "80" "p)"})
        expectErrors("WWW", {{line, {zv_errs::ERR_KTX_WWW_SECTION}}});
}

TEST(Processors, EditsReplaceTheLinesThatWereRead) {
    zv_processoroptions processors = *readText(sampleText()).getProcessors();
    // The line is SwissProt=0,1,0,1, so a processor listed twice counts as two threads.
    EXPECT_EQ(processors.getDatabase(0)->getNumberOfThreads(), 4);
    processors.appendProcessor(4);
    EXPECT_EQ(processors.toText(), "ProcessorSet=0,1,4\nSwissProt=0,1,0,1\n");
    processors.clearProcessors();
    processors.clearDatabases();
    EXPECT_EQ(processors.toText(), "");

    processors =
        *readSection("Processors", "ProcessorSet=1\nprocessorset 2\nProcessorSet").getProcessors();
    processors.appendProcessor(3);
    // The edit merges the three lines that were read, one of them in lower case and one empty,
    // into a single line.
    EXPECT_EQ(processors.toText(), "ProcessorSet=1,2,3\n");
}

TEST(Processors, AreCheckedAgainstTheDatabases) {
    const zv_datfile file = readText(configurationText({
        {"Databases", "Two /p AA 1 1 1 1 2 0 0 1 1 1\nAuto /p AA 1 1 1 1 -1 0 0 1 1 1"},
        {"PARSE", "RULE_1 \"\\(.*\\)\""},
        {"Processors", "Two=0,1,2\nTwo=0,1,2,3\nAuto=5,6\nOther=1"},
    }));
    EXPECT_THAT(errorsOf(file), ElementsAre(zv_errs::ERR_KTX_TOO_MANY_TH_PROCESSORS,
                                            zv_errs::ERR_KTX_TOO_MANY_TH_PROCESSORS,
                                            zv_errs::ERR_KTX_INVALID_PROCESSOR_LINE));
    // Other is the one name in this section that Databases does not list.
    EXPECT_THAT(file.getLastErrorString(), testing::EndsWith("starting with: Other"));
    EXPECT_EQ(file.getProcessors()->getDatabase(1)->getNumberOfThreads(), 3);
    EXPECT_EQ(file.getProcessors()->getDatabase(2)->getNumberOfThreads(), 1);
}

TEST(Cluster, ReadsAndEditsItsSettings) {
    zv_clusterparams cluster = *readText(sampleText()).getClusterParams();
    zv_computeraddress master = *cluster.getMasterComputer();
    EXPECT_EQ(master.getHostName(), "master");
    EXPECT_EQ(master.getPort(), 5002u);
    EXPECT_EQ(cluster.getDefaultNodeOS(), OS_WINDOWS_NT);
    EXPECT_EQ(cluster.getDefaultNodeHomeDir(), "/VorlexNode");
    EXPECT_EQ(cluster.getDefaultNodeHomeDirFromMaster(), "//node/share");
    ASSERT_EQ(cluster.getNumberOfSubClusters(), 2);
    EXPECT_EQ(cluster.getSubClusterID(0), 3);
    EXPECT_EQ(cluster.getSubClusterMaxCPU(1), -1);

    // A port is kept in 16 bits: 65616 - 65536 leaves 80.
    master.setPort(65536 + 80);
    cluster.setMasterComputer(&master);
    EXPECT_EQ(cluster.getPropValStringByName("MasterComputerName"), "master,10.1.2.3:80");
    cluster.clearSubClusters();
    // One sub-cluster remains after clearing, so the count does not drop to 0. The appended one
    // takes index 0 instead of following that remainder.
    EXPECT_EQ(cluster.getNumberOfSubClusters(), 1);
    cluster.appendSubCluster(7, 2);
    EXPECT_EQ(cluster.getSubClusterID(0), 7);
    EXPECT_EQ(cluster.getPropValStringByName("SubClusterSet"), "7 2");
}

TEST(Cluster, ReplacesFaultyValues) {
    for (const char* line :
         {"MasterComputerName m 10.1.2.3 # c", "MasterComputerName m,10000.20000.30000.40000",
          "SubClusterSet 50 2", "SubClusterSet 3 0", "IPCTimeout 0", "IPCLogging 3",
          "checkNodesAliveFreq 301", "SecsToWaitForNodeAtStartup -1"})
        expectErrors("Cluster", {{line, {zv_errs::ERR_KTX_IN_CLUSTER_SECTION}}});

    // A faulty value does not leave the earlier one standing: after 5, the 0 gives the default of
    // 10. Likewise Enabled 2 reads as off, and an unknown system falls back to Linux.
    const zv_datfile file = readSection(
        "Cluster",
        "IPCTimeout 5\nIPCTimeout 0\nEnabled 2\nDefaultNodeOS Solaris\nMasterComputerName m");
    EXPECT_EQ(file.getClusterParams()->getIPCTimeout(), 10);
    EXPECT_FALSE(file.getClusterParams()->isEnabled());
    EXPECT_EQ(file.getClusterParams()->getDefaultNodeOS(), OS_LINUX);
    EXPECT_EQ(file.getClusterParams()->getMasterComputer()->getInetAddress(), "");
}

TEST(Cron, RebuildsTheLinesOfItsJobs) {
    const zv_cronoptions cron = *readText(sampleText()).getCronOptions();
    ASSERT_EQ(cron.getNumberOfCronJobs(), 2);
    zv_cronjob daily = cron.getCronJob(0);
    EXPECT_TRUE(daily.isMonthOfYear(12));
    EXPECT_FALSE(daily.isDayOfWeek(0));
    daily.setMinute(59, true);
    // Minute 60 is out of range and is ignored, so the rebuilt line gains 59 alone.
    daily.setMinute(60, true);
    EXPECT_EQ(daily.getStringValue(), "0,59\t3\t*\t*\t*\t../bin/backup.pl --all");

    zv_cronjob disabled = cron.getCronJob(1);
    disabled.setHour(8, true);
    // Neighbouring values are joined into ranges: hour 8 meets the 9 already there and gives 8-9,
    // while 0 and 30 stay separate. A disabled job keeps its leading #.
    EXPECT_EQ(disabled.getStringValue(), "# 0,30\t1-5,8-9\t1\t2\t0-6\t../bin/rotate.pl");
}

TEST(Cron, ReportsFaultyTimes) {
    // A reversed range, a job without a command and a lone # pass without an error. A star for the
    // minute is refused before a fixed hour. The sixty nines must be rejected as a number rather
    // than overflow. A # line is read as a disabled job, so ordinary prose after it fails at its
    // first letter.
    expectErrors(
        "Cron", {
                    {"0 5-1 * * * run\n0 0 * * *\n#", {}},
                    {"* 0 * * * run", {zv_errs::ERR_KTX_CRON_INVALID_STAR}},
                    {"60 0 * * * run", {zv_errs::ERR_KTX_CRON_INVALID_NUMBER}},
                    {"0 0 0 * * run", {zv_errs::ERR_KTX_CRON_INVALID_NUMBER}},
                    {std::string(60, '9') + " 0 * * * run", {zv_errs::ERR_KTX_CRON_INVALID_NUMBER}},
                    {"0,,1 0 * * * run", {zv_errs::ERR_KTX_CRON_NO_NUM_BEFORE_COMMA}},
                    {"-1 0 * * * run", {zv_errs::ERR_KTX_CRON_NO_NUM_BEFORE_MINUS}},
                    {"# Nightly jobs", {zv_errs::ERR_KTX_CRON_INVALID_CHAR}},
                });
}

TEST(Cron, EditsFindTheLineOfAJob) {
    zv_cronoptions cron =
        *readSection("Cron", "Logging 7\n1 * * * * a  \n2 * * * * b\n#3 * * * * c")
             .getCronOptions();
    // Jobs are counted without the Logging line and with the disabled one, so index 2 is the
    // commented job c.
    zv_cronjob job = cron.getCronJob(2);
    job.setEnabled(true);
    EXPECT_TRUE(cron.setCronJob(2, job));
    EXPECT_TRUE(cron.deleteCronJob(0));
    // Two jobs are left after the deletion, so index 2 no longer exists.
    EXPECT_FALSE(cron.deleteCronJob(2));
    EXPECT_FALSE(cron.setCronJob(0, zv_cronjob()));
    // Just the job that was set is written anew; b keeps its spaces.
    EXPECT_EQ(cron.toText(), "Logging 7\n2 * * * * b\n3 *\t*\t*\t*\tc\n");

    // The setter refuses 7, yet a 7 that was read stays in the text. Clearing the jobs also adds
    // the CronEnable and Logfile lines that the input lacked.
    EXPECT_FALSE(cron.setLoggingLevel(7));
    cron.clearCronJobs();
    EXPECT_EQ(cron.toText(), "CronEnable 0\nLogging 7\nLogfile ../logs/cron.log\n");
}

TEST(TaxonomyRules, ReadTheirSettings) {
    const zv_taxonomyrules rules = *readText(sampleText()).getTaxonomyRules(3);
    EXPECT_TRUE(rules.isEnabled());
    EXPECT_EQ(rules.getIdentifier(), "SwissProt FASTA");
    EXPECT_EQ(rules.getDescriptionLineSep(), '\x01');
    EXPECT_EQ(rules.getSpeciesFile(1)->getFormat(), TAX_SPECIES_SWISSPROT);
    EXPECT_EQ(rules.getNodesFile(1)->getFileName(), "merged.dmp");
    EXPECT_EQ(rules.getGencodeFile(0)->getFormat(), TAX_NODE_GENCODE);
    // Trailing blanks belong to the value, as do those of the prefix and the suffix checked below.
    EXPECT_EQ(rules.getQuickRefSearch(), "OS   ");
    EXPECT_EQ(ParseRuleAccess::apply(*rules.getSrcDatabaseRule(), ">sp|P1", nullptr, false), "sp");
    // Each chop letter is one bit. This rule is written as CHOP:PSW, so all three bits are set: 1
    // + 2 + 4 = 7.
    EXPECT_EQ(rules.getPerDbSrcRule(0)->getChopSource(), 7u);
    EXPECT_TRUE(rules.getDefaultRule()->getRule()->isAvailable());
    EXPECT_EQ(rules.getPrefixRemove(1), "REF ");
    EXPECT_EQ(rules.getSuffixRemove(0), " SP.");
    EXPECT_EQ(rules.getNoBreakDescLineIf(0), "STRAIN");
    EXPECT_EQ(rules.getSpeciesFormatRegex(TAX_SPECIES_PDB), "^\\(....\\)");
    EXPECT_FALSE(rules.isDBLevelTaxId());
}

TEST(TaxonomyRules, ReportFaultyLines) {
    constexpr int kInvalid = zv_errs::ERR_KTX_IN_TAXONOMY_SECTION;
    std::string hundredWords;
    for (int i = 0; i < 100; ++i)
        hundredWords += " w";
    // Empty lists are accepted, and TaxID goes with FromRefFile 0 but not with QuickRefSearch.
    // Source names are matched by case, so ncbi fails. One line can give two errors, as RULE_A
    // does. The last case lists 101 suffixes, the hundred built above and one more.
    expectErrors(
        "Taxonomy_1",
        {
            {"PrefixRemoves\nSuffixRemoves\nNoBreakDescLineIf", {}},
            {"TaxID 9606\nFromRefFile 0", {}},
            {"QuickRefSearch x\nTaxID 9606", {zv_errs::ERR_KTX_INCOMPATIBLE_TAX_RULES}},
            {"ErrorLevel -3", {kInvalid}},
            {"NodesFiles nodes.dmp, other", {kInvalid}},
            {"StrStrFiles GI2TAXID:a", {kInvalid}},
            {"SpeciesFiles EXPLICIT:a", {kInvalid}},
            {"DoThisRuleFirst \"", {kInvalid}},
            {"DefaultRule ncbi, CHOP: \"\\(a\\)\"", {kInvalid}},
            {"DefaultRule NCBI, CHOP:X \"\\(a\\)\"", {kInvalid}},
            {"RULE_A NCBI, CHOP: unquoted", {kInvalid, kInvalid}},
            {"StrStrRule NCBI CHOP: \"a\"", {zv_errs::ERR_KTX_NEED_1_EXP_IN_PARSE_RULE}},
            {"SuffixRemoves" + hundredWords + " more", {zv_errs::ERR_KTX_MAX_SUFFIX_REMOVES}},
        });
    expectErrors("Taxonomy_65", {{"Enabled 1", {kInvalid}}});
    // A header without a number stands for set 0, so the two sections clash.
    EXPECT_THAT(
        errorsOf(readText(configurationText({{"Taxonomy_", ""}, {"Taxonomy_0", "Enabled 1"}}))),
        ElementsAre(zv_errs::ERR_KTX_DUP_TAXONOMYRULE));
}

TEST(TaxonomyRules, SettersWriteLinesThatAreReadBack) {
    const zv_taxonomyrules sample = *readText(sampleText()).getTaxonomyRules(3);
    zv_taxonomyrules rules =
        *readSection("Taxonomy_0", "NodesFiles NCBI:a\nIdentifier x\nNodesFiles NCBI:b\nTaxID 9")
             .getTaxonomyRules(0);
    rules.setIdentifier("");
    rules.clearDBLevelTaxId();
    rules.appendNodesFile(sample.getNodesFile(0));
    rules.appendSpeciesFile(sample.getSpeciesFile(1));
    rules.appendPerDbSrcRule(sample.getPerDbSrcRule(0));
    rules.setDoThisRuleFirst(sample.getSrcDatabaseRule());
    for (const char* word : {"a", "b", "c", "d", "e", "f"})
        rules.appendNoBreakDescLineIf(word);

    // The two NodesFiles lines are merged where the first stood, with the new file at the end. An
    // empty identifier removes its line, and clearing the tax ID removes TaxID. The other settings
    // follow in the order of the calls, and NoBreakDescLineIf starts a new line after five words.
    EXPECT_EQ(rules.toText(), "NodesFiles NCBI:a,NCBI:b,NCBI:nodes.dmp\n"
                              "SpeciesFiles\tSWISSPROT:speclist.txt\n"
                              "RULE_PDB\tPDB, CHOP:PSW \"pdb|\\([^|]*\\)\"\n"
                              "DoThisRuleFirst\t\">\\([a-z]*\\)|\"\n"
                              "NoBreakDescLineIf\ta,b,c,d,e\nNoBreakDescLineIf\tf\n");
    expectErrors("Taxonomy_0", {{rules.toText(), {}}});
}

// A reader takes the last line of a setting, so a setter rewrites each line of it.
TEST(Sections, ASettingGivenTwiceReadsBackAsSet) {
    zv_clusterparams cluster =
        *readSection("Cluster", "IPCTimeout 15\nEnabled 0\nIPCTimeout 25\nEnabled 0")
             .getClusterParams();
    EXPECT_EQ(cluster.getIPCTimeout(), 25);
    // If just the first IPCTimeout line were rewritten, the 25 further down would win when the
    // text is read again.
    cluster.setIPCTimeout(40);
    cluster.setEnabled(true);
    const zv_datfile clusterAgain = readSection("Cluster", cluster.toText());
    EXPECT_EQ(clusterAgain.getClusterParams()->getIPCTimeout(), 40);
    EXPECT_TRUE(clusterAgain.getClusterParams()->isEnabled());

    zv_cronoptions cron = *readSection("Cron", "Logging 2\nLogging 1").getCronOptions();
    EXPECT_EQ(cron.getLoggingLevel(), 1);
    ASSERT_TRUE(cron.setLoggingLevel(3));
    EXPECT_EQ(readSection("Cron", cron.toText()).getCronOptions()->getLoggingLevel(), 3);

    zv_libraryoptions libraries =
        *readSection("LibraryOptions", "L_tolInDa 0.5\nL_referenceFasta A\nL_tolInDa 0.7\n"
                                       "L_referenceFasta B")
             .getLibraryOptions();
    EXPECT_EQ(libraries.getToleranceInDa("L"), 0.7);
    libraries.setToleranceInDa("L", 0.9);
    libraries.setReferenceFasta("L", "C", "");
    const zv_datfile librariesAgain = readSection("LibraryOptions", libraries.toText());
    EXPECT_EQ(librariesAgain.getLibraryOptions()->getToleranceInDa("L"), 0.9);
    EXPECT_EQ(librariesAgain.getLibraryOptions()->getReferenceFasta("L"), "C");

    zv_taxonomyrules rules =
        *readSection("Taxonomy_0", "ErrorLevel 0\nIdentifier a\nErrorLevel 1\nIdentifier b")
             .getTaxonomyRules(0);
    EXPECT_EQ(rules.getErrorLevel(), 1);
    rules.setErrorLevel(2);
    rules.setIdentifier("c");
    const zv_datfile rulesAgain = readSection("Taxonomy_0", rules.toText());
    EXPECT_EQ(rulesAgain.getTaxonomyRules(0)->getErrorLevel(), 2);
    EXPECT_EQ(rulesAgain.getTaxonomyRules(0)->getIdentifier(), "c");
}

} // namespace
} // namespace kestrix_test
