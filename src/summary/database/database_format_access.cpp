#include "summary/database/database_format_access.hpp"

#include "kestrix/results/results_database.hpp"
#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "results/database/database_state.hpp"
#include "sql/shared_connection.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/peptide_impl.hpp"

#include <algorithm>

namespace kestrix_internal {

using zentavo::zv_vorlexresfile_vxq;

namespace {

constexpr std::string_view kReferenceDatabases =
    "SELECT search__spectral_libraries.db_id,search__spectral_libraries.reference_db_id "
    "FROM search__spectral_libraries";
constexpr std::string_view kProtein =
    "SELECT protein__data.protein_id,protein__data.is_decoy,protein__data.protein_seq_id,"
    "protein__data.db_id,protein__data.accession_str,protein__data.mass,protein__data.title,"
    "protein__data.taxonomy_id,protein__data.has_top_scoring_peptide FROM protein__data "
    "WHERE (((protein__data.db_id=?) AND (protein__data.accession_str=?)) AND "
    "(protein__data.is_decoy=?))";
constexpr std::string_view kSameSequence =
    "SELECT right_.taxonomy_id,right_.accession_str FROM protein__data AS left_ "
    "INNER JOIN protein__data AS right_ ON ((left_.protein_seq_id=right_.protein_seq_id) AND "
    "(left_.is_decoy=right_.is_decoy)) "
    "WHERE ((left_.protein_id=?) AND (left_.is_decoy=?)) "
    "ORDER BY right_.protein_id,right_.rowid";
constexpr std::string_view kItMods =
    "SELECT query__data.query_id,query__data.it_mods FROM query__data "
    "WHERE ((query__data.query_id>=?) AND (query__data.query_id<=?)) "
    "ORDER BY query__data.query_id ASC";
constexpr std::string_view kQueryNumbers =
    "SELECT query__summary.query_id,query__summary.psm_type,query__summary.qmatch,"
    "query__summary.plughole FROM query__summary";
/// IT_MODS are read for this many queries at a time.
constexpr int kItModsBlock = 5;

int ringPosition(int query) {
    return (query - 1) % zv_vorlexresults_vxq::CACHE_SIZE;
}

} // namespace

zv_vorlexresults_vxq::zv_vorlexresults_vxq(const zv_vorlexresfile_vxq& resfile,
                                           const zv_vorlexresults_params& params)
    : zv_vorlexresults_implbase(resfile, params), file_(resfile) {}

zv_vorlexresults_vxq::~zv_vorlexresults_vxq() = default;

void zv_vorlexresults_vxq::initialise() {
    for (auto rows = file_.getResfile(1)->sqlite3_connection().run(kReferenceDatabases); rows;
         rows.next())
        referenceDatabases_[static_cast<int>(rows.integer(0))] = static_cast<int>(rows.integer(1));
    file_.outputKeepAlive(zv_vorlexresfilebase::KA_ASSIGNPROTEINS_AP, 0, "", 0, 0);
}

int zv_vorlexresults_vxq::referenceDatabaseOf(int db) const {
    const auto found = referenceDatabases_.find(db);
    return found != referenceDatabases_.end() ? found->second : db;
}

bool zv_vorlexresults_vxq::decoyProteins() const {
    const PSM_TYPE type = resultsBase().typeSummary();
    return type == PSM_DECOY || type == PSM_ERRTOLDECOY;
}

// Proteins

std::string zv_vorlexresults_vxq::getUnigeneDesc(const char*) const {
    return {};
}

const zv_vorlexresults_vxq::ProteinRecord&
zv_vorlexresults_vxq::proteinRecord(const char* accession, int db) const {
    const std::string name(viewOf(accession));
    const std::lock_guard lock(lock_);
    const auto known = proteins_.find({db, name});
    if (known != proteins_.end())
        return known->second;
    // A protein that no file has is remembered too, so that it is asked for once.
    ProteinRecord& record = proteins_[{db, name}];
    // The proteins of a spectral library stand under its reference database, or under its own.
    for (const int stored : {referenceDatabaseOf(db), db}) {
        readProteinRecord(stored, name, record);
        if (record.proteinId != -1 || stored == db)
            break;
    }
    return record;
}

void zv_vorlexresults_vxq::readProteinRecord(int db, const std::string& accession,
                                             ProteinRecord& record) const {
    for (int file = 1; file <= file_.getNumberOfResfiles(); ++file) {
        auto rows = file_.getResfile(file)->sqlite3_connection().run(
            kProtein, {db, accession, decoyProteins()});
        for (; rows; rows.next()) {
            record.file = file;
            record.proteinId = rows.integer(0);
            record.sequenceId = static_cast<int>(rows.integer(2));
            record.taxonomyId = static_cast<int>(rows.integer(7));
            record.title = rows.text(6);
            record.mass = rows.real(5);
            if (!record.title.empty())
                return;
        }
    }
}

bool zv_vorlexresults_vxq::getProteinDescriptionAndMass(const char* accession, int db, double& mass,
                                                        std::string& description) const {
    const ProteinRecord& record = proteinRecord(accession, db);
    if (record.proteinId == -1)
        return false;
    mass = record.mass;
    description = record.title;
    return true;
}

double zv_vorlexresults_vxq::getProteinMass(const char* accession, int db) const {
    double mass = 0;
    std::string description;
    return getProteinDescriptionAndMass(accession, db, mass, description) ? mass : 0;
}

void zv_vorlexresults_vxq::getProteinTaxonomyIDs(const char* accession, int db,
                                                 std::vector<int>& taxonomyIds,
                                                 std::vector<std::string>& accessions) const {
    taxonomyIds.clear();
    accessions.clear();
    const ProteinRecord& record = proteinRecord(accession, db);
    if (record.file == -1)
        return;
    auto rows = file_.getResfile(record.file)
                    ->sqlite3_connection()
                    .run(kSameSequence, {record.proteinId, decoyProteins()});
    for (; rows; rows.next()) {
        // A NULL is a taxonomy that the search did not record, as a text results file leaves out.
        if (rows.isNull(0))
            continue;
        taxonomyIds.push_back(static_cast<int>(rows.integer(0)));
        accessions.push_back(rows.text(1));
    }
}

// Queries

void zv_vorlexresults_vxq::storeQueryNumbers(int query, std::int64_t type, std::int64_t qmatch,
                                             double plughole) const {
    if (type < 0 || type >= N_PSM_TYPES)
        return;
    const auto index = queryNumbersIndex(query, static_cast<PSM_TYPE>(type));
    if (!index)
        return;
    auto& qmatches = qmatch_[static_cast<std::size_t>(type)];
    auto& plugholes = qplughole_[static_cast<std::size_t>(type)];
    if (qmatches.empty()) {
        const auto size = static_cast<std::size_t>(std::max(file_.getNumQueries(), 0));
        qmatches.assign(size, 0);
        plugholes.assign(size, 0.0);
    }
    qmatches[*index] = saturatingCast<int>(static_cast<double>(qmatch));
    plugholes[*index] = plughole;
}

bool zv_vorlexresults_vxq::takeQueryNumbersOfFile(int file) const {
    const zv_vorlexresfile_vxq* own = file_.getResfile(file);
    if (!own)
        return false;
    QueryCaches& caches = DatabaseFileAccess::state(*own).queries;
    zv_sqlpp11_connection& connection = own->sqlite3_connection();
    // A table whose read failed stopped the connection, which now reads nothing.
    if (!caches.hasSummaryTable() || !connection.ok())
        return false;
    const int queries = file_.getNumQueries(file);
    const QuerySummaryTable& table = caches.summaryTable(*own, queries);
    // A kind without rows has no values; the others have one for each query, and 0 before them.
    const auto sized = [&](const std::vector<QuerySummaryValues>& values) {
        return values.empty() || values.size() == static_cast<std::size_t>(queries) + 1;
    };
    if (queries < 0 || !std::ranges::all_of(table.types, sized))
        return false;
    for (std::size_t type = 0; type < table.types.size(); ++type) {
        const std::vector<QuerySummaryValues>& values = table.types[type];
        if (values.empty())
            continue;
        for (int query = 1; query <= queries; ++query) {
            const QuerySummaryValues& row = values[static_cast<std::size_t>(query)];
            storeQueryNumbers(file_.getMultiFileQueryNumber(query, file),
                              static_cast<std::int64_t>(type), row.qmatch, row.plughole);
        }
    }
    return true;
}

void zv_vorlexresults_vxq::readQueryNumbers() const {
    if (queryNumbersReady_.load(std::memory_order_acquire))
        return;
    std::call_once(queryNumbersRead_, [&] {
        for (int file = 1; file <= file_.getNumberOfResfiles(); ++file) {
            // The results file has mostly read the table already, for the masses and charges.
            if (takeQueryNumbersOfFile(file))
                continue;
            const int queries = file_.getNumQueries(file);
            for (auto rows = file_.getResfile(file)->sqlite3_connection().run(kQueryNumbers); rows;
                 rows.next()) {
                // Tested before it is narrowed, which would make a number beyond an int another
                // query's.
                const std::int64_t query = rows.integer(0);
                if (query >= 1 && query <= queries)
                    storeQueryNumbers(file_.getMultiFileQueryNumber(static_cast<int>(query), file),
                                      rows.integer(1), rows.integer(2), rows.real(3));
            }
        }
        queryNumbersReady_.store(true, std::memory_order_release);
    });
}

std::optional<std::size_t> zv_vorlexresults_vxq::queryNumbersIndex(int query, PSM_TYPE type) const {
    if (query < 1 || query > file_.getNumQueries() || type < 0 || type >= N_PSM_TYPES)
        return std::nullopt;
    return static_cast<std::size_t>(query - 1);
}

bool zv_vorlexresults_vxq::useQueryNumbers() const {
    const std::int64_t queries = file_.getNumQueries();
    // Once past the count, only read: threads that ask at once do not write one counter.
    if (queryNumbersAsked_.load(std::memory_order_relaxed) < queries &&
        queryNumbersAsked_.fetch_add(1, std::memory_order_relaxed) < queries)
        return false;
    readQueryNumbers();
    return true;
}

int zv_vorlexresults_vxq::getQmatch(int query, PSM_TYPE type) const {
    if (!useQueryNumbers())
        return saturatingCast<int>(static_cast<double>(file_.getQmatch(query, type)));
    const auto index = queryNumbersIndex(query, type);
    // The file itself reports a query that it does not have.
    if (!index)
        return saturatingCast<int>(static_cast<double>(file_.getQmatch(query, type)));
    const auto& qmatch = qmatch_[static_cast<std::size_t>(type)];
    return qmatch.empty() ? 0 : qmatch[*index];
}

int zv_vorlexresults_vxq::getQmatch(int, zv_vorlexresfile_dat::section) const {
    return 0;
}

int zv_vorlexresults_vxq::getQmatch(int query) const {
    return getQmatch(query, resultsBase().typeSummary());
}

double zv_vorlexresults_vxq::getQplughole(int query, PSM_TYPE type) const {
    if (!useQueryNumbers())
        return file_.getQplughole(query, type);
    const auto index = queryNumbersIndex(query, type);
    if (!index)
        return file_.getQplughole(query, type);
    const auto& qplughole = qplughole_[static_cast<std::size_t>(type)];
    return qplughole.empty() ? 0.0 : qplughole[*index];
}

double zv_vorlexresults_vxq::getQplughole(int, zv_vorlexresfile_dat::section) const {
    return 0.0;
}

bool zv_vorlexresults_vxq::setQmatch(int, QMATCH_PLUGHOLE_INDEX_SECTIONS, int) const {
    return false;
}

bool zv_vorlexresults_vxq::setPlughole(int, QMATCH_PLUGHOLE_INDEX_SECTIONS, double) const {
    return false;
}

// Error-tolerant modifications and tags

vxq_cached_data::EtModsData zv_vorlexresults_vxq::errTolRecord(int query, int rank) const {
    if (query < 1)
        return {};
    PSM_TYPE type = N_PSM_TYPES;
    const int srcRank = resultsBase().getSrcRankProtected(query, rank, &type);
    const std::lock_guard lock(lock_);
    auto& entry = errTolRing_[static_cast<std::size_t>(ringPosition(query))];
    if (entry.query != query || entry.type != type) {
        entry.records = resultsBase().getEtModsCachedData(query, type);
        entry.query = query;
        entry.type = type;
    }
    return entry.records[srcRank];
}

std::string zv_vorlexresults_vxq::getErrTolModName(int query, int rank, std::string*) const {
    return errTolRecord(query, rank).title;
}

double zv_vorlexresults_vxq::getErrTolModDelta(int query, int rank, std::string*,
                                               std::string* deltaText) const {
    const double delta = errTolRecord(query, rank).delta;
    if (deltaText)
        *deltaText = formatText("%f", delta);
    return delta;
}

double zv_vorlexresults_vxq::getErrTolModNeutralLoss(int query, int rank) const {
    return errTolRecord(query, rank).neutralLoss;
}

std::vector<double> zv_vorlexresults_vxq::getErrTolModMasterNeutralLoss(int query, int rank) const {
    return errTolRecord(query, rank).masterNeutralLosses;
}

std::vector<double> zv_vorlexresults_vxq::getErrTolModSlaveNeutralLoss(int query, int rank) const {
    return errTolRecord(query, rank).slaveNeutralLosses;
}

std::vector<double> zv_vorlexresults_vxq::getErrTolModPepNeutralLoss(int query, int rank) const {
    return errTolRecord(query, rank).peptideNeutralLosses;
}

std::vector<double> zv_vorlexresults_vxq::getErrTolModReqPepNeutralLoss(int query, int rank) const {
    return errTolRecord(query, rank).requiredPeptideNeutralLosses;
}

int zv_vorlexresults_vxq::tagField(int query, int rank, int tagNumber,
                                   int vxq_cached_data::TagData::*field) const {
    if (query < 1)
        return -1;
    PSM_TYPE type = N_PSM_TYPES;
    const int srcRank = resultsBase().getSrcRankProtected(query, rank, &type);
    const std::lock_guard lock(lock_);
    auto& entry = tagRing_[static_cast<std::size_t>(ringPosition(query))];
    if (entry.query != query || entry.type != type) {
        entry.records = resultsBase().getTagCachedData(query, type);
        entry.query = query;
        entry.type = type;
    }
    const auto found = entry.records.find({srcRank, tagNumber});
    return found != entry.records.end() ? found->second.*field : -1;
}

int zv_vorlexresults_vxq::getTagStart(int query, int rank, int tagNumber) const {
    return tagField(query, rank, tagNumber, &vxq_cached_data::TagData::start);
}

int zv_vorlexresults_vxq::getTagEnd(int query, int rank, int tagNumber) const {
    return tagField(query, rank, tagNumber, &vxq_cached_data::TagData::end);
}

int zv_vorlexresults_vxq::getTagSeries(int query, int rank, int tagNumber) const {
    return tagField(query, rank, tagNumber, &vxq_cached_data::TagData::series);
}

// Library and local modifications

std::vector<int> zv_vorlexresults_vxq::getSlModifiedPositions(const zv_peptide& match, int, int,
                                                              bool& anyMods) const {
    anyMods = false;
    if (!match.getIsFromLibrary())
        return {};
    int srcQuery = -1;
    auto& connection = file_.getSrcQueryAndSqlHandleForMultiFile(match.getQuery(), srcQuery);
    PSM_TYPE type = N_PSM_TYPES;
    const int srcRank = resultsBase().getSrcRankProtected(match.getQuery(), match.getRank(), &type);
    auto rows = zv_sqlpp11_connection::runPsmSlModsSelect(connection, srcQuery, srcRank, type);
    if (!rows)
        return {};
    anyMods = true;
    const auto length = static_cast<std::int64_t>(match.getPeptideStr(true).size());
    std::vector<int> positions(static_cast<std::size_t>(length + 2), 0);
    for (; rows; rows.next()) {
        const std::int64_t site = rows.integer(0);
        if (site >= 0 && site <= length + 1)
            positions[static_cast<std::size_t>(site)] = static_cast<int>(rows.integer(1));
    }
    return positions;
}

const std::string& zv_vorlexresults_vxq::lookupParsedLocalModsStr(const zv_peptide* match) const {
    return lookupParsedLocalModsStr(match->getQuery(), match->getLocalModsStr());
}

const std::string&
zv_vorlexresults_vxq::lookupParsedLocalModsStr(int query, std::string_view localMods) const {
    const std::lock_guard lock(lock_);
    return rememberParsedLocalMods(query, localMods);
}

const std::vector<std::string>& zv_vorlexresults_vxq::lookupParsedIT_MODS(int query) const {
    const std::lock_guard lock(lock_);
    return rememberLocalModNames(query, [&] {
        int srcQuery = -1;
        auto& connection = file_.getSrcQueryAndSqlHandleForMultiFile(query, srcQuery);
        const int offset = query - srcQuery;
        if (!itModsTexts_.contains(query)) {
            const int first = srcQuery - (srcQuery + kItModsBlock - 1) % kItModsBlock;
            for (auto rows = connection.run(kItMods, {first, first + kItModsBlock - 1}); rows;
                 rows.next())
                itModsTexts_.try_emplace(static_cast<int>(rows.integer(0)) + offset,
                                         unescapeString(rows.textView(1)));
        }
        return itModsTexts_[query];
    });
}

std::unique_ptr<zv_peptide_implbase> zv_vorlexresults_vxq::buildPeptideImpl(
    const peptide_impl_args& args, const zentavo::zv_linker_site_vector& loopLinks, bool) const {
    return zv_peptide_implbase::reloading(args, loopLinks, &resultsBase());
}

std::unique_ptr<zv_peptide_implbase> zv_vorlexresults_vxq::buildPeptideImpl(
    const peptide_impl_args& args, const linearPeptideData_t& complete,
    const linearPeptideData_t& alpha, const linearPeptideData_t& beta,
    const zentavo::zv_linker_site& link, bool) const {
    return zv_peptide_implbase::reloading(args, complete, alpha, beta, link, &resultsBase());
}

} // namespace kestrix_internal
