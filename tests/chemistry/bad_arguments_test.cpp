// Numbers and characters that the chemistry classes' headers do not ask for: positions past
// either end, and residues that are no letters.

#include "chemistry_support.hpp"
#include "kestrix/chemistry/enzyme.hpp"
#include "kestrix/chemistry/enzyme_file.hpp"
#include "kestrix/chemistry/fragmentation_rules.hpp"
#include "kestrix/chemistry/fragmentation_rules_file.hpp"
#include "kestrix/chemistry/masses.hpp"
#include "kestrix/chemistry/modification.hpp"
#include "kestrix/chemistry/modification_file.hpp"

#include <climits>

using namespace zentavo;
using namespace kestrix_test;

namespace {

constexpr int kBadPositions[] = {-1, INT_MIN, INT_MAX, 1000};

TEST(BadArguments, ResiduesThatAreNoLettersHaveNoMass) {
    zv_masses masses;
    for (const char residue : {'\0', '1', '*', '[', '`', '\x80', '\xff'}) {
        SCOPED_TRACE(static_cast<int>(residue));
        EXPECT_EQ(masses.getResidueMass(kMono, residue), 0.0);
        EXPECT_EQ(masses.getFragResidueMass(kAverage, residue), 0.0);
        EXPECT_FALSE(masses.isResidueModified(residue));
        masses.setResidueMasses(residue, 50, 60);
        EXPECT_EQ(masses.getResidueMass(kMono, residue), 0.0);
    }
    EXPECT_TRUE(masses.isSame(zv_masses(), kMono));
}

TEST(BadArguments, PositionsOutsideTheChemistryListsGiveTheirEmptyValues) {
    zv_enzyme enzyme;
    enzyme.addCutter(zv_enzyme::CTERM_CUTTER, "KR", "P");
    zv_modification mod;
    mod.appendModifiedResidue('M', 0, 0);
    mod.appendIgnoreMass(1, 2);
    zv_enzymefile enzymes;
    enzymes.appendEnzyme(&enzyme);
    zv_modfile mods;
    mods.appendModification(&mod);
    const zv_fragmentationrules instrument;
    zv_fragrulesfile rules;
    rules.appendInstrument(&instrument);
    for (const int bad : kBadPositions) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(enzyme.getCutterType(bad), zv_enzyme::UNDEFINED_CUTTER);
        EXPECT_EQ(enzyme.getCleave(bad), "");
        EXPECT_EQ(enzyme.getRestrict(bad), "");
        EXPECT_FALSE(enzyme.canCleave(bad, 'K', 'A'));
        EXPECT_EQ(mod.getModifiedResidue(bad), '\0');
        EXPECT_EQ(mod.getIgnoreMass(kAverage, bad), 0.0);
        EXPECT_EQ(enzymes.getEnzymeByNumber(bad), nullptr);
        EXPECT_FALSE(enzymes.updateEnzymeByNumber(bad, enzyme));
        EXPECT_FALSE(enzymes.deleteEnzymeByNumber(bad));
        EXPECT_EQ(mods.getModificationByNumber(bad), nullptr);
        EXPECT_FALSE(mods.updateModificationByNumber(bad, mod));
        EXPECT_FALSE(mods.deleteModificationByNumber(bad));
        EXPECT_EQ(rules.getInstrumentByNumber(bad), nullptr);
        EXPECT_EQ(rules.getInstrumentName(bad), "");
        EXPECT_FALSE(rules.updateInstrumentByNumber(bad, instrument));
        EXPECT_FALSE(rules.deleteInstrumentByNumber(bad));
        EXPECT_EQ(zv_fragmentationrules::getSeriesName(bad), "");
        EXPECT_EQ(zv_fragmentationrules::getSeriesDescription(bad), "Invalid series");
        EXPECT_FALSE(zv_fragmentationrules::isBackboneSeries(bad));
        EXPECT_FALSE(zv_fragmentationrules::isNeutralLossSeries(bad));
        zv_fragmentationrules changed;
        changed.setSeriesUsed(bad, true);
        EXPECT_FALSE(changed.isSeriesUsed(bad));
        EXPECT_FALSE(changed.anyNLseriesUsed(bad));
    }
    EXPECT_EQ(enzymes.getNumberOfEnzymes(), 1);
    EXPECT_EQ(mods.getNumberOfModifications(), 1);
    EXPECT_EQ(rules.getNumberOfInstruments(), 1);
}

} // namespace
