// Thresholds, expectation values, decoy counts and FDR cut-offs of random searches, against the
// same numbers worked out straight from each search's description.

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "summary/engine/engine_test_support.hpp"

namespace kestrix_test {
namespace {

enum class Kind { Plain, ErrorTolerant, Percolator };

// A failure names just the seed, so a seed has to give the same search again. std::mt19937 has a
// fixed sequence, and the plain remainder avoids the standard distributions, whose results differ
// between libraries. The order of the draws matters too: braces evaluate from left to right, which
// parentheses would not promise.
Search randomSearch(Kind kind, unsigned int seed) {
    std::mt19937 random(seed);
    const auto below = [&](int limit) { return static_cast<int>(random() % limit); };
    // Gives at most one match, and none in one of eight draws. Scores run in hundredths from 5.00
    // to bestScore + 4.99. With 70 sequences for 120 queries, sequences recur, so counts by
    // sequence and by match can differ.
    const auto matches = [&](int bestScore, bool secondPass) {
        if (below(8) == 0)
            return std::vector<Match>();
        Match match{numberedSequence(below(70)), (500 + below(100 * bestScore)) / 100.0};
        if (secondPass)
            match.unsuspectedMod.emplace();
        // Starts at one in a million and never at 0, so the logarithm in Model::score stays
        // finite. Targets reach 0.057142 and decoys 0.142857.
        if (kind == Kind::Percolator)
            match.percolator = {.errorProbability = (1 + below(4'000'000 / bestScore)) / 1e6};
        return std::vector{match};
    };
    const auto competition = [&] {
        // The counts sit at the edges of the rules in Model: 3 is below the minimum of 20, and 100
        // and 101 lie on either side of the limit for a homology threshold. The plughole is 0 in a
        // third of the draws, otherwise 5.0 to 34.9.
        constexpr int kCandidates[] = {3, 100, 101, 777, 1000, 25'000};
        return Competition{kCandidates[below(6)], below(3) == 0 ? 0 : (50 + below(300)) / 10.0};
    };

    Search search;
    for (int number = 0; number < 120; ++number) {
        Query query{.matches = matches(70, false), .decoys = matches(28, false)};
        query.competition = {{MatchKind::Target, competition()}, {MatchKind::Decoy, competition()}};
        if (kind == Kind::ErrorTolerant) {
            query.errorTolerant = matches(80, true);
            query.errorTolerantDecoys = matches(40, true);
            query.competition[MatchKind::ErrorTolerant] = competition();
            query.competition[MatchKind::ErrorTolerantDecoy] = competition();
        }
        search.queries.push_back(query);
    }
    return search;
}

// The -1 values stand for no cut-off found, and the engine's answer is compared with them too.
struct CutOff {
    double fdr = -1;
    double level = -1;
    int targets = -1;
    int decoys = -1;

    // Up to twice the target still counts as met: 0.02 will do for 0.01. The first condition keeps
    // out the -1 of an empty result.
    bool meets(double target) const { return fdr >= 0 && fdr <= 2 * target; }
};

// Works out the expected numbers from the description alone. The search is held by reference and
// has to outlive the model. If there is a target FDR, aimAt has to run first, since most results
// depend on the two levels it sets.
struct Model {
    const Search& search;
    Kind kind;
    bool showsDecoys;
    bool byHomology;
    double level = 0.05;
    double secondPassLevel = 0.05;

    static Competition competition(const Query& query, bool decoy) {
        return query.competition.at(decoy ? MatchKind::Decoy : MatchKind::Target);
    }
    static const Match* first(const std::vector<Match>& list) {
        return list.empty() ? nullptr : &list[0];
    }
    static const Match* firstPass(const Query& query, bool decoy) {
        return first(decoy ? query.decoys : query.matches);
    }

    double score(const Match* match) const {
        if (!match)
            return 0;
        return match->percolator ? -10 * std::log10(match->percolator->errorProbability)
                                 : match->score;
    }
    // 1000 candidates at one in 20 give 30. Fewer than 20 candidates count as 20, and the result
    // is at least 13, where 20 candidates at one in 2 would give 3. With Percolator neither the
    // candidates nor that floor plays a part.
    double identityOf(int candidates, double oneInX) const {
        if (kind == Kind::Percolator)
            return 10 * std::log10(oneInX);
        return std::max(13.0, 10 * std::log10(std::max(20, candidates) * oneInX / 20));
    }
    // Returns 0 for no homology threshold. The odds shift the plughole: 25 stays 25 at one in 20
    // and becomes 42 at one in 1000. A value above the identity threshold does not count, so 25
    // with 101 candidates gives 0, as identity is 20.04 there.
    double homologyOf(Competition c, double oneInX) const {
        const double threshold = c.plughole + 10 * std::log10(oneInX / 20);
        const bool exists = kind != Kind::Percolator && c.plughole > 0 && c.candidates > 100 &&
                            threshold > 0 && threshold <= identityOf(c.candidates, oneInX);
        return exists ? threshold : 0;
    }
    // Unlike threshold(), this does not raise a low homology value to 13: 8 stays 8. That value
    // decides whether the first pass explains a query, and it feeds the first cut-off in aimAt.
    double firstPassThreshold(const Query& query, bool decoy, double oneInX, bool homology) const {
        const Competition c = competition(query, decoy);
        const double lower = homology ? homologyOf(c, oneInX) : 0;
        return lower > 0 ? lower : identityOf(c.candidates, oneInX);
    }

    // The target has to have fallen short, and on the decoy side the decoy as well. The level in
    // force decides this, not the odds a caller asks about, so the answer can change once aimAt
    // sets the level.
    bool isLeftToSecondPass(const Query& query, bool decoy) const {
        const auto explained = [&](bool side) {
            return score(firstPass(query, side)) >=
                   firstPassThreshold(query, side, 1 / level, byHomology);
        };
        return kind == Kind::ErrorTolerant && !explained(false) && !(decoy && explained(true));
    }
    // The second pass has to win by more than one point. Without a first-pass match the score to
    // beat is 0, which even the lowest second-pass score, 5, does.
    const Match* best(const Query& query, bool decoy) const {
        const Match* second = first(decoy ? query.errorTolerantDecoys : query.errorTolerant);
        const Match* plain = firstPass(query, decoy);
        return second && isLeftToSecondPass(query, decoy) && score(second) > score(plain) + 1
                   ? second
                   : plain;
    }
    // For an error tolerant search the odds asked for are ignored: the pass that the query is left
    // to picks one of the two levels.
    double oneInXOf(const Query& query, bool decoy, double asked) const {
        if (kind != Kind::ErrorTolerant)
            return asked;
        return 1 / (isLeftToSecondPass(query, decoy) ? secondPassLevel : level);
    }

    double identity(const Query& query, bool decoy, double oneInX) const {
        int candidates = competition(query, decoy).candidates;
        if (isLeftToSecondPass(query, decoy))
            candidates += query.competition
                              .at(decoy ? MatchKind::ErrorTolerantDecoy : MatchKind::ErrorTolerant)
                              .candidates;
        return identityOf(candidates, oneInX);
    }
    double threshold(const Query& query, bool decoy, double oneInX, bool homology) const {
        // A second-pass match on the side shown takes the homology threshold from both sides.
        const Match* shown = best(query, showsDecoys);
        // The two conditions can disagree when targets are shown. If the target fell short but the
        // decoy was significant, the decoy side is not left to the second pass, yet a second-pass
        // target on show still takes away its homology threshold.
        const bool exists =
            homology && !isLeftToSecondPass(query, decoy) && !(shown && shown->unsuspectedMod);
        const double lower = exists ? homologyOf(competition(query, decoy), oneInX) : 0;
        return lower > 0 ? std::max(13.0, lower) : identity(query, decoy, oneInX);
    }
    // A score at its threshold gives 0.05, and 10 points more give 0.005. Percolator scores turn
    // back into their error probability.
    double expectation(double score, double thresholdAt20) const {
        return kind == Kind::Percolator ? std::pow(10, -score / 10)
                                        : std::pow(10, (thresholdAt20 - score) / 10) / 20;
    }

    long count(bool decoy, double asked, bool homology, DECOY_STATS_COUNT_TYPE unit,
               DB_MATCH_TYPE pass) const {
        std::multiset<std::string> found;
        for (const Query& query : search.queries) {
            const Match* match = best(query, decoy);
            // Leaves out a match if the other pass was asked for. DM_FASTA and DM_BOTH equal
            // neither value, so they count both passes.
            if (match &&
                pass != (match->unsuspectedMod ? DM_FASTA_FIRST_PASS : DM_FASTA_SECOND_PASS) &&
                score(match) >= threshold(query, decoy, oneInXOf(query, decoy, asked), homology))
                found.insert(match->sequence);
        }
        return unit == DS_COUNT_PSM ? std::ssize(found)
                                    : std::ssize(std::set(found.begin(), found.end()));
    }

    /// `judge` gives a query's match on one side, if any, and its threshold at one in 20.
    template <typename Judge>
    CutOff cutOff(double target, DECOY_STATS_COUNT_TYPE unit, Judge judge) const {
        std::vector<std::pair<double, bool>> entries;
        std::map<std::pair<std::string, bool>, std::size_t> places;
        for (const Query& query : search.queries) {
            // Decoys go in ahead of targets, and the stable sort below keeps that order among
            // equal values, which affects what lies behind a cut.
            for (const bool decoy : {true, false}) {
                const auto [match, thresholdAt20] = judge(query, decoy);
                if (!match || (kind != Kind::Percolator && score(match) < 13))
                    continue;
                const double exact = expectation(score(match), thresholdAt20);
                double scale = 1000;
                // Keeps about four digits: 0.0158114 times 100000 is 1581.14, which becomes
                // 0.01581. Rounding down puts the level at or just under the match it came from.
                while (exact * (scale / 1000) <= 1)
                    scale *= 10;
                const double value = std::floor(exact * scale) / scale;
                if (value > 1)
                    continue;
                // When sequences are counted, each has one entry per side, holding its lowest
                // value at the place where it was first seen.
                const auto [known, isNew] =
                    places.insert({{match->sequence, decoy}, entries.size()});
                if (isNew || unit == DS_COUNT_PSM)
                    entries.emplace_back(value, decoy);
                else
                    entries[known->second].first = std::min(entries[known->second].first, value);
            }
        }
        std::ranges::stable_sort(entries, std::greater(), &std::pair<double, bool>::first);

        CutOff closest{.fdr = 1};
        // Entries run from the worst value to the best, so each step is stricter. The entry at the
        // cut gives the level but is not counted itself, only those after it.
        for (auto cut = entries.begin(); cut != entries.end(); ++cut) {
            const auto decoys = static_cast<int>(
                std::count_if(cut + 1, entries.end(), [](auto entry) { return entry.second; }));
            const auto targets = static_cast<int>(entries.end() - cut) - 1 - decoys;
            if (targets == 0)
                break;
            const double fdr = 1.0 * decoys / targets;
            // A cut without decoys is taken only if none so far came within twice the target. For
            // a target of 0.1, 1 decoy to 6 targets gives 0.167, which then stands even if a
            // stricter cut has no decoys.
            if (fdr < closest.fdr && (decoys > 0 || closest.fdr > 2 * target))
                closest = {fdr, cut->first, targets, decoys};
            if (closest.fdr <= target || decoys == 0)
                return closest;
        }
        return {};
    }

    // The order matters: the first cut-off sets level, which isLeftToSecondPass and best read for
    // the second. A missed target leaves level at 0.05 but sets secondPassLevel to 1e-18, where
    // 1000 candidates need a score of 197, more than any match here has.
    void aimAt(double target) {
        const CutOff one = cutOff(target, DS_COUNT_SEQUENCE, [&](const Query& query, bool decoy) {
            return std::pair(firstPass(query, decoy),
                             firstPassThreshold(query, decoy, 20, byHomology));
        });
        if (one.meets(target))
            level = one.level;
        if (kind != Kind::ErrorTolerant)
            return;
        const CutOff two = cutOff(target, DS_COUNT_SEQUENCE, [&](const Query& query, bool decoy) {
            return std::pair(isLeftToSecondPass(query, decoy) ? best(query, decoy) : nullptr,
                             identity(query, decoy, 20));
        });
        secondPassLevel = two.meets(target) ? two.level : 1e-18;
    }
};

void expectSameThresholds(const zv_peptidesummary& summary, const Model& model) {
    const bool decoy = model.showsDecoys;
    int number = 0;
    for (const Query& query : model.search.queries) {
        SCOPED_TRACE(++number);
        const double score = model.score(model.best(query, decoy));
        ASSERT_NEAR(summary.getIonsScore(number, 1, decoy), score, 1e-4);
        for (const double asked : {1 / model.level, 1000.0, 2.0}) {
            const double oneInX = model.oneInXOf(query, decoy, asked);
            // The engine returns a whole number, so the model's value loses its fraction in the
            // same way.
            ASSERT_EQ(summary.getPeptideIdentityThreshold(number, asked),
                      static_cast<int>(model.identity(query, decoy, oneInX)));
            ASSERT_NEAR(summary.getPeptideThreshold(number, asked),
                        model.threshold(query, decoy, oneInX, model.byHomology), 1e-9);
        }
        // Uses a fixed score of 40, so queries without a match are covered too.
        const double expected =
            model.expectation(40, model.threshold(query, decoy, 20, model.byHomology));
        ASSERT_NEAR(summary.getPeptideExpectationValue(40, number, 1), expected, expected * 1e-9);
    }
}

void expectSameCounts(const zv_peptidesummary& summary, const Model& model) {
    for (const double oneInX : {1 / model.level, 300.0}) {
        for (const auto unit : {DS_COUNT_PSM, DS_COUNT_SEQUENCE}) {
            for (const auto pass : {DM_FASTA, DM_BOTH, DM_FASTA_FIRST_PASS, DM_FASTA_SECOND_PASS}) {
                ASSERT_THAT((std::vector{summary.getNumHitsAboveIdentity(oneInX, unit, pass),
                                         summary.getNumDecoyHitsAboveIdentity(oneInX, unit, pass),
                                         summary.getNumHitsAboveHomology(oneInX, unit, pass),
                                         summary.getNumDecoyHitsAboveHomology(oneInX, unit, pass)}),
                            ElementsAre(model.count(false, oneInX, false, unit, pass),
                                        model.count(true, oneInX, false, unit, pass),
                                        model.count(false, oneInX, true, unit, pass),
                                        model.count(true, oneInX, true, unit, pass)))
                    << "one in " << oneInX << ", unit " << unit << ", pass " << pass;
            }
        }
    }
}

void expectSameCutOffs(const zv_peptidesummary& summary, const Model& model) {
    for (const double target : {0.01, 0.1, 0.3}) {
        for (const auto unit : {DS_COUNT_PSM, DS_COUNT_SEQUENCE}) {
            const CutOff expected = model.cutOff(target, unit, [&](const Query& query, bool decoy) {
                return std::pair(model.best(query, decoy),
                                 model.threshold(query, decoy, 20, model.byHomology));
            });
            CutOff found;
            const bool met =
                model.byHomology
                    ? summary.getThresholdForFDRAboveHomology(target, unit, DM_FASTA, &found.fdr,
                                                              &found.level, &found.targets,
                                                              &found.decoys)
                    : summary.getThresholdForFDRAboveIdentity(target, unit, DM_FASTA, &found.fdr,
                                                              &found.level, &found.targets,
                                                              &found.decoys);
            // Doubles are compared without tolerance, so the rounding and the division in cutOff
            // have to agree with the engine to the last bit.
            ASSERT_EQ(std::tuple(met, found.fdr, found.level, found.targets, found.decoys),
                      std::tuple(expected.meets(target), expected.fdr, expected.level,
                                 expected.targets, expected.decoys))
                << "target " << target << ", unit " << unit;
        }
    }
}

class Statistics : public testing::TestWithParam<Kind> {};

TEST_P(Statistics, AgreeWithADirectCalculation) {
    const Kind kind = GetParam();
    // The bits of the seed also choose the side, the kind of threshold and the target FDR.
    for (unsigned int seed = 0; seed < 8; ++seed) {
        const Search described = randomSearch(kind, seed);
        // Seed 5, for example, shows decoys, uses identity thresholds and aims at an FDR of 0.05.
        Model model{described, kind, (seed & 1) != 0, (seed & 2) != 0};
        SummaryOptions options{.flags2 = ZVPEPSUM_USE_CACHE, .targetFdr = seed & 4 ? 0.05 : 0};
        options.flags |= model.showsDecoys ? ZVRES_DECOY : ZVRES_NOFLAG;
        options.flags |= kind == Kind::ErrorTolerant ? ZVRES_INTEGRATED_ERR_TOL : ZVRES_NOFLAG;
        options.flags2 |= model.byHomology ? ZVPEPSUM_USE_HOMOLOGY_THRESH : ZVPEPSUM_NONE;
        options.flags2 |= kind == Kind::Percolator ? ZVPEPSUM_PERCOLATOR : ZVPEPSUM_NONE;
        if (options.targetFdr > 0)
            model.aimAt(options.targetFdr);

        OpenSearch search(described);
        // The second summary has the same options, so it has to give the same answers from the
        // cache that the first one wrote.
        for (const char* cache : {"writing the cache", "reading the cache"}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << cache);
            const auto& summary = search.summary(options);
            ASSERT_DOUBLE_EQ(summary.getProbabilityThreshold(), model.level);
            ASSERT_DOUBLE_EQ(summary.getErrTolProbabilityThreshold(), model.secondPassLevel);
            expectSameThresholds(summary, model);
            expectSameCounts(summary, model);
            if (kind != Kind::ErrorTolerant)
                expectSameCutOffs(summary, model);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RandomSearches, Statistics,
                         testing::Values(Kind::Plain, Kind::ErrorTolerant, Kind::Percolator));

} // namespace
} // namespace kestrix_test
