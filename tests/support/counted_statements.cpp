#include "support/counted_statements.hpp"

#include <sqlite3.h>

#include <cstring>
#include <dlfcn.h>
#include <utility>

namespace kestrix_test {
namespace {

std::atomic<CountedStatements*> counter = nullptr;

} // namespace

CountedStatements::CountedStatements(std::string text) : text_(std::move(text)) {
    counter.store(this);
}

CountedStatements::~CountedStatements() {
    counter.store(nullptr);
}

void CountedStatements::noteRun(const char* sql) {
    if (sql && std::strstr(sql, text_.c_str()))
        runs_.fetch_add(1);
}

} // namespace kestrix_test

// This takes the place of SQLite's, for the whole test program.
extern "C" int sqlite3_step(sqlite3_stmt* statement) {
    using Step = int (*)(sqlite3_stmt*);
    static const auto step = reinterpret_cast<Step>(::dlsym(RTLD_NEXT, "sqlite3_step"));
    // A statement that is not busy starts a run with this step.
    if (kestrix_test::CountedStatements* watching = kestrix_test::counter.load();
        watching && statement && !sqlite3_stmt_busy(statement))
        watching->noteRun(sqlite3_sql(statement));
    return step(statement);
}
