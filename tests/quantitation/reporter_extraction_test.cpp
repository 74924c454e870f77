// Reporter intensities read off the spectra while a summary is made, against values worked out
// here from the method's corrections.

#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/config_file.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quantitation/ms2_quantitation.hpp"
#include "kestrix/results/input_query.hpp"
#include "quantitation/extraction/reporter_extractor.hpp"
#include "summary/cache/cdb_cache.hpp"
#include "support/open_search.hpp"
#include "support/plex_method.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

namespace kestrix_test {
namespace {

using namespace zentavo;
using testing::HasSubstr;

std::string unimodSection() {
    return readFile(sourcePath("tests/quantitation/data/labels_unimod.xml"));
}

// One component of a test method. The m/z stays text because its first characters also serve as
// the component's name.
struct Reporter {
    std::string mz;
    std::string corrections; ///< correction elements
};

// Names a component by the first three characters of its m/z, so 114.1112 becomes component 114.
// The tests look intensities up by these names, which needs three digits before the point. The
// protocol text goes in unchanged, after the components.
std::string reporterMethod(const std::vector<Reporter>& reporters, const std::string& protocol) {
    std::string body;
    for (const auto& [mz, corrections] : reporters)
        body += "<component name=\"" + mz.substr(0, 3) + "\"><moverz monoisotopic=\"" + mz +
                "\" average=\"" + mz + "\"/>" + corrections + "</component>";
    return body + "<protocol>" + protocol + "</protocol>";
}

// The percentage is text and is not checked here, so a test can state factors that do not add up,
// or another type, and see the method refused.
std::string correction(int shift, const std::string& percent,
                       const std::string& type = "AB certificate") {
    return "<correction shift=\"" + std::to_string(shift) + "\" type=\"" + type + "\">" + percent +
           "</correction>";
}

/// A 4-plex with the isotopes of a typical certificate.
const std::vector<Reporter> kFourPlex = {
    {"114.1112",
     correction(-1, "1.0") + correction(0, "93.0") + correction(1, "5.9") + correction(2, "0.1")},
    {"115.1083", correction(-1, "2.0") + correction(1, "5.6")},
    {"116.1116", correction(-1, "3.0") + correction(1, "4.5") + correction(2, "0.1")},
    {"117.1150", ""},
};

/// The correction matrix of kFourPlex as its rules give it: column i is where component i's
/// signal goes. Shifts that reach no reporter are lost; a component without a 0 shift keeps the
/// rest of its signal.
const std::vector<std::vector<double>> kFourPlexMatrix = {
    {0.930, 0.020, 0.000, 0.000},
    {0.059, 0.924, 0.030, 0.000},
    {0.001, 0.056, 0.924, 0.000},
    {0.000, 0.000, 0.045, 1.000},
};

/// Solves a · x = b by Gaussian elimination with partial pivoting.
std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> b) {
    // Both arguments are copies, which the elimination overwrites. The matrix must be square and
    // regular, because the pivots are divided by.
    const std::size_t n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        // The row with the largest remaining entry in column k becomes the pivot row. This avoids
        // dividing by zero where another row would do, and keeps rounding errors small.
        std::size_t best = k;
        for (std::size_t i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[best][k]))
                best = i;
        // The right-hand side has to move with its row, or the equations would be mixed up.
        std::swap(a[k], a[best]);
        std::swap(b[k], b[best]);
        for (std::size_t i = k + 1; i < n; ++i) {
            // The columns before k are already eliminated in these rows, so the subtraction starts
            // at k.
            const double factor = a[i][k] / a[k][k];
            for (std::size_t j = k; j < n; ++j)
                a[i][j] -= factor * a[k][j];
            b[i] -= factor * b[k];
        }
    }
    std::vector<double> x(n);
    // Back substitution from the last row up, since x[i] needs the values after it. The index is
    // compared before it is decremented, so the body sees n - 1 down to 0; a test for i >= 0 would
    // never end with an unsigned index.
    for (std::size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (std::size_t j = i + 1; j < n; ++j)
            sum -= a[i][j] * x[j];
        x[i] = sum / a[i][i];
    }
    return x;
}

// Packs a method into a whole search, with the method and the modification definitions as embedded
// sections, so that making a summary is enough to run the extraction.
Search reporterSearch(const std::string& method, std::vector<Query> queries) {
    return {.queries = std::move(queries),
            .parameters = {{"QUANTITATION", "Plex"}},
            .embeddedFiles = {{"unimod", unimodSection()},
                              {"quantitation", plexQuantitationSection(method)}}};
}

/// Peaks near the reporters, one of them in two, and others far from them.
const std::vector<Peak> kPeaks = {{114.1112, 1000}, {114.13, 200},  {115.1083, 800},
                                  {116.1116, 600},  {117.115, 300}, {117.2, 50},
                                  {262.1397, 900},  {375.2238, 450}};
// The sums within 0.05 Da of the reporters, before correction. 114 gets 1000 + 200, as 114.13 is
// only 0.0188 from 114.1112; 117 gets 300 alone, as 117.2 is 0.085 from 117.115.
const std::vector<double> kRaw = {1200, 800, 600, 300};

// States both value and unit, so the search's own tolerance does not come into play.
const std::string kTolerance = R"(<reporter reporter_tol="0.05" reporter_tol_unit="Da"/>)";

// Components without an intensity are left out, not filled in. The result may thus be shorter than
// asked, and a position names a component only if none before it is missing. The list of names
// limits components to ten.
std::vector<std::pair<double, double>> intensitiesOf(const zv_peptidesummary& summary, int query,
                                                     int components = 4) {
    const char* names[] = {"114", "115", "116", "117", "118", "119", "120", "121", "122", "123"};
    std::vector<std::pair<double, double>> values;
    for (int c = 0; c < components; ++c) {
        double corrected = -1, raw = -1;
        if (summary.getComponentIntensity(query, 1, names[c], corrected, raw))
            values.emplace_back(corrected, raw);
    }
    return values;
}

TEST(ReporterExtraction, CorrectsTheSummedReporterPeaks) {
    OpenSearch search(reporterSearch(reporterMethod(kFourPlex, kTolerance),
                                     {{.matches = {{}}, .peaks = kPeaks},
                                      {.matches = {{.sequence = "LVNELTEFAK"}}, .peaks = {}}}));
    const auto& summary = search.summary();
    // Worked out from the matrix, apart from the extractor. The solution is about 1273.9, 764.9,
    // 601.6 and 272.9: 117, for instance, loses the 4.5% of 116 that lands on it, 300 - 0.045 *
    // 601.6.
    const std::vector<double> expected = solve(kFourPlexMatrix, kRaw);
    const auto values = intensitiesOf(summary, 1);
    ASSERT_EQ(values.size(), 4u) << search.file().getLastErrorString();
    for (std::size_t c = 0; c < 4; ++c) {
        // The corrected value may differ by rounding, hence the relative tolerance; the raw one is
        // a sum of whole numbers and must be exact.
        EXPECT_NEAR(values[c].first, expected[c], 1e-9 * expected[c]) << c;
        EXPECT_EQ(values[c].second, kRaw[c]) << c;
    }
    // A query without peaks has no intensities.
    EXPECT_TRUE(intensitiesOf(summary, 2).empty());
}

/// Every query's intensities, as (query, component) to (corrected, raw).
std::map<std::pair<int, int>, std::pair<double, double>>
everyIntensity(const zv_peptidesummary& summary, int queries) {
    // The component is its position in the result of intensitiesOf. A query without intensities
    // adds no entry, so the size of the map tells how many values were measured, and two summaries
    // can be compared in one step.
    std::map<std::pair<int, int>, std::pair<double, double>> all;
    for (int query = 1; query <= queries; ++query) {
        const auto values = intensitiesOf(summary, query);
        for (std::size_t c = 0; c < values.size(); ++c)
            all[{query, static_cast<int>(c)}] = values[c];
    }
    return all;
}

TEST(ReporterExtraction, APeakThatIsNotFiniteLeavesWhatItReachesUnmeasured) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // Without corrections a component keeps its own signal, so the expected values are the peak
    // intensities themselves.
    const std::vector<Reporter> uncorrected = {
        {"114.1", ""}, {"115.1", ""}, {"116.1", ""}, {"117.1", ""}};
    const std::vector<Peak> plain = {{114.1, 100}, {115.1, 200}, {116.1, 300}, {117.1, 400}};
    // Takes the peaks by value, so the shared lists stay as they are for the other cases.
    const auto with = [](std::vector<Peak> peaks, std::size_t at, double intensity) {
        peaks.at(at).intensity = intensity;
        return peaks;
    };
    // kFourPlex carries no signal away from 117, and only 117's reaches 117 itself back; 114's
    // signal, as corrected, spreads to every component.
    const std::vector<double> without117 = solve(kFourPlexMatrix, {1200, 800, 600, 0});
    // An empty corrected value means that the component must come out unmeasured. Index 4 of
    // kPeaks is the 117 peak; the 0 used for it in without117 affects only the fourth solution,
    // which is not compared. Index 0 is one of the two 114 peaks, and their sum is infinite
    // although the other is finite. The matrix has no entry from 114 to 117, but 114 reaches 116,
    // and 116 passes 4.5% on to 117, so the bad value gets there as well.
    const struct {
        std::vector<Reporter> reporters;
        std::vector<Peak> peaks;
        std::vector<std::optional<double>> corrected;
    } cases[] = {
        {uncorrected, with(plain, 0, nan), {std::nullopt, 200, 300, 400}},
        {uncorrected, with(plain, 1, inf), {100, std::nullopt, 300, 400}},
        {uncorrected, with(plain, 3, -inf), {100, 200, 300, std::nullopt}},
        {kFourPlex,
         with(kPeaks, 4, nan),
         {without117[0], without117[1], without117[2], std::nullopt}},
        {kFourPlex, with(kPeaks, 0, inf), {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
    };
    const char* names[] = {"114", "115", "116", "117"};
    for (const auto& c : cases) {
        // Query 1 has sound peaks as a control. They suit kFourPlex too: 117.1, the farthest off,
        // is 0.015 from 117.115, within the 0.05 allowed.
        OpenSearch search(
            reporterSearch(reporterMethod(c.reporters, kTolerance),
                           {{.matches = {{}}, .peaks = plain},
                            {.matches = {{.sequence = "LVNELTEFAK"}}, .peaks = c.peaks}}));
        const auto& summary = search.summary();
        for (std::size_t n = 0; n < 4; ++n) {
            SCOPED_TRACE(names[n]);
            double corrected = -1, raw = -1;
            // Asked directly and not through intensitiesOf, which would close the gap that an
            // unmeasured component leaves.
            const bool measured = summary.getComponentIntensity(2, 1, names[n], corrected, raw);
            // Has to end the test on a mismatch, because the next step reads the optional.
            ASSERT_EQ(measured, c.corrected[n].has_value());
            if (measured) {
                EXPECT_NEAR(corrected, *c.corrected[n], 1e-9 * *c.corrected[n]);
            }
            // The first query is untouched.
            EXPECT_TRUE(summary.getComponentIntensity(1, 1, names[n], corrected, raw));
        }
        EXPECT_THAT(search.errors(),
                    testing::Contains(HasSubstr("A peak intensity of query 2 is not a finite")));
        EXPECT_THAT(search.errors(), testing::Not(testing::Contains(HasSubstr("of query 1 "))));
    }
}

TEST(ReporterExtraction, ARatioThatAnUnmeasuredComponentReachesIsMissing) {
    const std::string ratios = R"(
        <report_ratio name="115/114"><numerator_component name="115"/>
          <denominator_component name="114"/></report_ratio>
        <report_ratio name="117/116"><numerator_component name="117"/>
          <denominator_component name="116"/></report_ratio>)";
    const std::vector<Reporter> uncorrected = {
        {"114.1", ""}, {"115.1", ""}, {"116.1", ""}, {"117.1", ""}};
    std::string method = reporterMethod(uncorrected, kTolerance);
    // The ratios go in just before the protocol, after the components they refer to.
    method.insert(method.find("<protocol>"), ratios);
    OpenSearch search(reporterSearch(
        method, {{.matches = {{}},
                  .peaks = {{114.1, std::nan("")}, {115.1, 200}, {116.1, 300}, {117.1, 600}}}}));
    const zv_ms2quantitation result(search.summary());
    ASSERT_TRUE(result.isValid()) << result.getLastErrorString();
    // The unmeasured 114 is the denominator here, yet the ratio has to be missing and not
    // infinite.
    const zv_peptide_quant_ratio reached =
        result.getPeptideRatio(zv_peptide_quant_key(1, 1), "115/114");
    EXPECT_TRUE(reached.isMissing());
    EXPECT_FALSE(reached.isInfinite());
    // A match that lacks one component's intensity has no ratio at all.
    EXPECT_TRUE(result.getPeptideRatio(zv_peptide_quant_key(1, 1), "117/116").isMissing());
    // The peaks of 116 and 117 alone would give 600 / 300 = 2, but one unmeasured component is
    // enough for the match to have no intensities, those of the finite peaks included.
    EXPECT_TRUE(result.getComponentIntensities(zv_peptide_quant_key(1, 1), false).empty());
}

TEST(ReporterExtraction, MergedAndCachedSummariesGiveTheSameIntensities) {
    const std::string method = reporterMethod(kFourPlex, kTolerance);
    // The factor grows with the m/z, from 0.614 at 114.1112 to 0.617 at 117.115, so both the
    // intensities and their proportions differ from kPeaks. A query that got its values from the
    // wrong file would show.
    std::vector<Peak> otherPeaks = kPeaks;
    for (auto& peak : otherPeaks)
        peak.intensity *= 0.5 + peak.mz / 1000;
    const Search first =
        reporterSearch(method, {{.matches = {{}}, .peaks = kPeaks},
                                {.matches = {{.sequence = "LVNELTEFAK"}}, .peaks = {}}});
    const Search second =
        reporterSearch(method, {{.matches = {{.sequence = "SECONDFILEK"}}, .peaks = otherPeaks},
                                {.matches = {{.sequence = "THIRDPEPK"}}, .peaks = kPeaks}});

    // Each file alone, and the independent solution for the first query.
    OpenSearch alone(second);
    // Eight values are two queries of four components. The first file gives only four, because its
    // second query has no peaks.
    const auto secondAlone = everyIntensity(alone.summary(), 2);
    ASSERT_EQ(secondAlone.size(), 8u);
    OpenSearch merged(first);
    const auto firstAlone = everyIntensity(merged.summary(), 2);
    ASSERT_EQ(firstAlone.size(), 4u);
    const std::vector<double> expected = solve(kFourPlexMatrix, kRaw);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(firstAlone.at({1, c}).first, expected[c], 1e-9 * expected[c]);

    // Merged, the second file's queries follow the first's, with their own intensities.
    auto expectedMerged = firstAlone;
    // The first file has two queries, so query 1 of the second file becomes query 3 of the merged
    // summary.
    for (const auto& [where, value] : secondAlone)
        expectedMerged[{where.first + 2, where.second}] = value;
    const SummaryOptions cached{.flags2 = zv_peptidesummary::ZVPEPSUM_USE_CACHE};
    // One round without the cache and two with it, so that the second cached round meets what the
    // first one left. The maps are compared exactly: neither merging nor caching may change a
    // value, not even by rounding.
    for (const bool useCache : {false, true, true}) {
        SCOPED_TRACE(useCache);
        // The file is reopened so that the second one can be appended afresh; appendResfile has to
        // give 2 in each round.
        auto& file = merged.reopen();
        ASSERT_EQ(file.appendResfile(alone.path().c_str()), 2) << file.getLastErrorString();
        const auto& summary = merged.summary(useCache ? cached : SummaryOptions{});
        EXPECT_EQ(everyIntensity(summary, 4), expectedMerged);
    }
}

TEST(ReporterExtraction, TenComponentsWithoutCorrectionsKeepTheirPeaks) {
    // The names run from 114 to 123, the ten that intensitiesOf knows, and the intensities from
    // 100 to 1000, so swapped components would be noticed. The m/z read from text and the computed
    // 114.1 + c may differ in their last bits, which the tolerance absorbs.
    std::vector<Reporter> reporters;
    std::vector<Peak> peaks;
    for (int c = 0; c < 10; ++c) {
        const double mz = 114.1 + c;
        reporters.push_back({std::to_string(114 + c) + ".1", ""});
        peaks.push_back({mz, 100.0 * (c + 1)});
    }
    OpenSearch search(
        reporterSearch(reporterMethod(reporters, kTolerance), {{.matches = {{}}, .peaks = peaks}}));
    // With nothing to correct, the corrected value has to equal the raw one exactly, so no
    // tolerance is given.
    const auto values = intensitiesOf(search.summary(), 1, 10);
    ASSERT_EQ(values.size(), 10u) << search.file().getLastErrorString();
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(values[c], std::pair(100.0 * (c + 1), 100.0 * (c + 1))) << c;
}

TEST(ReporterExtraction, OnlyEligibleMatchesAreMeasured) {
    // The method requires oxidised peptides.
    const std::string method = R"(<modifications name="ox" mode="variable" required="true">)"
                               R"(<mod_file>Oxidation (M)</mod_file></modifications>)" +
                               reporterMethod(kFourPlex, kTolerance);
    // Both queries have the same sequence and the same peaks. Only the second match carries a
    // modification, so nothing but eligibility can explain the difference.
    OpenSearch search(reporterSearch(
        method, {{.matches = {{.sequence = "MEPTIDEK"}}, .peaks = kPeaks},
                 {.matches = {{.sequence = "MEPTIDEK", .mods = {{1, 1}}}}, .peaks = kPeaks}}));
    const auto& summary = search.summary();
    EXPECT_TRUE(intensitiesOf(summary, 1).empty());
    EXPECT_EQ(intensitiesOf(summary, 2).size(), 4u) << search.file().getLastErrorString();
}

TEST(ReporterExtraction, TheCacheGivesTheSameIntensities) {
    OpenSearch search(reporterSearch(reporterMethod(kFourPlex, kTolerance),
                                     {{.matches = {{}}, .peaks = kPeaks},
                                      {.matches = {{.sequence = "LVNELTEFAK"}}, .peaks = kPeaks}}));
    const SummaryOptions cached{.flags2 = zv_peptidesummary::ZVPEPSUM_USE_CACHE};
    // Holds copies of the values, to be compared with both cached summaries.
    const auto uncached =
        std::pair(intensitiesOf(search.summary(), 1), intensitiesOf(search.summary(), 2));
    ASSERT_EQ(uncached.first.size(), 4u);
    // The summary made first with the cache option must already give the right values. After the
    // file is reopened, a second one is made with the same option, and isDataCached confirms that
    // its values come from the cache.
    const auto& writer = search.summary(cached);
    EXPECT_EQ(std::pair(intensitiesOf(writer, 1), intensitiesOf(writer, 2)), uncached);
    search.reopen();
    const auto& reader = search.summary(cached);
    EXPECT_TRUE(reader.isDataCached(zv_peptidesummary::BUGFIX_14020));
    EXPECT_EQ(std::pair(intensitiesOf(reader, 1), intensitiesOf(reader, 2)), uncached);
}

TEST(ReporterExtraction, CachesOfOlderWritersAreMadeAnew) {
    OpenSearch search(reporterSearch(reporterMethod(kFourPlex, kTolerance),
                                     {{.matches = {{}}, .peaks = kPeaks}}));
    const auto params = SummaryOptions{.flags2 = zv_peptidesummary::ZVPEPSUM_USE_CACHE}.params();
    // Only the list of fixes differs between the two rounds. A cache whose BUGS_FIXED lacks 14020
    // must not be opened for reading; the same number is in the flag that the cache test asks
    // isDataCached about.
    for (const auto& [fixes, used] : {std::pair(" 11344 ", false), {" 11344 14020 ", true}}) {
        // Makes a cache by hand: open the file, prepare it, store the list, finish it. The reader
        // below gets the same arguments, which leaves the list to decide.
        kestrix_internal::zv_peptidesumcdb writer(search.file(), params, true, 0.05);
        writer.createDirectoryAndOpenCacheFile();
        ASSERT_TRUE(writer.prepareToCreate());
        writer.saveValueForKey("BUGS_FIXED", fixes);
        ASSERT_TRUE(writer.finishCreate());
        kestrix_internal::zv_peptidesumcdb reader(search.file(), params, true, 0.05);
        // The check settles whether the cache can be used, so isOpenForReading is asked only after
        // it.
        reader.checkValidity();
        EXPECT_EQ(reader.isOpenForReading(), used) << fixes;
    }
}

TEST(ReporterExtraction, AMethodThatCannotBeUsedIsReported) {
    // One way to fail per case. The first has a single reporter. In the second, 5 + 90 makes 95%
    // and not 100%. The third names a type that is not supported. In the fourth, 114 sends its
    // whole signal to 115, which keeps its own, so both columns of the matrix are (0, 1) and no
    // solution exists. In the last, 1e999 is beyond the range of a double.
    const struct {
        std::vector<Reporter> reporters;
        std::string protocol;
        std::string error;
    } cases[] = {
        {{kFourPlex[0]}, kTolerance, "At least two components are required for Reporter"},
        {{{"114.1", correction(-1, "5") + correction(0, "90")}, kFourPlex[3]},
         kTolerance,
         "Correction factors for Reporter ion m/z 114.1 do not sum to 100%"},
        {{{"114.1", correction(0, "100", "certificate")}, kFourPlex[3]},
         kTolerance,
         "Unsupported correction type certificate for Reporter ion m/z 114.1"},
        {{{"114.1", correction(1, "100")}, {"115.1", correction(0, "100")}},
         kTolerance,
         "Isotope correction factor matrix is singular and cannot be used"},
        {kFourPlex, R"(<reporter reporter_tol="1e999"/>)", "Reporter tolerance is not a number"},
    };
    for (const auto& c : cases) {
        OpenSearch search(reporterSearch(reporterMethod(c.reporters, c.protocol),
                                         {{.matches = {{}}, .peaks = kPeaks}}));
        // The extraction runs while the summary is made, so the errors can be looked at only after
        // this call.
        const auto& summary = search.summary();
        double corrected = -1, raw = -1;
        EXPECT_FALSE(summary.getComponentIntensity(1, 1, "114", corrected, raw));
        EXPECT_THAT(search.errors(), testing::Contains(HasSubstr(c.error))) << c.error;
        EXPECT_EQ(search.file().getLastError(), zv_errs::ERR_KTX_MS2QUANTITATION_FAILEDINIT)
            << c.error;
    }
}

TEST(ReporterExtraction, SpectraWithoutPeaksAreReported) {
    // The method is usable, but no query has a peak. This has an error code of its own, apart from
    // the one for a method that fails to initialise.
    OpenSearch search(
        reporterSearch(reporterMethod(kFourPlex, kTolerance), {{.matches = {{}}, .peaks = {}}}));
    double corrected = -1, raw = -1;
    EXPECT_FALSE(search.summary().getComponentIntensity(1, 1, "114", corrected, raw));
    EXPECT_EQ(search.file().getLastError(), zv_errs::ERR_KTX_MS2QUANTITATION_QUERY_SECS);
}

TEST(ReporterExtraction, ReporterMassesMustBePositiveNumbers) {
    OpenSearch search(reporterSearch(reporterMethod(kFourPlex, kTolerance), {{}}));
    // The number has to take up the whole text, so 115.1abc is not read as 115.1. Zero is refused
    // along with negative values.
    const struct {
        std::string mz;
        std::string error;
    } cases[] = {
        {"115.1abc", "Reporter ion m/z in component '114' is not a number (115.1abc)"},
        {"-3", "Reporter ion m/z values must be positive (component '114' m/z is -3)"},
        {"0", "Reporter ion m/z values must be positive (component '114' m/z is 0)"},
    };
    for (const auto& c : cases) {
        // Starts from a sound method in each case. The component and its m/z are copied out, so
        // the change has to be put back twice: into the component, then into the method.
        zv_quant_method method = readPlexMethod(reporterMethod(kFourPlex, kTolerance));
        zv_quant_component component = *method.getComponentByNumber(0);
        zv_quant_moverz mz = *component.getMoverz();
        mz.setMonoisotopic(c.mz.c_str());
        component.setMoverz(&mz);
        method.updateComponentByNumber(0, &component);
        // Built directly on the altered method, whatever method the search itself carries. A
        // method that cannot be used does not stop the construction; the reason is kept in
        // errorText.
        const kestrix_internal::zv_quant_reporter_extractor extractor(search.file(), method);
        EXPECT_EQ(extractor.errorText(), c.error);
    }
    // Sound reporters do not help if the protocol is another one.
    const kestrix_internal::zv_quant_reporter_extractor multiplex(
        search.file(), readPlexMethod(reporterMethod(kFourPlex, "<multiplex/>")));
    EXPECT_EQ(multiplex.errorText(), "Quantitation method protocol is not Reporter");
}

TEST(ReporterExtraction, AFailedExtractorGivesNoIntensities) {
    OpenSearch search(reporterSearch(reporterMethod(kFourPlex, kTolerance), {{}}));
    kestrix_internal::zv_quant_reporter_extractor extractor(
        search.file(), readPlexMethod(reporterMethod({kFourPlex[0]}, kTolerance)));
    // Filled beforehand, to show that a failed extraction empties both lists and leaves no old
    // values that a caller could take for results.
    std::vector<double> corrected{1}, raw{2};
    std::string reason;
    EXPECT_EQ(extractor.extract(search.file().getInputQuery(1), nullptr, corrected, raw, &reason),
              0xF000);
    EXPECT_TRUE(corrected.empty() && raw.empty());
    EXPECT_EQ(reason, "At least two components are required for Reporter quantitation");
}

TEST(ReporterExtraction, TolerancesBecomeDaltonsAboutTheMiddleReporter) {
    OpenSearch search(reporterSearch(reporterMethod(kFourPlex, kTolerance), {{}}));
    // Listed from heaviest to lightest, so the window limits below show that the lowest and
    // highest reporters are found by mass and not by position.
    const std::vector<Reporter> descending = {{"117", ""}, {"116", ""}, {"115", ""}, {"114", ""}};
    // Relative units are taken at 115.5, the middle of 114 to 117: 10 ppm gives 0.001155 Da and
    // 0.1% gives 0.1155 Da. An absolute unit needs no mass: 20 mmu is 0.02 Da.
    const struct {
        std::string protocol;
        double daltons;
    } cases[] = {
        {R"(<reporter reporter_tol="10" reporter_tol_unit="ppm"/>)", 115.5 * 10 / 1e6},
        {R"(<reporter reporter_tol="20" reporter_tol_unit="mmu"/>)", 0.02},
        {R"(<reporter reporter_tol="0.1" reporter_tol_unit="%"/>)", 0.1155},
        // Without a unit, the search's: 0.5 Da.
        {R"(<reporter reporter_tol="0.3"/>)", 0.3},
        {"<reporter/>", 0.5},
    };
    for (const auto& c : cases) {
        const kestrix_internal::zv_quant_reporter_extractor extractor(
            search.file(), readPlexMethod(reporterMethod(descending, c.protocol)));
        // Ends the test on an error, since the tolerance and window are only of interest for a
        // method that was accepted.
        ASSERT_FALSE(extractor.hasError()) << extractor.errorText();
        EXPECT_NEAR(extractor.tolerance(), c.daltons, 1e-12) << c.protocol;
        // The window reaches one tolerance beyond the outermost reporters, so 0.5 Da gives 113.5
        // to 117.5.
        EXPECT_NEAR(extractor.windowLow(), 114 - c.daltons, 1e-12);
        EXPECT_NEAR(extractor.windowHigh(), 117 + c.daltons, 1e-12);
    }
}

} // namespace
} // namespace kestrix_test
