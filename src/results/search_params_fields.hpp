#pragma once

// What both formats of results file read the same way into the search parameters: the keys of
// the parameters section and the symbols of the masses section, each with its member and its
// conversion. The formats differ only in how a value is looked up.

#include "results/search_params_record.hpp"

#include <functional>
#include <string>
#include <vector>

namespace kestrix_internal {

/// The value of a search parameter; empty when the file does not state it.
using ParameterLookup = std::function<std::string(const std::string& key)>;

/// The mass of a symbol of the masses section; 0 when the file does not state it.
using MassLookup = std::function<double(const std::string& symbol)>;

/// The texts, numbers and switches of the parameters section, the user fields, the mass type
/// and the range of internal fragments.
void readParameterFields(const ParameterLookup& parameter, zv_searchparamsbase& record);

/// "key=value" lines, in the order given, for every parameter whose key starts with "_".
void readUserParameters(const std::vector<std::string>& keys,
                        const std::vector<std::string>& values, zv_searchparamsbase& record);

/// The residue, terminal and element masses, and which symbols the file states.
void readMassFields(const std::vector<std::string>& statedSymbols, const MassLookup& massOf,
                    zv_searchparamsbase& record);

} // namespace kestrix_internal
