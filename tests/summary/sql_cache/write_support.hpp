#pragma once

// An empty cache database in memory, and its rows as text, for the tests of the cache writers.

#include "kestrix/logging/error_list.hpp"
#include "kestrix/results/results_database.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/schema.hpp"
#include "support/open_search.hpp"
#include "support/results_database_writer.hpp"

#include <gtest/gtest.h>

#include <optional>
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

/// The search of `text` as a results database beside it, with a cache file made for writing
/// a summary of these options.
class PreparedCacheFile {
public:
    /// With `rewrite` false a results database that an earlier one wrote stays as it is, so that
    /// its time, which the parameter sets record, cannot move to the next second between the two.
    PreparedCacheFile(
        const OpenSearch& text, const Search& search,
        const SummaryOptions& options = {.flags2 = zentavo::zv_peptidesummary::ZVPEPSUM_USE_CACHE},
        bool rewrite = true) {
        const std::string path = text.directory().path("F001234.vxq");
        if (rewrite)
            writeResultsDatabase(path, search);
        file.emplace(path.c_str(), 0, "", zentavo::zv_vorlexresfilebase::RESFILE_NOFLAG,
                     text.cacheDirectory().c_str());
        cache.emplace(*file, options.params(), true, options.minProbability);
        cache->createDirectoryAndOpenCacheFile();
        EXPECT_TRUE(cache->isPossibleToCreate() && cache->prepareToCreate())
            << file->getLastErrorString();
    }

    /// The first column of each row of `sql`.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> texts;
        for (auto rows = cache->connection()->run(sql); rows; rows.next())
            texts.push_back(rows.text(0));
        return texts;
    }

    std::optional<zentavo::zv_vorlexresfile_vxq> file;
    std::optional<kestrix_internal::zv_peptidesumsql> cache;
};

} // namespace kestrix_test
