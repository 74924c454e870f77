#include "system/directories.hpp"

#include "kestrix/system/file_utilities.hpp"
#include "platform/file.hpp"
#include "platform/paths.hpp"
#include "platform/system_messages.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrix_internal {
namespace {

/// An open directory. Working relative to it, not by path, means that nobody can redirect the work
/// by putting a symbolic link in a folder's place.
class Directory {
public:
    Directory(int parent, const std::string& name, int extraFlags) {
        const int descriptor =
            ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
        if (descriptor < 0)
            return;
        stream_.reset(::fdopendir(descriptor));
        if (!stream_)
            ::close(descriptor);
    }

    explicit operator bool() const { return stream_ != nullptr; }
    int descriptor() const { return ::dirfd(stream_.get()); }

    /// Reads every name but "." and "..". Returns 0 or an `errno` value.
    int readNames(std::vector<std::string>& names) {
        while (true) {
            errno = 0;
            const dirent* const entry = ::readdir(stream_.get());
            if (!entry)
                return errno;
            if (const std::string_view name = entry->d_name; name != "." && name != "..")
                names.emplace_back(name);
        }
    }

    bool hasSubfolder(const std::string& name) const {
        struct stat status;
        return ::fstatat(descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(status.st_mode);
    }

private:
    struct Close {
        void operator()(DIR* stream) const { ::closedir(stream); }
    };

    std::unique_ptr<DIR, Close> stream_;
};

int errorOf(int systemCallResult) {
    return systemCallResult == 0 ? 0 : errno;
}

int deleteTree(int parent, const std::string& folder, bool recursive) {
    Directory directory(parent, folder, O_NOFOLLOW);
    if (!directory)
        return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    std::vector<std::string> names;
    if (const int error = directory.readNames(names))
        return error;

    bool subfolderStays = false;
    for (const std::string& name : names) {
        if (name.starts_with('.'))
            continue;
        int error = 0;
        if (!directory.hasSubfolder(name))
            error = errorOf(::unlinkat(directory.descriptor(), name.c_str(), 0));
        else if (recursive)
            error = deleteTree(directory.descriptor(), name, recursive);
        else
            subfolderStays = true;
        if (error != 0)
            return error;
    }
    return subfolderStays ? 0 : errorOf(::unlinkat(parent, folder.c_str(), AT_REMOVEDIR));
}

bool isSymbolicLink(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

int makeOneDirectory(const std::string& path) {
    return errorOf(::mkdir(path.c_str(), ACCESSPERMS));
}

bool matchesWhole(std::string_view name, std::string_view pattern) {
    // After a mismatch the latest '*' takes one more character; earlier ones never need to.
    std::size_t afterStar = std::string_view::npos;
    std::size_t retryFrom = 0;
    std::size_t inPattern = 0;
    for (std::size_t inName = 0; inName < name.size();) {
        const char wanted = inPattern < pattern.size() ? pattern[inPattern] : '\0';
        if (wanted == '*') {
            afterStar = ++inPattern;
            retryFrom = inName;
        } else if (wanted == '?' || asciiLower(wanted) == asciiLower(name[inName])) {
            ++inPattern;
            ++inName;
        } else if (afterStar != std::string_view::npos) {
            inPattern = afterStar;
            inName = ++retryFrom;
        } else {
            return false;
        }
    }
    return pattern.find_first_not_of('*', inPattern) == std::string_view::npos;
}

/// The pattern may begin with folders of its own.
std::vector<std::string> findMatches(const std::string& folder, std::string_view pattern) {
    const std::string searched = concat(folder, '/', directoryPrefixOf(pattern));
    if (!directoryExists(searched))
        return {};
    std::vector<std::string> names = listDirectory(searched);
    names.insert(names.begin(), {".", ".."});
    std::erase_if(names, [&](const std::string& name) {
        return !matchesWildcards(name, fileNameOf(pattern));
    });
    return names;
}

std::string describeFailure(std::string_view call, int result, int errorNumber) {
    return concat(" (", call, " failed, return value: ", std::to_string(result),
                  ", errno: ", std::to_string(errorNumber), " [", systemErrorText(errorNumber),
                  "])");
}

} // namespace

bool matchesWildcards(std::string_view name, std::string_view pattern) {
    return matchesWhole(name, pattern) ||
           (pattern.ends_with(".*") && matchesWhole(name, pattern.substr(0, pattern.size() - 2)));
}

std::vector<std::string> listDirectory(const std::string& folder) {
    std::vector<std::string> names;
    if (Directory directory(AT_FDCWD, folder, 0); directory)
        directory.readNames(names);
    std::ranges::sort(names, [](const std::string& a, const std::string& b) {
        const int order = compareIgnoringCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

bool replaceFile(const std::string& source, const std::string& target, std::string& message) {
    // Otherwise a power loss soon after could leave an empty file in place of the old one.
    if (File moved = File::open(source, O_RDONLY | O_NOFOLLOW))
        moved.sync();
    const int error = errorOf(std::rename(source.c_str(), target.c_str()));
    if (error != 0)
        message += describeFailure("rename " + source + " to " + target, -1, error);
    else
        syncFolderOf(target);
    return error == 0;
}

bool makeDirectory(const std::string& folder, const std::string& source, const std::string& target,
                   std::string& message) {
    std::string failedFolder;
    if (const int error = zentavo::zv_fileutilities::createDirectory(folder, failedFolder)) {
        message += describeFailure("createDirectory " + folder, error, error);
        return false;
    }
    return replaceFile(source, target, message);
}

} // namespace zentavo

namespace kestrix_internal {

bool moveFolderContents(const std::string& sourceFolder, const std::string& targetFolder,
                        std::string& message, const std::vector<std::string>& namesToKeep) {
    bool allMoved = true;
    for (const std::string& name : listDirectory(sourceFolder)) {
        if (std::ranges::find(namesToKeep, name) != namesToKeep.end())
            continue;
        if (!zentavo::replaceFile(sourceFolder + "/" + name, targetFolder + "/" + name, message)) {
            message += '\n';
            allMoved = false;
        }
    }
    return allMoved;
}

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

int zv_fileutilities::createDirectory(const std::string& path, std::string& failedFolder) {
    failedFolder.clear();
    if (directoryExists(path))
        return 0;

    // To the system a backslash is part of a name, so only a slash ends a parent.
    for (std::size_t end = 0; (end = path.find('/', end + 1)) != std::string::npos;) {
        const std::string parent = path.substr(0, end);
        // A parent that may not be created may well be there, and belong to someone else.
        const int error = makeOneDirectory(parent);
        if (error != 0 && error != EEXIST && error != EACCES) {
            failedFolder = parent;
            return error;
        }
    }
    const int error = makeOneDirectory(path);
    if (error == 0 || directoryExists(path))
        return 0;
    failedFolder = path;
    return error;
}

int zv_fileutilities::deleteDirectory(const std::string& folder, bool recursive) {
    // A trailing slash would make the system follow a link. Nothing is left of the root folder,
    // which is never deleted.
    const std::string path(trimRight(folder, "/"));
    if (path.empty())
        return 0;
    if (isSymbolicLink(path))
        return directoryExists(path) ? errorOf(::unlink(path.c_str())) : 0;
    return deleteTree(AT_FDCWD, path, recursive);
}

bool zv_fileutilities::findOpen(std::string folder, std::string pattern) {
    search_ = Search{std::move(folder), std::move(pattern)};
    return true;
}

bool zv_fileutilities::findNext(std::string& name) {
    if (!search_)
        return false;
    // Until something has matched, every call looks again.
    if (search_->matches.empty())
        search_->matches = findMatches(search_->folder, search_->pattern);
    if (search_->next == search_->matches.size())
        return false;
    name = search_->matches[search_->next++];
    return true;
}

void zv_fileutilities::findClose() {
    search_.reset();
}

} // namespace zentavo
