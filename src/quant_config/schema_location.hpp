#pragma once

#include <string>

namespace kestrix_internal {

inline constexpr const char* kQuantitationSchema1 = "quantitation_1";
inline constexpr const char* kQuantitationSchema2 = "quantitation_2";

/// The pairs of namespace and schema file for the two settings of a `zv_quant_configfile`, which
/// describes their forms. Empty if both are.
std::string quantitationSchemaLocation(const std::string& directory, const std::string& fileName);

} // namespace kestrix_internal
