#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace kestrix_test {

/// While this object lives, the statements that SQLite runs whose text holds `text` are counted
/// on every thread: each run once, however many rows it steps through.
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
};

} // namespace kestrix_test
