/*
 * Works out which modifications and sites a user may see, applies that to a configuration, and
 * saves changed rules. A constructor takes defaults from the configuration, merges the base file
 * and then the group files, and writes the outcome back to the configuration; the steps depend on
 * that order. Overridden marks decide both how files merge and what gets saved. Saving replaces
 * the files that belong to the user and merely takes deleted entries out of others. The functions
 * for single groups load each group's file into a helper of its own.
 */
#include "kestrix/chemistry/visibility_helper.hpp"

#include "chemistry/unimod/editor.hpp"
#include "chemistry/unimod/specificity_text.hpp"
#include "chemistry/visibility/files.hpp"
#include "kestrix/chemistry/modification_file.hpp"
#include "kestrix/security/security.hpp"
#include "kestrix/security/session.hpp"
#include "platform/file.hpp"
#include "platform/string_hash.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <ranges>

namespace zentavo {

using namespace kestrix_internal;

namespace {

bool isSecured(const zv_session* session) {
    return session && session->isSecurityEnabled();
}

bool seesEverything(const zv_session* session) {
    // The security test comes first because it also covers a null session, which the calls after
    // it would dereference.
    return !isSecured(session) || session->getUserID() == zv_user::USERID_ADMINISTRATOR ||
           session->getUserID() == zv_user::USERID_CMDLINE;
}

std::vector<zv_group> configuredGroups() {
    const zv_security security;
    std::vector<zv_group> groups;
    for (const int id : security.getAllGroupIDs()) {
        groups.push_back(security.getGroupFromID(id));
    }
    return groups;
}

/// The groups that can have a file: none without security, and never the administrators.
std::vector<zv_group> ordinaryGroups(const zv_session* session) {
    std::vector<zv_group> groups =
        isSecured(session) ? configuredGroups() : std::vector<zv_group>();
    std::erase_if(groups, [](const zv_group& group) {
        return group.getID() == zv_group::GROUPID_ADMINISTRATORS;
    });
    return groups;
}

struct UserFiles {
    std::vector<std::string> names; ///< the base file first
    // Whether the base file may be replaced as well, not just the group files.
    bool administrator;
};

/// The files of `groupIDs` or, if there are none, of the session's user or of all groups.
UserFiles getUserGroupFileNames(const zv_session* session, const std::string& base, bool allGroups,
                                std::vector<int> groupIDs = {}) {
    // What an unrestricted user gets: the base file alone, with the right to replace it.
    UserFiles files{.names = {visibilityBaseFile(base)}, .administrator = true};
    if (groupIDs.empty()) {
        // Given group IDs bypass the session altogether. Without any, a null session ends here,
        // since it counts as unsecured.
        if (seesEverything(session)) {
            return files;
        }
        for (const zv_group& group : configuredGroups()) {
            if (allGroups || group.isUserInGroup(session->getUserID())) {
                groupIDs.push_back(group.getID());
            }
        }
    }
    // The administrators have no file, so their ID is taken out, and having found it sets the
    // flag. IDs for the administrators, 5 and 7 give the base file and the files of 5 and 7, with
    // the flag on.
    files.administrator = std::erase(groupIDs, zv_group::GROUPID_ADMINISTRATORS) > 0;
    for (const int id : groupIDs) {
        files.names.push_back(visibilityGroupFile(base, id));
    }
    return files;
}

bool isListed(const zv_group& group, const std::vector<std::string>& names) {
    return std::ranges::find(names, group.getName()) != names.end();
}

std::string unimodPosition(std::string_view text) {
    // Names leave out the "Any" that Unimod writes: "N-term" becomes "Any N-term", while "Protein
    // N-term" stays as it is.
    return text == "N-term" || text == "C-term" ? concat("Any ", text) : std::string(text);
}

/// The site that stands for a whole mod_file entry: its terminus or its first residue. Null if the
/// parentheses of the title name none.
zv_spec_visibility* firstSiteOf(std::string_view title, zv_mod_visibility& entry) {
    std::string_view sites = title.substr(title.rfind('(') + 1);
    // Drops the closing parenthesis, so "Phospho (ST)" leaves "ST". The test protects a title that
    // ends in "(", where nothing is left to drop.
    sites.remove_suffix(sites.empty() ? 0 : 1);

    const std::size_t blank = sites.rfind(' ');
    // Without a blank, npos + 1 wraps to 0 and the whole text is the last word.
    const std::string_view lastWord = sites.substr(blank + 1);
    // Must precede the residue case, which would take the "N" of "N-term" for a residue. "Protein
    // N-term" gives site "N-term" at position "Protein N-term".
    if (sites == "N-term" || sites == "C-term" || sites == "Protein N-term" ||
        sites == "Protein C-term") {
        return &entry.getSpecVisibility(std::string(lastWord), unimodPosition(sites), true);
    }
    if (lastWord.empty()) {
        return nullptr;
    }
    const std::string position =
        blank == std::string_view::npos ? "Anywhere" : unimodPosition(sites.substr(0, blank));
    // "ST" gives S at "Anywhere" and "N-term Q" gives Q at "Any N-term". The site is created if
    // the entry lacks it, so the result is not null here.
    return &entry.getSpecVisibility(std::string(1, lastWord.front()), position, true);
}

void resetSites(zv_mod_visibility& entry) {
    // Touches the three list flags only; the entry's privacy stays.
    for (int i = 0; i < entry.getNumberOfSpecs(); ++i) {
        zv_spec_visibility& site = entry.getSpecVisibility(i);
        site.showInShortList(true);
        site.showInLongList(true);
        site.useInErrorTolerant(false);
    }
}

} // namespace

/// `getModVisibility(name, true)` in constant time, for the length of one operation. It cannot be
/// kept for longer, since callers may rename entries.
class zv_mod_visibility_helper::NameIndex {
public:
    explicit NameIndex(zv_mod_visibility_helper& helper) : helper_(helper) {
        // Of entries with the same name the last one stays in the index, as getModVisibility finds
        // it by searching from the back.
        for (zv_mod_visibility& entry : helper.modifications_) {
            // The pointers stay valid while entries are added, because a deque does not move its
            // elements when it grows at the end.
            entries_[entry.getName()] = &entry;
        }
    }

    zv_mod_visibility& operator()(const std::string& name) {
        // An unknown name gets a null slot here, which the reference then fills with the new
        // entry.
        zv_mod_visibility*& entry = entries_[name];
        if (!entry) {
            entry = &helper_.appendEntry(name);
        }
        return *entry;
    }

private:
    zv_mod_visibility_helper& helper_;
    StringMap<zv_mod_visibility*> entries_;
};

zv_mod_visibility_helper::zv_mod_visibility_helper(const std::string& path) : administrator_(true) {
    // Holds just what this one file names, without defaults from a configuration.
    loadFromFile(path);
}

zv_mod_visibility_helper::zv_mod_visibility_helper(const std::vector<int>& groups,
                                                   const std::string& base,
                                                   zv_umod_configfile* unimod) {
    getDefaults(unimod);
    // The null session leaves the choice to the given groups; an empty list means the base file
    // alone.
    loadVisibility(nullptr, base, groups);
    setVisibilities(unimod);
}

zv_mod_visibility_helper::zv_mod_visibility_helper(const zv_session* session,
                                                   const std::string& base,
                                                   zv_umod_configfile* unimod) {
    getDefaults(unimod);
    loadVisibility(session, base);
    setVisibilities(unimod);
}

zv_mod_visibility_helper::zv_mod_visibility_helper(const zv_session* session,
                                                   const std::string& base, zv_modfile* modfile) {
    // For a mod_file the last step also removes entries that are to stay private.
    getDefaults(modfile);
    loadVisibility(session, base);
    setVisibilities(modfile);
}

// Does not look for an existing entry of that name; callers that want one entry per name search
// first.
zv_mod_visibility& zv_mod_visibility_helper::appendEntry(const std::string& name) {
    zv_mod_visibility& entry = modifications_.emplace_back(spare_);
    entry.setName(name);
    return entry;
}

zv_mod_visibility* zv_mod_visibility_helper::getModVisibility(const std::string& name,
                                                              bool create) {
    for (zv_mod_visibility& entry : modifications_ | std::views::reverse) {
        if (entry.getName() == name) {
            return &entry;
        }
    }
    return create ? &appendEntry(name) : nullptr;
}

zv_mod_visibility* zv_mod_visibility_helper::getModVisibility(int index) {
    // Never null: an index out of range gives the shared spare entry.
    return index >= 0 && index < std::ssize(modifications_) ? &modifications_[index] : &spare_;
}

void zv_mod_visibility_helper::removeModVisibilty(const std::string& name) {
    const auto found = std::ranges::find(modifications_, name, &zv_mod_visibility::getName);
    if (found != modifications_.end()) {
        // Marked, not erased: the positions of the other entries stay the same, and saving still
        // knows which name to take out of the files.
        found->setDeleted(true);
    }
}

// From and to the configurations.

void zv_mod_visibility_helper::getDefaults(const zv_umod_configfile* unimod) {
    for (int i = 0; unimod && i < unimod->getNumberOfModifications(); ++i) {
        const zv_umod_modification& mod = *unimod->getModificationByNumber(i);
        // Appended without a search, so that entry i belongs to modification i even if two titles
        // are equal. setVisibilities counts on this.
        zv_mod_visibility& entry = appendEntry(mod.getTitle());
        entry.setNumberOfSpecs(mod.getNumberOfSpecificities());
        for (int site = 0; site < mod.getNumberOfSpecificities(); ++site) {
            entry.getDefaults(site, mod.getSpecificity(site));
        }
    }
}

void zv_mod_visibility_helper::getDefaults(const zv_modfile* modfile) {
    NameIndex entryFor(*this);
    // Several mod_file entries can share one Unimod title: "Phospho (ST)" and "Phospho (Y)" both
    // lead to "Phospho", with the sites S and Y.
    for (int i = 0; modfile && i < modfile->getNumberOfModifications(); ++i) {
        const zv_modification& mod = *modfile->getModificationByNumber(i);
        const std::string title = mod.getTitle();
        if (!contains(title, '(')) {
            continue;
        }
        if (auto* site = firstSiteOf(title, entryFor(std::string(unimodTitleOf(title))))) {
            site->setHidden(mod.isHidden());
        }
    }
}

void zv_mod_visibility_helper::setVisibilities(zv_umod_configfile* unimod) {
    if (!unimod) {
        return;
    }
    // Pairs by position, not by name, so it needs the entries in the order in which getDefaults
    // made them. Entries that the files added come after those and are not reached.
    int index = 0;
    for (zv_umod_modification& mod : UnimodEditor::modificationsOf(*unimod)) {
        zv_mod_visibility& entry = *getModVisibility(index++);
        for (zv_umod_specificity& specificity : UnimodEditor::specificitiesOf(mod)) {
            entry.applyVisibilities(&specificity);
        }
        // A private modification stays in the Unimod configuration and is only flagged; the
        // mod_file variant leaves it out.
        mod.setPrivate(entry.isPrivate());
        mod.setPrivacyEnabled(entry.isPrivacyEnabled());
    }
}

void zv_mod_visibility_helper::setVisibilities(zv_modfile* modfile) {
    if (!modfile) {
        return;
    }
    NameIndex entryFor(*this);
    entryFor("dummy"); // part of the numbering, and of the files that a reset writes

    // The list is emptied and refilled in its old order, so the entries are read from a copy.
    // Whatever the loop skips is gone from the mod_file, including titles without parentheses.
    const zv_modfile all = *modfile;
    modfile->clearModifications();
    for (int i = 0; i < all.getNumberOfModifications(); ++i) {
        zv_modification mod = *all.getModificationByNumber(i);
        const std::string title = mod.getTitle();
        if (!contains(title, '(')) {
            continue;
        }
        zv_mod_visibility& entry = entryFor(std::string(unimodTitleOf(title)));
        // Both are needed: the first records that the base file declares the modification private,
        // the second may since have been lifted by a group file. Private in the base but public
        // for one of the user's groups means it is kept.
        if (entry.isPrivacyEnabled() && entry.isPrivate()) {
            continue;
        }
        // One site decides for the whole entry, so "Phospho (ST)" follows the flags of S. Without
        // a site the entry keeps the flags it came with.
        if (const zv_spec_visibility* site = firstSiteOf(title, entry)) {
            mod.setInErrorTolerant(site->inErrorTolerant());
            mod.setInShortList(site->inShortList());
            mod.setInLongList(site->inLongList());
        }
        modfile->appendModification(&mod);
    }
}

// From and to the files.

void zv_mod_visibility_helper::loadVisibility(const zv_session* session, const std::string& base,
                                              const std::vector<int>& groups) {
    UserFiles files = getUserGroupFileNames(session, base, /*allGroups=*/false, groups);
    fileNames_ = std::move(files.names);
    administrator_ = files.administrator;
    // The base file switches the whole mechanism on. If it is missing, group files are not read
    // either and the defaults stand.
    loaded_ = pathExists(fileNames_.front());
    if (!loaded_) {
        return;
    }
    loadFromFile(fileNames_.front());
    // Has to happen between the base file and the group files, because those may change isPrivate,
    // and the base file's verdict would be lost.
    for (zv_mod_visibility& entry : modifications_) {
        entry.setPrivacyEnabled(entry.isPrivate());
    }
    // With the base file alone the marks must stay, since they are what a later save writes.
    if (fileNames_.size() > 1) {
        clearOverrides();
    }
    // Among the group files the generous value wins: if group 5 takes a site off the short list
    // and group 7 shows it, a member of both sees it.
    for (const std::string& groupFile : fileNames_ | std::views::drop(1)) {
        loadFromFile(groupFile);
    }
}

void zv_mod_visibility_helper::loadFromFile(const std::string& path) {
    // A missing file is no error; the entries stay as they are.
    if (pathExists(path)) {
        // With a list of its own, one damaged file does not keep the next from being read.
        zv_errs problems;
        // A new index for each file includes the entries that the previous file added.
        readVisibilityFile(path, NameIndex(*this), problems);
        getErrorHandler()->appendErrors(problems);
    }
}

/// Lets the first group file that names something replace the base file's value.
void zv_mod_visibility_helper::clearOverrides() {
    // Only the marks go. The base file's values remain and hold wherever no group file says
    // otherwise.
    for (zv_mod_visibility& entry : modifications_) {
        entry.setOveridden(false);
        for (int i = 0; i < entry.getNumberOfSpecs(); ++i) {
            entry.getSpecVisibility(i).setOveridden(false);
        }
    }
}

bool zv_mod_visibility_helper::saveToFile(const std::string& path, bool reset) {
    // A reset changes the entries in memory too, not just the file.
    for (zv_mod_visibility& entry : modifications_) {
        if (reset && !entry.isDeleted()) {
            resetSites(entry);
        }
    }
    // The reset flag is also passed as `everything`, so a reset writes entries without a mark as
    // well.
    return writeVisibilityFile(path, modifications_, reset, *getErrorHandler());
}

bool zv_mod_visibility_helper::saveToGroupFiles(const zv_session* session, const std::string& base,
                                                bool reset) {
    const bool anyDeleted = std::ranges::any_of(modifications_, &zv_mod_visibility::isDeleted);
    if (!anyDeleted) {
        // Without deletions only the loaded files matter. Those the user may not replace are
        // skipped and count as success; the first failed save stops the rest.
        return std::ranges::all_of(fileNames_, [&](const std::string& path) {
            return !isOwnFile(path) || saveOwnFile(path, reset);
        });
    }
    // For a restricted user this adds the files of groups they do not belong to, since these may
    // name a deleted modification too.
    const UserFiles all = getUserGroupFileNames(session, base, /*allGroups=*/true);
    return std::ranges::all_of(all.names, [&](const std::string& path) {
        // No file is created just to leave something out of it.
        if (!pathExists(path)) {
            return true;
        }
        // The second test covers a base file that is not among the loaded names.
        const bool isOwn = isOwnFile(path) || (administrator_ && path == all.names.front());
        return isOwn ? saveOwnFile(path, reset) : removeDeletedFrom(path, reset);
    });
}

/// Whether the entries were loaded from the file and the user may replace it.
bool zv_mod_visibility_helper::isOwnFile(const std::string& path) const {
    const auto found = std::ranges::find(fileNames_, path);
    // The base file is first in the list and needs an administrator; a loaded group file does not.
    return found != fileNames_.end() && (administrator_ || found != fileNames_.begin());
}

bool zv_mod_visibility_helper::saveOwnFile(const std::string& path, bool reset) {
    // The special case below is for a base file that was loaded together with group files and is
    // saved without a reset. The size test also keeps front() from being called on an empty list.
    if (reset || fileNames_.size() <= 1 || path != fileNames_.front()) {
        return saveToFile(path, reset);
    }
    // Loading the groups' files cleared the marks on the base file's rules, and without them
    // those rules would not be saved.
    zv_mod_visibility_helper stored(path);
    getErrorHandler()->appendErrors(*stored.getErrorHandler());
    // The marks go on a copy, because the group files are saved after the base file from this
    // helper's entries and would otherwise take over its rules.
    zv_mod_visibility_helper merged = *this;
    // Only marks are taken from the stored file; values come from the entries held here. A deleted
    // entry is found by its name and stays deleted, so the file loses it.
    merged.overrideAllOf(stored);
    return writeVisibilityFile(path, merged.modifications_, /*everything=*/false,
                               *getErrorHandler());
}

/// Marks as overridden every modification and site that `other` holds.
void zv_mod_visibility_helper::overrideAllOf(zv_mod_visibility_helper& other) {
    NameIndex entryFor(*this);
    for (zv_mod_visibility& theirs : other.modifications_) {
        zv_mod_visibility& ours = entryFor(theirs.getName());
        ours.setOveridden(true);
        for (int i = 0; i < theirs.getNumberOfSpecs(); ++i) {
            const zv_spec_visibility& site = theirs.getSpecVisibility(i);
            // Sites are matched by site and position together, and one that is missing here is
            // created.
            ours.getSpecVisibility(site.getSite(), site.getPosition(), /*create=*/true)
                .setOveridden(true);
        }
    }
}

/// For a file that holds the rules of others, which this user's must not replace.
bool zv_mod_visibility_helper::removeDeletedFrom(const std::string& path, bool reset) {
    // Starting from the file's own content keeps its rules; of this helper's entries only the
    // names of deleted ones are used.
    zv_mod_visibility_helper stored(path);
    for (const zv_mod_visibility& entry : modifications_) {
        if (entry.isDeleted()) {
            stored.removeModVisibilty(entry.getName());
        }
    }
    const bool saved = stored.saveToFile(path, reset);
    // After the save, so that errors from loading and from saving are both passed on.
    getErrorHandler()->appendErrors(*stored.getErrorHandler());
    return saved;
}

// Group by group.

void zv_mod_visibility_helper::getDefaultUserGroups(const zv_session* session,
                                                    std::vector<std::string>& otherGroups,
                                                    std::vector<std::string>& userGroups) {
    for (const zv_group& group : ordinaryGroups(session)) {
        // The session is not null here, since without a secured one there are no groups to loop
        // over.
        const bool isMember = group.isUserInGroup(session->getUserID());
        (isMember ? userGroups : otherGroups).push_back(group.getName());
    }
}

void zv_mod_visibility_helper::getUserGroupVisibilty(const zv_session* session,
                                                     const std::string& modificationName,
                                                     const std::string& base,
                                                     std::vector<std::string>& privateGroups,
                                                     std::vector<std::string>& publicGroups) {
    for (const zv_group& group : ordinaryGroups(session)) {
        zv_mod_visibility_helper rules(visibilityGroupFile(base, group.getID()));
        // A group whose file is missing or does not name the modification is listed as private; it
        // takes an entry that is not private to be listed as public.
        const zv_mod_visibility* entry = rules.getModVisibility(modificationName, false);
        (!entry || entry->isPrivate() ? privateGroups : publicGroups).push_back(group.getName());
    }
}

bool zv_mod_visibility_helper::setUserGroupVisibilty(const zv_session* session,
                                                     const std::string& modificationName,
                                                     const std::string& base,
                                                     const std::vector<std::string>& privateGroups,
                                                     const std::vector<std::string>& publicGroups,
                                                     zv_errs* errs) {
    bool succeeded = true;
    for (const zv_group& group : ordinaryGroups(session)) {
        // A group in both lists is treated as private, and one in neither is left alone.
        const bool withdraw = isListed(group, privateGroups);
        if (!withdraw && !isListed(group, publicGroups)) {
            continue;
        }
        const std::string path = visibilityGroupFile(base, group.getID());
        zv_mod_visibility_helper rules(path);
        zv_mod_visibility* entry = rules.getModVisibility(modificationName, false);
        if (!entry) {
            entry = &rules.appendEntry(modificationName);
            // No entry means private in getUserGroupVisibilty, so a new one starts from that state
            // before the update is applied.
            entry->setPrivate(true);
        }
        // The validity test comes first, so a file that could not be read properly is not
        // overwritten. A save follows only if updateIsPrivate returns true.
        if (!rules.isValid() ||
            (entry->updateIsPrivate(withdraw) && !rules.saveToFile(path, false))) {
            // One failing group does not stop the others; the result is false at the end, and the
            // errors of each are collected if the caller passed a list.
            succeeded = false;
            if (errs) {
                errs->appendErrors(*rules.getErrorHandler());
            }
        }
    }
    return succeeded;
}

} // namespace zentavo
