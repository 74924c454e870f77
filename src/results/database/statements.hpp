#pragma once

// The statements with which a results database is read. A `?` stands for a value: a query
// number, a kind of match, a database number or a key. Error texts show the statements with
// their values written in.

#include <string>
#include <string_view>

namespace kestrix_internal::statements {

#define KESTRIX_DATABASE_COLUMNS                                                                   \
    "search__databases.db_id,search__databases.db_name,search__databases.fasta_file,"              \
    "search__databases.release,search__databases.db_type,search__databases.sequences,"             \
    "search__databases.sequences_after_tax,search__databases.residues,"                            \
    "search__databases.decoy_type,search__databases.et_sequences"

#define KESTRIX_QUERY_SUMMARY_COLUMNS                                                              \
    "query__summary.query_id,query__summary.psm_type,query__summary.observed_mr,"                  \
    "query__summary.observed_m_z,query__summary.charge,query__summary.intensity,"                  \
    "query__summary.qmatch,query__summary.plughole"

#define KESTRIX_QUERY_DATA_COLUMNS                                                                 \
    "query__data.query_id,query__data.source_index,query__data.title,query__data.pep_tol,"         \
    "query__data.pep_tol_units,query__data.instrument,query__data.rules,"                          \
    "query__data.internals_min_mass,query__data.internals_max_mass,query__data.charge,"            \
    "query__data.rt_in_seconds,query__data.rt_indices,query__data.scans,"                          \
    "query__data.scans_indices,query__data.raw_scans,query__data.raw_scans_indices,"               \
    "query__data.mass_min,query__data.mass_max,query__data.int_min,query__data.int_max,"           \
    "query__data.num_vals,query__data.ions1,query__data.ions1_charge,query__data.ions2,"           \
    "query__data.ions2_charge,query__data.ions3,query__data.ions3_charge,"                         \
    "query__data.ion_mobility,query__data.raw_file,query__data.locus,query__data.it_mods"

// Opening.
inline constexpr std::string_view kSchemaVersion =
    "SELECT schema_version.major_version,schema_version.minor_version,"
    "schema_version.product_name,schema_version.product_version FROM schema_version";
inline constexpr std::string_view kLastQuery =
    "SELECT MAX(query__data.query_id) AS max_ FROM query__data";

// Header, parameters and masses.
inline constexpr std::string_view kHeader =
    "SELECT search__header.key,search__header.value FROM search__header";
inline constexpr std::string_view kHeaderMessages =
    "SELECT header__messages.message_idx,header__messages.severity,header__messages.message "
    "FROM header__messages";
inline constexpr std::string_view kHeaderValue =
    "SELECT search__header.key,search__header.value FROM search__header "
    "WHERE (search__header.key=?)";
inline constexpr std::string_view kParameters =
    "SELECT search__parameters.key,search__parameters.value FROM search__parameters";
inline constexpr std::string_view kSearchedDatabases =
    "SELECT " KESTRIX_DATABASE_COLUMNS " FROM search__databases "
    "WHERE (search__databases.db_type<>'SLREF') ORDER BY search__databases.db_id ASC";
inline constexpr std::string_view kParameter =
    "SELECT search__parameters.key,search__parameters.value FROM search__parameters "
    "WHERE (search__parameters.key=?)";
inline constexpr std::string_view kMasses =
    "SELECT search__symbol_masses.symbol,search__symbol_masses.mass FROM search__symbol_masses";
inline constexpr std::string_view kMass =
    "SELECT search__symbol_masses.symbol,search__symbol_masses.mass FROM search__symbol_masses "
    "WHERE (search__symbol_masses.symbol=?)";

// Configuration files stored with the search.
inline constexpr std::string_view kConfigFile =
    "SELECT search__config_files.value FROM search__config_files "
    "WHERE (search__config_files.key=?)";
inline constexpr std::string_view kTaxonomy =
    "SELECT search__taxonomy.classification,search__taxonomy.include,search__taxonomy.exclude "
    "FROM search__taxonomy";

// Databases and spectral libraries.
inline constexpr std::string_view kDatabases =
    "SELECT " KESTRIX_DATABASE_COLUMNS
    " FROM search__databases ORDER BY search__databases.db_id ASC";
inline constexpr std::string_view kLibrariesOfReference =
    "SELECT search__spectral_libraries.db_id FROM search__spectral_libraries "
    "WHERE (search__spectral_libraries.reference_db_id=?)";
inline constexpr std::string_view kReferenceOfLibrary =
    "SELECT search__spectral_libraries.reference_db_id FROM search__spectral_libraries "
    "WHERE (search__spectral_libraries.db_id=?)";
/// Each spectral library with its reference database, of the database attached as `schema` or,
/// where that is empty, of the connection's own. Where several libraries share one reference
/// database, a reader that keeps the last of them for it keeps the same one on every connection.
inline std::string librariesByReference(std::string_view schema) {
    std::string table = schema.empty() ? std::string() : std::string(schema) + ".";
    return "SELECT libraries.db_id, libraries.reference_db_id FROM " + table +
           "search__spectral_libraries AS libraries ORDER BY libraries.reference_db_id DESC";
}
inline constexpr std::string_view kLibraryEntries =
    "SELECT search__spectral_libraries.entries FROM search__spectral_libraries "
    "WHERE (search__spectral_libraries.db_id=?)";
inline constexpr std::string_view kAllLibraryEntries =
    "SELECT SUM(search__spectral_libraries.entries) AS total FROM search__spectral_libraries";
inline constexpr std::string_view kLibraryTolerance =
    "SELECT search__spectral_libraries.itol FROM search__spectral_libraries "
    "WHERE (search__spectral_libraries.db_id=?)";
inline constexpr std::string_view kLibraryToleranceUnit =
    "SELECT search__spectral_libraries.itol_units FROM search__spectral_libraries "
    "WHERE (search__spectral_libraries.db_id=?)";
inline constexpr std::string_view kLibraryCommand =
    "SELECT search__spectral_libraries.sl_exec_command FROM search__spectral_libraries "
    "WHERE (search__spectral_libraries.db_id=?)";
inline constexpr std::string_view kLibraryMods =
    "SELECT search__spectral_library_mods.mod_num,search__spectral_library_mods.mod_name,"
    "search__spectral_library_mods.delta FROM search__spectral_library_mods "
    "ORDER BY search__spectral_library_mods.mod_num ASC";

// Kinds of data in the search.
inline constexpr std::string_view kAnyMsms =
    "SELECT query__data.query_id FROM query__data WHERE (query__data.num_vals>0) LIMIT 1";
inline constexpr std::string_view kAnyPmf =
    "SELECT query__data.query_id FROM query__data "
    "LEFT OUTER JOIN query__seq ON (query__data.query_id=query__seq.query_id) "
    "LEFT OUTER JOIN query__comp ON (query__data.query_id=query__comp.query_id) "
    "LEFT OUTER JOIN query__seq_tag ON (query__data.query_id=query__seq_tag.query_id) "
    "WHERE (((((query__data.num_vals=0) OR (query__data.num_vals IS NULL)) AND "
    "(query__seq.query_id IS NULL)) AND (query__comp.query_id IS NULL)) AND "
    "(query__seq_tag.query_id IS NULL)) LIMIT 1";
inline constexpr std::string_view kAnySq =
    "SELECT query__seq.query_id FROM query__seq UNION ALL "
    "SELECT query__comp.query_id AS query_id FROM query__comp LIMIT 1";
inline constexpr std::string_view kAnyTag =
    "SELECT query__seq_tag.query_id FROM query__seq_tag LIMIT 1";
// A kind of match from the first to the second value that some peptide match has. Asked again
// for the kinds on either side of each kind found, it finds every kind that the table holds in
// about one pass over it, where a question for each kind would make one pass for each kind
// that it lacks. A value is a kind when it equals one as the column compares it: in a column
// declared as text, '3' is kind 3 but '30' and '3.0' are no kind, though they lie between '0'
// and '5' and are whole numbers.
inline constexpr std::string_view kAnyMatchOfKinds =
    "SELECT psm__peptides.psm_type FROM psm__peptides "
    "WHERE ((psm__peptides.psm_type BETWEEN ? AND ?) AND "
    "(psm__peptides.psm_type IN (0,1,2,3,4,5))) LIMIT 1";

// Retention times and protein hits.
inline constexpr std::string_view kFirstRetentionTime =
    "SELECT query__data.rt_in_seconds FROM query__data WHERE (query__data.query_id=1)";
inline constexpr std::string_view kLastHit =
    "SELECT MAX(pmf_hit__peptides.hit_id) AS max_ FROM pmf_hit__peptides "
    "WHERE (pmf_hit__peptides.psm_type=?)";

// Queries from the first to the last, for the query caches.
inline constexpr std::string_view kQueryData =
    "SELECT " KESTRIX_QUERY_DATA_COLUMNS " FROM query__data "
    "WHERE ((query__data.query_id>=?) AND (query__data.query_id<=?))";
inline constexpr std::string_view kQuerySummary =
    "SELECT " KESTRIX_QUERY_SUMMARY_COLUMNS " FROM query__summary "
    "WHERE ((query__summary.query_id>=?) AND (query__summary.query_id<=?)) "
    "ORDER BY query__summary.query_id ASC";
inline constexpr std::string_view kQuerySeq =
    "SELECT query__seq.query_id,query__seq.idx,query__seq.seq FROM query__seq "
    "WHERE ((query__seq.query_id>=?) AND (query__seq.query_id<=?)) "
    "ORDER BY query__seq.query_id ASC,query__seq.idx ASC";
inline constexpr std::string_view kQueryComp =
    "SELECT query__comp.query_id,query__comp.idx,query__comp.comp FROM query__comp "
    "WHERE ((query__comp.query_id>=?) AND (query__comp.query_id<=?)) "
    "ORDER BY query__comp.query_id ASC,query__comp.idx ASC";
inline constexpr std::string_view kQuerySeqTag =
    "SELECT query__seq_tag.query_id,query__seq_tag.idx,query__seq_tag.tag FROM query__seq_tag "
    "WHERE ((query__seq_tag.query_id>=?) AND (query__seq_tag.query_id<=?)) "
    "ORDER BY query__seq_tag.query_id ASC,query__seq_tag.idx ASC";

// For a file whose query tables have no index on query_id: where each table's rows lie, and
// one row by its place.
inline constexpr std::string_view kQueryDataRows =
    "SELECT query__data.rowid,query__data.query_id FROM query__data";
inline constexpr std::string_view kQuerySummaryAll =
    "SELECT " KESTRIX_QUERY_SUMMARY_COLUMNS " FROM query__summary";
// The columns of the summary statements, for one that reads a list of queries.
inline constexpr std::string_view kQuerySummaryColumns = KESTRIX_QUERY_SUMMARY_COLUMNS;
inline constexpr std::string_view kQuerySummaryRows =
    "SELECT query__summary.rowid,query__summary.query_id FROM query__summary";
inline constexpr std::string_view kQueryDataAt =
    "SELECT " KESTRIX_QUERY_DATA_COLUMNS " FROM query__data WHERE (query__data.rowid=?)";
inline constexpr std::string_view kQuerySummaryAt =
    "SELECT " KESTRIX_QUERY_SUMMARY_COLUMNS " FROM query__summary WHERE (query__summary.rowid=?)";

inline constexpr std::string_view kQuerySeqRows =
    "SELECT query__seq.rowid,query__seq.query_id FROM query__seq";
inline constexpr std::string_view kQueryCompRows =
    "SELECT query__comp.rowid,query__comp.query_id FROM query__comp";
inline constexpr std::string_view kQuerySeqTagRows =
    "SELECT query__seq_tag.rowid,query__seq_tag.query_id FROM query__seq_tag";
inline constexpr std::string_view kQuerySeqAt =
    "SELECT query__seq.query_id,query__seq.idx,query__seq.seq FROM query__seq "
    "WHERE (query__seq.rowid=?)";
inline constexpr std::string_view kQueryCompAt =
    "SELECT query__comp.query_id,query__comp.idx,query__comp.comp FROM query__comp "
    "WHERE (query__comp.rowid=?)";
inline constexpr std::string_view kQuerySeqTagAt =
    "SELECT query__seq_tag.query_id,query__seq_tag.idx,query__seq_tag.tag FROM query__seq_tag "
    "WHERE (query__seq_tag.rowid=?)";

#undef KESTRIX_DATABASE_COLUMNS
#undef KESTRIX_QUERY_SUMMARY_COLUMNS
#undef KESTRIX_QUERY_DATA_COLUMNS

} // namespace kestrix_internal::statements
