#include "summary/records/match_pool.hpp"

#include <sys/mman.h>

#include <mutex>
#include <new>

namespace kestrix_internal {

namespace {

constexpr std::size_t kBlockSize = FixedSizePool::kBlockSize;

/// Memory of `kBlockSize` bytes aligned to that size, straight from the system: a block that is
/// given back then leaves no hole in the heap.
void* mapAlignedBlock() {
    void* mapped =
        mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kBlockSize - 1) & ~(kBlockSize - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::uintptr_t end = start + 2 * kBlockSize;
    if (end > aligned + kBlockSize)
        munmap(reinterpret_cast<void*>(aligned + kBlockSize), end - (aligned + kBlockSize));
#ifdef MADV_POPULATE_WRITE
    // A block is filled from its start, match after match: its pages are made present in one
    // call rather than one fault each. Only a hint, which an older system does not take.
    madvise(reinterpret_cast<void*>(aligned), kBlockSize, MADV_POPULATE_WRITE);
#endif
    return reinterpret_cast<void*>(aligned);
}

} // namespace

/// The head of a block; its objects follow.
struct FixedSizePool::Block {
    Block* previous = nullptr;
    Block* next = nullptr;
    /// Freed objects, each holding the address of the next.
    void* freed = nullptr;
    std::uint32_t live = 0;
    /// Objects from the start that have ever been handed out; those past it are untouched.
    std::uint32_t used = 0;
    bool hasRoom = false;

    static Block* of(void* object) {
        return reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(object) &
                                        ~(kBlockSize - 1));
    }
    char* objects() { return reinterpret_cast<char*>(this) + kBlockHead; }
};

void BriefLock::lockContended() noexcept {
    // Whoever finds the lock contended on giving it back wakes a waiter, which takes it marked
    // contended again: it cannot tell whether others still wait.
    while (state_.exchange(kContended, std::memory_order_acquire) != kFree)
        state_.wait(kContended, std::memory_order_relaxed);
}

void* FixedSizePool::allocate() {
    const std::scoped_lock hold(lock_);
    Block* block = withRoom_ ? withRoom_ : newBlock();
    void* object = nullptr;
    if (block->freed) {
        object = block->freed;
        block->freed = *static_cast<void**>(object);
    } else {
        object = block->objects() + std::size_t{block->used} * objectSize_;
        ++block->used;
    }
    ++block->live;
    if (!block->freed && block->used == capacity_)
        unlink(block);
    return object;
}

void FixedSizePool::free(void* object) noexcept {
    if (!object)
        return;
    const std::scoped_lock hold(lock_);
    Block* block = Block::of(object);
    *static_cast<void**>(object) = block->freed;
    block->freed = object;
    --block->live;
    if (!block->hasRoom)
        link(block);
    // The last block with room stays, so that one object made and freed over and over does not
    // take a block from the system each time.
    if (block->live == 0 && !(withRoom_ == block && !block->next)) {
        unlink(block);
        munmap(block, kBlockSize);
        --numBlocks_;
    }
}

std::size_t FixedSizePool::numBlocks() const {
    const std::scoped_lock hold(lock_);
    return numBlocks_;
}

FixedSizePool::Block* FixedSizePool::newBlock() {
    static_assert(sizeof(Block) <= kBlockHead && kBlockHead % kAlignment == 0);
    auto* block = new (mapAlignedBlock()) Block();
    ++numBlocks_;
    link(block);
    return block;
}

void FixedSizePool::link(Block* block) noexcept {
    block->previous = nullptr;
    block->next = withRoom_;
    if (withRoom_)
        withRoom_->previous = block;
    withRoom_ = block;
    block->hasRoom = true;
}

void FixedSizePool::unlink(Block* block) noexcept {
    if (block->previous)
        block->previous->next = block->next;
    else
        withRoom_ = block->next;
    if (block->next)
        block->next->previous = block->previous;
    block->previous = block->next = nullptr;
    block->hasRoom = false;
}

} // namespace kestrix_internal
