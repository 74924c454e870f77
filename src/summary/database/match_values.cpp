// The values and texts of one match that are read by a statement each, or from the blocks.

#include "kestrix/results/results_database.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "sql/shared_connection.hpp"
#include "summary/database/database_peptide_summary.hpp"
#include "summary/database/psm_statements.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

namespace kestrix_internal {

namespace sql = psm_statements;

namespace {

/// What a rank without a number answers.
constexpr int kNoPosition = -1;
constexpr int kNumDatabaseTypes = 4;
/// What stands for the residue of a library modification after the last one.
constexpr char kBeyondLastResidue = '-';
constexpr std::string_view kDatabaseTypeNames[kNumDatabaseTypes] = {"AA", "NA", "SL", "SLREF"};

/// The value of `query` (from 1 to `queries`) in `values`, read by `read` the first time.
template <typename Value, typename Read>
Value remembered(std::vector<Value>& values, std::vector<bool>& known, int queries, int query,
                 const Read& read) {
    if (known.empty()) {
        values.resize(static_cast<std::size_t>(queries) + 1);
        known.resize(values.size());
    }
    const auto at = static_cast<std::size_t>(query);
    if (!known[at]) {
        values[at] = read();
        known[at] = true;
    }
    return values[at];
}

void dropLastCharacter(std::string& text) {
    if (!text.empty())
        text.pop_back();
}

} // namespace

zv_peptidesummary_vxq::MatchKey zv_peptidesummary_vxq::matchKey(int query, int rank, bool* noMatch,
                                                                bool counterpart) const {
    MatchKey key{nullptr, -1, 0, N_PSM_TYPES};
    key.connection = &resfile_->getSrcQueryAndSqlHandleForMultiFile(query, key.srcQuery);
    key.srcRank = getSrcRankProtected(query, rank, &key.type, noMatch, counterpart);
    return key;
}

std::string zv_peptidesummary_vxq::firstText(std::string_view statement,
                                             const MatchKey& key) const {
    auto rows = key.connection->run(statement, {key.srcQuery, key.srcRank, int{key.type}});
    return rows ? rows.text(0) : std::string();
}

int zv_peptidesummary_vxq::firstInteger(std::string_view statement, const MatchKey& key) const {
    auto rows = key.connection->run(statement, {key.srcQuery, key.srcRank, int{key.type}});
    return rows && !rows.isNull(0) ? static_cast<int>(rows.integer(0)) : kNoPosition;
}

std::string zv_peptidesummary_vxq::getErrTolModMasterString(int query, int rank) const {
    return firstText(sql::kEtModsScoringNl, matchKey(query, rank));
}

std::string zv_peptidesummary_vxq::getErrTolModSlaveString(int query, int rank) const {
    return firstText(sql::kEtModsSatelliteNl, matchKey(query, rank));
}

std::string zv_peptidesummary_vxq::getErrTolModPepString(int query, int rank) const {
    return firstText(sql::kEtModsPepNl, matchKey(query, rank));
}

std::string zv_peptidesummary_vxq::getErrTolModReqPepString(int query, int rank) const {
    return firstText(sql::kEtModsReqPepNl, matchKey(query, rank));
}

std::string zv_peptidesummary_vxq::getErrTolOriginalNaSeq(int query, int rank) const {
    return firstText(sql::kEtModsOriginalNaSeq, matchKey(query, rank));
}

std::string zv_peptidesummary_vxq::getErrTolModifiedNaSeq(int query, int rank) const {
    return firstText(sql::kEtModsModifiedNaSeq, matchKey(query, rank));
}

std::string zv_peptidesummary_vxq::getComponentString(int query, int rank,
                                                      zv_peptide::PSM part) const {
    const MatchKey key = matchKey(query, rank);
    auto rows = key.connection->run(sql::kPeptideQuantComponentName,
                                    {key.srcQuery, key.srcRank, int{key.type}, int{part}});
    return rows ? rows.text(0) : std::string();
}

std::string zv_peptidesummary_vxq::getPeptideSequenceStr(int query, int rank) const {
    bool noMatch = false;
    const MatchKey key = matchKey(query, rank, &noMatch, /*counterpart=*/true);
    return noMatch ? std::string() : firstText(sql::kPeptideSequence, key);
}

int zv_peptidesummary_vxq::getTagDeltaRangeStart(int query, int rank) const {
    return firstInteger(sql::kPeptideDrangeStartPos, matchKey(query, rank));
}

int zv_peptidesummary_vxq::getTagDeltaRangeEnd(int query, int rank) const {
    return firstInteger(sql::kPeptideDrangeEndPos, matchKey(query, rank));
}

std::string zv_peptidesummary_vxq::getLibraryModString(int query, int rank) const {
    const MatchKey key = matchKey(query, rank);
    std::string text;
    for (auto rows = zv_sqlpp11_connection::runPsmSlModsSelect(*key.connection, key.srcQuery,
                                                               key.srcRank, key.type);
         rows; rows.next())
        text += concat(std::to_string(rows.integer(0)), ':', std::to_string(rows.integer(1)), ',');
    dropLastCharacter(text);
    return text;
}

std::string zv_peptidesummary_vxq::getTagString(int query, int rank) const {
    const MatchKey key = matchKey(query, rank);
    std::string text;
    for (auto rows = key.connection->run(sql::kSeqTags, {key.srcQuery, key.srcRank, int{key.type}});
         rows; rows.next()) {
        text += concat(std::to_string(rows.integer(0)), ':', std::to_string(rows.integer(1)), ':',
                       std::to_string(rows.integer(2)), ':', std::to_string(rows.integer(3)), ',');
    }
    dropLastCharacter(text);
    return text;
}

void zv_peptidesummary_vxq::getLibraryEntryId(int query, int rank, std::vector<int>& dbs,
                                              std::vector<int>& offsets,
                                              std::vector<std::string>& checksums,
                                              std::vector<std::string>& mods) const {
    const MatchKey key = matchKey(query, rank);
    for (auto rows =
             key.connection->run(sql::kProteinsSlEntry, {key.srcQuery, key.srcRank, int{key.type}});
         rows; rows.next()) {
        // Proteins that no library entry gave have no entry to report.
        if (rows.isNull(2))
            continue;
        dbs.push_back(static_cast<int>(rows.integer(2)));
        offsets.push_back(static_cast<int>(rows.integer(1)));
        checksums.push_back(rows.text(0));
    }

    std::string described;
    int count = 0;
    zv_peptide* match = nullptr;
    if (getPeptide(query, rank, match)) {
        const std::string peptide = match->getPeptideStr(true, PSM_COMPLETE);
        for (auto rows = zv_sqlpp11_connection::runPsmSlModsSelect(*key.connection, key.srcQuery,
                                                                   key.srcRank, key.type);
             rows; rows.next()) {
            const std::int64_t site = rows.integer(0);
            const auto length = static_cast<std::int64_t>(peptide.size());
            // A site beyond both ends names no place of this peptide.
            if (site < 0 || site > length + 1 || peptide.empty())
                continue;
            const std::int64_t residue = site > 0 ? site - 1 : 0;
            // A C-terminal modification stands after the last residue: no residue names it, as
            // in the summary of a text results file.
            const char letter =
                residue < length ? peptide[static_cast<std::size_t>(residue)] : kBeyondLastResidue;
            described +=
                concat('/', std::to_string(residue), ',', letter, ',',
                       resfile_->params().getLibraryModName(static_cast<int>(rows.integer(1))));
            ++count;
        }
    }
    mods.assign(dbs.size(), std::to_string(count) + described);
}

std::vector<int> zv_peptidesummary_vxq::getNumberOfAccessionDBTypes(int query, int rank) const {
    std::vector<int> counts(kNumDatabaseTypes, 0);
    const MatchKey key = matchKey(query, rank);
    for (auto rows = key.connection->run(sql::kProteinsDbTypeCount,
                                         {key.srcQuery, key.srcRank, int{key.type}});
         rows; rows.next()) {
        const std::string_view type = rows.textView(0);
        for (int i = 0; i < kNumDatabaseTypes; ++i) {
            if (type == kDatabaseTypeNames[i]) {
                counts[static_cast<std::size_t>(i)] = static_cast<int>(rows.integer(1));
                break;
            }
        }
    }
    return counts;
}

std::string zv_peptidesummary_vxq::getErrTolModsStr(int query, int srcRank, PSM_TYPE type) const {
    int srcQuery = -1;
    auto& connection = resfile_->getSrcQueryAndSqlHandleForMultiFile(query, srcQuery);
    auto rows = connection.run(sql::kEtModsMass, {srcQuery, srcRank, int{type}});
    // A row with neither mass nor title holds only the texts beside a match without a
    // modification.
    if (!rows || (rows.isNull(0) && rows.isNull(2)))
        return {};
    return concat(formatText("%f", rows.real(0)), ',', formatText("%f", rows.real(1)), ',',
                  rows.textView(2));
}

// From the blocks

const vxq_cached_data::PsmProteinRecord* zv_peptidesummary_vxq::proteinRecord(int query,
                                                                              int rank) const {
    PSM_TYPE type = N_PSM_TYPES;
    const int srcRank = getSrcRankProtected(query, rank, &type);
    const vxq_cached_data::QueryProteinSlot* slot = loadProteinBlock(query, type, srcRank);
    if (!slot || !slot->loaded)
        return nullptr;
    return slot->find(srcRank, type);
}

double zv_peptidesummary_vxq::getIonsScore(int query, int rank, bool decoy) const {
    if (query < 1 || query > numQueries() || rank < 1 || rank > getMaxRankValue())
        return 0.0;
    // The side shown has its matches loaded, with whatever loading made of their scores; they
    // are counted while the summary is created, as soon as their query has been loaded.
    if (decoy == hasFlag(ZVRES_DECOY)) {
        if (!hasCreated(CT_LOADQUERIES)) {
            const zv_peptide* match = matches_.find(query, rank);
            return match && !isPlaceholder(*match) ? match->getIonsScore() : 0.0;
        }
        zv_peptide* match = nullptr;
        return isValidQandP(query, rank) && getPeptide(query, rank, match) ? match->getIonsScore()
                                                                           : 0.0;
    }
    if (rank != 1 || !hasCreated(CT_ALLDONE))
        return readCounterpartScore(query, rank);
    const std::lock_guard lock(bestMatchesLock_);
    BestMatches& best = bestMatches_[1];
    return remembered(best.scores, best.scoreKnown, numQueries(), query,
                      [&] { return readCounterpartScore(query, rank); });
}

double zv_peptidesummary_vxq::readCounterpartScore(int query, int rank) const {
    PSM_TYPE type = N_PSM_TYPES;
    bool noMatch = false;
    const int srcRank = getSrcRankProtected(query, rank, &type, &noMatch, /*counterpart=*/true);
    if (noMatch || srcRank < 1 || type == N_PSM_TYPES)
        return 0.0;
    // Percolator replaces scores, and where the passes are merged a match that is not
    // significant is not loaded at all: those take the whole match, as loading makes it.
    if (type == PSM_CROSSLINK || hasFlag2(ZVPEPSUM_PERCOLATOR) ||
        errTolMode() == ErrTolMode::Integrated)
        return loadPeptideFromFile(type, query, srcRank, rank)->getIonsScore();
    // The proteins of the match have its score, where they are held already; reading them for it
    // would cost more than reading the matches.
    const vxq_cached_data::QueryProteinSlot* slot = heldProteinBlock(query, type, srcRank);
    if (const auto* record = slot && slot->loaded ? slot->find(srcRank, type) : nullptr)
        return record->ionsScore;
    const vxq_cached_data::QueryPeptideSlot* peptides =
        loadPeptideBlock(query, type, srcRank, /*lean=*/true);
    if (!peptides || !peptides->loaded)
        return 0.0;
    const auto& rows = peptides->byType[static_cast<std::size_t>(type)].byPart[PSM_COMPLETE];
    const vxq_cached_data::PeptideRow* found = rows.find(srcRank);
    return found ? found->ionsScore : 0.0;
}

std::string zv_peptidesummary_vxq::getPeptideStrForQP(int query, int rank, bool counterpart) const {
    if (query < 1 || query > numQueries() || rank < 1 || rank > getMaxRankValue())
        return {};
    // Until the summary is complete its ranks may still change.
    if (rank != 1 || !hasCreated(CT_ALLDONE))
        return readPeptideStr(query, rank, counterpart);
    const std::lock_guard lock(bestMatchesLock_);
    BestMatches& best = bestMatches_[counterpart ? 1 : 0];
    return remembered(best.sequences, best.sequenceKnown, numQueries(), query,
                      [&] { return readPeptideStr(query, rank, counterpart); });
}

std::string zv_peptidesummary_vxq::readPeptideStr(int query, int rank, bool counterpart) const {
    PSM_TYPE type = N_PSM_TYPES;
    bool noMatch = false;
    const int srcRank = getSrcRankProtected(query, rank, &type, &noMatch, counterpart);
    if (noMatch || type < 0 || type >= N_PSM_TYPES)
        return {};
    // The sequence of a crosslinked match is that of its two peptides joined. It is read whole
    // when the query has proteins for any of its matches.
    if (type == PSM_CROSSLINK) {
        const vxq_cached_data::QueryProteinSlot* slot =
            loadProteinBlock(query, type, 0, /*withScores=*/true);
        if (!slot || !slot->loaded || !slot->find(srcRank, type))
            return {};
        return loadPeptideFromFile(type, query, srcRank, rank)->getPeptideStr();
    }
    // The proteins of the match have its sequence, where they are held already. Otherwise the
    // match's own row has it: the searches for a threshold that count sequences ask for that of
    // every query, one after another, and the rows of its proteins would cost many times more.
    const vxq_cached_data::QueryProteinSlot* slot = heldProteinBlock(query, type, srcRank);
    if (const auto* record = slot && slot->loaded ? slot->find(srcRank, type) : nullptr)
        return record->sequence;
    const vxq_cached_data::QueryPeptideSlot* peptides =
        loadPeptideBlock(query, type, srcRank, /*lean=*/true);
    if (!peptides || !peptides->loaded)
        return {};
    const auto& rows = peptides->byType[static_cast<std::size_t>(type)].byPart[PSM_COMPLETE];
    const vxq_cached_data::PeptideRow* found = rows.find(srcRank);
    return found ? found->sequence : std::string();
}

} // namespace kestrix_internal
