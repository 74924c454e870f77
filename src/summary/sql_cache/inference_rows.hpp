#pragma once

// The rows in which the SQL summary cache keeps the protein inference of a summary.

#include "sql/batch_insert.hpp"
#include "summary/engine/vocabulary.hpp"
#include "summary/inference/family_holdings.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kestrix_internal {

class zv_peptidesummarybase;
struct HitContents;
class zv_proteininference;
class zv_sqlpp11_connection;

/// A summary's query number as the cache keeps it in its query and rank lists: the number of the
/// queries of the results files before the query's own (0 for a single file), and the query's
/// number within its own file. The two add up to the summary's number.
struct SplitQuery {
    int shift = 0;
    int local = 0;
};

/// A query that no file holds is kept whole, with no shift.
SplitQuery splitQueryNumber(const zv_vorlexresfilebase& resultsFile, int query);

/// Writes the protein inference of hits to the fifteen inference tables, under one parameter set.
///
/// Rows are sent many at a time; flush() sends what is left, as the destructor does. A protein
/// that several hits hold gets its own rows once. The caller owns the transaction.
///
/// The matches of each protein are held until flush(), and then sent protein by protein in the
/// order of the proteins' ids, each protein's in the order they were made: the table's key index
/// then grows at its end, rather than in a place looked up from its root for each row.
class InferenceRowWriter {
public:
    InferenceRowWriter(zv_sqlpp11_connection& connection, int paramsId,
                       const zv_vorlexresfilebase& resultsFile,
                       const zv_peptidesummarybase& summary, const zv_proteininference& inference);
    ~InferenceRowWriter();

    InferenceRowWriter(const InferenceRowWriter&) = delete;
    InferenceRowWriter& operator=(const InferenceRowWriter&) = delete;

    /// Writes the hits `first` to `last` in order, and stops before the first that the inference
    /// has no protein for. With `reportProgress` each hit is reported to the results file, from 0
    /// to 50 percent over `numHits`.
    void writeHits(int first, int last, bool reportProgress, int numHits);

    void flush();

private:
    struct Statements;

    /// One row of cached_protein_inference__q_p_proteins, without its protein.
    struct HeldMatch {
        int query;
        int rank;
        bool ignored;
    };

    /// The rows of one protein in `heldMatches_`.
    struct HeldProtein {
        std::int64_t id;
        std::size_t start;
        std::size_t count;
    };

    void sendHeldMatches();

    void writeHit(int hit, const zv_protein& lead);
    void writeQueryRankList(int hit, const QueryRankList& matches, const QueryRankList& ignored);
    /// Numbers the lead and the family members; returns those proteins, each once.
    std::vector<const zv_protein*> numberFamily(int hit, const zv_protein& lead,
                                                MemberNumbers& numbers);
    void writeProteinMatches(const zv_protein& protein);
    /// Removes from `heldMatches_`, after `start`, each match that stands there before.
    void dropRepeatedMatches(std::size_t start);
    void writeFamilyMembers(int hit, const QueryRankList& matches, const MemberNumbers& numbers);
    void writeTrees(int hit, const zv_protein& lead);
    void writeProtein(const zv_protein& protein);
    /// Which of its matches are bold or have a check box, and which matches the protein holds
    /// that the lists of its hit leave out: neither can be worked out again from one hit.
    void writeMarks(const zv_protein& protein, int hit, const HitContents& contents);

    const zv_vorlexresfilebase& resultsFile_;
    const zv_peptidesummarybase& summary_;
    const zv_proteininference& inference_;
    std::unique_ptr<Statements> statements_;
    /// Whose protein rows, and whose match rows, are written. No protein is freed meanwhile.
    std::unordered_set<const zv_protein*> writtenProteins_;
    std::unordered_set<const zv_protein*> writtenProteinMatches_;
    std::vector<HeldMatch> heldMatches_;
    std::vector<HeldProtein> heldProteins_;
    /// Positions in a protein's held matches, reused from protein to protein.
    std::vector<std::uint32_t> repeatScratch_;
};

} // namespace kestrix_internal
