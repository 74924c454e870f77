#pragma once

#include "results/text/key_lines.hpp"

#include <string_view>

namespace kestrix_internal {

/// The kinds of query that a search may mix.
enum class QueryKind { Fingerprint, Msms, Sequence, Tag };

/// Whether the query whose section has these lines is of that kind. It can be of several.
bool isOfKind(const KeyLines& query, QueryKind kind);

/// Whether isOfKind() looks at lines with this key.
bool decidesKind(std::string_view key);

} // namespace kestrix_internal
