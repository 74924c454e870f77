// Unimod objects made from, or relabelled by, the definitions of a quantitation method.

#include "chemistry/unimod/editor.hpp"
#include "chemistry/unimod/weighing.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/composition.hpp"
#include "kestrix/quant_config/modification_group.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

// An unknown symbol gives a default MassPair and no error.
MassPair massesOfElement(const std::string& symbol, const zv_umod_configfile& unimod) {
    const zv_umod_element* element = unimod.getElementByName(symbol.c_str());
    return element ? massesOf(*element) : MassPair{};
}

/// The title of the element that stands for `symbol` in the component.
std::string labelled(const std::string& symbol, const zv_quant_component& component,
                     const zv_umod_configfile& unimod) {
    for (int i = 0; i < component.getNumberOfIsotopes(); ++i) {
        if (const zv_quant_isotope& isotope = *component.getIsotope(i);
            isotope.getOld() == symbol) {
            // The first isotope entry for the symbol decides. Its new title is used only if the
            // document has such an element; otherwise the plain symbol stays, so that the atom can
            // still be weighed.
            return unimod.getElementByName(isotope.getNew().c_str()) ? isotope.getNew() : symbol;
        }
    }
    return symbol;
}

// Serves both zv_quant_specificity and zv_quant_unmodified. A site or position that the definition
// lacks is left as it was in `specificity`.
template <class Definition>
void copySite(zv_umod_specificity& specificity, const Definition& definition) {
    if (definition.haveSite()) {
        specificity.setSite(definition.getSite().c_str());
    }
    if (definition.havePosition()) {
        specificity.setPosition(definition.getPosition().c_str());
    }
}

} // namespace

// An absent symbol or number is not set. The composition constructor below then sets the number in
// any case.
zv_umod_elemref::zv_umod_elemref(const zv_quant_element& source) {
    if (source.haveSymbol()) {
        symbol_ = source.getSymbol();
    }
    if (source.haveNumber()) {
        number_ = source.getNumber();
    }
}

// As in the other copyFrom methods here, a null source leaves the object unchanged.
void zv_umod_elemref::copyFrom(const zv_quant_element* source) {
    if (source) {
        *this = zv_umod_elemref(*source);
    }
}

// Copies the atoms and then weighs them with the elements of `unimod`, so these must be loaded
// before the conversion.
zv_umod_composition::zv_umod_composition(const zv_quant_composition& source,
                                         const zv_umod_configfile& unimod) {
    for (int i = 0; i < source.getNumberOfElements(); ++i) {
        const zv_quant_element& element = *source.getElement(i);
        zv_umod_elemref atoms(element);
        // Without a number a quantitation method means one atom, but Unimod would count none.
        atoms.setNumber(element.getNumber());
        appendElemRef(&atoms);
    }
    // Sums over the atoms appended above, so it has to follow the loop.
    const MassPair masses =
        sumAtoms(*this, [&](const std::string& symbol) { return massesOfElement(symbol, unimod); });
    // Uses the setters rather than replaceMasses, because a new composition has no masses yet and
    // replaceMasses would leave them absent.
    setMonoMass(masses.mono);
    setAvgeMass(masses.average);
}

void zv_umod_composition::copyFrom(const zv_quant_composition* source,
                                   const zv_umod_configfile& unimod) {
    if (source) {
        *this = zv_umod_composition(*source, unimod);
    }
}

// Changes the masses, not the symbols. If the component replaces N by 15N, N(2) is weighed as two
// 15N, about 30.0002 instead of 28.0061, yet the composition still lists N.
void zv_umod_composition::updateMasses(const zv_umod_configfile& unimod,
                                       const zv_quant_component& component) {
    const auto massesOfAtom = [&](const std::string& symbol) {
        return massesOfElement(labelled(symbol, component, unimod), unimod);
    };
    // Without isotopes there is nothing to relabel, and the masses keep their present values.
    if (component.getNumberOfIsotopes() > 0) {
        UnimodEditor::replaceMasses(*this, sumAtoms(*this, massesOfAtom));
    }
}

zv_umod_neutralloss::zv_umod_neutralloss(const zv_quant_neutralloss& loss,
                                         const zv_umod_configfile& unimod) {
    copyFrom(&loss, unimod);
}

zv_umod_neutralloss::zv_umod_neutralloss(const zv_quant_pepneutralloss& loss,
                                         const zv_umod_configfile& unimod) {
    copyFrom(&loss, unimod);
}

// The base class copies atoms and masses but knows nothing of flag_, which therefore has to be set
// separately.
void zv_umod_neutralloss::copyFrom(const zv_quant_neutralloss* loss,
                                   const zv_umod_configfile& unimod) {
    if (loss) {
        // The qualified name is needed because the copyFrom overloads of this class hide those of
        // the base.
        zv_umod_composition::copyFrom(loss, unimod);
        // A missing flag resets flag_ to empty, so no value from an earlier copy lingers.
        flag_ = loss->haveFlag() ? std::optional(loss->isFlag()) : std::nullopt;
    }
}

void zv_umod_neutralloss::copyFrom(const zv_quant_pepneutralloss* loss,
                                   const zv_umod_configfile& unimod) {
    if (loss) {
        zv_umod_composition::copyFrom(loss, unimod);
        // For peptide losses, "required" is stored in the same flag_ that holds the flag of
        // ordinary losses.
        flag_ = loss->haveRequired() ? std::optional(loss->isRequired()) : std::nullopt;
    }
}

// Converts both kinds of loss to zv_umod_neutralloss but keeps them in separate lists. Each loss
// is weighed with `unimod` as it is converted.
zv_umod_specificity::zv_umod_specificity(const zv_quant_specificity& source,
                                         const zv_umod_configfile& unimod) {
    for (int i = 0; i < source.getNumberOfNeutralLosses(); ++i) {
        const zv_umod_neutralloss loss(*source.getNeutralLoss(i), unimod);
        appendNeutralLoss(&loss);
    }
    for (int i = 0; i < source.getNumberOfPepNeutralLosses(); ++i) {
        const zv_umod_neutralloss loss(*source.getPepNeutralLoss(i), unimod);
        appendPepNeutralLoss(&loss);
    }
    copySite(*this, source);
    // The group is not taken from the source: each converted specificity gets 0.
    setSpecGroup(0);
}

void zv_umod_specificity::copyFrom(const zv_quant_specificity* source,
                                   const zv_umod_configfile& unimod) {
    if (source) {
        *this = zv_umod_specificity(*source, unimod);
    }
}

// Builds a complete modification from a local definition; its compositions are weighed with the
// elements of `unimod`.
zv_umod_modification::zv_umod_modification(const zv_quant_localdef& definition,
                                           const zv_umod_configfile& unimod) {
    for (int i = 0; i < definition.getNumberOfSpecificities(); ++i) {
        const zv_umod_specificity specificity(*definition.getSpecificity(i), unimod);
        appendSpecificity(&specificity);
    }
    // A definition without a delta yields a modification without one, which is not the same as the
    // zero delta of an unmodified entry.
    if (definition.haveDelta()) {
        const zv_umod_composition delta(*definition.getDelta(), unimod);
        setDelta(&delta);
    }
    for (int i = 0; i < definition.getNumberOfIgnores(); ++i) {
        const zv_umod_composition ignore(*definition.getIgnore(i), unimod);
        appendIgnore(&ignore);
    }
    // The one title serves as both names: lookups in the document go by title_, while isSameAs
    // compares the full name.
    title_ = fullName_ = definition.getTitle();
}

void zv_umod_modification::copyFrom(const zv_quant_localdef* definition,
                                    const zv_umod_configfile& unimod) {
    if (definition) {
        *this = zv_umod_modification(*definition, unimod);
    }
}

// Describes "no change" as a regular modification: one specificity and a delta without atoms.
zv_umod_modification::zv_umod_modification(const zv_quant_unmodified& definition) {
    zv_umod_specificity specificity;
    copySite(specificity, definition);
    appendSpecificity(&specificity);

    zv_umod_composition nothing;
    // Both masses are set explicitly, so that the delta holds 0 rather than no mass at all.
    nothing.setMonoMass(0);
    nothing.setAvgeMass(0);
    setDelta(&nothing);
    title_ = fullName_ = "unmodified";
}

void zv_umod_modification::copyFrom(const zv_quant_unmodified* definition) {
    if (definition) {
        *this = zv_umod_modification(*definition);
    }
}

// Reweighs the delta, the ignores and the losses in place for the isotopes of one component. Work
// on a copy if the unlabelled masses are still needed, for instance for another component.
void zv_umod_modification::updateMasses(const zv_umod_configfile& unimod,
                                        const zv_quant_component& component) {
    UnimodEditor::forEachComposition(*this, [&](zv_umod_composition& composition) {
        composition.updateMasses(unimod, component);
    });
}

} // namespace zentavo
