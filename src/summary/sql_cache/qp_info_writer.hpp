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
/// inference is written in full: each query once, at the summary's request or, for the queries
/// never requested, at the end.
///
/// The match information goes in as it is worked out, so that the rows that the first hits ask
/// for stand together in the table. Whether a match is unique with subsets is only ever looked up
/// by its key: those rows are held and go in at the end in key order, where each extends the
/// table's key index at its end rather than in a place looked up from its root.
class QPinfoDB {
public:
    QPinfoDB(int paramsId, std::shared_ptr<zv_sqlpp11_connection> connection,
             const zentavo::zv_vorlexresfile_vxq& resultsFile,
             const zv_peptidesummarybase& summary);
    ~QPinfoDB();

    /// Records every rank of `query` that holds a match, unless the query is done already;
    /// `completing` marks the final pass, whose rows count as unique. Queries outside 1 to the
    /// number of queries are ignored.
    void saveQuery(int query, bool completing);
    /// Records every query not yet done, in ascending order, and sends every row still held.
    void saveRemainingQueries();

    /// Numbers each followed by ",".
    static std::string joinInts(const std::vector<int>& numbers);

private:
    struct RankValues;

    /// The ranks that share the ambiguity group of `match`, in descending order, from the
    /// values of its query by rank.
    std::vector<int> ambiguitySiblings(const RankValues& match,
                                       const std::vector<RankValues>& byRank) const;

    std::shared_ptr<zv_sqlpp11_connection> connection_;
    const int paramsId_;
    const zv_peptidesummarybase& summary_;
    /// Whether the search's target matches come from both kinds of database or from neither.
    const bool siblingsApply_;
    std::vector<bool> done_;
    /// The rows of the match information, sent many queries at a time.
    std::unique_ptr<SqlBatchInsert> infoRows_;
    /// Whether each match is unique with subsets: the query in the upper 32 bits, the rank and
    /// the answer below, so that the numbers sort in key order.
    std::vector<std::uint64_t> uniqueWithSubsets_;
};

} // namespace kestrix_internal
