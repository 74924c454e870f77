/*
 * Checks which hit, and which matches or proteins in it, a search of a summary returns for a text,
 * a criterion, comparison flags and a starting hit. Two helpers turn each answer into a short
 * string, so that the tests can be tables of cases; hit 0 stands for the unassigned list and -1
 * for nothing found. The tests of the Finding fixture run three times: without extra flags, with
 * reloadable data discarded, and from a cache that open() writes and then reads back. One more
 * test, outside the fixture, searches a damaged results file.
 */
#include "support/linker_modifications.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>

#include <limits>
#include <span>

namespace kestrix_test {
namespace {

using namespace zentavo;
using enum zv_peptidesummary::ZVPEPSUM;
using enum zv_vorlexresults::FIND_COMPARE_FLAGS;
using enum zv_vorlexresults::FIND_FLAGS;
using enum zv_vorlexresults::FLAGS;
using Item = zv_vorlexresults::FIND_FLAGS;
using Flags = zv_vorlexresults::FIND_COMPARE_FLAGS;

/// The hit and its matches as "2: 3.1 4.1", or "-1:".
std::string findPeptides(const zv_vorlexresults& summary, int start, const char* text, Item item,
                         unsigned flags) {
    // Filled beforehand so that a search that finds nothing must clear both lists; otherwise the
    // answer would read "-1: 99.99" instead of "-1:".
    std::vector<int> queries{99}, ranks{99};
    std::string found =
        std::to_string(summary.findPeptides(start, text, item, Flags(flags), queries, ranks)) + ':';
    // ranks.at() throws if fewer ranks than queries came back, so lists of unequal length do not
    // pass.
    for (std::size_t i = 0; i < queries.size(); ++i)
        found += ' ' + std::to_string(queries[i]) + '.' + std::to_string(ranks.at(i));
    return found;
}

/// A search by a modification's whole name from a hit, and what it finds there.
struct ByModificationName {
    const char* name;
    int start;
    const char* expected;
};

void expectFoundByModificationName(const zv_vorlexresults& summary,
                                   std::span<const ByModificationName> cases) {
    for (const ByModificationName& c : cases)
        EXPECT_EQ(findPeptides(summary, c.start, c.name, FT_PEPTIDE_VARMOD_BYNAME, FC_COMPLETESTR),
                  c.expected)
            << c.name << " from " << c.start;
}

/// The hit and its proteins as "2: BETA/1".
std::string findProteins(const zv_vorlexresults& summary, int start, const char* text, Item item,
                         unsigned flags, int database = -1) {
    // As in findPeptides(), old entries that a failed search leaves behind would show up in the
    // text.
    std::vector<std::string> accessions{"stale"};
    std::vector<int> databases{99};
    std::string found = std::to_string(summary.findProteins(start, text, database, item,
                                                            Flags(flags), accessions, databases)) +
                        ':';
    for (std::size_t i = 0; i < accessions.size(); ++i)
        found += ' ' + accessions[i] + '/' + std::to_string(databases.at(i));
    return found;
}

/// Hit 1 is ALPHA with a same-set and a subset, hit 2 is BETA, hit 3 is GAMMA of the second
/// database, and query 6 is unassigned.
const Search kSearch{
    .queries =
        {
            {.matches =
                 {{"AAMAAK", 90, {{"ALPHA"}, {"ALPHA2"}, {"ALPHASUB"}}, {{3, 1}}, 1000.25, 0.5},
                  {"WWWWWK", 4, {{"WEAK"}}}}},
            {.matches = {{.sequence = "CCDDEK",
                          .score = 80,
                          .proteins = {{"ALPHA"}, {"ALPHA2"}},
                          .mass = 512.25}}},
            {.matches =
                 {{.sequence = "CFFGGK", .score = 70, .proteins = {{"BETA"}}, .mods = {{1, 2}}}}},
            {.matches = {{"HHIILK", 20, {{"BETA"}}}}},
            {.matches = {{"NNPPQK", 60, {{"GAMMA", 0, 2}}}}},
            {.mass = 1500},
        },
    .proteins = {{"ALPHA", "Serum albumin"},
                 {"ALPHASUB", "Albumin fragment"},
                 {"BETA", "Keratin", 1, 1, 9606, {{"KRT1", 10090}}},
                 {"GAMMA", "Lactalbumin", 1, 2}},
    .databases = {{"One"}, {"Two"}},
    .variableMods = {{"Oxidation (M)", 15.994915}, {"Propionamide (C)", 71.037114}},
    .fixedMods = {{"Carbamidomethyl (C)", 57.021464, "C"}, {"Tag (N-term)", 229.16, "N_term"}},
};

/// Every answer must be the same from memory and from the cache.
class Finding : public testing::TestWithParam<unsigned> {
protected:
    // For the cache round the summary is made twice: the first one writes the file, and after
    // reopen() the second one reads it. The reference to the first is dropped, as reopen() comes
    // between them.
    const zv_peptidesummary& open(OpenSearch& search, SummaryOptions options = {}) {
        options.flags2 |= GetParam();
        if (GetParam() & ZVPEPSUM_USE_CACHE) {
            search.summary(options);
            search.reopen();
        }
        return search.summary(options);
    }

    // Must stay declared before summary_, whose initializer already uses it.
    OpenSearch search_{kSearch, {.throughIndex = true}};
    const zv_peptidesummary& summary_ = open(search_, {.maxHits = 3});
};

INSTANTIATE_TEST_SUITE_P(Held, Finding,
                         testing::Values(ZVPEPSUM_NONE, ZVPEPSUM_DISCARD_RELOADABLE,
                                         ZVPEPSUM_USE_CACHE));

TEST_P(Finding, PeptidesByEachCriterion) {
    // Lower-case "ffg" is found inside CFFGGK of query 3 until FC_CASE_SENSITIVE is given.
    // FC_STRTOK takes the text as a whole entry of a list, such as modification number 2, and for
    // a sequence it finds "MD" in two peptides that hold just one of the letters each.
    const struct {
        // For masses with FC_STARTSTR the answers fit a comparison at the decimals of the text:
        // query 1 has 1000.25 + 0.5 = 1000.75, which "1001" finds. At charge 2 its calculated m/z
        // is 1000.25 / 2 + 1.00728 = 501.132, and its measured one 501.382.
        const char* text;
        // A protein criterion finds nothing in a search for peptides, even where its text would
        // fit an accession or a sequence.
        Item item;
        // With no comparison flag not even the complete sequence is found, so a caller has to
        // choose one.
        unsigned flags;
        // WWWWWK is the second match of query 1, so it takes FC_SEARCH_ALL_RANKS to report it, as
        // 1.2. HHIILK, with a score of 20, drops out once significant peptides are asked for.
        const char* expected;
    } cases[] = {
        {"ffg", FT_PEPTIDE_STRING, FC_SUBSTR, "2: 3.1"},
        {"ffg", FT_PEPTIDE_STRING, FC_SUBSTR | FC_CASE_SENSITIVE, "-1:"},
        {"FFG", FT_PEPTIDE_STRING, FC_STARTSTR, "-1:"},
        {"MD", FT_PEPTIDE_STRING, FC_STRTOK, "1: 1.1 2.1"},
        {"CCDDEK", FT_PEPTIDE_STRING, 0, "-1:"},
        {"5", FT_PEPTIDE_QUERY, FC_COMPLETESTR, "3: 5.1"},
        {"512.25", FT_PEPTIDE_CALC_MR, FC_COMPLETESTR, "1: 2.1"},
        {"512", FT_PEPTIDE_CALC_MR, FC_COMPLETESTR, "-1:"},
        {"512", FT_PEPTIDE_CALC_MR, FC_STARTSTR, "1: 2.1"},
        {"512.24", FT_PEPTIDE_CALC_MR, FC_STARTSTR, "-1:"},
        {"512", FT_PEPTIDE_CALC_MR, FC_SUBSTR, "-1:"},
        {"1001", FT_PEPTIDE_EXP_MR, FC_STARTSTR, "1: 1.1"},
        {"501.132", FT_PEPTIDE_CALC_MZ, FC_STARTSTR, "1: 1.1"},
        {"501.382", FT_PEPTIDE_EXP_MZ, FC_STARTSTR, "1: 1.1"},
        {"751.007", FT_PEPTIDE_EXP_MZ, FC_STARTSTR | FC_LOOP_INTO_UNASSIGNED, "0: 6.1"},
        {"2", FT_PEPTIDE_VARMOD, FC_STRTOK, "2: 3.1"},
        {"1", FT_PEPTIDE_FIXMOD, FC_COMPLETESTR, "1: 2.1"},
        {"2", FT_PEPTIDE_FIXMOD, FC_COMPLETESTR, "1: 1.1 2.1"},
        {"3", FT_PEPTIDE_FIXMOD, FC_COMPLETESTR, "-1:"},
        {"Propionamide (C)", FT_PEPTIDE_VARMOD_BYNAME, FC_COMPLETESTR, "2: 3.1"},
        {"Oxid", FT_PEPTIDE_VARMOD_BYNAME, FC_STARTSTR, "1: 1.1"},
        {"AMIDE", FT_PEPTIDE_VARMOD_BYNAME, FC_SUBSTR, "2: 3.1"},
        {"Oxid", FT_PEPTIDE_VARMOD_BYNAME, FC_STRTOK, "-1:"},
        {"HHI", FT_PEPTIDE_STRING, FC_SUBSTR, "2: 4.1"},
        {"HHI", FT_PEPTIDE_STRING, FC_SUBSTR | FC_SIGNIFICANT_PEPTIDES, "-1:"},
        {"WWW", FT_PEPTIDE_STRING, FC_SUBSTR, "-1:"},
        {"WWW", FT_PEPTIDE_STRING, FC_SUBSTR | FC_SEARCH_ALL_RANKS, "1: 1.2"},
        {"K", FT_PROTEIN_ACCESSION, FC_SUBSTR, "-1:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findPeptides(summary_, 1, c.text, c.item, c.flags), c.expected)
            << c.text << ' ' << c.item << ' ' << c.flags;
    // The only C from hit 2 on is in CFFGGK, and there variable modification 2 has taken the place
    // of the fixed one.
    EXPECT_EQ(findPeptides(summary_, 2, "1", FT_PEPTIDE_FIXMOD, FC_COMPLETESTR), "-1:")
        << "displaced by a variable modification";
    EXPECT_THAT(search_.errors(), testing::IsEmpty());
}

TEST_P(Finding, TheWalkOverHitsFollowsTheFlags) {
    // The largest int as a starting hit: a walk that stepped on from it without a check would
    // overflow.
    constexpr int kFarBeyond = std::numeric_limits<int>::max();
    // Looping forward from hit 2 goes through hit 3 and the unassigned list and comes round to hit
    // 1. In reverse the walk goes 2, 1, 0 and stops there, so query 5 in hit 3 is not found.
    const struct {
        // Starting at 0 searches the unassigned list and goes on to the hits only with
        // FC_LOOP_FROM_UNASSIGNED. Without further flags a start of -1 finds nothing, and neither
        // does 4 in reverse, one past the last hit.
        int start;
        const char* query;
        // FC_RESTRICT_TO_HIT alone keeps the search in its hit, but joined with a loop or reverse
        // flag it still lets the walk reach hit 2 from hit 3 or from far beyond.
        unsigned flags;
        const char* expected;
    } cases[] = {
        {2, "1", 0, "-1:"},
        {2, "1", FC_REVERSE, "1: 1.1"},
        {2, "1", FC_LOOP_INTO_UNASSIGNED, "1: 1.1"},
        {2, "6", 0, "-1:"},
        {2, "6", FC_REVERSE | FC_LOOP_INTO_UNASSIGNED, "0: 6.1"},
        {2, "5", FC_REVERSE | FC_LOOP_INTO_UNASSIGNED, "-1:"},
        {2, "5", FC_RESTRICT_TO_HIT, "-1:"},
        {kFarBeyond, "3", FC_RESTRICT_TO_HIT | FC_REVERSE, "2: 3.1"},
        {kFarBeyond, "7", FC_RESTRICT_TO_HIT | FC_LOOP_INTO_UNASSIGNED, "-1:"},
        {3, "3", FC_RESTRICT_TO_HIT | FC_LOOP_INTO_UNASSIGNED, "2: 3.1"},
        {2, "7", FC_LOOP_INTO_UNASSIGNED, "-1:"},
        {0, "6", 0, "0: 6.1"},
        {0, "5", 0, "-1:"},
        {0, "5", FC_LOOP_FROM_UNASSIGNED, "3: 5.1"},
        {4, "5", FC_REVERSE, "-1:"},
        {-1, "1", 0, "-1:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            findPeptides(summary_, c.start, c.query, FT_PEPTIDE_QUERY, FC_COMPLETESTR | c.flags),
            c.expected)
            << c.start << ' ' << c.query << ' ' << c.flags;
}

TEST_P(Finding, ProteinsByAccessionDescriptionOrPeptide) {
    const struct {
        // Unlike in a search for peptides, a start of 0 goes on to the hits here: "alpha" is found
        // in hit 1.
        int start;
        const char* text;
        // With a peptide criterion the proteins holding the peptide found are returned: CCDDEK
        // gives ALPHA and ALPHA2, but not ALPHASUB, which lacks it. Query 6 has no match and
        // therefore no protein.
        Item item;
        // Case matters in the last "albumin" case: "Serum albumin" fits, "Albumin fragment" does
        // not, so the subset protein is left out of hit 1.
        unsigned flags;
        // Limits searches by accession or by peptide, with -1 for any database. A search by
        // description does not heed it: "albumin" with database 2 still gives two proteins of
        // database 1.
        int database;
        const char* expected;
    } cases[] = {
        {0, "alpha", FT_PROTEIN_ACCESSION, FC_STARTSTR, -1, "1: ALPHA/1 ALPHA2/1 ALPHASUB/1"},
        {1, "alpha", FT_PROTEIN_ACCESSION,
         FC_STARTSTR | FC_PROTEIN_IGN_SAMESETS | FC_PROTEIN_IGN_SUBSETS, -1, "1: ALPHA/1"},
        {1, "A", FT_PROTEIN_ACCESSION, FC_SUBSTR, 2, "3: GAMMA/2"},
        {3, "A", FT_PROTEIN_ACCESSION, FC_SUBSTR | FC_REVERSE, 1, "2: BETA/1"},
        {4, "A", FT_PROTEIN_ACCESSION, FC_SUBSTR | FC_REVERSE, -1, "-1:"},
        {1, "KRT1", FT_PROTEIN_ACCESSION, FC_COMPLETESTR, -1, "-1:"},
        {1, "KRT1", FT_PROTEIN_ACCESSION, FC_COMPLETESTR | FC_PROTEIN_INC_ALT_ACC, -1, "2: BETA/1"},
        {1, "albumin", FT_PROTEIN_DESCRIPTION, FC_SUBSTR, 2, "1: ALPHA/1 ALPHASUB/1"},
        {2, "albumin", FT_PROTEIN_DESCRIPTION, FC_SUBSTR, -1, "3: GAMMA/2"},
        {2, "albumin", FT_PROTEIN_DESCRIPTION, FC_SUBSTR | FC_REVERSE | FC_CASE_SENSITIVE, -1,
         "1: ALPHA/1"},
        {1, "Keratin", FT_PROTEIN_DESCRIPTION, FC_COMPLETESTR, -1, "2: BETA/1"},
        {1, "CCDDEK", FT_PEPTIDE_STRING, FC_COMPLETESTR, -1, "1: ALPHA/1 ALPHA2/1"},
        {1, "6", FT_PEPTIDE_QUERY, FC_COMPLETESTR | FC_LOOP_INTO_UNASSIGNED, -1, "-1:"},
        // The peptide is found again on every lap, but never in a protein of this database.
        {1, "CCDDEK", FT_PEPTIDE_STRING, FC_COMPLETESTR | FC_LOOP_INTO_UNASSIGNED, 2, "-1:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findProteins(summary_, c.start, c.text, c.item, c.flags, c.database), c.expected)
            << c.text << ' ' << c.flags;
}

TEST_P(Finding, ProteinsInEveryMemberOfAFamily) {
    // DDDDDK belongs to both proteins and ties them into one family, while each has a peptide of
    // its own that keeps it from being a subset of the other.
    OpenSearch search({.queries = {{.matches = {{"AAAAAK", 90, {{"KIN1"}}}}},
                                   {.matches = {{"CCCCCK", 60, {{"KIN2"}}}}},
                                   {.matches = {{"DDDDDK", 50, {{"KIN1"}, {"KIN2"}}}}}}},
                      {.throughIndex = true});
    const auto& summary = open(search, {.flags = ZVRES_GROUP_PROTEINS | ZVRES_CLUSTER_PROTEINS |
                                                 ZVRES_MUDPIT_PROTEIN_SCORE});
    EXPECT_EQ(findProteins(summary, 1, "KIN", FT_PROTEIN_ACCESSION, FC_STARTSTR),
              "1: KIN1/1 KIN2/1");
    EXPECT_EQ(
        findProteins(summary, 1, "KIN", FT_PROTEIN_ACCESSION, FC_STARTSTR | FC_PROTEIN_IGN_FAMILY),
        "1: KIN1/1");
}

TEST_P(Finding, ErrorTolerantShiftsWithinThePrecursorTolerance) {
    const Match shifted{.sequence = "MDTKAAR",
                        .score = 70,
                        .mass = 1000,
                        .unsuspectedMod = UnsuspectedMod{.delta = -17.03}};
    // Ten parts in a million of this peptide are 0.01 daltons.
    for (const KeyValues& tolerance : {KeyValues{}, KeyValues{{"TOL", "0.01"}, {"TOLU", "Da"}}}) {
        OpenSearch search(
            {.queries = {{.matches = {{}}}, {.errorTolerant = {shifted}}}, .parameters = tolerance},
            {.throughIndex = true});
        const auto& summary =
            open(search, {.flags = ZVRES_GROUP_PROTEINS | ZVRES_INTEGRATED_ERR_TOL});
        // The shift is -17.03 and the tolerance 0.01: -17.021 is 0.009 away and found, -17.019 is
        // 0.011 away and not. A unit after the number makes the text fit nothing.
        EXPECT_EQ(findPeptides(summary, 1, "-17.021", FT_PEPTIDE_ETMOD, FC_COMPLETESTR), "1: 2.1");
        EXPECT_EQ(findPeptides(summary, 1, "-17.019", FT_PEPTIDE_ETMOD, FC_COMPLETESTR), "-1:");
        EXPECT_EQ(findPeptides(summary, 1, "-17.03 Da", FT_PEPTIDE_ETMOD, FC_COMPLETESTR), "-1:");
    }
}

TEST_P(Finding, ModificationsByTheNamesThatEachQueryGivesThem) {
    // The same modifications in every match; each query names its local one itself.
    const auto query = [](const char* localName, const char* sequence, double score) {
        // local_mods has eight places for six residues, one more at either end, so the 1 at index
        // 6 falls on the last K. IT_MODS gives that code its name for this query alone.
        return Query{.matches = {{.sequence = sequence,
                                  .score = score,
                                  .proteins = {{std::string("P") + sequence}},
                                  .mods = {{3, 1}},
                                  .details = {{"local_mods", "00000010"}}}},
                     .details = {{"IT_MODS", localName}}};
    };
    OpenSearch named(
        {.queries = {query("Methyl (K)", "AAMAAK", 90), query("Acetyl (K)", "CCMCCK", 80),
                     query("Methyl (K)", "DDMDDK", 70)},
         .variableMods = {{"Oxidation (M)", 15.994915}}},
        {.throughIndex = true});
    const zv_peptidesummary& summary = open(named);
    // From hit 2, "Methyl (K)" must pass over query 2, where the same code is called "Acetyl (K)",
    // and stop at query 3. Names looked up once for the whole summary would give a wrong answer
    // here.
    const ByModificationName cases[] = {
        {"Oxidation (M)", 2, "2: 2.1"}, {"Oxidation (M)", 3, "3: 3.1"}, {"Methyl (K)", 1, "1: 1.1"},
        {"Methyl (K)", 2, "3: 3.1"},    {"Acetyl (K)", 1, "2: 2.1"},    {"Acetyl (K)", 3, "-1:"},
    };
    expectFoundByModificationName(summary, cases);
    EXPECT_THAT(named.errors(), testing::IsEmpty());
}

TEST_P(Finding, ModificationsByNameWhereAMonoLinkNamesTheSameCodeOtherwise) {
    // Both matches carry the same modification codes; in query 1 the linker's free end makes it a
    // mono-link, which is named for its neutral loss.
    const std::string linkers(kLinkerModifications);
    const auto query = [](double score, KeyValues details) {
        // KAKMR carries modification 1 on both K and modification 2 on its M. The monolink string
        // of query 1 marks positions 1 and 3, the same two K.
        return Query{.matches = {{.sequence = "KAKMR",
                                  .score = score,
                                  .mods = {{1, 1}, {3, 1}, {4, 2}},
                                  .details = std::move(details)}}};
    };
    OpenSearch linked(
        {.queries = {query(90, {{"monolink", "0101000"}}), query(80, {})},
         .variableMods = {{"Link (K)", 120}, {"Oxidation (M)", 15.994915}},
         .embeddedFiles = {{"unimod", readFile(sourcePath("tests/chemistry/data/unimod.xml"))},
                           {"unimod_xl", linkers}}},
        {.throughIndex = true});
    const zv_peptidesummary& summary = open(linked);
    // Settles the names first, so that a failure below points to the search and not to the naming.
    ASSERT_EQ(summary.getReadableVarMods(1, 1), "Oxidation (M); 2 Link[W] (K)");
    // Both matches lie in hit 1, so each name has to pick its queries there: the mono-link name
    // fits query 1, the plain one query 2, and the oxidation both.
    const ByModificationName cases[] = {
        {"Link[W] (K)", 1, "1: 1.1"},
        {"Link (K)", 1, "1: 2.1"},
        {"Oxidation (M)", 1, "1: 1.1 2.1"},
        {"Link[W] (K)", 2, "-1:"},
    };
    expectFoundByModificationName(summary, cases);
    EXPECT_THAT(linked.errors(), testing::IsEmpty());
}

TEST_P(Finding, LibraryModificationsAndEitherCrosslinkedPeptide) {
    OpenSearch library({.queries = {{.library = {{.score = 600, .libraryMods = {{0, 1}}}}}},
                        .databases = {{"Spectra", "SL"}},
                        .libraryMods = {{"Acetyl", 42.01}}},
                       {.throughIndex = true});
    EXPECT_EQ(findPeptides(open(library, {.flags2 = ZVPEPSUM_SL_ONLY}), 1, "Acetyl",
                           FT_PEPTIDE_SLMOD, FC_STARTSTR),
              "1: 1.1");

    // GKLINKR is the beta peptide of the crosslinked match, which must be found as readily as the
    // other one.
    OpenSearch linked({.queries = {{.crosslinks = {{.beta = {"GKLINKR"}}}}}},
                      {.throughIndex = true});
    EXPECT_EQ(findPeptides(open(linked, {.flags2 = ZVPEPSUM_CROSSLINK_ONLY}), 1, "GKLINKR",
                           FT_PEPTIDE_STRING, FC_COMPLETESTR),
              "1: 1.1");
}

TEST(FindingInDamagedFiles, AModificationStringShorterThanItsPeptideIsNotOverrun) {
    // The replaced match DDEECK has its C at position 5, while its modification string "0001" has
    // four characters, with indices 0 to 3. The search has to treat that C as not found instead of
    // reading past the string.
    OpenSearch search(kSearch, {{{"peptides", "q2_p1",
                                  "0,512.25,0,6,DDEECK,12,,80,0001,0,0;\"ALPHA\":0:1:6:1"}}});
    EXPECT_EQ(findPeptides(search.summary(), 1, "1", FT_PEPTIDE_FIXMOD, FC_COMPLETESTR), "-1:");
}

} // namespace
} // namespace kestrix_test
