#pragma once

#include "kestrix/results/results_file.hpp"

#include <array>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// The progress of a results file's long operations, and the text written now and then to show
/// that they are still running. Any thread may call any member.
class KeepAlive {
public:
    using Task = zentavo::zv_vorlexresfilebase::KA_TASK;

    struct Report {
        Task task = Task::KA_CREATEINDEX_CI;
        int percent = 0;
        std::string accession;
        int hit = 0;
        int query = 0;
    };

    KeepAlive(int interval, std::string_view text, std::string_view fileName);

    int interval() const;
    std::string text() const;
    /// An interval of -1 keeps the current one.
    void configure(int interval, std::string_view text);
    /// Splits `text` into the texts of the tasks. An empty one changes nothing.
    void prepare(std::string_view text, bool resetTimes);

    void record(Task task, int percent, std::string_view accession, int hit, int query);
    /// Writes the text to standard output if it is due, and says whether it was.
    bool writeIfDue();
    /// The last report, and the text for it.
    Report lastReport(std::string& text) const;

private:
    std::string expandedText(std::time_t now) const;

    mutable std::mutex mutex_;
    int interval_;
    std::string text_;
    const std::string fileName_;
    std::array<std::string, Task::KA_LAST> taskTexts_;
    std::time_t started_;
    std::time_t lastWritten_;
    Report report_;
};

} // namespace kestrix_internal
