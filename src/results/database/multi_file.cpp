// Several results databases read as one search.

#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "results/database/database_state.hpp"

#include <algorithm>
#include <limits>
#include <new>

namespace zentavo {

using namespace kestrix_internal;

// With RESFILE_USE_PARENT_PARAMS the new file takes this file's keep-alive settings and flags_,
// and the `flags` argument is not passed on; an empty cache directory falls back to this file's.
// Without it, the arguments are used as given.
std::unique_ptr<zv_vorlexresfile_vxq>
zv_vorlexresfile_vxq::openFurtherFile(const char* fileName, int flags,
                                      const char* cacheDirectory) const {
    if (!(flags & RESFILE_USE_PARENT_PARAMS))
        return std::make_unique<zv_vorlexresfile_vxq>(fileName, 0, "<!-- %d seconds -->\n", flags,
                                                      cacheDirectory);
    auto file = std::make_unique<zv_vorlexresfile_vxq>(
        fileName, keepAliveInterval(), keepAliveText().c_str(), flags_,
        viewOf(cacheDirectory).empty() ? cacheDirectory_.c_str() : cacheDirectory);
    file->schemaLocations_ = schemaLocations_;
    return file;
}

// Returns the 1-based number of the added file, or 0 when it was not added. Totals and lists
// change only after every check has passed, so a refused file leaves the query numbering as it
// was.
int zv_vorlexresfile_vxq::appendResfile(const char* fileName, int flags,
                                        const char* cacheDirectory) {
    std::unique_ptr<zv_vorlexresfile_vxq> file;
    try {
        file = openFurtherFile(fileName, flags, cacheDirectory);
    } catch (const std::bad_alloc&) {
        setError(zv_errs::ERR_NOMEM, sizeof(zv_vorlexresfile_vxq));
        return 0;
    }
    // Must come before the validity test: a refused file is destroyed on return, and its error
    // list with it.
    appendErrors(*file->getErrorHandler());
    if (!file->isValid())
        return 0;
    if (const std::string difference = diffResfiles(file.get()); !difference.empty()) {
        setError(zv_errs::ERR_CANNOT_APPEND_RESFILE_NO_FNAMES, difference);
        setError(zv_errs::ERR_CANNOT_APPEND_RESFILE, file->getFileName(1), fileName_, difference);
        return 0;
    }
    // Added in 64 bits and then capped, so the sum cannot overflow an int. Totals of {0, 100} and
    // a file of 50 queries become {0, 100, 150}.
    const std::int64_t total = std::int64_t{numQueries_} + std::max(file->getNumQueries(0), 0);
    numQueries_ = static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
    state_->cumulativeQueries.push_back(numQueries_);
    // Its queries are read through this file, whose list should tell of their failures.
    file->sqlite3_connection_ptr()->addErrorList(getErrorHandler());
    // The plain pointer has to be taken before the move empties `file`; `appended` owns the
    // object.
    state_->files.push_back(file.get());
    state_->appended.push_back(std::move(file));
    return getNumberOfResfiles();
}

int zv_vorlexresfile_vxq::getNumberOfResfiles() const {
    return static_cast<int>(state_->files.size());
}

const zv_vorlexresfile_vxq* zv_vorlexresfile_vxq::getResfile(int file) const {
    if (file < 1 || file > getNumberOfResfiles())
        return nullptr;
    return state_->files[file - 1];
}

std::string zv_vorlexresfile_vxq::getFileName(int file) const {
    // Answered without the file list, which the constructor fills only after it has first asked
    // for this name. It also ends the recursion below, since getResfile(1) is this very object.
    if (file == 1)
        return fileName_;
    const zv_vorlexresfile_vxq* other = getResfile(file);
    return other != nullptr ? other->getFileName(1) : std::string();
}

int zv_vorlexresfile_vxq::getJobNumber(int file) const {
    const std::string name = getFileName(file);
    const std::size_t letter = name.rfind('F');
    const std::size_t extension = name.find(".vxq");
    if (letter == std::string::npos || extension == std::string::npos)
        return 0;
    // For "F001234.vxq" the text between the last F and the extension is "001234". Where ".vxq"
    // comes before that F, as in "x.vxq/F12", the rest of the name is taken, here "12".
    const std::size_t end = extension > letter ? extension : name.size();
    return toInt(std::string_view(name).substr(letter + 1, end - letter - 1));
}

// File 0 means all files together; a number that names no file gives -1.
int zv_vorlexresfile_vxq::getNumQueries(int file) const {
    if (file == 0)
        return numQueries_;
    if (file < 1 || file > getNumberOfResfiles())
        return -1;
    return state_->cumulativeQueries[file] - state_->cumulativeQueries[file - 1];
}

bool zv_vorlexresfile_vxq::getSrcQueryAndFileIdForMultiFile(int query, int& srcQuery,
                                                            int& fileId) const {
    srcQuery = fileId = -1;
    const std::vector<int>& totals = state_->cumulativeQueries;
    // Finds the first file whose running total reaches `query`, skipping the leading 0. With {0,
    // 100, 150}, query 100 is query 100 of file 1, and 101 is query 1 of file 2. A file without
    // queries repeats the total before it and so is passed over.
    const auto end = std::lower_bound(totals.begin() + 1, totals.end(), query);
    if (end == totals.end())
        return false;
    fileId = static_cast<int>(end - totals.begin());
    srcQuery = query - totals[fileId - 1];
    // Zero or a negative query lands on file 1 and is turned down here, with both outputs already
    // set; one past the last total leaves both at -1.
    return srcQuery > 0;
}

// The inverse of getSrcQueryAndFileIdForMultiFile: with totals {0, 100, 150}, query 1 of file 2
// gives 101.
int zv_vorlexresfile_vxq::getMultiFileQueryNumber(int srcQuery, int fileId) const {
    if (fileId < 1 || fileId > getNumberOfResfiles() || srcQuery < 1 ||
        srcQuery > getNumQueries(fileId))
        return -1;
    return state_->cumulativeQueries[fileId - 1] + srcQuery;
}

zv_sqlpp11_connection&
zv_vorlexresfile_vxq::getSrcQueryAndSqlHandleForMultiFile(int query, int& srcQuery) const {
    int fileId = -1;
    if (getSrcQueryAndFileIdForMultiFile(query, srcQuery, fileId))
        return *DatabaseFileAccess::state(*state_->files[fileId - 1]).connectionInUse;
    // A reference has to be returned even now, so the caller gets this file's connection; the
    // recorded error and a srcQuery below 1 tell that the query was not found.
    setError(zv_errs::ERR_QUERYOUTOFRANGE, "getSrcQueryAndSqlHandleForMultiFile", query,
             numQueries_);
    return *state_->connectionInUse;
}

void zv_vorlexresfile_vxq::propagateKeepAlive(int interval, const char* text, bool propagate,
                                              bool resetTimes) {
    // Goes through `appended` and not `files`, whose first entry is this file itself.
    for (const auto& file : state_->appended)
        file->resetKeepAlive(interval, text, propagate, resetTimes);
}

} // namespace zentavo
