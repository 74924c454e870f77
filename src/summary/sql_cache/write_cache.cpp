/*
 * Fills one parameter set of the SQLite cache from a finished summary and marks it valid as the
 * last step. writeCache() runs the writers one after another; they share connection_ and tag their
 * rows with paramsId_, and none of them reports an error, so connection_->ok() is read once before
 * the mark and once after it. The modification counts must be written before the general
 * statistics, which read them from the summary. A run ends either with the summary reading from
 * the new set or with a switch to the database in memory; abandonSet() is the way out for a set
 * that is not to be written.
 */
#include "kestrix/results/results_database.hpp"
#include "sql/shared_connection.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/qp_info_writer.hpp"
#include "summary/sql_cache/schema.hpp"

#include <charconv>

namespace kestrix_internal {
namespace {

constexpr int kTopScores = 50;
// The precision that "%f" has by default: 1.5 becomes 1.500000.
constexpr int kFixedDecimals = 6;

using CountOf = long (zv_vorlexresultsbase::*)(double, DECOY_STATS_COUNT_TYPE, DB_MATCH_TYPE) const;

/// The rows of cached_stats__hit_counts_above_threshold, in the order they are written.
struct HitCountRow {
    bool decoy;
    // 0 stands for the homology threshold and 1 for the identity threshold, as kHitCountRows pairs
    // them with the functions.
    int thresholdType;
    // A pointer to member, so that one loop in writeHitCounts() can call four functions of the
    // same signature.
    CountOf count;
};

// The labels of a row come from the same entry as its function, so an entry has to change as a
// whole.
constexpr HitCountRow kHitCountRows[] = {
    {false, 0, &zv_vorlexresultsbase::getNumHitsAboveHomology},
    {false, 1, &zv_vorlexresultsbase::getNumHitsAboveIdentity},
    {true, 0, &zv_vorlexresultsbase::getNumDecoyHitsAboveHomology},
    {true, 1, &zv_vorlexresultsbase::getNumDecoyHitsAboveIdentity},
};

// The two arguments that select one count. The entries of kCountColumns are matched to the column
// names in writeHitCounts() by position alone, so the two lists must change together.
struct CountKind {
    DECOY_STATS_COUNT_TYPE countType;
    DB_MATCH_TYPE matchType;
};

/// The count columns of a row, total to seq_et_second_pass.
constexpr CountKind kCountColumns[] = {
    {DS_COUNT_PSM, DM_FASTA},
    {DS_COUNT_SEQUENCE, DM_FASTA},
    {DS_COUNT_PSM, DM_SPECTRAL_LIBRARY},
    {DS_COUNT_PSM, DM_BOTH},
    {DS_COUNT_SEQUENCE, DM_SPECTRAL_LIBRARY},
    {DS_COUNT_SEQUENCE, DM_BOTH},
    {DS_COUNT_PSM, DM_FASTA_FIRST_PASS},
    {DS_COUNT_PSM, DM_FASTA_SECOND_PASS},
    {DS_COUNT_SEQUENCE, DM_FASTA_FIRST_PASS},
    {DS_COUNT_SEQUENCE, DM_FASTA_SECOND_PASS},
};

std::string literal(const SqlValue& value) {
    return value.literal();
}

/// As "%f" writes it in the C locale, whatever the process's locale is.
std::string fixedText(double value) {
    // Room for the longest finite value: -DBL_MAX takes a sign, 309 digits, a point and 6
    // decimals, 317 characters. The conversion therefore cannot run out of space, and only its end
    // pointer is used.
    char text[400];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, kFixedDecimals)
            .ptr;
    // std::to_chars() writes no terminating zero, so the length has to come from the end pointer.
    return std::string(text, end);
}

std::string blobLiteral(const std::vector<std::byte>& bytes) {
    return literal(SqlBlob{bytes});
}

} // namespace

// Takes beingCreated_ with an exchange, so of this call and abandonSet() only the first to come
// finds it set. The flag is cleared even where the call then returns because the summary already
// reads from a cache or lives in memory.
void zv_peptidesumsql::writeCache(
    zv_peptidesummarybase& summary, const std::vector<unsigned short>& activeRanks,
    const std::vector<unsigned short>& inactiveRanks, const std::vector<bool>& significantTarget,
    const std::vector<bool>& significantDecoy, const std::vector<UnassignedMatch>& unassigned,
    const std::vector<int>& histogramTopMatch, const std::vector<int>& histogramTop10,
    const std::vector<int>& histogramTopMatchSL, const std::vector<int>& histogramTop10SL,
    const std::vector<PercolatorScores>& percolator, const zv_proteininference& inference,
    const LibraryScoreStats& libraryStats) {
    // Only the set that prepareToCreate() added is written; it stays invalid unless all goes in.
    const bool writing = beingCreated_.exchange(false);
    if (openForReading_ || inMemory_)
        return;
    // A file that could not be opened, locked or written: the summary is searched in memory.
    if (!writing || !connection_ || !connection_->ok()) {
        switchToMemoryDatabase();
        return;
    }
    resultsFile_.outputKeepAlive(zv_vorlexresfilebase::KA_CREATECACHE_CC, 0, "", 0, 0);

    writeComponentIntensities(summary);
    writePercolatorFiles();
    writePercolatorScores(percolator);
    writeQueryLists(summary);
    writeHitCounts(summary);
    writeMiscData(activeRanks, inactiveRanks, significantTarget, significantDecoy);
    writeUnassigned(unassigned);
    // An index made here is kept up by every later insert into its table, while those of
    // cacheIndexesAfterRows() are built in one go over rows that are already there.
    createReadIndexes(cacheIndexesBeforeRows());
    // A hit of -1 asks for all hits, and with them for the information of the queries.
    writeProteinInference(summary, inference, -1);
    // Counts the modifications if the summary has not yet; the general statistics need them.
    writeModificationCounts(summary);
    writeGeneralStats(summary, inference, histogramTopMatch, histogramTop10, histogramTopMatchSL,
                      histogramTop10SL, libraryStats);
    createReadIndexes(cacheIndexesAfterRows());
    attachResultsFiles();

    if (connection_->ok())
        connection_->run("UPDATE cached_protein_inference__pepsum_params SET valid_data=1 "
                         "WHERE params_id=" +
                         std::to_string(paramsId_));
    // Only once the set is marked: a failed UPDATE leaves a cache that nobody reads.
    openForReading_ = connection_->ok();
    // Runs after success and failure alike, but not before the UPDATE: exclusive mode keeps other
    // connections out until the set is either marked or given up.
    setNormalLockingMode(*connection_);
    holdsWriteLock_ = false;
    if (!openForReading_)
        switchToMemoryDatabase();
    else
        recordFailuresAsLosses();
}

// Acts only on a set that is still waiting to be written. The exchange comes first in the
// condition, so the flag is cleared whatever the other two say, and a second call returns at once.
// The set is never marked valid here.
void zv_peptidesumsql::abandonSet() {
    if (!beingCreated_.exchange(false) || openForReading_ || inMemory_)
        return;
    // Exclusive mode keeps the lock and an emptied journal until the mode changes: another maker
    // of the file would wait for this summary to go, and every reader would look at the journal.
    if (connection_ && connection_->ok())
        setNormalLockingMode(*connection_);
    holdsWriteLock_ = false;
    switchToMemoryDatabase();
}

// writeProteinInference() makes qpInfoWriter_ when it writes all hits and resets it at its end.
// Without a writer the call does nothing.
void zv_peptidesumsql::saveQPinfo(int query) {
    if (qpInfoWriter_)
        qpInfoWriter_->saveQuery(query, false);
}

void zv_peptidesumsql::writeComponentIntensities(const zv_peptidesummarybase& summary) {
    const ComponentIntensities& table = summary.componentIntensities();
    // Without intensities the names of the components are not written either.
    if (table.intensities.empty())
        return;
    const std::string set = std::to_string(paramsId_);
    // One transaction spans both loops; otherwise SQLite would commit each row by itself.
    SqlTransaction transaction(*connection_);
    const std::string components = "INSERT INTO cached_data__components (params_id, "
                                   "component_id, component_name) VALUES (" +
                                   set + ", ?, ?)";
    // The map goes from name to number while the statement takes the number first, hence the
    // swapped order.
    for (const auto& [name, number] : table.componentNumbers)
        connection_->run(components, {number, name});
    const std::string intensities =
        "INSERT INTO cached_data__component_intensities (params_id, component_id, query_id, "
        "rank_id, intensity, raw_intensity) VALUES (" +
        set + ", ?, ?, ?, ?, ?)";
    for (const auto& [key, values] : table.intensities)
        connection_->run(intensities,
                         {key.component, key.query, key.rank, values.first, values.second});
    transaction.commit();
}

void zv_peptidesumsql::writeHitCounts(const zv_peptidesummarybase& summary) {
    // The level the counts were made for, as the engine takes it: a threshold of 0 is not
    // "one in infinity".
    const double oneInX =
        zv_vorlexresultsbase::getValidOneInXprobRnd(1 / summary.getProbabilityThreshold());
    std::string sql = "INSERT INTO cached_stats__hit_counts_above_threshold (params_id, "
                      "is_decoy, threshold_type, total, seq_fasta, psm_sl, psm_both, seq_sl, "
                      "seq_both, psm_et_first_pass, psm_et_second_pass, seq_et_first_pass, "
                      "seq_et_second_pass) VALUES ";
    bool firstRow = true;
    for (const HitCountRow& row : kHitCountRows) {
        sql += firstRow ? "(" : ", (";
        firstRow = false;
        sql += std::to_string(paramsId_) + ", " + (row.decoy ? "1" : "0") + ", " +
               std::to_string(row.thresholdType);
        // Follows the order of the column list above. The functions return long, and each count is
        // narrowed to int before it is written.
        for (const CountKind& kind : kCountColumns)
            sql += ", " + std::to_string(static_cast<int>(
                              (summary.*row.count)(oneInX, kind.countType, kind.matchType)));
        sql += ")";
    }
    connection_->run(sql);
}

// Inserts exactly one row for the set, with params_id alone if all four lists are empty.
void zv_peptidesumsql::writeMiscData(const std::vector<unsigned short>& activeRanks,
                                     const std::vector<unsigned short>& inactiveRanks,
                                     const std::vector<bool>& significantTarget,
                                     const std::vector<bool>& significantDecoy) {
    std::string columns = "params_id";
    std::string values = std::to_string(paramsId_);
    // Grows both texts in step, so that the n-th name always belongs to the n-th value. The
    // leading comma needs no check because params_id is already there.
    const auto add = [&](std::string_view column, const std::vector<std::byte>& blob) {
        columns += ", " + std::string(column);
        values += ", " + blobLiteral(blob);
    };
    // An empty list leaves its column NULL.
    if (!activeRanks.empty())
        add("src_ranks_active_sec", sourceRankBlob(activeRanks));
    if (!inactiveRanks.empty())
        add("src_ranks_inactive_sec", sourceRankBlob(inactiveRanks));
    if (!significantTarget.empty())
        add("query_has_significant_1st_pass_target", flagBlob(significantTarget));
    if (!significantDecoy.empty())
        add("query_has_significant_1st_pass_decoy", flagBlob(significantDecoy));
    connection_->run("INSERT INTO cached_data__misc (" + columns + ") VALUES (" + values + ")");
}

// Collects names and values pairwise and writes them as one row, so a statistic that does not
// apply is simply left out of the INSERT.
void zv_peptidesumsql::writeGeneralStats(const zv_peptidesummarybase& summary,
                                         const zv_proteininference& inference,
                                         const std::vector<int>& histogramTopMatch,
                                         const std::vector<int>& histogramTop10,
                                         const std::vector<int>& histogramTopMatchSL,
                                         const std::vector<int>& histogramTop10SL,
                                         const LibraryScoreStats& libraryStats) {
    const double probability = summary.getProbabilityThreshold();
    // At a threshold of 0 the plain quotient is infinite. Only this value passes through
    // getValidOneInXprobRnd(); the average thresholds below take the quotient itself.
    const double oneInX = zv_vorlexresultsbase::getValidOneInXprobRnd(1 / probability);
    std::string top50;
    // Each score is followed by a comma, the last one too: 12.5 and 3 give "12.500000,3.000000,".
    // Splitting at the commas therefore yields an empty piece at the end.
    for (int number = 1; number <= kTopScores; ++number)
        top50 += fixedText(summary.getProteinScoreForHistogram(number)) + ",";
    const auto [shortest, longest] = summary.ensureEmPAILengthRange();

    std::string columns;
    std::string values;
    // Both texts start empty here, so the comma depends on whether something came before.
    const auto add = [&](std::string_view column, const SqlValue& value) {
        columns += (columns.empty() ? "" : ", ") + std::string(column);
        values += (values.empty() ? "" : ", ") + literal(value);
    };
    add("params_id", paramsId_);
    // The average thresholds as the text summaries' caches have them, from the level as it is.
    add("avg_identity_threshold",
        summary.getAvePeptideIdentityThreshold(1 / probability, DM_FASTA));
    add("avg_identity_threshold_sl",
        summary.getAvePeptideIdentityThreshold(1 / probability, DM_SPECTRAL_LIBRARY));
    add("decoy_one_in_x_prob_rnd", oneInX);
    const std::string topMatch = QPinfoDB::joinInts(histogramTopMatch);
    const std::string top10 = QPinfoDB::joinInts(histogramTop10);
    const std::string topMatchSL = QPinfoDB::joinInts(histogramTopMatchSL);
    const std::string top10SL = QPinfoDB::joinInts(histogramTop10SL);
    add("ions_score_histogram_top_match_vorlex", topMatch);
    add("ions_score_histogram_top_10_vorlex", top10);
    add("ions_score_histogram_top_match_sl", topMatchSL);
    add("ions_score_histogram_top_10_sl", top10SL);
    add("top_50_scores", top50);
    add("non_specific_cleavage_count", summary.modificationCounts().numNonSpecCleavage);
    add("empai_min_cleavage", shortest);
    add("empai_max_cleavage", longest);
    add("unassigned_count", summary.getNumberOfUnassigned());
    add("is_na", summary.isNA());
    add("num_hits", summary.getNumberOfHits());
    // Counts the members beyond one for each hit: 120 family members in 100 hits give 20.
    add("num_family_members", inference.getNumberOfFamilyMembers() - inference.getNumberOfHits());
    add("sl_score_stats_vorlex_mean", libraryStats.vorlexMean);
    add("sl_score_stats_vorlex_stdev", libraryStats.vorlexStdev);
    add("sl_score_stats_library_mean", libraryStats.libraryMean);
    add("sl_score_stats_library_stdev", libraryStats.libraryStdev);
    // The two minimum probabilities are named in the INSERT only for a summary with a target FDR
    // above 0 and for an error tolerant search respectively.
    if (summary.getResultsParameters().getTargetFDR() > 0)
        add("target_fdr_min_probability", probability);
    if (resultsFile_.isErrorTolerant())
        add("err_tol_min_probability", summary.getErrTolProbabilityThreshold());
    connection_->run("INSERT INTO cached_stats__general_stats (" + columns + ") VALUES (" + values +
                     ")");
}

} // namespace kestrix_internal
