/*
 * Takes a peptide match through the eligibility checks and turns the outcome into a status for
 * quantitation. The fullest path is group_peptide, which checks fraction, duplicates,
 * modifications, quality and component in that order and returns at the first check that fails.
 * Modifications are judged by the rules from strings that the summary supplies, and quality by
 * comparing charge, score and expectation value with the method's limits. Both group_peptide
 * overloads share one lock for their lookups, held only briefly.
 */
#include "kestrix/quantitation/peptide_eligibility.hpp"
#include "quantitation/eligibility/rules.hpp"

#include "kestrix/platform/mutex.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"

#include <cmath>
#include <mutex>

namespace zentavo {

using namespace kestrix_internal;

namespace {

// Must be tested before any comparison with the minimum charge, where -100 would pass for a real
// charge that is too low.
constexpr int kUnknownCharge = -100;

/// Guards the summary's duplicate marks and protein peptide lists while matches are grouped.
zv_mutex& peptideGroupingLock() {
    // A function-local static is created once, on first use and thread-safely, so all helpers in
    // the process share this one lock.
    static zv_mutex lock;
    return lock;
}

zv_ms1quant_peptide_status::peptideStatus statusOfQuality(int quality) {
    switch (quality) {
    case zv_quant_helper::PEPTIDE_CHARGE_BELOW_PRECURSOR_MIN:
        return zv_ms1quant_peptide_status::PS_MINCHARGE;
    case zv_quant_helper::PEPTIDE_SCORE_BELOW_SCORE_THR:
        return zv_ms1quant_peptide_status::PS_SCORELESSTHRESHOLD;
    case zv_quant_helper::PEPTIDE_EXPECT_ABOVE_THRESHOLD:
        return zv_ms1quant_peptide_status::PS_EXPECTGREATERTHAN;
    case zv_quant_helper::PEPTIDE_SCORE_BELOW_IDENTITY_THR:
        return zv_ms1quant_peptide_status::PS_LESSTHANIDENTITY;
    case zv_quant_helper::PEPTIDE_SCORE_BELOW_IDENTITY_THR_NOHOM:
        return zv_ms1quant_peptide_status::PS_SCORELESSIDENTITY_NOHOMO;
    case zv_quant_helper::PEPTIDE_SCORE_BELOW_HOMOLOGY_THR:
        return zv_ms1quant_peptide_status::PS_SCORELESSHOMOLOGY;
    case zv_quant_helper::PEPTIDE_NOT_UNIQUE:
        return zv_ms1quant_peptide_status::PS_NOTUNIQUE;
    // Takes the remaining codes, among them PEPTIDE_QUALITY_UNAVAILABLE.
    default:
        return zv_ms1quant_peptide_status::PS_NOTPARTOFQUANTITATION;
    }
}

} // namespace

int zv_quant_helper::isPeptideQualityOK(const zv_peptide* peptide, std::string& reason) const {
    const int result = quality(peptide);
    // Relies on the enumerators with a quality text lying between these two values. Results
    // outside the range leave `reason` as it was.
    if (result >= PEPTIDE_CHARGE_BELOW_PRECURSOR_MIN && result <= PEPTIDE_SCORE_BELOW_HOMOLOGY_THR)
        reason = qualityText(result);
    return result;
}

int zv_quant_helper::quality(const zv_peptide* peptide) const {
    if (!isValid())
        return PEPTIDE_QUALITY_UNAVAILABLE;
    const QuantEligibilityRules& rules = *rules_;
    // A null peptide is tested as query 0, rank 0 and score 0; the charge and identity tests,
    // which need the match itself, report unavailable instead. The tests run in a fixed order, so
    // a peptide that fails several gets the code of the first.
    const int query = peptide ? peptide->getQuery() : 0;
    const int rank = peptide ? peptide->getRank() : 0;
    const double score = peptide ? peptide->getIonsScore() : 0;
    if (rules.uniquePepseq && !summary_.isPeptideUnique(query, rank, zv_vorlexresults::UPR_DEFAULT))
        return PEPTIDE_NOT_UNIQUE;
    if (rules.minPrecursorCharge > 0) {
        if (!peptide || peptide->getCharge() == kUnknownCharge)
            return PEPTIDE_QUALITY_UNAVAILABLE;
        if (peptide->getCharge() < rules.minPrecursorCharge)
            return PEPTIDE_CHARGE_BELOW_PRECURSOR_MIN;
    }
    // Written as a negated comparison so that a NaN score fails too. A score equal to the minimum
    // passes: with minScore 20, 20 is accepted and 19.9 is not. The expectation test below works
    // the same way.
    if (rules.minScore >= 0.0 && !(score >= rules.minScore))
        return PEPTIDE_SCORE_BELOW_SCORE_THR;
    if (rules.maxExpect >= 0.0 &&
        !(rules.maxExpect >= summary_.getPeptideExpectationValue(score, query, rank)))
        return PEPTIDE_EXPECT_ABOVE_THRESHOLD;
    // The threshold calls take the probability as one in X, so 0.05 becomes 20.
    const double oneInX = 1 / summary_.getProbabilityThreshold();
    if (rules.atLeastIdentity) {
        if (!peptide)
            return PEPTIDE_QUALITY_UNAVAILABLE;
        const auto matchType = peptide->getIsFromLibrary() ? zv_vorlexresults::DM_SPECTRAL_LIBRARY
                                                           : zv_vorlexresults::DM_FASTA;
        // The threshold is rounded down first: at 34.7 it becomes 34, so a score of 34.2 passes
        // and 33.9 fails.
        if (score < std::floor(summary_.getPeptideIdentityThreshold(query, oneInX, matchType)))
            return PEPTIDE_SCORE_BELOW_IDENTITY_THR;
    }
    if (rules.atLeastHomology) {
        const double threshold = std::floor(
            summary_.getPeptideThreshold(query, oneInX, rank, zv_vorlexresults::TT_HOMOLOGY));
        // A homology threshold of 0 means that there is none for this query, and the failure is
        // then reported with the identity code that says so.
        if (score < threshold)
            return summary_.getHomologyThreshold(query, oneInX, 1) != 0
                       ? PEPTIDE_SCORE_BELOW_HOMOLOGY_THR
                       : PEPTIDE_SCORE_BELOW_IDENTITY_THR_NOHOM;
    }
    return PEPTIDE_QUALITY_IS_OK;
}

int zv_quant_helper::isPeptideQualityOK(int query, int rank, std::string& reason) const {
    zv_peptide* peptide = nullptr;
    if (!summary_.getPeptide(query, rank, peptide) || !peptide)
        return PEPTIDE_QUALITY_UNAVAILABLE;
    return isPeptideQualityOK(peptide, reason);
}

bool zv_quant_helper::peptideStrings(int query, int rank, std::string& sequence,
                                     std::string& mods) const {
    zv_peptide* peptide = nullptr;
    if (!summary_.getPeptide(query, rank, peptide) || !peptide)
        return false;
    sequence = peptide->getPeptideStr(true, zv_peptide::PSM_COMPLETE);
    mods = peptide->getVarModsStr(zv_peptide::PSM_COMPLETE);
    // The tests index v by residue position plus one, so v must be exactly two longer than s:
    // seven residues need nine characters. When this returns false the strings must not be used.
    return !sequence.empty() && mods.size() == sequence.size() + 2;
}

int zv_quant_helper::isPeptideQuantifiable(int query, int rank, const zv_protein* protein,
                                           int peptideIndex, std::string& reason) const {
    // Comes first because rules_ is dereferenced below.
    if (!isValid())
        return PEPTIDE_QUANTIFIABILITY_UNAVAILABLE;
    std::string s;
    std::string v;
    if (!peptideStrings(query, rank, s, v))
        return PEPTIDE_QUANTIFIABILITY_UNAVAILABLE;
    const QuantEligibilityRules& rules = *rules_;
    // Each test returns 0 for a pass, so any other code ends the chain with the reason already
    // filled in. Required modifications come before exclusions, which fixes the code reported when
    // both fail.
    if (const int code = rules.testRequiredMods(s, v, reason, *this))
        return code;
    if (const int code = rules.testFixedExclusions(s, reason))
        return code;
    if (const int code = rules.testVariableExclusions(s, v, protein, peptideIndex, reason))
        return code;
    // The empty check is needed because peptideFitsExclusiveGroup returns false when there are no
    // groups, which would reject every peptide.
    if (rules.exclusiveGroups.empty() || rules.peptideFitsExclusiveGroup(s, v))
        return PEPTIDE_IS_QUANTIFIABLE;
    reason = quantifiabilityText(PEPTIDE_HAS_NO_EXCLUSIVE_MODS);
    return PEPTIDE_HAS_NO_EXCLUSIVE_MODS;
}

int zv_quant_helper::testProteinTerminusExclusion(int query, int rank, const zv_protein* protein,
                                                  int peptideIndex, std::string& reason) const {
    if (!isValid())
        return PEPTIDE_QUANTIFIABILITY_UNAVAILABLE;
    // Without rules that depend on the protein the answer is already known, and the strings need
    // not be fetched.
    if (!rules_->needProteinForExclusions)
        return PEPTIDE_IS_QUANTIFIABLE;
    std::string s;
    std::string v;
    if (!peptideStrings(query, rank, s, v))
        return PEPTIDE_QUANTIFIABILITY_UNAVAILABLE;
    // Runs all variable exclusions again, now with the protein, so the code can also come from a
    // rule that does not concern a protein terminus.
    return rules_->testVariableExclusions(s, v, protein, peptideIndex, reason);
}

zv_ms1quant_peptide_status::peptideStatus
zv_quant_helper::group_peptide(const zv_peptide& peptide, zv_quant_component& component,
                               PEPTIDE_QUANTIFIABILITY* quantifiability, PEPTIDE_QUALITY* quality,
                               zv_vorlexresults::QUANT_COMPONENT_STATUS* componentStatus,
                               std::string* reason, const zv_protein* protein,
                               int peptideIndex) const {
    using Status = zv_ms1quant_peptide_status;
    const int query = peptide.getQuery();
    const int rank = peptide.getRank();
    // A fileIndex_ of -1 means no restriction to a fraction. If the query's source file cannot be
    // found, -1 is looked up as its file instead.
    if (fileIndex_ != -1) {
        int sourceQuery = 0;
        int file = -1;
        if (!summary_.getResfile().getSrcQueryAndFileIdForMultiFile(query, sourceQuery, file))
            file = -1;
        if (getFraction(file) != getFraction(fileIndex_))
            return Status::PS_NOMATCHINTHISFRACTION;
    }
    if (protein) {
        zv_protein::DUPLICATE duplicate;
        {
            std::lock_guard lock(peptideGroupingLock());
            duplicate = protein->getPeptideDuplicate(peptideIndex, true);
        }
        // Only a duplicate from the same query stops here; other kinds go on to the tests.
        if (duplicate == zv_protein::DUPE_DuplicateSameQuery)
            return Status::PS_DUPLICATESAMEQUERY;
    }
    std::string localReason;
    // Gives the tests a string to write to even when the caller passed no `reason`.
    std::string& why = reason ? *reason : localReason;
    const int quantifiable = isPeptideQuantifiable(query, rank, protein, peptideIndex, why);
    // Stored before the result is judged, so the caller sees the code of a failure too. Outputs of
    // steps that are not reached stay untouched.
    if (quantifiability)
        *quantifiability = static_cast<PEPTIDE_QUANTIFIABILITY>(quantifiable);
    if (quantifiable != PEPTIDE_IS_QUANTIFIABLE)
        return Status::PS_NOTPARTOFQUANTITATION;
    const int qualityCode = isPeptideQualityOK(&peptide, why);
    if (quality)
        *quality = static_cast<PEPTIDE_QUALITY>(qualityCode);
    if (qualityCode != PEPTIDE_QUALITY_IS_OK)
        return statusOfQuality(qualityCode);
    // The average protocol skips the assignment, so `component` is not filled in there although
    // the status is PS_OK.
    const auto assigned =
        rules_->isAverageProtocol
            ? zv_vorlexresults::QCS_OK
            : summary_.getQuantitationComponentForPeptide(peptide, component, &method_);
    if (componentStatus)
        *componentStatus = assigned;
    return assigned == zv_vorlexresults::QCS_OK ? Status::PS_OK : Status::PS_NOTPARTOFQUANTITATION;
}

zv_ms1quant_peptide_status::peptideStatus
zv_quant_helper::group_peptide(const zv_protein& protein, int peptideIndex, zv_peptide*& peptide,
                               zv_quant_component& component,
                               PEPTIDE_QUANTIFIABILITY* quantifiability, PEPTIDE_QUALITY* quality,
                               zv_vorlexresults::QUANT_COMPONENT_STATUS* componentStatus,
                               std::string* reason) const {
    bool found = false;
    {
        // The scope ends before the other overload is called, because that one takes the same lock
        // itself.
        std::lock_guard lock(peptideGroupingLock());
        const int query = protein.getPeptideQuery(peptideIndex);
        const int rank = protein.getPeptideP(peptideIndex);
        // The null check belongs to `found`, since the peptide is dereferenced below. `peptide` is
        // the caller's own pointer, so the match stays available there whatever status follows.
        found = summary_.getPeptide(query, rank, peptide) && peptide;
    }
    if (!found)
        return zv_ms1quant_peptide_status::PS_NOTPARTOFQUANTITATION;
    return group_peptide(*peptide, component, quantifiability, quality, componentStatus, reason,
                         &protein, peptideIndex);
}

} // namespace zentavo
