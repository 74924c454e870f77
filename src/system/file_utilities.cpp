#include "kestrix/system/file_utilities.hpp"

#include "kestrix/logging/error_list.hpp"
#include "platform/file.hpp"
#include "platform/little_endian.hpp"
#include "platform/md5.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "platform/time_text.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <thread>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr const char* kUsualConfigurationFile = "../config/vorlex.dat";
constexpr const char* kDefaultCachePattern = "../data/cache/%Y/%m";
constexpr std::size_t kMaxCacheFolderLength = 255;

std::string pathOf(const char* path) {
    return std::string(viewOf(path));
}

/// What makes a results file the same file again. The folders of existing caches are named after
/// exactly these bytes.
std::string cacheIdentity(std::string_view fileName, const std::tm& time, std::uint64_t size) {
    std::string identity = concat(fileName, CTimeUtils().asctimeString(&time), '\n');
    if (size < std::numeric_limits<std::uint32_t>::max())
        appendLittleEndian(identity, static_cast<std::uint32_t>(size));
    else
        appendLittleEndian(identity, size);
    return identity;
}

bool appendUnquotedArguments(std::string_view stretch, std::vector<std::string>& arguments) {
    for (const std::string_view argument : splitWords(stretch, kBlanks))
        arguments.emplace_back(argument);
    return stretch.find_first_of("\r\n") == std::string_view::npos;
}

int splitCommandLine(std::string_view rest, std::vector<std::string>& arguments) {
    while (true) {
        const std::size_t open = rest.find('"');
        if (!appendUnquotedArguments(rest.substr(0, open), arguments))
            return zv_fileutilities::CMD_ARGUMENT_PARSE_INVALIDCHAR;
        if (open == std::string_view::npos)
            return zv_fileutilities::CMD_ARGUMENT_PARSE_OK;

        const bool endsTheLine = open + 1 == rest.size();
        if (!endsTheLine && open > 0 && !contains(kBlanks, rest[open - 1]))
            return zv_fileutilities::CMD_ARGUMENT_PARSE_COLLISION;
        const std::size_t close = rest.find('"', open + 1);
        if (close == std::string_view::npos)
            return zv_fileutilities::CMD_ARGUMENT_PARSE_UNBALANCED;
        if (close + 1 < rest.size() && !contains(kBlanks, rest[close + 1]))
            return zv_fileutilities::CMD_ARGUMENT_PARSE_COLLISION;

        arguments.emplace_back(rest.substr(open + 1, close - open - 1));
        rest.remove_prefix(close + 1);
    }
}

} // namespace

bool zv_fileutilities::doesFileExist(const char* path) {
    return pathExists(pathOf(path));
}

bool zv_fileutilities::isDirectory(const char* path) {
    return directoryExists(pathOf(path));
}

bool zv_fileutilities::isFileWritable(const char* path) {
    return mayAppendToFile(pathOf(path));
}

std::uint64_t zv_fileutilities::getFileSize(const char* path, zv_errs* errors) {
    const auto status = fileStatus(pathOf(path));
    if (!status && errors)
        errors->setError(zv_errs::ERR_KTX_FAIL_STAT, viewOf(path));
    return status ? static_cast<std::uint64_t>(status->size) : 0;
}

std::int64_t zv_fileutilities::getLastModificationTime(const char* path, zv_errs* errors) {
    const auto status = fileStatus(pathOf(path));
    if (!status && errors)
        errors->setErrorPlusErrno(zv_errs::ERR_KTX_FAIL_STAT, viewOf(path));
    return status ? status->modificationTime : 0;
}

void zv_fileutilities::setLastModificationTime(const char* path, std::int64_t time,
                                               zv_errs* errors) {
    const timespec accessAndModification[] = {{time, 0}, {time, 0}};
    if (::utimensat(AT_FDCWD, pathOf(path).c_str(), accessAndModification, 0) != 0 && errors)
        errors->setErrorPlusErrno(zv_errs::ERR_KTX_FAIL_STAT, viewOf(path));
}

std::string zv_fileutilities::stripLastFolder(std::string path) {
    const std::size_t separator = path.find_last_of(kPathSeparators);
    path.resize(separator == std::string::npos ? 0 : separator);
    return path;
}

std::string zv_fileutilities::getMD5Sum(const std::string& text, bool base32) {
    return text.empty() ? std::string() : zv_md5::md5Text(text, base32);
}

std::string zv_fileutilities::findVorlexDat(const char* path, zv_errs* errors, int timeoutSeconds) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kPause(50);

    const std::string candidate = viewOf(path).empty() ? kUsualConfigurationFile : path;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (timeoutSeconds >= 0) {
        if (pathExists(candidate))
            return candidate;
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kPause);
    }
    if (errors)
        errors->setError(zv_errs::ERR_KTX_MISSING_VORLEX_DAT, viewOf(path));
    return {};
}

std::string zv_fileutilities::getCacheDirectory(const std::string& file,
                                                const std::string& folderPattern,
                                                std::string& fileName, zv_errs* errors) {
    if (!pathExists(file))
        return {};
    const std::tm time = *CTimeUtils().gmtime(getLastModificationTime(file.c_str(), errors));
    const std::string folder = formatTime(
        folderPattern.empty() ? kDefaultCachePattern : folderPattern, time, kMaxCacheFolderLength);
    if (folder.empty()) {
        // The callers report errno; a name that does not fit has no system call to set it.
        errno = ENAMETOOLONG;
        return {};
    }

    const std::uint64_t size = getFileSize(file.c_str());
    fileName = fileNameOf(file);
    return folder + "/" + zv_md5::md5Text(cacheIdentity(fileName, time, size), /*base32=*/true);
}

int zv_fileutilities::parseCommandLineArgumentString(const std::string& commandLine,
                                                     std::vector<std::string>& arguments) {
    std::vector<std::string> found;
    const int result = splitCommandLine(commandLine, found);
    if (result != CMD_ARGUMENT_PARSE_OK)
        found.clear();
    arguments = std::move(found);
    return result;
}

} // namespace zentavo
