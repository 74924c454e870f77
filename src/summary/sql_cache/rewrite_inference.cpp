// Gives the searches of a summary whose cache is not open for reading the rows they read, one hit
// at a time, in a database of their own in memory.

#include "kestrix/results/results_database.hpp"
#include "sql/batch_insert.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/sql_cache/inference_rows.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/summary_rows.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace kestrix_internal {
namespace {

constexpr int kEveryHit = -1;
constexpr int kUnassignedHit = 0;

// Only what the peptide and protein searches read: the proteins of each hit, their groups, and
// the matches of each hit. The other inference tables stay empty.
constexpr std::string_view kSearchedTables[] = {
    "cached_protein_inference__q_p_list",
    "cached_protein_inference__protein_data",
    "cached_protein_inference__accessions",
};

} // namespace

struct zv_peptidesumsql::SearchRows {
    struct Protein {
        std::int64_t id = -1;
        int group = 0;
    };

    struct Match {
        SplitQuery query;
        int rank = 0;
        bool ignored = false;
        std::optional<double> score;
        std::optional<double> intensity;
    };

    struct Hit {
        /// The hit's accession list: the lead first, then the proteins in the order visited.
        std::vector<Protein> proteins;
        std::vector<Match> matches;
    };

    /// By hit number; 0 holds the unassigned matches.
    std::vector<std::optional<Hit>> hits;
    /// The hit, or kEveryHit, whose rows the tables of `database` hold.
    std::optional<int> shown;
    const zv_sqlpp11_connection* database = nullptr;
};

bool zv_peptidesumsql::prepareSearchDatabase() {
    // A cache file that is not open for reading is missing, locked, damaged, unwritable or
    // unfinished: the searches must neither read it nor empty its tables.
    if (!inMemory_)
        switchToMemoryDatabase();
    if (!connection_)
        return false;
    if (!searchRows_)
        searchRows_ = std::make_shared<SearchRows>();
    try {
        if (connection_->ok() && !hasParamsTable()) {
            createSchema();
            insertParamsRow();
            attachResultsFiles();
        }
    } catch (const SqlException& exception) {
        connection_->reportException(exception);
    }
    return connection_->ok();
}

void zv_peptidesumsql::rewriteProteinInference(const zv_peptidesummarybase& summary,
                                               const zv_proteininference& inference, int hit) {
    if (openForReading_ || !prepareSearchDatabase())
        return;
    SearchRows& rows = *searchRows_;
    if (rows.database != connection_.get())
        rows.shown.reset();
    if (rows.shown == hit)
        return;

    const int numHits = summary.getNumberOfHits();
    rows.hits.resize(static_cast<std::size_t>(std::max(numHits, 0)) + 1);
    std::vector<int> shownHits;
    if (hit == kEveryHit) {
        for (int number = kUnassignedHit; number <= numHits; ++number)
            shownHits.push_back(number);
    } else if (hit >= kUnassignedHit && hit <= numHits) {
        shownHits.push_back(hit);
    }

    // Gathered before the lock is taken, since it asks the summary.
    for (const int number : shownHits) {
        std::optional<SearchRows::Hit>& gathered = rows.hits[static_cast<std::size_t>(number)];
        if (gathered)
            continue;
        gathered.emplace();
        if (number == kUnassignedHit) {
            for (const UnassignedMatch& match : unassignedMatchesOf(summary))
                gathered->matches.push_back({.query = splitQueryNumber(resultsFile_, match.query),
                                             .rank = match.rank,
                                             .score = match.score,
                                             .intensity = match.intensity});
            continue;
        }
        const zv_protein* lead = inference.getHit(number);
        if (!lead)
            continue;
        const HitContents contents =
            inference.findMatchesForThisProteinAndChildren(/*withBold=*/false, number, *lead);
        for (const zv_protein* protein : contents.proteins) {
            if (!protein)
                continue;
            gathered->proteins.push_back(
                {.id = protein->getProteinId(), .group = static_cast<int>(protein->getGrouping())});
        }
        const auto addMatch = [&](std::pair<int, int> match, bool ignored) {
            gathered->matches.push_back({.query = splitQueryNumber(resultsFile_, match.first),
                                         .rank = match.second,
                                         .ignored = ignored});
        };
        for (const auto& match : contents.matches) {
            if (!std::ranges::binary_search(contents.ignored, match))
                addMatch(match, false);
        }
        for (const auto& match : contents.ignored)
            addMatch(match, true);
    }

    const std::lock_guard lock(mutex_);
    zv_sqlpp11_connection& connection = *connection_;
    WriterTransaction transaction(connection);
    for (const std::string_view table : kSearchedTables)
        connection.execute("DELETE FROM " + std::string(table));
    {
        SqlBatchInsert accessions(connection,
                                  insertOfSet("cached_protein_inference__accessions", paramsId_,
                                              "hit_id,protein_index,protein_id"));
        SqlBatchInsert proteins(connection, insertOfSet("cached_protein_inference__protein_data",
                                                        paramsId_, "protein_id,\"group\""));
        SqlBatchInsert matches(connection,
                               insertOfSet("cached_protein_inference__q_p_list", paramsId_,
                                           "hit_id,query_shift,local_q,p,ignored,score,intensity"));
        std::unordered_set<std::int64_t> writtenProteins;
        for (const int number : shownHits) {
            const SearchRows::Hit& gathered = *rows.hits[static_cast<std::size_t>(number)];
            for (std::size_t index = 0; index < gathered.proteins.size(); ++index) {
                const SearchRows::Protein& protein = gathered.proteins[index];
                accessions.add(number, index, protein.id);
                // A protein of several hits has one row.
                if (writtenProteins.insert(protein.id).second)
                    proteins.add(protein.id, protein.group);
            }
            for (const SearchRows::Match& match : gathered.matches) {
                matches.add(number, match.query.shift, match.query.local, match.rank, match.ignored,
                            match.score, match.intensity);
            }
        }
    }
    transaction.commit();
    rows.shown = hit;
    rows.database = &connection;
}

} // namespace kestrix_internal
