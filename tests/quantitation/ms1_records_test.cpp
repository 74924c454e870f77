/*
 * Checks how MS1 quantitation records turn into bytes, index file values and XML, and what their
 * readers leave in a body when the input is damaged. The tests save a record, compare the output
 * with bytes or attributes spelled out by hand, and load it into another body. Handles such as
 * zv_ms1quant_charge_state share one body, and it is the bodies that save and load. One fixture
 * supplies a temporary folder for index files, another an XML writer whose text can be parsed
 * again. Several readers return false yet keep what they read before the failure, and the tests
 * hold them to that.
 */
#include "kestrix/logging/error_list.hpp"
#include "kestrix/quantitation/ms1_records.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "platform/little_endian.hpp"
#include "support/files.hpp"
#include "support/record_bytes.hpp"
#include "support/reparsed_xml.hpp"
#include "xml/helper.hpp"

#include <gmock/gmock.h>

#include <deque>

namespace zentavo {
namespace {

using namespace kestrix_internal;
using namespace kestrix_test;
using Status = zv_ms1quant_peptide_status;
using ChargeBody = zv_ms1quant_charge_state_body;

using Bytes = RecordBytes;

// Gives the tests a root element to write into. reparse() without an argument reads back what was
// written; with one it reads the given text instead.
class XmlRecord : public ReparsedXml {
protected:
    XmlRecord() : ReparsedXml("record") {}
};

class AverageResultsInCdb : public testing::Test {
protected:
    /// Builds the file with whatever `fill` adds to it.
    template <typename Fill>
    void build(Fill fill) {
        // Values can be stored only between prepareToCreate() and finishCreate(). ASSERT_TRUE
        // returns from build() alone, so after a failure here the calling test still runs on.
        zv_tinycdb file(path.c_str(), "1.0", nullptr);
        ASSERT_TRUE(file.prepareToCreate());
        fill(file);
        ASSERT_TRUE(file.finishCreate());
    }

    // Members are initialised in the order of declaration, so folder must stay above path, whose
    // initialiser uses it.
    TemporaryDirectory folder;
    std::string path = folder.path("results.cdb");
};

TEST_F(AverageResultsInCdb, DefaultRecordTakesSixteenBytesAndComesBack) {
    build([](zv_tinycdb& file) {
        EXPECT_TRUE(zv_ms1quant_average_results().getBody().saveToCdb(file));
    });
    zv_tinycdb file(path.c_str(), "1.0", nullptr);
    ASSERT_TRUE(file.openIndexFile(false));
    // Four 32-bit numbers make 4 x 4 = 16 bytes: version 1, then -1 for both hit and member, then
    // 0 for the user's selection.
    EXPECT_EQ(file.getValueFromKey("AverageInfo"), Bytes().i32(1).i32(-1).i32(-1).i32(0).text);
    zv_ms1quant_average_results_body body;
    // A value other than the default, so that a load that left the field alone would be noticed.
    body.referenceHit = 7;
    bool found = false;
    EXPECT_TRUE(body.loadFromCdb(file, found));
    EXPECT_TRUE(found);
    const zv_ms1quant_average_results loaded(body);
    EXPECT_EQ(loaded.getReferenceHitId(), -1);
    EXPECT_EQ(loaded.getReferenceMemberNumber(), -1);
    EXPECT_EQ(loaded.isReferenceUserSelected(), 0);
}

TEST_F(AverageResultsInCdb, RefusesOtherVersionsAndLengthsAndToleratesAbsence) {
    // The version is checked before the fields are read, so version 2 leaves the hit at 5. A wrong
    // length shows only after reading: 12 or 20 bytes instead of 16 fail, but the hit is already
    // 3. A missing key is no error: the load returns true and reports through found that there was
    // nothing.
    const struct {
        std::string value;
        bool result;
        bool found;
        int hit; // what the body holds afterwards; 5 is where it started
    } cases[] = {
        {Bytes().i32(1).i32(3).i32(2).i32(1).text, true, true, 3},
        {Bytes().i32(2).i32(3).i32(2).i32(1).text, false, true, 5},
        {Bytes().i32(1).i32(3).i32(2).text, false, true, 3},
        {Bytes().i32(1).i32(3).i32(2).i32(1).i32(0).text, false, true, 3},
        {"", true, false, 5},
    };
    for (const auto& c : cases) {
        // Each case writes the file anew at the same path. An empty value means that the key isn't
        // stored at all.
        build([&](zv_tinycdb& file) {
            if (!c.value.empty()) {
                EXPECT_TRUE(file.saveValueForKey("AverageInfo", c.value));
            }
        });
        zv_tinycdb file(path.c_str(), "1.0", nullptr);
        ASSERT_TRUE(file.openIndexFile(false));
        zv_ms1quant_average_results_body body;
        body.referenceHit = 5;
        // Starts as the opposite of the expected answer, so the load has to set it in both
        // directions.
        bool found = !c.found;
        EXPECT_EQ(body.loadFromCdb(file, found), c.result) << c.value.size();
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(body.referenceHit, c.hit);
    }
}

TEST_F(XmlRecord, AverageResultsAreThreeRequiredAttributes) {
    zv_ms1quant_average_results_body body;
    body.referenceHit = 4;
    body.referenceMember = 2;
    body.referenceSelectedByUser = true;
    EXPECT_TRUE(body.saveToXml(writer, element));
    const zv_XMLElement root = reparse();
    for (const char* attribute :
         {R"(referenceHit="4")", R"(refSelectedByUser="true")", R"(refMemberNumber="2")"})
        EXPECT_THAT(saved, testing::HasSubstr(attribute));
    zv_ms1quant_average_results_body loaded;
    EXPECT_TRUE(loaded.loadFromXml(reader(), root));
    EXPECT_EQ(loaded.referenceHit, 4);
    EXPECT_EQ(loaded.referenceMember, 2);
    EXPECT_TRUE(loaded.referenceSelectedByUser);

    // The body still holds 2 and true from the load above. Failing on the absent attributes
    // doesn't preserve them: they end as 0 and false.
    const zv_XMLElement partial = reparse(R"(<averageResult referenceHit="4"/>)");
    EXPECT_FALSE(loaded.loadFromXml(reader(), partial));
    EXPECT_EQ(loaded.referenceMember, 0);
    EXPECT_FALSE(loaded.referenceSelectedByUser);
}

TEST(ChargeState, HandlesShareTheirBodyAndBodiesAreCopied) {
    // The eight doubles come in the order that the getters below read them. After them come the
    // buckets by file, the calculated m/z values and the component indexes.
    zv_ms1quant_charge_state first(1, 2, 3, 4, 5, 6, 7, 8, {{0, {{10, 1.5}}}}, {500.25}, {2});
    zv_ms1quant_charge_state shared = first;
    shared.setMatchedRho(0.75);
    EXPECT_EQ(first.getMatchedRho(), 0.75);
    // Building a handle from a body copies the body, lists included, so neither the new intensity
    // nor the added m/z reaches first.
    zv_ms1quant_charge_state copy(first.getBody());
    copy.setTotalIntensity(99);
    copy.getCalcMz().push_back(1);
    EXPECT_EQ(first.getTotalIntensity(), 8);
    EXPECT_EQ(first.getCalcMz().size(), 1U);
    // The sixth value is 0.75 instead of the 6 passed in, because it was set through the shared
    // handle.
    const double expected[] = {1, 2, 3, 4, 5, 0.75, 7, 8};
    const double actual[] = {first.getCorrectedMinSPPwidth(), first.getCorrectedMaxSPPwidth(),
                             first.getCorrectedSPPwidth(),    first.getBucketWidth(),
                             first.getMaxAlignment(),         first.getMatchedRho(),
                             first.getMatchedFraction(),      first.getTotalIntensity()};
    EXPECT_THAT(actual, testing::ElementsAreArray(expected));
}

TEST(ChargeState, BucketsOfFileMinusOneAnswerForEveryFile) {
    // File -1 holds buckets that belong to no particular file. They are given out of order but
    // kept by scan, so bucket 2 is scan 20 with area 2.0, and the overload without a number gives
    // scan 30.
    zv_ms1quant_charge_state all(0, 0, 0, 0, 0, 0, 0, 0, {{-1, {{30, 3.0}, {10, 1.0}, {20, 2.0}}}},
                                 {}, {});
    EXPECT_EQ(all.getNumberOfBuckets(3), 3);
    unsigned int scan = 0;
    double area = 0;
    ASSERT_TRUE(all.getBucket(3, 2, scan, area));
    EXPECT_EQ(scan, 20U);
    EXPECT_EQ(area, 2.0);
    ASSERT_TRUE(all.getBucket(3, scan, area));
    EXPECT_EQ(scan, 30U);
    // The same object, not an equal copy: file 8 falls back on the entry of file -1.
    EXPECT_EQ(&all.getBucketAreas(8), &all.getBucketAreas(-1));

    zv_ms1quant_charge_state perFile(0, 0, 0, 0, 0, 0, 0, 0,
                                     {{0, {{5, 0.5}}}, {1, {{6, 0.6}, {7, 0.7}}}}, {}, {});
    EXPECT_EQ(perFile.getNumberOfBuckets(1), 2);
    EXPECT_EQ(perFile.getNumberOfBuckets(3), 0);
    EXPECT_TRUE(perFile.getBucketAreas(3).empty());
    // Asking for file 3 added an empty entry for it, so the map now has files 0, 1 and 3. Code
    // that counts the entries after a lookup must allow for this.
    EXPECT_EQ(perFile.getBody().bucketAreas.size(), 3U);
    // Bucket numbers run from 1, so with two buckets 0, 3 and -1 are all out of range. A failed
    // lookup must leave both output arguments untouched.
    for (const int n : {0, 3, -1}) {
        scan = 77;
        area = 7.7;
        EXPECT_FALSE(perFile.getBucket(1, n, scan, area)) << n;
        EXPECT_EQ(scan, 77U);
        EXPECT_EQ(area, 7.7);
    }
    EXPECT_FALSE(perFile.getBucket(9, 1, scan, area));
}

TEST(ChargeState, ComponentIndexPastTheEndIsMinusOne) {
    zv_ms1quant_charge_state state(0, 0, 0, 0, 0, 0, 0, 0, {}, {}, {4, 5});
    EXPECT_EQ(state.getIdx2Comp(1), 5);
    // With two entries, index 2 is the first past the end. The index is unsigned, and its largest
    // value must not wrap round to a valid position.
    EXPECT_EQ(state.getIdx2Comp(2), -1);
    EXPECT_EQ(state.getIdx2Comp(~std::uint64_t{0}), -1);
}

TEST(ChargeState, StreamRecordIsAVersionAndEightDoubles) {
    const zv_ms1quant_charge_state state(1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, {}, {}, {});
    zv_cache_stream stream;
    state.getBody().saveToStream(stream);
    Bytes expected;
    expected.i32(1);
    for (const double value : {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5})
        expected.f64(value);
    EXPECT_EQ(bytesOf(stream), expected.text);
    // 4 bytes of version and 8 doubles of 8 bytes: 4 + 64 = 68.
    EXPECT_EQ(stream.getBufferLength(), 68U);

    ChargeBody loaded;
    EXPECT_TRUE(loaded.loadFromStream(stream));
    EXPECT_EQ(loaded.totalIntensity, 8.5);
    EXPECT_EQ(loaded.correctedMinSPPwidth, 1.5);

    // An unknown version stops the reader straight after the version number: the double's 8 bytes
    // are still unread and the body keeps its values.
    auto otherVersion = Bytes().i32(2).f64(9).stream();
    EXPECT_FALSE(loaded.loadFromStream(otherVersion));
    EXPECT_EQ(loaded.correctedMinSPPwidth, 1.5);
    EXPECT_EQ(otherVersion.getBytesAvailable(), 8U);
    // The version is right, but one double follows where eight are due.
    auto truncated = Bytes().i32(1).f64(9).stream();
    EXPECT_FALSE(loaded.loadFromStream(truncated));
}

TEST(ChargeState, CacheRecordOfVersionOneReadsIntoFileMinusOneAndIsRewrittenAsVersionTwo) {
    // Version 1 has no file level: the version, the number of buckets, a scan and an area for
    // each, then the m/z values and the component indexes, each list led by its count.
    auto old = Bytes()
                   .i32(1)
                   .i32(2)
                   .i32(10)
                   .f64(1.25)
                   .i32(20)
                   .f64(2.5)
                   .i32(1)
                   .f64(400.5)
                   .i32(1)
                   .i32(3)
                   .stream();
    ChargeBody body;
    ASSERT_TRUE(body.loadFromCacheStream(old));
    EXPECT_EQ(body.bucketAreas, (ChargeBody::BucketsByFile{{-1, {{10, 1.25}, {20, 2.5}}}}));
    EXPECT_EQ(body.calcMz, std::vector<double>{400.5});
    EXPECT_EQ(body.idx2Comp, std::vector<int>{3});

    // Version 2 puts the number of files and the file's index before the bucket count, here 1 and
    // -1. The rest keeps the order of version 1.
    zv_cache_stream rewritten;
    body.saveToCacheStream(rewritten);
    EXPECT_EQ(bytesOf(rewritten), Bytes()
                                      .i32(2)
                                      .i32(1)
                                      .i32(-1)
                                      .i32(2)
                                      .i32(10)
                                      .f64(1.25)
                                      .i32(20)
                                      .f64(2.5)
                                      .i32(1)
                                      .f64(400.5)
                                      .i32(1)
                                      .i32(3)
                                      .text);
    ChargeBody again;
    ASSERT_TRUE(again.loadFromCacheStream(rewritten));
    EXPECT_EQ(again.bucketAreas, body.bucketAreas);

    zv_cache_stream empty;
    ChargeBody().saveToCacheStream(empty);
    // An empty body is the version and three zero counts: files, m/z values and component indexes.
    EXPECT_EQ(bytesOf(empty), Bytes().i32(2).i32(0).i32(0).i32(0).text);
}

TEST(ChargeState, CacheRecordReaderRejectsLaterVersionsAndDamagedRecords) {
    // The truncated record promises one bucket for file 0 and ends after its scan, 5, with no
    // area. The huge count announces 0x7fffffff buckets with no bytes behind it, and the negative
    // one stands where the number of files belongs.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"version 3", Bytes().i32(3).i32(0).i32(0).i32(0)},
        {"trailing bytes", Bytes().i32(2).i32(0).i32(0).i32(0).i32(0)},
        {"truncated", Bytes().i32(2).i32(1).i32(0).i32(1).i32(5)},
        {"huge count", Bytes().i32(2).i32(1).i32(0).i32(0x7fffffff)},
        {"negative count", Bytes().i32(2).i32(-1).i32(0).i32(0)},
    };
    for (const auto& c : cases) {
        auto stream = c.bytes.stream();
        ChargeBody body;
        EXPECT_FALSE(body.loadFromCacheStream(stream)) << c.what;
    }
}

TEST_F(XmlRecord, ChargeStateWritesExactDoublesAndBucketsWithoutFileMinusOne) {
    const zv_ms1quant_charge_state state(0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 1.0 / 3,
                                         {
                                             {-1, {{4, 0.25}}},
                                             {2, {{9, 1.0 / 7}}},
                                         },
                                         {}, {});
    state.getBody().saveToXml(writer, element, true);
    const zv_XMLElement root = reparse();
    // The readable attributes are rounded to six decimals, yet 1.0 / 3 and 1.0 / 7 come back equal
    // below, so the exact value must be stored beside the text. Buckets of file -1 are written
    // without a file_index, which the reader takes to mean -1.
    EXPECT_THAT(saved, testing::HasSubstr(R"(totalIntensity="0.333333")"));
    EXPECT_THAT(saved, testing::HasSubstr(R"(area="0.250000")"));
    EXPECT_THAT(saved, testing::HasSubstr(R"(file_index="2")"));
    EXPECT_THAT(saved, testing::Not(testing::HasSubstr(R"(file_index="-1")")));
    ChargeBody loaded;
    ASSERT_TRUE(loaded.loadFromXml(reader(), root));
    EXPECT_EQ(loaded.totalIntensity, 1.0 / 3);
    EXPECT_EQ(loaded.bucketAreas, state.getBody().bucketAreas);

    // The fixture's element already has buckets in it, so the form without them needs a writer and
    // a root of its own.
    zv_errs otherErrors;
    zv_XMLHelper other(&otherErrors);
    other.createRootElement("record", nullptr);
    state.getBody().saveToXml(other, other.getRootElement(), false);
    std::string withoutBuckets;
    other.saveToString("record", withoutBuckets);
    EXPECT_THAT(withoutBuckets, testing::Not(testing::HasSubstr("bucketArea")));
}

TEST_F(XmlRecord, ChargeStateReaderPrefersTheExactFormAndStopsAtABadBucket) {
    const std::string doubles = R"(correctedMinSPPwidth="1" correctedMaxSPPwidth="2"
        correctedSPPwidth="3" bucketWidth="4" maxAlignment="5" matchedRho="6"
        matchedFraction="7" totalIntensity="8.5" totalIntensity_b="AAAAAAAAAEA=")";
    // Loading adds to the buckets already there: file 0 keeps its entry, and the bucket without a
    // file_index goes to file -1. For the intensity the _b attribute wins over the text, giving
    // 2.0 and not 8.5.
    ChargeBody loaded;
    loaded.bucketAreas[0][1] = 11;
    ASSERT_TRUE(loaded.loadFromXml(
        reader(), reparse("<r " + doubles + R"(><bucketArea scan="3" area="0.5"/></r>)")));
    EXPECT_EQ(loaded.totalIntensity, 2.0);
    EXPECT_EQ(loaded.bucketWidth, 4.0);
    EXPECT_EQ(loaded.bucketAreas, (ChargeBody::BucketsByFile{{-1, {{3, 0.5}}}, {0, {{1, 11}}}}));

    // The second bucket has no scan. Reading stops there, so the first bucket stays and the valid
    // third one is not reached.
    ChargeBody bad;
    EXPECT_FALSE(bad.loadFromXml(reader(), reparse("<r " + doubles + R"(>
        <bucketArea scan="3" area="0.5"/><bucketArea area="1"/><bucketArea scan="5" area="2"/>
        </r>)")));
    EXPECT_EQ(bad.bucketAreas, (ChargeBody::BucketsByFile{{-1, {{3, 0.5}}}}));

    // The attributes are read before the buckets, and a missing one ends the load before any
    // bucket is added.
    ChargeBody missing;
    EXPECT_FALSE(missing.loadFromXml(
        reader(), reparse(R"(<r correctedMinSPPwidth="1"><bucketArea scan="3" area="0.5"/></r>)")));
    EXPECT_TRUE(missing.bucketAreas.empty());
}

TEST(PeptideStatus, XmlTextsNameTheirStatus) {
    EXPECT_EQ(Status::getXmlCode(Status::PS_OK), "ok");
    EXPECT_EQ(Status::getXmlCode(Status::PS_EXCLUDE_MODFILE), "Excluded because of \"%d\"");
    EXPECT_EQ(Status::getXmlCode(Status::PS_NOMATCHINTHISFRACTION),
              "Excluded because no match to this peptide in any file in this fraction");
    EXPECT_EQ(Status::getXmlCode(Status::PS_MAX), "");
    // Values outside the range, on either side, give an empty text and no failure.
    EXPECT_EQ(Status::getXmlCode(static_cast<Status::peptideStatus>(-1)), "");

    // Fixed texts must match exactly, in letter case and to the last space. The texts that carry
    // details, such as a position, a site or a file number, are recognised whatever those details
    // are. Anything else, the empty text included, counts as not part of the quantitation.
    const struct {
        std::string text;
        Status::peptideStatus status;
    } cases[] = {
        {"ok", Status::PS_OK},
        {"OK", Status::PS_NOTPARTOFQUANTITATION},
        {"ok ", Status::PS_NOTPARTOFQUANTITATION},
        {"", Status::PS_NOTPARTOFQUANTITATION},
        {"Quality failed: peptide sequence not unique", Status::PS_NOTUNIQUE},
        {"Quality failed: score less than threshold ", Status::PS_NOTPARTOFQUANTITATION},
        {"Excluded because of unmodified position=Any site=K", Status::PS_EXCLUDE_UNMODIFIED},
        {"Excluded because of localdef position=Any N-term site=N-term ",
         Status::PS_EXCLUDE_LOCALDEF},
        {"Excluded because of \"12\"", Status::PS_EXCLUDE_MODFILE},
        {"Excluded duplicate from the same query", Status::PS_DUPLICATESAMEQUERY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Status::getCodeFromXml(c.text), c.status) << c.text;
    // Includes the text with "%d" still in it, which must lead back to its own status as well.
    for (int status = Status::PS_OK; status < Status::PS_MAX; ++status) {
        const auto code = static_cast<Status::peptideStatus>(status);
        EXPECT_EQ(Status::getCodeFromXml(Status::getXmlCode(code)), code);
    }
}

TEST(PeptideStatus, DefaultTakesSixteenBytesInAStream) {
    const Status status;
    EXPECT_EQ(status.getQuery(), -1);
    EXPECT_EQ(status.getRank(), -1);
    EXPECT_EQ(status.getComponent(), "");
    EXPECT_EQ(status.getStatus(), Status::PS_NOTPARTOFQUANTITATION);
    zv_cache_stream stream;
    EXPECT_TRUE(status.getBody().saveToCacheStream(stream));
    // Query and rank are -1, 11 is the number of the default status, and 0 is the length of the
    // empty component name.
    EXPECT_EQ(bytesOf(stream), Bytes().i32(-1).i32(-1).i32(11).i32(0).text);

    const Status light(12, 2, "light", Status::PS_OK);
    Status shared = light;
    shared.setStatus(Status::PS_NOTUNIQUE);
    EXPECT_EQ(light.getStatus(), Status::PS_NOTUNIQUE);
    zv_cache_stream second;
    light.getBody().saveToCacheStream(second);
    zv_ms1quant_peptide_status_body loaded;
    EXPECT_TRUE(loaded.loadFromCacheStream(second));
    EXPECT_EQ(loaded.query, 12);
    EXPECT_EQ(loaded.rank, 2);
    EXPECT_EQ(loaded.component, "light");
    EXPECT_EQ(loaded.status, Status::PS_NOTUNIQUE);
}

TEST_F(XmlRecord, PeptideStatusReadsItsStatusOnlyFromAWholeElement) {
    const Status status(3, 1, "heavy", Status::PS_EXCLUDE_LOCALDEF);
    EXPECT_TRUE(status.getBody().saveToXml(writer, element));
    zv_ms1quant_peptide_status_body loaded;
    EXPECT_TRUE(loaded.loadFromXml(reader(), reparse()));
    EXPECT_EQ(Status(loaded).getStatus(), Status::PS_EXCLUDE_LOCALDEF);
    EXPECT_EQ(loaded.component, "heavy");
    EXPECT_EQ(loaded.query, 3);

    zv_ms1quant_peptide_status_body partial;
    // The element has no component. Query and rank are read before that is noticed, but the status
    // is not taken over: it stays PS_OK although the element names another.
    partial.status = Status::PS_OK;
    EXPECT_FALSE(partial.loadFromXml(reader(), reparse(R"(<peptide q="4" r="1"
        status="Quality failed: peptide sequence not unique"/>)")));
    EXPECT_EQ(partial.query, 4);
    EXPECT_EQ(partial.status, Status::PS_OK);
    EXPECT_EQ(partial.component, "");
}

} // namespace
} // namespace zentavo
