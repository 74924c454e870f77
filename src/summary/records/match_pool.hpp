#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kestrix_internal {

/// Whether the pools below serve the objects that are made for them. A sanitizer finds faults in
/// memory only in blocks from the ordinary heap, and the thread sanitizer finds no race between
/// two threads that a pool's lock has put in an order: under either, they come from the heap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kPoolsObjects = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kPoolsObjects = false;
#else
inline constexpr bool kPoolsObjects = true;
#endif
#else
inline constexpr bool kPoolsObjects = true;
#endif

/// A lock held for a few instructions at a time, as the pool's is. Taking it free costs one atomic
/// exchange, and giving it back another, without a call into the C library; a thread that finds it
/// taken sleeps until it is given back. Not recursive.
class BriefLock {
public:
    constexpr BriefLock() = default;
    BriefLock(const BriefLock&) = delete;
    BriefLock& operator=(const BriefLock&) = delete;

    void lock() noexcept {
        std::uint32_t expected = kFree;
        if (!state_.compare_exchange_strong(expected, kTaken, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            lockContended();
    }
    void unlock() noexcept {
        if (state_.exchange(kFree, std::memory_order_release) == kContended)
            state_.notify_one();
    }

private:
    static constexpr std::uint32_t kFree = 0;
    static constexpr std::uint32_t kTaken = 1;
    /// Taken, and another thread may be waiting for it.
    static constexpr std::uint32_t kContended = 2;

    void lockContended() noexcept;

    std::atomic<std::uint32_t> state_{kFree};
};

/// Memory for many objects of one size, side by side in blocks of their own.
///
/// A summary holds a match for each of millions of queries and ranks. From the ordinary heap each
/// would carry a header of its own and be rounded up to the heap's next size, which for a match
/// is a seventh more than the match. Here a block holds thousands of objects and nothing else; it
/// is taken from the system only as it is first used, and given back as soon as its last object
/// is freed, unless it is the only one with room. Any thread may allocate and free.
class FixedSizePool {
public:
    /// What the objects may need, and get.
    static constexpr std::size_t kAlignment = alignof(void*);
    /// Blocks are aligned to their size, so that an object's block is found from its address.
    static constexpr std::size_t kBlockSize = std::size_t{1} << 18;
    /// Where a block's objects start, past its head.
    static constexpr std::size_t kBlockHead = 64;

    /// For objects of `objectSize` bytes, which must be well under a block's size.
    /// Takes no memory until the first allocate(), so that a pool may be made before any code runs.
    constexpr explicit FixedSizePool(std::size_t objectSize)
        : objectSize_(roundUp(objectSize < sizeof(void*) ? sizeof(void*) : objectSize)),
          capacity_(capacityFor(objectSize_)) {}
    FixedSizePool(const FixedSizePool&) = delete;
    FixedSizePool& operator=(const FixedSizePool&) = delete;

    /// Throws std::bad_alloc where the system has no memory.
    void* allocate();
    /// `object` must come from allocate() of this pool.
    void free(void* object) noexcept;

    /// How many blocks the pool holds, for tests.
    std::size_t numBlocks() const;

private:
    struct Block;

    static constexpr std::size_t roundUp(std::size_t size) {
        return (size + kAlignment - 1) / kAlignment * kAlignment;
    }
    static constexpr std::uint32_t capacityFor(std::size_t objectSize) {
        return static_cast<std::uint32_t>((kBlockSize - kBlockHead) / objectSize);
    }

    Block* newBlock();
    void link(Block* block) noexcept;
    void unlink(Block* block) noexcept;

    std::size_t objectSize_;
    /// Objects in a block.
    std::uint32_t capacity_;
    mutable BriefLock lock_;
    /// The blocks that have room, most recently freed into first.
    Block* withRoom_ = nullptr;
    std::size_t numBlocks_ = 0;
};

/// A FixedSizePool that keeps the object freed last for the next one allocated.
///
/// A caller who copies the matches of a summary one after another frees each copy before taking
/// the next: one atomic exchange hands the memory over, where the pool's lock would be taken and
/// given back twice for each copy. The pool counts the object kept as one in use, so its block
/// stays until the object is taken again: at most one block more than the pool alone would hold.
/// Any thread may allocate and free; what one thread wrote into an object before freeing it comes
/// before what the thread that takes it writes.
class RecyclingPool {
public:
    constexpr explicit RecyclingPool(std::size_t objectSize) : pool_(objectSize) {}
    RecyclingPool(const RecyclingPool&) = delete;
    RecyclingPool& operator=(const RecyclingPool&) = delete;

    /// Throws std::bad_alloc where the system has no memory.
    void* allocate() {
        // The exchange is only tried where the slot looked full: a run of allocations with
        // nothing freed between them reads the slot without writing its cache line.
        if (spare_.load(std::memory_order_relaxed)) {
            if (void* object = spare_.exchange(nullptr, std::memory_order_acquire))
                return object;
        }
        return pool_.allocate();
    }
    /// `object` must come from allocate() of this pool; null is ignored.
    void free(void* object) noexcept {
        // A summary frees millions at its end: only the first of them is kept.
        if (!object || spare_.load(std::memory_order_relaxed)) {
            pool_.free(object);
            return;
        }
        // Another thread may have kept one meanwhile: that one goes back to the pool.
        pool_.free(spare_.exchange(object, std::memory_order_acq_rel));
    }

    /// How many blocks the pool holds, for tests.
    std::size_t numBlocks() const { return pool_.numBlocks(); }

private:
    FixedSizePool pool_;
    std::atomic<void*> spare_{nullptr};
};

} // namespace kestrix_internal
