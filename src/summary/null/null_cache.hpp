/*
 * Implements the summary cache interface with fixed answers: questions give false, counts and
 * scores give 0, and returned strings and collections are empty. It keeps no state, so its methods
 * may be called in any order and any number of times. Code that asks isOpenForReading first, as
 * ProteinRelations::findOrLoad does, goes on as if it had been given no cache.
 */
#pragma once

#include "summary/cache/summary_cache.hpp"

namespace kestrix_internal {

/// A summary cache that holds nothing and cannot be created. It leaves all outputs alone.
class zv_peptidesumnil final : public zv_peptidesumcache {
public:
    bool isOpenForReading() const override { return false; }
    bool isPossibleToCreate() override { return false; }
    bool prepareToCreate() override { return false; }
    // Returns normally, so a caller cannot learn from this call that there is no cache.
    void checkValidity() override {}
    // Makes no directory and no file and reports no failure; isOpenForReading still gives false
    // afterwards.
    void createDirectoryAndOpenCacheFile() override {}
    std::string getBugsFixed() const override { return {}; }
    bool isNucleicAcid() const override { return false; }
    // Both references keep what they held, so a caller that reads them afterwards must have set
    // them first.
    void getAvePepIdentThresh(int&, int&) const override {}
    // This 0 cannot be told from a real probability of 0 by the value alone.
    double getTargetFdrMinProbability() const override { return 0; }
    double getErrTolMinProbability() const override { return 0; }
    // The vectors are neither cleared nor resized, so after this call they cannot be assumed to
    // have an entry for each query.
    void getQueryHasSignificant1stPass(std::vector<bool>&, std::vector<bool>&) const override {}
    void getSrcRankAndSection(std::vector<unsigned short>&,
                              std::vector<unsigned short>&) const override {}
    int getUnassigned(std::string&) const override { return 0; }
    void getIonsScoreHistograms(std::vector<int>&, std::vector<int>&, std::vector<int>&,
                                std::vector<int>&) const override {}
    void getPercolatorScores(std::vector<PercolatorScores>&, int) const override {}
    // The pointer is not followed, and the array behind it keeps its values.
    void getSLScoreStats(double*) const override {}
    std::string getQueryList(int) const override { return {}; }
    // The false result is the only sign that the maps were not filled; entries from an earlier use
    // stay in them.
    bool getComponentIntensities(
        std::map<std::string, short>&,
        std::map<zv_component_intensity_key, std::pair<double, double>>&) const override {
        return false;
    }
    bool getEmPAICleavage(int&, int&) const override { return false; }
    bool getModificationCounts(zv_mod_instances_count&, int) const override { return false; }
    bool getHitCounts(double&, int&, int&, int&, int&) const override { return false; }
    // Unlike getHitCounts, this and the similar methods below return nothing. Counts set to 0
    // beforehand are still 0 afterwards, which reads the same as a search without hits.
    void getHitCountsSeqFasta(int&, int&, int&, int&) const override {}
    void getHitCountsPsmSL(int&, int&, int&, int&) const override {}
    void getHitCountsPsmBoth(int&, int&, int&, int&) const override {}
    void getHitCountsSeqSL(int&, int&, int&, int&) const override {}
    void getHitCountsSeqBoth(int&, int&, int&, int&) const override {}
    void getHitCountsPsmEt1st(int&, int&, int&, int&) const override {}
    void getHitCountsPsmEt2nd(int&, int&, int&, int&) const override {}
    void getHitCountsSeqEt1st(int&, int&, int&, int&) const override {}
    void getHitCountsSeqEt2nd(int&, int&, int&, int&) const override {}
    // With 0 hits, a loop over hits numbered from 1 does not run at all.
    int getNumHits() const override { return 0; }
    int getNumFamilyMembers() const override { return 0; }
    void getTop50Scores(double*) const override {}
    // Only the returned set is empty; the string and the number passed by reference are not reset.
    AccessionSet getAccessions(int, std::string&, int&) const override { return {}; }
    QueryRankList getQpList(int, bool) const override { return {}; }
    QueryRankList getAllQpList(int) const override { return {}; }
    QueryRankList getQPlistForAccession(int, const std::string&, bool,
                                        std::int64_t) const override {
        return {};
    }
    // The result is empty and does not hold a pair of false values for each match, so its size
    // must be checked before indexing.
    std::vector<std::pair<bool, bool>> getBoldAndCheckbox(int) const override { return {}; }
    // The lists stay as they were passed in. Lists that were new and empty, as in a fresh table
    // entry, therefore mean a protein without relatives.
    bool getInferenceGroups(const std::string&, int, ProteinKeyList&, ProteinKeyList&,
                            ProteinKeyList&, ProteinKeyList&) const override {
        return false;
    }
    std::string getProteinRelations(const std::string&, int, ProteinKeyList&,
                                    ProteinKeyList&) const override {
        return {};
    }
    bool getProteinHitTree(int, std::string, int, std::vector<int>&, std::vector<int>&,
                           std::vector<double>&, int) const override {
        return false;
    }
    // The 0 goes with vectors that are left as they were, so their sizes need not agree with it.
    int getFamilyData(const zv_vorlexresultsbase*, int, int, int, std::vector<int>&,
                      std::vector<std::string>&, std::vector<std::int64_t>&,
                      std::vector<int>&) const override {
        return 0;
    }
    // None of the pointers is followed, and the set is not emptied.
    std::vector<int> getQPinfo(int, int, int*, int*, bool*, int*, std::set<int>*) const override {
        return {};
    }
    int getUprRules() const override { return 0; }
    std::string getProteinsForQP(int, int, bool) const override { return {}; }
    bool getRankIonsScores(bool, int, std::vector<double>&, int) const override { return false; }
    void getQmatchValues(const zv_vorlexresultsbase*,
                         QMATCH_PLUGHOLE_INDEX_SECTIONS) const override {}
    void getPlugholeValues(const zv_vorlexresultsbase*,
                           QMATCH_PLUGHOLE_INDEX_SECTIONS) const override {}
    // No file is written, and false tells the caller so.
    bool dumpPepSumCdb(const std::string&) const override { return false; }
};

} // namespace kestrix_internal
