#include "documents.hpp"
#include "quant_config/schema_location.hpp"
#include "xml/comparison.hpp"
#include "xml/helper.hpp"

#include <gmock/gmock.h>

#include <cstdlib>

using namespace kestrix_internal;
using namespace kestrix_test;
using namespace zentavo;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

const std::string kVersion1 = "http://zentavo.example/xmlns/schema/quantitation_1";
const std::string kVersion2 = "http://zentavo.example/xmlns/schema/quantitation_2";

std::vector<int> errorNumbers(const zv_errors& object) {
    std::vector<int> numbers;
    for (int i = 1; i <= object.getErrorHandler()->getNumberOfErrors(); ++i) {
        numbers.push_back(object.getErrorHandler()->getErrorNumber(i));
    }
    return numbers;
}

/// How the content below the roots of two files differs.
std::string differences(const std::string& leftPath, const std::string& rightPath) {
    zv_XMLHelper left(nullptr);
    zv_XMLHelper right(nullptr);
    EXPECT_TRUE(left.parseFileNoSchema(leftPath) && right.parseFileNoSchema(rightPath));
    std::string found;
    compareXmlDocuments(left, left.getRootElement(), right, right.getRootElement(), 0, {}, {},
                        found, found, found);
    return found;
}

zv_quant_method methodNamed(const char* name) {
    zv_quant_method method;
    method.setName(name);
    return method;
}

} // namespace

TEST(QuantConfigFile, ACopySavesEverythingThatWasRead) {
    const TemporaryDirectory directory;
    const std::string path = directory.path("saved.xml");
    zv_quant_configfile copy;
    {
        const zv_quant_configfile file(everyFieldPath().c_str(), nullptr);
        copy.copyFrom(&file);
    }
    EXPECT_EQ(copy.getMinorVersion(), "3");
    EXPECT_EQ(copy.validateDocument(), "");
    copy.setFileName(path.c_str());
    copy.save_file();

    EXPECT_THAT(errorNumbers(copy), ElementsAre());
    EXPECT_EQ(differences(everyFieldPath(), path), "");
    EXPECT_EQ(copy.save_buffer(), readFile(path));
    EXPECT_THAT(readFile(path),
                HasSubstr("xsi:schemaLocation=\"" + kVersion2 + " quantitation_2.xsd\""));
    const std::string xmllint =
        "xmllint --noout --schema '" + sourcePath("schemas/quantitation_2.xsd") + "' " + path;
    EXPECT_EQ(std::system(xmllint.c_str()), 0);
}

TEST(QuantConfigFile, MethodsCanBeStreamed) {
    const TemporaryDirectory directory;
    const zv_quant_configfile file(everyFieldPath().c_str(), nullptr);
    zv_XMLHelper xml(nullptr);
    ASSERT_TRUE(xml.openOutputFile(directory.path("streamed.xml")));
    const zv_XMLElement root = xml.createRootElement("quantitation", nullptr);
    for (int i = 0; i < file.getNumberOfMethods(); ++i) {
        EXPECT_TRUE(
            file.getMethodByNumber(i)->saveToXml(xml, xml.createChildElement(root, "method")));
    }
    xml.closeOutputFile();
    EXPECT_EQ(differences(everyFieldPath(), directory.path("streamed.xml")), "");
}

TEST(QuantConfigFile, Version1IsSavedAsVersion2WithTheMovedSettings) {
    const TemporaryDirectory directory;
    const std::string path = directory.write(
        "old.xml",
        quantitationDocument(
            "<method name='m'><integration/><protocol><precursor all_charge_states='true'/></protocol></method>"));
    zv_quant_configfile file(path.c_str(), sourcePath("schemas/quantitation_1.xsd").c_str());
    const std::string saved = file.save_buffer();
    EXPECT_THAT(errorNumbers(file), ElementsAre());
    EXPECT_EQ(file.getMajorVersion(), "1");
    EXPECT_THAT(saved, HasSubstr("<precursor/>"));

    file.read_buffer(saved.c_str());
    EXPECT_EQ(file.getMajorVersion() + "." + file.getMinorVersion(), "2.4");
    EXPECT_TRUE(file.getMethodByName("M")->getIntegration()->isAllChargeStates());
}

TEST(QuantConfigFile, WhatAFailedReadLeaves) {
    constexpr int kFailed = zv_errs::ERR_KTX_QUANT_FAILEDLOAD;
    constexpr int kParse = zv_errs::ERR_KTX_XML_SYSTEM_FAILED;
    const struct {
        std::string text;
        std::vector<int> errors;
        std::vector<std::string> methods;
    } cases[] = {
        {"<quantitation/>", {kFailed}, {"before"}},
        {"<q majorVersion=\"" + std::string(500, '1'), {kParse, kFailed}, {"before"}},
        {quantitationDocument("<method name='a' unknown=''/>", "2"), {kParse, kFailed}, {"before"}},
        {quantitationDocument("", "2"), {kFailed}, {}},
        {"<q majorVersion=\"1\"><method/></q>", {zv_errs::ERR_KTX_XML_FIELD_NOTFOUND, kFailed}, {}},
        {quantitationDocument("<method name='a'/><method min_num_peptides='x'/><method/>"),
         {zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT, kFailed},
         {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        zv_quant_configfile file;
        const zv_quant_method before = methodNamed("before");
        file.appendMethod(&before);
        file.read_buffer(c.text.c_str());

        std::vector<std::string> names;
        for (int i = 0; i < file.getNumberOfMethods(); ++i) {
            names.push_back(file.getMethodByNumber(i)->getName());
        }
        EXPECT_EQ(names, c.methods);
        EXPECT_EQ(errorNumbers(file), c.errors);
        EXPECT_EQ(file.isValid(), c.errors.size() == 1);
        EXPECT_EQ(file.getLastErrorString(),
                  "Failed to load quantitation configuration file: quantitation.xml");
    }
}

TEST(QuantConfigFile, AVersion1TextIsValidatedOnlyWhenASchemaIsNamed) {
    const std::string text = quantitationDocument("<method name='a' unknown=''/>");
    zv_quant_configfile file;
    file.read_buffer(text.c_str());
    EXPECT_TRUE(file.isValid());
    file.setSchemaDirectory(sourcePath("schemas").c_str());
    file.read_buffer(text.c_str());
    EXPECT_THAT(file.getErrorHandler()->getErrorString(1), HasSubstr("'unknown'"));
}

TEST(QuantConfigFile, AFatalEntryFailsLaterReadsAndSavesUntilCleared) {
    zv_quant_configfile file("/missing/quantitation.xml", nullptr);
    EXPECT_EQ(file.getLastErrorString(),
              "Failed to load quantitation configuration file: /missing/quantitation.xml");
    file.setFileName(everyFieldPath().c_str());
    file.read_file();
    EXPECT_EQ(file.getNumberOfMethods(), 0);
    EXPECT_EQ(file.save_buffer(), "");
    EXPECT_EQ(file.getLastError(), zv_errs::ERR_KTX_QUANT_FAILEDSAVE);

    file.clearAllErrors();
    file.read_file();
    EXPECT_EQ(file.getNumberOfMethods(), 6);
}

TEST(QuantConfigFile, MethodsThatBreakTheSchemaAreSavedAndReported) {
    const TemporaryDirectory directory;
    zv_quant_method method = methodNamed("m");
    method.setProteinRatioType("mode");
    zv_quant_configfile file;
    file.appendMethod(&method);
    file.setFileName(directory.path("q.xml").c_str());

    EXPECT_THAT(zv_quant_configfile(file).validateDocument(), HasSubstr("'mode'"));
    EXPECT_THAT(zv_quant_configfile(file).save_buffer(), HasSubstr("\"mode\""));
    file.save_file();
    EXPECT_THAT(readFile(directory.path("q.xml")), HasSubstr("\"mode\""));
    EXPECT_THAT(errorNumbers(file),
                ElementsAre(zv_errs::ERR_KTX_XML_SYSTEM_FAILED, zv_errs::ERR_KTX_QUANT_FAILEDSAVE));
}

TEST(QuantConfigFile, AMissingSchemaFailsValidationButNotASave) {
    // Beside the file for reading, but a save looks for it in the current directory.
    const TemporaryDirectory directory;
    directory.write("own_quantitation_2.xsd", readFile(sourcePath("schemas/quantitation_2.xsd")));
    const std::string path = directory.write("q.xml", readFile(everyFieldPath()));
    zv_quant_configfile file(path.c_str(), "own_quantitation_2.xsd");
    file.save_file();
    EXPECT_EQ(file.validateDocument(), "");

    file.setSchemaFileName("/missing/quantitation_2.xsd");
    EXPECT_NE(file.validateDocument(), "");
}

TEST(QuantConfigFile, ANameWithNoAsciiCharacterStillValidatesOnceRead) {
    zv_quant_configfile file;
    file.read_buffer(quantitationDocument("<method name='定量'/>", "2").c_str());
    EXPECT_THAT(file.save_buffer(), HasSubstr("<method name=\"\"/>"));
    EXPECT_EQ(file.validateDocument(), "");
}

TEST(QuantConfigFile, ListOperationsCheckTheirIndexAndTakeTheFirstName) {
    zv_quant_configfile file;
    for (const char* name : {"a", "twin", "TWIN"}) {
        const zv_quant_method method = methodNamed(name);
        file.appendMethod(&method);
    }
    const zv_quant_method* last = file.getMethodByNumber(2);
    const zv_quant_method other = methodNamed("other");
    for (const int index : {-1, 3}) {
        EXPECT_EQ(file.getMethodByNumber(index), nullptr);
        EXPECT_FALSE(file.updateMethodByNumber(index, &other));
        EXPECT_FALSE(file.deleteMethodByNumber(index));
    }
    EXPECT_FALSE(file.deleteMethodByName(nullptr));
    EXPECT_TRUE(file.updateMethodByNumber(2, last));
    EXPECT_TRUE(file.updateMethodByName("Twin", &other));
    EXPECT_TRUE(file.deleteMethodByName("A"));
    EXPECT_EQ(file.getMethodByNumber(0)->getName(), "other");
    EXPECT_EQ(file.getMethodByName("twin"), last);
}

TEST(QuantConfigFile, ASchemaFileAndASchemaDirectoryExcludeEachOther) {
    zv_quant_configfile file;
    file.setSchemaDirectory("folder");
    file.setSchemaFileName("");
    EXPECT_EQ(file.getSchemaDirectory(), "folder");
    file.setSchemaFileName("file");
    EXPECT_EQ(file.getSchemaDirectory(), "");
    file.setSchemaDirectory(nullptr);
    EXPECT_EQ(file.getSchemaFileName(), "");
}

TEST(QuantConfigFile, SchemaLocations) {
    const auto both = [](const std::string& first, const std::string& second) {
        return kVersion1 + " " + first + " " + kVersion2 + " " + second;
    };
    const std::string default1 = "../html/xmlns/schema/quantitation_1/quantitation_1.xsd";
    const std::string default2 = "../html/xmlns/schema/quantitation_2/quantitation_2.xsd";
    const struct {
        std::string directory;
        std::string file;
        std::string expected;
    } cases[] = {
        {"", "", ""},
        {"a b", "", both("a%20b/quantitation_1.xsd", "a%20b/quantitation_2.xsd")},
        {"a\\", "", both("a\\quantitation_1.xsd", "a\\quantitation_2.xsd")},
        {"", default1, both(default1, default2)},
        {"", "q.xsd", both("q.xsd", "q.xsd")},
        {"", default2, kVersion2 + " " + default2},
        {"", "urn:x x.xsd", "urn:x x.xsd " + both(default1, default2)},
        {"", kVersion1 + " one.xsd", both("one.xsd", default2)},
        {"", both("1.xsd", "2.xsd"), both("1.xsd", "2.xsd")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quantitationSchemaLocation(c.directory, c.file), c.expected);
    }
}
