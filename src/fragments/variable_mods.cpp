#include "fragments/variable_mods.hpp"

#include "fragments/columns.hpp"

namespace kestrix_internal {

using namespace zentavo;

namespace {

constexpr MASS_TYPE kMassTypes[] = {MASS_TYPE_MONO, MASS_TYPE_AVE};

template <typename MassOf>
MassPair inBothTypes(MassOf massOf) {
    return {massOf(MASS_TYPE_MONO), massOf(MASS_TYPE_AVE)};
}

/// Fragment masses have the fixed modification's loss taken off; its replacement gives that back.
void cancelFixedLoss(ModEffect& effect, MassPair fixedLoss) {
    if (effect.losses.mono.empty() && (fixedLoss.mono > 0 || fixedLoss.average > 0)) {
        appendTo(effect.losses, {});
        effect.lossIsRequired = {true};
    }
    for (const MASS_TYPE type : kMassTypes) {
        for (double& loss : effect.losses[type])
            loss -= fixedLoss[type];
    }
}

ModEffect effectOnTerminus(const zv_modification& mod, const zv_masses& masses) {
    ModEffect effect(mod);
    const bool atStart = effect.terminus() == Terminus::N;
    effect.delta = inBothTypes([&](MASS_TYPE type) {
        return atStart ? mod.getNTerminusMass(type) - masses.getNterminalMass(type)
                       : mod.getCTerminusMass(type) - masses.getCterminalMass(type);
    });
    cancelFixedLoss(effect, inBothTypes([&](MASS_TYPE type) {
                        return atStart ? masses.getNtermNeutralLoss(type)
                                       : masses.getCtermNeutralLoss(type);
                    }));
    return effect;
}

MassPair deltaOnResidue(const zv_modification& mod, char residue, const zv_masses& masses) {
    return inBothTypes([&](MASS_TYPE type) {
        return mod.getResidueMass(type, residue) - masses.getResidueMass(type, residue);
    });
}

ModEffect effectInPlaceOfFixed(const zv_modification& mod, char residue, const zv_masses& masses) {
    ModEffect effect(mod);
    effect.residues.reset();
    effect.addResidue(residue);
    effect.delta = deltaOnResidue(mod, residue, masses);
    cancelFixedLoss(
        effect, inBothTypes([&](MASS_TYPE type) { return fixedLossOf(residue, masses, type); }));
    return effect;
}

/// One for each residue that has a fixed modification, then one for all the others.
std::vector<ModEffect> effectsOnResidues(const zv_modification& mod, const zv_masses& masses) {
    std::vector<ModEffect> effects;
    ModEffect elsewhere(mod);
    char lastFree = '\0';
    for (int i = 0; i < mod.getNumberOfModifiedResidues(); ++i) {
        const char residue = mod.getModifiedResidue(i);
        if (masses.isResidueModified(residue)) {
            effects.insert(effects.begin(), effectInPlaceOfFixed(mod, residue, masses));
            elsewhere.residues.reset(residueIndex(residue));
        } else {
            lastFree = residue;
        }
    }
    if (elsewhere.residues.any()) {
        // The record's own delta is that of its last residue, which may just have been taken out.
        if (!effects.empty())
            elsewhere.delta = deltaOnResidue(mod, lastFree, *mod.getMassFile());
        effects.push_back(std::move(elsewhere));
    }
    return effects;
}

} // namespace

ModEffect::ModEffect(const zv_modification& mod)
    : title(mod.getTitle()), monoLinkTitle(mod.getMonoLinkTitle()),
      type(mod.getModificationType()), delta{mod.getDelta(MASS_TYPE_MONO),
                                             mod.getDelta(MASS_TYPE_AVE)},
      losses{mod.getNeutralLoss(MASS_TYPE_MONO), mod.getNeutralLoss(MASS_TYPE_AVE)},
      lossIsRequired(mod.getNeutralLossRequired()) {
    for (int i = 0; i < kResidueCount; ++i)
        residues[i] = mod.isResidueModified(residueLetter(i));
}

bool ModEffect::modifies(char residue) const {
    const int index = residueIndex(residue);
    return index >= 0 && residues[index];
}

void ModEffect::addResidue(char residue) {
    if (const int index = residueIndex(residue); index >= 0)
        residues.set(index);
}

bool ModEffect::acceptsEndOf(std::string_view peptide) const {
    return !siteKindOf(type).hasResidues ||
           modifies(terminus() == Terminus::N ? peptide.front() : peptide.back());
}

VariableMod::VariableMod(const zv_modification& mod, const zv_masses& masses)
    : lossIsRequired_(mod.getNeutralLossRequired()) {
    if (mod.getModificationType() == MOD_TYPE_RESIDUE)
        effects_ = effectsOnResidues(mod, masses);
    else if (siteKindOf(mod.getModificationType()).terminus != Terminus::None)
        effects_.push_back(effectOnTerminus(mod, masses));
    else
        effects_.emplace_back(mod);
}

const ModEffect* VariableMod::effectOn(char residue) const {
    for (const ModEffect& effect : effects_) {
        if (effect.isOnResidue() && effect.modifies(residue))
            return &effect;
    }
    return nullptr;
}

bool VariableMods::append(const zv_modification& mod, const zv_masses& masses) {
    if (siteKindOf(mod.getModificationType()).hasResidues &&
        mod.getNumberOfModifiedResidues() == 0) {
        appendVacancy();
        return false;
    }
    slots_.emplace_back(std::in_place, mod, masses);
    return true;
}

std::optional<int> placeOfRequiredLoss(const std::vector<bool>& lossIsRequired, int choice) {
    for (int place = 1, seen = 0; place <= std::ssize(lossIsRequired); ++place) {
        if (lossIsRequired[place - 1] && ++seen == choice)
            return place;
    }
    return std::nullopt;
}

} // namespace kestrix_internal
