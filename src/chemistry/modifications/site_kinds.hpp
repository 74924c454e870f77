#pragma once

#include "kestrix/chemistry/modification.hpp"

namespace kestrix_internal {

enum class Terminus { None, N, C };

/// What one MOD_TYPE means.
struct SiteKind {
    const char* key; ///< the name of the mod_file lines that carry its masses
    Terminus terminus;
    bool hasResidues;
};

/// Indexed by MOD_TYPE.
inline constexpr SiteKind kSiteKinds[zentavo::MOD_TYPE_______LAST] = {
    {"Residues", Terminus::None, true},
    {"Nterm", Terminus::N, false},
    {"Cterm", Terminus::C, false},
    {"ProteinNterm", Terminus::N, false},
    {"ProteinCterm", Terminus::C, false},
    {"ResiduesNterm", Terminus::N, true},
    {"ResiduesCterm", Terminus::C, true},
    {"ResiduesProteinNterm", Terminus::N, true},
    {"ResiduesProteinCterm", Terminus::C, true},
};

/// A number that is no MOD_TYPE has neither terminus nor residues.
constexpr SiteKind siteKindOf(int type) {
    return type >= 0 && type < zentavo::MOD_TYPE_______LAST ? kSiteKinds[type]
                                                            : SiteKind{"", Terminus::None, false};
}

inline void appendTo(ByMassType<std::vector<double>>& lists, MassPair masses) {
    lists.mono.push_back(masses.mono);
    lists.average.push_back(masses.average);
}

} // namespace kestrix_internal
