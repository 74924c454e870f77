/*
 * Checks the two ways in which zv_XMLHelper writes XML, and the text writer for streams on its
 * own. Without openOutputFile() the calls build a document in memory, which saveToString() or
 * saveToFile() serialises with CRLF line ends. After openOutputFile() the same calls stream to the
 * file, with tabs and plain line feeds, until closeOutputFile() completes it. In both modes
 * failures go to the shared error list, and the tests watch what happens to a file that already
 * stood at the path.
 */
#include "parsed_document.hpp"
#include "support/files.hpp"
#include "support/full_disk.hpp"
#include "xml/namespaces.hpp"
#include "xml/sax_writer.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

using namespace kestrix_internal;
using namespace kestrix_test;
using testing::HasSubstr;
using testing::Not;
using zentavo::zv_errs;

namespace {

// Ends in a plain line feed, so it fits streamed output and the text writer but not documents
// saved from memory.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

struct XmlWriting : testing::Test {
    // saveToString() returns a problem text, so the empty string means success.
    std::string text() {
        std::string saved;
        EXPECT_EQ(xml.saveToString("", saved), "");
        return saved;
    }

    // Counts directory entries; the empty braces become the end iterator. A result of 1 proves
    // that no temporary file was left beside the target.
    long filesInDirectory() const {
        return std::distance(std::filesystem::directory_iterator(directory.path()), {});
    }

    // The order matters: path is built from directory, and xml holds a pointer to errors.
    // Destruction runs in reverse, so the helper goes while its error list and directory still
    // exist.
    TemporaryDirectory directory;
    const std::string path = directory.path("out.xml");
    zv_errs errors;
    zv_XMLHelper xml{&errors};
};

} // namespace

TEST_F(XmlWriting, ValuesHaveTheirFormatsAndLinesEndInCrLf) {
    const zv_XMLElement root = xml.createRootElement("r", "r.xsd");
    // The exact setter writes two attributes, the rounded decimal x and the lossless x_b. In these
    // setters the flag true makes an attribute and false a child element, as with count.
    xml.setValueDoubleExact(root, "x", 1.0, true, 3);
    xml.setValueDouble(root, "nan", NAN, true, 3);
    xml.setValueBool(root, "flag", false, true);
    // A lone E9 byte is not valid UTF-8, so the text is taken as Latin-1 and saved as é.
    xml.setValue(root, "latin", "caf\xE9", true);
    xml.setValueInt(root, "count", -3, false);
    xml.addText(xml.createChildElement(root, "d"), 2.0 / 3, 2);
    xml.addText(xml.createChildElement(root, "big"), std::int64_t{1} << 40);

    const std::string saved = text();
    for (const char* part :
         {" x=\"1.000\"", " x_b=\"AAAAAAAA8D8=\"", " nan=\"NaN\"", " flag=\"false\"",
          " latin=\"café\"", " xsi:noNamespaceSchemaLocation=\"r.xsd\"",
          "\r\n  <count>-3</count>\r\n", "<d>0.67</d>", "<big>1099511627776</big>"}) {
        EXPECT_THAT(saved, HasSubstr(part));
    }
    // Finds a line feed that has no carriage return before it.
    EXPECT_THAT(saved, Not(testing::ContainsRegex("[^\r]\n")));
}

TEST_F(XmlWriting, TheNamespacePrefixGoesOnElementsButNotOnValues) {
    const zv_XMLElement root = xml.createRootElementNS("r", "urn:t", "t", "urn:t t.xsd", "1", "");
    // From here on createChildElement() adds the prefix t, but an element made by setValue() stays
    // bare. The empty minor version is still written in this mode, whereas the streamed root
    // further down omits it.
    xml.getNamespace().set("t", "urn:t");
    xml.createChildElement(root, "child");
    xml.setValue(root, "value", "v", false);

    const std::string saved = text();
    for (const char* part :
         {"<t:r ", " xmlns:t=\"urn:t\"", " minorVersion=\"\"", "<t:child/>", "<value>v</value>"}) {
        EXPECT_THAT(saved, HasSubstr(part));
    }
    EXPECT_TRUE(ParsedDocument(saved).xml.isValid());
}

TEST_F(XmlWriting, ADocumentThatFailsValidationIsStillSaved) {
    const std::string uri = schemaNamespace("quantitation_2");
    const std::string hint = uri + " quantitation_2.xsd";
    const zv_XMLElement root =
        xml.createRootElementNS("quantitation", uri.c_str(), "", hint.c_str(), "2", "4");
    xml.setValue(xml.createChildElement(root, "method"), "name", "m", true);
    EXPECT_EQ(xml.validateDocument("name", ""), "");
    EXPECT_EQ(errors.getLastErrorString(), "");

    xml.createChildElement(root, "stranger");
    // The return value is empty for the invalid document too, so only the error list tells the
    // difference.
    EXPECT_EQ(xml.validateDocument("name", ""), "");
    EXPECT_THAT(errors.getErrorString(1), HasSubstr("name: line "));
    // False does not mean that nothing was written: the file exists and contains the offending
    // element.
    EXPECT_FALSE(xml.saveToFile(path));
    EXPECT_THAT(readFile(path), HasSubstr("<stranger/>"));
}

// The bell character is not allowed in XML 1.0, so serialising fails. The existing file must
// survive, and the output string is emptied so that no stale text passes for a result.
TEST_F(XmlWriting, ASerialiserErrorLeavesTheOldFile) {
    writeFile(path, "old");
    xml.addText(xml.createRootElement("r", nullptr), "bell \a");
    EXPECT_FALSE(xml.saveToFile(path));
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_XML_SYSTEM_FAILED);
    EXPECT_EQ(readFile(path), "old");

    std::string saved = "stale";
    EXPECT_NE(xml.saveToString("", saved), "");
    EXPECT_EQ(saved, "");
}

TEST_F(XmlWriting, AFailedWriteLeavesTheOldFileAndNoOther) {
    writeFile(path, "old");
    xml.addText(xml.createRootElement("r", nullptr), std::string(1000, 'x'));
    {
        // The inner block limits the full disk to the save itself, so the checks below run under
        // normal conditions.
        const FullDisk full(100);
        EXPECT_FALSE(xml.saveToFile(path));
    }
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_XML_FAILEDSAVE);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(filesInDirectory(), 1);
}

TEST_F(XmlWriting, AnUnwritablePathOrABadNameIsRecordedAndNotThrown) {
    // A failed open is told by the return value alone and leaves the error list empty. The helper
    // remains usable for a document in memory.
    EXPECT_FALSE(xml.openOutputFile(directory.path("missing/out.xml")));
    EXPECT_TRUE(xml.isValid());

    const zv_XMLElement root = xml.createRootElement("r", nullptr);
    EXPECT_FALSE(xml.saveToFile(directory.path("missing/out.xml")));
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_XML_SYSTEM_FAILED);

    // The next failure has the same code, so the old error must be cleared for the check to mean
    // anything.
    errors.clearAllErrors();
    // The space makes the name illegal; the caller gets a null handle and a recorded error, not an
    // exception.
    EXPECT_TRUE(xml.createChildElement(root, "no good").isNull());
    EXPECT_EQ(errors.getLastError(), zv_errs::ERR_KTX_XML_SYSTEM_FAILED);
}

TEST_F(XmlWriting, StreamingEndsElementsAsOthersStart) {
    ASSERT_TRUE(xml.openOutputFile(path));
    const zv_XMLElement root = xml.createRootElementNS("r", "urn:t", "", "urn:t t.xsd", "1", "");
    const zv_XMLElement first = xml.createChildElement(root, "a");
    EXPECT_FALSE(xml.getSaxWriter().setSortAttributes(true));
    // With sorting on, x_b, a, m come out as a, m, x_b. In the next test, without sorting,
    // attributes keep the order of the calls.
    for (const char* name : {"x_b", "a", "m"}) {
        xml.setValue(first, name, "\xE9", true);
    }
    xml.createChildElement(first, "inner");
    // The prefix affects elements created afterwards: b becomes p:b, while a and inner keep their
    // names, end tags included.
    xml.getNamespace().set("p", "urn:p");
    // Starting b under the root first ends inner and a, the elements still open below it. There is
    // no explicit end call in this interface.
    xml.setValueInt(xml.createChildElement(root, "b"), "n", 1, false);
    xml.closeOutputFile();

    EXPECT_TRUE(xml.isValid());
    EXPECT_EQ(readFile(path), kDeclaration +
                                  "<r majorVersion=\"1\" xmlns=\"urn:t\""
                                  " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                                  " xsi:schemaLocation=\"urn:t t.xsd\">\n"
                                  "\t<a a=\"é\" m=\"é\" x_b=\"é\">\n\t\t<inner/>\n\t</a>\n"
                                  "\t<p:b>\n\t\t<n>1</n>\n\t</p:b>\n</r>\n");
}

// Values run from 0 to 40 characters, with names on both sides of 16. Escaping makes a value
// longer than its input: the 7 characters of a<b&"c> are written as 22.
TEST_F(XmlWriting, StreamedValuesOfEveryLengthAreEscapedTranscodedAndWhole) {
    ASSERT_TRUE(xml.openOutputFile(path));
    const zv_XMLElement root = xml.createRootElement("r", "");
    const zv_XMLElement outer = xml.createChildElement(root, "anElementWithALongName");
    const std::string longValue(40, 'v');
    const struct {
        const char* name;
        std::string value;
        std::string written;
    } cases[] = {
        {"e", "", ""},
        {"s", "abc", "abc"},
        {"seven", "1234567", "1234567"},
        {"sixteen", "0123456789abcdef", "0123456789abcdef"},
        {"aNameLongerThanSixteenBytes", longValue, longValue},
        {"q", "a<b&\"c>", "a&lt;b&amp;&quot;c&gt;"},
        {"latin", "caf\xE9", "caf\xC3\xA9"},
    };
    std::string attributes;
    for (const auto& c : cases) {
        xml.setValue(outer, c.name, c.value.c_str(), true);
        attributes += std::string(" ") + c.name + "=\"" + c.written + "\"";
    }
    // The least int has no positive counterpart, so a formatter that simply negates it would
    // overflow.
    xml.setValueInt(outer, "least", std::numeric_limits<int>::min(), true);
    xml.setValueDoubleExact(outer, "aLongNameForAnExactNumber", 0.1, true, 6);
    xml.addText(xml.createChildElement(outer, "innerElementWithALongName"), "x<y");
    xml.closeOutputFile();

    EXPECT_TRUE(xml.isValid());
    EXPECT_EQ(readFile(path),
              kDeclaration + "<r>\n\t<anElementWithALongName" + attributes +
                  " least=\"-2147483648\" aLongNameForAnExactNumber=\"0.100000\""
                  " aLongNameForAnExactNumber_b=\"mpmZmZmZuT8=\">\n"
                  "\t\t<innerElementWithALongName>x&lt;y</innerElementWithALongName>\n"
                  "\t</anElementWithALongName>\n</r>\n");
}

TEST_F(XmlWriting, TheHandleOfAnEndedElementNeverStandsForALaterOne) {
    ASSERT_TRUE(xml.openOutputFile(path));
    const zv_XMLElement root = xml.createRootElement("r", nullptr);
    const zv_XMLElement ended = xml.createChildElement(root, "a");
    xml.createChildElement(root, "b");
    // Starting b has ended a. Its handle must fail an assertion, or the text would land in b, the
    // element now open.
    EXPECT_THAT(assertionOf([&] { xml.addText(ended, "late"); }),
                HasSubstr("Invalid xml state/transition"));
}

TEST_F(XmlWriting, AStreamedFileTakesTheOldOnesPlaceOnlyWhenComplete) {
    writeFile(path, "old");
    ASSERT_TRUE(xml.openOutputFile(path));
    xml.createChildElement(xml.createRootElement("r", nullptr), "a");
    // Until the close, a reader of the path sees the old content; the new file replaces it only
    // when whole.
    EXPECT_EQ(readFile(path), "old");
    xml.closeOutputFile();
    EXPECT_EQ(readFile(path), kDeclaration + "<r>\n\t<a/>\n</r>\n");
    EXPECT_EQ(filesInDirectory(), 1);
}

TEST_F(XmlWriting, AnAbandonedOrUnclosedStreamLeavesTheOldFileAndNoOther) {
    writeFile(path, "old");
    ASSERT_TRUE(xml.openOutputFile(path));
    xml.createChildElement(xml.createRootElement("r", nullptr), "a");
    xml.abandonOutputFile();
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(filesInDirectory(), 1);
    // Closing after abandoning does nothing: the old file stays and no error is recorded.
    xml.closeOutputFile();
    EXPECT_EQ(readFile(path), "old");
    EXPECT_TRUE(xml.isValid());

    {
        // Leaving the block destroys the helper without a close, which must count as abandoning,
        // not as completing.
        zv_XMLHelper unfinished(&errors);
        ASSERT_TRUE(unfinished.openOutputFile(path));
        unfinished.createChildElement(unfinished.createRootElement("r", nullptr), "a");
    }
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(filesInDirectory(), 1);
}

TEST_F(XmlWriting, AStreamedWriteErrorIsRecorded) {
    // On Linux this device opens normally but fails writes for lack of space. closeOutputFile()
    // returns nothing here, so callers must look at the error list. The helper can then open
    // another file and complete it.
    ASSERT_TRUE(xml.openOutputFile("/dev/full"));
    xml.createRootElement("r", nullptr);
    xml.closeOutputFile();
    EXPECT_EQ(errors.getLastErrorString(), "Failed to save xml file /dev/full.");

    errors.clearAllErrors();
    ASSERT_TRUE(xml.openOutputFile(path));
    xml.createRootElement("r", nullptr);
    xml.closeOutputFile();
    EXPECT_TRUE(errors.isValid());
}

TEST(XmlTextWriter, IndentsAndEscapes) {
    std::ostringstream out;
    xmlu::XCS_XMLTextWriter writer(out);
    EXPECT_EQ(out.str(), kDeclaration);
    writer.startElement("r").attribute("a", "<\"'&>");
    // The explicit length 6 keeps the NUL inside the string, and the writer stops there, so "cut"
    // is lost. A double quote is escaped in attributes but not in text, and an empty element()
    // gets a start and an end tag.
    writer.element("quoted", std::string("\"<\0cut", 6)).element("blank", "");
    // A first text stays on the line of its tag. A further text, or one after a child element,
    // starts a new indented line.
    writer.startElement("twice").text("1").text("2").endElement();
    writer.text("after").endElement();
    EXPECT_EQ(out.str(), kDeclaration + "<r a=\"&lt;&quot;'&amp;&gt;\">\n"
                                        "\t<quoted>\"&lt;</quoted>\n\t<blank></blank>\n"
                                        "\t<twice>1\n\t\t2</twice>\n\tafter\n</r>\n");
}

// Each refused call asserts before it writes anything, so the output holds only what the accepted
// calls produced. Refused are text or an end tag outside the root, a null name, an attribute after
// text and a second root.
TEST(XmlTextWriter, RefusesWhatWouldBeIllFormed) {
    std::ostringstream out;
    {
        xmlu::XCS_XMLTextWriter writer(out);
        const auto invalid = HasSubstr("Invalid xml state/transition");
        EXPECT_THAT(assertionOf([&] { writer.text("outside"); }), invalid);
        EXPECT_THAT(assertionOf([&] { writer.endElement(); }), invalid);
        EXPECT_THAT(assertionOf([&] { writer.startElement(nullptr); }),
                    HasSubstr("tag_name is NULL"));
        writer.startElement("r").text("x");
        EXPECT_THAT(assertionOf([&] { writer.attribute("a", "late"); }), invalid);
        writer.endElement();
        EXPECT_THAT(assertionOf([&] { writer.startElement("second"); }), invalid);
    }
    EXPECT_EQ(out.str(), kDeclaration + "<r>x</r>\n");
}

// The flag selects fixed notation, where the number counts decimals; otherwise it counts
// significant digits, so 1234.5678 with 2 gives 1.2e+03. A negative count falls back to six
// digits, as in printf. Infinity uses the XML Schema spelling.
TEST(XmlTextWriter, FormatsDoubles) {
    EXPECT_EQ(xmlu::XCS_formatDouble(1.5, 3, true), "1.500");
    EXPECT_EQ(xmlu::XCS_formatDouble(1234.5678, 2, false), "1.2e+03");
    EXPECT_EQ(xmlu::XCS_formatDouble(1234.5678, -1, false), "1234.57");
    EXPECT_EQ(xmlu::XCS_formatDouble(-INFINITY, 3, true), "-INF");
}
