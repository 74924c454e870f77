#pragma once

namespace kestrix_internal {

/// The proton mass that every m/z of a precursor quantitation is derived with. Stored results
/// were computed with this value, not the more precise 1.00727646688.
inline constexpr double kMs1ProtonMass = 1.007276;

/// The m/z of a neutral mass at a charge; a negative charge removes protons. A charge of 0 gives
/// an infinity or NaN.
constexpr double calcMzFromRelMass(double mass, int charge) {
    return charge >= 0 ? mass / charge + kMs1ProtonMass : mass / -charge - kMs1ProtonMass;
}

/// The neutral mass of an m/z at a charge.
constexpr double calcRelMassFromMz(double mz, int charge) {
    return charge >= 0 ? charge * (mz - kMs1ProtonMass) : -charge * (mz + kMs1ProtonMass);
}

} // namespace kestrix_internal
