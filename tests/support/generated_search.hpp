#pragma once

#include "support/search.hpp"

#include <optional>
#include <string_view>

namespace kestrix_test {

/// A made-up search of any size, the same for the same shape and size:
///   typical   `size` spectra, half of them significant, and a fifth as many proteins in families
///   family    one family of `size` proteins
///   protein   one protein with `size` matches
///   reporter  as "typical", quantified by a 10-plex reporter method whose ions every spectrum has
/// Its queries are made as they are written. Nothing for a shape of another name.
std::optional<Search> generatedSearch(std::string_view shape, int size);

} // namespace kestrix_test
