#include "kestrix/system/file_utilities.hpp"

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentavo {
namespace {

constexpr mode_t kOwnerRights = S_IRUSR | S_IWUSR;
constexpr mode_t kGroupRightsOnFile = S_IRGRP | S_IWGRP;
/// The set-group-ID bit makes what is created in a folder belong to the folder's group.
constexpr mode_t kGroupRightsOnFolder = S_IRWXG | S_ISGID;

std::optional<gid_t> findGroup(const std::string& name) {
    std::vector<char> storage(1024);
    group entry;
    group* found = nullptr;
    while (::getgrnam_r(name.c_str(), &entry, storage.data(), storage.size(), &found) == ERANGE)
        storage.resize(2 * storage.size());
    return found ? std::optional(found->gr_gid) : std::nullopt;
}

std::optional<gid_t> findFirstGroup(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (const auto id = findGroup(name))
            return id;
    }
    return std::nullopt;
}

/// Adds bits to a file's mode, and keeps `status` up to date.
bool addRights(const char* path, struct stat& status, mode_t rights, bool onlyIfChanged) {
    if (onlyIfChanged && (status.st_mode & rights) == rights)
        return true;
    return ::chmod(path, (status.st_mode & ALLPERMS) | rights) == 0 && ::stat(path, &status) == 0;
}

bool giveToGroup(const char* path, struct stat& status, gid_t group) {
    return status.st_gid == group ||
           (::chown(path, static_cast<uid_t>(-1), group) == 0 && ::stat(path, &status) == 0);
}

} // namespace

zv_fileutilities::err_sar zv_fileutilities::grantAccess(const char* path, bool isFileSystem,
                                                        const std::vector<std::string>& groups,
                                                        bool onlyIfChanged) {
    const auto finish = [this](err_sar result, int errorNumber) {
        accessRightsError_ = static_cast<unsigned int>(errorNumber);
        return result;
    };
    if (!isFileSystem)
        return finish(SAR_FAIL_SET_NAMED_SECURITY_INFO, ENOTSUP);
    struct stat status;
    if (!path || ::stat(path, &status) != 0)
        return finish(SAR_FAIL_SET_NAMED_SECURITY_INFO, path ? errno : ENOENT);

    const bool ownerHasAccess = addRights(path, status, kOwnerRights, onlyIfChanged);
    const auto group = findFirstGroup(groups);
    if (!group)
        return finish(SAR_FAIL_SET_ENTRIES_IN_ACL, EINVAL);

    // The group changes first, so that the old one never has the new rights.
    const mode_t rights = S_ISDIR(status.st_mode) ? kGroupRightsOnFolder : kGroupRightsOnFile;
    if (!giveToGroup(path, status, *group) || !addRights(path, status, rights, onlyIfChanged))
        return finish(SAR_FAIL_SET_NAMED_SECURITY_INFO, errno);
    return finish(ownerHasAccess ? SAR_SUCCESS : SAR_FAIL_CHMOD, 0);
}

} // namespace zentavo
