#pragma once

#include "kestrix/logging/errors.hpp"
#include "platform/file_replacement.hpp"
#include "sql/connection.hpp"

#include <string>
#include <string_view>

namespace kestrix_internal {

class zv_http_helper_progress_impl;

/// Builds a new database from statements that came from outside. It is written under a temporary
/// name, and a file of the final name is untouched until `commit` succeeds.
class zv_sql_stream_statement_executor : public zentavo::zv_errors {
public:
    /// Errors are recorded in `parent`. Aborting `progress`, if given, stops a running statement.
    zv_sql_stream_statement_executor(zentavo::zv_errs* parent, std::string databaseFile,
                                     const zv_http_helper_progress_impl* progress = nullptr);

    /// Runs one or more statements. False if one fails, or the error list holds an error already.
    bool execute(const std::string& statement) const;
    bool operator()(const std::string& statement) const { return execute(statement); }

    /// Gives the database its name, unless an error was recorded or a transaction is open.
    bool commit();

    /// Records that the script cannot be run for `reason`. Always false.
    bool refuse(std::string_view reason) const;

private:
    bool open();
    void close();
    void recordCreationFailure(std::string_view reason);

    std::string databaseFile_;
    const zv_http_helper_progress_impl* progress_;
    FileReplacement replacement_;
    mutable SqlConnection connection_;
};

} // namespace kestrix_internal
