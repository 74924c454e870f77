#pragma once

#include "kestrix/chemistry/visibility.hpp"
#include "kestrix/logging/errors.hpp"

#include <deque>
#include <string>
#include <vector>

namespace zentavo {

class zv_modfile;
class zv_session;
class zv_umod_configfile;

/// The administrators' rules on which modifications a user is offered.
///
/// The rules lie in small XML files named after a base path B: "B.conf" holds for everyone, and
/// "B.7.conf" for the members of group 7. For zv_modfile and zv_umod_configfile, B is
/// "unimod/specificity_visibility" in their file's folder. Without the base file no rule applies.
///
/// What a group's file names replaces the base file's values. Among a user's groups the most
/// generous wins: a site is shown if any shows it, and a modification is private only if all that
/// name it say so. Problems in a file are recorded here; what was read before them stays.
class zv_mod_visibility_helper : public zv_errors {
public:
    zv_mod_visibility_helper() = default;

    /// Holds what the one file says, if it exists, on behalf of an administrator.
    explicit zv_mod_visibility_helper(const std::string& path);

    /// These start from what the configuration itself shows, load the files of the groups or of the
    /// session's user, and call `setVisibilities`. No groups, no session and a session without
    /// security all stand for an administrator.
    zv_mod_visibility_helper(const std::vector<int>& groups, const std::string& base,
                             zv_umod_configfile* unimod);
    zv_mod_visibility_helper(const zv_session* session, const std::string& base,
                             zv_umod_configfile* unimod);
    zv_mod_visibility_helper(const zv_session* session, const std::string& base,
                             zv_modfile* modfile);

    /// The last entry with exactly this name; if there is none, a new one or null. Pointers to
    /// entries last as long as the object.
    zv_mod_visibility* getModVisibility(const std::string& name, bool create);

    /// Counts from 0; the first entries follow the order of Unimod's modifications. Out of range it
    /// gives a spare entry, the pattern for those created later, and never null.
    zv_mod_visibility* getModVisibility(int index);

    /// Marks the first entry with this name as deleted.
    void removeModVisibilty(const std::string& name);

    /// Sets the flags of each modification, from the entry with its number, and of its sites.
    /// Nothing is removed.
    void setVisibilities(zv_umod_configfile* unimod);

    /// Sets the list flags of each entry from its first site. Removes those that are private, for
    /// administrators too, and those whose title has no sites in parentheses.
    void setVisibilities(zv_modfile* modfile);

    /// Whether private modifications are to be withheld: there is a base file, and the user is no
    /// administrator.
    bool hasPrivacy() const { return loaded_ && !administrator_; }

    /// Saves what is overridden. With `reset` it saves everything, after putting every site in both
    /// lists and out of error-tolerant searches. Refuses while an error is recorded, since the
    /// rules that could not be read would be lost.
    bool saveToFile(const std::string& path, bool reset);

    /// Saves to the files of the user's groups and, for an administrator, to the base file. If an
    /// entry is deleted, only files that exist are written. The entry then also leaves the base
    /// file and the files of all other groups, whose remaining rules stay.
    bool saveToGroupFiles(const zv_session* session, const std::string& base, bool reset);

    // The remaining members append to, or read, lists of group names. They pass over the
    // administrators' group, and do nothing unless the session has security on.

    /// Sorts the groups into those that the session's user is not in and those that the user is in.
    static void getDefaultUserGroups(const zv_session* session,
                                     std::vector<std::string>& otherGroups,
                                     std::vector<std::string>& userGroups);

    /// Sorts the groups into those whose file does not grant the modification and those whose does.
    static void getUserGroupVisibilty(const zv_session* session,
                                      const std::string& modificationName, const std::string& base,
                                      std::vector<std::string>& privateGroups,
                                      std::vector<std::string>& publicGroups);

    /// Withdraws the modification from `privateGroups` and grants it to `publicGroups`; a group in
    /// both counts as private. A file that cannot be read is left alone. That, or a failed save,
    /// is recorded in `errs` (if not null) and gives false; the other groups are still served.
    static bool setUserGroupVisibilty(const zv_session* session,
                                      const std::string& modificationName, const std::string& base,
                                      const std::vector<std::string>& privateGroups,
                                      const std::vector<std::string>& publicGroups,
                                      zv_errs* errs = nullptr);

private:
    class NameIndex;

    zv_mod_visibility& appendEntry(const std::string& name);
    void getDefaults(const zv_umod_configfile* unimod);
    void getDefaults(const zv_modfile* modfile);
    void loadVisibility(const zv_session* session, const std::string& base,
                        const std::vector<int>& groups = {});
    void loadFromFile(const std::string& path);
    void clearOverrides();
    bool isOwnFile(const std::string& path) const;
    bool saveOwnFile(const std::string& path, bool reset);
    bool removeDeletedFrom(const std::string& path, bool reset);
    void overrideAllOf(zv_mod_visibility_helper& other);

    std::deque<zv_mod_visibility> modifications_;
    zv_mod_visibility spare_;
    std::vector<std::string> fileNames_; ///< the base file first
    bool administrator_ = false;
    bool loaded_ = false;
};

} // namespace zentavo
