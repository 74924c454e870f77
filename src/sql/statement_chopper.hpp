#pragma once

#include "kestrix/logging/errors.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// The longest statement of a script that is run, and the longest text or BLOB that it may store.
/// A real results database needs a small part of it.
inline constexpr std::size_t kLongestSqlStatement = std::size_t{64} << 20;

/// Cuts an SQL script, which may arrive in pieces of any size, into whole statements.
class zv_sql_stream_statement_chopper : public zentavo::zv_errors {
public:
    /// Takes one statement with its semicolon. After recording a failure it returns false.
    using Callback = std::function<bool(const std::string& statement)>;

    /// Errors are recorded in `parent`.
    zv_sql_stream_statement_chopper(zentavo::zv_errs* parent, Callback callback);

    /// Hands on each statement that `chunk` completes, until the callback refuses one. False if the
    /// error list holds an error already, if a statement cannot be examined, or if it would be
    /// longer than `kLongestSqlStatement`; the text held never is.
    bool nextChunk(std::string_view chunk);

    /// These ask about the text that has not been handed on.
    bool empty() const { return pending_.empty(); }
    bool emptyOrBlank() const;

private:
    std::size_t findSemicolon(std::string_view text);
    int testPending();
    bool appendPending(std::string_view text);
    void recordScanFailure(int result);

    Callback callback_;
    std::string pending_;
    /// How much of the pending text is known not to be a whole statement.
    std::size_t testedLength_ = 0;
    /// What ends the quotation or comment in which the pending text stops; empty outside them.
    std::string_view closer_;
    /// The last character, if it may be the first of a pair such as "--".
    char previous_ = '\0';
};

} // namespace kestrix_internal
