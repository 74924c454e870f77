#include "results/database/stored_text_stream.hpp"

#include "kestrix/system/zip.hpp"
#include "logging/log_macros.hpp"

#include <algorithm>
#include <limits>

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

std::unique_ptr<zentavo::zv_zip> newDecompressor() {
    return std::make_unique<zentavo::zv_zip>(/*decompress=*/true);
}

} // namespace

zv_vxq_legacy_blob_stream::zv_vxq_legacy_blob_stream(
    std::shared_ptr<zv_sqlpp11_connection> connection)
    : connection_(std::move(connection)), unzip_(newDecompressor()) {
    connection_->addErrorList(getErrorHandler());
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

std::string zv_vxq_legacy_blob_stream::getNextBlobData() {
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
    std::string data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_VXQ2DAT28_SQL_TRACING, "current blob index",
                std::to_string(currentChunkIndex_));
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_VXQ2DAT28_SQL_TRACING, "select blob, size",
                std::to_string(data.size()));
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextBlobData,
                std::to_string(data.size()));
    return data;
}

bool zv_vxq_legacy_blob_stream::decompress(std::string_view compressed) {
    // Into the same buffer each time: a new one for each piece would cost the system calls of
    // a large allocation.
    unzip_->decompressMore(compressed.data(), compressed.size(), nullptr, nullptr);
    if (!unzip_->isValid())
        return decompressionFailed(unzip_->getLastErrorString());
    text_.resize(unzip_->getUnZippedLen());
    unzip_->getUnZipped(text_.data(), text_.size());
    position_ = 0;
    return true;
}

bool zv_vxq_legacy_blob_stream::decompressionFailed(const std::string& reason) {
    getErrorHandler()->setError(zv_errs::ERR_KTX_LEGACY_DATA_READ_ERROR, reason);
    return false;
}

bool zv_vxq_legacy_blob_stream::getNextBlobLine(std::string& line) {
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY, kGetNextBlobLine);
    line.clear();
    if (position_ < text_.size()) {
        if (const std::size_t end = text_.find('\n', position_); end != std::string::npos) {
            line.assign(text_, position_, end + 1 - position_);
            position_ = end + 1;
            KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextBlobLine,
                        line);
            return true;
        }
        line.assign(text_, position_);
    }
    text_.clear();
    position_ = 0;
    while (isValid()) {
        // What the decompressor holds from the last chunk comes out before it is given the next.
        bool chunkWasEmpty = false;
        if (!decompress({}))
            return false;
        if (text_.empty()) {
            const std::string chunk = getNextBlobData();
            chunkWasEmpty = chunk.empty();
            if (!chunkWasEmpty && !decompress(chunk))
                return false;
        }
        if (!text_.empty()) {
            if (const std::size_t end = text_.find('\n'); end != std::string::npos) {
                line.append(text_, 0, end + 1);
                position_ = end + 1;
                KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextBlobLine,
                            line);
                return true;
            }
            line += text_;
            text_.clear();
        } else if (chunkWasEmpty) {
            break;
        }
    }
    if (!isValid())
        return false;
    if (!connection_->ok()) {
        // Another reader of the database failed, and so no further chunk could be read.
        const zv_errs* errors = connection_->errorList();
        getErrorHandler()->setError(zv_errs::ERR_KTX_LEGACY_DATA_SQL_ERROR,
                                    errors ? errors->getErrorText() : std::string());
        return false;
    }
    if (!unzip_->hasStreamEnded())
        return decompressionFailed("the compressed text ends before its stream does");
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT_WITH, kGetNextBlobLine,
                line.empty() ? "(end)" : line);
    return !line.empty();
}

void zv_vxq_legacy_blob_stream::reset() {
    currentChunkIndex_ = -1;
    unzip_ = newDecompressor();
    chunks_ = SqlRows();
    chunksStarted_ = false;
    text_.clear();
    position_ = 0;
    clearAllErrors();
}

} // namespace kestrix_internal
