#pragma once

#include "kestrix/logging/errors.hpp"
#include "summary/cache/stored_match_facts.hpp"
#include "summary/cache/summary_cache.hpp"
#include "summary/engine/summary_data.hpp"
#include "summary/engine/vocabulary.hpp"
#include "summary/sql_cache/read_caches.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zentavo {
class zv_vorlexresfile_vxq;
}

namespace kestrix_internal {

using zentavo::zv_vorlexresfile_vxq;

class zv_sqlpp11_connection;
class SqlTransaction;
class SqlSharedReads;
class SqlRows;
class SqlValue;
class zv_peptidesummarybase;
class zv_proteininference;
class zv_vorlexresultsbase;
class AttachedVxqs;
struct FileStamp;
class QPinfoDB;

/// One entry of a summary's unassigned list, as the cache stores it.
struct UnassignedMatch {
    int query = 0;
    int rank = 0;
    double score = 0;
    double intensity = 0;
};

/// The peptide-summary cache of a results database (.vxq): an SQLite database (.sdb) beside the
/// summary's other caches, or an in-memory database when the summary keeps no cache file.
///
/// One file holds any number of summaries of the same results files, each under its own parameter
/// set (a row of cached_protein_inference__pepsum_params, numbered by `params_id` from 0); a set
/// counts only once its `valid_data` is 1, which is written last. A file is never rebuilt: a
/// damaged, foreign or locked one is reported and the summary goes on without a cache. The results
/// databases themselves are attached to the connection read-only, as vxq_db_0, vxq_db_1 ..., so
/// that statements can join their tables with the cache's.
///
/// Protein keys are signed 64-bit numbers: the 0-based index of the results file among the
/// combined files in bits 54 to 63, and the protein_id of its protein__data in bits 0 to 53; -1 is
/// none. Hits, queries and ranks count from 1; hit 0 of the q/p list holds the unassigned matches.
///
/// Failures. No operation throws. Every SQL failure is recorded in the results file's error list
/// under ERR_MISSING_CDB_FILE (a connection opened for reading) or ERR_FAIL_MK_CDB_FILE (one
/// opened for creating), both warnings, and leaves the connection failed for good: later reads
/// give their defaults and later writes do nothing, so a failed write never marks its set valid.
/// A cache folder that cannot be made, or a table that cannot be laid out, is an error
/// (ERR_FAIL_MK_CACHE_DIR), which makes the results file invalid.
///
/// Threads. Readers may run in several threads at once. The object's one mutex guards the
/// attachments and everything read lazily from the cache tables; it is held while such a
/// statement runs and its rows are read, and never while the summary or the engine is called.
/// A file opened for reading is read only under it, and so its connection is opened without
/// SQLite's own lock; no other object may run statements on that connection. Creating and writing
/// belong to the one thread that builds the summary.
class zv_peptidesumsql final : public zv_peptidesumcache, public zentavo::zv_errors {
public:
    /// The unique-peptide rules under which the cache decides uniqueness (UPR_DEFAULT).
    static constexpr int kUprDefault = 6;
    /// Two summaries whose minimum probability, target FDR or ignore-ions-score-below value
    /// differ by less than this share a parameter set.
    static constexpr double kParameterTolerance = 0.001;
    /// The most results databases attached to the connection at one time.
    static constexpr int kMaxAttached = 10;
    /// Bits 0 to 53 of a protein key.
    static constexpr std::int64_t kProteinIdMask = (std::int64_t{1} << 54) - 1;

    // Lifetime (lifetime.cpp)

    /// With `useCacheFile`, names the .sdb file for these parameters and, if it exists, opens it
    /// for reading and looks for a complete parameter set that fits; without it, opens an empty
    /// in-memory database. `params` and `minProbability` are what makeValidParams() gives. The
    /// results file must outlive the object; it receives every error the cache records.
    zv_peptidesumsql(const zv_vorlexresfile_vxq& resultsFile, const zv_vorlexresults_params& params,
                     bool useCacheFile, double minProbability);
    ~zv_peptidesumsql() override;

    zv_peptidesumsql(const zv_peptidesumsql&) = delete;
    zv_peptidesumsql& operator=(const zv_peptidesumsql&) = delete;

    /// The path of the cache database for a summary of `resultsFile`: the constant-database cache
    /// name of the same parameters with ".sdb" in place of ".cdb", in the file's cache directory.
    static std::string buildCacheFileName(const zv_vorlexresfile_vxq& resultsFile,
                                          const zv_vorlexresults_params& params,
                                          double minProbability);

    /// The protein key of `proteinId` (below 2 to the power 54) of results file `fileIndex`
    /// (0-based, below 1024).
    static std::int64_t packCacheKey(int fileIndex, std::int64_t proteinId) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(fileIndex) << 54) |
                                         static_cast<std::uint64_t>(proteinId & kProteinIdMask));
    }
    static int fileIndexOfKey(std::int64_t key) {
        return static_cast<int>((static_cast<std::uint64_t>(key) >> 54) & 0x3FF);
    }
    static std::int64_t proteinIdOfKey(std::int64_t key) { return key & kProteinIdMask; }

    /// Null while nothing has been opened. The owner may use it for its own lock probe, on a cache
    /// that no other thread reads.
    std::shared_ptr<zv_sqlpp11_connection> connection() const;
    /// The set whose rows are read or written; -1 until one is found or added.
    int paramsId() const { return paramsId_; }
    int percolatorParamsId() const { return percolatorParamsId_; }
    /// The .sdb path, or ":memory:" for a summary that keeps no cache file.
    const std::string& cacheFileName() const { return cacheFileName_; }
    /// From a successful prepareToCreate() until writeCache() has run.
    bool isBeingCreated() const { return beingCreated_; }
    /// Whether the summary asked for a cache file (the object may have given it up since).
    bool usesCacheFile() const { return usesCacheFile_; }
    /// Whether the connection is to an in-memory database: without a cache file, or after
    /// switchToMemoryDatabase().
    bool isMemoryDatabase() const { return inMemory_; }

    bool isOpenForReading() const override { return openForReading_; }
    /// A read transaction of the cache file's connection, given back after at most
    /// kSharedReadMs at a time, so that a connection that would write the file is not kept
    /// waiting (lifetime.cpp). Null while the set is not open for reading, or is in memory. The
    /// hold takes the object's mutex as it ends, and must be gone before the object is.
    std::unique_ptr<CacheReadHold> holdReads() const override;
    /// The same read for a caller that holds mutex_ already, and gives it up before mutex_: for
    /// a member that reads the file several times over, as by statements and by its pages,
    /// where each would otherwise take and give back the file's lock and check its journal.
    /// Null where holdReads() would be.
    std::unique_ptr<SqlSharedReads> holdReadsUnderLock() const;
    /// Whether the cache file could be created or written, tested without opening it: closing any
    /// descriptor of the file would drop the database locks that this process holds on it.
    bool isPossibleToCreate() override;
    /// Reopens the file for creating, sets the fast writing pragmas and adds a parameter set with
    /// `valid_data` 0. False when the cache is open for reading or the file cannot be written.
    bool prepareToCreate() override;
    /// Nothing to check: a parameter set is complete or it is not used.
    void checkValidity() override {}
    /// Unless the cache is open for reading or keeps no file: makes the cache directory, opens
    /// the file for creating and lays out the tables if they are missing.
    void createDirectoryAndOpenCacheFile() override;
    /// Gives up a cache file that is damaged: one that is not a database or whose pages SQLite
    /// finds malformed, one that lacks a table, or one whose set found for reading has stored
    /// counts of hits, family members or unassigned matches that are not those of the rows it
    /// holds, or has no statistics. The warning (ERR_INVALID_CDB_FILE, or that of the failed
    /// statement) is recorded, the file is removed and the cache is left as for a missing file:
    /// createDirectoryAndOpenCacheFile() then makes it anew, and the summary is made without it
    /// and written to it. A check that fails otherwise (a lock, a disk that fails to read) leaves
    /// the file as it is, and the summary is made in memory without it. From then on, a file that
    /// fails as damaged only when its records are read is removed when this object goes, for the
    /// next summary to make anew.
    void giveUpDamagedSet();

    // Writing (write_cache.cpp)

    /// Stores a finished summary under the current parameter set, marks the set valid and opens
    /// the cache for reading. Does nothing when the cache is open for reading. When no set was
    /// prepared, or the connection has failed or fails meanwhile, the file is given up for an
    /// in-memory database (switchToMemoryDatabase()), in which the summary is searched. The
    /// arguments are the summary's source-rank codes of the side shown and of its
    /// counterpart, its first-pass target and decoy flags (one a query), its unassigned list, its
    /// four ions-score histograms (top match, top 10, and the same of library matches), its
    /// Percolator results, its protein inference and its library score statistics.
    void writeCache(
        zv_peptidesummarybase& summary, const std::vector<unsigned short>& activeRanks,
        const std::vector<unsigned short>& inactiveRanks,
        const std::vector<bool>& significantTarget, const std::vector<bool>& significantDecoy,
        const std::vector<UnassignedMatch>& unassigned, const std::vector<int>& histogramTopMatch,
        const std::vector<int>& histogramTop10, const std::vector<int>& histogramTopMatchSL,
        const std::vector<int>& histogramTop10SL, const std::vector<PercolatorScores>& percolator,
        const zv_proteininference& inference, const LibraryScoreStats& libraryStats);

    /// For a summary that is not to be stored (it failed, was cancelled or could not read all its
    /// rows): the set prepared for it stays invalid, as a write cut short leaves it, and the file
    /// is let go as writeCache() lets it go, its lock given back and the journal beside it gone.
    /// The summary is then searched in memory. Does nothing unless a set is being created.
    void abandonSet();

    /// Records the pretty rank, uniqueness, hits and ambiguity group of each match of `query`,
    /// while protein inference is being written; at other times does nothing.
    void saveQPinfo(int query);

    /// The bytes of cached_data__misc's source-rank columns: a 64-bit little-endian count of
    /// 16-bit words, then (run length, value) pairs, little-endian.
    static std::vector<std::byte> sourceRankBlob(std::span<const unsigned short> codes);
    /// The bytes of its flag columns: a 64-bit little-endian count, then the flags eight to a
    /// byte, the first in the lowest bit.
    static std::vector<std::byte> flagBlob(const std::vector<bool>& flags);
    /// The reverse of sourceRankBlob(), appending to `codes`, never more than `most` of them.
    /// Stops at the end of the bytes, and at a stored count that the bytes do not hold; false if
    /// it had to stop early.
    static bool decodeSourceRanks(std::span<const std::byte> blob,
                                  std::vector<unsigned short>& codes,
                                  std::size_t most = std::numeric_limits<std::size_t>::max());
    /// The reverse of flagBlob(), replacing `flags`; false if the bytes are short.
    static bool decodeFlags(std::span<const std::byte> blob, std::vector<bool>& flags);

    // Writing protein inference, modification counts, Percolator results and query lists
    // (write_inference.cpp, write_modification_counts.cpp, write_percolator.cpp,
    // write_query_lists.cpp, rewrite_inference.cpp)

    /// The inference tables of hit `hit`, or of every hit for -1. The full pass also records the
    /// query/rank information of every query.
    void writeProteinInference(const zv_peptidesummarybase& summary,
                               const zv_proteininference& inference, int hit);
    void writeModificationCounts(zv_peptidesummarybase& summary);
    /// The Percolator input and output files, by name, size and date.
    void writePercolatorFiles();
    /// Written only by the set that owns its Percolator parameter set.
    void writePercolatorScores(const std::vector<PercolatorScores>& scores);
    void writeQueryLists(zv_peptidesummarybase& summary);
    /// The rows of hit 0 of the q/p list.
    void writeUnassigned(const std::vector<UnassignedMatch>& unassigned);
    /// For a summary that is not read from a cache file: empties the in-memory inference tables
    /// and writes those of hit `hit` (of every hit for -1, of none for 0), so that they can be
    /// searched. Does nothing when the cache is open for reading.
    void rewriteProteinInference(const zv_peptidesummarybase& summary,
                                 const zv_proteininference& inference, int hit);

    // The summary as a whole (read_statistics.cpp)

    /// The fixes whose data the cache carries, each with a blank on both sides.
    std::string getBugsFixed() const override;
    bool isNucleicAcid() const override;
    void getAvePepIdentThresh(int& average, int& averageSL) const override;
    double getTargetFdrMinProbability() const override;
    double getErrTolMinProbability() const override;
    int getNumHits() const override;
    int getNumFamilyMembers() const override;
    void getTop50Scores(double* scores) const override;
    /// Empties `text`, which the engine reads from the q/p list itself; returns the count.
    int getUnassigned(std::string& text) const override;
    /// The unassigned list as stored, in its stored order.
    std::vector<UnassignedMatch> readUnassignedMatches() const;
    void getIonsScoreHistograms(std::vector<int>& topMatch, std::vector<int>& top10,
                                std::vector<int>& topMatchSL,
                                std::vector<int>& top10SL) const override;
    void getSLScoreStats(double* stats) const override;
    bool getEmPAICleavage(int& minimum, int& maximum) const override;
    bool getHitCounts(double& oneInXprobRnd, int& numAboveIdentity, int& numDecoyAboveIdentity,
                      int& numAboveHomology, int& numDecoyAboveHomology) const override;
    void getHitCountsSeqFasta(int&, int&, int&, int&) const override;
    void getHitCountsPsmSL(int&, int&, int&, int&) const override;
    void getHitCountsPsmBoth(int&, int&, int&, int&) const override;
    void getHitCountsSeqSL(int&, int&, int&, int&) const override;
    void getHitCountsSeqBoth(int&, int&, int&, int&) const override;
    void getHitCountsPsmEt1st(int&, int&, int&, int&) const override;
    void getHitCountsPsmEt2nd(int&, int&, int&, int&) const override;
    void getHitCountsSeqEt1st(int&, int&, int&, int&) const override;
    void getHitCountsSeqEt2nd(int&, int&, int&, int&) const override;
    /// The cache keeps no per-rank ions scores.
    bool getRankIonsScores(bool, int, std::vector<double>&, int) const override { return false; }
    /// The cache keeps no such values: the summary reads them from the results database.
    void getQmatchValues(const zv_vorlexresultsbase*,
                         QMATCH_PLUGHOLE_INDEX_SECTIONS) const override {}
    void getPlugholeValues(const zv_vorlexresultsbase*,
                           QMATCH_PLUGHOLE_INDEX_SECTIONS) const override {}
    /// An SQL cache is inspected with SQLite itself.
    bool dumpPepSumCdb(const std::string&) const override { return false; }

    // Modification counts (read_modification_counts.cpp)

    bool getModificationCounts(zv_mod_instances_count& counts, int numLibraryMods) const override;

    // Percolator scores and component intensities (read_percolator.cpp)

    /// Replaces `scores` by the stored records, in stored order; `offset` is not used.
    void getPercolatorScores(std::vector<PercolatorScores>& scores, int offset) const override;
    bool getComponentIntensities(std::map<std::string, short>& componentNumbers,
                                 std::map<zv_component_intensity_key, std::pair<double, double>>&
                                     intensities) const override;

    // Protein inference (read_inference.cpp)

    void getQueryHasSignificant1stPass(std::vector<bool>& target,
                                       std::vector<bool>& decoy) const override;
    void getSrcRankAndSection(std::vector<unsigned short>& active,
                              std::vector<unsigned short>& inactive) const override;
    AccessionSet getAccessions(int hit, std::string& firstAccession, int& firstDb) const override;
    /// The matches of protein `proteinId` (a protein key) whose ignored flag is `ignored`; empty
    /// for a negative key. `db` and `accession` are not used.
    QueryRankList getQPlistForAccession(int db, const std::string& accession, bool ignored,
                                        std::int64_t proteinId) const override;
    std::vector<std::pair<bool, bool>> getBoldAndCheckbox(int hit) const override;
    std::string getProteinMarks(const std::string& accession, int db) const override;
    QueryRankList getUnlistedMatches(const std::string& accession, int db) const override;
    std::string getProteinsForQP(int query, int rank, bool quoted) const override;
    bool getInferenceGroups(const std::string& accession, int db, ProteinKeyList& family,
                            ProteinKeyList& sameSet, ProteinKeyList& subSet,
                            ProteinKeyList& allSubSet) const override;
    /// The relations are restored by getProtein(): returns an empty text, the lists untouched.
    std::string getProteinRelations(const std::string&, int, ProteinKeyList&,
                                    ProteinKeyList&) const override {
        return {};
    }
    bool getProteinHitTree(int hit, std::string accession, int db, std::vector<int>& left,
                           std::vector<int>& right, std::vector<double>& distance,
                           int method) const override;
    int getFamilyData(const zv_vorlexresultsbase* summary, int hit, int query, int rank,
                      std::vector<int>& dbs, std::vector<std::string>& accessions,
                      std::vector<std::int64_t>& proteinIds,
                      std::vector<int>& dupeStatus) const override;
    /// One match that a hit, or a member of its family, holds.
    struct MemberMatch {
        int hit;
        int query;
        int rank;
    };
    /// The matches that the hits from `first` to `last` (both included) and the members of their
    /// families hold, by hit; a match that several members hold comes once for each. Only these
    /// are reloaded by a walk over the hits and their members: the list of a hit also names the
    /// matches of the other proteins related to it. Empty when nothing is stored of them.
    std::vector<MemberMatch> getMemberMatches(int first, int last) const;
    /// Says that a walk over many hits is under way: the connection keeps a larger page cache
    /// from now on.
    void walksManyHits() const;

    // Proteins (load_protein.cpp)

    /// The protein of `accession` in database `db` as the cache holds it, owned by `owner`; its
    /// protein id is -1 when the cache holds no such protein. The owner calls it under the
    /// process-wide lock of protein look-ups.
    zv_protein getProtein(const std::string& accession, int db,
                          const zv_vorlexresultsbase& owner) const;

    // Query lists and matches (read_query_lists.cpp)

    /// The matches of a hit whose ignored flag is `ignored`.
    QueryRankList getQpList(int hit, bool ignored) const override;
    /// The matches of a hit, then its ignored matches.
    QueryRankList getAllQpList(int hit) const override;
    std::vector<int> getQPinfo(int query, int rank, int* prettyRank, int* firstProtAppearedIn,
                               bool* isUnique, int* ambiguityGroupId,
                               std::set<int>* ambiguitySiblings) const override;
    /// Takes no lock once every match has been read while the cache is open for reading.
    void getQPinfoInto(int query, int rank, StoredMatchInfo& into) const override;
    /// Says that getQPinfoInto() is about to be asked for these matches, as (query, rank); see
    /// AllQPinfo::prefetch(). Reads nothing.
    void prefetchQPinfo(std::span<const std::pair<int, int>> matches) const;
    int getUprRules() const override { return kUprDefault; }
    /// Nothing for a match of a set written before the cache kept the summary's own answer of
    /// every match, unless the stored flags prove it.
    std::optional<bool> isUniqueUnderStoredRules(int query, int rank) const override;
    std::optional<bool> isUniqueWithSubsets(int query, int rank) const override;
    std::string getQueryList(int flag) const override;

    // Searching (find_peptides.cpp, find_proteins.cpp)

    /// Finds peptide matches from hit `startHit` on, in the direction of `flags`, appending the
    /// matches of the first hit that has any to `queries` and `ranks`; returns that hit or -1.
    int findPeptides(const zv_peptidesummarybase& summary, int startHit, const std::string& text,
                     FIND_FLAGS item, FIND_COMPARE_FLAGS flags, std::vector<int>& queries,
                     std::vector<int>& ranks) const;
    /// Finds proteins beyond `startHit` in database `db` (-1 for all), appending those of the
    /// first hit that has any to the two lists; returns that hit or -1.
    int findProteins(const zv_peptidesummarybase& summary, int startHit, const std::string& text,
                     int db, FIND_FLAGS item, FIND_COMPARE_FLAGS flags,
                     std::vector<std::string>& accessions, std::vector<int>& dbs) const;

private:
    /// What the searches ask of this cache and of the summary (search_context.cpp).
    class SearchContext;

    // Opening (lifetime.cpp)

    /// Opens `cacheFileName_` for creating or for reading, in place of the current connection;
    /// a connection that has failed is never replaced. Whether the connection is good.
    bool openCacheDatabase(bool create);
    /// Whether the database has the parameter-set table.
    bool hasParamsTable();
    /// Whether the database has no table, index or view at all, as a file that was just made.
    bool holdsNoTable();
    /// Lays out the 37 tables and the version row in one transaction (beginWriting()), in a
    /// database that holds no table; one with other tables is left alone. Another connection's
    /// lock makes this connection fail, with a warning.
    void createSchema();
    /// Starts in `transaction` the writing of the cache file, holding its write lock from the
    /// BEGIN on, and has the connection keep the file's locks until normal locking returns. A
    /// file held by another connection fails the connection, with a warning, after a short wait.
    /// Whether the transaction began.
    bool beginWriting(std::optional<SqlTransaction>& transaction);
    static void setExclusiveLockingMode(zv_sqlpp11_connection& connection);
    /// Returns to normal locking, and gives the file's locks back at once.
    static void setNormalLockingMode(zv_sqlpp11_connection& connection);
    /// For searching a summary whose cache file is not open for reading (missing, locked,
    /// damaged, unwritable, or its write failed): gives the file up, and any creation with it,
    /// for an empty in-memory database without tables or parameter set. The file's set, if one
    /// was being written, keeps `valid_data` 0; the file is never emptied for a search. A file
    /// that failed the connection because it is damaged is removed, for the next summary to make
    /// anew.
    void switchToMemoryDatabase();
    /// Gives up the current set, its creation, the attachments and whatever was read, as for a
    /// connection to another database.
    void forgetSet();

    // Parameter sets (parameter_sets.cpp)

    /// Looks up a complete set that fits this summary; sets paramsId_ and opens the cache for
    /// reading if one is found.
    bool findParamsRow();
    /// What is wrong with the counts of the current set, or empty if they fit its rows.
    std::string damageOfCounts();

    // Damaged files (damage.cpp)

    /// Has every later failure of the connection to a set open for reading recorded as the
    /// fatal ERR_KTX_CACHE_READFAILED, naming the file: the summary read from the set lacks
    /// from then on whatever the connection would have read.
    void recordFailuresAsLosses();
    /// What is wrong with the file as a whole: a missing table, or a malformed page of a tree,
    /// or with `everyRecord` a malformed page or record, that SQLite finds. Empty if nothing is,
    /// or if the check itself fails the connection (which then records the failure and says
    /// whether the file is damaged). Pages found sound are noted beside the file, and the pages
    /// of a file that is noted sound and unchanged since are not looked at again.
    std::string damageOfFile(bool everyRecord);
    /// damageOfCounts(), where the counts of the set have not been noted beside the file as
    /// agreeing while it stood as it stands; counts that agree are noted so.
    std::string damageOfCountsUnlessNoted();
    /// The stamp of the cache file, if its name still leads to the file that the connection
    /// opened.
    std::optional<FileStamp> stampOfOpenedFile() const;
    /// Writes the cache file out to the disk through the connection, for a note made of it.
    std::function<bool()> syncOpenedFile() const;
    /// Records `damage` (unless empty) and removes the file, which the connection opened, for a
    /// new one: the cache is left as for a file that does not exist.
    void replaceDamagedFile(const std::string& damage);
    /// Removes the cache file, its journal and the note of its sound pages if the name still
    /// leads to the file that the connection opened: another maker may have put a new one in its
    /// place meanwhile.
    void removeOpenedFile();
    /// Adds a set with `valid_data` 0 and makes it current.
    void insertParamsRow();
    /// The results file's encoded Percolator features, or empty without Percolator.
    std::string percolatorFeatures() const;

    // Attaching (attached_databases.cpp)

    /// Attaches the results databases afresh and reads the spectral-library references.
    void attachResultsFiles();
    /// The alias under which results file `fileIndex` (0-based) is attached, attaching it if need
    /// be. The caller holds mutex_, and keeps it while it uses the alias.
    std::string attachedSchema(int fileIndex) const;

    // Writing (write_cache.cpp)

    void writeComponentIntensities(const zv_peptidesummarybase& summary);
    void writeHitCounts(const zv_peptidesummarybase& summary);
    void writeMiscData(const std::vector<unsigned short>& activeRanks,
                       const std::vector<unsigned short>& inactiveRanks,
                       const std::vector<bool>& significantTarget,
                       const std::vector<bool>& significantDecoy);
    void writeGeneralStats(const zv_peptidesummarybase& summary,
                           const zv_proteininference& inference,
                           const std::vector<int>& histogramTopMatch,
                           const std::vector<int>& histogramTop10,
                           const std::vector<int>& histogramTopMatchSL,
                           const std::vector<int>& histogramTop10SL,
                           const LibraryScoreStats& libraryStats);
    /// The indexes that reads of the keyless tables and of the q/p list by query use.
    void createReadIndexes(std::span<const std::string_view> statements);

    // Reading (read_caches.cpp, read_misc.cpp, read_hit_blocks.cpp, read_inference_groups.cpp,
    // read_statistics.cpp, read_modification_counts.cpp, read_query_lists.cpp, load_protein.cpp).
    // Every loader and look-up below runs with mutex_ held.

    /// The rows read so far, for the current set.
    SqlReadCaches& readCaches() const;
    /// Whether the cache has a table; `known` keeps the answer.
    bool hasTable(std::string_view table, std::optional<bool>& known) const;
    /// Whether `table`, one of the cache's tables by set, holds rows of a set other than the
    /// current one; true also where that cannot be read.
    bool holdsOtherSets(std::string_view table) const;
    /// What the cache stores of a match's uniqueness, once it has all been read
    /// (StoredMatchFacts). Takes mutex_ to read it.
    std::optional<std::uint8_t> storedUniquenessOf(int query, int rank) const;
    /// Reads what the set stores of every match's uniqueness. Under mutex_.
    bool readEveryUniqueness(std::vector<StoredMatchFacts::Read>& read) const;
    /// Whether the set's is_unique is the summary's own answer for every match. Under mutex_.
    bool storesSummarysUniqueness() const;
    /// The marks and the unlisted matches of a protein, as stored; empty texts if there are none.
    /// Takes mutex_ itself.
    std::pair<std::string, std::string> readProteinMarks(const std::string& accession,
                                                         int db) const;
    const GeneralStats& loadGeneralStats() const;
    const HitCountsData& hitCounts(bool decoyCounts, int thresholdType) const;
    /// Reads the counts of every threshold for hitCounts(); false where a malformed record stops
    /// the read, which leaves the counts read before it.
    bool loadHitCounts() const;
    /// The four counts of one column: above identity, decoys above identity, above homology,
    /// decoys above homology. Takes mutex_ itself.
    void fourHitCounts(std::size_t column, int& aboveIdentity, int& decoyAboveIdentity,
                       int& aboveHomology, int& decoyAboveHomology) const;
    const MiscData& loadMisc() const;
    const std::vector<DbAccession>& loadAccessionsBlock(int hit) const;
    const std::vector<QpListData>& loadQpListBlock(int hit) const;
    /// What is stored of one match, if anything.
    const std::optional<QPinfoData>& loadQPinfo(int query, int rank) const;
    /// Keeps for loadQPinfo() what a statement that joined cached_data__q_p_info read of a
    /// match: from column `first` on, the table's query_id (NULL for a match that it lacks),
    /// then loadQPinfo()'s columns.
    void keepQPinfo(int query, int rank, const SqlRows& rows, int first) const;
    /// Keeps for loadQPinfo() that the table has no row of the match.
    void keepNoQPinfo(int query, int rank) const;
    /// Keeps what the table stores of each of `wanted`, sorted and each once, read by key from
    /// the pages of the file; false where they cannot be read so, and nothing is kept.
    bool keepQPinfoOfPages(std::span<const std::pair<int, int>> wanted) const;
    /// Keeps for loadQPinfo() what is stored of a match that it does not know yet.
    void keepStoredQPinfo(int query, int rank, std::optional<QPinfoData> stored) const;
    /// The rows of a protein's matches, in the order they were stored. `numbered` gets those
    /// whose query and rank are numbers that a question can name.
    std::vector<IgnoredQueryData>
    readProteinMatches(std::int64_t proteinKey, std::vector<std::pair<int, int>>& numbered) const;
    /// The rows of a protein's matches read by key from the pages of the file, in the order of
    /// the key; false where they cannot be read so, leaving `rows` with some of them.
    bool readProteinMatchesOfPages(std::int64_t proteinKey,
                                   std::vector<ProteinMatchRow>& rows) const;
    /// Reads the matches of every protein of the set in one pass, in the order they were stored;
    /// false where the table holds another set or a protein's rows lie apart, or the read failed,
    /// which then rules the pass out and keeps nothing of it.
    bool readAllProteinMatches() const;
    /// getMemberMatches() from the pages of the file, into `matches`; false where they cannot be
    /// read so, and `matches` is left empty.
    bool readMemberMatchesOfPages(int first, int last, std::vector<MemberMatch>& matches) const;
    /// Reads the proteins of every hit's family, once every protein's matches are held; false
    /// where they are not, or the read failed, which then rules it out.
    bool readFamilyProteins() const;
    /// Reads what is stored of every match of the set in one pass, for loadQPinfo(); false if the
    /// read failed, which then changes nothing.
    bool readAllQPinfo() const;
    /// Runs `sql` and hands its rows to `take`. A malformed record is left to the caller, which
    /// finds it in the rows returned; a failure of another kind stops the connection, as that of
    /// any statement does: `forget` then drops what `take` was given, and `take` is handed the
    /// rows of the statement run again. Under mutex_.
    SqlRows readTellingDamage(std::string_view sql, std::initializer_list<SqlValue> values,
                              const std::function<void(SqlRows&)>& take,
                              const std::function<void()>& forget) const;
    /// Warns that the stored `row` cannot be read, as on a malformed record of a damaged cache,
    /// which the rest of the cache outlives: the file is made anew by the next summary. Once for
    /// each row, however often it is read. Under mutex_.
    void warnOfUnreadableRow(const std::string& row) const;
    /// The same of `damage`, what is wrong with the rows. Under mutex_.
    void warnOfDamage(const std::string& damage) const;
    /// Warns of damage, and has the file made anew by the next summary, where protein `key` is
    /// found in a hit of the set but the figures of no protein `key` are stored. Under mutex_.
    void warnOfMissingFigures(const std::string& accession, int db, std::int64_t key) const;
    /// That of the rows of the family members of `hit`. Under mutex_.
    void warnOfUnreadableFamilyMembers(std::int64_t hit) const;
    /// Keeps for loadQPinfo() what is stored of each of `matches` (query, rank) that it does not
    /// know yet, or reads the whole table once many have been asked for.
    void keepQPinfoOf(std::vector<std::pair<int, int>> matches) const;
    /// Leaves keepQPinfoOf() of `matches` to the first ask for one of them. Under mutex_.
    void keepQPinfoWhenAsked(std::vector<std::pair<int, int>> matches) const;
    /// Runs keepQPinfoOf() of the matches left to the first ask, if `key` is one of them, and
    /// says whether it did. Under mutex_.
    bool keepPendingQPinfo(std::int64_t key) const;
    void loadInferenceGroups(const std::string& accession, int db) const;
    /// Reads every row of the set that inference groups are made of, for loadInferenceGroups();
    /// false where a key is stored as no integer or the read failed, which then rules it out.
    bool readStoredGroups() const;
    /// The key that the last inference groups recorded for the protein, if they did.
    bool knownProteinKey(const std::string& accession, int db, std::int64_t& key) const;
    void recordInAccessionIndex(std::int64_t key, const DbAccession& protein) const;
    /// The keys of the proteins that `table` relates to protein `key` in its column `column`, in
    /// member order.
    std::vector<std::int64_t> relatedProteinKeys(std::string_view table, std::string_view column,
                                                 std::int64_t key) const;
    /// The database number and accession of each key, in order.
    std::vector<DbAccession> lookupProteins(std::span<const std::int64_t> keys) const;
    /// What the set stores of protein `key`: none where it stores no figures, or where they
    /// cannot be read (`unreadable`, which is warned of). From one pass over every protein once
    /// many have been read alone (readStoredProteins()).
    std::optional<StoredProteinRows> readProteinRows(std::int64_t key, bool& unreadable) const;
    /// Reads the figures and relatives of every protein of the set into the read caches.
    void readStoredProteins() const;
    /// "alias.table" of results file `fileIndex`; empty if that file cannot be attached.
    std::string resultsTable(int fileIndex, std::string_view table) const;
    /// The database number and accession of a protein key; (-1, empty) for none.
    DbAccession lookupProtein(std::int64_t proteinKey) const;
    /// Where each protein of the current set's hits is found, read at the first question.
    const HitsOfProteins& loadHitsOfProteins() const;
    /// loadHitsOfProteins() of one results file where its pass failed on a malformed record:
    /// each hit of the set alone by `ofHitStatement`, whose last value is the hit, with `values`
    /// before it, its rows given to `take`. A hit that fails so is warned of and left out, and
    /// so are the hits after a list of them that fails so; a failure of another kind stops the
    /// connection, as that of any statement does.
    template <class Take>
    void readHitsOfProteinsByHit(const std::string& ofHitStatement,
                                 std::span<const SqlValue> values, const Take& take,
                                 HitsOfProteins& hits) const;
    /// The hit of the current set that holds the protein, with its key; -1 and key -1 for none.
    int findHitOfAccession(const std::string& accession, int db, std::int64_t& proteinKey) const;
    /// Adds the (hit, protein key) rows of a block of accessions, in hit order, to what is known
    /// of the leading hits, if the block goes on where they end.
    void recordLeadingHits(std::int64_t firstHit, std::int64_t lastHit,
                           std::span<const std::pair<int, std::int64_t>> rows) const;
    /// The first hit, with its key, of a protein of the leading hits, when that is the answer
    /// that the pass of loadHitsOfProteins() would give.
    std::optional<std::pair<int, std::int64_t>> findInLeadingHits(const std::string& accession,
                                                                  int storedDatabase) const;

    // Modification counts: each reads one table into its container, and tells whether it had
    // rows. Indexes from `most` on are not believed.
    bool readNumberedModCounts(std::string_view table,
                               std::vector<zv_mod_instances_count::SiteCounts>& mods,
                               std::size_t most, bool grows) const;
    bool readLinkCounts(std::string_view table, zv_mod_instances_count::LinkCounts& links) const;
    bool readNamedModCounts(std::string_view table,
                            zv_mod_instances_count::NamedCounts& counts) const;
    void readModDeltas(std::string_view table, std::vector<std::string>& deltas) const;

    // What the summary is made with

    const zv_vorlexresfile_vxq& resultsFile_;
    const int resultsFileInstance_;
    const int instanceId_;
    unsigned int flags_ = 0;
    /// Without the bits that do not change what is stored.
    unsigned int flags2_ = 0;
    std::string resfiles_;
    int maxHitsToReport_ = 0;
    int minPepLenInPeptideSummary_ = 0;
    int minNumSigUniqueSequences_ = 0;
    int targetFdrType_ = 0;
    double ignoreIonsScoreBelow_ = 0;
    double targetFdr_ = 0;
    double minProbability_ = 0;
    double paramsMinProbability_ = 0;
    std::string unigeneIndexFile_;
    std::string singleHit_;
    bool decoy_ = false;
    bool usesCacheFile_ = false;
    // The summary's readers ask the state from any thread while a search may give up the file.
    std::atomic<bool> inMemory_ = false;

    // The database

    std::string cacheFileName_;
    /// The device and inode of the file that the connection opened, if it is a file.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> openedFile_;
    /// Whether a damaged file is removed, for a new one: set for the cache of a summary by
    /// giveUpDamagedSet(), never for one that only looks at the file.
    bool replacesDamage_ = false;
    /// Whether `connection_` holds the file's write lock, taken by beginWriting(), and keeps it.
    bool holdsWriteLock_ = false;
    std::shared_ptr<zv_sqlpp11_connection> connection_;
    int paramsId_ = -1;
    int percolatorParamsId_ = -1;
    std::atomic<bool> openForReading_ = false;
    std::atomic<bool> beingCreated_ = false;
    /// Held while protein inference is written in full.
    std::shared_ptr<QPinfoDB> qpInfoWriter_;

    // Searching a summary whose cache is not open for reading (rewrite_inference.cpp)

    struct SearchRows;
    /// Readies the in-memory database that such searches read, with its tables, a parameter set
    /// and the results databases attached. Whether it can be used.
    bool prepareSearchDatabase();
    /// What the searches read of each hit, gathered once a hit. Null until the first search.
    std::shared_ptr<SearchRows> searchRows_;

    /// Locks itself, and takes mutex_ to read the file.
    mutable StoredMatchFacts uniqueness_;

    // Guarded by mutex_

    mutable std::mutex mutex_;
    mutable std::shared_ptr<AttachedVxqs> attached_;
    /// Spectral-library database number to its reference sequence database, and back.
    mutable std::map<int, int> libraryToReference_;
    mutable std::map<int, int> referenceToLibrary_;

    mutable SqlReadCaches readCaches_;
    /// Whether the cache has the table of protein marks; unknown until asked.
    mutable std::optional<bool> hasProteinMarks_;
    /// Likewise for the table of uniqueness with subsets.
    mutable std::optional<bool> hasUniqueWithSubsets_;
    /// Likewise for the table of the sets that store the summary's own uniqueness.
    mutable std::optional<bool> hasSummaryUniquenessSets_;
    /// Whether the open set is one of them; unknown until asked.
    mutable std::optional<bool> storesSummarysUniqueness_;
    /// Whether holdReads() gives a read to share: the set is read from a file, by a connection
    /// that has not failed.
    bool sharesReads() const;
    /// Whether the connection keeps the larger page cache of walksManyHits().
    mutable bool walkingCache_ = false;
    /// Whether a read of the cache's pages holds the file's read lock for the reads within it.
    mutable bool holdsPagesLock_ = false;
    /// Has `lock` hold the file's read lock for a read of the cache's pages, unless a read around
    /// it holds the lock already; false where the lock cannot be taken, or where the connection
    /// has failed since the read around it took it.
    bool holdPagesLock(SqlRows& lock) const;
};

} // namespace kestrix_internal
