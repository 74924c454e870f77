#pragma once

#include "kestrix/logging/errors.hpp"

#include <string>

namespace kestrix_internal {

class zv_http_helper_progress_impl;

/// Builds an SQLite database from a script of SQL statements, the form in which a server sends a
/// results database. The script may be compressed with gzip, and is never held whole.
///
/// Memory: a statement may be up to `kLongestSqlStatement` (64 MiB, sql/statement_chopper.hpp)
/// long, and so may a text or a BLOB that it makes. A restore holds at most a little over four
/// times that (265 MiB for a statement of 63 MiB), whatever the script, and a script of statements
/// far shorter holds a few mebibytes.
class zv_sql_stream_restorer : public zentavo::zv_errors {
public:
    /// Creates or replaces `databaseFile`, but only if the script is whole and every statement
    /// runs. `progress` may be null. False at once while the error list holds an error.
    bool run(const std::string& scriptFile, const std::string& databaseFile,
             zv_http_helper_progress_impl* progress);

    /// Whether `text` begins with what could be a whole gzip header.
    static bool looksLikeCompression(const std::string& text);
};

} // namespace kestrix_internal
