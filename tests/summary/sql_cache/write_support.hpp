#pragma once

// An empty cache database in memory, and its rows as text, for the tests of the cache writers.

#include "kestrix/logging/error_list.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/schema.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrix_test {

class CacheDatabase {
public:
    CacheDatabase() {
        for (const std::string& statement : kestrix_internal::cacheSchemaStatements())
            EXPECT_TRUE(connection.execute(statement)) << errors.getLastErrorString();
    }

    /// Each row of `sql` as its columns joined by "|", NULL as "NULL".
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> texts;
        for (auto rows = connection.run(sql); rows; rows.next()) {
            std::string text;
            for (int column = 0; column < rows.columnCount(); ++column) {
                if (column > 0)
                    text += '|';
                text += rows.isNull(column) ? "NULL" : rows.text(column);
            }
            texts.push_back(text);
        }
        return texts;
    }

    /// A value as rows() shows it once stored.
    std::string asStored(const kestrix_internal::SqlValue& value) {
        const auto rows = connection.run("SELECT ?", {value});
        return rows.isNull(0) ? "NULL" : rows.text(0);
    }

    int count(const std::string& table) {
        return static_cast<int>(connection.selectInteger("SELECT COUNT(*) FROM " + table, {}, -1));
    }

    zentavo::zv_errs errors;
    kestrix_internal::zv_sqlpp11_connection connection{
        {.path = ":memory:", .flags = kestrix_internal::SqliteConnectionConfig::kReadWriteCreate},
        &errors,
        zentavo::zv_errs::ERR_FAIL_MK_CDB_FILE};
};

} // namespace kestrix_test
