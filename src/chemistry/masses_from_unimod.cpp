#include "kestrix/chemistry/masses.hpp"

#include "chemistry/unimod/weighing.hpp"
#include "kestrix/quant_config/component.hpp"
#include "platform/text.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// In the order of zv_masses::Element.
constexpr const char* kElementSymbols[] = {"H", "C", "N", "O"};

/// Every substitution reads the original table, so that they do not chain.
ElementMasses substituteIsotopes(const ElementMasses& natural,
                                 const zv_quant_component& component) {
    ElementMasses substituted = natural;
    for (int i = 0; i < component.getNumberOfIsotopes(); ++i) {
        const zv_quant_isotope& isotope = *component.getIsotope(i);
        if (const auto found = natural.find(isotope.getNew()); found != natural.end()) {
            substituted[isotope.getOld()] = found->second;
        }
    }
    return substituted;
}

} // namespace

zv_masses::zv_masses(const zv_umod_configfile& umod, bool useResidueDefaults) {
    copyFrom(&umod, useResidueDefaults);
}

zv_masses::zv_masses(const zv_umod_configfile& umod, const zv_quant_component& component)
    : zv_masses(umod) {
    applyIsotopes(&umod, &component);
}

void zv_masses::copyFrom(const zv_umod_configfile* umod, bool useResidueDefaults) {
    defaultValues(useResidueDefaults);
    if (!umod) {
        return;
    }
    for (int i = 0; i < umod->getNumberOfAminoAcids(); ++i) {
        const zv_umod_aminoacid& aminoAcid = *umod->getAminoAcidByNumber(i);
        if (const std::string title = aminoAcid.getTitle();
            title.size() == 1 && isAsciiLetter(title[0])) {
            storeUnmodifiedResidue(residueIndex(title[0]), massesOf(aminoAcid));
        }
    }
    for (int i = 0; i < kElementCount; ++i) {
        if (const zv_umod_element* found = umod->getElementByName(kElementSymbols[i])) {
            storeElement(i, massesOf(*found));
        }
    }
    writeAllLines();
}

void zv_masses::applyIsotopes(const zv_umod_configfile* umod, const zv_quant_component* component) {
    if (!umod || !component || component->getNumberOfIsotopes() < 1) {
        return;
    }
    const ElementMasses elements = substituteIsotopes(elementMassesOf(*umod), *component);
    for (int i = 0; i < umod->getNumberOfAminoAcids(); ++i) {
        const zv_umod_aminoacid& aminoAcid = *umod->getAminoAcidByNumber(i);
        if (const std::string title = aminoAcid.getTitle();
            title.size() == 1 && isAsciiUpper(title[0])) {
            storeUnmodifiedResidue(residueIndex(title[0]), weigh(aminoAcid, elements));
        }
    }
    for (int i = 0; i < kElementCount; ++i) {
        storeElement(i, massesOf(kElementSymbols[i], elements));
    }
}

} // namespace zentavo
