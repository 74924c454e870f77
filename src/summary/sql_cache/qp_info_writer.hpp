#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zentavo {
class zv_vorlexresfile_vxq;
} // namespace zentavo

namespace kestrix_internal {

class SqlBatchInsert;
class zv_sqlpp11_connection;
class zv_peptidesummarybase;

/// Writes cached_data__q_p_info, and whether each match is unique with subsets, while protein
/// inference is written in full.
///
/// A match's uniqueness is taken when the summary first asks for its query to be saved, as the
/// protein figures are worked out, and is kept in a byte for each query and rank; a query that is
/// never asked for counts as unique. All rows go in at the end, query by query in key order, so
/// that each extends the tables' key indexes at their ends rather than in places looked up from
/// their roots: the other values of a match do not change once its proteins are inferred.
class QPinfoDB {
public:
    QPinfoDB(int paramsId, std::shared_ptr<zv_sqlpp11_connection> connection,
             const zentavo::zv_vorlexresfile_vxq& resultsFile,
             const zv_peptidesummarybase& summary);
    ~QPinfoDB();

    /// Takes whether each match of `query` is unique, unless it was taken already; `completing`
    /// marks the final pass, whose matches are taken as any others, the summary's own answer.
    /// Queries outside 1 to the number of queries are ignored.
    void saveQuery(int query, bool completing);
    /// Takes every query not yet saved, as the final pass, and writes the rows of every query in
    /// ascending order; once, after which the writer takes nothing more.
    void saveRemainingQueries();

    /// Numbers each followed by ",".
    static std::string joinInts(const std::vector<int>& numbers);

private:
    struct RankValues;

    /// The ranks that share the ambiguity group of `match`, in descending order, from the
    /// values of its query by rank.
    std::vector<int> ambiguitySiblings(const RankValues& match,
                                       const std::vector<RankValues>& byRank) const;
    /// The values of each rank of `query` that holds a match, read at once.
    void readRanks(int query, std::vector<RankValues>& byRank) const;
    /// The rows of both tables, query by query, from the marks taken.
    void writeRows();
    std::uint8_t& marksOf(int query, int rank) { return marks_[query * rankSlots_ + rank]; }

    std::shared_ptr<zv_sqlpp11_connection> connection_;
    const int paramsId_;
    const zv_peptidesummarybase& summary_;
    /// Whether the search's target matches come from both kinds of database or from neither.
    const bool siblingsApply_;
    const int maxRank_;
    /// Ranks 0 to the highest: rank 0 of a query marks it as saved.
    const std::size_t rankSlots_;
    const std::size_t numQueries_;
    /// For each query and rank, the bits of `Mark`.
    std::vector<std::uint8_t> marks_;
};

} // namespace kestrix_internal
