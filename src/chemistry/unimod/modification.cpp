/*
 * Answers what one modification's specificities say about a site and turns them into mod_file
 * names. The names are built by the shared grouping code, which takes specificities out of a
 * pending list until none is left.
 */
#include "kestrix/chemistry/unimod/modification.hpp"

#include "chemistry/unimod/specificity_text.hpp"
#include "platform/text.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

const zv_umod_specificity* zv_umod_modification::getSpecificityBySite(const char* site) const {
    // A site may occur at several positions; the first one in list order is returned.
    for (const zv_umod_specificity& specificity : specificities_) {
        if (specificity.getSite() == viewOf(site)) {
            return &specificity;
        }
    }
    return nullptr;
}

const zv_umod_specificity*
zv_umod_modification::getSpecificityBySiteAndPosition(const char* site,
                                                      const char* position) const {
    for (const zv_umod_specificity& specificity : specificities_) {
        if (specificity.getSite() == viewOf(site) &&
            specificity.getPosition() == viewOf(position)) {
            return &specificity;
        }
    }
    return nullptr;
}

std::vector<std::string> zv_umod_modification::getModFileList(unsigned int flags) const {
    std::vector<std::string> names;
    for (SpecificityList pending = getSpecificityList(*this); !pending.empty();) {
        const zv_umod_specificity& leader = *pending.front();
        pending.pop_front();
        // The leader alone is tested. If it fails, its group mates stay pending and one of them
        // may lead: a hidden S and a regular T in one group give "(T)" for the regular flag.
        if (isSelected(leader, flags)) {
            names.push_back(getTitle() + collectSiteGroup(pending, leader).titleSuffix());
        }
    }
    std::ranges::stable_sort(names, LessIgnoringCase());
    return names;
}

int zv_umod_modification::findSpecGroup(const char* name) const {
    // The name must match in full, case included; otherwise the result is -1.
    const auto group = findSiteGroup(*this, viewOf(name));
    return group ? group->leader->getSpecGroup() : -1;
}

} // namespace zentavo
