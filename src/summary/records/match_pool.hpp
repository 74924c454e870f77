#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace kestrix_internal {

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

    /// For objects of `objectSize` bytes, which must be well under a block's size.
    explicit FixedSizePool(std::size_t objectSize)
        : objectSize_(roundUp(objectSize < sizeof(void*) ? sizeof(void*) : objectSize)) {}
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

    Block* newBlock();
    void link(Block* block) noexcept;
    void unlink(Block* block) noexcept;
    std::size_t capacity() const;

    std::size_t objectSize_;
    mutable std::mutex lock_;
    /// The blocks that have room, most recently freed into first.
    Block* withRoom_ = nullptr;
    std::size_t numBlocks_ = 0;
};

} // namespace kestrix_internal
