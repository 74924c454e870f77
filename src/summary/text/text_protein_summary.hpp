#pragma once

#include "summary/engine/protein_summary_engine.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

class zv_vorlexresults_dat;

/// The protein summary of a text results file. Its hits stand in the summary section:
///
///     h1=ALBU,182,0.42,69367
///     h1_q7=0,1162.62,0.001,66,75,6,LVNELTEFAK,12,000000000000,62.4,1,0001002000000000000,0,0
///     h1_q7_terms=K,T
class zv_proteinsummary_dat final : public zv_proteinsummarybase {
public:
    zv_proteinsummary_dat(const zv_vorlexresults_params& params,
                          const zv_vorlexresfile_dat& resfile, zv_vorlexresults& results);
    ~zv_proteinsummary_dat() override;

    /// Loads the summary. To be called once the public summary points to this object.
    void initialise();

    int getProteinScoreCutoff(double oneInX) const override { return getProteinThreshold(oneInX); }

    using zv_proteinsummarybase::getAllProteinsWithThisPepMatch;
    std::vector<std::string>
    getAllProteinsWithThisPepMatch(int query, int hit, std::vector<int>& start,
                                   std::vector<int>& end, std::vector<std::string>& pre,
                                   std::vector<std::string>& post, std::vector<int>& frame,
                                   std::vector<int>& multiplicity, std::vector<int>& db,
                                   std::vector<std::int64_t>& proteinIds) const override;

    std::string getErrTolModString(int query, int hit) const override;
    std::string getErrTolModMasterString(int query, int hit) const override;
    std::string getErrTolModSlaveString(int query, int hit) const override;
    std::string getErrTolModPepString(int query, int hit) const override;
    std::string getErrTolModReqPepString(int query, int hit) const override;
    std::string getErrTolOriginalNaSeq(int query, int hit) const override;
    std::string getErrTolModifiedNaSeq(int query, int hit) const override;
    std::string getTagString(int query, int hit) const override;
    int getTagDeltaRangeStart(int query, int hit) const override;
    int getTagDeltaRangeEnd(int query, int hit) const override;
    std::string getTerminalResiduesString(int query, int hit, zv_peptide::PSM part) const override;
    std::string getLibraryModString(int, int) const override { return {}; }
    std::string getComponentString(int, int, zv_peptide::PSM) const override { return {}; }

private:
    int countHitsInFile() const override;
    bool loadProteinHit(int hit) override;
    void loadMixtureHits() override;

    int readDatabase(int hit) const;
    std::optional<int> readFrame(int hit) const;
    MatchSlot loadHitPeptide(int query, int hit, Place& place) const;
    void loadMixture(int number, int maxComponents);

    /// The value of "h<hit><suffix>" in the summary section.
    std::string hitValue(int hit, std::string_view suffix = {}) const;
    /// The value of "h<hit>_q<query><suffix>".
    std::string matchValue(int query, int hit, std::string_view suffix = {}) const;
    std::string mixtureValue(int number, std::string_view suffix) const;

    const zv_vorlexresfile_dat& file_;
    zv_vorlexresults_dat& textAccess_;
    /// Shared by the many queries that a hit does not match.
    std::shared_ptr<zv_peptide> noMatch_;
};

} // namespace kestrix_internal
