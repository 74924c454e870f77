/*
 * Checks the conversions between numbers and text. The C library serves as the reference for
 * decimal doubles: strtod for reading and printf formats for writing, over chosen edge cases and
 * random values from fixed seeds. The lenient readers return a value with the length of text they
 * used, while the checked ones take the whole text or fall back on a given default. Casts and the
 * hex form are compared with written-out results.
 */
#include "platform/numbers.hpp"
#include "platform/value_conversion.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdlib>
#include <random>

namespace {

using namespace kestrix_internal;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(Numbers, IntegersAreReadLenientlyAndSaturate) {
    // The length counts blanks and the sign too: the first text uses 5 characters. A number out of
    // range gives the nearest limit but still uses all its digits, 21 characters for -(2^64 + 1),
    // whose low 64 bits alone would pass for a small number. Without a digit nothing is used.
    const struct {
        const char* text;
        int value;
        std::size_t length;
        bool outOfRange;
    } cases[] = {
        {" \t+12x", 12, 5, false},
        {"-2147483648", INT_MIN, 11, false},
        {"2147483648", INT_MAX, 10, true},
        {"-18446744073709551617,", INT_MIN, 21, true},
        {" -", 0, 0, false},
        {"+-1", 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto number = readInteger(c.text);
        EXPECT_EQ(number.value, c.value) << c.text;
        EXPECT_EQ(number.length, c.length) << c.text;
        EXPECT_EQ(number.outOfRange, c.outOfRange) << c.text;
    }
    EXPECT_EQ(toInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parseInteger<std::uint64_t>("18446744073709551615"), UINT64_MAX);
    // A minus sign is refused here instead of wrapping round to UINT_MAX.
    EXPECT_EQ(parseInteger<unsigned>("-1"), std::nullopt);
}

TEST(Numbers, DoublesAreReadAsTheCLibraryReadsThem) {
    for (const char* text :
         {"",      " ",       "+",        "+-1",      "++1",       "+ 1",
          ".",     ".5",      "5.",       " +1.5e3x", "1e",        "1e+",
          "1,5",   "-0",      "0.000",    "0e5",      "0x",        "-0x1.8p1,2",
          "1e999", "-1e-999", "4.9e-324", "inf",      "-Infinity", "1234.56789012345678901"}) {
        char* end = nullptr;
        const double expected = std::strtod(text, &end);
        const auto number = readDouble(text);
        // Comparing bits tells -0 from 0 and shows an error in the last place.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(number.value),
                  std::bit_cast<std::uint64_t>(expected))
            << text;
        EXPECT_EQ(number.length, static_cast<std::size_t>(end - text)) << text;
    }
    // The view ends after 0x10, which is 16; a reader that ran on to the 5 would return 261.
    EXPECT_EQ(toDouble(std::string_view("0x105", 4)), 16);
}

TEST(Numbers, PlainDecimalsOfEveryLengthAreReadAsTheCLibraryReadsThem) {
    const auto expectAsStrtod = [](const std::string& text) {
        char* end = nullptr;
        const double expected = std::strtod(text.c_str(), &end);
        const auto number = readDouble(text);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(number.value),
                  std::bit_cast<std::uint64_t>(expected))
            << text;
        ASSERT_EQ(number.length, static_cast<std::size_t>(end - text.c_str())) << text;
    };
    for (const char* text : {"816.850720,2+",
                             "-0.001700",
                             "0.000000",
                             "-0.0",
                             "7",
                             "0.1",
                             "0.3",
                             "9007199254740993",
                             "999999999999999",
                             "999999999999999.5",
                             "99999999999999.95",
                             "0.000000000000001",
                             "1.5e3",
                             "12.5E-2",
                             "0x10",
                             "0X",
                             "3.25.1",
                             "12.x",
                             "1.",
                             "-.5",
                             "--1",
                             "00000000000000012.5",
                             "123456789.012345",
                             "1234567890.123456",
                             "5_0",
                             "4 2"})
        expectAsStrtod(text);
    // Every count of digits up to the general reader's and beyond, in every place of the point.
    std::mt19937_64 random(7);
    // The 18 lengths with their places for the point make 171 shapes, at 300 samples each.
    for (int numDigits = 1; numDigits <= 18; ++numDigits) {
        for (int decimals = 0; decimals < numDigits; ++decimals) {
            for (int sample = 0; sample < 300; ++sample) {
                std::string text = sample % 2 == 0 ? "" : "-";
                for (int digit = 0; digit < numDigits; ++digit) {
                    // With 5 digits and 2 decimals the point goes in before digit 3, counted from
                    // 0, as in 123.45. As decimals stays below numDigits, a digit always comes
                    // before the point.
                    if (digit == numDigits - decimals && decimals > 0)
                        text += '.';
                    text += static_cast<char>('0' + random() % 10);
                }
                expectAsStrtod(text + ",2+");
            }
        }
    }
}

TEST(Numbers, CheckedReadersNeedTheWholeText) {
    int integer = 0;
    EXPECT_TRUE(strToLong(" -12", integer, 7));
    EXPECT_EQ(integer, -12);
    // The first failure turns -12 into 7, so the default is written and the old value is not kept.
    for (const char* text : {"", "12 ", "2147483648", "1.0"}) {
        EXPECT_FALSE(strToLong(text, integer, 7)) << text;
        EXPECT_EQ(integer, 7);
    }
    double real = 1;
    // Zero whatever its exponent, so this is no underflow, while 1e-999 below is refused.
    EXPECT_TRUE(strToDoubleChecked("0e-999", real, 7));
    EXPECT_EQ(real, 0);
    for (const char* text : {"", "1 ", "1e999", "1e-999", "inf", "nan"}) {
        EXPECT_FALSE(strToDoubleChecked(text, real, 7)) << text;
        EXPECT_EQ(real, 7);
    }
}

TEST(Numbers, AreWrittenAsPrintfWritesThem) {
    std::vector<double> values = {0, -0.0, 0.5, 2.5, 1e5, 999999.5, 1e-5, 1e300, kInfinity};
    std::mt19937 random(1);
    for (int exponent = -100; exponent < 100; ++exponent)
        values.push_back(std::ldexp(random(), exponent));
    for (const double value : values) {
        for (const int precision : {0, 6, 17, 80}) {
            EXPECT_EQ(formatGeneral(value, precision), formatText("%.*g", precision, value));
            EXPECT_EQ(formatFixed(value, precision), formatText("%.*f", precision, value));
            EXPECT_EQ(formatScientific(value, precision), formatText("%.*e", precision, value));
        }
        // The shortest text must still read back as the same value, infinity included.
        EXPECT_EQ(toDouble(formatShortest(value)), value);
    }
    EXPECT_EQ(formatGeneral(1234567.0), "1.23457e+06");
}

TEST(Numbers, AnOverlongTextIsAFailure) {
    std::string text;
    // The 1, the point and 323 zeros make 325 characters, which fit; one more fails and empties
    // the text.
    EXPECT_TRUE(formatValue(1.0, text, "%.323f"));
    EXPECT_EQ(text, "1." + std::string(323, '0'));
    EXPECT_FALSE(formatValue(1.0, text, "%.324f"));
    EXPECT_EQ(text, "");
}

TEST(Numbers, ValuesBeyondTheIntegersSaturate) {
    EXPECT_EQ(saturatingCast(-2.9), -2);
    EXPECT_EQ(saturatingCast(-kInfinity), INT_MIN);
    EXPECT_EQ(saturatingCast(std::nan("")), 0);
    // 2^63 is one above INT64_MAX, which itself rounds to 2^63 as a double, so a test for greater
    // than that limit would miss it.
    EXPECT_EQ(saturatingCast<std::int64_t>(0x1p63), INT64_MAX);
    EXPECT_EQ(isInfinity(-kInfinity), -1);
    EXPECT_EQ(isInfinity(std::nan("")), 0);
}

TEST(Numbers, HexDoublesKeepEveryBit) {
    // The bytes come lowest first: 1.0 has the bits 3ff0000000000000, so its text ends in f03f.
    const std::pair<double, const char*> cases[] = {
        {1.0, "000000000000f03f"}, {0.05, "9a9999999999a93f"}, {-0.0, "0000000000000080"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(doubleToHex(value), text);
        // Digits after the sixteenth are ignored.
        EXPECT_EQ(doubleToHex(hexToDouble(text + std::string("ff"))), text);
    }
    // 15 digits are too few and give 0. A capital F counts as the digit 0, so F03F comes back as
    // 0030.
    EXPECT_EQ(hexToDouble("000000000000f03"), 0.0);
    EXPECT_EQ(doubleToHex(hexToDouble("000000000000F03F")), "0000000000000030");
    std::string appended = "0.5 ";
    appendDoubleHex(appended, 0.05);
    EXPECT_EQ(appended, "0.5 9a9999999999a93f");
}

} // namespace
