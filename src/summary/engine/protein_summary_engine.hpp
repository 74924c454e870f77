#pragma once

#include "summary/engine/results_engine.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrix_internal {

/// The part of a protein summary that is the same for every results format.
///
/// A protein summary does not infer its hits from peptide matches: it lists those that the search
/// engine wrote into the file, as it does for a peptide mass fingerprint (PMF). Each hit has at
/// most one match to a query, so wherever an operation takes a rank, it takes a hit number here.
class zv_proteinsummarybase : public zv_vorlexresultsbase {
public:
    using zv_vorlexresultsbase::zv_vorlexresultsbase;

    /// The parameters to construct a summary with, given those that a caller asked for.
    static zv_vorlexresults_params getProteinSummaryParams(const zv_vorlexresfilebase& resfile,
                                                           const zv_vorlexresults_params& params);

    int getNumPmfQueriesUsed() const { return numPmfQueriesUsed_; }
    bool isPmfQueryUsed(int query) const;

    bool isValidQandP(int query, int hit) const override;
    bool getPeptide(int query, int hit, zv_peptide*& match) const override;
    zv_peptide getPeptide(int query, int hit) const override;
    double getIonsScore(int query, int hit, bool decoy) const override;
    int getSrcRankProtected(int query, int hit, PSM_TYPE* type, bool* noMatch = nullptr,
                            bool counterpart = false) const override;
    int getSrcRank(int /*query*/, int hit) const override { return hit; }
    std::vector<int> getPepsWithSameScore(int /*query*/, int hit) const override { return {hit}; }
    std::string getProteinsWithThisPepMatch(int query, int hit, bool quotes) const override;
    /// The format's proteins of the match, each of it whole: a hit's match has no components.
    std::vector<std::string> getAllProteinsWithThisPepMatch(
        int query, int hit, std::vector<int>& start, std::vector<int>& end,
        std::vector<std::string>& pre, std::vector<std::string>& post, std::vector<int>& frame,
        std::vector<int>& multiplicity, std::vector<int>& db, std::vector<int>& psmComponent,
        std::vector<std::int64_t>& proteinIds) const override;
    using zv_vorlexresultsbase::getAllProteinsWithThisPepMatch;
    bool queryHasSignificantFirstPassMatch(PSM_TYPE type, int query) const override;
    void ensureModificationCounts() const override;

    // A protein summary has no families, no quantitation and no searching.

    bool isPeptideUnique(int, int, UNIQUE_PEP_RULES) const override { return false; }
    int getAllFamilyMembersWithThisPepMatch(int hit, int query, int rank, std::vector<int>& dbs,
                                            std::vector<std::string>& accessions,
                                            std::vector<int>& dupeStatus) const override;
    int getAllFamilyMembersWithThisPepMatchProtected(int hit, int query, int rank,
                                                     std::vector<int>& dbs,
                                                     std::vector<std::string>& accessions,
                                                     std::vector<std::int64_t>& proteinIds,
                                                     std::vector<int>& dupeStatus) const override;
    QUANT_COMPONENT_STATUS
    getQuantitationComponentForPeptide(const zv_peptide& match,
                                       zentavo::zv_quant_component& component,
                                       const zentavo::zv_quant_method* method) const override;
    bool getComponentIntensity(int query, int hit, const std::string& componentName,
                               double& intensity, double& rawIntensity) const override;
    int findProteins(int, const std::string&, int, FIND_FLAGS, FIND_COMPARE_FLAGS,
                     std::vector<std::string>&, std::vector<int>&) const override {
        return -1;
    }
    int findProteinsByAccession(int, const std::string&, int, FIND_COMPARE_FLAGS,
                                std::vector<std::string>&, std::vector<int>&) const override {
        return -1;
    }
    int findProteinsByDescription(int, const std::string&, FIND_COMPARE_FLAGS,
                                  std::vector<std::string>&, std::vector<int>&) const override {
        return -1;
    }
    int findPeptides(int, const std::string&, FIND_FLAGS, FIND_COMPARE_FLAGS, std::vector<int>&,
                     std::vector<int>&) const override {
        return -1;
    }

protected:
    /// Builds the summary. The format's `initialise` calls it after that of the format access.
    void loadSummary();

    /// False for the hits that a summary of a single hit leaves empty.
    bool includesHit(int hit) const { return onlyHit_ == 0 || onlyHit_ == hit; }

    using Place = zv_protein_match_data::PEPPOS;
    /// The format's match of a query with a hit; it fills in where the match lies in the protein.
    using HitMatchLoader = std::function<MatchSlot(int query, Place& place)>;
    /// Fills the hit's column of `matches_` and gives `protein` the matches that it may have. The
    /// matches go to the very protein of the hit: its accession may recur in another frame.
    /// Without a protein (a hit that the summary leaves out) every query has an empty match.
    void loadHitPeptides(int hit, zv_protein* protein, int frame, const HitMatchLoader& load);

    /// The number of hits that the file announces.
    virtual int countHitsInFile() const;
    /// Adds the hit's protein and fills its column of `matches_`. False if there is no such hit.
    virtual bool loadProteinHit(int hit) = 0;
    /// Adds the combinations of proteins that explain a fingerprint better than one alone.
    virtual void loadMixtureHits() = 0;

    void calculateDecoyStats(double oneInX) const override;
    bool getThresholdForFDRProtected(bool aboveHomology, double targetFdr,
                                     DECOY_STATS_COUNT_TYPE countType, DB_MATCH_TYPE matchType,
                                     double* closestFdr, double* minProbability, int* numTargets,
                                     int* numDecoys) const override;

private:
    bool isPmfOnly() const;
    void inferProteins();
    void readPmfQueriesUsed();
    int countHitsAbove(int threshold, bool decoy) const;

    int onlyHit_ = 0;
    int numPmfQueriesUsed_ = 0;
    /// By query; unset if the file does not say, which means that all were used.
    std::optional<std::vector<bool>> pmfQueryUsed_;
    /// Stands for every match of a hit whose protein is not kept.
    zv_peptide leftOut_;
};

} // namespace kestrix_internal
