// The scores of Percolator, a program that the server runs to rescore the matches of a search.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/file.hpp"
#include "platform/numbers.hpp"
#include "summary/engine/peptide_summary_engine.hpp"

namespace kestrix_internal {
namespace {

/// Keeps the ions score of even the worst match above 0.
constexpr double kHighestProbability = 0.9999;

/// The columns of Percolator's output. The last two, peptide and proteins, are not used.
enum Column : std::size_t { kIdentifier, kScore, kQValue, kErrorProbability, kNumColumns = 6 };

/// The numbers by which the server's logs tell the two kinds of bad row apart.
enum class BadRow { TooFewColumns = 2133, Identifier = 2138 };

void report(BadRow problem) {
    std::fprintf(stderr, "Error at line %d of file zarove/src/resfile/impl/zv_peptidesummarybase\n",
                 static_cast<int>(problem));
    std::fflush(stderr);
}

/// A run of tabs is one separator.
std::vector<std::string_view> splitColumns(std::string_view line) {
    std::vector<std::string_view> columns = splitWords(line, "\t");
    if (line.starts_with('\t'))
        columns.insert(columns.begin(), std::string_view());
    return columns;
}

/// The query and rank of "query:12;rank:3"; both 0 for anything else.
std::pair<int, int> parseIdentifier(std::string_view identifier) {
    constexpr std::string_view kRank = ";rank:";
    if (!consumePrefix(identifier, "query:") || !contains(identifier, kRank))
        return {0, 0};
    return {toInt(identifier), toInt(identifier.substr(identifier.find(kRank) + kRank.size()))};
}

/// A record that is not in the table, as on the side that a cache does not store, has its defaults.
PercolatorScores recordAt(const std::vector<PercolatorScores>& table, std::size_t index) {
    return index < table.size() ? table[index] : PercolatorScores();
}

/// Scales the rescored value of the query's best match by the ratio of the original scores.
double estimateErrorProbability(const PercolatorScores& best, double ionsScore) {
    if (best.vorlex_score == 0)
        return 1.0;
    const double rescored = -10 * std::log10(best.pep) * (ionsScore / best.vorlex_score);
    return rescored > 0 ? std::pow(10.0, -rescored / 10) : 1.0;
}

} // namespace

bool zv_peptidesummarybase::readPercolatorOutputFile(bool decoy,
                                                     std::vector<PercolatorScores>& table) const {
    const std::vector<std::string> names = getResfile().getPercolatorFileNames();
    const std::size_t which = decoy ? zv_vorlexresfilebase::PERCOLATOR_OUTPUT_DECOY
                                    : zv_vorlexresfilebase::PERCOLATOR_OUTPUT_TARGET;
    const std::string name = which < names.size() ? names[which] : std::string();
    const std::optional<std::string> content = readWholeFile(name);
    if (!content) {
        setResfileError(zv_errs::ERR_MISSING_PERCOLATOR_FILE, name);
        return false;
    }

    std::string_view rest = *content;
    takeLine(rest); // The names of the columns.
    while (!rest.empty()) {
        const std::vector<std::string_view> columns = splitColumns(takeLine(rest));
        if (columns.size() < kNumColumns) {
            report(BadRow::TooFewColumns);
            continue;
        }
        const auto [query, srcRank] = parseIdentifier(columns[kIdentifier]);
        if (!isValidQandP(query, srcRank)) {
            report(BadRow::Identifier);
            continue;
        }
        PercolatorScores& record = table[storedIndex(query, srcRank, numQueries())];
        record.score = toDouble(columns[kScore]);
        record.q_value = toDouble(columns[kQValue]);
        record.pep = toDouble(columns[kErrorProbability]);
        record.found_in_pop_file = true;
    }
    return true;
}

PercolatorScores zv_peptidesummarybase::getPercolatorScoresForPsm(int query, int srcRank, int rank,
                                                                  PSM_TYPE type,
                                                                  double ionsScore) const {
    const std::vector<PercolatorScores>& table = percolator_[type == PSM_DECOY];
    PercolatorScores scores = recordAt(table, storedIndex(query, srcRank, numQueries()));
    scores.q_value = std::min(scores.q_value, kHighestProbability);
    scores.pep = std::min(scores.pep, kHighestProbability);
    if (rank >= 2 && !scores.found_in_pop_file)
        scores.pep = estimateErrorProbability(bestMatchPercolatorScores(type, query), ionsScore);
    scores.vorlex_score = ionsScore;
    return scores;
}

PercolatorScores zv_peptidesummarybase::bestMatchPercolatorScores(PSM_TYPE type, int query) const {
    const bool decoy = type == PSM_DECOY;
    // A summary that is computed loads the best match of every query on both sides before it
    // estimates any lower rank. One restored from its cache has the side that it does not show
    // from Percolator's file, without the original scores: its best match is loaded when first
    // needed, as computing would have loaded it. Loading the best match estimates nothing.
    std::vector<bool>& loaded = percolatorBestLoaded_[decoy];
    if (const auto slot = static_cast<std::size_t>(query); slot < loaded.size() && !loaded[slot]) {
        loaded[slot] = true;
        loadPeptideFromFile(type, query, 1, 1);
    }
    return recordAt(percolator_[decoy], storedIndex(query, 1, numQueries()));
}

void zv_peptidesummarybase::attachPercolatorScores(zv_peptide& match, PSM_TYPE type, int query,
                                                   int srcRank, int rank) const {
    const PercolatorScores scores =
        getPercolatorScoresForPsm(query, srcRank, rank, type, match.getIonsScore());
    // The estimates for lower ranks need the original score of this one.
    std::vector<PercolatorScores>& table = percolator_[type == PSM_DECOY];
    if (const std::size_t index = storedIndex(query, srcRank, numQueries()); index < table.size())
        table[index] = scores;
    match.setPercolatorScores(scores.pep, scores.q_value, scores.score);
}

} // namespace kestrix_internal
