#include "results/database/stored_text_stream.hpp"

#include "logging/log_macros.hpp"
#include "results/database/text_inflater.hpp"
#include "system/zlib_stream.hpp"

#include <algorithm>
#include <limits>
#include <span>

namespace kestrix_internal {
namespace {

using zentavo::zv_errs;
using zentavo::zv_log;

constexpr int kSqlError = zv_errs::ERR_KTX_LEGACY_DATA_SQL_ERROR;

constexpr std::string_view kChunkCount =
    "SELECT COUNT(legacy__dat28_file.idx) AS count_ FROM legacy__dat28_file";
constexpr std::string_view kCompressFormat =
    "SELECT legacy__compress_format.format FROM legacy__compress_format";
constexpr std::string_view kMaxChunkIndex =
    "SELECT MAX(legacy__dat28_file.idx) AS max_ FROM legacy__dat28_file";
// The chunks from 0 to the largest index in one pass, rather than one statement for each
// index: the indices need not be consecutive, and the largest may be far beyond the others.
constexpr std::string_view kChunks =
    "SELECT legacy__dat28_file.idx,legacy__dat28_file.data FROM legacy__dat28_file "
    "WHERE ((legacy__dat28_file.idx>=0) AND (legacy__dat28_file.idx<=?)) "
    "ORDER BY legacy__dat28_file.idx ASC";

constexpr const char* kGetNextBlobLine =
    "kestrix_internal::zv_vxq_legacy_blob_stream::getNextBlobLine";
constexpr const char* kGetNextBlobData =
    "kestrix_internal::zv_vxq_legacy_blob_stream::getNextBlobData";

// Pieces of decompressed text, and how many of them the decompressor makes ahead of the reader:
// enough that it need not wait for the reader, small enough that the reader does not wait long
// for the first piece of a chunk.
constexpr std::size_t kPieceSize = 256 * 1024;
constexpr std::size_t kPiecesAhead = 4;
// Chunks read ahead of the one that is decompressed, so that the decompressor finds the next at
// hand.
constexpr std::size_t kChunksAhead = 4;

std::unique_ptr<TextInflater> newDecompressor() {
    return std::make_unique<TextInflater>(kPieceSize, kPiecesAhead, kChunksAhead);
}

} // namespace

zv_vxq_legacy_blob_stream::zv_vxq_legacy_blob_stream(
    std::shared_ptr<zv_sqlpp11_connection> connection)
    : connection_(std::move(connection)), unzip_(newDecompressor()) {
    connection_->addErrorList(getErrorHandler());
    if (const int result = unzip_->startResult(); result != Z_OK)
        zlibFailed(result);
    conversionSupported_ =
        checkConversionPossibility(*connection_, getErrorHandler(), getErrorHandler());
    if (!conversionSupported_)
        return;
    std::int64_t largest = 0;
    if (auto rows = connection_->run(kSqlError, kMaxChunkIndex))
        largest = rows.integer(0);
    maxChunkIndex_ = static_cast<int>(std::clamp<std::int64_t>(
        largest, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_VXQ2DAT28_SQL_TRACING, "maximum chunk index",
                std::to_string(maxChunkIndex_));
}

zv_vxq_legacy_blob_stream::~zv_vxq_legacy_blob_stream() {
    unzip_.reset();
    chunks_ = SqlRows();
    // By identity: streams need not end in the order in which they began.
    connection_->removeErrorList(getErrorHandler());
}

bool zv_vxq_legacy_blob_stream::checkConversionPossibility(zv_sqlpp11_connection& connection,
                                                           zv_errs* errors, zv_errs* trace) {
    std::int64_t count = -1;
    if (auto rows = connection.run(kSqlError, kChunkCount))
        count = rows.integer(0);
    if (!connection.ok())
        return false;
    KESTRIX_LOG(trace, zv_log::LOGMSG_VXQ2DAT28_SQL_TRACING, "legacy data numChunks",
                std::to_string(count));
    std::string format;
    if (auto rows = connection.run(kSqlError, kCompressFormat))
        format = rows.text(0);
    if (!connection.ok())
        return false;
    KESTRIX_LOG(trace, zv_log::LOGMSG_VXQ2DAT28_SQL_TRACING, "legacy data compress format", format);
    if (count < 1) {
        errors->setError(zv_errs::ERR_KTX_LEGACY_DATA_NOT_AVAILABLE);
        return false;
    }
    if (format != "gzip") {
        errors->setError(zv_errs::ERR_KTX_LEGACY_DATA_WRONG_FORMAT, format);
        return false;
    }
    return true;
}

std::string_view zv_vxq_legacy_blob_stream::getNextBlobData() {
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY, kGetNextBlobData);
    if (currentChunkIndex_ > maxChunkIndex_) {
        KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextBlobData, "0");
        return {};
    }
    if (!chunksStarted_) {
        chunksStarted_ = true;
        chunks_ = connection_->run(kSqlError, kChunks, {maxChunkIndex_});
    } else {
        chunks_.next();
    }
    // A second row of one index, or an index that is not a whole number, is not a chunk.
    while (chunks_ && (chunks_.real(0) != static_cast<double>(chunks_.integer(0)) ||
                       chunks_.integer(0) <= currentChunkIndex_))
        chunks_.next();
    if (!chunks_) {
        currentChunkIndex_ = std::int64_t{maxChunkIndex_} + 1;
        KESTRIX_LOG(getLogger(), zv_log::LOGMSG_VXQ2DAT28_SQL_TRACING, "select blob", "(empty)");
        KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextBlobData, "0");
        return {};
    }
    currentChunkIndex_ = chunks_.integer(0);
    const auto bytes = chunks_.blob(1);
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_VXQ2DAT28_SQL_TRACING, "current blob index",
                std::to_string(currentChunkIndex_));
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_VXQ2DAT28_SQL_TRACING, "select blob, size",
                std::to_string(data.size()));
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextBlobData,
                std::to_string(data.size()));
    return data;
}

bool zv_vxq_legacy_blob_stream::decompressMore() {
    while (isValid()) {
        // Chunks are read ahead, so that the decompressor works on while the reader takes the
        // pieces that it has made.
        if (!chunksEnded_ && unzip_->wantsInput()) {
            const std::string_view chunk = getNextBlobData();
            chunksEnded_ = chunk.empty();
            unzip_->feed(chunk);
            continue;
        }
        switch (unzip_->next(piece_)) {
        case TextInflater::Next::kPiece:
            if (piece_.result != Z_OK)
                return zlibFailed(piece_.result);
            position_ = 0;
            return true;
        case TextInflater::Next::kInputUsedUp:
            if (chunksEnded_)
                return false;
            break;
        case TextInflater::Next::kEnded:
            skipRemainingChunks();
            return false;
        }
    }
    return false;
}

void zv_vxq_legacy_blob_stream::skipRemainingChunks() {
    while (!chunksEnded_ && isValid())
        chunksEnded_ = getNextBlobData().empty();
}

bool zv_vxq_legacy_blob_stream::zlibFailed(int result) {
    zv_errs zlibErrors;
    recordZlibFailure(zlibErrors, result, unzip_->message());
    return decompressionFailed(zlibErrors.getLastErrorString());
}

bool zv_vxq_legacy_blob_stream::decompressionFailed(const std::string& reason) {
    getErrorHandler()->setError(zv_errs::ERR_KTX_LEGACY_DATA_READ_ERROR, reason);
    return false;
}

bool zv_vxq_legacy_blob_stream::getNextBlobLine(std::string_view& line) {
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY, kGetNextBlobLine);
    line = {};
    // Only the line given last can be in it.
    straddling_.clear();
    for (;;) {
        const std::string_view undelivered = piece_.text().substr(position_);
        if (const std::size_t end = undelivered.find('\n'); end != std::string::npos) {
            position_ += end + 1;
            if (straddling_.empty()) {
                line = undelivered.substr(0, end + 1);
            } else {
                straddling_.append(undelivered.substr(0, end + 1));
                line = straddling_;
            }
            KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextBlobLine,
                        std::string(line));
            return true;
        }
        // The start of a line that the next piece ends.
        straddling_.append(undelivered);
        position_ += undelivered.size();
        if (!isValid())
            return false;
        if (!decompressMore())
            return isValid() && finalLine(line);
    }
}

bool zv_vxq_legacy_blob_stream::finalLine(std::string_view& line) {
    if (!connection_->ok()) {
        // Another reader of the database failed, and so no further chunk could be read.
        const zv_errs* errors = connection_->errorList();
        getErrorHandler()->setError(zv_errs::ERR_KTX_LEGACY_DATA_SQL_ERROR,
                                    errors ? errors->getErrorText() : std::string());
        return false;
    }
    if (!unzip_->hasEnded())
        return decompressionFailed("the compressed text ends before its stream does");
    line = straddling_;
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextBlobLine,
                line.empty() ? std::string("(end)") : std::string(line));
    return !line.empty();
}

void zv_vxq_legacy_blob_stream::reset() {
    currentChunkIndex_ = -1;
    // The decompressor stops before the chunk that it may still read is released.
    const int restarted = unzip_->restart();
    chunks_ = SqlRows();
    chunksStarted_ = false;
    chunksEnded_ = false;
    piece_.size = 0;
    position_ = 0;
    straddling_.clear();
    clearAllErrors();
    // The decompressor starts again with the memory that it has; one that never started is
    // made anew.
    if (restarted == Z_OK)
        return;
    unzip_ = newDecompressor();
    if (const int result = unzip_->startResult(); result != Z_OK)
        zlibFailed(result);
}

} // namespace kestrix_internal
