#include "support/generated_search.hpp"
#include "support/open_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

namespace kestrix_test {
namespace {

using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;
using zentavo::zv_protein;
using enum zentavo::zv_vorlexresults::FLAGS;
using enum zentavo::zv_peptidesummary::ZVPEPSUM;

/// Large enough that a hit's matches are spread over the cache, and that the cache holds more
/// matches than it reads in one block.
constexpr int kQueries = 1500;

/// The shortest text that reads back as the same number.
std::string exact(double value) {
    char text[32];
    const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
    return {text, end};
}

std::string fieldsOf(const zv_peptide& match) {
    std::ostringstream fields;
    fields << match.getQuery() << ' ' << match.getRank() << ' ' << match.getPrettyRank() << ' '
           << match.getAnyMatch() << ' ' << match.getPeptideStr() << ' ' << match.getVarModsStr()
           << ' ' << exact(match.getIonsScore()) << ' ' << exact(match.getMrCalc()) << ' '
           << exact(match.getObserved()) << ' ' << exact(match.getDelta()) << ' '
           << match.getCharge() << ' ' << match.getNumIonsMatched() << ' '
           << match.getMissedCleavages() << ' ' << match.getNumProteins() << ' '
           << match.getFirstProtAppearedIn() << ' ' << match.getAmbiguityGroupId();
    return fields.str();
}

/// What a report reads: every hit and member, each of their matches by pointer and by copy, and
/// then whether every match of every query is unique. A line each.
std::string walkEverything(zv_peptidesummary& summary) {
    std::ostringstream report;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
            report << "hit " << hit << '.' << member << ' ' << protein->getAccession() << ' '
                   << exact(protein->getScore()) << ' ' << protein->getNumPeptides() << '\n';
            for (int n = 1; n <= protein->getNumPeptides(); ++n) {
                const int query = protein->getPeptideQuery(n), rank = protein->getPeptideP(n);
                report << "  " << n << ": " << protein->getPeptideDuplicate(n) << ' '
                       << summary.isPeptideUnique(query, rank) << ' ';
                zv_peptide* match = nullptr;
                if (summary.getPeptide(query, rank, match))
                    report << fieldsOf(*match);
                const std::string copy = fieldsOf(summary.getPeptide(query, rank));
                if (match == nullptr || copy != fieldsOf(*match))
                    report << " | copy: " << copy;
                report << '\n';
            }
        }
        summary.freeHit(hit);
    }
    for (int query = 1; query <= summary.getResfile().getNumQueries(); ++query) {
        report << "query " << query << ':';
        for (int rank = 1; rank <= summary.getMaxRankValue(); ++rank)
            report << ' ' << summary.isPeptideUnique(query, rank);
        report << '\n';
    }
    return report.str();
}

/// The first line where two walks part, with its number; empty if they do not.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream left(expected), right(actual);
    std::string one, other;
    for (int line = 1;; ++line) {
        const bool more = static_cast<bool>(std::getline(left, one));
        const bool moreActual = static_cast<bool>(std::getline(right, other));
        if (!more && !moreActual)
            return "";
        if (!more || !moreActual || one != other)
            return "line " + std::to_string(line) + ": expected \"" + one + "\", got \"" + other +
                   '"';
    }
}

/// Uncached, writing its caches, and reading them back, as a program that opens the same search
/// three times through the results file's index.
template <typename Open>
void expectSameWalks(Open& open, const std::string& expected, std::string_view format) {
    SummaryOptions cached = kReport;
    cached.flags2 |= ZVPEPSUM_USE_CACHE;
    const std::string walks[] = {walkEverything(open.summary(kReport)),
                                 walkEverything((open.reopen(), open.summary(cached))),
                                 walkEverything((open.reopen(), open.summary(cached)))};
    ASSERT_FALSE(std::filesystem::is_empty(open.cacheDirectory()));
    const char* modes[] = {"uncached", "writing the caches", "reading the caches"};
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_EQ(firstDifference(expected, walks[mode]), "") << format << ", " << modes[mode];
}

TEST(SummaryCacheWalk, ReadsEveryHitAndMatchAsTheUncachedSummaryDoes) {
    const Search search = heldInMemory(generatedSearch("typical", kQueries).value());
    OpenSearch inMemory(search);
    const std::string expected = walkEverything(inMemory.summary(kReport));
    ASSERT_GT(std::ranges::count(expected, '\n'), kQueries + 100) << expected.substr(0, 2000);

    OpenSearch text(search, {.throughIndex = true});
    expectSameWalks(text, expected, "text results file");
    OpenDatabase database(search, {.throughIndex = true});
    expectSameWalks(database, expected, "results database");
}

} // namespace
} // namespace kestrix_test
