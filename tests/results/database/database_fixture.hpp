/*
 * Gives each test numbered SQLite files in its own temporary directory and opens them; the bool
 * parameter decides whether the schema is written with keys.
 */
#pragma once

#include "kestrix/results/input_query.hpp"
#include "kestrix/results/results_database.hpp"
#include "support/files.hpp"
#include "support/results_database_sql.hpp"

#include <gmock/gmock.h>

#include <memory>
#include <string>

namespace kestrix_test {

using Vxq = zentavo::zv_vorlexresfile_vxq;

/// Results databases written with plain SQL, F000001.vxq and so on.
class DatabaseTest : public testing::TestWithParam<bool> {
protected:
    bool keyed() const { return GetParam(); }

    std::string write(const std::string& sql) {
        const std::string path = directory_.path("F00000" + std::to_string(++written_) + ".vxq");
        runSql(path, resultsSchema(keyed()) + sql);
        return path;
    }

    std::unique_ptr<Vxq> open(const std::string& sql) {
        return std::make_unique<Vxq>(write(sql).c_str(), 0, "", 0,
                                     directory_.path("cache").c_str());
    }

    TemporaryDirectory directory_;
    // Counted up before a name is built: the first file is F000001.vxq, a tenth would be
    // F0000010.vxq.
    int written_ = 0;
};

} // namespace kestrix_test
