#include "summary/text/field_reader.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::FieldReader;

/// Where a reader stands after the fields that were compared.
struct Reading {
    bool atEnd;
    // The defaulted comparison takes this as a pointer, so two readings agree when both point to
    // the same name or both are null.
    const char* missing;
    std::string rest;

    bool operator==(const Reading&) const = default;
};

std::string restOf(FieldReader& fields) {
    std::string rest;
    // Splits at line ends instead of commas, so the delimiters still unread stay visible in the
    // result, and the bar after each piece makes an empty one count.
    while (!fields.atEnd())
        rest += std::string(fields.text("rest", '\n')) + '|';
    return rest;
}

/// Reads the fields of `value` by `integer()` and `real()` in turn, one field before the last with
/// `';'`, and again through `text()` and the general readers, and tells where they differ.
void expectAsGeneralReaders(const std::string& value, int numFields) {
    FieldReader fast(value);
    FieldReader general(value);
    for (int field = 0; field < numFields; ++field) {
        // With four fields the one at index 2 is read up to ';'. With a single field the index
        // would be -1, so ',' is used throughout.
        const char delimiter = field == numFields - 2 ? ';' : ',';
        std::uint64_t fastBits = 0;
        std::uint64_t generalBits = 0;
        if (field % 2 == 0) {
            fastBits = static_cast<std::uint32_t>(fast.integer("field", delimiter));
            generalBits = static_cast<std::uint32_t>(
                kestrix_internal::toInt(general.text("field", delimiter)));
        } else {
            // Bits are compared, not values: 0.0 == -0.0 would hide a lost sign, and a NaN would
            // never equal itself.
            fastBits = std::bit_cast<std::uint64_t>(fast.real("field", delimiter));
            generalBits = std::bit_cast<std::uint64_t>(
                kestrix_internal::toDouble(general.text("field", delimiter)));
        }
        ASSERT_EQ(fastBits, generalBits) << '"' << value << "\" field " << field;
        ASSERT_EQ(fast.atEnd(), general.atEnd()) << '"' << value << "\" field " << field;
    }
    // Braces evaluate from left to right, so atEnd() and missing() are taken before restOf() moves
    // the reader to its end.
    const Reading fastEnd{fast.atEnd(), fast.missing(), restOf(fast)};
    const Reading generalEnd{general.atEnd(), general.missing(), restOf(general)};
    ASSERT_EQ(fastEnd, generalEnd) << '"' << value << '"';
}

TEST(FieldReader, NumbersAreReadAsTheGeneralReadersReadThemAtTheirBoundaries) {
    // Each one field of its own, then all together in one value.
    const std::vector<std::string> fields = {
        "0",
        "7",
        "-5",
        "+5",
        " 12",
        "\t12",
        "12 ",
        "123456789",
        "1234567890",
        "2147483647",
        "2147483648",
        "-2147483649",
        "99999999999999999999",
        "",
        "-",
        "-0",
        "-0.0",
        "0.000000",
        "1270.536233",
        "-0.003200",
        "999999999999999",
        "999999999999999.5",
        "99999999999999.95",
        "0.000000000000001",
        "9007199254740993",
        "1.",
        ".5",
        "-.5",
        "1.5.2",
        "1e5",
        "1.5E-3",
        "0x1p3",
        "0X10",
        "inf",
        "-nan",
        "12abc",
        "0000000000000012.5",
        "\n3",
    };
    for (const std::string& field : fields) {
        expectAsGeneralReaders(field, 1);
        // Asks for one field more than the value has, so both readers must treat the missing one
        // alike.
        expectAsGeneralReaders(field, 2);
        expectAsGeneralReaders(field + ',' + field + ";" + field, 4);
    }
    std::string all;
    for (const std::string& field : fields)
        all += field + ',';
    expectAsGeneralReaders(all, static_cast<int>(fields.size()) + 3);
}

TEST(FieldReader, NumbersAreReadAsTheGeneralReadersReadThemInRandomTexts) {
    // Short runs of what numbers are made of, so that most fields are numbers, many of them
    // nearly so. Run with --gtest_shuffle --gtest_repeat=N for other seeds.
    const std::vector<std::string_view> pieces = {
        "0",   "1", "5", "9", "00", "123", "4567", "89012345", "-",
        "+",   ".", "e", "E", "x",  "p",   " ",    "\t",       "inf",
        "nan", "a", ",", ",", ";",  ":",   "\r",   "12.5",     "0.000",
    };
    std::mt19937_64 random(testing::UnitTest::GetInstance()->random_seed());
    constexpr int kValues = 400'000;
    constexpr int kMaxPieces = 40;
    for (int sample = 0; sample < kValues; ++sample) {
        std::string value;
        // From 0 to 39 pieces; 0 gives the empty value.
        const auto numPieces = random() % kMaxPieces;
        for (std::uint64_t piece = 0; piece < numPieces; ++piece)
            value += pieces[random() % pieces.size()];
        expectAsGeneralReaders(value, 1 + static_cast<int>(random() % 12));
        // An ASSERT in the helper leaves the helper alone, not this test. Without this check one
        // fault could be reported for thousands of values.
        if (HasFatalFailure())
            return;
    }
}

TEST(FieldReader, PlainDecimalsOfEveryShapeAreReadAsTheGeneralReaderReadsThem) {
    // One more than the seed of the test above, so that the two do not draw the same sequence.
    std::mt19937_64 random(testing::UnitTest::GetInstance()->random_seed() + 1);
    // Beyond 15 digits a double can no longer keep every decimal, so the lengths lie on both sides
    // of that limit.
    constexpr int kMaxDigits = 18;
    constexpr int kSamples = 400;
    for (int numDigits = 1; numDigits <= kMaxDigits; ++numDigits) {
        for (int decimals = 0; decimals < numDigits; ++decimals) {
            for (int sample = 0; sample < kSamples; ++sample) {
                std::string field = sample % 2 == 0 ? "" : "-";
                for (int digit = 0; digit < numDigits; ++digit) {
                    // With 5 digits and 2 decimals the point goes before digit index 3, as in
                    // 123.45. Since decimals stays below numDigits, at least one digit comes
                    // before the point.
                    if (digit == numDigits - decimals && decimals > 0)
                        field += '.';
                    field += static_cast<char>('0' + random() % 10);
                }
                // The leading "1," moves the number to index 1, and the helper reads odd indices
                // with real().
                expectAsGeneralReaders("1," + field + ",2", 3);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

TEST(FieldReader, ReadsNoByteAfterAValueThatEndsWhereReadableMemoryEnds) {
    // A value at the very end of a mapped file: the page after it may not be readable, which a
    // search that looks at many bytes at once must not touch.
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* const pages =
        mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    char* const guard = static_cast<char*>(pages) + pageSize;
    // From here on, reading even one byte at `guard` or after it ends the process, so an overrun
    // cannot pass unnoticed.
    ASSERT_EQ(mprotect(guard, pageSize, PROT_NONE), 0);
    const std::string whole = "12,-0.5,PEPTIDEKPEPTIDEKPEPTIDEKPEPTIDEK,3.25,\"ACC\":0:1:9:1;7";
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        const std::string expected = whole.substr(whole.size() - length);
        // The text ends exactly at the guard page whatever its length: 5 bytes start at guard - 5,
        // and 0 bytes at the guard itself.
        char* const value = guard - length;
        std::memcpy(value, expected.data(), length);
        for (const char delimiter : {',', ';', ':'}) {
            FieldReader fields(std::string_view(value, length));
            FieldReader copy(expected);
            while (!fields.atEnd())
                ASSERT_EQ(fields.text("field", delimiter), copy.text("field", delimiter));
            ASSERT_TRUE(copy.atEnd()) << expected;
        }
        FieldReader numbers(std::string_view(value, length));
        FieldReader copy(expected);
        // Fields are read as numbers whatever they hold, peptide letters and quotes included; the
        // copy in ordinary memory gives the expected answers.
        while (!numbers.atEnd()) {
            ASSERT_EQ(numbers.integer("integer"), copy.integer("integer"));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(numbers.real("real")),
                      std::bit_cast<std::uint64_t>(copy.real("real")));
        }
    }
    munmap(pages, 2 * pageSize);
}

} // namespace
} // namespace kestrix_test
