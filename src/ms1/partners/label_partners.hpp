#pragma once

// The Unimod and mass side of building a label partner: a private copy of the search's Unimod
// configuration is given a component's local definitions and isotope substitutions, and a mass
// calculator is set up from it with the search's modifications.

#include <map>
#include <string>
#include <vector>

namespace zentavo {
class zv_aahelper;
class zv_quant_component;
class zv_quant_modgroup;
class zv_searchparams;
class zv_umod_configfile;
class zv_umod_modification;
} // namespace zentavo

namespace kestrix_internal {

/// Adds the group's local definitions to `umod`, replacing a modification of the same title.
void addGroupLocalDefinitions(zentavo::zv_umod_configfile& umod,
                              const zentavo::zv_quant_modgroup* group);

/// Adds the component's local definitions and applies its isotope substitutions (such as C to
/// 13C) to the elements, amino acids and the component's modifications of `umod`.
void applyComponentToUnimod(zentavo::zv_umod_configfile& umod,
                            const zentavo::zv_quant_component& component);

/// Shifts the modification's delta by its atoms of each element of `massShift` (element to the
/// change of its mono mass). True when the delta changed.
bool shiftModificationDelta(const zentavo::zv_umod_configfile& umod,
                            zentavo::zv_umod_modification& modification,
                            const std::map<std::string, double>& massShift);

/// Sets the mass calculator up with the masses of `umod` and the search's fixed and variable
/// modifications; false when one of them is not in `umod` or the masses are not valid.
bool initAaHelperFromSearch(zentavo::zv_aahelper& aahelper, const zentavo::zv_umod_configfile& umod,
                            const zentavo::zv_searchparams& searchParams);

/// The modification numbers of a modification string: "1" to "9", "A" to "W" for 10 to 32, and
/// 0 for anything else.
std::vector<int> modStringToNumbers(const std::string& text);

} // namespace kestrix_internal
