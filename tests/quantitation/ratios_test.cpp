/*
 * Checks the value types that hold a peptide ratio and a protein ratio: what a constructor keeps
 * or replaces, what a ratio without a value answers, and how a protein ratio survives a trip
 * through its text form. Protein ratios come from public constructors, or from QuantRatioAccess
 * where a test needs key lists or reason codes; the codes are set on a ratio already made. The
 * reading tests pass text, made by serialise or put together by hand, to fromSerialisedString.
 * Several of them judge the result by operator==, so they lean on the equality test, which shows
 * that reason codes and keys count in a comparison.
 */
#include "kestrix/quantitation/ratios.hpp"

#include "quantitation/ratio_access.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zentavo {
namespace {

using Key = zv_peptide_quant_key;
using kestrix_internal::QuantRatioAccess;

// The getters must write these texts exactly; the second one belongs to reason code 2.
const std::string kMissingText = "protein ratio is missing";
const std::string kSummedText = "protein ratio type is 'Summed intensities'";

TEST(PeptideRatio, ValuesAndTheirExclusion) {
    // The first three members go into the constructor, the last two are what must come out. A
    // value of 0 or below excludes the ratio although nobody asked for it, while an exclusion that
    // was asked for holds even for a value such as 2.5. A weight of 0 or -2 is replaced by 1; a
    // weight of 3 is kept.
    const struct {
        double value;
        bool excludedAsked;
        double weight;
        bool excluded;
        double keptWeight;
    } cases[] = {
        {2.5, false, 3, false, 3}, {2.5, true, 1, true, 1}, {0, false, 1, true, 1},
        {-1, false, 1, true, 1},   {1, false, 0, false, 1}, {1, false, -2, false, 1},
    };
    for (const auto& c : cases) {
        const zv_peptide_quant_ratio ratio(Key(4, 1), "114/115", c.value, c.excludedAsked,
                                           c.weight);
        // Even 0 and -1 count as given values: such a ratio is excluded, but it is neither missing
        // nor infinite, and getValue returns the number unchanged.
        EXPECT_FALSE(ratio.isMissing());
        EXPECT_FALSE(ratio.isInfinite());
        EXPECT_EQ(ratio.getValue(), c.value);
        EXPECT_EQ(ratio.isExcluded(), c.excluded) << c.value;
        EXPECT_EQ(ratio.getWeight(), c.keptWeight) << c.weight;
        EXPECT_EQ(ratio.getKey(), Key(4, 1));
        EXPECT_EQ(ratio.getRatioName(), "114/115");
    }
    const zv_peptide_quant_ratio defaults(Key(1), "r", 2.0);
    EXPECT_FALSE(defaults.isExcluded());
    EXPECT_EQ(defaults.getWeight(), 1.0);
}

TEST(PeptideRatio, WithoutValueIsInfiniteOrMissing) {
    // A bool in third place tells why there is no value: true means infinite, false or nothing
    // means missing. The infinite ratio still answers with value 0 and weight 1, so a caller has
    // to ask isInfinite before using the value.
    const zv_peptide_quant_ratio infinite(Key(2), "r", true);
    EXPECT_TRUE(infinite.isInfinite());
    EXPECT_FALSE(infinite.isMissing());
    EXPECT_TRUE(infinite.isExcluded());
    EXPECT_EQ(infinite.getValue(), 0);
    EXPECT_EQ(infinite.getWeight(), 1);

    for (const zv_peptide_quant_ratio& missing :
         {zv_peptide_quant_ratio(Key(2), "r", false), zv_peptide_quant_ratio(Key(2), "r")}) {
        EXPECT_TRUE(missing.isMissing());
        EXPECT_FALSE(missing.isInfinite());
        EXPECT_TRUE(missing.isExcluded());
    }

    // The target starts with another key, name and value, which the copy has to replace. Copying
    // the object onto itself afterwards must change nothing.
    zv_peptide_quant_ratio copy(Key(9), "other", 5.0);
    copy.copyFrom(&infinite);
    copy.copyFrom(&copy);
    EXPECT_TRUE(copy.isInfinite());
    EXPECT_EQ(copy.getKey(), Key(2));
}

TEST(ProteinRatio, MissingRatioExplainsEveryStatistic) {
    const zv_protein_quant_ratio missing("ALBU_HUMAN", 1, "A/B");
    EXPECT_TRUE(missing.isMissing());
    EXPECT_EQ(missing.getValue(), 0);
    EXPECT_EQ(missing.getSampleSize(), 0u);
    std::string why;
    EXPECT_EQ(missing.getStandardDeviation(why), -1);
    EXPECT_EQ(why, kMissingText);
    // Emptied before the next call, so that a text left by the previous getter cannot pass for
    // this one's.
    why.clear();
    EXPECT_EQ(missing.getStandardError(why), -1);
    EXPECT_EQ(why, kMissingText);
    why.clear();
    EXPECT_EQ(missing.getHypothesisPvalue(why), -1);
    EXPECT_EQ(why, kMissingText);
    why.clear();
    EXPECT_EQ(missing.getNormalityPvalue(why), -1);
    EXPECT_EQ(why, kMissingText);
    // Without p-values the two verdicts fall back to "log-normal" and "not significant".
    EXPECT_TRUE(missing.isLogNormal(0.05));
    EXPECT_FALSE(missing.isSignificant(0.05));
}

TEST(ProteinRatio, ReasonTextsOnlyForUnavailableStatistics) {
    // After the value come the standard deviation, the standard error, the hypothesis p-value and
    // the normality p-value, with -1 for one that is unavailable. Here only the hypothesis
    // p-value, 0.3, is available.
    zv_protein_quant_ratio summed =
        QuantRatioAccess::make("P1", 2, "r", 1.5, -1, -1, 0.3, -1, {Key(1, 1)}, {});
    // The old text has to go even when there is no reason to put in its place.
    std::string why = "old";
    EXPECT_EQ(summed.getNormalityPvalue(why), -1);
    EXPECT_EQ(why, ""); // reason 0
    QuantRatioAccess::setReasons(summed, 2, 2, 2);
    EXPECT_EQ(summed.getNormalityPvalue(why), -1);
    EXPECT_EQ(why, kSummedText);
    EXPECT_EQ(summed.getStandardError(why), -1);
    EXPECT_EQ(why, kSummedText);
    // Available, whatever the reason says.
    EXPECT_EQ(summed.getHypothesisPvalue(why), 0.3);
    // The getter empties the text on success too, so a caller cannot take an earlier reason for a
    // current one.
    EXPECT_EQ(why, "");
    // A code without text.
    QuantRatioAccess::setReasons(summed, 7, 0, 0);
    why = "old";
    summed.getStandardDeviation(why);
    EXPECT_EQ(why, "");
}

TEST(ProteinRatio, Verdicts) {
    const auto withPvalues = [](double hypothesis, double normality) {
        return zv_protein_quant_ratio("P", 1, "r", 2, 0.1, 0.1, hypothesis, normality, 3);
    };
    // A ratio counts as log-normal unless its normality p-value is available and below the level,
    // and as significant only if its hypothesis p-value is available and below the level. At level
    // 0.05 a p-value of exactly 0.05 therefore rejects neither, and 0 is a real p-value while -1
    // is not.
    EXPECT_TRUE(withPvalues(0.5, -1).isLogNormal(0.05));
    EXPECT_TRUE(withPvalues(0.5, 0.05).isLogNormal(0.05));
    EXPECT_FALSE(withPvalues(0.5, 0.01).isLogNormal(0.05));
    EXPECT_FALSE(withPvalues(-1, 0.5).isSignificant(0.05));
    EXPECT_TRUE(withPvalues(0.01, 0.5).isSignificant(0.05));
    EXPECT_TRUE(withPvalues(0, 0.5).isSignificant(0.05));
    EXPECT_FALSE(withPvalues(0.05, 0.5).isSignificant(0.05));
}

// Made to strain the text form and the key lists: the value is given to 17 significant digits,
// 1e-300 has a large exponent, the keys come in several shapes, and Key(3, 1) is active twice. The
// number beside a key in the last list is its state: 1 is skipped, 2 is outlier, 4 is excluded.
zv_protein_quant_ratio fullRatio() {
    return QuantRatioAccess::make("sp|P02769|ALBU_BOVIN", 2, "115/114", 1.2345678901234567, 0.25,
                                  0.0625, 1e-300, 0.731,
                                  {Key(3, 1), Key(5, 2, 3), Key("pep"), Key(3, 1)},
                                  {{Key(7, 1), 1}, {Key(8, 1), 2}, {Key("x", 4), 4}, {Key(9), 1}});
}

TEST(ProteinRatio, KeysByState) {
    const zv_protein_quant_ratio ratio = fullRatio();
    EXPECT_EQ(ratio.getSampleSize(), 4u);
    // Active keys keep the given order and the repeated key; the list is not a set.
    EXPECT_EQ(ratio.getActiveKeys().toVector(),
              (std::vector<Key>{Key(3, 1), Key(5, 2, 3), Key("pep"), Key(3, 1)}));
    EXPECT_EQ(ratio.getSkippedKeys().toVector(), (std::vector<Key>{Key(7, 1), Key(9)}));
    EXPECT_EQ(ratio.getOutlierKeys().toVector(), (std::vector<Key>{Key(8, 1)}));
    EXPECT_EQ(ratio.getExcludedKeys().toVector(), (std::vector<Key>{Key("x", 4)}));
}

TEST(ProteinRatio, Equality) {
    const zv_protein_quant_ratio ratio = fullRatio();
    zv_protein_quant_ratio copy("other", 0, "");
    copy.copyFrom(&ratio);
    copy.copyFrom(&copy);
    EXPECT_EQ(copy, ratio);
    // A single differing reason code is enough to make two ratios unequal.
    QuantRatioAccess::setReasons(copy, 0, 1, 0);
    EXPECT_NE(copy, ratio);
    EXPECT_NE(QuantRatioAccess::make("sp|P02769|ALBU_BOVIN", 2, "115/114", 1.2345678901234567, 0.25,
                                     0.0625, 1e-300, 0.731, {Key(3, 1)}, {}),
              ratio);
    // NaN is unequal to itself, and so is a ratio that holds it. A round trip judged by equality
    // can therefore use infinities but not NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const zv_protein_quant_ratio withNan("P", 1, "r", nan, 1, 1, 1, 1, 1);
    EXPECT_NE(withNan, withNan);
}

TEST(ProteinRatio, TextFormReadsBackEqual) {
    const double inf = std::numeric_limits<double>::infinity();
    zv_protein_quant_ratio summed =
        QuantRatioAccess::make("P9", 0, "sum", 3.5, -1, -1, -1, -1, {Key(1, 1)}, {});
    QuantRatioAccess::setReasons(summed, 2, 2, 2);
    // Seventeen significant digits restore any finite double exactly, so plain equality is
    // expected, even for 4.9e-324, the smallest positive double. The last ratio shows that empty
    // names and a negative number read back too.
    for (const zv_protein_quant_ratio& ratio :
         {fullRatio(), summed, zv_protein_quant_ratio("Q1", 3, "A/B", 0.5, 0.1, 0.2, 0.3, 0.4, 5),
          zv_protein_quant_ratio("inf", 1, "r", inf, 0, -inf, 4.9e-324, 1, 2),
          zv_protein_quant_ratio("", -7, "", 0, 0, 0, 0, 0, 0)}) {
        const std::string text = ratio.serialise();
        EXPECT_EQ(zv_protein_quant_ratio::fromSerialisedString(text), ratio) << text;
    }
    EXPECT_EQ(zv_protein_quant_ratio::serialisationFormatVersion(), "20140813-20140813");
    EXPECT_EQ(zv_protein_quant_ratio::serialisationFormatVersion().size(), 17u);
}

TEST(ProteinRatio, TextFormLayout) {
    const zv_protein_quant_ratio ratio("Q1", 3, "A/B", 0.5, 0.1, 0.2, 0.3, 0.4, 5);
    // The literal is cut after the separators because a hex escape takes in the hex digits that
    // follow it: "\x013" would be one character, not a separator and a 3. The three single zeros
    // among the statistics are the reason codes. The active keys and key states are empty, which
    // leaves two separators at the end.
    EXPECT_EQ(ratio.serialise(), "0\x01"
                                 "3\x01"
                                 "5.0000000000000000e-01\x01"
                                 "1.0000000000000001e-01\x01"
                                 "2.0000000000000001e-01\x01"
                                 "0\x01"
                                 "2.9999999999999999e-01\x01"
                                 "0\x01"
                                 "4.0000000000000002e-01\x01"
                                 "0\x01"
                                 "5\x01"
                                 "Q1\x01"
                                 "A/B\x01\x01");
    // In both lists a key ends with \x02, the last one included; a key state puts its number and a
    // colon before the key.
    const std::string key = Key(4, 1).serialise();
    const zv_protein_quant_ratio keyed =
        QuantRatioAccess::make("Q1", 3, "A/B", 1, 1, 1, 1, 1, {Key(4, 1)}, {{Key(4, 1), 2}});
    const std::string text = keyed.serialise();
    EXPECT_EQ(text.substr(text.find("A/B")), "A/B\x01" + key + "\x02\x01" + "2:" + key + "\x02");
}

TEST(ProteinRatio, MissingRatioReadsBackWithItsNameOnly) {
    const std::string text = zv_protein_quant_ratio("ACC", 4, "r1").serialise();
    const zv_protein_quant_ratio read = zv_protein_quant_ratio::fromSerialisedString(text);
    EXPECT_EQ(read, zv_protein_quant_ratio("ACC", 4, "r1"));

    // Whatever else a missing ratio's text carries is dropped.
    std::string other = fullRatio().serialise();
    // The first character is the missing flag. With 1 there, only the two names and the number
    // after the flag are taken from the text.
    other[0] = '1';
    const zv_protein_quant_ratio dropped = zv_protein_quant_ratio::fromSerialisedString(other);
    EXPECT_EQ(dropped, zv_protein_quant_ratio("sp|P02769|ALBU_BOVIN", 2, "115/114"));
    EXPECT_EQ(dropped.getActiveKeys().size(), 0);
}

TEST(ProteinRatio, UnreadableTextGivesTheFailureResult) {
    // The failure result is itself a missing ratio; its empty names and the number -1 set it
    // apart.
    const zv_protein_quant_ratio failure("", -1, "");
    const std::string good = zv_protein_quant_ratio("Q1", 3, "A/B", 0.5, 0.1, 0.2, 0.3, 0.4, 5)
                                 .serialise(); // ends "Q1␁A/B␁␁"
    // The fields before the first name, with their last separator, so that the cases built on it
    // spoil only what follows.
    const std::string numbers = good.substr(0, good.find("Q1"));
    // In the last case good.substr(4) leaves out the flag, the number 3 and their two separators,
    // so the blank is the only change.
    for (const std::string& text : {
             std::string(), std::string("garbage"),
             "2" + good.substr(1), // missing flag neither 0 nor 1
             numbers + "Q1\x01"
                       "A/B", // no third separator
             numbers + "Q1\x01"
                       "A/B\x01"
                       "abc\x01", // active keys without an item separator
             numbers + "Q1\x01"
                       "A/B\x01\x01"
                       "2:x", // key states likewise
             "0\x01"
             "3 \x01" +
                 good.substr(4), // a blank after a number
         }) {
        EXPECT_EQ(zv_protein_quant_ratio::fromSerialisedString(text), failure) << text;
    }
}

TEST(ProteinRatio, ReadingSkipsBadItemsAndKeepsTheFirstState) {
    const std::string key1 = Key(1, 1).serialise();
    const std::string key2 = Key(2, 1).serialise();
    // The fields up to the ratio name are sound. Among the active keys "junk" is no key and "left
    // over" has no \x02 to end it, so both drop out and key1 stays twice. Among the states key2
    // comes with 2 and then with 4, and the 2 wins. key1 comes first with 0, which does not count
    // as its state, so the later 4 still applies. The text after the separator that closes the
    // states does not make the whole unreadable.
    const std::string text = "0\x01"
                             "1\x01"
                             "2\x01"
                             "0\x01"
                             "0\x01"
                             "0\x01"
                             "0\x01"
                             "0\x01"
                             "0\x01"
                             "0\x01"
                             "9\x01"
                             "P\x01"
                             "r\x01" +
                             key1 +
                             "\x02"
                             "junk\x02" +
                             key1 +
                             "\x02"
                             "left over\x01" +
                             "0:" + key1 +
                             "\x02"
                             "2:" +
                             key2 +
                             "\x02"
                             "4:" +
                             key2 +
                             "\x02"
                             "no mark\x02"
                             "1:nokey\x02"
                             "4x:" +
                             key1 +
                             "\x02"
                             "\x01"
                             "more";
    const zv_protein_quant_ratio read = zv_protein_quant_ratio::fromSerialisedString(text);
    EXPECT_FALSE(read.isMissing());
    EXPECT_EQ(read.getSampleSize(), 9u); // as read, not the number of keys
    EXPECT_EQ(read.getActiveKeys().toVector(), (std::vector<Key>{Key(1, 1), Key(1, 1)}));
    EXPECT_EQ(read.getOutlierKeys().toVector(), (std::vector<Key>{Key(2, 1)}));
    // "0:" is skipped and "4x" reads as 4, as the C library reads it.
    EXPECT_EQ(read.getExcludedKeys().toVector(), (std::vector<Key>{Key(1, 1)}));
}

} // namespace
} // namespace zentavo
