#include "kestrix/summary/protein_summary.hpp"

#include "kestrix/summary/results_params.hpp"
#include "summary/engine/protein_summary_engine.hpp"
#include "summary/null/null_summary.hpp"

namespace zentavo {
namespace {

constexpr int kNotFound = -1;

} // namespace

zv_proteinsummary::zv_proteinsummary(const zv_vorlexresfilebase& resfile,
                                     const zv_vorlexresults_params& params) {
    resfile.buildProteinSummaryImpl(*this, params, engine_, summary_);
    // A file of no known format builds nothing, and the summary then answers as an empty one.
    if (!engine_)
        engine_ = kestrix_internal::makeNullSummary(resfile, *this);
}

zv_proteinsummary::zv_proteinsummary(const zv_vorlexresfilebase& resfile, unsigned int flags,
                                     double minProbability, int maxHitsToReport,
                                     const char* unigeneIndexFile, const char* singleHit)
    : zv_proteinsummary(resfile, zv_vorlexresults_params(flags, minProbability, maxHitsToReport,
                                                         unigeneIndexFile, 0.0, 0, singleHit)) {}

zv_proteinsummary::~zv_proteinsummary() = default;

int zv_proteinsummary::getNumPmfQueriesUsed() const {
    return summary_ ? summary_->getNumPmfQueriesUsed() : 0;
}

bool zv_proteinsummary::isPmfQueryUsed(int query) const {
    return summary_ && summary_->isPmfQueryUsed(query);
}

int zv_proteinsummary::findProteins(int, const std::string&, int, FIND_FLAGS, FIND_COMPARE_FLAGS,
                                    std::vector<std::string>&, std::vector<int>&) const {
    return kNotFound;
}

int zv_proteinsummary::findProteinsByAccession(int, const std::string&, int, FIND_COMPARE_FLAGS,
                                               std::vector<std::string>&, std::vector<int>&) const {
    return kNotFound;
}

int zv_proteinsummary::findProteinsByDescription(int, const std::string&, FIND_COMPARE_FLAGS,
                                                 std::vector<std::string>&,
                                                 std::vector<int>&) const {
    return kNotFound;
}

int zv_proteinsummary::findPeptides(int, const std::string&, FIND_FLAGS, FIND_COMPARE_FLAGS,
                                    std::vector<int>&, std::vector<int>&) const {
    return kNotFound;
}

} // namespace zentavo
