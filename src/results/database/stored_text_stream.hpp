#pragma once

#include "kestrix/logging/errors.hpp"
#include "sql/shared_connection.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zentavo {
class zv_zip;
}

namespace kestrix_internal {

/// The text results file that a results database keeps inside itself, compressed with gzip and
/// cut into numbered chunks, handed out line by line.
///
/// While the stream exists, every SQL failure on the connection is recorded in its error list,
/// also those of other readers of the same database. The connection is held for as long as the
/// stream lives.
class zv_vxq_legacy_blob_stream : public zentavo::zv_errors {
public:
    explicit zv_vxq_legacy_blob_stream(std::shared_ptr<zv_sqlpp11_connection> connection);
    ~zv_vxq_legacy_blob_stream();
    zv_vxq_legacy_blob_stream(const zv_vxq_legacy_blob_stream&) = delete;
    zv_vxq_legacy_blob_stream& operator=(const zv_vxq_legacy_blob_stream&) = delete;

    /// The next line with its line end; only the last line may lack one. False at the end of the
    /// text and after an error. A text whose compressed stream is cut short ends in an error.
    bool getNextBlobLine(std::string& line);

    /// Back to the first line, with the errors cleared. The verdict of the constructor stays.
    void reset();

    /// Whether the database holds a stored text in a compression that can be read. Decided
    /// once, by the constructor.
    bool isConversionSupported() const { return conversionSupported_; }
    int maxChunkIndex() const { return maxChunkIndex_; }

    /// Whether the database holds chunks of stored text compressed with "gzip". Records why not
    /// in `errors`, and traces what it finds in `trace`.
    static bool checkConversionPossibility(zv_sqlpp11_connection& connection,
                                           zentavo::zv_errs* errors, zentavo::zv_errs* trace);

private:
    /// The bytes of the next stored chunk; empty when none is left.
    std::string getNextBlobData();
    zentavo::zv_errs* getLogger() const { return getErrorHandler(); }
    /// Replaces the undelivered text with the decompressor's next piece of output; false after
    /// a failure, which is recorded.
    bool decompress(std::string_view compressed);
    /// Records a failure of the decompressor; always false.
    bool decompressionFailed(const std::string& reason);

    std::shared_ptr<zv_sqlpp11_connection> connection_;
    bool conversionSupported_ = false;
    std::int64_t currentChunkIndex_ = -1;
    int maxChunkIndex_ = -1;
    std::unique_ptr<zentavo::zv_zip> unzip_;
    SqlRows chunks_;
    bool chunksStarted_ = false;
    std::string text_;
    std::size_t position_ = 0;
};

} // namespace kestrix_internal
