/*
 * Checks how the parameters of a summary are validated, changed and derived before and while a
 * summary is built. Some tests call the setters of zv_vorlexresults_params directly; others pass
 * SummaryOptions through OpenSearch and read back what the summary really uses. Another group
 * derives flags and a report script from server options and the search itself. The last tests open
 * files that hold no results and require summaries that are empty but can still be called. Most
 * tests are tables of cases, each giving an input and the values expected from it.
 */
#include "kestrix/server_config/options.hpp"
#include "summary/engine/engine_test_support.hpp"
#include "summary/engine/peptide_summary_engine.hpp"

#include <limits>

namespace kestrix_test {
namespace {

const Search kOneMatch{.queries = {{.matches = {{"PEPTIDEK", 50}}}}};

TEST(SummaryParameters, SettersKeepValuesInRange) {
    zv_vorlexresults_params params;
    EXPECT_EQ(params.getTargetFDRType(), DS_COUNT_SEQUENCE);
    // A number cast to the enumeration ends up as DS_COUNT_PSM, not as the default
    // DS_COUNT_SEQUENCE.
    params.setTargetFDRType(static_cast<DECOY_STATS_COUNT_TYPE>(2));
    EXPECT_EQ(params.getTargetFDRType(), DS_COUNT_PSM);

    // A target outside 0 to 1 is stored as 0 and not clamped to the nearer limit, so 1.5 becomes 0
    // and not 1. The limit 1 itself is kept.
    for (const auto& [given, stored] : {std::pair(1.5, 0.0), {-0.1, 0.0}, {1.0, 1.0}}) {
        params.setTargetFDR(given);
        EXPECT_EQ(params.getTargetFDR(), stored);
    }

    params.setFlag(ZVRES_SHOW_SUBSETS, true);
    params.setFlag(ZVRES_GROUP_PROTEINS, false);
    EXPECT_EQ(params.getFlags(), ZVRES_SHOW_SUBSETS);

    params.setSingleHit("P1");
    // Copying from null must leave the parameters as they were, whereas a null single hit, below,
    // clears the stored name.
    params.copyFrom(nullptr);
    EXPECT_EQ(params.getSingleHit(), "P1");
    params.setSingleHit(nullptr);
    EXPECT_EQ(params.getSingleHit(), "");
}

TEST(SummaryParameters, UnusableSignificanceLevelsAreReplaced) {
    // The level used and the level meant for the cache name can differ. With grouping, 0 is used
    // as it stands but named as 0.05, and 1e-20 is raised to 1e-18 and also named as 0.05. With
    // clustering, 0 is itself replaced by 0.05. Values outside 0 to 1 fall back to 0.05, and the
    // last case, which has a target FDR, gives 0 for the name.
    const struct {
        unsigned int flags;
        double asked, targetFdr, used, forCacheName;
    } cases[] = {
        {ZVRES_GROUP_PROTEINS, 0.01, 0, 0.01, 0.01},   {ZVRES_GROUP_PROTEINS, 0, 0, 0, 0.05},
        {ZVRES_GROUP_PROTEINS, 1e-20, 0, 1e-18, 0.05}, {ZVRES_CLUSTER_PROTEINS, 0, 0, 0.05, 0.05},
        {ZVRES_GROUP_PROTEINS, 2, 0, 0.05, 0.05},      {ZVRES_GROUP_PROTEINS, -0.5, 0.01, 0.05, 0},
    };
    OpenSearch search(kOneMatch);
    for (const auto& c : cases) {
        const SummaryOptions options{
            .flags = c.flags, .minProbability = c.asked, .targetFdr = c.targetFdr};
        // No case expects -1, so a call that left the output untouched would fail the comparison.
        double forCacheName = -1;
        zv_peptidesummarybase::makeValidParams(search.file(), options.params(), &forCacheName);
        EXPECT_EQ(forCacheName, c.forCacheName) << c.asked;
        EXPECT_EQ(search.summary(options).getProbabilityThreshold(), c.used) << c.asked;
    }
}

/// The warnings of the file that are about the target FDR asked for.
std::vector<std::string> targetFdrWarnings(OpenSearch& search) {
    // Other messages may be on the file as well, so only those with the prefix of the target FDR
    // warnings are kept, in their order.
    std::vector<std::string> found;
    for (const std::string& text : search.errors()) {
        if (text.starts_with("Target FDR "))
            found.push_back(text);
    }
    return found;
}

TEST(SummaryParameters, ATargetFdrThatCannotBeMeantIsNamedInAWarning) {
    const std::string ignored = " is not a fraction from 0 to 1, and is ignored. Using "
                                "minProbability = 0.05.";
    // Values that are no fraction are ignored with a warning. A target of 1 is a valid fraction
    // and stays in force, but gets a warning of its own because it is probably meant as a
    // percentage. The ordinary values 0.01 and 0 give none.
    const struct {
        double given;
        std::vector<std::string> warnings;
    } cases[] = {
        {-1, {"Target FDR -1" + ignored}},
        {2, {"Target FDR 2" + ignored}},
        {std::numeric_limits<double>::quiet_NaN(), {"Target FDR nan" + ignored}},
        {std::numeric_limits<double>::infinity(), {"Target FDR inf" + ignored}},
        {1, {"Target FDR 1 is 100%, which every match meets. A target of 1% is 0.01."}},
        {0.01, {}},
        {0, {}},
    };
    for (const auto& c : cases) {
        // The warnings collect on the results file, so each case opens a search of its own to see
        // only what it caused.
        OpenSearch search(kOneMatch);
        const auto& summary = search.summary({.targetFdr = c.given});
        EXPECT_EQ(targetFdrWarnings(search), c.warnings) << c.given;
        // The message is a warning: the file stays valid and its results can still be read.
        EXPECT_TRUE(search.file().isValid());
        // A target of 1 is not ignored, so the fallback of 0.05 does not have to hold for it.
        if (c.given != 1) {
            EXPECT_EQ(summary.getProbabilityThreshold(), 0.05) << c.given;
        }
    }

    // The warning goes with the value into copies, and a value accepted later takes it back.
    OpenSearch search(kOneMatch);
    zv_vorlexresults_params params = SummaryOptions().params();
    params.setTargetFDR(2);
    zv_vorlexresults_params copied;
    copied.copyFrom(&params);
    { const zentavo::zv_peptidesummary summary(search.file(), copied); }
    EXPECT_EQ(targetFdrWarnings(search).size(), 1u);
    copied.setTargetFDR(0);
    { const zentavo::zv_peptidesummary summary(search.file(), copied); }
    // The file keeps the earlier warning, so a count that is still 1 means that the second summary
    // added none.
    EXPECT_EQ(targetFdrWarnings(search).size(), 1u);
}

TEST(SummaryParameters, OnlyMergedKindsOfMatchHaveTwentyRanks) {
    OpenSearch plain(kOneMatch);
    // The file holds no error tolerant search, so the flag is dropped from the summary's flags and
    // the limit stays at 10 ranks.
    const auto& notErrorTolerant = plain.summary({.flags = ZVRES_INTEGRATED_ERR_TOL});
    EXPECT_EQ(notErrorTolerant.getFlags(), 0u);
    EXPECT_EQ(notErrorTolerant.getMaxRankValue(), 10);
    EXPECT_EQ(plain.summary({.flags2 = ZVPEPSUM_SL_INTEGRATED}).getMaxRankValue(), 20);
    // Asking for the decoy matches brings the limit back to 10, even with library matches
    // integrated.
    EXPECT_EQ(
        plain.summary({.flags = ZVRES_DECOY, .flags2 = ZVPEPSUM_SL_INTEGRATED}).getMaxRankValue(),
        10);

    // With error tolerant results present the same integration flag takes effect, and the limit
    // rises to 20.
    OpenSearch tolerant({.queries = kOneMatch.queries, .errorTolerant = true});
    EXPECT_EQ(
        tolerant.summary({.flags = ZVRES_INTEGRATED_ERR_TOL | ZVRES_ERR_TOL}).getMaxRankValue(),
        20);
}

TEST(SummaryParameters, DuplicateFlagsChooseWhatIsRemovedAndScored) {
    // Without flags the relations 0x11 and 0x17 are removed. Naming relations to remove replaces
    // that pair and does not add to it, as the last two cases show. Relation 0x10 is scored in
    // every case, even where it is removed too, so removal and scoring are decided separately.
    const struct {
        unsigned int flags;
        std::vector<int> removed, scored;
    } cases[] = {
        {0, {0x11, 0x17}, {0x10}},
        {ZVRES_DUPE_REMOVE_NONE, {}, {0x10}},
        {ZVRES_DUPE_REMOVE_B | ZVRES_DUPE_REMOVE_I | ZVRES_DUPE_INCL_IN_SCORE_E,
         {0x10, 0x1b},
         {0x10, 0x1e}},
        {ZVRES_DUPE_REMOVE_C | ZVRES_DUPE_REMOVE_F | ZVRES_DUPE_INCL_IN_SCORE_G |
             ZVRES_DUPE_INCL_IN_SCORE_H,
         {0x13, 0x16},
         {0x10, 0x12, 0x1a}},
    };
    OpenSearch search(kOneMatch);
    for (const auto& c : cases) {
        const auto& summary = search.summary({.flags = c.flags});
        std::vector<int> removed, scored;
        // Probing every code from 0 to 99 also catches relations that are wrongly accepted. The
        // codes rise, so the lists come out in the order of the table.
        for (unsigned short relation = 0; relation < 100; ++relation) {
            if (summary.queryRemoveThisPeptide(relation))
                removed.push_back(relation);
            if (summary.queryScoreThisPeptide(relation))
                scored.push_back(relation);
        }
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(scored, c.scored);
    }
}

TEST(SummaryParameters, SingleHitMayNameItsDatabase) {
    // Accession A occurs in both databases. With the index flag set, "2:A" must select only the
    // entry of database 2, leaving neither its namesake in database 1 nor protein B.
    OpenSearch search(
        {.queries =
             {{.matches = {{"PEPTIDEK", 50, {{"A"}, {.accession = "A", .database = 2}, {"B"}}}}}},
         .databases = {{}, {"Second"}}});
    const auto& summary = search.summary({.flags2 = ZVPEPSUM_SINGLE_HIT_DBIDX, .singleHit = "2:A"});
    ASSERT_EQ(summary.getNumberOfHits(), 1);
    EXPECT_EQ(summary.getHit(1)->getDB(), 2);
    EXPECT_EQ(summary.getProtein("A", 1), nullptr);
    EXPECT_EQ(summary.getProtein("B", 1), nullptr);
}

TEST(SummaryParameters, ToleranceIsConvertedToDaltons) {
    // A tolerance of 10 is converted for a mass of 2000: 10 ppm is 2000 * 10 / 1000000 = 0.02, 10
    // % is 200, and 10 mmu is 0.01 at any mass. Units are matched by case, so "PPM" counts as
    // unknown and gives 0.
    const struct {
        const char* unit;
        bool relative;
        double atMass2000, withoutMass;
    } cases[] = {{"Da", false, 10, 10},
                 {"mmu", false, 0.01, 0.01},
                 {"ppm", true, 0.02, 0},
                 {"%", true, 200, 0},
                 {"PPM", false, 0, 0}};
    for (const auto& c : cases) {
        OpenSearch search(
            {.queries = kOneMatch.queries, .parameters = {{"TOL", "10"}, {"TOLU", c.unit}}});
        const auto& summary = search.summary();
        // Starting from the opposite of the expected answer proves that the call sets the flag.
        bool relative = !c.relative;
        const double mass = 2000;
        EXPECT_DOUBLE_EQ(summary.getToleranceInDalton(relative, &mass), c.atMass2000) << c.unit;
        EXPECT_EQ(relative, c.relative) << c.unit;
        // A relative tolerance has no value in daltons without a mass, so the result is 0; an
        // absolute one is unchanged.
        EXPECT_DOUBLE_EQ(summary.getToleranceInDalton(relative), c.withoutMass) << c.unit;
    }
}

TEST(ServerDefaults, FollowTheKindAndSizeOfTheSearch) {
    // The family switch is 2, so two queries are enough for the second script and one is not. The
    // cache list names families.pl but not small.pl, and the cache flag is expected only with the
    // former.
    zentavo::zv_vorlexoptions options;
    options.setResultsPerlScript("../cgi/small.pl");
    options.setResultsPerlScript_2("../cgi/families.pl");
    options.setResultsCache("other.pl,families.pl");
    options.setProteinFamilySwitch(2);
    options.setShowSubsets(0.0);
    options.setRequireBoldRed(true);
    options.setPercolatorMinQueries(1);
    options.setPercolatorMinSequences(1);

    const Query query = kOneMatch.queries.front();
    constexpr unsigned int kFamilyFlags = 0x400 | 0x842;
    constexpr unsigned int kFamilyFlags2 =
        ZVPEPSUM_USE_HOMOLOGY_THRESH | ZVPEPSUM_USE_CACHE | ZVPEPSUM_REMOVE_CHIMERIC_DUPES;
    // The third case is the plain family report. The fourth adds the Percolator flag because it
    // has decoys and asks for PERCOLATE. The fifth asks for the same but is error tolerant, so it
    // gets the integration flag and no Percolator.
    const struct {
        Search search;
        const char* script;
        unsigned int flags, flags2;
    } cases[] = {
        {{.queries = {{}, {}}, .type = "PMF"}, "../cgi/small.pl", 0x403, 0},
        {{.queries = {query}, .version = "2.4.1"}, "../cgi/small.pl", 0x409, 0},
        {{.queries = {query, query}}, "../cgi/families.pl", kFamilyFlags, kFamilyFlags2},
        {{.queries = {query, query}, .decoy = true, .parameters = {{"PERCOLATE", "1"}}},
         "../cgi/families.pl",
         kFamilyFlags,
         kFamilyFlags2 | ZVPEPSUM_PERCOLATOR},
        {{.queries = {query, query},
          .decoy = true,
          .errorTolerant = true,
          .parameters = {{"PERCOLATE", "1"}}},
         "../cgi/families.pl",
         kFamilyFlags | ZVRES_INTEGRATED_ERR_TOL,
         kFamilyFlags2},
    };
    for (const auto& c : cases) {
        OpenSearch search(c.search);
        unsigned int flags = 0, flags2 = 0;
        bool usePeptideSummary = false;
        // Outputs that the caller does not want may be null; only the two sets of flags and the
        // kind of summary are collected here.
        EXPECT_EQ(search.file().get_zv_vorlexresults_params(options, &flags, nullptr, nullptr,
                                                            nullptr, nullptr, &usePeptideSummary,
                                                            &flags2),
                  c.script);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(flags2, c.flags2);
        EXPECT_EQ(usePeptideSummary, c.search.type != "PMF");
    }

    // Parameters stored with the search reach the result too: 2 percent becomes the fraction 0.02,
    // and REPORT sets the number of hits.
    OpenSearch search(
        {.queries = {query}, .parameters = {{"TARGET_FDR_PERCENT", "2"}, {"REPORT", "7"}}});
    options.setDisplayNonSignificantMatches(0);
    zv_vorlexresults_params params;
    search.file().get_zv_vorlexresults_params(options, params);
    EXPECT_DOUBLE_EQ(params.getTargetFDR(), 0.02);
    EXPECT_EQ(params.getMaxHitsToReport(), 7);
    EXPECT_EQ(params.getIgnoreIonsScoreBelow(), -1);
}

TEST(NullSummary, AFileOfNoKnownFormatHasEmptySummariesAndOnlyItsOwnError) {
    // Declared first, so that the directory is destroyed after the file and the summaries that
    // refer to it.
    const TemporaryDirectory directory;
    writeFile(directory.path("letter.txt"), "Dear reader,\nthese are no results.\n");
    const auto file = zv_vorlexresfilebase::createResfile(directory.path("letter.txt").c_str());
    zv_peptidesummary peptides(*file);
    zentavo::zv_proteinsummary proteins(*file);

    // Both kinds of summary are called through their common base, so one list of expectations
    // covers both.
    for (zv_vorlexresults* summary :
         std::initializer_list<zv_vorlexresults*>{&peptides, &proteins}) {
        EXPECT_EQ(summary->getNumberOfHits(), 0);
        EXPECT_EQ(summary->getHit(1), nullptr);
        EXPECT_FALSE(summary->isValidQandP(1, 1));
        EXPECT_EQ(summary->getNumHitsAboveIdentity(20), 0);
        EXPECT_EQ(summary->getProteinThreshold(20), 0);
        EXPECT_EQ(summary->getProteinDescription("P1"), "");
        EXPECT_FALSE(summary->createSummary());
        EXPECT_EQ(&summary->getResfile(), file.get());
    }
    EXPECT_EQ(proteins.getNumPmfQueriesUsed(), 0);
    // The single error dates from opening the file. Building two summaries and questioning them
    // must not add another.
    EXPECT_EQ(file->getNumberOfErrors(), 1);
}

TEST(NullSummary, FindsNothingSoThatALoopOverItsFindsEnds) {
    const auto file = zv_vorlexresfilebase::createResfile("no/such/results.dat");
    const zv_peptidesummary summary(*file);
    std::vector<std::string> accessions;
    std::vector<int> databases, queries, ranks;
    // The answer must be -1 from any starting point, because a caller that pages through finds
    // starts again from later ones.
    for (const int start : {0, 1, 2}) {
        SCOPED_TRACE(start);
        EXPECT_EQ(summary.findProteins(start, "K", -1, zv_vorlexresults::FT_PEPTIDE_STRING,
                                       zv_vorlexresults::FC_SUBSTR, accessions, databases),
                  -1);
        EXPECT_EQ(summary.findProteinsByAccession(start, "ALBU", -1, zv_vorlexresults::FC_SUBSTR,
                                                  accessions, databases),
                  -1);
        EXPECT_EQ(summary.findProteinsByDescription(start, "albumin", zv_vorlexresults::FC_SUBSTR,
                                                    accessions, databases),
                  -1);
        // 0 would name the list of unassigned matches, which a paging caller goes on past.
        EXPECT_EQ(summary.findPeptides(start, "K", zv_vorlexresults::FT_PEPTIDE_STRING,
                                       zv_vorlexresults::FC_SUBSTR, queries, ranks),
                  -1);
    }
    // The output lists must stay empty as well, so that a caller who reads them before the return
    // value finds nothing.
    EXPECT_THAT(accessions, testing::IsEmpty());
    EXPECT_THAT(queries, testing::IsEmpty());
}

} // namespace
} // namespace kestrix_test
