#pragma once

// Unimod gives each site of a modification as a site, a position and a group number. A mod_file
// name gives the sites of one group in parentheses: "Phospho (ST)", "Gln->pyro-Glu (N-term Q)".

#include "kestrix/chemistry/modification.hpp"

#include <list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentavo {
class zv_umod_modification;
class zv_umod_specificity;
} // namespace zentavo

namespace kestrix_internal {

/// The specificities of one modification that are not yet part of a name.
using SpecificityList = std::list<const zentavo::zv_umod_specificity*>;

/// The sites that share one mod_file name.
struct SiteGroup {
    /// The group's first specificity, whose position, flags and losses hold for all.
    const zentavo::zv_umod_specificity* leader = nullptr;
    zentavo::MOD_TYPE type = zentavo::MOD_TYPE_RESIDUE;
    std::string prefix;          ///< empty, or a terminus and a blank: "N-term "
    std::set<std::string> sites; ///< residue letters, or one terminus: "Protein N-term"

    /// What follows the Unimod title in the name: " (N-term Q)".
    std::string titleSuffix() const;
};

SpecificityList getSpecificityList(const zentavo::zv_umod_modification& mod);

/// The group that `leader` starts. Unless that is a bare terminus, it takes every specificity with
/// the same group number out of `pending`, whatever its position.
SiteGroup collectSiteGroup(SpecificityList& pending, const zentavo::zv_umod_specificity& leader);

/// The same as text: the prefix, and the sites run together.
std::pair<std::string, std::string>
unimod2SpecString(SpecificityList& pending, const zentavo::zv_umod_specificity* specificity);

/// The site and position that a lower-case text in parentheses stands for, in lower case too:
/// "n-term q" gives "q" and "any n-term".
std::pair<std::string, std::string> specString2Unimod(std::string text);

/// Every group of the modification, in the order of their leaders.
std::vector<SiteGroup> siteGroupsOf(const zentavo::zv_umod_modification& mod);

/// The first group that gives exactly this mod_file name.
std::optional<SiteGroup> findSiteGroup(const zentavo::zv_umod_modification& mod,
                                       std::string_view name);

/// The Unimod title in a mod_file name: what precedes the last "(" and the blank before it.
std::string_view unimodTitleOf(std::string_view name);

bool isSubstitution(const zentavo::zv_umod_specificity& specificity);

/// Whether a combination of MODFILE_FLAGS asks for the specificity.
bool isSelected(const zentavo::zv_umod_specificity& specificity, unsigned int flags);

} // namespace kestrix_internal
