#pragma once

// The SQL layer that the results database, its summaries and the SQL summary cache read through.
//
// A `zv_sqlpp11_connection` is one open SQLite database, shared by every object that reads it
// (hold it by `std::shared_ptr`), together with its error state. Statements are SQL text; values
// go in as `?` parameters, and the connection prepares each text once and reuses it:
//
//     auto rows = connection.run("SELECT query__data.title FROM query__data "
//                                "WHERE (query__data.query_id=?)", {queryNumber});
//     for (; rows; rows.next())
//         titles.push_back(rows.text(0));
//
// No SQL failure leaves a statement as an exception. The first failure is recorded in the owner's
// error list under the connection's error code, with a text that names the phase that failed
// (open, prepare with the statement quoted and its values written in, step, execute, a value read
// from no row), and marks the connection unusable: every later statement returns no rows, and the
// readers give their defaults. Only `executeOrThrow` and the opening of the connection deal in
// `SqlException` themselves.
//
// Threads: SQLite is opened in serialised mode, so any thread may run statements on one
// connection at the same time as others, unless the configuration asks for a connection of one
// thread at a time. A `SqlRows` belongs to the thread that made it, and must
// be gone before the connection is.

#include "kestrix/logging/error_list.hpp"
#include "platform/string_hash.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_mutex;
struct sqlite3_stmt;

namespace kestrix_internal {

/// Where and how to open a database.
struct SqliteConnectionConfig {
    /// SQLite's open flags for reading only and for reading, writing and creating.
    static constexpr int kReadOnly = 0x1;
    static constexpr int kReadWriteCreate = 0x6;

    std::string path;
    int flags = kReadOnly;
    /// SQLite's virtual file system; empty for the default one.
    std::string vfs;
    /// Writes every statement that is prepared to the standard error stream.
    bool debug = false;
    /// Only for encrypted databases, which this build cannot open: any password fails the open.
    std::string password;
    /// Lets ATTACH name a database by URI ("file:...?mode=ro"). `path` stays a plain file name.
    bool attachByUri = false;
    /// The file is taken as one that nobody changes while it is open: SQLite takes no lock on it
    /// and neither reads nor makes a journal, log or index file beside it. `path` stays a plain
    /// file name.
    bool immutable = false;
    /// The owner lets one thread at a time use the connection, and SQLite takes no lock of its
    /// own on each call. For connections that read many values under one lock of the owner's.
    bool singleThread = false;
    /// When not 0, a failure that shows the database damaged or unreadable (SQLite finds it
    /// malformed, or reading it fails) is recorded under this number rather than the
    /// connection's error code.
    int damageErrorCode = 0;
};

/// A failure of the SQL layer. `what()` is the text that reaches the error list.
class SqlException : public std::runtime_error {
public:
    /// `sqliteCode` is SQLite's result code, 0 when SQLite did not report one.
    explicit SqlException(const std::string& text, int sqliteCode = 0)
        : std::runtime_error(text), sqliteCode_(sqliteCode) {}

    int sqliteCode() const { return sqliteCode_; }
    /// Whether the statement failed because another connection holds the database.
    bool isLocked() const;

private:
    int sqliteCode_;
};

/// Bytes for a BLOB parameter.
struct SqlBlob {
    std::span<const std::byte> bytes;
};

/// One parameter value. A NaN or an infinity goes in as the text "NaN", "Inf" or "-Inf", which
/// `SqlRows::real` reads back; a truth value as 1 or 0.
class SqlValue {
public:
    SqlValue(std::nullptr_t) {}
    SqlValue(bool value) : value_(std::int64_t{value}) {}
    template <std::integral Integer>
    requires(!std::is_same_v<Integer, bool>) SqlValue(Integer value)
        : value_(static_cast<std::int64_t>(value)) {}
    SqlValue(double value) : value_(value) {}
    SqlValue(std::string_view text) : value_(text) {}
    SqlValue(const char* text) : value_(std::string_view(text)) {}
    SqlValue(const std::string& text) : value_(std::string_view(text)) {}
    SqlValue(SqlBlob blob) : value_(blob) {}

    /// The value as it stands in SQL text: integers in decimal, texts in single quotes with inner
    /// quotes doubled, a blob as X'..' in hexadecimal, NULL for none.
    std::string literal() const;

    /// With `textsOutliveStep` SQLite keeps a text or blob by its address rather than copying
    /// it: the caller keeps it where it is until the statement is stepped, reset and its values
    /// cleared.
    void bindTo(sqlite3_stmt* statement, int position, bool textsOutliveStep = false) const;

private:
    std::variant<std::monostate, std::int64_t, double, std::string_view, SqlBlob> value_;
};

using SqlValues = std::initializer_list<SqlValue>;

/// A text as an SQL string literal: single quotes around it, inner single quotes doubled.
std::string sqlQuoted(std::string_view text);
/// A name of a table or an index as SQL names it, whatever it holds: double quotes around it,
/// inner double quotes doubled.
std::string sqlQuotedName(std::string_view name);

/// `sql` with each `?` outside quotes and comments replaced by the literal of the next value: the
/// statement as it would read with its values written in.
std::string sqlWithValues(std::string_view sql, std::span<const SqlValue> values);

class zv_sqlpp11_connection;

/// The prepared statements of one text that no cursor is using, and how many cursors use others.
struct SqlStatementShelf {
    std::vector<sqlite3_stmt*> idle;
    int leased = 0;
};

/// Shelves by their text. A shelf stays where it is while the pool holds it, so that a statement
/// goes back to it without the text being looked up again.
using SqlStatementPool =
    std::unordered_map<std::string, SqlStatementShelf, StringHash, std::equal_to<>>;

/// A statement that a cursor uses, and the shelf it goes back to.
struct SqlLeasedStatement {
    sqlite3_stmt* statement = nullptr;
    SqlStatementShelf* shelf = nullptr;
    /// The shelf's text, by which the pool drops an empty shelf.
    const std::string* text = nullptr;
};

/// The rows of a statement, read one step at a time. It starts on the first row, if there is one;
/// `next` moves on. Reading a value when there is no row records "accessing value in non-existing
/// row" and gives 0, 0.0, false or the empty text, as a NULL does. Columns count from 0.
class SqlRows {
public:
    SqlRows() = default;
    SqlRows(SqlRows&& other) noexcept;
    SqlRows& operator=(SqlRows&& other) noexcept;
    ~SqlRows();

    bool hasRow() const { return hasRow_; }
    explicit operator bool() const { return hasRow_; }

    /// Steps to the next row. False at the end, and after a failure, which is recorded.
    bool next();
    /// Whether the statement failed: to start, at a step, or at a value read. Only rows of
    /// zv_sqlpp11_connection::runUnrecorded() tell it; the others record the failure instead.
    bool failed() const { return failed_; }
    /// Whether it failed because the database is damaged: SQLite found a page or a record
    /// malformed, or the file is no database.
    bool failedOnDamage() const { return failedOnDamage_; }

    int columnCount() const;
    bool isNull(int column) const;
    /// The value where it is stored as an integer; empty for a real, a text, a blob and NULL,
    /// which integer() reads as the number they begin with.
    std::optional<std::int64_t> wholeNumber(int column) const;
    std::int64_t integer(int column) const;
    /// A text in a REAL column is read as the C library's `atof` reads it, whatever the locale,
    /// so "NaN" and "Inf" come back as such.
    double real(int column) const;
    bool boolean(int column) const { return integer(column) != 0; }
    std::string text(int column) const { return std::string(textView(column)); }
    /// Valid until the next step.
    std::string_view textView(int column) const;
    /// The first byte of the value as text; '\0' for an empty text and for NULL. Cheaper than
    /// the whole text, whose length it does not ask for.
    char firstByte(int column) const;
    std::span<const std::byte> blob(int column) const;

private:
    friend class zv_sqlpp11_connection;
    SqlRows(zv_sqlpp11_connection* connection, SqlLeasedStatement statement, int errorCode);

    sqlite3_stmt* statement() const { return statement_.statement; }
    /// Inline, since it comes before every value read; a failure is recorded out of line.
    bool readable(int column, const char* noRowText) const {
        if (hasRow_ && column >= 0 && column < columnCount_) [[likely]]
            return true;
        reportUnreadable(column, noRowText);
        return false;
    }
    void reportUnreadable(int column, const char* noRowText) const;
    void fail(const std::string& text, int sqliteCode) const;
    void release();

    zv_sqlpp11_connection* connection_ = nullptr;
    SqlLeasedStatement statement_;
    int errorCode_ = 0;
    /// That of the statement, which stays the same while it runs.
    int columnCount_ = 0;
    bool hasRow_ = false;
    /// Whether a failure is recorded on the connection, or only noted in failed_.
    bool recordsFailure_ = true;
    mutable bool failed_ = false;
    mutable bool failedOnDamage_ = false;
    /// The lock by which SQLite guards the connection when threads share it; null when they do
    /// not. A value of sqlite3_column_value() is read under it, since SQLite's own functions of
    /// values do not take it.
    sqlite3_mutex* guard_ = nullptr;
};

/// The open database of one file, with its error state.
class zv_sqlpp11_connection {
public:
    /// Opens the database. A failure is recorded in `errors` under `errorCode` and leaves the
    /// connection without a handle and not ok; nothing is thrown. A relative name that begins
    /// "file:" is still a file name here; an empty name is refused, rather than opening a
    /// temporary database.
    zv_sqlpp11_connection(const SqliteConnectionConfig& config, zentavo::zv_errs* errors,
                          int errorCode);
    ~zv_sqlpp11_connection();

    zv_sqlpp11_connection(const zv_sqlpp11_connection&) = delete;
    zv_sqlpp11_connection& operator=(const zv_sqlpp11_connection&) = delete;

    /// True until the first failure; statements run only while it is.
    bool ok() const { return ok_.load(std::memory_order_acquire); }
    /// Set by a failure because another connection holds the database.
    bool isDatabaseLocked() const { return databaseLocked_.load(std::memory_order_acquire); }
    /// Set by a failure because the file is not a database, or is one whose pages or records
    /// SQLite finds malformed.
    bool isDatabaseDamaged() const { return databaseDamaged_.load(std::memory_order_acquire); }

    int errorCode() const { return errorCode_.load(std::memory_order_relaxed); }
    void setErrorCode(int errorCode) { errorCode_.store(errorCode, std::memory_order_relaxed); }

    /// The list that failures are recorded in now.
    zentavo::zv_errs* errorList() const;

    /// Failures go to `errors` from now on, until it is removed again. Lists may be stacked.
    void addErrorList(zentavo::zv_errs* errors);
    /// Takes `errors` off the stack, wherever it stands; the list below it, or the one before it,
    /// is used again. Removing a list that is not there does nothing.
    void removeErrorList(const zentavo::zv_errs* errors);

    /// How long a statement waits for another connection's lock before it fails; 0 fails at once.
    void setBusyTimeout(int milliseconds);
    /// Says that another connection holds the database, as a failure would, but records nothing
    /// and leaves the connection ok.
    void markDatabaseLocked() { databaseLocked_.store(true, std::memory_order_release); }
    /// Says that the database is damaged, as a failure would, but records nothing and leaves the
    /// connection ok.
    void markDatabaseDamaged() { databaseDamaged_.store(true, std::memory_order_release); }

    /// Stops as `other` has after its failure, which `other` has recorded: clears ok, and sets the
    /// locked flag when `other` has it. For a second connection to the same database.
    void stopAfterFailureOf(const zv_sqlpp11_connection& other);

    /// Records a failure: clears ok, records the error code (or the damage code of the
    /// configuration, for a damaged database) with the text of the exception, and sets the
    /// locked flag when another connection holds the database.
    void reportException(const SqlException& exception);

    /// From now on every failure is recorded under `errorCode`, whatever code its statement
    /// names: its text about `subject`, followed by ". ", the failure's text and SQLite's own
    /// words for its code. For a connection whose failure costs its owner more than one
    /// statement's rows, such as one whose owner has begun to give answers read through it.
    void recordFailuresAs(int errorCode, std::string subject);

    /// Records a number of the catalogue with its arguments in the current list.
    template <typename... Arguments>
    void setError(int messageNumber, const Arguments&... arguments) {
        const std::lock_guard lock(mutex_);
        if (auto* errors = currentErrorList())
            errors->setError(messageNumber, arguments...);
    }

    /// Runs a statement and gives its rows; no rows if the connection is not ok or it fails. A
    /// failure is recorded under `errorCode`, which becomes the connection's code.
    SqlRows run(std::string_view sql, SqlValues values = {});
    SqlRows run(int errorCode, std::string_view sql, SqlValues values = {});
    /// The same with as many values as the caller has gathered, for statements of many rows or
    /// whose number of values is known only when they are composed.
    SqlRows runWith(std::string_view sql, std::span<const SqlValue> values);
    SqlRows runWith(int errorCode, std::string_view sql, std::span<const SqlValue> values);
    /// As run(), for a read that the caller can make another way: a failure of the statement
    /// is neither recorded nor stops the connection, and the rows tell of it (SqlRows::failed()).
    /// A connection that is not ok gives failed rows. A failure because the database is damaged
    /// still sets isDatabaseDamaged(), so that its owner can have the file made anew.
    SqlRows runUnrecorded(std::string_view sql, SqlValues values = {});
    SqlRows runWithUnrecorded(std::string_view sql, std::span<const SqlValue> values);

    /// Runs statements that give no rows. False if the connection is not ok or one fails, which
    /// is recorded.
    bool execute(std::string_view sql);
    /// The same, but a failure is thrown and neither recorded nor marks the connection.
    void executeOrThrow(std::string_view sql);

    /// The modifications of a spectral-library match of a results database: rows of its
    /// position (`site`) and modification number (`mod_num`).
    static SqlRows runPsmSlModsSelect(zv_sqlpp11_connection& connection, std::int64_t queryId,
                                      std::int64_t rankId, int psmType);

    /// The first integer of the first row of `sql`, or `fallback` if there is no row or it is NULL.
    std::int64_t selectInteger(std::string_view sql, SqlValues values, std::int64_t fallback);

    /// Whether SQLite would find the rows of `sql` through an index or a key, rather than by
    /// reading a whole table. True also when it cannot tell; nothing is recorded.
    bool findsRowsByIndex(std::string_view sql);

    /// Whether the main database has the table `table` (a view is none), and, when `column` is
    /// given, that column in it, generated ones included. Names are SQLite's own, whatever the
    /// case of their letters. From the schema that SQLite has read; nothing is recorded.
    bool hasColumn(const std::string& table, const std::string* column = nullptr) const;

    /// Whether a transaction begun on this connection is still open.
    bool isInTransaction() const;

    /// Has the statements that read through run() and runWith(), on every thread, from now until
    /// the matching endSharedReads(), read the file under one read transaction: SQLite then
    /// takes, checks and gives back the file's shared lock once, rather than at every statement.
    /// Calls nest, from any thread; the transaction begins with the first statement and ends with
    /// the last call. One that has been open longer than `longest` when a statement starts is
    /// ended and begun anew, so that a writer of another connection waits for it no longer than
    /// that, one statement and the time between two statements: the file stays held while the
    /// holders do other work, so a hold is for a burst of reads. Nothing is begun on a connection
    /// that is not ok or that is in a transaction of its own; nothing that fails here is recorded,
    /// and the statements then read as they would without it. Only for statements that read: what
    /// execute() and executeOrThrow() run ends the transaction first, and runs as it would without
    /// it. On a connection of one thread at a time, endSharedReads() is a use like any other,
    /// under the owner's lock: it may commit the transaction. beginSharedReads() calls no SQLite.
    void beginSharedReads(std::chrono::milliseconds longest);
    void endSharedReads();

    /// Null if the open failed.
    sqlite3* handle() const { return handle_; }

private:
    friend class SqlRows;
    friend class SqlTransaction;
    friend class SqlRepeatedStatement;

    SqlLeasedStatement lease(std::string_view sql, std::span<const SqlValue> values);
    void giveBack(SqlLeasedStatement statement);
    SqlRows start(int errorCode, std::string_view sql, std::span<const SqlValue> values,
                  bool recordsFailure = true);
    zentavo::zv_errs* currentErrorList() const;
    void open(const SqliteConnectionConfig& config);
    void runEach(std::string_view sql);
    void rollBack();
    /// Begins the shared read if it is wanted and not open, or anew if it has been open too
    /// long.
    void joinSharedReads();
    /// Under readsMutex_.
    void openSharedReads();
    void closeSharedReads();

    sqlite3* handle_ = nullptr;
    bool debug_ = false;
    std::atomic<bool> ok_ = true;
    std::atomic<bool> databaseLocked_ = false;
    std::atomic<bool> databaseDamaged_ = false;
    std::atomic<int> errorCode_;
    const int damageErrorCode_;

    mutable std::mutex mutex_;
    std::vector<zentavo::zv_errs*> errorLists_;
    /// Those of recordFailuresAs(); a code of 0 while it has not been called.
    int subjectErrorCode_ = 0;
    std::string failureSubject_;
    SqlStatementPool idle_;
    /// The statements on the shelves of `idle_`.
    std::size_t numIdle_ = 0;

    /// The shared read: how many callers hold it, whether this connection began its
    /// transaction, when, and for how long it may stay open.
    std::mutex readsMutex_;
    std::atomic<int> sharedReaders_ = 0;
    bool sharedReadOpen_ = false;
    std::chrono::steady_clock::time_point sharedReadSince_;
    std::chrono::milliseconds sharedReadLongest_{0};
};

/// A shared read of a connection (zv_sqlpp11_connection::beginSharedReads) for as long as the
/// object lives.
class SqlSharedReads {
public:
    SqlSharedReads(std::shared_ptr<zv_sqlpp11_connection> connection,
                   std::chrono::milliseconds longest)
        : connection_(std::move(connection)) {
        if (connection_)
            connection_->beginSharedReads(longest);
    }
    ~SqlSharedReads() {
        if (connection_)
            connection_->endSharedReads();
    }

    SqlSharedReads(const SqlSharedReads&) = delete;
    SqlSharedReads& operator=(const SqlSharedReads&) = delete;

private:
    std::shared_ptr<zv_sqlpp11_connection> connection_;
};

/// One statement that gives no rows, run many times, each time with new values: it is prepared
/// once and kept out of the connection's pool meanwhile, so that no run looks it up by its text
/// or clears values that the next run binds afresh. A failure is recorded as run() records one.
/// Goes back to the pool with the object, which must be gone before the connection is. Texts and
/// blobs are not copied: the values need to live only for the run.
class SqlRepeatedStatement {
public:
    SqlRepeatedStatement(zv_sqlpp11_connection& connection, std::string sql);
    ~SqlRepeatedStatement();

    SqlRepeatedStatement(const SqlRepeatedStatement&) = delete;
    SqlRepeatedStatement& operator=(const SqlRepeatedStatement&) = delete;

    /// Runs the statement to its end with `values`. False if the connection is not ok or the
    /// statement fails.
    bool run(std::span<const SqlValue> values);

private:
    zv_sqlpp11_connection& connection_;
    std::string sql_;
    SqlLeasedStatement statement_;
};

/// A transaction that is rolled back unless it is committed. Failures are recorded on the
/// connection.
class SqlTransaction {
public:
    explicit SqlTransaction(zv_sqlpp11_connection& connection,
                            std::string_view begin = "BEGIN TRANSACTION");
    ~SqlTransaction();

    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    bool active() const { return active_; }
    /// False if the transaction did not begin or the commit failed.
    bool commit();

private:
    zv_sqlpp11_connection& connection_;
    bool active_;
};

} // namespace kestrix_internal
