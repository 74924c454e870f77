#pragma once

#include "kestrix/platform/handle.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zentavo {

class zv_errs;
class zv_ms1quantitation;
class zv_protein;
class zv_protein_quant_ratio;

/// One protein hit of a stored precursor quantitation result, while the result file is read or
/// written: the hit and member number (0 for the hit itself) and protein it was saved under, and
/// the key IDs of its matches.
///
/// A stored hit may have moved in the current summary, which the results file may have been
/// summarised anew for: `resolveHitReference` finds its protein again.
class zv_ms1quant_hit_body : public zv_body {
public:
    using HitRef = std::pair<int, int>;

    explicit zv_ms1quant_hit_body(zv_ms1quantitation& quantitation) : owner(&quantitation) {}

    /// Finds the stored protein in the owner's summary: at its stored place if the accession
    /// (and database, unless -1) still match there, else wherever the summary holds the
    /// accession. A hit found elsewhere is noted in `changed` (stored to new reference, unless
    /// the stored one is there already) and recorded on `errors` at a debug level (0x1470); one
    /// not found keeps a null protein and is recorded as a warning (0x1471). Always true.
    bool resolveHitReference(std::map<HitRef, HitRef>& changed, zv_errs& errors);

    zv_ms1quantitation* owner;
    int hitNumber = 0;
    int memberNumber = 0;
    std::string accession;
    /// -1 when the file gives none.
    int db = -1;
    /// The summary's protein, once resolved; null until then or when it is not found.
    const zv_protein* protein = nullptr;
    std::string description;
    std::vector<int> matchIds;
};

/// One protein ratio of a stored hit, as the result files write it: its value, spread, sample
/// size, significance and log-normality at the level 0.05, and whether it is there at all.
class zv_ms1quant_hit_ratio_body : public zv_body {
public:
    zv_ms1quant_hit_ratio_body() = default;
    /// A ratio of fewer than two peptides is not significant, whatever its test says.
    explicit zv_ms1quant_hit_ratio_body(const zv_protein_quant_ratio& ratio);

    double value = 0;
    double standardDeviation = 0;
    unsigned int sampleSize = 0;
    bool significant = false;
    bool valid = false;
    bool logNormal = false;
    std::string ratioName;
};

} // namespace zentavo
