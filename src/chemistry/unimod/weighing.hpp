#pragma once

// From atoms to masses.

#include "kestrix/chemistry/mass_type.hpp"
#include "kestrix/chemistry/unimod/config_file.hpp"
#include "platform/string_hash.hpp"

namespace kestrix_internal {

inline MassPair massesOf(const zentavo::zv_umod_formula& formula) {
    return {formula.getMonoMass(), formula.getAvgeMass()};
}

inline MassPair massesOf(const zentavo::zv_umod_element& element) {
    return {element.getMonoMassAsNumber(), element.getAvgeMassAsNumber()};
}

/// The masses of elements by their exact title.
using ElementMasses = StringMap<MassPair>;

/// Of two elements with one title the later counts.
inline ElementMasses elementMassesOf(const zentavo::zv_umod_configfile& unimod) {
    ElementMasses masses;
    for (int i = 0; i < unimod.getNumberOfElements(); ++i) {
        const zentavo::zv_umod_element& element = *unimod.getElementByNumber(i);
        masses[element.getTitle()] = massesOf(element);
    }
    return masses;
}

/// An unknown symbol weighs 0.
inline MassPair massesOf(std::string_view symbol, const ElementMasses& elements) {
    const auto found = elements.find(symbol);
    return found == elements.end() ? MassPair{} : found->second;
}

/// The sum over the formula's atoms, where `massesOfAtom` weighs one atom given its symbol.
template <class AtomScale>
MassPair sumAtoms(const zentavo::zv_umod_formula& formula, AtomScale massesOfAtom) {
    MassPair sum;
    for (int i = 0; i < formula.getNumberOfElemRefs(); ++i) {
        const zentavo::zv_umod_elemref& atoms = *formula.getElemRef(i);
        const MassPair one = massesOfAtom(atoms.getSymbol());
        sum = sum + MassPair{atoms.getNumber() * one.mono, atoms.getNumber() * one.average};
    }
    return sum;
}

inline MassPair weigh(const zentavo::zv_umod_formula& formula, const ElementMasses& elements) {
    return sumAtoms(formula, [&](const std::string& symbol) { return massesOf(symbol, elements); });
}

} // namespace kestrix_internal
