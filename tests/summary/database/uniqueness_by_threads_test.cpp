// A summary is for one thread at a time. A results database's summary works out under locks of
// its own whether a match is unique, which family members hold a match and where a member stands
// in its family: threads that ask one summary only these questions, at once, find what one thread
// alone finds. Here each asks whether every match is unique under several sets of rules, and all
// answer as a summary of their own, asked by one thread, does. A summary made without its cache
// works out each answer and remembers it; one read back from the cache finds them there.

#include "kestrix/summary/peptide_summary.hpp"
#include "support/generated_search.hpp"
#include "support/open_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kestrix_test {
namespace {

using zentavo::zv_peptidesummary;
using Rules = zentavo::zv_vorlexresults::UNIQUE_PEP_RULES;

constexpr int kThreads = 3;

/// Rules that tell a family's members apart and rules that do not, with subset proteins and
/// without.
constexpr Rules kRules[] = {
    zentavo::zv_vorlexresults::UPR_DEFAULT,
    zentavo::zv_vorlexresults::UPR_WITHIN_FAMILY,
    zentavo::zv_vorlexresults::UPR_WITHIN_FAMILY_MEMBER,
    zentavo::zv_vorlexresults::UPR_IGNORE_SUBSET_PROTEINS,
    Rules{zentavo::zv_vorlexresults::UPR_WITHIN_FAMILY |
          zentavo::zv_vorlexresults::UPR_IGNORE_SUBSET_PROTEINS},
};
constexpr std::size_t kRuleSets = std::size(kRules);

/// Made without the cache, and read back from the cache that an earlier summary wrote.
enum class Source { Uncached, FromTheCache };

class UniquenessByThreads : public testing::TestWithParam<Source> {};

TEST_P(UniquenessByThreads, OfOneDatabaseSummaryIsWhatOneThreadFinds) {
    OpenDatabase open(generatedSearch("typical", 400).value());
    const SummaryOptions options = GetParam() == Source::FromTheCache ? kCachedReport : kReport;
    if (GetParam() == Source::FromTheCache)
        open.summary(options); // Writes the cache that the next read.
    // Each question asked once, of a summary that nobody else asks.
    const zv_peptidesummary& alone = open.summary(options);
    const int queries = open.file().getNumQueries();
    const int ranks = alone.getMaxRankValue();
    std::vector<bool> expected;
    for (int query = 1; query <= queries; ++query) {
        for (int rank = 1; rank <= ranks; ++rank) {
            for (const Rules rules : kRules)
                expected.push_back(alone.isPeptideUnique(query, rank, rules));
        }
    }
    ASSERT_GT(std::count(expected.begin(), expected.end(), true), 100);
    ASSERT_GT(std::count(expected.begin(), expected.end(), false), 100);

    // Each thread starts at its own match and its own rules and goes round, so that the threads ask
    // about neighbouring matches, and under rules not asked before, at once.
    const zv_peptidesummary& shared = open.summary(options);
    std::vector<std::vector<bool>> answers(kThreads, std::vector<bool>(expected.size()));
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            std::vector<bool>& answered = answers[static_cast<std::size_t>(thread)];
            start.arrive_and_wait();
            for (std::size_t step = 0; step < expected.size(); ++step) {
                const std::size_t place =
                    (step + static_cast<std::size_t>(thread) * kRuleSets) % expected.size();
                const std::size_t match = place / kRuleSets;
                const std::size_t asked =
                    match * kRuleSets + (place + static_cast<std::size_t>(thread)) % kRuleSets;
                const int query = static_cast<int>(match) / ranks + 1;
                const int rank = static_cast<int>(match) % ranks + 1;
                answered[asked] = shared.isPeptideUnique(query, rank, kRules[asked % kRuleSets]);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int thread = 0; thread < kThreads; ++thread) {
        const std::vector<bool>& answered = answers[static_cast<std::size_t>(thread)];
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(answered[i], expected[i])
                << "thread " << thread << ", query " << i / kRuleSets / ranks + 1 << ", rank "
                << i / kRuleSets % ranks + 1 << ", rules " << kRules[i % kRuleSets];
    }
}

INSTANTIATE_TEST_SUITE_P(, UniquenessByThreads,
                         testing::Values(Source::Uncached, Source::FromTheCache),
                         [](const auto& source) {
                             return source.param == Source::Uncached ? "Uncached" : "FromTheCache";
                         });

} // namespace
} // namespace kestrix_test

namespace kestrix_test {
namespace {

/// What getAllFamilyMembersWithThisPepMatch() answers for one hit and match, as one text.
std::string familyMembersOf(const zentavo::zv_peptidesummary& summary, int hit, int query,
                            int rank) {
    std::vector<int> databases, duplicates;
    std::vector<std::string> accessions;
    const int found = summary.getAllFamilyMembersWithThisPepMatch(hit, query, rank, databases,
                                                                  accessions, duplicates);
    std::string text = std::to_string(found);
    for (std::size_t i = 0; i < accessions.size(); ++i)
        text += ' ' + std::to_string(databases[i]) + ':' + accessions[i] + ':' +
                std::to_string(duplicates[i]);
    return text;
}

// The members of each hit that hold a match are indexed on the first question about the hit;
// threads that ask about the same hits at once find what one thread alone finds.
TEST(FamilyMembersByThreads, OfOneDatabaseSummaryAreWhatOneThreadFinds) {
    OpenDatabase open(generatedSearch("typical", 400).value());
    const zv_peptidesummary& alone = open.summary(kReport);
    const int hits = alone.getNumberOfHits();
    const int queries = open.file().getNumQueries();
    const int ranks = alone.getMaxRankValue();
    ASSERT_GT(hits, 5);
    struct Question {
        int hit, query, rank;
    };
    std::vector<Question> questions;
    std::vector<std::string> expected;
    for (int hit = 1; hit <= hits; ++hit) {
        for (int query = 1; query <= queries; ++query) {
            for (int rank = 1; rank <= ranks; ++rank) {
                questions.push_back({hit, query, rank});
                expected.push_back(familyMembersOf(alone, hit, query, rank));
            }
        }
    }
    ASSERT_GT(std::ranges::count_if(expected, [](const std::string& text) { return text != "0"; }),
              100);

    const zv_peptidesummary& shared = open.summary(kReport);
    std::vector<std::vector<std::string>> answers(kThreads,
                                                  std::vector<std::string>(questions.size()));
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            std::vector<std::string>& answered = answers[static_cast<std::size_t>(thread)];
            start.arrive_and_wait();
            // Each thread goes through the hits in its own order, so that they index several at
            // once.
            for (std::size_t step = 0; step < questions.size(); ++step) {
                const std::size_t i =
                    (step + static_cast<std::size_t>(thread) * questions.size() / kThreads) %
                    questions.size();
                const auto [hit, query, rank] = questions[i];
                answered[i] = familyMembersOf(shared, hit, query, rank);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int thread = 0; thread < kThreads; ++thread) {
        for (std::size_t i = 0; i < questions.size(); ++i)
            ASSERT_EQ(answers[static_cast<std::size_t>(thread)][i], expected[i])
                << "thread " << thread << ", hit " << questions[i].hit << ", query "
                << questions[i].query << ", rank " << questions[i].rank;
    }
}

} // namespace
} // namespace kestrix_test

namespace kestrix_test {
namespace {

using Units = std::set<std::pair<int, int>>;

/// The units of each family member under each rules, the members in the order of their hits.
std::vector<Units> unitsOfMembers(const zv_peptidesummary& summary,
                                  const std::vector<const zentavo::zv_protein*>& members) {
    std::vector<Units> units;
    for (const zentavo::zv_protein* member : members) {
        for (const Rules rules : kRules)
            summary.getHitAndFamilyMember(member, units.emplace_back(), rules);
    }
    return units;
}

std::vector<const zentavo::zv_protein*> familyMembersOf(const zv_peptidesummary& summary) {
    std::vector<const zentavo::zv_protein*> members;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        for (int member = 1; const zentavo::zv_protein* protein = summary.getHit(hit, member);
             ++member)
            members.push_back(protein);
    }
    return members;
}

// A family member's place in its family is looked up in its lead's list, which is indexed on the
// first look-up: threads that ask about members of the same families at once, while another asks
// whether matches are unique to one member, find what one thread alone finds.
TEST(FamilyMembershipByThreads, OfOneDatabaseSummaryIsWhatOneThreadFinds) {
    OpenDatabase open(generatedSearch("typical", 400).value());
    const zv_peptidesummary& alone = open.summary(kReport);
    const std::vector<Units> expected = unitsOfMembers(alone, familyMembersOf(alone));
    ASSERT_GT(std::ranges::count_if(
                  expected,
                  [](const Units& units) { return !units.empty() && units.begin()->second > 1; }),
              10);

    const zv_peptidesummary& shared = open.summary(kReport);
    const std::vector<const zentavo::zv_protein*> members = familyMembersOf(shared);
    ASSERT_EQ(members.size() * kRuleSets, expected.size());
    const int queries = open.file().getNumQueries();
    const int ranks = shared.getMaxRankValue();
    // Each protein is asked about by one thread: member i by thread i % kThreads.
    std::vector<Units> answers(expected.size());
    std::latch start(kThreads + 1);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            start.arrive_and_wait();
            for (std::size_t i = static_cast<std::size_t>(thread); i < members.size();
                 i += kThreads) {
                for (std::size_t rules = 0; rules < kRuleSets; ++rules)
                    shared.getHitAndFamilyMember(members[i], answers[i * kRuleSets + rules],
                                                 kRules[rules]);
            }
        });
    threads.emplace_back([&] {
        start.arrive_and_wait();
        for (int query = 1; query <= queries; ++query) {
            for (int rank = 1; rank <= ranks; ++rank)
                shared.isPeptideUnique(query, rank,
                                       zentavo::zv_vorlexresults::UPR_WITHIN_FAMILY_MEMBER);
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(answers[i], expected[i])
            << "member " << i / kRuleSets << ", rules " << kRules[i % kRuleSets];
}

} // namespace
} // namespace kestrix_test
