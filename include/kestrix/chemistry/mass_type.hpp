#pragma once

namespace zentavo {

/// Which of the two masses of a molecule is meant. All masses are in daltons.
enum MASS_TYPE {
    MASS_TYPE_MONO = 0, ///< monoisotopic: every atom is its element's commonest isotope
    MASS_TYPE_AVE = 1,  ///< average: isotopes weighted by their natural abundance
};

} // namespace zentavo

namespace kestrix_internal {

/// A value that exists once for each mass type. Any type but MASS_TYPE_MONO selects the average.
template <class T>
struct ByMassType {
    T mono{};
    T average{};

    constexpr T& operator[](zentavo::MASS_TYPE type) {
        return type == zentavo::MASS_TYPE_MONO ? mono : average;
    }
    constexpr const T& operator[](zentavo::MASS_TYPE type) const {
        return type == zentavo::MASS_TYPE_MONO ? mono : average;
    }
};

using MassPair = ByMassType<double>;

constexpr MassPair operator+(MassPair a, MassPair b) {
    return {a.mono + b.mono, a.average + b.average};
}
constexpr MassPair operator-(MassPair a, MassPair b) {
    return {a.mono - b.mono, a.average - b.average};
}

/// Residues, the amino acids of a chain, are written as the letters A to Z.
inline constexpr int kResidueCount = 26;

/// 0 to 25 for a letter of either case, -1 for any other character.
constexpr int residueIndex(char letter) {
    if (letter >= 'A' && letter <= 'Z') {
        return letter - 'A';
    }
    return letter >= 'a' && letter <= 'z' ? letter - 'a' : -1;
}

constexpr char residueLetter(int index) {
    return static_cast<char>('A' + index);
}

} // namespace kestrix_internal
