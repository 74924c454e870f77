#pragma once

#include "summary/engine/protein_summary_engine.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentavo {
class zv_vorlexresfile_vxq;
}

namespace kestrix_internal {

class zv_sqlpp11_connection;
class zv_vorlexresults_vxq;

/// The protein summary of a results database: the hits of its peptide mass fingerprint, read from
/// the `pmf_hit__` tables. The match of query q in hit h stands at rank h.
///
/// Only the target rows (or, for a decoy summary, the decoy rows) of the tables are read. Lookups
/// run their statements again at every call; nothing is kept per thread.
class zv_proteinsummary_vxq final : public zv_proteinsummarybase {
public:
    zv_proteinsummary_vxq(const zv_vorlexresults_params& params,
                          const zentavo::zv_vorlexresfile_vxq& resfile, zv_vorlexresults& results);
    ~zv_proteinsummary_vxq() override;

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

    std::map<int, vxq_cached_data::EtModsData> getEtModsCachedData(int query,
                                                                   PSM_TYPE type) const override;
    std::map<std::pair<int, int>, vxq_cached_data::TagData>
    getTagCachedData(int query, PSM_TYPE type) const override;

private:
    zv_proteinsummary_vxq(std::shared_ptr<zv_vorlexresults_vxq> access,
                          const zentavo::zv_vorlexresfile_vxq& resfile, zv_vorlexresults& results);

    bool loadProteinHit(int hit) override;
    void loadMixtureHits() override;
    /// Fills the hit's column of matches; the matches go to `protein` when it is not null.
    MatchSlot loadPmfHitPeptide(int query, int hit, Place& place) const;

    /// The first text of the first row of a statement on (hit, query, summary type).
    std::string firstText(std::string_view sql, int query, int hit) const;
    int firstInteger(std::string_view sql, int query, int hit) const;

    std::shared_ptr<zv_vorlexresults_vxq> resultsImpl_;
    const zentavo::zv_vorlexresfile_vxq& resfile_;
    zv_sqlpp11_connection& connection_;
    /// Shared by the many queries that a hit does not match.
    std::shared_ptr<zv_peptide> noMatch_;
};

} // namespace kestrix_internal
