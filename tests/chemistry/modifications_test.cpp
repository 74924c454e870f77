/*
 * Exercises how modification definitions are held, written as mod_file text and read back, and how
 * they are built from Unimod records. The helpers turn text into a zv_modfile and objects back
 * into text or residue letters, so a test can compare whole results as strings. The expected
 * numbers rest on one relation: the mass stored for a site is its unmodified mass plus the delta,
 * with the monoisotopic value before the average one. Later tests derive entries from
 * sampleUnimod() or from small hand-made records and check names, types, order and masses.
 */
#include "chemistry_support.hpp"
#include "kestrix/chemistry/masses.hpp"
#include "kestrix/chemistry/modification_file.hpp"
#include "kestrix/chemistry/modification_vector.hpp"

using namespace zentavo;
using namespace kestrix_test;
using namespace testing;

namespace {

/// Reads without applying the visibility rules, which would drop titles that have no sites.
zv_modfile readModFile(const std::string& text) {
    // The folder lives until the function returns, so read_file() runs while the written file
    // still exists. A test that saves afterwards has to set a new file name first.
    const TemporaryDirectory directory;
    zv_modfile file;
    file.setFileName(directory.write("mod_file", text).c_str());
    file.read_file();
    return file;
}

std::string textOf(const zv_modfile& file) {
    std::string text;
    file.saveToString(text);
    return text;
}

std::string residuesOf(const zv_modification& mod) {
    std::string residues;
    for (int i = 0; i < mod.getNumberOfModifiedResidues(); ++i) {
        residues += mod.getModifiedResidue(i);
    }
    return residues;
}

} // namespace

// The residues start with masses of 1, which setDelta() replaces by the unmodified mass plus the
// delta. For G that is 57.021464 + 10 = 67.021464 and 57.0513 + 20 = 77.0513; the termini start
// from 1.007825 and 17.002735. The letters are written in upper case and in order, G before X, and
// '-' gets no line.
TEST(Modification, ADeltaIsWrittenAsWholeMassesUnderTheTypesKey) {
    const std::pair<int, const char*> cases[] = {
        {MOD_TYPE_RESIDUE, "Residues:G 67.021464 77.0513\nResidues:X 121.000000 131.0000\n"},
        {MOD_TYPE_N_TERM, "Nterm:11.007825 21.0079\n"},
        {MOD_TYPE_C_TERM, "Cterm:27.002735 37.0073\n"},
        {MOD_TYPE_N_PROTEIN, "ProteinNterm:11.007825 21.0079\n"},
        {MOD_TYPE_C_PROTEIN, "ProteinCterm:27.002735 37.0073\n"},
        {MOD_TYPE_N_TERM_RESIDUE,
         "ResiduesNterm:G 11.007825 21.0079\nResiduesNterm:X 11.007825 21.0079\n"},
        {MOD_TYPE_C_PROTEIN_RESIDUE,
         "ResiduesProteinCterm:G 27.002735 37.0073\nResiduesProteinCterm:X 27.002735 37.0073\n"},
    };
    for (const auto& [type, lines] : cases) {
        zv_modification mod;
        mod.setModificationType(type);
        mod.appendModifiedResidue('x', 1, 1);
        mod.appendModifiedResidue('G', 1, 1);
        mod.appendModifiedResidue('-', 1, 1);
        mod.setDelta(10, 20);
        mod.setTitle("T");
        EXPECT_EQ(mod.toText(), std::string("Title:T\n") + lines);

        // toText() leaves out the "*" line that closes an entry, so it is added here. The type is
        // recovered from the key of the line, and the delta of 10 by subtracting the unmodified
        // mass from the written one.
        const zv_modfile file = readModFile(mod.toText() + "*\n");
        EXPECT_EQ(file.getModificationByNumber(0)->getModificationType(), type);
        EXPECT_NEAR(file.getModificationByNumber(0)->getDelta(kMono), 10, kMassTolerance);
    }
}

TEST(Modification, WholeMassesSetTheDeltaIfTheyFitTheType) {
    zv_modification mod;
    // Taking the 103.009185 of unmodified cysteine from 160.030649 leaves 57.021464. The letter
    // may be given in lower case and is written in upper case.
    mod.appendModifiedResidue('c', 160.030649, 161.1942);
    EXPECT_NEAR(mod.getDelta(kMono), 57.021464, kMassTolerance);
    EXPECT_EQ(mod.toText(), "Residues:C 160.030649 161.1942\n");

    mod.setModificationType(MOD_TYPE_C_TERM_RESIDUE);
    // An N-terminus mass does not fit a type bound to the C-terminus, so there is nothing to
    // write. The C-terminus mass set next does fit: 16.002735 - 17.002735 = -1, a negative delta.
    mod.setNTerminusMass(1, 1);
    EXPECT_EQ(mod.toText(), "");
    mod.setCTerminusMass(16.002735, 16);
    EXPECT_NEAR(mod.getDelta(kMono), -1, kMassTolerance);
    EXPECT_EQ(mod.toText(), "ResiduesCterm:C 16.002735 16.0000\n");

    // This type needs a residue as well as a terminus, so clearing the residues takes the line and
    // the terminus mass with them. An index past the end gives '\0'.
    mod.clearModifiedResidues();
    EXPECT_EQ(mod.toText(), "");
    EXPECT_EQ(mod.getCTerminusMass(kMono), 0.0);
    EXPECT_EQ(mod.getModifiedResidue(0), '\0');
}

TEST(Modification, LossesAndFlagsWriteTheirLines) {
    zv_modification mod;
    // With an empty list of flags the line ends after the two masses.
    mod.setNeutralLoss({1}, {2}, {});
    EXPECT_EQ(mod.toText(), "NeutralLoss:1.000000 2.0000\n");

    mod.setPepNeutralLoss({5}, {6});
    mod.setReqPepNeutralLoss({7}, {8});
    mod.appendIgnoreMass(97.976896, 97.9952);
    // The three lists may differ in length. The loss of 3 has neither an average mass nor a flag,
    // so it is written with 0.0000 and counts as required. The last number on the line is the
    // opposite of the flag: 1 for a loss that is not required, 0 for one that is.
    mod.setNeutralLoss({1, 3}, {2}, {false});
    mod.setInShortList(false);
    mod.setCustomProperty();
    EXPECT_THAT(mod.getNeutralLossRequired(), ElementsAre(false, true));
    EXPECT_EQ(mod.toText(), "Title:\nHidden\n"
                            "NeutralLoss:1.000000 2.0000 1\nNeutralLoss:3.000000 0.0000 0\n"
                            "Ignore: 97.976896 97.9952\nReqPepNeutralLoss:7.000000 8.0000\n"
                            "PepNeutralLoss:5.000000 6.0000\n");
    // Only one ignore mass was appended, so index 1 is past the end and gives zero.
    EXPECT_EQ(mod.getIgnoreMass(kMono, 1), 0.0);
}

TEST(Modification, AMonoLinkerShowsItsCodeAndHasNoLosses) {
    const zv_umod_configfile unimod = sampleUnimod();
    zv_modification mod;
    ASSERT_TRUE(mod.getFromUnimod("Xlink:DSS (K)", &unimod));
    mod.setCode("W");
    EXPECT_EQ(mod.getMonoLinkTitle(), "Xlink:DSS (K)");
    EXPECT_EQ(mod.getNeutralLoss(kMono).size(), 2u);

    // The code was already set above, yet it shows in the title only once this flag is on. The
    // same flag makes the two neutral losses disappear from the getter.
    mod.setIsGeneratedMonoLinker(true);
    EXPECT_EQ(mod.getMonoLinkTitle(), "Xlink:DSS[W] (K)");
    EXPECT_THAT(mod.getNeutralLoss(kMono), IsEmpty());
}

TEST(ModFile, IsReadAndSavedUnchanged) {
    zv_modfile file(dataPath("mod_file").c_str());
    ASSERT_EQ(file.getLastErrorString(), "");
    const zv_modification& phospho = *file.getModificationByName("phospho (st)");
    EXPECT_EQ(residuesOf(phospho), "ST");
    EXPECT_NEAR(phospho.getDelta(kMono), 79.966331, kMassTolerance);
    EXPECT_EQ(phospho.getResidueMass(kAverage, 's'), 167.0572);
    EXPECT_THAT(phospho.getNeutralLoss(kAverage), ElementsAre(0, 97.9952));
    EXPECT_THAT(phospho.getNeutralLossRequired(), ElementsAre(true, false));
    EXPECT_THAT(phospho.getPepNeutralLoss(kMono), ElementsAre(97.976896));
    EXPECT_THAT(phospho.getReqPepNeutralLoss(kMono), ElementsAre(79.966331));
    EXPECT_EQ(phospho.getIgnoreMass(kMono, 0), 78.958505);
    EXPECT_TRUE(file.getModificationByNumber(2)->isHidden());

    const TemporaryDirectory directory;
    // The new name sends the output to the temporary folder instead of over the test data.
    // Comparing the whole text means that order, spacing and number of digits must survive too.
    file.setFileName(directory.path("mod_file").c_str());
    file.save_file();
    EXPECT_EQ(readFile(file.getFileName()), readFile(dataPath("mod_file")));
}

TEST(ModFile, DeltasAreTakenAgainstTheGivenMasses) {
    zv_masses masses;
    // With 100 as the mass of C the delta is 160.030649 - 100 = 60.030649, not the usual
    // 57.021464. The masses are declared before the file and so outlive it.
    masses.setResidueMasses('C', 100, 100);
    const zv_modfile file(dataPath("mod_file").c_str(), &masses);
    EXPECT_NEAR(file.getModificationByName("Carbamidomethyl (C)")->getDelta(kMono), 60.030649,
                kMassTolerance);
}

// Sorting ignores case, giving a, B, C. The comment lines hold their places between the entries:
// #2 followed the first entry before and still does, although that entry is now a. The blank after
// the first "*" is not written back.
TEST(ModFile, SortingMovesTheEntriesButNotTheComments) {
    EXPECT_EQ(textOf(readModFile("#1\nTitle:B\n* \n#2\nTitle:a\n*\nTitle:C\n*\n#3\n")),
              "#1\nTitle:a\n*\n#2\nTitle:B\n*\nTitle:C\n*\n#3\n");
}

TEST(ModFile, AFaultStopsTheReadingAndLeavesTheEntriesUnsorted) {
    const int badLine = zv_errs::ERR_KTX_IN_MODS_FILE;
    // The bad lines cover a property before any title, an unknown key, a blank before the residue,
    // negative, missing or too large masses, a doubled end mark and a line of 511 characters. The
    // remaining cases have error numbers of their own.
    const std::pair<std::string, int> cases[] = {
        {"Hidden\n", badLine},
        {"Title:C\nUnknown:1 2\n*\n", badLine},
        {"Title:C\nResidues: K 1 2\n*\n", badLine},
        {"Title:C\nResidues:K -1 2\n*\n", badLine},
        {"Title:C\nNterm:1\n*\n", badLine},
        {"Title:C\nNeutralLoss:8000.1 1\n*\n", badLine},
        {"Title:C\nPepNeutralLoss:1 16001\n*\n", badLine},
        {"Title:C\nIgnore:-1 1\n*\n", badLine},
        {"Title:C\n**\n", badLine},
        {std::string(511, '#') + "\nTitle:C\n*\n", badLine},
        {"Title:C,D\n*\n", zv_errs::ERR_KTX_NO_COMMAS_IN_MOD_NAME},
        {"Title:C\nResidues:K 1 2\nNterm:1 2\n*\n", zv_errs::ERR_KTX_RESIDUE_AND_TERMINUS_MOD},
        {"Title:C\n", zv_errs::ERR_KTX_MISSING_DEFINITION_END},
        {"<BODY><H1>Vorlex search status page</H1>\n", zv_errs::ERR_KTX_VORLEX_NOT_RUNNING},
    };
    for (const auto& [text, error] : cases) {
        // The two good entries stand in reverse order so that sorting would show. They stay B, A,
        // the entry with the fault is not kept, and exactly one error is recorded.
        const zv_modfile file = readModFile("Title:B\n*\nTitle:A\n*\n" + text);
        EXPECT_THAT(errorNumbers(file), ElementsAre(error)) << text;
        EXPECT_THAT(titlesOf(file), ElementsAre("B", "A")) << text;
    }
}

// The names b and B count as equal because case is ignored. Unlike a fault, this does not end the
// reading: A comes later and is still read, and the list is sorted with b and B in their file
// order.
TEST(ModFile, ADuplicateIsReportedAndKept) {
    const zv_modfile file = readModFile("Title:b\n*\nTitle:B\n*\nTitle:A\n*\n");
    EXPECT_THAT(file.getLastErrorString(), StartsWith("Two modifications with the name 'B'"));
    EXPECT_THAT(titlesOf(file), ElementsAre("A", "b", "B"));
}

TEST(ModFile, NamesThatItCannotServeAreReported) {
    for (const char* name : {"mods.XML", "abc"}) {
        zv_modfile file(name);
        EXPECT_THAT(errorNumbers(file), ElementsAre(zv_errs::ERR_KTX_FAILED_TO_OPEN_FILE));
        file.save_file();
        // The list must hold the write error alone, so the error left by the constructor has to be
        // gone once save_file() has run.
        EXPECT_THAT(errorNumbers(file), ElementsAre(zv_errs::ERR_KTX_FAILED_TO_WRITE_FILE));
    }
}

TEST(ModsFromUnimod, AGroupBecomesOneEntryWithItsFirstSitesLosses) {
    const zv_umod_configfile unimod = sampleUnimod();
    const zv_modvector mods(*unimod.getModificationByName("Phospho"), unimod);
    ASSERT_THAT(titlesOf(mods), ElementsAre("Phospho (ST)", "Phospho (Y)"));
    // The residue masses are the unmodified ones plus the delta: 87.032028 + 79.966331 =
    // 166.998359 for S and 101.047679 + 79.966331 = 181.014010 for T.
    EXPECT_EQ(mods.getModificationByNumber(0)->toText(),
              "Title:Phospho (ST)\nIgnore: 78.958506 78.9720\n"
              "NeutralLoss:0.000000 0.0000 0\nNeutralLoss:97.976896 97.9952 1\n"
              "ReqPepNeutralLoss:79.966331 79.9799\n"
              "Residues:S 166.998359 167.0572\nResidues:T 181.014010 181.0838\n");

    zv_modification single;
    EXPECT_TRUE(single.getFromUnimod("Phospho (ST)", &unimod));
    EXPECT_EQ(single.toText(), mods.getModificationByNumber(0)->toText());
    EXPECT_EQ(single.getClassification(), "Post-translational");
    // A group is found only under its full name, so S without T fails. The failed call also
    // empties the object, which held the ST entry until then.
    EXPECT_FALSE(single.getFromUnimod("Phospho (S)", &unimod));
    EXPECT_EQ(single.toText(), "");
}

TEST(ModsFromUnimod, PositionAndSiteDecideNameTypeAndResidues) {
    // The first site's position sets the type: Q at the N-terminus leads and E joins it, with the
    // letters sorted to EQ. When K leads, a terminus in the same group appears in the title but
    // not among the residues. An unknown position leaves the brackets empty and gives the residue
    // type.
    const struct {
        std::vector<Site> sites;
        std::string title;
        int type;
        const char* residues;
    } cases[] = {
        {{{"N-term"}}, "X (N-term)", MOD_TYPE_N_TERM, ""},
        {{{"C-term", "Any C-term"}}, "X (C-term)", MOD_TYPE_C_TERM, ""},
        {{{"-", "Protein N-term"}}, "X (Protein N-term)", MOD_TYPE_N_PROTEIN, ""},
        {{{"C-term", "Protein C-term"}}, "X (Protein C-term)", MOD_TYPE_C_PROTEIN, ""},
        {{{"Q", "Any N-term"}, {"E"}}, "X (N-term EQ)", MOD_TYPE_N_TERM_RESIDUE, "EQ"},
        {{{"G", "Any C-term"}}, "X (C-term G)", MOD_TYPE_C_TERM_RESIDUE, "G"},
        {{{"M", "Protein N-term"}}, "X (Protein N-term M)", MOD_TYPE_N_PROTEIN_RESIDUE, "M"},
        {{{"K", "Protein C-term"}}, "X (Protein C-term K)", MOD_TYPE_C_PROTEIN_RESIDUE, "K"},
        {{{"K"}, {"N-term", "Any N-term"}}, "X (KN-term)", MOD_TYPE_RESIDUE, "K"},
        {{{"K", "Elsewhere"}}, "X ()", MOD_TYPE_RESIDUE, ""},
    };
    for (const auto& [sites, title, type, residues] : cases) {
        const zv_modvector mods(unimodRecord("X", sites), zv_umod_configfile());
        ASSERT_THAT(titlesOf(mods), ElementsAre(title));
        EXPECT_EQ(mods.getModificationByNumber(0)->getModificationType(), type) << title;
        EXPECT_EQ(residuesOf(*mods.getModificationByNumber(0)), residues) << title;
        EXPECT_EQ(mods.getModificationByNumber(0)->getDelta(kMono), 0.0) << title;
    }
}

TEST(ModsFromUnimod, FlagsSelectTheEntriesWhichShareUnimodsMasses) {
    using Unimod = zv_umod_configfile;
    const Unimod unimod = sampleUnimod();
    EXPECT_THAT(titlesOf(zv_modfile(unimod, Unimod::MODFILE_FLAGS_HIDDEN)),
                ElementsAre("Phospho (Y)", "Xlink:DSS (K)"));
    EXPECT_THAT(titlesOf(zv_modfile(unimod, Unimod::MODFILE_FLAGS_AASUBST)),
                ElementsAre("Gly->Ala (G)"));

    const zv_modfile regular(unimod, Unimod::MODFILE_FLAGS_REGULAR);
    EXPECT_THAT(titlesOf(regular),
                ElementsAre("Acetyl (K)", "Acetyl (N-term)", "Acetyl (Protein N-term)",
                            "Carbamidomethyl (C)", "Gln->pyro-Glu (N-term Q)", "Oxidation (M)",
                            "Phospho (ST)"));
    // Index 1 is "Acetyl (N-term)", since the titles are sorted. Its mass is the delta plus one
    // hydrogen, 42.010565 + 1.007825035 = 43.018390035. The last check compares pointers: the
    // entry and its file use one mass table.
    const zv_modification& acetyl = *regular.getModificationByNumber(1);
    EXPECT_NEAR(acetyl.getNTerminusMass(kMono), 42.010565 + 1.007825035, kMassTolerance);
    EXPECT_EQ(acetyl.getMassFile(), regular.getMassFile());
}

TEST(ModVector, ANullElementKeepsItsPlaceAndIsPassedOverByName) {
    zv_modification mod;
    mod.setTitle("Title");
    zv_modvector mods;
    mods.appendModification(nullptr);
    mods.appendModification(&mod);
    // Appending the vector to itself adds nothing, so the count stays at 2 instead of becoming 4.
    // The lookups below step over the null element and heed case, whereas zv_modfile ignores it.
    mods.appendModifications(mods);

    EXPECT_EQ(mods.getNumberOfModifications(), 2);
    EXPECT_EQ(mods.getModificationByNumber(0), nullptr);
    EXPECT_EQ(mods.getModificationByName("Title"), mods.getModificationByNumber(1));
    EXPECT_EQ(mods.getModificationByName("title"), nullptr);
}
