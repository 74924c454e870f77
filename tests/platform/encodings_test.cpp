/*
 * Tests the conversions between UTF-8, UTF-16 and wide text, the parsing of wide numbers, and the
 * Base64, Base32 and MD5 functions with the password check built on them. Most faults are checked
 * by the full text of the exception, so the wording and the offset in it are part of what these
 * tests fix. The low-level UTF-16 functions return a result code instead and move their pointers,
 * so that a stopped conversion can go on.
 */
#include "kestrix/platform/exceptions.hpp"
#include "platform/base64.hpp"
#include "platform/md5.hpp"
#include "platform/utf.hpp"
#include "platform/wide_text.hpp"

#include <gmock/gmock.h>

#include <array>

namespace {

using namespace kestrix_internal;

// Gives the description of the exception, or "none" if there was none, so a missing failure shows
// up as a plain text difference. Exceptions of other types pass through to the test framework.
std::string failureOf(auto operation) {
    try {
        operation();
    } catch (const NARROW_CHAR_PAL::Exception& exception) {
        return exception.getDescription();
    }
    return "none";
}

TEST(Utf8, LongTextsConvertInBothDirections) {
    // The locale manages the facet's lifetime by counting references, hence no delete here.
    const std::locale locale(std::locale::classic(), new CodeCvtUTF8);
    std::wstring wide;
    std::string bytes;
    for (int i = 0; i < 700; ++i) {
        wide += L"a\u00e9\u20ac\U0001F600";
        bytes += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    }
    EXPECT_EQ(toUTF8(wide), bytes);
    EXPECT_EQ(narrow(wide, locale), bytes);
    EXPECT_EQ(fromUTF8(bytes), wide);
    EXPECT_EQ(widen(bytes, locale), wide);

    // One round of the text takes 1 + 2 + 3 + 4 = 10 bytes. Four characters therefore end at byte
    // 10 of 12, but with 9 bytes the last one is incomplete, and only the 6 bytes before it count.
    std::mbstate_t state{};
    EXPECT_EQ(CodeCvtUTF8().length(state, bytes.data(), bytes.data() + 12, 4), 10);
    EXPECT_EQ(CodeCvtUTF8().length(state, bytes.data(), bytes.data() + 9, 4), 6);
}

TEST(Utf8, MalformedTextIsRefusedWithItsOffset) {
    // These are a lone continuation byte, two overlong forms, a surrogate, a broken pair of bytes,
    // a value above U+10FFFF and a five-byte form. The offset is where the bad sequence starts: in
    // the fifth text it is 1, although the z is at 2.
    for (const char* text : {"a\x80", "a\xC0\x80", "a\xE0\x9F\xBF", "a\xED\xA0\x80", "a\xC3z",
                             "a\xF4\x90\x80\x80", "a\xF8\x88\x80\x80\x80"}) {
        EXPECT_EQ(failureOf([&] { fromUTF8(text); }),
                  "Code conversion error: Character sequence invalid or has no mapping (offset 1)");
    }
    EXPECT_EQ(failureOf([] { fromUTF8("ab\xC3"); }),
              "Code conversion error: Input buffer exhausted (offset 2)");
}

// A high surrogate at the very end is written as three bytes of its own. A lone low one, a high
// one followed by another character, and a value above U+10FFFF are refused.
TEST(Utf8, SurrogatesNeedTheirPartnerExceptAtTheEnd) {
    EXPECT_EQ(toUTF8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(toUTF8(L"\xD83D"), "\xED\xA0\xBD");
    for (const wchar_t* text : {L"a\xDE00", L"a\xD83Dz", L"a\x110000"})
        EXPECT_THAT(failureOf([&] { toUTF8(text); }), testing::EndsWith("mapping (offset 1)"));
}

TEST(Utf16, ConversionStopsBeforeWhatDoesNotFit) {
    const std::string_view bytes = "a\xF0\x9F\x98\x80\xED\xB8\x80";
    const char* source = bytes.begin();
    std::array<char16_t, 4> units{};
    char16_t* target = units.begin();
    // There is room for two units, but after the `a` the next character needs both halves of a
    // pair. It is not split, so `source` stops at byte 1.
    EXPECT_EQ(utf8ToUtf16(source, bytes.end(), target, &units[2], true),
              UtfResult::kTargetExhausted);
    EXPECT_EQ(source, &bytes[1]);
    // The calls go on from where the last one stopped. The strict one writes the pair and stops at
    // the lone surrogate, which the lenient one then accepts.
    EXPECT_EQ(utf8ToUtf16(source, bytes.end(), target, units.end(), true),
              UtfResult::kSourceIllegal);
    EXPECT_EQ(utf8ToUtf16(source, bytes.end(), target, units.end(), false), UtfResult::kOk);
    EXPECT_THAT(units, testing::ElementsAre(u'a', 0xD83D, 0xDE00, 0xDE00));

    const char16_t* wide = units.begin();
    std::string back(bytes.size(), '\0');
    char* next = back.data();
    char* const end = next + back.size();
    EXPECT_EQ(utf16ToUtf8(wide, units.end(), next, end, true), UtfResult::kSourceIllegal);
    // Five bytes are written by now and the lone surrogate needs three. With the end one byte
    // earlier only two are free, so nothing of it is written.
    EXPECT_EQ(utf16ToUtf8(wide, units.end(), next, end - 1, false), UtfResult::kTargetExhausted);
    EXPECT_EQ(utf16ToUtf8(wide, units.end(), next, end, false), UtfResult::kOk);
    EXPECT_EQ(back, bytes);
}

TEST(WideValues, MustFillTheText) {
    EXPECT_EQ(wstrToInt(L" 42\t"), 42);
    // Hexadecimal digits may fill all 32 bits and wrap to a negative number, while the decimal
    // 2147483648 below is refused. Base 0 takes the base from the prefix, so 010 is 8.
    EXPECT_EQ(wstrToInt(L"ffffffff", 16), -1);
    EXPECT_EQ(wstrToInt(L"010", 0), 8);
    EXPECT_EQ(wstrToDouble(L"1.5e3"), 1500);
    // The flag allows the words as well as the digits; without it, "true" is invalid.
    EXPECT_TRUE(wstrToBool(L" true", true));
    EXPECT_TRUE(wstrToBool(L"1", true));

    const std::string invalid = "Conversion error: Invalid input";
    EXPECT_EQ(failureOf([] { wstrToInt(L" "); }), invalid);
    EXPECT_EQ(failureOf([] { wstrToInt(L"2147483648"); }), invalid);
    EXPECT_EQ(failureOf([] { wstrToBool(L"true", false); }), invalid);
    EXPECT_EQ(failureOf([] { wstrToBool(L"2", true); }), invalid);
    EXPECT_EQ(failureOf([] { wstrToDouble(L"1.5.3"); }),
              "Conversion error: Unused trailing input data");
}

// `capacity` is the limit given to the decoder, and the text is then cut to the number of bytes it
// returns.
std::string decode(std::string_view text, std::size_t capacity = 16) {
    std::string bytes(capacity, '\0');
    bytes.resize(base64Decode(text, capacity, bytes.data()));
    return bytes;
}

TEST(Base64, EncodesAndDecodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64Encode(bytes), text);
        EXPECT_EQ(decode(text), bytes);
    }
    // White space may stand between groups of four, and padding does not end the input: the two
    // pieces give "f" and "fo".
    EXPECT_EQ(decode(" Zg==\r\nZm8=\n"), "ffo");
}

TEST(Base64, BreaksLines) {
    // 57 bytes fill exactly one line of 76 characters, and 48 bytes one of 64, so one more byte
    // starts a new line. No break follows a full last line, except from toBase64() with false,
    // which ends its text with one.
    const std::string zeros(58, '\0');
    std::string text;
    base64Encode(zeros.data(), 57, text, kBase64LinesOf76);
    EXPECT_EQ(text, std::string(76, 'A'));
    EXPECT_EQ(zv_md5::toBase64(zeros.data(), 57, false), std::string(76, 'A') + "\n");
    EXPECT_EQ(zv_md5::toBase64(zeros.data(), 58, true), std::string(76, 'A') + "\nAA");
    base64Encode(zeros.data(), 49, text, kBase64LinesOf64);
    EXPECT_EQ(text, std::string(64, 'A') + "\nAA==");
    EXPECT_EQ(failureOf([&] { base64Encode("", 0, text, 3); }), "Assert Failure: Unknown flag(s)");
}

TEST(Base64, NamesEachFault) {
    // An incomplete group or a full output is reported at the start of its group: with room for 5
    // bytes, the second group of three fails at offset 4. A bad character is reported at its own
    // place, and a space inside a group is one.
    const std::pair<const char*, std::string> cases[] = {
        {"Zm9vYm", "Input buffer exhausted (offset 4)"},
        {"Zm9vYmFy", "Output buffer exhausted (offset 4)"},
        {"Zm 9", "Illegal character (offset 2)"},
        {"Zm=9", "Illegal character (offset 3)"},
        {"\xE9m9v", "Illegal character (offset 0)"},
        {"Z===", "Excessive padding (offset 3)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { decode(c.first, 5); }), "Decoding error: " + c.second);
    EXPECT_EQ(failureOf([] { base64Decode("", 0, nullptr); }), "Assert Failure: bytes is NULL");
}

TEST(Md5, DigestsOnBothSidesOfABlockBoundary) {
    // MD5 adds one byte and an eight-byte length. 55 bytes just fit one block of 64 with these, 56
    // need a second block, and 64 fill a block before any padding.
    const std::pair<std::size_t, const char*> runsOfA[] = {
        {0, "2qoyzwmpaczaj2mabgmoz6ccpy"},    {55, "54lxfnw77gqsenmfkkkuvug7mu"},
        {56, "hmgivryd7aulatdmdfyanulsda"},   {64, "afeefveawvyuswskanrxsp3tm4"},
        {1000, "zk7elxgjvznwnougmagmu24lva"},
    };
    for (const auto& [length, digest] : runsOfA)
        EXPECT_EQ(zv_md5::md5Text(std::string(length, 'a'), true), digest);
    EXPECT_EQ(zv_md5::md5Text("abc", 3, false), "kAFQmDzST7DWlj99KOF_cg");
    // The length decides how much is read: two bytes make 16 bits and so four characters, and five
    // bytes make exactly eight.
    EXPECT_EQ(zv_md5::toBase32("abcde", 2), "mfra");
    EXPECT_EQ(zv_md5::toBase32("abcde", 5), "mfrggzdf");
}

TEST(Passwords, AreCheckedAgainstTheStoredForm) {
    const std::string stored = "$1$saltsaltuFfamy9RJHtjEHzIo+OMAg==";
    EXPECT_EQ(zv_md5::hashPassword("saltsalt", "secret"), stored);
    // 0 is a match and 1 a mismatch. 2 means that the stored text is too short to be checked: ten
    // characters still count as a mismatch, nine do not.
    EXPECT_EQ(zv_md5::verifyPassword(stored, "secret"), 0);
    EXPECT_EQ(zv_md5::verifyPassword(stored, "Secret"), 1);
    EXPECT_EQ(zv_md5::verifyPassword(stored.substr(0, 10), "secret"), 1);
    EXPECT_EQ(zv_md5::verifyPassword(stored.substr(0, 9), "secret"), 2);
}

TEST(Passwords, SetInTheSameSecondGetDifferentSalts) {
    const std::string first = zv_md5::hashPassword("", "secret");
    EXPECT_NE(first, zv_md5::hashPassword("", "secret"));
    // The prefix takes 3 characters, the salt 8 and the padded Base64 of the 16-byte digest 24,
    // which makes 35.
    EXPECT_EQ(first.size(), 35u);
    EXPECT_EQ(zv_md5::verifyPassword(first, "secret"), 0);
}

} // namespace
