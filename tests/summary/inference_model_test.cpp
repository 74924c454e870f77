// Protein inference against a model that works on plain sets, on random searches.

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "support/open_search.hpp"

namespace {

using namespace zentavo;
using namespace kestrix_test;
using Results = zv_vorlexresults;
using Sequences = std::set<std::string>;

/// Proteins are numbered best first.
using Group = std::set<int>;

// A query that ties PEPLA in P1 with PEPIA in P2 gives P1 own {PEPLA} and withTies {PEPLA, PEPIA}.
// P2 gets the same withTies but a different own, so the two proteins are equal in one view and not
// in the other.
struct ModelProtein {
    std::string accession;
    double score = 0;
    Sequences own{};
    Sequences withTies{};
};

/// What both sides are compared on: the lead of each hit, and each protein's relatives by kind.
struct Outcome {
    std::vector<std::string> leads;
    // Keyed by kind and protein, such as "subset of P3". Both sides make a key only when they list
    // a relative, so a protein without relatives has no entry rather than an empty one. The order
    // within each list counts in the comparison.
    std::map<std::string, std::vector<std::string>> relatives;
};

/// Every query has one significant sequence, or two that tie and lie in different proteins.
Search randomSearch(std::mt19937& random) {
    const unsigned numProteins = 2 + random() % 8;
    const unsigned sparseness = 3 + random() % 4;
    Search search;
    // The last letter lies between B and M, which gives 2 to 13 queries, and no sequence occurs in
    // two of them.
    for (char letter = 'A', last = static_cast<char>('B' + random() % 12); letter <= last;
         ++letter) {
        const double score = 40 + 10 * (random() % 3);
        std::vector<Match> matches = {{std::string("PEPL") + letter, score, {}},
                                      {std::string("PEPI") + letter, score, {}}};
        const bool ties = random() % 4 == 0;
        // This protein always gets the first match, so only the second match can end up without
        // proteins and be dropped below.
        const unsigned certain = random() % numProteins;
        for (unsigned protein = 0; protein < numProteins; ++protein) {
            // The index is 0 or 1. Without a tie every protein picked goes to the first match;
            // with one it goes to either, but never to both.
            if (protein == certain || random() % sparseness == 0)
                matches[ties && protein != certain && random() % 2].proteins.push_back(
                    {"P" + std::to_string(protein)});
        }
        if (matches[1].proteins.empty())
            matches.pop_back();
        search.queries.push_back({.matches = matches, .mass = 500.0 + letter});
    }
    return search;
}

// A Model gives one answer: grouped() and clustered() both add to placed_ and outcome_, so each
// call needs a fresh Model.
class Model {
public:
    explicit Model(const Search& search) {
        std::map<std::string, ModelProtein> byName;
        for (const Query& query : search.queries) {
            for (const Match& match : query.matches) {
                for (const Occurrence& place : match.proteins) {
                    // The protein is built from its accession at its first match and found again
                    // at later ones, so score and sequences add up over the queries.
                    ModelProtein& protein =
                        byName.try_emplace(place.accession, place.accession).first->second;
                    protein.score += match.score;
                    protein.own.insert(match.sequence);
                    // The match's own sequence is among these, so withTies contains all of own.
                    for (const Match& tie : query.matches)
                        protein.withTies.insert(tie.sequence);
                }
            }
        }
        for (const auto& [name, protein] : byName)
            proteins_.push_back(protein);
        // The map yields accessions in order and the sort is stable, so of P2 and P5 with equal
        // scores P2 comes first. From here on the index is the protein's number.
        std::ranges::stable_sort(proteins_, std::greater(), &ModelProtein::score);
    }

    Outcome grouped() {
        for (int lead = 0; lead < std::ssize(proteins_); ++lead) {
            if (!placed_.insert(lead).second)
                continue;
            outcome_.leads.push_back(proteins_[lead].accession);
            // Looking at later proteins is enough. A protein with all of another's sequences and
            // more has the higher score, since each sequence adds a positive amount, so it stands
            // earlier.
            for (int other = lead + 1; other < std::ssize(proteins_); ++other) {
                // The set test comes first so that a protein is marked as placed only when this
                // lead covers it.
                if (!std::ranges::includes(proteins_[lead].own, proteins_[other].own) ||
                    !placed_.insert(other).second)
                    continue;
                const bool same = proteins_[lead].own == proteins_[other].own;
                relate(same ? "same" : "subset", lead, other);
                if (!same)
                    relate("all", lead, other);
            }
        }
        return outcome_;
    }

    Outcome clustered(int minOwn) {
        for (int start = 0; start < std::ssize(proteins_); ++start) {
            if (placed_.insert(start).second)
                groupFamily(gatherFamily(start), minOwn);
        }
        return outcome_;
    }

private:
    using View = Sequences ModelProtein::*;

    void relate(const std::string& kind, int protein, int relative) {
        outcome_.relatives[kind + " of " + proteins_[protein].accession].push_back(
            proteins_[relative].accession);
    }

    std::vector<int> gatherFamily(int start) {
        std::vector<int> family = {start};
        // The family grows while it is walked, so the loop goes by index: push_back may move the
        // elements. It ends when no member brings in another protein.
        for (std::size_t next = 0; next < family.size(); ++next) {
            for (int other = 0; other < std::ssize(proteins_); ++other) {
                const Sequences& sequences = proteins_[family[next]].withTies;
                // A shared query is enough to join: a protein comes in when one of its own
                // sequences is, or ties with, a sequence of the member.
                if (std::ranges::find_first_of(sequences, proteins_[other].own) !=
                        sequences.end() &&
                    placed_.insert(other).second)
                    family.push_back(other);
            }
        }
        return family;
    }

    // The first of the family with the same set stands for all that share it. The protein must be
    // in the family, or the search would find nothing to dereference.
    int sameSetLead(const std::vector<int>& family, int protein, View view) const {
        return *std::ranges::find(family, proteins_[protein].*view,
                                  [&](int p) { return proteins_[p].*view; });
    }

    /// How many sequences the other leads leave unexplained, and which of them explain some.
    std::pair<int, Group> unexplained(const std::vector<int>& family, int protein,
                                      const Group& leads, View view, bool onlyLarger) const {
        if (sameSetLead(family, protein, view) != protein)
            return {};
        Sequences free = proteins_[protein].*view;
        Group parents;
        for (const int lead : leads) {
            const Sequences& theirs = proteins_[lead].*view;
            // With onlyLarger, a lead with fewer sequences than the protein explains nothing of
            // it: a lead of two takes nothing from a protein of three.
            if (lead == protein || sameSetLead(family, lead, view) != lead ||
                (onlyLarger && theirs.size() < (proteins_[protein].*view).size()))
                continue;
            // What one lead explains is gone before the next is asked, so a lead is a parent only
            // for something new. With {a, b} left, lead 0 holding both and lead 1 holding b, the
            // parents are {0}.
            if (std::erase_if(
                    free, [&](const std::string& sequence) { return theirs.contains(sequence); }))
                parents.insert(lead);
        }
        return {static_cast<int>(free.size()), parents};
    }

    std::pair<Group, Group> leadsAndSubsets(const std::vector<int>& family, int minOwn) const {
        Group unused;
        Group leads;
        Group subsets;
        for (const int member : family)
            unused.insert(sameSetLead(family, member, &ModelProtein::withTies));
        while (!unused.empty()) {
            std::pair best(0, 0);
            // The loop walks a copy because proteins are taken out of unused on the way.
            for (const int protein : Group(unused)) {
                const int free =
                    unexplained(family, protein, leads, &ModelProtein::withTies, true).first;
                if (free == 0)
                    subsets.insert(unused.extract(protein));
                // The largest free count wins, and between equal counts the higher number, which
                // is the protein further down the ranking.
                best = std::max(best, {free, protein});
            }
            if (best.first == 0)
                break;
            leads.insert(unused.extract(best.second));
            // Each new lead may make earlier ones needless, so all are checked again, worst first,
            // on their own sequences without ties. One that is moved out no longer explains
            // anything for those checked after it.
            for (const int lead : std::vector(leads.rbegin(), leads.rend())) {
                if (unexplained(family, lead, leads, &ModelProtein::own, false).first < minOwn)
                    subsets.insert(leads.extract(lead));
            }
        }
        return {leads, subsets};
    }

    void groupFamily(const std::vector<int>& family, int minOwn) {
        const auto [leads, subsets] = leadsAndSubsets(family, minOwn);
        for (const int member : Group(family.begin(), family.end())) {
            if (const int lead = sameSetLead(family, member, &ModelProtein::withTies);
                lead != member)
                relate("same", lead, member);
        }
        // A family can end without a lead: a single protein with two sequences is chosen, then
        // moved out when minOwn is 3. It gives no hit, but its "same" relations are already
        // recorded.
        if (leads.empty())
            return;
        // The protein the family was gathered from is its best. If it did not stay a lead, the
        // best of the remaining leads heads the hit.
        const int head = leads.contains(family.front()) ? family.front() : *leads.begin();
        outcome_.leads.push_back(proteins_[head].accession);
        for (const int lead : leads) {
            if (lead != head)
                relate("family", head, lead);
        }
        for (const int subset : subsets) {
            const Group parents =
                unexplained(family, subset, leads, &ModelProtein::withTies, false).second;
            for (const int parent : parents)
                relate("subset", parent, subset);
            if (!parents.empty())
                relate("all", head, subset);
        }
    }

    std::vector<ModelProtein> proteins_;
    Group placed_;
    Outcome outcome_;
};

Outcome outcomeOf(const Results& summary) {
    Outcome outcome;
    const auto list = [&](const std::string& name, auto next) {
        // Numbers start at 1, and a null pointer ends the list.
        for (int id = 1; const zv_protein* protein = next(id); ++id)
            outcome.relatives[name].push_back(protein->getAccession());
    };
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        const std::string& lead = outcome.leads.emplace_back(summary.getHit(hit)->getAccession());
        list("family of " + lead, [&](int id) { return summary.getNextFamilyProtein(hit, id); });
        list("all of " + lead, [&](int id) { return summary.getNextSubsetProtein(hit, id, true); });
    }
    // randomSearch makes at most P0 to P8, so ten names reach every protein, including those that
    // are not hits.
    for (int number = 0; number < 10; ++number) {
        const std::string name = "P" + std::to_string(number);
        list("same of " + name,
             [&](int id) { return summary.getNextSimilarProteinOf(name.c_str(), 1, id); });
        list("subset of " + name,
             [&](int id) { return summary.getNextSubsetProteinOf(name.c_str(), 1, id); });
    }
    return outcome;
}

TEST(InferenceModel, AgreesOnRandomSearches) {
    // A fixed seed and plain remainders, rather than library distributions, give the same searches
    // on each run.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const Search description = randomSearch(random);
        OpenSearch search(description);
        const auto expect = [](const Outcome& actual, const Outcome& expected) {
            EXPECT_EQ(actual.leads, expected.leads);
            EXPECT_EQ(actual.relatives, expected.relatives);
        };

        // A summary with the default options has to agree with grouping, not clustering.
        expect(outcomeOf(search.summary()), Model(description).grouped());
        for (const int minOwn : {1, 2, 3}) {
            auto params = SummaryOptions{.flags = Results::ZVRES_CLUSTER_PROTEINS |
                                                  Results::ZVRES_SHOW_SUBSETS}
                              .params();
            params.setMinNumSigUniqueSequences(minOwn);
            expect(outcomeOf(zv_peptidesummary(search.file(), params)),
                   Model(description).clustered(minOwn));
        }
        // Stops at the first round that differs, whose number the trace shows.
        ASSERT_FALSE(HasFailure());
    }
}

} // namespace
