#pragma once

#include <string>
#include <vector>

namespace zentavo {

class zv_umod_specificity;

/// Where one site of a modification is offered: in a search form's short and long lists, and to
/// error-tolerant searches, which try unexpected modifications in a second pass.
class zv_spec_visibility {
public:
    zv_spec_visibility() = default;
    explicit zv_spec_visibility(std::string site, std::string position = "");

    /// A residue letter, "N-term" or "C-term".
    std::string getSite() const { return site_; }
    void setSite(std::string site);

    /// As zv_umod_specificity::getPosition; an empty one matches any position.
    std::string getPosition() const { return position_; }
    void setPosition(std::string position);

    bool inShortList() const { return inShortList_; }
    void showInShortList(bool shown) { inShortList_ = shown; }
    bool isHidden() const { return !inShortList_; }
    void setHidden(bool hidden) { inShortList_ = !hidden; }
    bool inLongList() const { return inLongList_; }
    void showInLongList(bool shown) { inLongList_ = shown; }
    bool inErrorTolerant() const { return inErrorTolerant_; }
    void useInErrorTolerant(bool used) { inErrorTolerant_ = used; }

    /// Whether a file or an edit has set it. Only then is it saved.
    bool isOveridden() const { return overridden_; }
    void setOveridden(bool overridden) { overridden_ = overridden; }

private:
    std::string site_;
    std::string position_;
    bool inShortList_ = false;
    bool inLongList_ = true;
    bool inErrorTolerant_ = true;
    bool overridden_ = false;
};

/// The visibility of one modification and of its sites, which are numbered from 0.
///
/// Where there is no such site, a lookup returns a spare one that belongs to no list and is the
/// pattern for those created later. A reference lasts until the number of sites changes.
class zv_mod_visibility {
public:
    /// The title without sites: "Phospho".
    std::string getName() const { return name_; }
    void setName(std::string name);

    int getNumberOfSpecs() const { return static_cast<int>(specificities_.size()); }
    void setNumberOfSpecs(int count);

    zv_spec_visibility& getSpecVisibility(int index);

    /// The first with this site whose position is the same, or where either position is empty.
    /// With `create`, one is appended if there is none.
    zv_spec_visibility& getSpecVisibility(std::string site, std::string position, bool create);
    zv_spec_visibility& getSpecVisibility(std::string site, bool create);

    /// Privacy is enabled for what the base file makes private; a group's file may then grant the
    /// modification by making it not private. It is withheld only while both flags are set.
    bool isPrivate() const { return private_; }
    void setPrivate(bool isPrivate) { private_ = isPrivate; }
    bool isPrivacyEnabled() const { return privacyEnabled_; }
    void setPrivacyEnabled(bool enabled) { privacyEnabled_ = enabled; }

    /// Whether a file or an edit has set the private flag.
    bool isOveridden() const { return overridden_; }
    void setOveridden(bool overridden) { overridden_ = overridden; }

    /// Whether it or any of its sites is overridden, which is when it is saved.
    bool hasOverrides() const;

    /// A deleted modification is left out of every file that is saved.
    bool isDeleted() const { return deleted_; }
    void setDeleted(bool deleted) { deleted_ = deleted; }

    /// Edits: they mark what they change as overridden, and return whether anything changed.
    bool updateIsPrivate(bool isPrivate);
    bool updateVisibilities(const zv_umod_specificity* specificity);

    /// Gives a Unimod specificity the flags of its site.
    void applyVisibilities(zv_umod_specificity* specificity);

    /// Makes site `index` what Unimod alone would show. Substitutions are in neither list.
    void getDefaults(int index, const zv_umod_specificity* specificity);

    /// Makes site `index` a residue that is in the long list and, unless `hidden`, the short one.
    void setDefaults(int index, char site, std::string position, bool hidden);
    void setDefaults(int index, char site, bool hidden);

private:
    std::vector<zv_spec_visibility> specificities_;
    std::string name_;
    zv_spec_visibility spare_;
    bool privacyEnabled_ = false;
    bool private_ = false;
    bool overridden_ = false;
    bool deleted_ = false;
};

} // namespace zentavo
