/*
 * Gathers the values of rows and sends them as multi-row INSERT statements: full batches go
 * through one reused prepared statement, a shorter remainder through a statement built for its
 * size.
 */
#include "sql/batch_insert.hpp"

#include <algorithm>
#include <utility>

namespace kestrix_internal {
namespace {

// Well below the number of parameters that any SQLite build allows in one statement.
constexpr std::size_t kMaxValuesPerStatement = 900;
// More rows a statement gain little, and make each prepared statement larger.
constexpr std::size_t kMaxRowsPerStatement = 128;

std::size_t placeholdersIn(std::string_view row) {
    return static_cast<std::size_t>(std::count(row.begin(), row.end(), '?'));
}

} // namespace

// Two placeholders would allow 900 / 2 = 450 rows, which is cut to 128; ten allow 90; a thousand
// give 0, raised to 1. A row without placeholders counts as width 1 here, to avoid dividing by
// zero.
SqlBatchInsert::SqlBatchInsert(zv_sqlpp11_connection& connection, std::string head, std::string row)
    : connection_(connection), head_(std::move(head)), row_(std::move(row)),
      width_(placeholdersIn(row_)),
      rowsPerStatement_(std::clamp<std::size_t>(
          kMaxValuesPerStatement / std::max<std::size_t>(width_, 1), 1, kMaxRowsPerStatement)) {
    values_.reserve(rowsPerStatement_ * width_);
}

SqlBatchInsert::~SqlBatchInsert() {
    flush();
}

std::string SqlBatchInsert::statementFor(std::size_t rows) const {
    std::string statement = head_;
    for (std::size_t row = 0; row < rows; ++row) {
        statement += row == 0 ? " " : ",";
        statement += row_;
    }
    return statement;
}

void SqlBatchInsert::flush() {
    if (pendingRows_ == 0)
        return;
    const std::size_t rows = std::exchange(pendingRows_, 0);
    if (rows == rowsPerStatement_) {
        if (!fullStatement_)
            fullStatement_ =
                std::make_unique<SqlRepeatedStatement>(connection_, statementFor(rows));
        fullStatement_->run(values_);
    } else {
        connection_.runWith(statementFor(rows), values_);
    }
    // The values hold views into texts_, so both are kept until the statement has run and are then
    // cleared together.
    values_.clear();
    texts_.clear();
}

} // namespace kestrix_internal
