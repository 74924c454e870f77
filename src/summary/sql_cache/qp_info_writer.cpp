#include "summary/sql_cache/qp_info_writer.hpp"

#include "kestrix/results/results_database.hpp"
#include "sql/shared_connection.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/sql_cache/schema.hpp"
#include "summary/sql_cache/summary_rows.hpp"

#include <algorithm>

namespace kestrix_internal {

QPinfoDB::QPinfoDB(int paramsId, std::shared_ptr<zv_sqlpp11_connection> connection,
                   const zentavo::zv_vorlexresfile_vxq& resultsFile,
                   const zv_peptidesummarybase& summary)
    : connection_(std::move(connection)), paramsId_(paramsId), summary_(summary),
      siblingsApply_(resultsFile.anyFastaMatches(false) ==
                     resultsFile.anySpectralLibraryMatches(false)),
      done_(static_cast<std::size_t>(std::max(0, resultsFile.getNumQueries(0))) + 1) {
    connection_->execute(uniqueWithSubsetsTableStatement());
    infoRows_ = std::make_unique<SqlBatchInsert>(
        *connection_, insertOfSet("cached_data__q_p_info", paramsId_,
                                  "query_id,rank_id,pretty_rank,prot_first_appeared_in,is_unique,"
                                  "protein_hit_ids,ambiguity_group_id,ambiguity_siblings"));
}

QPinfoDB::~QPinfoDB() = default;

namespace {

std::uint64_t packedUniqueness(int query, int rank, bool unique) {
    return std::uint64_t{static_cast<std::uint32_t>(query)} << 32 |
           std::uint64_t{static_cast<std::uint32_t>(rank)} << 1 | std::uint64_t{unique};
}

} // namespace

std::string QPinfoDB::joinInts(const std::vector<int>& numbers) {
    std::string text;
    for (const int number : numbers)
        text += std::to_string(number) + ",";
    return text;
}

/// What is stored of one rank. Read at once: the summary may hand out one object for all the
/// ranks that hold no match, and change it with each request.
struct QPinfoDB::RankValues {
    bool held = false;
    bool anyMatch = false;
    bool hasSequence = false;
    int prettyRank = 0;
    int firstProtein = 0;
    int group = 0;
    std::vector<int> hits;
};

std::vector<int> QPinfoDB::ambiguitySiblings(const RankValues& match,
                                             const std::vector<RankValues>& byRank) const {
    std::vector<int> siblings;
    if (!siblingsApply_ || !match.hasSequence)
        return siblings;
    bool first = true;
    for (int rank = static_cast<int>(byRank.size()) - 1; rank >= 1; --rank) {
        // A rank without a match is held as an empty match, which stands in no group.
        const RankValues& other = byRank[rank];
        if (!other.held || !other.anyMatch || other.group == 0)
            continue;
        // A group named after the highest rank that has one is not an ambiguity group.
        if (std::exchange(first, false) && other.group == rank)
            return {};
        if (other.group == match.group)
            siblings.push_back(rank);
    }
    return siblings;
}

void QPinfoDB::saveQuery(int query, bool completing) {
    if (query < 1 || static_cast<std::size_t>(query) >= done_.size() || done_[query])
        return;
    // Marked first: uniqueness may be worked out through proteins that ask for this query again.
    done_[query] = true;
    const int maxRank = summary_.getMaxRankValue();
    std::vector<RankValues> byRank(static_cast<std::size_t>(std::max(0, maxRank)) + 1);
    for (int rank = 1; rank <= maxRank; ++rank) {
        zv_peptide* match = nullptr;
        if (!summary_.getPeptide(query, rank, match) || match == nullptr)
            continue;
        byRank[rank] = {.held = true,
                        .anyMatch = match->getAnyMatch(),
                        .hasSequence =
                            !match->getPeptideStr(true, zv_peptide::PSM_COMPLETE).empty(),
                        .prettyRank = match->getPrettyRank() != 0 ? match->getPrettyRank() : rank,
                        .firstProtein = match->getFirstProtAppearedIn(),
                        .group = match->getAmbiguityGroupId(),
                        .hits = match->getProteins()};
    }
    for (int rank = 1; rank <= maxRank; ++rank) {
        const RankValues& match = byRank[rank];
        if (!match.held)
            continue;
        const bool unique =
            completing || summary_.isPeptideUnique(query, rank, zv_vorlexresults::UPR_DEFAULT);
        infoRows_->add(query, rank, match.prettyRank, match.firstProtein, unique,
                       joinInts(match.hits), match.group,
                       joinInts(ambiguitySiblings(match, byRank)));
        uniqueWithSubsets_.push_back(packedUniqueness(
            query, rank,
            summary_.isPeptideUnique(query, rank, zv_vorlexresults::UPR_WITHIN_FAMILY_MEMBER)));
    }
    // Nothing reads the two tables while they are written: the rows go in full statements, the
    // last ones before the set can be marked complete.
}

void QPinfoDB::saveRemainingQueries() {
    for (std::size_t query = 1; query < done_.size(); ++query)
        if (!done_[query])
            saveQuery(static_cast<int>(query), true);
    infoRows_->flush();

    // Queries and ranks are positive: the numbers sort as their keys do.
    std::ranges::sort(uniqueWithSubsets_);
    SqlBatchInsert uniqueRows(*connection_, insertOfSet(kUniqueWithSubsetsTable, paramsId_,
                                                        "query_id,rank_id,is_unique"));
    for (const std::uint64_t row : uniqueWithSubsets_)
        uniqueRows.add(static_cast<int>(row >> 32), static_cast<int>((row & 0xffffffffU) >> 1),
                       (row & 1) != 0);
    uniqueRows.flush();
    uniqueWithSubsets_ = {};
}

} // namespace kestrix_internal
