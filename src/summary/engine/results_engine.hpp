#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prefetch.hpp"
#include "summary/engine/format_access.hpp"
#include "summary/engine/mass_column.hpp"
#include "summary/engine/match_table.hpp"
#include "summary/engine/protein_set.hpp"
#include "summary/engine/summary_data.hpp"
#include "summary/engine/text_table.hpp"
#include "summary/engine/threshold_column.hpp"
#include "summary/engine/vocabulary.hpp"

namespace zentavo {
class zv_tinycdb;
}

namespace kestrix_internal {

class zv_peptide_impl_reloadable;
class zv_proteininference;
struct StoredMatchInfo;
class zv_unassigned;

/// The part of a summary that is the same for peptide and protein summaries and for every results
/// format: parameters, proteins, thresholds and decoy counts. zv_vorlexresults forwards to it and
/// documents the operations that the two share.
///
/// Reading a summary may load data, so const operations fill mutable members. One thread uses an
/// engine at a time; another may only cancel its creation.
class zv_vorlexresultsbase {
public:
    /// The smallest significance level.
    static constexpr double probability_lower_bound = 1e-18;
    static constexpr double kDefaultProbability = 0.05;
    static constexpr double kDefaultOneInX = 20;

    /// `access` brings the results file and the parameters; `results` owns the engine.
    zv_vorlexresultsbase(std::shared_ptr<zv_vorlexresults_implbase> access,
                         zv_vorlexresults& results);
    zv_vorlexresultsbase(const zv_vorlexresultsbase&) = delete;
    zv_vorlexresultsbase& operator=(const zv_vorlexresultsbase&) = delete;
    virtual ~zv_vorlexresultsbase();

    // Parameters (results_engine.cpp). Each validator returns the value to use.

    static unsigned int getValidFlags1(const zv_vorlexresfilebase& resfile, unsigned int flags);
    static double getValidMinProbability(double probability);
    static double getValidIgnoreIonsScoreBelow(double limit);
    static int getValidMinNumSigUniqueSeqs(int count);
    static double getValidOneInXprobRnd(double oneInX);
    static double getValidTargetFDR(double targetFdr);
    /// Records a warning for a target FDR that was refused, or that allows every match.
    void warnOfUnlikelyTargetFdr(const zentavo::zv_vorlexresults_params& params) const;
    static DECOY_STATS_COUNT_TYPE getValidTargetFDRType(DECOY_STATS_COUNT_TYPE type);

    const zv_vorlexresfilebase& getResfile() const { return resfile_; }
    /// What the engine's matches know it by; EngineNumber::kNone where it has none.
    EngineNumber::Value matchNumber() const { return number_.value(); }
    /// What the engine's matches know it by where it has no number; see EngineNumber::serial().
    std::uint64_t matchSerial() const { return number_.serial(); }
    /// Called first by the destructor of each most derived engine, while the engine is whole,
    /// which may outlive its summary (see getResultsPtr()): see EngineNumber::close().
    void closeToMatchCopies() { number_.close(); }
    /// The summary that owns the engine. A caller may keep the engine past it (see
    /// getResultsPtr()): what the engine's matches, their copies and its proteins reach after that
    /// must go to the engine itself.
    zv_vorlexresults& getResults() const { return results_; }
    /// The engine as the proteins that it restores from a cache keep it, to load their matches
    /// through when asked: those loads fill what the engine's const operations fill.
    zv_vorlexresultsbase& loaderOfProteins() const {
        return const_cast<zv_vorlexresultsbase&>(*this);
    }
    zv_vorlexresults_implbase& formatAccess() const { return *access_; }
    zv_vorlexresults_params getResultsParameters() const { return access_->params(); }

    unsigned int getFlags() const { return flags_; }
    unsigned int getFlags2() const { return flags2_; }
    /// Whether any of the bits is set.
    bool hasFlag(unsigned int bits) const { return (flags_ & bits) != 0; }
    bool hasFlag2(unsigned int bits) const { return (flags2_ & bits) != 0; }
    double minProbability() const { return minProbability_; }
    double getProbabilityThreshold() const { return minProbability_; }
    double getErrTolProbabilityThreshold() const { return errTolProbability_; }
    int maxHitsToReport() const { return maxHitsToReport_; }
    int getMinPepLenInPepSummary() const { return minPepLen_; }
    int minNumSigUniqueSeqs() const { return minNumSigUniqueSeqs_; }
    /// Empty unless the summary is restricted to one protein.
    const std::string& singleHit() const { return singleHit_; }
    int numQueries() const { return numQueries_; }
    int numDatabases() const { return numDatabases_; }
    int getMaxRankValue() const { return maxRank_; }

    /// The kinds of match whose per-query values, and whose matches, the summary shows.
    PSM_TYPE typeSummary() const { return typeSummary_; }
    PSM_TYPE typePeptides() const { return typePeptides_; }
    bool isDecoyMixture() const { return hasFlag(ZVRES_DECOY); }
    bool isDecoyProteins() const { return hasFlag(ZVRES_DECOY); }
    /// Whether the results file is older than version 1.02.
    bool tooOld() const { return tooOld_; }
    /// The results file's isErrorTolerant(), without the cost of asking it.
    bool isErrorTolerantSearch() const { return errorTolerantSearch_; }
    bool isNA() const { return nucleicAcid_; }
    /// For the loader that meets a reading frame.
    void setNucleicAcid(bool nucleicAcid) const { nucleicAcid_ = nucleicAcid; }

    bool queryRemoveThisPeptide(unsigned short relation) const;
    bool queryScoreThisPeptide(unsigned short relation) const;
    double getToleranceInDalton(bool& relative, const double* mass = nullptr) const;
    double getSequenceMass(const char* sequence) const;

    // Creation (results_engine.cpp)

    virtual bool createSummary() { return false; }
    void cancelCreateSummary(bool cancel);
    bool isCancelling() const;
    bool getCreateSummaryProgress(int* totalPercent, unsigned int* task, int* taskPercent,
                                  std::string* accession, int* hit, int* query,
                                  std::string* text) const;

    /// Whether any of these CREATE_TASK bits is set.
    bool hasCreated(unsigned int tasks) const { return (createdTasks() & tasks) != 0; }
    /// The same, but false also records that `function` was called too early.
    bool checkCreated(const char* function, unsigned int tasks) const {
        return hasCreated(tasks) || reportNotCreated(function);
    }
    unsigned int createdTasks() const { return createdTasks_.load(std::memory_order_relaxed); }
    void markCreated(unsigned int tasks) { createdTasks_ |= tasks; }

    /// The results file's error list, which takes the summary's errors and log messages.
    zv_errs* getLogger() const { return resfile_.getErrorHandler(); }
    template <typename... Arguments>
    void setResfileError(int number, const Arguments&... arguments) const {
        getLogger()->setError(number, arguments...);
    }

    // Proteins and hits (proteins.cpp)

    virtual zv_protein* getHit(int hit, int member = 0) const;
    virtual void freeHit(int /*hit*/) {}
    int getNumberOfHits() const;
    int getNumberOfFamilyMembers() const;
    virtual const zv_protein* getProtein(const char* accession, int db = 1) const;
    virtual const zv_protein* getComponentProtein(const char* accession, int db = 1) const;
    bool hasProtein(const zv_protein* protein) const;
    zv_protein* getNextSimilarProtein(int hit, int id) const;
    zv_protein* getNextSimilarProteinOf(const char* accession, int db, int id) const;
    zv_protein* getNextFamilyProtein(int hit, int id) const;
    zv_protein* getNextSubsetProtein(int hit, int id, bool wholeFamily = true) const;
    zv_protein* getNextSubsetProteinOf(const char* accession, int db, int id) const;
    void setSubsetsThreshold(double fraction);
    std::string getProteinDescription(const char* accession, int db) const;
    double getProteinMass(const char* accession, int db) const;
    void getProteinTaxonomyIDs(const char* accession, int db, std::vector<int>& taxonomyIds,
                               std::vector<std::string>& accessions) const;
    virtual QueryRankList getQPlistForAccession(int db, const std::string& accession, bool ignored,
                                                std::int64_t proteinId) const;
    virtual bool loadPepMatchesForProteinFromCache(zv_protein* protein, bool wholeFamily);
    virtual bool getTreeClusterNodes(int hit, std::vector<int>& left, std::vector<int>& right,
                                     std::vector<double>& distance, TREE_CLUSTER_METHOD method,
                                     double*** distanceMatrix = nullptr,
                                     unsigned int* matrixSize = nullptr) const;

    ProteinSet& proteins() const { return proteins_; }
    /// The members of UniGene clusters.
    ProteinSet& componentProteins() const { return componentProteins_; }
    /// Null until the proteins have been grouped into hits.
    zv_proteininference* inference() const { return inference_.get(); }

    /// Whether a match of this phase may be added to a protein of this database. `ignored` marks a
    /// match that scores too low to count, which only an integrated library summary keeps.
    bool canAddPeptideToProtein(int db, SEARCH_PHASE phase, bool ignored) const;

    // Each adds a match to a protein, which is made if need be, and returns that protein; null if
    // the match is refused. `score` is what counts towards the protein's score.
    zv_protein* addProtein(std::string_view accession, int db, std::int64_t proteinId, int query,
                           int rank, const zv_protein_match_data& places, double score,
                           double ionsScore, SEARCH_PHASE phase, bool ignored);
    zv_protein* addMixtureComponentProtein(std::string_view accession, int query, int rank,
                                           const zv_protein_match_data& places, double score,
                                           double ionsScore, const zv_protein* component,
                                           SEARCH_PHASE phase);
    /// Adds every match of `component` to the mixture of that name, each scoring its ions score.
    void addComponentToMixture(std::string_view mixture, const zv_protein& component);
    zv_protein* addUniGeneProtein(std::string_view accession, int query, int rank,
                                  const zv_protein_match_data& places, double score,
                                  double ionsScore, const zv_protein* component, SEARCH_PHASE phase,
                                  bool ignored);
    zv_protein* addUniGeneComponentProtein(std::string_view accession, int db, int query, int rank,
                                           const zv_protein_match_data& places, double score,
                                           double ionsScore, SEARCH_PHASE phase, bool ignored);

    /// The number of a match's sequence (see TextTable), and its text.
    std::uint32_t internSequence(std::string_view sequence) const {
        return sequences_.intern(sequence);
    }
    std::string_view sequenceText(std::uint32_t id) const { return sequences_.text(id); }
    /// Says that these sequences are about to be interned; see TextTable::prefetch().
    void prefetchSequences(std::span<const std::string_view> sequences) const {
        sequences_.prefetch(sequences);
    }
    /// The number of what modificationsKey() makes of a match's modifications.
    std::uint32_t internModifications(std::span<const PeptideMods> peptides,
                                      std::optional<std::string_view> local) const {
        modificationsKey(peptides, local, modificationsKey_);
        return modifications_.intern(modificationsKey_);
    }
    /// The key of a number that internModifications() gave.
    std::string_view modificationsText(std::uint32_t id) const { return modifications_.text(id); }

    /// See MatchTable::prefetch().
    template <typename Places>
    void prefetchMatches(const Places& places) const {
        matches_.prefetch(places);
        if (!prefetchesReloads())
            return;
        std::array<ReloadPlace, kReloadsPrefetchedAtOnce> batch;
        std::size_t size = 0;
        for (const auto& place : places) {
            batch[size++] = {place.query, place.rank};
            if (size == batch.size())
                prefetchReloads(std::span(batch).first(std::exchange(size, 0)));
        }
        if (size > 0)
            prefetchReloads(std::span(batch).first(size));
    }
    /// The slots of the matches of `places`, which prefetchMatches() reads first: see
    /// MatchTable::prefetchSlots().
    template <typename Places>
    void prefetchMatchSlots(const Places& places) const {
        matches_.prefetchSlots(places);
    }
    /// getMrCalc() of the match at `query` and `rank` as it was loaded, without reading the
    /// match's details again. None where the summary has not loaded such a match: for an empty
    /// rank, a query or rank out of range, a summary read from its cache, and one that groups no
    /// proteins until the match is first asked for.
    std::optional<double> calculatedMass(int query, int rank) const {
        if (!matches_.contains(query, rank))
            return std::nullopt;
        return calculatedMasses_.at(matches_.indexOf(query, rank));
    }
    /// getMrCalc() of `match`, this summary's own match at its query and rank, where the match has
    /// let go of its details: the mass that loading kept, since getMrCalc() would read the match's
    /// lines from the file again for that one number. None for a match that holds its details,
    /// whose own mass is at hand, and where loading kept none: the caller then asks the match.
    std::optional<double> keptCalculatedMass(const zv_peptide& match) const;
    /// Says that calculatedMass() of the match is about to be asked for.
    void prefetchCalculatedMass(int query, int rank) const {
        if (matches_.contains(query, rank))
            calculatedMasses_.prefetch(matches_.indexOf(query, rank));
    }

    // Matches: what each kind of summary supplies

    virtual bool isValidQandP(int query, int rank) const = 0;
    virtual bool getPeptide(int query, int rank, zv_peptide*& match) const = 0;
    virtual zv_peptide getPeptide(int query, int rank) const = 0;
    virtual double getIonsScore(int query, int rank, bool decoy) const = 0;
    virtual std::vector<int> getPepsWithSameScore(int query, int rank) const = 0;
    virtual bool isPeptideUnique(int query, int rank, UNIQUE_PEP_RULES rules) const = 0;
    /// Says that isPeptideUnique() of the match is about to be asked for, under `rules`.
    virtual void prefetchUniqueness(int /*query*/, int /*rank*/, UNIQUE_PEP_RULES /*rules*/) const {
    }
    virtual int getProteinScoreCutoff(double oneInX) const = 0;
    /// `type` is `PSM_DECOY` for the decoy side; anything else means the target side.
    virtual bool queryHasSignificantFirstPassMatch(PSM_TYPE type, int query) const = 0;

    /// The rank that a match has in the results file, and the kind of match that it is there.
    /// `noMatch`, which may be null, tells that the rank is known to be empty. `counterpart` asks
    /// about the side that is not shown: the decoys of a target summary, and the reverse.
    virtual int getSrcRankProtected(int query, int rank, PSM_TYPE* type, bool* noMatch = nullptr,
                                    bool counterpart = false) const = 0;
    virtual int getSrcRank(int query, int rank) const = 0;
    virtual PSM_TYPE getSrcPsmTypeProtected(int /*query*/, int /*rank*/) const {
        return PSM_STANDARD;
    }
    virtual zv_vorlexresfile_dat::section getSrcSectionProtected(int /*query*/,
                                                                 int /*rank*/) const {
        return zv_vorlexresfile_dat::SEC_PEPTIDES;
    }

    virtual std::string getProteinsWithThisPepMatch(int query, int rank, bool quotes) const = 0;
    virtual std::vector<std::string> getAllProteinsWithThisPepMatch(
        int query, int rank, std::vector<int>& start, std::vector<int>& end,
        std::vector<std::string>& pre, std::vector<std::string>& post, std::vector<int>& frame,
        std::vector<int>& multiplicity, std::vector<int>& db, std::vector<int>& psmComponent,
        std::vector<std::int64_t>& proteinIds) const = 0;
    /// The same without `psmComponent`.
    virtual std::vector<std::string>
    getAllProteinsWithThisPepMatch(int query, int rank, std::vector<int>& start,
                                   std::vector<int>& end, std::vector<std::string>& pre,
                                   std::vector<std::string>& post, std::vector<int>& frame,
                                   std::vector<int>& multiplicity, std::vector<int>& db,
                                   std::vector<std::int64_t>& proteinIds) const = 0;
    virtual int getAllFamilyMembersWithThisPepMatch(int hit, int query, int rank,
                                                    std::vector<int>& dbs,
                                                    std::vector<std::string>& accessions,
                                                    std::vector<int>& dupeStatus) const = 0;
    virtual int getAllFamilyMembersWithThisPepMatchProtected(
        int hit, int query, int rank, std::vector<int>& dbs, std::vector<std::string>& accessions,
        std::vector<std::int64_t>& proteinIds, std::vector<int>& dupeStatus) const = 0;
    /// Whether getAllFamilyMembersWithThisPepMatch() finds any member.
    virtual bool familyHasMatch(int hit, int query, int rank) const {
        std::vector<int> dbs, dupeStatus;
        std::vector<std::string> accessions;
        return getAllFamilyMembersWithThisPepMatch(hit, query, rank, dbs, accessions, dupeStatus) !=
               0;
    }

    virtual std::string getErrTolModString(int query, int rank) const = 0;
    virtual std::string getLibraryModString(int query, int rank) const = 0;
    virtual std::string getErrTolModMasterString(int query, int rank) const = 0;
    virtual std::string getErrTolModSlaveString(int query, int rank) const = 0;
    virtual std::string getErrTolModPepString(int query, int rank) const = 0;
    virtual std::string getErrTolModReqPepString(int query, int rank) const = 0;
    virtual std::string getErrTolOriginalNaSeq(int query, int rank) const = 0;
    virtual std::string getErrTolModifiedNaSeq(int query, int rank) const = 0;
    virtual std::string getTagString(int query, int rank) const = 0;
    virtual int getTagDeltaRangeStart(int query, int rank) const = 0;
    virtual int getTagDeltaRangeEnd(int query, int rank) const = 0;
    virtual std::string getComponentString(int query, int rank, zv_peptide::PSM part) const = 0;
    virtual std::string getTerminalResiduesString(int query, int rank,
                                                  zv_peptide::PSM part) const = 0;

    virtual int findProteins(int startHit, const std::string& text, int db, FIND_FLAGS item,
                             FIND_COMPARE_FLAGS flags, std::vector<std::string>& accessions,
                             std::vector<int>& dbs) const = 0;
    virtual int findProteinsByAccession(int startHit, const std::string& text, int db,
                                        FIND_COMPARE_FLAGS flags,
                                        std::vector<std::string>& accessions,
                                        std::vector<int>& dbs) const = 0;
    virtual int findProteinsByDescription(int startHit, const std::string& text,
                                          FIND_COMPARE_FLAGS flags,
                                          std::vector<std::string>& accessions,
                                          std::vector<int>& dbs) const = 0;
    virtual int findPeptides(int startHit, const std::string& text, FIND_FLAGS item,
                             FIND_COMPARE_FLAGS flags, std::vector<int>& queries,
                             std::vector<int>& ranks) const = 0;

    virtual QUANT_COMPONENT_STATUS
    getQuantitationComponentForPeptide(const zv_peptide& match,
                                       zentavo::zv_quant_component& component,
                                       const zentavo::zv_quant_method* method) const = 0;
    virtual bool getComponentIntensity(int query, int rank, const std::string& componentName,
                                       double& intensity, double& rawIntensity) const = 0;

    // Hooks that only some formats and caches need

    /// By source rank.
    virtual std::map<int, vxq_cached_data::EtModsData> getEtModsCachedData(int /*query*/,
                                                                           PSM_TYPE) const {
        return {};
    }
    /// By source rank and tag number.
    virtual std::map<std::pair<int, int>, vxq_cached_data::TagData>
    getTagCachedData(int /*query*/, PSM_TYPE) const {
        return {};
    }
    virtual void getQmatchValuesFromCacheFile(QMATCH_PLUGHOLE_INDEX_SECTIONS) const {}
    virtual void getPlugholeValuesFromCacheFile(QMATCH_PLUGHOLE_INDEX_SECTIONS) const {}
    virtual void addQPinfoToCacheFile(int /*query*/) const {}

    // For a match that has dropped its reloadable part

    /// A query and rank of prefetchReloads().
    struct ReloadPlace {
        int query;
        int rank;
    };
    /// At most this many at a time, so that the first are still fetched when they are read.
    static constexpr std::size_t kReloadsPrefetchedAtOnce = 32;
    /// Whether prefetchReloads() prefetches anything now.
    virtual bool prefetchesReloads() const { return false; }
    /// Says that the matches at `places` are about to be read again, for a format that can
    /// fetch ahead what reading them again looks at first.
    virtual void prefetchReloads(std::span<const ReloadPlace> /*places*/) const {}

    /// Reads the part from the results file again; null if that fails.
    virtual std::unique_ptr<zv_peptide_impl_reloadable>
    loadReloadablePart(PSM_TYPE type, int query, int srcRank, int rank) const;
    /// The same for a copy that a caller takes of a match: an engine may give it a copy of what
    /// it read for a recent copy of the same match.
    virtual std::unique_ptr<zv_peptide_impl_reloadable> loadCopysPart(PSM_TYPE type, int query,
                                                                      int srcRank, int rank) const {
        return loadReloadablePart(type, query, srcRank, rank);
    }
    /// The same for a copy that let its part go and reads it again, on the thread that reads the
    /// copy while the summary's own thread may go on with the summary: the summary's own matches
    /// are not looked at.
    virtual std::unique_ptr<zv_peptide_impl_reloadable>
    reloadCopysPart(PSM_TYPE type, int query, int srcRank, int rank) const {
        return loadReloadablePart(type, query, srcRank, rank);
    }
    /// Whether a match that reads its part for a copy taken of it keeps that part, for the copies
    /// that follow, until it lets it go by clearReloadableInfo() or the summary ends; otherwise
    /// the read is noted as a getter's is (noteReloaded()), and freeHit() lets it go.
    virtual bool keepsPartsReadForCopies() const { return false; }
    /// Whether the parts read from the results file are still what reading them again would
    /// give: false once the file has changed.
    virtual bool readsAllAsBefore() const { return true; }
    /// To be called when the match of `query` and `rank` has kept a part that it read for a copy
    /// (see keepsPartsReadForCopies()), so that freeHit() finds it once the file has changed.
    virtual void noteKeptForCopies(int /*query*/, int /*rank*/) const {}
    /// The rank that noteReloaded() takes for every rank of the query.
    static constexpr int kEveryRank = 0;
    /// To be called when a part has been loaded again, so that freeHit() knows where to look:
    /// the part of the match of `query` and `rank`, or with `rank` kEveryRank those of every
    /// rank of the query.
    virtual void noteReloaded(int /*query*/, int /*rank*/) const {}
    /// Where a pass over many matches starts among the queries noted so far, for
    /// dropPartsReloadedSince().
    virtual std::size_t reloadedMark() const { return 0; }
    /// Where the summary keeps no reloadable parts, lets go of those of the queries noted since
    /// `mark`, so that a pass over every query holds only the parts of the few it is looking at.
    virtual void dropPartsReloadedSince(std::size_t /*mark*/) const {}

    // Passed on to the format access (forwarding.cpp)

    int getQmatch(int query) const;
    int getQmatch(int query, PSM_TYPE type) const;
    int getQmatch(int query, zv_vorlexresfile_dat::section section) const;
    double getQplughole(int query, PSM_TYPE type) const;
    double getQplughole(int query, zv_vorlexresfile_dat::section section) const;
    bool setQmatch(int query, QMATCH_PLUGHOLE_INDEX_SECTIONS section, int value) const;
    bool setPlughole(int query, QMATCH_PLUGHOLE_INDEX_SECTIONS section, double value) const;
    int getTagStart(int query, int rank, int tagNumber) const;
    int getTagEnd(int query, int rank, int tagNumber) const;
    int getTagSeries(int query, int rank, int tagNumber) const;
    std::string getErrTolModName(int query, int rank, std::string* modString = nullptr) const;
    double getErrTolModDelta(int query, int rank, std::string* modString = nullptr,
                             std::string* deltaText = nullptr) const;
    double getErrTolModNeutralLoss(int query, int rank) const;
    std::vector<double> getErrTolModMasterNeutralLoss(int query, int rank) const;
    std::vector<double> getErrTolModSlaveNeutralLoss(int query, int rank) const;
    std::vector<double> getErrTolModPepNeutralLoss(int query, int rank) const;
    std::vector<double> getErrTolModReqPepNeutralLoss(int query, int rank) const;
    std::vector<int> getSlModifiedPositions(const zv_peptide& match, int query, int rank,
                                            bool& anyMods) const;
    const std::string& lookupParsedLocalModsStr(const zv_peptide* match) const;
    const std::string& lookupParsedLocalModsStr(int query, std::string_view localMods) const;
    void debugCheckReloadablePeps() const;
    std::unique_ptr<zv_peptide_implbase>
    buildPeptideImpl(const peptide_impl_args& args, const zentavo::zv_linker_site_vector& loopLinks,
                     bool keep) const;
    std::unique_ptr<zv_peptide_implbase>
    buildPeptideImpl(const peptide_impl_args& args, const linearPeptideData_t& complete,
                     const linearPeptideData_t& alpha, const linearPeptideData_t& beta,
                     const zentavo::zv_linker_site& link, bool keep) const;

    // Thresholds (thresholds.cpp). The `Protected` forms take the kind of match from the caller,
    // need no finished summary, and use `oneInX` even in an error-tolerant search.

    int getPeptideIdentityThreshold(int query, double oneInX,
                                    DB_MATCH_TYPE matchType = DM_FASTA) const;
    int getAvePeptideIdentityThreshold(double oneInX, DB_MATCH_TYPE matchType = DM_FASTA) const;
    int getMaxPeptideIdentityThreshold(double oneInX, DB_MATCH_TYPE matchType = DM_FASTA) const;
    int getHomologyThreshold(int query, double oneInX, int rank = 1) const;
    double getPeptideThreshold(int query, double oneInX, int rank = 1,
                               THRESHOLD_TYPE thresholdType = TT_PEPSUM_DEFAULT) const;
    /// `candidates`, if given, receives the number of candidate peptides that the result rests on.
    double getPepIdentThreshProtected(int query, double oneInX, PSM_TYPE type,
                                      DB_MATCH_TYPE matchType, double* candidates = nullptr) const;
    double getHomologyThreshProtected(int query, double oneInX, PSM_TYPE type, int rank,
                                      ERROR_TOLERANT_PEPTIDE errorTolerant) const;
    double getPeptideThresholdProtected(int query, double oneInX, int rank,
                                        ERROR_TOLERANT_PEPTIDE errorTolerant, PSM_TYPE type,
                                        THRESHOLD_TYPE thresholdType,
                                        DB_MATCH_TYPE matchType) const;
    double calculateHomologyThreshold(int query, double qplughole, double oneInX,
                                      double identityThreshold, double candidates) const;

    /// What the sorting score of a match is worked out from.
    struct SortedMatch {
        int query = 0;
        int rank = 0;
        double ionsScore = 0;
        bool anyMatch = false;
        bool fromLibrary = false;
        bool fromErrorTolerant = false;
    };
    /// How far the match lies below its threshold, at the summary's significance level: smaller
    /// is better (see zv_peptide::getInternalSortingScore()).
    double internalSortingScore(const SortedMatch& match) const;
    /// What the summary cache stores of the match at (query, rank) (see
    /// zv_peptide_implbase::deferStoredInfo()), read into `into`, which holds the values of a
    /// match that the cache does not know. Leaves them where the engine reads no cache. May be
    /// called from several threads.
    virtual void readStoredMatchInfo(int /*query*/, int /*rank*/, StoredMatchInfo& /*into*/) const {
    }
    /// The threshold as it stood before an error-tolerant pass added its candidates.
    double calculateFirstPassThreshold(PSM_TYPE type, int query, double oneInX,
                                       THRESHOLD_TYPE thresholdType) const;

    /// Whether the query has error-tolerant candidates, and no significant match without them.
    bool queryHasSecondPassMatches(PSM_TYPE type, int query) const;
    /// The summary's own level, for a query with or without such candidates.
    double overrideOneInXprobRnd(bool secondPass) const;
    /// The level that applies to a query when `oneInX` is asked for.
    double oneInXForQuery(PSM_TYPE type, int query, double oneInX) const;
    /// Also records a warning when true.
    bool isMinProbabilityHigherThanFirstPassThreshold() const;

    /// The score that the match at (query, rank) must reach to be significant at the summary's own
    /// level, rounded down; 0 or less where there is none.
    double significanceThreshold(int query, int rank) const;
    /// What the match must score above to add to a MudPIT protein score: its homology threshold at
    /// the summary's level or, without one, its identity threshold; for a library match, that of
    /// the library.
    int scoringThreshold(int query, int rank, bool fromLibrary) const;
    /// Says that scoringThreshold() of a database match to the query is about to be asked for,
    /// where it is kept by query. A protein's matches are to queries all over the search.
    void prefetchScoringThreshold(int query) const {
        if (static_cast<std::size_t>(query) < scoringThresholdsByQuery_.size())
            prefetchMemory(&scoringThresholdsByQuery_[static_cast<std::size_t>(query)],
                           sizeof(int));
    }
    /// Says that the identity threshold of `query` is about to be asked for with the arguments
    /// whose thresholds are kept by query, where they are.
    void prefetchIdentityThreshold(int query) const {
        if (query >= 1 && static_cast<std::size_t>(query) < identityThresholds_.size())
            prefetchMemory(&identityThresholds_[static_cast<std::size_t>(query)], sizeof(double));
    }
    /// Says that significanceThreshold() of the match at (query, rank) is about to be asked for,
    /// where it is kept by match or by query.
    void prefetchSignificanceThreshold(int query, int rank) const {
        if (matches_.contains(query, rank))
            significanceThresholds_.prefetch(significancePlace(query, rank));
    }
    /// Says that the level, the source ranks and the matches are settled, so that each of those
    /// thresholds may be worked out once. A new level unsettles them.
    void settleSignificanceThresholds() const { thresholdsSettled_ = true; }
    /// Works out scoringThreshold() of every query, once thresholds are settled, in a search where
    /// it is the same for all the matches of a query; later calls then find it. Does nothing in a
    /// search with library or error-tolerant matches, or with more ranks than have a homology
    /// threshold.
    void workOutScoringThresholds() const;

    THRESHOLD_TYPE defaultThresholdType() const { return defaultThresholdType_; }
    /// No threshold lies below this, and no match below it is counted.
    double thresholdFloor() const { return thresholdFloor_; }
    /// Whether the candidates of both error-tolerant passes are pooled for one threshold.
    bool useFusionETthresholds() const { return fusionThresholds_; }

    const LibraryScoreStats& libraryScoreStats() const { return libraryScoreStats_; }
    double slScoreStatsVorlexMean() const { return libraryScoreStats_.vorlexMean; }
    double slScoreStatsVorlexStdev() const { return libraryScoreStats_.vorlexStdev; }
    double slScoreStatsLibraryMean() const { return libraryScoreStats_.libraryMean; }
    double slScoreStatsLibraryStdev() const { return libraryScoreStats_.libraryStdev; }

    // Expectation values and histograms (expectation.cpp)

    double getPeptideExpectationValue(double score, int query, int rank = 0) const;
    double getPeptideExpectationValueProtected(double score, int query, PSM_TYPE type,
                                               THRESHOLD_TYPE thresholdType,
                                               DB_MATCH_TYPE matchType) const;
    int getProbFromScore(double score) const;
    double getProbOfPepBeingRandomMatch(double score, int query) const;
    double getProteinExpectationValue(double score) const;
    double getProbOfProteinBeingRandomMatch(double score) const;
    int getProteinThreshold(double oneInX) const;
    double getIonsScoreCorrected(double ionsScore, long multiplicity) const;
    std::vector<int> getIonsScoreHistogram(zv_vorlexresults::IONS_HISTOGRAM which,
                                           DB_MATCH_TYPE matchType) const;
    int getHomologyThresholdForHistogram(double oneInX, DB_MATCH_TYPE matchType) const;
    double getProteinScoreForHistogram(int number) const;
    const IonsScoreHistograms& ionsScoreHistograms() const { return histograms_; }

    // Target and decoy counts (decoy_counts.cpp)

    long getNumHitsAboveIdentity(double oneInX, DECOY_STATS_COUNT_TYPE countType,
                                 DB_MATCH_TYPE matchType) const;
    long getNumDecoyHitsAboveIdentity(double oneInX, DECOY_STATS_COUNT_TYPE countType,
                                      DB_MATCH_TYPE matchType) const;
    long getNumHitsAboveHomology(double oneInX, DECOY_STATS_COUNT_TYPE countType,
                                 DB_MATCH_TYPE matchType) const;
    long getNumDecoyHitsAboveHomology(double oneInX, DECOY_STATS_COUNT_TYPE countType,
                                      DB_MATCH_TYPE matchType) const;
    bool getThresholdForFDRAboveIdentity(double targetFdr, DECOY_STATS_COUNT_TYPE countType,
                                         DB_MATCH_TYPE matchType, double* closestFdr,
                                         double* minProbability, int* numTargets,
                                         int* numDecoys) const;
    bool getThresholdForFDRAboveHomology(double targetFdr, DECOY_STATS_COUNT_TYPE countType,
                                         DB_MATCH_TYPE matchType, double* closestFdr,
                                         double* minProbability, int* numTargets,
                                         int* numDecoys) const;
    bool getThresholdForFDRAboveIdentity(double targetFdr, double* closestFdr,
                                         double* minProbability, int* numTargets,
                                         int* numDecoys) const;
    bool getThresholdForFDRAboveHomology(double targetFdr, double* closestFdr,
                                         double* minProbability, int* numTargets,
                                         int* numDecoys) const;

    /// Replaces each value that is out of range by its default.
    static void checkDecoyStatsArguments(double& oneInX, DECOY_STATS_COUNT_TYPE& countType,
                                         DB_MATCH_TYPE& matchType);
    /// One count; -1 until counted.
    int& decoyStatsOf(bool decoy, DECOY_STATS_COUNT_TYPE countType,
                      DECOY_STATS_THRESHOLD_TYPE thresholdType, DB_MATCH_TYPE matchType) const;
    void resetDecoyStats(int value) const { decoyStats_.fill(value); }

    // The unassigned list (unassigned.cpp)

    bool createUnassignedList(zv_vorlexresults::sortBy order);
    int getNumberOfUnassigned() const;
    zv_peptide getUnassigned(int number) const;
    bool getUnassignedIsBold(int number) const;
    bool getUnassignedShowCheckbox(int number) const;
    /// The queries of the list in ascending order. Makes the list if need be, but keeps its order.
    std::vector<int> unassignedQueries();
    /// Null until the list has been made or restored.
    zv_unassigned* unassigned() const { return unassigned_.get(); }

    // emPAI (empai.cpp)

    bool isEmPAIallowed() const;
    virtual bool anyEmPAI() const { return false; }
    virtual double getProteinEmPAI(const char* /*accession*/, int /*db*/, int /*length*/) const {
        return -1.0;
    }

    // The modifications of one match as text (modifications/readable.cpp)

    std::string getReadableVarMods(int query, int rank, int numDecimalPlaces = 2,
                                   zv_peptide::PSM part = PSM_COMPLETE) const;
    std::string getVarModsForQP(int query, int rank, const zv_peptide& match, zv_peptide::PSM part,
                                int* numErrTol = nullptr, int* numLibrary = nullptr,
                                std::set<std::string>* names = nullptr) const;
    std::string getLocalModsForQP(int query, int rank, const zv_peptide& match,
                                  zv_peptide::PSM part,
                                  std::set<std::string>* names = nullptr) const;
    std::string getLibraryModsForQP(int query, int rank, const zv_peptide& match,
                                    std::set<std::string>* names = nullptr) const;

    // The modifications of the whole search (modifications/)

    bool anyNumDiscoveredMods() const;
    std::vector<int> getNumDiscoveredFixedMods(int modNum, std::vector<std::string>& positions,
                                               std::vector<std::string>& sites) const;
    std::vector<int> getNumDiscoveredVariableMods(int modNum, std::vector<std::string>& positions,
                                                  std::vector<std::string>& sites) const;
    std::vector<int> getNumDiscoveredVariableMods(int modNum, std::vector<std::string>& positions,
                                                  std::vector<std::string>& sites,
                                                  std::vector<double>& deltas,
                                                  std::vector<std::string>& names) const;
    std::vector<int> getNumDiscoveredLibraryMods(int modNum, std::vector<std::string>& positions,
                                                 std::vector<std::string>& sites) const;
    std::vector<int> getNumDiscoveredLocalMods(const std::string& title,
                                               std::vector<std::string>& positions,
                                               std::vector<std::string>& sites) const;
    std::vector<int> getNumDiscoveredErrTolMods(const std::string& title,
                                                std::vector<std::string>& positions,
                                                std::vector<std::string>& sites) const;
    std::vector<int> getNumDiscoveredIntactLinks(std::vector<int>& modNumsA,
                                                 std::vector<std::string>& positionsA,
                                                 std::vector<std::string>& sitesA,
                                                 std::vector<int>& modNumsB,
                                                 std::vector<std::string>& positionsB,
                                                 std::vector<std::string>& sitesB,
                                                 std::vector<int>& linkKinds) const;
    int getNumDiscoveredNonSpecCleavage() const;
    std::vector<std::string> getDiscoveredLocalModNames() const;
    std::vector<std::string> getDiscoveredErrTolModNames() const;
    std::vector<double> getDiscoveredLocalModDeltas(std::vector<std::string>* deltaTexts) const;
    std::vector<double> getDiscoveredErrTolModDeltas(std::vector<std::string>* deltaTexts) const;
    /// Fills modificationCounts(), once.
    virtual void ensureModificationCounts() const = 0;
    const zv_mod_instances_count& modificationCounts() const { return modCounts_; }

protected:
    /// Makes the table of decoyStatsOf() hold the counts for `oneInX`.
    virtual void calculateDecoyStats(double oneInX) const = 0;
    virtual bool getThresholdForFDRProtected(bool aboveHomology, double targetFdr,
                                             DECOY_STATS_COUNT_TYPE countType,
                                             DB_MATCH_TYPE matchType, double* closestFdr,
                                             double* minProbability, int* numTargets,
                                             int* numDecoys) const = 0;

    /// Counts the modifications of the significant best matches; true if there were any.
    bool countModificationInstances(zv_mod_instances_count& counts) const;

    /// Changes the significance level, and forgets the thresholds that were kept for the old one.
    void setMinProbability(double probability);

    /// The first member, so that it is given back only once the matches, which know the engine
    /// by it, have gone.
    EngineNumber number_{*this};
    int maxRank_ = 0;
    std::string singleHit_;
    double ignoreIonsScoreBelow_;
    double targetFdr_;
    DECOY_STATS_COUNT_TYPE targetFdrType_;
    double errTolProbability_;

    THRESHOLD_TYPE defaultThresholdType_ = TT_IDENTITY;
    double thresholdFloor_ = 13.0;
    bool percolatorScoresInUse_ = false;
    bool fusionThresholds_ = false;
    LibraryScoreStats libraryScoreStats_;
    /// 0 until worked out.
    mutable int averageIdentityThreshold_ = 0;
    mutable int averageLibraryThreshold_ = 0;

    /// The matches of the side that the summary shows.
    mutable MatchTable matches_;
    /// By MatchTable slot; empty for a summary that loads only the queries asked for.
    mutable MassColumn calculatedMasses_;
    mutable TextTable sequences_;
    mutable TextTable modifications_;
    /// Reused, so that numbering a match's modifications allocates nothing.
    mutable std::string modificationsKey_;
    mutable ProteinSet proteins_;
    mutable ProteinSet componentProteins_;
    std::shared_ptr<zv_proteininference> inference_;
    TopProteinScores topProteinScores_;
    IonsScoreHistograms histograms_;

    /// The level that the decoy counts were made for, once they have been.
    mutable std::optional<double> decoyStatsOneInX_;
    mutable zv_mod_instances_count modCounts_;
    std::shared_ptr<zv_unassigned> unassigned_;
    std::mutex unassignedLock_;

private:
    bool reportNotCreated(const char* function) const;
    void initDuplicates();
    void initSeqMassLookup();
    void initSrcDataTypes();

    zv_protein* addProteinInternal(ProteinSet& set, std::string_view accession, int db,
                                   std::int64_t proteinId, int query, int rank,
                                   const zv_protein_match_data& places, double score,
                                   double ionsScore, const zv_protein* component,
                                   SEARCH_PHASE phase, bool unigene, bool ignored);
    zentavo::DATABASE_TYPE databaseType(int db) const;
    /// Null, with an error, when `function` is called too early.
    zv_proteininference* inferenceFor(const char* function) const;

    bool poolsSecondPass(PSM_TYPE type, int query) const;
    std::optional<PSM_TYPE> crosslinkPartner(PSM_TYPE type) const;
    double firstPassCandidates(PSM_TYPE type, int query) const;
    double libraryIdentityThreshold(double oneInX) const;
    double* rememberedHomologyThreshold(int query, double oneInX, PSM_TYPE type) const;
    double* rememberedIdentityThreshold(int query, double oneInX, PSM_TYPE type,
                                        DB_MATCH_TYPE matchType) const;
    double identityThresholdOfQuery(int query, double oneInX, PSM_TYPE type,
                                    DB_MATCH_TYPE matchType, double* candidates) const;
    double homologyThresholdOfQuery(int query, double oneInX, PSM_TYPE type) const;
    bool isErrorTolerantMatch(int query, int rank, ERROR_TOLERANT_PEPTIDE errorTolerant) const;
    /// Whether the thresholds of a database match depend on its query alone: no library matches,
    /// no error-tolerant pass, and a homology threshold at every rank.
    bool thresholdsAlikeAtEveryRank() const;
    /// Where significanceThresholds_ keeps the threshold of a match that the table has room for.
    std::size_t significancePlace(int query, int rank) const {
        return significanceByQuery_ ? static_cast<std::size_t>(query)
                                    : matches_.indexOf(query, rank);
    }
    int computeAverageIdentityThreshold(double oneInX, DB_MATCH_TYPE matchType) const;

    long countAbove(const char* function, bool decoy, DECOY_STATS_THRESHOLD_TYPE thresholdType,
                    double oneInX, DECOY_STATS_COUNT_TYPE countType, DB_MATCH_TYPE matchType) const;

    std::shared_ptr<zv_vorlexresults_implbase> access_;
    const zv_vorlexresfilebase& resfile_;
    zv_vorlexresults& results_;

    unsigned int flags_;
    unsigned int flags2_;
    double minProbability_;
    int maxHitsToReport_;
    int minPepLen_;
    int minNumSigUniqueSeqs_;
    int numQueries_;
    int numDatabases_;
    bool tooOld_;
    bool errorTolerantSearch_;
    double scoreCorrectionFactor_;
    double subsetsThreshold_ = 1.0;
    PSM_TYPE typeSummary_ = PSM_STANDARD;
    PSM_TYPE typePeptides_ = PSM_STANDARD;
    mutable bool nucleicAcid_ = false;
    mutable std::optional<bool> anyTag_;
    mutable std::vector<std::optional<zentavo::DATABASE_TYPE>> databaseTypes_;

    /// Bit r is set for a combination r of DUPLICATE_RELATION bits.
    std::uint32_t removedDuplicates_ = 0;
    std::uint32_t scoredDuplicates_ = 0;

    std::array<double, 26> residueMasses_{};
    double nTermMass_ = 0;
    double cTermMass_ = 0;

    std::atomic<unsigned int> createdTasks_ = CT_NONE;
    mutable std::atomic<bool> cancelled_ = false;

    /// By query, for targets and for decoys, at the summary's own level.
    mutable std::array<std::vector<double>, 2> homologyThresholds_;
    /// What the identity threshold is asked with once thresholds are settled: nearly every
    /// caller asks with the same, and each query's figure is then kept by query.
    struct IdentityKey {
        double oneInX;
        PSM_TYPE type;
        DB_MATCH_TYPE matchType;
        bool operator==(const IdentityKey&) const = default;
    };
    mutable std::optional<IdentityKey> identityKey_;
    /// Identity thresholds for identityKey_ by query, NaN until worked out; empty until they have
    /// been asked for often enough to pay for it (see rememberedIdentityThreshold()).
    mutable std::vector<double> identityThresholds_;
    /// How often they have been asked for while there was no table.
    mutable int identityThresholdsAsked_ = 0;
    /// significanceThreshold() by MatchTable slot, or by query where significanceByQuery_, once
    /// worked out; empty until settled.
    mutable ThresholdColumn significanceThresholds_;
    /// Whether each query's matches share one threshold, as they do unless a library or an
    /// error-tolerant pass found some of them: see thresholdsAlikeAtEveryRank(). Decided as the
    /// column is made.
    mutable bool significanceByQuery_ = false;
    /// scoringThreshold() by twice the MatchTable slot, plus 1 for a library match.
    mutable std::vector<int> scoringThresholds_;
    /// scoringThreshold() of a database match by query, where it depends on nothing else; empty
    /// where it may. See workOutScoringThresholds().
    mutable std::vector<int> scoringThresholdsByQuery_;
    mutable bool thresholdsSettled_ = false;
    mutable std::array<int, zv_vorlexresults::DECOY_STATS_TD_LEVELS *
                                zv_vorlexresults::DECOY_STATS_COUNT_TYPE_LEVELS *
                                zv_vorlexresults::DECOY_STATS_THR_TYPE_LEVELS *
                                zv_vorlexresults::DECOY_STATS_DB_TYPE_LEVELS>
        decoyStats_;
};

} // namespace kestrix_internal
