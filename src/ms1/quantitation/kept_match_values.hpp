#pragma once

#include <optional>
#include <string>

namespace zentavo {
class zv_peptide;
class zv_peptidesummary;
} // namespace zentavo

namespace kestrix_internal {

/// What finds a summary's match its quantitation match, besides the charge.
struct MatchModifications {
    std::string variable;
    /// Empty may stand for a text of '0' only: both leave the variable ones as they are.
    std::string summed;
};

/// What a quantitation match is found by, as the summary keeps it.
struct KeptMatchValues {
    /// The modifications of the whole match.
    MatchModifications modifications;
    /// zv_peptide::getCharge(). A target match of a text results file has its query's charge,
    /// which the file keeps.
    int charge = 0;
    /// zv_peptide::getMrCalc() of the whole match, where the summary keeps it for a match
    /// without its details.
    std::optional<double> calculatedMass;
    /// Whether the values are the summary's own, which it keeps for the match at its query and
    /// rank, rather than read from the match object.
    bool kept = false;
};

/// What a precursor quantitation last read of a summary's match and made of it, for the match's
/// next partner, which comes next. Only a summary's own match is remembered: another object at
/// the same place may be another match.
struct zv_ms1quant_peptide_read {
    const zentavo::zv_peptide* match = nullptr;
    int query = 0;
    int rank = 0;
    int fileId = 0;
    std::string sequence;
    KeptMatchValues values;
    /// The label-free modifications and charge that the quantitation's key texts were last made
    /// of, for this match; `keyTextsMade` false until they are.
    bool keyTextsMade = false;
    std::string labelFree;
    int charge = 0;
};

/// The values of a match of `summary`. A summary that dropped the match's details still keeps
/// them, so they come from there rather than from loading the match from the file again.
KeptMatchValues keptValuesOf(const zentavo::zv_peptidesummary& summary,
                             const zentavo::zv_peptide& match);

/// Whether the match holds its details in memory.
bool holdsDetails(const zentavo::zv_peptide& match);

/// Lets the summary's match at the query and rank give back its details, as the summary itself
/// does after a walk over a hit, where it can read them again from the file when asked. Only
/// `expected` does: a match that a caller took from elsewhere keeps what it holds.
void releaseDetails(const zentavo::zv_peptidesummary& summary, int query, int rank,
                    const zentavo::zv_peptide* expected);

} // namespace kestrix_internal
