/*
 * Keeps the status, amounts and break flag of a tree of tasks behind one lock. A node enters
 * S_RUNNING through updateProgress; from there the other update methods pause or stop it, and
 * clear takes it back to the start. A parent owns some of its subtasks and merely points at
 * others, which must stay alive while they are listed. Resets and break requests travel down the
 * tree, but progress is not passed up.
 */
#include "kestrix/system/progress_info.hpp"

#include "kestrix/platform/mutex.hpp"

namespace zentavo {
namespace {

/// One lock serves all trees, since a node may belong to several. It is never destroyed, because a
/// node with static lifetime needs it while the process exits.
[[nodiscard]] std::lock_guard<zv_mutex> lockAllTrees() {
    // The holder must be able to lock it again: addSubtask calls clear while holding it, and
    // setBreak takes it once more at each level.
    static zv_mutex& mutex = *new zv_mutex;
    return std::lock_guard(mutex);
}

} // namespace

zv_progress_info::zv_progress_info(const std::string& description, std::uint64_t total)
    : description_(description), total_(total) {}

// This reaches into the subtasks, so nodes added by pointer must still exist at this point.
zv_progress_info::~zv_progress_info() {
    const auto guard = lockAllTrees();
    restart();
}

void zv_progress_info::clear(const std::string& description, std::uint64_t total) {
    const auto guard = lockAllTrees();
    // Readers hold the description by reference and without the lock, so an unchanged one is not
    // written.
    if (description_ != description)
        description_ = description;
    total_ = total;
    restart();
}

// Takes no lock itself, because clear and the destructor already hold it. Totals and descriptions
// stay, also in the subtasks.
void zv_progress_info::restart() {
    status_ = S_NOT_STARTED;
    progress_ = 0;
    breaking_ = false;
    for (const Subtask& subtask : subtasks_)
        subtask.node->restart();
}

zv_progress_info* zv_progress_info::addSubtask(const std::string& description,
                                               std::uint64_t total) {
    const auto guard = lockAllTrees();
    // The description identifies a subtask: adding "Upload" twice gives the same node, reset and
    // with the new total, not a second entry.
    for (const Subtask& subtask : subtasks_) {
        if (subtask.node->description_ == description) {
            subtask.node->clear(description, total);
            return subtask.node;
        }
    }
    auto owned = std::make_unique<zv_progress_info>(description, total);
    zv_progress_info* const node = owned.get();
    subtasks_.push_back({node, std::move(owned)});
    return node;
}

// Resets and break requests recurse through these pointers, so a node must not be placed beneath
// itself.
void zv_progress_info::addSubtask(const zv_progress_info* subtask) {
    const auto guard = lockAllTrees();
    // Operations hand their nodes out as const, yet clearing a tree clears all of it.
    if (subtask)
        subtasks_.push_back({const_cast<zv_progress_info*>(subtask), nullptr});
}

void zv_progress_info::removeSubtask(int position) {
    const auto guard = lockAllTrees();
    const zv_progress_info* const node = getSubtaskProgress(position);
    if (!node)
        return;
    // A node that is destroyed must also leave the places where it was added again by pointer.
    const bool destroyed = subtasks_[position - 1].owned != nullptr;
    // With a node owned at position 1 and added again at 2, removing 2 keeps the owned entry,
    // while removing 1 drops both.
    std::erase_if(subtasks_, [&](const Subtask& subtask) {
        return subtask.node == node && (destroyed || !subtask.owned);
    });
}

int zv_progress_info::getNumberOfSubtasks() const {
    const auto guard = lockAllTrees();
    return static_cast<int>(subtasks_.size());
}

const zv_progress_info* zv_progress_info::getSubtaskProgress(int position) const {
    const auto guard = lockAllTrees();
    // Positions count from 1: with three subtasks, 0 and 4 give null.
    if (position < 1 || position > std::ssize(subtasks_))
        return nullptr;
    return subtasks_[position - 1].node;
}

zv_progress_info::STATUS zv_progress_info::getStatus() const {
    const auto guard = lockAllTrees();
    return status_;
}

std::uint64_t zv_progress_info::getTotal() const {
    const auto guard = lockAllTrees();
    return total_;
}

std::uint64_t zv_progress_info::getProgress() const {
    const auto guard = lockAllTrees();
    return progress_;
}

void zv_progress_info::updateProgress(std::uint64_t progress, std::uint64_t total) {
    const auto guard = lockAllTrees();
    progress_ = progress;
    total_ = total;
    // A paused or stopped task takes the new numbers but keeps its status.
    if (status_ == S_NOT_STARTED || status_ == S_RUNNING_INDETERMINATE)
        status_ = S_RUNNING;
}

// Does nothing unless the task is in `from`, so a late call cannot revive a stopped task. An
// indeterminate task must return to S_RUNNING through updateProgress before it can pause or stop.
void zv_progress_info::changeStatus(STATUS from, STATUS to) {
    const auto guard = lockAllTrees();
    if (status_ == from)
        status_ = to;
}

void zv_progress_info::updateIndeterminate() {
    changeStatus(S_RUNNING, S_RUNNING_INDETERMINATE);
}

void zv_progress_info::updatePaused() {
    changeStatus(S_RUNNING, S_PAUSED);
}

void zv_progress_info::updateFail() {
    changeStatus(S_RUNNING, S_STOPPED_FAIL);
}

void zv_progress_info::updateBreak() {
    changeStatus(S_RUNNING, S_STOPPED_BREAK);
}

void zv_progress_info::updateComplete() {
    const auto guard = lockAllTrees();
    if (status_ == S_RUNNING || status_ == S_PAUSED)
        status_ = S_STOPPED_COMPLETE;
}

void zv_progress_info::resumeAfterPause() {
    changeStatus(S_PAUSED, S_RUNNING);
}

// Raises the flag without touching status_, which changes when updateBreak is called. The next
// restart lowers the flag again.
void zv_progress_info::setBreak() const {
    const auto guard = lockAllTrees();
    breaking_ = true;
    for (const Subtask& subtask : subtasks_)
        subtask.node->setBreak();
}

} // namespace zentavo
