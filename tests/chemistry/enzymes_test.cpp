/*
 * Takes enzyme definitions from text to objects and back to text, checking cleavage rules, faults,
 * edits and deletions on the way. The file object holds the entries together with their original
 * lines and the errors met while reading. Edits are made on a copied enzyme and put back with an
 * update call, after which the saved text shows which lines were kept, rewritten or added. Where
 * the exact layout does not matter, that text is read again and the values are compared.
 */
#include "kestrix/chemistry/enzyme_file.hpp"

#include "chemistry_support.hpp"

using namespace zentavo;
using namespace kestrix_test;
using namespace testing;

namespace {

// The errors of the reading travel with the returned object, and the tests look at them there.
zv_enzymefile readEnzymes(const std::string& text) {
    zv_enzymefile file;
    file.read_buffer(text.c_str());
    return file;
}

// The file is taken by value, so the new name and the save do not touch the caller's object. The
// text is read back before the temporary directory goes out of scope.
std::string savedText(zv_enzymefile file) {
    const TemporaryDirectory directory;
    file.setFileName(directory.path("enzymes").c_str());
    file.save_file();
    return readFile(file.getFileName());
}

} // namespace

TEST(Enzymes, CutOnTheirSideUnlessRestricted) {
    const zv_enzymefile file(dataPath("enzymes").c_str());
    ASSERT_TRUE(file.isValid());
    const zv_enzyme& mixture = *file.getEnzymeByName("lysc+aspn");
    EXPECT_TRUE(mixture.isIndependent());
    EXPECT_TRUE(file.getEnzymeByNumber(2)->isSemiSpecific());

    EXPECT_EQ(mixture.getCutterType(0), zv_enzyme::NTERM_CUTTER) << "N-terminal ones come first";
    EXPECT_EQ(mixture.getCleave(0), "BD");
    EXPECT_EQ(mixture.getRestrict(1), "P");
    // Index 2 lies past the last cutter and gets an answer of its own instead of failing.
    EXPECT_EQ(mixture.getCutterType(2), zv_enzyme::UNDEFINED_CUTTER);

    // The two letters stand on either side of the bond. Cutter 0 cuts before B or D, so "AD" is
    // cut and "DA" is not. Cutter 1 cuts after K unless P follows, so "KA" is cut and "KP" is not.
    // Case is ignored, and a character that is no letter or a cutter index out of range means no
    // cut.
    const struct {
        int cutter;
        const char* bond;
        bool cuts;
    } cases[] = {
        {0, "AD", true},  {0, "DA", false}, {1, "KA", true},  {1, "ka", true},   {1, "KP", false},
        {1, "AK", false}, {1, "K1", false}, {2, "KA", false}, {-1, "KA", false},
    };
    for (const auto& [cutter, bond, cuts] : cases) {
        EXPECT_EQ(mixture.canCleave(cutter, bond[0], bond[1]), cuts) << cutter << ' ' << bond;
    }
}

TEST(Enzymes, NoneIsNotedButNeverFoundByName) {
    const zv_enzymefile file(dataPath("enzymes").c_str());
    EXPECT_TRUE(file.isNoneFound());
    // The entry keeps its place in the numbering, so an enzyme found by number need not be found
    // by its title.
    EXPECT_EQ(file.getEnzymeByNumber(3)->getTitle(), "None");
    EXPECT_EQ(file.getEnzymeByName("None"), nullptr);
}

TEST(Enzymes, AnUneditedFileIsSavedAsItWasAndReadingAgainAppends) {
    zv_enzymefile file(dataPath("enzymes").c_str());
    EXPECT_EQ(savedText(file), readFile(dataPath("enzymes")));
    // Lines are tidied on the way through: the leading blank and the carriage returns go, "* end"
    // shrinks to "*", and the unfinished last entry gets its closing "*".
    EXPECT_EQ(savedText(readEnzymes(" Title:A\r\n* end\r\nTitle:B\r\nOther")),
              "Title:A\n*\nTitle:B\nOther\n*\n");
    file.read_file();
    // The constructor has already read the same four entries, so the second reading makes eight.
    EXPECT_EQ(file.getNumberOfEnzymes(), 8);
}

TEST(Enzymes, SomeFaultsSpareTheEntryAndOthersStopTheReading) {
    const int format = zv_errs::ERR_KTX_ENZYME_FILE_FORMAT;
    const int tooMany = zv_errs::ERR_KTX_ENZYME_TOO_MANY_RULES;
    // The count tells how far the reading got. With 3, the faulty entry was kept and C was read as
    // well. With 2, entry B was kept but the reading stopped before C. With 1, B was dropped and
    // the reading stopped, which leaves A alone. The index 99999999999 does not fit a 32-bit int
    // and must be reported, not wrapped round to a small number.
    const struct {
        std::string entry;
        int error;
        int enzymesRead;
    } cases[] = {
        {"Title:B\nCleavage:K\nCterm[0]", format, 3},
        {"Title:B\nCleavage:K\nCleavage:R\nCterm", format, 3},
        {"Title:B\nRestrict[20]:", tooMany, 3},
        {"Title:B\n" + std::string(511, '#'), format, 2},
        {"Title:B\nCleavage:K\nCterm\nNterm", format, 1},
        {"Title:B\nCleavage[1]:K\nCterm[1]", format, 1},
        {"Title:B\nCleavage:K", format, 1},
        {"Title:B\nCterm", format, 1},
        {"Title:B\nIndependent:2", format, 1},
        {"Title:B\nCleavage[-1]:K", format, 1},
        {"Title:B\nCterm[99999999999]", tooMany, 1},
        {"*", zv_errs::ERR_KTX_MISSING_ENZYME_TITLE, 1},
        {"<BODY><H1>Vorlex search status page</H1>", zv_errs::ERR_KTX_VORLEX_NOT_RUNNING, 1},
    };
    for (const auto& [entry, error, enzymesRead] : cases) {
        const zv_enzymefile file = readEnzymes("Title:A\n*\n" + entry + "\n*\nTitle:C\n*\n");
        // Exactly one error is expected, so a follow-on complaint about the same entry would fail
        // the case.
        EXPECT_THAT(errorNumbers(file), ElementsAre(error)) << entry;
        EXPECT_EQ(file.getNumberOfEnzymes(), enzymesRead) << entry;
    }
}

TEST(Enzymes, EditsKeepTheLinesInStep) {
    zv_enzymefile file = readEnzymes("Title:A\nCleavage:K\nCterm\nIndependent:1\n*\n");
    zv_enzyme enzyme = *file.getEnzymeByNumber(0);
    // A lone cutter may be written without an index. Once there is a second one, the lines already
    // there gain [0] and the new ones get [1], after the Independent line, which stays in its
    // place.
    enzyme.addCutter(zv_enzyme::NTERM_CUTTER, "D", "");
    enzyme.setTitle("B");
    // The entry is looked up by its old title, ignoring case, while the enzyme passed in brings
    // the new one, so this update also renames it.
    EXPECT_TRUE(file.updateEnzymeByName("a", enzyme));
    EXPECT_EQ(savedText(file), "Title:B\nCleavage[0]:K\nCterm[0]\nIndependent:1\n"
                               "Cleavage[1]:D\nRestrict[1]:\nNterm[1]\n*\n");

    enzyme.clearAllCutters();
    // Clearing the cutters also sets Independent back to 0, but its line remains.
    EXPECT_EQ(enzyme.toText(), "Title:B\nIndependent:0\n");
}

// The reader takes the last line of a flag, so the setter rewrites each line of it.
TEST(Enzymes, AFlagGivenTwiceReadsBackAsSet) {
    zv_enzymefile file = readEnzymes("Title:A\nIndependent:0\nCleavage:K\nCterm\n"
                                     "independent:1\nSemiSpecific:1\nSemiSpecific:0\n*\n");
    zv_enzyme enzyme = *file.getEnzymeByNumber(0);
    EXPECT_TRUE(enzyme.isIndependent()) << "the last line counts";
    EXPECT_FALSE(enzyme.isSemiSpecific());

    // If the setter rewrote just the first line of SemiSpecific, the second would still say 0 and
    // win when read again.
    enzyme.setIndependent(false);
    enzyme.setSemiSpecific(true);
    ASSERT_TRUE(file.updateEnzymeByNumber(0, enzyme));
    const zv_enzymefile again = readEnzymes(savedText(file));
    ASSERT_EQ(again.getLastErrorString(), "");
    EXPECT_FALSE(again.getEnzymeByNumber(0)->isIndependent());
    EXPECT_TRUE(again.getEnzymeByNumber(0)->isSemiSpecific());
}

TEST(Enzymes, WhatIsSavedAfterAnEditCanBeReadAgain) {
    // Blanks before an index or a colon are accepted when reading. Adding a cutter makes the
    // writer number these lines, and it has to recognise them in this spelling too.
    zv_enzymefile file = readEnzymes("Title:Spaced\nCleavage [0]:K\nCterm [0]\n*\n"
                                     "Title:Loose\nCleavage:K\nRestrict : P\nCterm\n*\n");
    for (const int number : {0, 1}) {
        zv_enzyme enzyme = *file.getEnzymeByNumber(number);
        enzyme.addCutter(zv_enzyme::CTERM_CUTTER, "R", "");
        file.updateEnzymeByNumber(number, enzyme);
    }

    // The cutter is added before the title here, and the saved entry must still be readable under
    // that title.
    zv_enzyme titledLast;
    titledLast.addCutter(zv_enzyme::CTERM_CUTTER, "E", "");
    titledLast.setTitle("V8");
    file.appendEnzyme(&titledLast);

    const zv_enzymefile again = readEnzymes(savedText(file));
    ASSERT_EQ(again.getLastErrorString(), "");
    EXPECT_EQ(again.getEnzymeByName("Spaced")->getCleave(0), "K");
    EXPECT_EQ(again.getEnzymeByName("Loose")->getRestrict(0), "P");
    EXPECT_EQ(again.getEnzymeByName("V8")->getCleave(0), "E");
}

TEST(Enzymes, CommentsOutliveTheirEntry) {
    const std::string two = "#a\nTitle:A\n*\n#b\nTitle:B\n*\n";
    // A deleted entry leaves its comment to the next entry, or to the text after the last entry if
    // there is some. Failing both, the comment moves in front of the entry before it, as "#b" does
    // in the second case. When no entry is left, nothing is written.
    const struct {
        std::string text;
        const char* deleted;
        const char* saved;
    } cases[] = {
        {two, "A", "#a\n#b\nTitle:B\n*\n"},
        {two, "B", "#a\n#b\nTitle:A\n*\n"},
        {two + "#end\n", "B", "#a\nTitle:A\n*\n#b\n#end\n"},
        {"#a\nTitle:A\n*\n", "A", ""},
    };
    for (const auto& [text, deleted, saved] : cases) {
        zv_enzymefile file = readEnzymes(text);
        EXPECT_TRUE(file.deleteEnzymeByName(deleted));
        EXPECT_FALSE(file.deleteEnzymeByName(deleted));
        EXPECT_EQ(savedText(file), saved);
    }
}

TEST(Enzymes, VerificationNamesTheProblem) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const struct {
        const char *title, *cleave, *restrict;
        std::string problem;
    } cases[] = {
        {"A", alphabet + 1, "P", ""},
        {"", "K", "", "empty title"},
        {"A", nullptr, "", "no cutting rules"},
        {"A", "", "", "no cleavage residues for a cutter"},
        {"A", alphabet, "", "too many cleavage residues specified"},
        {"A", "k", "", "cleavage residues must be uppercase A-Z"},
        {"A", "K", alphabet, "too many restricting residues specified"},
        {"A", "K", "\xe9", "restrict residues must be uppercase A-Z"},
    };
    for (const auto& [title, cleave, restrict, problem] : cases) {
        zv_enzyme enzyme;
        enzyme.setTitle(title);
        if (cleave) {
            enzyme.addCutter(zv_enzyme::CTERM_CUTTER, cleave, restrict);
        }
        zv_errs errors;
        EXPECT_EQ(enzyme.verifyEnzyme(&errors), problem.empty());
        EXPECT_EQ(errors.getLastErrorString(),
                  problem.empty() ? "" : "Invalid enzyme definition: " + problem);
    }
}
