#include "summary/records/match_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

namespace kestrix_test {
namespace {

using kestrix_internal::BriefLock;
using kestrix_internal::FixedSizePool;
using kestrix_internal::RecyclingPool;

constexpr std::size_t kObjectSize = 56;

/// Fills an object with a pattern that only `seed` makes. Word by word rather than by memcpy,
/// whose range the thread sanitizer does not check against another thread's writes.
void stamp(void* object, std::uint64_t seed) {
    auto* words = static_cast<std::uint64_t*>(object);
    for (std::size_t i = 0; i < kObjectSize / sizeof(std::uint64_t); ++i)
        words[i] = seed * 1'000'003 + i;
}

bool hasStamp(const void* object, std::uint64_t seed) {
    const auto* words = static_cast<const std::uint64_t*>(object);
    for (std::size_t i = 0; i < kObjectSize / sizeof(std::uint64_t); ++i) {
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

TEST(RecyclingPool, HandsTheObjectFreedLastToTheNextAndHoldsAtMostOneBlockMore) {
    RecyclingPool pool(kObjectSize);
    void* first = pool.allocate();
    void* second = pool.allocate();
    pool.free(first);
    // The slot is full: this one goes back to the pool.
    pool.free(second);
    void* again = pool.allocate();
    void* fromThePool = pool.allocate();
    EXPECT_EQ(again, first);
    EXPECT_NE(fromThePool, first);
    pool.free(again);
    pool.free(fromThePool);

    // Objects over several blocks, freed in a scattered order: every block but the one with
    // room and the one of the object kept goes back to the system.
    RecyclingPool many(kObjectSize);
    std::vector<void*> objects(30'000);
    for (void*& object : objects)
        object = many.allocate();
    ASSERT_GT(many.numBlocks(), 2u);
    constexpr std::size_t kStride = 7'919; // prime, so that the walk meets every object once
    const std::size_t kept = 12'345;
    for (std::size_t i = 0; i < objects.size(); ++i)
        many.free(objects[(kept + i * kStride) % objects.size()]);
    EXPECT_LE(many.numBlocks(), 2u);
    void* taken = many.allocate();
    EXPECT_EQ(taken, objects[kept]);
    many.free(taken);
}

TEST(RecyclingPool, WhatAThreadWroteBeforeFreeingComesBeforeWhatTheNextOwnerWrites) {
    // The two threads are put in order by a flag that orders nothing else, so that only the
    // hand-over can order the writes into the object: the thread sanitizer reports them as a
    // race unless it does.
    RecyclingPool pool(kObjectSize);
    std::atomic<bool> freed = false;
    void* given = nullptr;
    std::thread giver([&] {
        void* object = pool.allocate();
        stamp(object, 1);
        given = object;
        pool.free(object);
        freed.store(true, std::memory_order_relaxed);
    });
    while (!freed.load(std::memory_order_relaxed))
        std::this_thread::yield();
    void* taken = pool.allocate();
    stamp(taken, 2);
    giver.join();
    EXPECT_EQ(taken, given);
    EXPECT_TRUE(hasStamp(taken, 2));
    pool.free(taken);
}

TEST(RecyclingPool, AnObjectFreedOnOneThreadIsTakenWholeOnAnother) {
    // Each thread keeps one or a few objects while it frees the oldest and takes the next, so
    // that what one thread frees another takes at the same time. An object handed to two threads
    // at once would lose its stamp. One that a thread stamps and frees at once reaches the next
    // thread with no lock of the pool taken between: that its stamp comes before the next one
    // is up to the hand-over alone, which the thread sanitizer checks.
    RecyclingPool pool(kObjectSize);
    constexpr int kThreads = 4;
    constexpr std::uint64_t kRounds = 20'000;
    std::atomic<bool> go = false;
    std::vector<int> intact(kThreads, 1);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            while (!go.load())
                std::this_thread::yield();
            const std::size_t kept = thread % 2 == 0 ? 1 : 5;
            std::vector<void*> mine(kept, nullptr);
            std::vector<std::uint64_t> seeds(kept, 0);
            for (std::uint64_t round = 0; round < kRounds; ++round) {
                const std::size_t oldest = round % kept;
                pool.free(mine[oldest]);
                mine[oldest] = pool.allocate();
                seeds[oldest] = (std::uint64_t{1} << 40) * thread + round;
                stamp(mine[oldest], seeds[oldest]);
                for (std::size_t held = 0; held < kept; ++held) {
                    if (mine[held] && !hasStamp(mine[held], seeds[held]))
                        intact[thread] = 0;
                }
            }
            for (void* object : mine)
                pool.free(object);
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::ranges::count(intact, 1), kThreads);
    EXPECT_LE(pool.numBlocks(), 2u);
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
