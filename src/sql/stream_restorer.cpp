/*
 * Restores a database from an SQL script that may be gzip-compressed. The script is read in
 * pieces, inflated if its beginning looks like gzip, cut into statements by the chopper and run by
 * the executor as each one is completed. The reader, chopper and executor report to the restorer's
 * error list, so a failure in one stops the others. The database gets its name only after the
 * whole script has run and no unfinished statement is left.
 */
#include "sql/stream_restorer.hpp"

#include "kestrix/system/zip.hpp"
#include "platform/file.hpp"
#include "platform/system_messages.hpp"
#include "sql/statement_chopper.hpp"
#include "sql/statement_executor.hpp"
#include "system/transfer_progress.hpp"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

namespace kestrix_internal {

using zentavo::zv_errs;
using zentavo::zv_zip;

namespace {

constexpr std::size_t kPieceSize = 1024 * 1024;
constexpr std::size_t kGzipHeaderSize = 10;

/// Compressed text can grow a thousandfold, so it is inflated a little at a time.
constexpr std::size_t kInflatedAtOnce = 16 * 1024;

/// The script file, piece by piece.
class ScriptReader {
public:
    // The path and the error list are held by reference and must outlive the reader.
    ScriptReader(const std::string& path, zv_http_helper_progress_impl* progress, zv_errs& errors)
        : path_(path), progress_(progress), errors_(errors) {}

    bool open() {
        file_ = File::openForReading(path_);
        if (!file_) {
            errors_.setError(zv_errs::ERR_KTX_FAILED_TO_OPEN_FILE, path_,
                             "reading: " + systemErrorText(errno));
            return false;
        }
        // The size serves only to report progress, so an unknown one counts as 0 and does not stop
        // the run.
        size_ = static_cast<std::uint64_t>(std::max<std::int64_t>(file_.size(), 0));
        return true;
    }

    /// False, with the error recorded, once the caller has asked to stop.
    bool mayGoOn() {
        if (!progress_ || !progress_->isAbortSet())
            return true;
        errors_.setError(zv_errs::ERR_KTX_HTTP_ABORTEDBYUSER);
        return false;
    }

    // A piece shorter than `kPieceSize` marks the end of the script, so read() may come back short
    // only there. A script of exactly 1 MiB needs a second read, whose empty piece ends the loop
    // in runPieces().
    bool readPiece() {
        if (!mayGoOn())
            return false;
        piece_.resize(kPieceSize);
        const std::int64_t length = file_.read(piece_.data(), piece_.size());
        if (length < 0) {
            errors_.setError(zv_errs::ERR_KTX_FAILED_TO_READ_FILE, path_, systemErrorText(errno));
            return false;
        }
        piece_.resize(static_cast<std::size_t>(length));
        bytesRead_ += piece_.size();
        if (progress_)
            progress_->setProgress(bytesRead_, size_);
        return true;
    }

    const std::string& piece() const { return piece_; }
    bool isLastPiece() const { return piece_.size() < kPieceSize; }

    // Reads at a given offset, and is false too where fewer than ten bytes are left.
    bool hasGzipStreamAt(std::uint64_t offset) {
        std::string header(kGzipHeaderSize, '\0');
        return file_.readExactlyAt(static_cast<std::int64_t>(offset), header.data(),
                                   header.size()) &&
               zv_sql_stream_restorer::looksLikeCompression(header);
    }

private:
    const std::string& path_;
    zv_http_helper_progress_impl* progress_;
    zv_errs& errors_;
    File file_;
    std::uint64_t size_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::string piece_;
};

// nextChunk() can return true although the callback refused a statement, so the error list is
// asked as well.
bool runText(zv_sql_stream_statement_chopper& chopper, std::string_view text) {
    return chopper.nextChunk(text) && chopper.isValid();
}

// Feeds the piece in slices, 64 of them for a full 1 MiB, and passes on all text from one slice
// before taking the next.
bool runCompressed(zv_sql_stream_statement_chopper& chopper, zv_zip& gzip, ScriptReader& script) {
    const std::string& piece = script.piece();
    for (std::size_t at = 0; at < piece.size() && gzip.isValid(); at += kInflatedAtOnce) {
        // Calls with empty input fetch output still waiting from the same slice; an empty result
        // means that more input is needed.
        for (std::string text = gzip.decompressMore(piece.substr(at, kInflatedAtOnce));
             !text.empty(); text = gzip.decompressMore("")) {
            if (!script.mayGoOn() || !runText(chopper, text))
                return false;
        }
    }
    // The decompressor keeps its own error list, so its errors are copied to where the caller
    // looks.
    if (!gzip.isValid())
        chopper.appendErrors(gzip);
    return gzip.isValid();
}

/// Runs the script from the piece that `script` holds to its end.
bool runPieces(ScriptReader& script, zv_sql_stream_statement_chopper& chopper) {
    std::optional<zv_zip> gzip;
    if (zv_sql_stream_restorer::looksLikeCompression(script.piece()))
        gzip.emplace(/*decompress=*/true);
    while (true) {
        if (!(gzip ? runCompressed(chopper, *gzip, script) : runText(chopper, script.piece())))
            return false;
        // Tested only after the piece has run, since the first piece may also be the last.
        if (script.isLastPiece())
            break;
        if (!script.readPiece())
            return false;
    }
    // Padding may follow the stream, but the statements of a second stream would be lost.
    if (gzip && (!gzip->hasStreamEnded() || script.hasGzipStreamAt(gzip->getStreamBytesTaken()))) {
        // A script cut off before its stream ends arrives here too, and is refused even if all
        // statements so far ran.
        chopper.getErrorHandler()->setError(zv_errs::ERR_KTX_ZIP_INVALIDDATA);
        return false;
    }
    // The last statement may lack its semicolon, and may end in a comment.
    return chopper.emptyOrBlank() || runText(chopper, "\n;");
}

} // namespace

// Both the gzip signature and a full header's length are needed; anything shorter is run as plain
// SQL.
bool zv_sql_stream_restorer::looksLikeCompression(const std::string& text) {
    return text.size() >= kGzipHeaderSize && text.starts_with("\x1f\x8b");
}

bool zv_sql_stream_restorer::run(const std::string& scriptFile, const std::string& databaseFile,
                                 zv_http_helper_progress_impl* progress) {
    // The first piece is read before the executor exists, so an unreadable script starts no
    // database.
    ScriptReader script(scriptFile, progress, *getErrorHandler());
    if (!isValid() || !script.open() || !script.readPiece())
        return false;

    zv_sql_stream_statement_executor executor(getErrorHandler(), databaseFile, progress);
    // The chopper calls this very executor through the reference, not a copy, so the executor is
    // declared first and destroyed last.
    zv_sql_stream_statement_chopper chopper(getErrorHandler(), std::cref(executor));
    if (!isValid() || !runPieces(script, chopper))
        return false;
    // An unclosed quotation swallows the semicolon that runPieces() adds, which leaves its text
    // pending here.
    if (!chopper.emptyOrBlank())
        return executor.refuse("the script ends inside a statement");
    return executor.commit();
}

} // namespace kestrix_internal
