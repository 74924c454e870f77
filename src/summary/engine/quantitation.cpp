// What a summary knows about quantitation: the search's method, and which of the method's
// components (the samples being compared) a match belongs to.

#include "kestrix/chemistry/crosslinking/method.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/protocol.hpp"
#include "summary/engine/peptide_summary_engine.hpp"

namespace kestrix_internal {

using zentavo::zv_crosslinking_method;
using zentavo::zv_quant_component;
using zentavo::zv_quant_method;
using enum zv_vorlexresults::QUANT_COMPONENT_STATUS;

namespace {

// `held` has three states: no value until the first call, a null pointer once loading has failed,
// and otherwise the method. A failure is remembered as well, so `load` runs once for each `held`.
// The pointer returned belongs to `held`; callers must not delete it.
template <typename Method>
const Method* loadOnce(std::optional<std::shared_ptr<Method>>& held,
                       const zv_vorlexresfilebase& resfile,
                       bool (zv_vorlexresfilebase::*load)(Method*) const) {
    if (!held) {
        auto method = std::make_shared<Method>();
        held = (resfile.*load)(method.get()) ? std::move(method) : nullptr;
    }
    return held->get();
}

// A method without a protocol yields the text "null", which equals none of the protocol names
// compared below and can still be given as the detail of an error.
std::string protocolTypeOf(const zv_quant_method& method) {
    return method.haveProtocol() ? method.getProtocol()->getType() : "null";
}

/// With the precursor protocol each sample has its own label on the peptides.
QUANT_COMPONENT_STATUS findComponentByLabel(const zv_peptidesummarybase& summary,
                                            const zv_quant_method& method, const zv_peptide& match,
                                            zv_quant_component& component) {
    // A component name carried by the match decides alone. If the method has no component of that
    // name, the result is an error and the labels are not tried.
    if (const std::string name = match.getComponentStr(); !name.empty()) {
        const zv_quant_component* named = method.getComponentByName(name.c_str());
        if (named == nullptr) {
            summary.setResfileError(zv_errs::ERR_KTX_QUANTITATION_BADCOMPONENT, name);
            return QCS_ERROR_BAD_COMPONENT_NAME;
        }
        component = *named;
        return QCS_OK;
    }
    // The scan goes on after the first fit to learn whether there is a second. If components 1 and
    // 3 both fit, `component` holds a copy of 1 and the status is QCS_OK_MULTIPLE_MATCHES. If none
    // fits, `component` is left as the caller passed it.
    QUANT_COMPONENT_STATUS status = QCS_OK_NO_MATCH;
    for (int i = 0; i < method.getNumberOfComponents(); ++i) {
        const zv_quant_component& candidate = *method.getComponentByNumber(i);
        if (!summary.isPeptideComponentMatch(candidate, match))
            continue;
        if (status == QCS_OK)
            return QCS_OK_MULTIPLE_MATCHES;
        component = candidate;
        status = QCS_OK;
    }
    return status;
}

/// With the replicate protocol each sample has its own results files.
QUANT_COMPONENT_STATUS findComponentByFile(const zv_vorlexresfilebase& resfile,
                                           const zv_quant_method& method, const zv_peptide& match,
                                           zv_quant_component& component) {
    // The lookup fills in both numbers, but only `file` is used, since a replicate is told by its
    // file and not by the query within it.
    int sourceQuery = 0;
    int file = 0;
    if (!resfile.getSrcQueryAndFileIdForMultiFile(match.getQuery(), sourceQuery, file))
        return QCS_OK_NO_MATCH;
    // Going from the last component to the first settles duplicates: if components 0 and 2 both
    // list file 3, a match from file 3 goes to component 2.
    for (int i = method.getNumberOfComponents() - 1; i >= 0; --i) {
        const zv_quant_component& candidate = *method.getComponentByNumber(i);
        for (int index = 0; index < candidate.getNumberOfFileIndexes(); ++index) {
            if (candidate.getFileIndex(index)->getContent() == file) {
                component = candidate;
                return QCS_OK;
            }
        }
    }
    // A file that no component lists still fills `component`, with the first one, so callers must
    // go by the status. This read needs at least one component, which
    // getQuantitationComponentForPeptide() checks before it calls.
    component = *method.getComponentByNumber(0);
    return QCS_OK_NO_MATCH;
}

} // namespace

const zv_quant_method* zv_peptidesummarybase::getQuantMethod() const {
    return loadOnce(quantMethod_, getResfile(), &zv_vorlexresfilebase::getQuantitationMethod);
}

const zv_crosslinking_method* zv_peptidesummarybase::getCrosslinkingMethod() const {
    return loadOnce(crosslinkingMethod_, getResfile(),
                    &zv_vorlexresfilebase::getCrosslinkingMethod);
}

QUANT_COMPONENT_STATUS zv_peptidesummarybase::getQuantitationComponentForPeptide(
    const zv_peptide& match, zv_quant_component& component, const zv_quant_method* method) const {
    // A method passed by the caller takes precedence; the search's own is loaded only when none is
    // given.
    if (method == nullptr)
        method = getQuantMethod();
    if (method == nullptr) {
        setResfileError(zv_errs::ERR_KTX_QUANTITATION_NOMETHOD);
        return QCS_ERROR_NO_METHOD;
    }
    const std::string protocol = protocolTypeOf(*method);
    if (protocol == "precursor")
        return findComponentByLabel(*this, *method, match, component);
    // The count guards findComponentByFile(), which reads component 0 when nothing fits. A
    // replicate method without components therefore ends in the error below. The precursor branch
    // needs no such check, as its loop then simply does not run.
    if (protocol == "replicate" && method->getNumberOfComponents() > 0)
        return findComponentByFile(getResfile(), *method, match, component);
    setResfileError(zv_errs::ERR_KTX_QUANTITATION_BADMETHOD, protocol);
    return QCS_ERROR_NO_COMPONENTS;
}

// `ok` may be null. It turns false only when a method with a suitable protocol was found and its
// extraction reports that the result is not usable; having no method, or another protocol, leaves
// it true.
void zv_peptidesummarybase::buildComponentIntensities(bool* ok) const {
    if (ok != nullptr)
        *ok = true;
    ComponentIntensities& held = componentIntensities_;
    // The exchange marks the intensities as built before any work is done, so a later call returns
    // here even if the first one found nothing to extract.
    if (std::exchange(held.built, true) || !held.intensities.empty())
        return;
    // Stored intensities are taken only from a cache that lists this fix; with any other cache
    // they are worked out again from the method.
    if (isCacheOpen() && listsFix(cache().getBugsFixed(), BUGFIX_11344)) {
        cache().getComponentIntensities(held.componentNumbers, held.intensities);
        return;
    }
    if (const zv_quant_method* method = getQuantMethod()) {
        const std::string protocol = protocolTypeOf(*method);
        if (protocol == "reporter" || protocol == "multiplex") {
            bool usable = true;
            extractComponentIntensities(*method, usable);
            if (ok != nullptr)
                *ok = usable;
        }
    }
    getResfile().outputKeepAlive(zv_vorlexresfilebase::KA_QUANTITATION, 100, "", 0, numQueries());
}

bool zv_peptidesummarybase::getComponentIntensity(int query, int rank,
                                                  const std::string& componentName,
                                                  double& intensity, double& rawIntensity) const {
    // Both results are zeroed before the first check, so they read 0 whenever this returns false.
    intensity = rawIntensity = 0;
    if (!checkCreated("kestrix_internal::zv_peptidesummarybase::getComponentIntensity",
                      CT_COMPONENTINTENSITIES))
        return false;
    bool ok = false;
    buildComponentIntensities(&ok);
    const ComponentIntensities& held = componentIntensities_;
    // Intensities are keyed by query, rank and component number, so the name is first turned into
    // its number. An unknown name ends here and adds nothing to the map, as operator[] would.
    const auto number = held.componentNumbers.find(componentName);
    if (!ok || number == held.componentNumbers.end())
        return false;
    // The rank is narrowed to the 16 bits that the key holds.
    const auto found =
        held.intensities.find({query, static_cast<std::int16_t>(rank), number->second});
    if (found == held.intensities.end())
        return false;
    std::tie(intensity, rawIntensity) = found->second;
    return true;
}

} // namespace kestrix_internal
