/*
 * Checks how protein ratios are worked out from peptide ratios, and what the quantitation object
 * stores along the way. A peptide counts for a protein only when its key has been added to that
 * protein and a ratio has been stored for the key, so the tests do both before asking for a
 * result. Averages, deviations and errors are formed on logarithms and returned as exponentials,
 * and the expected values are computed the same way with small helpers. Further tests cover
 * exclusion, outliers, normalisation bases, logging and construction from a search summary.
 */
#include "kestrix/quant_config/outliers.hpp"
#include "kestrix/quantitation/custom_quantitation.hpp"
#include "support/captured_log.hpp"
#include "support/open_search.hpp"
#include "support/sample_statistics.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>
#include <numeric>

namespace zentavo {
namespace {

using namespace kestrix_test;
using Key = zv_peptide_quant_key;
using Keys = zv_peptide_quant_key_vector;

// An absolute tolerance for values that go through a logarithm and back; values that skip that
// route are compared exactly.
constexpr double kTolerance = 1e-9;

Keys keys(std::vector<Key> list) {
    return Keys(std::move(list));
}
const std::string kRatio = "H/L";

// A null type leaves the protein ratio type as the method has it by default. The minimum is 1 here
// so that tests with few peptides are not turned away.
zv_quant_method methodOfType(const char* proteinRatioType, int minPeptides = 1) {
    zv_quant_method method;
    method.setName("custom");
    if (proteinRatioType)
        method.setProteinRatioType(proteinRatioType);
    method.setMinNumPeptides(minPeptides);
    return method;
}

/// A result with the ratios `values` for keys (1, 1), (2, 1), ... of protein "P1".
class Ratios {
public:
    // The position in the list decides the key: the third value belongs to query 3, rank 1. Tests
    // refer to single values by such keys, so reordering a list changes which key they mean.
    explicit Ratios(const std::vector<double>& values, const char* type = "median",
                    int minPeptides = 1)
        : result(methodOfType(type, minPeptides)) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const Key key(static_cast<int>(i) + 1, 1);
            result.addPeptideQuantKey("P1", 1, key);
            result.addPeptideRatio({key, kRatio, values[i]});
        }
    }

    zv_protein_quant_ratio protein() const { return result.getProteinRatio("P1", 1, kRatio); }

    // Public so that a test can change settings, such as the outlier method, before it asks for
    // the protein ratio.
    zv_customquantitation result;
};

TEST(CustomQuantitation, GeometricMeanAgreesWithTheFormulas) {
    const std::vector<double> values = {1.5, 2.0, 2.5, 3.0};
    const Ratios ratios(values, "average");
    const auto logs = logsOf(values);
    const double mean = meanOf(logs);
    const double sd = sampleSd(logs);
    // With four values the standard error is the deviation divided by the square root of 4, and
    // the test statistic below has 4 - 1 = 3 degrees of freedom. Another number of values needs
    // both changed.
    const double se = sd / 2;
    const zv_protein_quant_ratio protein = ratios.protein();
    ASSERT_FALSE(protein.isMissing());
    EXPECT_NEAR(protein.getValue(), std::exp(mean), kTolerance);
    EXPECT_NEAR(protein.getStandardDeviation(), std::exp(sd), kTolerance);
    EXPECT_NEAR(protein.getStandardError(), std::exp(se), kTolerance);
    // The null hypothesis is a ratio of 1, which is 0 on the log scale, so the statistic is simply
    // the mean divided by its error, taken before either is exponentiated.
    EXPECT_NEAR(protein.getHypothesisPvalue(), twoSidedPWithThreeDf(mean / se), 1e-6);
    EXPECT_EQ(protein.getSampleSize(), 4U);
    EXPECT_EQ(protein.getActiveKeys().size(), 4);
}

TEST(CustomQuantitation, MedianAndWeightedMeanAgreeWithTheFormulas) {
    const std::vector<double> values = {1.5, 2.0, 2.5, 3.0};
    const auto logs = logsOf(values);
    const zv_protein_quant_ratio median = Ratios(values, "median").protein();
    // With an even count the two middle logarithms are averaged, which gives the geometric mean of
    // 2.0 and 2.5, about 2.236, and not their arithmetic mean of 2.25.
    EXPECT_NEAR(median.getValue(), std::sqrt(2.0 * 2.5), kTolerance);
    EXPECT_NEAR(median.getStandardDeviation(), std::exp(sampleSd(logs)), kTolerance);

    zv_customquantitation weighted(methodOfType("weighted"));
    const std::vector<double> weights = {1, 3, 1, 3};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Key key(static_cast<int>(i) + 1, 1);
        weighted.addPeptideQuantKey("P1", 1, key);
        // The fourth field says whether the ratio is excluded, so it has to be given as false to
        // reach the weight behind it.
        weighted.addPeptideRatio({key, kRatio, values[i], false, weights[i]});
    }
    double sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        sum += weights[i] * logs[i];
    // The weights 1, 3, 1 and 3 add up to 8. The weighted sum of the logarithms is about 6.697, so
    // the expected ratio is exp(0.837), about 2.31.
    EXPECT_NEAR(weighted.getProteinRatio("P1", 1, kRatio).getValue(), std::exp(sum / 8),
                kTolerance);
}

// One value has no spread, and a deviation of 0 on the log scale is returned as exp(0) = 1. The
// ratio itself comes back exactly, hence the comparisons without a tolerance.
TEST(CustomQuantitation, OnePeptideGivesItsRatioAndTooFewGiveTheMissingRatio) {
    const zv_protein_quant_ratio one = Ratios({2.0}).protein();
    EXPECT_EQ(one.getValue(), 2.0);
    EXPECT_EQ(one.getStandardDeviation(), 1.0);
    EXPECT_EQ(one.getStandardError(), 1.0);
    EXPECT_EQ(one.getHypothesisPvalue(), 0.0);

    EXPECT_TRUE(Ratios({2.0}, "median", 2).protein().isMissing());
    EXPECT_FALSE(Ratios({2.0, 3.0}, "median", 2).protein().isMissing());
    Ratios atLeastOne({2.0});
    // A minimum below one is raised to 1, so a protein always needs at least one peptide.
    for (const int n : {0, -3}) {
        atLeastOne.result.setMinNumPeptides(n);
        EXPECT_EQ(atLeastOne.result.getQuantitationMethod().getMinNumPeptides(), 1);
    }
}

TEST(CustomQuantitation, KeysLeftOutOfTheSampleGetTheirStates) {
    zv_customquantitation result(methodOfType("median"));
    // One key for each way a peptide can be treated, numbered by query in the order in which the
    // result lists them.
    const Key usable(1, 1), excludedByCaller(2, 1), flagged(3, 1), noRecord(4, 1), infinite(5, 1),
        zero(6, 1), alsoUsable(7, 1);
    for (const Key& key : {usable, excludedByCaller, flagged, noRecord, infinite, zero, alsoUsable})
        result.addPeptideQuantKey("P1", 1, key);
    result.addPeptideRatio({usable, kRatio, 2.0});
    result.addPeptideRatio({excludedByCaller, kRatio, 2.0});
    result.addPeptideRatio({flagged, kRatio, 2.0});
    // This exclusion is stored with the ratio and holds for later calls, unlike the lists passed
    // to getProteinRatio, which apply to that call only.
    result.setPeptideRatioExcluded(flagged, kRatio);
    // Ratios without a usable value come excluded, so these two are included below.
    result.addPeptideRatio({infinite, kRatio, true});
    result.addPeptideRatio({zero, kRatio, 0.0});
    result.addPeptideRatio({alsoUsable, kRatio, 8.0});

    // The first list forces keys in and the second forces them out. Being forced in does not help
    // the infinite and the zero ratio, because neither has a logarithm to average, so they end up
    // skipped together with the key that has no ratio.
    const zv_protein_quant_ratio ratio =
        result.getProteinRatio("P1", 1, kRatio, keys({zero, infinite}), keys({excludedByCaller}));
    // The values 2 and 8 are left, and the median of two logarithms gives sqrt(2 * 8) = 4.
    EXPECT_NEAR(ratio.getValue(), 4.0, kTolerance);
    EXPECT_THAT(ratio.getActiveKeys().toVector(), testing::ElementsAre(usable, alsoUsable));
    EXPECT_THAT(ratio.getExcludedKeys().toVector(),
                testing::ElementsAre(excludedByCaller, flagged));
    EXPECT_THAT(ratio.getSkippedKeys().toVector(), testing::ElementsAre(noRecord, infinite, zero));

    // Naming the flagged key overrides its stored exclusion. The key left out by the previous call
    // is active again, since that list is not repeated here.
    const zv_protein_quant_ratio included =
        result.getProteinRatio("P1", 1, kRatio, keys({flagged}), Keys());
    EXPECT_THAT(included.getActiveKeys().toVector(),
                testing::ElementsAre(usable, excludedByCaller, flagged, alsoUsable));
}

TEST(CustomQuantitation, AValueThatIsNotFiniteIsAnInfiniteRatio) {
    const std::vector<double> finite = {2.0, 3.0};
    const double sd = std::exp(sampleSd(logsOf(finite)));
    for (const double value : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        SCOPED_TRACE(value);
        const Ratios ratios({2.0, 3.0, value}, "average");
        const zv_peptide_quant_ratio stored = ratios.result.getPeptideRatio(Key(3, 1), kRatio);
        EXPECT_TRUE(stored.isInfinite());
        EXPECT_FALSE(stored.isMissing());
        const zv_protein_quant_ratio protein = ratios.protein();
        EXPECT_NEAR(protein.getValue(), std::sqrt(6.0), kTolerance);
        EXPECT_NEAR(protein.getStandardDeviation(), sd, kTolerance);
        EXPECT_EQ(protein.getSampleSize(), 2U);
        EXPECT_THAT(protein.getActiveKeys().toVector(), testing::ElementsAre(Key(1, 1), Key(2, 1)));
        // The listing keeps a place for the infinite ratio and shows it as 0.0, so its length is
        // the number of stored ratios and not the sample size.
        EXPECT_THAT(ratios.result.getAllProteinRatios("P1", 1, kRatio),
                    testing::ElementsAre(2.0, 3.0, 0.0));
    }
}

TEST(CustomQuantitation, AnOutlierGoesWhenTheRestIsLogNormal) {
    const std::vector<double> values = {1.0, 1.02, 1.04, 1.06, 1.08, 5.0};
    // The median is used, the default type of the helper. With 5.0 removed the middle of the five
    // remaining values is 1.04; with all six it would be sqrt(1.04 * 1.06), about 1.05, so the
    // result shows that the outlier really left the sample.
    Ratios ratios(values);
    zv_quant_outliers outliers;
    outliers.setMethod("dixons");
    ratios.result.setQuantOutliers(&outliers);
    const zv_protein_quant_ratio protein = ratios.protein();
    EXPECT_THAT(protein.getOutlierKeys().toVector(), testing::ElementsAre(Key(6, 1)));
    EXPECT_NEAR(protein.getValue(), 1.04, kTolerance);
    EXPECT_EQ(protein.getSampleSize(), 5U);

    // Three values never lose one: two could not be tested for normality.
    Ratios three({1.0, 1.01, 9.0});
    three.result.setQuantOutliers(&outliers);
    EXPECT_TRUE(three.protein().getOutlierKeys().empty());
    EXPECT_EQ(three.protein().getSampleSize(), 3U);
}

TEST(CustomQuantitation, StoredRatiosAreReadNormalised) {
    zv_customquantitation result(methodOfType("median"));
    const Key key(1, 1);
    result.addPeptideQuantKey("P1", 1, key);
    result.addPeptideRatio({key, kRatio, 0.8});
    // A second ratio for the same key and name replaces the first, so 0.5 counts from here on and
    // 0.8 is gone.
    result.addPeptideRatio({key, kRatio, 0.5});
    result.setPeptideRatioNormalisationBase(kRatio, 2.0);
    // The base divides the stored value when it is read: 0.5 / 2.0 = 0.25. The stored value stays
    // as it was, which is why the unnormalised averages below still give 0.5.
    EXPECT_NEAR(result.getPeptideRatio(key, kRatio).getValue(), 0.25, kTolerance);
    EXPECT_EQ(result.getUnnormalisedAveragePeptideRatio(kRatio, "median"), 0.5);
    EXPECT_EQ(result.getUnnormalisedAveragePeptideRatio(kRatio, "average", "P1", 1), 0.5);
    // An unknown kind of average, an unknown ratio name and a protein without keys all give 1.0,
    // the neutral ratio, and not an error.
    EXPECT_EQ(result.getUnnormalisedAveragePeptideRatio(kRatio, "mean"), 1.0);
    EXPECT_EQ(result.getUnnormalisedAveragePeptideRatio("L/H", "median"), 1.0);
    EXPECT_EQ(result.getUnnormalisedAveragePeptideRatio(kRatio, "median", "P2", 1), 1.0);

    // A bool as the third field selects another constructor: false makes a missing ratio and true
    // an infinite one. Adding a missing ratio returns false and also removes the record already
    // stored, after which the ratio reads as excluded.
    EXPECT_FALSE(result.addPeptideRatio({key, kRatio, false}));
    EXPECT_FALSE(result.hasPeptideRatio(key, kRatio));
    EXPECT_TRUE(result.getPeptideRatio(key, kRatio).isMissing());
    EXPECT_TRUE(result.isPeptideRatioExcluded(key, kRatio));

    result.addPeptideRatio({key, kRatio, true});
    EXPECT_THAT(result.getAllProteinRatios("P1", 1, kRatio), testing::ElementsAre(0.0));
    // The flags come as three parallel lists with one entry for each stored ratio. A protein
    // without keys still yields the three lists, each of them empty.
    EXPECT_THAT(result.getAllProteinRatioFlags("P1", 1, kRatio),
                testing::ElementsAre(testing::ElementsAre(true), testing::ElementsAre(true),
                                     testing::ElementsAre(false)));
    EXPECT_TRUE(result.getAllProteinRatioFlags("P1", 1, "").empty());
    EXPECT_THAT(result.getAllProteinRatioFlags("P2", 1, kRatio),
                testing::ElementsAre(testing::IsEmpty(), testing::IsEmpty(), testing::IsEmpty()));
}

TEST(CustomQuantitation, NormalisationBasesAreEnteredWhenRead) {
    zv_customquantitation result(methodOfType("median"));
    EXPECT_EQ(result.getPeptideRatioNormalisationBase("new"), 1.0);
    result.setPeptideRatioNormalisationBase("new", 0);
    EXPECT_EQ(result.getPeptideRatioNormalisationBase("new"), 1.0);
    result.setPeptideRatioNormalisationBase("new", 2.5);
    result.setPeptideRatioNormalisationBase("new", 0);
    EXPECT_EQ(result.getPeptideRatioNormalisationBase("new"), 2.5);
    result.setPeptideRatioNormalisationBase("other", 0);
    EXPECT_EQ(result.getPeptideRatioNormalisationBase("other"), 1.0);
    result.removePeptideRatioNormalisationBases();
    EXPECT_EQ(result.getPeptideRatioNormalisationBase("new"), 1.0);
}

TEST(CustomQuantitation, ProteinRatioTypesAreNamedExactly) {
    zv_customquantitation result(methodOfType("weighted"));
    EXPECT_EQ(result.getQuantitationMethod().getProteinRatioType(), "weighted");
    // The comparison is case-sensitive, so "Average" is not the known type "average". The object
    // falls back to median and records an error, yet stays valid, so a caller has to look at the
    // last error to notice the change.
    result.setProteinRatioType("Average");
    EXPECT_TRUE(result.isValid());
    EXPECT_EQ(result.getLastError(), zv_errs::ERR_KTX_CUSTQUANT_PROTR_UNIM);
    EXPECT_EQ(result.getLastErrorString(),
              "Protein ratio type Average is not implemented; resetting to median");
    EXPECT_EQ(result.getQuantitationMethod().getProteinRatioType(), "median");
    result.setProteinRatioType(nullptr);
    EXPECT_EQ(result.getQuantitationMethod().getProteinRatioType(), "median");
}

TEST(CustomQuantitation, ProteinKeysAndTheirLog) {
    // The capture has to exist before the first key is added, because adding a key writes to the
    // log.
    CapturedLog log;
    zv_customquantitation result(methodOfType("median"));
    result.addPeptideQuantKey("", 1, Key(7));
    EXPECT_TRUE(result.getPeptideQuantKeys("", 1).empty());
    result.addPeptideQuantKey("P1", 1, Key(7));
    result.addPeptideQuantKey("P2", 1, Key(7));
    result.addPeptideQuantKeys("P3", 1, std::vector<Key>{Key(8)});
    // Adding a single key is logged even when the protein is then not given it, as in the first
    // call. Adding a list is not logged: there is no line for P3.
    EXPECT_THAT(log.take(), testing::ElementsAre("Adding quantitation key id 7 to protein  .",
                                                 "Adding quantitation key id 7 to protein P1 .",
                                                 "Adding quantitation key id 7 to protein P2 ."));

    // The using declarations make the two sibling functions callable from the test, and the
    // inherited constructors let it be built from a method.
    struct Derived : zv_customquantitation {
        using zv_customquantitation::addPeptideQuantKeySibling;
        using zv_customquantitation::removePeptideQuantKeySibling;
        using zv_customquantitation::zv_customquantitation;
    } derived(methodOfType("median"));
    derived.addPeptideQuantKeys("P1", 1, keys({Key(7)}));
    derived.addPeptideQuantKeys("P2", 1, keys({Key(7)}));
    derived.addPeptideQuantKeys("P3", 1, keys({Key(8)}));
    // The new key goes to every protein that already has key 7, so P1 and P2 gain key 9 while P3
    // keeps its single key.
    derived.addPeptideQuantKeySibling(Key(7), Key(9));
    EXPECT_THAT(derived.getPeptideQuantKeys("P2", 1).toVector(),
                testing::ElementsAre(Key(7), Key(9)));
    EXPECT_THAT(derived.getPeptideQuantKeys("P3", 1).toVector(), testing::ElementsAre(Key(8)));
    // Empties the capture, so that the next check sees the messages of the removal alone.
    log.take();
    derived.removePeptideQuantKeySibling(Key(7));
    EXPECT_THAT(log.take(), testing::ElementsAre("Removing quantitation key 7 from any proteins.",
                                                 "Removed quantitation key 7 from protein P1. ",
                                                 "Removed quantitation key 7 from protein P2. "));
    // Removing a key does not take its sibling along: key 9 stays.
    EXPECT_THAT(derived.getPeptideQuantKeys("P1", 1).toVector(), testing::ElementsAre(Key(9)));
}

TEST(CustomQuantitation, FromASummaryMapsEveryHitAndFamilyMember) {
    OpenSearch search({.queries =
                           {
                               {.matches = {{"LVNELTEFAK", 62, {{"ALBU"}}}}},
                               {.matches = {{"AEFVEVTK", 55, {{"ALBU"}, {"AFAM"}}}}},
                               {.matches = {{"QTALVELLK", 48, {{"TRFE"}}}}},
                           },
                       .parameters = {{"QUANTITATION", "None"}}});
    zv_peptidesummary& summary = search.summary();
    // Keys are made of query number and rank, so the two peptides of ALBU become (1, 1) and (2,
    // 1), and the peptide of TRFE becomes (3, 1).
    const zv_customquantitation result(summary, methodOfType("median"));
    EXPECT_TRUE(result.isValid());
    EXPECT_THAT(result.getPeptideQuantKeys("ALBU", 1).toVector(),
                testing::ElementsAre(Key(1, 1), Key(2, 1)));
    EXPECT_THAT(result.getPeptideQuantKeys("TRFE", 1).toVector(), testing::ElementsAre(Key(3, 1)));

    // Without a method argument the constructor needs one from the results file, and this search
    // names none. The object is then invalid, but its getters still answer with a missing ratio,
    // the base 1.0 and no keys.
    const zv_customquantitation none(summary);
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(
        none.getLastErrorString(),
        "Failed to initialise zv_customquantitation: results file has no quantitation method");
    EXPECT_TRUE(none.getProteinRatio("ALBU", 1, kRatio).isMissing());
    EXPECT_EQ(none.getPeptideRatioNormalisationBase(kRatio), 1.0);
    EXPECT_TRUE(none.getPeptideQuantKeys("ALBU", 1).empty());
}

} // namespace
} // namespace zentavo
