#include "answers.hpp"
#include "searches.hpp"
#include "support/open_search.hpp"
#include "support/summary_kind.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix_test {
namespace {

using enum zentavo::zv_vorlexresults::FLAGS;
using enum zentavo::zv_peptidesummary::ZVPEPSUM;
using enum zentavo::zv_vorlexresults::FIND_COMPARE_FLAGS;
using enum zentavo::zv_vorlexresults::FIND_FLAGS;

constexpr unsigned int kGrouped = ZVRES_GROUP_PROTEINS | ZVRES_SHOW_SUBSETS;
constexpr unsigned int kClustered =
    ZVRES_CLUSTER_PROTEINS | ZVRES_SHOW_SUBSETS | ZVRES_MUDPIT_PROTEIN_SCORE;
constexpr unsigned int kIntegrated = kClustered | ZVRES_INTEGRATED_ERR_TOL;

using Kind = SummaryKind;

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

/// A find as its question names it: "find <item> <text> flags <flags> from <start>", or "find
/// proteins, flags <flags> from <start>" for the finds by accession and by description.
struct Find {
    unsigned int item = 0;
    std::string text;
    unsigned int flags = 0;
    bool pastTheLastHit = false;
    /// What is asked of it, as "s.findPeptides" or "s.findProteins, the order of the proteins".
    std::string call;
};

std::optional<Find> findOf(const std::string& question) {
    static const std::regex kFind(
        R"(find (\d+) (.*) flags (\d+) from \d+ (past the last hit )?: (.*))");
    static const std::regex kTextFind(
        R"(find proteins, flags (\d+) from \d+ (past the last hit )?: (.*))");
    std::smatch parts;
    if (std::regex_match(question, parts, kFind))
        return Find{static_cast<unsigned int>(std::stoul(parts[1])), parts[2],
                    static_cast<unsigned int>(std::stoul(parts[3])), parts[4].matched, parts[5]};
    if (!std::regex_match(question, parts, kTextFind))
        return std::nullopt;
    const std::string call = parts[3];
    return Find{call.starts_with("s.findProteinsByAccession") ? 0U + FT_PROTEIN_ACCESSION
                                                              : 0U + FT_PROTEIN_DESCRIPTION,
                "", static_cast<unsigned int>(std::stoul(parts[1])), parts[2].matched, call};
}

bool isPeptideItem(const Find& find) {
    return (find.item & FT_PEPTIDE_FIND_MASK) != 0;
}

bool isOneOf(const Find& find, std::initializer_list<unsigned int> items) {
    return std::ranges::find(items, find.item) != items.end();
}

/// Finds that a results database answers otherwise, as its format says.
const std::function<bool(const Kind&, const Find&)> kFindDifferences[] = {
    // Names of modifications, modification strings and protein texts match as a part of the
    // text, whatever the case, and not as the string part and the case of the flags say.
    [](const Kind&, const Find& find) {
        return isOneOf(find, {FT_PEPTIDE_SLMOD, FT_PEPTIDE_VARMOD_BYNAME, FT_PEPTIDE_VARMOD,
                              FT_PROTEIN_ACCESSION, FT_PROTEIN_DESCRIPTION}) &&
               ((find.flags & FC_MASK_STR_PART) != FC_SUBSTR || (find.flags & FC_CASE_SENSITIVE));
    },
    // A query is found by its number, and not by its number's text as the string part says.
    [](const Kind&, const Find& find) {
        return find.item == FT_PEPTIDE_QUERY && (find.flags & FC_MASK_STR_PART) != FC_COMPLETESTR;
    },
    // Only the error-tolerant modifications found are held: a shift of 0 finds no unmodified match.
    [](const Kind&, const Find& find) { return find.item == FT_PEPTIDE_ETMOD && find.text == "0"; },
    // Every match counts, significant or not.
    [](const Kind&, const Find& find) {
        return isPeptideItem(find) && (find.flags & FC_SIGNIFICANT_PEPTIDES);
    },
    // A find by what a match holds looks at the ranks of the hit only, never at all of a query's.
    [](const Kind&, const Find& find) {
        return isPeptideItem(find) && (find.flags & FC_SEARCH_ALL_RANKS) &&
               !isOneOf(find, {FT_PEPTIDE_QUERY, FT_PEPTIDE_EXP_MZ, FT_PEPTIDE_EXP_MR});
    },
    // A find downwards from past the last hit goes on from the last hit.
    [](const Kind&, const Find& find) { return (find.flags & FC_REVERSE) && find.pastTheLastHit; },
    // The proteins that a find by a peptide gives come in the order of their matches.
    [](const Kind&, const Find& find) { return find.call.ends_with("the order of the proteins"); },
    // The unassigned matches that a find gives come by query.
    [](const Kind&, const Find& find) {
        return find.call.ends_with("the order of the unassigned matches");
    },
    // A crosslink gives the proteins of the peptide that matched, and is found also where it
    // repeats a peptide of another match of its query.
    [](const Kind& kind, const Find& find) {
        return kind.search == crosslinkSearch && isPeptideItem(find);
    },
    // A modification is looked for by name in the varmods string alone, not among the summed or
    // the local modifications.
    [](const Kind& kind, const Find& find) {
        return kind.search == annotatedSearch && find.item == FT_PEPTIDE_VARMOD_BYNAME;
    },
};

Answers withoutFindDifferences(const Kind& kind, Answers answers) {
    std::erase_if(answers, [&](const auto& entry) {
        const std::optional<Find> find = findOf(entry.first);
        return find && std::ranges::any_of(kFindDifferences, [&](const auto& differs) {
                   return differs(kind, *find);
               });
    });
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
        answers = withoutFindDifferences(GetParam(), withoutDatabaseExceptions(std::move(answers)));
        return linearLoopLinks ? withoutModificationCounts(std::move(answers)) : answers;
    };
    const Answers expectedOfDatabase = asOfDatabase(alphaLoopLinks);
    // Some writers leave a results database without keys and so without indexes: its tables' rows
    // come in no order of their own. Such a file answers every question as the keyed file does,
    // the questions that the text answers otherwise included.
    std::vector<Answers> keyedAnswers;
    for (const bool keyless : {false, true}) {
        SCOPED_TRACE(keyless ? "results database without keys" : "results database with keys");
        OpenDatabase database(search, {.keyless = keyless});
        std::size_t stage = 0;
        const auto expectSame = [&](const Answers& answers, std::string_view what) {
            EXPECT_EQ(differences(expectedOfDatabase, asOfDatabase(answers)), "") << what;
            if (!keyless)
                keyedAnswers.push_back(answers);
            else
                EXPECT_EQ(differences(keyedAnswers.at(stage), answers), "") << what << ", as keyed";
            ++stage;
        };
        expectSame(askEverything(database.summary(uncached)), "database uncached");

        const auto cachedAnswers = [&](const SummaryOptions& options, AskingOrder order) {
            database.reopen();
            return askEverything(database.summary(options), order);
        };
        SummaryOptions cached = uncached;
        cached.flags2 |= ZVPEPSUM_USE_CACHE;
        expectSame(cachedAnswers(cached, AskingOrder::HitsFirst), "database writing its cache");

        cached.flags2 |= ZVPEPSUM_DEFERRED_CREATE;
        for (const auto order : {AskingOrder::HitsFirst, AskingOrder::MatchesFirst}) {
            expectSame(cachedAnswers(cached, order),
                       order == AskingOrder::HitsFirst
                           ? "database reading its cache, hits first"
                           : "database reading its cache, matches first");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, SummaryCacheAnswers, testing::ValuesIn(kKinds),
                         [](const auto& kind) { return kind.param.name; });

} // namespace
} // namespace kestrix_test
