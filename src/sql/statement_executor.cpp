#include "sql/statement_executor.hpp"

#include "platform/system_messages.hpp"
#include "platform/text.hpp"
#include "system/transfer_progress.hpp"

#include <sqlite3.h>

namespace kestrix_internal {

using zentavo::zv_errs;

zv_sql_stream_statement_executor::zv_sql_stream_statement_executor(
    zv_errs* parent, std::string databaseFile, const zv_http_helper_progress_impl* progress)
    : databaseFile_(std::move(databaseFile)), progress_(progress), replacement_(databaseFile_) {
    getErrorHandler()->forwardToParentInstance(parent);
    if (!open())
        return;
    execute("PRAGMA journal_mode=MEMORY");
    execute("PRAGMA synchronous=NORMAL");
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
    if (contains(statement, '\0'))
        return refuse("the script contains a zero byte");
    // SQLite looks for an interruption only inside statements that run long.
    const auto isAborted = [this] { return progress_ && progress_->isAbortSet(); };
    if (!isAborted() && connection_.execute(statement))
        return true;
    if (isAborted()) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_HTTP_ABORTEDBYUSER);
        return false;
    }
    return refuse(connection_.errorMessage());
}

bool zv_sql_stream_statement_executor::commit() {
    if (isValid() && connection_.isInTransaction())
        return refuse("the script ends inside a transaction");
    close();
    if (!isValid())
        return false;
    const SaveResult saved = replacement_.commit();
    if (!saved)
        recordCreationFailure(systemErrorText(saved.errorNumber));
    return static_cast<bool>(saved);
}

} // namespace kestrix_internal
