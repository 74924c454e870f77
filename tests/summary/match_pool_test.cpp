#include "summary/records/match_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::BriefLock;
using kestrix_internal::FixedSizePool;

constexpr std::size_t kObjectSize = 56;

/// Fills an object with a pattern that only `seed` makes.
void stamp(void* object, std::uint64_t seed) {
    std::uint64_t words[kObjectSize / sizeof(std::uint64_t)];
    for (std::size_t i = 0; i < std::size(words); ++i)
        words[i] = seed * 1'000'003 + i;
    std::memcpy(object, words, sizeof words);
}

bool hasStamp(const void* object, std::uint64_t seed) {
    std::uint64_t words[kObjectSize / sizeof(std::uint64_t)];
    std::memcpy(words, object, sizeof words);
    for (std::size_t i = 0; i < std::size(words); ++i) {
        if (words[i] != seed * 1'000'003 + i)
            return false;
    }
    return true;
}

TEST(FixedSizePool, GivesObjectsApartAcrossBlocksAndGivesEmptyBlocksBack) {
    FixedSizePool pool(kObjectSize);
    // Enough for several blocks.
    std::vector<void*> objects(30'000);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        objects[i] = pool.allocate();
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(objects[i]) % alignof(void*), 0u);
        stamp(objects[i], i);
    }
    const std::size_t blocks = pool.numBlocks();
    EXPECT_GT(blocks, 2u);
    // Every other one freed, and the room used again: the rest keep what they hold.
    for (std::size_t i = 0; i < objects.size(); i += 2)
        pool.free(objects[i]);
    for (std::size_t i = 0; i < objects.size(); i += 2) {
        objects[i] = pool.allocate();
        stamp(objects[i], i + objects.size());
    }
    EXPECT_EQ(pool.numBlocks(), blocks);
    for (std::size_t i = 0; i < objects.size(); ++i)
        ASSERT_TRUE(hasStamp(objects[i], i % 2 == 0 ? i + objects.size() : i)) << i;
    EXPECT_EQ(std::set<void*>(objects.begin(), objects.end()).size(), objects.size());

    for (void* object : objects)
        pool.free(object);
    EXPECT_EQ(pool.numBlocks(), 1u);
    pool.free(nullptr);
    // Made and freed over and over, one object keeps to the block that is left.
    for (int i = 0; i < 10; ++i)
        pool.free(pool.allocate());
    EXPECT_EQ(pool.numBlocks(), 1u);
}

TEST(FixedSizePool, ThreadsAllocateAndFreeAtOnce) {
    FixedSizePool pool(kObjectSize);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20;
    constexpr std::size_t kEach = 5'000;
    std::vector<std::thread> threads;
    std::vector<bool> intact(kThreads, true);
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            std::vector<void*> mine(kEach);
            for (int round = 0; round < kRounds; ++round) {
                const std::uint64_t base = (std::uint64_t{1} << 40) * thread + round * kEach;
                for (std::size_t i = 0; i < kEach; ++i) {
                    mine[i] = pool.allocate();
                    stamp(mine[i], base + i);
                }
                for (std::size_t i = 0; i < kEach; ++i) {
                    if (!hasStamp(mine[i], base + i))
                        intact[thread] = false;
                    pool.free(mine[i]);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::ranges::count(intact, true), kThreads);
    EXPECT_EQ(pool.numBlocks(), 1u);
}

// The pool's lock, held by one thread while others come for it: they wait, each is woken in its
// turn, and what they change under it is never changed by two at once.
TEST(BriefLock, KeepsOutAndThenWakesThoseThatWait) {
    BriefLock lock;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20'000;
    long counted = 0; // not atomic: only the lock keeps it whole
    std::atomic<int> started = 0;
    lock.lock();
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&] {
            ++started;
            for (int round = 0; round < kRounds; ++round) {
                lock.lock();
                ++counted;
                lock.unlock();
            }
        });
    }
    while (started < kThreads)
        std::this_thread::yield();
    // Long enough for every thread to go to sleep on the lock, which they find taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(counted, 0);
    lock.unlock();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counted, long{kThreads} * kRounds);
}

} // namespace
} // namespace kestrix_test
