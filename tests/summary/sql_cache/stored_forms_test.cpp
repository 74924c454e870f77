/*
 * Pins the exact bytes and integer keys that the zv_peptidesumsql helpers produce, so that a
 * change of stored layout fails here even if encoder and decoder still agree with each other.
 * Expected blobs are spelled out byte by byte, least significant byte first, and the same lists
 * are then decoded again. Damaged blobs check that a decoder reports failure yet keeps what the
 * bytes really hold.
 */
#include "summary/sql_cache/peptide_summary_sql.hpp"

#include <gmock/gmock.h>

#include <cstddef>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::zv_peptidesumsql;
using testing::ElementsAreArray;

std::vector<std::byte> bytes(std::initializer_list<int> values) {
    std::vector<std::byte> result;
    for (const int value : values)
        result.push_back(static_cast<std::byte>(value));
    return result;
}

TEST(SqlCacheStoredForms, SourceRanksAreRunLengthPairsAfterAWordCount) {
    const std::vector<unsigned short> codes = {5, 5, 5, 7};
    // The leading eight bytes count 16-bit words, not codes or pairs: three 5s and one 7 make the
    // pairs (3, 5) and (1, 7), hence 4.
    EXPECT_THAT(zv_peptidesumsql::sourceRankBlob(codes),
                ElementsAreArray(bytes({4, 0, 0, 0, 0, 0, 0, 0, 3, 0, 5, 0, 1, 0, 7, 0})));
    EXPECT_THAT(zv_peptidesumsql::sourceRankBlob({}),
                ElementsAreArray(bytes({0, 0, 0, 0, 0, 0, 0, 0})));

    // A run holds at most 65535 codes: 70000 give 65535 and 4465 (0x1171).
    const std::vector<unsigned short> many(70000, 0x1234);
    EXPECT_THAT(zv_peptidesumsql::sourceRankBlob(many),
                ElementsAreArray(bytes(
                    {4, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0x34, 0x12, 0x71, 0x11, 0x34, 0x12})));

    for (const auto& list : {codes, many, std::vector<unsigned short>{1, 2, 2, 0xffff}}) {
        std::vector<unsigned short> decoded;
        EXPECT_TRUE(
            zv_peptidesumsql::decodeSourceRanks(zv_peptidesumsql::sourceRankBlob(list), decoded));
        EXPECT_EQ(decoded, list);
    }
}

TEST(SqlCacheStoredForms, FlagsArePackedEightToAByteAfterACount) {
    std::vector<bool> ten(10, false);
    ten[0] = ten[9] = true;
    // Flags fill each byte from its lowest bit: flag 9 is bit 1 of the second byte, 0x02. The
    // count, 10, tells the six padding bits from flags.
    EXPECT_THAT(zv_peptidesumsql::flagBlob(ten),
                ElementsAreArray(bytes({10, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02})));
    const std::vector<bool> eight(8, true);
    EXPECT_THAT(zv_peptidesumsql::flagBlob(eight),
                ElementsAreArray(bytes({8, 0, 0, 0, 0, 0, 0, 0, 0xff})));

    for (const auto& list : {ten, eight, std::vector<bool>{}}) {
        // Starts non-empty, so the empty list passes only if decoding drops old contents.
        std::vector<bool> decoded{true};
        EXPECT_TRUE(zv_peptidesumsql::decodeFlags(zv_peptidesumsql::flagBlob(list), decoded));
        EXPECT_EQ(decoded, list);
    }
}

TEST(SqlCacheStoredForms, ADamagedCountReadsOnlyWhatTheBytesHold) {
    // Counts far beyond the bytes, and blobs cut short inside their count.
    std::vector<unsigned short> codes;
    EXPECT_FALSE(zv_peptidesumsql::decodeSourceRanks(
        bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 2, 0, 9, 0}), codes));
    // The one whole pair, length 2 and code 9, is still delivered despite the false result.
    EXPECT_EQ(codes, (std::vector<unsigned short>{9, 9}));
    // Emptied by hand, so the next check shows only that a cut count adds no codes.
    codes.clear();
    EXPECT_FALSE(zv_peptidesumsql::decodeSourceRanks(bytes({4, 0, 0}), codes));
    EXPECT_TRUE(codes.empty());

    std::vector<bool> flags;
    EXPECT_FALSE(zv_peptidesumsql::decodeFlags(
        bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x81}), flags));
    EXPECT_EQ(flags, (std::vector<bool>{true, false, false, false, false, false, false, true}));
}

TEST(SqlCacheStoredForms, ProteinKeysHoldTheFileAboveTheProtein) {
    EXPECT_EQ(zv_peptidesumsql::packCacheKey(2, 5), 2 * (std::int64_t{1} << 54) + 5);
    EXPECT_EQ(zv_peptidesumsql::packCacheKey(0, 77), 77);
    // The top file index fills the sign bit: the key is negative, and still decodes.
    const std::int64_t top = zv_peptidesumsql::packCacheKey(1023, 3);
    EXPECT_LT(top, 0);
    // 1023 sets all ten bits above the protein's 54; a sign-extending shift alone would give -1.
    EXPECT_EQ(zv_peptidesumsql::fileIndexOfKey(top), 1023);
    EXPECT_EQ(zv_peptidesumsql::proteinIdOfKey(top), 3);
    EXPECT_EQ(zv_peptidesumsql::fileIndexOfKey(zv_peptidesumsql::packCacheKey(9, 1)), 9);
}

} // namespace
} // namespace kestrix_test
