#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/summary/vorlex_results.hpp"

namespace kestrix_internal {
class zv_peptidesummarybase;
}

namespace zentavo {

class zv_crosslinking_method;
class zv_quant_modgroup;
class zv_vorlexoptions;

/// The protein hits of a search, inferred from the peptide matches of its spectra.
///
/// This is the summary for any search of fragment (MS/MS) spectra; zv_vorlexresults explains the
/// words and has most of the operations.
///
/// @code
/// zv_vorlexresults_params params(zv_vorlexresults::ZVRES_CLUSTER_PROTEINS);
/// params.setMaxHitsToReport(50);
/// params.setTargetFDR(0.01);
/// zv_peptidesummary summary(*resfile, params);
/// for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit)
///     std::cout << summary.getHit(hit)->getAccession() << '\n';
/// @endcode
///
/// The constructor reads every match of the search, unless `ZVPEPSUM_USE_CACHE` finds a cache file
/// that an earlier summary with the same parameters left behind.
class zv_peptidesummary : public zv_vorlexresults {
public:
    /// Bits of the second flag word of zv_vorlexresults_params.
    enum ZVPEPSUM : unsigned int {
        ZVPEPSUM_NONE = 0,
        ZVPEPSUM_PERCOLATOR = 0x1,          ///< Use the scores of the rescoring program Percolator.
        ZVPEPSUM_USE_CACHE = 0x2,           ///< Read the summary cache, or else write it.
        ZVPEPSUM_SINGLE_HIT_DBIDX = 0x4,    ///< The single hit is given as "database:accession".
        ZVPEPSUM_USE_HOMOLOGY_THRESH = 0x8, ///< Judge matches by their homology threshold.
        ZVPEPSUM_NO_PROTEIN_GROUPING = 0x10, ///< Matches only, and no hits.
        ZVPEPSUM_DISCARD_RELOADABLE = 0x20,  ///< Save memory by reading details again on demand.
        ZVPEPSUM_DEFERRED_CREATE = 0x40,     ///< Leave the work to createSummary().
        ZVPEPSUM_CACHE_IGNORE_DATE_CHANGE = 0x80, ///< Trust a cache though the file was touched.
        /// Where one spectrum was searched as several queries, keep each peptide only once.
        ZVPEPSUM_REMOVE_CHIMERIC_DUPES = 0x100,
        ZVPEPSUM_SL_INTEGRATED = 0x200,        ///< Merge spectral-library and database matches.
        ZVPEPSUM_SL_ONLY = 0x400,              ///< Only spectral-library matches.
        ZVPEPSUM_CROSSLINK_INTEGRATED = 0x800, ///< Merge crosslinked pairs and single peptides.
        ZVPEPSUM_CROSSLINK_ONLY = 0x1000       ///< Only crosslinked pairs.
    };

    /// Which queries getQueryList() lists.
    enum QL_FLAG : int {
        QL_ALL = 0,
        QL_UNASSIGNED = 1,
        QL_BELOW_IDENTITY = 2,
        QL_BELOW_HOMOLOGY = 3,
        QL_IGNORE_IONS_SCORE_BELOW = 4,
        QL_FIRST = QL_ALL,
        QL_LAST = QL_IGNORE_IONS_SCORE_BELOW
    };

    /// Bits that willCreateCache() reports about the results file's index and the summary cache.
    enum CACHE_STATUS : unsigned int {
        RESFILE_CACHE_FILE_NOT_PRESENT = 0x1,
        RESFILE_CACHE_BEING_CREATED = 0x2,
        RESFILE_CACHE_DISABLED_IN_OPTIONS = 0x4,
        RESFILE_CACHE_VALID = 0x8,
        RESFILE_CACHE_CAN_CREATE = 0x10,
        PEPSUMMARY_CACHE_FILE_NOT_PRESENT = 0x100,
        PEPSUMMARY_CACHE_BEING_CREATED = 0x200,
        PEPSUMMARY_CACHE_DISABLED_IN_OPTIONS = 0x400,
        PEPSUMMARY_CACHE_VALID = 0x800,
        PEPSUMMARY_CACHE_CAN_CREATE = 0x1000,
        PEPSUMMARY_CACHE_STATUS_NOT_AVAILABLE = 0x2000,
        PEPSUMMARY_CACHE_NOT_FOR_PMF = 0x4000,
        CACHE_MISSING_RESFILE = 0x10000
    };

    /// Corrections to the content of the summary cache. A cache lists those that its writer knew,
    /// so that older cache files stay readable; see isDataCached().
    enum BUGFIX_NUM : int {
        BUGFIX_10780 = 10780,
        BUGFIX_10995 = 10995,
        BUGFIX_11002 = 11002,
        BUGFIX_11018 = 11018,
        BUGFIX_11235 = 11235,
        BUGFIX_11254 = 11254,
        BUGFIX_11344 = 11344,
        BUGFIX_11411 = 11411,
        BUGFIX_11425 = 11425,
        BUGFIX_11438 = 11438,
        BUGFIX_11481 = 11481,
        BUGFIX_11483 = 11483,
        BUGFIX_11499 = 11499,
        BUGFIX_11856 = 11856,
        BUGFIX_12123 = 12123,
        BUGFIX_12317 = 12317,
        BUGFIX_12447 = 12447,
        BUGFIX_12538 = 12538,
        BUGFIX_12729 = 12729,
        BUGFIX_12740 = 12740,
        BUGFIX_13324 = 13324,
        BUGFIX_13759 = 13759,
        /// The component intensities of reporter and multiplex methods are stored. A cache without
        /// it has none for such a search, and is made anew.
        BUGFIX_14020 = 14020
    };

    /// The number of matches that one search pass keeps for each query.
    static constexpr int PEPS_PER_QUERY = 10;

    zv_peptidesummary(const zv_vorlexresfilebase& resfile, const zv_vorlexresults_params& params);

    /// The same from separate values; zv_vorlexresults_params explains them.
    explicit zv_peptidesummary(const zv_vorlexresfilebase& resfile,
                               unsigned int flags = ZVRES_GROUP_PROTEINS,
                               double minProbability = 0.0, int maxHitsToReport = 50,
                               const char* unigeneIndexFile = nullptr,
                               double ignoreIonsScoreBelow = 0.0, int minPepLenInPepSummary = 0,
                               const char* singleHit = nullptr,
                               unsigned int flags2 = ZVPEPSUM_NONE);
    ~zv_peptidesummary() override;

    bool createSummary() override;
    bool anyEmPAI() const override;
    bool loadPepMatchesForProteinFromCache(zv_protein* protein, bool wholeFamily = true) override;

    /// Another name for getResfile().
    const zv_vorlexresfilebase& vorlexresfile() const { return getResfile(); }

    /// @name Where a match came from
    /// Merging, rescoring and removing duplicates change the order of a query's matches.
    /// @{

    /// The rank that the match has in the results file.
    int getSrcRank(int query, int rank) const;

    /// The section of the results file that holds the match.
    zv_vorlexresfile_dat::section getSrcSection(int query, int rank) const;

    /// The library spectra behind a spectral-library match, as parallel lists. `mods` is as a
    /// library writes them: their number, then index (from 0), residue and name of each, as in
    /// "2/0,M,Acetyl/3,C,Carbamidomethyl". A modification of the C-terminus has the residue '-'.
    void getLibraryEntryId(int query, int rank, std::vector<int>& dbIdx, std::vector<int>& offset,
                           std::vector<std::string>& checksum,
                           std::vector<std::string>& mods) const;

    /// @}
    /// @name Matches and their proteins
    /// @{

    /// The ranks whose matches explain the spectrum as well as that of `rank`, itself included.
    std::vector<int> getPeptideAmbiguityRanks(int query, int rank) const;

    /// Adds to `hitAndMember` the (hit, family member) pairs that a protein stands for; member 0
    /// is the hit's own protein.
    virtual bool getHitAndFamilyMember(const zv_protein* protein,
                                       std::set<std::pair<int, int>>& hitAndMember,
                                       UNIQUE_PEP_RULES rules) const;

    /// How many proteins of the match come from each kind of database, indexed by DATABASE_TYPE.
    std::vector<int> getNumberOfAccessionDBTypes(int query, int rank) const;

    /// The same for the proteins of one hit's family.
    std::vector<int> getNumberOfFamilyAccessionDBTypes(int hit, int query, int rank,
                                                       bool includeSameSets = true) const;

    /// The queries of one kind, as in "2, 5, 9", for searching them again. With `outputList` false,
    /// a line that names the kind and the summary's parameters.
    std::string getQueryList(QL_FLAG flag, bool outputList = true) const;

    /// @}
    /// @name The methods embedded in the results file
    /// The summary owns them; null if the search used none.
    /// @{

    bool hasQuantMethod() const;
    const zv_quant_method* getQuantMethod() const;
    bool hasCrosslinkingMethod() const;
    const zv_crosslinking_method* getCrosslinkingMethod() const;

    /// Whether the match is modified as the group, or every group of the component, requires.
    bool isPeptideModificationMatch(const zv_quant_modgroup& group,
                                    const zv_peptide& peptide) const;
    bool isPeptideComponentMatch(const zv_quant_component& component,
                                 const zv_peptide& peptide) const;

    /// @}
    /// @name The summary cache
    /// @{

    /// The path of the summary cache, whether or not it could be read or written. Without
    /// `ZVPEPSUM_USE_CACHE` it is empty for a text results file and ":memory:" for a results
    /// database, whose finds always run on an SQL database, in memory when there is no file.
    /// Beside a results database's cache file that was found sound stands a small note, its name
    /// followed by "-checked", which spares the next summary a look at every page of the file
    /// while the file stays as it was, and another, followed by "-counted", which spares the next
    /// summary of the same parameters a count of its set's rows; they go with the file and may be
    /// deleted at any time.
    std::string getCacheFileName() const;

    /// Whether the summary has the given correction: always, unless it was read from an old cache.
    bool isDataCached(BUGFIX_NUM fix) const;

    /// Writes the keys and values of the cache to a text file. The SQL cache of a results
    /// database's summary is not written out: the answer is false and no file is made. Its `.sdb`
    /// (getCacheFileName()) is an SQLite database that any SQLite program can show.
    bool dumpCDB(std::string dumpFileName) const;

    /// The name that the cache of a summary with these parameters has, or would have.
    static std::string getCacheFilename(const zv_vorlexresfilebase& resfile,
                                        const zv_vorlexresults_params& params);
    static std::string getCacheFilename(const zv_vorlexresfilebase& resfile, unsigned int flags,
                                        double minProbability = 0.0, int maxHitsToReport = 50,
                                        const char* unigeneIndexFile = nullptr,
                                        double ignoreIonsScoreBelow = 0.0,
                                        int minPepLenInPepSummary = 0,
                                        const char* singleHit = nullptr,
                                        unsigned int flags2 = ZVPEPSUM_NONE);

    /// Whether constructing a summary with these parameters would write a cache, and so be slow.
    static bool willCreateCache(const zv_vorlexresfilebase& resfile,
                                const zv_vorlexresults_params& params);
    static bool willCreateCache(const zv_vorlexresfilebase& resfile,
                                unsigned int flags = ZVRES_GROUP_PROTEINS,
                                double minProbability = 0.0, int maxHitsToReport = 50,
                                const char* unigeneIndexFile = nullptr,
                                double ignoreIonsScoreBelow = 0.0, int minPepLenInPepSummary = 0,
                                const char* singleHit = nullptr,
                                unsigned int flags2 = ZVPEPSUM_NONE);

    /// The same, also giving the cache's name and adding CACHE_STATUS bits to `cacheStatus`.
    static bool willCreateCache(const zv_vorlexresfilebase& resfile,
                                const zv_vorlexresults_params& params,
                                const zv_vorlexoptions& options, std::string& cacheFileName,
                                unsigned int& cacheStatus);

    /// Whether the server program `applicationName`, showing a text results file with the server's
    /// default parameters, would write the file's index or its summary cache. The two texts before
    /// `applicationName` are not used.
    static bool willCreateCache(const char* resultsFileName, const zv_vorlexoptions& options,
                                const char* unused1, const char* unused2,
                                const char* applicationName, std::string& resfileCacheFileName,
                                std::string& peptideSummaryCacheFileName,
                                unsigned int& cacheStatus);

    /// @}
    /// @name Spectral-library scores
    /// They run from 0 to 1000; 300 stands for p = 0.05, and every 100 more for a tenth of that.
    /// @{

    /// 0.05 for a score outside the range.
    static double getMinProbabilityForSLScore(double score);

    /// The inverse, cut to a whole score.
    static double getSLThresholdFromMinProbability(double minProbability);

    /// @}

private:
    bool rerankingCouldHappen() const;

    /// The same object as the base's engine.
    std::shared_ptr<kestrix_internal::zv_peptidesummarybase> summary_;
};

} // namespace zentavo
