#include "summary/sql_cache/qp_info_writer.hpp"

#include "kestrix/results/results_database.hpp"
#include "sql/shared_connection.hpp"
#include "summary/engine/peptide_summary_engine.hpp"

#include <algorithm>

namespace kestrix_internal {

QPinfoDB::QPinfoDB(int paramsId, std::shared_ptr<zv_sqlpp11_connection> connection,
                   const zentavo::zv_vorlexresfile_vxq& resultsFile,
                   const zv_peptidesummarybase& summary)
    : connection_(std::move(connection)), paramsId_(paramsId), summary_(summary),
      siblingsApply_(resultsFile.anyFastaMatches(false) ==
                     resultsFile.anySpectralLibraryMatches(false)),
      done_(static_cast<std::size_t>(std::max(0, resultsFile.getNumQueries(0))) + 1) {}

std::string QPinfoDB::joinInts(const std::vector<int>& numbers) {
    std::string text;
    for (const int number : numbers)
        text += std::to_string(number) + ",";
    return text;
}

std::vector<int> QPinfoDB::ambiguitySiblings(const zv_peptide& match,
                                             const std::vector<zv_peptide*>& byRank) const {
    std::vector<int> siblings;
    if (!siblingsApply_ || match.getPeptideStr(true, zv_peptide::PSM_COMPLETE).empty())
        return siblings;
    bool first = true;
    for (int rank = static_cast<int>(byRank.size()) - 1; rank >= 1; --rank) {
        const zv_peptide* other = byRank[rank];
        if (other == nullptr || other->getAmbiguityGroupId() == 0)
            continue;
        // A group named after the highest rank that has one is not an ambiguity group.
        if (std::exchange(first, false) && other->getAmbiguityGroupId() == rank)
            return {};
        if (other->getAmbiguityGroupId() == match.getAmbiguityGroupId())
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
    std::vector<zv_peptide*> byRank(static_cast<std::size_t>(std::max(0, maxRank)) + 1, nullptr);
    for (int rank = 1; rank <= maxRank; ++rank) {
        zv_peptide* match = nullptr;
        if (summary_.getPeptide(query, rank, match))
            byRank[rank] = match;
    }
    const std::string insert =
        "INSERT INTO cached_data__q_p_info (params_id, query_id, rank_id, pretty_rank, "
        "prot_first_appeared_in, is_unique, protein_hit_ids, ambiguity_group_id, "
        "ambiguity_siblings) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    for (int rank = 1; rank <= maxRank; ++rank) {
        const zv_peptide* match = byRank[rank];
        if (match == nullptr)
            continue;
        const bool unique =
            completing || summary_.isPeptideUnique(query, rank, zv_vorlexresults::UPR_DEFAULT);
        const int prettyRank = match->getPrettyRank() != 0 ? match->getPrettyRank() : rank;
        const std::string hits = joinInts(match->getProteins());
        const std::string siblings = joinInts(ambiguitySiblings(*match, byRank));
        connection_->run(insert,
                         {paramsId_, query, rank, prettyRank, match->getFirstProtAppearedIn(),
                          unique, hits, match->getAmbiguityGroupId(), siblings});
    }
}

void QPinfoDB::saveRemainingQueries() {
    for (std::size_t query = 1; query < done_.size(); ++query)
        if (!done_[query])
            saveQuery(static_cast<int>(query), true);
}

} // namespace kestrix_internal
