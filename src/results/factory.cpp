// Recognising a results file, and foretelling what opening it would take.

#include "kestrix/results/results_database.hpp"
#include "kestrix/results/text_results_file.hpp"
#include "platform/file.hpp"
#include "results/null_results_file.hpp"
#include "results/text/format.hpp"
#include "results/text/offset_index.hpp"
#include "sql/database_sniff.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// The bits of a cache status that concern the index; `zv_peptidesummary` publishes them.
enum IndexStatus : unsigned int {
    // Joined to one of the other states instead of standing alone: 0x11 means that the index can
    // be created and that there is no file yet.
    kFileNotPresent = 0x1,
    kBeingCreated = 0x2,
    kDisabledInOptions = 0x4,
    kValid = 0x8,
    kCanCreate = 0x10,
    kMissingResultsFile = 0x10000,
};

// Accepts two forms: a first line with the bracketed signature, or a MIME first line whose next
// line begins the multipart header. `takeLine` moves `bytes` past the first line, so the last test
// looks at the second; the caller's text is unaffected, as the view is passed by value.
bool startsTextResults(std::string_view bytes) {
    const std::string_view firstLine = takeLine(bytes);
    return firstLine.starts_with(kBracketedSignature) ||
           (firstLine.starts_with("MIME-Version: 1.0") && bytes.starts_with(kMultipartHeader));
}

// Being an SQLite file is not enough; the application id in the database header, four bytes at
// offset 68, must match too.
bool startsResultsDatabase(std::string_view bytes) {
    using namespace std::string_view_literals;
    // The `sv` suffix keeps the final null byte, which is part of SQLite's 16-byte header; a plain
    // literal would be cut to 15 characters.
    constexpr std::string_view kSqliteHeader = "SQLite format 3\0"sv;
    constexpr std::size_t kApplicationIdAt = 68;
    constexpr std::string_view kApplicationId = "\x0f\xf8\x0c\x38";
    // The size is tested before `substr`, which throws when the offset lies beyond the end. A file
    // cut off within the id, say at 70 bytes, passes that test but fails the comparison.
    return bytes.starts_with(kSqliteHeader) && bytes.size() > kApplicationIdAt &&
           bytes.substr(kApplicationIdAt).starts_with(kApplicationId);
}

} // namespace

// Judges by content, not by the file's extension, and needs no more than the first 4096 bytes.
// Missing files, directories and other special files are turned away before any bytes are asked
// for.
zv_vorlexresfilebase::RESFILE_TYPE zv_vorlexresfilebase::resfileType(const std::string& fileName) {
    constexpr std::size_t kEnoughForTwoLines = 4096;
    const auto status = fileStatus(fileName);
    if (!status || !status->isRegularFile)
        return RESFILE_UNKNOWN;
    const std::string bytes = firstBytesOfFile(fileName, kEnoughForTwoLines);
    if (startsTextResults(bytes))
        return RESFILE_DAT28;
    return startsResultsDatabase(bytes) ? RESFILE_VXQ : RESFILE_UNKNOWN;
}

// The result is never null: a null name or an unrecognised file gives a `zv_vorlexresfile_nil`, so
// the caller has to look at the object to learn of the failure.
std::unique_ptr<zv_vorlexresfilebase> zv_vorlexresfilebase::createResfile(
    const char* fileName, int keepAliveInterval, const char* keepAliveText, unsigned int flags,
    const char* cacheDirectory, const char* XMLschemaFilePath, zv_progress_info* progress) {
    const RESFILE_TYPE type = fileName != nullptr ? resfileType(fileName) : RESFILE_UNKNOWN;
    if (type == RESFILE_DAT28)
        return std::make_unique<TextFile>(fileName, keepAliveInterval, keepAliveText, flags,
                                          cacheDirectory, XMLschemaFilePath, progress);
    if (type == RESFILE_VXQ)
        return std::make_unique<zv_vorlexresfile_vxq>(fileName, keepAliveInterval, keepAliveText,
                                                      flags, cacheDirectory, XMLschemaFilePath,
                                                      progress);
    return std::make_unique<zv_vorlexresfile_nil>(fileName, keepAliveInterval, keepAliveText, flags,
                                                  cacheDirectory, XMLschemaFilePath, progress);
}

// True only when an index is absent or unusable and could be created now. For an unrecognised file
// neither output is touched; otherwise `status` is set, and `cacheFileName` stays empty unless the
// index was looked up.
bool zv_vorlexresfilebase::willCreateCache(const char* fileName, const zv_vorlexoptions& options,
                                           const char* programName, std::string& cacheFileName,
                                           unsigned int& status) {
    const RESFILE_TYPE type = fileName != nullptr ? resfileType(fileName) : RESFILE_UNKNOWN;
    if (type == RESFILE_UNKNOWN)
        return false;
    cacheFileName.clear();
    // A results database needs no index, so it is reported as valid with no file name.
    if (type == RESFILE_VXQ) {
        status = kValid;
        return false;
    }
    if (!contains(options.getResfileCache(), viewOf(programName))) {
        status = kDisabledInOptions;
        return false;
    }

    zv_cdb index(RESFILE_USE_CACHE, options.getCacheDirectory(), fileName, nullptr);
    // The file has gone since it was recognised.
    if (index.getCacheDirectory().empty()) {
        status = kMissingResultsFile;
        return false;
    }
    index.openIndexFileForVerification();
    cacheFileName = index.getIndexFileName();
    // Opening must come before these questions. An index that opens is valid whatever else holds;
    // one that neither opens nor can be created is taken to be in the making by another.
    status = index.isOpenForReading()     ? kValid
             : index.isPossibleToCreate() ? kCanCreate
                                          : kBeingCreated;
    if (!pathExists(cacheFileName))
        status |= kFileNotPresent;
    // The bit becomes the answer: 0x11 & 0x10 is non-zero, so true, while 0x8 & 0x10 is 0, so
    // false.
    return status & kCanCreate;
}

// Works from flags rather than options, and for text results only. `cacheFileName` may be null,
// and is left alone when the file or the directory rules out an index. Otherwise it is filled even
// if `flags` does not ask for a cache, as that is tested last.
bool zv_vorlexresfilebase::willCreateCache(const char* fileName, unsigned int flags,
                                           const char* cacheDirectory, std::string* cacheFileName) {
    if (fileName == nullptr || resfileType(fileName) != RESFILE_DAT28 ||
        viewOf(cacheDirectory).empty())
        return false;
    zv_cdb index(flags, cacheDirectory, fileName, nullptr);
    if (cacheFileName != nullptr)
        *cacheFileName = index.getIndexFileName();
    index.openIndexFileForVerification();
    return (flags & RESFILE_USE_CACHE) && !index.isOpenForReading() && index.isPossibleToCreate();
}

bool zv_vorlexresfilebase::willCreateCache(const char* fileName, unsigned int flags,
                                           const char* cacheDirectory, std::string& cacheFileName) {
    return willCreateCache(fileName, flags, cacheDirectory, &cacheFileName);
}

} // namespace zentavo
