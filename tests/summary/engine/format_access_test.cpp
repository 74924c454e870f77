/*
 * Checks what a summary reports about single proteins, matches and queries when the results text
 * behind it is whole, cut short or absent. Each test describes a small search, lets OpenSearch
 * build it, takes a summary from it and compares lookups with literal values. Malformed text shows
 * up in two ways, as a fallback return value and as a message in the search's error list. The
 * order of lookups matters, because the error list is checked between them.
 */
#include "summary/engine/engine_test_support.hpp"

namespace kestrix_test {
namespace {

TEST(ProteinFacts, ComeFromTheProteinsSectionOrElseFromTheHits) {
    // The edits bend the written proteins section. Two values lose their shape, and both entries
    // for H in database 2 are removed, so that H can be described only from its hit.
    OpenSearch search(
        {.queries = {{.matches = {{"PEPTIDEK", 50, {{"A"}, {.accession = "A", .database = 2}}}}}},
         .proteins = {{"A", "Albumin, mature", 66000, 1, 9606, {{"A2", 10090}, {"A3", 9913}}},
                      {"A", "Actin", 42000, 2}},
         .databases = {{}, {"Second"}},
         .hits = {{.protein = {"H", "Only a hit", 12345, 2, 562}}}},
        {.edits = {{"proteins", "\"NO_COMMA\"", "123.4"},
                   {"proteins", "\"CUT\"", "55,"},
                   {"proteins", "02::\"H\"", std::nullopt},
                   {"proteins", "02::\"H\"_tax", std::nullopt}}});
    const auto& summary = search.summary();
    const struct {
        const char* accession;
        int db;
        const char* description;
        double mass;
        std::vector<int> taxonomy;
        std::vector<std::string> accessions;
    } cases[] = {
        {"A", 1, "Albumin, mature", 66000, {9606, 10090, 9913}, {"A", "A2", "A3"}},
        {"A", 2, "Actin", 42000, {}, {}},
        {"H", 2, "Only a hit", 12345, {562}, {"H"}},
        {"H", 1, "", 0, {}, {}},
        {"NO_COMMA", 1, "123.4", 123.4, {}, {}},
        {"CUT", 1, "", 55, {}, {}},
        {nullptr, 1, "", 0, {}, {}},
    };
    for (const auto& c : cases) {
        // Message prints a null character pointer as "(null)", so the last case can be traced too.
        SCOPED_TRACE(testing::Message() << c.accession << ' ' << c.db);
        EXPECT_EQ(summary.getProteinDescription(c.accession, c.db), c.description);
        EXPECT_EQ(summary.getProteinMass(c.accession, c.db), c.mass);
        // Filled beforehand, so a lookup that finds nothing must still empty both lists.
        std::vector<int> taxonomy = {1};
        std::vector<std::string> accessions = {"stale"};
        summary.getProteinTaxonomyIDs(c.accession, c.db, taxonomy, accessions);
        EXPECT_EQ(taxonomy, c.taxonomy);
        EXPECT_EQ(accessions, c.accessions);
    }

    // Lower-case residues weigh the same as upper-case ones.
    EXPECT_NEAR(summary.getSequenceMass("PEPtide"), 799.35996, 1e-4);
    EXPECT_EQ(summary.getSequenceMass("123Z"), 0);

    search.summary({.unigeneIndexFile = "clusters.data"});
    EXPECT_THAT(search.errors(),
                ElementsAre("Unigene index is not supported in multi database search"));
}

TEST(ProteinFacts, DecoysAndMixturesSayWhatTheyAre) {
    for (const auto& [algorithm, word] :
         {std::pair("1", "Reversed"), {"8", "Shuffled"}, {"3", "Random"}}) {
        OpenSearch search({.queries = {{.decoys = {{}}}}, .header = {{"decoy_type", algorithm}}});
        const auto& summary = search.summary({.flags = ZVRES_DECOY});
        EXPECT_EQ(summary.getProteinDescription("P1"),
                  std::string(word) + " sequence, was Protein P1");
        // An accession without a description leaves out the "was" part.
        EXPECT_EQ(summary.getProteinDescription("unknown"), std::string(word) + " sequence.");
    }

    OpenSearch search(
        {.queries = {{.mass = 900}, {.mass = 1000}},
         .databases = {{}, {"Second"}},
         .hits = {{.protein = {"A"}, .matches = {{1, {}}}},
                  {.protein = {.accession = "B", .database = 2}, .matches = {{2, {}}}}},
         .mixtures = {{.components = {{"A"}, {.accession = "B", .database = 2}}}},
         .type = "PMF"});
    const auto& summary = search.proteinSummary();
    // A component from the first database is named bare, one from a later database with its
    // two-digit prefix.
    EXPECT_EQ(summary.getProteinDescription(summary.getHit(1)->getAccessionStr()),
              "Mixture from proteins:\"A\",\"02::B\"");
}

TEST(MatchFacts, AnErrorTolerantModificationIsSplitIntoItsFields) {
    // Only the first two commas separate fields, so the name keeps the comma of its own.
    const Match sound{.details = {{"et_mods", "16.01,64.5,Oxidation, twice (M)"},
                                  {"et_mods_master", "1.5, 2.5"},
                                  {"et_mods_pep", "3,,4"}}};
    const Match cut{.details = {{"et_mods", "16.0"}}};
    OpenSearch search({.queries = {{.matches = {sound, cut, {}}}}});
    const auto& summary = search.summary();

    std::string whole, delta;
    EXPECT_EQ(summary.getErrTolModName(1, 1, &whole), "Oxidation, twice (M)");
    // Match 3 has no such value. The delta comes from the text that the call before left in
    // `whole`, which is read in place of the match's own.
    EXPECT_EQ(summary.getErrTolModDelta(1, 3, &whole, &delta), 16.01);
    EXPECT_EQ(delta, "16.01");
    EXPECT_EQ(summary.getErrTolModNeutralLoss(1, 1), 64.5);
    EXPECT_THAT(summary.getErrTolModMasterNeutralLoss(1, 1), ElementsAre(1.5, 2.5));
    EXPECT_THAT(summary.getErrTolModSlaveNeutralLoss(1, 1), IsEmpty());
    EXPECT_EQ(summary.getErrTolModName(1, 3), "");
    // Values that are absent, unlike malformed ones, record no error.
    EXPECT_THAT(search.errors(), IsEmpty());

    EXPECT_EQ(summary.getErrTolModDelta(1, 2), 0);
    // The empty field between the commas is dropped from the result but reported as [].
    EXPECT_THAT(summary.getErrTolModPepNeutralLoss(1, 1), ElementsAre(3, 4));
    EXPECT_THAT(search.errors(), ElementsAre("Malformed error tolerant value: [16.0] in file",
                                             "Malformed error tolerant value: [] in file"));
}

TEST(MatchFacts, TagsAreFoundByTheirNumber) {
    // Each tag reads number:start:end:series, so 2:7:9:1 is tag 2 from 7 to 9 in series 1.
    OpenSearch search({.queries = {{.matches = {{.details = {{"tag", "1:2:5:3,2:7:9:1"}}},
                                                {.details = {{"tag", "1:4,2:6:8:0"}}}}}}});
    const auto& summary = search.summary();
    EXPECT_EQ(summary.getTagStart(1, 1, 2), 7);
    EXPECT_EQ(summary.getTagEnd(1, 1, 1), 5);
    EXPECT_EQ(summary.getTagSeries(1, 1, 2), 1);
    EXPECT_EQ(summary.getTagStart(1, 1, 3), -1);
    EXPECT_THAT(search.errors(), IsEmpty());

    // The first tag is cut short, yet tag 2 after it is still found, and the error quotes the
    // whole string.
    EXPECT_EQ(summary.getTagEnd(1, 2, 2), 8);
    EXPECT_THAT(search.errors(), ElementsAre("Malformed tag match string: [1:4,2:6:8:0] in file"));
}

TEST(MatchFacts, LocalModificationsAreNamedFromTheirQuery) {
    // The digits cover the start, S, T, K and the end. Digit 2 on S picks the second name of the
    // query's own list, digit 1 on T the first; 3 and 9 have no name there and are left out.
    OpenSearch search(
        {.queries = {{.matches = {{.sequence = "STK", .details = {{"local_mods", "02139"}}}},
                      .details = {{"IT_MODS", "Phospho (T),Acetyl (S)"}}}}});
    const auto& summary = search.summary();
    const zv_peptide match = summary.getPeptide(1, 1);
    EXPECT_EQ(summary.lookupParsedLocalModsStr(&match), "1-Acetyl (S),2-Phospho (T)");
}

TEST(QueryFacts, CandidateCountsAreThoseOfTheSectionAskedFor) {
    OpenSearch search({.queries = {{.matches = {{}},
                                    .decoys = {{}},
                                    .candidates = 40,
                                    .competition = {{MatchKind::Decoy, {70}}}}}});
    const auto& summary = search.summary({.flags = ZVRES_DECOY});
    // Without a section the count follows the summary's flags, here the decoy section's 70 rather
    // than 40.
    EXPECT_EQ(summary.getQmatch(1), 70);
    EXPECT_EQ(summary.getQmatch(1, zv_vorlexresfile_dat::SEC_SUMMARY), 40);
    EXPECT_EQ(summary.getQmatch(1, zv_vorlexresfile_dat::SEC_ERRTOLSUMMARY), 0);
    EXPECT_EQ(summary.getQmatch(1, zv_vorlexresfile_dat::SEC_PEPTIDES), 0);
    // The search has one query, so number 2 is out of range and counts 0.
    EXPECT_EQ(summary.getQmatch(2, zv_vorlexresfile_dat::SEC_SUMMARY), 0);
}

} // namespace
} // namespace kestrix_test
