#pragma once

// What the quantitation results may do to a protein ratio and callers may not.

#include "kestrix/quantitation/ratios.hpp"

namespace kestrix_internal {

struct QuantRatioAccess {
    /// A ratio of the keys that made it; every reason is 0 and the sample size is the number of
    /// active keys.
    static zentavo::zv_protein_quant_ratio
    make(const std::string& accession, int db, const std::string& ratioName, double value,
         double stdDev, double stdErr, double hypothesisPvalue, double normalityPvalue,
         std::vector<zentavo::zv_peptide_quant_key> activeKeys,
         std::map<zentavo::zv_peptide_quant_key, int> keyStates) {
        return {accession,
                db,
                ratioName,
                value,
                stdDev,
                stdErr,
                hypothesisPvalue,
                normalityPvalue,
                std::move(activeKeys),
                std::move(keyStates)};
    }

    static void setReasons(zentavo::zv_protein_quant_ratio& ratio, int spread, int hypothesis,
                           int normality) {
        ratio.spreadReason_ = spread;
        ratio.hypothesisReason_ = hypothesis;
        ratio.normalityReason_ = normality;
    }
};

} // namespace kestrix_internal
