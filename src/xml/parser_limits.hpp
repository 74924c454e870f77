#pragma once

#include <xercesc/util/XercesDefs.hpp>

namespace kestrix_internal {

/// None of the formats defines entities; "&amp;" and its like do not count.
inline constexpr XMLSize_t kMaxEntityExpansions = 100;

/// Documents are walked recursively, here and in Xerces, and none of the formats comes near this.
/// Deeper, Xerces's own look-up of each element's namespace prefix would take time that grows
/// with the square of the depth.
inline constexpr int kMaxElementDepth = 500;

/// What a parser throws for an element deeper than `kMaxElementDepth`.
inline constexpr const char16_t* kNestedTooDeeply = u"elements are nested too deeply";

} // namespace kestrix_internal
