/*
 * Checks how zv_XMLHelper turns parsed XML into attribute values, element texts and child handles,
 * and how it reports failures. Many tests build a ParsedDocument from literal text, read through
 * d.xml starting at d.root, then look at d.errors. The helper and its error list share state: a
 * recorded error turns isValid() false for what follows, so the checks for error-free reads come
 * before the call that is meant to fail. The last tests drive a bare zv_XMLHelper, with and
 * without a list.
 */
#include "parsed_document.hpp"
#include "support/files.hpp"

#include <gmock/gmock.h>

#include <cmath>

using namespace kestrix_internal;
using namespace kestrix_test;
using testing::ElementsAre;
using testing::HasSubstr;
using zentavo::zv_errs;

// A real attribute wins over a child of the same name. With no attribute b, the child's text is
// used, joined in document order across nested elements and CDATA: x, y and <z> give xy<z>.
TEST(XmlReading, AChildElementStandsInForAnAttribute) {
    ParsedDocument d("<r a='attribute'><a>child</a><b>x<i>y</i><![CDATA[<z>]]></b></r>");
    EXPECT_EQ(d.xml.getAttributeString(d.root, "a", true), "attribute");
    EXPECT_EQ(d.xml.getAttributeString(d.root, "b", true), "xy<z>");
    EXPECT_TRUE(d.xml.hasAttribute(d.root, "b"));
    EXPECT_EQ(d.xml.getAttributeString(d.root, "c", false, "fallback"), "fallback");
    EXPECT_TRUE(d.xml.isValid());

    // The third argument makes the field required. The optional read of c above returned its
    // fallback silently, while this one records an error and turns the document invalid.
    d.xml.getAttributeString(d.root, "c", true);
    EXPECT_EQ(d.errors.getLastErrorString(),
              "At least one record in a table doesn't have the required field 'c'");
    EXPECT_FALSE(d.xml.isValid());
}

// An empty value differs by type: for an int it is an error, for a double it quietly gives the
// default 7. Text with no leading number gives the default and an error.
TEST(XmlReading, TypedAttributesTakeALeadingNumberAndReportOtherText) {
    enum Type { Int, Double, Bool };
    const struct {
        Type type;
        std::string text;
        double expected;
        bool isError;
    } cases[] = {
        {Int, " 12abc", 12, false},     {Int, "abc", 7, true},    {Int, "", 7, true},
        {Double, "1.5e2x", 150, false}, {Double, "", 7, false},   {Double, "x", 7, true},
        {Bool, "FALSE", 0, false},      {Bool, "True", 1, false}, {Bool, "2", 1, false},
        {Bool, "0", 0, false},          {Bool, "yes", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ParsedDocument d("<r v='" + c.text + "'/>");
        // The conditional has type double, so int and bool results convert to it and one
        // comparison serves all three: true compares as 1.
        const double value = c.type == Int      ? d.xml.getAttributeInt(d.root, "v", false, 7)
                             : c.type == Double ? d.xml.getAttributeDouble(d.root, "v", false, 7)
                                                : d.xml.getAttributeBool(d.root, "v");
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(d.errors.getLastErrorString(),
                  c.isError ? "Field 'v' contains data in wrong format: " + c.text : "");
    }
}

// The exact form of a field is read from a second attribute with the suffix _b. If that cannot be
// decoded or has the wrong size, the decimal text is used without an error.
TEST(XmlReading, TheExactFormOfADoubleWinsIfItIsUsable) {
    ParsedDocument d("<r a='1.5' a_b='AAAAAAAABEA=' b='1.5' b_b='!' c='1.5' c_b='AAAAAAAABEAAAAAA'"
                     " d='1.5' empty=''/>");
    EXPECT_EQ(d.xml.getAttributeDoubleExact(d.root, "a"), 2.5);
    EXPECT_EQ(d.xml.getAttributeDoubleExact(d.root, "b"), 1.5);
    EXPECT_EQ(d.xml.getAttributeDoubleExact(d.root, "c"), 1.5);
    // Sixteen base64 characters without padding hold 12 bytes, but a double takes 8, so the
    // default comes back. An empty value gives 0 instead of the default.
    EXPECT_EQ(d.xml.getAttributeDoubleBase64(d.root, "c_b", false, 7), 7);
    EXPECT_EQ(d.xml.getAttributeDoubleBase64(d.root, "empty", false, 7), 0);
    EXPECT_TRUE(d.xml.isValid());

    // Required applies to the exact form too: the decimal value is still returned, but the absent
    // d_b is reported.
    EXPECT_EQ(d.xml.getAttributeDoubleExact(d.root, "d", true), 1.5);
    EXPECT_THAT(d.errors.getLastErrorString(), HasSubstr("'d_b'"));
}

// Element texts follow other rules than attributes. YES is true here but yes is an error in an
// attribute, and 2 is false here but true there. Text that is not a number gives 0 with no error.
TEST(XmlReading, ElementTextsConvertWithoutErrors) {
    ParsedDocument d("<r><a>YES</a><b>2</b><c>0.1</c><d>5000000000</d><e>word</e></r>");
    const auto child = [&](const char* name) { return d.xml.getChildElement(d.root, name); };
    EXPECT_TRUE(d.xml.getElementTextBool(child("a")));
    EXPECT_FALSE(d.xml.getElementTextBool(child("b")));
    EXPECT_EQ(d.xml.getElementTextFloat(child("c")), double{0.1f});
    EXPECT_EQ(d.xml.getElementTextInt64(child("d")), 5000000000);
    EXPECT_EQ(d.xml.getElementTextInt(child("e")), 0);
    EXPECT_TRUE(d.xml.isValid());
}

TEST(XmlReading, ChildrenAreFoundByTheirLiteralName) {
    ParsedDocument d("<r> <p:a>1</p:a> <a>2</a><!-- --><p:a>3</p:a></r>");
    EXPECT_EQ(d.xml.getElementText(d.xml.getChildElement(d.root, "p:a", 1)), "3");
    EXPECT_EQ(d.xml.countChildElements(d.root, nullptr), 3);
    EXPECT_EQ(d.xml.countChildElements({}, "a"), -1);
    EXPECT_FALSE(d.xml.hasChildElement(d.root, "a", 1));

    // List indexes count child nodes of any kind, not matches. The children are space, p:a, space,
    // a, comment, p:a, so the matches sit at 1 and 5, and 6 is the end index that first() returns
    // when nothing matches.
    const zv_XMLElementList list = d.xml.getChildElements(d.root, "p:a");
    std::vector<int> indexes;
    for (int index = list.first(); !list.atEnd(index); list.next(index)) {
        indexes.push_back(index);
    }
    EXPECT_THAT(indexes, ElementsAre(1, 5));
    EXPECT_TRUE(list.getElement(0).isNull());
    EXPECT_EQ(d.xml.getChildElements(d.root, "z").first(), 6);

    zv_XMLElement only = d.xml.getChildElement(d.root, "a");
    // Removal also nulls the caller's handle. A null parent then gives a null child without an
    // error, whereas a missing child of a real parent records one; hence isValid() is checked
    // between the two.
    d.xml.removeChildElement(d.root, only);
    EXPECT_TRUE(only.isNull());
    EXPECT_TRUE(d.xml.getChildElement({}, "a").isNull());
    EXPECT_TRUE(d.xml.isValid());
    EXPECT_TRUE(d.xml.getChildElement(d.root, "a").isNull());
    EXPECT_EQ(d.errors.getLastErrorString(), "Cannot find a element");
}

TEST(XmlReading, AttributesAndTextAreWholeAndUtf8InAnyEncoding) {
    ParsedDocument wide("<r a='日本語😀'>日本語</r>");
    EXPECT_EQ(wide.xml.getAttributeString(wide.root, "a"), "日本語😀");
    EXPECT_EQ(wide.xml.getElementText(wide.root), "日本語");

    ParsedDocument latin("<?xml version='1.0' encoding='ISO-8859-1'?><r a='\xE9'>\xE9</r>");
    EXPECT_EQ(latin.xml.getAttributeString(latin.root, "a"), "é");
    EXPECT_EQ(latin.xml.getElementText(latin.root), "é");

    // Strings go in and out as UTF-8, but saving keeps the document's own encoding. ISO-8859-1 has
    // ü as one byte and lacks €, which is therefore written as a character reference.
    latin.xml.addText(latin.root, "ü€");
    std::string saved;
    latin.xml.saveToString("", saved);
    EXPECT_THAT(saved, HasSubstr("encoding=\"ISO-8859-1\""));
    EXPECT_THAT(saved, HasSubstr("<r a=\"\xE9\">\xE9\xFC&#x20AC;</r>"));
}

TEST(XmlReading, AParseErrorNamesItsPlaceAndLasts) {
    ParsedDocument d("<r>\n<a></r>");
    EXPECT_THAT(d.errors.getErrorString(1),
                testing::StartsWith("XML library failure with error: text: line 2, col 6 - "));
    // Clearing the list does not reset the helper: after one failed parse, even a well-formed
    // buffer is refused.
    d.errors.clearAllErrors();
    EXPECT_FALSE(d.xml.parseBufferNoSchema("good", "<r/>", 4));
}

TEST(XmlReading, FailuresShowWithoutAnErrorList) {
    zv_XMLHelper xml(nullptr);
    EXPECT_TRUE(xml.isValid());
    EXPECT_TRUE(xml.getRootElement().isNull());
    EXPECT_FALSE(xml.parseBufferNoSchema("text", "<r", 2));
}

TEST(XmlReading, FilesOpenWhateverTheirName) {
    const TemporaryDirectory directory;
    zv_errs errors;
    zv_XMLHelper xml(&errors);
    // The name is taken literally, so %20 must not be decoded to a space on the way to the file.
    EXPECT_TRUE(xml.parseFileNoSchema(directory.write("größe 100%20.xml", "<r/>")));
    EXPECT_FALSE(xml.parseFileNoSchema(directory.path("missing.xml")));
    EXPECT_THAT(errors.getLastErrorString(), HasSubstr("missing.xml"));
    // The failed parse leaves no root behind, although an earlier parse on this helper succeeded.
    xml.getRootElement();
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_XML_NO_ROOT_ELEMENT);
}
