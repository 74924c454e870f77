#pragma once

// A peptide of L residues has L + 2 columns: its N-terminus, its residues and its C-terminus.

#include "kestrix/chemistry/masses.hpp"
#include "platform/text.hpp"

#include <cmath>
#include <string_view>

namespace kestrix_internal {

inline constexpr char kNTerminusSymbol = '[';
inline constexpr char kCTerminusSymbol = ']';

constexpr int columnCount(std::string_view peptide) {
    return static_cast<int>(peptide.size()) + 2;
}

constexpr int lastColumn(std::string_view peptide) {
    return columnCount(peptide) - 1;
}

/// The residue's letter, or the symbol of a terminus.
constexpr char symbolAt(std::string_view peptide, int column) {
    if (column == 0)
        return kNTerminusSymbol;
    return column == lastColumn(peptide) ? kCTerminusSymbol : peptide[column - 1];
}

/// Modification strings count '0' to '9' and then on from 'A'. Unlike a search, a calculator may
/// have more than 32 modifications, so these two know no limit.
constexpr int numberOfCode(char code) {
    return isAsciiDigit(code) ? code - '0' : code - 'A' + 10;
}

constexpr char codeOfNumber(int number) {
    return static_cast<char>(number < 10 ? '0' + number : 'A' + (number - 10));
}

/// What the fixed modification of a residue sheds in a fragment.
inline double fixedLossOf(char residue, const zentavo::zv_masses& masses, zentavo::MASS_TYPE type) {
    return masses.getResidueMass(type, residue) - masses.getFragResidueMass(type, residue);
}

/// The m/z of a neutral mass that has gained or lost `charge` protons; for 0, the mass itself.
inline double massToCharge(double mass, int charge, const zentavo::zv_masses& masses,
                           zentavo::MASS_TYPE type) {
    if (charge == 0)
        return mass;
    const double proton = masses.getHydrogenMass(type) - masses.getElectronMass();
    return mass / std::abs(static_cast<double>(charge)) + (charge > 0 ? proton : -proton);
}

} // namespace kestrix_internal
