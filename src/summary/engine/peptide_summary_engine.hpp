#pragma once

#include <array>
#include <atomic>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/thread_lookup.hpp"
#include "summary/cache/summary_cache.hpp"
#include "summary/engine/proteins_of_matches.hpp"
#include "summary/engine/results_engine.hpp"

namespace kestrix_internal {

class SideLoader;
class SummaryCreation;
class zv_decoystats_accumulator;

/// How a summary treats the error-tolerant pass of its search.
enum class ErrTolMode {
    None,       ///< The search had no such pass.
    FollowUp,   ///< The whole search is that pass, over proteins that a parent search found.
    FirstPass,  ///< The summary shows only the first pass.
    SecondPass, ///< It shows only the error-tolerant pass.
    Integrated, ///< It merges the two.
};

/// Asks a results format for one match.
struct MatchRequest {
    PSM_TYPE type;
    int query;
    int srcRank;     ///< The rank in the results file.
    int rank;        ///< The rank to give the match.
    double observed; ///< The query's mass over charge; see looksUpObservedForParts().
    SEARCH_PHASE phase;
    /// If not null, receives the match's reloadable part, and no match is built.
    std::unique_ptr<zv_peptide_impl_reloadable>* reloadable;
    /// Whether a match that is built holds its reloadable part from the start.
    bool keep = true;
    /// If not null: where the match's lines stand, if known, for a format that can read them
    /// there; and, once loaded, where they were found, for one that says.
    MatchLineExtent* lines = nullptr;
    /// If not null, receives getMrCalc() of a match that is built, whether or not it holds its
    /// reloadable part.
    double* calculatedMass = nullptr;
};

/// Whether this is one of the objects that stand for all empty ranks. They must not be changed.
inline bool isPlaceholder(const zv_peptide& match) {
    return zv_peptide_implbase::of(match).query() == 0;
}

/// Counts the matches of the target side and of the decoy side; both empty when nothing is counted.
struct DecoyStatsAccumulators {
    std::shared_ptr<zv_decoystats_accumulator> target;
    std::shared_ptr<zv_decoystats_accumulator> decoy;
};

/// The part of a peptide summary that is the same for every results format: it loads and ranks the
/// matches of every query, has the proteins grouped, and restores all that from a cache.
///
/// A results file constructs the subclass for its format, stores it in the public summary, and only
/// then calls initialiseSummary(). The *shown* side is the target matches, or with `ZVRES_DECOY`
/// the decoys; the other side is its *counterpart*.
class zv_peptidesummarybase : public zv_vorlexresultsbase {
public:
    zv_peptidesummarybase(std::shared_ptr<zv_vorlexresults_implbase> access,
                          zv_vorlexresults& results);
    ~zv_peptidesummarybase() override;

    // Setting up (peptide_summary_engine.cpp, restoring.cpp, creation.cpp)

    /// The parameters to construct a summary with. `cacheMinProbability` receives the level that
    /// goes into the name of its cache.
    static zv_vorlexresults_params makeValidParams(const zv_vorlexresfilebase& resfile,
                                                   const zv_vorlexresults_params& params,
                                                   double* cacheMinProbability = nullptr);

    /// Reads the summary from its cache or, unless that is deferred, creates it.
    virtual void initialiseSummary(const zv_vorlexresults_params& params,
                                   double cacheMinProbability);
    bool createSummary() override;

    ErrTolMode errTolMode() const { return errTolMode_; }
    /// The database of singleHit().
    int singleHitDb() const { return singleHitDb_; }
    /// Whether matches keep their reloadable part in memory.
    bool keepsReloadable() const { return !hasFlag2(ZVPEPSUM_DISCARD_RELOADABLE); }
    /// Whether reading a match's lines again is cheap enough that the matches in the table need
    /// not hold their reloadable parts even where the summary keeps them.
    virtual bool readsLinesCheaply() const { return false; }
    /// Whether a match read again into the table, as each hit of a summary read back from its
    /// cache is, may start without its reloadable part as a placed one does: a getter that needs
    /// the part reads it again. Only where readsLinesCheaply().
    virtual bool reloadsMatchesLean() const { return false; }
    /// Whether a match of `query` that the format loads may leave its query's mass over charge to
    /// be looked up in the results file when someone asks for it, rather than when it is loaded.
    virtual bool looksUpObservedLate(int /*query*/) const { return false; }
    /// Whether the format looks up the query's mass over charge itself, and only for the matches
    /// whose reloadable part it builds: the others keep nothing of it. MatchRequest::observed is
    /// then not a number.
    virtual bool looksUpObservedForParts() const { return false; }
    /// Whether a match may have another rank than in the results file.
    bool rerankingCouldHappen() const { return reranks_; }
    /// Whether any match loaded so far is crosslinked or has loop links or mono-links: the names
    /// of its modifications then depend on more than the texts that numbered them.
    bool anyLinkedMatch() const { return anyLinkedMatch_; }
    /// For the formats' loaders.
    void noteLinkedMatch() const { anyLinkedMatch_ = true; }

    /// Available once initialiseSummary() has opened it.
    zv_peptidesumcache& cache() const { return *cache_; }
    bool isCacheOpen() const { return cache_ && cache_->isOpenForReading(); }

    /// The precursor tolerance in daltons, or in daltons per dalton; the other of the two is -1.
    double absoluteTolerance() const { return absoluteTolerance_; }
    double relativeTolerance() const { return relativeTolerance_; }

    /// Adds 1 to `counts[type]` for the DATABASE_TYPE of each database.
    void countAccessionDbTypes(const std::vector<int>& databases, std::vector<int>& counts) const;

    // What a cache writer stores, beside what it can ask for

    /// By storedIndex(); empty unless rerankingCouldHappen().
    const std::vector<unsigned short>& sourceRankCodes(bool counterpart) const {
        return sourceRankCodes_[counterpart];
    }
    /// By query; empty unless the summary shows error-tolerant matches.
    const std::vector<bool>& firstPassSignificance(bool decoy) const {
        return firstPassSignificant_[decoy];
    }
    /// By storedIndex() of the source rank; empty without Percolator.
    const std::vector<PercolatorScores>& shownPercolatorScores() const {
        return percolator_[hasFlag(ZVRES_DECOY)];
    }
    const ComponentIntensities& componentIntensities() const { return componentIntensities_; }
    /// By query: the score of the counterpart's best match where creating the summary loaded it,
    /// else a negative number. Empty without a counterpart, or where it could be reranked.
    const std::vector<double>& loadedCounterpartBestScores() const {
        return counterpartBestScores_;
    }

    // Hits and matches (match_access.cpp, source_ranks.cpp)

    zv_protein* getHit(int hit, int member = 0) const override;
    void freeHit(int hit) override;
    int getProteinScoreCutoff(double oneInX) const override;
    bool isValidQandP(int query, int rank) const override;
    bool getPeptide(int query, int rank, zv_peptide*& match) const override;
    zv_peptide getPeptide(int query, int rank) const override;
    int getSrcRankProtected(int query, int rank, PSM_TYPE* type, bool* noMatch = nullptr,
                            bool counterpart = false) const override;
    PSM_TYPE getSrcPsmTypeProtected(int query, int rank) const override;
    std::string getErrTolModString(int query, int rank) const override;
    /// A summary made to keep its matches' reloadable parts keeps those read for copies.
    bool keepsPartsReadForCopies() const override { return keepsReloadable(); }
    void noteReloaded(int query, int rank) const override;
    void noteKeptForCopies(int /*query*/, int /*rank*/) const override {
        keptAnyForCopies_.store(true, std::memory_order_relaxed);
    }
    std::size_t reloadedMark() const override { return reloadedQueries_.size(); }
    void dropPartsReloadedSince(std::size_t mark) const override;
    /// The format's list, without the parts of crosslinked matches.
    std::vector<std::string>
    getAllProteinsWithThisPepMatch(int query, int rank, std::vector<int>& start,
                                   std::vector<int>& end, std::vector<std::string>& pre,
                                   std::vector<std::string>& post, std::vector<int>& frame,
                                   std::vector<int>& multiplicity, std::vector<int>& db,
                                   std::vector<std::int64_t>& proteinIds) const override;
    using zv_vorlexresultsbase::getAllProteinsWithThisPepMatch;

    // Loading (loading.cpp)

    /// Builds one match. Where there is none the result is a placeholder, or with `reloadable` (see
    /// MatchRequest) an empty slot. `passes` tells whether there was a match and it passed
    /// passesPsmThresholdForLoad(). A match `toPlace` in the summary's table starts without its
    /// reloadable part even where the summary keeps that part: see zv_peptide_implbase. `lines`
    /// is as in MatchRequest. `calculatedMass`, if not null, receives the mass of a match that is
    /// built and is left alone otherwise, also for the empty match.
    MatchSlot loadPeptideFromFile(PSM_TYPE type, int query, int srcRank, int rank,
                                  std::unique_ptr<zv_peptide_impl_reloadable>* reloadable = nullptr,
                                  bool* passes = nullptr, bool toPlace = false,
                                  MatchLineExtent* lines = nullptr,
                                  double* calculatedMass = nullptr) const;
    std::unique_ptr<zv_peptide_impl_reloadable>
    loadReloadablePart(PSM_TYPE type, int query, int srcRank, int rank) const override;
    bool loadPepMatchesForProteinFromCache(zv_protein* protein, bool wholeFamily) override;
    /// The score up to which the query's matches of this kind are kept out of the proteins.
    double getIgnoreIonsScoreThreshold(int query, PSM_TYPE type) const;

    // The error-tolerant pass (error_tolerant.cpp)

    /// Whether a match is kept. One from the error-tolerant pass must improve on the first pass.
    bool passesPsmThresholdForLoad(PSM_TYPE type, int query, int rank, double ionsScore,
                                   bool fromErrorTolerant) const;
    /// Whether a match read from the file counts as significant. A cache lists only matches that
    /// have passed, but a follow-up search is tested all the same.
    bool isSignificantOnLoad(const MatchRequest& request, double ionsScore) const;
    bool queryHasSignificantFirstPassMatch(PSM_TYPE type, int query) const override;
    /// 0 if the first pass found nothing.
    double getFirstPassRank1Score(int query, bool decoy) const;
    /// The best score of the query in the parent search; 0 without one.
    double getErrTolParentIonsScore(int query) const;

    // Ties within a query (ranking.cpp)

    std::vector<int> getPepsWithSameScore(int query, int rank) const override;
    std::vector<int> getPeptideAmbiguityRanks(int query, int rank) const;
    void setPrettyRanksAndAmbiguityGroups(int query, MatchTable& table) const;
    /// Stores how far the match lies below its threshold: smaller is better.
    void updateInternalSortingScore(zv_peptide& match) const;
    /// The same, worked out when the score is first asked for (see
    /// zv_peptide_implbase::deferSortingScore()).
    void deferInternalSortingScore(zv_peptide& match) const;

    // Query lists (query_lists.cpp)

    std::string getQueryList(zv_peptidesummary::QL_FLAG flag, bool list);

    // Percolator (percolator.cpp)

    /// `ionsScore` is the score before rescoring.
    PercolatorScores getPercolatorScoresForPsm(int query, int srcRank, int rank, PSM_TYPE type,
                                               double ionsScore) const;

    // Families (inference/)

    int getAllFamilyMembersWithThisPepMatch(int hit, int query, int rank, std::vector<int>& dbs,
                                            std::vector<std::string>& accessions,
                                            std::vector<int>& dupeStatus) const override;
    int getAllFamilyMembersWithThisPepMatchProtected(int hit, int query, int rank,
                                                     std::vector<int>& dbs,
                                                     std::vector<std::string>& accessions,
                                                     std::vector<std::int64_t>& proteinIds,
                                                     std::vector<int>& dupeStatus) const override;
    /// Asks the proteins themselves, since a walk over every query would otherwise fill a table
    /// of matches for every hit.
    bool familyHasMatch(int hit, int query, int rank) const override;
    bool getHitAndFamilyMember(const zv_protein* protein, std::set<std::pair<int, int>>& units,
                               UNIQUE_PEP_RULES rules) const;
    std::vector<int> getNumberOfFamilyAccessionDBTypes(int hit, int query, int rank,
                                                       bool includeSameSets) const;
    bool isPeptideUnique(int query, int rank, UNIQUE_PEP_RULES rules) const override;
    /// Asks isPeptideUnique() of every match under each of `rules` in turn, so that the answers
    /// are kept, but works them out in one walk over the matches in order where nothing of it
    /// may be logged: a large search has millions of matches, whose proteins lie all over memory.
    void workOutUniquenessOfEveryMatch(std::span<const UNIQUE_PEP_RULES> rules) const;
    void prefetchUniqueness(int query, int rank, UNIQUE_PEP_RULES rules) const override;
    bool getTreeClusterNodes(int hit, std::vector<int>& left, std::vector<int>& right,
                             std::vector<double>& distance, TREE_CLUSTER_METHOD method,
                             double*** distanceMatrix = nullptr,
                             unsigned int* matrixSize = nullptr) const override;

    // emPAI (empai.cpp)

    bool anyEmPAI() const override;
    double getProteinEmPAI(const char* accession, int db, int length) const override;
    /// The shortest and the longest peptide, in residues, that the instrument could have seen.
    std::pair<int, int> ensureEmPAILengthRange() const;
    /// The chance that the enzyme cuts after a residue; nothing where emPAI is not allowed.
    std::optional<double> ensureEmPAICleavageProbability() const;

    // Quantitation and crosslinking methods (quantitation.cpp)

    const zentavo::zv_quant_method* getQuantMethod() const;
    bool hasQuantMethod() const { return getQuantMethod() != nullptr; }
    const zentavo::zv_crosslinking_method* getCrosslinkingMethod() const;
    bool hasCrosslinkingMethod() const { return getCrosslinkingMethod() != nullptr; }
    QUANT_COMPONENT_STATUS
    getQuantitationComponentForPeptide(const zv_peptide& match,
                                       zentavo::zv_quant_component& component,
                                       const zentavo::zv_quant_method* method) const override;
    bool getComponentIntensity(int query, int rank, const std::string& componentName,
                               double& intensity, double& rawIntensity) const override;
    void buildComponentIntensities(bool* ok) const;
    /// Reads the intensities of a reporter or multiplex method off the fragment spectra. Defined
    /// in the quantitation module (quantitation/component_intensities.cpp), which has the
    /// extractors; `ok` becomes false if the method cannot be used.
    void extractComponentIntensities(const zentavo::zv_quant_method& method, bool& ok) const;
    /// From the name of a variable modification to the character that marks it in a match, both in
    /// lower case. The format fills it on first use.
    std::map<std::string, char>& varModCodeTable() const { return varModCodeTable_; }

    void ensureModificationCounts() const override;

    // What each results format supplies

    virtual void getLibraryEntryId(int query, int rank, std::vector<int>& dbs,
                                   std::vector<int>& offsets, std::vector<std::string>& checksums,
                                   std::vector<std::string>& mods) const = 0;
    virtual std::vector<int> getNumberOfAccessionDBTypes(int query, int rank) const = 0;
    virtual zv_vorlexresfile_dat::section getSrcSection(int query, int rank) const = 0;
    /// Asked for every reloaded match, so it must be cheap.
    virtual bool isDataCached(BUGFIX_NUM fix) const = 0;
    virtual bool isPeptideModificationMatch(const zentavo::zv_quant_modgroup& group,
                                            const zv_peptide& match) const = 0;
    virtual bool isPeptideComponentMatch(const zentavo::zv_quant_component& component,
                                         const zv_peptide& match) const = 0;
    virtual std::string getCacheFileName() const = 0;
    virtual bool dumpCDB(const std::string& fileName) const = 0;
    /// The sequence of a match of the counterpart side; empty if there is none.
    virtual std::string getPeptideSequenceStr(int query, int rank) const = 0;
    /// The sequence of a match of either side.
    virtual std::string getPeptideStrForQP(int query, int rank, bool counterpart) const = 0;
    virtual std::string getErrTolModsStr(int query, int srcRank, PSM_TYPE type) const = 0;
    /// The proteins that a match was added to, if the format has kept them; otherwise empty.
    virtual ProteinsOfMatches::Proteins loadedProteinsOf(int /*query*/, int /*rank*/) const {
        return {};
    }

protected:
    /// Must set `cache_`, to a cache that need not be open.
    virtual void openPepSumCache(const zv_vorlexresults_params& params,
                                 double cacheMinProbability) = 0;
    /// Writes and closes the cache or, without `success`, discards the unfinished file. A creation
    /// that had begun a cache also ends here when it is cancelled or fails.
    virtual void finishPepSumCache(bool success) = 0;

    /// Null if the file has no such match. `significant` starts false; see
    /// passesPsmThresholdForLoad().
    virtual std::unique_ptr<zv_peptide_implbase> loadLinearPeptide(const MatchRequest& request,
                                                                   bool& significant) const = 0;
    virtual std::unique_ptr<zv_peptide_implbase>
    loadCrosslinkedPeptide(const MatchRequest& request, bool& significant) const = 0;
    /// The query's mass over charge, as the results file gives it.
    double observedMass(int query) const;
    SEARCH_PHASE searchPhaseOf(PSM_TYPE type, int query, int srcRank) const;
    /// A match that keeps a part read for its copies, and the rank of the rows it is read from.
    struct PartForCopies {
        zv_peptide_implbase* match;
        int srcRank;
    };
    /// The match at `query` and `rank`, where it is a match of a hit whose copies read a part and
    /// its rows are of `type`: the part that a read of the query's rows for copies builds for it.
    std::optional<PartForCopies> partForCopiesOf(int query, int rank, PSM_TYPE type) const;
    /// Whether a member of a hit's family lists the match at `query` and `rank` among its
    /// matches: a caller who copies every match of the hits copies those. A hit claims others
    /// too, listed only by its subsets or by proteins that the family leaves out, which such a
    /// caller never copies: partForCopiesOf() finds none of them, and a read of a query's rows
    /// for copies builds no part for them, until noteCopyOf() finds such a caller.
    bool isListedInHits(int query, int rank) const;
    /// To be called as a match at `query` and `rank` is about to be copied from a read of its
    /// query's rows. A caller who copies a match of a hit that no member lists walks the subsets
    /// or the proteins left out of the families too, and copies their matches as well: from then
    /// on every match of a hit counts as listed.
    void noteCopyOf(int query, int rank) const;
    /// Says that most ranks of the query's section of `type` are about to be loaded, one after
    /// another, so that a format may fetch ahead what loading them will look up.
    virtual void prefetchQuery(PSM_TYPE /*type*/, int /*query*/) const {}
    /// Says that a match of `query` whose lines are not placed in the table is about to be
    /// reloaded, so that a format which reads the query's lines for it may note in the table
    /// where those of the query's other matches of `type` stand.
    virtual void placeLinesOfQuery(PSM_TYPE /*type*/, int /*query*/) const {}
    /// Says that hit `hit` is about to be read back from the cache, so that a format may read
    /// ahead what reloading its matches, and those of the hits after it, will read.
    virtual void aboutToReloadHit(int /*hit*/) const {}
    /// Adds a match to each of its proteins, or with `only` to those among them. `ignored` marks a
    /// match up to getIgnoreIonsScoreThreshold(). `hit` is the hit being reloaded, or -1. During
    /// creation the calls for a query come right after its matches were loaded.
    virtual void loadPeptideProteins(PSM_TYPE type, int query, int srcRank, int rank,
                                     double ionsScore, const AccessionSet* only, bool ignored,
                                     int hit) = 0;

    // Decoy counts (decoy_counts.cpp)

    /// A format for which a second pass over the queries is dear has them counted while they load,
    /// by returning makeDecoyStatsAccumulators() here.
    virtual DecoyStatsAccumulators createDecoyStatsAccumulators() { return {}; }
    virtual void accumulateDecoyStats(DecoyStatsAccumulators& accumulators, bool withDecoys,
                                      int query) const;
    virtual void applyDecoyStats(const DecoyStatsAccumulators& accumulators, bool withDecoys) const;
    DecoyStatsAccumulators makeDecoyStatsAccumulators(double oneInX) const;
    void setDecoyStatsFromAccumulator(const zv_decoystats_accumulator& accumulator) const;
    void calculateDecoyStats(double oneInX) const override;
    bool getThresholdForFDRProtected(bool aboveHomology, double targetFdr,
                                     DECOY_STATS_COUNT_TYPE countType, DB_MATCH_TYPE matchType,
                                     double* closestFdr, double* minProbability, int* numTargets,
                                     int* numDecoys) const override;

    std::shared_ptr<zv_peptidesumcache> cache_;

private:
    friend class SideLoader;
    friend class SummaryCreation;
    struct ParentSearch;

    /// The kinds of match that make up one side: `second` is merged in, where there is one.
    struct SideTypes {
        PSM_TYPE first = N_PSM_TYPES;
        PSM_TYPE second = N_PSM_TYPES;
    };

    bool showsSecondPass() const {
        return errTolMode_ == ErrTolMode::SecondPass || errTolMode_ == ErrTolMode::Integrated;
    }
    bool hasDecoys() const;
    void chooseSideTypes();
    void splitSingleHit();
    void settleSignificanceLevel();
    void restoreFromCache();
    void restoreThresholds(const std::string& fixes);
    void restoreDecoyStats(const std::string& fixes);
    void inferProteins();
    void markComplete();

    /// What a MatchRequest for a match of `query` takes of the query's mass over charge: the
    /// mass itself, or lateObserved() where looksUpObservedLate() lets the match leave it.
    double observedOnLoad(int query) const;
    /// A slot that refers to the shared placeholder of that phase.
    MatchSlot placeholder(SEARCH_PHASE phase) const {
        return MatchSlot::sharing(*placeholders_[static_cast<std::size_t>(phase)]);
    }
    std::unique_ptr<zv_peptide_implbase> makeNoMatchPeptide(int query, int rank,
                                                            SEARCH_PHASE phase) const;
    zv_protein* reloadHit(int hit) const;
    /// Brings every member of the family of hit `hit`, which is loaded, in from the cache.
    void loadFamilyOf(int hit) const;
    zv_peptide* findOrReload(int query, int rank) const;
    void reloadQuery(int query) const;
    zv_peptide* reloadPeptide(int query, int rank) const;
    void setSrcRank(int query, int rank, int srcRank, PSM_TYPE type, bool dropped,
                    bool counterpart);
    void dropReloadedParts();

    void applyCachedMatchInfo(zv_peptide& match, int query, int rank) const;
    void readStoredMatchInfo(int query, int rank, StoredMatchInfo& into) const override;
    void reloadMatchIntoProteins(int query, int rank, const AccessionSet& proteins, int hit);

    void prepareSecondPass();
    double secondPassThreshold(int query, int rank) const;
    double findFirstPassRank1Score(int query, bool decoy) const;
    void openParentSearch() const;

    bool isMixedSearch() const;
    std::vector<int> listQueries(zv_peptidesummary::QL_FLAG flag);
    std::string describeParameters() const;

    bool readPercolatorOutputFile(bool decoy, std::vector<PercolatorScores>& table) const;
    void attachPercolatorScores(zv_peptide& match, PSM_TYPE type, int query, int srcRank,
                                int rank) const;
    PercolatorScores bestMatchPercolatorScores(PSM_TYPE type, int query) const;

    ErrTolMode errTolMode_;
    int singleHitDb_ = 1;
    double absoluteTolerance_ = -1;
    double relativeTolerance_ = -1;
    SideTypes shownTypes_;
    SideTypes counterpartTypes_;
    /// By SEARCH_PHASE.
    std::array<std::shared_ptr<zv_peptide>, 3> placeholders_;

    bool reranks_ = false;
    mutable bool anyLinkedMatch_ = false;
    bool sourceRanksReady_ = false;
    /// For the shown side and its counterpart.
    std::array<std::vector<unsigned short>, 2> sourceRankCodes_;

    // For targets and for decoys.
    std::array<std::vector<bool>, 2> firstPassSignificant_;
    mutable std::array<std::vector<double>, 2> firstPassScores_;
    mutable std::array<std::vector<PercolatorScores>, 2> percolator_;
    std::vector<double> counterpartBestScores_;
    /// By query, for a side whose Percolator table was read from Percolator's file when the
    /// summary was restored from its cache: whether the query's best match has been loaded, which
    /// completes its values. Empty for a side that the summary computed.
    mutable std::array<std::vector<bool>, 2> percolatorBestLoaded_;

    mutable std::shared_ptr<ParentSearch> parent_;
    mutable std::optional<bool> mixedSearch_;
    /// The last query that each thread asked for, and its mass over charge: its matches come in a
    /// row. Kept for each thread, so that none finds the query of another.
    using LastObservedMass = std::optional<std::pair<int, double>>;
    PerThread<LastObservedMass> lastObservedMass_;
    /// The queries noted since their parts were last let go, each once, and by query the ranks
    /// noted: bit rank - 1, or every bit for every rank. Letting go of only the matches that were
    /// read again spares reading the others, which lie all over memory.
    mutable std::vector<int> reloadedQueries_;
    mutable std::vector<std::uint16_t> reloadedRanks_;
    /// Lets go of the parts noted of `query`, which was noted.
    void dropReloadedPartsOf(int query) const;
    /// Whether any match has kept a part that it read for copies: once the results file has
    /// changed, freeHit() lets those go, as it does the parts that getters read, so that neither
    /// the matches nor their copies give what was read before the change. A summary keeps such
    /// parts for most of its matches, and a file changes seldom: rather than a list of places,
    /// which would take a few bytes for each, every match is then looked at once.
    mutable std::atomic<bool> keptAnyForCopies_{false};
    void dropPartsKeptForCopies() const;
    /// By MatchTable slot, made under the lock on first use by the threads that copy matches;
    /// empty where the hits are not all in memory, and any match of a hit then counts as listed.
    mutable std::vector<bool> listedInHits_;
    mutable std::atomic<bool> listedInHitsMade_{false};
    mutable std::mutex listedInHitsLock_;
    /// Set once a copy was taken of a match of a hit that no member lists.
    mutable std::atomic<bool> copiesBeyondMembers_{false};
    void makeListedInHits() const;

    /// Yes-or-no answers worked out so far, by MatchTable slot, two bits each: a large search
    /// asks about millions of matches, and its answers then stay in few cache lines. Several
    /// threads may find and add answers at once; an answer is only ever added, and one worked out
    /// twice is the same.
    class KnownAnswers {
    public:
        explicit KnownAnswers(std::size_t size)
            : bits_(std::make_unique<std::atomic<std::uint8_t>[]>(bytesFor(size))), size_(size) {}
        std::size_t size() const { return size_; }
        std::optional<bool> find(std::size_t slot) const {
            const unsigned bits =
                bits_[slot / kPerByte].load(std::memory_order_relaxed) >> shiftOf(slot) & kBoth;
            return bits == kNone ? std::nullopt : std::optional(bits == kBoth);
        }
        void prefetch(std::size_t slot) const {
            if (slot < size_)
                prefetchMemory(&bits_[slot / kPerByte], 1);
        }
        void set(std::size_t slot, bool answer) {
            bits_[slot / kPerByte].fetch_or(
                static_cast<std::uint8_t>((answer ? kBoth : kKnown) << shiftOf(slot)),
                std::memory_order_relaxed);
        }

    private:
        static constexpr std::size_t kPerByte = 4;
        static constexpr unsigned kNone = 0, kKnown = 1, kBoth = 3; ///< kBoth: known, and yes.
        static unsigned shiftOf(std::size_t slot) { return 2 * (slot % kPerByte); }
        static std::size_t bytesFor(std::size_t size) { return (size + kPerByte - 1) / kPerByte; }

        std::unique_ptr<std::atomic<std::uint8_t>[]> bits_;
        std::size_t size_;
    };
    /// What isPeptideUnique() has worked out, for each set of rules, for a table of the size of
    /// `matches_`.
    ThreadLookup<int, KnownAnswers> uniqueMemo_;
    /// The answers under `rules`, made on first use; null if the table is not of their size.
    KnownAnswers* uniqueAnswers(UNIQUE_PEP_RULES rules) const;
    /// Held while an answer or the units of a protein are worked out, which read proteins and their
    /// relations: they work out on first use what they keep, and are shared by the threads that
    /// read the summary.
    mutable std::mutex uniquenessLock_;

    mutable std::optional<std::pair<int, int>> emPaiLengthRange_;
    mutable std::optional<double> emPaiCleavageProbability_;
    /// Unset until loaded; null if the search has no such method.
    mutable std::optional<std::shared_ptr<zentavo::zv_quant_method>> quantMethod_;
    mutable std::optional<std::shared_ptr<zentavo::zv_crosslinking_method>> crosslinkingMethod_;
    mutable std::map<std::string, char> varModCodeTable_;
    mutable ComponentIntensities componentIntensities_;
};

/// `engine` where it is a peptide summary none of whose matches loaded so far is linked, else
/// null. Such a summary's matches are described fully by the modification texts and numbers that
/// loading kept: see zv_peptide_implbase::queryFreeModificationsId().
inline const zv_peptidesummarybase* summaryWithoutLinks(const zv_vorlexresultsbase& engine) {
    const auto* summary = dynamic_cast<const zv_peptidesummarybase*>(&engine);
    return summary && !summary->anyLinkedMatch() ? summary : nullptr;
}

} // namespace kestrix_internal
