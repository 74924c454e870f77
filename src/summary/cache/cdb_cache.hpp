#pragma once

#include "kestrix/storage/tiny_cdb.hpp"
#include "summary/cache/stored_uniqueness.hpp"
#include "summary/cache/summary_cache.hpp"

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix_internal {

class zv_peptidesummary_dat;
struct FindIndexKeys;

/// The matches of one hit, by the name or the mass shift of a modification that they carry.
using FindIndex = std::map<std::string, std::set<std::pair<int, int>>>;

/// The summary cache of a text results file: one constant database beside the file's index, named
/// after a digest of the summary's parameters. cache_keys.hpp lists what it holds.
///
/// The file is mapped, and a value is decoded only when it is asked for, so opening costs little
/// however large the search. Reading changes nothing here, and may be done from several threads.
class zv_peptidesumcdb final : public zv_peptidesumcache, public zentavo::zv_tinycdb {
public:
    /// Opens nothing yet. `params` and `minProbability` are what makeValidParams() gives. Without
    /// `nameTheFile` the cache has no file, and stays closed.
    zv_peptidesumcdb(const zv_vorlexresfile_dat& resfile, const zv_vorlexresults_params& params,
                     bool nameTheFile, double minProbability);

    // The file (cdb_cache.cpp)

    static std::string buildPepSumCdbFileName(const zv_vorlexresfilebase& resfile,
                                              const zv_vorlexresults_params& params,
                                              double minProbability);

    bool isOpenForReading() const override { return zv_tinycdb::isOpenForReading(); }
    /// False where the results file has no cache directory: the file is not made in another place.
    bool isPossibleToCreate() override {
        return !lacksDirectory_ && zv_tinycdb::isPossibleToCreate();
    }
    bool prepareToCreate() override { return zv_tinycdb::prepareToCreate(); }
    void checkValidity() override;
    void createDirectoryAndOpenCacheFile() override;

    /// Stores a finished summary, and leaves the cache open for reading. If writing fails, which
    /// the results file's error list then tells, or the summary is cancelled, no file is left.
    void writePepSumCdb(zv_peptidesummary_dat& summary, const std::string& unassignedText);
    /// Removes the file if this object is creating it; one that someone else made is left alone.
    void discardUnfinishedFile();

    // The summary as a whole (read_summary.cpp)

    std::string getBugsFixed() const override;
    bool isNucleicAcid() const override;
    void getAvePepIdentThresh(int& average, int& averageSL) const override;
    double getTargetFdrMinProbability() const override;
    double getErrTolMinProbability() const override;
    void getQueryHasSignificant1stPass(std::vector<bool>& target,
                                       std::vector<bool>& decoy) const override;
    void getSrcRankAndSection(std::vector<unsigned short>& active,
                              std::vector<unsigned short>& inactive) const override;
    int getUnassigned(std::string& text) const override;
    void getIonsScoreHistograms(std::vector<int>& topMatch, std::vector<int>& top10,
                                std::vector<int>& topMatchSL,
                                std::vector<int>& top10SL) const override;
    void getSLScoreStats(double* stats) const override;
    std::string getQueryList(int flag) const override;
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

    // Modification counts (modification_counts.cpp)

    bool getModificationCounts(zv_mod_instances_count& counts, int numLibraryMods) const override;

    // Hits and proteins (read_hits.cpp)

    int getNumHits() const override;
    int getNumFamilyMembers() const override;
    void getTop50Scores(double* scores) const override;
    AccessionSet getAccessions(int hit, std::string& firstAccession, int& firstDb) const override;
    QueryRankList getQpList(int hit, bool ignored) const override;
    QueryRankList getAllQpList(int hit) const override;
    QueryRankList getQPlistForAccession(int db, const std::string& accession, bool ignored,
                                        std::int64_t proteinId) const override;
    std::vector<std::pair<bool, bool>> getBoldAndCheckbox(int hit) const override;
    std::string getProteinMarks(const std::string& accession, int db) const override;
    QueryRankList getUnlistedMatches(const std::string& accession, int db) const override;
    bool getInferenceGroups(const std::string& accession, int db, ProteinKeyList& family,
                            ProteinKeyList& sameSet, ProteinKeyList& subSet,
                            ProteinKeyList& allSubSet) const override;
    std::string getProteinRelations(const std::string& accession, int db, ProteinKeyList& superset,
                                    ProteinKeyList& components) const override;
    bool getProteinHitTree(int hit, std::string accession, int db, std::vector<int>& left,
                           std::vector<int>& right, std::vector<double>& distance,
                           int method) const override;
    int getFamilyData(const zv_vorlexresultsbase* summary, int hit, int query, int rank,
                      std::vector<int>& dbs, std::vector<std::string>& accessions,
                      std::vector<std::int64_t>& proteinIds,
                      std::vector<int>& dupeStatus) const override;

    // Each adds the texts that `index` lacks, and returns whether the hit has any.
    bool getErrTolDeltaQPs(int hit, FindIndex& index) const;
    bool getVarModNameQPs(int hit, FindIndex& index) const;
    bool getSlModNameQPs(int hit, FindIndex& index) const;
    /// The precursor tolerance in daltons at the hit's heaviest match; 0 unless it grows with mass.
    double getErrTolDeltaMaxTol(int hit) const;

    // Queries and matches (read_matches.cpp)

    std::vector<int> getQPinfo(int query, int rank, int* prettyRank, int* firstProtAppearedIn,
                               bool* isUnique, int* ambiguityGroupId,
                               std::set<int>* ambiguitySiblings) const override;
    void getQPinfoInto(int query, int rank, StoredMatchInfo& into) const override;
    int getUprRules() const override;
    std::optional<bool> isUniqueUnderStoredRules(int query, int rank) const override;
    std::optional<bool> isUniqueWithSubsets(int query, int rank) const override;
    std::string getProteinsForQP(int query, int rank, bool quoted) const override;
    /// The sequence of a match of the side that the summary does not show.
    std::string getDecoyPeptideStr(int query, int rank) const;
    bool getRankIonsScores(bool decoy, int rank, std::vector<double>& scores,
                           int numQueries) const override;
    void getPercolatorScores(std::vector<PercolatorScores>& scores, int offset) const override;
    bool getComponentIntensities(std::map<std::string, short>& componentNumbers,
                                 std::map<zv_component_intensity_key, std::pair<double, double>>&
                                     intensities) const override;
    void getQmatchValues(const zv_vorlexresultsbase* results,
                         QMATCH_PLUGHOLE_INDEX_SECTIONS section) const override;
    void getPlugholeValues(const zv_vorlexresultsbase* results,
                           QMATCH_PLUGHOLE_INDEX_SECTIONS section) const override;

    std::int64_t countLimit() const override { return countLimit_; }
    void discardDamaged(std::string_view what) const override;

    bool dumpPepSumCdb(const std::string& fileName) const override;

    // These hide the file's own, so that a cache cut short under its reader, or damaged where a
    // lookup goes, is reported and discarded rather than read as one that lacks the values.
    std::string getValueFromKey(std::string_view key, int occurrence = 0) const;
    int getIntFromKey(std::string_view key) const;
    int getIntFromKey(std::string_view key, bool& found) const;

private:
    /// A file, other than the results file itself, from which the summary is made.
    struct SideFile {
        std::string path;
        std::string sizeKey;
        std::string dateKey;
        /// Whether a cache that says nothing about the file may be used.
        bool mayBeUnrecorded = false;
    };

    /// Empty for a key that is absent. Read from the file rather than viewed in the mapping, whose
    /// pages would stay resident: a search reopened from its cache reads a small part of it.
    std::string valueOf(std::string_view key) const { return getValueFromKey(key); }
    /// The value read from the file, not the mapping, which would fault where a file has been
    /// cut short under its reader; nothing where there is none.
    std::optional<std::string> copyOfValue(std::string_view key) const;
    bool hasFix(BUGFIX_NUM fix) const;
    bool hasFlag2(unsigned int bits) const { return (params_.getFlags2() & bits) != 0; }

    void openAndCheck();
    void passErrorsOn() { resfile_.appendErrors(*getErrorHandler()); }
    std::vector<SideFile> sideFiles() const;
    bool checkSideFile(const SideFile& file);
    bool checkCounts();
    bool recordsBearOutHits(int numHits) const;
    std::vector<bool> hitRecordsWalkedOver(int numHits) const;
    void measureCountLimit();
    /// Tells this opening of the file from every other one, of any cache.
    void markOpening();
    /// Discards the file if a read of it has come up short, or a lookup has met damage; `key` is
    /// the value that was wanted.
    void noteIfDamaged(std::string_view key) const;
    /// What getValueFromKey() would give for `key`, read with the records that follow it in the
    /// file: the writer puts those of one hit, and the records of its matches, together, and the
    /// next lookups of this thread are likely to want them. Only for keys that are stored once, or
    /// always with the same value, since a key among those that follow another is taken where it
    /// stands there. Empty for a key that is absent; the view lasts until this thread's next call.
    /// The records of hits and proteins, and those of matches, are kept apart. In a file changed
    /// since it was written, each key is looked up alone.
    enum class RecordKind { Hit, Match };
    std::string_view valueWithNeighbours(std::string_view key,
                                         RecordKind kind = RecordKind::Hit) const;
    /// valueWithNeighbours() for the match's key.
    std::string_view matchRecordOf(int query, int rank) const;
    /// What getValueFromKey() would give for a key named after a protein, with its neighbours
    /// where the cache stores each such key once. The view lasts until this thread's next call.
    std::string_view proteinRecordOf(std::string_view key) const;
    bool suitsParameters() const;
    /// Whether the file's tables list as many records as its writer says it stored, or, where it
    /// does not say, no key twice; false where another writer has stored a record since, perhaps
    /// under a key that it already held.
    bool holdsRecordsAsStored() const;
    void restoreErrors() const;
    void restoreCharges() const;
    bool startWriting();

    void addSourceRankBytes(std::string_view bytes, int shift, const char* section,
                            std::vector<unsigned short>& codes) const;
    void readHitCounts(std::string_view suffix, int& aboveIdentity, int& decoyAboveIdentity,
                       int& aboveHomology, int& decoyAboveHomology) const;
    bool loadFindIndex(int hit, const FindIndexKeys& keys, FindIndex& index) const;

    const zv_vorlexresfile_dat& resfile_;
    const zv_vorlexresults_params params_;
    std::int64_t countLimit_ = 0;
    std::uint64_t opening_ = 0;
    /// getUprRules(), once read for this opening; asked with every stored uniqueness.
    static constexpr int kRulesUnread = -1;
    mutable std::atomic<int> uprRules_ = kRulesUnread;
    /// getNumHits(), once read for this opening; a walk over the hits asks for it at each.
    static constexpr int kNumHitsUnread = -1;
    mutable std::atomic<int> numHits_ = kNumHitsUnread;
    /// Whether this opening's file stores each key named after a protein once.
    bool storesProteinRecordsOnce_ = false;
    /// Whether this opening's records may be taken from among their neighbours.
    bool readsNeighbours_ = false;
    mutable StoredUniqueness storedUniqueness_;
    mutable std::atomic<bool> isDiscarded_ = false;
    mutable std::atomic<bool> isDamageReported_ = false;
    /// Set by createDirectoryAndOpenCacheFile() where the results file has no cache directory.
    bool lacksDirectory_ = false;
};

} // namespace kestrix_internal
