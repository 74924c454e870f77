#pragma once

#include "sql/shared_connection.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrix_internal {

/// The statement up to and including VALUES, and one value list with a `?` for each value that
/// a row gives.
struct SqlInsertForm {
    std::string head;
    std::string row;
};

/// Rows for one table, sent to SQLite many at a time, so that a large table costs one statement for
/// every few hundred values rather than one for every row. The statement of a full number of rows
/// is prepared once and kept for the object's life.
///
///     SqlBatchInsert rows(connection, "INSERT INTO t (params_id,a,b) VALUES", "(7,?,?)");
///     rows.add(1, "one");
///     rows.flush();
///
/// Rows go in the order added. A failure is recorded by the connection as any statement's is, and
/// after it nothing more is sent. What has not been flushed is sent when the object goes.
class SqlBatchInsert {
public:
    /// `head` is the statement up to and including VALUES; `row` one value list, with a `?` for
    /// each value that add() gives.
    SqlBatchInsert(zv_sqlpp11_connection& connection, std::string head, std::string row);
    SqlBatchInsert(zv_sqlpp11_connection& connection, SqlInsertForm form)
        : SqlBatchInsert(connection, std::move(form.head), std::move(form.row)) {}
    ~SqlBatchInsert();

    SqlBatchInsert(const SqlBatchInsert&) = delete;
    SqlBatchInsert& operator=(const SqlBatchInsert&) = delete;

    /// Integers, truth values, doubles, texts, nullptr for NULL, or an optional of one of them
    /// that is NULL when empty; as many as the row has `?`.
    template <typename... Values>
    void add(Values&&... values) {
        static_assert(sizeof...(Values) > 0);
        (push(std::forward<Values>(values)), ...);
        if (++pendingRows_ == rowsPerStatement_)
            flush();
    }

    /// Sends the rows added so far.
    void flush();

    std::size_t rowWidth() const { return width_; }

private:
    template <typename Value>
    void push(const std::optional<Value>& value) {
        if (value)
            push(*value);
        else
            values_.emplace_back(nullptr);
    }

    /// A text that the caller gives up is kept without a copy.
    void push(std::string&& text) {
        values_.emplace_back(std::string_view(texts_.emplace_back(std::move(text))));
    }

    template <typename Value>
    void push(const Value& value) {
        if constexpr (std::is_same_v<Value, std::nullptr_t>)
            values_.emplace_back(nullptr);
        else if constexpr (std::is_same_v<Value, bool> || std::is_integral_v<Value>)
            values_.emplace_back(static_cast<std::int64_t>(value));
        else if constexpr (std::is_floating_point_v<Value>)
            values_.emplace_back(static_cast<double>(value));
        else
            values_.emplace_back(std::string_view(texts_.emplace_back(value)));
    }

    /// The statement for `rows` rows.
    std::string statementFor(std::size_t rows) const;

    zv_sqlpp11_connection& connection_;
    std::string head_;
    std::string row_;
    std::size_t width_;
    std::size_t rowsPerStatement_;
    std::size_t pendingRows_ = 0;
    std::vector<SqlValue> values_;
    /// Where the texts of the pending rows live; a deque keeps them in place as it grows.
    std::deque<std::string> texts_;
    /// Made at the first full statement.
    std::unique_ptr<SqlRepeatedStatement> fullStatement_;
};

} // namespace kestrix_internal
