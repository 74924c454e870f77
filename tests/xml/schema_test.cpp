/*
 * Reads an XSD file into zv_xml_schema and checks both the resulting type model and the validation
 * built on it. readSchema() supplies a loaded schema, from the shared model.xsd unless a path is
 * given; the tests then query types by name or number, or validate single values and whole
 * elements against a named type. Validation answers with a problem text, where an empty string
 * means that nothing was found. Read failures do not throw either: they stay in the returned
 * schema as an error string and a validity flag.
 */
#include "kestrix/xml/schema.hpp"
#include "parsed_document.hpp"
#include "support/files.hpp"
#include "xml/validation.hpp"

#include <gmock/gmock.h>

using namespace kestrix_internal;
using namespace kestrix_test;
using namespace zentavo;

namespace {

zv_xml_schema readSchema(const std::string& path = sourcePath("tests/xml/data/model.xsd")) {
    zv_xml_schema schema;
    schema.setFileName(path.c_str());
    schema.read_file();
    return schema;
}

} // namespace

TEST(XmlSchemaModel, DescribesComplexTypes) {
    const zv_xml_schema schema = readSchema();
    EXPECT_EQ(schema.getLastErrorString(), "");
    EXPECT_EQ(schema._schemaFor, 2);
    // Stops the test if the count is off, because the code below dereferences looked-up pointers,
    // and a lookup returns nullptr for a name it does not know.
    ASSERT_EQ(schema.getNumberOfTypes(), 7);
    EXPECT_EQ(schema.getTypeName(1), "vxm:item");
    // Type names are stored with their prefix, so the bare name finds nothing. The same goes for
    // element names, while attribute names such as colour have no prefix.
    EXPECT_EQ(schema.getTypeInfoByName("box"), nullptr);

    const zv_xml_typeinfo& box = *schema.getTypeInfoByName("vxm:box");
    EXPECT_EQ(box.getTypeAnnotation(), "A box.");
    EXPECT_EQ(box.getElementAnnotation(0), "Its content.");
    EXPECT_EQ(box.findElement("vxm:either"), 1);
    EXPECT_EQ(box.findElement("either"), -1);
    EXPECT_EQ(box.findElement(nullptr), -1);
    EXPECT_EQ(box.getElementMinOccurs(0), 1);
    EXPECT_EQ(box.getElementMaxOccurs(1), -1);
    EXPECT_EQ(box.getAttributeUse(0), ZV_XML_ATTRIBUTE_REQUIRED);
    EXPECT_FALSE(box.hasAttributeDefault(0));
    EXPECT_EQ(box.getAttributeDefault(box.findAttribute("colour")), "red");
    EXPECT_EQ(box.getAttributeName(2), "");

    // Types are numbered from 0 in the same order for getTypeName() and this call, so number 1 is
    // vxm:item again.
    const zv_xml_typeinfo& item = *schema.getTypeInfoByNumber(1);
    EXPECT_TRUE(item.isExtensionType());
    EXPECT_FALSE(item.isComplexSequence());
    EXPECT_EQ(item.getBaseType(), "vxm:share");
    EXPECT_EQ(schema.getTypeInfoByName("vxm:colour")->getEnumerationAnnotation(1), "Like the sky.");
}

// The test needs no loaded file, as the name alone decides. "umod:" has five characters and passes
// with nothing after the colon, "vqm:" has four and does not.
TEST(XmlSchemaModel, ACustomTypeHasAFormatPrefixAndFiveCharacters) {
    const zv_xml_schema schema;
    EXPECT_TRUE(schema.isCustomType("umod:"));
    EXPECT_FALSE(schema.isCustomType("vqm:"));
    EXPECT_FALSE(schema.isCustomType("xs:string"));
}

// The error string and isValid() answer different questions. A foreign target namespace, or a
// known one without types, reports a failed load yet leaves the schema valid; unparsable text or a
// missing target namespace makes it invalid too. A caller that looks at isValid() alone would miss
// the first kind.
TEST(XmlSchemaModel, AFailedReadKeepsTheTypesBeforeTheFault) {
    const std::string type = "<xs:simpleType name='a'/>";
    const struct {
        std::string text;
        int types;
        // The xs: prefix is never declared in these texts, and the types are still found, so the
        // reader goes by literal element names. In the last case two of the three types are
        // counted.
        bool valid;
    } cases[] = {
        {"<s", 0, false},
        {"<s targetNamespace='other'>" + type + "</s>", 0, true},
        {"<s targetNamespace='unimod'/>", 0, true},
        {"<s>" + type + "</s>", 0, false},
        {"<s targetNamespace='unimod'>" + type + "<xs:simpleType/>" + type + "</s>", 2, false},
    };
    const TemporaryDirectory directory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The same file is overwritten for each case, so the expected message is the same apart
        // from nothing but its path.
        const std::string path = directory.write("s.xsd", c.text);
        const zv_xml_schema schema = readSchema(path);
        EXPECT_EQ(schema.getLastErrorString(), "Failed to load xml schema file: " + path);
        EXPECT_EQ(schema.getNumberOfTypes(), c.types);
        EXPECT_EQ(schema.isValid(), c.valid);
    }
}

// Checks are lenient about form and strict about limits. A leading number is enough for an
// integer, and a boolean or an unknown type is not checked at all. Both limits of vxm:share are
// inclusive: 0.5 and 2 pass, 0.49 and 2.01 do not. Enumeration values are case-sensitive.
TEST(XmlValidation, SimpleValues) {
    const zv_xml_schema schema = readSchema();
    const struct {
        const char* value;
        const char* type;
        const char* problem;
    } cases[] = {
        {"12abc", "xs:integer", ""},
        {"abc", "xs:integer", "Value is not integer"},
        {"  1.5", "xs:double", ""},
        {"abc", "xs:boolean", ""},
        {"abc", "vxm:unknown", ""},
        {"", "vxm:share", "Value is not numeric"},
        {"0.5", "vxm:share", ""},
        {"2", "vxm:share", ""},
        {"0.49", "vxm:share", "Numerical value is less than minInclusive-limit"},
        {"2.01", "vxm:share", "Numerical value is more than maxInclusive-limit"},
        {"a", "vxm:code", "String is shorter than minLength-limit"},
        {"abcd", "vxm:code", "String is longer than maxLength-limit"},
        {"blue", "vxm:colour", ""},
        {"Blue", "vxm:colour", "None of the allowed enumeration values matches value 'Blue'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(schema.validateSimpleString(c.value, c.type), c.problem) << c.value;
    }
    // Numbers are compared as doubles against the same limits, so 0 falls below 0.5. A number
    // given for the enumeration type passes, since this call does not compare it with the listed
    // values.
    EXPECT_EQ(schema.validateSimpleInteger(0, "vxm:share"),
              "Numerical value is less than minInclusive-limit");
    EXPECT_EQ(schema.validateSimpleDouble(7, "vxm:colour"), "");
}

// The shallow check covers required attributes, occurrence counts and exclusive choices of one
// element. The deep check adds the values and descends into children, prefixing each problem with
// the path to it, as in "Element 'vxm:either' -> Element 'vxm:left' -> ".
TEST(XmlValidation, ElementsShallowAndDeep) {
    const zv_xml_schema schema = readSchema();
    const std::string item = "<item>1</item>";
    // Names match with or without the prefix, so item counts as vxm:item. Undeclared attributes
    // and elements are ignored. Unlike getAttributeString(), validation does not let a child
    // element id stand in for the attribute. Rows that leave out onlyDeep get false.
    const struct {
        std::string text;
        const char* type;
        std::string problem;
        bool onlyDeep;
    } cases[] = {
        {"<x id='1' undeclared=''>" + item + "<vxm:item>2</vxm:item><other/></x>", "vxm:box", ""},
        {"<x><id>1</id></x>", "vxm:box", "Required attribute 'id' is missing"},
        {"<x id='1'/>", "vxm:box",
         "Element 'vxm:item' is used less times than specified in minOccurs-property"},
        {"<x id='1'>" + item + item + item + "</x>", "vxm:box",
         "Element 'vxm:item' is used more times than specified in maxOccurs-property"},
        {"<x/>", "vxm:either",
         "At least one mutually exclusive children element should be specified"},
        {"<x><left/><other/></x>", "vxm:either",
         "More than one mutually exclusive children element is specified"},
        {"<x id='one'>" + item + "</x>", "vxm:box", "Attribute 'id' -> Value is not integer", true},
        {"<x id='1'>" + item + "<either><left>l</left></either></x>", "vxm:box",
         "Element 'vxm:either' -> Element 'vxm:left' -> Value is not numeric", true},
        {"<x code='a'>1</x>", "vxm:item",
         "Attribute 'code' -> String is shorter than minLength-limit", true},
        {"<x>3</x>", "vxm:item", "Numerical value is more than maxInclusive-limit", true},
        {"<x/>", "vxm:loop", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ParsedDocument d(c.text);
        // The tag x is never compared with anything: the caller chooses the type. For an onlyDeep
        // row the shallow check must find nothing.
        EXPECT_EQ(validateXmlElementShallow(&schema, c.type, d.xml, d.root),
                  c.onlyDeep ? "" : c.problem);
        EXPECT_EQ(validateXmlElementDeep(&schema, c.type, d.xml, d.root), c.problem);
    }
}
