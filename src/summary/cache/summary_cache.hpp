#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "summary/engine/summary_data.hpp"
#include "summary/engine/vocabulary.hpp"

namespace kestrix_internal {

class zv_vorlexresultsbase;

/// Whether a cache's list of fixes (zv_peptidesumcache::getBugsFixed) names `fix`.
inline bool listsFix(std::string_view fixes, BUGFIX_NUM fix) {
    return fixes.find(' ' + std::to_string(fix) + ' ') != std::string_view::npos;
}

/// Held while one request of a summary reads many records of its cache; see
/// zv_peptidesumcache::holdReads().
class CacheReadHold {
public:
    virtual ~CacheReadHold() = default;
};

/// What a cache stores of one match, but for its ambiguity siblings: the values that
/// zv_peptidesumcache::getQPinfo() gives, for a caller that asks of many matches.
struct StoredMatchInfo {
    int prettyRank = 0;
    int firstProtAppearedIn = 0;
    bool unique = false;
    int ambiguityGroupId = 0;
    /// The hits that hold the match.
    std::vector<int> hits;

    /// What a match of `rank` has before its cache is asked, keeping the list's storage.
    void resetForRank(int rank) {
        prettyRank = rank;
        firstProtAppearedIn = 0;
        unique = false;
        ambiguityGroupId = rank;
        hits.clear();
    }
};

/// Where a peptide summary keeps what it has worked out, for the next summary with the same
/// parameters. Each results format has its own kind of cache, and its own way of writing one.
///
/// A cache is closed, being created, or open for reading. No operation throws or reports failure:
/// a value that is not stored reads as a default. Hits, queries, ranks and databases count from 1.
class zv_peptidesumcache {
public:
    virtual ~zv_peptidesumcache() = default;

    // Opening and creating

    /// Whether a complete, valid cache is open. Asked for every match, so it must be cheap.
    virtual bool isOpenForReading() const = 0;
    /// Has what the cache reads, from any thread, until the hold goes share one look at its
    /// file: for a request that reads many records, such as a hit with its proteins. Holds nest.
    /// Null where the cache gains nothing by it.
    virtual std::unique_ptr<CacheReadHold> holdReads() const { return nullptr; }
    virtual bool isPossibleToCreate() = 0;
    virtual bool prepareToCreate() = 0;
    /// Opens an existing cache, provided that it still fits the results and their side files.
    virtual void checkValidity() = 0;
    /// The same, after making the cache's directory if need be.
    virtual void createDirectoryAndOpenCacheFile() = 0;

    // The summary as a whole

    /// The BUGFIX_NUM values that the writer knew, each with a blank on both sides.
    virtual std::string getBugsFixed() const = 0;
    virtual bool isNucleicAcid() const = 0;
    virtual void getAvePepIdentThresh(int& average, int& averageSL) const = 0;
    virtual double getTargetFdrMinProbability() const = 0;
    virtual double getErrTolMinProbability() const = 0;
    /// Sets the bits of the queries whose first-pass match is significant.
    virtual void getQueryHasSignificant1stPass(std::vector<bool>& target,
                                               std::vector<bool>& decoy) const = 0;
    /// The source-rank codes of the side shown and of its counterpart.
    virtual void getSrcRankAndSection(std::vector<unsigned short>& active,
                                      std::vector<unsigned short>& inactive) const = 0;
    /// The unassigned list as text; returns its length.
    virtual int getUnassigned(std::string& text) const = 0;
    virtual void getIonsScoreHistograms(std::vector<int>& topMatch, std::vector<int>& top10,
                                        std::vector<int>& topMatchSL,
                                        std::vector<int>& top10SL) const = 0;
    /// `offset` is the number of queries, by which the records of old caches are shifted.
    virtual void getPercolatorScores(std::vector<PercolatorScores>& scores, int offset) const = 0;
    /// Four values in the order of LibraryScoreStats; null reads nothing.
    virtual void getSLScoreStats(double* stats) const = 0;
    /// `flag` is a zv_peptidesummary::QL_FLAG.
    virtual std::string getQueryList(int flag) const = 0;
    virtual bool getComponentIntensities(
        std::map<std::string, short>& componentNumbers,
        std::map<zv_component_intensity_key, std::pair<double, double>>& intensities) const = 0;
    /// The range of peptide lengths that emPAI counts as observable.
    virtual bool getEmPAICleavage(int& minimum, int& maximum) const = 0;
    /// Fills the containers of `counts`, not its two flags; returns whether anything was counted.
    virtual bool getModificationCounts(zv_mod_instances_count& counts,
                                       int numLibraryMods) const = 0;

    // Target and decoy counts

    /// The counts of matches to sequence databases, and the level that all counts were made for.
    /// False if the cache has no counts.
    virtual bool getHitCounts(double& oneInXprobRnd, int& numAboveIdentity,
                              int& numDecoyAboveIdentity, int& numAboveHomology,
                              int& numDecoyAboveHomology) const = 0;

    // The same four counts, of matches (Psm) or sequences (Seq), for the other kinds of match.
    virtual void getHitCountsSeqFasta(int&, int&, int&, int&) const = 0;
    virtual void getHitCountsPsmSL(int&, int&, int&, int&) const = 0;
    virtual void getHitCountsPsmBoth(int&, int&, int&, int&) const = 0;
    virtual void getHitCountsSeqSL(int&, int&, int&, int&) const = 0;
    virtual void getHitCountsSeqBoth(int&, int&, int&, int&) const = 0;
    virtual void getHitCountsPsmEt1st(int&, int&, int&, int&) const = 0;
    virtual void getHitCountsPsmEt2nd(int&, int&, int&, int&) const = 0;
    virtual void getHitCountsSeqEt1st(int&, int&, int&, int&) const = 0;
    virtual void getHitCountsSeqEt2nd(int&, int&, int&, int&) const = 0;

    // Hits and proteins

    virtual int getNumHits() const = 0;
    virtual int getNumFamilyMembers() const = 0;
    /// Fills 50 values; null reads nothing.
    virtual void getTop50Scores(double* scores) const = 0;
    /// All proteins of a hit; the first is the one that leads it.
    virtual AccessionSet getAccessions(int hit, std::string& firstAccession,
                                       int& firstDb) const = 0;
    virtual QueryRankList getQpList(int hit, bool ignored) const = 0;
    /// The matches of a hit, then its ignored matches.
    virtual QueryRankList getAllQpList(int hit) const = 0;
    virtual QueryRankList getQPlistForAccession(int db, const std::string& accession, bool ignored,
                                                std::int64_t proteinId) const = 0;
    /// One pair for each match of the hit's own protein.
    virtual std::vector<std::pair<bool, bool>> getBoldAndCheckbox(int hit) const = 0;
    /// What marksToText() made of any protein of a hit; empty if the cache does not keep that.
    virtual std::string getProteinMarks(const std::string& /*accession*/, int /*db*/) const {
        return {};
    }
    /// The matches that went into a protein and that its hit may not list, above all duplicates
    /// that were removed. Its other matches are judged against them. Older caches have none.
    virtual QueryRankList getUnlistedMatches(const std::string& /*accession*/, int /*db*/) const {
        return {};
    }
    /// Appends the relatives of a protein to the four lists.
    virtual bool getInferenceGroups(const std::string& accession, int db, ProteinKeyList& family,
                                    ProteinKeyList& sameSet, ProteinKeyList& subSet,
                                    ProteinKeyList& allSubSet) const = 0;
    /// The text for zv_protein::setFromCache(), with the lists that go with it.
    virtual std::string getProteinRelations(const std::string& accession, int db,
                                            ProteinKeyList& superset,
                                            ProteinKeyList& components) const = 0;
    /// `method` is a TREE_CLUSTER_METHOD.
    virtual bool getProteinHitTree(int hit, std::string accession, int db, std::vector<int>& left,
                                   std::vector<int>& right, std::vector<double>& distance,
                                   int method) const = 0;
    /// The members of a hit's family that hold a match; returns their number.
    virtual int getFamilyData(const zv_vorlexresultsbase* summary, int hit, int query, int rank,
                              std::vector<int>& dbs, std::vector<std::string>& accessions,
                              std::vector<std::int64_t>& proteinIds,
                              std::vector<int>& dupeStatus) const = 0;

    // Queries and matches

    /// Returns the hits that hold the match. Only `ambiguitySiblings` may be null.
    virtual std::vector<int> getQPinfo(int query, int rank, int* prettyRank,
                                       int* firstProtAppearedIn, bool* isUnique,
                                       int* ambiguityGroupId,
                                       std::set<int>* ambiguitySiblings) const = 0;
    /// getQPinfo() into `into`: each value is set as getQPinfo() sets what its pointers name, and
    /// left as the caller put it where getQPinfo() leaves that, and `hits` is replaced by what
    /// getQPinfo() returns. A caller that keeps `into` from match to match keeps the storage of
    /// its list. May be called from several threads, as getQPinfo() may.
    virtual void getQPinfoInto(int query, int rank, StoredMatchInfo& into) const {
        into.hits = getQPinfo(query, rank, &into.prettyRank, &into.firstProtAppearedIn,
                              &into.unique, &into.ambiguityGroupId, nullptr);
    }
    /// The UNIQUE_PEP_RULES under which `isUnique` was decided.
    virtual int getUprRules() const = 0;
    /// `isUnique` of getQPinfo() alone, which a caller may ask of every match. Nothing where the
    /// cache cannot vouch for it: the summary then works it out.
    virtual std::optional<bool> isUniqueUnderStoredRules(int query, int rank) const {
        int prettyRank = 0;
        int firstHit = 0;
        int ambiguityGroup = 0;
        bool unique = true;
        getQPinfo(query, rank, &prettyRank, &firstHit, &unique, &ambiguityGroup, nullptr);
        return unique;
    }
    /// Whether the match is unique when subset proteins count too, if the cache keeps that.
    virtual std::optional<bool> isUniqueWithSubsets(int /*query*/, int /*rank*/) const {
        return std::nullopt;
    }
    virtual std::string getProteinsForQP(int query, int rank, bool quoted) const = 0;
    /// The score of one rank for every query; true if all were there.
    virtual bool getRankIonsScores(bool decoy, int rank, std::vector<double>& scores,
                                   int numQueries) const = 0;
    /// Hands the value of every query to `results->setQmatch()`, or `setPlughole()`.
    virtual void getQmatchValues(const zv_vorlexresultsbase* results,
                                 QMATCH_PLUGHOLE_INDEX_SECTIONS section) const = 0;
    virtual void getPlugholeValues(const zv_vorlexresultsbase* results,
                                   QMATCH_PLUGHOLE_INDEX_SECTIONS section) const = 0;

    // Damage

    /// The largest count of matches or proteins that a sound cache can give: no more than the
    /// results and the cache have bytes. 0 while no cache is open.
    virtual std::int64_t countLimit() const { return 0; }
    /// Records that a value read from the cache is impossible, and removes the cache's file so that
    /// the next summary with these parameters builds it again. What is open reads on.
    virtual void discardDamaged(std::string_view /*what*/) const {}

    /// Writes the keys and values to a text file, for inspection.
    virtual bool dumpPepSumCdb(const std::string& fileName) const = 0;
};

} // namespace kestrix_internal
