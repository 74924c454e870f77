// The members of a family as a tree: those that owe their score to the same matches lie close.

#include "summary/inference/family_tree.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <span>

#include "platform/string_hash.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/inference/inference_context.hpp"
#include "summary/records/peptide_impl.hpp"
#include "summary/tree_linkage.hpp"

namespace kestrix_internal {

namespace {

struct SignificantMatch {
    int query;
    int rank;
    double margin;               ///< The score above the threshold.
    const std::string* sequence; ///< Equal sequences have one address.
    bool fromLibrary;

    std::pair<int, int> place() const { return {query, rank}; }
};

/// A member's matches, by query and rank.
std::vector<SignificantMatch> significantMatchesOf(const zv_protein& protein,
                                                   const zv_vorlexresultsbase& engine,
                                                   StringSet& sequences) {
    std::vector<SignificantMatch> matches;
    for (int n = 1; n <= protein.getNumPeptides(); ++n) {
        if (duplicateOf(protein, n, true) == zv_protein::DUPE_DuplicateSameQuery)
            continue;
        const int query = queryOf(protein, n);
        const int rank = rankOf(protein, n);
        const zv_peptide* match = findMatch(engine, query, rank);
        if (!match || match->getIsFromErrorTolerant())
            continue;
        const double margin =
            match->getIsFromLibrary()
                ? -match->getInternalSortingScore()
                : match->getIonsScore() - significanceThreshold(engine, query, rank);
        if (margin > 0)
            matches.push_back({query, rank, margin, &*sequences.emplace(sequenceOf(*match)).first,
                               match->getIsFromLibrary()});
    }
    std::ranges::sort(matches, {}, &SignificantMatch::place);
    return matches;
}

/// The part of `matches`, which are in order, that belongs to one query.
template <typename Matches>
auto ofQuery(const Matches& matches, int query) {
    return std::ranges::equal_range(matches, query, {}, &SignificantMatch::query);
}

/// How much of the match's score a member with the matches `other` cannot equal.
double distanceOf(const SignificantMatch& match, std::span<const SignificantMatch> other) {
    const auto sameQuery = ofQuery(other, match.query);
    if (std::ranges::count(sameQuery, match.rank, &SignificantMatch::rank) > 0)
        return 0;
    const auto rival =
        std::ranges::find(sameQuery, match.fromLibrary, &SignificantMatch::fromLibrary);
    if (rival == sameQuery.end())
        return match.margin;
    return rival->sequence == match.sequence ? 0 : std::abs(match.margin - rival->margin);
}

/// Measures from all members of a family to one of them at a time. Only the matches to that one's
/// queries need any thought: every other match is as far from it as its whole margin.
class FamilyMeasure {
public:
    explicit FamilyMeasure(std::vector<std::vector<SignificantMatch>> members)
        : members_(std::move(members)) {
        for (const auto& matches : members_)
            all_.insert(all_.end(), matches.begin(), matches.end());
        std::ranges::sort(all_, {}, &SignificantMatch::place);
        all_.erase(std::ranges::unique(all_, {}, &SignificantMatch::place).begin(), all_.end());
        for (const auto& matches : members_)
            terms_.push_back(termsOf(matches));
    }

    void aimAt(std::size_t member) {
        distances_.resize(all_.size());
        std::ranges::transform(all_, distances_.begin(), &SignificantMatch::margin);
        for (const SignificantMatch& own : members_[member]) {
            for (const SignificantMatch& match : ofQuery(all_, own.query))
                distances_[&match - all_.data()] = distanceOf(match, members_[member]);
        }
    }

    /// The sum over the sequences of member `from` of their greatest distance; not symmetric.
    double getFamilyMemberDistance(std::size_t from) const {
        double sum = 0;
        double greatest = 0;
        for (const Term& term : terms_[from]) {
            greatest = std::max(greatest, distances_[term.match]);
            if (term.endsSequence)
                sum += std::exchange(greatest, 0);
        }
        return sum;
    }

private:
    struct Term {
        int match; ///< In `all_`.
        bool endsSequence;
    };

    /// In alphabetical order, which fixes the rounding of the sum.
    std::vector<Term> termsOf(std::vector<SignificantMatch> matches) const {
        std::ranges::sort(matches, {},
                          [](const auto& match) { return std::string_view(*match.sequence); });
        std::vector<Term> terms;
        for (auto match = matches.begin(); match != matches.end(); ++match) {
            const auto found =
                std::ranges::lower_bound(all_, match->place(), {}, &SignificantMatch::place);
            terms.push_back({static_cast<int>(found - all_.begin()),
                             match + 1 == matches.end() || match[1].sequence != match->sequence});
        }
        return terms;
    }

    std::vector<std::vector<SignificantMatch>> members_;
    std::vector<SignificantMatch> all_; ///< Each once, by query and rank.
    std::vector<std::vector<Term>> terms_;
    std::vector<double> distances_; ///< Of each of `all_` to the member aimed at.
};

DistanceMatrix fromCaller(const double* const* rows, unsigned int size) {
    DistanceMatrix distances(size);
    for (unsigned int i = 1; i < size; ++i)
        distances[i].assign(rows[i], rows[i] + i);
    return distances;
}

/// A square matrix whose rows and row array the caller deletes; null for fewer than two members.
double** forCaller(const DistanceMatrix& distances) {
    const std::size_t size = distances.size();
    if (size < 2)
        return nullptr;
    std::vector<std::unique_ptr<double[]>> rows;
    for (const std::vector<double>& row : distances)
        std::ranges::copy(row, rows.emplace_back(std::make_unique<double[]>(size)).get());
    auto matrix = std::make_unique<double*[]>(size);
    std::ranges::transform(rows, matrix.get(), [](auto& row) { return row.release(); });
    return matrix.release();
}

} // namespace

DistanceMatrix distancesWithin(int hit, const zv_vorlexresultsbase& engine) {
    std::vector<const zv_protein*> members;
    for (const zv_protein* member = engine.getHit(hit); member;
         member = engine.getNextFamilyProtein(hit, static_cast<int>(members.size())))
        members.push_back(member);
    DistanceMatrix distances(members.size());
    if (members.size() < 2)
        return distances;

    StringSet sequences;
    std::vector<std::vector<SignificantMatch>> matches;
    for (std::size_t i = 0; i < members.size(); ++i) {
        matches.push_back(significantMatchesOf(*members[i], engine, sequences));
        distances[i].resize(i);
    }
    // A pair gets the smaller of its two directions: first that to the earlier member.
    FamilyMeasure measure(std::move(matches));
    for (std::size_t to = 0; to < members.size(); ++to) {
        measure.aimAt(to);
        for (std::size_t from = 0; from < to; ++from)
            distances[to][from] =
                std::min(distances[to][from], measure.getFamilyMemberDistance(from));
        for (std::size_t from = to + 1; from < members.size(); ++from)
            distances[from][to] = measure.getFamilyMemberDistance(from);
    }
    return distances;
}

bool zv_peptidesummarybase::getTreeClusterNodes(
    int hit, std::vector<int>& left, std::vector<int>& right, std::vector<double>& distance,
    TREE_CLUSTER_METHOD method, double*** distanceMatrix, unsigned int* matrixSize) const {
    constexpr const char* kName = "kestrix_internal::zv_peptidesummarybase::getTreeClusterNodes";
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS1, kName, hit);
    const auto clearTree = [&] {
        left.clear();
        right.clear();
        distance.clear();
    };
    clearTree();
    if (!checkCreated(kName, CT_INFERENCING))
        return false;

    bool enoughMemory = true;
    if (isCacheOpen()) {
        // The cache keeps the trees of the three methods; any other clusters as the first.
        using enum zentavo::zv_vorlexresults::TREE_CLUSTER_METHOD;
        const bool stored = method >= TCM_FIRST_VALUE && method <= TCM_LAST_VALUE;
        if (const zv_protein* lead = getHit(hit, 0))
            cache_->getProteinHitTree(hit, lead->getAccession(), lead->getDB(), left, right,
                                      distance, stored ? method : TCM_PAIRWISE_SINGLE);
    } else {
        const bool shared = distanceMatrix && matrixSize;
        const bool given = shared && *distanceMatrix && *matrixSize != 0;
        try {
            const DistanceMatrix distances =
                given ? fromCaller(*distanceMatrix, *matrixSize) : distancesWithin(hit, *this);
            splitNodes(treecluster(distances, linkageOf(method)), left, right, distance);
            if (shared && !given) {
                *distanceMatrix = forCaller(distances);
                *matrixSize = static_cast<unsigned int>(distances.size());
            }
        } catch (const std::bad_alloc&) {
            clearTree();
            enoughMemory = false;
        }
    }
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT, kName);
    return enoughMemory;
}

} // namespace kestrix_internal
