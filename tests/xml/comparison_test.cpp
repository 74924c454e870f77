/*
 * Tests the comparison of two XML documents, which sorts its findings into changed pairs, elements
 * only on the left and elements only on the right. compare() parses two fragments in memory
 * without a schema and suits the tolerances that work on text. XmlFileComparison writes two files
 * and a schema, because the tolerances for numbers depend on the declared type of an attribute. In
 * both, three empty strings mean that the documents count as equal.
 */
#include "kestrix/system/file_utilities.hpp"
#include "parsed_document.hpp"
#include "support/files.hpp"
#include "xml/comparison.hpp"
#include "xml/namespaces.hpp"

#include <gmock/gmock.h>

#include <ctime>

using namespace kestrix_internal;
using namespace kestrix_test;
using Files = zentavo::zv_fileutilities;

namespace {

struct Differences {
    std::string changed;
    std::string leftOnly;
    std::string rightOnly;

    // Empty exactly when nothing was reported in any of the three categories.
    std::string all() const { return changed + leftOnly + rightOnly; }
};

// Both fragments are wrapped in a root <a>, which is why reported paths and ignored element paths
// begin with <a>.
Differences compare(const std::string& leftContent, const std::string& rightContent,
                    int options = 0, const std::set<std::string>& elements = {},
                    const IgnoredXmlAttributes& attributes = {}) {
    const ParsedDocument left("<a>" + leftContent + "</a>");
    const ParsedDocument right("<a>" + rightContent + "</a>");
    // A typing error in a fragment shows up here instead of passing as a result of the comparison.
    EXPECT_TRUE(left.xml.isValid() && right.xml.isValid());
    Differences found;
    compareXmlDocuments(left.xml, left.root, right.xml, right.root, options, elements, attributes,
                        found.changed, found.leftOnly, found.rightOnly);
    return found;
}

/// Compares files whose element b has a double d and a string s.
struct XmlFileComparison : testing::Test {
    bool compareFiles(const std::string& leftAttributes, const std::string& rightAttributes,
                      int flags, const std::vector<std::string>& ignoredValues = {}) {
        // Emptied for each call, so a test that loops over cases never sees text from the case
        // before.
        found = {};
        return Files::compareXmlFiles(write("left.xml", leftAttributes),
                                      write("right.xml", rightAttributes), "urn:t " + schema, flags,
                                      {}, ignoredValues, errors, found.changed, found.leftOnly,
                                      found.rightOnly);
    }

    // Only the root carries the prefix. The schema declares b locally, and local elements are
    // unqualified by default, so b has to stay outside the namespace urn:t.
    std::string write(const char* name, const std::string& attributes) const {
        return directory.write(name, "<t:a xmlns:t='urn:t'><b " + attributes + "/></t:a>");
    }

    // Has to be declared before `schema`, whose initializer writes a file into it.
    TemporaryDirectory directory;
    const std::string schema = directory.write("t.xsd", R"(
        <xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:t">
          <xs:element name="a"><xs:complexType><xs:sequence>
            <xs:element name="b"><xs:complexType>
              <xs:attribute name="d" type="xs:double"/><xs:attribute name="s" type="xs:string"/>
            </xs:complexType></xs:element>
          </xs:sequence></xs:complexType></xs:element>
        </xs:schema>)");
    zentavo::zv_errs errors;
    Differences found;
};

} // namespace

TEST(XmlComparison, OrderCommentsAndCdataDoNotCount) {
    // The right side has the children in another order, a comment, spaces around the 2 and a CDATA
    // section inside c. None of these is reported.
    EXPECT_EQ(
        compare("<b>1</b><b>2</b><c/>", "<c><![CDATA[x]]></c><!-- --><b> 2 </b><b>1</b>").all(),
        "");
}

TEST(XmlComparison, APairShowsOnlyTheAttributesThatDiffer) {
    // x is equal on both sides and is left out, while the text 7 is printed to identify the
    // element although it is equal too.
    EXPECT_EQ(compare("<b x='1' y='2'>7</b>", "<b x='1' y='3'>7</b>").all(),
              "Left:  <a><b 7 y=\"2\"/>\nRight: <a><b 7 y=\"3\"/>\n----------\n");
}

TEST(XmlComparison, OnlyAnElementWithTextIsPairedByNameAlone) {
    // The two elements with text 1 match first. The remaining 2 and 3 share only their name and
    // are reported as one changed pair.
    EXPECT_EQ(compare("<b>1</b><b>2</b>", "<b>3</b><b>1</b>").changed,
              "Left:  <a><b 2/>\nRight: <a><b 3/>\n----------\n");
    // The path names every b directly under a, so their different texts are not looked at.
    EXPECT_EQ(compare("<b>1</b>", "<b>2</b>", 0, {"<a><b>"}).all(), "");

    // The left b has no text of its own, so it is not paired with the right one. Each goes to its
    // own side, and the children c and d are listed separately.
    const Differences unpaired = compare("<b x='1'><c/></b>", "<b>1<d/></b>");
    EXPECT_EQ(unpaired.changed, "");
    EXPECT_EQ(unpaired.leftOnly, "Left:  <a><b  x=\"1\"/>\nLeft:  <a><b><c />\n");
    EXPECT_EQ(unpaired.rightOnly, "Right: <a><b 1/>\n----------\nRight: <a><b><d />\n----------\n");
}

TEST(XmlComparison, IgnoredAttributesMatchEitherSide) {
    const IgnoredXmlAttributes ignored = {{"any", ""}, {"v", "1"}};
    // The entry for `any` covers the values 1, 2 and 3 as well as a missing attribute. The entry
    // for v applies when either side holds 1, so 2 against 1 passes, but 2 against no attribute
    // does not.
    EXPECT_EQ(compare("<b any='1' v='2'/><c v='1'/><d/>", "<b any='2' v='1'/><c/><d any='3'/>", 0,
                      {}, ignored)
                  .all(),
              "");
    EXPECT_NE(compare("<b v='2'/>", "<b/>", 0, {}, ignored).all(), "");
}

TEST(XmlComparison, EachTextToleranceNeedsItsOption) {
    const std::time_t now = std::time(nullptr);
    // ctime() ends its text with a newline after 24 characters, and the length given here cuts it
    // off.
    const std::string today = std::string(std::ctime(&now), 24);
    const auto info = [](const std::string& value) {
        return "<rawfile><info val='" + value + "'/></rawfile>";
    };
    const struct {
        int option;
        std::string left;
        std::string right;
        bool equal;
    } cases[] = {
        {Files::CMPXML_STRIP_TRAILING_ZEROS, "<b v='1.50'/>", "<b v='1.5'/>", true},
        {Files::CMPXML_STRIP_TRAILING_ZEROS, "<b v='20.00'/>", "<b v='20'/>", true},
        {Files::CMPXML_STRIP_TRAILING_ZEROS, "<b v='100'/>", "<b v='1'/>", false},
        {Files::CMPXML_STRIP_TRAILING_ZEROS, "<b v='1.5e10'/>", "<b v='1.5e1'/>", false},
        {Files::CMPXML_IGN_COL_SIZE_EQ_ONE, "<calcMoverZ col_size='1'/>",
         "<calcMoverZ col_size='0'/>", true},
        {Files::CMPXML_IGN_COL_SIZE_EQ_ONE, "<calcMoverZ col_size='0'/>",
         "<calcMoverZ col_size='1'/>", false},
        {Files::CMPXML_IGN_TODAY_DATE, "<b v='x'/>", "<b v='" + today + "'/>", true},
        {Files::CMPXML_IGN_TODAY_DATE, "<b v='" + today + "'/>", "<b v='x'/>", false},
        {Files::CMPXML_IGN_FILE_URL, "<b v='file:///x/f'/>", "<b v='file:///y/z/f'/>", true},
        {Files::CMPXML_IGN_FILE_URL, "<b v='file:///x/f'/>", "<b v='file:///x/g'/>", false},
        {Files::CMPXML_IGN_RAWFILE_NAME, info("c%5cdata%5cf"), info("f"), true},
        {Files::CMPXML_IGN_RAWFILE_NAME, "<info val='c%5cf'/>", "<info val='f'/>", false},
    };
    for (const auto& c : cases) {
        // Zeros are stripped only after a decimal point and not from an exponent, so 20.00 equals
        // 20 but 100 does not equal 1. The column size and today's date are tolerated in one
        // direction only: 1 on the left against 0 on the right, and the date on the right. For
        // file URLs just the last part of the path counts. A raw file name loses its folders, with
        // %5c as the encoded backslash, only inside a rawfile element.
        EXPECT_EQ(compare(c.left, c.right, c.option).all().empty(), c.equal) << c.left << c.right;
        // Every other option is switched on instead. The documents must then differ, which shows
        // that no other option covers the case by accident.
        EXPECT_NE(compare(c.left, c.right, ~c.option).all(), "") << c.left << c.right;
    }
}

TEST_F(XmlFileComparison, NumberTolerancesApplyToSchemaDoubles) {
    const std::string huge =
        "999999999999999970000000000000000000000000000000000000000000000000000000000000000000000000000000000.000000";
    const struct {
        int flags;
        std::string left;
        std::string right;
        bool equal;
    } cases[] = {
        {Files::CMPXML_IGN_DBL_IDENTICAL, "d='1e2'", "d='100'", true},
        {Files::CMPXML_IGN_DBL_IDENTICAL, "s='1e2'", "s='100'", false},
        {Files::CMPXML_IGN_DBL_DIFF_10_PPM, "d='100.0'", "d='100.0009'", true},
        {Files::CMPXML_IGN_DBL_DIFF_10_PPM, "d='100.0'", "d='100.0011'", false},
        {Files::CMPXML_IGN_DBL_DIFF_100_PPM, "d='100.0'", "d='100.0011'", true},
        {Files::CMPXML_IGN_DBL_DIFF_1_PPM, "d='100.0'", "d='100.0002'", false},
        {Files::CMPXML_IGN_DBL_DIFF_1_PPM, "d='0'", "d='0.0'", true},
        {Files::CMPXML_IGN_DBL_MASK, "d='0'", "d='0.000001'", false},
        {Files::CMPXML_IGN_DBL_MASK, "d='-1'", "d='5'", false},
        {Files::CMPXML_IGN_DBL_MASK, "d='-100'", "d='-100.0009'", true},
        {Files::CMPXML_IGN_INF_999999, "d='" + huge + "'", "d='INF'", true},
    };
    for (const auto& c : cases) {
        // Stops at once on a failed comparison, since empty differences would then say nothing
        // about equality.
        ASSERT_TRUE(compareFiles(c.left, c.right, c.flags)) << errors.getLastErrorString();
        // From 100.0 to 100.0009 is 9 parts per million and to 100.0011 is 11, so only the first
        // passes the limit of 10, and the second needs the limit of 100. A difference from zero
        // has no relative size that could be tolerated, so 0 against 0.000001 is reported. The
        // string attribute s keeps 1e2 and 100 apart, because only schema doubles are read as
        // numbers.
        EXPECT_EQ(found.all().empty(), c.equal) << c.left << c.right;
    }
}

TEST_F(XmlFileComparison, IgnoredValuesSplitAtTheFirstEqualsSign) {
    // "d" ignores the attribute whatever its value. "s=a=b" means the value a=b of s, and finding
    // it on the left is enough although the right side holds c.
    EXPECT_TRUE(compareFiles("d='1' s='a=b'", "d='2' s='c'", 0, {"d", "s=a=b"}));
    EXPECT_EQ(found.all(), "");
}

TEST_F(XmlFileComparison, TheLibrarysOwnFormatsAreComparedByType) {
    // Each file is named after its number, so the documents for 1, 1e0 and 2 do not overwrite each
    // other.
    const TemporaryDirectory folder;
    const auto fileWith = [&](const std::string& number) {
        return folder.write(number, "<quantitation xmlns='" + schemaNamespace("quantitation_2") +
                                        "' majorVersion='2' minorVersion='4'><method name='m'"
                                        " show_sub_sets='" +
                                        number + "'/></quantitation>");
    };
    for (const std::string number : {"1e0", "2"}) {
        std::string found;
        // No schema location is given, so the type of the attribute comes from the library's own
        // schema. All three results go into one string, as the test only asks whether there is any
        // difference.
        EXPECT_TRUE(Files::compareXmlFiles(fileWith("1"), fileWith(number), "",
                                           Files::CMPXML_IGN_DBL_IDENTICAL, {}, {}, errors, found,
                                           found, found));
        // 1e0 equals 1 only when both are read as numbers, while 2 shows that the attribute is
        // compared at all.
        EXPECT_EQ(found.empty(), number == "1e0") << found;
    }
}

TEST_F(XmlFileComparison, AnInvalidFileIsNotCompared) {
    // "one" is no xs:double, so validation of the right file fails and no differences are
    // reported.
    EXPECT_FALSE(compareFiles("d='1'", "d='one'", 0));
    EXPECT_EQ(found.all(), "");
}
