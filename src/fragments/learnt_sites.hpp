#pragma once

#include "kestrix/chemistry/modification_vector.hpp"

#include <bitset>
#include <string_view>
#include <vector>

namespace zentavo {
class zv_errs;
class zv_searchparams;
} // namespace zentavo

namespace kestrix_internal {

/// The sites of a search's variable modifications, as far as its matches have shown them.
///
/// A results file older than version 2.2 gives a modification's name, delta and neutral losses,
/// but not where it occurs.
class LearntSites {
public:
    /// The match that is being looked at; both texts are empty before the first.
    struct Example {
        std::string_view peptide;
        std::string_view mods;
    };

    explicit LearntSites(int modCount) : sites_(modCount) {}

    /// Whether the match showed anything new.
    bool learnFrom(Example match, zentavo::zv_errs& log);

    /// Element i is modification i + 1: null if the search has none of that number, and of type
    /// MOD_TYPE_______LAST until a match has shown it.
    zentavo::zv_modvector modifications(const zentavo::zv_searchparams& params,
                                        const zentavo::zv_masses& masses, Example match,
                                        zentavo::zv_errs& log) const;

private:
    struct Sites {
        int type = zentavo::MOD_TYPE_______LAST;
        std::bitset<kResidueCount> residues;

        bool add(std::string_view peptide, int column);
    };

    zentavo::zv_modification modification(int number, const zentavo::zv_searchparams& params,
                                          const zentavo::zv_masses& masses) const;

    std::vector<Sites> sites_;
};

} // namespace kestrix_internal
