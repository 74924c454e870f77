// Precursor quantitation as a source of observations for imputation. The constructor lives here
// because imputation, a module further up, cannot see precursor matches.

#include "kestrix/ms1/match.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quantitation/imputation.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"

#include "quantitation/imputation/observation_extraction.hpp"

#include <memory>
#include <string>
#include <vector>

namespace kestrix_internal {
namespace {

// Adapts precursor quantitation to the match source interface that imputation reads from, so that
// imputation needs no knowledge of the match types.
class Ms1QuantitationMatches : public Ms1MatchSource {
public:
    explicit Ms1QuantitationMatches(const zentavo::zv_ms1quantitation& quantitation)
        : quantitation_(quantitation) {}

    // Counts keys, and matchesForHit() makes one entry per key, so both agree for the same
    // accession and database.
    int peptideCount(const std::string& accession, int db) const override {
        return quantitation_.getPeptideQuantKeys(accession, db).size();
    }

    // The matches of a hit are those of its protein's keys, in key order: what getMatchForHit
    // gives for n = 1, 2, ..., read in one pass.
    std::vector<Ms1MatchStatuses>
    matchesForHit(int hit, int member, const std::vector<std::string>& ratioNames) const override {
        std::vector<Ms1MatchStatuses> matches;
        const zentavo::zv_protein* protein = quantitation_.getPeptideSummary().getHit(hit, member);
        // A hit or member without a protein gives an empty list, not an error.
        if (protein == nullptr)
            return matches;
        const auto keys =
            quantitation_.getPeptideQuantKeys(protein->getAccession(), protein->getDB());
        matches.reserve(keys.toVector().size());
        for (const zentavo::zv_peptide_quant_key& key : keys.toVector()) {
            const zentavo::zv_ms1quant_match match = quantitation_.getMatch(key);
            Ms1MatchStatuses entry{match.getKey(), {}};
            entry.statuses.reserve(ratioNames.size());
            // One status per requested name, in the order of the names: statuses[i] belongs to
            // ratioNames[i].
            for (const auto& name : ratioNames)
                entry.statuses.push_back(match.getPeptideRatio(name).getStatus());
            matches.push_back(std::move(entry));
        }
        return matches;
    }

private:
    // Held by reference and not owned: the quantitation must outlive this source and whoever
    // shares it.
    const zentavo::zv_ms1quantitation& quantitation_;
};

} // namespace
} // namespace kestrix_internal

namespace zentavo {

// Keeps pointers to the quantitation and the method, so both must outlive this object. Failure is
// recorded in the error handler and not thrown, so a caller has to check for it after
// construction.
zv_imputation::zv_imputation(const zv_ms1quantitation* quantitation, zv_imputation_method& method,
                             IMPUTATION_VARIABLE variable)
    : ms1Quantitation_(quantitation), quantitation_(quantitation), method_(&method),
      imputationVariableChoice_(variable) {
    // Needs only a quantitation, not a valid one, so the match source can exist even when the
    // constructor goes on to report an error.
    if (quantitation != nullptr)
        ms1Matches_ = std::make_shared<kestrix_internal::Ms1QuantitationMatches>(*quantitation);
    // The summary and method are taken only from a valid quantitation; otherwise these two members
    // are not assigned here.
    if (quantitation != nullptr && quantitation->isValid()) {
        peptideSummary_ = &quantitation->getPeptideSummary();
        quantMethod_ = &quantitation->getQuantitationMethod();
        return;
    }
    // Reached for a null or an invalid quantitation. The message tells them apart: "none given"
    // for null, else the quantitation's own last error.
    getErrorHandler()->setError(zv_errs::ERR_KTX_IMPUTATION_CONSTRUCTOR,
                                "zv_imputation ms1quant constrcutor error: " +
                                    (quantitation != nullptr ? quantitation->getLastErrorString()
                                                             : std::string("none given")));
}

} // namespace zentavo
