#include "platform/c_strings.hpp"
#include "platform/paths.hpp"
#include "platform/string_hash.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"
#include "platform/value_conversion.hpp"

#include <gmock/gmock.h>

namespace {

using namespace kestrix_internal;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(Text, CaseIsFoldedForAsciiOnly) {
    EXPECT_EQ(toLower("@AZ[\xC9"), "@az[\xC9");
    EXPECT_EQ(toUpper("`az{\xE9"), "`AZ{\xE9");
    EXPECT_EQ(compareIgnoringCase("MaxHits", "maxhits"), 0);
    EXPECT_LT(compareIgnoringCase("a_", "AB"), 0);
    EXPECT_LT(compareIgnoringCase("ab", "ABC"), 0);
    EXPECT_GT(compareIgnoringCase("\xE9", "z"), 0);
    EXPECT_FALSE(startsWithIgnoringCase("Ma", "max"));
    EXPECT_TRUE(endsWithIgnoringCase("F1.DAT", ".dat"));
    EXPECT_EQ(findIgnoringCase("abAB", "Ab", 1), 2u);
    EXPECT_EQ(findIgnoringCase("ab", "b", 9), std::string_view::npos);
}

TEST(Text, SplittingKeepsOrDropsEmptyPieces) {
    EXPECT_THAT(split("a,,b,", ','), ElementsAre("a", "", "b", ""));
    EXPECT_THAT(split("", ','), IsEmpty());
    EXPECT_THAT(splitString("a;b,", ",;"), ElementsAre("a", "b", ""));
    EXPECT_THAT(splitString("a;b", ""), ElementsAre("a;b"));
    EXPECT_THAT(splitWords(" a \t b "), ElementsAre("a", "b"));
    EXPECT_THAT(splitLines("a\r\n\nb\rc\n"), ElementsAre("a", "", "b\rc"));

    std::vector<std::string> pieces = {"old"};
    splitAndTrim("a:: b\t::::c::", pieces, "::");
    EXPECT_THAT(pieces, ElementsAre("a", "b", "", "c", ""));
}

TEST(Text, JoinsAndReplaces) {
    EXPECT_EQ(join(std::vector<std::string>{"", "a", ""}, ", "), ", a, ");
    EXPECT_EQ(joinInts({-1, 2}, ";"), "-1;2;");
    EXPECT_EQ(replaceAll("aaa", "aa", "aaa"), "aaaa");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
}

TEST(Text, Trims) {
    EXPECT_EQ(trim(" \t\r\n"), "");
    EXPECT_EQ(trim("\t a b\n"), "a b");
    const std::pair<std::string, const char*> spaced[] = {
        {"  a b  ", "a b"}, {"   ", ""}, {"\ta\t", "\ta\t"}};
    for (auto [text, expected] : spaced) {
        stripTrailingAndLeadingSpaces(text);
        EXPECT_EQ(text, expected);
    }
    const std::pair<std::string, const char*> numbers[] = {
        {"1.500", "1.5"}, {"2.000", "2.0"}, {"0", "0"}, {"10.0", "10.0"}, {"100", "1"}};
    for (auto [text, expected] : numbers) {
        stripTrailingDoubleZeroes(text);
        EXPECT_EQ(text, expected);
    }
}

TEST(Text, HashTablesAreSearchedWithViews) {
    const StringMap<int> map = {{"key", 7}};
    EXPECT_EQ(map.find(std::string_view("keyword").substr(0, 3))->second, 7);
}

std::vector<std::string> fieldsOf(std::string_view input, bool quoted = false) {
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t position = 0; getNextSubStr(input, position, field, ",", quoted);)
        fields.push_back(field);
    return fields;
}

TEST(Fields, LoseLeadingBlanksAndQuotes) {
    EXPECT_THAT(fieldsOf("x,,y,"), ElementsAre("x", "", "y", ""));
    EXPECT_THAT(fieldsOf(""), ElementsAre(""));
    EXPECT_THAT(fieldsOf("  a ,\tb"), ElementsAre("a ", "b"));
    EXPECT_THAT(fieldsOf(R"("a,"b", "def")", true), ElementsAre("a,\"b", "def\""));
}

TEST(Fields, LastBracketedPart) {
    EXPECT_EQ(extractLastBetween("Label:13C(6) (K)", "(", ")"), "K");
    for (const char* text : {"a)b(", ")", "plain"})
        EXPECT_EQ(extractLastBetween(text, "(", ")"), "");
}

TEST(Fields, ObservedCharge) {
    const std::pair<const char*, int> cases[] = {{"1234.5,2+", 2},  {"1234.5, 3-,x", -3},
                                                 {"1234.5,Mr", 0},  {"1234.5,2", -100},
                                                 {"1234.5,", -100}, {"2+", -100}};
    for (const auto& [text, charge] : cases)
        EXPECT_EQ(extractObservedCharge(text), charge) << text;
}

TEST(Fields, NumberListsEndWhereNoNumberStarts) {
    EXPECT_THAT(parseDoubleVec("1,2.5;-3e1,"), ElementsAre(1, 2.5, -30));
    for (const char* text : {"1, 2", "1,,2", "1,+2"})
        EXPECT_THAT(parseDoubleVec(text), ElementsAre(1)) << text;
    EXPECT_THAT(parseIntVec("2.9,-2.9,1e30"), ElementsAre(2, -2, 2147483647));
    // Read into a list, the numbers take the place of what it held.
    std::vector<int> into = {7, 8, 9, 10};
    parseIntVec("4,5", into);
    EXPECT_THAT(into, ElementsAre(4, 5));
    parseIntVec("", into);
    EXPECT_THAT(into, testing::IsEmpty());
    EXPECT_EQ(extractNumberString("-1.5 +2e3"), "-1.5 +2");
    EXPECT_EQ(strToInt(""), -1);
}

TEST(Fields, IntegerListsReadPlainAndOtherNumbersAlike) {
    const struct {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {"202,", {202}},
        {"259,298,", {259, 298}},
        {"-3,0,-0,7", {-3, 0, 0, 7}},
        {"123456789,-987654321", {123456789, -987654321}},
        {"1234567890,5", {1234567890, 5}},
        {"99999999999,1", {2147483647, 1}},
        {"-99999999999", {-2147483647 - 1}},
        {"1;2", {1, 2}},
        {"1,,2", {1}},
        {"1,-", {1}},
        {"-", {}},
        {"2.9,3", {2, 3}},
        {"1e2,4", {100, 4}},
        {"007,08", {7, 8}},
    };
    std::vector<int> into = {1, 2, 3};
    for (const auto& c : cases) {
        parseIntVec(c.text, into);
        EXPECT_EQ(into, c.expected) << c.text;
    }
}

TEST(Fields, IndexedListIgnoresWhatDoesNotFit) {
    EXPECT_THAT(parseIntList(2, "0:1,3:4,9:9,-1:5"), ElementsAre(1, 0, 0, 4));
    EXPECT_THAT(parseIntList(1, "1:5,1:,7,2:3"), ElementsAre(0, 5, 3));
    EXPECT_THAT(parseIntList(-9, "0:1"), IsEmpty());
}

TEST(Fields, VariableModificationCodes) {
    std::string codes;
    for (int number = 0; number <= 33; ++number) {
        codes += varModNumberToChar(number);
        EXPECT_EQ(varModCharToNumber(codes.back()), number % 33);
    }
    EXPECT_EQ(codes, "0123456789ABCDEFGHIJKLMNOPQRSTUVW0");
    EXPECT_EQ(varModCharToNumber('X'), 0);
}

TEST(Escapes, RoundTripAndForgiveBadInput) {
    EXPECT_EQ(escapeString("a b/c_d\xE9\n"), "a%20b%2fc_d%e9%0a");
    EXPECT_EQ(escapeString2("a-b_\0"s, "-"), "a-b%5f%00");
    EXPECT_EQ(escapeSpaces("a b/"), "a%20b/");
    EXPECT_EQ(unescapeString("a%20b%2Fc%e9"), "a b/c\xE9");
    EXPECT_EQ(unescapeString("%zzab%4"), "\0ab4"s);
}

TEST(CStrings, SearchesStayWithinTheirRange) {
    std::string buffer = "ions1\0Ions1"s;
    char* const text = buffer.data();
    EXPECT_EQ(zentavoStrStr(text, "Ions1", 11), text + 6);
    EXPECT_EQ(zentavoStrStr(text, "Ions1", 10), nullptr);
    EXPECT_EQ(zentavoStrStr(text, "i", -1), nullptr);
    EXPECT_EQ(zentavoStrStr(text, nullptr, 0), text);
    EXPECT_EQ(strchr_end(text, 'I', text + 7), text + 6);
    EXPECT_EQ(strchr_end(text, 'I', text + 6), nullptr);
    EXPECT_EQ(strchr_end(text, 'I', nullptr), nullptr);
    EXPECT_EQ(strpbrk_end(text, "XI", text + 7), text + 6);
    EXPECT_EQ(strpbrk_end(text, "XI", text + 6), nullptr);
}

TEST(CStrings, PrefixComparisonNeedsTheWholeLength) {
    EXPECT_EQ(zentavoStrnicmp("abc", "ABC", 3), 0);
    EXPECT_EQ(zentavoStrnicmp("abc", "abc", 10), -1);
    EXPECT_EQ(zentavoStrnicmp("z", "a", 1), -1);
    EXPECT_EQ(zentavoStrnicmp("z", "a", 0), 0);
}

TEST(CStrings, StepThroughLines) {
    std::string lines = "a  \r\n\n\r\nb \t\n";
    char* const text = lines.data();
    EXPECT_EQ(findEOLFast(text, false, "\r\n"), text + 3);
    EXPECT_EQ(findEOLFast(text, true, "\r\n"), text + 1);
    EXPECT_EQ(findEOLFast(text + 2, true, "\r\n"), text + 2);
    EXPECT_EQ(movePointerToStartOfNextLine(text), text + 5);
    EXPECT_EQ(movePointerToStartOfNextLine(text + 5), text + 7);
    EXPECT_EQ(movePointerToStartOfNextLine(text + 8), nullptr);
    EXPECT_EQ(skipLeadingCharacters(text, " a"), text + 3);
    EXPECT_EQ(isEmptyLine(" \t\x1a\r\nx"), 1);
    EXPECT_EQ(isEmptyLine(" x"), 0);
    stripTrailingSpaces(text);
    EXPECT_STREQ(text + 8, "b");
}

TEST(CStrings, ReversingMayMirrorBrackets) {
    EXPECT_STREQ(reverseStr("a(b]"s.data(), true), "[b)a");
    EXPECT_STREQ(reverseStr("a(b]"s.data(), false), "]b(a");
}

TEST(Paths, SplitAtEitherSeparator) {
    const struct {
        const char *path, *directory, *name, *extension;
    } cases[] = {
        {"../data\\F1.x.dat", "../data", "F1.x.dat", ".dat"},
        {"a.b/c", "a.b", "c", ""},
        {"/c", "/", "c", ""},
        {"c", "", "c", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(directoryOf(c.path), c.directory);
        EXPECT_EQ(fileNameOf(c.path), c.name);
        EXPECT_EQ(extensionOf(c.path), c.extension);
        EXPECT_EQ(joinPath(c.directory, c.name), withForwardSlashes(c.path));
    }
    EXPECT_TRUE(isAbsolutePath("C:\\data"));
    EXPECT_FALSE(isAbsolutePath("../data"));
}

} // namespace
