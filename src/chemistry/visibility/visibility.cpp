#include "kestrix/chemistry/visibility.hpp"

#include "chemistry/unimod/specificity_text.hpp"
#include "kestrix/chemistry/unimod/specificity.hpp"

#include <algorithm>

namespace zentavo {

zv_spec_visibility::zv_spec_visibility(std::string site, std::string position)
    : site_(std::move(site)), position_(std::move(position)) {}

void zv_spec_visibility::setSite(std::string site) {
    site_ = std::move(site);
}

void zv_spec_visibility::setPosition(std::string position) {
    position_ = std::move(position);
}

void zv_mod_visibility::setName(std::string name) {
    name_ = std::move(name);
}

void zv_mod_visibility::setNumberOfSpecs(int count) {
    specificities_.resize(std::max(count, 0));
}

zv_spec_visibility& zv_mod_visibility::getSpecVisibility(int index) {
    return index >= 0 && index < getNumberOfSpecs() ? specificities_[index] : spare_;
}

zv_spec_visibility& zv_mod_visibility::getSpecVisibility(std::string site, std::string position,
                                                         bool create) {
    for (zv_spec_visibility& candidate : specificities_) {
        if (candidate.getSite() == site && (position.empty() || candidate.getPosition().empty() ||
                                            candidate.getPosition() == position)) {
            return candidate;
        }
    }
    if (!create) {
        return spare_;
    }
    spare_.setSite(std::move(site));
    spare_.setPosition(std::move(position));
    return specificities_.emplace_back(spare_);
}

zv_spec_visibility& zv_mod_visibility::getSpecVisibility(std::string site, bool create) {
    return getSpecVisibility(std::move(site), "", create);
}

bool zv_mod_visibility::hasOverrides() const {
    return overridden_ || std::ranges::any_of(specificities_, &zv_spec_visibility::isOveridden);
}

bool zv_mod_visibility::updateIsPrivate(bool isPrivate) {
    if (isPrivate == private_) {
        return false;
    }
    private_ = isPrivate;
    overridden_ = true;
    return true;
}

bool zv_mod_visibility::updateVisibilities(const zv_umod_specificity* specificity) {
    if (!specificity) {
        return false;
    }
    zv_spec_visibility& own =
        getSpecVisibility(specificity->getSite(), specificity->getPosition(), /*create=*/true);
    if (own.inShortList() == specificity->inShortList() &&
        own.inLongList() == specificity->inLongList() &&
        own.inErrorTolerant() == specificity->inErrorTolerant()) {
        return false;
    }
    own.showInShortList(specificity->inShortList());
    own.showInLongList(specificity->inLongList());
    own.useInErrorTolerant(specificity->inErrorTolerant());
    own.setOveridden(true);
    return true;
}

void zv_mod_visibility::applyVisibilities(zv_umod_specificity* specificity) {
    if (!specificity) {
        return;
    }
    const zv_spec_visibility& own =
        getSpecVisibility(specificity->getSite(), specificity->getPosition(), /*create=*/true);
    specificity->showInShortList(own.inShortList());
    specificity->showInLongList(own.inLongList());
    specificity->useInErrorTolerant(own.inErrorTolerant());
}

void zv_mod_visibility::getDefaults(int index, const zv_umod_specificity* specificity) {
    if (!specificity) {
        return;
    }
    const bool listed = !kestrix_internal::isSubstitution(*specificity);
    zv_spec_visibility& own = getSpecVisibility(index);
    own.setSite(specificity->getSite());
    own.setPosition(specificity->getPosition());
    own.showInShortList(listed && !specificity->isHidden());
    own.showInLongList(listed);
}

void zv_mod_visibility::setDefaults(int index, char site, std::string position, bool hidden) {
    zv_spec_visibility& own = getSpecVisibility(index);
    own.setSite(std::string(1, site));
    own.setPosition(std::move(position));
    own.setHidden(hidden);
    own.showInLongList(true);
}

void zv_mod_visibility::setDefaults(int index, char site, bool hidden) {
    setDefaults(index, site, "", hidden);
}

} // namespace zentavo
