#include "system/transfer_progress.hpp"

#include <gtest/gtest.h>

namespace kestrix_test {
namespace {

using Tracker = kestrix_internal::zv_http_helper_progress_impl;

TEST(TransferProgress, CreepsWhileTheSizeIsUnknown) {
    Tracker tracker;
    for (int bytes = 1; bytes <= 10; ++bytes)
        tracker.setProgress(bytes, 0);
    EXPECT_NEAR(tracker.getProportion(), 0.5, 5e-5);
    tracker.setProgress(0, 0);
    EXPECT_NEAR(tracker.getProportion(), 0.0635, 5e-5);
    tracker.setComplete();
    EXPECT_EQ(tracker.getProportion(), 1);
}

TEST(TransferProgress, AChildFillsItsShareAndHeedsItsParent) {
    Tracker parent;
    Tracker child(parent, /*baseProportion=*/0.5, /*byteOffset=*/1000, /*span=*/0.5);
    child.setProgress(50, 200);
    EXPECT_EQ(child.getProportion(), 0.25);
    EXPECT_EQ(parent.getProportion(), 0.625);
    EXPECT_EQ(parent.getCurrentBytes(), 1050);
    EXPECT_EQ(parent.getTotalBytes(), 0);

    parent.setAbort();
    child.setStarted();
    EXPECT_TRUE(child.isAbortSet());
    parent.setStarted();
    EXPECT_FALSE(child.isAbortSet());
}

} // namespace
} // namespace kestrix_test
