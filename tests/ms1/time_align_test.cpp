/*
 * Checks an alignment of retention times between raw files, from look-ups through to storage in a
 * constant database and in XML. Most tests start from sampleAlignment, whose shifts come from a
 * formula, so that expected values can be worked out apart from the library. The alignment is a
 * handle on a shared body; tests reach into the body to size tables, save, load and read the error
 * list. Producers set things up in a fixed order: fractions, limits, allocateArrays, table values,
 * then the status. Round trips end in expectSameData, and the tests of bad input check which error
 * numbers were recorded.
 */
#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/time_align.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "support/files.hpp"
#include "support/full_disk.hpp"
#include "support/record_bytes.hpp"
#include "xml/helper.hpp"
#include "xml/namespaces.hpp"

#include <gmock/gmock.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

namespace zentavo {
namespace {

using namespace kestrix_internal;
using kestrix_test::TemporaryDirectory;
using Align = zv_ms1quant_time_align;
using Body = zv_ms1quant_time_align_body;
using Limits = zv_ms1quant_time_align_limits;

/// A producer of alignments, which may set up fractions and evaluations.
struct Producer : Align {
    using Align::Align;
    using Align::setEvaluation;
    using Align::setUpFractions;
};

/// The numbers of the entries of an error list, in order.
std::vector<int> errorNumbers(const zv_errs& errors) {
    // Entries of the error list are numbered from 1, so the loop runs up to and including the
    // count. The order is kept because several tests compare the whole sequence, not just its
    // members.
    std::vector<int> numbers;
    for (int i = 1; i <= errors.getNumberOfErrors(); ++i)
        numbers.push_back(errors.getErrorNumber(i));
    return numbers;
}

// Reads the list that the body points to, so it sees the errors recorded through any handle that
// shares this body.
std::vector<int> errorNumbers(const Align& align) {
    return errorNumbers(*align.body().errors);
}

// Asks for at least one entry with this number and ignores how many there are. Tests that care
// about a count or an order use errorNumbers itself.
bool recorded(const Align& align, int number) {
    return std::ranges::count(errorNumbers(align), number) > 0;
}

/// Every stored field of two alignments, doubles compared bit for bit.
void expectSameData(const Body& a, const Body& b) {
    // Flattens a table of raw file, bin and grid point into one run of words. Copying the bytes
    // makes 0.0 and -0.0 differ and lets a NaN equal itself, which == on doubles would not do.
    const auto bits = [](const auto& table) {
        std::vector<std::uint64_t> flat;
        std::function<void(double)> add = [&](double value) {
            std::uint64_t word = 0;
            std::memcpy(&word, &value, sizeof word);
            flat.push_back(word);
        };
        for (const auto& rows : table)
            for (const auto& row : rows) {
                // Without this mark the rows {1, 2} and the rows {1}, {2} would flatten to the
                // same words, and a value that moved to another row would go unnoticed.
                flat.push_back(0xffffffffffffffff); // marks the end of a row
                for (const double value : row)
                    add(value);
            }
        return flat;
    };
    EXPECT_EQ(a.binSize, b.binSize);
    EXPECT_EQ(a.algorithmVersion, b.algorithmVersion);
    EXPECT_EQ(a.algorithmName, b.algorithmName);
    EXPECT_EQ(a.numRawFiles, b.numRawFiles);
    EXPECT_EQ(a.subProjectToFraction, b.subProjectToFraction);
    EXPECT_EQ(a.fractionToSubProjects, b.fractionToSubProjects);
    EXPECT_EQ(bits(a.shiftsToConsensus), bits(b.shiftsToConsensus));
    EXPECT_EQ(bits(a.shiftsFromConsensus), bits(b.shiftsFromConsensus));
    // From here on doubles are compared with plain ==, which is exact apart from 0.0 equalling
    // -0.0, and which a NaN would fail.
    EXPECT_EQ(a.featureWidths, b.featureWidths);
    EXPECT_EQ(a.averageFeatureWidths, b.averageFeatureWidths);
    // The ASSERT leaves this helper, not the test that called it. With equal sizes, at() below
    // throws if b lacks one of a's fractions, so a differing set of keys cannot pass.
    ASSERT_EQ(a.combinedLimits.size(), b.combinedLimits.size());
    for (const auto& [fraction, limits] : a.combinedLimits) {
        const auto& other = b.combinedLimits.at(fraction).body();
        const auto& own = limits.body();
        EXPECT_EQ(own.minRT, other.minRT);
        EXPECT_EQ(own.maxRT, other.maxRT);
        EXPECT_EQ(own.minMZ, other.minMZ);
        EXPECT_EQ(own.maxMZ, other.maxMZ);
        EXPECT_EQ(own.minBinNum, other.minBinNum);
        EXPECT_EQ(own.maxBinNum, other.maxBinNum);
        EXPECT_EQ(own.numQueries, other.numQueries);
        EXPECT_EQ(own.numQueriesAboveThreshold, other.numQueriesAboveThreshold);
    }
    EXPECT_EQ(a.evaluation, b.evaluation);
}

/// The shift that the sample's raw file p has at bin index b and grid point t. Every third point
/// is 0, which the XML leaves out; the third of a unit does not survive decimal text.
double sampleShift(std::size_t p, std::size_t b, std::size_t t) {
    // Grid points 1, 4, 7 and 10 are the zeros, so the last point of the 11-point grid is one of
    // them.
    if (t % 3 == 1)
        return 0.0;
    // Example: p = 1, b = 1, t = 5 gives 0.2 * 5 - 0.25 + 0.3333 = 1.0833. The factor p + 1 makes
    // raw files differ, and the term in b makes bins differ, so reading the wrong row changes the
    // result.
    return (p + 1) * 0.1 * t - b * 0.25 + 1.0 / 3;
}

/// Three raw files: 0 and 1 in fraction 1 (bins 40 to 42, times to 10.4, so 11 grid points),
/// 2 in fraction 2 (bin 50, times to 5.5, so 6 + 1 grid points).
Producer sampleAlignment() {
    Producer align;
    // One fraction number per raw file. This also makes the limits of fractions 1 and 2 exist, so
    // it has to come before getCombinedLimits, which records an error for an unknown fraction.
    align.setUpFractions({1, 1, 2});
    // getCombinedLimits answers a reference into the alignment, so the setters below change the
    // stored limits.
    Limits& first = align.getCombinedLimits(1);
    first.setMinRT(0.5);
    first.setMaxRT(10.4);
    first.setMinMZ(480.25);
    first.setMaxMZ(515.5);
    first.setMinBinNum(40);
    first.setMaxBinNum(42);
    first.setNumQueries(120);
    first.setNumQueriesAboveThreshold(77);
    // minRT and minMZ stay at their starting value, the largest double, so the round trips have to
    // carry that extreme as well.
    Limits& second = align.getCombinedLimits(2);
    second.setMaxRT(5.5);
    second.setMinBinNum(50);
    second.setMaxBinNum(50);
    // The tables take their size from the limits, which therefore must be complete by now. Raw
    // files 0 and 1 get 3 rows of 11 points, since 10.4 rounds to 10; raw file 2 gets 1 row of 7,
    // since 5.5 rounds to 6.
    align.body().allocateArrays();
    auto& shifts = align.getFinalResults();
    for (std::size_t p = 0; p < shifts.size(); ++p)
        for (std::size_t b = 0; b < shifts[p].size(); ++b)
            for (std::size_t t = 0; t < shifts[p][b].size(); ++t)
                shifts[p][b][t] = sampleShift(p, b, t);
    // Indexed by raw file and bin index, both from 0; each entry maps a time to a width. The key
    // 7.0 / 3 has no exact decimal form, so the map's keys need an exact round trip as much as its
    // values do.
    align.getFeatureWidths()[0][1] = {{2.5, 0.5}, {7.0 / 3, 0.75}};
    align.getFeatureWidths()[2][0] = {{1.0, 0.1}};
    // Evaluations are numbered from 1, unlike the table indexes: 1 to 3 belong to raw files 0 to
    // 2.
    align.setEvaluation(1, 1.5, 0.25, 2.0, 0.5, 0.8, 0.95);
    align.setEvaluation(2, 1.0 / 7, 0.125, 1.0, 0.25, 0.7, 0.9);
    align.setEvaluation(3, 0, 0, 0, 0, 0, 0);
    align.setNumSharedPeptides(1, 2, 17);
    align.setMaxPossibleSharedPeptides(2, 40);
    align.setWarningMessages(Align::TA_WM_LOW_NUM_SHARED_PEPTIDES_BETWEEN_P1_AND_P2, 5, "few");
    align.setAlgorithmName("Supervised");
    // Set last, once the data is in place: with the status at no data, a width look-up answers 0.0
    // even when the tables are filled.
    align.setStatus(Align::ST_TA_CALCULATED);
    return align;
}

TEST(Ms1TimeAlignLimits, StartEmptyAndRoundTimesHalfAwayFromZero) {
    Limits limits;
    // The empty range is inverted, with its minimum above its maximum.
    EXPECT_EQ(limits.getMinRT(), 1.7976931348623157e308);
    EXPECT_EQ(limits.getMinMZ(), 1.7976931348623157e308);
    EXPECT_EQ(limits.getMaxRT(), 0.0);
    EXPECT_EQ(limits.getCombinedMaxBinNum(), 0);
    const struct {
        double rt;
        std::int32_t rounded;
    } cases[] = {{10.5, 11}, {20.49, 20}, {-2.5, -3}, {1e300, INT32_MAX}, {-1e300, INT32_MIN}};
    for (const auto& c : cases) {
        // The same time goes into both ends because each end has its own rounding. The values of
        // 1e300 do not fit a 32-bit integer, where a bare conversion would be undefined behaviour,
        // so the limits must clamp to the integer's range.
        limits.setMinRT(c.rt);
        limits.setMaxRT(c.rt);
        EXPECT_EQ(limits.getCombinedMinRT(), c.rounded) << c.rt;
        EXPECT_EQ(limits.getCombinedMaxRT(), c.rounded) << c.rt;
    }
    // With an interval of 1 the grid index of a time is simply its rounded value; the expected
    // numbers of grid points throughout these tests depend on that.
    EXPECT_EQ(Limits::combinedRTinterval, 1);
}

TEST(Ms1TimeAlignLimits, XmlAndStreamRecordsKeepEveryBit) {
    Limits limits;
    limits.setMinRT(1.0 / 3);
    limits.setMaxRT(99.9);
    limits.setMinMZ(400.123456789);
    limits.setMaxMZ(1200.5);
    limits.setMinBinNum(33);
    limits.setMaxBinNum(100);
    limits.setNumQueries(5);
    limits.setNumQueriesAboveThreshold(4);

    zv_errs errors;
    zv_XMLHelper writer(&errors);
    const auto root = writer.createRootElement("limits", nullptr);
    ASSERT_TRUE(limits.body().saveToXml(writer, root, 3));
    std::string text;
    ASSERT_EQ(writer.saveToString("limits", text), "");
    // The fraction is not part of the limits themselves: it is the 3 handed to saveToXml.
    EXPECT_THAT(text, testing::HasSubstr(R"(fraction="3")"));
    // The readable attribute has seven digits, too few to give back 1.0 / 3. The exact comparison
    // after reading therefore rests on a second copy of the number, which the hand-written element
    // below shows as the attributes ending in _b.
    EXPECT_THAT(text, testing::HasSubstr(R"(minRT="0.3333333")"));

    zv_XMLHelper reader(&errors);
    ASSERT_TRUE(reader.parseBufferNoSchema("limits", text.data(), text.size()));
    Limits read;
    ASSERT_TRUE(read.body().loadFromXml(reader, reader.getRootElement()));
    EXPECT_EQ(read.getMinRT(), 1.0 / 3);
    EXPECT_EQ(read.getMinMZ(), 400.123456789);
    EXPECT_EQ(read.getCombinedMaxBinNum(), 100);
    EXPECT_EQ(read.getNumQueriesAboveThreshold(), 4);

    // Without "numQueries" it still answers true, and the helper holds the error.
    const std::string missing =
        R"(<limits minRT="1" maxRT="2" minMZ="3" maxMZ="4" minRT_b="AAAAAAAA8D8=" )"
        R"(maxRT_b="AAAAAAAAAEA=" minMZ_b="AAAAAAAACEA=" maxMZ_b="AAAAAAAAEEA=" minBinNum="1" )"
        R"(maxBinNum="2" numQueriesAboveThreshold="1"/>)";
    // A list of its own, so that the missing field found below cannot have been left by the
    // helpers above.
    zv_errs readErrors;
    zv_XMLHelper partial(&readErrors);
    ASSERT_TRUE(partial.parseBufferNoSchema("limits", missing.data(), missing.size()));
    Limits cut;
    // Starts at 9 so that the 0 checked below proves the load overwrote the value rather than
    // leaving it alone.
    cut.setNumQueries(9);
    EXPECT_TRUE(cut.body().loadFromXml(partial, partial.getRootElement()));
    EXPECT_EQ(cut.getNumQueries(), 0);
    EXPECT_EQ(cut.getMaxMZ(), 4.0);
    EXPECT_THAT(errorNumbers(readErrors), testing::Contains(zv_errs::ERR_KTX_XML_FIELD_NOTFOUND));

    zv_cache_stream stream;
    ASSERT_TRUE(limits.body().saveToStream(stream));
    // Four doubles take 32 bytes and four 32-bit integers take 16, with no padding, version or
    // fraction among them.
    EXPECT_EQ(stream.getBufferLength(), 48u);
    Limits fromStream;
    ASSERT_TRUE(fromStream.body().loadStream(stream));
    EXPECT_EQ(fromStream.getMinRT(), 1.0 / 3);
    EXPECT_EQ(fromStream.getNumQueries(), 5);

    // Cut after the four doubles: they are read, the integers are 0 and the stream says so.
    zv_cache_stream shortStream;
    shortStream.addBytes(stream.getBuffer(), 32);
    Limits fromShort;
    // A true answer does not mean that the record was complete; whoever loads from a stream has to
    // ask it afterwards whether it ran out.
    ASSERT_TRUE(fromShort.body().loadStream(shortStream));
    EXPECT_EQ(fromShort.getMaxMZ(), 1200.5);
    EXPECT_EQ(fromShort.getCombinedMinBinNum(), 0);
    EXPECT_TRUE(shortStream.isOverExhausted());
}

TEST(Ms1TimeAlign, ANewAlignmentAnswersNothing) {
    Align align;
    // Filled with ones so that the zeros found after the call show that getEvaluation clears its
    // outputs even when it answers false.
    double values[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(align.getRToffset(0, 1, 100.0, 500.0), 0.0);
    EXPECT_EQ(align.getEstimatedFeatureWidth(1, 500.0, 10.0), 0.0);
    EXPECT_FALSE(
        align.getEvaluation(1, values[0], values[1], values[2], values[3], values[4], values[5]));
    EXPECT_THAT(values, testing::Each(0.0));
    EXPECT_EQ(align.getStatusAsText(), "No data");
    EXPECT_EQ(align.getAlgorithmName(), "Unsupervised");
    EXPECT_EQ(align.getBinSize(), 12);
    // 9 is 1 | 8. Bit 16, which makes a database load expect the records of shared peptides and
    // warnings, is not set here.
    EXPECT_EQ(align.body().flags, 9);
    EXPECT_TRUE(errorNumbers(align).empty());

    const struct {
        int status;
        const char* text;
    } statuses[] = {{1, "Data loaded from xml file"},
                    {2, "Data loaded from cdb file"},
                    {3, "Data set by recent calculations"},
                    {7, "Invalid status"}};
    for (const auto& s : statuses) {
        align.setStatus(static_cast<Align::status_t>(s.status));
        EXPECT_EQ(align.getStatusAsText(), s.text);
    }
}

TEST(Ms1TimeAlign, FractionsMapBothWaysAndDefaultLimitsGiveOneGridPoint) {
    Producer align;
    align.setUpFractions({1, 2, 1});
    using Map = std::map<std::int32_t, std::vector<std::int32_t>>;
    // Fraction numbers are kept as given, while raw files are counted from 0: the input {1, 2, 1}
    // puts raw files 0 and 2 into fraction 1.
    EXPECT_EQ(align.getFractionToSubProjectMap(), (Map{{1, {0, 2}}, {2, {1}}}));
    EXPECT_EQ(align.getSubProjectToFractionMap(), (std::vector<std::int32_t>{1, 2, 1}));
    EXPECT_EQ(align.body().combinedLimits.size(), 2u);
    // A maximum time of 0.0 rounds to 0, and 0 + 1 grid points make one, so limits that nobody
    // filled still give a row with an entry to look up.
    align.body().allocateArrays();
    for (const auto& rows : align.getFinalResults())
        EXPECT_EQ(rows, (std::vector<std::vector<double>>{{0.0}}));

    // m/z bins: truncated m/z divided by the bin size.
    EXPECT_EQ(align.body().binNumber(600.9), 50);
    EXPECT_EQ(align.body().binNumber(611.99), 50);
    EXPECT_EQ(align.body().binNumber(612.0), 51);
    EXPECT_EQ(Align(0).body().binNumber(612.0), 0) << "bin size 0 divides by nothing";
}

/// getRToffset by its definition: to the consensus with raw file `other`'s shift at the rounded
/// time, then back with the negated shift of raw file `self` at the rounded consensus time, both
/// in the m/z's bin. Written apart from the library, for the sample's shifts.
double expectedOffset(std::size_t self, std::size_t other, double rt, std::size_t binIndex) {
    // Worked through for self 0, other 1, time 5.2 and bin index 1: 5.2 rounds to 5, where raw
    // file 1 shifts by 1.0833. That leads to consensus time 6.2833, which rounds to 6, where raw
    // file 0 shifts by 0.6833, and the offset is 0.4. Nothing is clamped here, so callers must
    // pick times whose two grid points both lie on the grid.
    const double toConsensus = sampleShift(other, binIndex, std::lround(rt));
    const long consensus = std::lround(rt + toConsensus);
    return toConsensus - sampleShift(self, binIndex, consensus);
}

TEST(Ms1TimeAlign, OffsetsGoThroughTheConsensusTimeScale) {
    Producer align = sampleAlignment();
    const struct {
        int self, other;
        double rt, mz;
        std::size_t binIndex;
    } cases[] = {
        {0, 1, 5.2, 492.0, 1}, // bin 41
        {1, 0, 3.5, 480.0, 0}, // bin 40, a half rounded up
        {0, 1, 2.0, 515.9, 2}, // bin 42
        {1, 0, 7.0, 504.0, 2}, // 504 / 12 = 42
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(align.getRToffset(c.self, c.other, c.rt, c.mz),
                         expectedOffset(c.self, c.other, c.rt, c.binIndex))
            << c.self << " " << c.rt;
    }
    // At the list's starting level a look-up inside the tables leaves no entry; the trace entry
    // checked further down needs the debug level.
    EXPECT_TRUE(errorNumbers(align).empty()) << align.getLastErrorString();
    // A raw file against itself answers exactly 0.0 without the detour. Through the consensus it
    // would be 1.0833 at grid point 5 less 1.2833 at point 6, that is -0.2.
    EXPECT_EQ(align.getRToffset(1, 1, 5.0, 492.0), 0.0);

    // The Part's own example: constant shifts 5 and 2 give 3.
    Producer constant;
    constant.setUpFractions({1, 1});
    // The grid has to hold the consensus time too: 100 moved by 5 is 105, so the limit is 105 and
    // not 100. The m/z of 500 falls into bin 41, between the two bins set below.
    constant.getCombinedLimits(1).setMaxRT(105);
    constant.getCombinedLimits(1).setMinBinNum(40);
    constant.getCombinedLimits(1).setMaxBinNum(42);
    constant.body().allocateArrays();
    for (auto& row : constant.getFinalResults()[0])
        std::ranges::fill(row, 2.0);
    for (auto& row : constant.getFinalResults()[1])
        std::ranges::fill(row, 5.0);
    constant.setStatus(Align::ST_TA_CALCULATED);
    // At this level a look-up records a trace entry even when it succeeds, which the exact list
    // below expects once.
    constant.body().errors->setLoggingLevel(zv_log::sev_debug1);
    EXPECT_EQ(constant.getRToffset(0, 1, 100.0, 500.0), 3.0);
    EXPECT_EQ(errorNumbers(constant), (std::vector<int>{zv_log::LOGMSG_QUANT_RT_OFFSET_LOOKUP}));
}

TEST(Ms1TimeAlign, OutsideTheTablesTheNearestEntryServesAndIsRecorded) {
    Producer align = sampleAlignment();
    // An m/z outside the bins is reported as a log message, not as an error, so it shows up only
    // at a level that lets such messages through.
    align.body().errors->setLoggingLevel(zv_log::sev_debug1);
    // Below the lowest bin: bin index 0, logged.
    EXPECT_DOUBLE_EQ(align.getRToffset(0, 1, 5.0, 100.0), expectedOffset(0, 1, 5.0, 0));
    EXPECT_TRUE(recorded(align, zv_log::LOGMSG_QUANT_TIME_ALIGN_INDEX_MZ_RANGE));
    EXPECT_FALSE(recorded(align, zv_errs::ERR_KTX_MS1QUANT_TIME_ALIGN_INDEX));
    // Past the grid: its last point, recorded.
    const double last = sampleShift(1, 1, 10);
    // Both steps have to clamp: time 50 lies past grid point 10, and so does the consensus time
    // reached from it.
    const double expected = last - sampleShift(0, 1, std::min(10L, std::lround(50.0 + last)));
    EXPECT_DOUBLE_EQ(align.getRToffset(0, 1, 50.0, 492.0), expected);
    EXPECT_TRUE(recorded(align, zv_errs::ERR_KTX_MS1QUANT_TIME_ALIGN_INDEX));
    // Raw files of two fractions are recorded, and answered all the same.
    align.getRToffset(0, 2, 1.0, 600.0);
    EXPECT_TRUE(recorded(align, zv_errs::ERR_KTX_MS1QUANT_RTOFFSET_DIFF_FRACT));

    // Raw files the tables do not have, and rows that are empty, answer 0.0.
    for (const auto& [self, other] : std::vector<std::pair<int, int>>{{0, 3}, {-1, 0}, {7, 1}}) {
        // A new alignment for each pair, because entries stay in the list and one from an earlier
        // pair would satisfy the check. Raw files run from 0 to 2, so 3 is the first index past
        // the end.
        Producer fresh = sampleAlignment();
        EXPECT_EQ(fresh.getRToffset(self, other, 5.0, 492.0), 0.0);
        EXPECT_TRUE(recorded(fresh, zv_errs::ERR_KTX_MS1QUANT_INVALID_PROJECT_ID));
    }
    Producer unshaped = sampleAlignment();
    // First the raw file has no rows at all, then three rows without grid points. Falling back to
    // the nearest entry needs at least one entry, so both states must be caught before an index is
    // formed.
    unshaped.getFinalResults()[1].clear();
    EXPECT_EQ(unshaped.getRToffset(0, 1, 5.0, 492.0), 0.0);
    unshaped.getFinalResults()[1].assign(3, {});
    EXPECT_EQ(unshaped.getRToffset(0, 1, 5.0, 492.0), 0.0);
    EXPECT_TRUE(recorded(unshaped, zv_errs::ERR_KTX_MS1QUANT_INVALID_PROJECT_ID));
}

TEST(Ms1TimeAlign, ShiftsBackFromTheConsensusInvertTheShiftsToIt) {
    Producer align;
    align.setUpFractions({1, 1});
    align.getCombinedLimits(1).setMaxRT(100);
    align.body().allocateArrays();
    // A shift of 0.1 t moves time t to 1.1 t; back from consensus time c is then -0.1 c / 1.1.
    for (std::size_t t = 0; t <= 100; ++t)
        align.getFinalResults()[0][0][t] = 0.1 * t;
    std::ranges::fill(align.getFinalResults()[1][0], -4.0);
    // The argument false means that shifts already computed are not to be replaced. The tables
    // must be filled before this call, since the result is derived from them.
    ASSERT_TRUE(align.calculateFromConsensuValues(false));
    const auto& back = align.getShiftsFromConsensus();
    for (std::size_t c = 0; c <= 100; ++c) {
        // Consensus time c is reached from t = c / 1.1, so the way back is t - c. For c = 11 that
        // is 10 - 11 = -1. Most such t fall between grid points, so the tolerance of 1e-12 leaves
        // no room for taking the nearest one.
        EXPECT_NEAR(back[0][0][c], -0.1 * c / 1.1, 1e-12) << c;
        // With a shift of -4 the times 0 to 100 reach consensus times up to 96. The 4.0 expected
        // at 97 to 100 means that the end value is carried on past the reach of the data.
        EXPECT_EQ(back[1][0][c], 4.0) << "a constant shift inverts to its negation";
    }
    // Computing the shifts back leaves the status alone, so the caller has to set it.
    EXPECT_EQ(align.getStatus(), Align::ST_TA_NO_DATA);

    // With shifts back, the return step uses them.
    align.setStatus(Align::ST_TA_CALCULATED);
    // Time 30 goes to consensus time 26, where the computed shift back is -2.3636, giving -6.3636.
    // The fallback, the negated forward shift at 26, would be -2.6 and give -6.6, so the result
    // tells which table was read.
    const double toConsensus = -4.0;
    const long consensus = std::lround(30.0 + toConsensus);
    EXPECT_NEAR(align.getRToffset(0, 1, 30.0, 5.0), toConsensus - 0.1 * consensus / 1.1, 1e-12);

    // A second call without the flag is refused and says why; with true, as below, the shifts are
    // computed anew.
    EXPECT_FALSE(align.calculateFromConsensuValues(false));
    EXPECT_EQ(align.getLastErrorString(), "Unexpected call to calculateFromConsensuValues() : "
                                          "shifts from consensus have already been calculated.");
    EXPECT_TRUE(align.calculateFromConsensuValues(true));
    // Without raw files there is nothing to invert, and the call answers false.
    EXPECT_FALSE(Align().calculateFromConsensuValues(false));
}

TEST(Ms1TimeAlign, FeatureWidthsComeFromTheNearestTimeOrTheAverages) {
    Producer align;
    align.setUpFractions({1});
    align.getCombinedLimits(1).setMinBinNum(40);
    align.getCombinedLimits(1).setMaxBinNum(41);
    align.body().allocateArrays();
    // The table is indexed from 0 while getEstimatedFeatureWidth counts raw files from 1, so this
    // row is what raw file 1 finds for an m/z in bin 41, such as 495.
    align.getFeatureWidths()[0][1] = {{10.0, 0.5}, {20.0, 0.7}};
    EXPECT_EQ(align.getEstimatedFeatureWidth(1, 495.0, 14.9), 0.0) << "no data yet";
    align.setStatus(Align::ST_TA_LOADED_FROM_XML);
    // 14.9 is 4.9 from the first time and 5.1 from the second, so it takes 0.5; 15.0 is equally
    // far from both and takes the later one. Times before the first or after the last entry take
    // the entry at that end.
    const struct {
        double rt, width;
    } cases[] = {{14.9, 0.5}, {15.0, 0.7}, {3.0, 0.5}, {99.0, 0.7}, {10.0, 0.5}};
    for (const auto& c : cases)
        EXPECT_EQ(align.getEstimatedFeatureWidth(1, 495.0, c.rt), c.width) << c.rt;
    // A bin inside the limits but without widths answers 0.0; no neighbouring bin steps in. Only
    // an m/z outside the bins is moved to the nearest one, as 9000 is below from bin 750 to bin
    // 41.
    EXPECT_EQ(align.getEstimatedFeatureWidth(1, 485.0, 15.0), 0.0) << "bin 40 has no widths";
    EXPECT_EQ(align.getEstimatedFeatureWidth(1, 9000.0, 15.0), 0.7) << "the highest bin serves";
    EXPECT_EQ(align.getEstimatedFeatureWidth(2, 495.0, 15.0), 0.0);
    EXPECT_TRUE(recorded(align, zv_errs::ERR_KTX_MS1QUANT_INVALID_PROJECT_ID));

    align.setAverageFeatureWidths({0.3, 0.4});
    // Once averages are set, they decide which raw files are known: the tables hold one raw file,
    // yet number 2 now gets the second average.
    EXPECT_EQ(align.getEstimatedFeatureWidth(2, 495.0, 15.0), 0.4);
    // Raw file 2 was recorded as invalid before the averages were set. Clearing the list lets the
    // check below see just the entry for raw file 3.
    align.clearAllErrors();
    EXPECT_EQ(align.getEstimatedFeatureWidth(3, 495.0, 15.0), 0.0);
    EXPECT_EQ(errorNumbers(align),
              (std::vector<int>{zv_errs::ERR_KTX_MS1QUANT_INVALID_PROJECT_ID}));
}

TEST(Ms1TimeAlign, SharedPeptidesWarningsAndEvaluations) {
    Producer align;
    align.setNumSharedPeptides(1, 2, 17);
    // The pair has no order: stored as (1, 2), it is found as (2, 1). A pair that was not stored
    // counts 0.
    EXPECT_EQ(align.getNumSharedPeptides(2, 1), 17);
    EXPECT_EQ(align.getNumSharedPeptides(1, 3), 0);
    align.setMaxPossibleSharedPeptides(4, 9);
    EXPECT_EQ(align.getMaxPossibleSharedPeptides(4), 9);

    const auto kind = Align::TA_WM_NO_SHARED_PEPTIDES_BETWEEN_P1_AND_P2;
    align.setWarningMessages(kind, 7, "b ");
    align.setWarningMessages(kind, 2, "a ");
    // The first text for a kind and raw file stays; a later one for the same two is dropped.
    align.setWarningMessages(kind, 7, "ignored");
    align.setWarningMessages(Align::TA_WM_LAST, 1, "ignored");
    EXPECT_EQ(align.getWarningMessages(kind, 7), "b ");
    // Raw file -1 joins the texts of this kind by ascending raw file, here 2 before 7, whatever
    // the order of storing. Nothing is put between them, which is why the texts bring their own
    // blanks.
    EXPECT_EQ(align.getWarningMessages(kind, -1), "a b ");
    EXPECT_EQ(align.getWarningMessages(kind, 3), "");
    // TA_WM_LAST is the bound of the kinds and not a kind itself. A read with it answers this text
    // instead of a warning, and the write with it above was ignored.
    EXPECT_EQ(align.getWarningMessages(Align::TA_WM_LAST, 1),
              "Coding error: invalid call to zv_ms1quant_time_align::getWarningMessage");
    EXPECT_EQ(align.getWarningMessages(static_cast<Align::warningMessage_t>(-1), 1),
              "Coding error: invalid call to zv_ms1quant_time_align::getWarningMessage");

    align.setEvaluation(2, 1, 2, 3, 4, 5, 6);
    // Evaluations count from 1, so index 0 is ignored rather than stored in a neighbouring entry.
    align.setEvaluation(0, 9, 9, 9, 9, 9, 9);
    align.setStatus(Align::ST_TA_CALCULATED);
    double v[6];
    ASSERT_TRUE(align.getEvaluation(2, v[0], v[1], v[2], v[3], v[4], v[5]));
    EXPECT_THAT(v, testing::ElementsAre(1, 2, 3, 4, 5, 6));
    // Storing entry 2 first made entry 1 exist as zeros. It answers true, while entry 3, past the
    // end, answers false.
    ASSERT_TRUE(align.getEvaluation(1, v[0], v[1], v[2], v[3], v[4], v[5]));
    EXPECT_THAT(v, testing::Each(0.0));
    EXPECT_FALSE(align.getEvaluation(3, v[0], v[1], v[2], v[3], v[4], v[5]));
}

TEST(Ms1TimeAlign, CopiesShareTheBodyAndAnErrorListThatOutlivesTheFirstHandle) {
    Align survivor;
    {
        Producer first = sampleAlignment();
        // Assigning a producer to a plain handle takes over the body and copies no tables, so the
        // name set through the third handle shows up here after both others are gone.
        survivor = first;
        Align copy(first);
        copy.setAlgorithmName("shared");
    }
    EXPECT_EQ(survivor.getAlgorithmName(), "shared");
    // Raw file 9 does not exist, which makes the look-up write to the error list. That happens
    // after the first handle has ended, so the list must be kept alive by the body.
    EXPECT_EQ(survivor.getRToffset(0, 9, 1.0, 492.0), 0.0);
    EXPECT_EQ(survivor.getLastError(), zv_errs::ERR_KTX_MS1QUANT_INVALID_PROJECT_ID);

    // A new body from a temporary's body keeps working once the temporary is gone.
    const Align fromBody(sampleAlignment().body());
    fromBody.getCombinedLimits(99);
    EXPECT_EQ(fromBody.getLastError(), zv_errs::ERR_KTX_MS1QUANT_GET_COMBINED_LIMITS);
    EXPECT_EQ(fromBody.body().shiftsToConsensus.size(), 3u);

    // What a miss answers belongs to the object, and is new at each miss.
    Align a;
    Align b;
    // A fraction that is not there still answers a reference that can be written to. The write of
    // 77.0 must reach neither another alignment nor the next miss in the same one, so the limits
    // answered are reset on every miss.
    a.getCombinedLimits(5).setMaxRT(77.0);
    EXPECT_EQ(b.getCombinedLimits(5).getMaxRT(), 0.0);
    EXPECT_EQ(a.getCombinedLimits(5).getMaxRT(), 0.0);
}

// Gives each test a folder of its own with one constant database, which is written whole and then
// opened for reading. Damage is done by building a new file from the old records with one of them
// changed.
class Ms1TimeAlignCdb : public testing::Test {
protected:
    /// Creates the constant database with the records that `fill` adds.
    void create(const std::function<void(zv_tinycdb&)>& fill) {
        // Records go in between prepareToCreate and finishCreate, and the file is open for reading
        // only later, through a second object. A failing ASSERT ends this helper but not the test
        // that called it.
        zv_tinycdb file(path.c_str(), "1", nullptr);
        ASSERT_TRUE(file.prepareToCreate());
        fill(file);
        ASSERT_TRUE(file.finishCreate());
    }

    /// Loads the file into a new alignment.
    bool load(Align& align) {
        zv_tinycdb file(path.c_str(), "1", nullptr);
        // An EXPECT, because an ASSERT returns without a value and cannot stand in a function that
        // answers bool.
        EXPECT_TRUE(file.openIndexFile(false));
        return align.body().loadFromCdb(file);
    }

    /// The sample's records, with `change` applied to one of them.
    void createSample(const std::string& key = "",
                      const std::function<std::string(std::string)>& change = {}) {
        Producer align = sampleAlignment();
        // The untouched file goes into a folder apart from the fixture's, since the source is
        // still being read while the changed file is written.
        TemporaryDirectory scratch;
        const std::string original = scratch.path("original.cdb");
        {
            zv_tinycdb file(original.c_str(), "1", nullptr);
            ASSERT_TRUE(file.prepareToCreate());
            ASSERT_TRUE(align.body().saveToCdb(file));
            ASSERT_TRUE(file.finishCreate());
        }
        zv_tinycdb source(original.c_str(), "1", nullptr);
        ASSERT_TRUE(source.openIndexFile(false));
        create([&](zv_tinycdb& file) {
            // Just the listed records are copied. A new kind of record written by saveToCdb has to
            // be added to sampleKeys too, or the copies lack it.
            for (const std::string& name : sampleKeys()) {
                std::string value = source.getValueFromKey(name);
                // The function is called for the matching record alone, so the default, an empty
                // function that would throw if called, is fine for a plain copy.
                if (name == key)
                    value = change(value);
                // An empty value is not written, and this is how a change drops a record
                // altogether.
                if (!value.empty())
                    file.saveValueForKey(name, value);
            }
        });
    }

    static std::vector<std::string> sampleKeys() {
        // Raw files, evaluations and bins are numbered from 0 in the keys, limits by their
        // fraction number. The pairs in the loop below repeat the sample's shape, 3, 3 and 1 bins,
        // and must change along with sampleAlignment.
        std::vector<std::string> keys = {"TA_Params",         "TA_Fraction:0",    "TA_Fraction:1",
                                         "TA_Fraction:2",     "TA_Limits:1",      "TA_Limits:2",
                                         "TA_Evaluation:0",   "TA_Evaluation:1",  "TA_Evaluation:2",
                                         "TA_NumSharedPeps:", "TA_NumUniqePeps:", "TA_Warnings:0",
                                         "TA_Warnings:1",     "TA_Warnings:2",    "TA_Warnings:3"};
        for (const auto& [p, bins] : std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 1}})
            for (int b = 0; b < bins; ++b)
                for (const char* prefix : {"TA_Shifts:", "TA_Widths:"})
                    keys.push_back(prefix + std::to_string(p) + ":" + std::to_string(b));
        return keys;
    }

    // Has to be declared before the path, which is built from it: members are initialized in the
    // order of declaration.
    TemporaryDirectory folder;
    std::string path = folder.path("quantitation.cdb");
};

TEST_F(Ms1TimeAlignCdb, TheRecordsLoadBackIntoAnEqualAlignment) {
    Producer align = sampleAlignment();
    create([&](zv_tinycdb& file) { EXPECT_TRUE(align.body().saveToCdb(file)); });
    // Bit 16 says that the records of shared peptides and warnings are in the file, so a load will
    // insist on them.
    EXPECT_EQ(align.body().flags, 1 | 8 | 16);

    Align read;
    ASSERT_TRUE(load(read)) << read.getLastErrorString();
    EXPECT_EQ(read.getStatus(), Align::ST_TA_LOADED_FROM_CDB);
    expectSameData(read.body(), align.body());
    EXPECT_EQ(read.body().flags, 1 | 8 | 16);
    EXPECT_EQ(read.getNumSharedPeptides(2, 1), 17);
    EXPECT_EQ(read.getMaxPossibleSharedPeptides(2), 40);
    EXPECT_EQ(read.getWarningMessages(Align::TA_WM_LOW_NUM_SHARED_PEPTIDES_BETWEEN_P1_AND_P2, 5),
              "few");
    EXPECT_TRUE(errorNumbers(read).empty());

    // Shifts back from the consensus, and average widths in place of the feature widths.
    ASSERT_TRUE(align.calculateFromConsensuValues(false));
    align.setAverageFeatureWidths({0.5, 0.25, 1.0 / 3});
    create([&](zv_tinycdb& file) { EXPECT_TRUE(align.body().saveToCdb(file)); });
    // Bits 2 and 4 stand for the two additions just made, the shifts back and the average widths.
    EXPECT_EQ(align.body().flags & 6, 6);
    Align again;
    ASSERT_TRUE(load(again)) << again.getLastErrorString();
    EXPECT_EQ(again.body().averageFeatureWidths, align.body().averageFeatureWidths);
    EXPECT_EQ(again.getShiftsFromConsensus(), align.getShiftsFromConsensus());
    // With averages in the file no widths per bin come back; a missing table and a table of empty
    // rows both count as none.
    EXPECT_TRUE(again.body().featureWidths.empty() ||
                std::ranges::all_of(again.body().featureWidths,
                                    [](const auto& rows) { return rows.empty(); }));
}

TEST_F(Ms1TimeAlignCdb, AFileWithoutAnAlignmentLoadsAsNone) {
    create([](zv_tinycdb& file) { file.saveValueForKey("other", "value"); });
    Align align;
    // Set beforehand so that the check below shows the load putting the status back. A file
    // without the parameters record is no failure: the load answers true and records nothing.
    align.setStatus(Align::ST_TA_CALCULATED);
    EXPECT_TRUE(load(align));
    EXPECT_EQ(align.getStatus(), Align::ST_TA_NO_DATA);
    EXPECT_TRUE(errorNumbers(align).empty());
}

using Bytes = kestrix_test::RecordBytes;

TEST_F(Ms1TimeAlignCdb, AnOldParametersRecordExpectsEvaluationsOnly) {
    create([](zv_tinycdb& file) {
        // Version 1, bin size 12, algorithm version 1, name and number of raw files. Version 2 has
        // one more integer at the end, the flags; without it the load assumes 1 | 8, so no records
        // of shared peptides or warnings are asked for.
        file.saveValueForKey("TA_Params", Bytes().i32(1).i32(12).i32(1).str("Old").i32(1).text);
        file.saveValueForKey("TA_Fraction:0", Bytes().i32(1).i32(4).text);
        Bytes limits;
        // After the version come the ends of time and m/z, the first and last bin, and the two
        // counts. A maximum time of 2.4 rounds to 2 and gives 3 grid points, which is the count
        // that the shifts record below states.
        limits.i32(1).f64(0).f64(2.4).f64(400).f64(500).i32(33).i32(33).i32(1).i32(1);
        file.saveValueForKey("TA_Limits:4", limits.text);
        file.saveValueForKey("TA_Evaluation:0",
                             Bytes().i32(1).f64(1).f64(2).f64(3).f64(4).f64(5).f64(6).text);
        file.saveValueForKey("TA_Shifts:0:0", Bytes().i32(1).i32(3).f64(1).f64(2).f64(3).text);
        file.saveValueForKey("TA_Widths:0:0", Bytes().i32(1).i32(1).f64(1.5).f64(0.2).text);
    });
    Align align;
    ASSERT_TRUE(load(align)) << align.getLastErrorString();
    EXPECT_EQ(align.body().flags, 9);
    EXPECT_EQ(align.getAlgorithmName(), "Old");
    EXPECT_EQ(align.getFinalResults(), (Align::ShiftTable{{{1, 2, 3}}}));
    EXPECT_EQ(align.getFeatureWidths()[0][0], (std::map<double, double>{{1.5, 0.2}}));
}

TEST_F(Ms1TimeAlignCdb, DamagedRecordsAreRecordedAndFailTheLoad) {
    // The returned function ignores the old record. It holds a copy of the text, since the builder
    // passed in is gone by the time a case runs.
    const auto replaceWith = [](Bytes bytes) {
        return [text = bytes.text](std::string) { return text; };
    };
    const auto appendDouble = [](std::string value) { return value + Bytes().f64(9).text; };
    // Takes off the 8 bytes of the last value but leaves the count in front as it was, so the
    // reader runs past the end of the record.
    const auto dropLastDouble = [](std::string value) { return value.substr(0, value.size() - 8); };
    const auto drop = [](std::string) { return std::string(); };
    // Each case breaks one record of an otherwise complete sample. The counts, the bin range and
    // the number of raw files set sizes in memory, so absurd ones must be refused before anything
    // is allocated for them. The 25 in the replaced parameters is 1 | 8 | 16, the flags of an
    // undamaged sample.
    const struct {
        const char* what;
        std::string key;
        std::function<std::string(std::string)> change;
        int error;
        std::string text;
    } cases[] = {
        {"params version 3", "TA_Params", replaceWith(Bytes().i32(3).i32(12)),
         zv_errs::ERR_KTX_MS1QUANT_CDB_VERSION, "expecting version: 2, found version: 3"},
        {"a double too many", "TA_Shifts:0:1", appendDouble, zv_errs::ERR_KTX_MS1QUANT_CDB_BYTES,
         "TA_Shifts:0:1. Num bytes left: 8, overexhausted: 0."},
        {"a double too few", "TA_Shifts:0:1", dropLastDouble, zv_errs::ERR_KTX_MS1QUANT_CDB_BYTES,
         "TA_Shifts:0:1. Num bytes left: 0, overexhausted: 1."},
        {"a warning kind missing", "TA_Warnings:2", drop, zv_errs::ERR_KTX_MS1QUANT_CDB_MISSING_KEY,
         "missing key values: TA_Warnings:."},
        {"a negative count", "TA_Shifts:1:0", replaceWith(Bytes().i32(1).i32(-2)),
         zv_errs::ERR_KTX_MS1QUANT_CDB_BYTES, "TA_Shifts:1:0"},
        {"a huge count", "TA_Widths:1:0", replaceWith(Bytes().i32(1).i32(INT32_MAX).f64(1)),
         zv_errs::ERR_KTX_MS1QUANT_CDB_BYTES, "TA_Widths:1:0"},
        {"bin size 0", "TA_Params",
         replaceWith(Bytes().i32(2).i32(0).i32(1).str("x").i32(3).i32(25)),
         zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT, "binSize"},
        {"a billion raw files", "TA_Params",
         replaceWith(Bytes().i32(2).i32(12).i32(1).str("x").i32(1000000000).i32(25)),
         zv_errs::ERR_KTX_MS1QUANT_INVALID_PROJECT_ID, "1000000000"},
        {"limits over every bin", "TA_Limits:1",
         replaceWith(
             Bytes().i32(1).f64(0).f64(1e6).f64(0).f64(0).i32(INT32_MIN).i32(INT32_MAX).i32(0).i32(
                 0)),
         zv_errs::ERR_KTX_MS1QUANT_GET_COMBINED_LIMITS, "Missing fraction : 1"},
        {"limits that end before they begin", "TA_Limits:2",
         replaceWith(Bytes().i32(1).f64(0).f64(10).f64(0).f64(0).i32(5).i32(4).i32(0).i32(0)),
         zv_errs::ERR_KTX_MS1QUANT_GET_COMBINED_LIMITS, "Missing fraction : 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        createSample(c.key, c.change);
        Align align;
        EXPECT_FALSE(load(align));
        EXPECT_EQ(align.getStatus(), Align::ST_TA_NO_DATA);
        EXPECT_TRUE(recorded(align, c.error)) << align.getLastErrorString();
        bool named = false;
        // The telling text may stand in any entry, since a failed load can record more than one,
        // so the whole list is searched.
        for (int i = 1; i <= align.getErrorHandler()->getNumberOfErrors(); ++i)
            named =
                named || align.getErrorHandler()->getErrorText(i).find(c.text) != std::string::npos;
        EXPECT_TRUE(named) << align.getLastErrorString();
    }

    // The row keeps what it read: one value more is left over, one fewer reads as 0.0.
    createSample("TA_Shifts:0:1", dropLastDouble);
    Align cut;
    // That this load fails is checked above; here the table it leaves behind matters.
    load(cut);
    // The row has the 11 values that the record claims, not the 10 that its bytes hold.
    EXPECT_EQ(cut.getFinalResults()[0][1].size(), 11u);
    EXPECT_EQ(cut.getFinalResults()[0][1].back(), 0.0);
}

TEST_F(Ms1TimeAlignCdb, TheFirstMissingRecordEndsTheLoad) {
    // As many raw files as may be stored, and no record for any of them.
    create([](zv_tinycdb& file) {
        // 65536 raw files are accepted as a number, and the file has no records for them. If the
        // load went on after a miss, it would meet tens of thousands more.
        file.saveValueForKey("TA_Params",
                             Bytes().i32(2).i32(12).i32(1).str("x").i32(1 << 16).i32(1 | 8).text);
    });
    Align align;
    EXPECT_FALSE(load(align));
    EXPECT_EQ(align.getStatus(), Align::ST_TA_NO_DATA);
    const zv_errs& errors = *align.getErrorHandler();
    ASSERT_EQ(errors.getNumberOfErrors(), 1);
    EXPECT_EQ(errors.getErrorNumber(1), zv_errs::ERR_KTX_MS1QUANT_CDB_MISSING_KEY);
    // One entry without repeats means that the miss was recorded a single time, not many times
    // folded into one entry.
    EXPECT_EQ(errors.getErrorRepeats(1), 0);
    EXPECT_THAT(errors.getErrorText(1), testing::HasSubstr("TA_Fraction:0"));

    // Nothing is read after the first missing record, not even the record that follows it.
    create([](zv_tinycdb& file) {
        // With no raw files there are no fractions, evaluations or rows to read, so the record of
        // shared peptides, asked for by bit 16, is the first one missed. The warnings are missing
        // too but are not reported.
        file.saveValueForKey("TA_Params",
                             Bytes().i32(2).i32(12).i32(1).str("x").i32(0).i32(1 | 16).text);
    });
    Align shared;
    EXPECT_FALSE(load(shared));
    EXPECT_EQ(errorNumbers(shared), (std::vector<int>{zv_errs::ERR_KTX_MS1QUANT_CDB_MISSING_KEY}));
    EXPECT_THAT(shared.getLastErrorString(), testing::HasSubstr("TA_NumSharedPeps:"));

    // A row missing from the sample is the last thing read.
    createSample("TA_Shifts:1:0", [](std::string) { return std::string(); });
    Align sample;
    EXPECT_FALSE(load(sample));
    EXPECT_EQ(errorNumbers(sample), (std::vector<int>{zv_errs::ERR_KTX_MS1QUANT_CDB_MISSING_KEY}));
    EXPECT_THAT(sample.getLastErrorString(), testing::HasSubstr("TA_Shifts:1:0"));
    // Rows are read raw file by raw file and bin by bin, so the miss at raw file 1 comes after the
    // last bin of raw file 0.
    EXPECT_FALSE(sample.getFinalResults()[0][2].empty()) << "the rows before it were read";

    // Limits that claim a row of 2^26 - 1 grid points take no memory for it until its record.
    create([](zv_tinycdb& file) {
        file.saveValueForKey("TA_Params",
                             Bytes().i32(2).i32(12).i32(1).str("x").i32(1).i32(1 | 8).text);
        file.saveValueForKey("TA_Fraction:0", Bytes().i32(1).i32(1).text);
        Bytes limits;
        // The maximum time of 2^26 - 2 gives 2^26 - 1 grid points, about 512 MB of doubles for
        // this one row.
        limits.i32(1).f64(0).f64((1 << 26) - 2).f64(0).f64(0).i32(0).i32(0).i32(0).i32(0);
        file.saveValueForKey("TA_Limits:1", limits.text);
        file.saveValueForKey("TA_Evaluation:0",
                             Bytes().i32(1).f64(0).f64(0).f64(0).f64(0).f64(0).f64(0).text);
    });
    Align claimed;
    EXPECT_FALSE(load(claimed));
    EXPECT_EQ(errorNumbers(claimed), (std::vector<int>{zv_errs::ERR_KTX_MS1QUANT_CDB_MISSING_KEY}));
    ASSERT_EQ(claimed.getFinalResults().size(), 1u);
    ASSERT_EQ(claimed.getFinalResults()[0].size(), 1u);
    // The row exists but has reserved nothing: a row gets its size when its own record is read, so
    // limits alone cannot use up the memory.
    EXPECT_EQ(claimed.getFinalResults()[0][0].capacity(), 0u);
}

TEST_F(Ms1TimeAlignCdb, UnshapedFeatureWidthsAreSavedEmpty) {
    Producer align = sampleAlignment();
    // Leaves widths for one raw file and two of its three bins, fewer than the shifts have. Saving
    // must write empty records for the rest, because a load treats an absent record as a failure.
    align.getFeatureWidths().resize(1);
    align.getFeatureWidths()[0].resize(2);
    create([&](zv_tinycdb& file) { EXPECT_TRUE(align.body().saveToCdb(file)); });
    Align read;
    ASSERT_TRUE(load(read)) << read.getLastErrorString();
    EXPECT_EQ(read.getFeatureWidths()[0][1], align.getFeatureWidths()[0][1]);
    EXPECT_TRUE(read.getFeatureWidths()[2][0].empty());
}

// Gives each test a folder, a target path and a way to write small files by hand. The schemas come
// from the source tree, and xmllint serves as a judge independent of the library.
class Ms1TimeAlignXml : public testing::Test {
protected:
    std::string schemaDirectory() const { return sourcePath("schemas/"); }

    /// Whether xmllint finds the file valid against the schema.
    bool passesXmllint(const std::string& file) const {
        const std::string command = "xmllint --noout --schema '" +
                                    sourcePath("schemas/plintor_time_align_1.xsd") + "' '" + file +
                                    "' 2>/dev/null";
        // xmllint ends with 0 when the file is well formed and valid. A missing xmllint gives
        // another status and so counts as not valid. The single quotes above keep paths with
        // blanks in one piece.
        return std::system(command.c_str()) == 0;
    }

    std::string sourcePath(std::string_view path) const { return kestrix_test::sourcePath(path); }

    /// A standalone file of the given children, named after its number.
    std::string fileOf(const std::string& children) {
        return folder.write("hand" + std::to_string(++files) + ".xml",
                            R"(<?xml version="1.0" encoding="UTF-8"?>)"
                            R"(<timeAlignment xmlns=")" +
                                schemaNamespace("plintor_time_align_1") +
                                R"(" majorVersion="1" minorVersion="1">)" + children +
                                "</timeAlignment>");
    }

    TemporaryDirectory folder;
    std::string path = folder.path("align.xml");
    int files = 0;
};

TEST_F(Ms1TimeAlignXml, AStandaloneFileLoadsBackBitForBit) {
    Producer align = sampleAlignment();
    ASSERT_TRUE(align.saveXmlFile(path, "")) << align.getLastErrorString();
    EXPECT_TRUE(passesXmllint(path));
    const std::string text = kestrix_test::readFile(path);
    EXPECT_THAT(text, testing::HasSubstr("xsi:schemaLocation=\"" +
                                         schemaNamespace("plintor_time_align_1") +
                                         " plintor_time_align_1.xsd\""));

    Align read;
    ASSERT_TRUE(read.loadXmlFile(path, schemaDirectory())) << read.getLastErrorString();
    EXPECT_EQ(read.getStatus(), Align::ST_TA_LOADED_FROM_XML);
    expectSameData(read.body(), align.body());
    // The XML brings no bit 16, and expectSameData does not compare shared peptides or warnings.
    EXPECT_EQ(read.body().flags, 9);
    EXPECT_TRUE(errorNumbers(read).empty()) << read.getLastErrorString();

    // A schema directory with a blank in its name.
    TemporaryDirectory other;
    // A schema location is a list of names and files parted by blanks, as the text checked above
    // shows, so a blank inside the directory would split the file name unless the loader takes
    // care of it.
    const std::string spaced =
        other.write("my schemas/plintor_time_align_1.xsd",
                    kestrix_test::readFile(sourcePath("schemas/plintor_time_align_1.xsd")));
    Align fromSpaced;
    EXPECT_TRUE(fromSpaced.loadXmlFile(path, other.path("my schemas/")))
        << fromSpaced.getLastErrorString();
}

TEST_F(Ms1TimeAlignXml, ComputedShiftsBackAndAverageWidthsAreWritten) {
    Producer align = sampleAlignment();
    ASSERT_TRUE(align.calculateFromConsensuValues(false));
    // A producer of average widths has no others.
    align.setAverageFeatureWidths({0.5, 0.25, 1.0 / 3});
    // Setting averages does not empty the table of widths, so the test does it to match what such
    // a producer holds.
    align.getFeatureWidths().clear();
    ASSERT_TRUE(align.saveXmlFile(path, ""));
    EXPECT_TRUE(passesXmllint(path));
    const std::string text = kestrix_test::readFile(path);
    EXPECT_THAT(text, testing::HasSubstr(R"(includeFromConsensusShifts="true")"));
    EXPECT_THAT(text, testing::HasSubstr(R"(usingAverageFeatureWidths="true")"));
    EXPECT_THAT(text, testing::HasSubstr("<shiftFrom "));
    EXPECT_THAT(text, testing::HasSubstr("averageXicWidth_b="));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("<featureWidth")));

    Align read;
    ASSERT_TRUE(read.loadXmlFile(path, schemaDirectory())) << read.getLastErrorString();
    // Compared with ==: the computed shifts are rarely short decimals, so they too must come back
    // without rounding.
    EXPECT_EQ(read.getShiftsFromConsensus(), align.getShiftsFromConsensus());
    EXPECT_EQ(read.body().averageFeatureWidths, align.body().averageFeatureWidths);
}

TEST_F(Ms1TimeAlignXml, TheEmbeddedElementLoadsUnderItsPrefix) {
    Producer align = sampleAlignment();
    // An empty name is written as Unknown, so it cannot come back as it was; the comparison at the
    // end is adjusted for that.
    align.setAlgorithmName("");
    zv_errs errors;
    zv_XMLHelper writer(&errors);
    const std::string uri = schemaNamespace("plintor_time_align_1");
    const auto root = writer.createRootElement("quantitationResults", nullptr);
    // The prefix has to be bound before the element is made, so that the element and what
    // saveToXml puts into it are written as ta:.
    writer.getNamespace().set("ta", uri.c_str());
    const auto element = writer.createChildElement(root, "timeAlignment");
    ASSERT_TRUE(align.body().saveToXml(writer, element));
    std::string text;
    ASSERT_EQ(writer.saveToString("results", text), "");
    EXPECT_THAT(text, testing::HasSubstr("<ta:shifts "));
    EXPECT_THAT(text, testing::HasSubstr(R"(algorithm="Unknown")"));

    zv_XMLHelper reader(&errors);
    ASSERT_TRUE(reader.parseBufferNoSchema("results", text.data(), text.size()));
    const auto embedded = reader.getChildElement(reader.getRootElement(), "ta:timeAlignment");
    Align read;
    // Preset to a value that loadFromXml would not choose, to show that the body's loader leaves
    // the status alone; loadXmlFile, by contrast, sets it.
    read.setStatus(Align::ST_TA_CALCULATED);
    EXPECT_TRUE(read.body().loadFromXml(reader, embedded, "ta:"));
    EXPECT_EQ(read.getStatus(), Align::ST_TA_CALCULATED) << "the status is the caller's";
    align.body().algorithmName = "Unknown";
    expectSameData(read.body(), align.body());
    EXPECT_TRUE(errorNumbers(read).empty()) << read.getLastErrorString();
}

TEST_F(Ms1TimeAlignXml, ElementsOutsideTheTablesAreRecordedAndSkipped) {
    // Announces one raw file with bins 40 and 41 and times to 3, thus 2 rows of 4 points. The
    // second raw file and evaluation 4 lie outside that.
    const std::string head =
        R"(<parameters binSize="12" algorithmVersion="1" algorithm="a" numRawFiles="1"/>)"
        R"(<rawfile index="1" fraction="1"/><rawfile index="2" fraction="1"/>)"
        R"(<limits fraction="1" minRT="0" maxRT="3" minMZ="0" maxMZ="0" minBinNum="40" )"
        R"(maxBinNum="41" numQueries="0" numQueriesAboveThreshold="0"/>)"
        R"(<evaluation index="4" meanErrorsRaw="0" meanErrorsAligned="0" stddevErrorsRaw="0" )"
        R"(stddevErrorsAligned="0" pearsonCoefficientRaw="0" pearsonCoefficientAligned="0"/>)";
    // Two elements that fall outside, bin 42 and raw file 2, then a good row with a time of 4
    // between two valid points. The 2.5 after it shows that a skipped point does not end its row.
    const std::string shifts = R"(<shifts rawfile="1" bin="42"><shift rt="0" v="9"/></shifts>)"
                               R"(<shifts rawfile="2" bin="40"><shift rt="0" v="9"/></shifts>)"
                               R"(<shifts rawfile="1" bin="41"><shift rt="0" v="1.5"/>)"
                               R"(<shift rt="4" v="9"/><shift rt="3" v="2.5"/></shifts>)";
    Align align;
    ASSERT_TRUE(align.loadXmlFile(fileOf(head + shifts), schemaDirectory()))
        << align.getLastErrorString();
    // The schema accepts this file, so checking ranges against the announced tables is left to the
    // loader.
    EXPECT_TRUE(passesXmllint(folder.path("hand1.xml")));
    // In file order: raw file 2, evaluation 4, bin 42, the shifts of raw file 2, and time 4.
    EXPECT_EQ(errorNumbers(align), (std::vector<int>{zv_errs::ERR_KTX_MS1QUANT_XML_LOAD_PROJECT_ID,
                                                     zv_errs::ERR_KTX_MS1QUANT_XML_LOAD_PROJECT_ID,
                                                     zv_errs::ERR_KTX_MS1QUANT_XML_INVALID_BIN1,
                                                     zv_errs::ERR_KTX_MS1QUANT_XML_LOAD_PROJECT_ID,
                                                     zv_errs::ERR_KTX_MS1QUANT_XML_INVALID_RT}));
    EXPECT_EQ(align.getFinalResults(), (Align::ShiftTable{{{0, 0, 0, 0}, {1.5, 0, 0, 2.5}}}));

    // Elements out of order, and one that belongs nowhere, are recorded and skipped.
    Align disordered;
    const std::string misplaced =
        R"(<rawfile index="1" fraction="3"/>)" + head +
        R"(<x:note xmlns:x="urn:elsewhere"/><shifts rawfile="1" bin="40"><x:note )"
        R"(xmlns:x="urn:elsewhere"/></shifts>)";
    ASSERT_TRUE(disordered.loadXmlFile(fileOf(misplaced), schemaDirectory()));
    const auto numbers = errorNumbers(disordered);
    // The state error belongs to the raw file that comes before the parameters; the two element
    // errors belong to the two foreign notes, one at the top level and one inside the shifts.
    EXPECT_EQ(std::ranges::count(numbers, zv_errs::ERR_KTX_MS1QUANT_XML_SAX_STATE), 1);
    EXPECT_EQ(std::ranges::count(numbers, zv_errs::ERR_KTX_MS1QUANT_XML_SAX_ELEMENT), 2);
    // The fraction is 1, from the raw file in its proper place; the early one with fraction 3 left
    // no trace.
    EXPECT_EQ(disordered.getSubProjectToFractionMap(), (std::vector<std::int32_t>{1}));
}

TEST_F(Ms1TimeAlignXml, FilesThatCannotBeReadFailAndSayWhere) {
    const std::string valid =
        R"(<parameters binSize="12" algorithmVersion="1" algorithm="a" numRawFiles="1"/>)";
    const struct {
        const char* what;
        std::string file;
        int error;
        const char* text;
    } cases[] = {
        {"missing", folder.path("none.xml"), zv_errs::ERR_KTX_MS1QUANT_XML_PARSE, ""},
        {"not valid", fileOf("\n\n" + valid + R"(<rawfile index="one" fraction="1"/>)"),
         zv_errs::ERR_KTX_MS1QUANT_XML_PARSE, "line: 3"},
        {"cut short",
         folder.write("cut.xml", "<timeAlignment xmlns=\"" +
                                     schemaNamespace("plintor_time_align_1") +
                                     "\"><parameters binSize="),
         zv_errs::ERR_KTX_MS1QUANT_XML_PARSE, "line: 1"},
        {"with a document type",
         folder.write("dtd.xml", "<!DOCTYPE timeAlignment [<!ENTITY e \"x\">]><timeAlignment/>"),
         zv_errs::ERR_KTX_MS1QUANT_XML_PARSE, ""},
        {"without parameters", fileOf(""), zv_errs::ERR_KTX_XML_ELEMENT_NOT_FOUND, "parameters"},
        // The schema takes any root of its namespace, but an alignment is its own element.
        {"under another root",
         folder.write("root.xml", "<otherRoot xmlns=\"" + schemaNamespace("plintor_time_align_1") +
                                      "\" majorVersion=\"1\">" + valid + "</otherRoot>"),
         zv_errs::ERR_KTX_MS1QUANT_XML_SAX_ELEMENT, "Unexpected element: otherRoot"},
        {"bin size 0",
         fileOf(R"(<parameters binSize="0" algorithmVersion="1" algorithm="a" numRawFiles="1"/>)"),
         zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT, "binSize"},
        {"a billion raw files",
         fileOf(R"(<parameters binSize="12" algorithmVersion="1" algorithm="a" )"
                R"(numRawFiles="1000000000"/>)"),
         zv_errs::ERR_KTX_MS1QUANT_INVALID_PROJECT_ID, "1000000000"},
        {"limits over every bin",
         fileOf(valid + R"(<rawfile index="1" fraction="1"/><limits fraction="1" minRT="0" )"
                        R"(maxRT="1e9" minMZ="0" maxMZ="0" minBinNum="-2000000000" )"
                        R"(maxBinNum="2000000000" numQueries="0" numQueriesAboveThreshold="0"/>)"
                        R"(<shifts rawfile="1" bin="0"/>)"),
         zv_errs::ERR_KTX_MS1QUANT_GET_COMBINED_LIMITS, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Align align;
        // Preset so that the status after the failure proves a reset and is not merely the
        // starting value.
        align.setStatus(Align::ST_TA_CALCULATED);
        EXPECT_FALSE(align.loadXmlFile(c.file, schemaDirectory()));
        EXPECT_EQ(align.getStatus(), Align::ST_TA_NO_DATA);
        EXPECT_TRUE(recorded(align, c.error)) << align.getLastErrorString();
        // The text has to be in the first entry: the cause is recorded before anything that
        // follows from it.
        EXPECT_THAT(align.getErrorHandler()->getErrorText(1), testing::HasSubstr(c.text));
    }
}

TEST_F(Ms1TimeAlignXml, ElementsNestedTooDeeplyAreRefusedAndManySiblingsAreNot) {
    const std::string valid =
        R"(<parameters binSize="12" algorithmVersion="1" algorithm="a" numRawFiles="1"/>)";
    // Each element's prefix is looked up through those it stands in, down to the first.
    const auto nested = [](int depth) {
        // The first start tag counts as one level and the loop adds depth - 1 more, so nested(3)
        // opens and closes three elements.
        std::string text = "<x:e xmlns:x=\"urn:elsewhere\">";
        for (int i = 1; i < depth; ++i)
            text += "<x:e>";
        for (int i = 0; i < depth; ++i)
            text += "</x:e>";
        return text;
    };
    // 4000 elements side by side, half of them self-closing and half with an end tag. The depth
    // has to fall again after both forms, or the siblings would add up to a refusal.
    std::string siblings;
    for (int i = 0; i < 2000; ++i)
        siblings += "<x:e xmlns:x=\"urn:elsewhere\"/><x:e xmlns:x=\"urn:elsewhere\"></x:e>";

    // The document element stands above what it holds.
    const struct {
        const char* what;
        std::string children;
        bool loads;
    } cases[] = {
        {"as deep as may be", valid + nested(499), true},
        {"one deeper", valid + nested(500), false},
        {"deeper still", valid + nested(100000), false},
        {"many siblings", valid + siblings, true},
        {"many siblings, then one deeper", valid + siblings + nested(500), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Align align;
        EXPECT_EQ(align.loadXmlFile(fileOf(c.children), schemaDirectory()), c.loads);
        const auto numbers = errorNumbers(align);
        if (c.loads) {
            // The foreign elements may leave entries of their own, as in the test above, so only
            // parse errors are ruled out here.
            EXPECT_EQ(std::ranges::count(numbers, zv_errs::ERR_KTX_MS1QUANT_XML_PARSE), 0)
                << align.getLastErrorString();
        } else {
            // A refusal is the last thing recorded, which means that reading stops there.
            EXPECT_EQ(numbers.back(), zv_errs::ERR_KTX_MS1QUANT_XML_PARSE);
            EXPECT_THAT(align.getLastErrorString(), testing::HasSubstr("nested too deeply"));
        }
    }
}

TEST_F(Ms1TimeAlignXml, AFailedSaveLeavesTheOldFile) {
    Producer align = sampleAlignment();
    ASSERT_TRUE(align.saveXmlFile(path, ""));
    const std::string before = kestrix_test::readFile(path);

    EXPECT_FALSE(align.saveXmlFile(folder.path("no such folder/align.xml"), ""));
    EXPECT_TRUE(recorded(align, zv_errs::ERR_KTX_XML_FAILEDSAVE));

    // A save cut off half way leaves the old file as it was.
    align.getFinalResults()[0][0].assign(100000, 1.0);
    // Drops the entry left by the save into the missing folder.
    align.clearAllErrors();
    {
        const kestrix_test::FullDisk full(before.size() * 2);
        EXPECT_FALSE(align.saveXmlFile(path, ""));
    }
    // Compares the whole content, so a shortened or partly overwritten file fails as well as a
    // missing one.
    EXPECT_EQ(kestrix_test::readFile(path), before);
}

} // namespace
} // namespace zentavo
