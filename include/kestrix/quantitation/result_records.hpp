#pragma once

#include <string>
#include <vector>

namespace zentavo {

// Pieces of a quantitation result file for callers who read one: plain values whose fields each
// have a flag that says whether the value was given. A getter returns the stored value whatever
// the flag says; a setter stores the value and raises the flag, and `drop` lowers it again. A new
// record has every flag down, every number 0 and every text empty.

/// The index of a header field.
class zv_qres_headerinfo {
public:
    int getIndex() const { return index_; }
    bool haveIndex() const { return haveIndex_; }
    void setIndex(int index) {
        index_ = index;
        haveIndex_ = true;
    }
    void dropIndex() { haveIndex_ = false; }

private:
    int index_ = 0;
    bool haveIndex_ = false;
};

/// The number of a raw data file, counted from 1.
class zv_qres_onerawfileinfo {
public:
    int getNumber() const { return number_; }
    bool haveNumber() const { return haveNumber_; }
    void setNumber(int number) {
        number_ = number;
        haveNumber_ = true;
    }
    void dropNumber() { haveNumber_ = false; }

private:
    int number_ = 0;
    bool haveNumber_ = false;
};

/// How many of each kind of entry a result file holds.
class zv_qres_counters {
public:
    int getPeptideGroupingCount() const { return peptideGroupingCount_; }
    bool havePeptideGroupingCount() const { return havePeptideGroupingCount_; }
    void setPeptideGroupingCount(int count) {
        peptideGroupingCount_ = count;
        havePeptideGroupingCount_ = true;
    }
    void dropPeptideGroupingCount() { havePeptideGroupingCount_ = false; }

    int getPeptideMatchCount() const { return peptideMatchCount_; }
    bool havePeptideMatchCount() const { return havePeptideMatchCount_; }
    void setPeptideMatchCount(int count) {
        peptideMatchCount_ = count;
        havePeptideMatchCount_ = true;
    }
    void dropPeptideMatchCount() { havePeptideMatchCount_ = false; }

    int getProteinHitCount() const { return proteinHitCount_; }
    bool haveProteinHitCount() const { return haveProteinHitCount_; }
    void setProteinHitCount(int count) {
        proteinHitCount_ = count;
        haveProteinHitCount_ = true;
    }
    void dropProteinHitCount() { haveProteinHitCount_ = false; }

    int getPeptideCount() const { return peptideCount_; }
    bool havePeptideCount() const { return havePeptideCount_; }
    void setPeptideCount(int count) {
        peptideCount_ = count;
        havePeptideCount_ = true;
    }
    void dropPeptideCount() { havePeptideCount_ = false; }

private:
    int peptideGroupingCount_ = 0;
    bool havePeptideGroupingCount_ = false;
    int peptideMatchCount_ = 0;
    bool havePeptideMatchCount_ = false;
    int proteinHitCount_ = 0;
    bool haveProteinHitCount_ = false;
    int peptideCount_ = 0;
    bool havePeptideCount_ = false;
};

/// Why one peptide match (query and rank, from 1) of a protein takes part in quantitation or not.
class zv_qres_groupstatus {
public:
    int getQuery() const { return query_; }
    bool haveQuery() const { return haveQuery_; }
    void setQuery(int query) {
        query_ = query;
        haveQuery_ = true;
    }
    void dropQuery() { haveQuery_ = false; }

    int getRank() const { return rank_; }
    bool haveRank() const { return haveRank_; }
    void setRank(int rank) {
        rank_ = rank;
        haveRank_ = true;
    }
    void dropRank() { haveRank_ = false; }

    std::string getPeptideString() const { return peptideString_; }
    bool havePeptideString() const { return havePeptideString_; }
    void setPeptideString(std::string text) {
        peptideString_ = std::move(text);
        havePeptideString_ = true;
    }
    void dropPeptideString() { havePeptideString_ = false; }

    std::string getVarMods() const { return varMods_; }
    bool haveVarMods() const { return haveVarMods_; }
    void setVarMods(std::string text) {
        varMods_ = std::move(text);
        haveVarMods_ = true;
    }
    void dropVarMods() { haveVarMods_ = false; }

    std::string getComponent() const { return component_; }
    bool haveComponent() const { return haveComponent_; }
    void setComponent(std::string text) {
        component_ = std::move(text);
        haveComponent_ = true;
    }
    void dropComponent() { haveComponent_ = false; }

    std::string getStatus() const { return status_; }
    bool haveStatus() const { return haveStatus_; }
    void setStatus(std::string text) {
        status_ = std::move(text);
        haveStatus_ = true;
    }
    void dropStatus() { haveStatus_ = false; }

private:
    int query_ = 0;
    bool haveQuery_ = false;
    int rank_ = 0;
    bool haveRank_ = false;
    std::string peptideString_;
    bool havePeptideString_ = false;
    std::string varMods_;
    bool haveVarMods_ = false;
    std::string component_;
    bool haveComponent_ = false;
    std::string status_;
    bool haveStatus_ = false;
};

/// A protein hit (hit and family member number, from 1) with the statuses of its matches. The
/// statuses are borrowed: a copy refers to the same ones, and nothing here frees them.
class zv_qres_grouphit {
public:
    unsigned int getHitNumber() const { return hitNumber_; }
    bool haveHitNumber() const { return haveHitNumber_; }
    void setHitNumber(unsigned int number) {
        hitNumber_ = number;
        haveHitNumber_ = true;
    }
    void dropHitNumber() { haveHitNumber_ = false; }

    unsigned int getFamilyNumber() const { return familyNumber_; }
    bool haveFamilyNumber() const { return haveFamilyNumber_; }
    void setFamilyNumber(unsigned int number) {
        familyNumber_ = number;
        haveFamilyNumber_ = true;
    }
    void dropFamilyNumber() { haveFamilyNumber_ = false; }

    void clearStatuses() { statuses_.clear(); }

private:
    unsigned int hitNumber_ = 0;
    bool haveHitNumber_ = false;
    unsigned int familyNumber_ = 0;
    bool haveFamilyNumber_ = false;
    std::vector<zv_qres_groupstatus*> statuses_;
};

/// The grouped hits of a result file, borrowed like the statuses of a hit.
class zv_qres_groups {
public:
    /// Does nothing: the hits are borrowed, and stay listed.
    void clearGroupHits() {}

private:
    [[maybe_unused]] std::vector<zv_qres_grouphit*> groupHits_;
};

// Names that result-file readers use for parts of a file that carry no data of their own. They
// hold nothing, and copying or assigning one copies nothing.
class zv_qres_averagespecific {};
class zv_qres_bucketarea {};
class zv_qres_csdatamatch {};
class zv_qres_dataentry {};
class zv_qres_datamatch {};
class zv_qres_fitexystatus {};
class zv_qres_hitvalue {};
class zv_qres_onexic {};
class zv_qres_peptide {};
class zv_qres_proteinhit {};
class zv_qres_proteinratio {};
class zv_qres_queryrank {};
class zv_qres_value {};

} // namespace zentavo
