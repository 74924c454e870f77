#pragma once

#include <string>
#include <vector>

namespace zentavo {
class zv_ms1quantitation;
} // namespace zentavo

namespace kestrix_internal {

/// The names of the report ratios of the quantitation's method, in its order; in the average
/// protocol the empty name alone, which stands for its one ratio.
std::vector<std::string> reportRatioNames(const zentavo::zv_ms1quantitation& quantitation);

} // namespace kestrix_internal
