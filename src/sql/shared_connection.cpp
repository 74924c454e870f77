/*
 * Runs SQL on one SQLite connection that several threads may use, and keeps prepared statements by
 * their text for reuse. A run leases an idle statement or prepares one, binds the values, takes
 * the first step and returns rows that give the statement back when they end, fail or are
 * destroyed. Recorded failures go through reportException, which lowers ok_; while it is low,
 * further runs do nothing, but a rollback still works. mutex_ guards the statement shelves and
 * error lists, readsMutex_ the read transaction that readers share, and SQLite's own lock ties an
 * error message to its call. Rows and repeated statements point into the connection, so it must
 * outlive them.
 */
#include "sql/shared_connection.hpp"

#include "logging/message_format.hpp"
#include "platform/numbers.hpp"
#include "platform/vectors.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <utility>

namespace kestrix_internal {
namespace {

// A statement that SQLite finds too big is quoted only this far in the error text.
constexpr std::size_t kQuotedPrefixOfTooBig = 128;
// Beyond this many idle prepared statements, a statement is finalized when its rows are done, so
// that statements with their values in the text cannot fill the memory.
constexpr std::size_t kMaxIdleStatements = 256;
// The length of kLockedText, 8 + 1 + 2 + 1 + 6 bytes: a shorter message cannot hold it and is not
// searched. It must not exceed that length, or a message of just those words would be missed.
constexpr std::size_t kMinLockedTextLength = 18;

// Found in a message, these words mark the connection as locked even where the exception's code
// does not say so.
constexpr std::string_view kLockedText = "database is locked";

/// Holds SQLite's own lock of a connection, so that its error message belongs to our call.
class DatabaseMutex {
public:
    explicit DatabaseMutex(sqlite3* handle) : DatabaseMutex(sqlite3_db_mutex(handle)) {}
    /// Holds nothing for a null lock, that of a connection that threads do not share.
    explicit DatabaseMutex(sqlite3_mutex* mutex) : mutex_(mutex) {
        // SQLite's connection lock is recursive, so SQLite calls made on this thread while it is
        // held can take it again.
        if (mutex_)
            sqlite3_mutex_enter(mutex_);
    }
    ~DatabaseMutex() {
        if (mutex_)
            sqlite3_mutex_leave(mutex_);
    }
    // A copy would leave the lock a second time for a single enter.
    DatabaseMutex(const DatabaseMutex&) = delete;
    DatabaseMutex& operator=(const DatabaseMutex&) = delete;

private:
    sqlite3_mutex* mutex_;
};

// The caller must still hold the connection's lock from the failed prepare: sqlite3_errmsg() gives
// the message of the connection's latest call, which another thread could replace.
std::string prepareFailure(sqlite3* handle, int code, std::string_view sql,
                           std::span<const SqlValue> values) {
    std::string shown = sqlWithValues(sql, values);
    if (code == SQLITE_TOOBIG && shown.size() > kQuotedPrefixOfTooBig) {
        shown.resize(kQuotedPrefixOfTooBig);
        shown += "...";
    }
    return "Sqlite3 error: Could not prepare statement: " + std::string(sqlite3_errmsg(handle)) +
           " (statement was >>" + shown + "<<\n";
}

// The text names no reason, only the code does; withSqliteWords() can add the words for it.
SqlException stepFailure(int code) {
    return SqlException("Sqlite3 error: Unexpected return value for zvk_sqlite3_step()", code);
}

/// `text` followed by SQLite's words for `code`, unless it holds them already or there is no
/// code: a failed step says only that it failed.
std::string withSqliteWords(std::string_view text, int code) {
    std::string detailed(text);
    if (code == 0)
        return detailed;
    // A failed step with SQLITE_CORRUPT gets " (database disk image is malformed)" appended, while
    // a prepare error whose text already quotes those words stays as it is.
    const std::string_view words = sqlite3_errstr(code);
    if (text.find(words) == std::string_view::npos)
        detailed.append(" (").append(words).append(")");
    return detailed;
}

bool isLockedCode(int code) {
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff is 5, SQLITE_BUSY.
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

/// Whether the file is not a database, or is one whose pages or records SQLite finds malformed.
bool isDamageCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

/// Whether SQLite found the database malformed, or could not read it. A file that is not a
/// database at all is not among these.
bool isMalformedOrUnreadableCode(int code) {
    // Extended read errors count too: SQLITE_IOERR_SHORT_READ is 522, whose low byte is 10,
    // SQLITE_IOERR. They choose the damage error code in reportException, yet do not mark the
    // database as damaged, since isDamageCode() leaves them out.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_IOERR;
}

// Takes the place of the opening quote and gives the place just after the closing one, or the end
// of the text when it is never closed. For 'it''s' at 0, the pair at 3 and 4 is passed over, the
// quote at 6 closes and 7 is returned.
std::size_t skipQuoted(std::string_view sql, std::size_t at, char close) {
    for (++at; at < sql.size(); ++at) {
        if (sql[at] != close)
            continue;
        // A doubled quote stands for one inside the text.
        if (close != ']' && at + 1 < sql.size() && sql[at + 1] == close) {
            ++at;
            continue;
        }
        return at + 1;
    }
    return sql.size();
}

// A line comment ends before its newline, which the caller then copies like any other character.
// The search for the end of a block comment starts after its two opening characters, so that their
// star is not taken as part of the end. An unclosed comment reaches to the end of the text.
std::size_t skipComment(std::string_view sql, std::size_t at) {
    if (sql.substr(at, 2) == "--") {
        const std::size_t end = sql.find('\n', at);
        return end == std::string_view::npos ? sql.size() : end;
    }
    const std::size_t end = sql.find("*/", at + 2);
    return end == std::string_view::npos ? sql.size() : end + 2;
}

std::string hexadecimal(std::span<const std::byte> bytes) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::byte byte : bytes) {
        // The high four bits come first, as in an SQL blob literal: the byte 0xA5 gives "A", then
        // "5".
        text += kDigits[std::to_integer<unsigned>(byte) >> 4];
        text += kDigits[std::to_integer<unsigned>(byte) & 0xf];
    }
    return text;
}

/// The text in which a double that is not finite is stored.
const char* nonFiniteText(double value) {
    // NaN must be tested first: it compares false with 0 and would come out as "-Inf" below.
    if (std::isnan(value))
        return "NaN";
    return value > 0 ? "Inf" : "-Inf";
}

} // namespace

namespace {

// Doubles each quote inside the text, the form that skipQuoted() reads: O'Brien in single quotes
// becomes 'O''Brien'.
std::string quotedWith(std::string_view text, char quote) {
    std::string quoted(1, quote);
    for (const char c : text) {
        quoted += c;
        if (c == quote)
            quoted += quote;
    }
    return quoted + quote;
}

} // namespace

std::string sqlQuoted(std::string_view text) {
    return quotedWith(text, '\'');
}

// Double quotes make SQLite read the text as a name, so that a keyword or a name with blanks can
// be used for a table or column.
std::string sqlQuotedName(std::string_view name) {
    return quotedWith(name, '"');
}

// Spells the value as SQL text. Doubles that are not finite have no SQL literal, so they become
// the same words, quoted, that bindTo() binds.
std::string SqlValue::literal() const {
    struct Literal {
        std::string operator()(std::monostate) const { return "NULL"; }
        std::string operator()(std::int64_t value) const { return std::to_string(value); }
        std::string operator()(double value) const {
            if (!std::isfinite(value))
                return sqlQuoted(nonFiniteText(value));
            char text[32];
            // Without a precision, to_chars gives the shortest digits that read back as the same
            // double, at most 24 characters, as in -2.2250738585072014e-308, so that the buffer is
            // large enough.
            const auto end = std::to_chars(text, text + sizeof text, value).ptr;
            return std::string(text, end);
        }
        std::string operator()(std::string_view text) const { return sqlQuoted(text); }
        std::string operator()(SqlBlob blob) const { return "X'" + hexadecimal(blob.bytes) + "'"; }
    };
    return std::visit(Literal{}, value_);
}

// Positions count from 1. With textsOutliveStep, SQLite keeps only the address of a text or blob,
// and the caller must keep its bytes in place until the statement has been stepped and reset;
// otherwise SQLite copies them during the call.
void SqlValue::bindTo(sqlite3_stmt* statement, int position, bool textsOutliveStep) const {
    struct Binder {
        sqlite3_stmt* statement;
        int position;
        sqlite3_destructor_type keeping;
        int operator()(std::monostate) const { return sqlite3_bind_null(statement, position); }
        int operator()(std::int64_t value) const {
            return sqlite3_bind_int64(statement, position, value);
        }
        int operator()(double value) const {
            // sqlite3_bind_double() would store NaN as NULL. Bound as a word, it can be read back
            // by SqlRows::real(). The words are string literals, so SQLite need not copy them.
            if (!std::isfinite(value))
                return sqlite3_bind_text(statement, position, nonFiniteText(value), -1,
                                         SQLITE_STATIC);
            return sqlite3_bind_double(statement, position, value);
        }
        int operator()(std::string_view text) const {
            // A null pointer would bind NULL rather than the empty text.
            if (text.empty())
                return sqlite3_bind_text(statement, position, "", 0, SQLITE_STATIC);
            return sqlite3_bind_text64(statement, position, text.data(), text.size(), keeping,
                                       SQLITE_UTF8);
        }
        int operator()(SqlBlob blob) const {
            // An empty span may have a null address, which would bind NULL; a zeroblob of length 0
            // stays an empty blob.
            if (blob.bytes.empty())
                return sqlite3_bind_zeroblob(statement, position, 0);
            return sqlite3_bind_blob64(statement, position, blob.bytes.data(), blob.bytes.size(),
                                       keeping);
        }
    };
    const int code = std::visit(
        Binder{statement, position, textsOutliveStep ? SQLITE_STATIC : SQLITE_TRANSIENT}, value_);
    // More values than the statement has parameters end here with SQLITE_RANGE. Fewer values raise
    // no error: the parameters left over are NULL.
    if (code != SQLITE_OK)
        throw SqlException("Sqlite3 error: Could not bind parameter " + std::to_string(position) +
                               ": " + sqlite3_errstr(code),
                           code);
}

// Writes the values into the statement in place of its parameters, for error texts. Quoted parts
// and comments are copied whole, so a question mark in them is no parameter: with the value 5,
// "a=? AND b='?'" becomes "a=5 AND b='?'". A parameter without a value stays as written.
std::string sqlWithValues(std::string_view sql, std::span<const SqlValue> values) {
    std::string text;
    text.reserve(sql.size());
    std::size_t nextValue = 0;
    std::size_t at = 0;
    while (at < sql.size()) {
        const char c = sql[at];
        std::size_t end = at + 1;
        if (c == '\'' || c == '"' || c == '`')
            end = skipQuoted(sql, at, c);
        else if (c == '[')
            end = skipQuoted(sql, at, ']');
        else if (sql.substr(at, 2) == "--" || sql.substr(at, 2) == "/*")
            end = skipComment(sql, at);
        else if (c == '?') {
            std::size_t digitsEnd = at + 1;
            while (digitsEnd < sql.size() && isAsciiDigit(sql[digitsEnd]))
                ++digitsEnd;
            // A plain parameter takes the value after the one used last, a numbered one its own:
            // "?3" reads index 2 and sets nextValue to 3, so a plain "?" after it takes the fourth
            // value.
            std::size_t index = nextValue;
            if (digitsEnd > at + 1)
                index = toInt(sql.substr(at + 1, digitsEnd - at - 1)) - 1;
            if (index < values.size()) {
                text += values[index].literal();
                nextValue = index + 1;
                at = digitsEnd;
                continue;
            }
        }
        text += sql.substr(at, end - at);
        at = end;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------

SqlRows::SqlRows(zv_sqlpp11_connection* connection, SqlLeasedStatement statement, int errorCode)
    : connection_(connection), statement_(statement), errorCode_(errorCode),
      columnCount_(statement_.statement ? sqlite3_column_count(statement_.statement) : 0),
      guard_(statement_.statement ? sqlite3_db_mutex(sqlite3_db_handle(statement_.statement))
                                  : nullptr) {}

// The statement is taken out of `other`, so that only one of the two gives it back. The lock in
// guard_ belongs to the connection, not to the statement, and can simply be copied.
SqlRows::SqlRows(SqlRows&& other) noexcept
    : connection_(other.connection_), statement_(std::exchange(other.statement_, {})),
      errorCode_(other.errorCode_), columnCount_(other.columnCount_),
      hasRow_(std::exchange(other.hasRow_, false)), recordsFailure_(other.recordsFailure_),
      failed_(other.failed_), failedOnDamage_(other.failedOnDamage_), guard_(other.guard_) {}

SqlRows& SqlRows::operator=(SqlRows&& other) noexcept {
    if (this != &other) {
        // Overwriting a held statement without giving it back would leave its shelf counting it as
        // leased for good. The check above keeps an assignment to itself from giving away the
        // object's own statement.
        release();
        connection_ = other.connection_;
        statement_ = std::exchange(other.statement_, {});
        errorCode_ = other.errorCode_;
        columnCount_ = other.columnCount_;
        hasRow_ = std::exchange(other.hasRow_, false);
        recordsFailure_ = other.recordsFailure_;
        failed_ = other.failed_;
        failedOnDamage_ = other.failedOnDamage_;
        guard_ = other.guard_;
    }
    return *this;
}

SqlRows::~SqlRows() {
    release();
}

// May be called repeatedly, as by next() at the last row and then by the destructor: the exchange
// leaves no statement, so a second call gives nothing back. Rows without a statement may have no
// connection, which is then not touched.
void SqlRows::release() {
    hasRow_ = false;
    if (statement_.statement)
        connection_->giveBack(std::exchange(statement_, {}));
}

// Marks the rows as failed. Unrecorded rows tell the connection of damage only and leave it
// running; recorded ones report the failure to it, which stops its further statements.
void SqlRows::fail(const std::string& text, int sqliteCode) const {
    failed_ = true;
    failedOnDamage_ = isDamageCode(sqliteCode);
    if (!connection_)
        return;
    if (!recordsFailure_) {
        if (failedOnDamage_)
            connection_->markDatabaseDamaged();
        return;
    }
    // reportException() may record the failure under errorCode(), so the code given for this run
    // must be set before it.
    connection_->setErrorCode(errorCode_);
    connection_->reportException(SqlException(text, sqliteCode));
}

bool SqlRows::next() {
    if (!statement_.statement)
        return false;
    const int code = sqlite3_step(statement());
    if (code == SQLITE_ROW)
        return hasRow_ = true;
    // The statement goes back before the failure is recorded, on both the normal end and an error.
    // This resets it, which ends its read, and makes views of the last row invalid.
    release();
    if (code != SQLITE_DONE)
        fail(stepFailure(code).what(), code);
    return false;
}

// Gives 0 once the statement has been given back. Since the first step is taken at the start, that
// is already so for a query that found no rows.
int SqlRows::columnCount() const {
    return statement_.statement ? sqlite3_column_count(statement()) : 0;
}

// Code 0 means that SQLite reported nothing, so neither a lock nor damage is noted. For recorded
// rows, a wrong access still stops the connection as a failed statement does.
void SqlRows::reportUnreadable(int column, const char* noRowText) const {
    if (!hasRow_)
        fail(noRowText, 0);
    else
        fail("accessing value in non-existing column " + std::to_string(column), 0);
}

namespace {

/// A column's value as text, as sqlite3_column_text() and sqlite3_column_bytes() give it.
std::string_view textOf(sqlite3_value* value) {
    // The text must be asked for before its length: the first call may convert the value, say a
    // number or UTF-16 text, and the second then counts the bytes of the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int length = sqlite3_value_bytes(value);
    return text ? std::string_view(text, static_cast<std::size_t>(length)) : std::string_view();
}

} // namespace

// A column that cannot be read counts as NULL, and the wrong access is reported as well.
bool SqlRows::isNull(int column) const {
    if (!readable(column, "accessing is_null in non-existing row"))
        return true;
    return sqlite3_column_type(statement(), column) == SQLITE_NULL;
}

std::optional<std::int64_t> SqlRows::wholeNumber(int column) const {
    if (!readable(column, "accessing value in non-existing row"))
        return std::nullopt;
    // One look at the column gives both its type and its value.
    sqlite3_value* const value = sqlite3_column_value(statement(), column);
    // Strict where integer() converts: the text "3", the double 3.0 and NULL all give nothing
    // here.
    if (sqlite3_value_type(value) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_value_int64(value);
}

std::int64_t SqlRows::integer(int column) const {
    if (!readable(column, "accessing value in non-existing row"))
        return 0;
    // SQLite converts other types: NULL gives 0, and the text "12ab" gives 12.
    return sqlite3_column_int64(statement(), column);
}

double SqlRows::real(int column) const {
    if (!readable(column, "accessing value in non-existing row"))
        return 0;
    // One look at the column: the value then answers without SQLite's checks of the statement.
    const DatabaseMutex lock(guard_);
    // sqlite3_column_value() gives an unprotected value, which may be read only while the
    // connection's lock is held; the lock must therefore last until the conversion is done.
    sqlite3_value* value = sqlite3_column_value(statement(), column);
    const int type = sqlite3_value_type(value);
    // SQLite's own conversion reads "NaN" and "Inf" as 0.
    if (type == SQLITE_TEXT || type == SQLITE_BLOB)
        return toDouble(textOf(value));
    return sqlite3_value_double(value);
}

// The view points into SQLite's memory. It ends with the next step, with the end of these rows, or
// when the same column is read in a way that converts it; copy it to keep it longer. NULL and the
// empty text both give an empty view.
std::string_view SqlRows::textView(int column) const {
    if (!readable(column, "accessing value in non-existing row"))
        return {};
    const DatabaseMutex lock(guard_);
    return textOf(sqlite3_column_value(statement(), column));
}

char SqlRows::firstByte(int column) const {
    if (!readable(column, "accessing value in non-existing row"))
        return '\0';
    // SQLite ends every text it gives with a NUL.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement(), column));
    // No row, NULL and the empty text all give the NUL character, so a caller cannot tell them
    // apart by it.
    return text ? text[0] : '\0';
}

std::span<const std::byte> SqlRows::blob(int column) const {
    if (!readable(column, "accessing value in non-existing row"))
        return {};
    // As with textView(), the bytes belong to SQLite and last only until the next step or the end
    // of the rows. SQLite gives a null address for an empty blob, which becomes an empty span.
    const auto* bytes = static_cast<const std::byte*>(sqlite3_column_blob(statement(), column));
    const int length = sqlite3_column_bytes(statement(), column);
    return bytes ? std::span(bytes, static_cast<std::size_t>(length))
                 : std::span<const std::byte>();
}

// ---------------------------------------------------------------------------------------------

namespace {

/// The URI that opens a file as immutable. Only the characters that end the path part of a URI
/// or begin an escape are escaped; an absolute path gets the empty authority.
std::string immutableFileUri(std::string_view path) {
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const char c : path) {
        // The percent sign itself must be escaped, or a file named "a%20b" would be looked up as
        // "a b".
        if (c == '%')
            uri += "%25";
        else if (c == '?')
            uri += "%3F";
        else if (c == '#')
            uri += "%23";
        else
            uri += c;
    }
    // With this option SQLite takes no locks and does not look for changes, so the file must not
    // change while it is open.
    return uri + "?immutable=1";
}

} // namespace

// A failed open is not thrown but recorded, and leaves ok_ low and handle_ null. The error list is
// added first, so that it receives this failure too.
zv_sqlpp11_connection::zv_sqlpp11_connection(const SqliteConnectionConfig& config,
                                             zentavo::zv_errs* errors, int errorCode)
    : debug_(config.debug), errorCode_(errorCode), damageErrorCode_(config.damageErrorCode) {
    if (errors)
        errorLists_.push_back(errors);
    try {
        open(config);
    } catch (const SqlException& exception) {
        reportException(exception);
    }
}

// Only idle statements are finalized here. Rows and repeated statements must have given theirs
// back before, since giveBack() works on this object.
zv_sqlpp11_connection::~zv_sqlpp11_connection() {
    for (auto& [sql, shelf] : idle_) {
        for (sqlite3_stmt* statement : shelf.idle)
            sqlite3_finalize(statement);
    }
    sqlite3_close_v2(handle_);
}

// Throws on failure and sets handle_ only at the very end, so a null handle_ means that no
// database is open.
void zv_sqlpp11_connection::open(const SqliteConnectionConfig& config) {
    const std::string cannotOpen = "Sqlite3 error: Can't open database: ";
    if (!config.password.empty())
        throw SqlException(cannotOpen + "this build cannot open encrypted databases");
    // SQLite would open a temporary database for the empty name.
    if (config.path.empty())
        throw SqlException(cannotOpen + sqlite3_errstr(SQLITE_CANTOPEN), SQLITE_CANTOPEN);
    // A name that begins "file:" would be read as a URI, with its own options.
    const std::string path = config.immutable ? immutableFileUri(config.path)
                             : std::string_view(config.path).starts_with("file:")
                                 ? "./" + config.path
                                 : config.path;
    // The threading and URI bits of config.flags are dropped and set from the other options. With
    // URIs allowed for ATTACH, a plain path such as "file:x" would be read as one as well, hence
    // the "./" put before it above.
    const int flags =
        (config.flags & ~SQLITE_OPEN_URI & ~SQLITE_OPEN_NOMUTEX & ~SQLITE_OPEN_FULLMUTEX) |
        (config.singleThread ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX) |
        (config.attachByUri || config.immutable ? SQLITE_OPEN_URI : 0);
    sqlite3* handle = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &handle, flags,
                                     config.vfs.empty() ? nullptr : config.vfs.c_str());
    if (code != SQLITE_OK) {
        // SQLite mostly gives a handle even when opening fails: it holds the detailed message and
        // must still be closed. The message is copied first, because it goes with the handle.
        const std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
        sqlite3_close_v2(handle);
        throw SqlException(cannotOpen + message, code);
    }
    handle_ = handle;
}

// The caller must hold mutex_. The list added last receives the errors, until it is removed.
zentavo::zv_errs* zv_sqlpp11_connection::currentErrorList() const {
    return errorLists_.empty() ? nullptr : errorLists_.back();
}

zentavo::zv_errs* zv_sqlpp11_connection::errorList() const {
    const std::lock_guard lock(mutex_);
    return currentErrorList();
}

void zv_sqlpp11_connection::addErrorList(zentavo::zv_errs* errors) {
    if (!errors)
        return;
    const std::lock_guard lock(mutex_);
    errorLists_.push_back(errors);
}

void zv_sqlpp11_connection::removeErrorList(const zentavo::zv_errs* errors) {
    const std::lock_guard lock(mutex_);
    // Searches from the newest entry, so that a list added twice loses its later place and keeps
    // the earlier one.
    const auto found = std::find(errorLists_.rbegin(), errorLists_.rend(), errors);
    // erase() needs a forward iterator. The base of a reverse iterator lies one element further
    // on, so the next one's base is the entry found.
    if (found != errorLists_.rend())
        errorLists_.erase(std::next(found).base());
}

bool SqlException::isLocked() const {
    return isLockedCode(sqliteCode_);
}

// Notes the state that the code and text show, then adds the error: under the code of
// recordFailuresAs() if one is set, otherwise under the damage code or the current error code.
void zv_sqlpp11_connection::reportException(const SqlException& exception) {
    ok_.store(false, std::memory_order_release);
    const std::string_view text = exception.what();
    if ((text.size() >= kMinLockedTextLength && text.find(kLockedText) != text.npos) ||
        isLockedCode(exception.sqliteCode()))
        databaseLocked_.store(true, std::memory_order_release);
    if (isDamageCode(exception.sqliteCode()))
        databaseDamaged_.store(true, std::memory_order_release);
    {
        const std::lock_guard lock(mutex_);
        // failureSubject_ and the error list are both guarded by mutex_, so the lock is held until
        // the error is written. With a subject set, nothing is recorded when there is no list.
        if (subjectErrorCode_ != 0) {
            if (auto* errors = currentErrorList()) {
                const MessageArgument subject(failureSubject_);
                setErrorFollowedBy(*errors, subjectErrorCode_, std::span(&subject, 1),
                                   withSqliteWords(text, exception.sqliteCode()));
            }
            return;
        }
    }
    // A damage code of 0 means that none is configured. A file that is no database at all keeps
    // the ordinary error code.
    const bool unreadable =
        damageErrorCode_ != 0 && isMalformedOrUnreadableCode(exception.sqliteCode());
    setError(unreadable ? damageErrorCode_ : errorCode(), text);
}

// From now on each reported failure is recorded under this code with this subject; the code 0
// returns to the ordinary codes.
void zv_sqlpp11_connection::recordFailuresAs(int errorCode, std::string subject) {
    const std::lock_guard lock(mutex_);
    subjectErrorCode_ = errorCode;
    failureSubject_ = std::move(subject);
}

// Stops this connection without adding an error of its own; a lock found by the other is carried
// over, damage is not.
void zv_sqlpp11_connection::stopAfterFailureOf(const zv_sqlpp11_connection& other) {
    if (other.ok())
        return;
    if (other.isDatabaseLocked())
        markDatabaseLocked();
    ok_.store(false, std::memory_order_release);
}

// Every lease needs one giveBack(). The count of leased statements keeps the shelf from being
// erased meanwhile, and the pointers to the shelf and its text stay good only if idle_ never moves
// its elements. The values serve just the error text.
SqlLeasedStatement zv_sqlpp11_connection::lease(std::string_view sql,
                                                std::span<const SqlValue> values) {
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = idle_.find(sql);
            found != idle_.end() && !found->second.idle.empty()) {
            SqlStatementShelf& shelf = found->second;
            ++shelf.leased;
            --numIdle_;
            return {takeLast(shelf.idle), &shelf, &found->first};
        }
    }
    if (debug_)
        std::fprintf(stderr, "Sqlite3 debug: Preparing: '%.*s'\n", static_cast<int>(sql.size()),
                     sql.data());
    sqlite3_stmt* statement = nullptr;
    {
        const DatabaseMutex lock(handle_);
        // The persistent flag tells SQLite that the statement will be kept for long. No tail is
        // asked for, so only the first statement of the text is prepared; runEach() is for
        // several.
        const int code = sqlite3_prepare_v3(handle_, sql.data(), static_cast<int>(sql.size()),
                                            SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (code != SQLITE_OK)
            throw SqlException(prepareFailure(handle_, code, sql, values), code);
    }
    // Text with no statement in it, only blanks or comments.
    if (!statement)
        throw SqlException("Sqlite3 error: Could not store result set");
    const std::lock_guard lock(mutex_);
    // mutex_ was free while SQLite prepared, so another thread may have added a shelf for the same
    // text by now. Two statements prepared at once then share one shelf.
    auto found = idle_.find(sql);
    if (found == idle_.end())
        found = idle_.emplace(std::string(sql), SqlStatementShelf()).first;
    ++found->second.leased;
    return {statement, &found->second, &found->first};
}

void zv_sqlpp11_connection::giveBack(SqlLeasedStatement statement) {
    // Reset and cleared before it reaches the shelf, where another thread may take it at once. The
    // reset ends its read; clearing makes parameters that a later run does not bind NULL and drops
    // addresses that SqlRepeatedStatement bound.
    sqlite3_reset(statement.statement);
    sqlite3_clear_bindings(statement.statement);
    const std::lock_guard lock(mutex_);
    SqlStatementShelf& shelf = *statement.shelf;
    --shelf.leased;
    // The limit counts idle statements of all texts together: with 256 of them on the shelves, the
    // next one given back is finalized.
    if (numIdle_ < kMaxIdleStatements) {
        shelf.idle.push_back(statement.statement);
        ++numIdle_;
        return;
    }
    sqlite3_finalize(statement.statement);
    // Texts that are run once, with their values written in, would otherwise pile up.
    if (shelf.idle.empty() && shelf.leased == 0) {
        // The text points at the key inside the element being erased, so it is copied first.
        const std::string text = *statement.text;
        idle_.erase(text);
    }
}

// The list of values lasts only for this call; the rows can outlive it because texts and blobs are
// copied when bound.
SqlRows zv_sqlpp11_connection::run(std::string_view sql, SqlValues values) {
    return start(errorCode(), sql, std::span(values.begin(), values.size()));
}

SqlRows zv_sqlpp11_connection::run(int errorCode, std::string_view sql, SqlValues values) {
    return start(errorCode, sql, std::span(values.begin(), values.size()));
}

SqlRows zv_sqlpp11_connection::runWith(std::string_view sql, std::span<const SqlValue> values) {
    return start(errorCode(), sql, values);
}

SqlRows zv_sqlpp11_connection::runWith(int errorCode, std::string_view sql,
                                       std::span<const SqlValue> values) {
    return start(errorCode, sql, values);
}

// A failure shows in the returned rows alone and leaves the connection usable; only damage is also
// marked on the connection.
SqlRows zv_sqlpp11_connection::runUnrecorded(std::string_view sql, SqlValues values) {
    return start(errorCode(), sql, std::span(values.begin(), values.size()),
                 /*recordsFailure=*/false);
}

SqlRows zv_sqlpp11_connection::runWithUnrecorded(std::string_view sql,
                                                 std::span<const SqlValue> values) {
    return start(errorCode(), sql, values, /*recordsFailure=*/false);
}

// Takes the first step as well, so the rows returned already stand on their first row, or have
// ended or failed.
SqlRows zv_sqlpp11_connection::start(int errorCode, std::string_view sql,
                                     std::span<const SqlValue> values, bool recordsFailure) {
    const auto failedRows = [](bool onDamage = false) {
        SqlRows rows;
        rows.failed_ = true;
        rows.failedOnDamage_ = onDamage;
        return rows;
    };
    // On a stopped connection, recorded runs give plain empty rows, as the failure that stopped it
    // was noted then. Unrecorded runs must say themselves that they did not run.
    if (!ok())
        return recordsFailure ? SqlRows() : failedRows();
    // A cheap look without the lock, so that runs outside shared reads do not wait;
    // joinSharedReads() checks again under readsMutex_.
    if (sharedReaders_.load(std::memory_order_relaxed) > 0)
        joinSharedReads();
    try {
        // From here the rows own the statement: if a bind throws, their destructor gives it back.
        SqlRows rows(this, lease(sql, values), errorCode);
        rows.recordsFailure_ = recordsFailure;
        {
            // Each bind takes the connection's lock; taken here once, each of them finds it held
            // by this thread, which costs far less than taking it afresh for every value.
            const DatabaseMutex lock(handle_);
            int position = 0;
            for (const SqlValue& value : values)
                value.bindTo(rows.statement(), ++position);
        }
        // A failing step throws nothing: next() handles it through fail(), so recordsFailure_ has
        // to be set before this.
        rows.next();
        return rows;
    } catch (const SqlException& exception) {
        if (!recordsFailure) {
            const bool onDamage = isDamageCode(exception.sqliteCode());
            if (onDamage)
                markDatabaseDamaged();
            return failedRows(onDamage);
        }
        setErrorCode(errorCode);
        reportException(exception);
        return {};
    }
}

// Prepares nothing yet. The first run leases the statement, and it stays leased until destruction,
// which saves the search for its text at each run.
SqlRepeatedStatement::SqlRepeatedStatement(zv_sqlpp11_connection& connection, std::string sql)
    : connection_(connection), sql_(std::move(sql)) {}

SqlRepeatedStatement::~SqlRepeatedStatement() {
    if (statement_.statement)
        connection_.giveBack(statement_);
}

// Takes a single step and drops any row it gives, so it suits statements that finish in one step,
// such as an INSERT of one row.
bool SqlRepeatedStatement::run(std::span<const SqlValue> values) {
    if (!connection_.ok())
        return false;
    const int errorCode = connection_.errorCode();
    try {
        if (!statement_.statement)
            statement_ = connection_.lease(sql_, values);
        sqlite3_stmt* statement = statement_.statement;
        int code = SQLITE_OK;
        {
            // Held from the binding to the reset, so that other threads' calls on the connection
            // cannot come between them.
            const DatabaseMutex lock(connection_.handle_);
            // Texts are bound by address: a parameter that this run does not bind must not keep
            // the address of one from the run before. Every parameter bound is cheaper than
            // clearing them all after each run.
            if (std::cmp_less(values.size(), sqlite3_bind_parameter_count(statement)))
                sqlite3_clear_bindings(statement);
            // The values may be bound by address because the caller's span outlives this call, and
            // the statement is stepped and reset before it returns.
            int position = 0;
            for (const SqlValue& value : values)
                value.bindTo(statement, ++position, /*textsOutliveStep=*/true);
            code = sqlite3_step(statement);
            // Reset at once, so that the statement holds no lock between runs.
            sqlite3_reset(statement);
        }
        if (code != SQLITE_DONE && code != SQLITE_ROW)
            throw stepFailure(code);
        return true;
    } catch (const SqlException& exception) {
        connection_.setErrorCode(errorCode);
        connection_.reportException(exception);
        return false;
    }
}

// Runs the statements one after another, each for one step, and throws at the first failure. What
// earlier ones did stays, unless a transaction around them is rolled back.
void zv_sqlpp11_connection::runEach(std::string_view sql) {
    if (!handle_)
        throw SqlException("Sqlite3 error: Could not execute statement: no open database");
    // Inside the shared read a DETACH of a database that it has read, or a BEGIN, would fail:
    // these run as they would without it, and no statement takes it again meanwhile.
    const std::lock_guard reads(readsMutex_);
    closeSharedReads();
    const char* at = sql.data();
    const char* const end = sql.data() + sql.size();
    while (at < end) {
        const DatabaseMutex lock(handle_);
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        int code = sqlite3_prepare_v2(handle_, at, static_cast<int>(end - at), &statement, &tail);
        if (code != SQLITE_OK)
            throw SqlException(prepareFailure(handle_, code, std::string_view(at, end), {}), code);
        // Moved on before the check for an empty statement: a comment or blanks at the end give no
        // statement, and the loop would otherwise read them forever.
        at = tail;
        if (!statement)
            continue;
        code = sqlite3_step(statement);
        // Copied at once, since later calls on the connection may replace SQLite's own text.
        const std::string message = sqlite3_errmsg(handle_);
        sqlite3_finalize(statement);
        if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
            throw SqlException("Sqlite3 error: Could not execute statement: " + message, code);
    }
}

bool zv_sqlpp11_connection::execute(std::string_view sql) {
    if (!ok())
        return false;
    try {
        runEach(sql);
        return true;
    } catch (const SqlException& exception) {
        reportException(exception);
        return false;
    }
}

void zv_sqlpp11_connection::setBusyTimeout(int milliseconds) {
    if (handle_)
        sqlite3_busy_timeout(handle_, milliseconds);
}

// Unlike execute(), this runs even after a failure has stopped the connection, and leaves the
// exception to the caller without recording it.
void zv_sqlpp11_connection::executeOrThrow(std::string_view sql) {
    runEach(sql);
}

// A null column asks only whether the table exists. Attached databases are not searched, and
// without an open database the answer is false.
bool zv_sqlpp11_connection::hasColumn(const std::string& table, const std::string* column) const {
    return handle_ && sqlite3_table_column_metadata(
                          handle_, "main", table.c_str(), column ? column->c_str() : nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool zv_sqlpp11_connection::isInTransaction() const {
    return handle_ && sqlite3_get_autocommit(handle_) == 0;
}

// Opens nothing itself; the next run does. The shortest limit among overlapping readers holds
// until all have ended: 500 ms and then 200 ms gives 200 ms, even after the second reader leaves.
void zv_sqlpp11_connection::beginSharedReads(std::chrono::milliseconds longest) {
    const std::lock_guard lock(readsMutex_);
    sharedReadLongest_ = sharedReaders_.fetch_add(1, std::memory_order_relaxed) == 0
                             ? longest
                             : std::min(sharedReadLongest_, longest);
}

void zv_sqlpp11_connection::endSharedReads() {
    const std::lock_guard lock(readsMutex_);
    // fetch_sub gives the count before the subtraction, so 1 means that the last reader is
    // leaving.
    if (sharedReaders_.fetch_sub(1, std::memory_order_relaxed) == 1)
        closeSharedReads();
}

void zv_sqlpp11_connection::joinSharedReads() {
    const std::lock_guard lock(readsMutex_);
    // The last reader may have left since start() looked at the count; a transaction opened now
    // would have nobody to close it.
    if (sharedReaders_.load(std::memory_order_relaxed) == 0)
        return;
    if (!sharedReadOpen_) {
        openSharedReads();
    } else if (std::chrono::steady_clock::now() - sharedReadSince_ > sharedReadLongest_) {
        // Renewed once it is older than the limit, so that later statements see newer data and one
        // old read does not hold up writers for as long as readers keep coming.
        closeSharedReads();
        openSharedReads();
    }
}

// The caller must hold readsMutex_. If BEGIN fails, sharedReadOpen_ stays false: the statement
// runs in a read of its own and the next one tries again.
void zv_sqlpp11_connection::openSharedReads() {
    // A transaction of the connection's own, a writer's, is left alone.
    if (!handle_ || !ok() || isInTransaction())
        return;
    // Deferred: the statement that follows takes the shared lock.
    sharedReadOpen_ = sqlite3_exec(handle_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sharedReadSince_ = std::chrono::steady_clock::now();
}

// The caller must hold readsMutex_. Only a transaction that openSharedReads() began is committed,
// never a writer's, and the check of the transaction covers the case that SQLite has already ended
// it after an error.
void zv_sqlpp11_connection::closeSharedReads() {
    // A read transaction commits while other threads still step its statements; SQLite gives
    // the lock back once they are done.
    if (std::exchange(sharedReadOpen_, false) && isInTransaction() &&
        sqlite3_exec(handle_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        rollBack();
}

// Goes straight to SQLite without asking ok(), because it is needed most after a failure. Outside
// a transaction it does nothing.
void zv_sqlpp11_connection::rollBack() {
    if (handle_ && sqlite3_get_autocommit(handle_) == 0)
        sqlite3_exec(handle_, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
}

SqlRows zv_sqlpp11_connection::runPsmSlModsSelect(zv_sqlpp11_connection& connection,
                                                  std::int64_t queryId, std::int64_t rankId,
                                                  int psmType) {
    return connection.run("SELECT psm__sl_mods.site,psm__sl_mods.mod_num FROM psm__sl_mods "
                          "WHERE (((psm__sl_mods.query_id=?) AND (psm__sl_mods.rank_id=?)) AND "
                          "(psm__sl_mods.psm_type=?))",
                          {queryId, rankId, psmType});
}

// Reads SQLite's plan for the statement without running it, so parameters can stay unbound. When
// the plan cannot be had the answer is true and nothing is recorded; false means that a scan was
// really seen.
bool zv_sqlpp11_connection::findsRowsByIndex(std::string_view sql) {
    if (!handle_ || !ok())
        return true;
    const std::string plan = "EXPLAIN QUERY PLAN " + std::string(sql);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle_, plan.c_str(), static_cast<int>(plan.size()), &statement,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return true;
    }
    // The fourth column describes each step, "SCAN table" for a step that reads it all.
    constexpr int kDetail = 3;
    bool scans = false;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* detail = reinterpret_cast<const char*>(sqlite3_column_text(statement, kDetail));
        // One scanning step among several is enough. "SCAN t USING COVERING INDEX i" counts as
        // well, since it reads the whole index, while "SEARCH t USING INDEX i (a=?)" does not.
        scans |= detail && std::string_view(detail).starts_with("SCAN ");
    }
    sqlite3_finalize(statement);
    return !scans;
}

// The fallback stands for a failure, which is recorded, for no rows, and for NULL, such as max()
// gives over an empty table.
std::int64_t zv_sqlpp11_connection::selectInteger(std::string_view sql, SqlValues values,
                                                  std::int64_t fallback) {
    const SqlRows rows = run(sql, values);
    if (!rows || rows.isNull(0))
        return fallback;
    return rows.integer(0);
}

// ---------------------------------------------------------------------------------------------

SqlTransaction::SqlTransaction(zv_sqlpp11_connection& connection, std::string_view begin)
    : connection_(connection), active_(connection.execute(begin)) {}

SqlTransaction::~SqlTransaction() {
    // Also after a failure, which stops every statement but this one.
    if (active_)
        connection_.rollBack();
}

bool SqlTransaction::commit() {
    if (!active_)
        return false;
    // Cleared first, so that the destructor does not roll back again after either outcome.
    active_ = false;
    if (connection_.execute("COMMIT TRANSACTION"))
        return true;
    // Reached also when the connection had stopped before, in which case COMMIT was not even
    // tried; the rollback then undoes the whole transaction.
    connection_.rollBack();
    return false;
}

} // namespace kestrix_internal
