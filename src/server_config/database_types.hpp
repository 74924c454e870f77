#pragma once

#include <array>
#include <string_view>

namespace kestrix_internal {

/// The types that the Databases section knows, as it writes them, by DATABASE_TYPE.
inline constexpr std::array<std::string_view, 3> kDatabaseTypeWords{"AA", "NA", "SL"};

} // namespace kestrix_internal
