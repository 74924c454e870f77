// Several text results files read as one search.

#include "logging/log_macros.hpp"
#include "platform/numbers.hpp"
#include "results/text/text_file_state.hpp"

#include <algorithm>
#include <new>

namespace zentavo {

using namespace kestrix_internal;

std::unique_ptr<TextFile> zv_vorlexresfile_dat::openFurtherFile(const char* fileName, int flags,
                                                                const char* cacheDirectory) const {
    if (!(flags & RESFILE_USE_PARENT_PARAMS))
        return std::make_unique<TextFile>(fileName, 0, "<!-- %d seconds -->\n", flags,
                                          cacheDirectory);
    auto file = std::make_unique<TextFile>(
        fileName, keepAliveInterval(), keepAliveText().c_str(), flags_,
        viewOf(cacheDirectory).empty() ? cacheDirectory_.c_str() : cacheDirectory);
    file->schemaLocations_ = schemaLocations_;
    return file;
}

int zv_vorlexresfile_dat::appendResfile(const char* fileName, int flags,
                                        const char* cacheDirectory) {
    // A file that could not be read has nothing to compare with, and its errors say why.
    if (state_->store == nullptr)
        return 0;
    std::unique_ptr<TextFile> file;
    try {
        file = openFurtherFile(fileName, flags, cacheDirectory);
    } catch (const std::bad_alloc&) {
        setError(zv_errs::ERR_NOMEM, sizeof(TextFile));
        return 0;
    }
    const bool usable = file->isValid();
    appendErrors(*file->getErrorHandler());
    if (!usable)
        return 0;
    if (const std::string difference = diffResfiles(file.get()); !difference.empty()) {
        setError(zv_errs::ERR_CANNOT_APPEND_RESFILE_NO_FNAMES, difference);
        setError(zv_errs::ERR_CANNOT_APPEND_RESFILE, file->getFileName(1), fileName_, difference);
        return 0;
    }

    numQueries_ = std::max(numQueries_, 0) + std::max(file->getNumQueries(), 0);
    state_->cumulativeQueries.push_back(numQueries_);
    file->state_->source->reportTo(*getErrorHandler());
    state_->appended.push_back(std::move(file));
    KESTRIX_LOG(getErrorHandler(), zv_log::LOGMSG_RESFILE_APPEND,
                "zentavo::zv_vorlexresfile_dat::appendResfile", numQueries_,
                state_->precursors.size());
    state_->precursors.resize(numQueries_);
    return getNumberOfResfiles();
}

int zv_vorlexresfile_dat::getNumberOfResfiles() const {
    return static_cast<int>(state_->cumulativeQueries.size());
}

const zv_vorlexresfilebase* zv_vorlexresfile_dat::getResfile(int file) const {
    if (file < 1 || file > getNumberOfResfiles())
        return nullptr;
    return file == 1 ? this : state_->appended[file - 2].get();
}

int zv_vorlexresfile_dat::getNumQueries(int file) const {
    if (file == 0)
        return numQueries_;
    if (file == 1)
        return state_->cumulativeQueries.front();
    const zv_vorlexresfilebase* other = getResfile(file);
    return other != nullptr ? other->getNumQueries() : -1;
}

std::string zv_vorlexresfile_dat::getFileName(int file) const {
    if (file == 1)
        return fileName_;
    const zv_vorlexresfilebase* other = getResfile(file);
    return other != nullptr ? other->getFileName() : std::string();
}

int zv_vorlexresfile_dat::getJobNumber(int file) const {
    const std::string name = getFileName(file);
    const std::size_t letter = name.rfind('F');
    if (letter == std::string::npos || !contains(name, ".dat"))
        return 0;
    return toInt(std::string_view(name).substr(letter + 1));
}

namespace {

/// The queries of the files before `file`. A file that states no number of queries has -1.
int queriesBefore(const std::vector<int>& cumulativeQueries, int file) {
    return file == 1 ? 0 : std::max(cumulativeQueries[file - 2], 0);
}

} // namespace

bool zv_vorlexresfile_dat::getSrcQueryAndFileIdForMultiFile(int query, int& srcQuery,
                                                            int& fileId) const {
    srcQuery = fileId = -1;
    const std::vector<int>& totals = state_->cumulativeQueries;
    const auto total = std::ranges::lower_bound(totals, query);
    if (total == totals.end())
        return false;
    fileId = static_cast<int>(total - totals.begin()) + 1;
    srcQuery = query - queriesBefore(totals, fileId);
    // A number below 1 falls to the first file, but is no query of it.
    return srcQuery > 0;
}

int zv_vorlexresfile_dat::getMultiFileQueryNumber(int srcQuery, int fileId) const {
    if (srcQuery < 1 || fileId < 1 || srcQuery > getNumQueries(fileId))
        return -1;
    return queriesBefore(state_->cumulativeQueries, fileId) + srcQuery;
}

void zv_vorlexresfile_dat::propagateKeepAlive(int interval, const char* text, bool propagate,
                                              bool resetTimes) {
    for (const auto& file : state_->appended)
        file->resetKeepAlive(interval, text, propagate, resetTimes);
}

} // namespace zentavo
