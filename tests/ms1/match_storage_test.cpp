// A match saved to a constant database and its cache container file, and to XML, and read back.

#include "kestrix/logging/error_numbers.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/storage/cache_file.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "ms1/labelled_fixture.hpp"
#include "platform/little_endian.hpp"
#include "support/files.hpp"
#include "support/open_search.hpp"
#include "xml/helper.hpp"

#include <gmock/gmock.h>

namespace zentavo {
namespace {

using namespace kestrix_test;
using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;
using testing::HasSubstr;
using Body = zv_ms1quant_match_body;

/// A quantified labelled search whose first match carries something in every field.
class StoredMatch : public testing::Test {
protected:
    StoredMatch()
        : search_(labelledSearch({{"PEPTIDEK"}, {"PEPTIDEK", true}, {"SAMPLERK"}})),
          method_(readQuantMethod(labelledMethodDocument(
              lightHeavyMethod("<precursor/>", "<report_ratio name=\"L/H\"/>")))),
          quant_(search_.summary(), method_) {
        // Queries 1 to 3 are fed in order. The light peptides bring a heavy partner with them, and
        // PEPTIDEK was also identified as heavy.
        addPeptides(quant_, quant_.getPeptideSummary(), method_, 3);
        measure(quant_, {{{"PEPTIDEK"}, 2.5}, {{"SAMPLERK"}, 4.0, 0.2}});
        match_ = quant_.getMatch(1);
        Body& body = *match_.getBody();
        body.firstXicScanId = 810;
        body.lastXicScanId = 840;
        // The sum is 0.30000000000000004 as a double, so storage that rounds to fewer than 17
        // digits shows up in describe().
        body.displayIntensity = 0.1 + 0.2;
        // Each inner list is a column: 2.5 stands in column 1, row 0. The matrix is not symmetric,
        // so swapped indexes would be noticed.
        body.correctionMatrix = zv_matrix({{1.0, 0.0}, {2.5, -1.0}});
        body.predictionMatrix = zv_matrix(std::vector<std::vector<double>>{{0.5}});
        // Marks belong to a pair of hit and ratio name. They must follow the hit when loading
        // gives it another number.
        body.setHitRatioSet(body.outliers, {1, 0}, "H/L");
        body.setHitRatioSet(body.usedForAverage, {1, 0}, "H/L");
        body.chargeStateData.setMatchedRho(0.75);
        body.chargeStateData.setTotalIntensity(12345.5);
        zv_ms1quant_match_component light = match_.getComponent("light");
        light.setMatchedRho(-1, 0.8);
        light.setAbsoluteValue(-1, 99);
        // Both times are exact in binary, so they compare equal as text after a round trip.
        zv_ms1quant_match_range range(812, 31.5);
        range.extend(830, 32.125);
        light.setRanges(-1, {range});
        zv_xic* xic = light.getXicPtr(-1);
        xic->setPeakStartIndex(3);
        xic->setPeakEndScanId(828);
    }

    // An empty body tied to quant_, whose error list receives what goes wrong while it loads.
    Body fresh() { return Body(quant_); }

    // Declared in the base class, so it outlives the cache and reader of the derived fixture,
    // which use files in this folder.
    TemporaryDirectory folder_;
    OpenSearch search_;
    zv_quant_method method_;
    zv_ms1quantitation quant_;
    zv_ms1quant_match match_;
};

// Maps stored hit references to current ones. Here both hits keep their numbers, so loading
// changes nothing.
const Body::HitRefMap kIdentity = {{{1, 0}, {1, 0}}, {{2, 0}, {2, 0}}};

class StoredMatchInCdb : public StoredMatch {
protected:
    /// Saves the match and opens the files for reading.
    void save(bool everyMethodComponent = true) {
        cache_ = std::make_shared<zv_cache_file>();
        ASSERT_TRUE(cache_->open(folder_.path("matches.cache"), 0));
        zv_tinycdb writer(folder_.path("results.cdb").c_str(), "1", nullptr);
        ASSERT_TRUE(writer.prepareToCreate());
        // One match goes into two files: its record into the database, and a part into the cache,
        // found again through cacheRecordId.
        ASSERT_TRUE(match_.getBody()->saveToCdb(writer, cache_, everyMethodComponent));
        ASSERT_TRUE(writer.finishCreate());
        ASSERT_TRUE(cache_->save());
        // Closing and opening the cache again makes the later load depend on what reached the
        // file, not on what is still in memory.
        cache_->close();
        ASSERT_TRUE(cache_->open(folder_.path("matches.cache"), 0));
        reader_ = std::make_unique<zv_tinycdb>(folder_.path("results.cdb").c_str(), "1", nullptr);
        ASSERT_TRUE(reader_->openIndexFile(false));
    }

    std::shared_ptr<zv_cache_file> cache_;
    std::unique_ptr<zv_tinycdb> reader_;
};

TEST_F(StoredMatchInCdb, RoundTripsEveryFieldAndAGapInTheRatios) {
    // The match has no "L/H" ratio: an unset one is stored in its place, so that the record
    // holds as many as the method has, and it reads back as lacking again.
    ASSERT_FALSE(match_.hasPeptideRatio("L/H"));
    save();
    Body loaded = fresh();
    ASSERT_TRUE(loaded.loadFromCdb(*reader_, 0, cache_, kIdentity)) << quant_.getLastErrorString();
    EXPECT_EQ(describe(loaded), describe(*match_.getBody()));
    EXPECT_EQ(loaded.peptideRatios.count("L/H"), 0u);
    // describe() leaves this number out, so it needs a check of its own.
    EXPECT_EQ(loaded.cacheRecordId, match_.getBody()->cacheRecordId);
}

TEST_F(StoredMatchInCdb, AHitMissingFromTheMapIsDroppedWithItsMarks) {
    save();
    Body loaded = fresh();
    // Hit 1 is now hit 7, and both the hit list and the marks must say so. With the empty map
    // further down, the hit has no current reference, and it goes together with its marks.
    ASSERT_TRUE(loaded.loadFromCdb(*reader_, 0, cache_, {{{1, 0}, {7, 0}}}));
    EXPECT_EQ(loaded.hits, (Body::HitRefs{{7, 0}}));
    EXPECT_TRUE(loaded.isHitRatioSet(loaded.outliers, {7, 0}, "H/L"));
    Body dropped = fresh();
    ASSERT_TRUE(dropped.loadFromCdb(*reader_, 0, cache_, {}));
    EXPECT_TRUE(dropped.hits.empty());
    EXPECT_TRUE(dropped.outliers.empty());
}

TEST_F(StoredMatchInCdb, DamagedRecordsAreRecordedAndDoNotLoad) {
    save();
    // The key is "PM:" and the match number, the same 0 that is passed to loadFromCdb().
    const std::string stored = reader_->getValueFromKey("PM:0");
    ASSERT_FALSE(stored.empty());
    // Offsets of counts: the component count follows the texts.
    const auto withInt = [&](std::size_t offset, std::int32_t value) {
        std::string bytes = stored;
        kestrix_internal::storeLittleEndian(bytes.data() + offset, value);
        return bytes;
    };
    // The charge state data has no fixed length, so it is written alone here just to measure it.
    zv_cache_stream header;
    match_.getBody()->chargeStateData.getBody().saveToStream(header);
    const Body& body = *match_.getBody();
    // Follows the layout of the record: 4 + 8 + 12 + 8 + 8 = 40 bytes of fixed fields, the charge
    // state data, then four texts, each after a length of 4 bytes. A change to the stored fields
    // must be repeated here, or the cases damage some other value.
    const std::size_t componentCount = 4 + 8 + 4 * 3 + 8 + 4 * 2 + header.getBufferLength() + 4 +
                                       body.peptideString.size() + 4 + body.varMods.size() + 4 +
                                       body.readableVarMods.size() + 4 + body.conciseVarMods.size();
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"version 7", withInt(0, 7)},
        {"cut short", stored.substr(0, stored.size() - 5)},
        {"a byte too many", stored + "x"},
        {"huge component count", withInt(componentCount, 0x7fffffff)},
        {"negative component count", withInt(componentCount, -3)},
        {"huge record count", withInt(componentCount + 4, 0x40000000)},
        // The first partner has one record: a damaged one of version 0 goes before it. Any
        // record that fails fails the match, not only the last.
        {"a damaged record before a sound one",
         [&] {
             // The record count of the first partner lies 4 bytes after the component count and is
             // raised from 1 to 2. Its first record begins at 8, where four zero bytes go in as a
             // record of version 0.
             std::string bytes = withInt(componentCount + 4, 2);
             return bytes.insert(componentCount + 8, std::string(4, '\0'));
         }()},
    };
    for (const auto& c : cases) {
        zv_tinycdb damaged(folder_.path(std::string("damaged.cdb")).c_str(), "1", nullptr);
        ASSERT_TRUE(damaged.prepareToCreate());
        ASSERT_TRUE(damaged.saveValueForKey("PM:0", c.bytes));
        ASSERT_TRUE(damaged.finishCreate());
        zv_tinycdb reading(folder_.path("damaged.cdb").c_str(), "1", nullptr);
        ASSERT_TRUE(reading.openIndexFile(false));
        // Without this the error of the case before would still be there and could satisfy the
        // check below.
        quant_.clearAllErrors();
        Body loaded = fresh();
        EXPECT_FALSE(loaded.loadFromCdb(reading, 0, cache_, kIdentity)) << c.what;
        EXPECT_EQ(quant_.getLastError(), zv_errs::ERR_KTX_QUANT_CDB_MATCH_STREAM) << c.what;
    }
    quant_.clearAllErrors();
    Body missing = fresh();
    // No match was saved under 9; the load fails and the error names the key it looked for.
    EXPECT_FALSE(missing.loadFromCdb(*reader_, 9, cache_, kIdentity));
    EXPECT_THAT(quant_.getLastErrorString(), HasSubstr("key: PM:9"));
}

TEST_F(StoredMatchInCdb, CacheMatricesRefuseSizesTheirRecordCannotHold) {
    zv_cache_stream stream;
    Body::saveCacheMatrix(zv_matrix({{1.0, 2.0}, {3.0, 4.0}}), stream);
    zv_matrix back;
    ASSERT_TRUE(Body::loadCacheMatrix(back, stream));
    EXPECT_EQ(back, zv_matrix({{1.0, 2.0}, {3.0, 4.0}}));

    // Written by hand: sizes of 65536 by 65536 followed by a single value. Their product is 2^32,
    // which becomes 0 in 32 bits, so a size check done in that width would let it pass.
    zv_cache_stream huge;
    huge.add(1);
    huge.add(0x10000);
    huge.add(0x10000);
    huge.add(1.0);
    const std::vector<std::vector<double>> five = {{5.0}};
    zv_matrix untouched(five);
    EXPECT_FALSE(Body::loadCacheMatrix(untouched, huge));
    // A refused load must leave the target as it was, not empty or partly filled.
    EXPECT_EQ(untouched, zv_matrix(five));
}

/// The match written into an element, saved as text and parsed again.
class StoredMatchInXml : public StoredMatch {
protected:
    zv_XMLElement writeAndReparse(bool multiFile, bool fullDetail) {
        zv_errs errors;
        zv_XMLHelper writer(&errors);
        const zv_XMLElement root = writer.createRootElement("results", nullptr);
        match_.getBody()->saveToXml(writer, writer.createChildElement(root, "peptideMatch"),
                                    multiFile, fullDetail, {});
        EXPECT_EQ(writer.saveToString("results", saved_), "");
        // Each parse gets its own reader, so elements from an earlier document are not affected by
        // a later one.
        readers_.emplace_back();
        EXPECT_TRUE(reader().parseBufferNoSchema("results", saved_.data(), saved_.size()));
        return reader().getChildElement(reader().getRootElement(), "peptideMatch");
    }
    zv_XMLHelper& reader() { return readers_.back().xml; }

    // The order of the members matters: xml is given the address of errors, which must therefore
    // be built first.
    struct Reader {
        zv_errs errors;
        zv_XMLHelper xml{&errors};
    };
    // A deque does not move its elements when it grows at the end, so the pointer from each xml to
    // its own errors stays valid. A vector would move them.
    std::deque<Reader> readers_;
    std::string saved_;
};

TEST_F(StoredMatchInXml, RoundTripsWithFullDetail) {
    const zv_XMLElement element = writeAndReparse(true, true);
    Body loaded = fresh();
    ASSERT_TRUE(loaded.loadFromXml(reader(), element, kIdentity))
        << readers_.back().errors.getLastErrorString();
    // XML has no cache record to refer to, and -1 says so.
    EXPECT_EQ(loaded.cacheRecordId, -1);
    // Both sides are described with the limits of XML, such as m/z values rounded to six decimals;
    // otherwise fields that the format does not keep would differ.
    EXPECT_EQ(describe(loaded, true), describe(*match_.getBody(), true));
    // The correction matrix's non-zero elements, rows first.
    EXPECT_THAT(saved_, HasSubstr("<correctionMatrixJI col_size=\"2\" row_size=\"2\">"));
    EXPECT_THAT(saved_, HasSubstr("c=\"0\" r=\"0\" val=\"1.000000\""));
    EXPECT_LT(saved_.find("c=\"1\" r=\"0\" val=\"2.500000\""),
              saved_.find("c=\"1\" r=\"1\" val=\"-1.000000\""));
}

TEST_F(StoredMatchInXml, WithoutDetailMatricesAreEmptyAndTheDataSourceIsOne) {
    const zv_XMLElement element = writeAndReparse(false, false);
    Body loaded = fresh();
    ASSERT_TRUE(loaded.loadFromXml(reader(), element, kIdentity));
    EXPECT_EQ(loaded.correctionMatrix.sizei(), 0u);
    EXPECT_TRUE(loaded.chargeStateData.getCalcMz().empty());
    // The source number is not written for a single file, so the reader has to supply 1 itself.
    EXPECT_EQ(loaded.dataSourceId, 1);
    EXPECT_THAT(saved_, testing::Not(HasSubstr("DatasourceID")));
}

TEST_F(StoredMatchInXml, AMatrixElementOutsideItsSizesFailsTheRead) {
    writeAndReparse(true, true);
    std::string damaged = saved_;
    const auto at = damaged.find("c=\"1\" r=\"0\"");
    ASSERT_NE(at, std::string::npos);
    // Replaces the five characters c="1" with as many, so the document stays well formed. Column 9
    // lies outside the two columns the matrix declares, and the whole match must fail to load.
    damaged.replace(at, 5, "c=\"9\"");
    readers_.emplace_back();
    ASSERT_TRUE(reader().parseBufferNoSchema("results", damaged.data(), damaged.size()));
    Body loaded = fresh();
    EXPECT_FALSE(loaded.loadFromXml(
        reader(), reader().getChildElement(reader().getRootElement(), "peptideMatch"), kIdentity));
}

} // namespace
} // namespace zentavo
