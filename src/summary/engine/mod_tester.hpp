#pragma once

#include <string_view>

namespace zentavo {
class zv_quant_modgroup;
}

namespace kestrix_internal {

class zv_peptidesummarybase;

class VarModTester {
public:
    /// Whether a match satisfies a modification group of a quantitation method. The three texts
    /// are in lower case, and the engine's varModCodeTable() has been filled.
    static bool test(const zv_peptidesummarybase& engine, const zentavo::zv_quant_modgroup* group,
                     std::string_view varMods, std::string_view summedMods,
                     std::string_view sequence, bool atProteinNTerm, bool atProteinCTerm);
};

} // namespace kestrix_internal
