/*
 * Checks the ratio of a match: its status bits and their XML names, the method thresholds behind
 * them, the sharing of bodies between copies, and its two stored forms. The XML tests write a body
 * with saveToXml, parse the text again and load it with loadFromXml, partly from XML written by
 * hand. The stream tests compare saveToStream with bytes assembled by hand and feed damaged
 * records to loadStream. In XML a double is stored twice, as decimal text and in a bit-exact
 * attribute ending in "_b", and reading depends on the latter.
 */
#include "kestrix/logging/error_list.hpp"
#include "kestrix/quant_config/integration.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/quality.hpp"
#include "kestrix/quantitation/ms1_match_ratio.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "platform/little_endian.hpp"
#include "support/record_bytes.hpp"
#include "support/reparsed_xml.hpp"
#include "xml/helper.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <deque>
#include <limits>

namespace zentavo {
namespace {

using namespace kestrix_internal;
using testing::ElementsAre;
using Ratio = zv_ms1quant_match_ratio;
using RatioBody = zv_ms1quant_match_ratio_body;

/// Bytes written by hand; a bool is an int32.
using Bytes = kestrix_test::RecordBytes;
using kestrix_test::bytesOf;

/// A method whose four thresholds are the given texts.
zv_quant_method methodWithThresholds() {
    // All four thresholds differ, so a status bit that picks the wrong one shows up in the tests.
    zv_quant_quality quality;
    quality.setIsolatedPrecursorThreshold("0.5");
    quality.setTotalIntensityThreshold("1000");
    zv_quant_integration integration;
    integration.setMatchedRho("0.8");
    integration.setElutionProfileCorrelationThreshold("0.25");
    zv_quant_method method;
    method.setQuality(&quality);
    method.setIntegration(&integration);
    return method;
}

TEST(Ms1MatchRatio, XmlTextsAreThoseOfSingleBitsExactly) {
    // These texts are what files contain, so they have to be kept letter for letter, and each must
    // map back to its own bit.
    const struct {
        int code;
        const char* text;
    } codes[] = {
        {1, "ok"},
        {2, "AreaFractionBelowThreshold"},
        {4, "PeakCorrBelowThreshold"},
        {8, "RatioUndefined"},
        {16, "StdErrAboveTreshold"},
        {32, "NegativeRatio"},
        {64, "InfiniteRatio"},
        {128, "ZeroRatio"},
        {512, "TotalIntensityBelowThreshold"},
    };
    for (const auto& c : codes) {
        EXPECT_EQ(Ratio::getXmlCode(static_cast<Ratio::ratioStatusCode>(c.code)), c.text);
        EXPECT_EQ(Ratio::getCodeFromXml(c.text), c.code);
    }
    // Only single named bits have a text. 3 and 767 combine several, and 256 is the bit left out
    // of the valid set 0x2ff.
    for (const int code : {0, 3, 256, 767, 1024})
        EXPECT_EQ(Ratio::getXmlCode(static_cast<Ratio::ratioStatusCode>(code)), "") << code;
    // Matching is exact in spelling, case and blanks. "OutlierRatio" does occur as a state in
    // files, but it is no status bit and is reported separately on loading.
    for (const char* text : {"StdErrAboveThreshold", "OK", "OutlierRatio", "", "ok "})
        EXPECT_EQ(Ratio::getCodeFromXml(text), 0) << text;
}

TEST(Ms1MatchRatio, StatusKeepsValidBitsAndListsThemLowestFirst) {
    Ratio ratio;
    EXPECT_TRUE(ratio.getStatusList().empty());
    // 0x205 is 512 + 4 + 1, hence three entries, lowest bit first.
    ratio.setStatus(0x205);
    EXPECT_THAT(ratio.getStatusList(), ElementsAre(Ratio::RS_OK, Ratio::RS_INTEFERENCEFAILED,
                                                   Ratio::RS_TOTALINTENSITYFAILED));
    // Bits outside 0x2ff are dropped silently, here 256 and those from 1024 up; -1 has all bits
    // set and ends the same way.
    ratio.setStatus(0xFFFF);
    EXPECT_EQ(ratio.getStatus(), 0x2ff);
    ratio.setStatus(-1);
    EXPECT_EQ(ratio.getStatus(), 0x2ff);

    // setValue starts afresh: it clears the status and makes the ratio valid and set again. Its
    // last two arguments are use for the average, then inclusion.
    ratio.setStatus(0x22);
    ratio.setValid(false);
    ratio.setValue("L/H", 1.25, 0.9, true, false);
    EXPECT_EQ(ratio.getStatus(), 0);
    EXPECT_TRUE(ratio.isValid());
    EXPECT_TRUE(ratio.isSet());
    EXPECT_TRUE(ratio.isUsedForAverage());
    EXPECT_FALSE(ratio.isIncluded());
    EXPECT_EQ(ratio.getRatioName(), "L/H");
    EXPECT_EQ(ratio.getValue(), 1.25);
    EXPECT_EQ(ratio.getQuality(), 0.9);
}

TEST(Ms1MatchRatio, CodeInfoReportsTheMethodsThresholdBehindABit) {
    const zv_quant_method method = methodWithThresholds();
    // The first two thresholds come from different sections of the method, quality and
    // integration, as do the other two. Codes without a threshold report false and 0.
    const struct {
        Ratio::ratioStatusCode code;
        bool found;
        double threshold;
    } cases[] = {
        {Ratio::RS_ISOLATEDPRECURSORFAILED, true, 0.5},
        {Ratio::RS_INTEFERENCEFAILED, true, 0.8},
        {Ratio::RS_FITEXYSIGMA, true, 0.25},
        {Ratio::RS_TOTALINTENSITYFAILED, true, 1000},
        {Ratio::RS_NODATA, false, 0},
        {Ratio::RS_OK, false, 0},
        {Ratio::RS_VALID_FLAGS, false, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that the threshold is written in the failing cases too, where it
        // becomes 0.
        double threshold = -1;
        EXPECT_EQ(Ratio::getCodeInfo(c.code, method, threshold), c.found) << c.code;
        EXPECT_EQ(threshold, c.threshold) << c.code;
    }
    // The bit does have a threshold in principle, but a method without one set counts as not
    // found.
    double threshold = -1;
    EXPECT_FALSE(
        Ratio::getCodeInfo(Ratio::RS_ISOLATEDPRECURSORFAILED, zv_quant_method(), threshold));
    EXPECT_EQ(threshold, 0.0);
}

TEST(Ms1MatchRatio, CopiesShareABodyAndFitsAreAttachedShared) {
    Ratio ratio;
    // Copying a ratio shares its body, so a later change through either is seen by both.
    // Constructing from the body makes a separate one, which stays at 0.
    const Ratio copy = ratio;
    const Ratio own(ratio.getBody());
    ratio.setValue("A", 2.0, 1.0, false, true);
    EXPECT_EQ(copy.getValue(), 2.0);
    EXPECT_EQ(own.getValue(), 0.0);

    // Eight different values reveal swapped fields; the order is sigma x, sigma y, a, sigma a, b,
    // sigma b, chi², q.
    zv_fitexy_result fit(0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8);
    zv_fitexy_result out(9, 9, 9, 9, 9, 9, 9, 9);
    // Without a fit the output argument is left alone, so its nines survive.
    EXPECT_FALSE(ratio.getFitexy(out));
    EXPECT_EQ(out.getA(), 9);
    ratio.setFitexy(fit);
    ASSERT_TRUE(copy.getFitexy(out));
    // The fit handed out shares the body of the one attached; it is no copy, so changing one
    // changes the other.
    EXPECT_EQ(&out.getBody(), &fit.getBody());
    EXPECT_EQ(std::vector<double>({out.getSigmaX(), out.getSigmaY(), out.getA(), out.getSigmaA(),
                                   out.getB(), out.getSigmaB(), out.getChi2(), out.getQ()}),
              std::vector<double>({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}));
    EXPECT_EQ(zv_fitexy_result().getQ(), 0.0);
}

// Tests write into the prepared element or a new root and then look at what reparse() returns, so
// they judge the saved text and not the objects in memory.
class Ms1MatchRatioXml : public kestrix_test::ReparsedXml {
protected:
    Ms1MatchRatioXml() : ReparsedXml("ratio") {}

    /// The "state" and "info" attributes of every "ratioStatus" child, "-" for an absent info.
    std::vector<std::string> statesOf(const zv_XMLElement& parsed) {
        // Keeps the order of the children, since the order of writing is part of what is tested.
        std::vector<std::string> states;
        for (const auto& child : reader().getChildElements(parsed, "ratioStatus")) {
            states.push_back(reader().getAttributeString(child, "state") + " " +
                             (reader().hasAttribute(child, "info")
                                  ? reader().getAttributeString(child, "info")
                                  : "-"));
        }
        return states;
    }

    zv_quant_method method = methodWithThresholds();
};

TEST_F(Ms1MatchRatioXml, WrittenValueIsCappedCleanedAndNormalised) {
    const double inf = std::numeric_limits<double>::infinity();
    // Either infinity is written as 1e99 and is not divided (the divisor 2 would give 5e98), and
    // NaN becomes 0. Finite values are divided by the entry under the ratio's own name, 2 / 4 =
    // 0.5; a zero divisor or one for another name is ignored.
    const struct {
        double value;
        std::map<std::string, double> divisors;
        double written;
    } cases[] = {
        {inf, {}, 1e99},
        {-inf, {{"L/H", 2.0}}, 1e99},
        {std::nan(""), {}, 0.0},
        {2.0, {{"L/H", 4.0}}, 0.5},
        {2.0, {{"L/H", 0.0}}, 2.0},
        {2.0, {{"M/H", 4.0}}, 2.0},
    };
    for (const auto& c : cases) {
        Ratio ratio;
        ratio.setValue("L/H", c.value, 0.5, false, true);
        const auto root = writer.createRootElement("ratio", nullptr);
        ratio.getBody().saveToXml(writer, root, method, false, false, c.divisors);
        const auto parsed = reparse();
        EXPECT_EQ(reader().getAttributeDoubleExact(parsed, "value", true), c.written) << saved;
        // The ratio itself keeps its value.
        EXPECT_TRUE(ratio.getValue() == c.value || std::isnan(c.value));
    }
}

TEST_F(Ms1MatchRatioXml, WritesOutlierMarkThenOneElementABitWithItsThreshold) {
    RatioBody body;
    body.ratioName = "L/H";
    // Assigned directly, so the mask of setStatus does not apply: 0x301 is 512 + 256 + 1, and the
    // unnamed bit 256 appears as an element with an empty state.
    body.status = 0x301;
    ASSERT_TRUE(body.saveToXml(writer, element, method, true, true, {}));
    const auto parsed = reparse();
    // The outlier mark comes first, then the bits in ascending order. Only bits with a threshold
    // in the method carry an info.
    EXPECT_THAT(statesOf(parsed), ElementsAre("OutlierRatio -", "ok -", " -",
                                              "TotalIntensityBelowThreshold 1000.000000"));
    // No fit is written for a ratio that has none, even when asked.
    EXPECT_FALSE(reader().hasChildElement(parsed, "fitexy"));
    // Comparing the whole map also catches an attribute too many. Each double has its bit-exact
    // partner.
    EXPECT_EQ(reader().getAttributeMap(parsed),
              (std::map<std::string, std::string>{{"bold", "false"},
                                                  {"inc", "false"},
                                                  {"quality", "0.000000"},
                                                  {"quality_b", "AAAAAAAAAAA="},
                                                  {"ratio", "L/H"},
                                                  {"set", "false"},
                                                  {"valid", "false"},
                                                  {"value", "0.000000"},
                                                  {"value_b", "AAAAAAAAAAA="}}));
}

TEST_F(Ms1MatchRatioXml, RoundTripsEveryFieldAndTheFit) {
    Ratio ratio;
    // 1/3 and 0.1 + 0.2 do not survive six decimals, so the exact comparisons below hold only if
    // the bit-exact attributes are read.
    ratio.setValue("M/L", 1.0 / 3, 0.1 + 0.2, true, true);
    // Status and validity must be set after setValue, which resets both.
    ratio.setStatus(Ratio::RS_INTEFERENCEFAILED | Ratio::RS_FITEXYSIGMA);
    ratio.setValid(false);
    ratio.setFitexy(zv_fitexy_result(0.1, 0.2, 1.0 / 7, 0.4, 0.5, 0.6, 0.7, 0.8));
    ratio.getBody().saveToXml(writer, element, method, true, false, {});
    const auto parsed = reparse();
    EXPECT_EQ(statesOf(parsed), std::vector<std::string>({"PeakCorrBelowThreshold 0.800000",
                                                          "StdErrAboveTreshold 0.250000"}));

    RatioBody loaded;
    ASSERT_TRUE(loaded.loadFromXml(reader(), parsed));
    EXPECT_EQ(loaded.ratioName, "M/L");
    EXPECT_EQ(loaded.value, 1.0 / 3);
    EXPECT_EQ(loaded.quality, 0.1 + 0.2);
    EXPECT_FALSE(loaded.valid);
    EXPECT_TRUE(loaded.set);
    EXPECT_TRUE(loaded.include);
    EXPECT_TRUE(loaded.usedForAverage);
    // 0x14 is 16 + 4, put together again from the two state texts.
    EXPECT_EQ(loaded.status, 0x14);
    ASSERT_TRUE(loaded.hasFit);
    EXPECT_EQ(loaded.fit.getA(), 1.0 / 7);
    EXPECT_EQ(loaded.fit.getQ(), 0.8);

    // Without the fit asked for, none is written and none is read.
    const auto root = writer.createRootElement("ratio", nullptr);
    ratio.getBody().saveToXml(writer, root, method, false, false, {});
    const auto reparsed = reparse();
    EXPECT_FALSE(reader().hasChildElement(reparsed, "fitexy"));
    RatioBody withoutFit;
    // Set beforehand to show that loading clears the mark when the element has no fit.
    withoutFit.hasFit = true;
    EXPECT_TRUE(withoutFit.loadFromXml(reader(), reparsed));
    EXPECT_FALSE(withoutFit.hasFit);
}

// Leaves out "bold", which carries the use for the average; a reader must then take it as false.
constexpr const char* kRatioAttributes =
    "ratio=\"L/H\" valid=\"true\" set=\"true\" inc=\"false\" quality=\"0.5\" "
    "quality_b=\"AAAAAAAA4D8=\" value=\"2\" value_b=\"AAAAAAAAAEA=\"";

TEST_F(Ms1MatchRatioXml, ReadsStatesUnmaskedAndTakesBoldAsOptional) {
    const std::string text = std::string("<ratio ") + kRatioAttributes +
                             "><ratioStatus state=\"ZeroRatio\"/>"
                             "<ratioStatus state=\"OutlierRatio\"/>"
                             "<ratioStatus state=\"Unheard\"/>"
                             "<ratioStatus state=\"ok\" info=\"3\"/></ratio>";
    const auto parsed = reparse(text);
    RatioBody body;
    ASSERT_TRUE(body.loadFromXml(reader(), parsed));
    EXPECT_EQ(body.value, 2.0);
    EXPECT_EQ(body.quality, 0.5);
    EXPECT_FALSE(body.usedForAverage);
    // "ZeroRatio" and "ok" give 128 + 1. The outlier mark and the unknown state are accepted but
    // add no bit.
    EXPECT_EQ(body.status, 0x81);

    bool outlier = false;
    // A negative start shows that the status is replaced, not merged with the bits already there.
    int status = -5;
    ASSERT_TRUE(RatioBody::loadRatioStatesFromXml(reader(), parsed, &status, outlier));
    EXPECT_TRUE(outlier);
    EXPECT_EQ(status, 0x81);
    // The status pointer may be null when only the outlier mark is wanted.
    EXPECT_TRUE(RatioBody::loadRatioStatesFromXml(reader(), parsed, nullptr, outlier));
}

TEST_F(Ms1MatchRatioXml, MissingRequiredFieldsFailTheRead) {
    // The first case lacks the bit-exact doubles, the second has a status element without a state,
    // and the third a fit without its chi². The first and third also have no status element at
    // all, which is enough to fail loadRatioStatesFromXml.
    const struct {
        std::string text;
        bool hasFit; // what is read all the same
    } cases[] = {
        // Without its bit-exact form, a required double is missing.
        {"<ratio ratio=\"L/H\" valid=\"1\" set=\"1\" inc=\"1\" quality=\"0.5\" value=\"2\"/>",
         false},
        {std::string("<ratio ") + kRatioAttributes + "><ratioStatus/></ratio>", false},
        {std::string("<ratio ") + kRatioAttributes +
             "><fitexy sigx=\"1\" sigx_b=\"AAAAAAAA8D8=\" sigy=\"0\" sigy_b=\"AAAAAAAAAAA=\" "
             "a=\"0\" a_b=\"AAAAAAAAAAA=\" siga=\"0\" siga_b=\"AAAAAAAAAAA=\" b=\"0\" "
             "b_b=\"AAAAAAAAAAA=\" sigb=\"0\" sigb_b=\"AAAAAAAAAAA=\" q=\"0\" "
             "q_b=\"AAAAAAAAAAA=\"/></ratio>",
         false},
    };
    for (const auto& c : cases) {
        const auto parsed = reparse(c.text);
        RatioBody body;
        EXPECT_FALSE(body.loadFromXml(reader(), parsed)) << c.text;
        EXPECT_EQ(body.hasFit, c.hasFit);
        EXPECT_EQ(readers.back().errors.getLastError(), zv_errs::ERR_KTX_XML_FIELD_NOTFOUND);

        bool outlier = false;
        int status = 7;
        EXPECT_FALSE(RatioBody::loadRatioStatesFromXml(reader(), parsed, &status, outlier));
        // On failure the caller's status is left as it was.
        EXPECT_EQ(status, 7);
    }
}

TEST(Ms1MatchRatioStream, RecordIsVersionFlagsNumbersStatusAndFit) {
    Ratio ratio;
    ratio.setValue("L/H", 2.5, 0.75, true, false);
    ratio.setStatus(0x201);
    zv_cache_stream stream;
    EXPECT_TRUE(ratio.getBody().saveToStream(stream));
    // The layout is version, four flags (inclusion third, use for the average fourth), quality
    // before value, then status. The fit follows with its own version and is written as zeros when
    // there is none, so records have a fixed length.
    const std::string noFit = Bytes()
                                  .i32(1)
                                  .i32(1)
                                  .i32(1)
                                  .i32(0)
                                  .i32(1)
                                  .f64(0.75)
                                  .f64(2.5)
                                  .i32(0x201)
                                  .i32(1)
                                  .f64s({0, 0, 0, 0, 0, 0, 0, 0})
                                  .text;
    EXPECT_EQ(bytesOf(stream), noFit);
    // The ratio part has six int32 and two doubles, 24 + 16 = 40 bytes; the fit has one int32 and
    // eight doubles, 4 + 64 = 68.
    EXPECT_EQ(noFit.size(), 40u + 68u);

    ratio.setFitexy(zv_fitexy_result(1, 2, 3, 4, 5, 6, 7, 8));
    zv_cache_stream withFit;
    ratio.getBody().saveToStream(withFit);
    RatioBody loaded;
    ASSERT_TRUE(loaded.loadStream(withFit));
    EXPECT_EQ(loaded.ratioName, ""); // the name is the match's key, not part of the record
    EXPECT_EQ(loaded.value, 2.5);
    EXPECT_EQ(loaded.quality, 0.75);
    EXPECT_TRUE(loaded.valid && loaded.set && loaded.usedForAverage);
    EXPECT_FALSE(loaded.include);
    EXPECT_EQ(loaded.status, 0x201);
    ASSERT_TRUE(loaded.hasFit);
    EXPECT_EQ(loaded.fit.getSigmaB(), 6);
}

TEST(Ms1MatchRatioStream, DamagedRecordsFailAndKeepWhatTheyMust) {
    // Builds just the ratio part, with quality 0.5 and value 3.0; each case adds its own fit part.
    const auto ratioFields = [](std::int32_t version, std::int32_t status) {
        return Bytes().i32(version).i32(1).i32(0).i32(1).i32(0).f64(0.5).f64(3.0).i32(status);
    };
    // The ratio is read before the fit, so a bad fit version fails the call but keeps the new
    // value and status. A bad ratio version leaves the whole body alone, whereas a record cut
    // within the ratio part resets value, status and fit to zero.
    const struct {
        const char* what;
        Bytes bytes;
        bool result;
        double value; // 9.0 where the body was left alone
        // The status is masked on loading: 0xFFFF in the record becomes 0x2ff.
        int status;
        // Derived from sigma x, the first number of the fit: zero means no fit, even if the other
        // numbers are there and get loaded. NaN is not equal to zero and so counts as a fit.
        bool hasFit;
        // b is the fifth number of the fit, so the record cut after three yields 0 here, although
        // its sigma x of 1 still marks a fit.
        double fitB;
    } cases[] = {
        {"good", ratioFields(1, 0xFFFF).i32(1).f64s({1, 0, 0, 0, 2, 0, 0, 0}), true, 3.0, 0x2ff,
         true, 2},
        {"no sigma x", ratioFields(1, 8).i32(1).f64s({0, 1, 1, 1, 2, 1, 1, 1}), true, 3.0, 8, false,
         2},
        {"NaN sigma x", ratioFields(1, 8).i32(1).f64s({std::nan(""), 0, 0, 0, 2, 0, 0, 0}), true,
         3.0, 8, true, 2},
        {"ratio version", ratioFields(2, 8).i32(1).f64s({1, 0, 0, 0, 2, 0, 0, 0}), false, 9.0, 0x40,
         true, 5},
        {"fit version", ratioFields(1, 8).i32(2).f64s({1, 0, 0, 0, 2, 0, 0, 0}), false, 3.0, 8,
         false, 0},
        {"cut fit", ratioFields(1, 8).i32(1).f64s({1, 0, 0}), false, 3.0, 8, true, 0},
        {"cut ratio", Bytes().i32(1).i32(1), false, 0.0, 0, false, 0},
    };
    for (const auto& c : cases) {
        RatioBody body;
        // These starting values occur in none of the records, so an untouched body can be told
        // from a loaded one.
        body.value = 9.0;
        body.status = 0x40;
        body.hasFit = true;
        body.fit = zv_fitexy_result(1, 1, 1, 1, 5, 1, 1, 1);
        auto stream = c.bytes.stream();
        EXPECT_EQ(body.loadStream(stream), c.result) << c.what;
        EXPECT_EQ(body.value, c.value) << c.what;
        EXPECT_EQ(body.status, c.status) << c.what;
        EXPECT_EQ(body.hasFit, c.hasFit) << c.what;
        EXPECT_EQ(body.fit.getB(), c.fitB) << c.what;
    }
}

} // namespace
} // namespace zentavo
