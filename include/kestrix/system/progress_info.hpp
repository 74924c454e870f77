#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zentavo {

/// The progress of a long operation, and the way to ask it to stop.
///
/// An operation made of steps reports each in a subtask, so the nodes form a tree. The working
/// thread updates its nodes and asks `isBreaking` between units of work, while any other thread may
/// read the tree or call `setBreak`. A node must not be destroyed while another thread uses it.
class zv_progress_info {
public:
    /// The three stopped states are final until the node is cleared.
    enum STATUS {
        S_NOT_STARTED = 0,
        S_RUNNING = 1,
        S_RUNNING_INDETERMINATE = 2, ///< Running, but the amount of work is not known.
        S_PAUSED = 3,
        S_STOPPED_FAIL = 4,
        S_STOPPED_BREAK = 5, ///< Stopped on request.
        S_STOPPED_COMPLETE = 6,
    };

    zv_progress_info() = default;

    /// `total` counts units of work, of whatever size suits the operation.
    zv_progress_info(const std::string& description, std::uint64_t total);

    /// Subtasks that were added by pointer live on, cleared.
    ~zv_progress_info();
    zv_progress_info(const zv_progress_info&) = delete;
    zv_progress_info& operator=(const zv_progress_info&) = delete;

    /// Makes the node S_NOT_STARTED, with no progress and no request to stop. The subtasks stay and
    /// are cleared too, but keep their descriptions and totals.
    void clear(const std::string& description = std::string(), std::uint64_t total = 0);

    /// Clears and returns the first subtask with this description, or adds one that this node owns.
    zv_progress_info* addSubtask(const std::string& description, std::uint64_t total);

    /// Adds a node that the caller owns, and that must outlive its place in this tree.
    void addSubtask(const zv_progress_info* subtask);

    /// Removes the subtask at `position`, counted from 1, and destroys it if this node owns it. One
    /// that was added by pointer several times loses all of those places.
    void removeSubtask(int position);

    int getNumberOfSubtasks() const;

    /// The subtask at `position`, counted from 1; null if there is none.
    const zv_progress_info* getSubtaskProgress(int position) const;

    /// Not to be read while another thread gives the node a new description.
    const std::string& getDescription() const { return description_; }
    STATUS getStatus() const;
    std::uint64_t getTotal() const;
    std::uint64_t getProgress() const;

    /// Sets the counts, and makes a node that is not started or indeterminate S_RUNNING.
    void updateProgress(std::uint64_t progress, std::uint64_t total);

    /// These change the status of a node that is S_RUNNING, and of no other.
    void updateIndeterminate();
    void updatePaused();
    void updateFail();
    void updateBreak();

    /// Completes a node that is S_RUNNING or S_PAUSED.
    void updateComplete();
    void resumeAfterPause();

    /// Asks this operation and all its subtasks to stop. The status changes only when they do.
    void setBreak() const;

    /// Whether this node was asked to stop. Cheap enough for an inner loop.
    bool isBreaking() const { return breaking_.load(std::memory_order_acquire); }

private:
    struct Subtask {
        zv_progress_info* node;
        /// The same node, if this one owns it.
        std::unique_ptr<zv_progress_info> owned;
    };

    void restart();
    void changeStatus(STATUS from, STATUS to);

    std::string description_;
    STATUS status_ = S_NOT_STARTED;
    std::uint64_t total_ = 0;
    std::uint64_t progress_ = 0;
    mutable std::atomic<bool> breaking_ = false;
    std::vector<Subtask> subtasks_;
};

} // namespace zentavo
