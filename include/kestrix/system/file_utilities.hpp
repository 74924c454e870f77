#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentavo {

class zv_errs;
class zv_taxonomyrules;
class zv_vorlexoptions;

/// Operations on files and folders.
///
/// Only the directory search and `setAccessRights` need an object; the static members may be called
/// from several threads. Times are seconds since 1970-01-01 00:00:00 UTC. Where a member takes an
/// error list, null means that failures are not recorded.
class zv_fileutilities {
public:
    /// The results of `setAccessRights`.
    enum err_sar {
        SAR_SUCCESS = 0,
        SAR_FAIL_CHMOD = 1,                   ///< The owner could not be given access.
        SAR_FAIL_GET_NAMED_SECURITY_INFO = 2, ///< Never returned on Linux.
        SAR_FAIL_SET_ENTRIES_IN_ACL = 3,      ///< The system knows neither group.
        SAR_FAIL_SET_NAMED_SECURITY_INFO = 4, ///< The group could not be given access.
        SAR_FAIL_CHOWN = 5,                   ///< Never returned.
    };

    /// The results of `parseCommandLineArgumentString`.
    enum CMD_ARGUMENT_PARSE_RESULT {
        CMD_ARGUMENT_PARSE_OK = 0,
        CMD_ARGUMENT_PARSE_UNBALANCED = -1,  ///< A quote has no partner.
        CMD_ARGUMENT_PARSE_COLLISION = -2,   ///< A quoted argument touches another character.
        CMD_ARGUMENT_PARSE_INVALIDCHAR = -3, ///< An unquoted argument holds a line end.
    };

    /// Bits that tell `compareXmlFiles` which differences to overlook.
    enum CMPXML_FLAGS {
        CMPXML_NO_FLAG = 0,
        CMPXML_IGN_DBL_IDENTICAL = 1,    ///< Equal numbers that are written differently.
        CMPXML_IGN_DBL_DIFF_100_PPM = 2, ///< Numbers within 100 parts per million.
        CMPXML_IGN_DBL_DIFF_10_PPM = 4,
        CMPXML_IGN_DBL_DIFF_1_PPM = 8,
        CMPXML_IGN_DBL_MASK = 15,
        CMPXML_STRIP_TRAILING_ZEROS = 16, ///< Zeros at the end of a number.
        CMPXML_IGN_COL_SIZE_EQ_ONE = 32,  ///< A "col_size" of 1 against one of 0.
        CMPXML_IGN_TODAY_DATE = 64,       ///< Today's date in the right file.
        CMPXML_IGN_INF_999999 = 128,      ///< "INF" against the huge number that stands for it.
        CMPXML_IGN_FILE_URL = 256,        ///< The folders of a file URL.
        CMPXML_IGN_RAWFILE_NAME = 512,    ///< The folders of an instrument's data file.
    };

    /// Whether the path names a file or a directory.
    static bool doesFileExist(const char* path);
    static bool isDirectory(const char* path);

    /// False only if the system denies access. The test creates a missing file, empty.
    static bool isFileWritable(const char* path);

    /// In bytes; 0 on failure.
    static std::uint64_t getFileSize(const char* path, zv_errs* errors = nullptr);

    /// 0 on failure.
    static std::int64_t getLastModificationTime(const char* path, zv_errs* errors = nullptr);

    /// Sets the time of the last access too.
    static void setLastModificationTime(const char* path, std::int64_t time,
                                        zv_errs* errors = nullptr);

    /// Creates a directory and its missing parents. Returns 0, or an `errno` value with the folder
    /// that could not be created in `failedFolder`.
    static int createDirectory(const std::string& path, std::string& failedFolder);

    /// Deletes a folder with its files, and returns 0 (also if it is missing) or an `errno` value.
    ///
    /// Unless `recursive` is set, subfolders stay, and so does the folder if it has any. Entries
    /// whose names begin with a dot are never deleted, and their folder then fails as not empty.
    /// A symbolic link is deleted itself, and never followed.
    static int deleteDirectory(const std::string& folder, bool recursive = true);

    /// The path before its last '/' or '\'; empty if it has neither.
    static std::string stripLastFolder(std::string path);

    /// The MD5 digest as 26 characters of base32, or as 22 of URL-safe base64. Both suit a file
    /// name. Empty for empty text.
    static std::string getMD5Sum(const std::string& text, bool base32 = true);

    /// The path of the server's main configuration file: `path`, or the usual place if that is null
    /// or empty. Waits up to `timeoutSeconds` for the file to appear; a negative time makes no
    /// attempt at all. Empty if there is no such file.
    static std::string findVorlexDat(const char* path, zv_errs* errors = nullptr,
                                     int timeoutSeconds = 0);

    /// The folder that holds the caches of a results file. It is not created.
    ///
    /// `folderPattern` (or "../data/cache/%Y/%m", if it is empty) is expanded as by `strftime` with
    /// the file's modification time in UTC, and followed by a digest of the file's name, time and
    /// size. `fileName` receives the name without folders. If the file is missing or the expansion
    /// is longer than 255 characters, the result is empty and `fileName` is left alone.
    static std::string getCacheDirectory(const std::string& file, const std::string& folderPattern,
                                         std::string& fileName, zv_errs* errors = nullptr);

    /// Splits a command line at spaces and tabs. Double quotes enclose one argument, and nothing is
    /// escaped. Returns a CMD_ARGUMENT_PARSE_RESULT; after a failure `arguments` is empty.
    static int parseCommandLineArgumentString(const std::string& commandLine,
                                              std::vector<std::string>& arguments);

    /// Validates two XML files against a schema and appends their differences to the three texts.
    ///
    /// `flags` are CMPXML_FLAGS. `ignoredNames` are elements, written as "<a><b><c>", whose text
    /// may differ; `ignoredValues` are attributes, as "name=value" or just "name", that may differ.
    /// The result says whether `errors` is still valid, that is whether the files could be read,
    /// and not whether they are alike.
    static bool compareXmlFiles(const std::string& leftFile, const std::string& rightFile,
                                const std::string& schemaLocation, int flags,
                                const std::vector<std::string>& ignoredNames,
                                const std::vector<std::string>& ignoredValues, zv_errs& errors,
                                std::string& changed, std::string& onlyInLeft,
                                std::string& onlyInRight);

    /// Begins a search of `folder` for names that match `pattern`, in which '*' stands for any
    /// characters and '?' for one. Letter case is ignored. Always true.
    bool findOpen(std::string folder, std::string pattern);

    /// The next match in alphabetical order, without its folder; false when there is none.
    /// Subfolders match too, and so do "." and "..".
    bool findNext(std::string& name);
    void findClose();

    /// Lets the owner and the web server read and write a file or folder.
    ///
    /// The file is given to the web users' group of `options`, or to their monitor group if the
    /// system does not know the first. What is later created in a folder inherits the group. The
    /// two unnamed flags have no effect. Without `isFileSystem` the path names a Windows registry
    /// key, which fails here. With `onlyIfChanged`, rights that are in place are not set again.
    err_sar setAccessRights(const char* path, bool, bool, bool isFileSystem,
                            const zv_vorlexoptions& options, bool onlyIfChanged = false);

    /// The `errno` value with which the last `setAccessRights` failed to give access, or 0.
    unsigned int getSARExtendedErrorCode() const { return accessRightsError_; }

private:
    /// `setAccessRights`, for the first of `groups` that the system knows.
    err_sar grantAccess(const char* path, bool isFileSystem, const std::vector<std::string>& groups,
                        bool onlyIfChanged);

    struct Search {
        std::string folder;
        std::string pattern;
        std::vector<std::string> matches;
        std::size_t next = 0;
    };

    std::optional<Search> search_;
    unsigned int accessRightsError_ = 0;
};

// Moving files into place. Each failure adds a text that names the step and the system's reason to
// `message`, which keeps what it held; the result says whether everything was done.

/// Moves `source` onto `target`, replacing any file of that name, by one rename: a failure leaves
/// both as they were. Both must lie on one file system. It waits until the file is on the disk
/// before the move, and until its new name is after it.
bool replaceFile(const std::string& source, const std::string& target, std::string& message);

/// Creates `folder`, and the folders above it, if it is missing; then `replaceFile`.
bool makeDirectory(const std::string& folder, const std::string& source, const std::string& target,
                   std::string& message);

/// Moves every entry of `sourceFolder` into `targetFolder` by `replaceFile`, except the nodes files
/// and species files that `rules` names; with null rules, everything. A name is kept only if it is
/// the same, letter case included. A failed move adds a line to `message`, and the others are
/// still tried.
bool cleanTaxonomyFolder(const std::string& sourceFolder, const std::string& targetFolder,
                         std::string& message, const zv_taxonomyrules* rules);

} // namespace zentavo
