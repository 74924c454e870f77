#pragma once

#include "support/search.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kestrix_test {

/// A made-up search of any size, the same for the same shape and size:
///   typical    `size` spectra, half of them significant, and a fifth as many proteins in families
///   family     one family of `size` proteins
///   protein    one protein with `size` matches
///   reporter   as "typical", quantified by a 10-plex reporter method whose ions every spectrum has
///   precursor  as "typical", quantified by a light and heavy lysine label measured by precursor;
///              each match of a query carries the heavy label or not, as if by a coin's toss
/// Its queries are made as they are written. Nothing for a shape of another name.
std::optional<Search> generatedSearch(std::string_view shape, int size);

/// The same search with its generated queries made once and held in `queries`. A writer that
/// reads the queries in several passes, as the text results writer does, then makes none again.
Search heldInMemory(Search search);

/// A quantitation configuration file with the methods of the reporter and precursor searches.
std::string generatedQuantitationMethods();

} // namespace kestrix_test
