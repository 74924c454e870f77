#pragma once

#include "results/database/gzip_reader.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kestrix_internal {

/// A gzip decompressor that works on a thread of its own, a few pieces of output ahead of its
/// reader, so that decompressing and using the text overlap.
///
/// The reader feeds it chunks of compressed bytes, which it copies, a few ahead of the chunk that
/// it decompresses, and takes the output in pieces, in order. The output and its failures are
/// those of zlib's gzip decoding fed the same chunks: a failure ends the pieces, and whatever
/// follows the end of the compressed stream is ignored. One thread reads at a time.
class TextInflater {
public:
    /// A piece of output, or the failure that ends them.
    struct Piece {
        std::string buffer;
        std::size_t size = 0;
        /// zlib's result; a failure comes without output.
        int result = Z_OK;

        std::string_view text() const { return std::string_view(buffer).substr(0, size); }
    };

    enum class Next {
        /// A piece was taken.
        kPiece,
        /// Every chunk so far has been decompressed and taken, and the stream goes on.
        kInputUsedUp,
        /// Every piece has been taken, and the compressed stream has ended.
        kEnded,
    };

    /// `pieceSize` bytes at most in a piece, `ahead` pieces at most waiting for the reader, and
    /// `chunksAhead` chunks at most waiting to be decompressed.
    TextInflater(std::size_t pieceSize, std::size_t ahead, std::size_t chunksAhead);
    ~TextInflater();
    TextInflater(const TextInflater&) = delete;
    TextInflater& operator=(const TextInflater&) = delete;

    /// zlib's result of starting the decompressor.
    int startResult() const { return startResult_; }
    /// Back to the start of a new stream, with no input and no output; zlib's result.
    int restart();

    /// Whether another chunk would be taken: the stream goes on, and fewer chunks than allowed
    /// wait.
    bool wantsInput();
    /// Copies the next chunk. An empty one changes nothing.
    void feed(std::string_view chunk);

    /// Waits for the next piece, and moves it into `piece`, whose buffer serves a later piece.
    Next next(Piece& piece);

    bool hasEnded();
    /// The stream's words for a failure; only while no work is left.
    const char* message() const { return stream_.message(); }

private:
    /// Makes one piece of the input, if any is to be made; the lock is held on entry and exit.
    void work(std::unique_lock<std::mutex>& lock);
    bool hasWork() const;
    void dropInputs();
    void run();
    void stop();

    const std::size_t pieceSize_;
    const std::size_t ahead_;
    const std::size_t chunksAhead_;
    GzipReader stream_;
    int startResult_;

    std::mutex mutex_;
    std::condition_variable changed_;
    /// The chunks not yet used up, and how much of the first has been taken. A chunk is used up
    /// when all of it has been taken and the stream gives nothing more.
    std::deque<std::string> inputs_;
    std::size_t taken_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    /// A piece is being made with the lock released.
    bool working_ = false;
    std::deque<Piece> ready_;
    std::vector<std::string> spare_;
    std::vector<std::string> spareInputs_;
    std::thread thread_;
    /// No thread could be started: the reader makes each piece itself.
    bool inline_ = false;
};

} // namespace kestrix_internal
