/*
 * Translates between Unimod specificities and the text in parentheses of a mod_file name. Callers
 * fill a pending list, pop its first element as leader and pass both to collectSiteGroup, which
 * classifies the leader by two tables and removes its group mates from the list. Names are looked
 * up by building every group's text and comparing, not by parsing.
 */
#include "chemistry/unimod/specificity_text.hpp"

#include "kestrix/chemistry/unimod/config_file.hpp"
#include "platform/text.hpp"

namespace kestrix_internal {

using namespace zentavo;

namespace {

/// A position and site that stand for a terminus, whichever residue is there.
constexpr struct {
    std::string_view position;
    std::string_view site;
    // Becomes the only site of the group, so "Protein N-term" reads the same whether the site is
    // "N-term" or "-".
    const char* text;
    MOD_TYPE type;
} kBareTermini[] = {
    {"Anywhere", "N-term", "N-term", MOD_TYPE_N_TERM},
    {"Anywhere", "C-term", "C-term", MOD_TYPE_C_TERM},
    {"Any N-term", "N-term", "N-term", MOD_TYPE_N_TERM},
    {"Any C-term", "C-term", "C-term", MOD_TYPE_C_TERM},
    {"Protein N-term", "N-term", "Protein N-term", MOD_TYPE_N_PROTEIN},
    {"Protein N-term", "-", "Protein N-term", MOD_TYPE_N_PROTEIN},
    {"Protein C-term", "C-term", "Protein C-term", MOD_TYPE_C_PROTEIN},
    {"Protein C-term", "-", "Protein C-term", MOD_TYPE_C_PROTEIN},
};

/// What a position means with any other site.
constexpr struct {
    std::string_view position;
    const char* prefix;
    MOD_TYPE type;
} kResiduePositions[] = {
    {"Anywhere", "", MOD_TYPE_RESIDUE},
    {"Any N-term", "N-term ", MOD_TYPE_N_TERM_RESIDUE},
    {"Any C-term", "C-term ", MOD_TYPE_C_TERM_RESIDUE},
    {"Protein N-term", "Protein N-term ", MOD_TYPE_N_PROTEIN_RESIDUE},
    {"Protein C-term", "Protein C-term ", MOD_TYPE_C_PROTEIN_RESIDUE},
};

void takeSitesOfGroup(SpecificityList& pending, int group, std::set<std::string>& sites) {
    // The predicate collects while it removes. The set sorts the sites and merges repeats, so T, S
    // and S become "ST".
    pending.remove_if([&](const zv_umod_specificity* specificity) {
        if (specificity->getSpecGroup() != group) {
            return false;
        }
        sites.insert(specificity->getSite());
        return true;
    });
}

} // namespace

std::string SiteGroup::titleSuffix() const {
    return concat(" (", prefix, join(sites, ""), ')');
}

SpecificityList getSpecificityList(const zv_umod_modification& mod) {
    SpecificityList list;
    // The list borrows the modification's specificities and is valid only as long as they are.
    for (int i = 0; i < mod.getNumberOfSpecificities(); ++i) {
        list.push_back(mod.getSpecificity(i));
    }
    return list;
}

SiteGroup collectSiteGroup(SpecificityList& pending, const zv_umod_specificity& leader) {
    const std::string position = leader.getPosition();
    const std::string site = leader.getSite();
    // Bare termini come first, because their positions recur in the second table, where site
    // "N-term" at "Any N-term" would read "N-term N-term".
    for (const auto& row : kBareTermini) {
        if (row.position == position && row.site == site) {
            // The pending list stays as it is, so residues with the same group number still get a
            // name of their own.
            return {&leader, row.type, "", {row.text}};
        }
    }
    for (const auto& row : kResiduePositions) {
        if (row.position == position) {
            // A leader Q at "Any N-term" with a group mate E gives the prefix "N-term " and the
            // text "N-term EQ".
            SiteGroup group{&leader, row.type, row.prefix, {site}};
            takeSitesOfGroup(pending, leader.getSpecGroup(), group.sites);
            return group;
        }
    }
    // A position in neither table gives a group without sites, whose suffix is " ()".
    return {&leader, MOD_TYPE_RESIDUE, "", {}};
}

std::pair<std::string, std::string> unimod2SpecString(SpecificityList& pending,
                                                      const zv_umod_specificity* specificity) {
    const SiteGroup group = collectSiteGroup(pending, *specificity);
    return {group.prefix, join(group.sites, "")};
}

std::pair<std::string, std::string> specString2Unimod(std::string text) {
    const std::vector<std::string_view> words = split(text, ' ');
    if (text.starts_with("protein")) {
        // A lone "protein" has no second word to index.
        if (words.size() == 1) {
            return {"", text};
        }
        // "protein n-term q" gives site "q"; "protein n-term" has no residue, so the terminus is
        // the site. The position is "protein n-term" in both cases.
        return {std::string(words[words.size() > 2 ? 2 : 1]), concat(words[0], ' ', words[1])};
    }
    if (text.starts_with("n-term") || text.starts_with("c-term")) {
        // A lone "n-term" is its own site, at "any n-term".
        return {std::string(words[words.size() > 1 ? 1 : 0]), concat("any ", words[0])};
    }
    return {text, "anywhere"};
}

std::vector<SiteGroup> siteGroupsOf(const zv_umod_modification& mod) {
    std::vector<SiteGroup> groups;
    for (SpecificityList pending = getSpecificityList(mod); !pending.empty();) {
        // The reference is to the specificity, not to the list node, so it outlives the pop.
        // Popping first keeps the leader from being collected as its own mate.
        const zv_umod_specificity& leader = *pending.front();
        pending.pop_front();
        groups.push_back(collectSiteGroup(pending, leader));
    }
    return groups;
}

std::optional<SiteGroup> findSiteGroup(const zv_umod_modification& mod, std::string_view name) {
    // Once the title is consumed, "Phospho (ST)" leaves " (ST)", which is what titleSuffix builds.
    if (consumePrefix(name, mod.getTitle())) {
        for (SiteGroup& group : siteGroupsOf(mod)) {
            if (group.titleSuffix() == name) {
                return std::move(group);
            }
        }
    }
    return std::nullopt;
}

std::string_view unimodTitleOf(std::string_view name) {
    const std::size_t open = name.rfind('(');
    // In "Phospho (ST)" the parenthesis is at 8, so 7 characters remain. A name that starts with
    // its last parenthesis gives an empty title.
    return open == std::string_view::npos ? name : name.substr(0, open > 0 ? open - 1 : 0);
}

bool isSubstitution(const zv_umod_specificity& specificity) {
    return specificity.getClassification() == "AA substitution";
}

bool isSelected(const zv_umod_specificity& specificity, unsigned int flags) {
    // A substitution answers to its own flag alone, whether hidden or not.
    if (isSubstitution(specificity)) {
        return flags & zv_umod_configfile::MODFILE_FLAGS_AASUBST;
    }
    return flags & (specificity.isHidden() ? zv_umod_configfile::MODFILE_FLAGS_HIDDEN
                                           : zv_umod_configfile::MODFILE_FLAGS_REGULAR);
}

} // namespace kestrix_internal
