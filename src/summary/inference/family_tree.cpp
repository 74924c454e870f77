// The members of a family as a tree: those that owe their score to the same matches lie close.

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "platform/string_hash.hpp"
#include "statistics/clustering.hpp"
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
};

/// One member's matches, in two orders.
struct SignificantMatches {
    std::vector<SignificantMatch> byQuery;
    std::vector<SignificantMatch> bySequence;
};

SignificantMatches significantMatchesOf(const zv_protein& protein,
                                        const zv_vorlexresultsbase& engine, StringSet& sequences) {
    std::vector<SignificantMatch> matches;
    for (int n = 1; n <= protein.getNumPeptides(); ++n) {
        if (protein.getPeptideDuplicate(n, true) == zv_protein::DUPE_DuplicateSameQuery)
            continue;
        const int query = protein.getPeptideQuery(n);
        const int rank = protein.getPeptideP(n);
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
    SignificantMatches result{matches, matches};
    std::ranges::sort(result.byQuery, {},
                      [](const auto& match) { return std::pair(match.query, match.rank); });
    std::ranges::sort(result.bySequence, {},
                      [](const auto& match) { return std::string_view(*match.sequence); });
    return result;
}

/// How much of the match's score the other member cannot equal.
double distanceOf(const SignificantMatch& match, const SignificantMatches& other) {
    const auto sameQuery =
        std::ranges::equal_range(other.byQuery, match.query, {}, &SignificantMatch::query);
    if (std::ranges::count(sameQuery, match.rank, &SignificantMatch::rank) > 0)
        return 0;
    const auto rival =
        std::ranges::find(sameQuery, match.fromLibrary, &SignificantMatch::fromLibrary);
    if (rival == sameQuery.end())
        return match.margin;
    return rival->sequence == match.sequence ? 0 : std::abs(match.margin - rival->margin);
}

/// The sum over the sequences of `from` of their greatest distance; not symmetric.
double getFamilyMemberDistance(const SignificantMatches& from, const SignificantMatches& to) {
    double sum = 0;
    for (auto match = from.bySequence.begin(); match != from.bySequence.end();) {
        double greatest = 0;
        for (const std::string* sequence = match->sequence;
             match != from.bySequence.end() && match->sequence == sequence; ++match)
            greatest = std::max(greatest, distanceOf(*match, to));
        sum += greatest;
    }
    return sum;
}

/// Row i holds the distances of member i to members 0 to i - 1.
DistanceMatrix distancesWithin(int hit, const zv_vorlexresultsbase& engine) {
    std::vector<const zv_protein*> members;
    for (const zv_protein* member = engine.getHit(hit); member;
         member = engine.getNextFamilyProtein(hit, static_cast<int>(members.size())))
        members.push_back(member);
    DistanceMatrix distances(members.size());
    if (members.size() < 2)
        return distances;

    StringSet sequences;
    std::vector<SignificantMatches> matches;
    for (const zv_protein* member : members)
        matches.push_back(significantMatchesOf(*member, engine, sequences));
    for (std::size_t i = 0; i < members.size(); ++i) {
        distances[i].resize(i);
        for (std::size_t j = 0; j < i; ++j)
            distances[i][j] = std::min(getFamilyMemberDistance(matches[i], matches[j]),
                                       getFamilyMemberDistance(matches[j], matches[i]));
    }
    return distances;
}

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
        if (const zv_protein* lead = getHit(hit, 0))
            cache_->getProteinHitTree(hit, lead->getAccession(), lead->getDB(), left, right,
                                      distance, method);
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
