#include "kestrix/chemistry/masses.hpp"

#include "kestrix/chemistry/modification_vector.hpp"

#include <utility>

namespace zentavo {

using namespace kestrix_internal;

namespace {

MassPair deltaOf(const zv_modification& mod) {
    return {mod.getDelta(MASS_TYPE_MONO), mod.getDelta(MASS_TYPE_AVE)};
}

MassPair firstNeutralLossOf(const zv_modification& mod) {
    if (mod.getNeutralLoss(MASS_TYPE_MONO).empty()) {
        return {};
    }
    return {mod.getNeutralLoss(MASS_TYPE_MONO)[0], mod.getNeutralLoss(MASS_TYPE_AVE)[0]};
}

/// A fixed modification is folded into the table, which has no room for a choice of losses or for
/// a site that depends on its surroundings.
bool canBeFixed(const zv_modification& mod) {
    const int type = mod.getModificationType();
    return mod.getNeutralLoss(MASS_TYPE_MONO).size() < 2 &&
           (type == MOD_TYPE_RESIDUE || type == MOD_TYPE_N_TERM || type == MOD_TYPE_C_TERM);
}

} // namespace

zv_modvector zv_masses::applyFixedMods(const zv_modvector* mods, zv_errs* errs) {
    const auto report = [&](int error, const auto&... arguments) {
        getErrorHandler()->setError(error, arguments...);
        if (errs) {
            errs->setError(error, arguments...);
        }
    };
    bool nTerminusTaken = false;
    bool cTerminusTaken = false;
    const auto apply = [&](const zv_modification& mod) {
        if (mod.getModificationType() == MOD_TYPE_RESIDUE) {
            return applyToResidues(mod);
        }
        const bool atStart = mod.getModificationType() == MOD_TYPE_N_TERM;
        if (std::exchange(atStart ? nTerminusTaken : cTerminusTaken, true)) {
            return false;
        }
        Terminus& terminus = atStart ? nTerminus_ : cTerminus_;
        terminus.delta = deltaOf(mod);
        terminus.neutralLoss = firstNeutralLossOf(mod);
        return true;
    };

    modified_ = {};
    zv_modvector applied;
    for (int i = 0; mods && i < mods->getNumberOfModifications(); ++i) {
        const zv_modification* mod = mods->getModificationByNumber(i);
        if (!mod || mod->getTitle().empty()) {
            report(zv_errs::ERR_KTX_EMPTY_MOD);
            break;
        }
        if (!canBeFixed(*mod)) {
            report(zv_errs::ERR_KTX_MOD_MUST_BE_VAR, mod->getTitle());
        } else if (mod->getModificationType() == MOD_TYPE_RESIDUE &&
                   mod->getNumberOfModifiedResidues() == 0) {
            report(zv_errs::ERR_KTX_EMPTY_MOD);
            break;
        } else if (apply(*mod)) {
            applied.appendModification(mod);
        } else {
            report(zv_errs::ERR_KTX_CONFLICT_BETWEEN_MODS);
        }
    }
    return applied;
}

/// False, with nothing changed, if one of the residues is modified already.
bool zv_masses::applyToResidues(const zv_modification& mod) {
    for (int i = 0; i < kResidueCount; ++i) {
        if (modified_[i] && mod.isResidueModified(residueLetter(i))) {
            return false;
        }
    }
    const MassPair delta = deltaOf(mod);
    for (int i = 0; i < kResidueCount; ++i) {
        if (mod.isResidueModified(residueLetter(i))) {
            modified_[i] = true;
            storeResidue(i, residue(i) + delta);
            fragmentResidues_[i] = fragmentResidues_[i] + (delta - firstNeutralLossOf(mod));
        }
    }
    return true;
}

} // namespace zentavo
