/*
 * Checks what a results file hands out from the configuration texts embedded in it: quantitation
 * and crosslinking methods, Unimod, enzymes and taxonomy. Each test puts a small text into the
 * search, opens the file through the fixture and lets a getter fill an object passed by pointer.
 * The return value tells whether that worked, and some failures are also recorded as errors of the
 * file. Several tests reuse one object for a later call that fails, which shows that old content
 * does not remain in it.
 */
#include "kestrix/chemistry/crosslinking/method.hpp"
#include "kestrix/chemistry/enzyme_file.hpp"
#include "kestrix/chemistry/masses.hpp"
#include "kestrix/chemistry/modification.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/server_config/taxonomy_file.hpp"
#include "results_fixture.hpp"

namespace kestrix_test {
namespace {

using namespace zentavo;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class Embedded : public ResultsTest {};

// Hydrogen has masses unlike the real ones, so an answer of 1.25 can only come from this text. The
// K site of Link has two neutral losses, which the mono-link test relies on, and its S site has
// none.
const std::string kUnimod = R"(<umod:unimod xmlns:umod="http://www.unimod.org/xmlns/schema/unimod_2"
    majorVersion="2" minorVersion="0">
  <umod:elements>
    <umod:elem title="H" full_name="Hydrogen" avge_mass="1.25" mono_mass="1.125"/>
    <umod:elem title="C" full_name="Carbon" avge_mass="12.0107" mono_mass="12"/>
    <umod:elem title="N" full_name="Nitrogen" avge_mass="14.0067" mono_mass="14.003074"/>
    <umod:elem title="O" full_name="Oxygen" avge_mass="15.9994" mono_mass="15.994915"/>
  </umod:elements>
  <umod:modifications>
    <umod:mod title="Link" full_name="A linker">
      <umod:specificity site="S" position="Anywhere" classification="Other" spec_group="1"/>
      <umod:specificity site="K" position="Anywhere" classification="Other" spec_group="2">
        <umod:NeutralLoss mono_mass="0" avge_mass="0" code="I"/>
        <umod:NeutralLoss mono_mass="12" avge_mass="12.5" code="W"/>
      </umod:specificity>
      <umod:delta mono_mass="120" avge_mass="121"/>
    </umod:mod>
  </umod:modifications>
</umod:unimod>
)";

const std::string kQuantitation = R"(<quantitation majorVersion="2" minorVersion="4"
    xmlns="http://zentavo.example/xmlns/schema/quantitation_2">
  <method name="Two Labels"/>
</quantitation>
)";

const std::string kCrosslinking = R"(<vxm:crosslinking majorVersion="1" minorVersion="1"
    xmlns:vxm="http://zentavo.example/xmlns/schema/crosslinking_1">
  <vxm:method name="Linked"/>
</vxm:crosslinking>
)";

// The closing asterisk ends an entry, so several of these texts can be joined into one list of
// enzymes.
std::string enzymeText(const std::string& title) {
    return "Title:" + title + "\nCleavage:K\nCterm\n*\n";
}

TEST_F(Embedded, MethodsAreFoundByTheNameThatTheSearchGave) {
    const auto file =
        open({.parameters = {{"QUANTITATION", "TWO labels"}, {"CROSSLINKING", "Linked"}},
              .embeddedFiles = {{"quantitation", kQuantitation}, {"crosslinking", kCrosslinking}}});
    zv_quant_method quantitation;
    zv_crosslinking_method crosslinking;
    EXPECT_TRUE(file->getQuantitationMethod(&quantitation));
    EXPECT_TRUE(file->getCrosslinkingMethod(&crosslinking));
    EXPECT_EQ(quantitation.getName(), "Two Labels");
    EXPECT_EQ(crosslinking.getName(), "Linked");
    EXPECT_FALSE(
        open({.parameters = {{"QUANTITATION", "NONE"}}})->getQuantitationMethod(&quantitation));
    EXPECT_THAT(errorTexts(*file), IsEmpty());

    // Even appending the file to itself is refused with 0, as soon as a crosslinking method is
    // involved.
    EXPECT_EQ(file->appendResfile(file->getFileName().c_str()), 0);
    EXPECT_THAT(file->getErrorString(1), HasSubstr("potentially different crosslinking methods"));
    // Here the first file has no method and the appended one has both, and the refusal names
    // quantitation instead of crosslinking.
    const auto plain = open({});
    EXPECT_EQ(plain->appendResfile(file->getFileName().c_str()), 0);
    EXPECT_THAT(plain->getErrorString(1),
                HasSubstr("quantitation method just used for one search"));
}

TEST_F(Embedded, AMissingMethodIsReportedOnceForQuantitationAndAlwaysForCrosslinking) {
    const auto file = open({.parameters = {{"QUANTITATION", "Other"}, {"CROSSLINKING", "Linked"}},
                            .embeddedFiles = {{"quantitation", kQuantitation}}});
    zv_quant_method quantitation;
    zv_crosslinking_method crosslinking;
    // The second round shows the difference: the quantitation failure is recorded once and the
    // crosslinking failure on each call, which makes three errors. The quantitation text exists
    // but lacks the method, whose name is reported in lower case, while there is no crosslinking
    // text at all.
    for (int call = 0; call < 2; ++call) {
        EXPECT_FALSE(file->getQuantitationMethod(&quantitation));
        EXPECT_FALSE(file->getCrosslinkingMethod(&crosslinking));
    }
    const char* noFile = "Failed to load crosslinking configuration file: "
                         "embedded crosslinking file cannot be loaded ()";
    EXPECT_THAT(errorTexts(*file),
                ElementsAre("Failed to load quantitation configuration file: embedded quantitation "
                            "file does not contain the quantitation method 'other'",
                            noFile, noFile));
}

TEST_F(Embedded, MassesComeFromUnimodOrElseFromTheSearch) {
    zv_masses masses;
    const auto file = open({.embeddedFiles = {{"unimod", kUnimod}}});
    // The second call must give the same masses as the first.
    for (int call = 0; call < 2; ++call) {
        EXPECT_TRUE(file->getMasses(&masses));
        EXPECT_EQ(masses.getHydrogenMass(MASS_TYPE_AVE), 1.25);
    }
    zv_umod_configfile unimod;
    EXPECT_TRUE(file->getUnimod(&unimod, true));
    EXPECT_EQ(unimod.findModFileName("Link (K)"), 0);
    // No crosslinking Unimod is embedded, so the call fails and also empties the object that the
    // call before had filled.
    EXPECT_FALSE(file->getUnimodXL(&unimod));
    EXPECT_EQ(unimod.getNumberOfModifications(), 0);

    // The Unimod text cannot be parsed, so the masses listed by the search take its place.
    openParts({{"parameters", "MASS=Monoisotopic\n"},
               {"masses", "C=160.5\nHydrogen=1.5\nN_term=43.5\nElectron=0.25\n"},
               {"unimod", "<damaged\n"}})
        ->getMasses(&masses);
    EXPECT_EQ(masses.getResidueMass(MASS_TYPE_MONO, 'C'), 160.5);
    EXPECT_EQ(masses.getFragResidueMass(MASS_TYPE_MONO, 'C'), 160.5);
    // The search lists masses of one kind only, monoisotopic here, so the average mass of C stays
    // 0.
    EXPECT_EQ(masses.getResidueMass(MASS_TYPE_AVE, 'C'), 0);
    // The delta is the listed terminus less one hydrogen: 43.5 - 1.5 = 42.
    EXPECT_EQ(masses.getNtermDelta(MASS_TYPE_MONO), 42);
    EXPECT_EQ(masses.getElectronMass(), 0.25);
}

TEST_F(Embedded, EachNeutralLossOfALinkerIsAMonoLink) {
    const auto file = open({.variableMods = {{"Oxidation (M)", 16}, {"Link (K)", 120}},
                            .embeddedFiles = {{"unimod_xl", kUnimod}}});
    // Modifications count from 1 and losses from 0. Oxidation is no linker in the embedded text,
    // and Link (K) has only losses 0 and 1, so both calls give null.
    EXPECT_EQ(file->getMonoLinkModification(1, 0), nullptr);
    EXPECT_EQ(file->getMonoLinkModification(2, 2), nullptr);
    const zv_modification* loop = file->getMonoLinkModification(2, 0);
    const zv_modification* mono = file->getMonoLinkModification(2, 1);
    ASSERT_TRUE(loop && mono);
    EXPECT_TRUE(loop->isLoopLinker());
    EXPECT_TRUE(mono->isGeneratedMonoLinker() && !mono->isLoopLinker());
    EXPECT_EQ(mono->getCode(), "W");
    // The loss is taken off the linker's own delta: 120 - 12 = 108, and 121 - 12.5 = 108.5 for the
    // average. Loss 0 has mass 0 and is the loop link.
    EXPECT_EQ(mono->getDelta(MASS_TYPE_MONO), 108);
    EXPECT_EQ(mono->getDelta(MASS_TYPE_AVE), 108.5);
}

TEST_F(Embedded, TheEnzymeIsTheFilesOwnOrPickedFromAList) {
    const std::string list =
        folder.write("enzymes", enzymeText("A") + enzymeText("Trypsin") + enzymeText("B"));
    zv_enzymefile enzymes;
    // Gives an empty string unless exactly one enzyme is present, so a list that was copied whole
    // would fail the comparison.
    const auto onlyTitle = [&] {
        return enzymes.getNumberOfEnzymes() == 1 ? enzymes.getEnzymeByNumber(0)->getTitle() : "";
    };
    EXPECT_TRUE(open({.embeddedFiles = {{"enzyme", enzymeText("Own")}}})
                    ->getEnzyme(&enzymes, list.c_str()));
    // The embedded enzyme wins although a list was passed as well.
    EXPECT_EQ(onlyTitle(), "Own");
    EXPECT_TRUE(open({})->getEnzyme(&enzymes, list.c_str()));
    // Without an embedded enzyme, only the one that the search names is kept from the three in the
    // list.
    EXPECT_EQ(onlyTitle(), "Trypsin");
    EXPECT_FALSE(open({})->getEnzyme(&enzymes));
    // The list has no enzyme "C", so the call fails and leaves the object empty instead of holding
    // Trypsin from before.
    EXPECT_FALSE(open({.parameters = {{"CLE", "C"}}})->getEnzyme(&enzymes, list.c_str()));
    EXPECT_EQ(enzymes.getNumberOfEnzymes(), 0);
}

TEST_F(Embedded, TheTaxonomyIsRead) {
    zv_taxonomyfile taxonomy;
    // The text holds a single entry, closed by an asterisk like those of the enzymes, and its
    // Exclude line may be empty.
    EXPECT_TRUE(open({.embeddedFiles = {{"taxonomy", "Title:Human\nInclude: 9606\nExclude:\n*\n"}}})
                    ->getTaxonomy(&taxonomy));
    EXPECT_EQ(taxonomy.getNumberOfEntries(), 1);
}

} // namespace
} // namespace kestrix_test
