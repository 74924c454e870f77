#pragma once

/// The names of the lines of an instrument definition, other than the numbers of its series.
namespace kestrix_internal::fragmentation_keyword {

inline constexpr const char* kTitle = "title";
inline constexpr const char* kMinInternalMass = "minInternalMass";
inline constexpr const char* kMaxInternalMass = "maxInternalMass";
inline constexpr const char* kAcquisitionMode = "AcquisitionMode";
inline constexpr const char* kPercolate = "Option_PERCOLATE";
inline constexpr const char* kMlAdapterParam = "Option_ML_ADAPTER_PARAM";

} // namespace kestrix_internal::fragmentation_keyword
