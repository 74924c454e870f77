/*
 * Counts or fails chosen SQLite statements by standing in front of `sqlite3_step`. The objects
 * register themselves in two global pointers, which the replacement reads at the start of each
 * run. Counters form a chain from the innermost outwards, while only one `FailedStatements` is
 * registered at a time.
 */
#include "support/counted_statements.hpp"

#include <sqlite3.h>

#include <cstring>
#include <dlfcn.h>
#include <utility>

namespace kestrix_test {
namespace {

std::atomic<CountedStatements*> counter = nullptr;
std::atomic<FailedStatements*> failing = nullptr;

} // namespace

CountedStatements::CountedStatements(std::string text)
    : text_(std::move(text)), outer_(counter.exchange(this)) {}

CountedStatements::~CountedStatements() {
    counter.store(outer_);
}

void CountedStatements::noteRun(const char* sql) {
    if (sql && std::strstr(sql, text_.c_str()))
        runs_.fetch_add(1);
    if (outer_)
        outer_->noteRun(sql);
}

FailedStatements::FailedStatements(std::string text, std::int64_t first, int code)
    : text_(std::move(text)), first_(first), code_(code) {
    failing.store(this);
}

FailedStatements::~FailedStatements() {
    failing.store(nullptr);
}

int FailedStatements::failureOf(const char* sql) {
    // Only runs whose text matches reach the increment. With `first_` 3, the first two give 1 < 3
    // and 2 < 3 and are stepped; the third gives 3 < 3 and fails.
    if (!sql || !std::strstr(sql, text_.c_str()) || runs_.fetch_add(1) + 1 < first_)
        return 0;
    failures_.fetch_add(1);
    return code_;
}

} // namespace kestrix_test

// This takes the place of SQLite's, for the whole test program.
extern "C" int sqlite3_step(sqlite3_stmt* statement) {
    using Step = int (*)(sqlite3_stmt*);
    // RTLD_NEXT finds the definition after this one; a plain call by name would recurse.
    static const auto step = reinterpret_cast<Step>(::dlsym(RTLD_NEXT, "sqlite3_step"));
    // A statement that is not busy starts a run with this step.
    if (statement && !sqlite3_stmt_busy(statement)) {
        // Counting comes first, so a run that is made to fail is counted too.
        if (kestrix_test::CountedStatements* watching = kestrix_test::counter.load())
            watching->noteRun(sqlite3_sql(statement));
        if (kestrix_test::FailedStatements* failing = kestrix_test::failing.load())
            if (const int code = failing->failureOf(sqlite3_sql(statement)))
                return code;
    }
    return step(statement);
}
