#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace kestrix_test {

/// While this object lives, the statements that SQLite runs whose text holds `text` are counted
/// on every thread: each run once, however many rows it steps through. Counters nest: one made
/// while another lives counts alongside it, and must end first.
class CountedStatements {
public:
    explicit CountedStatements(std::string text);
    ~CountedStatements();
    CountedStatements(const CountedStatements&) = delete;
    CountedStatements& operator=(const CountedStatements&) = delete;

    std::int64_t runs() const { return runs_.load(); }

    /// Called by the first step of each run of every statement.
    void noteRun(const char* sql);

private:
    std::string text_;
    std::atomic<std::int64_t> runs_ = 0;
    /// The counter that was watching when this one began, which goes on counting meanwhile.
    CountedStatements* outer_ = nullptr;
};

/// While this object lives, every run of a statement whose text holds `text`, from the `first`th
/// (counting from 1) on, fails at its first step with SQLite's result `code`, as it would on a
/// disk that fails to read. The statement is not stepped.
class FailedStatements {
public:
    FailedStatements(std::string text, std::int64_t first, int code);
    ~FailedStatements();
    FailedStatements(const FailedStatements&) = delete;
    FailedStatements& operator=(const FailedStatements&) = delete;

    /// The runs that have failed.
    std::int64_t failures() const { return failures_.load(); }

    /// The code that the first step of a run of `sql` gives, or 0 where it is stepped.
    int failureOf(const char* sql);

private:
    std::string text_;
    std::int64_t first_;
    int code_;
    std::atomic<std::int64_t> runs_ = 0;
    std::atomic<std::int64_t> failures_ = 0;
};

} // namespace kestrix_test
