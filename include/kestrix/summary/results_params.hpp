#pragma once

#include <optional>
#include <string>

#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/vorlex_results.hpp"

namespace kestrix_internal {
class zv_vorlexresultsbase;
}

namespace zentavo {

/// Everything that a caller chooses when a summary is built.
///
/// A summary never rejects a value: one that is out of range gives way to its default.
/// zv_vorlexresfilebase::get_zv_vorlexresults_params() fills in the values that the server's own
/// reports would use.
class zv_vorlexresults_params {
public:
    explicit zv_vorlexresults_params(unsigned int flags = zv_vorlexresults::ZVRES_GROUP_PROTEINS,
                                     double minProbability = 0.05, int maxHitsToReport = 0,
                                     const char* unigeneIndexFile = nullptr,
                                     double ignoreIonsScoreBelow = 0.0,
                                     int minPepLenInPepSummary = 0, const char* singleHit = nullptr,
                                     unsigned int flags2 = zv_peptidesummary::ZVPEPSUM_NONE);
    zv_vorlexresults_params(const zv_vorlexresults_params&) = default;
    zv_vorlexresults_params& operator=(const zv_vorlexresults_params&) = default;
    virtual ~zv_vorlexresults_params() = default;

    /// Assigns; a null `source` changes nothing.
    void copyFrom(const zv_vorlexresults_params* source);

    /// Bits of zv_vorlexresults::FLAGS.
    unsigned int getFlags() const { return flags_; }
    void setFlags(unsigned int flags) { flags_ = flags; }
    void setFlag(zv_vorlexresults::FLAGS flag, bool enabled);

    /// Bits of zv_peptidesummary::ZVPEPSUM.
    unsigned int getFlags2() const { return flags2_; }
    void setFlags2(unsigned int flags2) { flags2_ = flags2; }
    void setFlag2(zv_peptidesummary::ZVPEPSUM flag, bool enabled);

    /// The significance level: how likely a match at the threshold is to be chance.
    double getMinProbability() const { return minProbability_; }
    void setMinProbability(double probability) { minProbability_ = probability; }

    /// The false discovery rate to aim for, as a fraction. Above 0, and given decoys, the summary
    /// chooses its significance level to meet it, or failing that to stay within twice as much;
    /// otherwise it records a warning. A value outside 0 to 1, NaN included, is stored as 0, and
    /// a summary built with it records a warning that names the value; so does one built with 1,
    /// which is 100 % and not 1 %.
    double getTargetFDR() const { return targetFdr_; }
    void setTargetFDR(double targetFdr);

    /// Whether that rate is one of matches or, by default, of distinct sequences. An unknown value
    /// is stored as `DS_COUNT_PSM`.
    zv_vorlexresults::DECOY_STATS_COUNT_TYPE getTargetFDRType() const { return targetFdrType_; }
    void setTargetFDRType(zv_vorlexresults::DECOY_STATS_COUNT_TYPE type);

    /// With `ZVRES_MAXHITS_OVERRIDES_MINPROB`, 0 leaves the number of hits to the significance
    /// level. Without that flag, 0 gives no hits at all.
    int getMaxHitsToReport() const { return maxHitsToReport_; }
    void setMaxHitsToReport(int maxHits) { maxHitsToReport_ = maxHits; }

    /// Matches up to this score are kept out of the proteins. A value between 0 and 1 is a
    /// significance level, giving each query its own limit; a negative one means the summary's.
    double getIgnoreIonsScoreBelow() const { return ignoreIonsScoreBelow_; }
    void setIgnoreIonsScoreBelow(double limit) { ignoreIonsScoreBelow_ = limit; }

    /// A UniGene index, by which the hits are gathered into genes; empty for none.
    std::string getUnigeneIndexFile() const { return unigeneIndexFile_; }
    void setUnigeneIndexFile(const char* fileName);

    /// Peptides with fewer residues than this do not tell proteins apart.
    int getMinPepLenInPeptideSummary() const { return minPepLen_; }
    void setMinPepLenInPeptideSummary(int length) { minPepLen_ = length; }

    /// Restricts the summary to one protein: its accession in a peptide summary, its hit number in
    /// a protein summary. Empty for all.
    std::string getSingleHit() const { return singleHit_; }
    void setSingleHit(const char* singleHit);

    /// Which kind of summary suits the search.
    bool isUsePeptideSummary() const { return usePeptideSummary_; }
    void setUsePeptideSummary(bool use) { usePeptideSummary_ = use; }

    /// How many significant sequences of its own a family member needs: 1 to 5.
    int getMinNumSigUniqueSequences() const { return minNumSigUniqueSequences_; }
    void setMinNumSigUniqueSequences(int count) { minNumSigUniqueSequences_ = count; }

private:
    // The summary names the value it was given when it warns.
    friend class kestrix_internal::zv_vorlexresultsbase;

    unsigned int flags_;
    unsigned int flags2_;
    double minProbability_;
    double targetFdr_ = 0.0;
    /// The last value given to setTargetFDR, when that was refused.
    std::optional<double> refusedTargetFdr_;
    zv_vorlexresults::DECOY_STATS_COUNT_TYPE targetFdrType_ = zv_vorlexresults::DS_COUNT_SEQUENCE;
    int maxHitsToReport_;
    double ignoreIonsScoreBelow_;
    std::string unigeneIndexFile_;
    int minPepLen_;
    std::string singleHit_;
    bool usePeptideSummary_ = false;
    int minNumSigUniqueSequences_ = 1;
};

} // namespace zentavo
