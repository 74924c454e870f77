#pragma once

// The names and the format of the visibility files.

#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace zentavo {
class zv_errs;
class zv_mod_visibility;
} // namespace zentavo

namespace kestrix_internal {

/// The base path of the rules that govern a configuration file.
std::string visibilityBaseBeside(std::string_view configFileName);

std::string visibilityBaseFile(const std::string& base);
std::string visibilityGroupFile(const std::string& base, int groupID);

/// Gives the entry for a modification's name, creating it if need be.
using VisibilityLookup = std::function<zentavo::zv_mod_visibility&(const std::string&)>;

/// Merges a file into the entries and marks what it names as overridden. Where that is overridden
/// already, the more generous value wins.
void readVisibilityFile(const std::string& path, const VisibilityLookup& entryFor,
                        zentavo::zv_errs& errors);

/// Repeats the first of `problems` as a warning: the configuration is usable, but may show more
/// than its administrators meant.
void warnOfUnreadRules(const zentavo::zv_errs& problems, zentavo::zv_errs& errors);

/// Writes what is overridden or, with `everything`, all that is not deleted.
bool writeVisibilityFile(const std::string& path, std::deque<zentavo::zv_mod_visibility>& entries,
                         bool everything, zentavo::zv_errs& errors);

} // namespace kestrix_internal
