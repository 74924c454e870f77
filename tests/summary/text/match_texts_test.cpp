/*
 * Builds small described searches with OpenSearch and checks the texts, ranges and source
 * positions that their summaries return for single matches. A peptide summary is addressed by
 * query and rank, a protein summary by query and hit, yet both pass through the same expectTexts.
 * The summaries are references obtained from the OpenSearch, so each test keeps that object alive
 * while it reads. The last test turns to quantitation and asks whether a peptide's modifications
 * satisfy a component.
 */
#include "kestrix/quant_config/component.hpp"
#include "support/open_search.hpp"

#include <gmock/gmock.h>

namespace kestrix_test {
namespace {

using namespace zentavo;
using enum zv_peptidesummary::ZVPEPSUM;
using enum zv_vorlexresults::FLAGS;
using testing::ElementsAre;

// Two entries hold a pair each: na_diff splits at the comma and loses the blank after it, giving
// ACGT and AGGT, while drange gives 12 and -40.
const KeyValues kTexts = {{"et_mods_master", "1.5"}, {"et_mods_slave", "2.5"},
                          {"et_mods_pep", "3.5"},    {"et_mods_reqpep", "4.5"},
                          {"na_diff", "ACGT, AGGT"}, {"tag", "1:2:5:3"},
                          {"drange", "12,-40"},      {"SLmod", "1:1"}};

void expectTexts(const zv_vorlexresults& s, int query, int rank) {
    EXPECT_THAT((std::vector{
                    s.getErrTolModMasterString(query, rank), s.getErrTolModSlaveString(query, rank),
                    s.getErrTolModPepString(query, rank), s.getErrTolModReqPepString(query, rank)}),
                ElementsAre("1.5", "2.5", "3.5", "4.5"));
    // kTexts has no entry for this text, so a caller must also set unsuspectedMod on its match.
    EXPECT_EQ(s.getErrTolModString(query, rank), "14.015650,0.000000,Methyl (K)");
    EXPECT_EQ(s.getErrTolOriginalNaSeq(query, rank), "ACGT");
    EXPECT_EQ(s.getErrTolModifiedNaSeq(query, rank), "AGGT");
    EXPECT_EQ(s.getTagString(query, rank), "1:2:5:3");
    EXPECT_EQ(s.getTagDeltaRangeStart(query, rank), 12);
    EXPECT_EQ(s.getTagDeltaRangeEnd(query, rank), -40);
    EXPECT_EQ(s.getTerminalResiduesString(query, rank), "K,A");
    EXPECT_EQ(s.getLibraryModString(query, rank), "");
}

TEST(MatchTexts, AreReadWhereTheMatchCameFrom) {
    const Match secondPass{.score = 70, .unsuspectedMod = UnsuspectedMod{}, .details = kTexts};
    OpenSearch search(
        {.queries = {
             {.matches = {{.sequence = "AAAAAK", .score = 10, .details = {{"tag", "first"}}}},
              .errorTolerant = {secondPass}}}});
    // With the integrated flag both passes share one ranking: the error tolerant match scores 70
    // and takes rank 1, which pushes the first-pass match with 10 down to rank 2.
    const auto& summary =
        search.summary({.flags = ZVRES_GROUP_PROTEINS | ZVRES_INTEGRATED_ERR_TOL});
    expectTexts(summary, 1, 1);
    EXPECT_EQ(summary.getSrcSection(1, 1), zv_vorlexresfile_dat::SEC_ERRTOLPEPTIDES);
    EXPECT_EQ(summary.getSrcSection(1, 2), zv_vorlexresfile_dat::SEC_PEPTIDES);
    // Rank 2 of the merged list is still rank 1 within its own section, and the source rank
    // reports the latter.
    EXPECT_EQ(summary.getSrcRank(1, 2), 1);
    EXPECT_EQ(summary.getTagString(1, 2), "first");
    EXPECT_EQ(summary.getTagDeltaRangeEnd(1, 2), -1);
}

TEST(MatchTexts, OfAProteinSummaryAreReadByHitAndQuery) {
    const Match match{.unsuspectedMod = UnsuspectedMod{}, .details = kTexts};
    // Hit A has no matches and hit B matches query 3 alone, so the pair to read is query 3, hit 2.
    OpenSearch search(
        {.queries = {{}, {}, {}}, .hits = {{{"A"}}, {{"B"}, 90, {{3, match}}}}, .type = "PMF"});
    expectTexts(search.proteinSummary(), 3, 2);
}

TEST(MatchTexts, HalfARangeGivesOnlyItsStart) {
    OpenSearch search({.queries = {{.matches = {{.details = {{"drange", "12"}}}}}}});
    const auto& summary = search.summary();
    EXPECT_EQ(summary.getTagDeltaRangeStart(1, 1), 12);
    EXPECT_EQ(summary.getTagDeltaRangeEnd(1, 1), -1);
    // Both ends were read from the same malformed text, yet exactly one message is expected, not
    // one per call.
    EXPECT_THAT(search.errors(), ElementsAre("Malformed etag delta range string: [12] in file"));
}

TEST(MatchTexts, WaitForTheSummaryToBeCreated) {
    OpenSearch search({.queries = {{.matches = {{.details = kTexts}}}}});
    auto& summary = search.summary({.flags2 = ZVPEPSUM_DEFERRED_CREATE});
    // Clearing the errors at the end lets ElementsAre demand a single message after the next call;
    // otherwise earlier refusals would still be listed.
    const auto expectRefusal = [&](const std::string& function) {
        EXPECT_THAT(
            search.errors(),
            ElementsAre("Attempting to call function kestrix_internal::zv_peptidesummary_dat::" +
                        function + " before createSummary() has completed"));
        search.file().clearAllErrors();
    };
    EXPECT_EQ(summary.getTagString(1, 1), "");
    expectRefusal("getTagString");
    EXPECT_EQ(summary.getTagDeltaRangeStart(1, 1), -1);
    expectRefusal("getTagDeltaRangeStart");
    EXPECT_EQ(summary.getSrcRank(1, 1), -1);
    expectRefusal("getSrcRank");
    EXPECT_EQ(summary.getProtein("P1"), nullptr);
    expectRefusal("getProtein");

    EXPECT_TRUE(summary.createSummary());
    // Creation succeeds once. The repeat returns false but leaves the summary readable, as the tag
    // read next shows.
    EXPECT_FALSE(summary.createSummary());
    EXPECT_EQ(summary.getTagString(1, 1), "1:2:5:3");
}

TEST(MatchTexts, NameTheHitsThatHoldAMatch) {
    // A has a match of 90 against 60 for B, so A becomes hit 1. The third match names B first, yet
    // its text follows the order of the hits.
    OpenSearch search({.queries = {{.matches = {{"AAAAAK", 90, {{"A"}}}}},
                                   {.matches = {{"CCCCCK", 60, {{"B"}}}}},
                                   {.matches = {{"DDDDDK", 50, {{"B"}, {"A"}}}}}}});
    const auto& summary = search.summary();
    EXPECT_EQ(summary.getProteinsWithThisPepMatch(3, 1), "1:A  2:B  ");
    EXPECT_EQ(summary.getProteinsWithThisPepMatch(3, 1, true), R"(1:"A" 2:"B" )");
    EXPECT_EQ(summary.getProteinsWithThisPepMatch(3, 2), "");
}

zv_quant_modgroup exclusiveGroup(const char* modification) {
    zv_quant_modgroup group;
    group.setMode("exclusive");
    group.appendModFile(modification);
    return group;
}

TEST(QuantitationLabels, AComponentNeedsAllOfItsGroups) {
    // The labels come last, to be written as letters.
    std::vector<Modification> mods(9, {"Unused (W)", 1});
    // Nine fillers occupy numbers 1 to 9, so the labels become 10 and 11, the numbers used in the
    // mods below: 10 on the K at position 2, 11 on the R at position 4.
    mods.insert(mods.end(), {{"Label (K)", 8.014}, {"Label (R)", 10.008}});
    OpenSearch search({.queries = {{.matches = {{.sequence = "AKAR", .mods = {{2, 10}, {4, 11}}},
                                                {.sequence = "AKAR", .mods = {{2, 10}}}}}},
                       .variableMods = mods});
    const auto& summary = search.summary();
    const zv_peptide both = summary.getPeptide(1, 1);
    const zv_peptide lysineOnly = summary.getPeptide(1, 2);

    zv_quant_component component;
    // A component without groups demands nothing, so even a partly labelled peptide matches.
    EXPECT_TRUE(summary.isPeptideComponentMatch(component, lysineOnly));
    // The capitals in the second name are deliberate input: the component must still match "Label
    // (R)", so case may not count.
    for (const char* label : {"Label (K)", "LABEL (R)"}) {
        const zv_quant_modgroup group = exclusiveGroup(label);
        component.appendModificationGroup(&group);
    }
    EXPECT_TRUE(summary.isPeptideModificationMatch(exclusiveGroup("Label (K)"), lysineOnly));
    EXPECT_FALSE(summary.isPeptideModificationMatch(exclusiveGroup("Label (R)"), lysineOnly));
    EXPECT_TRUE(summary.isPeptideComponentMatch(component, both));
    EXPECT_FALSE(summary.isPeptideComponentMatch(component, lysineOnly));
}

} // namespace
} // namespace kestrix_test
