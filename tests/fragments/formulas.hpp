/*
 * Supplies both sides of a fragment mass comparison. Formulas are weighed atom by atom and added
 * up to expected ion masses, and the same weights are loaded into the calculator under test, so
 * the two sides can agree to within kTolerance. A test builds a calculator with calculatorWith(),
 * describes a peptide with matchOf(), runs one ion series through fragmentsOf() and hands the
 * result to areIons() with its expected list.
 */
#pragma once

// Masses worked out from chemical formulas, independently of the library's tables.

#include "../chemistry/chemistry_support.hpp"
#include "kestrix/chemistry/fragmentation_rules.hpp"
#include "kestrix/chemistry/masses.hpp"
#include "kestrix/fragments/mass_calculator.hpp"

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace kestrix_test {

using Series = zentavo::zv_fragmentationrules;

inline constexpr double kTolerance = 1e-6;
// Taken off a sum of neutral atoms to get the mass of a singly charged positive ion.
inline constexpr double kElectron = 0.000549;
inline constexpr double kNoLimit = 1e9;

/// A formula such as "C2H3NO".
inline double weigh(const std::string& formula, zentavo::MASS_TYPE type = kMono) {
    // Local to the function, so the table is ready when kProton and kWater call weigh() during
    // static initialization.
    static const std::map<char, kestrix_internal::MassPair> elements = {
        {'H', {1.007825035, 1.00794}}, {'C', {12, 12.0107}},          {'N', {14.003074, 14.0067}},
        {'O', {15.99491463, 15.9994}}, {'P', {30.973762, 30.973761}}, {'S', {31.9720707, 32.065}}};
    double mass = 0;
    for (std::size_t at = 0; at < formula.size();) {
        // Element symbols are single letters; at() throws for a character that is not in the
        // table, so "Cl" would fail on the "l".
        const double atom = elements.at(formula[at++])[type];
        int count = 0;
        while (at < formula.size() && std::isdigit(formula[at]))
            count = 10 * count + formula[at++] - '0';
        // A missing count means one atom: "C2H3NO" adds 2 C, 3 H, 1 N and 1 O, or 57.021464
        // monoisotopic.
        mass += atom * (count > 0 ? count : 1);
    }
    return mass;
}

inline const std::map<char, std::string> kResidueFormulas = {
    {'A', "C3H5NO"},   {'C', "C3H5NOS"}, {'D', "C4H5NO3"}, {'E', "C5H7NO3"},
    {'F', "C9H9NO"},   {'G', "C2H3NO"},  {'I', "C6H11NO"}, {'K', "C6H12N2O"},
    {'L', "C6H11NO"},  {'M', "C5H9NOS"}, {'P', "C5H7NO"},  {'Q', "C5H8N2O2"},
    {'R', "C6H12N4O"}, {'S', "C3H5NO2"}, {'T', "C4H7NO2"}, {'V', "C5H9NO"}};

inline double residues(const std::string& letters, zentavo::MASS_TYPE type = kMono) {
    double mass = 0;
    for (const char letter : letters)
        mass += weigh(kResidueFormulas.at(letter), type);
    return mass;
}

// 1.007825035 - 0.000549 = 1.007276035.
inline const double kProton = weigh("H") - kElectron;
inline const double kWater = weigh("H2O");

// A b ion is its residues plus a proton: bIon("G") is 57.021464 + 1.007276 = 58.028740.
inline double bIon(const std::string& letters) {
    return residues(letters) + kProton;
}

// The water stands for the H and OH at the ends of the chain. With no letters it gives just water
// and a proton, which the tests use as the base of v(1) and w(1).
inline double yIon(const std::string& letters) {
    return residues(letters) + kWater + kProton;
}

/// A table with exactly the masses above; the built-in one is rounded.
inline zentavo::zv_masses exactMasses() {
    zentavo::zv_masses masses;
    masses.setHydrogenMass(weigh("H"), weigh("H", kAverage));
    masses.setCarbonMass(weigh("C"), weigh("C", kAverage));
    masses.setNitrogenMass(weigh("N"), weigh("N", kAverage));
    masses.setOxygenMass(weigh("O"), weigh("O", kAverage));
    for (const auto& [letter, formula] : kResidueFormulas) {
        masses.setResidueMasses(letter, weigh(formula), weigh(formula, kAverage));
        masses.setResidueModification(0, 0, 0, 0, std::string(1, letter).c_str());
    }
    return masses;
}

/// A made-up modification, with the same masses in both mass types.
struct Mod {
    // The place of a Mod in its list is the digit that selects it in a modification string,
    // counted from 1.
    const char* title;
    double delta;
    std::string sites{};
    int type = zentavo::MOD_TYPE_RESIDUE;
    std::vector<double> losses{};
    // Runs parallel to losses: entry i tells whether losses[i] is a required one.
    std::vector<bool> required{};
};

inline zentavo::zv_modvector modList(const std::vector<Mod>& mods) {
    const zentavo::zv_masses masses = exactMasses();
    zentavo::zv_modvector list;
    for (const Mod& mod : mods) {
        zentavo::zv_modification record(&masses);
        record.setTitle(mod.title);
        record.setModificationType(mod.type);
        for (const char residue : mod.sites)
            record.appendModifiedResidue(residue, 0, 0);
        record.setDelta(mod.delta, mod.delta);
        record.setNeutralLoss(mod.losses, mod.losses, mod.required);
        list.appendModification(&record);
    }
    return list;
}

inline zentavo::zv_aahelper calculatorWith(const std::vector<Mod>& variable = {},
                                           const std::vector<Mod>& fixed = {}) {
    const zentavo::zv_masses masses = exactMasses();
    const zentavo::zv_modvector fixedList = modList(fixed);
    const zentavo::zv_modvector variableList = modList(variable);
    zentavo::zv_aahelper calculator;
    calculator.setMasses(&masses);
    calculator.setAvailableModifications(&fixedList, &variableList);
    return calculator;
}

/// A linear match whose strings are not checked in any way.
inline zentavo::zv_peptide matchOf(const std::string& peptide, const std::string& mods = "",
                                   int charge = 2) {
    // The arguments go by position. A modification string has one character for the N-terminus,
    // one for each residue and one for the C-terminus, so "GSK" takes five, as in "00100".
    return {1, 1, 0, 0, 0, 0, charge, 0, peptide, 0, mods, 0, "", 0, 0};
}

struct Ion {
    std::string label;
    double mz;
};

/// What one calculation gave.
struct Fragments {
    bool succeeded = false;
    std::vector<zentavo::zv_fragment> ions;
    std::vector<std::string> errors;
};

inline Fragments
fragmentsOf(const zentavo::zv_aahelper& calculator, const zentavo::zv_peptide& match, int series,
            zentavo::zv_aahelper::FRAG_NL losses = zentavo::zv_aahelper::FRAG_NL_PRIMARY) {
    Fragments result;
    // Repeats stay separate entries, so that tests can count messages exactly.
    zentavo::zv_errs errors(zentavo::zv_errs::sev_warn, /*combineRepeats=*/false);
    // Asks for charge 1 and a window from 0 to kNoLimit, whatever the charge of the match.
    result.succeeded = calculator.calcFragmentsEx(&match, series, 1, 0, kNoLimit, kMono,
                                                  &result.ions, &errors, losses);
    // Error entries are numbered from 1, not 0.
    for (int entry = 1; entry <= errors.getNumberOfErrors(); ++entry)
        result.errors.push_back(errors.getErrorString(entry));
    return result;
}

/// A calculation without errors gave exactly these ions.
inline testing::AssertionResult areIons(const Fragments& actual, const std::vector<Ion>& expected,
                                        double tolerance = kTolerance) {
    // The sizes are compared first, because a mismatch keeps the loop below from indexing past the
    // end of actual.ions. The order of the ions counts too, and an empty expectation still demands
    // success without errors.
    bool same = actual.succeeded && actual.errors.empty() && actual.ions.size() == expected.size();
    for (std::size_t i = 0; same && i < expected.size(); ++i) {
        same = actual.ions[i].getLabel() == expected[i].label &&
               std::abs(actual.ions[i].getMass() - expected[i].mz) <= tolerance;
    }
    if (same)
        return testing::AssertionSuccess();
    // operator<< returns a reference to the temporary; plain auto copies the object, so it
    // outlives this statement.
    auto failure = testing::AssertionFailure() << testing::PrintToString(actual.errors);
    for (const auto& ion : actual.ions)
        failure << "\n     got " << ion.getLabel() << " at " << ion.getMass();
    for (const Ion& ion : expected)
        failure << "\nexpected " << ion.label << " at " << ion.mz;
    return failure;
}

} // namespace kestrix_test
