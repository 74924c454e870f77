/*
 * Covers the Unimod document from end to end: reading and saving XML, schema validation, lookup by
 * title and by group name, mass calculation, comparison, and conversion from quantitation
 * definitions. The helpers build XML text around given content and compositions from symbol and
 * number pairs. Many tests start from sampleUnimod(), change a copy and check both the data and
 * the recorded errors. Errors accumulate in the object and affect later calls, so several tests
 * clear them before going on.
 */
#include "chemistry/unimod/local_definitions.hpp"
#include "chemistry/unimod/specificity_text.hpp"
#include "chemistry_support.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/xml/schema.hpp"

using namespace zentavo;
using namespace kestrix_test;
using namespace testing;
using Unimod = zv_umod_configfile;
using Atoms = std::vector<std::pair<const char*, int>>;

namespace {

// The content is inserted as it stands, without escaping. The encoding is only declared here; the
// caller must supply bytes that match it.
std::string document(const std::string& content, const std::string& encoding = "UTF-8") {
    return "<?xml version='1.0' encoding='" + encoding +
           "'?><umod:unimod xmlns:umod='http://www.unimod.org/xmlns/schema/unimod_2' "
           "majorVersion='2' minorVersion='0'>" +
           content + "</umod:unimod>";
}

// Supplies the four sections that loading from a file requires. The last two may be empty, but
// they must be present.
std::string allSections(const std::string& elements, const std::string& modifications) {
    return "<umod:elements>" + elements + "</umod:elements><umod:modifications>" + modifications +
           "</umod:modifications><umod:amino_acids/><umod:mod_bricks/>";
}

template <class Composition>
Composition quantComposition(const Atoms& atoms) {
    Composition composition;
    for (const auto& [symbol, number] : atoms) {
        zv_quant_element element;
        element.setSymbol(symbol);
        element.setNumber(number);
        composition.appendElement(&element);
    }
    return composition;
}

// The default argument is an empty configuration, which is enough where only symbols and numbers
// are compared and no masses are needed.
zv_umod_composition compositionOf(const Atoms& atoms, const Unimod& unimod = {}) {
    return {quantComposition<zv_quant_composition>(atoms), unimod};
}

} // namespace

TEST(Unimod, EveryFieldSurvivesSavingAndReading) {
    Unimod original = sampleUnimod();
    Unimod unimod;
    unimod.read_buffer(original.save_buffer(true).c_str());
    ASSERT_EQ(unimod.getLastErrorString(), "");
    ASSERT_EQ(titlesOf(unimod), titlesOf(original));

    const zv_umod_modification& phospho = *unimod.getModificationByName("Phospho");
    EXPECT_TRUE(phospho.isApproved());
    EXPECT_EQ(phospho.getFullName(), "Phosphorylation");
    EXPECT_EQ(phospho.getRecordID(), "21");
    EXPECT_EQ(phospho.getUsernameOfPoster() + " " + phospho.getGroupOfPoster(), "ann lab");
    EXPECT_EQ(phospho.getDateTimePosted(), "2020-01-02 03:04:05");
    EXPECT_EQ(phospho.getDateTimeModified(), "2021-06-07 08:09:10");
    EXPECT_EQ(phospho.getDelta()->getCompositionString(), "H O(3) P");
    EXPECT_EQ(phospho.getDelta()->getMonoMass(), 79.966331);
    EXPECT_EQ(phospho.getIgnore(0)->getElemRef(0)->getNumber(), 3);
    EXPECT_EQ(phospho.getAltName(0), "Phosphate");
    EXPECT_EQ(phospho.getXref(0)->getSource(), "Journal");
    EXPECT_EQ(phospho.getMiscNotes(), "Common in signalling");
    EXPECT_TRUE(phospho.getSpecificityBySite("T")->getPepNeutralLoss(0)->isFlag());
    EXPECT_EQ(phospho.getSpecificityBySite("Y")->getMiscNotes(), "Stable");

    const auto& link =
        *unimod.getModificationByName("Xlink:DSS")->getSpecificity(0)->getNeutralLoss(0);
    EXPECT_EQ(link.getCode() + link.getPairsWith() + link.getDescription(), "IIIntact link");
    // Elements, amino acids and bricks are found whatever the case of the name, but modification
    // titles must match exactly, as the last check shows. An element's mass is returned as text,
    // the other masses as numbers.
    EXPECT_EQ(unimod.getElementByName("h")->getMonoMass(), "1.007825035");
    EXPECT_EQ(unimod.getAminoAcidByName("k")->getThreeLetter(), "Lys");
    EXPECT_EQ(unimod.getModBrickByName("WATER")->getAvgeMass(), 18.0153);
    EXPECT_EQ(unimod.getModificationByName("phospho"), nullptr);
}

TEST(Unimod, AnExportOfTheDatabaseLoadsWithoutFetchingTheSchemaItNames) {
    Unimod file(dataPath("unimod_export.xml").c_str(), nullptr);
    ASSERT_EQ(file.getLastErrorString(), "");
    EXPECT_THAT(file.getModFileList(Unimod::MODFILE_FLAGS_ALL),
                ElementsAre("Tag:13C(2)+Na (K)", "Tag:13C(2)+Na (N-term)",
                            "Tag:13C(2)+Na (Protein C-term G)"));
    EXPECT_EQ(file.getModificationByNumber(0)->getFullName(), "Tag & \"salt\", β form");

    // The same record must come back from the raw file and from the saved text. The full name
    // checked above holds an ampersand, quotes and a Greek letter, so escaping and encoding have
    // to work in both directions.
    for (const std::string& text : {readFile(file.getFileName()), file.save_buffer()}) {
        Unimod buffer;
        buffer.read_buffer(text.c_str());
        ASSERT_EQ(buffer.getLastErrorString(), "");
        EXPECT_TRUE(buffer.getModificationByNumber(0)->isSameAs(*file.getModificationByNumber(0)));
    }
}

TEST(Unimod, ABufferMayLackSectionsButAFileMayNot) {
    const std::string text = document("<umod:elements><umod:elem title='H'/></umod:elements>");
    Unimod unimod;
    unimod.read_buffer(text.c_str());
    EXPECT_EQ(unimod.getNumberOfElements(), 1);
    // The section that was absent from the buffer is not invented in the saved text.
    EXPECT_THAT(unimod.save_buffer(true), AllOf(HasSubstr("umod:elem"), Not(HasSubstr("bricks"))));

    const TemporaryDirectory directory;
    const std::string path = directory.write("unimod.xml", text);
    const Unimod incomplete(path.c_str(), nullptr);
    // Errors are numbered from 1. The cause is recorded first and the general load failure last,
    // so getLastErrorString() alone would not name the absent section.
    EXPECT_EQ(incomplete.getErrorHandler()->getErrorString(1),
              "Cannot find umod:modifications element");
    EXPECT_EQ(incomplete.getLastErrorString(), "Failed to load unimod xml file: " + path);

    unimod.setFileName(path.c_str());
    // This overwrites the incomplete file. The new one loads without an error, so save_file() must
    // write the sections that the buffer lacked.
    unimod.save_file();
    EXPECT_EQ(Unimod(path.c_str(), nullptr).getLastErrorString(), "");
}

TEST(Unimod, AFailureBlocksReadingAndSavingUntilItIsCleared) {
    Unimod unimod = sampleUnimod();
    // The failed read also discards the sample data, so Phospho is no longer found. Saving is then
    // refused with an empty string and an error of its own, even with validation off.
    unimod.read_buffer(document("<umod:unknown/>").c_str());
    EXPECT_THAT(unimod.getLastErrorString(),
                HasSubstr("parsing failed, schema:http://www.unimod.org/xmlns/schema/unimod_2 "));
    EXPECT_EQ(unimod.findModification("Phospho"), -1);
    EXPECT_EQ(unimod.save_buffer(false), "");
    EXPECT_EQ(unimod.getLastError(), zv_errs::ERR_KTX_UMOD_FAILEDSAVE);

    unimod.clearAllErrors();
    EXPECT_NE(unimod.save_buffer(false), "");
}

TEST(Unimod, AServerUrlNamesNoPasswordInErrors) {
    zv_connection_settings settings;
    // The proxy is ruled out and the timeout kept short, so the connection to the local machine
    // fails quickly and without leaving it.
    settings.setProxyServerType(zv_connection_settings::PROXY_TYPE_NO_PROXY);
    settings.setConnectionTimeout(5);
    const Unimod unimod("http://ann:pw@127.0.0.1:1/cgi", "", &settings);
    EXPECT_THAT(unimod.getLastErrorString(),
                HasSubstr("Failed to load unimod xml file: http://ann@127.0.0.1:1/cgi"));
    // The whole list is searched because a lower-level message could repeat the URL as well. The
    // numbering starts at 1, so the last index is included.
    for (int i = 1; i <= unimod.getErrorHandler()->getNumberOfErrors(); ++i)
        EXPECT_THAT(unimod.getErrorHandler()->getErrorString(i), Not(HasSubstr("pw"))) << i;
}

TEST(Unimod, WithoutValidationOddValuesAreTolerated) {
    const TemporaryDirectory directory;
    // The byte 0xE9 is a letter in ISO-8859-1 but not valid UTF-8 at this place, so the declared
    // encoding must be honoured. Two masses are not numbers, one in an element and one in the
    // delta of the second record.
    const std::string path = directory.write(
        "unimod.xml",
        document(allSections(
                     "<umod:elem avge_mass='x' mono_mass='1.5e2'/>",
                     "<umod:mod title='Caf\xe9' full_name='Caf\xe9' approved='Yes' record_id=''/>"
                     "<umod:mod><umod:delta mono_mass='x'/></umod:mod>"),
                 "ISO-8859-1"));
    Unimod unimod(path.c_str(), nullptr, nullptr, /*validateOnRead=*/false);
    // Only one format error is expected for the two bad masses. The first record remains available
    // after the failed load, and its title has lost the letter outside ASCII.
    EXPECT_THAT(errorNumbers(unimod), ElementsAre(zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT,
                                                  zv_errs::ERR_KTX_UMOD_FAILEDLOAD));
    EXPECT_FALSE(unimod.getElementByNumber(0)->haveAvgeMass());
    ASSERT_THAT(titlesOf(unimod), ElementsAre("Caf"));
    EXPECT_TRUE(unimod.getModificationByName("Caf")->isApproved());

    unimod.clearAllErrors();
    unimod.save_file();
    EXPECT_EQ(unimod.getLastErrorString(), "");
    // The full name still has the letter, since the title was cut to "Caf". The mass keeps its
    // original spelling, and the empty record_id is left out.
    EXPECT_THAT(readFile(path), AllOf(HasSubstr("mono_mass=\"1.5e2\""), HasSubstr("\"Caf\xe9\""),
                                      Not(HasSubstr("record_id"))));
}

TEST(Unimod, ValidationFindsAnUnknownPosition) {
    Unimod unimod = sampleUnimod();
    zv_xml_schema schema;
    schema.setFileName(sourcePath("schemas/unimod_2.xsd").c_str());
    schema.read_file();
    ASSERT_EQ(schema.getLastErrorString(), "");
    EXPECT_EQ(unimod.validateDocument(), "");
    EXPECT_EQ(unimod.getModificationByNumber(0)->validateDeep(&schema), "");

    const zv_umod_modification odd = unimodRecord("Odd", {{"K", "Elsewhere"}});
    EXPECT_EQ(odd.validateDeep(&schema),
              "Element 'umod:specificity' -> Attribute 'position' -> "
              "None of the allowed enumeration values matches value 'Elsewhere'");
    unimod.appendModification(&odd);
    EXPECT_THAT(unimod.validateDocument(), HasSubstr("Elsewhere"));
    // isValid() stays true although the document breaks the schema, so it cannot stand in for
    // validateDocument(). Saving with validation on is what refuses the document.
    EXPECT_TRUE(unimod.isValid());
    EXPECT_EQ(unimod.save_buffer(true), "");
}

TEST(Unimod, TitlesAreFoundAfterEveryEdit) {
    Unimod unimod;
    for (const char* title : {"A", "B", "A", "C"}) {
        const zv_umod_modification mod = unimodRecord(title, {{"K"}});
        unimod.appendModification(&mod);
    }
    EXPECT_EQ(unimod.findModification("A"), 0);
    // Only the first A goes, leaving B, A, C, so the second A moves from index 2 to 1 and C from 3
    // to 2. Lookups must follow these shifts.
    EXPECT_TRUE(unimod.deleteModificationByName("A"));
    EXPECT_EQ(unimod.findModification("A"), 1);
    EXPECT_EQ(unimod.findModification("C"), 2);

    const zv_umod_modification renamed = unimodRecord("D (old)", {{"K"}});
    EXPECT_TRUE(unimod.updateModificationByName("B", &renamed));
    EXPECT_FALSE(unimod.updateModificationByName("B", &renamed));
    // The title has brackets of its own, so the sites have to be taken from the last pair. In the
    // list below, the final {} is a null pointer, which must give -1 like the other names that do
    // not match.
    EXPECT_EQ(unimod.findModFileName("D (old) (K)"), 0);
    for (const char* name : {"D (old) (k)", "D (old)", "C", "(K)", "", {}}) {
        EXPECT_EQ(unimod.findModFileName(name), -1);
    }
}

TEST(Unimod, AGroupIsNamedFromItsFirstSelectedSite) {
    // S and T share a group, as do Y and H; S and H are hidden. In the regular list Y opens its
    // group and the hidden H still joins it, whereas the hidden S cannot open one, so T stands
    // alone. The letters must be in sorted order for findSpecGroup(), so "P (TS)" gives -1.
    const zv_umod_modification mod = unimodRecord(
        "P", {{"Y", "Anywhere", 2}, {"S", "Anywhere", 1, true}, {"T"}, {"H", "Anywhere", 2, true}});
    EXPECT_THAT(mod.getModFileList(Unimod::MODFILE_FLAGS_ALL), ElementsAre("P (HY)", "P (ST)"));
    EXPECT_THAT(mod.getModFileList(Unimod::MODFILE_FLAGS_REGULAR), ElementsAre("P (HY)", "P (T)"));
    EXPECT_EQ(mod.findSpecGroup("P (HY)"), 2);
    EXPECT_EQ(mod.findSpecGroup("P (TS)"), -1);

    EXPECT_THAT(
        sampleUnimod().getModFileList(Unimod::MODFILE_FLAGS_HIDDEN | Unimod::MODFILE_FLAGS_AASUBST),
        ElementsAre("Gly->Ala (G)", "Phospho (Y)", "Xlink:DSS (K)"));
}

TEST(Unimod, SiteTextsConvertBothWays) {
    const zv_umod_modification mod = unimodRecord("X", {{"Q"}, {"Y", "Anywhere", 2}});
    const zv_umod_modification leader = unimodRecord("X", {{"E", "Any N-term"}});
    // The list holds pointers into mod, so mod has to outlive it. The call takes out the sites
    // that it merges with the leader: Q goes into "EQ", while Y, from another group, stays behind.
    auto pending = kestrix_internal::getSpecificityList(mod);
    EXPECT_THAT(kestrix_internal::unimod2SpecString(pending, leader.getSpecificity(0)),
                Pair("N-term ", "EQ"));
    EXPECT_THAT(pending, ElementsAre(mod.getSpecificity(1)));

    const struct {
        const char *text, *site, *position;
    } cases[] = {
        {"st", "st", "anywhere"},
        {"n-term", "n-term", "any n-term"},
        {"n-term q", "q", "any n-term"},
        {"protein c-term", "c-term", "protein c-term"},
        {"protein c-term k", "k", "protein c-term"},
        {"protein  n-term", "n-term", "protein "},
        {"protein", "", "protein"},
    };
    for (const auto& [text, site, position] : cases) {
        EXPECT_THAT(kestrix_internal::specString2Unimod(text), Pair(site, position));
    }
}

TEST(Unimod, AnElementsMassKeepsItsText) {
    zv_umod_element element;
    // The leading number is enough: "12.50" is kept with its final zero and the rest is dropped.
    // Text without a number is refused and leaves the old value in place. A mass that was not set
    // reads as "0.0".
    EXPECT_TRUE(element.setMonoMass("12.50abc", nullptr));
    zv_errs errors;
    EXPECT_FALSE(element.setMonoMass("abc", &errors));
    EXPECT_EQ(errors.getLastErrorString(), "Field 'mono_mass' contains data in wrong format: abc");
    EXPECT_EQ(element.getMonoMass(), "12.50");
    EXPECT_EQ(element.getMonoMassAsNumber(), 12.5);
    EXPECT_EQ(element.getAvgeMass(), "0.0");
}

TEST(Unimod, UpdatingMassesFollowsTheElementsAndLeavesAbsentMassesAbsent) {
    Unimod unimod = sampleUnimod();
    zv_umod_element oxygen = *unimod.getElementByName("O");
    oxygen.setMonoMass("18", nullptr);
    unimod.updateElementByName("O", &oxygen);
    unimod.deleteElementByName("H");
    zv_umod_modbrick water = *unimod.getModBrickByNumber(0);
    water.dropMonoMass();
    unimod.updateModBrickByNumber(0, &water);

    // Oxygen now weighs 18 and hydrogen, being deleted, adds nothing. Water therefore gives 18,
    // and glycine 2 * 12 + 14.003074 + 18 = 56.003074. The brick's mass is recalculated but still
    // counts as absent, because it was dropped before.
    unimod.updateMasses();
    EXPECT_EQ(unimod.getModBrickByNumber(0)->getMonoMass(), 18.0);
    EXPECT_FALSE(unimod.getModBrickByNumber(0)->haveMonoMass());
    EXPECT_NEAR(unimod.getAminoAcidByName("G")->getMonoMass(), 56.003074, kMassTolerance);
    const zv_umod_modification& phospho = *unimod.getModificationByName("Phospho");
    // Phosphorus plus three oxygens is 30.973762 + 3 * 18 = 84.973762. The delta has a hydrogen
    // more, which no longer weighs anything, so both come to the same value. The neutral loss has
    // a fourth oxygen.
    const double po3 = 84.973762;
    EXPECT_NEAR(phospho.getDelta()->getMonoMass(), po3, kMassTolerance);
    EXPECT_NEAR(phospho.getIgnore(0)->getMonoMass(), po3, kMassTolerance);
    EXPECT_NEAR(phospho.getSpecificity(0)->getPepNeutralLoss(0)->getMonoMass(), po3,
                kMassTolerance);
    EXPECT_NEAR(phospho.getSpecificity(0)->getNeutralLoss(1)->getMonoMass(), po3 + 18,
                kMassTolerance);
}

TEST(Unimod, SamenessIsChemical) {
    const zv_umod_composition water = compositionOf({{"H", 2}, {"O", 1}});
    // The order of the elements and an entry with zero atoms make no difference, but the case of a
    // symbol does.
    EXPECT_TRUE(water.isSameAs(compositionOf({{"O", 1}, {"C", 0}, {"H", 2}})));
    EXPECT_FALSE(water.isSameAs(compositionOf({{"h", 2}, {"O", 1}})));
    EXPECT_FALSE(water.isSameAs(compositionOf({{"H", 2}, {"O", 2}})));

    using Mod = zv_umod_modification;
    // The record is copied while the temporary configuration still exists; a reference would
    // dangle after this statement.
    const Mod phospho = *sampleUnimod().getModificationByName("Phospho");
    const auto staysTheSame = [&](auto edit) {
        Mod edited = phospho;
        edit(edited);
        return phospho.isSameAs(edited);
    };
    EXPECT_TRUE(staysTheSame([](Mod& mod) { mod.setTitle("Other"); }));
    // Moves the first specificity to the end. It is appended before the deletion, since the
    // pointer refers to the element about to be removed.
    EXPECT_TRUE(staysTheSame([](Mod& mod) {
        mod.appendSpecificity(mod.getSpecificity(0));
        mod.deleteSpecificity(0);
    }));
    EXPECT_TRUE(staysTheSame([](Mod& mod) {
        zv_umod_xref xref = *mod.getXref(0);
        xref.setText("A re\nview");
        mod.updateXref(0, &xref);
    }));
    EXPECT_FALSE(staysTheSame([](Mod& mod) { mod.setFullName("Other"); }));
    EXPECT_FALSE(staysTheSame([](Mod& mod) { mod.dropDelta(); }));
    EXPECT_FALSE(staysTheSame([&](Mod& mod) { mod.updateIgnore(0, &water); }));
    EXPECT_FALSE(staysTheSame([](Mod& mod) { mod.appendAltName("Other"); }));
    // Both losses of the edited site become the first one. Each of them still has a match in the
    // original, so only a comparison that also looks for the original's second loss can tell the
    // two apart.
    EXPECT_FALSE(staysTheSame([](Mod& mod) {
        zv_umod_specificity specificity = *mod.getSpecificity(0);
        specificity.updateNeutralLoss(1, specificity.getNeutralLoss(0));
        mod.updateSpecificity(0, &specificity);
    }));
}

TEST(Unimod, AQuantitationElementWithoutANumberIsOneAtom) {
    zv_quant_element carbon;
    carbon.setSymbol("C");
    zv_quant_composition source;
    source.appendElement(&carbon);
    EXPECT_EQ(zv_umod_composition(source, sampleUnimod()).getMonoMass(), 12.0);
}

TEST(Unimod, QuantitationDefinitionsAreWeighedAndRelabelled) {
    auto loss = quantComposition<zv_quant_pepneutralloss>({{"C", 1}});
    loss.setRequired(true);
    zv_quant_specificity site;
    site.setSite("K");
    site.setPosition("Anywhere");
    site.appendPepNeutralLoss(&loss);
    // "c" is weighed as carbon and the unknown "Xx" as nothing, so the delta is 3 * 12 = 36.
    const auto delta = quantComposition<zv_quant_composition>({{"C", 2}, {"c", 1}, {"Xx", 5}});
    zv_quant_localdef definition;
    definition.setTitle("Label");
    definition.setDelta(&delta);
    definition.appendSpecificity(&site);

    const Unimod unimod = sampleUnimod();
    zv_umod_modification mod(definition, unimod);
    EXPECT_EQ(mod.getFullName(), "Label");
    // Zero is a real group number here; a name that is not found gives -1.
    EXPECT_EQ(mod.findSpecGroup("Label (K)"), 0);
    EXPECT_EQ(mod.getDelta()->getMonoMass(), 36.0);
    EXPECT_TRUE(mod.getSpecificity(0)->getPepNeutralLoss(0)->isFlag());

    zv_quant_isotope heavyCarbon;
    heavyCarbon.setOld("C");
    heavyCarbon.setNew("13C");
    zv_quant_component component;
    component.appendIsotope(&heavyCarbon);
    // Only the symbol spelled exactly "C" is replaced by 13C, so the atom given as "c" keeps its
    // 12: 2 * 13.00335483 + 12 = 38.00670966. The loss inside the specificity is relabelled as
    // well.
    mod.updateMasses(unimod, component);
    EXPECT_NEAR(mod.getDelta()->getMonoMass(), 2 * 13.00335483 + 12, kMassTolerance);
    EXPECT_EQ(mod.getSpecificity(0)->getPepNeutralLoss(0)->getMonoMass(), 13.00335483);

    zv_quant_unmodified unmodified;
    unmodified.setSite("R");
    unmodified.setPosition("Anywhere");
    mod.copyFrom(&unmodified);
    EXPECT_THAT(mod.getModFileList(Unimod::MODFILE_FLAGS_ALL), ElementsAre("unmodified (R)"));
    EXPECT_TRUE(mod.getDelta()->haveMonoMass());
}

TEST(Unimod, AMethodsDefinitionsReplaceThoseOfTheirTitle) {
    const auto group = [](const char* title, const char* site) {
        zv_quant_specificity specificity;
        specificity.setSite(site);
        specificity.setPosition("Anywhere");
        zv_quant_localdef definition;
        definition.setTitle(title);
        definition.appendSpecificity(&specificity);
        zv_quant_modgroup modGroup;
        modGroup.appendLocalDefinition(&definition);
        return modGroup;
    };
    // The method's own groups come first, then each component's in order.
    zv_quant_method method;
    const zv_quant_modgroup methodGroup = group("Label", "K");
    method.appendModificationGroup(&methodGroup);
    for (const char* site : {"R", "C"}) {
        zv_quant_component component;
        const zv_quant_modgroup componentGroup = group("Label", site);
        component.appendModificationGroup(&componentGroup);
        method.appendComponent(&component);
    }
    zv_quant_component last;
    const zv_quant_modgroup phospho = group("Phospho", "Y");
    last.appendModificationGroup(&phospho);
    method.appendComponent(&last);

    Unimod unimod = sampleUnimod();
    const std::size_t before = titlesOf(unimod).size();
    // Three definitions are titled "Label", with sites K, R and C in that order, and the last one
    // wins, so the list grows by one only. Sites are not merged: Label ends with C alone, and the
    // sample's Phospho record gives way to one that has just Y.
    kestrix_internal::addLocalDefinitionsToUnimod(method, unimod);
    EXPECT_EQ(titlesOf(unimod).size(), before + 1);
    const zv_umod_modification& label = *unimod.getModificationByName("Label");
    ASSERT_EQ(label.getNumberOfSpecificities(), 1);
    EXPECT_EQ(label.getSpecificity(0)->getSite(), "C");
    const zv_umod_modification& local = *unimod.getModificationByName("Phospho");
    ASSERT_EQ(local.getNumberOfSpecificities(), 1);
    EXPECT_EQ(local.getSpecificity(0)->getSite(), "Y");
}
