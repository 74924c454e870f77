#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// The statements that lay out an empty cache database, in the order they must run: the 37
/// tables, then the version row.
std::span<const std::string> cacheSchemaStatements();

/// The indexes that keep block reads of the keyless tables and point reads of the q/p list from
/// scanning a table. Made once the rows are in; they change no answer.
std::span<const std::string_view> cacheReadIndexStatements();

} // namespace kestrix_internal
