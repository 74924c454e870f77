#pragma once

namespace zentavo {
class zv_quant_method;
class zv_umod_configfile;
} // namespace zentavo

namespace kestrix_internal {

/// Adds the modifications that a quantitation method defines for itself, each in place of any
/// earlier one with its title.
void addLocalDefinitionsToUnimod(const zentavo::zv_quant_method& method,
                                 zentavo::zv_umod_configfile& unimod);

} // namespace kestrix_internal
