#include "kestrix/platform/handle.hpp"
#include "kestrix/platform/mutex.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace zentavo;

struct Handle : zv_handle {
    explicit Handle(zv_body* body = nullptr) : zv_handle(body) {}
    using zv_handle::body;
};

struct Body : zv_body {
    explicit Body(int& deletions) : deletions(deletions) {}
    ~Body() override { ++deletions; }

    int& deletions;
    Handle next;
};

void inSeveralThreads(auto work) {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int repeat = 0; repeat < 10000; ++repeat)
                work();
        });
    }
}

TEST(Handles, TheLastOneDeletesTheBody) {
    int deletions = 0;
    Handle first(new Body(deletions));
    Handle second(first.body());
    inSeveralThreads([&] { const Handle copy = first; });
    first = second;
    first = Handle();
    EXPECT_EQ(deletions, 0);
    second = first;
    EXPECT_EQ(deletions, 1);
}

TEST(Handles, ACopiedBodyStartsWithoutHandles) {
    int deletions = 0;
    auto* const body = new Body(deletions);
    const Handle original(body);
    Handle(new Body(*body));
    EXPECT_EQ(deletions, 1);
}

TEST(Handles, MayMoveToABodyThatOnlyTheOldOneHolds) {
    int deletions = 0;
    auto* const outer = new Body(deletions);
    outer->next = Handle(new Body(deletions));
    Handle handle(outer);
    handle = outer->next;
    EXPECT_EQ(deletions, 1);
}

int countUnderNestedLocks(auto& lock) {
    int count = 0;
    inSeveralThreads([&] {
        const std::lock_guard outer(lock);
        const std::lock_guard inner(lock);
        ++count;
    });
    return count;
}

TEST(Locks, ExcludeOtherThreadsButNotTheirHolder) {
    NARROW_CHAR_PAL::CriticalSection section;
    EXPECT_EQ(countUnderNestedLocks(section), 40000);
    EXPECT_EQ(countUnderNestedLocks(getGlobalErrorMutex()), 40000);
}

} // namespace
