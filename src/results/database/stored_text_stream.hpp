#pragma once

#include "kestrix/logging/errors.hpp"
#include "results/database/text_inflater.hpp"
#include "sql/shared_connection.hpp"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

    /// The next line with its line end; only the last line may lack one. The view is valid until
    /// the next call. False at the end of the text and after an error. A text whose compressed
    /// stream is cut short ends in an error.
    bool getNextBlobLine(std::string_view& line);
    /// The next line, as getNextBlobLine() gives it, if it lies whole in the decompressed text at
    /// hand; false, with nothing taken, otherwise. Traces nothing, for a caller who knows that
    /// nobody listens.
    bool takeLineAtHand(std::string_view& line) {
        if (position_ >= piece_.size)
            return false;
        const char* start = piece_.buffer.data() + position_;
        const auto* end =
            static_cast<const char*>(std::memchr(start, '\n', piece_.size - position_));
        if (end == nullptr)
            return false;
        line = std::string_view(start, end + 1);
        position_ += line.size();
        return true;
    }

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
    /// The bytes of the next stored chunk, valid until the next call; empty when none is left.
    std::string_view getNextBlobData();
    zentavo::zv_errs* getLogger() const { return getErrorHandler(); }
    /// Takes the decompressor's next piece in place of the one before, whose text has all been
    /// handed out, reading further chunks until there is one. False when there is none left, and
    /// after a failure, which is recorded.
    bool decompressMore();
    /// Reads the chunks that follow the end of the compressed stream, which are ignored.
    void skipRemainingChunks();
    /// The last line, which has no line end, once the text is known to have ended soundly.
    bool finalLine(std::string_view& line);
    /// Records a failure of zlib, or of the decompressor; always false.
    bool zlibFailed(int result);
    bool decompressionFailed(const std::string& reason);

    std::shared_ptr<zv_sqlpp11_connection> connection_;
    bool conversionSupported_ = false;
    std::int64_t currentChunkIndex_ = -1;
    int maxChunkIndex_ = -1;
    /// Works ahead on a thread of its own: it is stopped before the chunk that it reads is
    /// released.
    std::unique_ptr<TextInflater> unzip_;
    SqlRows chunks_;
    bool chunksStarted_ = false;
    bool chunksEnded_ = false;
    /// The decompressor's latest piece, whose buffer serves a later one; the lines in it are
    /// handed out from it, from `position_`.
    TextInflater::Piece piece_;
    std::size_t position_ = 0;
    /// The line that runs from one piece into the next, gathered from them; also the last line,
    /// which has no line end.
    std::string straddling_;
};

} // namespace kestrix_internal
