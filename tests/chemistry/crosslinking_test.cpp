/*
 * Reads crosslinking configurations from a sample file and from small inline documents, then
 * checks what the getters, the validator and the writer make of them. An object is filled by its
 * constructor from a path or by read_buffer from text, and keeps the errors of that step itself.
 * Methods are reached through pointers by name or number. To edit one, a test copies it, changes
 * the copy and hands it back to the configuration with an update call before saving.
 */
#include "kestrix/chemistry/crosslinking/config_file.hpp"

#include "chemistry_support.hpp"
#include "kestrix/xml/schema.hpp"

using namespace zentavo;
using namespace kestrix_test;
using namespace testing;

namespace {

// EXPECT is used because gtest's fatal ASSERT macros cannot stand in a function that returns a
// value. A sample that fails to load is therefore reported here while the calling test runs on.
zv_crosslinking_configfile sampleMethods() {
    zv_crosslinking_configfile file(dataPath("crosslinking.xml").c_str(), nullptr);
    EXPECT_EQ(file.getLastErrorString(), "");
    return file;
}

// The versions text is pasted into the root tag as it stands, so a caller can leave an attribute
// out as well as set it.
std::string document(const std::string& versions, const std::string& content) {
    return "<vxm:crosslinking xmlns:vxm='http://zentavo.example/xmlns/schema/crosslinking_1' " +
           versions + ">" + content + "</vxm:crosslinking>";
}

} // namespace

TEST(Crosslinking, EveryFieldSurvivesSavingAndReading) {
    zv_crosslinking_configfile original = sampleMethods();
    zv_crosslinking_configfile file;
    // The string made by save_buffer lives until the end of this statement, which is long enough
    // for read_buffer to use its c_str().
    file.read_buffer(original.save_buffer(true).c_str());
    ASSERT_EQ(file.getLastErrorString(), "");
    // Saving writes its own minor version instead of the one read: the sample has 0, the text made
    // from it has 1.
    EXPECT_EQ(original.getMinorVersion(), "0");
    EXPECT_EQ(file.getMinorVersion(), "1");
    EXPECT_FALSE(file.getMethodByNumber(0)->haveLinkers());
    EXPECT_FALSE(file.getMethodByNumber(0)->haveDescription());

    // Lookup by name ignores case, as the stored name is "DSS".
    const zv_crosslinking_method& method = *file.getMethodByName("dss");
    EXPECT_EQ(method.getStrategy(), "Brute-force");
    EXPECT_EQ(method.getDescription(), "Lysine to lysine");
    const zv_crosslinking_linker& linker = *method.getLinkers()->getLinkerByNumber(0);
    EXPECT_EQ(linker.getModFileName(), "Xlink:DSS (K)");
    EXPECT_EQ(linker.getMonoLinkByNumber(1)->getValue(), "A");
    EXPECT_EQ(linker.getDoesNotPairWithByNumber(0)->getModFileName(), "Xlink:DSS (Protein N-term)");
    const zv_crosslinking_accession& accession = *method.getAccessions()->getAccessionByNumber(0);
    EXPECT_EQ(accession.getDatabaseName() + " " + accession.getValue(), "Proteins P12345");
    EXPECT_EQ(method.getScope()->getParameterByName("")->getValue(), "5");
    EXPECT_EQ(method.getFilters()->getParameterByName("MINLEN")->getValue(), "2");
    EXPECT_EQ(method.getSettings()->getNumberOfParameters(), 0);
}

TEST(Crosslinking, OnlyALocalFileCanBeReadWithoutValidation) {
    const std::string twoScopes =
        document("majorVersion='1' minorVersion='1'",
                 "<vxm:method><vxm:scope/><vxm:scope><vxm:parameter/></vxm:scope></vxm:method>");
    const TemporaryDirectory directory;
    zv_crosslinking_configfile file(directory.write("a.xml", twoScopes).c_str(), nullptr, nullptr,
                                    /*validateOnRead=*/false);
    ASSERT_EQ(file.getLastErrorString(), "");
    // The first of the two scopes wins: it is empty, while the second holds a parameter, so the
    // count is 0.
    EXPECT_EQ(file.getMethodByNumber(0)->getScope()->getNumberOfParameters(), 0);
    EXPECT_EQ(file.getMethodByName(""), nullptr);

    // The constructor's flag does not carry over to read_buffer. The same text is validated here,
    // fails, and the method read earlier is gone too.
    file.read_buffer(twoScopes.c_str());
    EXPECT_EQ(file.getLastErrorString(), "Failed to load crosslinking configuration file: ");
    EXPECT_EQ(file.getNumberOfMethods(), 0);

    const std::string path =
        directory.write("b.xml", document("majorVersion='1'", "<vxm:method/>"));
    const zv_crosslinking_configfile unversioned(path.c_str(), nullptr, nullptr, false);
    // A missing minorVersion is an error even without validation, and the load failure is added
    // after it.
    EXPECT_THAT(errorNumbers(unversioned), ElementsAre(zv_errs::ERR_KTX_XML_FIELD_NOTFOUND,
                                                       zv_errs::ERR_KTX_CROSSLINKING_FAILEDLOAD));
    EXPECT_EQ(unversioned.getNumberOfMethods(), 0);
}

TEST(Crosslinking, AnInvalidMethodIsReportedButStillSaved) {
    zv_xml_schema schema;
    schema.setFileName(sourcePath("schemas/crosslinking_1.xsd").c_str());
    schema.read_file();
    zv_crosslinking_configfile file = sampleMethods();
    zv_crosslinking_method method = *file.getMethodByName("DSS");
    EXPECT_EQ(method.validateDeep(&schema), "");

    zv_crosslinking_linker linker;
    linker.setModFileName("");
    zv_crosslinking_linkers linkers;
    linkers.appendLinker(&linker);
    method.setLinkers(&linkers);
    // The message gives the path from the outer element down to the offending attribute, then the
    // broken limit.
    EXPECT_EQ(method.validateDeep(&schema),
              "Element 'vxm:linkers' -> Element 'vxm:linker' -> Attribute 'ModFileName' -> "
              "String is shorter than minLength-limit");

    EXPECT_TRUE(file.updateMethodByName("DSS", &method));
    EXPECT_NE(file.validateDocument(), "");
    EXPECT_NE(file.save_buffer(false), "");
    // Validating and saving to a buffer hand back their result without recording an error in the
    // object.
    EXPECT_TRUE(file.isValid());

    const TemporaryDirectory directory;
    file.setFileName(directory.path("saved.xml").c_str());
    file.save_file();
    // Unlike save_buffer, save_file records the problem, yet the file is written all the same.
    // Callers must look at the error, not at whether the file exists.
    EXPECT_EQ(file.getLastError(), zv_errs::ERR_KTX_CROSSLINKING_FAILEDSAVE);
    EXPECT_THAT(readFile(file.getFileName()), HasSubstr("ModFileName=\"\""));
}

TEST(Crosslinking, TextsOutlastAResetAndACopyThatLacksThem) {
    const zv_crosslinking_configfile file = sampleMethods();
    zv_crosslinking_method method = *file.getMethodByName("DSS");
    method.defaultValues();
    EXPECT_FALSE(method.haveLinkers());
    EXPECT_EQ(method.getName(), "DSS");

    method.copyFrom(file.getMethodByName("None"));
    EXPECT_FALSE(method.haveDescription());
    // Copying from a method without a description clears the flag but leaves the old text, so the
    // text means something only together with haveDescription. A newly constructed copy starts
    // with an empty text instead.
    EXPECT_EQ(method.getDescription(), "Lysine to lysine");
    EXPECT_EQ(zv_crosslinking_method(method).getDescription(), "");
}
