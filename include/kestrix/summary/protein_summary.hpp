#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kestrix/summary/vorlex_results.hpp"

namespace kestrix_internal {
class zv_proteinsummarybase;
}

namespace zentavo {

/// The protein hits that the search engine itself wrote into the results file.
///
/// This is the summary for a *peptide mass fingerprint* (PMF): a search of peptide masses alone,
/// without fragment spectra, in which only whole proteins have a score. Wherever an operation of
/// zv_vorlexresults takes a rank, pass the number of the hit.
class zv_proteinsummary : public zv_vorlexresults {
public:
    zv_proteinsummary(const zv_vorlexresfilebase& resfile, const zv_vorlexresults_params& params);

    /// The same from separate values; zv_vorlexresults_params explains them.
    explicit zv_proteinsummary(const zv_vorlexresfilebase& resfile,
                               unsigned int flags = ZVRES_GROUP_PROTEINS | ZVRES_SHOW_SUBSETS,
                               double minProbability = 0.0, int maxHitsToReport = 50,
                               const char* unigeneIndexFile = nullptr,
                               const char* singleHit = nullptr);
    ~zv_proteinsummary() override;

    /// The search engine may score only the most intense masses; these tell how many, and which.
    int getNumPmfQueriesUsed() const;
    bool isPmfQueryUsed(int query) const;

protected:
    // A protein summary cannot be searched: these answer -1 and leave their lists alone.
    int findProteins(int, const std::string&, int, FIND_FLAGS, FIND_COMPARE_FLAGS,
                     std::vector<std::string>&, std::vector<int>&) const override;
    int findProteinsByAccession(int, const std::string&, int, FIND_COMPARE_FLAGS,
                                std::vector<std::string>&, std::vector<int>&) const override;
    int findProteinsByDescription(int, const std::string&, FIND_COMPARE_FLAGS,
                                  std::vector<std::string>&, std::vector<int>&) const override;
    int findPeptides(int, const std::string&, FIND_FLAGS, FIND_COMPARE_FLAGS, std::vector<int>&,
                     std::vector<int>&) const override;

private:
    /// The same object as the base's engine; empty for a file of no known format.
    std::shared_ptr<kestrix_internal::zv_proteinsummarybase> summary_;
};

} // namespace zentavo
