// Reporter and multiplex results over intensities that the test supplies, against values worked
// out here from the ratio formulas.

#include "kestrix/logging/error_numbers.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/normalisation.hpp"
#include "kestrix/quantitation/custom_quantitation.hpp"
#include "kestrix/quantitation/ms2_quantitation.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "kestrix/system/progress_info.hpp"
#include "support/open_search.hpp"
#include "support/sample_statistics.hpp"
#include "support/system_calls.hpp"
#include "xml/helper.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <numeric>
#include <tuple>

namespace zentavo {
namespace {

using namespace kestrix_test;
using Key = zv_peptide_quant_key;
using Keys = zv_peptide_quant_key_vector;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

// Absolute, not relative; the ratios compared with it are of the order of 1.
constexpr double kTolerance = 1e-9;
// A component's position here is its column in the intensity tables and in the lists that the
// result returns.
const std::vector<std::string> kComponents = {"114", "115", "116", "117"};

/// A summary whose component intensities are the test's: (query, rank) to one corrected value a
/// component; the raw value is the corrected one plus 10.
class IntensitySummary : public zv_peptidesummary {
public:
    using Table = std::map<std::pair<int, int>, std::vector<double>>;

    IntensitySummary(const zv_vorlexresfilebase& file, Table table,
                     const SummaryOptions& options = {})
        : zv_peptidesummary(file, options.params()), table_(std::move(table)) {}

    // Both outputs are 0 whenever the result is false: for an unknown query, rank or component,
    // for a row that is too short, and for a NaN. The rank is looked up as asked, so it is the
    // quantitation, not this class, that decides whether rank 2 reads rank 1's values.
    bool getComponentIntensity(int query, int rank, const std::string& name, double& value,
                               double& raw) const override {
        value = raw = 0;
        const auto row = table_.find({query, rank});
        const auto component = std::ranges::find(kComponents, name);
        if (row == table_.end() || component == kComponents.end())
            return false;
        const auto index = static_cast<std::size_t>(component - kComponents.begin());
        if (index >= row->second.size() || std::isnan(row->second[index]))
            return false;
        value = row->second[index];
        raw = value + 10;
        // Runs only after a successful read, and on the reading thread, so a callback can act in
        // the middle of a calculation or a save.
        if (onRead)
            onRead();
        return true;
    }

    const Table& table() const { return table_; }

    /// Called whenever an intensity is read.
    std::function<void()> onRead;

private:
    Table table_;
};

// Marks an intensity that was not measured, which differs from a measured 0. NaN is unequal even
// to itself, so it has to be tested with std::isnan.
const double kNone = std::nan("");

// Queries 1 to 4 are P1's, with 115/114 ratios 1.5, 2, 2.5 and 3. Query 5 (P2) has two ranks;
// query 6 a zero 114, query 7 no 117.
const IntensitySummary::Table kIntensities = {
    {{1, 1}, {100, 150, 300, 50}},   {{2, 1}, {200, 400, 200, 100}},
    {{3, 1}, {400, 1000, 100, 400}}, {{4, 1}, {50, 150, 75, 25}},
    {{5, 1}, {100, 100, 100, 100}},  {{5, 2}, {10, 40, 20, 30}},
    {{6, 1}, {0, 100, 100, 100}},    {{7, 1}, {100, 200, 300, kNone}},
};

// "mix" is (0.5 x 115 + 116) / (114 - 0.5 x 117); for query 1 that is (75 + 300) / (100 - 25) = 5.
// The ratios are not in name order here, which is what lets a test tell file order from sorted
// order.
const std::string kRatios = R"(
    <report_ratio name="115/114"><numerator_component name="115"/>
      <denominator_component name="114"/></report_ratio>
    <report_ratio name="mix"><numerator_component name="115" coefficient="0.5"/>
      <numerator_component name="116"/><denominator_component name="114"/>
      <denominator_component name="117" coefficient="-0.5"/></report_ratio>
    <report_ratio name="117/114"><numerator_component name="117"/>
      <denominator_component name="114"/></report_ratio>)";

std::string componentsXml() {
    std::string xml;
    for (const auto& name : kComponents)
        xml += "<component name=\"" + name + "\"><moverz monoisotopic=\"" + name +
               ".1\" average=\"" + name + ".1\"/></component>";
    return xml;
}

// The method's name must equal the QUANTITATION parameter of the search, or the result finds no
// method. The protein ratio type starts as "average", which the tests then change as they need.
std::string methodXml(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<quantitation xmlns="http://zentavo.example/xmlns/schema/quantitation_2" majorVersion="2" minorVersion="3">
  <method name="Plex" protein_ratio_type="average">)" +
           body + "</method></quantitation>\n";
}

// The extra text goes between the ratios and the protocol; the tests pass a normalisation element
// there.
std::string reporterBody(const std::string& extra = "") {
    return componentsXml() + kRatios + extra + "<protocol><reporter/></protocol>";
}

// Queries are numbered from 1 by their position: 1 to 4 belong to P1, 5 to 7 to P2. The numbers
// must stay in step with the keys of kIntensities.
Search plexSearch(const std::string& method, const std::string& quantitation = "Plex",
                  bool withUnimod = true) {
    const auto query = [](std::string sequence, const char* protein) {
        return Query{.matches = {{.sequence = std::move(sequence), .proteins = {{protein}}}}};
    };
    Search search{.queries = {query("PEPTIDEK", "P1"), query("SAMPLERK", "P1"),
                              query("LIGHTERK", "P1"), query("HEAVIERK", "P1"),
                              query("QUERYFIVEK", "P2"), query("ZEROSK", "P2"),
                              query("MISSINGK", "P2")},
                  .parameters = {{"QUANTITATION", quantitation}}};
    // Index 4 is query 5. The second match makes it the one query with a rank 2, which shows
    // whether a protocol reads intensities by spectrum or by match.
    search.queries[4].matches.push_back(
        {.sequence = "SECONDRANKK", .score = 45, .proteins = {{"P2"}}});
    search.embeddedFiles = {{"quantitation", methodXml(method)}};
    if (withUnimod)
        search.embeddedFiles["unimod"] = readFile(sourcePath("tests/chemistry/data/unimod.xml"));
    return search;
}

/// A search written and opened, with its summary and result.
class Plex {
public:
    // Each argument can be swapped alone to break or vary one part: the method, the intensities,
    // the name of the method that the search asks for, or the presence of the Unimod section.
    explicit Plex(const std::string& method = reporterBody(),
                  const IntensitySummary::Table& intensities = kIntensities,
                  const std::string& quantitation = "Plex", bool withUnimod = true)
        : search_(plexSearch(method, quantitation, withUnimod)),
          summary_(search_.file(), intensities), result_(summary_) {}
    // Hands the result a method from the caller, instead of leaving it to take the one embedded in
    // the file.
    Plex(const std::string& method, const zv_quant_method& callerMethod)
        : search_(plexSearch(method)), summary_(search_.file(), kIntensities),
          result_(summary_, callerMethod) {}

    zv_ms2quantitation& result() { return result_; }
    const IntensitySummary& summary() const { return summary_; }
    IntensitySummary& summary() { return summary_; }

private:
    // Must stay in this order: the summary is built on the open file and the result on the
    // summary, and they are destroyed in reverse.
    OpenSearch search_;
    IntensitySummary summary_;
    zv_ms2quantitation result_;
};

// The independent side: the ratio formulas and textbook statistics.
double ratio115(const std::vector<double>& i) {
    return i[1] / i[0];
}
// Mirrors "mix" in kRatios; a coefficient changed in one place has to change in the other.
double mixRatio(const std::vector<double>& i) {
    return (0.5 * i[1] + i[2]) / (i[0] - 0.5 * i[3]);
}

TEST(Ms2Quantitation, BadSearchesAndMethodsGiveARecordedError) {
    // The constructor throws nothing for these: the object exists, is invalid and keeps one
    // message whose ending tells the cause. An absent method name and the name "None" lead to the
    // same message.
    const struct {
        std::string method;
        std::string quantitation;
        bool withUnimod;
        std::string error;
    } cases[] = {
        {reporterBody(), "None", true, "results file has no quantitation method"},
        {reporterBody(), "", true, "results file has no quantitation method"},
        {componentsXml() + kRatios, "Plex", true, "quantitation method has no protocol"},
        {componentsXml() + "<protocol><precursor/></protocol>", "Plex", true,
         "protocol is neither Reporter nor Multiplex"},
        {reporterBody(), "Plex", false, "results file does not contain a Unimod section"},
    };
    for (const auto& c : cases) {
        Plex plex(c.method, kIntensities, c.quantitation, c.withUnimod);
        EXPECT_FALSE(plex.result().isValid()) << c.error;
        EXPECT_THAT(plex.result().getLastErrorString(),
                    testing::AllOf(HasSubstr("Failed to initialise zv_ms2quantitation: "),
                                   EndsWith(c.error)));
        // An invalid result can still be asked for ratios and answers that they are missing.
        EXPECT_TRUE(plex.result().getPeptideRatio(Key(1, 1), "115/114").isMissing());
        EXPECT_TRUE(plex.result().getProteinRatio("P1", 1, "115/114").isMissing());
    }
}

TEST(Ms2Quantitation, ACallersMethodMustBeCompatible) {
    // The file's method is "Plex", so a method named "Other" doesn't fit it, and the result is
    // refused with the same prefix as other failures to initialise.
    zv_quant_method other;
    other.setName("Other");
    Plex plex(reporterBody(), other);
    EXPECT_FALSE(plex.result().isValid());
    EXPECT_THAT(plex.result().getLastErrorString(),
                HasSubstr("Failed to initialise zv_ms2quantitation: "));
}

TEST(Ms2Quantitation, AMethodWithoutComponentsHasNoRatios) {
    // A ratio that names no components is accepted with the method, but it counts as not there
    // when a peptide is asked for it, and the list of intensities is empty.
    Plex plex("<report_ratio name=\"a/b\"/><protocol><reporter/></protocol>");
    ASSERT_TRUE(plex.result().isValid()) << plex.result().getLastErrorString();
    EXPECT_FALSE(plex.result().hasPeptideRatio(Key(1, 1), "a/b"));
    EXPECT_TRUE(plex.result().getPeptideRatio(Key(1, 1), "a/b").isMissing());
    EXPECT_TRUE(plex.result().getComponentIntensities(Key(1, 1), false).empty());
}

TEST(Ms2Quantitation, ARatioNamingAnUnknownComponentCountsItAsNothing) {
    // "ghost" is no component: as a numerator it adds nothing, as the only denominator it makes
    // every ratio infinite. Neither gives a protein ratio.
    Plex plex(componentsXml() + R"(
        <report_ratio name="ghost/114"><numerator_component name="ghost"/>
          <denominator_component name="114"/></report_ratio>
        <report_ratio name="115/ghost"><numerator_component name="115"/>
          <denominator_component name="ghost"/></report_ratio>
        <report_ratio name="mixed"><numerator_component name="115"/>
          <numerator_component name="ghost"/><denominator_component name="114"/></report_ratio>
        <protocol><reporter/></protocol>)");
    auto& result = plex.result();
    ASSERT_TRUE(result.isValid()) << result.getLastErrorString();
    for (const auto& entry : kIntensities) {
        const auto& key = entry.first;
        // Every rank of a reporter spectrum has rank 1's intensities.
        const std::vector<double>& intensities = kIntensities.at({key.first, 1});
        // Query 7 lacks 117, which makes all its ratios missing, so the formulas below don't apply
        // to it.
        if (std::ranges::any_of(intensities, [](double v) { return std::isnan(v); }))
            continue;
        const Key peptide(key.first, key.second);
        SCOPED_TRACE(key.first);
        const auto zero = result.getPeptideRatio(peptide, "ghost/114");
        // Query 6 has a 114 of 0. There "ghost/114" would be 0 / 0 and "mixed" 100 / 0, so only
        // "115/ghost" is checked for it.
        if (intensities[0] != 0) {
            ASSERT_FALSE(zero.isMissing() || zero.isInfinite());
            EXPECT_EQ(zero.getValue(), 0.0);
            EXPECT_NEAR(result.getPeptideRatio(peptide, "mixed").getValue(),
                        intensities[1] / intensities[0], kTolerance);
        }
        EXPECT_TRUE(result.getPeptideRatio(peptide, "115/ghost").isInfinite());
    }
    // A ratio of 0 is no more usable for a protein than an infinite one, since protein ratios are
    // averaged as logarithms. "mixed" has ordinary values and gives one.
    EXPECT_TRUE(result.getProteinRatio("P1", 1, "ghost/114").isMissing());
    EXPECT_TRUE(result.getProteinRatio("P1", 1, "115/ghost").isMissing());
    EXPECT_FALSE(result.getProteinRatio("P1", 1, "mixed").isMissing());
}

TEST(Ms2Quantitation, PeptideRatiosFollowTheFormulas) {
    Plex plex;
    auto& result = plex.result();
    ASSERT_TRUE(result.isValid()) << result.getLastErrorString();
    // For query 3 "115/114" is 1000 / 400 = 2.5, and "mix" is (500 + 100) / (400 - 200) = 3. Query
    // 5 is read at rank 1 here.
    for (int query = 1; query <= 5; ++query) {
        const auto& intensities = kIntensities.at({query, 1});
        const zv_peptide_quant_ratio simple = result.getPeptideRatio(Key(query, 1), "115/114");
        EXPECT_NEAR(simple.getValue(), ratio115(intensities), kTolerance) << query;
        EXPECT_NEAR(result.getPeptideRatio(Key(query, 1), "mix").getValue(), mixRatio(intensities),
                    kTolerance)
            << query;
        EXPECT_FALSE(simple.isExcluded());
        EXPECT_EQ(simple.getWeight(), 1.0);
    }
    // Reporter intensities are the spectrum's: rank 2 reads rank 1's.
    EXPECT_NEAR(result.getPeptideRatio(Key(5, 2), "115/114").getValue(), 1.0, kTolerance);
    EXPECT_THAT(result.getComponentIntensities(Key(5, 2), false), ElementsAre(100, 100, 100, 100));
    // The flag asks for the raw intensities, which the summary gives as the corrected value plus
    // 10.
    EXPECT_THAT(result.getComponentIntensities(Key(5, 1), true), ElementsAre(110, 110, 110, 110));

    // 100 / 0 is a result of its own kind, infinite and not missing. Callers have to test both
    // before they use the value.
    const zv_peptide_quant_ratio zero = result.getPeptideRatio(Key(6, 1), "115/114");
    EXPECT_TRUE(zero.isInfinite());
    EXPECT_FALSE(zero.isMissing());
    // Both 114 and 115 of query 7 were measured. The ratio is missing all the same, because one
    // absent component, 117, disqualifies the whole match. hasPeptideRatio() is still true: the
    // match and the ratio's definition exist, only the value doesn't.
    EXPECT_TRUE(result.getPeptideRatio(Key(7, 1), "115/114").isMissing());
    EXPECT_TRUE(result.hasPeptideRatio(Key(7, 1), "115/114"));
    EXPECT_FALSE(result.hasPeptideRatio(Key(7, 1), "unknown"));
    EXPECT_TRUE(result.getPeptideRatio(Key(1, 1), "").isMissing());
    EXPECT_TRUE(result.getPeptideRatio(Key(99), "115/114").isMissing());
}

TEST(Ms2Quantitation, NegativeSumsGiveANegativeOrAMissingRatio) {
    Plex plex(componentsXml() + R"(
        <report_ratio name="negative"><numerator_component name="115"/>
          <denominator_component name="114" coefficient="-1"/></report_ratio>
        <report_ratio name="both"><numerator_component name="115" coefficient="-1"/>
          <denominator_component name="114" coefficient="-1"/></report_ratio>
        <protocol><reporter/></protocol>)");
    auto& result = plex.result();
    // 400 / -200 = -2 is kept as it is. With both sums negative, -400 / -200 would come out as an
    // ordinary 2, so that ratio is reported as missing instead.
    EXPECT_NEAR(result.getPeptideRatio(Key(2, 1), "negative").getValue(), -2.0, kTolerance);
    EXPECT_TRUE(result.getPeptideRatio(Key(2, 1), "both").isMissing());
    // A negative ratio has no place in a protein ratio.
    EXPECT_TRUE(result.getProteinRatio("P1", 1, "negative").isMissing());
}

TEST(Ms2Quantitation, AMultiplexMatchReadsItsOwnRank) {
    Plex plex(componentsXml() + kRatios + "<protocol><multiplex/></protocol>");
    auto& result = plex.result();
    ASSERT_TRUE(result.isValid()) << result.getLastErrorString();
    // The multiplex protocol takes the intensities of the match itself: 40 / 10 = 4 for rank 2.
    // The reporter protocol gives 1 for the same key, as rank 2 then reads rank 1's values.
    EXPECT_NEAR(result.getPeptideRatio(Key(5, 2), "115/114").getValue(), 4.0, kTolerance);
    EXPECT_NEAR(result.getPeptideRatio(Key(5, 1), "115/114").getValue(), 1.0, kTolerance);
}

TEST(Ms2Quantitation, ReportRatiosAreSortedByNameAndEditable) {
    Plex plex;
    auto& result = plex.result();
    // The result lists the names in the order of the method's XML, while the method it hands out
    // holds the ratios sorted by name. A position in one list is no position in the other.
    EXPECT_THAT(result.getCombinedReportRatioNames(), ElementsAre("115/114", "mix", "117/114"));
    const zv_quant_method& method = result.getQuantitationMethod();
    ASSERT_EQ(method.getNumberOfReportRatios(), 3);
    EXPECT_EQ(method.getReportRatioByNumber(0)->getName(), "115/114");
    EXPECT_EQ(method.getReportRatioByNumber(1)->getName(), "117/114");
    EXPECT_EQ(method.getReportRatioByNumber(2)->getName(), "mix");
    // Files are numbered from 1, so 0 finds nothing, even for a name that exists.
    EXPECT_EQ(result.getReportRatioFromFile(0, "mix"), nullptr);
    EXPECT_NE(result.getReportRatioFromFile(1, "mix"), nullptr);

    // Renaming a ratio in place keeps its exclusions.
    result.setPeptideRatioExcluded(Key(1, 1), "117/114");
    // A copy is changed and then put in place of the old definition. The new ratio takes the old
    // one's position in the list, and the old name is gone from the method too. Its value is still
    // 117 / 114 = 50 / 100 = 0.5.
    zv_quant_ratio renamed(*result.getCombinedReportRatio("117/114"));
    renamed.setName("heavy");
    result.setReportRatioInFile(1, "117/114", renamed);
    EXPECT_THAT(result.getReportRatioNamesInFile(1), ElementsAre("115/114", "mix", "heavy"));
    EXPECT_TRUE(result.isPeptideRatioExcluded(Key(1, 1), "heavy"));
    EXPECT_EQ(result.getQuantitationMethod().getReportRatioByName("117/114"), nullptr);
    EXPECT_NEAR(result.getPeptideRatio(Key(1, 1), "heavy").getValue(), 0.5, kTolerance);

    result.removeCombinedReportRatio("mix");
    EXPECT_THAT(result.getCombinedReportRatioNames(), ElementsAre("115/114", "heavy"));
    EXPECT_FALSE(result.hasPeptideRatio(Key(1, 1), "mix"));

    // A definition of the result's own, given back to it.
    result.setCombinedReportRatio("115/114", *result.getCombinedReportRatio("115/114"));
    EXPECT_NEAR(result.getPeptideRatio(Key(2, 1), "115/114").getValue(), 2.0, kTolerance);
}

TEST(Ms2Quantitation, ExclusionsStandForTheQueryAndRankOfTheKey) {
    Plex plex;
    auto& result = plex.result();
    // An empty ratio name counts as excluded, with nothing set beforehand.
    EXPECT_TRUE(result.isPeptideRatioExcluded(Key(1, 1), ""));
    EXPECT_FALSE(result.isPeptideRatioExcluded(Key(1, 1), "115/114"));
    // The third number of the key plays no part: excluding with 2 and including with 3 both act on
    // query 1, rank 1. The protein then reports the key without it.
    result.setPeptideRatioExcluded(Key(1, 1, 2), "115/114");
    EXPECT_TRUE(result.isPeptideRatioExcluded(Key(1, 1), "115/114"));
    EXPECT_TRUE(result.getPeptideRatio(Key(1, 1), "115/114").isExcluded());
    const zv_protein_quant_ratio protein = result.getProteinRatio("P1", 1, "115/114");
    // One of P1's four matches is left out, so three remain, and the excluded key is listed with
    // the ratio.
    EXPECT_EQ(protein.getSampleSize(), 3U);
    EXPECT_EQ(protein.getExcludedKeys().toVector(), std::vector<Key>{Key(1, 1)});
    // The caller's include list brings it back.
    EXPECT_EQ(result.getProteinRatio("P1", 1, "115/114", Keys(std::vector<Key>{Key(1, 1)}), {})
                  .getSampleSize(),
              4U);
    result.setPeptideRatioIncluded(Key(1, 1, 3), "115/114");
    EXPECT_FALSE(result.isPeptideRatioExcluded(Key(1, 1), "115/114"));
}

TEST(Ms2Quantitation, ProteinRatiosAgreeWithTheFormulas) {
    Plex plex;
    auto& result = plex.result();
    // The four ratios 1.5, 2, 2.5 and 3 are averaged as logarithms: the value is the fourth root
    // of 22.5, about 2.178. Deviation and error are turned back with exp as well, so they are
    // factors, not differences.
    std::vector<double> values;
    for (int query = 1; query <= 4; ++query)
        values.push_back(ratio115(kIntensities.at({query, 1})));
    const auto logs = logsOf(values);
    const double mean = meanOf(logs);
    const double sd = sampleSd(logs);
    // The standard error is sd / sqrt(n), with n = 4. The p-value tests the mean logarithm against
    // 0, that is a ratio of 1, with n - 1 = 3 degrees of freedom.
    const double se = sd / 2;

    const zv_protein_quant_ratio average = result.getProteinRatio("P1", 1, "115/114");
    ASSERT_FALSE(average.isMissing());
    EXPECT_NEAR(average.getValue(), std::exp(mean), kTolerance);
    EXPECT_NEAR(average.getStandardDeviation(), std::exp(sd), kTolerance);
    EXPECT_NEAR(average.getStandardError(), std::exp(se), kTolerance);
    EXPECT_NEAR(average.getHypothesisPvalue(), twoSidedPWithThreeDf(mean / se), 1e-6);
    EXPECT_EQ(average.getSampleSize(), 4U);

    result.setProteinRatioType("median");
    // With an even count the median is the geometric mean of the two middle ratios, sqrt(2 x 2.5)
    // = 2.236, not 2.25. The median of the normalisation differs: it takes the plain mean of the
    // two.
    EXPECT_NEAR(result.getProteinRatio("P1", 1, "115/114").getValue(), std::sqrt(2.0 * 2.5),
                kTolerance);

    // The summed intensities of the protein's matches.
    result.setProteinRatioType("weighted");
    EXPECT_EQ(result.getQuantitationMethod().getProteinRatioType(), "weighted");
    // 114 adds up to 750 and 115 to 1700, so the ratio is 2.267. Strong spectra weigh more here
    // than in an average of the ratios.
    double sum114 = 0;
    double sum115 = 0;
    for (int query = 1; query <= 4; ++query) {
        sum114 += kIntensities.at({query, 1})[0];
        sum115 += kIntensities.at({query, 1})[1];
    }
    const zv_protein_quant_ratio summed = result.getProteinRatio("P1", 1, "115/114");
    EXPECT_NEAR(summed.getValue(), sum115 / sum114, kTolerance);
    std::string why;
    // A ratio of sums has no spread between peptides. The deviation is -1, and the text says why
    // there is none.
    EXPECT_EQ(summed.getStandardDeviation(why), -1);
    EXPECT_EQ(why, "protein ratio type is 'Summed intensities'");
    EXPECT_EQ(summed.getSampleSize(), 4U);

    // Of P2, query 5 has a ratio, query 6 is infinite and query 7 lacks a component.
    const zv_protein_quant_ratio p2 = result.getProteinRatio("P2", 1, "115/114");
    EXPECT_NEAR(p2.getValue(), 1.0, kTolerance);
    // With a single usable ratio there is nothing to estimate a spread from: the deviation is the
    // neutral factor 1, exp(0), and the p-value is 0, which here means not available and not
    // highly significant.
    EXPECT_EQ(p2.getStandardDeviation(), 1.0);
    EXPECT_EQ(p2.getHypothesisPvalue(), 0.0);
    EXPECT_EQ(p2.getSkippedKeys().toVector(), (std::vector<Key>{Key(6, 1), Key(7, 1)}));

    // One entry a peptide, for queries 5, 6 and 7; a ratio that can't be used appears as 0. The
    // three flag lists run alongside: the first marks both unusable ones, the second the infinite
    // one and the third the missing one.
    EXPECT_THAT(result.getAllProteinRatios("P2", 1, "115/114"), ElementsAre(1.0, 0.0, 0.0));
    EXPECT_THAT(result.getAllProteinRatioFlags("P2", 1, "115/114"),
                ElementsAre(ElementsAre(false, true, true), ElementsAre(false, true, false),
                            ElementsAre(false, false, true)));
    // An unknown ratio gives no lists at all, whereas an unknown protein gives the three lists
    // with nothing in them. Code that indexes the outer list has to check for the first case.
    EXPECT_TRUE(result.getAllProteinRatioFlags("P2", 1, "").empty());
    EXPECT_THAT(result.getAllProteinRatioFlags("NONE", 1, "115/114"),
                ElementsAre(testing::IsEmpty(), testing::IsEmpty(), testing::IsEmpty()));
}

TEST(Ms2Quantitation, StoredProteinListsAndTheirOrder) {
    Plex plex;
    auto& result = plex.result();
    // A key on both lists counts as excluded, whichever call came last.
    result.excludeProteinPeptideRatioKeys("P1", 1, "115/114", Keys(std::vector<Key>{Key(2, 1)}));
    result.includeProteinPeptideRatioKeys("P1", 1, "115/114", Keys(std::vector<Key>{Key(2, 1)}));
    const zv_protein_quant_ratio both = result.getProteinRatio("P1", 1, "115/114");
    EXPECT_EQ(both.getExcludedKeys().toVector(), std::vector<Key>{Key(2, 1)});
    // Setting a list replaces the former one, so an empty list clears the exclusion and all four
    // matches count again. The include list still names query 2, which changes nothing.
    result.excludeProteinPeptideRatioKeys("P1", 1, "115/114", {});
    EXPECT_EQ(result.getProteinRatio("P1", 1, "115/114").getSampleSize(), 4U);
}

TEST(Ms2Quantitation, ProteinRatioTypesAreNamedExactly) {
    Plex multiplex(componentsXml() + kRatios + "<protocol><multiplex/></protocol>");
    auto& result = multiplex.result();
    // Summed intensities are refused for multiplex. The type then becomes "median", neither what
    // was asked for nor the "average" that the method's XML gave.
    result.setProteinRatioType("weighted");
    EXPECT_EQ(result.getLastError(), zv_errs::ERR_KTX_MS2QUANTITATION_PROTWEIGH);
    EXPECT_THAT(result.getLastErrorString(), HasSubstr("current protocol is multiplex"));
    EXPECT_EQ(result.getQuantitationMethod().getProteinRatioType(), "median");
    // Type names are matched with their letter case. An unknown one records an error number, but
    // the result stays valid.
    result.setProteinRatioType("Median");
    EXPECT_EQ(result.getLastError(), zv_errs::ERR_KTX_MS2QUANTITATION_PROTR_UNIM);
    EXPECT_TRUE(result.isValid());
}

TEST(Ms2Quantitation, PeptideRatioNormalisationDividesByTheMedianOrGeometricMean) {
    for (const std::string type : {"median", "average"}) {
        // The bases start at 1, so reading the method alone changes no ratio;
        // normalisePeptideRatios() has to be called. Query 1 therefore gives 1.5 before that call
        // and 1.5 / base after it.
        Plex plex(reporterBody("<normalisation method=\"" + type + "\"/>"));
        auto& result = plex.result();
        ASSERT_TRUE(result.hasPeptideRatioNormalisation());
        // Every query's best rank with a usable ratio: queries 1 to 5.
        std::vector<double> values;
        for (int query = 1; query <= 5; ++query)
            values.push_back(ratio115(kIntensities.at({query, 1})));
        // Of 1.5, 2, 2.5, 3 and 1 the median is 2, and the geometric mean is the fifth root of
        // 22.5, about 1.864. Query 1 then becomes 0.75 or 0.805. The infinite and the missing
        // ratio don't count.
        const double base = type == "median" ? medianOf(values) : std::exp(meanOf(logsOf(values)));
        EXPECT_NEAR(result.getPeptideRatio(Key(1, 1), "115/114").getValue(), 1.5, kTolerance);
        result.normalisePeptideRatios();
        EXPECT_NEAR(result.getPeptideRatioNormalisationBase("115/114"), base, kTolerance) << type;
        EXPECT_NEAR(result.getPeptideRatio(Key(1, 1), "115/114").getValue(), 1.5 / base,
                    kTolerance);
        // Again, from what the first pass found.
        result.normalisePeptideRatios();
        EXPECT_NEAR(result.getPeptideRatioNormalisationBase("115/114"), base, kTolerance);
        // The method's own setting, given back, puts every base back to 1.
        result.setQuantNormalisation(result.getQuantitationMethod().getNormalisation());
        EXPECT_TRUE(result.hasPeptideRatioNormalisation());
        EXPECT_EQ(result.getPeptideRatioNormalisationBase("115/114"), 1.0);
    }
}

TEST(Ms2Quantitation, NormalisationPeptidesMayBeListed) {
    // Of P2's matches only query 5 has a usable 115/114, and that is 1. P1's ratios would have
    // moved the base away from 1.
    Plex plex(reporterBody("<normalisation method=\"median\"><proteins><protein "
                           "accession=\"P2\"/></proteins></normalisation>"));
    plex.result().normalisePeptideRatios();
    EXPECT_NEAR(plex.result().getPeptideRatioNormalisationBase("115/114"), 1.0, kTolerance);
    // Sequences are compared without regard to letter case: "peptidek" picks query 1. With query 3
    // the base is sqrt(1.5 x 2.5) = 1.936.
    Plex bySequence(reporterBody("<normalisation method=\"average\"><peptides><peptide "
                                 "sequence=\"peptidek\"/><peptide sequence=\"LIGHTERK\"/>"
                                 "</peptides></normalisation>"));
    bySequence.result().normalisePeptideRatios();
    EXPECT_NEAR(bySequence.result().getPeptideRatioNormalisationBase("115/114"),
                std::sqrt(1.5 * 2.5), kTolerance);
}

std::string normalisationByProtein(const std::string& accession) {
    return reporterBody("<normalisation method=\"median\"><proteins><protein accession=\"" +
                        accession + "\"/></proteins></normalisation>");
}

TEST(Ms2Quantitation, ADatabaseNumberBeforeAListedProteinOfAOneDatabaseSearch) {
    // P1's 115/114 ratios are 1.5, 2, 2.5 and 3, whose median is 2.25.
    const struct {
        std::string accession;
        bool proteinReadFirst;
        double base;
        bool warned;
    } cases[] = {
        {"P1", false, 2.25, false},     {"1::P1", false, 2.25, false}, {"1::P1", true, 2.25, false},
        {"01::P1", false, 2.25, false}, {"2::P1", false, 1.0, true},   {"2::P1", true, 1.0, true},
        {"0::P1", false, 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accession + (c.proteinReadFirst ? " after a protein ratio" : ""));
        Plex plex(normalisationByProtein(c.accession));
        auto& result = plex.result();
        ASSERT_EQ(plex.summary().getResfile().params().getNumberOfDatabases(), 1);
        // Asking for a protein ratio first must not change how the listed protein is looked up
        // afterwards, so two of the accessions run both ways.
        if (c.proteinReadFirst)
            result.getProteinRatio("P1", 1, "115/114");
        result.normalisePeptideRatios();
        EXPECT_NEAR(result.getPeptideRatioNormalisationBase("115/114"), c.base, kTolerance);
        EXPECT_TRUE(result.isValid());
        EXPECT_EQ(result.getLastError() == zv_errs::ERR_KTX_MS2QUANTITATION_NORM_NO_DB, c.warned);
        if (c.warned) {
            EXPECT_THAT(result.getLastErrorString(),
                        HasSubstr("Normalisation protein " + c.accession + " names database"));
        }
    }
}

TEST(Ms2Quantitation, ListedProteinsOfATwoDatabaseSearch) {
    // ACC stands in both databases: its 115/114 ratios are 1 and 2 in the first, 4 and 8 in the
    // second.
    const auto query = [](std::string sequence, int database) {
        return Query{.matches = {{.sequence = std::move(sequence),
                                  .proteins = {{.accession = "ACC", .database = database}}}}};
    };
    // The number of databases comes from the list, one entry each, and the queries refer to them
    // by 1 and 2. Both proteins carry the same accession, so only the database tells them apart.
    Search search{.queries = {query("PEPTIDEK", 1), query("SAMPLERK", 1), query("LIGHTERK", 2),
                              query("HEAVIERK", 2)},
                  .databases = {{}, {"Second"}},
                  .parameters = {{"QUANTITATION", "Plex"}}};
    const IntensitySummary::Table intensities = {{{1, 1}, {100, 100, 100, 100}},
                                                 {{2, 1}, {100, 200, 100, 100}},
                                                 {{3, 1}, {100, 400, 100, 100}},
                                                 {{4, 1}, {100, 800, 100, 100}}};
    // All ratios are 115 / 114 with 114 at 100. Each expected base is the plain mean of the two
    // middle values: 6 for the second database, 1.5 for the first and 3 for both together. 1.0
    // means that no protein matched and the base was left alone.
    const struct {
        std::string accession;
        double base;
    } cases[] = {
        {"2::ACC", (4.0 + 8.0) / 2}, // the second database only
        {"1::ACC", (1.0 + 2.0) / 2}, // the first only
        {"ACC", (2.0 + 4.0) / 2},    // both: the median of 1, 2, 4 and 8
        {"acc", 1.0},                // accessions match with their letter case
        {"x2::ACC", 1.0},            // no number before "::": the accession is whole
        {"3::ACC", 1.0},             // a database that the search lacks: none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accession);
        // The method is embedded in the results file, so each accession needs a new file, opened
        // again.
        search.embeddedFiles = {
            {"quantitation",
             methodXml(reporterBody("<normalisation method=\"median\"><proteins><protein "
                                    "accession=\"" +
                                    c.accession + "\"/></proteins></normalisation>"))},
            {"unimod", readFile(sourcePath("tests/chemistry/data/unimod.xml"))}};
        OpenSearch open(search);
        const IntensitySummary summary(open.file(), intensities);
        ASSERT_EQ(summary.getResfile().params().getNumberOfDatabases(), 2);
        zv_ms2quantitation result(summary);
        ASSERT_TRUE(result.isValid()) << result.getLastErrorString();
        result.normalisePeptideRatios();
        // Only a number that names an absent database brings a warning. An accession that simply
        // matches nothing, such as "acc", leaves the base at 1 without one.
        EXPECT_NEAR(result.getPeptideRatioNormalisationBase("115/114"), c.base, kTolerance);
        EXPECT_EQ(result.getLastError() == zv_errs::ERR_KTX_MS2QUANTITATION_NORM_NO_DB,
                  c.accession == "3::ACC");
    }
}

TEST(Ms2Quantitation, SumNormalisationScalesEachComponentByItsShare) {
    Plex plex(reporterBody("<normalisation method=\"sum\"/>"));
    auto& result = plex.result();
    ASSERT_TRUE(result.hasIntensityNormalisation());
    result.normaliseIntensities();
    // Every query with an eligible rank; a component without an intensity adds 0.
    std::vector<double> sums(4, 0.0);
    for (const auto& [queryRank, intensities] : kIntensities)
        if (queryRank.second == 1)
            for (std::size_t c = 0; c < 4; ++c)
                sums[c] += std::isnan(intensities[c]) ? 0 : intensities[c];
    const double mean = meanOf(sums);
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(result.getIntensityNormalisationBase(kComponents[c]), sums[c] / mean,
                    kTolerance);
    const auto& first = kIntensities.at({1, 1});
    // Each intensity is divided by its component's base before the ratio is formed: 1.5 x 0.76 /
    // 1.68 = 0.679.
    EXPECT_NEAR(result.getPeptideRatio(Key(1, 1), "115/114").getValue(),
                (first[1] * mean / sums[1]) / (first[0] * mean / sums[0]), kTolerance);
    EXPECT_NEAR(result.getComponentIntensities(Key(1, 1), false)[0], first[0] * mean / sums[0],
                kTolerance);
    // A negative base is not stored, nor does the former 0.76 stay: the component goes back to 1.
    // An unknown component also answers 1, so dividing by the result is always neutral there.
    result.setIntensityNormalisationBase("114", -3);
    EXPECT_EQ(result.getIntensityNormalisationBase("114"), 1.0);
    EXPECT_EQ(result.getIntensityNormalisationBase("none"), 1.0);
}

TEST(Ms2Quantitation, UnusableNormalisationsAreWarnings) {
    Plex multiplex(componentsXml() + kRatios +
                   "<normalisation method=\"sum\"/><protocol><multiplex/></protocol>");
    // The result can still be used; it only goes without normalisation. That differs from a method
    // without a protocol, which makes the whole result invalid.
    EXPECT_TRUE(multiplex.result().isValid()) << multiplex.result().getLastErrorString();
    EXPECT_EQ(multiplex.result().getLastError(), zv_errs::ERR_KTX_MS2QUANTITATION_NORM_NO_SUM);
    EXPECT_THAT(multiplex.result().getLastErrorString(),
                HasSubstr("current protocol is multiplex"));
    EXPECT_FALSE(multiplex.result().hasIntensityNormalisation());

    Plex reporter;
    zv_quant_normalisation capitalised;
    // Method names are matched with their letter case. The unknown one isn't kept: the method
    // afterwards has no normalisation at all, so both questions below answer false.
    capitalised.setMethod("Sum");
    reporter.result().setQuantNormalisation(&capitalised);
    EXPECT_TRUE(reporter.result().isValid());
    EXPECT_EQ(reporter.result().getLastError(), zv_errs::ERR_KTX_MS2QUANTITATION_NORM_UNIMP);
    EXPECT_FALSE(reporter.result().hasIntensityNormalisation());
    EXPECT_FALSE(reporter.result().hasPeptideRatioNormalisation());
    EXPECT_EQ(reporter.result().getQuantitationMethod().getNormalisation(), nullptr);

    // An intensity missing from every match of a component leaves every base at 1.
    IntensitySummary::Table lacking = kIntensities;
    // Without any 117 its sum has no meaning as a share of the mean. The scaling is all or
    // nothing: 114 has intensities everywhere and still keeps the base 1.
    for (auto& [queryRank, intensities] : lacking)
        intensities[3] = kNone;
    Plex plex(reporterBody("<normalisation method=\"sum\"/>"), lacking);
    plex.result().normaliseIntensities();
    EXPECT_EQ(plex.result().getIntensityNormalisationBase("114"), 1.0);
}

TEST(Ms2Quantitation, ACustomCopyReadsAsTheSource) {
    Plex plex(reporterBody("<normalisation method=\"median\"/>"));
    auto& source = plex.result();
    source.normalisePeptideRatios();
    // Three things are changed before copying, to see which ones travel: the bases and the
    // exclusion do, the protein ratio type doesn't. The copy says "median" although the source is
    // "weighted".
    source.setPeptideRatioExcluded(Key(2, 1), "115/114");
    source.setProteinRatioType("weighted");
    const zv_customquantitation copy(source);
    ASSERT_TRUE(copy.isValid());
    EXPECT_EQ(copy.getQuantitationMethod().getProteinRatioType(), "median");
    EXPECT_EQ(copy.getPeptideRatioNormalisationBase("115/114"),
              source.getPeptideRatioNormalisationBase("115/114"));
    for (const Key& key : {Key(1, 1), Key(2, 1), Key(3, 1), Key(4, 1), Key(5, 1)}) {
        for (const std::string name : {"115/114", "mix"}) {
            const zv_peptide_quant_ratio theirs = source.getPeptideRatio(key, name);
            // The copy holds ratios that are already normalised and must not divide them by the
            // copied base again. An excluded ratio keeps its value as well as its mark.
            const zv_peptide_quant_ratio ours = copy.getPeptideRatio(key, name);
            EXPECT_NEAR(ours.getValue(), theirs.getValue(), kTolerance);
            EXPECT_EQ(ours.isExcluded(), theirs.isExcluded());
        }
    }
    // The infinite ratio is kept, as infinite and with no value.
    EXPECT_TRUE(copy.getPeptideRatio(Key(6, 1), "115/114").isInfinite());
    EXPECT_EQ(copy.getPeptideRatio(Key(6, 1), "115/114").getValue(), 0);
    // A missing ratio isn't copied, so the copy doesn't have it at all, while the source answers
    // true for the same key.
    EXPECT_FALSE(copy.hasPeptideRatio(Key(7, 1), "115/114"));
    // The type has to agree before the two protein ratios can be compared as whole objects.
    source.setProteinRatioType("median");
    EXPECT_EQ(copy.getProteinRatio("P1", 1, "115/114"), source.getProteinRatio("P1", 1, "115/114"));

    Plex invalid(reporterBody(), kIntensities, "None");
    // An invalid source gives a valid copy with nothing in it, so isValid() of the copy says
    // nothing about the source.
    const zv_customquantitation empty(invalid.result());
    EXPECT_TRUE(empty.isValid());
    EXPECT_FALSE(empty.hasPeptideRatio(Key(1, 1), "115/114"));
}

// Names the element type, so that a test can write a short braced list of keys in a call.
Keys keysOf(std::vector<Key> list) {
    return Keys(std::move(list));
}

TEST(Ms2Quantitation, SelectionsSurviveASaveAndALoad) {
    Plex plex;
    auto& result = plex.result();
    result.includeProteinPeptideRatioKeys("P1", 1, "115/114", keysOf({Key(1, 1), Key(3, 1)}));
    result.excludeProteinPeptideRatioKeys("P1", 1, "115/114", keysOf({Key(3, 1), Key(4, 1)}));
    // Key(99) belongs to no match. It is accepted here, but the excluded keys that come back for
    // "mix" hold only query 2.
    result.excludeProteinPeptideRatioKeys("P1", 1, "mix", keysOf({Key(2, 1), Key(99)}));
    const TemporaryDirectory directory;
    const std::string path = directory.path("selections.cdb");
    ASSERT_TRUE(result.saveCdbFile(path));
    EXPECT_EQ(result.getProgressInfo().getStatus(), zv_progress_info::S_STOPPED_COMPLETE);

    // Onto a result of the same search with other selections of its own.
    Plex again;
    auto& loaded = again.result();
    // One selection is for a protein that the file doesn't mention, the other for a ratio that it
    // does. The load keeps the first and replaces the second.
    loaded.includeProteinPeptideRatioKeys("P2", 1, "115/114", keysOf({Key(6, 1)}));
    loaded.includeProteinPeptideRatioKeys("P1", 1, "115/114", keysOf({Key(2, 1)}));
    ASSERT_TRUE(loaded.loadCdbFile(path.c_str())) << loaded.getLastErrorString();
    const auto ratio = [&](const std::string& accession, const std::string& name) {
        return loaded.getProteinRatio(accession, 1, name);
    };
    // A key both included and excluded comes back excluded only.
    EXPECT_EQ(ratio("P1", "115/114"), result.getProteinRatio("P1", 1, "115/114"));
    EXPECT_EQ(ratio("P1", "115/114").getExcludedKeys().toVector(),
              (std::vector<Key>{Key(3, 1), Key(4, 1)}));
    EXPECT_EQ(ratio("P1", "mix").getExcludedKeys().toVector(), std::vector<Key>{Key(2, 1)});
    // Not named by the file: kept.
    EXPECT_EQ(loaded.getProteinRatio("P2", 1, "115/114", keysOf({Key(6, 1)}), {}),
              ratio("P2", "115/114"));
}

TEST(Ms2Quantitation, ASelectionFileCutShortAsItIsReadIsRefusedWithoutACrash) {
    Plex plex;
    auto& result = plex.result();
    result.excludeProteinPeptideRatioKeys("P1", 1, "115/114", keysOf({Key(3, 1), Key(4, 1)}));
    const TemporaryDirectory directory;
    const std::string path = directory.path("selections.cdb");
    ASSERT_TRUE(result.saveCdbFile(path));
    // The position of the key's name in the file marks the place that the loader reads when it
    // looks up the number of records.
    const std::size_t counter = readFile(path).find("counter");
    ASSERT_NE(counter, std::string::npos);

    // Cut to nothing as the count of the selections is looked up.
    Plex again;
    auto& loaded = again.result();
    // Watches the file for as long as it exists, and shortens it to 0 bytes when that position is
    // read. It must therefore be made before the load and outlive it; hasCut() shows that the
    // loader really came that far.
    const CutShortOnRead cut(path, static_cast<std::int64_t>(counter), 0);
    EXPECT_FALSE(loaded.loadCdbFile(path.c_str()));
    EXPECT_TRUE(cut.hasCut());
    EXPECT_THAT(loaded.getLastErrorString(), EndsWith("cdb file is invalid"));
    // No selection from the broken file may remain: query 3 and query 4 are not excluded in the
    // new result.
    EXPECT_EQ(loaded.getProteinRatio("P1", 1, "115/114").getExcludedKeys().size(), 0);
}

TEST(Ms2Quantitation, BadSelectionFilesAreRefused) {
    const TemporaryDirectory directory;
    Plex plex;
    auto& result = plex.result();
    // A null path is answered with the same error as an absent file. The errors are cleared
    // between the steps, so that each message belongs to the call just made.
    EXPECT_FALSE(result.loadCdbFile(nullptr));
    EXPECT_THAT(result.getLastErrorString(), EndsWith("cdb file is invalid"));
    result.clearAllErrors();
    EXPECT_FALSE(result.loadCdbFile(directory.path("absent.cdb").c_str()));
    EXPECT_THAT(result.getLastErrorString(), EndsWith("cdb file is invalid"));
    result.clearAllErrors();

    // Files written here: another search's, one without its counter, and one whose counter
    // promises records that it lacks.
    const auto write = [&](const std::string& name, int job, bool counter, unsigned int records = 0,
                           const std::string& task = "task", int date = 0) {
        const std::string path = directory.path(name);
        zv_tinycdb cdb(path.c_str(), "1.0", nullptr);
        EXPECT_TRUE(cdb.prepareToCreate());
        zv_cache_stream details;
        details.add(1);
        details.add(job);
        details.add(task);
        details.add(date);
        details.save(cdb, "DATFILE");
        if (counter) {
            zv_cache_stream count;
            count.add(1);
            count.add(records);
            count.save(cdb, "counter");
        }
        EXPECT_TRUE(cdb.finishCreate());
        return path;
    };
    const std::string other = write("other.cdb", 4242, true);
    EXPECT_FALSE(result.loadCdbFile(other.c_str()));
    // A foreign file leaves more than one error. The reason is the first, and the general message
    // follows it, so the last error alone wouldn't tell.
    EXPECT_THAT(result.getErrorHandler()->getErrorString(1),
                EndsWith("cdb file is invalid, does not match current search result"));
    result.clearAllErrors();
    EXPECT_FALSE(result.loadCdbFile(write("uncounted.cdb", 4242, false).c_str()));
    EXPECT_THAT(result.getLastErrorString(), EndsWith("cdb file is invalid"));
    result.clearAllErrors();
    // The call for several files reports the mismatch as its last error, unlike the call for one
    // file. An empty list is a success.
    EXPECT_FALSE(result.loadCdbFiles({other}));
    EXPECT_THAT(result.getLastErrorString(),
                EndsWith("cdb file is invalid, does not match current search result"));
    result.clearAllErrors();
    EXPECT_TRUE(result.loadCdbFiles({}));
    // 4000000000 doesn't fit a signed 32-bit number. The loader must fail on the first absent
    // record, whether the count is small or huge, and must not take the count on trust.
    for (const unsigned int records : {3U, 4000000000U}) {
        const zv_vorlexresfilebase& search = result.getPeptideSummary().getResfile();
        const std::string promising =
            write("promising.cdb", 1234, true, records, search.getUniqueTaskID(), search.getDate());
        EXPECT_FALSE(result.loadCdbFile(promising.c_str())) << records;
        // The file is this search's: only its records are missing.
        EXPECT_EQ(result.getErrorHandler()->getNumberOfErrors(), 1);
        EXPECT_THAT(result.getLastErrorString(), EndsWith("cdb file is invalid"));
        result.clearAllErrors();
        EXPECT_FALSE(result.loadCdbFiles({promising})) << records;
        result.clearAllErrors();
    }
}

TEST(Ms2Quantitation, SelectionsOfAMergedSearchLoadOnlyInTheSameOrder) {
    // The same search twice under two job numbers, merged either way round.
    OpenSearch first(plexSearch(reporterBody()));
    const TemporaryDirectory directory;
    const std::string second = directory.path("F000777.dat");
    writeTextResults(second, plexSearch(reporterBody()));
    // appendResfile() returns the number of the appended file, so 2 means that the second was
    // accepted. The file is held by pointer because the summaries keep using it after the lambda
    // returns.
    const auto merged = [&](const std::string& head, const std::string& tail) {
        auto file = std::make_unique<zv_vorlexresfile_dat>(head.c_str());
        EXPECT_EQ(file->appendResfile(tail.c_str()), 2) << file->getLastErrorString();
        return file;
    };
    const auto inOrder = merged(first.path(), second);
    const IntensitySummary summary(*inOrder, kIntensities);
    zv_ms2quantitation result(summary);
    ASSERT_TRUE(result.isValid()) << result.getLastErrorString();
    // Written against the merged search, so the saved file has to identify both parts and their
    // order.
    result.excludeProteinPeptideRatioKeys("P1", 1, "115/114", keysOf({Key(1, 1)}));
    const std::string path = directory.path("selections.cdb");
    ASSERT_TRUE(result.saveCdbFile(path));

    const auto again = merged(first.path(), second);
    const IntensitySummary sameSummary(*again, kIntensities);
    zv_ms2quantitation same(sameSummary);
    EXPECT_TRUE(same.loadCdbFile(path.c_str())) << same.getLastErrorString();

    // The same two files the other way round. The query numbers of a merged search depend on the
    // order, so a key saved for one would point at another spectrum; the load is refused as if the
    // search were a different one.
    const auto reversed = merged(second, first.path());
    const IntensitySummary otherSummary(*reversed, kIntensities);
    zv_ms2quantitation other(otherSummary);
    EXPECT_FALSE(other.loadCdbFile(path.c_str()));
    EXPECT_THAT(other.getErrorHandler()->getErrorString(1),
                EndsWith("cdb file is invalid, does not match current search result"));
}

TEST(Ms2Quantitation, ASavedFileKeepsTheOldModeAndReachesTheDiskBeforeItsRename) {
    const TemporaryDirectory directory;
    const std::string path = directory.path("selections.cdb");
    Plex plex;
    auto& result = plex.result();
    ASSERT_TRUE(result.saveCdbFile(path));
    // A mode other than the one a new file usually gets, so it shows whether the replacement takes
    // over the old file's permissions.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    // Made after the first save, so only the calls of the second one are recorded.
    const WatchedCalls watched;
    ASSERT_TRUE(result.saveCdbFile(path)) << result.getLastErrorString();

    const SyncsAndRenames done = syncsAndRenamesOf(watched);
    // The new content goes to another file, which then takes over the path by a rename. The synced
    // file therefore has the inode that the path has now, and the rename comes after that one
    // sync. In the other order a power failure could leave the new name with incomplete content.
    EXPECT_EQ(done.syncedFiles, std::vector{inodeOf(path)});
    EXPECT_EQ(done.renamesAfter, std::vector<std::size_t>{1});
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
}

TEST(Ms2Quantitation, AFailedStoppedOrRefusedSaveLeavesTheOldFile) {
    const TemporaryDirectory directory;
    const std::string path = directory.write("selections.cdb", "old content");
    // Counts the entries, so a temporary file that a stopped save left behind would show as a
    // second one. The empty braces are the end iterator.
    const auto filesInDirectory = [&] {
        return std::distance(std::filesystem::directory_iterator(directory.path()), {});
    };
    Plex invalid(reporterBody(), kIntensities, "None");
    EXPECT_FALSE(invalid.result().saveCdbFile(path));
    EXPECT_EQ(readFile(path), "old content");
    Plex plex;
    auto& result = plex.result();
    // The folder doesn't exist, so there is nowhere to put even a temporary file.
    EXPECT_FALSE(result.saveCdbFile(directory.path("missing/folder/selections.cdb")));

    // Another thread would ask while the save reads the intensities of the first hit.
    plex.summary().onRead = [&] { result.getProgressInfo().setBreak(); };
    EXPECT_FALSE(result.saveCdbFile(path));
    const zv_progress_info& progress = result.getProgressInfo();
    EXPECT_EQ(progress.getStatus(), zv_progress_info::S_STOPPED_BREAK);
    // The save has one subtask, numbered from 1, and the stop must be visible on it as well as on
    // the whole.
    ASSERT_EQ(progress.getNumberOfSubtasks(), 1);
    EXPECT_EQ(progress.getSubtaskProgress(1)->getStatus(), zv_progress_info::S_STOPPED_BREAK);
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(filesInDirectory(), 1);

    plex.summary().onRead = nullptr;
    // The same object saves again: the earlier request to stop must not carry over, and both
    // states change to complete.
    EXPECT_TRUE(result.saveCdbFile(path));
    EXPECT_NE(readFile(path), "old content");
    EXPECT_EQ(filesInDirectory(), 1);
    EXPECT_EQ(progress.getStatus(), zv_progress_info::S_STOPPED_COMPLETE);
    EXPECT_EQ(progress.getSubtaskProgress(1)->getStatus(), zv_progress_info::S_STOPPED_COMPLETE);
}

/// A saved result file, parsed without its schema.
class SavedXml {
public:
    // A constructor can't use ASSERT, so after a failed parse the object still exists, and the
    // tests then fail on what they look for.
    explicit SavedXml(const std::string& path) {
        EXPECT_TRUE(xml_.parseFileNoSchema(path)) << errors_.getLastErrorString();
        root_ = xml_.getRootElement();
    }

    std::vector<kestrix_internal::zv_XMLElement> children(const kestrix_internal::zv_XMLElement& e,
                                                          const char* name) const {
        auto list = xml_.getChildElements(e, name);
        return {list.begin(), list.end()};
    }
    std::vector<kestrix_internal::zv_XMLElement> top(const char* name) const {
        return children(root_, name);
    }
    std::string text(const kestrix_internal::zv_XMLElement& e, const char* name) {
        return xml_.getAttributeString(e, name);
    }
    // Reads the value at full precision, where text() gives the rounded decimal form, so tests may
    // compare with EXPECT_EQ.
    double exact(const kestrix_internal::zv_XMLElement& e, const char* name) {
        return xml_.getAttributeDoubleExact(e, name);
    }
    int number(const kestrix_internal::zv_XMLElement& e, const char* name) {
        return xml_.getAttributeInt(e, name);
    }
    int content(const kestrix_internal::zv_XMLElement& e) { return xml_.getElementTextInt(e); }
    std::vector<std::string> states(const kestrix_internal::zv_XMLElement& ratio) {
        std::vector<std::string> list;
        for (const auto& status : children(ratio, "ratioStatus"))
            list.push_back(text(status, "state"));
        return list;
    }

private:
    // Must be declared before xml_, which is given its address when it is built.
    zv_errs errors_;
    kestrix_internal::zv_XMLHelper xml_{&errors_, false};
    kestrix_internal::zv_XMLElement root_;
};

// Runs the xmllint program, so it has to be installed: a command that isn't found also counts as a
// failure. Its messages are sent to the test's output.
bool passesSchema(const std::string& path) {
    const std::string xmllint = "xmllint --noout --schema '" +
                                sourcePath("schemas/plintor_quantitation_2.xsd") + "' '" + path +
                                "' 2>&1";
    return std::system(xmllint.c_str()) == 0;
}

TEST(Ms2Quantitation, TheXmlResultHoldsEveryPeptideWithItsIntensitiesAndRatios) {
    Plex plex;
    auto& result = plex.result();
    // Three selections on different levels: query 2 is excluded for every protein, query 6 is
    // included and query 3 excluded only for the protein named. The checks below tell the first
    // from the other two by where "inc" is false.
    result.setPeptideRatioExcluded(Key(2, 1), "115/114");
    result.includeProteinPeptideRatioKeys("P2", 1, "115/114", keysOf({Key(6, 1)}));
    result.excludeProteinPeptideRatioKeys("P1", 1, "115/114", keysOf({Key(3, 1)}));
    const TemporaryDirectory directory;
    const std::string path = directory.write("result.xml", "old content");
    ASSERT_TRUE(result.saveXmlFile(path, true)) << result.getLastErrorString();
    EXPECT_TRUE(passesSchema(path)) << readFile(path);
    EXPECT_EQ(result.getProgressInfo().getStatus(), zv_progress_info::S_STOPPED_COMPLETE);

    SavedXml saved(path);
    // The ratio names come in byte order.
    const std::vector<std::string> ratioNames = {"115/114", "117/114", "mix"};
    std::map<std::pair<int, int>, int> idOf;
    int expectedId = 1;
    for (const auto& match : saved.top("peptideMatch")) {
        EXPECT_EQ(saved.number(match, "id"), expectedId++);
        EXPECT_EQ(saved.text(match, "chargeType"), "matchChargeOriginal");
        EXPECT_FALSE(saved.text(match, "pepStr").empty());
        EXPECT_EQ(saved.text(match, "DatasourceID"), "");
        const auto partners = saved.children(match, "partner");
        ASSERT_EQ(partners.size(), kComponents.size());
        // The match element itself has no query number; it stands with the rank under each
        // partner, and the first partner's is as good as any.
        const auto queryRank = saved.children(partners[0], "matches");
        ASSERT_EQ(queryRank.size(), 1U);
        const int query = saved.number(queryRank[0], "query");
        const int rank = saved.number(queryRank[0], "rank");
        idOf[{query, rank}] = saved.number(match, "id");
        // Reporter intensities are those of the spectrum: rank 1's.
        const std::vector<double>& intensities = kIntensities.at({query, 1});
        for (std::size_t i = 0; i < partners.size(); ++i) {
            // Query 7 lacks only 117, yet none of its components counts as identified. In query 6
            // just the 114 of 0 doesn't. Whatever isn't identified is written with the value 0.
            const bool identified = query != 7 && intensities[i] > 0;
            SCOPED_TRACE(testing::Message() << "query " << query << " component " << i);
            EXPECT_EQ(saved.text(partners[i], "component"), kComponents[i]);
            EXPECT_EQ(saved.text(partners[i], "partnerIdentified"), identified ? "true" : "false");
            const auto absolute = saved.children(partners[i], "absoluteValue");
            ASSERT_EQ(absolute.size(), 1U);
            EXPECT_EQ(saved.exact(absolute[0], "value"), identified ? intensities[i] : 0);
        }
        const auto original = saved.children(match, "originalRatio");
        ASSERT_EQ(original.size(), ratioNames.size());
        for (std::size_t r = 0; r < ratioNames.size(); ++r)
            EXPECT_EQ(saved.text(original[r], "ratio"), ratioNames[r]);
        // The positions follow ratioNames: 0 is "115/114", 1 is "117/114" and 2 is "mix".
        const auto& ratio = original[0];
        if (query == 6) {
            // 114 is 0: infinite.
            EXPECT_EQ(saved.text(ratio, "valid"), "false");
            EXPECT_EQ(saved.text(ratio, "value"), "0.000000");
            EXPECT_THAT(saved.states(ratio), ElementsAre("InfiniteRatio", "ZeroRatio"));
        } else if (query == 7) {
            // Looks at "117/114", where the missing 117 makes the ratio undefined. The value is
            // then written as 0, which adds the second state.
            EXPECT_EQ(saved.text(original[1], "valid"), "false");
            EXPECT_THAT(saved.states(original[1]), ElementsAre("RatioUndefined", "ZeroRatio"));
        } else if (query == 2) {
            // Excluded by the caller, with a value: no reason given.
            EXPECT_EQ(saved.text(ratio, "valid"), "false");
            EXPECT_EQ(saved.text(ratio, "inc"), "false");
            EXPECT_EQ(saved.exact(ratio, "value"), 2.0);
            EXPECT_TRUE(saved.states(ratio).empty());
        } else {
            EXPECT_EQ(saved.text(ratio, "valid"), "true");
            EXPECT_EQ(saved.exact(ratio, "value"), ratio115(intensities));
            // Exact equality holds because all the sums here are of whole numbers and halves,
            // which a double stores exactly; only the division rounds, and it does so alike on
            // both sides.
            EXPECT_EQ(saved.exact(original[2], "value"), mixRatio(intensities));
        }
        // One protein holds each match.
        const auto hitRatios = saved.children(match, "hitRatios");
        ASSERT_EQ(hitRatios.size(), 1U);
        EXPECT_EQ(saved.text(hitRatios[0], "memberNumber"), "");
        const auto forProtein = saved.children(hitRatios[0], "ratio");
        ASSERT_EQ(forProtein.size(), ratioNames.size());
        // Query 6 is included for its protein, query 3 excluded; 2 and 7 have no usable ratio.
        const bool proteinIncludes = query == 6 || !(query == 2 || query == 3 || query == 7);
        EXPECT_EQ(saved.text(forProtein[0], "inc"), proteinIncludes ? "true" : "false")
            << "query " << query;
    }
    // The loop above runs over whatever the file holds. These two make sure that the matches
    // without a usable ratio were written at all, or their branches would never have been checked.
    EXPECT_TRUE(idOf.contains({6, 1}));
    EXPECT_TRUE(idOf.contains({7, 1}));

    // The proteins refer to those numbers; the peptides come in key order.
    const auto proteins = saved.top("proteinHit");
    ASSERT_EQ(proteins.size(), 2U);
    for (std::size_t p = 0; p < proteins.size(); ++p) {
        EXPECT_EQ(saved.number(proteins[p], "hit"), static_cast<int>(p + 1));
        for (const auto& reference : saved.children(proteins[p], "reftoPeptideMatch"))
            EXPECT_GE(saved.content(reference), 1);
    }
    EXPECT_EQ(saved.children(proteins[0], "reftoPeptideMatch").size(), 4U);
    std::vector<std::pair<int, int>> peptideKeys;
    for (const auto& peptide : saved.top("peptide")) {
        const auto queryRank = saved.children(peptide, "queryRank");
        ASSERT_EQ(queryRank.size(), 1U);
        peptideKeys.emplace_back(saved.number(queryRank[0], "query"),
                                 saved.number(queryRank[0], "rank"));
    }
    // One peptide element for each peptideMatch, rank 2 of query 5 included. The elements are
    // sorted by query and then rank, while the ids follow the order of writing.
    EXPECT_EQ(peptideKeys.size(), idOf.size());
    EXPECT_TRUE(std::ranges::is_sorted(peptideKeys));

    // Grouping: every peptide of each hit with its status.
    const auto grouping = saved.top("peptideGrouping");
    ASSERT_EQ(grouping.size(), 1U);
    const auto hits = saved.children(grouping[0], "hit");
    ASSERT_EQ(hits.size(), 2U);
    EXPECT_EQ(saved.children(hits[0], "peptide").size(), 4U);
    for (const auto& status : saved.children(hits[0], "peptide"))
        EXPECT_EQ(saved.text(status, "status"), "ok");
}

// Turning the grouping off drops only the content: the element itself is still there, as the
// schema check and the count of 1 show. The proteins are written as before, and the first subtask
// stays unstarted because it has no work.
TEST(Ms2Quantitation, WithoutGroupingThePeptideGroupingIsEmpty) {
    Plex plex;
    const TemporaryDirectory directory;
    const std::string path = directory.path("result.xml");
    ASSERT_TRUE(plex.result().saveXmlFile(path, false));
    EXPECT_TRUE(passesSchema(path));
    SavedXml saved(path);
    const auto grouping = saved.top("peptideGrouping");
    ASSERT_EQ(grouping.size(), 1U);
    EXPECT_TRUE(saved.children(grouping[0], "hit").empty());
    EXPECT_EQ(saved.top("proteinHit").size(), 2U);
    EXPECT_EQ(plex.result().getProgressInfo().getSubtaskProgress(1)->getStatus(),
              zv_progress_info::S_NOT_STARTED);
}

TEST(Ms2Quantitation, FamilyMembersAreNumberedInTheXmlResult) {
    // KIN2 shares DDDDDK with KIN1: clustered, it is the further member of hit 1.
    Search search{.queries = {{.matches = {{"AAAAAK", 90, {{"KIN1"}}}}},
                              {.matches = {{"CCCCCK", 60, {{"KIN2"}}}}},
                              {.matches = {{"DDDDDK", 50, {{"KIN1"}, {"KIN2"}}}}}},
                  .parameters = {{"QUANTITATION", "Plex"}}};
    search.embeddedFiles = {{"quantitation", methodXml(reporterBody())},
                            {"unimod", readFile(sourcePath("tests/chemistry/data/unimod.xml"))}};
    OpenSearch open(search);
    const IntensitySummary::Table intensities = {{{1, 1}, {100, 200, 300, 400}},
                                                 {{2, 1}, {100, 300, 300, 400}},
                                                 {{3, 1}, {100, 400, 300, 400}}};
    // Clustering is what turns two hits into one with two members. The checks on the summary below
    // make sure that this happened, as the numbering would otherwise not be tested.
    const SummaryOptions clustered{.flags = zv_vorlexresults::ZVRES_GROUP_PROTEINS |
                                            zv_vorlexresults::ZVRES_CLUSTER_PROTEINS |
                                            zv_vorlexresults::ZVRES_MUDPIT_PROTEIN_SCORE};
    const IntensitySummary summary(open.file(), intensities, clustered);
    ASSERT_EQ(summary.getNumberOfHits(), 1);
    ASSERT_NE(summary.getNextFamilyProtein(1, 1), nullptr);
    zv_ms2quantitation result(summary);
    const TemporaryDirectory directory;
    const std::string path = directory.path("result.xml");
    ASSERT_TRUE(result.saveXmlFile(path, true)) << result.getLastErrorString();
    EXPECT_TRUE(passesSchema(path));

    SavedXml saved(path);
    const auto grouping = saved.top("peptideGrouping");
    ASSERT_EQ(grouping.size(), 1U);
    std::vector<std::string> groupMembers;
    // Both members carry the hit number 1 and differ only in the member number. Without clustering
    // that attribute is empty, as the other XML test expects.
    for (const auto& hit : saved.children(grouping[0], "hit"))
        groupMembers.push_back(saved.text(hit, "h") + "." + saved.text(hit, "memberNumber"));
    EXPECT_THAT(groupMembers, ElementsAre("1.1", "1.2"));

    // DDDDDK is written once, and both proteins refer to it.
    const auto matches = saved.top("peptideMatch");
    ASSERT_EQ(matches.size(), 3U);
    // The ids follow the order of writing, so they are collected by query here and the references
    // of the proteins are checked against them.
    std::map<int, int> idOfQuery;
    for (const auto& match : matches) {
        const auto partner = saved.children(match, "partner");
        ASSERT_FALSE(partner.empty());
        const int query = saved.number(saved.children(partner[0], "matches")[0], "query");
        idOfQuery[query] = saved.number(match, "id");
        std::vector<std::string> holders;
        for (const auto& hitRatios : saved.children(match, "hitRatios"))
            holders.push_back(saved.text(hitRatios, "hitNumber") + "." +
                              saved.text(hitRatios, "memberNumber"));
        if (query == 3) {
            // The shared match has one hitRatios element for each protein that holds it, in the
            // order of the members.
            EXPECT_THAT(holders, ElementsAre("1.1", "1.2"));
        }
    }
    const auto proteins = saved.top("proteinHit");
    ASSERT_EQ(proteins.size(), 2U);
    std::vector<std::vector<int>> references;
    for (const auto& protein : proteins) {
        EXPECT_EQ(saved.text(protein, "hit"), "1");
        references.emplace_back();
        for (const auto& reference : saved.children(protein, "reftoPeptideMatch"))
            references.back().push_back(saved.content(reference));
    }
    EXPECT_EQ(saved.text(proteins[0], "memberNumber"), "1");
    EXPECT_EQ(saved.text(proteins[1], "memberNumber"), "2");
    // Each protein names its own match first and then the shared one, and both use the same id for
    // query 3, so the peptide isn't repeated.
    EXPECT_THAT(references[0], ElementsAre(idOfQuery[1], idOfQuery[3]));
    EXPECT_THAT(references[1], ElementsAre(idOfQuery[2], idOfQuery[3]));
}

TEST(Ms2Quantitation, AFailedStoppedOrRefusedXmlSaveLeavesTheOldFile) {
    const TemporaryDirectory directory;
    const std::string path = directory.write("result.xml", "old content");
    const auto filesInDirectory = [&] {
        return std::distance(std::filesystem::directory_iterator(directory.path()), {});
    };
    Plex invalid(reporterBody(), kIntensities, "None");
    EXPECT_FALSE(invalid.result().saveXmlFile(path, true));

    Plex plex;
    auto& result = plex.result();
    // Failing to create the file is a failure of this call only; the result stays valid and can
    // save elsewhere.
    EXPECT_FALSE(result.saveXmlFile(directory.path("missing/folder/result.xml"), true));
    EXPECT_TRUE(result.isValid());

    // Another thread would ask while the save reads the intensities.
    plex.summary().onRead = [&] { result.getProgressInfo().setBreak(); };
    EXPECT_FALSE(result.saveXmlFile(path, false));
    EXPECT_EQ(result.getProgressInfo().getStatus(), zv_progress_info::S_STOPPED_BREAK);
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(filesInDirectory(), 1);

    plex.summary().onRead = nullptr;
    // After the stopped save the same object can write the file, and the rename leaves one entry
    // in the folder, not two.
    EXPECT_TRUE(result.saveXmlFile(path, false));
    EXPECT_NE(readFile(path), "old content");
    EXPECT_EQ(filesInDirectory(), 1);
}

} // namespace
} // namespace zentavo
