/*
 * Checks, for each kind of search that searchKindNames() gives, the results databases and SQL
 * scripts that the support writers make. One test turns a script, plain and then compressed, back
 * into a database and compares it value by value with one written directly; another looks into the
 * directly written database and unpacks the text results stored in it. Both go through a small
 * read-only view of the file that returns rows as strings, so that a mismatch prints readably. A
 * last test, bound to no kind, covers line ends and the details that the writer refuses.
 */
#include "kestrix/system/zip.hpp"
#include "sql/stream_restorer.hpp"
#include "support/files.hpp"
#include "support/results_database_writer.hpp"
#include "support/search_kinds.hpp"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrix_test {
namespace {

using testing::HasSubstr;
using testing::Not;

struct Closer {
    void operator()(sqlite3* handle) const { sqlite3_close(handle); }
};

// Read-only view of one SQLite file. A failed open or prepare is noted with EXPECT, which fails
// the test but lets it run on.
class Database {
public:
    explicit Database(const std::string& path) {
        sqlite3* handle = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        // The handle is taken over whatever the open returned: SQLite usually hands one out on
        // failure too, and it has to be closed all the same.
        handle_.reset(handle);
    }

    /// Every row as text, one string a row, in the order of the statement.
    std::vector<std::string> rows(const std::string& sql) const {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(handle_.get(), sql.c_str(), -1, &statement, nullptr),
                  SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(handle_.get());
        std::vector<std::string> rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                // SQLite returns a null pointer for an SQL NULL, from which no std::string may be
                // built. In this form a NULL and the text NULL look alike; everything() keeps them
                // apart through quote().
                const auto* text = sqlite3_column_text(statement, column);
                row += (column ? "|" : "") +
                       (text ? std::string(reinterpret_cast<const char*>(text)) : "NULL");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    }

    /// All tables with their rows, each value with its SQL type.
    std::vector<std::string> everything() const {
        std::vector<std::string> all;
        for (const std::string& table :
             rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
            all.push_back("table " + table);
            const std::vector<std::string> columns =
                rows("SELECT name FROM pragma_table_info('" + table + "')");
            std::string select;
            // quote() writes a value as an SQL literal, so 1, '1', NULL and X'31' stay distinct.
            // Columns a and b give the list quote(a),quote(b).
            for (const std::string& column : columns)
                select += (select.empty() ? "" : ",") + ("quote(" + column + ")");
            for (const std::string& row :
                 rows("SELECT " + select + " FROM " + table + " ORDER BY rowid"))
                all.push_back(row);
        }
        return all;
    }

private:
    std::unique_ptr<sqlite3, Closer> handle_;
};

std::string storedText(const Database& database) {
    // The chunks are pieces of one compressed stream, so a single object takes them all in the
    // order of idx and carries its state from one to the next.
    zentavo::zv_zip unzip(/*decompress=*/true);
    std::string text;
    for (const std::string& chunk :
         database.rows("SELECT hex(data) FROM legacy__dat28_file ORDER BY idx")) {
        std::string bytes;
        // Two hex digits make one byte: "4B31" gives 0x4B at 0 and 0x31 at 2. Reading through
        // hex() matters because rows() builds its strings from C strings, which would end at the
        // first zero byte.
        for (std::size_t at = 0; at + 1 < chunk.size(); at += 2)
            bytes += static_cast<char>(std::stoi(chunk.substr(at, 2), nullptr, 16));
        text += unzip.decompressMore(bytes);
    }
    // Empty input adds nothing and only asks for output still held back, until a call gives none.
    for (std::string more; !(more = unzip.decompressMore("")).empty();)
        text += more;
    return text;
}

class ServerScript : public testing::TestWithParam<std::string> {
protected:
    const Search search = searchKind(GetParam());
    TemporaryDirectory directory;
};

// The kind's own name becomes the end of the test's name, so GoogleTest needs the names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, ServerScript, testing::ValuesIn(searchKindNames()),
                         [](const auto& kind) { return kind.param; });

TEST_P(ServerScript, RestoresTheDatabaseThatTheServerHas) {
    const std::string direct = directory.path("F000001.vxq");
    writeResultsDatabase(direct, search, {.chunkSize = 100});
    // The temporary Database closes the file at the end of this statement; only the strings live
    // on.
    const auto expected = Database(direct).everything();
    // Two empty dumps would compare equal and prove nothing.
    ASSERT_THAT(expected, Not(testing::IsEmpty()));

    for (const bool compressed : {false, true}) {
        const std::string script = directory.path(compressed ? "script.sql.gz" : "script.sql");
        writeResultsScript(script, search, compressed, {.chunkSize = 100});
        kestrix_internal::zv_sql_stream_restorer restorer;
        const std::string restored = directory.path(compressed ? "gz.vxq" : "plain.vxq");
        ASSERT_TRUE(restorer.run(script, restored, nullptr)) << restorer.getLastErrorString();
        EXPECT_EQ(Database(restored).everything(), expected) << compressed;
        // The application id lies in the header of the file and not in a table, so the comparison
        // of everything() cannot notice its loss.
        EXPECT_EQ(Database(restored).rows("PRAGMA application_id"),
                  std::vector<std::string>{"267914296"});
    }
}

TEST_P(ServerScript, TheDatabaseHoldsTheSearchAndItsTextResultsWithoutQueries) {
    const std::string path = directory.path("F000001.vxq");
    writeResultsDatabase(path, search, {.chunkSize = 100});
    const Database database(path);
    EXPECT_EQ(database.rows("SELECT count(*) FROM sqlite_master WHERE type='table'"),
              std::vector<std::string>{"35"});
    EXPECT_EQ(database.rows("SELECT major_version, minor_version FROM schema_version"),
              std::vector<std::string>{"1|0"});
    EXPECT_EQ(database.rows("SELECT format FROM legacy__compress_format"),
              std::vector<std::string>{"gzip"});
    EXPECT_EQ(database.rows("SELECT MAX(query_id) FROM query__data"),
              std::vector<std::string>{std::to_string(queryCount(search))});

    const std::string text = storedText(database);
    EXPECT_EQ(text, storedTextResults(search));
    const std::string whole = textResults(search);
    // The expected text is the whole text cut just before the part named query1 and then closed
    // with the final boundary line.
    const std::size_t firstQuery = whole.find("--kestrix0boundary0text\nContent-Type: "
                                              "application/x-Vorlex; name=\"query1\"");
    ASSERT_NE(firstQuery, std::string::npos);
    EXPECT_EQ(text, whole.substr(0, firstQuery) + "--kestrix0boundary0text--\n");
}

TEST(ResultsDatabaseWriter, KeepsTheLineEndsOfItsStoredTextAndRefusesWhatItCannotHold) {
    TemporaryDirectory directory;
    const Search search{.queries = {{}}};
    const std::string text = storedTextResults(search, {.lineEnd = "\r\n"});
    EXPECT_THAT(text, HasSubstr("boundary=kestrix0boundary0text\r\n"));
    EXPECT_TRUE(text.ends_with("\r\n--kestrix0boundary0text--\r\n"));
    EXPECT_THAT(text, Not(HasSubstr("name=\"index\"")));

    EXPECT_THROW(writeResultsDatabase(directory.path("a.vxq"),
                                      {.queries = {{.details = {{"unknown", "1"}}}}}),
                 std::invalid_argument);
    EXPECT_THROW(writeResultsDatabase(directory.path("b.vxq"),
                                      {.queries = {{.matches = {{.details = {{"drange", "1"}}}}}}}),
                 std::invalid_argument);
}

} // namespace
} // namespace kestrix_test
