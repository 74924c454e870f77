// Multiplex intensities: labelled copies of a match, their fragments in the spectrum, and the
// isotope model, against values worked out here from the same formulas.

#include "kestrix/quant_config/config_file.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/results/input_query.hpp"
#include "quantitation/extraction/multiplex_extractor.hpp"
#include "support/open_search.hpp"
#include "support/plex_method.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace kestrix_test {
namespace {

using namespace zentavo;
using kestrix_internal::zv_quant_multiplex_extractor;

// Label masses in Da. Their difference, 4.025107, is the gap between the light and heavy copies of
// a fragment, and they round to the whole-number shifts 28 and 32 that the extractor works with.
constexpr double kLightLabel = 28.0313;
constexpr double kHeavyLabel = 32.056407;
constexpr double kProton = 1.007276;

// The `corrections` text goes in verbatim after the modifications, so it has to be complete XML
// elements.
std::string component(const std::string& name, const std::string& label,
                      const std::string& corrections = "") {
    return "<component name=\"" + name + "\"><modifications mode=\"exclusive\"><mod_file>" + label +
           "</mod_file></modifications>" + corrections + "</component>";
}

// The light component comes first, so it has index 0 in the extractor's labels and matrices and
// heavy has index 1. `corrections` is written under the light component, yet the impurity test
// sees it act on the heavy label: the factors count for the whole method, not just for the
// component that holds them.
std::string dimethylMethod(
    const std::string& multiplex = R"(<multiplex><ion_series>b</ion_series></multiplex>)",
    const std::string& heavy = "Dimethyl:2H(4) (N-term)", const std::string& corrections = "") {
    return component("light", "Dimethyl (N-term)", corrections) + component("heavy", heavy) +
           "<protocol>" + multiplex + "</protocol>";
}

// Residue masses of G, F, L, V and E in Da. The final K is left out because b(5) is the longest
// fragment used.
constexpr double kResidues[] = {57.02146, 147.06841, 113.08406, 99.06841, 129.04259};
// Entry i of both peak tables belongs to b(i + 2). The values are whole numbers, so their sums,
// 3600 light and 1950 heavy, are exact in a double and can be compared without a tolerance.
constexpr double kLightPeaks[] = {1000, 800, 1200, 600};
constexpr double kHeavyPeaks[] = {500, 450, 700, 300};

/// The singly charged b ion of the first `length` residues of GFLVEK with the light label.
double lightB(int length) {
    // A b ion keeps the N-terminus, so it carries the label, and its mass is the residues plus one
    // proton with no water. For b(2): 28.0313 + 1.007276 + 57.02146 + 147.06841 = 233.128446.
    // `length` must not exceed 5, the size of the residue table.
    double mass = kLightLabel + kProton;
    for (int i = 0; i < length; ++i)
        mass += kResidues[i];
    return mass;
}

/// Peaks at b(2) to b(5) of both copies of GFLVEK.
std::vector<Peak> labelledPeaks() {
    std::vector<Peak> peaks;
    for (int i = 0; i < 4; ++i) {
        peaks.push_back({lightB(i + 2), kLightPeaks[i]});
        // The heavy twin follows its light peak directly, so even indices are light and odd ones
        // heavy. Tests that change a peak by index depend on this order.
        peaks.push_back({lightB(i + 2) + kHeavyLabel - kLightLabel, kHeavyPeaks[i]});
    }
    return peaks;
}

// Three queries share one peptide and one peak list and differ in their label alone: the first
// match is light, the second heavy, the third unlabelled. The second number in `mods` counts the
// entries of `variableMods` from 1, so reordering that list changes which label a match carries.
Search multiplexSearch(const std::string& method, bool withUnimod = true) {
    Search search{.queries = {{.matches = {{.sequence = "GFLVEK", .mods = {{0, 1}}}},
                               .peaks = labelledPeaks()},
                              {.matches = {{.sequence = "GFLVEK", .mods = {{0, 2}}}},
                               .peaks = labelledPeaks()},
                              {.matches = {{.sequence = "GFLVEK"}}, .peaks = labelledPeaks()}},
                  .variableMods = {{"Dimethyl (N-term)", kLightLabel},
                                   {"Dimethyl:2H(4) (N-term)", kHeavyLabel},
                                   {"Dimethyl:13C(2) (N-term)", 30.03801},
                                   {"Oxidation (M)", 15.994915}},
                  .parameters = {{"QUANTITATION", "Plex"}, {"RULES", "1,8"}},
                  .embeddedFiles = {{"quantitation", plexQuantitationSection(method)}}};
    // Leaving the section out provokes the extractor's error about missing Unimod data; the masses
    // in `variableMods` do not replace it.
    if (withUnimod)
        search.embeddedFiles["unimod"] =
            readFile(sourcePath("tests/quantitation/data/labels_unimod.xml"));
    return search;
}

/// The Poisson shares of a fragment's isotopes: kept while below the expected count, and then up
/// to the first below 0.001; normalised.
std::vector<double> isotopeShares(int charge, double mz) {
    // The expected number of extra mass units grows with the fragment's mass, approximated by
    // charge times m/z. At charge 1 and m/z 1000 lambda is about 0.641663, so the first share is
    // exp(-0.641663) = 0.526416 before normalising.
    const double lambda = charge * mz * 0.00064351882402758 / 1.0028927486819;
    std::vector<double> p;
    double factorial = 1;
    for (int k = 0;; ++k) {
        if (k > 0)
            factorial *= k;
        p.push_back(std::exp(-lambda) * std::pow(lambda, k) / factorial);
        // The first condition keeps a heavy fragment from stopping on its small leading terms:
        // with lambda = 8 the first share is 0.000335, already below 0.001, although the largest
        // ones are still to come. The share that ends the loop stays in the list.
        if (k + 1 > static_cast<int>(lambda) && p.back() < 0.001)
            break;
    }
    double sum = 0;
    for (const double value : p)
        sum += value;
    // Cutting off the tail leaves a sum just under 1. At m/z 1000 it is about 0.999943, which
    // lifts the first share from 0.526416 to 0.526446.
    for (double& value : p)
        value /= sum;
    return p;
}

TEST(MultiplexExtraction, SumsTheIsotopeCorrectedFragmentPairs) {
    OpenSearch search(multiplexSearch(dimethylMethod()));
    const auto& summary = search.summary();
    // The heavy label is 4 Da heavier: the light fragment's fourth isotope falls on it.
    double light = 0, heavy = 0, rawLight = 0, rawHeavy = 0;
    // Each pair is solved by itself and the solutions are then added up, because the isotope
    // shares change with fragment mass. Correcting the summed peaks once would give a different
    // result.
    for (int i = 0; i < 4; ++i) {
        const std::vector<double> p = isotopeShares(1, lightB(i + 2));
        // Small fragments have no share this far up. For b(2) lambda is about 0.15 and the list
        // ends after four shares, so nothing is taken from its heavy peak; b(3) has five.
        const double overlap = p.size() > 4 ? p[4] : 0.0;
        // The light peak receives nothing from the heavier copy, so it is solved first. Its
        // corrected intensity is then used to remove the light contribution from the heavy peak.
        const double x = kLightPeaks[i] / p[0];
        light += x;
        heavy += (kHeavyPeaks[i] - overlap * x) / p[0];
        rawLight += kLightPeaks[i];
        rawHeavy += kHeavyPeaks[i];
    }
    // Both queries must give the same values: whichever copy was identified, the extractor has to
    // find the fragments of the other as well.
    for (int query : {1, 2}) {
        double corrected = 0, raw = 0;
        ASSERT_TRUE(summary.getComponentIntensity(query, 1, "light", corrected, raw))
            << search.file().getLastErrorString();
        EXPECT_NEAR(corrected, light, 1e-6 * light);
        EXPECT_EQ(raw, rawLight);
        ASSERT_TRUE(summary.getComponentIntensity(query, 1, "heavy", corrected, raw));
        EXPECT_NEAR(corrected, heavy, 1e-6 * heavy);
        EXPECT_EQ(raw, rawHeavy);
    }
    // Without a label the match belongs to no component.
    double corrected = 0, raw = 0;
    EXPECT_FALSE(summary.getComponentIntensity(3, 1, "light", corrected, raw));
}

TEST(MultiplexExtraction, AFragmentPeakThatIsNotFiniteLeavesTheMatchUnmeasured) {
    // Which fragment pairs count depends on the most intense of them, so a peak that is not a
    // number reaches every component of its match; one far from every fragment reaches none.
    for (const double intensity : {std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(intensity);
        Search description = multiplexSearch(dimethylMethod());
        // Index 2 is the light b(3) peak. `queries` counts from 0 here, while
        // getComponentIntensity and the error texts count from 1, so this is query 1.
        description.queries[0].peaks[2].intensity = intensity;
        // 1500 lies far above the heaviest fragment, the heavy b(5) near 578.35, so no fragment
        // window takes in this peak.
        description.queries[1].peaks.push_back({1500.0, intensity});
        OpenSearch search(description);
        const auto& summary = search.summary();
        // The bad peak is a light one, but the heavy component has to fail too.
        for (const char* name : {"light", "heavy"}) {
            double corrected = -1, raw = -1;
            EXPECT_FALSE(summary.getComponentIntensity(1, 1, name, corrected, raw)) << name;
            EXPECT_TRUE(summary.getComponentIntensity(2, 1, name, corrected, raw)) << name;
            EXPECT_TRUE(std::isfinite(corrected) && std::isfinite(raw)) << name;
        }
        EXPECT_THAT(search.errors(),
                    testing::Contains(testing::HasSubstr("A peak intensity of query 1 is not")));
        // The stray peak of query 2 must not be reported either, since it is not used in any
        // measurement.
        EXPECT_THAT(search.errors(),
                    testing::Not(testing::Contains(testing::HasSubstr("of query 2 "))));
    }
}

// The method is assembled by hand because dimethylMethod puts the light component first. With
// heavy first, isotope overlap appears above the diagonal of the matrix, so a solver that relied
// on components in ascending mass would fail here.
TEST(MultiplexExtraction, CorrectsForIsotopesAndImpureLabelsTogether) {
    // The heavy component comes first, and a tenth of its labelled carbons are light.
    const std::string method =
        component("heavy", "Dimethyl:13C(2) (N-term)",
                  R"(<correction type="impurity" element="13C">90</correction>)"
                  R"(<correction type="impurity" element="C">10</correction>)") +
        component("light", "Dimethyl (N-term)") +
        R"(<protocol><multiplex><ion_series>b</ion_series></multiplex></protocol>)";
    Search description = multiplexSearch(method);
    const double heavyShift = 30.03801 - kLightLabel;
    // The peaks from multiplexSearch sit 4 Da apart for the 2H(4) label. The 13C(2) label is only
    // 2.00671 Da heavier than the light one, so the heavy peaks have to be placed again.
    for (Query& query : description.queries) {
        query.peaks.clear();
        for (int i = 0; i < 4; ++i) {
            query.peaks.push_back({lightB(i + 2), kLightPeaks[i]});
            query.peaks.push_back({lightB(i + 2) + heavyShift, kHeavyPeaks[i]});
        }
    }
    OpenSearch search(description);
    // Label matrix L: of the heavy label, 0.9² keeps its mass (30) and 0.1² comes out 2 Da
    // lighter, on the light label's 28; 2 · 0.9 · 0.1 lands on 29, where no component is.
    // Isotope matrix F: the light fragment's second isotope lands on the heavy one, 2 Da up.
    // The intensities solve (F · L) x = raw for each fragment pair.
    double heavy = 0, light = 0;
    for (int i = 0; i < 4; ++i) {
        const std::vector<double> p = isotopeShares(1, lightB(i + 2));
        // Rows are the measured peaks, heavy then light; columns are the true heavy and light
        // amounts. The heavy peak gets 0.81 of the heavy copy's first isotope, plus the 0.01 that
        // fell to 28 and returns through its second isotope, plus the light copy's second isotope.
        const double a = p[0] * 0.81 + p[2] * 0.01, b = p[2];
        const double c = p[0] * 0.01, d = p[0];
        // This reduces to 0.81 · p[0]², since the terms with p[2] cancel, so it cannot be zero.
        // The next two lines are Cramer's rule.
        const double determinant = a * d - b * c;
        heavy += (kHeavyPeaks[i] * d - b * kLightPeaks[i]) / determinant;
        light += (a * kLightPeaks[i] - c * kHeavyPeaks[i]) / determinant;
    }
    double corrected = 0, raw = 0;
    // Query 1 carries the light label, which this method contains. Query 2 is labelled with 2H(4),
    // which it does not, so it is not checked.
    ASSERT_TRUE(search.summary().getComponentIntensity(1, 1, "heavy", corrected, raw))
        << search.file().getLastErrorString();
    EXPECT_NEAR(corrected, heavy, 1e-6 * heavy);
    ASSERT_TRUE(search.summary().getComponentIntensity(1, 1, "light", corrected, raw));
    EXPECT_NEAR(corrected, light, 1e-6 * light);
}

// The spectrum holds four pairs, b(2) to b(5), one short of the minimum of five. Too few pairs is
// an ordinary outcome: no intensity is given, but the file stays valid.
TEST(MultiplexExtraction, TooFewPairsGiveNoIntensities) {
    OpenSearch search(multiplexSearch(
        dimethylMethod(R"(<multiplex min_ion_pairs="5"><ion_series>b</ion_series></multiplex>)")));
    double corrected = 0, raw = 0;
    EXPECT_FALSE(search.summary().getComponentIntensity(1, 1, "light", corrected, raw));
    EXPECT_TRUE(search.file().isValid());
}

TEST(MultiplexExtraction, FragmentsWithinTheToleranceOfEachOtherDropInPairs) {
    // With a tolerance of 5 Da each light b ion lies within it of its heavy twin, 4.025 Da up.
    const std::string kept =
        R"(<multiplex exclude_isobaric_fragments="false"><ion_series>b</ion_series></multiplex>)";
    // The excluding case uses the default method, which does not set the attribute, so this also
    // fixes exclusion as the default.
    for (const bool exclude : {true, false}) {
        Search description = multiplexSearch(exclude ? dimethylMethod() : dimethylMethod(kept));
        description.parameters["ITOL"] = "5";
        OpenSearch search(description);
        double corrected = 0, raw = 0;
        const bool measured = search.summary().getComponentIntensity(1, 1, "light", corrected, raw);
        EXPECT_EQ(measured, !exclude) << search.file().getLastErrorString();
        if (exclude)
            continue;
        // Kept, each fragment of a pair collects the peaks of both.
        double both = 0;
        // Both windows of 5 Da cover both peaks, so each component's raw sum is 3600 + 1950 =
        // 5550. Neighbouring b ions are at least 99 Da apart and add nothing.
        for (int i = 0; i < 4; ++i)
            both += kLightPeaks[i] + kHeavyPeaks[i];
        EXPECT_EQ(raw, both);
        ASSERT_TRUE(search.summary().getComponentIntensity(1, 1, "heavy", corrected, raw));
        EXPECT_EQ(raw, both);
    }
}

TEST(MultiplexExtraction, TheCacheGivesTheSameIntensities) {
    OpenSearch search(multiplexSearch(dimethylMethod()));
    const SummaryOptions cached{.flags2 = zv_peptidesummary::ZVPEPSUM_USE_CACHE};
    // Returns corrected and raw for light, then the same for heavy. The vectors are compared
    // exactly, so the cache has to give back the doubles without rounding.
    const auto read = [](const zv_peptidesummary& summary) {
        std::vector<double> values;
        for (const char* name : {"light", "heavy"}) {
            double corrected = 0, raw = 0;
            EXPECT_TRUE(summary.getComponentIntensity(2, 1, name, corrected, raw));
            values.insert(values.end(), {corrected, raw});
        }
        return values;
    };
    const std::vector<double> uncached = read(search.summary());
    EXPECT_EQ(read(search.summary(cached)), uncached);
    // The cached read is repeated after reopening, so the values must also hold for a freshly
    // opened search.
    search.reopen();
    EXPECT_EQ(read(search.summary(cached)), uncached);
}

TEST(MultiplexExtraction, TheIsotopeMatrixFollowsThePoissonModel) {
    OpenSearch search(multiplexSearch(dimethylMethod()));
    const zv_quant_multiplex_extractor extractor(search.file(), readPlexMethod(dimethylMethod()));
    ASSERT_FALSE(extractor.hasError()) << extractor.errorText();
    // One nominal shift per component, in method order: 28.0313 and 32.056407 rounded to whole Da.
    EXPECT_EQ(extractor.terminalShifts()[0], (std::vector<int>{28, 32}));
    EXPECT_NEAR(extractor.isotopeSpacing(), 1.00335483, 1e-12);
    // A singly charged fragment at m/z 1000 has six shares: 0.526446, ..., 0.003719, 0.000477.
    const auto matrix = extractor.isotopeMatrix(1, 1000, 0);
    // The row is the component whose peak is measured, the column the one the signal comes from.
    // The diagonal is each copy's own first share; [1][0] is the light copy's share four units up,
    // on the heavy peak. [0][1] is exactly zero because isotopes only add mass.
    EXPECT_NEAR(matrix[0][0], 0.526446, 5e-7);
    EXPECT_NEAR(matrix[1][1], 0.526446, 5e-7);
    EXPECT_NEAR(matrix[1][0], 0.003719, 5e-7);
    EXPECT_EQ(matrix[0][1], 0.0);
}

TEST(MultiplexExtraction, ImpuritiesSpreadAHeavyLabel) {
    OpenSearch search(multiplexSearch(dimethylMethod()));
    const std::string impurities = R"(<correction type="impurity" element="13C">99</correction>)"
                                   R"(<correction type="impurity" element="C">1</correction>)";
    const zv_quant_multiplex_extractor extractor(
        search.file(),
        readPlexMethod(dimethylMethod(R"(<multiplex><ion_series>b</ion_series></multiplex>)",
                                      "Dimethyl:13C(2) (N-term)", impurities)));
    ASSERT_FALSE(extractor.hasError()) << extractor.errorText();
    EXPECT_EQ(extractor.heavyFraction(), 0.99);
    EXPECT_EQ(extractor.lightFraction(), 0.01);
    // Replacing a 13C atom by 12C lowers the nominal mass by one.
    EXPECT_EQ(extractor.shiftPerLightAtom(), -1);
    const auto& heavy = extractor.labels()[1].front();
    // By the number of heavy atoms, none first: each light one moves the label by -1 Da.
    ASSERT_EQ(heavy.impurity.size(), 3u);
    EXPECT_EQ(heavy.impurity[0].first, -2);
    // The shares are binomial over the label's two heavy carbons: 0.0001, 0.0198 and 0.9801, which
    // add up to 1. The middle one is doubled because either atom may be the light one.
    EXPECT_NEAR(heavy.impurity[0].second, 0.01 * 0.01, 1e-15);
    EXPECT_EQ(heavy.impurity[1].first, -1);
    EXPECT_NEAR(heavy.impurity[1].second, 2 * 0.99 * 0.01, 1e-15);
    EXPECT_EQ(heavy.impurity[2].first, 0);
    EXPECT_NEAR(heavy.impurity[2].second, 0.99 * 0.99, 1e-15);
    // The light label has no heavy carbon.
    EXPECT_EQ(extractor.labels()[0].front().impurity,
              (std::vector<std::pair<int, double>>{{0, 1.0}}));
}

// Each case breaks one rule of an otherwise usable setup. The y series fails because y ions hold
// the C-terminus, so N-terminal labels would not shift them; the factors 99 and 2 fail because
// they add up to 101.
TEST(MultiplexExtraction, AMethodThatCannotBeUsedSaysWhy) {
    const std::string b = R"(<multiplex><ion_series>b</ion_series></multiplex>)";
    const struct {
        std::string method;
        std::string error;
        bool withUnimod = true;
    } cases[] = {
        {component("light", "Dimethyl (N-term)") + component("heavy", "Dimethyl:2H(4) (N-term)") +
             "<protocol><reporter/></protocol>",
         "Quantitation method protocol is not Multiplex"},
        {component("light", "Dimethyl (N-term)") + "<protocol>" + b + "</protocol>",
         "At least two components are required for Multiplex quantitation"},
        {dimethylMethod(R"(<multiplex><ion_series>b+1</ion_series></multiplex>)"),
         "Unrecognised ion series 'b+1' specified for multiplex"},
        {dimethylMethod(), "Results file does not contain a Unimod section", false},
        {dimethylMethod(R"(<multiplex><ion_series>y</ion_series></multiplex>)"),
         "Component level modifications are inconsistent with specified ion series"},
        {dimethylMethod(b, "Dimethyl (N-term)"),
         "Multiplex component 'heavy' specifies the same modification 'Dimethyl (N-term)' as "
         "component 'light'"},
        {dimethylMethod(b, "Oxidation (M)"),
         "Multiplex quantitation component level modifications must be constrained to C-term or "
         "N-term"},
        {dimethylMethod(b, "Acetyl (N-term)"), "Modification 'Acetyl (N-term)' cannot be found"},
        {dimethylMethod(b, "Dimethyl:2H(4) (N-term)",
                        R"(<correction type="impurity" element="13C">99</correction>)"
                        R"(<correction type="impurity" element="C">2</correction>)"),
         "Label impurity correction factors for element 'C' do not sum to 100%"},
        {dimethylMethod(b, "Dimethyl:2H(4) (N-term)",
                        R"(<correction type="impurity" element="C">100</correction>)"),
         "Label impurity correction factor is not defined for heavy isotope of 'C'"},
        {dimethylMethod(b, "Dimethyl:2H(4) (N-term)",
                        R"(<correction type="impurity" element="13C">99</correction>)"
                        R"(<correction type="impurity" element="2H">1</correction>)"),
         "Label impurity correction does not support multielement labelling"},
        {dimethylMethod(b, "Dimethyl:2H(4) (N-term)", R"(<correction type="odd">1</correction>)"),
         "Unsupported correction type 'odd'"},
    };
    for (const auto& c : cases) {
        // The search is built with the valid method, and the faulty one goes straight to the
        // extractor, so the error comes from its constructor and not from opening the file.
        OpenSearch search(multiplexSearch(dimethylMethod(), c.withUnimod));
        const zv_quant_multiplex_extractor extractor(search.file(), readPlexMethod(c.method));
        EXPECT_TRUE(extractor.hasError());
        EXPECT_THAT(extractor.errorText(), testing::HasSubstr(c.error));
    }
}

TEST(MultiplexExtraction, IonSeriesRulesAreReadTwoDigitsAtATime) {
    using Flags = zv_quant_multiplex_extractor::SeriesFlags;
    const auto flags = [](std::initializer_list<int> series) {
        Flags set;
        for (const int n : series)
            set.set(static_cast<std::size_t>(n));
        return set;
    };
    // Reading ends at the first character that is neither digit nor comma, so the 8 after the x is
    // lost. A number takes at most two digits, which splits 123 into 12 and 3. Empty entries are
    // skipped, and 99 sets no flag without stopping the 25 after it.
    EXPECT_EQ(zv_quant_multiplex_extractor::parseIonSeriesRules("2,13x,8"), flags({2, 13}));
    EXPECT_EQ(zv_quant_multiplex_extractor::parseIonSeriesRules("123"), flags({12, 3}));
    EXPECT_EQ(zv_quant_multiplex_extractor::parseIonSeriesRules("1,,99,25"), flags({1, 25}));
    Search plain = multiplexSearch(dimethylMethod());
    // multiplexSearch sets RULES to "1,8", so the value has to be replaced before the search is
    // opened.
    plain.parameters["RULES"] = "";
    OpenSearch withoutRules(plain);
    const zv_quant_multiplex_extractor extractor(withoutRules.file(),
                                                 readPlexMethod(dimethylMethod()));
    EXPECT_EQ(extractor.searchSeries(), flags({1, 2, 5, 6, 8, 9, 13, 14}));
}

} // namespace
} // namespace kestrix_test
