/*
 * Decompresses queued chunks into pieces of text on a background thread, a limited number of
 * pieces ahead of the reader. feed() copies a chunk into the queue and starts the thread if none
 * runs, run() waits for work and passes it to work(), and next() hands out the finished pieces in
 * order. One mutex guards the queues and flags that both sides use, and one condition variable
 * wakes either side. Where no thread can be started, next() does the work itself. Used buffers go
 * to spare lists to be filled again.
 */
#include "results/database/text_inflater.hpp"

#include <span>
#include <system_error>
#include <utility>

namespace kestrix_internal {

TextInflater::TextInflater(std::size_t pieceSize, std::size_t ahead, std::size_t chunksAhead)
    : pieceSize_(pieceSize), ahead_(ahead), chunksAhead_(chunksAhead),
      startResult_(stream_.start()) {}

TextInflater::~TextInflater() {
    stop();
}

void TextInflater::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // Cleared only after the join, or the thread could miss the request; a later feed() can then
    // start a new thread.
    stopping_ = false;
}

int TextInflater::restart() {
    // The steps below touch the queues and the stream without the lock, so the thread must be gone
    // first.
    stop();
    dropInputs();
    ended_ = false;
    failed_ = false;
    for (Piece& piece : ready_)
        spare_.push_back(std::move(piece.buffer));
    ready_.clear();
    return stream_.restart();
}

bool TextInflater::wantsInput() {
    const std::lock_guard lock(mutex_);
    return inputs_.size() < chunksAhead_ && !ended_ && !failed_;
}

void TextInflater::dropInputs() {
    for (std::string& input : inputs_)
        spareInputs_.push_back(std::move(input));
    inputs_.clear();
    taken_ = 0;
}

bool TextInflater::hasEnded() {
    const std::lock_guard lock(mutex_);
    return ended_;
}

void TextInflater::feed(std::string_view chunk) {
    if (chunk.empty())
        return;
    {
        const std::lock_guard lock(mutex_);
        std::string input;
        if (!spareInputs_.empty()) {
            input = std::move(spareInputs_.back());
            spareInputs_.pop_back();
        }
        input.assign(chunk);
        inputs_.push_back(std::move(input));
    }
    if (!thread_.joinable() && !inline_) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            inline_ = true;
        }
    }
    changed_.notify_all();
}

bool TextInflater::hasWork() const {
    // With `ahead_` at 4, work pauses at four ready pieces until next() takes one.
    return !inputs_.empty() && !ended_ && !failed_ && ready_.size() < ahead_;
}

void TextInflater::work(std::unique_lock<std::mutex>& lock) {
    std::string buffer;
    if (!spare_.empty()) {
        buffer = std::move(spare_.back());
        spare_.pop_back();
    }
    buffer.resize(pieceSize_);
    // Only this thread changes the first chunk, and the deque keeps it in place while others
    // are added.
    std::string_view input = std::string_view(inputs_.front()).substr(taken_);
    const std::size_t before = input.size();
    // Tells next(), while the lock is released, that a piece may still come, so that it does not
    // report the end too early.
    working_ = true;
    lock.unlock();
    std::size_t written = 0;
    const int result = stream_.convertInto(input, std::span(buffer.data(), buffer.size()), written);
    lock.lock();
    working_ = false;
    // With 40 bytes of a chunk of 100 taken before and 10 now left in `input`, 50 are added and
    // `taken_` becomes 90.
    taken_ += before - input.size();
    if (result != Z_OK) {
        failed_ = true;
        // The failure queues behind the good pieces, so the reader gets those first.
        ready_.push_back({std::move(buffer), 0, result});
        return;
    }
    if (written > 0)
        ready_.push_back({std::move(buffer), written, Z_OK});
    else
        spare_.push_back(std::move(buffer));
    // What the stream holds of a chunk comes out before it is given the next: a chunk is used
    // up only when a call gives nothing more.
    if (stream_.hasEnded()) {
        ended_ = true;
        dropInputs();
    } else if (written == 0 && input.empty()) {
        spareInputs_.push_back(std::move(inputs_.front()));
        inputs_.pop_front();
        taken_ = 0;
    }
}

void TextInflater::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || hasWork(); });
        if (stopping_)
            return;
        work(lock);
        changed_.notify_all();
    }
}

TextInflater::Next TextInflater::next(Piece& piece) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!ready_.empty()) {
            if (!piece.buffer.empty())
                spare_.push_back(std::move(piece.buffer));
            piece = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            changed_.notify_all();
            return Next::kPiece;
        }
        if (!working_ && (ended_ || failed_))
            return Next::kEnded;
        if (!working_ && inputs_.empty())
            return Next::kInputUsedUp;
        // A chunk is queued here and nothing has ended, as work() requires.
        if (inline_)
            work(lock);
        else
            changed_.wait(lock);
    }
}

} // namespace kestrix_internal
