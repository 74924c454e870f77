/*
 * Checks a table of residue, element and terminal masses, from its built-in values and text form
 * to the changes that modifications, Unimod data and isotopes make to it. Masses come in pairs,
 * and kMono or kAverage picks one of the two. A residue also has a fragment mass, which differs
 * from its ordinary mass once a neutral loss applies. Values and saved lines are separate things:
 * the plain setters change both, while modifications and isotopes change values alone. That is why
 * many tests compare the getters and the text.
 */
#include "kestrix/chemistry/masses.hpp"

#include "chemistry_support.hpp"
#include "kestrix/chemistry/modification_vector.hpp"
#include "kestrix/quant_config/component.hpp"
#include "support/full_disk.hpp"

using namespace zentavo;
using namespace kestrix_test;
using namespace testing;

namespace {

// The constructor does the reading, so the file is needed just until it returns; the lines and
// errors are then in the object.
zv_masses readMasses(const std::string& text) {
    const TemporaryDirectory directory;
    return zv_masses(directory.write("masses", text).c_str());
}

std::string textOf(const zv_masses& masses) {
    std::string text;
    masses.saveToString(text);
    return text;
}

// The average delta is one more than the monoisotopic one, so a mix-up of the two shows in the
// results. The losses are the same for both. An empty residue string gives a modification without
// any residue.
zv_modification modification(const char* title, int type, const std::string& residues, double delta,
                             const std::vector<double>& losses = {}) {
    zv_modification mod;
    mod.setTitle(title);
    mod.setModificationType(type);
    for (const char residue : residues) {
        mod.appendModifiedResidue(residue, 0, 0);
    }
    mod.setDelta(delta, delta + 1);
    mod.setNeutralLoss(losses, losses, {});
    return mod;
}

zv_modvector listOf(const std::vector<zv_modification>& mods) {
    zv_modvector list;
    for (const zv_modification& mod : mods) {
        list.appendModification(&mod);
    }
    return list;
}

} // namespace

TEST(Masses, BuiltInResiduesAgreeWithTheirAtoms) {
    // Atom counts of each residue as it stands in a chain. Letters without a single fixed formula,
    // such as B, X and Z, are left out.
    const struct {
        char residue;
        int c, h, n, o, s;
    } formulas[] = {
        {'A', 3, 5, 1, 1, 0},  {'C', 3, 5, 1, 1, 1},   {'D', 4, 5, 1, 3, 0},
        {'E', 5, 7, 1, 3, 0},  {'F', 9, 9, 1, 1, 0},   {'G', 2, 3, 1, 1, 0},
        {'H', 6, 7, 3, 1, 0},  {'I', 6, 11, 1, 1, 0},  {'J', 6, 11, 1, 1, 0},
        {'K', 6, 12, 2, 1, 0}, {'L', 6, 11, 1, 1, 0},  {'M', 5, 9, 1, 1, 1},
        {'N', 4, 6, 2, 2, 0},  {'O', 12, 19, 3, 2, 0}, {'P', 5, 7, 1, 1, 0},
        {'Q', 5, 8, 2, 2, 0},  {'R', 6, 12, 4, 1, 0},  {'S', 3, 5, 1, 2, 0},
        {'T', 4, 7, 1, 2, 0},  {'V', 5, 9, 1, 1, 0},   {'w', 11, 10, 2, 1, 0},
        {'y', 9, 9, 1, 2, 0},
    };
    const zv_masses masses;
    for (const auto& [residue, c, h, n, o, s] : formulas) {
        // For G this gives 2 * 12 + 3 * 1.007825035 + 14.003074 + 15.99491463 = 57.021463735,
        // which matches the table's 57.021464 within the tolerance. The lower-case w and y in the
        // list show that lookup ignores case.
        EXPECT_NEAR(masses.getResidueMass(kMono, residue),
                    c * 12.0 + h * 1.007825035 + n * 14.003074 + o * 15.99491463 + s * 31.9720707,
                    1e-6)
            << residue;
        EXPECT_NEAR(masses.getFragResidueMass(kAverage, residue),
                    c * 12.0107 + h * 1.00794 + n * 14.0067 + o * 15.9994 + s * 32.065, 1e-4)
            << residue;
    }
    // A character that is no letter has mass 0. The bare C-terminus weighs one oxygen plus one
    // hydrogen, about 17.0027.
    EXPECT_EQ(masses.getResidueMass(kMono, '1'), 0.0);
    EXPECT_NEAR(masses.getCterminalMass(kMono), 17.002735, kMassTolerance);
}

TEST(Masses, SavingKeepsTheLinesThatWereReadAndAppendsTheRest) {
    const zv_masses masses =
        readMasses("# Note\r\n  hydrogen:1.10,\t2\r\na: 71.0 71.1\nELECTRON: 0.00549, 0.00549\n");
    EXPECT_TRUE(masses.isValid());
    EXPECT_EQ(masses.getHydrogenMass(kAverage), 2.0);
    EXPECT_EQ(masses.getFragResidueMass(kAverage, 'A'), 71.1);
    // An electron mass of 0.00549 is taken as 0.000549, a tenth of it, and the saved line carries
    // the corrected value.
    EXPECT_EQ(masses.getElectronMass(), 0.000549);
    // Lines that were read keep their order and the case of their names, while their numbers are
    // put in one format. Masses the text did not mention follow, starting with B because A is
    // already there.
    EXPECT_THAT(textOf(masses),
                StartsWith("# Note\nhydrogen:1.1, 2.0\na: 71.0, 71.1\n"
                           "ELECTRON: 0.000549, 0.000549\nB: 114.53494, 114.595\n"));
    EXPECT_THAT(textOf(masses),
                EndsWith("Z: 128.55059, 128.6216\nCARBON: 12.0, 12.011\n"
                         "NITROGEN: 14.00307, 14.0067\nOXYGEN: 15.99491, 15.9994\n"));
}

TEST(Masses, AMassGivenTwiceReadsBackAsSet) {
    zv_masses masses =
        readMasses("A: 10.0, 10.5\nHYDROGEN: 1.0, 1.0\na: 20.0, 20.5\nhydrogen: 2.0, 2.0\n");
    ASSERT_TRUE(masses.isValid());
    EXPECT_EQ(masses.getResidueMass(kMono, 'A'), 20.0) << "the last line counts";
    EXPECT_EQ(masses.getHydrogenMass(kMono), 2.0);

    // Both lines for A have to change. If the second kept 20.0, it would win over 50.0 when the
    // text is read again.
    masses.setResidueMasses('A', 50.0, 50.5);
    masses.setHydrogenMass(1.5, 1.6);
    const zv_masses again = readMasses(textOf(masses));
    EXPECT_EQ(again.getResidueMass(kMono, 'A'), 50.0);
    EXPECT_EQ(again.getResidueMass(kAverage, 'A'), 50.5);
    EXPECT_EQ(again.getHydrogenMass(kAverage), 1.6);
    EXPECT_THAT(textOf(masses), StartsWith("A: 50.0, 50.5\nHYDROGEN: 1.5, 1.6\na: 50.0, 50.5\n"
                                           "hydrogen: 1.5, 1.6\n"));
}

TEST(Masses, ABadMassIsSkippedAndABadLineEndsTheReading) {
    // The X line placed after the bad one shows whether reading went on: X is then 1.0, otherwise
    // it keeps its built-in 111.0. A blank before the colon already makes the line unknown. The
    // value nan fails any comparison with a limit, so a range check must be written to reject it.
    const struct {
        std::string line;
        int error;
        bool readsOn;
    } cases[] = {
        {"A: 70", zv_errs::ERR_KTX_IN_MASSES_FILE, true},
        {"A: x, 70", zv_errs::ERR_KTX_IN_MASSES_FILE, true},
        {"A: 70, 400", zv_errs::ERR_KTX_INVALID_MASS_IN_MASSES_FILE, true},
        {"A: nan, 70", zv_errs::ERR_KTX_INVALID_MASS_IN_MASSES_FILE, true},
        {"AB: 1, 2", zv_errs::ERR_KTX_IN_MASSES_FILE, false},
        {"A : 1, 2", zv_errs::ERR_KTX_IN_MASSES_FILE, false},
        {std::string(299, '#'), zv_errs::ERR_KTX_IN_MASSES_FILE, false},
        {"<BODY><H1>Vorlex search status page</H1>", zv_errs::ERR_KTX_VORLEX_NOT_RUNNING, false},
    };
    for (const auto& [line, error, readsOn] : cases) {
        SCOPED_TRACE(line);
        const zv_masses masses = readMasses(line + "\nX: 1, 2\n");
        EXPECT_THAT(errorNumbers(masses), ElementsAre(error));
        // In none of the cases may a bad line alter A, not even when one of its two numbers is
        // usable.
        EXPECT_EQ(masses.getResidueMass(kMono, 'A'), 71.037114);
        EXPECT_EQ(masses.getResidueMass(kMono, 'X'), readsOn ? 1.0 : 111.0);
    }
    EXPECT_THAT(readMasses("A: -1, 1").getLastErrorString(),
                EndsWith("line 'A: -1, 1': minimum allowed is 0.00, maximum 300.00"));
}

TEST(Masses, AFullDiskIsReportedAndLeavesTheFileAsItWas) {
    const TemporaryDirectory directory;
    const std::string original = readFile(dataPath("masses"));
    const std::string path = directory.write("masses", original);
    zv_masses masses(path.c_str());
    masses.setResidueMasses('x', 100, 101);
    {
        // The block ends the simulated shortage before the second save.
        const FullDisk fullDisk(10);
        masses.save_file();
    }
    EXPECT_THAT(errorNumbers(masses), ElementsAre(zv_errs::ERR_KTX_FAILED_TO_WRITE_FILE));
    EXPECT_EQ(readFile(path), original);

    // Unlike a failed reading, a failed write does not block the next save: it succeeds without
    // the errors being cleared first and leaves the object valid.
    masses.save_file();
    EXPECT_TRUE(masses.isValid());
    EXPECT_TRUE(zv_masses(path.c_str()).isSame(masses, kAverage));
}

TEST(Masses, LiveInTheCallersArraysWhileCopiesKeepTheirOwn) {
    // One slot for each letter of the alphabet. These variables are declared before the object
    // that works in them, so they outlive it.
    double mono[26] = {};
    double electron = 0;
    zv_masses masses;
    // Null is accepted for tables the caller does not supply. The current values are copied into
    // those given, which is why slot 0 now holds the mass of A.
    masses.setStorage(mono, nullptr, nullptr, nullptr, nullptr, nullptr, &electron);
    EXPECT_EQ(mono[0], 71.037114);

    // The copy has storage of its own, so writing to the caller's variable changes the first
    // object and not the copy.
    const zv_masses copy = masses;
    electron = 1;
    EXPECT_EQ(masses.getElectronMass(), 1.0);
    EXPECT_FALSE(masses.isSame(copy, kMono));

    // Assignment copies values into the storage already in use, so the caller's variable gets its
    // old number back.
    masses = copy;
    EXPECT_EQ(electron, 0.000549);
    EXPECT_TRUE(masses.isSame(copy, kMono));
}

TEST(Masses, ModificationSettersChangeValuesButNoLine) {
    zv_masses masses;
    masses.setNtermModification(43, 44, 1, 2);
    masses.setCtermModification(16, 17, 3, 4);
    // The deltas are added to the built-in 111: the average mass becomes 111 + 20 = 131, and the
    // monoisotopic fragment mass 111 + 10 - 1 = 120. The "-" in the residue list is passed over.
    masses.setResidueModification(10, 20, 1, 2, "x-");
    EXPECT_DOUBLE_EQ(masses.getNterminalMass(kAverage), 44);
    EXPECT_DOUBLE_EQ(masses.getCterminalMass(kMono), 16);
    EXPECT_EQ(masses.getCtermNeutralLoss(kAverage), 4.0);
    EXPECT_EQ(masses.getResidueMass(kAverage, 'X'), 131.0);
    EXPECT_EQ(masses.getFragResidueMass(kMono, 'X'), 120.0);
    EXPECT_TRUE(masses.isResidueModified('X'));
    EXPECT_EQ(textOf(masses), textOf(zv_masses()));
}

TEST(Masses, FixedModificationsThatCannotBeAppliedAreSkipped) {
    // The order matters, as an earlier modification claims its residue or terminus and a later one
    // for the same place is refused. A loss list with two entries and a protein terminus are
    // refused as fixed modifications.
    const zv_modvector mods = listOf({
        modification("First", MOD_TYPE_RESIDUE, "X", 10, {4}),
        modification("Overlaps", MOD_TYPE_RESIDUE, "AX", 1),
        modification("Two losses", MOD_TYPE_RESIDUE, "G", 1, {0, 4}),
        modification("Start", MOD_TYPE_N_TERM, "", 42, {2}),
        modification("Start again", MOD_TYPE_N_TERM, "", 1),
        modification("Protein", MOD_TYPE_N_PROTEIN, "", 1),
        modification("End", MOD_TYPE_C_TERM, "", -1),
    });
    zv_masses masses;
    zv_errs errors;
    EXPECT_THAT(titlesOf(masses.applyFixedMods(&mods, &errors)),
                ElementsAre("First", "Start", "End"));

    const int conflict = zv_errs::ERR_KTX_CONFLICT_BETWEEN_MODS;
    const int variable = zv_errs::ERR_KTX_MOD_MUST_BE_VAR;
    // The four errors belong, in order, to "Overlaps", "Two losses", "Start again" and "Protein".
    EXPECT_THAT(errorNumbers(errors), ElementsAre(conflict, variable, conflict, variable));
    EXPECT_EQ(errorNumbers(masses), errorNumbers(errors));
    // X becomes 111 + 10 = 121. Its average fragment mass takes the average delta 11 and gives up
    // the loss of 4, so 111 + 11 - 4 = 118.
    EXPECT_EQ(masses.getResidueMass(kMono, 'X'), 121.0);
    EXPECT_EQ(masses.getFragResidueMass(kAverage, 'X'), 118.0);
    // "Overlaps" lists A before the contested X, yet A stays unmodified: a modification is applied
    // as a whole or not at all.
    EXPECT_FALSE(masses.isResidueModified('A'));
    EXPECT_NEAR(masses.getNterminalMass(kMono), 43.007825, kMassTolerance);
    EXPECT_EQ(masses.getNtermNeutralLoss(kMono), 2.0);
    EXPECT_EQ(masses.getCtermDelta(kMono), -1.0);
}

TEST(Masses, AMissingFixedModificationEndsTheWork) {
    const zv_modification withoutResidues = modification("Empty", MOD_TYPE_RESIDUE, "", 1);
    const zv_modification untitled = modification("", MOD_TYPE_RESIDUE, "G", 1);
    // The {} stands for a null pointer, so three kinds of missing modification are tried: no
    // residues, no title and no object. All of them end the work, so "After" is not applied,
    // whereas a conflict is merely skipped.
    for (const zv_modification* missing : {&withoutResidues, &untitled, {}}) {
        zv_modvector mods = listOf({modification("Before", MOD_TYPE_RESIDUE, "X", 1)});
        mods.appendModification(missing);
        mods.appendModifications(listOf({modification("After", MOD_TYPE_RESIDUE, "A", 1)}));
        zv_errs errors;
        EXPECT_THAT(titlesOf(zv_masses().applyFixedMods(&mods, &errors)), ElementsAre("Before"));
        EXPECT_THAT(errorNumbers(errors), ElementsAre(zv_errs::ERR_KTX_EMPTY_MOD));
    }
}

TEST(Masses, ComeFromUnimodWhereItHasThem) {
    // With the defaults turned off, a residue that the Unimod data lacks gets mass 0 instead of
    // its built-in value.
    const zv_masses masses(sampleUnimod(), /*useResidueDefaults=*/false);
    EXPECT_EQ(masses.getResidueMass(kMono, 'G'), 57.021464);
    EXPECT_EQ(masses.getResidueMass(kMono, 'N'), 0.0) << "\"N-term\" is no residue";
    EXPECT_EQ(masses.getCarbonMass(kAverage), 12.0107);
    EXPECT_THAT(textOf(masses), HasSubstr("HYDROGEN: 1.007825035, 1.00794\n"));
}

TEST(Masses, IsotopesReplaceElementsWithoutChaining) {
    zv_quant_component component;
    // Nitrogen becomes 15N and carbon becomes nitrogen, while oxygen is given a replacement that
    // the data does not know.
    for (const auto& [element, isotope] : {std::pair("N", "15N"), {"C", "N"}, {"O", "unknown"}}) {
        zv_quant_isotope substitution;
        substitution.setOld(element);
        substitution.setNew(isotope);
        component.appendIsotope(&substitution);
    }
    const zv_umod_configfile unimod = sampleUnimod();
    const zv_masses masses(unimod, component);
    EXPECT_EQ(masses.getNitrogenMass(kMono), 15.00010897);
    // Carbon takes the mass of ordinary nitrogen, 14.003074, and not 15N's 15.00010897, because
    // replacements are looked up in the original element masses.
    EXPECT_EQ(masses.getCarbonMass(kMono), 14.003074);
    // Glycine, C2H3NO, is built up again from the replaced masses: both carbons and the nitrogen
    // change, while hydrogen and oxygen keep theirs.
    EXPECT_NEAR(masses.getFragResidueMass(kMono, 'G'),
                3 * 1.007825035 + 2 * 14.003074 + 15.00010897 + 15.99491463, kMassTolerance);
    // The replacements do not reach the saved text, which equals that of a table built without
    // them.
    EXPECT_EQ(textOf(masses), textOf(zv_masses(unimod)));
}
