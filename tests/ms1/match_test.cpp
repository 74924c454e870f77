// Label partners and matches of a precursor quantitation: their bookkeeping, quality thresholds
// and stored forms.

#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/storage/cache_file.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/summary/peptide.hpp"
#include "ms1/match/mz_conversion.hpp"
#include "platform/little_endian.hpp"
#include "support/labelled_search.hpp"
#include "support/open_search.hpp"
#include "xml/helper.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <deque>
#include <limits>

namespace zentavo {
namespace {

using namespace kestrix_test;
using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;
using testing::ElementsAre;
using testing::HasSubstr;
using Body = zv_ms1quant_match_component_body;
using Ratio = zv_ms1quant_match_ratio;

TEST(MzConversion, UsesTheProtonMassOfStoredResultsForEitherSign) {
    using kestrix_internal::calcMzFromRelMass;
    using kestrix_internal::calcRelMassFromMz;
    EXPECT_DOUBLE_EQ(calcMzFromRelMass(1000.0, 2), 1000.0 / 2 + 1.007276);
    EXPECT_DOUBLE_EQ(calcMzFromRelMass(1000.0, -2), 1000.0 / 2 - 1.007276);
    EXPECT_NEAR(calcRelMassFromMz(501.007276, 2), 1000.0, 1e-9);
    EXPECT_NEAR(calcRelMassFromMz(498.992724, -2), 1000.0, 1e-9);
}

/// A partner with records for the given file indexes, each with one peptide key of its own.
Body partnerOf(const std::vector<int>& fileIndexes, const std::string& name = "light") {
    Body body;
    body.name = name;
    body.relativeMass = 1000;
    body.mz = 501.007276;
    body.records.clear();
    for (const int fileIndex : fileIndexes) {
        Body::FileRecord& record = body.records.emplace_back();
        record.fileIndex = fileIndex;
        record.identification = Body::kIdentified;
        record.peptides.insert(zv_peptide_quant_key(fileIndex + 10, 1));
    }
    return body;
}

TEST(MatchComponent, FindsRecordsByFileIndexAndFallsBackToTheFirst) {
    const zv_ms1quant_match_component single;
    EXPECT_EQ(single.getNumFileIndexesMatched(), 1);
    EXPECT_EQ(single.getFileIndex(0), -1);
    EXPECT_EQ(single.getFileIndex(7), -1);

    zv_ms1quant_match_component twoFiles(partnerOf({3, 5, 5}));
    twoFiles.setAbsoluteValue(5, 42);
    EXPECT_EQ(twoFiles.getBody().records[1].absoluteValue, 42);
    EXPECT_EQ(twoFiles.getBody().records[2].absoluteValue, 0) << "the first of a file wins";
    EXPECT_EQ(twoFiles.getXicPtr(9), &twoFiles.getBody().records[0].xic);
    // A record whose file index a reader changes is found under its new one.
    twoFiles.getBody().records[1].fileIndex = 8;
    EXPECT_EQ(twoFiles.getAbsoluteValue(8), 42);
    EXPECT_FALSE(twoFiles.hasAbsoluteValue(3));
}

TEST(MatchComponent, RemovingTheLastPeptideOfARecordUnidentifiesIt) {
    zv_ms1quant_match_component partner(partnerOf({-1}));
    int query = 0;
    int rank = 0;
    ASSERT_TRUE(partner.getPeptideKey(1, query, rank));
    EXPECT_EQ(query, 9);
    EXPECT_FALSE(partner.getPeptideKey(2, query, rank));
    partner.removePeptide(-1, 9, 2);
    EXPECT_TRUE(partner.isComponentIdentified(-1));
    partner.removePeptide(-1, 9, 1);
    EXPECT_FALSE(partner.isComponentIdentified(-1));
    EXPECT_EQ(partner.getNumPeptides(-1), 0);
}

TEST(Indexed, PositionsFollowEveryChangeAndCopiesKeepTheirOwn) {
    zv_indexed<std::map<std::string, int>> ratios{{"B", 2}, {"D", 4}};
    EXPECT_EQ(ratios.nth(1).first, "D");
    ratios.insert_or_assign("A", 1);
    ratios.emplace("C", 3);
    EXPECT_EQ(ratios.nth(0).first, "A");
    EXPECT_EQ(ratios.nth(2).first, "C");
    ratios.find("C")->second = 30;
    EXPECT_EQ(ratios.nth(2).second, 30);

    const auto copy = ratios;
    EXPECT_EQ(copy.nth(3).first, "D");
    ratios.erase("A");
    ratios.clear();
    EXPECT_EQ(copy.nth(3).first, "D") << "the copy's positions are its own";
    EXPECT_EQ(copy.nth(0).first, "A");
    EXPECT_TRUE(ratios.empty());
    ratios = {{"E", 5}};
    EXPECT_EQ(ratios.nth(0).first, "E");
}

TEST(SortedSet, KeepsOneOfEachInOrderWhateverTheOrderOfInsertion) {
    const struct {
        std::vector<int> inserted;
        std::vector<int> expected;
    } cases[] = {
        {{}, {}},
        {{1, 2, 5}, {1, 2, 5}},
        {{5, 5, 1, 5, 3, 1}, {1, 3, 5}},
        {{9, 8, 7, 6}, {6, 7, 8, 9}},
        {{2, 4, 3, 4, 4}, {2, 3, 4}},
    };
    for (const auto& c : cases) {
        zv_sorted_set<int> set;
        for (const int value : c.inserted)
            set.insert(value);
        EXPECT_EQ(std::vector<int>(set.begin(), set.end()), c.expected);
        ASSERT_EQ(set.size(), c.expected.size());
        for (std::size_t n = 0; n < c.expected.size(); ++n)
            EXPECT_EQ(set.nth(n), c.expected[n]);
    }
}

TEST(SortedSet, FindsErasesAndComparesAsASet) {
    zv_sorted_set<int> set{4, 1};
    set.insert(4);
    EXPECT_EQ(set.size(), 2u) << "a repeat inserted out of order is dropped";
    EXPECT_FALSE(set.insert(4)) << "a repeat of the last key in order is known at once";
    set.insert(3);
    EXPECT_TRUE(set.contains(3));
    EXPECT_FALSE(set.contains(2));
    EXPECT_EQ(set.count(1), 1u);
    EXPECT_EQ(set.erase(2), 0u);
    EXPECT_EQ(set.erase(1), 1u);
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{3, 4}));
    EXPECT_TRUE(set == (zv_sorted_set<int>{4, 3}));
    EXPECT_FALSE(set == (zv_sorted_set<int>{4}));
    set.insert(0);
    set.compact();
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{0, 3, 4}));
    const zv_sorted_set<int> copy = set;
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(copy.nth(2), 4);
    set = {7};
    EXPECT_EQ(set.nth(0), 7);
}

TEST(MatchComponent, PeptideKeysByPositionFollowInsertionsAndRemovals) {
    zv_ms1quant_match_component partner(partnerOf({-1}));
    const auto keyAt = [&](int n) {
        int query = 0;
        int rank = 0;
        return partner.getPeptideKey(n, query, rank) ? std::pair{query, rank} : std::pair{0, 0};
    };
    EXPECT_EQ(keyAt(1), std::pair(9, 1));
    partner.getBody().records.front().peptides.insert(zv_peptide_quant_key(4, 2));
    EXPECT_EQ(keyAt(1), std::pair(4, 2));
    EXPECT_EQ(keyAt(2), std::pair(9, 1));
    partner.removePeptide(-1, 4, 2);
    EXPECT_EQ(keyAt(1), std::pair(9, 1));
    EXPECT_EQ(keyAt(2), std::pair(0, 0));
}

TEST(MatchComponent, MergingTakesOnlyTheFilesItLacksAndLogsEachDecision) {
    Body here = partnerOf({2});
    const Body other = partnerOf({1, 2}, "heavy");
    zv_errs log(zv_errs::sev_debug2, false);
    EXPECT_TRUE(here.mergeFileIndexes(other, log));
    ASSERT_EQ(here.records.size(), 2u);
    EXPECT_EQ(here.records[1].fileIndex, 1);
    EXPECT_EQ(here.records[0].peptides.begin()->serialise(),
              zv_peptide_quant_key(12, 1).serialise());
    ASSERT_EQ(log.getNumberOfErrors(), 3);
    EXPECT_THAT(log.getErrorString(1), HasSubstr("Name: heavy (light)"));
    EXPECT_THAT(log.getErrorString(2), HasSubstr("Successfully merging file_index: 1"));
    EXPECT_THAT(log.getErrorString(3), HasSubstr("Duplicate file_index: 2"));
}

TEST(MatchRange, WidensToEitherSideAndWritesItsEnds) {
    zv_ms1quant_match_range range(10, 5.0);
    range.extend(12, 6.0);
    range.extend(8, 4.0);
    range.extend(11, 5.5);
    double start = 0;
    double end = 0;
    int first = 0;
    int last = 0;
    range.getRt(start, end);
    range.getScan(first, last);
    EXPECT_EQ(std::tuple(start, end, first, last), std::tuple(4.0, 6.0, 8, 12));
}

/// A document written in memory, saved as text and parsed again.
class PartnerXml : public testing::Test {
protected:
    PartnerXml()
        : search_(labelledSearch({{"PEPTIDEK"}})), quant_(search_.summary(), precursorMethod()) {
        root_ = writer_.createRootElement("match", nullptr);
    }

    zv_XMLElement partnerElement() { return writer_.createChildElement(root_, "partner"); }

    /// The first partner element of the saved text, for a reader of its own.
    zv_XMLElement reparse() {
        std::string text;
        EXPECT_EQ(writer_.saveToString("match", text), "");
        saved_ = text;
        readers_.emplace_back();
        EXPECT_TRUE(reader().parseBufferNoSchema("match", saved_.data(), saved_.size()));
        return reader().getChildElement(reader().getRootElement(), "partner");
    }
    zv_XMLHelper& reader() { return readers_.back().xml; }

    struct Reader {
        zv_errs errors;
        zv_XMLHelper xml{&errors};
    };

    OpenSearch search_;
    zv_ms1quantitation quant_;
    zv_errs writerErrors_;
    zv_XMLHelper writer_{&writerErrors_};
    zv_XMLElement root_;
    std::deque<Reader> readers_;
    std::string saved_;
};

TEST_F(PartnerXml, RoundTripsARecordWithItsRangesPeptidesAndValues) {
    Body body = partnerOf({4});
    Body::FileRecord& record = body.records.front();
    record.hasMatchedRho = true;
    record.matchedRho = 0.1 + 0.2;
    record.ranges = {zv_ms1quant_match_range(812, 31.5)};
    record.ranges.front().extend(830, 32.125);
    record.peptides.insert(zv_peptide_quant_key(3, 2));
    body.saveToXml(writer_, partnerElement(), "PEPTIDEK", "0000000000", 0, true, true, "", quant_);
    const zv_XMLElement element = reparse();
    EXPECT_THAT(saved_, HasSubstr("rt=\"31.5-32.125\""));
    EXPECT_THAT(saved_, HasSubstr("scan=\"812-830\""));
    EXPECT_THAT(saved_, testing::Not(HasSubstr("matchedFraction")));

    Body loaded;
    ASSERT_TRUE(loaded.loadFromXml(reader(), element, 2))
        << readers_.back().errors.getLastErrorString();
    const Body::FileRecord& back = loaded.records.front();
    EXPECT_EQ(loaded.name, "light");
    EXPECT_EQ(back.fileIndex, 4);
    EXPECT_EQ(back.identification, Body::kIdentified);
    EXPECT_EQ(back.matchedRho, 0.1 + 0.2) << "read bit for bit";
    EXPECT_FALSE(back.hasMatchedFraction);
    // An absolute value never set is written all the same, and so comes back set.
    EXPECT_TRUE(back.hasAbsoluteValue);
    EXPECT_EQ(back.peptides.size(), 2u);
    EXPECT_NEAR(loaded.relativeMass, kestrix_internal::calcRelMassFromMz(loaded.mz, 2), 1e-9);
    ASSERT_EQ(back.ranges.size(), 1u);
    const auto& range = back.ranges.front().getBody();
    EXPECT_EQ(std::tuple(range.startRt, range.endRt, range.startScan, range.endScan),
              std::tuple(31.5, 32.125, 812, 830));
}

TEST_F(PartnerXml, ReadsRangeTextsWithZeroAsAValue) {
    const struct {
        const char* rt;
        const char* scan;
        double start;
        double end;
        int first;
        int last;
    } cases[] = {
        {"12.5-13.1", "5-9", 12.5, 13.1, 5, 9},
        {"13.1-12.5", "9-5", 12.5, 12.5, 5, 5}, // a smaller later number moves both ends
        {"0-5", "0-3", 0, 5, 0, 3},
        {"1-3,2", "7", 1, 3, 7, 7},
        {"1,3", "7", 1, 1, 7, 7}, // the first number ends only at a "-"
    };
    for (const auto& c : cases) {
        const zv_XMLElement element = partnerElement();
        Body().saveToXml(writer_, element, "P", "0", 0, false, false, "", quant_);
        const zv_XMLElement range = writer_.createChildElement(element, "range");
        writer_.setValue(range, "rt", c.rt, true);
        writer_.setValue(range, "scan", c.scan, true);
    }
    std::string text;
    ASSERT_EQ(writer_.saveToString("match", text), "");
    readers_.emplace_back();
    ASSERT_TRUE(reader().parseBufferNoSchema("match", text.data(), text.size()));
    int index = 0;
    for (const auto& c : cases) {
        Body loaded;
        ASSERT_TRUE(loaded.loadFromXml(
            reader(), reader().getChildElement(reader().getRootElement(), "partner", index++), 2));
        const auto& range = loaded.records.front().ranges.at(0).getBody();
        EXPECT_EQ(std::tuple(range.startRt, range.endRt, range.startScan, range.endScan),
                  std::tuple(c.start, c.end, c.first, c.last))
            << c.rt;
    }
}

TEST_F(PartnerXml, APartnerWithoutItsChromatogramOrNameDoesNotLoad) {
    writer_.setValue(partnerElement(), "component", "light", true);
    const zv_XMLElement element = reparse();
    Body loaded;
    EXPECT_FALSE(loaded.loadFromXml(reader(), element, 2));
    EXPECT_FALSE(reader().isValid());
}

zv_cache_stream streamOfVersion(int version, Body& written) {
    zv_cache_stream full;
    written.saveToStream(full, 0);
    // The fields that each version added, from the end: file index and matched values (5, 6),
    // name (4), modifications (3), absolute value (2).
    std::size_t cut = full.getBufferLength();
    const std::size_t tail[] = {4 + 8 + 4 + 8, 4, 4 + written.name.size(),
                                8 + written.varMods.size() + written.summedMods.size(), 4 + 8};
    for (int v = 6; v > version; --v)
        cut -= tail[6 - v];
    std::string bytes(full.getBuffer(), cut);
    kestrix_internal::storeLittleEndian(bytes.data(), std::int32_t{version});
    zv_cache_stream stream;
    stream.addBytes(bytes.data(), bytes.size());
    return stream;
}

TEST(MatchComponentStream, ReadsEveryVersionAndKeepsWhatOldOnesLack) {
    auto file = std::make_shared<zv_cache_file>();
    for (int version = 1; version <= 6; ++version) {
        Body written = partnerOf({3});
        written.varMods = "0100";
        written.summedMods = "0000";
        written.records[0].hasAbsoluteValue = true;
        written.records[0].absoluteValue = 7.5;
        written.records[0].ranges = {zv_ms1quant_match_range(4, 1.5)};
        zv_cache_stream stream = streamOfVersion(version, written);

        Body loaded = partnerOf({9}, "kept");
        loaded.varMods = "old";
        ASSERT_TRUE(loaded.loadStream(stream, file, 2, 0)) << version;
        const Body::FileRecord& record = loaded.records[0];
        EXPECT_EQ(record.hasAbsoluteValue, version >= 2) << version;
        EXPECT_EQ(loaded.varMods, version >= 3 ? "0100" : "") << version;
        EXPECT_EQ(loaded.name, version >= 4 ? "light" : "kept") << version;
        EXPECT_EQ(record.fileIndex, version >= 5 ? 3 : 9) << version;
        EXPECT_EQ(record.ranges.size(), 1u) << version;
        EXPECT_EQ(record.peptides.size(), 2u) << version;
        EXPECT_DOUBLE_EQ(loaded.mz, 1000.0 / 2 + 1.007276);
    }
}

TEST(MatchComponentStream, DamagedRecordsFail) {
    auto file = std::make_shared<zv_cache_file>();
    Body written = partnerOf({3});
    zv_cache_stream good;
    written.saveToStream(good, 0);
    const std::string bytes(good.getBuffer(), good.getBufferLength());
    // The range count sits after the version, the chromatogram header, the flag and the mass.
    zv_cache_stream header;
    written.records[0].xic.body()->saveToStream(header);
    const std::size_t rangeCount = 4 + header.getBufferLength() + 4 + 8;

    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"version 0",
         [&] {
             std::string b = bytes;
             kestrix_internal::storeLittleEndian(b.data(), std::int32_t{0});
             return b;
         }()},
        {"cut short", bytes.substr(0, bytes.size() - 3)},
        {"huge range count",
         [&] {
             std::string b = bytes;
             kestrix_internal::storeLittleEndian(b.data() + rangeCount, std::int32_t{0x7fffffff});
             return b;
         }()},
        {"negative range count",
         [&] {
             std::string b = bytes;
             kestrix_internal::storeLittleEndian(b.data() + rangeCount, std::int32_t{-1});
             return b;
         }()},
    };
    for (const auto& c : cases) {
        zv_cache_stream stream;
        stream.addBytes(c.bytes.data(), c.bytes.size());
        Body loaded;
        EXPECT_FALSE(loaded.loadStream(stream, file, 2, 2)) << c.what;
        EXPECT_EQ(loaded.records.size(), c.what == std::string("version 0") ? 1u : 3u) << c.what;
    }
}

/// A match of a quantitation under a light, medium and heavy method.
class MatchOfMethod : public testing::Test {
protected:
    explicit MatchOfMethod(const std::string& extra = "",
                           const std::string& protocol = "<precursor/>")
        : search_(labelledSearch({{"PEPTIDEK"}})),
          quant_(search_.summary(), readQuantMethod(labelledMethodDocument(
                                        "<component name=\"light\"/><component name=\"medium\"/>"
                                        "<component name=\"heavy\"/><report_ratio name=\"H/L\"/>" +
                                        extra + "<protocol>" + protocol + "</protocol>"))),
          match_(new zv_ms1quant_match_body(quant_)) {}

    OpenSearch search_;
    zv_ms1quantitation quant_;
    zv_ms1quant_match match_;
};

TEST_F(MatchOfMethod, KeepsPartnersInTheMethodsOrderAndMergesRepeats) {
    EXPECT_EQ(match_.addComponent(zv_ms1quant_match_component(partnerOf({-1}))), nullptr)
        << "the first partner is added by one of the add...Component(peptide...) forms";
    zv_ms1quant_match_body& body = *match_.getBody();
    for (const char* name : {"heavy", "light", "medium"})
        ASSERT_NE(body.insertComponent(partnerOf({-1}, name)), nullptr) << name;
    EXPECT_EQ(body.insertComponent(partnerOf({-1}, "other")), nullptr);
    ASSERT_NE(match_.addComponent(zv_ms1quant_match_component(partnerOf({1}, "light"))), nullptr);
    ASSERT_EQ(match_.getNumComponents(), 3);
    EXPECT_EQ(match_.getComponent(1).getComponent(), "light");
    EXPECT_EQ(match_.getComponent(2).getComponent(), "medium");
    EXPECT_EQ(match_.getComponent(3).getComponent(), "heavy");
    EXPECT_EQ(match_.getComponent(1).getNumFileIndexesMatched(), 2);
    EXPECT_EQ(match_.getComponent(4).getComponent(), "");

    ASSERT_NE(match_.addCreatedComponent("heavy"), nullptr);
    EXPECT_TRUE(match_.removeComponent("medium"));
    EXPECT_EQ(match_.getNumComponents(), 2);
}

TEST_F(MatchOfMethod, HitsAndTheirMarksAreKeptPerRatioName) {
    EXPECT_TRUE(match_.addProteinHit(1, 0));
    EXPECT_FALSE(match_.addProteinHit(1, 0));
    EXPECT_EQ(match_.getNumHits(), 1);
    EXPECT_EQ(match_.getHit(0), nullptr);
    EXPECT_EQ(match_.getHit(2), nullptr);
    ASSERT_NE(match_.getHit(1), nullptr);
    EXPECT_EQ(match_.getHit(1)->getAccession(), "P1");

    EXPECT_FALSE(match_.isHitRatioExcluded("A", 1, 0));
    match_.clearHitRatioExcluded("A", 1, 0);
    EXPECT_FALSE(match_.isHitRatioExcluded("A", 1, 0));
    match_.setHitRatioExcluded("A", 1, 0);
    EXPECT_TRUE(match_.isHitRatioExcluded("A", 1, 0));
    EXPECT_FALSE(match_.isHitRatioExcluded("B", 1, 0));

    // A hit that the summary lacks is reported once a lookup, and gives none.
    match_.addProteinHit(9, 0);
    EXPECT_EQ(match_.getHit(2), nullptr);
    EXPECT_THAT(quant_.getLastErrorString(),
                HasSubstr("Protein hit not found for protein (Unknown) at reference 9"));
    EXPECT_EQ(zv_ms1quant_match_body::HitKeyString({7, 2}), "7.2");
    EXPECT_EQ(zv_ms1quant_match_body::HitKeyString({7, -1}), "7");
}

TEST_F(MatchOfMethod, ClearingAMarkLeavesAnEntryOfTheRatioNameInTheBody) {
    // The body's mark maps are public: clearing makes the name's entry when it is missing, and
    // keeps it when its last hit goes.
    const zv_ms1quant_match_body& body = *match_.getBody();
    match_.clearHitRatioExcluded("A", 1, 0);
    ASSERT_TRUE(body.excluded.contains("A"));
    EXPECT_TRUE(body.excluded.at("A").empty());
    match_.setHitRatioOutlier("B", 1, 0);
    match_.clearHitRatioOutlier("B", 1, 0);
    ASSERT_TRUE(body.outliers.contains("B"));
    EXPECT_TRUE(body.outliers.at("B").empty());
    EXPECT_FALSE(body.outliers.contains("A"));
}

TEST_F(MatchOfMethod, RatiosByPositionAreInNameOrderAfterEachChange) {
    const auto ratioOf = [](const char* name) {
        Ratio ratio;
        ratio.setValue(name, 1.0, 0.1, false, true);
        return ratio;
    };
    match_.setPeptideRatio("M/L", ratioOf("M/L"));
    EXPECT_EQ(match_.getPeptideRatio(0).getRatioName(), "M/L");
    match_.setPeptideRatio("H/L", ratioOf("H/L"));
    ASSERT_EQ(match_.getNumPeptideRatios(), 2);
    EXPECT_EQ(match_.getPeptideRatio(0).getRatioName(), "H/L");
    EXPECT_EQ(match_.getPeptideRatio(1).getRatioName(), "M/L");
    EXPECT_EQ(match_.getPeptideRatio(2).getRatioName(), "");
}

TEST_F(MatchOfMethod, AnEmptyMatchReadsAsNothingAndIgnoresSetters) {
    zv_ms1quant_match empty;
    EXPECT_TRUE(empty.getKey().isNil());
    EXPECT_EQ(empty.getPeptideString(), "");
    EXPECT_EQ(empty.getNumComponents(), 0);
    EXPECT_EQ(empty.getComponent("light").getComponent(), "");
    EXPECT_FALSE(empty.hasPeptideRatio("H/L"));
    EXPECT_EQ(empty.getHit(1), nullptr);
    EXPECT_EQ(empty.getCorrectionMatrix().sizei(), 0u);
    empty.setKey(4);
    empty.setDisplayIntensity(2);
    empty.applyThresholds();
    EXPECT_EQ(empty.addIdentifiedComponent(zv_peptide(), zv_quant_component(), -1), nullptr);
    EXPECT_TRUE(empty.getKey().isNil());
    EXPECT_EQ(zv_ms1quant_match::getXmlCode(zv_ms1quant_match::CHARGETYPE_ORIGINAL),
              "matchChargeOriginal");
    EXPECT_EQ(zv_ms1quant_match::getXmlCode(static_cast<zv_ms1quant_match::chargeType>(7)),
              "matchChargeAllCharge");
    EXPECT_EQ(zv_ms1quant_match::getCodeFromXml("matchchargeoriginal"),
              zv_ms1quant_match::CHARGETYPE_ALL);
}

class MatchThresholds : public MatchOfMethod {
protected:
    MatchThresholds()
        : MatchOfMethod(
              "<quality isolated_precursor=\"true\" isolated_precursor_threshold=\"0.5\"/>"
              "<integration elution_profile_correlation_threshold=\"-1\"/>") {
        match_.addProteinHit(1, 0);
        match_.getChargeStateData().setMatchedFraction(0.9);
        match_.getChargeStateData().setMatchedRho(1);
    }

    Ratio judged(double value, double quality, int status = 0, bool include = true) {
        Ratio ratio;
        ratio.setValue("H/L", value, quality, false, include);
        ratio.setStatus(status);
        ratio.setInclude(include);
        match_.setPeptideRatio("H/L", ratio);
        match_.applyThresholds();
        return ratio;
    }
};

TEST_F(MatchThresholds, FailuresSetTheirBitsAndExcludeTheRatioFromItsHits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        double quality;
        int status;
        bool valid;
    } cases[] = {
        {2.0, 500.0, 0, true}, // a threshold of -1 stands for 999
        {2.0, 1000.0, Ratio::RS_FITEXYSIGMA, true},
        {0.0, 1.0, Ratio::RS_NEGATIVERATIO, false},
        {nan, 1.0, Ratio::RS_NODATA, false},
        {inf, 1.0, Ratio::RS_INFINITERATIO, false},
    };
    for (const auto& c : cases) {
        const Ratio ratio = judged(c.value, c.quality);
        EXPECT_EQ(ratio.getStatus(), c.status) << c.value << " " << c.quality;
        EXPECT_EQ(ratio.isValid(), c.valid) << c.value;
        EXPECT_EQ(ratio.isIncluded(), c.status == 0) << c.value;
        EXPECT_EQ(match_.isHitRatioExcluded("H/L", 1, 0), c.status != 0) << c.value;
    }

    match_.getChargeStateData().setMatchedFraction(0.4);
    const Ratio isolated = judged(2.0, 1.0, Ratio::RS_TOTALINTENSITYFAILED);
    EXPECT_EQ(isolated.getStatus(),
              Ratio::RS_ISOLATEDPRECURSORFAILED | Ratio::RS_TOTALINTENSITYFAILED)
        << "earlier failures stay";
    EXPECT_TRUE(match_.isHitRatioExcluded("H/L", 1, 0));
}

TEST_F(MatchThresholds, APlainOkRatioThatPassesIsLeftAsItWas) {
    match_.setHitRatioExcluded("H/L", 1, 0);
    const Ratio ok = judged(2.0, 1.0, Ratio::RS_OK, false);
    EXPECT_FALSE(ok.isIncluded());
    EXPECT_TRUE(match_.isHitRatioExcluded("H/L", 1, 0));
}

TEST_F(MatchOfMethod, ACopyForAnotherChargeKeepsFileIndexesButNoIdentification) {
    zv_ms1quant_match_body& body = *match_.getBody();
    body.chargeState = 2;
    body.components.emplace_back(partnerOf({0, 1}));
    Ratio ratio;
    ratio.setValue("H/L", 2, 0, false, true);
    match_.setPeptideRatio("H/L", ratio);
    match_.addProteinHit(1, 0);
    const zv_ms1quant_match copy(new zv_ms1quant_match_body(body, 3));
    EXPECT_EQ(copy.getChargeState(), 3);
    EXPECT_EQ(copy.getNumPeptideRatios(), 0);
    EXPECT_EQ(copy.getNumHits(), 1);
    const zv_ms1quant_match_component partner = copy.getComponent(1);
    ASSERT_EQ(partner.getNumFileIndexesMatched(), 2);
    EXPECT_EQ(partner.getFileIndex(1), 1);
    EXPECT_FALSE(partner.isComponentIdentified(1));
    EXPECT_EQ(partner.getNumPeptides(1), 0);
    EXPECT_DOUBLE_EQ(partner.getMoverz(), 1000.0 / 3 + 1.007276);
}

} // namespace
} // namespace zentavo

namespace zentavo {
namespace {

TEST(PartnerXmlReplicate, APeptideMatchOfAnotherDataFileIsLeftOut) {
    // A single results file places every query in its data file 1.
    OpenSearch search(labelledSearch({{"PEPTIDEK"}}));
    const zv_ms1quantitation quant(search.summary(), readQuantMethod(labelledMethodDocument(
                                                         lightHeavyMethod("<replicate/>"))));
    const struct {
        int fileIndex;
        bool written;
    } cases[] = {{1, true}, {5, false}};
    for (const auto& c : cases) {
        zv_errs errors;
        zv_XMLHelper xml(&errors);
        const zv_XMLElement root = xml.createRootElement("match", nullptr);
        Body body = partnerOf({c.fileIndex});
        body.records.front().peptides = {zv_peptide_quant_key(1, 1)};
        body.saveToXml(xml, xml.createChildElement(root, "partner"), "PEPTIDEK", "0000000000", 0,
                       false, false, "", quant);
        std::string text;
        ASSERT_EQ(xml.saveToString("match", text), "");
        EXPECT_EQ(text.find("<matches") != std::string::npos, c.written) << c.fileIndex;
    }
}

} // namespace
} // namespace zentavo
