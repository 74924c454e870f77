/*
 * Runs SQL on a database under a temporary name and gives it its final name only at the end. The
 * constructor opens and sets up the connection, execute() takes the script's statements in order,
 * and commit() must come last because it closes the connection. Statements outside the script's
 * own transactions are gathered into one that the executor opens when needed and ends before a
 * statement that cannot share it. A recorded error makes later calls of execute() fail and keeps
 * commit() from replacing the final file.
 */
#include "sql/statement_executor.hpp"

#include "platform/system_messages.hpp"
#include "platform/text.hpp"
#include "system/transfer_progress.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace kestrix_internal {

using zentavo::zv_errs;

namespace {

/// The statements that cannot run, or would act otherwise, inside a transaction of the executor.
constexpr std::string_view kOwnTransactionBreakers[] = {
    "BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE", "PRAGMA", "VACUUM",
};

/// The first word of an SQL statement, after blanks and comments.
std::string_view firstKeyword(std::string_view statement) {
    // Comments and blanks may alternate, so each round strips one of them. A "--" comment without
    // a line end takes the rest of the text, and the keyword is then empty.
    while (true) {
        statement = trimLeft(statement);
        if (consumePrefix(statement, "--"))
            statement.remove_prefix(std::min(statement.find('\n'), statement.size()));
        else if (consumePrefix(statement, "/*"))
            statement.remove_prefix(std::min(statement.find("*/") + 2, statement.size()));
        else
            break;
    }
    // Whole words are compared later, so "begin;" gives "begin" and counts as a breaker, while
    // "ENDING" does not pass for "END".
    const std::size_t end =
        statement.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return statement.substr(0, end);
}

bool breaksOwnTransaction(std::string_view statement) {
    const std::string_view keyword = firstKeyword(statement);
    return std::ranges::any_of(kOwnTransactionBreakers, [keyword](std::string_view breaker) {
        return equalsIgnoringCase(keyword, breaker);
    });
}

} // namespace

// `replacement_` is built from the member, since the parameter has been moved from by then;
// `databaseFile_` must therefore stay declared before it. `progress` is kept as a bare pointer and
// has to outlive the executor.
zv_sql_stream_statement_executor::zv_sql_stream_statement_executor(
    zv_errs* parent, std::string databaseFile, const zv_http_helper_progress_impl* progress)
    : databaseFile_(std::move(databaseFile)), progress_(progress), replacement_(databaseFile_) {
    getErrorHandler()->forwardToParentInstance(parent);
    if (!open())
        return;
    execute("PRAGMA journal_mode=MEMORY");
    execute("PRAGMA synchronous=OFF");
    constexpr int kLongest = static_cast<int>(kLongestSqlStatement);
    sqlite3_limit(connection_.handle(), SQLITE_LIMIT_LENGTH, kLongest);
    sqlite3_limit(connection_.handle(), SQLITE_LIMIT_SQL_LENGTH, kLongest);
    connection_.confineToOwnFile();
    if (progress)
        connection_.interruptWhen([progress] { return progress->isAbortSet(); });
}

bool zv_sql_stream_statement_executor::open() {
    if (!replacement_ || replacement_.temporaryPath().empty()) {
        recordCreationFailure(sqlite3_errstr(SQLITE_CANTOPEN));
        return false;
    }
    if (connection_.open(replacement_.temporaryPath()))
        return true;
    // The message is read while the connection still has it, before close().
    recordCreationFailure(connection_.errorMessage());
    close();
    return false;
}

void zv_sql_stream_statement_executor::close() {
    if (!connection_.close())
        recordCreationFailure("failed to close database handle due to ZVK_SQLITE_BUSY");
}

void zv_sql_stream_statement_executor::recordCreationFailure(std::string_view reason) {
    getErrorHandler()->setError(zv_errs::ERR_KTX_VXQ_CREATING_FILE, databaseFile_, reason);
}

bool zv_sql_stream_statement_executor::refuse(std::string_view reason) const {
    getErrorHandler()->setError(zv_errs::ERR_KTX_VXQ_WRITING_FILE, databaseFile_, reason);
    return false;
}

bool zv_sql_stream_statement_executor::execute(const std::string& statement) const {
    if (!isValid())
        return false;
    // SQLite reads the text as a C string and would silently drop whatever follows the zero byte.
    if (contains(statement, '\0'))
        return refuse("the script contains a zero byte");
    // SQLite looks for an interruption only inside statements that run long.
    const auto isAborted = [this] { return progress_ && progress_->isAbortSet(); };
    const bool isInOwnTransaction =
        breaksOwnTransaction(statement) ? runOutsideOwnTransaction() : runInOwnTransaction();
    if (isInOwnTransaction && !isAborted() && connection_.execute(statement))
        return true;
    // An interrupted statement fails like any other, so the abort is asked about first and
    // reported as the user's, not as an SQL error.
    if (isAborted()) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_HTTP_ABORTEDBYUSER);
        return false;
    }
    return refuse(connection_.errorMessage());
}

// Each statement in a transaction of its own would wait for the file system a hundred thousand
// times in a large script.
bool zv_sql_stream_statement_executor::runInOwnTransaction() const {
    // The open transaction may be the script's: after its BEGIN, an INSERT joins that one, and the
    // first INSERT after its COMMIT opens one of the executor's.
    if (connection_.isInTransaction())
        return true;
    holdsOwnTransaction_ = connection_.execute("BEGIN");
    return holdsOwnTransaction_;
}

// The flag is cleared whatever follows. A transaction of the script is left alone, and one that
// SQLite has already rolled back after an error needs no COMMIT.
bool zv_sql_stream_statement_executor::runOutsideOwnTransaction() const {
    if (!std::exchange(holdsOwnTransaction_, false) || !connection_.isInTransaction())
        return true;
    return connection_.execute("COMMIT");
}

bool zv_sql_stream_statement_executor::commit() {
    if (isValid() && !runOutsideOwnTransaction())
        return refuse(connection_.errorMessage());
    // The executor's own transaction has ended above, so one still open was begun by the script.
    if (isValid() && connection_.isInTransaction())
        return refuse("the script ends inside a transaction");
    // Closing comes before the renaming and can itself record an error, hence the second look at
    // isValid().
    close();
    if (!isValid())
        return false;
    const SaveResult saved = replacement_.commit();
    if (!saved)
        recordCreationFailure(systemErrorText(saved.errorNumber));
    return static_cast<bool>(saved);
}

} // namespace kestrix_internal
