// The statistics of a summary and its counts of matches above the thresholds, as the SQL summary
// cache gives them back. Each table is read once for a parameter set.

#include <algorithm>
#include <span>

#include "kestrix/results/results_database.hpp"
#include "platform/string_utilities.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

namespace kestrix_internal {

namespace {

// Where each count of a hit-count row stands among the ten counts.
enum HitCountColumn : std::size_t {
    kTotal,
    kSeqFasta,
    kPsmSL,
    kPsmBoth,
    kSeqSL,
    kSeqBoth,
    kPsmEt1st,
    kPsmEt2nd,
    kSeqEt1st,
    kSeqEt2nd,
};

constexpr int kHomology = 0;
constexpr int kIdentity = 1;

} // namespace

const GeneralStats& zv_peptidesumsql::loadGeneralStats() const {
    SqlReadCaches& caches = readCaches();
    if (caches.generalStats)
        return *caches.generalStats;
    // Until a row is found, every statistic reads as nothing, and the next question asks again.
    static const GeneralStats kNone;
    auto rows = connection_->run(
        "SELECT cached_stats__general_stats.params_id, "
        "cached_stats__general_stats.avg_identity_threshold, "
        "cached_stats__general_stats.avg_identity_threshold_sl, "
        "cached_stats__general_stats.decoy_one_in_x_prob_rnd, "
        "cached_stats__general_stats.ions_score_histogram_top_match_vorlex, "
        "cached_stats__general_stats.ions_score_histogram_top_10_vorlex, "
        "cached_stats__general_stats.ions_score_histogram_top_match_sl, "
        "cached_stats__general_stats.ions_score_histogram_top_10_sl, "
        "cached_stats__general_stats.sl_score_stats_vorlex_mean, "
        "cached_stats__general_stats.sl_score_stats_vorlex_stdev, "
        "cached_stats__general_stats.sl_score_stats_library_mean, "
        "cached_stats__general_stats.sl_score_stats_library_stdev, "
        "cached_stats__general_stats.target_fdr_min_probability, "
        "cached_stats__general_stats.err_tol_min_probability, "
        "cached_stats__general_stats.top_50_scores, "
        "cached_stats__general_stats.non_specific_cleavage_count, "
        "cached_stats__general_stats.empai_min_cleavage, "
        "cached_stats__general_stats.empai_max_cleavage, "
        "cached_stats__general_stats.unassigned_count, "
        "cached_stats__general_stats.num_hits, "
        "cached_stats__general_stats.is_na, "
        "cached_stats__general_stats.num_family_members "
        "FROM cached_stats__general_stats WHERE (cached_stats__general_stats.params_id=?)",
        {paramsId_});
    if (!rows)
        return kNone;
    const auto integer = [&](int column) { return static_cast<int>(rows.integer(column)); };
    GeneralStats stats;
    stats.averageIdentityThreshold = integer(1);
    stats.averageIdentityThresholdLibrary = integer(2);
    stats.decoyOneInX = rows.real(3);
    stats.histograms = {parseIntVec(rows.textView(4)), parseIntVec(rows.textView(5)),
                        parseIntVec(rows.textView(6)), parseIntVec(rows.textView(7))};
    stats.libraryScoreStats = {rows.real(8), rows.real(9), rows.real(10), rows.real(11)};
    stats.targetFdrMinProbability = rows.real(12);
    stats.errTolMinProbability = rows.real(13);
    stats.top50Scores = parseDoubleVec(rows.textView(14));
    stats.nonSpecificCleavageCount = integer(15);
    stats.empaiMinCleavage = integer(16);
    stats.empaiMaxCleavage = integer(17);
    stats.unassignedCount = integer(18);
    stats.numHits = integer(19);
    stats.isNucleicAcid = rows.boolean(20);
    stats.numFamilyMembers = integer(21);
    return caches.generalStats.emplace(std::move(stats));
}

const HitCountsData& zv_peptidesumsql::hitCounts(bool decoyCounts, int thresholdType) const {
    SqlReadCaches& caches = readCaches();
    if (!caches.hitCounts && !loadHitCounts())
        warnOfUnreadableRow("the counts of hits above the thresholds in "
                            "cached_stats__hit_counts_above_threshold");
    return (*caches.hitCounts)[decoyCounts][thresholdType];
}

bool zv_peptidesumsql::loadHitCounts() const {
    constexpr std::string_view kCounts =
        "SELECT cached_stats__hit_counts_above_threshold.params_id, "
        "cached_stats__hit_counts_above_threshold.is_decoy, "
        "cached_stats__hit_counts_above_threshold.threshold_type, "
        "cached_stats__hit_counts_above_threshold.total, "
        "cached_stats__hit_counts_above_threshold.seq_fasta, "
        "cached_stats__hit_counts_above_threshold.psm_sl, "
        "cached_stats__hit_counts_above_threshold.psm_both, "
        "cached_stats__hit_counts_above_threshold.seq_sl, "
        "cached_stats__hit_counts_above_threshold.seq_both, "
        "cached_stats__hit_counts_above_threshold.psm_et_first_pass, "
        "cached_stats__hit_counts_above_threshold.psm_et_second_pass, "
        "cached_stats__hit_counts_above_threshold.seq_et_first_pass, "
        "cached_stats__hit_counts_above_threshold.seq_et_second_pass "
        "FROM cached_stats__hit_counts_above_threshold "
        "WHERE (cached_stats__hit_counts_above_threshold.params_id=?) "
        "ORDER BY cached_stats__hit_counts_above_threshold.rowid ASC";
    auto& counts = readCaches().hitCounts.emplace();
    const auto take = [&counts](SqlRows& rows) {
        for (; rows; rows.next()) {
            HitCountsData data;
            for (std::size_t i = 0; i < data.counts.size(); ++i)
                data.counts[i] = static_cast<int>(rows.integer(static_cast<int>(i) + 3));
            // The first row of a pair wins.
            counts[rows.boolean(1)].try_emplace(static_cast<int>(rows.integer(2)), data);
        }
    };
    // A malformed record is told to the caller, who gives the file up; a failure of another
    // kind stops the connection, as that of any statement does.
    return !readTellingDamage(kCounts, {paramsId_}, take, [&counts] {
                counts.clear();
            }).failedOnDamage();
}

void zv_peptidesumsql::fourHitCounts(std::size_t column, int& aboveIdentity,
                                     int& decoyAboveIdentity, int& aboveHomology,
                                     int& decoyAboveHomology) const {
    const std::lock_guard lock(mutex_);
    aboveIdentity = hitCounts(false, kIdentity).counts[column];
    decoyAboveIdentity = hitCounts(true, kIdentity).counts[column];
    aboveHomology = hitCounts(false, kHomology).counts[column];
    decoyAboveHomology = hitCounts(true, kHomology).counts[column];
}

std::string zv_peptidesumsql::getBugsFixed() const {
    return " 10995 11018 11344 11425 12123 12317 12447 13759 ";
}

bool zv_peptidesumsql::isNucleicAcid() const {
    const std::lock_guard lock(mutex_);
    return loadGeneralStats().isNucleicAcid;
}

void zv_peptidesumsql::getAvePepIdentThresh(int& average, int& averageSL) const {
    const std::lock_guard lock(mutex_);
    const GeneralStats& stats = loadGeneralStats();
    average = stats.averageIdentityThreshold;
    averageSL = stats.averageIdentityThresholdLibrary;
}

double zv_peptidesumsql::getTargetFdrMinProbability() const {
    const std::lock_guard lock(mutex_);
    return loadGeneralStats().targetFdrMinProbability;
}

double zv_peptidesumsql::getErrTolMinProbability() const {
    const std::lock_guard lock(mutex_);
    return loadGeneralStats().errTolMinProbability;
}

int zv_peptidesumsql::getNumHits() const {
    const std::lock_guard lock(mutex_);
    return loadGeneralStats().numHits;
}

void zv_peptidesumsql::getTop50Scores(double* scores) const {
    const std::lock_guard lock(mutex_);
    const GeneralStats& stats = loadGeneralStats();
    if (!scores)
        return;
    const std::span all(scores, std::tuple_size_v<TopProteinScores>);
    const auto stored = std::min(stats.top50Scores.size(), all.size());
    std::copy_n(stats.top50Scores.begin(), stored, all.begin());
    std::fill(all.begin() + static_cast<std::ptrdiff_t>(stored), all.end(), 0.0);
}

bool zv_peptidesumsql::getHitCounts(double& oneInXprobRnd, int& numAboveIdentity,
                                    int& numDecoyAboveIdentity, int& numAboveHomology,
                                    int& numDecoyAboveHomology) const {
    {
        const std::lock_guard lock(mutex_);
        oneInXprobRnd = loadGeneralStats().decoyOneInX;
    }
    fourHitCounts(kTotal, numAboveIdentity, numDecoyAboveIdentity, numAboveHomology,
                  numDecoyAboveHomology);
    return true;
}

void zv_peptidesumsql::getHitCountsSeqFasta(int& a, int& b, int& c, int& d) const {
    fourHitCounts(kSeqFasta, a, b, c, d);
}
void zv_peptidesumsql::getHitCountsPsmSL(int& a, int& b, int& c, int& d) const {
    fourHitCounts(kPsmSL, a, b, c, d);
}
void zv_peptidesumsql::getHitCountsPsmBoth(int& a, int& b, int& c, int& d) const {
    fourHitCounts(kPsmBoth, a, b, c, d);
}
void zv_peptidesumsql::getHitCountsSeqSL(int& a, int& b, int& c, int& d) const {
    fourHitCounts(kSeqSL, a, b, c, d);
}
void zv_peptidesumsql::getHitCountsSeqBoth(int& a, int& b, int& c, int& d) const {
    fourHitCounts(kSeqBoth, a, b, c, d);
}
void zv_peptidesumsql::getHitCountsPsmEt1st(int& a, int& b, int& c, int& d) const {
    fourHitCounts(kPsmEt1st, a, b, c, d);
}
void zv_peptidesumsql::getHitCountsPsmEt2nd(int& a, int& b, int& c, int& d) const {
    fourHitCounts(kPsmEt2nd, a, b, c, d);
}
void zv_peptidesumsql::getHitCountsSeqEt1st(int& a, int& b, int& c, int& d) const {
    fourHitCounts(kSeqEt1st, a, b, c, d);
}
void zv_peptidesumsql::getHitCountsSeqEt2nd(int& a, int& b, int& c, int& d) const {
    fourHitCounts(kSeqEt2nd, a, b, c, d);
}

int zv_peptidesumsql::getUnassigned(std::string& text) const {
    text.clear();
    const std::lock_guard lock(mutex_);
    return loadGeneralStats().unassignedCount;
}

std::vector<UnassignedMatch> zv_peptidesumsql::readUnassignedMatches() const {
    const std::lock_guard lock(mutex_);
    std::vector<UnassignedMatch> matches;
    if (!connection_)
        return matches;
    // They stand under hit 0 of the q/p list, the query numbered within its own file.
    for (auto rows = connection_->run(
             "SELECT cached_protein_inference__q_p_list.query_shift,"
             "cached_protein_inference__q_p_list.local_q,cached_protein_inference__q_p_list.p,"
             "cached_protein_inference__q_p_list.score,"
             "cached_protein_inference__q_p_list.intensity "
             "FROM cached_protein_inference__q_p_list "
             "WHERE ((cached_protein_inference__q_p_list.params_id=?) AND "
             "(cached_protein_inference__q_p_list.hit_id=0)) "
             "ORDER BY cached_protein_inference__q_p_list.rowid ASC",
             {paramsId_});
         rows; rows.next())
        matches.push_back({static_cast<int>(rows.integer(0) + rows.integer(1)),
                           static_cast<int>(rows.integer(2)), rows.real(3), rows.real(4)});
    return matches;
}

void zv_peptidesumsql::getIonsScoreHistograms(std::vector<int>& topMatch, std::vector<int>& top10,
                                              std::vector<int>& topMatchSL,
                                              std::vector<int>& top10SL) const {
    const std::lock_guard lock(mutex_);
    const IonsScoreHistograms& histograms = loadGeneralStats().histograms;
    topMatch = histograms.topMatch;
    top10 = histograms.topTen;
    topMatchSL = histograms.topMatchLibrary;
    top10SL = histograms.topTenLibrary;
}

void zv_peptidesumsql::getSLScoreStats(double* stats) const {
    const std::lock_guard lock(mutex_);
    const LibraryScoreStats& stored = loadGeneralStats().libraryScoreStats;
    if (!stats)
        return;
    stats[0] = stored.vorlexMean;
    stats[1] = stored.vorlexStdev;
    stats[2] = stored.libraryMean;
    stats[3] = stored.libraryStdev;
}

int zv_peptidesumsql::getNumFamilyMembers() const {
    const std::lock_guard lock(mutex_);
    return loadGeneralStats().numFamilyMembers;
}

bool zv_peptidesumsql::getEmPAICleavage(int& minimum, int& maximum) const {
    const std::lock_guard lock(mutex_);
    const GeneralStats& stats = loadGeneralStats();
    minimum = stats.empaiMinCleavage;
    maximum = stats.empaiMaxCleavage;
    return true;
}

} // namespace kestrix_internal
