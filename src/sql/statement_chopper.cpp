#include "sql/statement_chopper.hpp"

#include "platform/text.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace kestrix_internal {
namespace {

constexpr std::size_t kShownLength = 500;

/// What ends the quotation or comment that `current` begins; empty if it begins none.
constexpr std::string_view closerFor(char previous, char current) {
    switch (current) {
    case '\'':
        return "'";
    case '"':
        return "\"";
    case '`':
        return "`";
    case '[':
        return "]";
    case '-':
        return previous == '-' ? "\n" : "";
    case '*':
        return previous == '/' ? "*/" : "";
    default:
        return "";
    }
}

} // namespace

zv_sql_stream_statement_chopper::zv_sql_stream_statement_chopper(zentavo::zv_errs* parent,
                                                                 Callback callback)
    : callback_(std::move(callback)) {
    getErrorHandler()->forwardToParentInstance(parent);
}

bool zv_sql_stream_statement_chopper::emptyOrBlank() const {
    return trimLeft(pending_).empty();
}

// SQLite's test reads the statement from its start. Asking it at every semicolon of a long literal
// would take quadratic time, so those in quotations and comments are passed over here.
std::size_t zv_sql_stream_statement_chopper::findSemicolon(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (closer_.size() == 1) {
            at = text.find(closer_.front(), at);
            if (at == std::string_view::npos)
                break;
            closer_ = {};
            continue;
        }
        const char current = text[at];
        const char previous = std::exchange(previous_, current);
        if (!closer_.empty()) {
            if (previous == closer_.front() && current == closer_.back()) {
                closer_ = {};
                previous_ = '\0';
            }
        } else if (current == ';') {
            return at;
        } else if (closer_ = closerFor(previous, current); !closer_.empty()) {
            previous_ = '\0';
        }
    }
    return std::string_view::npos;
}

// Gives the answer of `sqlite3_complete`. Only in the body of a trigger can a bare semicolon fail
// to end the statement, and there a short stand-in for what was tested before keeps the cost
// linear.
int zv_sql_stream_statement_chopper::testPending() {
    const std::size_t start = std::exchange(testedLength_, pending_.size());
    const std::string_view untested = std::string_view(pending_).substr(start);
    // SQLite cannot see past a zero byte, so such a statement is left to the callback to refuse.
    if (contains(untested, '\0'))
        return 1;
    return start == 0 ? sqlite3_complete(pending_.c_str())
                      : sqlite3_complete(concat("CREATE TRIGGER;", untested).c_str());
}

bool zv_sql_stream_statement_chopper::nextChunk(std::string_view chunk) {
    if (!isValid())
        return false;
    // Blanks between statements are dropped, so that a script of nothing else costs no memory.
    const auto dropBlanksBeforeStatement = [&] {
        if (pending_.empty())
            chunk = trimLeft(chunk);
    };
    dropBlanksBeforeStatement();
    for (std::size_t at; (at = findSemicolon(chunk)) != std::string_view::npos;) {
        if (!appendPending(chunk.substr(0, at + 1)))
            return false;
        chunk.remove_prefix(at + 1);
        const int isComplete = testPending();
        if (isComplete == 0)
            continue;
        if (isComplete != 1) {
            recordScanFailure(isComplete);
            return false;
        }
        const bool accepted = callback_(pending_);
        pending_.clear();
        testedLength_ = 0;
        if (!accepted)
            break;
        dropBlanksBeforeStatement();
    }
    return appendPending(chunk);
}

// The text grows by no more than the limit allows, so that it never holds twice the limit.
bool zv_sql_stream_statement_chopper::appendPending(std::string_view text) {
    const std::size_t length = pending_.size() + text.size();
    if (length > kLongestSqlStatement) {
        getErrorHandler()->setError(zentavo::zv_errs::ERR_KTX_VXQ_READING_FILE,
                                    "an SQL statement is too long");
        return false;
    }
    if (length > pending_.capacity())
        pending_.reserve(std::min(std::max(length, 2 * pending_.capacity()), kLongestSqlStatement));
    pending_ += text;
    return true;
}

void zv_sql_stream_statement_chopper::recordScanFailure(int result) {
    const std::string cause =
        result == SQLITE_NOMEM
            ? "could not scan SQL statement due to SQLITE_NOMEM"
            : concat("unknown return code ", std::to_string(result), " from sqlite3_complete()");
    const std::string statement =
        pending_.size() <= kShownLength
            ? concat("is >>", pending_, "<<")
            : concat("starts with >>", pending_.substr(0, kShownLength), "[...]<<");
    getErrorHandler()->setError(zentavo::zv_errs::ERR_KTX_VXQ_READING_FILE,
                                concat(cause, " -- current statement ", statement));
}

} // namespace kestrix_internal
