// Building the label partners that a match lacks, against masses worked out here.

#include "kestrix/chemistry/unimod/config_file.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quantitation/peptide_eligibility.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/summary/peptide.hpp"
#include "support/files.hpp"
#include "support/labelled_search.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>

namespace zentavo {
namespace {

using namespace kestrix_test;

// Equals the mono_mass of the label in unimodWithLabel(); the two must change together, since the
// expected masses are worked out from this one.
constexpr double kLabelDelta = 6.020129;
const Modification kHeavyLysineArginine{"Label:13C(6) (KR)", kLabelDelta};

/// The library's test Unimod with a heavy label that takes lysine and arginine alike.
std::string unimodWithLabel() {
    std::string text = readFile(sourcePath("tests/chemistry/data/unimod.xml"));
    const std::string label =
        R"xml(<umod:mod title="Label:13C(6)" full_name="13C(6) Silac label">
      <umod:specificity site="K" position="Anywhere" classification="Isotopic label" spec_group="1" hidden="0"/>
      <umod:specificity site="R" position="Anywhere" classification="Isotopic label" spec_group="1" hidden="0"/>
      <umod:delta composition="C(-6) 13C(6)" mono_mass="6.020129" avge_mass="5.9559">
        <umod:element symbol="C" number="-6"/>
        <umod:element symbol="13C" number="6"/>
      </umod:delta>
    </umod:mod>
    )xml";
    // The label goes in just before an entry that the file must contain: if the search fails,
    // insert() throws std::out_of_range.
    const auto at = text.find("<umod:mod title=\"Oxidation\"");
    text.insert(at, label);
    return text;
}

/// A light peptide identified alone, and a method whose other component lacks from its match.
class LabelPartners : public testing::Test {
protected:
    // The default sequence ends in R and K, so a label that takes both residues has two places to
    // go.
    explicit LabelPartners(const std::string& sequence = "PEPTIDERK")
        : search_(searchOf(sequence)) {}

    // Static because it runs while search_ is being initialised, before the other members exist.
    static Search searchOf(const std::string& sequence) {
        Search search = labelledSearch({{sequence}});
        // The order gives the digits in modification strings: oxidation is 1 and the label is 2.
        search.variableMods = {{"Oxidation (M)", 15.994915}, kHeavyLysineArginine};
        // Travels inside the results file, from which createFor() reads it back with getUnimod().
        search.embeddedFiles["unimod"] = unimodWithLabel();
        return search;
    }

    /// The match of the light peptide, and the number of partners made for it.
    int createFor(const std::string& otherComponent, zv_ms1quant_match& match) {
        // The light component is written first, so it is number 0 below, and the other one is what
        // the match lacks.
        const zv_quant_method method = readQuantMethod(labelledMethodDocument(
            "<component name=\"light\"/>" + otherComponent + "<protocol><precursor/></protocol>"));
        zv_umod_configfile unimod;
        // The function returns a value, which rules out the ASSERT macros; a failure here is noted
        // and the run goes on.
        EXPECT_TRUE(search_.file().getUnimod(&unimod, true));
        quant_ = std::make_unique<zv_ms1quantitation>(search_.summary(), method);
        zv_peptide* peptide = nullptr;
        EXPECT_TRUE(quant_->getPeptideSummary().getPeptide(1, 1, peptide));
        // The unlabelled mass, kept as the base from which the tests measure a partner's shift.
        light_ = peptide->getMrCalc();
        // Only the light component is added, and without a protein hit, so the helper finds the
        // other one missing.
        quant_->addMatchPeptide(nullptr, peptide, *method.getComponentByNumber(0), "light");
        match = quant_->getMatch(1);
        const zv_quant_helper helper(quant_->getPeptideSummary(), method, unimod);
        return helper.createMissingComponents(&match);
    }

    OpenSearch search_;
    std::unique_ptr<zv_ms1quantitation> quant_;
    double light_ = 0;
};

TEST_F(LabelPartners, AHeavyPartnerCarriesTheLabelOnEveryResidueOfItsSite) {
    zv_ms1quant_match match;
    ASSERT_EQ(createFor("<component name=\"heavy\"><modifications><mod_file>" +
                            kHeavyLysineArginine.name + "</mod_file></modifications></component>",
                        match),
              1);
    ASSERT_EQ(match.getNumComponents(), 2);
    const zv_ms1quant_match_component heavy = match.getComponent("heavy");
    EXPECT_EQ(heavy.getComponent(), "heavy");
    EXPECT_FALSE(heavy.isComponentIdentified(-1));
    // One digit for each terminus and residue: position 0 is the N-terminus, 1 to 7 are PEPTIDE, 8
    // is R, 9 is K and 10 is the C-terminus.
    EXPECT_EQ(heavy.getVarModsStr(), "00000000220") << "R and K both labelled";
    // Two labels add 2 * 6.020129 = 12.040258.
    EXPECT_NEAR(heavy.getRelativeMass(), light_ + 2 * kLabelDelta, 1e-4);

    // Once complete, nothing more is made.
    const zv_umod_configfile none;
    // An empty Unimod is enough here, because no component is left to build.
    const zv_quant_helper again(quant_->getPeptideSummary(), quant_->getQuantitationMethod(), none);
    EXPECT_EQ(again.createMissingComponents(&match), 0);
}

TEST_F(LabelPartners, AnIsotopeSubstitutionShiftsTheMassOfEveryCarbon) {
    zv_ms1quant_match match;
    ASSERT_EQ(createFor("<component name=\"carbon13\"><isotope><old>C</old><new>13C</new>"
                        "</isotope></component>",
                        match),
              1);
    const zv_ms1quant_match_component heavy = match.getComponent("carbon13");
    // Of PEPTIDERK only K has a composition in this Unimod: six carbons, each 1.00335483
    // heavier.
    EXPECT_NEAR(heavy.getRelativeMass() - light_, 6 * (13.00335483 - 12), 1e-4);
    // The substitution changes the mass by about 6.020129 but is not a variable modification, so
    // the string stays all zeros.
    EXPECT_EQ(heavy.getVarModsStr(), "00000000000");
}

// The match holds only its light component, as in the tests above, but under the replicate
// protocol the helper makes nothing and leaves the match as it was.
TEST(LabelPartnersProtocol, OnlyThePrecursorProtocolBuildsPartners) {
    OpenSearch search(labelledSearch({{"PEPTIDEK"}}));
    const zv_quant_method method =
        readQuantMethod(labelledMethodDocument(lightHeavyMethod("<replicate/>")));
    zv_ms1quantitation quant(search.summary(), method);
    zv_peptide* peptide = nullptr;
    ASSERT_TRUE(search.summary().getPeptide(1, 1, peptide));
    quant.addMatchPeptide(nullptr, peptide, *method.getComponentByNumber(0), "light");
    zv_ms1quant_match match = quant.getMatch(1);
    const zv_umod_configfile unimod;
    const zv_quant_helper helper(search.summary(), method, unimod);
    EXPECT_EQ(helper.createMissingComponents(&match), 0);
    EXPECT_EQ(match.getNumComponents(), 1);
}

} // namespace
} // namespace zentavo
