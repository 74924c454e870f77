/*
 * Tests how a chromatogram's points move between memory, numbered records in a cache container and
 * XML, and how its header fields travel in a stream. The cache tests write a record, reopen the
 * container and tie a chromatogram to a record number; asking for the points then does the
 * reading, and the results are compared exactly. At most 1000 chromatograms keep the points they
 * read from the cache, so dropping and rereading are tested both in sequence and from several
 * threads. Copies of a chromatogram share one body, and several tests depend on this.
 */
#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/xic.hpp"
#include "kestrix/storage/cache_file.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "support/files.hpp"
#include "support/record_bytes.hpp"
#include "xml/helper.hpp"

#include <gmock/gmock.h>

#include <atomic>
#include <deque>
#include <thread>

namespace zentavo {
namespace {

using namespace kestrix_internal;

using Bytes = kestrix_test::RecordBytes;

using kestrix_test::bytesOf;

// Equality is defaulted, so both doubles must be equal with no tolerance. The tests use values
// such as steps of 0.25, which a double holds exactly.
struct Point {
    double rt;
    int scanId;
    double intensity;
    bool operator==(const Point&) const = default;
};

// Positions given to getPoint() run from 1 to getNumPoints(), not from 0. A point that can't be
// read is reported but still added, so the list stays as long as the count.
std::vector<Point> pointsOf(const zv_xic& xic) {
    std::vector<Point> points;
    const int count = xic.getNumPoints();
    for (int n = 1; n <= count; ++n) {
        Point point{};
        EXPECT_TRUE(xic.getPoint(n, point.rt, point.scanId, point.intensity));
        points.push_back(point);
    }
    return points;
}

/// A producer's chromatogram, which fills its points itself.
struct FilledXic : zv_xic {
    std::vector<zv_xic_point>& points() { return getPoints(); }
};

/// A chromatogram in memory with `count` points whose values tell `seed` and their position.
zv_xic chromatogramOf(int seed, int count) {
    FilledXic xic;
    // The XML writer leaves scan ids out when no scan id bound is set, as the last XML test shows,
    // so a bound is needed here for the points' ids to be kept.
    xic.setRtRegionStart(0.5);
    xic.setStartScanId(1);
    // For seed 3 and count 4 the times are 3, 3.25, 3.5 and 3.75, the scan ids 30 to 33 and the
    // intensities 300 to 303. An intensity names its chromatogram as long as there are fewer than
    // 100 points.
    for (int i = 0; i < count; ++i)
        xic.points().emplace_back(seed + i * 0.25, seed * 10 + i, seed * 100.0 + i);
    // Only the zv_xic base is returned. The points survive because they belong to the body, which
    // copies share.
    return xic;
}

/// A cache container file, written and reopened, holding the records of the streams given.
class CacheFiles {
public:
    // The path is fixed, so a second call on the same object opens the container that the first
    // call made. EXPECT is used because a failing ASSERT returns no value and can't stand in a
    // function with a result.
    std::shared_ptr<zv_cache_file> create() {
        auto file = std::make_shared<zv_cache_file>();
        EXPECT_TRUE(file->open(folder.path("points.cache"), 0));
        return file;
    }

    /// Saves, closes and opens `file` again, for reading and writing.
    void reopen(zv_cache_file& file) {
        // A failing ASSERT leaves only this function, and the calling test goes on. Closing the
        // file means that later reads start from what was saved, not from what the open file
        // gathered while writing.
        ASSERT_TRUE(file.save());
        file.close();
        ASSERT_TRUE(file.open(folder.path("points.cache"), 0));
    }

    /// A file with the one record, and its number.
    std::shared_ptr<zv_cache_file> withRecord(const Bytes& record, std::int64_t& id) {
        // The record gets its number in writeStream(), so `id` can be taken from the stream only
        // afterwards. The number stays valid when the file is reopened.
        auto file = create();
        zv_cache_stream stream = record.stream();
        EXPECT_TRUE(file->writeStream(stream));
        id = stream.getId();
        reopen(*file);
        return file;
    }

    // Tests declare their CacheFiles before the files and chromatograms that use it. Locals are
    // destroyed in reverse order, so the folder outlives them.
    kestrix_test::TemporaryDirectory folder;
};

/// A chromatogram whose points are read from record `id` of `file` when they are first asked for.
void readLater(zv_xic& xic, const std::shared_ptr<zv_cache_file>& file, std::int64_t id) {
    xic.body()->recordId = id;
    xic.body()->loadCache(file);
}

/// A points record of two points, with the given counts of its three lists.
Bytes pointsRecord(int version, int count, int marker, int texts, int times, int scans) {
    // The order is version, point count, one intensity per point, marker, then texts, times and
    // scan ids, each list led by its own length. The lengths are free so that a test can make them
    // disagree with the count. With (1, 2, 1, 2, 2, 2) the intensities are 100 and 101, the texts
    // 1.5 and 2.5e+01, the times 7 and 8, and the scan ids 40 and 41.
    Bytes bytes;
    bytes.i32(version).i32(count);
    for (int i = 0; i < count; ++i)
        bytes.f64(100.0 + i);
    bytes.i32(marker).i32(texts);
    for (int i = 0; i < texts; ++i)
        bytes.str(i == 0 ? "1.5" : "2.5e+01");
    bytes.i32(times);
    for (int i = 0; i < times; ++i)
        bytes.f64(7.0 + i);
    bytes.i32(scans);
    for (int i = 0; i < scans; ++i)
        bytes.i32(40 + i);
    return bytes;
}

// Saving puts the new record's number into the body, even for a const chromatogram. The earlier
// record is not overwritten, so both numbers must still give the same four points after reopening.
TEST(Ms1XicCache, PointsRoundTripThroughTheCacheFileAndEachSaveIsANewRecord) {
    CacheFiles files;
    auto file = files.create();
    const zv_xic original = chromatogramOf(3, 4);
    ASSERT_TRUE(original.body()->saveToCache(file));
    const std::int64_t first = original.body()->recordId;
    ASSERT_TRUE(original.body()->saveToCache(file));
    const std::int64_t second = original.body()->recordId;
    EXPECT_NE(first, second);
    files.reopen(*file);

    for (const std::int64_t id : {first, second}) {
        // This body starts with nothing but a number and a file, so equal points can only have
        // come from the record.
        zv_xic_body body;
        body.recordId = id;
        body.loadCache(file);
        const zv_xic read(body);
        EXPECT_EQ(pointsOf(read), pointsOf(original));
    }

    // The retention times as text: six significant digits, two exponent digits at least.
    zv_cache_stream record;
    record.setId(second);
    ASSERT_TRUE(file->readStream(record));
    FilledXic spread;
    spread.setRtRegionStart(1);
    spread.points() = {{1234567.0, 1, 1.0}, {0.000012345, 2, 2.0}, {25.5, 3, 3.0}};
    ASSERT_TRUE(spread.body()->saveToCache(file));
    record.setId(spread.body()->recordId);
    ASSERT_TRUE(file->readStream(record));
    // The stream has no field names, so the fields must be taken in their written order: version,
    // count, three intensities and marker come before the length of the text list.
    record.getInt32();
    record.getInt32();
    for (int i = 0; i < 3; ++i)
        record.getDouble();
    record.getInt32();
    ASSERT_EQ(record.getInt32(), 3);
    EXPECT_EQ(record.getString(), "1.23457e+06");
    EXPECT_EQ(record.getString(), "1.2345e-05");
    EXPECT_EQ(record.getString(), "25.5");
}

TEST(Ms1XicCache, DamagedPointsRecordsFailAndLeaveTheChromatogramDropped) {
    // The expected counts show how far reading came. A bad version or point count stops it before
    // the intensities and gives 0; a fault after the two intensities fails the load but still
    // gives 2.
    const struct {
        const char* what;
        Bytes record;
        bool loads;
        int points;
    } cases[] = {
        {"texts and times", pointsRecord(1, 2, 1, 2, 2, 2), true, 2},
        {"times only", pointsRecord(1, 2, 1, 0, 2, 0), true, 2},
        {"no points", pointsRecord(1, 0, 1, 0, 0, 0), true, 0},
        {"version 2", pointsRecord(2, 2, 1, 0, 0, 0), false, 0},
        {"marker 0", pointsRecord(1, 2, 0, 0, 0, 0), false, 2},
        {"more texts than points", pointsRecord(1, 2, 1, 2, 0, 0).i32(0).i32(0), false, 2},
        {"bytes left over", pointsRecord(1, 2, 1, 0, 0, 0).i32(5), false, 2},
        {"cut short", Bytes().i32(1).i32(2).f64(1.0).f64(2.0).i32(1).i32(2), false, 2},
        {"negative count", Bytes().i32(1).i32(-3).i32(1).i32(0).i32(0).i32(0), false, 0},
        {"huge count", Bytes().i32(1).i32(0x7fffffff).f64(1.0), false, 0},
        {"huge scan count", pointsRecord(1, 2, 1, 0, 0, 0).i32(0x7fffffff), false, 2},
    };
    // Each row gets a folder and container of its own. loadCacheData() is called directly because
    // the count alone can't tell a good record from one that fails after its intensities: both
    // give 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CacheFiles files;
        std::int64_t id = -1;
        auto file = files.withRecord(c.record, id);
        zv_xic xic;
        readLater(xic, file, id);
        EXPECT_EQ(xic.body()->loadCacheData(), c.loads);
        EXPECT_EQ(xic.getNumPoints(), c.points);
    }
}

// The first record holds both kinds of time. Its texts would give 1.5 and 25, but the doubles 7
// and 8 are taken.
TEST(Ms1XicCache, ListsWithTimesOrTextsCarryRetentionTimesAndPreciseTimesWin) {
    CacheFiles files;
    std::int64_t id = -1;
    auto file = files.withRecord(pointsRecord(1, 2, 1, 2, 2, 2), id);
    zv_xic xic;
    readLater(xic, file, id);
    EXPECT_THAT(pointsOf(xic), testing::ElementsAre(Point{7.0, 40, 100.0}, Point{8.0, 41, 101.0}));

    // With no doubles the texts are parsed, so 2.5e+01 becomes 25, and an empty scan id list
    // leaves the ids at 0. The record joins the first one in the same container, and `id` now
    // names the new one.
    auto textsOnly = files.withRecord(pointsRecord(1, 2, 1, 2, 0, 0), id);
    zv_xic texts;
    readLater(texts, textsOnly, id);
    EXPECT_THAT(pointsOf(texts), testing::ElementsAre(Point{1.5, 0, 100.0}, Point{25.0, 0, 101.0}));
}

TEST(Ms1XicCache, AFailedReadIsNotSavedAsAnEmptyTrace) {
    CacheFiles files;
    std::int64_t id = -1;
    auto file = files.withRecord(pointsRecord(2, 2, 1, 0, 0, 0), id);
    zv_xic xic;
    readLater(xic, file, id);
    // Saving has to read the points first, and version 2 makes that fail. The old number must
    // stay, or the chromatogram would lose its link to the record and point to one without points.
    EXPECT_FALSE(xic.body()->saveToCache(file));
    EXPECT_EQ(xic.body()->recordId, id);

    zv_errs errors;
    zv_XMLHelper xml(&errors);
    const auto element = xml.createRootElement("xic", nullptr);
    // The two flags ask for indexes and points. Only the call that wants the points depends on the
    // unreadable record; without them the rest can still be written.
    EXPECT_FALSE(xic.body()->saveToXml(xml, element, true, true));
    EXPECT_TRUE(xic.body()->saveToXml(xml, element, true, false));
}

// Fills the limit of 1000 and goes one past it. Records are then deleted on purpose: a
// chromatogram that still answers must have its points in memory, and one that gives 0 has been
// dropped.
TEST(Ms1XicCache, TheThousandAndFirstReadDropsTheOldestAndReadingItAgainDropsTheNext) {
    constexpr int kCount = 1001;
    CacheFiles files;
    auto file = files.create();
    std::vector<std::int64_t> ids;
    for (int i = 0; i < kCount; ++i) {
        // The sizes go round 2, 3 and 4 and are never 0, so a count of 0 can only mean that the
        // points could not be read.
        const zv_xic xic = chromatogramOf(i, 2 + i % 3);
        ASSERT_TRUE(xic.body()->saveToCache(file));
        ids.push_back(xic.body()->recordId);
    }
    files.reopen(*file);

    std::vector<zv_xic> chromatograms(kCount);
    for (int i = 0; i < kCount; ++i) {
        // Asking for the count does the read, so the age of the points follows the index: number 0
        // is the oldest, and number 1000 is the read that drops it.
        readLater(chromatograms[i], file, ids[i]);
        ASSERT_EQ(chromatograms[i].getNumPoints(), 2 + i % 3);
    }
    // With the records gone, only points still in memory can be answered.
    const auto deleteRecord = [&](std::int64_t id) {
        // The lambda has to return void, because ASSERT leaves it with a plain return.
        zv_cache_stream stream;
        stream.setId(id);
        ASSERT_TRUE(file->deleteStream(stream));
    };
    deleteRecord(ids[1]);
    EXPECT_EQ(chromatograms[1].getNumPoints(), 3) << "the second is still in memory";
    // The first was dropped; reading it again drops the second.
    EXPECT_EQ(chromatograms[0].getNumPoints(), 2);
    // Asking for number 1 while it was in memory did not renew its place, so age counts from the
    // read and not from the last use. Its record is gone, so this new read finds nothing.
    EXPECT_EQ(chromatograms[1].getNumPoints(), 0);
    // Numbers 2 to 1000 and number 0 now make up the full 1000. The counts below also prove that
    // the failed read of number 1 pushed none of them out.
    for (int i = 2; i < kCount; ++i)
        deleteRecord(ids[i]);
    for (int i = 2; i < kCount; ++i)
        ASSERT_EQ(chromatograms[i].getNumPoints(), 2 + i % 3) << i;
}

// Four threads go through 1600 chromatograms while only 1000 can keep their points, so points are
// dropped and read again throughout. Each chromatogram is used by two threads.
TEST(Ms1XicThread, ChromatogramsReadAndEvictedFromSeveralThreadsKeepTheirPoints) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 400; // together more than the 1000 that stay in memory
    constexpr int kRounds = 3;
    CacheFiles files;
    auto file = files.create();
    std::vector<std::int64_t> ids;
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        const zv_xic xic = chromatogramOf(i, 1 + i % 4);
        ASSERT_TRUE(xic.body()->saveToCache(file));
        ids.push_back(xic.body()->recordId);
    }
    files.reopen(*file);

    // Every chromatogram has a copy in a neighbouring thread, so copies are read at once too.
    std::vector<zv_xic> chromatograms(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        readLater(chromatograms[i], file, ids[i]);
    }
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it while the threads run.
        // Everything else is shared by reference.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (int k = 0; k < kPerThread; ++k) {
                    // For thread 3 and k = 5, `own` is 1205 and `shared` is 5, which is also
                    // thread 0's own chromatogram.
                    const int own = t * kPerThread + k;
                    const int shared = ((t + 1) % kThreads) * kPerThread + k;
                    for (const int i : {own, shared}) {
                        // The copy shares its body with the original, so two threads can load the
                        // same points through different objects. Another thread may drop them
                        // between the two calls below, and getPoint() must still answer.
                        const zv_xic copy = chromatograms[i];
                        double rt = 0;
                        double intensity = 0;
                        int scanId = 0;
                        const int count = copy.getNumPoints();
                        // The last point checks size and identity together. For i = 1205 the count
                        // is 1 + 1205 % 4 = 2 and the last intensity is 120501.
                        if (count != 1 + i % 4 || !copy.getPoint(count, rt, scanId, intensity) ||
                            intensity != i * 100.0 + count - 1)
                            ++wrong;
                    }
                    // copyFrom() makes a separate body, so from time to time points are also
                    // copied while other threads read or drop them.
                    if (k % 50 == 0) {
                        zv_xic temporary;
                        temporary.copyFrom(&chromatograms[own]);
                        if (temporary.getNumPoints() != 1 + own % 4)
                            ++wrong;
                    }
                }
            }
        });
    }
    // The threads use the locals by reference, so they must be joined before these are destroyed
    // and before `wrong` is compared.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(Ms1XicStream, HeaderRecordRoundTripsAndOnlyVersionOneLoads) {
    zv_xic xic;
    zv_xic_body& body = *xic.body();
    // This number needs more than 32 bits, so a record number cut to four bytes would not match.
    body.recordId = 0x123456789;
    body.peakStartIndex = 1;
    body.peakEndIndex = 2;
    body.regionStartIndex = 3;
    body.regionEndIndex = 4;
    body.startIndex = 5;
    body.endIndex = 6;
    body.peakStartScanId = 11;
    body.peakEndScanId = 12;
    body.regionStartScanId = 13;
    body.regionEndScanId = 14;
    body.startScanId = 15;
    body.endScanId = 16;
    body.peakState = zv_xic::PEAK_STATE_DISCARD;
    body.useTimeShift = true;
    body.elutionTimeShift = 0.5;
    body.rtPeakStart = 1.5;
    body.rtPeakEnd = 2.5;
    body.rtRegionStart = 3.5;
    body.rtRegionEnd = 4.5;
    zv_cache_stream stream;
    ASSERT_TRUE(body.saveToStream(stream));

    Bytes expected;
    // The 1 after the record number says that six indexes follow. Six scan ids come next, then 3
    // for PEAK_STATE_DISCARD, the time shift flag and five doubles.
    expected.i32(1).i64(0x123456789).i32(1);
    for (int value : {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 3})
        expected.i32(value);
    expected.i32(1).f64(0.5).f64(1.5).f64(2.5).f64(3.5).f64(4.5);
    EXPECT_EQ(bytesOf(stream), expected.text);

    zv_xic_body read;
    ASSERT_TRUE(read.loadStream(stream));
    EXPECT_FALSE(stream.isOverExhausted());
    EXPECT_EQ(read.recordId, body.recordId);
    EXPECT_EQ(read.endIndex, 6);
    EXPECT_EQ(read.endScanId, 16);
    EXPECT_EQ(read.peakState, zv_xic::PEAK_STATE_DISCARD);
    EXPECT_EQ(read.rtRegionEnd, 4.5);

    // Without indexes, they keep their values.
    Bytes noIndexes;
    // With the flag at 0 the scan ids follow at once, so 11 is the peak's start and 15 the start
    // scan id. The final 1 and 0 are the peak state and the time shift flag.
    noIndexes.i32(1).i64(7).i32(0);
    for (int value : {11, 12, 13, 14, 15, 16, 1, 0})
        noIndexes.i32(value);
    zv_cache_stream short_ = noIndexes.stream();
    zv_xic fresh;
    ASSERT_TRUE(fresh.body()->loadStream(short_));
    EXPECT_EQ(short_.getBytesAvailable(), 0u);
    EXPECT_FALSE(fresh.hasIndexes());
    EXPECT_EQ(fresh.getStartScanId(), 15);
    EXPECT_EQ(fresh.getPeakState(), zv_xic::PEAK_STATE_OK);

    zv_cache_stream version2 = Bytes().i32(2).i64(7).stream();
    EXPECT_FALSE(zv_xic_body().loadStream(version2));
    // Here the stream ends among the indexes. loadStream() still returns true, so a caller learns
    // of the missing bytes only from isOverExhausted().
    zv_cache_stream cut = Bytes().i32(1).i64(7).i32(1).i32(4).stream();
    EXPECT_TRUE(zv_xic_body().loadStream(cut));
    EXPECT_TRUE(cut.isOverExhausted());
}

// With 20 points an end index of 50 is cut to 19, while 7 is in range and stays. Once the points
// are dropped the same call gives -1, which is also the unset value.
TEST(Ms1Xic, EndIndexesStopAtTheLastPointInMemoryAndScanIdsMarkThePoints) {
    zv_xic xic = chromatogramOf(1, 20);
    xic.setPeakEndIndex(50);
    xic.setRegionEndIndex(7);
    EXPECT_EQ(xic.getPeakEndIndex(), 19);
    EXPECT_EQ(xic.getRegionEndIndex(), 7);
    xic.body()->dropCacheData();
    xic.setPeakEndIndex(50);
    EXPECT_EQ(xic.getPeakEndIndex(), -1);

    EXPECT_EQ(zv_xic::getXmlCode(static_cast<zv_xic::peakState>(2)), "unknown");
    EXPECT_EQ(zv_xic::getXmlCode(zv_xic::PEAK_STATE_OK), "ok");
    EXPECT_EQ(zv_xic::getCodeFromXml("discard"), zv_xic::PEAK_STATE_DISCARD);
    EXPECT_EQ(zv_xic::getCodeFromXml("Discard"), zv_xic::PEAK_STATE_UNKNOWN);

    zv_xic copy = xic;
    copy.setStartIndex(4);
    EXPECT_EQ(xic.getStartIndex(), 4) << "copies share";
    zv_xic other;
    other.copyFrom(&xic);
    other.setStartIndex(5);
    EXPECT_EQ(xic.getStartIndex(), 4) << "copyFrom copies";
    other.defaultValues();
    EXPECT_EQ(other.getStartIndex(), -1);
}

/// A document built in memory, saved as text and parsed again. Each parse has a helper of its own,
/// since a failed reading leaves a helper invalid.
class Ms1XicXml : public testing::Test {
protected:
    // `errors` comes first so that it is built before the helper that points to it, and destroyed
    // after it.
    struct Reader {
        zv_errs errors;
        zv_XMLHelper xml{&errors};
    };

    zv_XMLHelper& reader() { return readers.back().xml; }

    zv_XMLElement reparse(const std::string& text) {
        readers.emplace_back();
        EXPECT_TRUE(reader().parseBufferNoSchema("partner", text.data(), text.size()));
        return reader().getRootElement();
    }

    /// The chromatogram written under a "partner" root, as text.
    std::string written(const zv_xic& xic, bool withIndexes, bool withPoints) {
        zv_errs errors;
        zv_XMLHelper writer(&errors);
        // Loading looks for the xic element below the element it is given, so the chromatogram is
        // written one level under the root.
        const auto root = writer.createRootElement("partner", nullptr);
        EXPECT_TRUE(xic.body()->saveToXml(writer, writer.createChildElement(root, "xic"),
                                          withIndexes, withPoints));
        std::string text;
        EXPECT_EQ(writer.saveToString("partner", text), "");
        return text;
    }

    // A deque leaves its elements in place when one is added at the end. A vector could move them,
    // and each helper's pointer to its own error list would then be wrong.
    std::deque<Reader> readers;
};

TEST_F(Ms1XicXml, AChromatogramRoundTripsWithItsPointsAndExactTimes) {
    zv_xic xic = chromatogramOf(2, 3);
    xic.setPeakStartIndex(0);
    xic.setPeakEndIndex(1);
    xic.setRegionStartIndex(0);
    xic.setRegionEndIndex(2);
    xic.setStartIndex(0);
    xic.setEndIndex(2);
    xic.setPeakStartScanId(20);
    xic.setEndScanId(22);
    xic.setPeakState(zv_xic::PEAK_STATE_OK);
    xic.setUseTimeShift(true);
    xic.setElutionTimeShift(0.1);
    // One third has no exact decimal form, so the value read back shows which of the two written
    // attributes was used: the decimal one, not the one ending in _b.
    xic.setRtRegionEnd(1.0 / 3);
    const std::string text = written(xic, true, true);
    EXPECT_THAT(text, testing::HasSubstr("useTimeShift=\"true\""));
    EXPECT_THAT(text, testing::HasSubstr("rtXICRegionEnd_b=\""));

    zv_xic read;
    ASSERT_TRUE(read.body()->loadFromXmlParent(reader(), reparse(text)));
    EXPECT_TRUE(read.hasIndexes());
    EXPECT_EQ(read.getPeakEndIndex(), 1);
    EXPECT_EQ(read.getPeakStartScanId(), 20);
    EXPECT_EQ(read.getEndScanId(), 22);
    EXPECT_EQ(read.getPeakState(), zv_xic::PEAK_STATE_OK);
    EXPECT_TRUE(read.getUseTimeShift());
    // Read from their six-decimal text, as stored files have always been read.
    EXPECT_EQ(read.getRtRegionEnd(), 0.333333);
    // The record number is not carried over by the XML; -1 is its unset value.
    EXPECT_EQ(read.body()->recordId, -1);
    EXPECT_EQ(pointsOf(read), pointsOf(xic));

    // Without indexes every index is unset.
    zv_xic bare;
    ASSERT_TRUE(bare.body()->loadFromXmlParent(reader(), reparse(written(xic, false, false))));
    EXPECT_EQ(bare.getStartIndex(), -1);
    EXPECT_FALSE(bare.hasIndexes());
    EXPECT_EQ(bare.getNumPoints(), 0);
}

TEST_F(Ms1XicXml, MissingValuesAndWrongNumbersOfElementsFail) {
    // Five of the six indexes are given and only XICEnd_idx is left out. Once indexes are present,
    // a missing one fails the load.
    const std::string indexesButNoEnd =
        R"(<partner><xic XICPeakStart="1" XICPeakEnd="2" XICRegionStart="3" XICRegionEnd="4" )"
        R"(XICStart="5" XICEnd="6" peakState="ok" XICPeakStart_idx="0" XICPeakEnd_idx="0" )"
        R"(XICRegionStart_idx="0" XICRegionEnd_idx="0" XICStart_idx="0"/></partner>)";
    zv_xic xic;
    EXPECT_FALSE(xic.body()->loadFromXmlParent(reader(), reparse(indexesButNoEnd)));

    // These attributes have no index at all, and the points test below loads them, so indexes may
    // be left out only together.
    const std::string attributes = R"(XICPeakStart="1" XICPeakEnd="2" XICRegionStart="3" )"
                                   R"(XICRegionEnd="4" XICStart="5" XICEnd="6" peakState="ok")";
    const std::string two = "<partner><xic " + attributes + "/><xic " + attributes + "/></partner>";
    EXPECT_FALSE(zv_xic().body()->loadFromXmlParent(reader(), reparse(two)));
    EXPECT_FALSE(zv_xic().body()->loadFromXmlParent(reader(), reparse("<partner/>")));

    // The last point decides whether retention times are written again.
    const std::string lastWithoutRt = "<partner><xic " + attributes +
                                      R"(><intensity v="1" v_b="AAAAAAAA8D8=" rt="2.5"/>)"
                                      R"(<intensity v="2" v_b="AAAAAAAAAEA="/></xic></partner>)";
    zv_xic points;
    ASSERT_TRUE(points.body()->loadFromXmlParent(reader(), reparse(lastWithoutRt)));
    EXPECT_THAT(pointsOf(points), testing::ElementsAre(Point{2.5, 0, 1.0}, Point{0, 0, 2.0}));
    // The leading space matters: attributes such as XICPeakStart also end in rt, and a search
    // without the space would find them.
    EXPECT_THAT(written(points, false, true), testing::Not(testing::HasSubstr(" rt=\"")));

    const std::string pointWithoutValue =
        "<partner><xic " + attributes + R"(><intensity rt="2.5"/></xic></partner>)";
    EXPECT_FALSE(zv_xic().body()->loadFromXmlParent(reader(), reparse(pointWithoutValue)));
}

// The bound only decides whether the attribute is written. The points keep their own ids, so the
// text holds 0 and not 9.
TEST_F(Ms1XicXml, ScanIdsSetOnTheBoundsAreWrittenForEveryPoint) {
    FilledXic xic;
    xic.points() = {{0, 0, 1.0}, {0, 0, 2.0}};
    EXPECT_THAT(written(xic, false, true), testing::Not(testing::HasSubstr("scanid=")));
    xic.setStartScanId(9);
    const std::string text = written(xic, false, true);
    EXPECT_THAT(text, testing::HasSubstr(R"(scanid="0")"));
}

} // namespace
} // namespace zentavo
