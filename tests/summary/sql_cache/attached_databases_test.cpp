/*
 * Checks how AttachedVxqs attaches the databases of a results file to a shared SQLite connection:
 * under an alias made from the file's index, read-only, and ten at a time at most. The tests write
 * small databases, open them as a results file, ask for schemas by index and then look at the
 * connection's own list of databases. Failures are read from the error object that the connection
 * was given.
 */
#include "kestrix/results/results_database.hpp"
#include "sql/shared_connection.hpp"
#include "summary/sql_cache/attached_databases.hpp"
#include "support/files.hpp"
#include "support/results_database_writer.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kestrix_test {
namespace {

using namespace kestrix_internal;
using testing::ElementsAre;
using testing::HasSubstr;

const Search kSearch{.queries = {{.matches = {{"LVNELTEFAK", 62, {{"ALBU"}}}}}}};

class AttachedResults : public testing::Test {
protected:
    /// The aliases attached to the connection, in SQLite's order.
    std::vector<std::string> attached() {
        std::vector<std::string> names;
        // seq 0 and 1 are SQLite's own main and temp databases, so what is left are the attached
        // ones.
        for (auto row = connection->run("SELECT name FROM pragma_database_list WHERE seq>1 "
                                        "ORDER BY name");
             row; row.next())
            names.push_back(row.text(0));
        return names;
    }

    std::unique_ptr<zentavo::zv_vorlexresfile_vxq> open(const std::string& path) {
        return std::make_unique<zentavo::zv_vorlexresfile_vxq>(path.c_str(), 0, "", 0,
                                                               folder.path("cache").c_str());
    }

    // The connection is given the address of errors and so is declared after it: members are
    // destroyed in reverse order, and errors must still be there when the connection goes.
    TemporaryDirectory folder;
    zentavo::zv_errs errors;
    std::shared_ptr<zv_sqlpp11_connection> connection = std::make_shared<zv_sqlpp11_connection>(
        SqliteConnectionConfig{.path = ":memory:", .flags = 6, .attachByUri = true}, &errors,
        zentavo::zv_errs::ERR_FAIL_MK_CDB_FILE);
};

TEST_F(AttachedResults, AFileIsAttachedOnceUnderItsIndex) {
    // The quote would end an SQL string, and ?, # and % have a meaning in a URI, so the name fails
    // unless both are escaped.
    const std::string path = folder.path("F'1?#%.vxq");
    writeResultsDatabase(path, kSearch);
    const auto file = open(path);
    AttachedVxqs attachments(*file, connection);
    EXPECT_EQ(attachments.getSchema(0), "vxq_db_0");
    EXPECT_EQ(attachments.getSchema(0), "vxq_db_0");
    EXPECT_THAT(attached(), ElementsAre("vxq_db_0"));
    EXPECT_EQ(connection->selectInteger("SELECT COUNT(1) FROM vxq_db_0.protein__data", {}, -1), 1);
    EXPECT_TRUE(connection->ok()) << errors.getLastErrorString();
}

TEST_F(AttachedResults, AResultsDatabaseIsNeverWritten) {
    const std::string path = folder.path("F1.vxq");
    writeResultsDatabase(path, kSearch);
    const auto file = open(path);
    AttachedVxqs attachments(*file, connection);
    ASSERT_EQ(attachments.getSchema(0), "vxq_db_0");
    // Attaching succeeds, and the refusal comes from SQLite at the first write.
    EXPECT_FALSE(connection->execute("CREATE TABLE vxq_db_0.intruder (a)"));
    EXPECT_THAT(errors.getLastErrorString(), HasSubstr("readonly"));
}

TEST_F(AttachedResults, AFileThatHasGoneIsReportedAndNotMadeAgain) {
    const std::string path = folder.path("F1.vxq");
    writeResultsDatabase(path, kSearch);
    const auto file = open(path);
    // Removed after it was opened, so that the file list still names it and the attaching is what
    // fails.
    std::filesystem::remove(path);
    AttachedVxqs attachments(*file, connection);
    // A failure gives an empty alias and the code that the connection was made with, but leaves
    // the error object valid, so it is not fatal.
    EXPECT_EQ(attachments.getSchema(0), "");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(connection->ok());
    EXPECT_EQ(errors.getLastError(), zentavo::zv_errs::ERR_FAIL_MK_CDB_FILE);
    EXPECT_TRUE(errors.isValid());
}

TEST_F(AttachedResults, TheLeastRecentlyUsedOfTenMakesRoom) {
    constexpr int kFiles = 12;
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(folder.path("F" + std::to_string(i) + ".vxq"));
        writeResultsDatabase(paths.back(), kSearch);
    }
    const auto file = open(paths[0]);
    // appendResfile() gives the new number of files, while getSchema() counts from 0: file 1
    // returns 2.
    for (int i = 1; i < kFiles; ++i)
        ASSERT_EQ(file->appendResfile(paths[i].c_str()), i + 1) << file->getLastErrorString();

    AttachedVxqs attachments(*file, connection);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(attachments.getSchema(i), AttachedVxqs::aliasOf(i));
    EXPECT_EQ(attached().size(), 10u);
    // File 10 takes the place of file 0, and file 11 that of file 1, the two asked for longest
    // ago.
    attachments.getSchema(10);
    attachments.getSchema(11);
    EXPECT_THAT(attached(), testing::Not(testing::Contains("vxq_db_0")));
    EXPECT_THAT(attached(), testing::Not(testing::Contains("vxq_db_1")));
    // File 0 comes back under its own alias, and file 2, now the oldest, goes.
    EXPECT_EQ(attachments.getSchema(0), "vxq_db_0");
    // The names are sorted as text, which puts vxq_db_10 before vxq_db_3.
    EXPECT_THAT(attached(),
                ElementsAre("vxq_db_0", "vxq_db_10", "vxq_db_11", "vxq_db_3", "vxq_db_4",
                            "vxq_db_5", "vxq_db_6", "vxq_db_7", "vxq_db_8", "vxq_db_9"));
    EXPECT_TRUE(connection->ok()) << errors.getLastErrorString();
}

TEST(AttachedResultsUri, EscapesWhatAUriWouldReadOtherwise) {
    EXPECT_EQ(AttachedVxqs::readOnlyUri("/data/F1.vxq"), "file:/data/F1.vxq?mode=ro");
    // A literal % has to become %25, or a reader of the URI would take it for the start of an
    // escape; the quote means nothing there and stays.
    EXPECT_EQ(AttachedVxqs::readOnlyUri("a%b?c#d'e"), "file:a%25b%3Fc%23d'e?mode=ro");
}

} // namespace
} // namespace kestrix_test
