#pragma once

// The peptide and protein searches of the SQL summary cache.
//
// A search runs on the cache connection, in the cached list of each hit's matches
// (cached_protein_inference__q_p_list), joined with the tables of the results databases, which
// are attached to that connection one at a time. A summary of several results files is searched
// file by file and the answers are merged.
//
// The list keeps the summary's ranks. A match is compared with the results database under the
// rank and the kind (PSM type) that it has there, which the summary tells.

#include "summary/engine/find_walk.hpp"
#include "summary/sql_cache/search_conditions.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace kestrix_internal {

/// Where a summary's match stands in its results database.
struct SourceMatch {
    int rank;
    int psmType;
    auto operator<=>(const SourceMatch&) const = default;
};

/// What a search needs of the cache, its results files and its summary.
class SqlSearchContext {
public:
    virtual ~SqlSearchContext() = default;

    /// The connection to search on; null when there is none.
    virtual zv_sqlpp11_connection* connection() = 0;
    /// The code under which a failed statement is recorded.
    virtual int errorCode() const = 0;
    /// The parameter set whose rows are searched.
    virtual int paramsId() const = 0;
    /// False when the list holds only the hit that the caller is about to search.
    virtual bool holdsAllHits() const = 0;

    virtual int numberOfFiles() const = 0;
    /// The schema under which results file `file` (from 0) is attached, attaching it if need be;
    /// empty if it cannot be.
    virtual std::string attach(int file) = 0;
    /// What is added to a query number of file `file` to give the summary's query number.
    virtual int queryShift(int file) const = 0;
    /// The database whose proteins stand for `database`: its reference database for a spectral
    /// library, else itself.
    virtual int referenceDatabaseOf(int database) const = 0;

    virtual int numberOfHits() const = 0;
    virtual int maxRank() const = 0;
    /// Null when the summary has no such match.
    virtual std::optional<SourceMatch> sourceOf(int query, int rank) const = 0;
    /// Whether the summary has a match at (query, rank) that matched any peaks.
    virtual bool hasAnyMatch(int query, int rank) const = 0;
    virtual std::string fixedModResidues(int modNumber) const = 0;
    virtual double protonMass() const = 0;
    /// The peptide tolerance in daltons, or -1 when it is relative.
    virtual double absoluteTolerance() const = 0;
    /// The peptide tolerance per dalton of mass, or -1 when it is absolute.
    virtual double relativeTolerance() const = 0;
};

/// The first hit on the walk from `startHit` that has matches fulfilling the criterion; their
/// summary query numbers and ranks are appended to `queries` and `ranks`. -1 if none.
int findPeptidesInCache(SqlSearchContext& context, int startHit, std::string_view text,
                        FIND_FLAGS item, unsigned int compareFlags, std::vector<int>& queries,
                        std::vector<int>& ranks);

/// The first hit from `startHit` on (downwards with FC_REVERSE) with proteins that fulfil the
/// criterion; each such protein is appended once. -1 if none.
int findProteinsInCache(SqlSearchContext& context, int startHit, std::string_view text,
                        int database, FIND_FLAGS item, unsigned int compareFlags,
                        std::vector<std::string>& accessions, std::vector<int>& databases);

// The parts of the searches, for one attached results file.

/// One results file as a search sees it.
struct SearchedFile {
    SqlSearchContext& context;
    zv_sqlpp11_connection& connection;
    /// From 0.
    int index;
    std::string schema;
    int queryShift;
};

/// A match of a results database: the file's query number, and rank and PSM type there.
using FileMatch = std::tuple<int, int, int>;

/// A table of the attached results database under its alias.
inline std::string makeAttachedTable(const SearchedFile& file, std::string_view table,
                                     std::string_view alias) {
    return file.schema + "." + std::string(table) + " AS " + std::string(alias);
}

/// An integer column as the searches read it: its low 32 bits, signed.
inline int low32(std::int64_t value) {
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

/// Table names of the cache in the statements.
inline constexpr std::string_view kQpList = "cached_protein_inference__q_p_list";
inline constexpr std::string_view kAccessions = "cached_protein_inference__accessions";
inline constexpr std::string_view kProteinData = "cached_protein_inference__protein_data";

/// A row of a hit's list, with where its match stands in the results database.
struct ListedMatch {
    int localQuery;
    int rank;
    std::optional<SourceMatch> source;
};

/// The rows of a hit's list from one results file, by query and then rank.
std::vector<ListedMatch> qpListRowsOfHit(const SearchedFile& file, int hit);

/// The peptide search of one file along the runs of the walk, which stops at the first hit
/// found. Appends to `queries` and `ranks`; -1 if nothing is found or the item is unknown.
int findPeptidesInResfile(const SearchedFile& file, const std::vector<HitWalk::Run>& runs,
                          FIND_FLAGS item, unsigned int compareFlags, std::string_view text,
                          std::vector<int>& queries, std::vector<int>& ranks);

/// The protein search of one file for an item without peptide bits.
int searchProteinText(const SearchedFile& file, int database, int startHit, FIND_FLAGS item,
                      unsigned int compareFlags, std::string_view text,
                      std::vector<std::string>& accessions, std::vector<int>& databases);

/// The protein search of one file for a peptide item; -1 for an unknown one.
int findProteinsInResfile(const SearchedFile& file, int database, int startHit, FIND_FLAGS item,
                          unsigned int compareFlags, std::string_view text,
                          std::vector<std::string>& accessions, std::vector<int>& databases);

/// The protein key of protein `proteinId` of results file `file` (from 0).
inline constexpr int kProteinKeyFileShift = 54;
inline constexpr std::int64_t kProteinKeyIdMask = (std::int64_t{1} << kProteinKeyFileShift) - 1;
inline constexpr std::int64_t kProteinKeyFileMask = 0x3FF;

} // namespace kestrix_internal
