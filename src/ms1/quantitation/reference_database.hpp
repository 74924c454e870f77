#pragma once

#include <string>

namespace zentavo {
class zv_searchparams;
} // namespace zentavo

namespace kestrix_internal {

/// The number, from 1, of the first database of the search named `name` exactly; -1 for none.
int databaseNumberNamed(const zentavo::zv_searchparams& params, const std::string& name);

} // namespace kestrix_internal
