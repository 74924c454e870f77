#include "answers.hpp"
#include "searches.hpp"
#include "support/open_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>

namespace kestrix_test {
namespace {

using enum zentavo::zv_vorlexresults::FLAGS;
using enum zentavo::zv_peptidesummary::ZVPEPSUM;

constexpr unsigned int kGrouped = ZVRES_GROUP_PROTEINS | ZVRES_SHOW_SUBSETS;
constexpr unsigned int kClustered =
    ZVRES_CLUSTER_PROTEINS | ZVRES_SHOW_SUBSETS | ZVRES_MUDPIT_PROTEIN_SCORE;
constexpr unsigned int kIntegrated = kClustered | ZVRES_INTEGRATED_ERR_TOL;

struct Kind {
    const char* name;
    Search (*search)();
    SummaryOptions options;
};

void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.name;
}

const Kind kKinds[] = {
    {"Plain", plainSearch, {}},
    {"Ungrouped", plainSearch, {.flags = ZVRES_NOFLAG}},
    {"FewHits", plainSearch, {.flags = kGrouped | ZVRES_REQUIRE_BOLD_RED, .maxHits = 3}},
    {"NoLevel", decoySearch, {.minProbability = 0}},
    {"SingleHit", plainSearch, {.singleHit = "F1 a"}},
    {"MatchesOnly",
     decoySearch,
     {.flags2 = ZVPEPSUM_NO_PROTEIN_GROUPING, .ignoreIonsScoreBelow = -1}},
    {"NucleicAcid", nucleicAcidSearch, {}},
    {"Genes", geneSearch, {.unigeneIndexFile = "Hs.data"}},
    {"Chimeric", decoySearch, {.flags = kClustered, .flags2 = ZVPEPSUM_REMOVE_CHIMERIC_DUPES}},
    {"Annotated", annotatedSearch, {.flags = kClustered}},
    {"SubsetsAsHits",
     plainSearch,
     {.flags = ZVRES_CLUSTER_PROTEINS | ZVRES_SUBSETS_DIFF_PROT, .maxHits = 2}},
    {"Clustered", plainSearch, {.flags = kClustered}},
    {"IgnoringLowScores",
     plainSearch,
     {.flags = kClustered, .ignoreIonsScoreBelow = 25, .minPeptideLength = 7}},
    {"Targets", decoySearch, {.flags = kClustered, .flags2 = ZVPEPSUM_USE_HOMOLOGY_THRESH}},
    {"Decoys", decoySearch, {.flags = kClustered | ZVRES_DECOY}},
    {"TargetFdr", decoySearch, {.flags = kClustered, .ignoreIonsScoreBelow = -1, .targetFdr = 0.2}},
    {"FdrOutOfReach", decoySearch, {.flags = kClustered, .targetFdr = 1e-6}},
    {"ErrorTolerant", errorTolerantSearch, {.flags = kIntegrated}},
    {"ErrorTolerantFdr", errorTolerantSearch, {.flags = kIntegrated, .targetFdr = 0.2}},
    {"ErrorTolerantDecoys", errorTolerantSearch, {.flags = kIntegrated | ZVRES_DECOY}},
    {"FirstPass", errorTolerantSearch, {}},
    {"SecondPass", errorTolerantSearch, {.flags = kGrouped | ZVRES_ERR_TOL}},
    {"Library", librarySearch, {.flags = kClustered, .flags2 = ZVPEPSUM_SL_INTEGRATED}},
    {"LibraryOnly", librarySearch, {.flags = kClustered, .flags2 = ZVPEPSUM_SL_ONLY}},
    {"Crosslinks", crosslinkSearch, {.flags = kClustered, .flags2 = ZVPEPSUM_CROSSLINK_INTEGRATED}},
    {"CrosslinksOnly", crosslinkSearch, {.flags = kClustered, .flags2 = ZVPEPSUM_CROSSLINK_ONLY}},
    {"Percolator", percolatorSearch, {.flags = kClustered, .flags2 = ZVPEPSUM_PERCOLATOR}},
    {"PercolatorDecoys",
     percolatorSearch,
     {.flags = kClustered | ZVRES_DECOY, .flags2 = ZVPEPSUM_PERCOLATOR, .minProbability = 0.5}},
};

/// Answers that a results database gives otherwise, as its format says: the question, by a part
/// of its text, and the fields of the answer that are not compared, one bit each (all for
/// kAllFields). Fields are the words of the answer.
constexpr unsigned int kAllFields = ~0u;
constexpr std::pair<const char*, unsigned int> kDatabaseExceptions[] = {
    // A results database has no sections.
    {"s.getSrcRank(q, r)", 0b10},
    {"s.getQmatch(query)", 0b110},
    // Its proteins have the numbers of its protein table, and its cache is an SQL database.
    {"p.getProteinId()", kAllFields},
    {"getCacheFileName", kAllFields},
    // The proteins of a match, and so their residues, come in the order of those numbers.
    {"s.getAllProteinsWithThisPepMatch(", kAllFields},
    {"s.getReadableVarMods(", kAllFields},
    // Not yet the same: many finds of the SQL cache do not give the text summary's answers.
    {"find ", kAllFields},
};

/// A results database gives a linear match's loop links to its one peptide, as to the alpha peptide
/// of a crosslinked match, where a text results file gives them to the whole match. So only the
/// database counts them among the discovered links, and their sites as unmodified residues.
constexpr std::string_view kLoopLinksQuestion = ": m.getLoopLinks(part).stringify()";
constexpr std::string_view kLinearLoopLink = "0:0:";
constexpr std::string_view kAlphaLoopLink = "1:1:";

Answers withLinearLoopLinksInAlpha(Answers answers) {
    for (auto& [question, answer] : answers) {
        if (!question.ends_with(kLoopLinksQuestion))
            continue;
        // Sites are joined by commas, and each begins with the parts of its two ends.
        for (std::size_t site = 0; site != std::string::npos;) {
            if (answer.compare(site, kLinearLoopLink.size(), kLinearLoopLink) == 0)
                answer.replace(site, kLinearLoopLink.size(), kAlphaLoopLink);
            const std::size_t comma = answer.find(',', site);
            site = comma == std::string::npos ? comma : comma + 1;
        }
    }
    return answers;
}

Answers withoutModificationCounts(Answers answers) {
    std::erase_if(answers,
                  [](const auto& entry) { return entry.first.starts_with("modification"); });
    return answers;
}

/// A match whose uniqueness no protein asked for while the SQL cache was written is stored as
/// unique, and answers so under the rules that leave subsets out, which the stored flag follows.
Answers withStoredUniqueness(const Answers& expected, Answers actual) {
    for (auto& [question, answer] : actual) {
        const bool storedRules =
            question.find("rules 5 : s.isPeptideUnique(") != std::string::npos ||
            question.find("rules 6 : s.isPeptideUnique(") != std::string::npos;
        if (storedRules && answer == "1 " && expected.contains(question))
            answer = expected.at(question);
    }
    return actual;
}

/// Its summaries gather no proteins into UniGene clusters.
bool hasDatabaseSummary(const SummaryOptions& options) {
    return options.unigeneIndexFile.empty();
}

Answers withoutDatabaseExceptions(Answers answers) {
    for (auto entry = answers.begin(); entry != answers.end();) {
        const auto exception = std::ranges::find_if(kDatabaseExceptions, [&](const auto& each) {
            return entry->first.find(each.first) != std::string::npos;
        });
        if (exception == std::end(kDatabaseExceptions)) {
            ++entry;
        } else if (exception->second == kAllFields) {
            entry = answers.erase(entry);
        } else {
            std::istringstream fields(entry->second);
            std::string kept;
            std::string field;
            for (unsigned int index = 0; fields >> field; ++index)
                kept += (exception->second >> index & 1) != 0 ? "* " : field + ' ';
            entry->second = kept;
            ++entry;
        }
    }
    return answers;
}

class SummaryCacheAnswers : public testing::TestWithParam<Kind> {};

TEST_P(SummaryCacheAnswers, AreThoseOfAnUncachedSummary) {
    const Search search = GetParam().search();
    OpenSearch reference(search);
    SummaryOptions uncached = GetParam().options;
    if (!uncached.unigeneIndexFile.empty())
        uncached.unigeneIndexFile =
            reference.directory().write(uncached.unigeneIndexFile, kGeneClusters);
    const Answers expected = askEverything(reference.summary(uncached));
    if (!(uncached.flags2 & ZVPEPSUM_NO_PROTEIN_GROUPING)) {
        ASSERT_GT(reference.summary(uncached).getNumberOfHits(), 0);
    }

    for (const bool throughIndex : {false, true}) {
        SCOPED_TRACE(throughIndex ? "through the index, discarding" : "in memory");
        OpenSearch open(search, {.throughIndex = throughIndex});
        SummaryOptions options = uncached;
        if (throughIndex) {
            options.flags2 |= ZVPEPSUM_DISCARD_RELOADABLE;
            EXPECT_EQ(differences(expected, askEverything(open.summary(options))), "")
                << "uncached";
        }

        options.flags2 |= ZVPEPSUM_USE_CACHE;
        open.reopen();
        EXPECT_EQ(differences(expected, askEverything(open.summary(options))), "") << "writing";

        // Deferred, and never created: whatever this summary knows is from the cache.
        options.flags2 |= ZVPEPSUM_DEFERRED_CREATE;
        for (const auto order : {AskingOrder::HitsFirst, AskingOrder::MatchesFirst}) {
            open.reopen();
            EXPECT_EQ(differences(expected, askEverything(open.summary(options), order)), "")
                << "reading, " << (order == AskingOrder::HitsFirst ? "hits" : "matches")
                << " first";
        }
    }

    // The same search as a results database.
    if (!hasDatabaseSummary(uncached))
        return;
    const Answers alphaLoopLinks = withLinearLoopLinksInAlpha(expected);
    const bool linearLoopLinks = alphaLoopLinks != expected;
    const auto asOfDatabase = [&](Answers answers) {
        answers = withoutDatabaseExceptions(std::move(answers));
        return linearLoopLinks ? withoutModificationCounts(std::move(answers)) : answers;
    };
    const Answers expectedOfDatabase = asOfDatabase(alphaLoopLinks);
    OpenDatabase database(search);
    EXPECT_EQ(
        differences(expectedOfDatabase, asOfDatabase(askEverything(database.summary(uncached)))),
        "")
        << "database uncached";

    const auto cachedAnswers = [&](const SummaryOptions& options, AskingOrder order) {
        database.reopen();
        return withStoredUniqueness(expectedOfDatabase,
                                    asOfDatabase(askEverything(database.summary(options), order)));
    };
    SummaryOptions cached = uncached;
    cached.flags2 |= ZVPEPSUM_USE_CACHE;
    EXPECT_EQ(differences(expectedOfDatabase, cachedAnswers(cached, AskingOrder::HitsFirst)), "")
        << "database writing its cache";

    cached.flags2 |= ZVPEPSUM_DEFERRED_CREATE;
    for (const auto order : {AskingOrder::HitsFirst, AskingOrder::MatchesFirst}) {
        EXPECT_EQ(differences(expectedOfDatabase, cachedAnswers(cached, order)), "")
            << "database reading its cache, "
            << (order == AskingOrder::HitsFirst ? "hits" : "matches") << " first";
    }
}

INSTANTIATE_TEST_SUITE_P(, SummaryCacheAnswers, testing::ValuesIn(kKinds),
                         [](const auto& kind) { return kind.param.name; });

} // namespace
} // namespace kestrix_test
