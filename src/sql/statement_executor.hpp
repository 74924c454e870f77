#pragma once

#include "kestrix/logging/errors.hpp"
#include "platform/file_replacement.hpp"
#include "sql/connection.hpp"
#include "sql/statement_chopper.hpp"

#include <string>
#include <string_view>

namespace kestrix_internal {

class zv_http_helper_progress_impl;

/// Builds a new database from statements that came from outside. It is written under a temporary
/// name, and a file of the final name is untouched until `commit` succeeds.
///
/// Nothing but a whole, committed database is ever kept, so the temporary file is written without
/// waiting for the disk, and statements that the script does not put in a transaction of its own
/// run in one that the executor opens and commits. No statement and no value in the database may
/// be longer than `kLongestSqlStatement`.
class zv_sql_stream_statement_executor : public zentavo::zv_errors {
public:
    /// Errors are recorded in `parent`. Aborting `progress`, if given, stops a running statement.
    zv_sql_stream_statement_executor(zentavo::zv_errs* parent, std::string databaseFile,
                                     const zv_http_helper_progress_impl* progress = nullptr);

    /// Runs one or more statements. False if one fails, or the error list holds an error already.
    /// A statement that controls transactions, a PRAGMA and a VACUUM first end the executor's own
    /// transaction, so that they act as the script meant them to.
    bool execute(const std::string& statement) const;
    bool operator()(const std::string& statement) const { return execute(statement); }

    /// Gives the database its name, unless an error was recorded or a transaction is open.
    bool commit();

    /// Records that the script cannot be run for `reason`. Always false.
    bool refuse(std::string_view reason) const;

private:
    bool open();
    void close();
    bool runOutsideOwnTransaction() const;
    bool runInOwnTransaction() const;
    void recordCreationFailure(std::string_view reason);

    std::string databaseFile_;
    const zv_http_helper_progress_impl* progress_;
    FileReplacement replacement_;
    mutable SqlConnection connection_;
    /// Whether the open transaction, if any, is the executor's and not the script's.
    mutable bool holdsOwnTransaction_ = false;
};

} // namespace kestrix_internal
