/*
 * Exercises the quantitation method settings from reading through editing and copying to
 * validation. Input comes either from the shared data file or from short elements passed to
 * readMethod, and results are checked through getters or through the attributes that saving
 * produces. Several tests concern the link between a precursor protocol and the integration
 * settings of the same method, where setting, dropping or copying one changes what the other
 * reports. The validation tests load the version 2 schema from disk and compare the exact message
 * text.
 */
#include "documents.hpp"
#include "kestrix/xml/schema.hpp"
#include "xml/helper.hpp"

#include <gmock/gmock.h>

#include <map>

using namespace kestrix_internal;
using namespace kestrix_test;
using namespace zentavo;
using testing::ElementsAre;
using testing::FieldsAre;

namespace {

using Attributes = std::map<std::string, std::string>;

// Saves the object onto an empty root element and reads the attributes back, so the map holds just
// what saving wrote. A setting that a getter reports by default but that was not written is absent
// here, which is how the tests tell a default from a present value.
Attributes writtenAttributes(const zv_xml_object& object) {
    zv_XMLHelper xml(nullptr);
    const zv_XMLElement root = xml.createRootElement("r", nullptr);
    EXPECT_TRUE(object.saveToXml(xml, root));
    return xml.getAttributeMap(root);
}

// A schema that fails to load is reported here, at its cause, before the validation checks that
// depend on it run.
zv_xml_schema quantitationSchema() {
    zv_xml_schema schema;
    schema.setFileName(sourcePath("schemas/quantitation_2.xsd").c_str());
    schema.read_file();
    EXPECT_EQ(schema.getLastErrorString(), "");
    return schema;
}

// The method must hold a precursor protocol, since both pointers are dereferenced unchecked. The
// reference points into the method, so it must not be used after the method is gone or its
// protocol is replaced.
const zv_quant_precursor& precursorOf(const zv_quant_method& method) {
    return *method.getProtocol()->getPrecursor();
}

// One setting is true and the other is explicitly false, so a test can tell a value handed on from
// this element from one that was merely left at its default of false.
const std::string kPrecursorProtocol =
    "<protocol><precursor all_charge_states='true' allow_elution_shift='false'/></protocol>";

} // namespace

TEST(QuantMethod, EachValueOfAFileReachesItsGetter) {
    const zv_quant_configfile file(everyFieldPath().c_str(), nullptr);
    ASSERT_EQ(file.getNumberOfMethods(), 6);
    const zv_quant_method& m = *file.getMethodByNumber(0);
    EXPECT_THAT(std::tuple(m.getDescription(), m.getProteinRatioType(), m.getMinNumPeptides(),
                           m.getProtScoreType(), m.getSigThresholdValue(), m.getShowSubSets(),
                           m.getExclusion(0), m.getSeq(0), m.getComp()),
                FieldsAre("Größe & more", "weighted", 5, "standard", "0.01", "0.25", "shared",
                          "*-K", "*[C]"));

    // The remaining checks go down through nested objects and dereference each lookup directly, so
    // an entry that is not found ends the test program rather than failing a single expectation.
    const zv_quant_modgroup& group = *m.getModificationGroupByName("SHARED");
    const zv_quant_localdef& own = *group.getLocalDefinition(0);
    EXPECT_EQ(group.findModFile("oxidation (m)"), 0);
    EXPECT_EQ(group.getUnmodified(0)->getPosition(), "Any C-term");
    // Element counts in a delta are signed: here six atoms are taken away, whereas the neutral
    // loss below holds a count of 1.
    EXPECT_EQ(own.getDelta()->getElement(0)->getNumber(), -6);
    EXPECT_EQ(own.getIgnore(0)->getElement(0)->getSymbol(), "N");
    EXPECT_EQ(own.getSpecificity(0)->getNeutralLoss(0)->getElement(0)->getNumber(), 1);
    EXPECT_TRUE(own.getSpecificity(0)->getPepNeutralLoss(0)->isRequired());

    const zv_quant_component& c = *m.getComponentByName("light");
    // Without an argument getFileIndex gives the number held by the first entry; with an argument
    // it gives the entry itself. So 7 is the content and 4 the fraction of the same file_index
    // element.
    EXPECT_THAT(std::tuple(c.getMoverz()->getMonoisotopic(), c.getIsotope(0)->getNew(),
                           c.getFileIndex(), c.getFileIndex(0)->getFraction(),
                           c.getCorrection(0)->getShift(), c.getCorrection(0)->getContent()),
                FieldsAre("114.11", "15N", 7, 4, 2, "1.5"));

    const zv_quant_ratio& ratio = *m.getReportRatioByName("h/l");
    EXPECT_EQ(ratio.getNumeratorByName("heavy")->getCoefficient(), "0.5");
    EXPECT_EQ(ratio.getDenominatorByNumber(0)->getCoefficient(), "1.0");
    EXPECT_EQ(m.getQuality()->getParameterByName("EXTRA")->getDescription(), "an extra");
    EXPECT_EQ(m.getNormalisation()->getProteins()->getProtein(0)->getAccession(), "P1");
    EXPECT_EQ(file.getMethodByName("Multiplex")->getProtocol()->getMultiplex()->getIonSeries(1),
              "b");
    // A protocol that holds none of the alternatives reports its type as the text "null", not as a
    // null pointer.
    EXPECT_EQ(file.getMethodByName("None")->getProtocol()->getType(), "null");
}

TEST(QuantMethod, AbsentAttributesReadAsDefaultsAndOnlyTheNameIsWritten) {
    const zv_quant_method m = readMethod("<method/>");
    // The getters supply these values although the element carries no attributes, so they cannot
    // show whether a setting was given.
    EXPECT_THAT(std::tuple(m.isConstrainSearch(), m.isReportDetail(), m.isRequireBoldRed(),
                           m.getMinNumPeptides(), m.getSigThresholdValue(), m.getShowSubSets()),
                FieldsAre(true, true, false, 2, "0.05", "0.0"));
    // Reading makes the name present even when the element lacks it, while a method that was
    // constructed and never read writes no attributes at all.
    EXPECT_EQ(writtenAttributes(m), (Attributes{{"name", ""}}));
    EXPECT_EQ(writtenAttributes(zv_quant_method()), Attributes());
}

// Unlike the method element, these three child elements come out of reading with their defaults
// marked as present. Saving such a file again therefore writes attributes that the input did not
// have, and a change to a default changes the written files.
TEST(QuantMethod, ReadingMakesSomeSettingsPresent) {
    const zv_quant_method m =
        readMethod("<method><quality/><integration/><protocol><average/></protocol></method>");
    EXPECT_EQ(writtenAttributes(*m.getQuality()),
              (Attributes{{"unique_pepseq", "false"},
                          {"isolated_precursor_threshold", "0.5"},
                          {"total_intensity", "false"},
                          {"total_intensity_threshold", "0"}}));
    EXPECT_EQ(writtenAttributes(*m.getIntegration()),
              (Attributes{{"matched_rho", "0.7"},
                          {"xic_threshold", "0.1"},
                          {"xic_max_width", "250"},
                          {"xic_smoothing", "3"},
                          {"all_charge_states", "false"},
                          {"all_charge_states_threshold", "0.2"},
                          {"simple_ratio", "false"},
                          {"allow_elution_shift", "false"}}));
    EXPECT_EQ(writtenAttributes(*m.getProtocol()->getAverage()),
              (Attributes{{"num_peptides", "3"},
                          {"selection", "unique_sequence"},
                          {"reference_accession", ""},
                          {"reference_amount", "0.0"}}));
}

// Covers input that a validating reader would refuse, which works because the document is version
// 1. Values are converted as far as possible instead of raising an error, and readMethod confirms
// that no error was recorded.
TEST(QuantMethod, ReadingIsLenient) {
    const zv_quant_method m = readMethod(
        "<method name='naïve' require_bold_red='YES' report_detail='on' min_num_peptides='3x'>"
        "<comp>first</comp><comp>second</comp><integration method='Simpsons'/>"
        "<component><file_index>x</file_index><correction/><isotope><old/></isotope></component>"
        "<protocol><average/><replicate/></protocol></method>");
    // The non-ASCII letter is dropped from the name, so "naïve" becomes "nave". "YES" counts as
    // true but "on" counts as false, and "3x" is read up to the first character that is not a
    // digit, giving 3.
    EXPECT_EQ(writtenAttributes(m), (Attributes{{"name", "nave"},
                                                {"require_bold_red", "true"},
                                                {"report_detail", "false"},
                                                {"min_num_peptides", "3"}}));
    // Repeated elements are resolved differently: the first comp is kept, but of two protocol
    // alternatives the later one, replicate, replaces the average.
    EXPECT_EQ(m.getComp(), "first");
    EXPECT_EQ(m.getIntegration()->getMethod(), "none");
    EXPECT_EQ(m.getProtocol()->getType(), "replicate");

    const zv_quant_component& c = *m.getComponentByNumber(0);
    // Text that is not a number gives file index 0, and an empty correction or old element still
    // creates its entry.
    EXPECT_THAT(std::tuple(c.getFileIndex(), c.getCorrection(0)->getContent(),
                           c.getIsotope(0)->haveOld(), c.getIsotope(0)->haveNew()),
                FieldsAre(0, "", true, false));
}

// The first element fills the description, lists, quality and protocol, and the second has nothing
// but an integration. Anything of the first that is still there after the loop was not reset at
// the start of loading.
TEST(QuantMethod, ReadingTwiceKeepsOnlyTheSecondElement) {
    const std::string text = quantitationDocument(
        "<method description='d'><seq/><component/><quality/>" + kPrecursorProtocol +
        "</method>"
        "<method><integration/></method>");
    zv_XMLHelper xml(nullptr);
    ASSERT_TRUE(xml.parseBufferNoSchema("text", text.data(), text.size()));
    zv_quant_method m;
    for (const zv_XMLElement& element : xml.getChildElements(xml.getRootElement(), "method")) {
        ASSERT_TRUE(m.loadFromXml(xml, element));
    }
    EXPECT_FALSE(m.haveDescription() || m.haveQuality() || m.haveProtocol());
    EXPECT_EQ(m.getNumberOfSeqs() + m.getNumberOfComponents(), 0);
    // The first element's precursor had all_charge_states set to true. Were it still in place when
    // the second element's integration is read, its setting could be handed over and show up here.
    EXPECT_FALSE(m.getIntegration()->isAllChargeStates());
}

// The list starts as a, b, c, so index 3 is one past the end and is refused, as is -1. Deleting
// index 0 leaves b, c; updating index 1 then gives b, z. Reading index 2 adds nothing to the
// joined text, so a getter past the end is harmless.
TEST(QuantMethod, TextListsCheckTheirIndex) {
    zv_quant_method m = readMethod("<method><seq>a</seq><seq>b</seq><seq>c</seq></method>");
    EXPECT_FALSE(m.updateSeq(3, "d"));
    EXPECT_FALSE(m.deleteSeq(-1));
    EXPECT_TRUE(m.deleteSeq(0));
    EXPECT_TRUE(m.updateSeq(1, "z"));
    EXPECT_EQ(m.getSeq(0) + m.getSeq(1) + m.getSeq(2), "bz");
}

TEST(QuantMethod, LocalModificationsOfTheMethodComeBeforeThoseOfComponents) {
    const zv_quant_configfile file(everyFieldPath().c_str(), nullptr);
    // The vector starts with one definition to show that getLocalModifications appends and does
    // not clear what the caller already has.
    std::vector<const zv_quant_localdef*> definitions = {new zv_quant_localdef};
    file.getMethodByNumber(0)->getLocalModifications(definitions);
    std::vector<std::string> titles;
    for (const zv_quant_localdef* definition : definitions) {
        // The definitions handed out belong to the caller. The temporary unique_ptr deletes each
        // one at the end of the statement, after its title has been copied into the list.
        titles.push_back(std::unique_ptr<const zv_quant_localdef>(definition)->getTitle());
    }
    EXPECT_THAT(titles, ElementsAre("", "Own", "Light"));
}

// On an empty list the setter creates the first entry, which is why the count goes from nothing to
// 1 after a single call.
TEST(QuantComponent, SettingTheFileIndexReplacesOnlyTheFirstEntry) {
    zv_quant_component component;
    EXPECT_EQ(component.getFileIndex(), 0);
    component.setFileIndex(7);
    EXPECT_EQ(component.getNumberOfFileIndexes(), 1);

    // The component is copied out of a temporary method that lives until the end of this
    // statement, so a pointer kept to it instead would dangle.
    component =
        *readMethod(
             "<method><component><file_index fraction='1'>1</file_index><file_index>2</file_index></component></method>")
             .getComponentByNumber(0);
    component.setFileIndex(9);
    EXPECT_EQ(component.getFileIndex(), 9);
    // The first entry is replaced as a whole: its fraction of 1 goes along with its old content,
    // while the second entry keeps its 2.
    EXPECT_FALSE(component.getFileIndex(0)->haveFraction());
    EXPECT_EQ(component.getFileIndex(1)->getContent(), 2);
}

// Setting an alternative removes the one held before, so after setAverage the reporter is gone.
TEST(QuantProtocol, HoldsOneAlternative) {
    const zv_quant_reporter reporter;
    zv_quant_average average;
    average.setNumPeptides(7);
    zv_quant_protocol protocol;
    protocol.setReporter(&reporter);
    protocol.setAverage(&average);
    EXPECT_EQ(protocol.getReporter(), nullptr);

    // Passing the protocol its own average must not lose it, so the setter may not release the
    // held object before it has taken the new value. Clearing the reporter, which is not the
    // alternative held, must leave the average alone too; the 7 shows that both calls did.
    protocol.setAverage(protocol.getAverage());
    protocol.setReporter(nullptr);
    EXPECT_EQ(protocol.getAverage()->getNumPeptides(), 7);
    protocol.setAverage(nullptr);
    EXPECT_EQ(protocol.getType(), "null");
}

TEST(QuantPrecursor, HandsItsSettingsToTheIntegrationAndThenFollowsIt) {
    zv_quant_method m = readMethod("<method>" + kPrecursorProtocol + "</method>");
    EXPECT_TRUE(precursorOf(m).isAllChargeStates());

    // This object sets allow_elution_shift and leaves all_charge_states unset, the reverse of the
    // precursor, so the checks show which side each value came from.
    zv_quant_integration integration;
    integration.setAllowElutionShift(true);
    m.setIntegration(&integration);
    // The method had no integration until now, so the precursor's own settings win:
    // all_charge_states true is carried over, and its explicit false replaces the true that was
    // passed in.
    EXPECT_TRUE(m.getIntegration()->isAllChargeStates());
    EXPECT_FALSE(m.getIntegration()->isAllowElutionShift());

    // Now an integration exists already, so the new one is taken as it is and the precursor
    // reports its values. The caller's object was not altered by the first call, otherwise
    // all_charge_states would be present here.
    m.setIntegration(&integration);
    EXPECT_FALSE(precursorOf(m).haveAllChargeStates());
    EXPECT_TRUE(precursorOf(m).isAllowElutionShift());

    // With the integration gone the precursor has no settings left; the values it had handed over
    // do not come back.
    m.dropIntegration();
    EXPECT_FALSE(precursorOf(m).haveAllowElutionShift());
}

TEST(QuantPrecursor, CopiesAreIndependentOfTheirSource) {
    const zv_quant_method source =
        readMethod("<method><integration/>" + kPrecursorProtocol + "</method>");
    zv_quant_precursor precursor = precursorOf(source);
    EXPECT_TRUE(precursor.isAllChargeStates());
    // Clearing the copy must not reach the method it was taken from, which the last check of this
    // test confirms.
    precursor.defaultValues();
    EXPECT_FALSE(precursor.haveAllChargeStates());

    zv_quant_method assigned =
        readMethod("<method><integration/><protocol><precursor/></protocol></method>");
    // The target already has a precursor tied to its own integration. After the assignment that
    // tie must lead to the target's integration and not to the source's, so dropping the
    // integration of one changes the precursor of that one alone.
    assigned = source;
    EXPECT_TRUE(precursorOf(assigned).isAllChargeStates());
    assigned.dropIntegration();
    EXPECT_FALSE(precursorOf(assigned).haveAllChargeStates());
    EXPECT_TRUE(precursorOf(source).isAllChargeStates());
}

// In a version 2 document the attribute is passed over without an error, and loading still returns
// true. The text is parsed without a schema, so the attribute does get as far as the reader.
TEST(QuantPrecursor, ItsOwnSettingsAreReadOnlyFromVersion1) {
    const std::string text = quantitationDocument("<precursor all_charge_states='true'/>", "2");
    zv_XMLHelper xml(nullptr);
    xml.parseBufferNoSchema("text", text.data(), text.size());
    zv_quant_precursor precursor;
    EXPECT_TRUE(precursor.loadFromXml(xml, xml.getChildElement(xml.getRootElement(), "precursor")));
    EXPECT_FALSE(precursor.haveAllChargeStates());
}

TEST(QuantValidation, ObjectsAreCheckedAgainstTheSchemaModel) {
    const zv_xml_schema schema = quantitationSchema();
    const zv_quant_configfile file(everyFieldPath().c_str(), nullptr);
    for (int i = 0; i < file.getNumberOfMethods(); ++i) {
        EXPECT_EQ(file.getMethodByNumber(i)->validateDeep(&schema), "");
    }
    EXPECT_EQ(zv_quant_component().validateShallow(&schema),
              "Required attribute 'name' is missing");
    // A null object has nothing to check and gives no message.
    EXPECT_EQ(schema.validateComplexObject(nullptr), "");

    // The fault sits three levels below the method. The check without the second argument looks at
    // the method alone and finds nothing; with true it descends and puts the path to the faulty
    // attribute in front of the message.
    const zv_quant_method faulty = readMethod(
        "<method name='m'><protocol><reporter><parameter name=''/></reporter></protocol></method>");
    EXPECT_EQ(schema.validateComplexObject(&faulty), "");
    EXPECT_EQ(schema.validateComplexObject(&faulty, true),
              "Element 'vqm:protocol' -> Element 'vqm:reporter' -> Element 'vqm:parameter' -> "
              "Attribute 'name' -> String is shorter than minLength-limit");
}

// Validation first writes the object as XML. Overriding one save step to return false makes that
// fail, and the message names the schema type although the schema here was never loaded.
TEST(QuantValidation, AnObjectThatCannotBeWrittenSaysSo) {
    struct Unwritable : zv_quant_quality {
        bool saveToXML_Parameters(kestrix_internal::zv_XMLHelper&,
                                  const kestrix_internal::zv_XMLElement&) const override {
            return false;
        }
    };
    const zv_xml_schema schema;
    EXPECT_EQ(Unwritable().validateShallow(&schema),
              "Cannot create xml-element of the type vqm:qualityType");
}

TEST(QuantValidation, TheSchemaDefinesEveryTypeThatTheClassesName) {
    const zv_xml_schema schema = quantitationSchema();
    int checked = 0;
    for (const char* header :
         {"component", "composition", "integration", "method", "modification_group",
          "normalisation", "outliers", "parameters", "precursor", "protocol", "quality", "ratio"}) {
        const std::string text =
            readFile(sourcePath("include/kestrix/quant_config/" + std::string(header) + ".hpp"));
        // The type names are picked out of the header text itself, so a name added to one of these
        // headers is covered without a change here. Each match runs up to the next double quote,
        // and the search resumes one character further on.
        for (auto at = text.find("vqm:"); at != std::string::npos; at = text.find("vqm:", at + 1)) {
            const std::string name = text.substr(at, text.find('"', at) - at);
            EXPECT_NE(schema.getTypeInfoByName(name.c_str()), nullptr) << name;
            ++checked;
        }
    }
    // Without this the test would pass even if the headers no longer contained a single such name.
    EXPECT_GT(checked, 0);
}
