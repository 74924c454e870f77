#pragma once

// The text in which the reload cache holds the reloadable part of a match: tokens, each followed by
// a space. A double is its bytes in hexadecimal. A string ends in "*", and white space and "%" in
// it are written as "%" and two hexadecimal digits.

#include <memory>
#include <string>
#include <string_view>

#include "summary/records/peptide_data.hpp"

namespace kestrix_internal {

std::string storedText(const reloadableData_t& spectrum, const linearPeptideData_t& peptide);
std::string storedText(const reloadableData_t& spectrum, const linearPeptideData_t& alpha,
                       const linearPeptideData_t& beta, const zentavo::zv_linker_site& link);

// Both readers give null for a text that is empty or damaged.
std::unique_ptr<zv_peptide_impl_reloadable> readStoredLinear(std::string_view text);
std::unique_ptr<zv_peptide_impl_reloadable>
readStoredCrosslinked(std::string_view text, int query, const zentavo::zv_vorlexresults* results);

} // namespace kestrix_internal
