#pragma once

#include "sql/shared_connection.hpp"
#include "summary/database/psm_blocks.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/engine/proteins_of_matches.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zentavo {
class zv_vorlexresfile_vxq;
}

namespace kestrix_internal {

class zv_peptidesumsql;
class zv_sqlpp11_connection;
class zv_vorlexresults_vxq;

/// The peptide summary of a results database.
///
/// It never holds the matches of a whole search: whatever a match needs is read from the database
/// ten queries at a time into blocks that belong to the calling thread (see PsmBlocks), and the few
/// values that one block does not hold are read by a statement each. The finished summary is kept
/// in an SQL cache database (`zv_peptidesumsql`); without the cache flag that cache is a database
/// in memory, which the finds search all the same.
///
/// Threads: the summary is for one thread at a time, as every summary is: the engine reads matches,
/// and the details that their copies take, into what it holds without a lock. Its own reads go to
/// blocks of the calling thread, and whether a match is unique, which members of a hit hold it and
/// where a member stands in its family are worked out under locks, so that threads asking one
/// summary only those at once agree. The finds write the cache's protein-inference rows, and run
/// one at a time.
class zv_peptidesummary_vxq final : public zv_peptidesummarybase {
public:
    /// `cacheKey` is the results file's instanceSerial().
    zv_peptidesummary_vxq(const zv_vorlexresults_params& params,
                          const zentavo::zv_vorlexresfile_vxq& resfile, zv_vorlexresults& results,
                          std::uint32_t cacheKey);
    ~zv_peptidesummary_vxq() override;

    // Creation and the SQL cache (database_peptide_summary.cpp)

    void initialiseSummary(const zv_vorlexresults_params& params,
                           double cacheMinProbability) override;
    bool createSummary() override;
    /// A placed match reads its details again from the thread's blocks, or from the database by
    /// its key, rather than holding them all the while.
    bool readsLinesCheaply() const override { return true; }
    /// Until a caller asks for the details of a match, or copies one: a walk over the hits of a
    /// summary read back from its cache that does neither is spared building every match's
    /// details, and one that does has them from then on.
    bool reloadsMatchesLean() const override {
        return !detailsAskedFor_.load(std::memory_order_relaxed);
    }
    /// A match built without its details keeps no mass over charge, and the lookup would be the
    /// only read of its query.
    bool looksUpObservedForParts() const override { return true; }
    const zentavo::zv_vorlexresfile_vxq& getVxqResfile() const { return *resfile_; }
    /// The results file's instance serial, the same for every summary of one file.
    std::uint32_t cacheKey() const { return cacheKey_; }
    /// Null until initialiseSummary() has opened it.
    zv_peptidesumsql* sqlCache() const { return pepSumSql_.get(); }
    /// Every fix below 13760 counts as present: a results database lacks none.
    bool isDataCached(BUGFIX_NUM fix) const override;
    zv_vorlexresfile_dat::section getSrcSection(int query, int rank) const override;
    bool dumpCDB(const std::string& fileName) const override;
    void addQPinfoToCacheFile(int query) const override;
    bool isPeptideModificationMatch(const zentavo::zv_quant_modgroup& group,
                                    const zv_peptide& match) const override;
    bool isPeptideComponentMatch(const zentavo::zv_quant_component& component,
                                 const zv_peptide& match) const override;

    /// The name of the SQL cache database of a summary with these parameters.
    static std::string getPepSumCacheFilename(const zentavo::zv_vorlexresfile_vxq& resfile,
                                              const zv_vorlexresults_params& params);
    static std::string getPepSumCacheFilename(const zentavo::zv_vorlexresfile_vxq& resfile,
                                              unsigned int flags, double minProbability,
                                              int maxHitsToReport, const char* unigeneIndexFile,
                                              double ignoreIonsScoreBelow, int minPepLen,
                                              const char* singleHit, unsigned int flags2);

    // The thread's blocks (psm_blocks.cpp)

    /// Makes sure that the calling thread's blocks hold the query's matches of kind `type`; null if
    /// it cannot be mapped to its file. The slot may still stand for a query without rows. It
    /// holds the match of `srcRank` (its rank in the file), every match with 0; a query far from
    /// the last one asked for may hold no other. With `lean`, the match of a rank after 1 may lack
    /// the details that only a match holding its reloadable part takes.
    const vxq_cached_data::QueryPeptideSlot* loadPeptideBlock(int query, PSM_TYPE type, int srcRank,
                                                              bool lean = false) const;
    /// The proteins of the query's matches of kind `type`; null for a kind that does not exist.
    /// The slot holds the match of `srcRank` (its rank in the file), every match with 0; a query
    /// far from the last one asked for may hold no other. With `withScores` its records have the
    /// scores and sequences of their matches too.
    const vxq_cached_data::QueryProteinSlot* loadProteinBlock(int query, PSM_TYPE type, int srcRank,
                                                              bool withScores = false) const;
    /// The slot that loadProteinBlock() would give, if the calling thread's blocks hold it already
    /// with the scores of its matches; null otherwise. Reads nothing.
    const vxq_cached_data::QueryProteinSlot* heldProteinBlock(int query, PSM_TYPE type,
                                                              int srcRank) const;
    /// The library that each reference database of a spectral library stands under in this
    /// summary: of several libraries that share one, the one that the summary cache names.
    const std::map<int, int>& libraryOfReference() const;

    // Proteins (protein_lookup.cpp)

    const zv_protein* getProtein(const char* accession, int db = 1) const override;
    const zv_protein* getComponentProtein(const char* accession, int db = 1) const override;
    int getSrcRank(int query, int rank) const override;
    std::string getProteinsWithThisPepMatch(int query, int rank, bool quotes) const override;
    std::vector<std::string> getAllProteinsWithThisPepMatch(
        int query, int rank, std::vector<int>& start, std::vector<int>& end,
        std::vector<std::string>& pre, std::vector<std::string>& post, std::vector<int>& frame,
        std::vector<int>& multiplicity, std::vector<int>& db, std::vector<int>& psmComponent,
        std::vector<std::int64_t>& proteinIds) const override;
    using zv_peptidesummarybase::getAllProteinsWithThisPepMatch;
    std::string getTerminalResiduesString(int query, int rank, zv_peptide::PSM part) const override;
    QueryRankList getQPlistForAccession(int db, const std::string& accession, bool ignored,
                                        std::int64_t proteinId) const override;
    std::string getCacheFileName() const override;
    ProteinsOfMatches::Proteins loadedProteinsOf(int query, int rank) const override;

    // Values and texts of one match (match_values.cpp)

    double getIonsScore(int query, int rank, bool decoy) const override;
    std::string getLibraryModString(int query, int rank) const override;
    std::string getErrTolModMasterString(int query, int rank) const override;
    std::string getErrTolModSlaveString(int query, int rank) const override;
    std::string getErrTolModPepString(int query, int rank) const override;
    std::string getErrTolModReqPepString(int query, int rank) const override;
    std::string getErrTolOriginalNaSeq(int query, int rank) const override;
    std::string getErrTolModifiedNaSeq(int query, int rank) const override;
    std::string getTagString(int query, int rank) const override;
    int getTagDeltaRangeStart(int query, int rank) const override;
    int getTagDeltaRangeEnd(int query, int rank) const override;
    std::string getComponentString(int query, int rank, zv_peptide::PSM part) const override;
    void getLibraryEntryId(int query, int rank, std::vector<int>& dbs, std::vector<int>& offsets,
                           std::vector<std::string>& checksums,
                           std::vector<std::string>& mods) const override;
    std::vector<int> getNumberOfAccessionDBTypes(int query, int rank) const override;
    std::string getPeptideSequenceStr(int query, int rank) const override;
    std::string getPeptideStrForQP(int query, int rank, bool counterpart) const override;
    /// The same, read from the blocks each time.
    std::string readPeptideStr(int query, int rank, bool counterpart) const;
    /// getIonsScore() of a match of the counterpart, read from the blocks each time.
    double readCounterpartScore(int query, int rank) const;
    std::string getErrTolModsStr(int query, int srcRank, PSM_TYPE type) const override;

    // Error-tolerant and tag records of one query (errtol_tags.cpp)

    std::map<int, vxq_cached_data::EtModsData> getEtModsCachedData(int query,
                                                                   PSM_TYPE type) const override;
    std::map<std::pair<int, int>, vxq_cached_data::TagData>
    getTagCachedData(int query, PSM_TYPE type) const override;

    // Searching (finds.cpp)

    int findPeptides(int startHit, const std::string& text, FIND_FLAGS item,
                     FIND_COMPARE_FLAGS flags, std::vector<int>& queries,
                     std::vector<int>& ranks) const override;
    int findProteins(int startHit, const std::string& text, int db, FIND_FLAGS item,
                     FIND_COMPARE_FLAGS flags, std::vector<std::string>& accessions,
                     std::vector<int>& dbs) const override;
    int findProteinsByAccession(int startHit, const std::string& text, int db,
                                FIND_COMPARE_FLAGS flags, std::vector<std::string>& accessions,
                                std::vector<int>& dbs) const override;
    int findProteinsByDescription(int startHit, const std::string& text, FIND_COMPARE_FLAGS flags,
                                  std::vector<std::string>& accessions,
                                  std::vector<int>& dbs) const override;

protected:
    // database_peptide_summary.cpp
    void openPepSumCache(const zv_vorlexresults_params& params,
                         double cacheMinProbability) override;
    void finishPepSumCache(bool success) override;
    DecoyStatsAccumulators createDecoyStatsAccumulators() override;

    // peptide_loading.cpp
    std::unique_ptr<zv_peptide_implbase> loadLinearPeptide(const MatchRequest& request,
                                                           bool& significant) const override;
    std::unique_ptr<zv_peptide_implbase> loadCrosslinkedPeptide(const MatchRequest& request,
                                                                bool& significant) const override;
    void prefetchQuery(PSM_TYPE type, int query) const override;
    /// While the thread holds rows read ahead for the hits that a walk reloads.
    bool prefetchesReloads() const override;
    void prefetchReloads(std::span<const ReloadPlace> places) const override;
    // matches_ahead.cpp
    void aboutToReloadHit(int hit) const override;
    // copies_ahead.cpp
    std::unique_ptr<zv_peptide_impl_reloadable>
    loadReloadablePart(PSM_TYPE type, int query, int srcRank, int rank) const override;
    std::unique_ptr<zv_peptide_impl_reloadable>
    reloadCopysPart(PSM_TYPE type, int query, int srcRank, int rank) const override;
    std::unique_ptr<zv_peptide_impl_reloadable> loadCopysPart(PSM_TYPE type, int query, int srcRank,
                                                              int rank) const override;
    void loadPeptideProteins(PSM_TYPE type, int query, int srcRank, int rank, double ionsScore,
                             const AccessionSet* only, bool ignored, int hit) override;

private:
    zv_peptidesummary_vxq(std::shared_ptr<zv_vorlexresults_vxq> access, zv_vorlexresults& results,
                          std::uint32_t cacheKey);

    /// Where the statements of one match go: its file's connection and its numbers there.
    struct MatchKey {
        zv_sqlpp11_connection* connection;
        int srcQuery;
        int srcRank;
        PSM_TYPE type;
    };
    MatchKey matchKey(int query, int rank, bool* noMatch = nullptr, bool counterpart = false) const;
    /// Whether no statement on the results files has failed.
    bool allRowsRead() const;
    /// The cache's answer, or `fallback` when it fails: the failure is recorded and the summary
    /// goes on as one without a cache.
    template <typename Call, typename Fallback>
    auto askCache(Call call, Fallback fallback) const -> decltype(call()) {
        try {
            return call();
        } catch (const SqlException& failure) {
            reportCacheFailure(failure);
            return fallback;
        }
    }
    void reportCacheFailure(const SqlException& failure) const;
    std::string firstText(std::string_view sql, const MatchKey& key) const;
    int firstInteger(std::string_view sql, const MatchKey& key) const;
    const vxq_cached_data::PsmProteinRecord* proteinRecord(int query, int rank) const;
    SEARCH_PHASE proteinPhaseOf(PSM_TYPE type) const;
    /// One match that the next hits of a walk will reload.
    struct WantedMatch {
        int type;
        int query;
        int srcRank;
        auto operator<=>(const WantedMatch&) const = default;
    };
    /// Adds those of `matches`, the (query, rank) pairs of a hit, that are not held in memory to
    /// `wanted`.
    void addWantedMatches(const QueryRankList& matches, std::vector<WantedMatch>& wanted) const;
    /// Whether a read ahead reads the places of its rows in the table first, where no thread of
    /// the summary has: always, or where placesPay() for the matches it reads.
    enum class PlacesFirst { WhereTheyPay, Always };
    /// Reads the rows of `wanted`, which it sorts and leaves each once, many matches a statement
    /// in the order of the file, into `rows`, which lets go of what it held.
    void readMatchesAhead(std::vector<WantedMatch>& wanted, vxq_cached_data::PackedRows& rows,
                          PlacesFirst places = PlacesFirst::WhereTheyPay) const;
    /// Whether a read ahead of `matches` seeks their rows by their places in the table, which it
    /// reads first if no thread of the summary has.
    bool placesPay(std::size_t matches) const;
    /// Reads the matches of `hit` alone into `ahead`, which lets go of what it held, reading the
    /// places of the rows first as `places` says.
    void readHitAhead(int hit, vxq_cached_data::MatchesAhead& ahead, PlacesFirst places) const;
    /// Reads the row of one match into `ahead` on a statement of its own, through `block`.
    void readMatchAlone(const WantedMatch& match, vxq_cached_data::PeptideBlock& block,
                        vxq_cached_data::PackedRows& ahead) const;
    /// Lends the thread's read ahead the row of the match that a copy is about to read, reading
    /// those of the next hits first when copies are made in the order of the hits.
    void lendRowToCopy(PSM_TYPE type, int query, int srcRank, int rank) const;
    /// Follows the copies of the thread to hit `hit`, the latest first hit of the match copied,
    /// reading the rows of the next hits' matches into `ahead` where they walk on hit after hit.
    void walkCopiesTo(int hit, vxq_cached_data::CopiesAhead& ahead) const;
    /// Adds the matches of the members of hit `hit` that are held without their reloadable part
    /// to `wanted`, if the hit is in memory.
    void addMatchesToCopy(int hit, std::vector<WantedMatch>& wanted) const;
    /// The rows of `ahead` that hold the row of the match of `key`, which the copy walks to hit
    /// `hit`, the latest first hit of the matches copied; null where none does.
    const vxq_cached_data::PackedRows* rowsToLend(vxq_cached_data::CopiesAhead& ahead, int hit,
                                                  std::uint64_t key) const;
    /// The match that a copy is being taken of, of a summary that keeps the parts read for
    /// copies, and the part read for it.
    struct CopiedMatch {
        PSM_TYPE type;
        int query;
        int srcRank;
        int rank;
        std::unique_ptr<zv_peptide_impl_reloadable> part;
    };
    /// Follows the copies of the thread to hit `hit`, the latest first hit of the match copied,
    /// reading the queries of the next hits' matches where the copies walk on hit after hit.
    void walkCopiedQueriesTo(int hit, vxq_cached_data::CopiedQueries& ahead,
                             CopiedMatch& copied) const;
    /// Follows the copies of the thread to hit `hit`, the latest first hit of the match copied,
    /// where the walk stands at hit `lastHit`, `behind` copies in a row having been made from
    /// well before it, and reads ahead by `rule`: `readAhead` is handed the matches of the next
    /// hits to read where the copies walk on hit after hit, and `forget` lets go of what was read
    /// ahead where they go elsewhere: called in place, they cost a copy that reads nothing ahead
    /// nothing. Defined, and used, in copies_ahead.cpp alone.
    template <typename Forget, typename ReadAhead>
    void followCopiesTo(int hit, int& lastHit, std::size_t& behind, HitReadAhead& rule,
                        Forget&& forget, ReadAhead&& readAhead) const;
    /// Where a second match of hit `hit`, the hit walked, is copied before the copies have read
    /// ahead, reads the queries of the rest of the hit's matches together.
    void readHitForCopies(int hit, vxq_cached_data::CopiedQueries& ahead,
                          CopiedMatch& copied) const;
    /// Reads the queries of `wanted`, each once and in the order of the file, as
    /// readQueryForCopies() does; `readsAhead` for the queries of hits that the copies have not
    /// come to yet.
    void readQueriesForCopies(const std::vector<WantedMatch>& wanted, CopiedMatch& copied,
                              bool readsAhead) const;
    /// A query whose rows readQueriesForCopies() reads, with `wholeBlock` as readQueryForCopies()
    /// takes it.
    struct QueryToCopy {
        int type;
        int query;
        bool wholeBlock;
        auto operator<=>(const QueryToCopy&) const = default;
    };
    /// The queries of `wanted`, each once, by kind and then query, as readQueriesForCopies() reads
    /// them; `readsAhead` adds the other queries of each block that holds several, to be read
    /// with the block whole.
    std::vector<QueryToCopy> queriesToCopy(const std::vector<WantedMatch>& wanted,
                                           bool readsAhead) const;
    /// Reads the whole rows of the query's matches of kind `type` once, and gives each of its
    /// matches of that kind in a hit that reads its part for its copies that part; that of the
    /// match copied goes to `copied`, if it is of the query.
    /// With `wholeBlock`, the rows of the query's whole block are read and held, for the other
    /// queries of the block that follow.
    void readQueryForCopies(PSM_TYPE type, int query, CopiedMatch& copied,
                            bool wholeBlock = false) const;
    /// A match of a query whose part readPagesForCopies() reads: its rank in the file and in the
    /// summary, and the summary's match that keeps it, null for the match copied.
    struct RankToCopy {
        int query;
        int srcRank;
        int rank;
        zv_peptide_implbase* held;
    };
    /// Adds the matches of kind `type` of the query to `ranks` that readQueryForCopies() would
    /// give their parts, and the match copied, if it is of the query and has none.
    void addRanksToCopy(PSM_TYPE type, int query, const CopiedMatch& copied,
                        std::vector<RankToCopy>& ranks) const;
    /// readQueryForCopies() of each of `queries`, of kind `type` and in the order of the file,
    /// in one walk over the pages of the file that reads only the rows of the matches that take
    /// parts. False, with no part given, where the pages cannot be read so: the queries lie in
    /// several files, the matches have rows in the tables that hang off them, or the pages hold
    /// what SQLite is to read.
    bool readPagesForCopies(PSM_TYPE type, std::span<const QueryToCopy> queries,
                            CopiedMatch& copied) const;
    /// Makes `slot` hold only the query's row of `srcRank` and kind `type`, not lean, and gives
    /// that row for the caller to fill.
    static vxq_cached_data::PeptideRow& lendingRow(vxq_cached_data::QueryPeptideSlot& slot,
                                                   int query, PSM_TYPE type, int srcRank);
    /// A slot that holds the query's match of `srcRank` and kind `type` as it was read ahead, if
    /// it was and a `lean` row will do; valid until the thread next asks for a block.
    const vxq_cached_data::QueryPeptideSlot* slotReadAhead(int query, PSM_TYPE type, int srcRank,
                                                           bool lean) const;
    /// What a match's reloadable part keeps of its query's spectrum.
    struct QuerySpectrum {
        int charge = 0;
        double observed = 0;
    };
    /// getObservedCharge() and getObservedMass() of the query, from one lookup of its values.
    QuerySpectrum spectrumOf(int query) const;
    /// The reloadable part of the linear match of `query` whose row is `row`, as
    /// loadReloadablePart() gives it, with the query's `spectrum`.
    std::unique_ptr<zv_peptide_impl_reloadable> linearPartOf(int query,
                                                             const vxq_cached_data::PeptideRow& row,
                                                             const QuerySpectrum& spectrum) const;
    /// Fetches ahead the sequences of the query's matches of kind `type`, if prefetchQuery() asked
    /// for them and they have not been fetched since.
    void prefetchSequencesOf(PSM_TYPE type, int query,
                             const vxq_cached_data::PsmTypePeptides& peptides) const;
    void fillVarModCodeTable() const;
    bool testModGroup(const zentavo::zv_quant_modgroup& group, const zv_peptide& match) const;
    /// The hits that a find walks, from `startHit` in its direction; each at most once.
    std::vector<int> findWalk(int startHit, FIND_COMPARE_FLAGS flags) const;

    std::shared_ptr<zv_vorlexresults_vxq> resultsImpl_;
    const zentavo::zv_vorlexresfile_vxq* resfile_;
    zv_sqlpp11_connection* resfileConnection_;
    std::shared_ptr<zv_peptidesumsql> pepSumSql_;
    const zv_vorlexresults* publicResults_;
    std::uint32_t cacheKey_;
    /// The blocks of every thread that has read this summary; freed with it.
    PsmBlocks blocks_;
    /// Of no use once the cache is open, since proteins may then be freed.
    ProteinsOfMatches proteinsOfMatches_{numQueries(), getMaxRankValue()};

    /// The sequence of each query's best match, of the side shown (0) and of its counterpart
    /// (1), by query, and the score of the counterpart's, as the complete summary gave them: the
    /// searches for a threshold ask for those of every query, search after search. Filled as
    /// asked for.
    struct BestMatches {
        std::vector<std::string> sequences;
        std::vector<bool> sequenceKnown;
        std::vector<double> scores;
        std::vector<bool> scoreKnown;
    };
    mutable std::array<BestMatches, 2> bestMatches_;
    mutable std::mutex bestMatchesLock_;

    /// Set once a match's details have been read again for a caller: see reloadsMatchesLean().
    mutable std::atomic<bool> detailsAskedFor_{false};
    mutable std::mutex varModCodeLock_;
    /// The finds rewrite the cache's inference rows hit by hit.
    mutable std::mutex findLock_;
    /// Read once, on first use: see libraryOfReference().
    mutable std::once_flag libraryOfReferenceRead_;
    mutable std::map<int, int> libraryOfReference_;
};

} // namespace kestrix_internal
