/*
 * Checks how the option lines of a configuration text become values, and how setters turn changed
 * values back into lines. The reading tests pass tables of lines through readOptions, which counts
 * the warnings and checks that the text comes out unchanged before a getter is compared. The
 * setter tests start from default or parsed Options and compare toText() with the exact lines
 * expected. Further tests cover the tables that pair keys with members, and the results built from
 * options: tool command lines, Percolator flags and proxy settings. Each test builds its own
 * objects, so no order between tests matters.
 */
#include "server_config/configuration_text.hpp"

#include "server_config/options/option_table.hpp"

#include <set>

namespace kestrix_test {
namespace {

using namespace zentavo;
using testing::ElementsAre;

using Options = zv_vorlexoptions;

/// The value that some lines give one setting, and the number of warnings about them.
template <typename Value>
struct Reading {
    // Written without a final line break, because readOptions adds one when it compares the text.
    const char* lines;
    Value (Options::*get)() const;
    // Compared with ==, so a real must be given exactly as the getter returns it.
    Value expected;
    // Zero is a check too: the row then fails if its lines cause an error of whatever kind.
    std::size_t warnings = 0;
};

// The error list must hold exactly this many copies of one code, so a different error fails even
// when the count is right. The round trip shows that refused, repeated and unknown lines stay in
// the text as written. The result is a copy, since the parsed file ends with this function.
Options readOptions(const std::string& lines, std::size_t warnings) {
    const zv_datfile file = readSection("Options", lines);
    EXPECT_EQ(errorsOf(file), std::vector(warnings, zv_errs::ERR_KTX_IN_OPTIONS_SECTION)) << lines;
    EXPECT_EQ(file.getVorlexOptions()->toText(), lines + "\n");
    return *file.getVorlexOptions();
}

// Value can't be deduced from nested braces, so each caller names it, as in expectReadings<int>.
template <typename Value>
void expectReadings(std::initializer_list<Reading<Value>> readings) {
    for (const auto& reading : readings)
        EXPECT_EQ((readOptions(reading.lines, reading.warnings).*reading.get)(), reading.expected)
            << reading.lines;
}

// An unusable value can have three outcomes, and the rows fix which one applies to each key.
// MassDecimalPlaces 25 after 5 goes back to 2 with a warning, while "many" after 5 leaves 5
// silently. Mudpit keeps the earlier -5 but warns. A number is read up to the first foreign
// character, so 5x gives 5. A key in lower case, followed by a colon or with an extra letter is
// not taken for MassDecimalPlaces, which stays 2.
TEST(OptionsReader, ReadsIntegers) {
    // MaxNumPeptides falls back on a quarter of MaxSequenceLen in whole numbers: 101 / 4 gives 25
    // and 400 / 4 gives 100, the latter even after an explicit 7 is followed by 0. UnixDirPerm is
    // read as octal, so 755 is 7*64 + 5*8 + 5 = 493, and an unreadable value gives 511, which is
    // octal 777.
    expectReadings<int>({
        {"MassDecimalPlaces 5x", &Options::getMassDecimalPlaces, 5},
        {"MassDecimalPlaces 5\nMassDecimalPlaces 25", &Options::getMassDecimalPlaces, 2, 1},
        {"MassDecimalPlaces 5\nMassDecimalPlaces many", &Options::getMassDecimalPlaces, 5},
        {"massdecimalplaces 5\nMassDecimalPlaces: 5\nMassDecimalPlacesX 5",
         &Options::getMassDecimalPlaces, 2},
        {"MaxQueries 5", &Options::getMaxQueries, 10},
        {"MinPepLenInPepSummary 0", &Options::getMinPepLenInPepSummary, 7},
        {"MaxSequenceLen 100", &Options::getMaxSequenceLen, 80000, 1},
        {"MaxSequenceLen 101", &Options::getMaxNumPeptides, 25},
        {"MaxSequenceLen 400\nMaxNumPeptides 7\nMaxNumPeptides 0", &Options::getMaxNumPeptides, 100,
         1},
        {"Mudpit -5\nMudpit word", &Options::getMudpit, -5, 1},
        {"MinPepLenInSearch 9\nMinPepLenInSearch", &Options::getMinPepLenInSearch, 3, 1},
        {"DisplayNonSignificantMatches 2\nDisplayNonSignificantMatches 3",
         &Options::getDisplayNonSignificantMatches, 2, 1},
        {"DisplayNonSignificantMatches 2\nDisplayNonSignificantMatches x",
         &Options::getDisplayNonSignificantMatches, 0},
        {"SVGSpectrumSwitch 200000", &Options::getSVGSpectrumSwitch, 100000, 1},
        {"SVGSpectrumSwitch -1", &Options::getSVGSpectrumSwitch, 2000, 1},
        {"VorlexFileProcessingThreads -100", &Options::getVorlexFileProcessingThreads, -100},
        {"InputFileParsingThreads -100", &Options::getInputFileParsingThreads, 4, 1},
        {"ChunkReadingThreads 9\nChunkReadingThreads -1", &Options::getChunkReadingThreads, 4},
        {"UnixDirPerm 755", &Options::getUnixDirPerm, 493},
        {"UnixDirPerm 755\nUnixDirPerm open", &Options::getUnixDirPerm, 511},
    });
    // 123456789 comes back as 123456792 because the value has the precision of a float, whose
    // neighbours at this size are 8 apart. A change to exact parsing would alter this result.
    expectReadings<long long>({
        {"Vmemory 123456789", &Options::getVmemory, 123456792},
        {"Vmemory 1.5\nVmemory -2", &Options::getVmemory, 1, 1},
    });
}

// CentroidWidth shows 0.3 rounded to float and widened again, whereas SigThreshold keeps the
// double 0.3. SigThreshold refuses 1 and nan, each with a warning, and keeps the earlier value;
// ShowSubSets 2 drops to 0 without one. PrecursorCutOut takes -1 alone or two ascending numbers
// joined by a comma without a blank. A colon before the pair is skipped, and a refused pair leaves
// the limit at -1.
TEST(OptionsReader, ReadsReals) {
    expectReadings<double>({
        {"CentroidWidth 0.3\nCentroidWidth 10", &Options::getCentroidWidth, 0.30000001192092896, 1},
        {"SigThreshold 0.3\nSigThreshold 1\nSigThreshold nan", &Options::getSigThreshold, 0.3, 2},
        {"ShowSubSets 0.5\nShowSubSets 2", &Options::getShowSubsets, 0},
        {"MinEtagMassDelta 4\nMinEtagMassDelta word", &Options::getMinEtagMassDelta, -130},
        {"PrecursorCutOut -1", &Options::getPrecursorCutOutUpperLimit, -1},
        {"PrecursorCutOut 5", &Options::getPrecursorCutOutLowerLimit, -1, 1},
        {"PrecursorCutOut :50,100", &Options::getPrecursorCutOutUpperLimit, 100},
        {"PrecursorCutOut 50, 100", &Options::getPrecursorCutOutLowerLimit, -1, 1},
        {"PrecursorCutOut 100 50", &Options::getPrecursorCutOutLowerLimit, -1, 1},
    });
}

// Numbers other than 0 and 1 are not simply true: 2 and 5 read as false here, while -1 for
// TransferParsingToNodes gives true with a warning. UnixDirPerm counts as defined even if its
// value is unreadable. The last row shows that a line which merely starts with "end" does not
// close the section, so Percolator after it is still read.
TEST(OptionsReader, ReadsFlags) {
    expectReadings<bool>({
        {"SaveEveryLastQueryAsc 2", &Options::isSaveEveryLastQueryAsc, false},
        {"SaveLastQueryAsc 1\nSaveLastQueryAsc word", &Options::isSaveLastQueryAsc, true},
        {"StoreModPermutations 0\nStoreModPermutations word", &Options::isStoreModPermutations,
         true},
        {"TransferParsingToNodes 0\nTransferParsingToNodes -1", &Options::isTransferParsingToNodes,
         true, 1},
        {"AllowEmbeddedConfigInMimeInput 5", &Options::getAllowEmbeddedConfigInMimeInput, false, 1},
        {"UnixDirPerm open", &Options::isUnixDirPermDefined, true},
        {"end\tnot yet\nendless\nPercolator 1", &Options::isPercolator, true},
    });
}

// A key without a value brings ErrorLogFile back to its fallback with a warning, but gives
// ICATLight an empty text without one. Quotes are stripped from the ends even when they don't
// match. Output formats come back in a fixed order, so "vxq, dat28" reads as "dat28,vxq"; an
// unknown format is dropped beside a known one, and vxq is used if none is left.
TEST(OptionsReader, ReadsTexts) {
    expectReadings<std::string>({
        {"ErrorLogFile my log\nErrorLogFile", &Options::getErrorLogFile, "../logs/errorlog.txt", 1},
        {"ICATLight", &Options::getICATLight, ""},
        {"ProxyType wpad", &Options::getProxyType, "WPAD"},
        {"ProxyType direct", &Options::getProxyType, "Auto", 1},
        {"EmailFromTextName \"The server'", &Options::getEmailFromTextName, "The server"},
        {"EmailFromTextName \"", &Options::getEmailFromTextName, ""},
        {"SortUnassigned Queryup", &Options::getSortUnassigned, "scoredown", 1},
        {"SearchSubmitOutputFormat vxq, dat28", &Options::getSearchSubmitOutputFormat, "dat28,vxq"},
        {"SearchSubmitOutputFormat dat28,xml", &Options::getSearchSubmitOutputFormat, "dat28", 1},
        {"SearchSubmitOutputFormat dat28;", &Options::getSearchSubmitOutputFormat, "vxq", 1},
        {"SearchSubmitDefaultPeptideCharge 2- and 3-",
         &Options::getSearchSubmitDefaultPeptideCharge, "2- and 3-"},
        {"SearchSubmitAcceptedFileTypes a,,b", &Options::getSearchSubmitAcceptedFileTypes,
         "Vorlex generic,mzML (.mzML)", 1},
    });

    // Read without readOptions, which would expect the general options error; this key reports a
    // code of its own. The two lines together cause just one error.
    const zv_datfile file = readSection("Options", "ICATFilter X\nICATFilter");
    EXPECT_THAT(errorsOf(file), ElementsAre(zv_errs::ERR_KTX_WRONG_ICAT_FILTER));
    EXPECT_EQ(file.getVorlexOptions()->getICATFilter(), "C");
}

// All the list options go into one section, so the 8 is the total of their warnings. A change in
// how one list reports its faults shows up in that number, not next to the getter concerned.
TEST(OptionsReader, ReadsLists) {
    const Options options = readOptions("ReportNumberChoices 10,auto 0,abc,20\n"
                                        "TargetFDRPercentages 1, 5+, 0\n"
                                        "ReviewColWidths 9,1,301,40\n"
                                        "ReviewColDisplay 0,x\n"
                                        "IgnoreDupeAccessions A\nIgnoreDupeAccessions B, C\n"
                                        "ReportBuilderColumnArrangement_2 Short:acc,score\n"
                                        "ReportBuilderColumnArrangement_3 no colon\n"
                                        "ReportBuilderColumnArrangement_11 Late:acc\n"
                                        "SpectrumViewerColourScheme_a-b unmatched=red\n"
                                        "ExecAfterSearch_0 waitfor:0,,run",
                                        8);
    // The list ends at the entry that can't be read: 10 and "auto 0" stay, while 20 after abc is
    // lost. Auto is stored as -1.
    ASSERT_EQ(options.getNumberOfReportNumberChoices(), 2);
    EXPECT_EQ(options.getReportNumberChoice(1), -1);
    // The 0 is left out, and the plus sign after 5 makes index 1 the default.
    ASSERT_EQ(options.getNumberOfTargetFDRPercentages(), 2);
    EXPECT_TRUE(options.isDefaultTargetFDRPercentage(1));
    // A refused width still uses up its position. The 1 and the 301 fail and leave the fallback of
    // 8, yet 40 reaches the fourth column.
    EXPECT_EQ(options.getReviewColWidth(Options::REVIEW_COL_JOB), 9);
    EXPECT_EQ(options.getReviewColWidth(Options::REVIEW_COL_DATABASE), 8);
    EXPECT_EQ(options.getReviewColWidth(Options::REVIEW_COL_USER_NAME), 40);
    EXPECT_FALSE(options.getReviewColDisplay(Options::REVIEW_COL_JOB));
    // A later line replaces the list of an earlier one instead of adding to it, so A is gone and C
    // has index 1.
    EXPECT_FALSE(options.isInIgnoreDupeAccessionList("A"));
    EXPECT_EQ(options.getIgnoreDupeAccession(1), "C");
    EXPECT_EQ(options.getReportBuilderColumnArrangement(2), "Short:acc,score");
    EXPECT_EQ(options.getReportBuilderColumnArrangement(3), "");
    // The scheme named a-b is refused, which leaves the built-in one alone.
    EXPECT_THAT(options.getSpectrumViewerColourSchemeNames(), ElementsAre("screen"));
}

// Parsing has no rollback: fields met before a fault keep their new values and later ones their
// defaults. "(a),(b" stores both texts and leaves the length at 3, whereas "(a),(b),(" gets as far
// as the number and stores 0. The length 12 is stored although it causes a warning.
TEST(OptionsReader, StoresTheFieldsOfABlastAccessionAsItMeetsThem) {
    const struct {
        const char* value;
        bool useRegex;
        const char* start;
        const char* stop;
        int minLength;
        std::size_t warnings;
    } cases[] = {
        {"regex", true, " ", "| ", 3, 0},
        {"(gi|),(|),(5)", false, "gi|", "|", 5, 0},
        {"(gi|),(|),(12)", false, "gi|", "|", 12, 1},
        {"(a),(b),(", false, "a", "b", 0, 1},
        {"(a),(b", false, "a", "b", 3, 1},
        {"a),(b),(1)", false, " ", "| ", 3, 1},
    };
    for (const auto& c : cases) {
        const Options options =
            readOptions(std::string("GetSeqBlastAccession ") + c.value, c.warnings);
        // Refers to an object reached through the local options, which therefore has to outlive
        // these checks.
        const zv_blastaccession& read = *options.getGetSeqBlastAccession();
        EXPECT_EQ(read.isUseRegex(), c.useRegex) << c.value;
        EXPECT_STREQ(read.getStart(), c.start) << c.value;
        EXPECT_STREQ(read.getStop(), c.stop) << c.value;
        EXPECT_EQ(read.getMinLength(), c.minLength) << c.value;
    }
}

// Comparing addresses, not contents, proves that looking up a member leads back to this very row.
// If two rows named the same member, the lookup could match only one of them and the other would
// fail.
template <typename Option>
void expectSoundRows(std::set<std::string>& keys) {
    for (const Option& row : kestrix_internal::optionTable<Option>()) {
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        EXPECT_EQ(&kestrix_internal::optionOf<Option>(row.member), &row) << row.key;
    }
}

TEST(OptionTable, HasOneRowForEachKeyAndMember) {
    using namespace kestrix_internal;
    // One set serves all four tables, so a key repeated under another value type is caught as
    // well.
    std::set<std::string> keys;
    expectSoundRows<FlagOption>(keys);
    expectSoundRows<NumberOption<int>>(keys);
    expectSoundRows<NumberOption<double>>(keys);
    expectSoundRows<TextOption>(keys);
}

// An empty expected text means that the setter refused the value and added no line. Others replace
// it: 0 peaks becomes 100, and -1 chunk threads becomes 4. Empty text is refused for NTIUserGroup
// but written for EmailService, where only nullptr is ignored. Changing one element writes the
// whole option, as when the upper cut-out limit of 2.5 gives "-1.00,2.50". Blanks are removed from
// output formats before matching, so "dat 28" counts but "vxq dat28" runs together and matches
// nothing.
TEST(OptionsSetters, WriteTheirLineOrNothing) {
    const std::pair<void (*)(Options&), const char*> cases[] = {
        {[](Options& o) { o.setMaxDatabases(64); }, "MaxDatabases 64\n"},
        {[](Options& o) { o.setMaxDatabases(63); }, ""},
        {[](Options& o) { o.setSelectSwitch(0); }, "SelectSwitch 0\n"},
        {[](Options& o) { o.setFeatureTableLength(0); }, ""},
        {[](Options& o) { o.setSigThreshold(1); }, "SigThreshold 1.0000000\n"},
        {[](Options& o) { o.setSigThreshold(1e-9); }, "SigThreshold 1e-09\n"},
        {[](Options& o) { o.setShowSubsets(true); }, "ShowSubSets 1.0000000\n"},
        {[](Options& o) { o.setEncryptURL(true); }, "EncryptURL 1\n"},
        {[](Options& o) { o.setNTIUserGroup(""); }, ""},
        {[](Options& o) { o.setEmailService(""); }, "EmailService \n"},
        {[](Options& o) { o.setEmailService(nullptr); }, ""},
        {[](Options& o) { o.setUnixDirPerm(0755); }, "UnixDirPerm  755\n"},
        {[](Options& o) { o.setUnixDirPerm(7); }, ""},
        {[](Options& o) { o.setVmemory(5000000000); }, "Vmemory 5000000000\n"},
        {[](Options& o) { o.setPrecursorCutOutUpperLimit(2.5); }, "PrecursorCutOut -1.00,2.50\n"},
        {[](Options& o) { o.setCrawlerNumPeaksPer100Da(0); }, "CrawlerNumPeaksPer100Da 100\n"},
        {[](Options& o) { o.setChunkReadingThreads(-1); }, "ChunkReadingThreads 4\n"},
        {[](Options& o) { o.setVorlexFileProcessingThreads(-1); },
         "VorlexFileProcessingThreads -1\n"},
        {[](Options& o) { o.setVorlexFileProcessingThreads(-2); }, ""},
        {[](Options& o) { o.setProxyType("direct"); }, "ProxyType Auto\n"},
        {[](Options& o) { o.setSearchSubmitOutputFormat("vxq,dat 28,x"); },
         "SearchSubmitOutputFormat dat28,vxq\n"},
        {[](Options& o) { o.setSearchSubmitOutputFormat("vxq dat28"); }, ""},
        {[](Options& o) { o.setCompressToolAA("tool $dbname"); }, ""},
        {[](Options& o) { o.appendReportNumberChoice(-1); },
         "ReportNumberChoices 5,10,20,30,40,50,Auto\n"},
        {[](Options& o) { o.setReportNumberChoice(6, 1); }, ""},
        {[](Options& o) { o.appendIgnoreDupeAccession("B"); },
         "IgnoreDupeAccessions EST_others,B\n"},
        {[](Options& o) { o.setReviewColDisplay(Options::REVIEW_COL_JOB, false); },
         "ReviewColDisplay 0,1,1,1,1,0,0,1,1,1,1,1,1,0,1,1\n"},
        {[](Options& o) { o.setReviewColWidth(static_cast<Options::ZV_REVIEW_COL>(16), 5); }, ""},
        {[](Options& o) { o.setSpectrumViewerDefaultColourSchemeName("Screen"); }, ""},
        {[](Options& o) { o.setSpectrumViewerColourSchemeString("a", "xunmatched=#00FFaa", true); },
         "SpectrumViewerColourScheme_a xunmatched=#00FFaa\n"},
        {[](Options& o) { o.setSpectrumViewerColourSchemeString("a", "unmatched=red,", true); },
         ""},
    };
    for (const auto& c : cases) {
        // A fresh object for each case, so that the text holds nothing but what this setter wrote.
        Options options;
        c.first(options);
        // The position in the table identifies a failing case, as a lambda has no useful printed
        // form. The subtraction works only while c is a reference into the array.
        EXPECT_EQ(options.toText(), c.second) << "case " << &c - cases;
    }
}

// The reader takes the last line of a key, so each line of it gets the new value.
TEST(OptionsSetters, RewriteEveryLineOfTheirKey) {
    const struct {
        const char* lines;
        void (*set)(Options&);
        const char* written;
    } cases[] = {
        {"maxqueries\t20\nMaxQueries 30", [](Options& o) { o.setMaxQueries(40); },
         "maxqueries\t40\nMaxQueries 40\n"},
        {"SigThreshold 0.5\nSigThreshold 0.1", [](Options& o) { o.setSigThreshold(0.2); },
         "SigThreshold 0.2000000\nSigThreshold 0.2000000\n"},
        {"EncryptURL 0\n# note\nEncryptURL 0", [](Options& o) { o.setEncryptURL(true); },
         "EncryptURL 1\n# note\nEncryptURL 1\n"},
        {"EmailService a\nEmailService b", [](Options& o) { o.setEmailService("c"); },
         "EmailService c\nEmailService c\n"},
        {"Vmemory 1\nVmemory 2", [](Options& o) { o.setVmemory(5000000000); },
         "Vmemory 5000000000\nVmemory 5000000000\n"},
        {"PrecursorCutOut 1,2\nPrecursorCutOut 3,4",
         [](Options& o) { o.setPrecursorCutOutUpperLimit(2.5); },
         "PrecursorCutOut 3.00,2.50\nPrecursorCutOut 3.00,2.50\n"},
        {"IgnoreDupeAccessions A\nIgnoreDupeAccessions B",
         [](Options& o) { o.appendIgnoreDupeAccession("C"); },
         "IgnoreDupeAccessions B,C\nIgnoreDupeAccessions B,C\n"},
    };
    // Rewriting changes the value and leaves the rest of the line alone: the spelling of the key,
    // the tab after it and comments in between. Where a setter changes only part of a value, the
    // rest comes from the last line, so the lower limit 3 replaces the 1 in the first
    // PrecursorCutOut line too.
    for (const auto& [lines, set, written] : cases) {
        Options options = readOptions(lines, 0);
        set(options);
        EXPECT_EQ(options.toText(), written) << lines;
    }
    Options options = readOptions("maxqueries\t20\nMaxQueries 30", 0);
    EXPECT_EQ(options.getMaxQueries(), 30);
    options.setMaxQueries(40);
    // Drops the final line break, which readOptions would otherwise add a second time to its
    // expected text.
    EXPECT_EQ(
        readOptions(options.toText().substr(0, options.toText().size() - 1), 0).getMaxQueries(),
        40);
}

// The colon belongs to the password here and is not a separator. The setter has to remove it with
// the old value, or the new password would be saved as ":new".
TEST(OptionsSetters, ReplaceATextThatBeginsWithAColonWhole) {
    Options options = readOptions("proxy_password\t:old", 0);
    EXPECT_EQ(options.getProxyPassword(), ":old");
    EXPECT_EQ(options.toText(), "proxy_password\t:old\n");
    options.setProxyPassword("new");
    EXPECT_EQ(options.toText(), "proxy_password\tnew\n");
}

// Clearing removes the rates but remembers that index 0 is the default. The first rate appended
// afterwards thus gets the plus sign, although it is passed with false.
TEST(OptionsSetters, KeepTheDefaultTargetRateAcrossClearing) {
    Options options;
    options.setDefaultTargetFDRPercentage(0);
    options.clearTargetFDRPercentages();
    EXPECT_EQ(options.toText(), "");
    options.appendTargetFDRPercentage(2, false);
    options.appendTargetFDRPercentage(3, false);
    EXPECT_EQ(options.toText(), "TargetFDRPercentages 2.000000+,3.000000\n");
}

TEST(ColourSchemes, AFaultyOneBlocksCheckedEditsUntilItIsFixed) {
    Options options;
    // The false turns checking off, which is how a faulty scheme gets in at all.
    options.setSpectrumViewerColourSchemeString("odd", "unmatched=beige", false);
    // This edit is sound in itself but is refused, because a checked edit requires all the schemes
    // to be valid.
    options.setSpectrumViewerColourSchemeString("SCREEN", "unmatched=red", true);
    EXPECT_NE(options.getSpectrumViewerColourSchemeString("screen"), "unmatched=red");

    zv_errs errors;
    // With true, the check repairs what it reports, so the same edit succeeds below.
    options.checkSpectrumViewerColourSchemes(errors, true);
    EXPECT_THAT(errorsOf(errors), ElementsAre(zv_errs::ERR_KTX_COLOURSCHEME_INVALID));
    options.setSpectrumViewerColourSchemeString("SCREEN", "unmatched=red", true);
    EXPECT_EQ(options.toText(), "SpectrumViewerColourScheme_SCREEN unmatched=red\n");
    // The repaired scheme keeps its name in the list although it has no line in the text. Names
    // ignore case: setting SCREEN changed the existing screen and added no third entry.
    EXPECT_THAT(options.getSpectrumViewerColourSchemeNames(), ElementsAre("screen", "odd"));
}

// A value has three parts separated by commas: flags, title and command. The title may be empty
// and the command may contain commas, but it must not be blank. With two commands present, waitfor
// accepts up to 2 and refuses 3; logging accepts 3 and refuses 4. Flag names are case-sensitive.
TEST(CommandsAfterSearch, AreTakenOnlyIfAllStayValid) {
    const std::pair<const char*, bool> cases[] = {
        {"waitfor:0,,run", true},
        {"logging:3; waitfor:1, title, run a,b", true},
        {"waitfor:2,,run", true},
        {"waitfor:3,,run", false},
        {"waitfor:11,,run", false},
        {"Waitfor:0,,run", false},
        {"waitfor:0,run", false},
        {"waitfor:0,title,  ", false},
        {"waitfor:0;logging:4,,run", false},
    };
    for (const auto& [value, isTaken] : cases) {
        Options options;
        options.setExecAfterSearch(1, "waitfor:0,,first");
        options.setExecAfterSearch(2, value);
        // A refused command leaves its slot empty, and nothing of it is stored.
        EXPECT_EQ(options.getExecAfterSearch(2), isTaken ? value : "") << value;
    }
}

// The template is split at blanks and tabs, and each piece is written with one blank after it.
// That explains the blank at the end, and the two blanks where the unknown $other was replaced by
// nothing.
TEST(ToolCommandLines, FillInPlaceholders) {
    Options options;
    options.setCompressToolSL("tool  $logfile $other $inputfile\t$outputdirectory");
    EXPECT_EQ(options.getCompressToolCommandLineLibrary("L", "I", "O"), "tool L  I O ");

    options.setPepSearchTool(
        "s $peptidetoleranceunit $peptidetolerance $iontoleranceunit $iontolerance $libname $inputfile $outputfile /OutPrecursorMz");
    // The missing output switch is appended, while the one already in the template is not
    // repeated.
    EXPECT_EQ(options.getPepSearchToolCommandLine("/Z", 1.5, "/M", 0.00001, "L", "I", "O"),
              "s /Z 1.5 /M 1e-05 L I O /OutPrecursorMz /OutDeltaPrecursorMz ");
    // An empty unit also drops its tolerance, so the 1 does not appear and three blanks remain
    // between 10 and L.
    EXPECT_EQ(options.getPepSearchToolCommandLine("/Z", 10, "", 1, "L", "I", "O"),
              "s /Z 10   L I O /OutPrecursorMz /OutDeltaPrecursorMz ");
}

// The files are given in the order input, target, decoy, but are written as -j, -B decoy, -r
// target. The retention time switch -D 14 is cut out unless PERC_EXE_RT_ON is passed, leaving two
// blanks in its place. Fewer than three files give an empty text. The long form --doc is removed
// together with its value.
TEST(ToolCommandLines, PercolatorUsesRetentionTimesOnlyIfItCanAndMay) {
    Options options;
    EXPECT_EQ(options.getPercolatorExeFlags(true, {"in", "target", "decoy"}),
              "-i 10  -v 0 -j in -B decoy -r target");
    EXPECT_EQ(options.getPercolatorExeFlags(true, {"a", "b", "c"}, Options::PERC_EXE_RT_ON),
              "-i 10 -D 14 -v 0 -j a -B c -r b");
    EXPECT_EQ(options.getPercolatorExeFlags(true, {"a", "b"}), "");
    options.setPercolatorExeFlags("-v 0 --doc   14");
    EXPECT_EQ(options.getPercolatorRtFlags(false, true), "-v 0 ");
}

// Without a ProxyType line the type is Auto. A password counts only with a user name, so the
// second case has no credentials. Type none discards the server and the credentials even though
// they are set, but the FTP flag is carried over in all three cases.
TEST(ProxySettings, ComeFromTheOptionsOnlyForTypesThatUseThem) {
    using Settings = zv_connection_settings;
    const struct {
        const char* lines;
        Settings::PROXY_TYPE type;
        const char* server;
        const char* credentials;
    } cases[] = {
        {"proxy_username me", Settings::PROXY_TYPE_AUTO, "proxy:80", "me:pw"},
        {"ProxyType specify", Settings::PROXY_TYPE_SPECIFY, "proxy:80", ""},
        {"ProxyType none\nproxy_username me", Settings::PROXY_TYPE_NO_PROXY, "", ""},
    };
    for (const auto& c : cases) {
        Settings settings;
        // The Options passed here is a temporary that ends with this statement, so the checks
        // below rely on what settings took from it.
        settings.getProxySettings(readOptions(
            std::string("proxy_server proxy:80\nproxy_password pw\nUseHTTPProxyForFTP 1\n") +
                c.lines,
            0));
        EXPECT_EQ(settings.getProxyServerType(), c.type);
        EXPECT_EQ(settings.getProxyServer(), c.server);
        EXPECT_EQ(settings.getProxyUserAndPassword(), c.credentials);
        EXPECT_TRUE(settings.isUseHTTPProxyForFTP());
    }
}

} // namespace
} // namespace kestrix_test
