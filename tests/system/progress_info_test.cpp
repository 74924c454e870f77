/*
 * Exercises a tree of progress nodes: which status changes are accepted, how a break and a restart
 * travel down to subtasks, and who owns a node. A node made from a description belongs to its
 * parent, while one passed by address stays with the caller. Subtasks are numbered from 1. One
 * test polls a leaf from a second thread while the main thread sets the break.
 */
#include "kestrix/system/progress_info.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Progress = zentavo::zv_progress_info;

TEST(Progress, StatusFollowsOnlyTheAllowedChanges) {
    using Step = void (Progress::*)();
    const struct {
        std::vector<Step> steps;
        Progress::STATUS expected;
        Progress::STATUS afterMoreProgress;
    } cases[] = {
        {{&Progress::updateIndeterminate, &Progress::updateComplete},
         Progress::S_RUNNING_INDETERMINATE,
         Progress::S_RUNNING},
        {{&Progress::updatePaused, &Progress::updateFail}, Progress::S_PAUSED, Progress::S_PAUSED},
        {{&Progress::updatePaused, &Progress::updateComplete},
         Progress::S_STOPPED_COMPLETE,
         Progress::S_STOPPED_COMPLETE},
        {{&Progress::updatePaused, &Progress::resumeAfterPause, &Progress::updateBreak},
         Progress::S_STOPPED_BREAK,
         Progress::S_STOPPED_BREAK},
        {{&Progress::updateFail, &Progress::updateComplete},
         Progress::S_STOPPED_FAIL,
         Progress::S_STOPPED_FAIL},
    };
    for (const auto& c : cases) {
        Progress progress;
        // Before the first updateProgress() a node has not started, and completing it is ignored.
        progress.updateComplete();
        EXPECT_EQ(progress.getStatus(), Progress::S_NOT_STARTED);
        progress.updateProgress(3, 10);
        for (const Step step : c.steps)
            (progress.*step)();
        // The steps run from the running state. A paused node ignores a failure but accepts
        // completion, an indeterminate one ignores completion, and a failed one stays failed.
        EXPECT_EQ(progress.getStatus(), c.expected);
        // The numbers are stored in every status, even a stopped one, but only the indeterminate
        // node goes back to running because of them.
        progress.updateProgress(6, 12);
        EXPECT_EQ(progress.getStatus(), c.afterMoreProgress);
        EXPECT_EQ(progress.getProgress(), 6u);
        EXPECT_EQ(progress.getTotal(), 12u);
    }
}

TEST(Progress, ABreakGoesDownTheTreeToAWorkingThread) {
    Progress root;
    Progress* const step = root.addSubtask("step", 1);
    Progress* const leaf = step->addSubtask("leaf", 1);
    std::thread worker([&] {
        // Progress is reported at least once before the check, so the leaf has started even when
        // the break is set before this thread gets going.
        do
            leaf->updateProgress(0, 1);
        while (!leaf->isBreaking());
        leaf->updateBreak();
    });
    step->setBreak();
    worker.join();
    EXPECT_EQ(leaf->getStatus(), Progress::S_STOPPED_BREAK);
    EXPECT_FALSE(root.isBreaking());
}

TEST(Progress, AddingAKnownDescriptionRestartsThatSubtask) {
    Progress root;
    Progress* const step = root.addSubtask("step", 1);
    Progress* const leaf = step->addSubtask("leaf", 1);
    leaf->updateProgress(2, 5);
    root.setBreak();

    // The same description gives the same node back with its new total of 9. Its leaf loses the
    // break and its progress of 2, but keeps the total of 5 from its last update. Descriptions are
    // case-sensitive, so "Step" makes another node.
    EXPECT_EQ(root.addSubtask("step", 9), step);
    EXPECT_EQ(step->getTotal(), 9u);
    EXPECT_FALSE(leaf->isBreaking());
    EXPECT_EQ(leaf->getProgress(), 0u);
    EXPECT_EQ(leaf->getTotal(), 5u);
    EXPECT_EQ(leaf->getDescription(), "leaf");
    EXPECT_NE(root.addSubtask("Step", 9), step);
}

TEST(Progress, RemovalTakesEveryPlaceOfANode) {
    // Declared before `root`, so it is destroyed after the tree that points to it.
    Progress borrowed;
    Progress root;
    root.addSubtask(&borrowed);
    const Progress* const owned = root.addSubtask("owned", 1);
    root.addSubtask(&borrowed);
    root.addSubtask(owned);
    // Places 0 and 5 lie outside 1 to 4 and change nothing.
    root.removeSubtask(0);
    root.removeSubtask(5);
    EXPECT_EQ(root.getNumberOfSubtasks(), 4);
    // The places hold borrowed, owned, borrowed, owned. Removing place 3 also takes place 1, which
    // leaves `owned` at 1 and 2, and removing that empties the list.
    root.removeSubtask(3);
    EXPECT_EQ(root.getNumberOfSubtasks(), 2);
    EXPECT_EQ(root.getSubtaskProgress(1), owned);
    root.removeSubtask(1);
    EXPECT_EQ(root.getSubtaskProgress(1), nullptr);
}

TEST(Progress, ABorrowedSubtaskOutlivesItsParentCleared) {
    Progress borrowed("borrowed", 4);
    borrowed.updateProgress(2, 4);
    // The temporary parent is destroyed at the end of this statement. It must not delete the node,
    // which lives on the stack; the node comes out reset but keeps its total of 4.
    Progress().addSubtask(&borrowed);
    EXPECT_EQ(borrowed.getStatus(), Progress::S_NOT_STARTED);
    EXPECT_EQ(borrowed.getTotal(), 4u);
}

} // namespace
