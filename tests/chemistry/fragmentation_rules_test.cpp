/*
 * Follows instrument definitions, each a title with numbered fragment series and named settings,
 * from text to rules and back to text. Reading also verifies: a setting that conflicts with others
 * is reported and put right, while some breaks in the structure cost the entry or end the reading.
 * A changed copy goes back into the file with an update call before it is saved. The
 * classification of the series works on the bare numbers and needs no file.
 */
#include "kestrix/chemistry/fragmentation_rules_file.hpp"

#include "chemistry_support.hpp"

using namespace zentavo;
using namespace kestrix_test;
using namespace testing;
using Rules = zv_fragmentationrules;

namespace {

// Errors met in the text do not show here; they stay in the returned object for the test to
// inspect.
zv_fragrulesfile readInstruments(const std::string& text) {
    zv_fragrulesfile file;
    file.read_buffer(text.c_str());
    return file;
}

} // namespace

TEST(Instruments, AreReadAndSavedUnchanged) {
    zv_fragrulesfile file(dataPath("fragmentation_rules").c_str());
    ASSERT_EQ(file.getLastErrorString(), "");
    const Rules& trap = *file.getInstrumentByName("esi-trap");
    EXPECT_TRUE(trap.isCharged2Plus());
    EXPECT_TRUE(trap.anyNLseriesUsed(Rules::FRAG_B_SERIES));
    EXPECT_FALSE(trap.anyNLseriesUsed(Rules::FRAG_Y_SERIES));
    EXPECT_EQ(trap.getMaxInternalMass(), 700.0);

    const Rules& wide = *file.getInstrumentByNumber(1);
    EXPECT_EQ(wide.getMinInternalMass(), 50.0);
    EXPECT_EQ(wide.getAcquisitionMode(), Rules::ACQUISITION_MODE_DIA);
    EXPECT_EQ(wide.getOption_PERCOLATE(), 1);
    EXPECT_EQ(wide.getOption_ML_ADAPTER_PARAM(), "model=fast");

    const TemporaryDirectory directory;
    file.setFileName(directory.path("rules").c_str());
    file.save_file();
    // The whole text is compared, so comments, order and spelling in the sample must survive too.
    EXPECT_EQ(readFile(file.getFileName()), readFile(dataPath("fragmentation_rules")));
}

TEST(Instruments, ASettingGivenTwiceReadsBackAsSet) {
    // Both settings appear twice, once with the keyword in another case, and the later line
    // decides.
    zv_fragrulesfile file = readInstruments("title:Trap\n13\nminInternalMass 50.0\n"
                                            "AcquisitionMode DIA\nminInternalMass 60.0\n"
                                            "acquisitionmode DDA\n*\n");
    ASSERT_EQ(file.getLastErrorString(), "");
    Rules trap = *file.getInstrumentByNumber(0);
    EXPECT_EQ(trap.getMinInternalMass(), 60.0) << "the last line counts";
    EXPECT_EQ(trap.getAcquisitionMode(), Rules::ACQUISITION_MODE_DDA);

    trap.setMinInternalMass(70.0);
    trap.setAcquisitionMode(Rules::ACQUISITION_MODE_DIA);
    // The update has to change both lines of a setting. If the first became 70.0 and the second
    // stayed at 60.0, the saved text would read back as 60.0.
    ASSERT_TRUE(file.updateInstrumentByNumber(0, trap));
    const TemporaryDirectory directory;
    file.setFileName(directory.path("rules").c_str());
    file.save_file();
    const zv_fragrulesfile saved = readInstruments(readFile(file.getFileName()));
    EXPECT_EQ(saved.getInstrumentByNumber(0)->getMinInternalMass(), 70.0);
    EXPECT_EQ(saved.getInstrumentByNumber(0)->getAcquisitionMode(), Rules::ACQUISITION_MODE_DIA);
}

TEST(Instruments, InconsistenciesAreReportedAndCorrected) {
    // Some faults are mended by adding a line, as series 15 brings in series 13. Others are mended
    // by dropping one: of 2 and 3 the first stays. The number 26 is reported but its line is kept.
    // In AcquisitionMode the value is matched by case, so "dia" is refused although "DIA" is
    // valid, and the line goes because DDA applies without one.
    const struct {
        std::string lines;
        std::string problem;
        std::string linesAfter;
    } cases[] = {
        {"15", "y - H2O series being used without specifying y series.",
         "15 # y - H2O if y significant and fragment includes STED\n13 # y series\n"},
        {"2\n3", "cannot specify that double charged should be with precursor 2+ AND 3+ or higher",
         "2 # " + Rules::getSeriesDescription(2) + "\n"},
        {"26", "Invalid number in section", "26\n"},
        {"minInternalMass -1", "minInternalMass less than zero", "minInternalMass -1.0\n"},
        {"minInternalMass 800", "maxInternalMass less than minInternalMass - using defaults",
         "minInternalMass 800.0\n"},
        {"AcquisitionMode dia", "unsupported acquisition mode - using DDA", ""},
        {"Option_PERCOLATE 2", "option PERCOLATE must be 0 or 1 - using 0", ""},
    };
    for (const auto& [lines, problem, linesAfter] : cases) {
        SCOPED_TRACE(lines);
        // Series 8 is there because an instrument without a main series would raise an error of
        // its own. The expected text also shows that the title is trimmed and that the remark
        // "mine" gives way to the standard description.
        const zv_fragrulesfile file = readInstruments("Title: Trap \n8 mine\n" + lines + "\n*\n");
        EXPECT_EQ(errorNumbers(file).size(), 1u);
        EXPECT_EQ(file.getLastErrorString(), "Error in fragmentation rules: " + problem);
        const Rules& rules = *file.getInstrumentByName("Trap");
        // The mended rules count as valid, although the file still holds the error.
        EXPECT_TRUE(rules.isValid());
        EXPECT_EQ(rules.getOption_PERCOLATE(), 0);
        EXPECT_EQ(rules.toText(), "title:Trap\n8 # b series\n" + linesAfter);
    }
}

TEST(Instruments, ABrokenStructureIsReportedOnce) {
    // The count shows what each fault costs. A missing "*" is reported but the instruments are
    // kept, also when the next title follows directly. A title of one letter loses its instrument,
    // and a section without a title is passed over while AA after it is read. The overlong line
    // and the search page end the reading with nothing kept, even with AA already begun.
    const struct {
        std::string text;
        const char* problem;
        int instrumentsRead;
    } cases[] = {
        {"title:AA\n8\n", "Incomplete instrument definition", 1},
        {"title:AA\n8\ntitle:BB\n8\n*\n", "Incomplete instrument definition", 2},
        {"title:A\n8\n*\n", "Invalid title", 0},
        {"8\n13\n*\ntitle:AA\n8\n*\n", "Missing instrument title", 1},
        {"title:AA\n4\n*\n", "At least one of the following series must be present", 1},
        {std::string(127, '#') + "\ntitle:AA\n8\n*\n", "Line is too long", 0},
        {"title:AA\n8\n<BODY><H1>Vorlex search status page</H1>\n*\n", "is not running", 0},
    };
    for (const auto& [text, problem, instrumentsRead] : cases) {
        const zv_fragrulesfile file = readInstruments(text);
        EXPECT_EQ(errorNumbers(file).size(), 1u) << text;
        EXPECT_THAT(file.getLastErrorString(), HasSubstr(problem));
        EXPECT_EQ(file.getNumberOfInstruments(), instrumentsRead) << text;
    }
}

TEST(Instruments, VerifyingWithoutFixingChangesNothing) {
    Rules rules;
    rules.setSeriesUsed(Rules::FRAG_Y_SERIES, true);
    zv_errs errors;
    // A missing title is written to the errors while the result stays true, so a caller who needs
    // a title must look at the errors too.
    EXPECT_TRUE(rules.verifyRule(&errors, /*fix=*/false));
    EXPECT_THAT(errors.getLastErrorString(), HasSubstr("no title is specified"));

    rules.setTitle("Trap");
    // The loss series is set without the a series it depends on. With fixing off, that makes the
    // check fail instead of adding the missing series.
    rules.setSeriesUsed(Rules::FRAG_A_MINUS_NH3, true);
    EXPECT_FALSE(rules.verifyRule(&errors, /*fix=*/false));
    EXPECT_FALSE(rules.isValid());
}

TEST(Instruments, ClearingTheSeriesKeepsTheLinesOfOtherSettings) {
    // The file is a temporary that ends with this statement, so the instrument is copied rather
    // than kept as a reference.
    Rules rules =
        *zv_fragrulesfile(dataPath("fragmentation_rules").c_str()).getInstrumentByNumber(1);
    rules.clearSeries();
    EXPECT_FALSE(rules.isSeriesUsed(Rules::FRAG_Y_SERIES));
    EXPECT_EQ(rules.toText(), "# Every setting\ntitle:Wide window\n1 # singly charged fragments\n"
                              "minInternalMass 50.0\nmaxInternalMass 500.0\nAcquisitionMode DIA\n"
                              "Option_PERCOLATE 1\nOption_ML_ADAPTER_PARAM model=fast\n");
}

TEST(Instruments, SeriesAreClassified) {
    std::string backbone;
    std::string neutralLoss;
    // The loop goes one step past the valid numbers at both ends, and neither -1 nor 26 may land
    // in a list. The name is asked for after the class is known, so invalid numbers are not looked
    // up.
    for (int series = -1; series <= 26; ++series) {
        backbone += Rules::isBackboneSeries(series) ? Rules::getSeriesName(series) + " " : "";
        neutralLoss += Rules::isNeutralLossSeries(series) ? Rules::getSeriesName(series) + " " : "";
    }
    // Neutral loss series count as backbone series as well, so a* and its like stand in both
    // lists.
    EXPECT_EQ(backbone, "a a* a0 b b* b0 c x y y* y0 z z+1 z+2 ");
    EXPECT_EQ(neutralLoss, "a* a0 b* b0 y* y0 ");
    EXPECT_EQ(Rules::getSeriesName(Rules::FRAG_W_SERIES), "w");
    EXPECT_EQ(Rules::getSeriesDescription(26), "Invalid series");
}
