// A protein of a summary rebuilt from what the SQL summary cache stored of it.

#include "kestrix/results/results_database.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "logging/log_macros.hpp"
#include "platform/text.hpp"
#include "sql/shared_connection.hpp"
#include "summary/engine/match_table.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/protein_restore.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

#include <algorithm>

namespace kestrix_internal {

namespace {

/// Proteins loaded with statements of their own before one pass reads those of every protein:
/// more than the first hits of a report hold.
constexpr std::size_t kProteinsLoadedAlone = 256;

StoredProteinFigures readFigures(const SqlRows& row) {
    const auto integer = [&](int column) { return static_cast<int>(row.integer(column)); };
    StoredProteinFigures figures;
    figures.proteinId = row.integer(1);
    figures.score = row.real(2);
    figures.nonMudpitScore = row.real(3);
    figures.grouping = integer(4);
    figures.proteinSummaryHit = integer(5);
    figures.hitNumber = integer(6);
    figures.longestPeptideLen = integer(7);
    figures.isPmfMixture = row.boolean(8);
    figures.isUnigene = row.boolean(9);
    figures.updateScoreFromPepScores = row.boolean(10);
    figures.numPeptides = integer(11);
    figures.numDisplayPeptides = integer(12);
    figures.numDisplayPeptidesSignificant = integer(13);
    figures.numDistinctPeptides = integer(14);
    figures.numDistinctPeptidesSignificant = integer(15);
    figures.frame = integer(16);
    figures.longestSigPeptideLen = integer(17);
    figures.numObservedForEmPAI = integer(18);
    figures.numDistinctUniquePeptides = integer(19);
    figures.numDistinctUniquePeptidesSignificant = integer(20);
    figures.coverage = integer(21);
    figures.scoreWithET = row.real(22);
    return figures;
}

constexpr std::string_view kComponentsTable = "cached_protein_inference__protein_components";
constexpr std::string_view kComponentColumn = "component_protein_id";
constexpr std::string_view kSupersetsTable = "cached_protein_inference__proteins_superset";
constexpr std::string_view kSupersetColumn = "superset_protein_id";

/// The statement that reads the stored figures of one protein of a set (its values: the set and
/// the protein's key), or of every protein of the set in the order of their keys (the set).
/// readFigures() reads its rows.
const std::string& proteinFiguresStatement(bool everyProtein) {
    static const std::string columns =
        "SELECT cached_protein_inference__protein_data.params_id, "
        "cached_protein_inference__protein_data.protein_id, "
        "cached_protein_inference__protein_data.score, "
        "cached_protein_inference__protein_data.non_mud_pit_score, "
        "cached_protein_inference__protein_data.\"group\", "
        "cached_protein_inference__protein_data.protein_summary_hit, "
        "cached_protein_inference__protein_data.hit_number, "
        "cached_protein_inference__protein_data.longest_peptide_len, "
        "cached_protein_inference__protein_data.is_pmf_mixture, "
        "cached_protein_inference__protein_data.is_unigene, "
        "cached_protein_inference__protein_data.is_update_score_from_pep_scores, "
        "cached_protein_inference__protein_data.n_peptides, "
        "cached_protein_inference__protein_data.n_display_peptides, "
        "cached_protein_inference__protein_data.n_display_peptides_above_threshold, "
        "cached_protein_inference__protein_data.n_distinct_peptides, "
        "cached_protein_inference__protein_data.n_distinct_peptides_above_threshold, "
        "cached_protein_inference__protein_data.frame, "
        "cached_protein_inference__protein_data.longest_significant_peptide_length, "
        "cached_protein_inference__protein_data.n_observed_for_empai, "
        "cached_protein_inference__protein_data.n_distinct_unique_peptides, "
        "cached_protein_inference__protein_data.n_distinct_unique_peptides_above_threshold, "
        "cached_protein_inference__protein_data.coverage, "
        "cached_protein_inference__protein_data.score_with_et "
        "FROM cached_protein_inference__protein_data ";
    static const std::string ofOne =
        columns + "WHERE ((cached_protein_inference__protein_data.params_id=?) AND "
                  "(cached_protein_inference__protein_data.protein_id=?))";
    static const std::string ofEvery =
        columns + "WHERE (cached_protein_inference__protein_data.params_id=?) "
                  "ORDER BY cached_protein_inference__protein_data.protein_id ASC";
    return everyProtein ? ofEvery : ofOne;
}

/// The rows of protein `key` among those of every protein; none where it has no figures.
std::optional<StoredProteinRows> storedRowsOf(const StoredProteins& stored, std::int64_t key) {
    const auto figures =
        std::ranges::lower_bound(stored.figures, key, {}, &StoredProteinFigures::proteinId);
    if (figures == stored.figures.end() || figures->proteinId != key)
        return std::nullopt;
    const auto relativesOf = [key](const std::vector<std::pair<std::int64_t, std::int64_t>>& all) {
        std::vector<std::int64_t> keys;
        for (const auto& relative :
             std::ranges::equal_range(all, key, {}, &std::pair<std::int64_t, std::int64_t>::first))
            keys.push_back(relative.second);
        return keys;
    };
    return StoredProteinRows{.figures = *figures,
                             .components = relativesOf(stored.components),
                             .supersets = relativesOf(stored.supersets)};
}

} // namespace

std::vector<std::int64_t> zv_peptidesumsql::relatedProteinKeys(std::string_view table,
                                                               std::string_view column,
                                                               std::int64_t key) const {
    const std::string name(table);
    const std::string statement =
        concat("SELECT ", name, ".", column, " FROM ", name, " WHERE ((", name,
               ".params_id=?) AND (", name, ".protein_id=?)) ORDER BY ", name, ".member_id ASC");
    // A malformed record spoils its own protein's relatives alone: the protein keeps those read
    // before it. A failure of another kind stops the connection, as that of any statement does.
    std::vector<std::int64_t> keys;
    auto rows = connection_->runUnrecorded(statement, {paramsId_, key});
    for (; rows; rows.next())
        keys.push_back(rows.integer(0));
    if (rows.failed() && !rows.failedOnDamage()) {
        keys.clear();
        for (rows = connection_->run(statement, {paramsId_, key}); rows; rows.next())
            keys.push_back(rows.integer(0));
    } else if (rows.failedOnDamage()) {
        warnOfUnreadableRow(
            concat("the proteins related to protein ", std::to_string(key), " in ", name));
    }
    return keys;
}

std::vector<DbAccession>
zv_peptidesumsql::lookupProteins(std::span<const std::int64_t> keys) const {
    std::vector<DbAccession> proteins;
    proteins.reserve(keys.size());
    for (const std::int64_t related : keys)
        proteins.push_back(lookupProtein(related));
    return proteins;
}

bool zv_peptidesumsql::knownProteinKey(const std::string& accession, int db,
                                       std::int64_t& key) const {
    const SqlReadCaches& caches = readCaches();
    if (!caches.groupsLoaded)
        return false;
    const auto database = caches.accessionIndex.find(db);
    if (database == caches.accessionIndex.end())
        return false;
    const auto found = database->second.find(accession);
    if (found == database->second.end())
        return false;
    key = found->second;
    return true;
}

std::optional<StoredProteinRows> zv_peptidesumsql::readProteinRows(std::int64_t key,
                                                                   bool& unreadable) const {
    unreadable = false;
    SqlReadCaches& caches = readCaches();
    // A walk that loads more proteins than the first hits hold loads most of them: one pass
    // over each table reads them all, rather than three statements for each protein.
    if (!caches.storedProteins && !caches.noStoredProteins && isOpenForReading() &&
        ++caches.proteinRowsReadAlone > kProteinsLoadedAlone)
        readStoredProteins();
    if (caches.storedProteins)
        return storedRowsOf(*caches.storedProteins, key);

    // A malformed record spoils its own protein alone, which is then as one that the cache does
    // not know. A failure of another kind stops the connection, as that of any statement does.
    const std::string& statement = proteinFiguresStatement(/*everyProtein=*/false);
    auto rows = connection_->runUnrecorded(statement, {paramsId_, key});
    if (rows.failed() && !rows.failedOnDamage())
        rows = connection_->run(statement, {paramsId_, key});
    std::optional<StoredProteinRows> stored;
    if (rows)
        stored.emplace(StoredProteinRows{.figures = readFigures(rows)});
    else if (rows.failedOnDamage()) {
        unreadable = true;
        warnOfUnreadableRow(concat("the figures of protein ", std::to_string(key),
                                   " in cached_protein_inference__protein_data"));
    }
    // Done with before the statements of its relatives run.
    rows = SqlRows();
    if (!stored)
        return stored;
    stored->components =
        relatedProteinKeys(kComponentsTable, kComponentColumn, stored->figures.proteinId);
    stored->supersets =
        relatedProteinKeys(kSupersetsTable, kSupersetColumn, stored->figures.proteinId);
    return stored;
}

void zv_peptidesumsql::readStoredProteins() const {
    // The pass reads the rows of proteins that no question may ask for. One that fails, as on a
    // malformed record of such a protein in a damaged cache, leaves the proteins to their own
    // statements, which read only what is asked, as though no pass had been made.
    bool failed = false;
    StoredProteins stored;
    {
        auto rows =
            connection_->runUnrecorded(proteinFiguresStatement(/*everyProtein=*/true), {paramsId_});
        for (; rows; rows.next()) {
            // Found by no key, and after the first of one key, by no question.
            const std::optional<std::int64_t> key = rows.wholeNumber(1);
            if (key && (stored.figures.empty() || stored.figures.back().proteinId != *key))
                stored.figures.push_back(readFigures(rows));
        }
        failed = rows.failed();
    }
    const auto readRelatives = [&](std::string_view table, std::string_view column,
                                   std::vector<std::pair<std::int64_t, std::int64_t>>& relatives) {
        if (failed)
            return;
        const std::string statement =
            concat("SELECT stored.protein_id, stored.", column, " FROM ", table,
                   " AS stored WHERE (stored.params_id=?) "
                   "ORDER BY stored.protein_id ASC, stored.member_id ASC");
        auto rows = connection_->runUnrecorded(statement, {paramsId_});
        for (; rows; rows.next()) {
            if (const std::optional<std::int64_t> protein = rows.wholeNumber(0))
                relatives.emplace_back(*protein, rows.integer(1));
        }
        failed = rows.failed();
    };
    readRelatives(kComponentsTable, kComponentColumn, stored.components);
    readRelatives(kSupersetsTable, kSupersetColumn, stored.supersets);
    if (failed)
        readCaches().noStoredProteins = true;
    else
        readCaches().storedProteins = std::move(stored);
}

void zv_peptidesumsql::warnOfMissingFigures(const std::string& accession, int db,
                                            std::int64_t key) const {
    // Each protein of a hit is stored with its figures. A relative that is in no hit has none,
    // and so has every protein of a set still being written.
    if (key == kNoProteinId || !isOpenForReading() || inMemory_)
        return;
    std::int64_t ofHit = kNoProteinId;
    const int hit = findHitOfAccession(accession, db, ofHit);
    if (hit < 0 || ofHit != key)
        return;
    // The next summary makes the file anew.
    connection_->markDatabaseDamaged();
    warnOfDamage(concat("the figures of protein ", std::to_string(key), " of hit ",
                        std::to_string(hit),
                        " are missing from cached_protein_inference__protein_data"));
}

zv_protein zv_peptidesumsql::getProtein(const std::string& accession, int db,
                                        const zv_vorlexresultsbase& owner) const {
    std::unique_lock lock(mutex_);
    std::int64_t key = kNoProteinId;
    if (!knownProteinKey(accession, db, key))
        findHitOfAccession(accession, db, key);

    bool unreadable = false;
    std::optional<StoredProteinRows> stored = readProteinRows(key, unreadable);
    // The owner keeps only proteins that have an id.
    if (!stored) {
        if (!unreadable)
            warnOfMissingFigures(accession, db, key);
        return zv_protein(0.0, std::string(), true, 0);
    }
    const StoredProteinFigures& figures = stored->figures;
    zv_protein record(figures.score, accession, true, 0);
    // Looked up only once the statements are done, as a look-up may attach a results database.
    auto components = lookupProteins(stored->components);
    auto similar = lookupProteins(stored->supersets);
    lock.unlock();

    KESTRIX_LOG(owner.getResfile(), zentavo::zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS1,
                "kestrix_internal::zv_peptidesumsql::getProtein", std::to_string(db) + accession);
    // No protein has more matches than the search has ranks.
    const auto mostMatches = static_cast<std::int64_t>(
        storedSize(resultsFile_.getNumQueries(0), 2 * zentavo::zv_peptidesummary::PEPS_PER_QUERY));
    restoreStoredProtein(record, figures, db, owner, std::move(similar), std::move(components),
                         mostMatches);
    return record;
}

} // namespace kestrix_internal
