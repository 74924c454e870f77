/*
 * Loads small project documents and checks what a search record makes of its import options: two
 * words of summary flags, defaults, decoded numbers and the address of the server's report. Two
 * routes lead to a record. projectOf and searchOf send XML through loadXml, so they exercise
 * parsing and the recording of errors; recordWith calls the constructor with the fields of
 * UrlOptions, so the tests of addresses and versions need no XML. The tests share no state, and
 * the one that changes the global locale puts it back before it checks anything.
 */
#include "kestrix/ms1/plintor_data.hpp"

#include "kestrix/platform/exceptions.hpp"
#include "plintor_fixtures.hpp"

#include <gmock/gmock.h>

#include <locale>

using namespace zentavo;
using namespace kestrix_test::plintor;
using testing::ElementsAre;
using testing::IsEmpty;
using Search = zentavo::zv_plintor_data_search;

namespace {

/// The one search of a project whose VorlexSearch element has this content, on a server of this
/// version.
zv_plintor_data projectOf(const std::string& searchContent, zv_errs* errors = nullptr) {
    // The content is pasted in as it stands, so it has to be well-formed XML, and an attribute
    // text in single quotes cannot itself hold one.
    const std::string text =
        "<plintorData xmlns='" + namespaceOf("plintor_data_1") +
        "'><dataset><Quantitation counter='1'/><vorlexsearches><VorlexSearch TaskID='t' "
        "Loaded='0'>" +
        searchContent +
        "</VorlexSearch></vorlexsearches></dataset><vorlexConfig><vorlexdat Val=''/>"
        "<fragmentation_rules Val=''/></vorlexConfig><plintorPreferences><preferences>"
        "<vorlexserverTab Default='0'><VorlexServers><Server URL='u' Version='2%2e8%2e0'/>"
        "</VorlexServers></vorlexserverTab></preferences></plintorPreferences></plintorData>";
    zv_plintor_data data;
    EXPECT_TRUE(data.loadXml(schemaDirectory().c_str(), text));
    // The handler belongs to the project, so its errors are copied out. The assignment replaces
    // what the caller's object held, which lets a test use one zv_errs for two loads.
    if (errors != nullptr)
        *errors = *data.getErrorHandler();
    return data;
}

Search searchOf(const std::string& blueOptions, const std::string& targetFdr = "") {
    // getSearch counts from 1 and gives a pointer, while the temporary project dies at the end of
    // this statement. The record is therefore returned as a copy.
    return *projectOf("<VorlexImportOptions><blueoptions " + blueOptions + "/>" + targetFdr +
                      "</VorlexImportOptions>")
                .getSearch(1);
}

/// A record with the options that the report address depends on, and the rest at their defaults.
struct UrlOptions {
    // The tables below use designated initialisers, which must follow the order of declaration, so
    // moving a field here stops them from compiling. The default version is new enough for the
    // address to carry a target FDR.
    const char* version = "2.8.1";
    Search::eGrouping grouping = Search::eGroupStandard;
    int reportTop = 10;
    double cutOff = 0;
    double showSubset = 0.5;
    bool showSubsetFamily = false;
    bool targetFdr = true;
    const char* fdrType = "psm";
    // The target FDR travels as text and the record decodes it. The address then shows a
    // percentage: 0.01 becomes 1.00 with standard grouping and 1 with automatic or family
    // grouping.
    const char* targetFdrText = "exSuR+F6hD8="; // 0.01
    double significance = 0.05;
    bool percolator = false;
    bool boldRed = false;
    Search::eScoring scoring = Search::eAuto;
};

Search recordWith(const UrlOptions& o) {
    // The arguments go by position and many neighbours are bool or convert to each other, so two
    // swapped ones would still compile and show up just as wrong addresses.
    return Search("task", false, "", "", "http://host/cgi/", o.version, 0, 0, o.boldRed, true,
                  o.showSubset, false, o.significance, o.scoring, o.reportTop, false, o.grouping,
                  o.percolator, o.cutOff, true, o.showSubsetFamily, Search::eUnknown, false, false,
                  7, o.targetFdr, o.fdrType, o.targetFdrText, "");
}

} // namespace

TEST(PlintorSearchOptions, DeriveTheSummaryFlags) {
    // The rows can be read against 0x400, the flags of a search without blueoptions. Standard
    // grouping alone gives 0x401, so it adds 0x1, and ErrTolPeptide='1' gives 0x500, so it adds
    // 0x100 and "1" counts as true.
    const struct {
        const char* options;
        unsigned flags;
        unsigned flags2;
    } cases[] = {
        {"proteinGrouping='standard' showSubset='AAAAAAAA4D8=' requireBoldRed='true' "
         "scoringType='mudpit' ErrTolPeptide='true'",
         0x54B, 0xC2},
        {"proteinGrouping='family' showSubset='' showSubsetFamily='true' "
         "spectralLibraryDisplayOption='library' percolator='true'",
         0xC02, 0x4EB},
        // Texts are compared exactly: "Standard" is not "standard".
        {"proteinGrouping='Standard' showSubset='AAAAAAAA4D8=' scoringType='mudpit'", 0x440, 0xC2},
        {"showSubset='' ErrTolPeptide='1'", 0x500, 0xC2},
        {"showSubset='' proteinGrouping='standard'", 0x401, 0xC2},
    };
    for (const auto& c : cases) {
        const Search search = searchOf(c.options);
        EXPECT_EQ(search.getPeptideSummaryFlags(), c.flags) << c.options;
        EXPECT_EQ(search.getPeptideSummaryFlags2(), c.flags2) << c.options;
    }
}

TEST(PlintorSearchOptions, ReadTheirDefaultsAndOddValues) {
    zv_errs errors;
    // The load succeeds although a required option is absent: the gap is recorded as an error and
    // the remaining options take their defaults.
    const Search bare =
        *projectOf("<VorlexImportOptions><blueoptions/></VorlexImportOptions>", &errors)
             .getSearch(1);
    EXPECT_EQ(bare.getSignificanceThreshold(), 0.05);
    EXPECT_EQ(bare.getProteinGrouping(), Search::eGroupAuto);
    EXPECT_EQ(bare.getScoring(), Search::eAuto);
    EXPECT_TRUE(bare.getShowSamesets());
    EXPECT_EQ(bare.getSpectralLibraryDisplayOption(), Search::eUnknown);
    EXPECT_FALSE(bare.isTargetFDR());
    // showSubset is the one required option.
    EXPECT_EQ(errors.getNumberOfErrors(), 1);
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_XML_FIELD_NOTFOUND);

    // Bad texts here do not stop the load. An undecodable number reads as 0.0, an unknown FDR type
    // falls back to "psm", and the target FDR keeps its text "x" beside the value 0.0.
    const Search odd = searchOf("showSubset='not base64' spectralLibraryDisplayOption='Library'",
                                "<targetfdr use='true' fdrType='protein' targetFDRStr='x'/>");
    EXPECT_EQ(odd.getShowSubset(), 0.0);
    EXPECT_EQ(odd.getSpectralLibraryDisplayOption(), Search::eUnknown);
    EXPECT_EQ(odd.getTargetFDRType(), "psm");
    EXPECT_EQ(odd.getFDRCountType(), zv_vorlexresults::DS_COUNT_PSM);
    EXPECT_EQ(odd.getTargetFDRStr(), "x");
    EXPECT_EQ(odd.getTargetFDR(), 0.0);
}

TEST(PlintorSearchOptions, KeepTheirFlagsWithoutImportOptions) {
    zv_errs errors;
    // Without VorlexImportOptions the flags are not derived at all and stay 0, which differs from
    // the 0x400 that an element without blueoptions gives below.
    const Search search = *projectOf("<cacheFileName>a%2fb</cacheFileName>", &errors).getSearch(1);
    EXPECT_EQ(search.getCacheFileName(), "a/b");
    EXPECT_EQ(search.getPeptideSummaryFlags(), 0u);
    EXPECT_EQ(search.getPeptideSummaryFlags2(), 0u);
    EXPECT_EQ(search.getQuantMethodXml(), "");
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_XML_ELEMENT_NOT_FOUND);

    // Without blueoptions the flags are still derived, from the defaults.
    const Search withoutBlue =
        *projectOf("<VorlexImportOptions quantMethod='%3cq%2f%3e'/>", &errors).getSearch(1);
    EXPECT_EQ(withoutBlue.getQuantMethodXml(), "<q/>");
    EXPECT_EQ(withoutBlue.getPeptideSummaryFlags(), 0x400u);
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_XML_ELEMENT_NOT_FOUND);
}

TEST(PlintorSearchOptions, ABadSignificanceThresholdThrows) {
    // The first text is not base64. The second is, but its 16 characters stand for 12 bytes and a
    // double has 8. Unlike showSubset, which falls back to 0.0, this option lets the exception out
    // of loadXml.
    for (const char* text : {"not base64", "AAAAAAAAAAAAAAAA"}) {
        zv_plintor_data data;
        const std::string document =
            "<plintorData xmlns='" + namespaceOf("plintor_data_1") +
            "'><dataset><Quantitation counter='1'/><vorlexsearches><VorlexSearch TaskID='t' "
            "Loaded='0'><VorlexImportOptions><blueoptions showSubset='' significanceThreshold='" +
            std::string(text) + "'/></VorlexImportOptions></VorlexSearch></vorlexsearches>" +
            "</dataset></plintorData>";
        EXPECT_THROW(data.loadXml(schemaDirectory().c_str(), document),
                     NARROW_CHAR_PAL::StrDecodeError)
            << text;
    }
}

TEST(PlintorSearchOptions, HaveTheirDefaults) {
    const Search search;
    EXPECT_EQ(search.getTaskId(), "");
    EXPECT_TRUE(search.getShowSamesets());
    EXPECT_TRUE(search.getShowSamesetsFamily());
    EXPECT_FALSE(search.getShowSubsetFamily());
    EXPECT_EQ(search.getSpectralLibraryDisplayOption(), Search::eUnknown);
    EXPECT_EQ(search.getMinPepLenInPepSummary(), 7);
    EXPECT_EQ(search.getScoring(), Search::eAuto);
    // A record that was never read from XML has 0.0 here; the 0.05 of a bare blueoptions element
    // comes from reading it.
    EXPECT_EQ(search.getSignificanceThreshold(), 0.0);
    EXPECT_FALSE(search.serverVersionNewerOrSameAs(0, 0, 0));
    EXPECT_EQ(Search::eStandard, 99999999);
    EXPECT_EQ(Search::eUnknown, -1);

    EXPECT_EQ(recordWith({.targetFdrText = "exSuR+F6lD8="}).getTargetFDR(), 0.02);
    EXPECT_EQ(recordWith({.targetFdrText = "%%%"}).getTargetFDR(), 0.0);
    EXPECT_EQ(recordWith({.targetFdrText = ""}).getTargetFDR(), 0.0);
}

TEST(PlintorSearchOptions, CompareServerVersions) {
    // The first number that differs decides, so 3.0.0 is newer than 2.8.0. A version needs three
    // numbers: "2.8" is not even as new as 2.0.0, while a leading blank and trailing letters do no
    // harm.
    const struct {
        const char* version;
        int major, minor, patch;
        bool expected;
    } cases[] = {
        {"2.1.0", 2, 0, 0, true},   {"2.1.0", 2, 2, 0, false}, {"3.0.0", 2, 8, 0, true},
        {"2.8", 2, 0, 0, false},    {"2.8.1", 2, 8, 1, true},  {"2.8.1", 2, 8, 2, false},
        {" 2.8.1x", 2, 8, 0, true}, {"", 0, 0, 0, false},      {"2.8.-1", 2, 8, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recordWith({.version = c.version})
                      .serverVersionNewerOrSameAs(c.major, c.minor, c.patch),
                  c.expected)
            << c.version << " against " << c.major << '.' << c.minor << '.' << c.patch;
    }
}

TEST(PlintorSearchOptions, BuildTheReportAddress) {
    const std::string start = "http://host/cgi/master_results_2.pl?file=F";
    // Standard grouping is what brings _showsubsets and _requireboldred into the address. The
    // version "2.8" lacks its third number, so it counts as older and gets _sigthreshold instead
    // of _target_fdr. Cut-offs keep six significant digits: 1234567 is written as 1.23457e+06.
    const struct {
        UrlOptions options;
        const char* query;
    } cases[] = {
        {{},
         "&report=10&_ignoreionsscorebelow=0&_showsubsets=0.50&_target_fdr=1.00"
         "&_fdr_count_type=psm&percolate=0&_requireboldred=0&_minpeplen=7"},
        {{.grouping = Search::eGroupAuto},
         "&report=10&_ignoreionsscorebelow=0&_target_fdr=1&_fdr_count_type=psm&percolate=0"
         "&_minpeplen=7"},
        {{.grouping = Search::eGroupFamily, .reportTop = -1, .fdrType = "sequence"},
         "&_proteinfamilyswitch=0&_ignoreionsscorebelow=0&_target_fdr=1&_fdr_count_type=seq"
         "&percolate=0&_minpeplen=7"},
        {{.reportTop = 0,
          .cutOff = 0.05,
          .percolator = true,
          .boldRed = true,
          .scoring = Search::eMudpit},
         "&report=0&_ignoreionsscorebelow=0.05&_showsubsets=0.50&_target_fdr=1.00"
         "&_fdr_count_type=psm&percolate=1&_requireboldred=1"
         "&_server_mudpit_switch=0.000000001&_minpeplen=7"},
        // Before 2.8 there is no target FDR; before 2.2 the subset switch is a flag.
        {{.version = "2.2.0", .scoring = Search::eStandard},
         "&report=10&_ignoreionsscorebelow=0&_showsubsets=0.50&_sigthreshold=0.050000"
         "&percolate=0&_requireboldred=0&_server_mudpit_switch=99999999&_minpeplen=7"},
        {{.version = "2.1.0", .showSubsetFamily = true, .scoring = Search::eStandard},
         "&report=10&_ignoreionsscorebelow=0&_showsubsets=1&_sigthreshold=0.050000"
         "&percolate=0&_requireboldred=0&_mudpit=99999999&_minpeplen=7"},
        {{.version = "1.9.0", .scoring = Search::eMudpit},
         "&report=10&_ignoreionsscorebelow=0&_showsubsets=0&_sigthreshold=0.050000"
         "&percolate=0&_requireboldred=0&_minpeplen=7"},
        {{.version = "2.8", .grouping = Search::eGroupAuto, .cutOff = 1234567.0},
         "&report=10&_ignoreionsscorebelow=1.23457e+06&_sigthreshold=0.050000&percolate=0"
         "&_minpeplen=7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recordWith(c.options).getVorlexSearchURL("F"), start + c.query);
    }
    // With the target FDR switched off, even a 2.8.1 server gets _sigthreshold. The file name is
    // percent-encoded byte by byte: the slash becomes %2F and the two UTF-8 bytes of the umlaut
    // %C3%A4, while dots and the tilde stay.
    EXPECT_EQ(recordWith({.grouping = Search::eGroupAuto, .targetFdr = false})
                  .getVorlexSearchURL("../data/F 1~ä.dat"),
              "http://host/cgi/master_results_2.pl?file=..%2Fdata%2FF%201~%C3%A4.dat"
              "&report=10&_ignoreionsscorebelow=0&_sigthreshold=0.050000&percolate=0"
              "&_minpeplen=7");
}

TEST(PlintorSearchOptions, WriteNumbersInTheCLocaleWhateverTheGlobalOne) {
    struct CommaDecimals : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The locale takes ownership of the facet, so nothing here deletes it. The global locale has
    // to change before the address is built, as a new stream picks up the global locale of that
    // moment.
    const std::locale old =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    const std::string url = recordWith({.cutOff = 1.5}).getVorlexSearchURL("F");
    // Restored before the checks, so that neither their messages nor later tests in the same
    // process write decimal commas.
    std::locale::global(old);
    EXPECT_THAT(url, testing::HasSubstr("_ignoreionsscorebelow=1.5&"));
    EXPECT_THAT(url, testing::HasSubstr("_showsubsets=0.50&"));
}
