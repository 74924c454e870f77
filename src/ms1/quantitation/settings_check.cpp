// Whether stored precursor results can be shown under another method.

#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/integration.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/normalisation.hpp"
#include "kestrix/quant_config/precursor.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "kestrix/quant_config/quality.hpp"
#include "kestrix/quant_config/ratio.hpp"
#include "platform/numbers.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace zentavo {

namespace {

using kestrix_internal::toDouble;
/// Why a change cannot be shown; none when it can.
using Refusal = std::optional<std::string>;

// Serves all of checkNormalisation's refusals except one, so the recorded error does not tell
// which part of the normalisation differed.
constexpr const char* kNormalisationChanged =
    "Normalisation changes are not currently handled by zv_ms1quantitation";

// Keeps repeated sequences, which matters because sameEntries compares the sizes of the lists
// before their contents.
std::vector<std::string> sequencesOf(const zv_quant_normalisation_peptides& peptides) {
    std::vector<std::string> sequences;
    for (int i = 0; i < peptides.getNumberOfPeptides(); ++i)
        sequences.push_back(peptides.getPeptide(i)->getSequence());
    return sequences;
}

std::vector<std::string> accessionsOf(const zv_quant_normalisation_proteins& proteins) {
    std::vector<std::string> accessions;
    for (int i = 0; i < proteins.getNumberOfProteins(); ++i)
        accessions.push_back(proteins.getProtein(i)->getAccession());
    return accessions;
}

/// Whether the lists have one size and every requested entry is among the stored ones.
bool sameEntries(const std::vector<std::string>& stored,
                 const std::vector<std::string>& requested) {
    // The order of the entries plays no part. The size test is needed because the search runs one
    // way only: with A, B, C stored and A, B requested, every requested entry is found and only
    // the sizes differ.
    return stored.size() == requested.size() &&
           std::ranges::all_of(requested, [&](const std::string& entry) {
               return std::ranges::find(stored, entry) != stored.end();
           });
}

// Two absent sections agree and two present ones are compared part by part. Normalisation on one
// side only is refused, so past the null tests both pointers can be dereferenced.
Refusal checkNormalisation(const zv_quant_method& results, const zv_quant_method& requested) {
    const zv_quant_normalisation* stored = results.getNormalisation();
    const zv_quant_normalisation* wanted = requested.getNormalisation();
    if (stored == nullptr && wanted == nullptr)
        return std::nullopt;
    if (wanted == nullptr)
        return kNormalisationChanged;
    if (stored == nullptr) {
        // Both outcomes here refuse. The second text is kept for a requested normalisation that
        // names neither peptides nor proteins.
        if (wanted->getPeptides() != nullptr || wanted->getProteins() != nullptr)
            return kNormalisationChanged;
        return "Enabling normalisation requires additional peptide quantitation values not "
               "available from the result file";
    }
    if (stored->getMethod() != wanted->getMethod())
        return kNormalisationChanged;
    // Compares presence only, as two booleans. Once it passes, both lists exist or neither does,
    // so the next test needs to look at the stored pointer alone before it dereferences both.
    if ((stored->getPeptides() == nullptr) != (wanted->getPeptides() == nullptr))
        return kNormalisationChanged;
    if (stored->getPeptides() != nullptr &&
        !sameEntries(sequencesOf(*stored->getPeptides()), sequencesOf(*wanted->getPeptides())))
        return kNormalisationChanged;
    // The same pairing as for the peptides: this must stay ahead of the comparison by accession,
    // which dereferences both lists after testing one.
    if ((stored->getProteins() == nullptr) != (wanted->getProteins() == nullptr))
        return kNormalisationChanged;
    if (stored->getProteins() != nullptr &&
        !sameEntries(accessionsOf(*stored->getProteins()), accessionsOf(*wanted->getProteins())))
        return kNormalisationChanged;
    return std::nullopt;
}

/// Whether a peptide threshold may change from the stored one to the requested one: only to a
/// stricter one, for stored results lack the peptides that a looser one would let in.
bool thresholdTightens(const zv_quant_quality& stored, const zv_quant_quality& wanted) {
    const std::string type = stored.getPepThresholdType();
    // Values of different threshold types cannot be compared, so a change of type is judged by the
    // types alone. Homology to identity is the one change accepted; the reverse and every other
    // pair are refused.
    if (type != wanted.getPepThresholdType())
        return type == "at least homology" && wanted.getPepThresholdType() == "at least identity";
    // Compared as numbers, so that two spellings of one value, such as 0.05 and 0.050, do not
    // count as a change.
    const double storedValue = toDouble(stored.getPepThresholdValue());
    const double wantedValue = toDouble(wanted.getPepThresholdValue());
    // A higher score is stricter: with 20 stored, a requested 30 passes and a requested 10 is
    // refused. Equal values pass.
    if (type == "minimum score")
        return storedValue <= wantedValue;
    // Expectation values run the other way, lower being stricter: with 0.05 stored, 0.01 passes
    // and 0.1 is refused.
    if (type == "maximum expect")
        return wantedValue <= storedValue;
    // For any other type that both methods share, the values are not compared.
    return true;
}

Refusal checkQuality(const zv_quant_method& results, const zv_quant_method& requested) {
    const zv_quant_quality* stored = results.getQuality();
    const zv_quant_quality* wanted = requested.getQuality();
    // The null tests must stay first, since the later operands dereference both pointers. Unlike
    // in checkNormalisation, a section missing from both methods is refused too. Unique sequences
    // may be switched on but not off, and the minimum charge may rise but not fall: with 2 stored,
    // 3 passes and 1 is refused.
    if (stored == nullptr || wanted == nullptr || !stored->havePepThresholdType() ||
        !wanted->havePepThresholdType() || !thresholdTightens(*stored, *wanted) ||
        (stored->isUniquePepseq() && !wanted->isUniquePepseq()) ||
        wanted->getMinPrecursorCharge() < stored->getMinPrecursorCharge()) {
        return "Peptide quality thresholds have been changed in a way which cannot be supported "
               "from within zv_zarove.  Additional peptide matches which are not present in the "
               "quantitation results file may be required.";
    }
    return std::nullopt;
}

// Null when either the protocol or its precursor section is absent, so callers have one case to
// test instead of two.
const zv_quant_precursor* precursorOf(const zv_quant_method& method) {
    const zv_quant_protocol* protocol = method.getProtocol();
    return protocol != nullptr ? protocol->getPrecursor() : nullptr;
}

Refusal checkMassTimeMatch(const zv_quant_method& results, const zv_quant_method& requested) {
    const zv_quant_precursor* stored = precursorOf(results);
    const zv_quant_precursor* wanted = precursorOf(requested);
    // A method without a precursor section counts as one that does not allow the match.
    const bool storedAllows = stored != nullptr && stored->isAllowMassTimeMatch();
    if (!storedAllows && wanted != nullptr && wanted->isAllowMassTimeMatch()) {
        return "Disabling 'Allow Mass Time Match' requires additional peptide quantitation "
               "matches not available in the result file";
    }
    return std::nullopt;
}

/// The integration settings that both methods have.
Refusal checkIntegrationSettings(const zv_quant_integration& stored,
                                 const zv_quant_integration& wanted) {
    // The first difference found gives the reason, so the order of these tests decides which one
    // is reported when several settings differ.
    if (stored.getMethod() != wanted.getMethod())
        return "Cannot change the Integration method";
    if (stored.getSource() != wanted.getSource())
        return "Cannot change the Integration source";
    if (stored.isAllowElutionShift() != wanted.isAllowElutionShift())
        return "Cannot change elution timeshift settings";
    // Works in one direction only: charge states that were all used may be restricted later, but
    // those never quantified cannot be added.
    if (!stored.isAllChargeStates() && wanted.isAllChargeStates())
        return "Cannot enable all charge states";
    // The threshold matters only while both methods use all charge states; when the request
    // switches them off, a different threshold is no obstacle.
    if (stored.isAllChargeStates() && wanted.isAllChargeStates() &&
        toDouble(stored.getAllChargeStatesThreshold()) !=
            toDouble(wanted.getAllChargeStatesThreshold()))
        return "Cannot change all charge states threshold value";
    // This test and the next leave only two cases, smoothing in both methods or in neither, so the
    // value comparison after them never reads a setting that one side lacks.
    if (stored.haveXicSmoothing() && !wanted.haveXicSmoothing())
        return "Cannot disable XIC smoothing";
    if (!stored.haveXicSmoothing() && wanted.haveXicSmoothing())
        return "Cannot enable XIC smoothing";
    if (stored.haveXicSmoothing() && stored.getXicSmoothing() != wanted.getXicSmoothing())
        return "Cannot change XIC smoothing";
    // Same three steps as for smoothing: the two presence tests first, then the values.
    if (stored.haveXicMaxWidth() && !wanted.haveXicMaxWidth())
        return "Cannot disable XIC max width";
    if (!stored.haveXicMaxWidth() && wanted.haveXicMaxWidth())
        return "Cannot enable XIC max width";
    if (stored.haveXicMaxWidth() && stored.getXicMaxWidth() != wanted.getXicMaxWidth())
        return "Cannot change XIC max width";
    return std::nullopt;
}

Refusal checkIntegration(const zv_quant_method& results, const zv_quant_method& requested) {
    const zv_quant_integration* stored = results.getIntegration();
    const zv_quant_integration* wanted = requested.getIntegration();
    if (wanted != nullptr && stored == nullptr)
        return "Adding an Integration method is not supported";
    if (stored != nullptr && wanted == nullptr)
        return "Removing the Integration method is not supported";
    if (stored != nullptr && wanted != nullptr) {
        if (Refusal refusal = checkIntegrationSettings(*stored, *wanted))
            return refusal;
    }
    // By now both sections exist or neither does. With neither, the requested pointer is null and
    // the simple ratio is not compared.
    const bool storedSimple = stored != nullptr && stored->isSimpleRatio();
    if (wanted != nullptr && wanted->isSimpleRatio() != storedSimple)
        return "Enabling or disabling simple ratio is not currently supported";
    return std::nullopt;
}

Refusal checkRatios(const zv_quant_method& results, const zv_quant_method& requested) {
    const int count = results.getNumberOfReportRatios();
    // Starting from the comparison of counts keeps the loop from running at all when they differ,
    // so no index goes past the shorter list. Names are compared by position: the same names in
    // another order count as a change.
    bool same = count == requested.getNumberOfReportRatios();
    for (int i = 0; same && i < count; ++i) {
        same = results.getReportRatioByNumber(i)->getName() ==
               requested.getReportRatioByNumber(i)->getName();
    }
    if (!same)
        return "Ratio definition changes are not currently handled by zv_ms1quantitation";
    return std::nullopt;
}

Refusal checkCompatibility(const zv_quant_method& results, const zv_quant_method& requested) {
    std::string difference;
    // Zero means compatible. For any other result the text put into the second argument becomes
    // the reason.
    if (results.isMethodCompatible(requested, difference) != 0)
        return difference;
    return std::nullopt;
}

using Check = Refusal (*)(const zv_quant_method&, const zv_quant_method&);

// The checks run in this order and the first refusal ends the run. A new check needs the signature
// of Check and a place here, which also settles whose reason wins.
constexpr Check kChecks[] = {
    checkCompatibility, checkNormalisation, checkQuality,
    checkMassTimeMatch, checkIntegration,   checkRatios,
};

} // namespace

// Runs every check on the pair of methods until one refuses. The result says only yes or no; the
// reason goes to the error handler of the target, where the caller has to look for it.
bool zv_ms1quantitation::canHandleSettings(const zv_quant_method* resultsMethod,
                                           const zv_quant_method* requestedMethod,
                                           zv_ms1quantitation* target) {
    // With either method missing there is nothing to compare, and the settings count as
    // acceptable.
    if (resultsMethod == nullptr || requestedMethod == nullptr)
        return true;
    for (const Check check : kChecks) {
        if (const Refusal refusal = check(*resultsMethod, *requestedMethod)) {
            // The target is used only on a refusal, but must then not be null, so callers that
            // pass two methods have to pass a target as well.
            target->getErrorHandler()->setError(zv_errs::ERR_KTX_CUSTQUANT_FAILEDINIT, *refusal);
            return false;
        }
    }
    return true;
}

} // namespace zentavo
