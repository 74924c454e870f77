/*
 * Checks what the getters of a results database answer, against numbers worked out from rows that
 * each test writes with plain SQL. A test writes a file through the fixture, opens it directly or
 * through the factory, and then reads values and the list of errors. Bad requests mostly give a
 * default value and add an error, so the order of the checks matters: a test expects an empty list
 * first and makes its bad requests after. The same holds for tests that count statements, since
 * rows read by one call may be kept for the next.
 */
#include "kestrix/results/search_params.hpp"
#include "results/database/database_fixture.hpp"
#include "results/database/database_input_query.hpp"
#include "results/database/database_state.hpp"
#include "results/results_file_access.hpp"
#include "sql/shared_connection.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

namespace kestrix_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using zentavo::zv_errs;
using zentavo::zv_inputquery;
using zentavo::zv_psm_types;
using zentavo::zv_vorlexresfilebase;

// Entries are numbered from 1, so the loop includes the count itself; a file without errors gives
// an empty vector.
std::vector<std::string> errorTexts(const zv_vorlexresfilebase& file) {
    std::vector<std::string> texts;
    for (int entry = 1; entry <= file.getNumberOfErrors(); ++entry)
        texts.push_back(file.getErrorString(entry));
    return texts;
}

std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; without sorting, two listings of an unchanged
    // directory could compare unequal.
    std::ranges::sort(names);
    return names;
}

// Bool() gives false and true, so each TEST_P below runs on tables without keys and again on
// tables with them. Expectations that differ between the two must ask keyed().
INSTANTIATE_TEST_SUITE_P(WithAndWithoutKeys, DatabaseTest, testing::Bool());

TEST_P(DatabaseTest, TheFactoryOpensAResultsDatabaseWithoutWritingAnything) {
    const std::string path = write(numberedQueries(1, 3));
    // Taken after the file is written and before it is opened, so that a journal or any other file
    // made by reading shows up as a difference.
    const auto before = filesIn(directory_.path());
    const auto modified = std::filesystem::last_write_time(path);
    {
        const auto file = zv_vorlexresfilebase::createResfile(path.c_str());
        // The factory returns the base class; the cast shows that it chose the database reader for
        // this path.
        ASSERT_NE(dynamic_cast<const Vxq*>(file.get()), nullptr);
        EXPECT_EQ(file->getNumQueries(), 3);
        EXPECT_EQ(file->getInputQuery(2).getStringTitle(false), "q2");
        // A second look while the file is open keeps its lock.
        EXPECT_EQ(zv_vorlexresfilebase::resfileType(path), zv_vorlexresfilebase::RESFILE_VXQ);
        EXPECT_EQ(file->getObservedMass(3), 300);
        EXPECT_THAT(errorTexts(*file), testing::IsEmpty());
    }
    // Compared once the file is closed, so that anything left behind by closing is noticed as well
    // as anything made by opening.
    EXPECT_EQ(filesIn(directory_.path()), before);
    EXPECT_EQ(std::filesystem::last_write_time(path), modified);

    // A valid SQLite database is not enough to be a results file: one with only a foreign table is
    // of unknown type.
    const std::string other = directory_.path("other.db");
    runSql(other, "CREATE TABLE t(a)");
    EXPECT_EQ(zv_vorlexresfilebase::resfileType(other), zv_vorlexresfilebase::RESFILE_UNKNOWN);
}

/// Whether another process could take the lock that writing the database needs. (The child
/// asks the system directly: the SQLite of a forked child still believes the parent's locks are
/// its own.)
bool anotherProcessCanWrite(const std::string& path) {
    // On Unix, readers in SQLite hold a shared lock within these 510 bytes, and a writer needs the
    // whole range exclusively before it changes the database file. One open reader is therefore
    // enough to make the request below fail.
    constexpr off_t kSharedLocks = 0x40000002;
    constexpr off_t kSharedLockBytes = 510;
    // POSIX record locks belong to a process: a request made here would never conflict with this
    // process's own locks, and closing the extra descriptor would drop them. A child process has
    // neither problem.
    const pid_t child = fork();
    if (child == 0) {
        const int descriptor = ::open(path.c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kSharedLocks;
        lock.l_len = kSharedLockBytes;
        // F_SETLK answers at once instead of waiting. A granted lock gives exit code 1; a refused
        // one, or a file that could not be opened, gives 0. _exit skips the destructors and exit
        // handlers that the child copied from the test program, and the lock goes with the child.
        _exit(fcntl(descriptor, F_SETLK, &lock) == 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that ended by a signal counts as one that could not write.
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// Closing any descriptor of a file drops all POSIX locks that the process has on it. A second look
// that opened and closed the path by itself would thus silently unlock the file that is already
// open, and a writer could change it between two reads.
TEST_P(DatabaseTest, AnOpenFileStaysLockedWhileTheFactoryLooksAtItAgain) {
    const std::string path = write(numberedQueries(1, 3));
    // Shows that the lock is free before the file is opened, so that the refusals below come from
    // the open file.
    ASSERT_TRUE(anotherProcessCanWrite(path));
    const Vxq file(path.c_str());
    EXPECT_EQ(file.getObservedMass(1), 100);
    EXPECT_FALSE(anotherProcessCanWrite(path));
    EXPECT_EQ(zv_vorlexresfilebase::resfileType(path), zv_vorlexresfilebase::RESFILE_VXQ);
    EXPECT_FALSE(anotherProcessCanWrite(path));
    // The second object stays open beside the first, and both must be readable while the lock
    // holds.
    const auto again = zv_vorlexresfilebase::createResfile(path.c_str());
    EXPECT_FALSE(anotherProcessCanWrite(path));
    EXPECT_EQ(again->getObservedMass(2), 200);
}

// On Unix an open descriptor follows the file itself and not its name. A reader that opened the
// path again for a later query would get the other database, or none at all.
TEST_P(DatabaseTest, AFileThatIsReplacedOrRemovedWhileOpenIsStillReadAsItWas) {
    const std::string path = write(numberedQueries(1, 30));
    const std::string other = write(numberedQueries(1, 2));
    const Vxq file(path.c_str());
    EXPECT_EQ(file.getObservedMass(1), 100);
    // The replacement has just two queries, so query 25 with mass 2500 can only come from the file
    // opened first.
    std::filesystem::rename(other, path);
    EXPECT_EQ(file.getObservedMass(25), 2500);
    EXPECT_EQ(file.getInputQuery(30).getStringTitle(false), "q30");
    // This removes the replacement; the file being read lost its name with the rename above.
    std::filesystem::remove(path);
    EXPECT_EQ(file.getInputQuery(12).getStringTitle(false), "q12");
    EXPECT_EQ(file.getNumberOfErrors(), 0);
    // Opening a path with SQLite's default flags creates a missing file, so this also shows that
    // the late reads did not bring the name back.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_P(DatabaseTest, AFileThatIsNotThereOrNotADatabaseGivesAWarningAndNoNewFile) {
    const std::string text = directory_.write("text.vxq", std::string(3000, 'x'));
    // Three ways to fail: no such file, 3000 bytes that are no database, and an empty path. All of
    // them leave a valid object with no queries and a reading error in its list.
    for (const std::string& path : {directory_.path("absent.vxq"), text, std::string()}) {
        const Vxq file(path.c_str());
        EXPECT_TRUE(file.isValid());
        EXPECT_EQ(file.getNumQueries(), 0);
        EXPECT_EQ(file.getErrorNumber(1), zv_errs::ERR_KTX_VXQ_READING_FILE) << path;
        EXPECT_EQ(file.getErrorNumber(-1), zv_errs::ERR_KTX_VXQ_READING_FILE);
        // Asking for a query of such a file still gives an object, with an empty title, and does
        // not throw.
        EXPECT_EQ(file.getInputQuery(1).getStringTitle(false), "");
    }
    EXPECT_FALSE(std::filesystem::exists(directory_.path("absent.vxq")));
}

/// The kinds of match that the file says it has, of FASTA targets and decoys, error-tolerant
/// targets and decoys, library matches and their decoys, and crosslinks.
std::string kindsFound(const zv_vorlexresfilebase& file) {
    // The elements of a braced list are evaluated in the order written, which is also the order of
    // the names in the result. Each question is asked whatever the others answered.
    const std::pair<bool, const char*> kinds[] = {
        {file.anyFastaMatches(false), "FASTA targets"},
        {file.anyFastaMatches(true), "FASTA decoys"},
        {file.anyErrorTolerantMatches(false), "error-tolerant targets"},
        {file.anyErrorTolerantMatches(true), "error-tolerant decoys"},
        {file.anySpectralLibraryMatches(false), "library matches"},
        {file.anySpectralLibraryMatches(true), "library decoys"},
        {file.anyCrosslinkedMatches(false), "crosslinks"},
    };
    // A comma goes before each name but the first, so kinds 3 and 4 together give "error-tolerant
    // decoys, library matches"; no kind at all gives an empty string.
    std::string found;
    for (const auto& [any, kind] : kinds)
        if (any)
            found += (found.empty() ? "" : ", ") + std::string(kind);
    return found;
}

/// Runs `sql` on the database through a connection that may write.
void runOnDatabase(sqlite3* handle, const char* sql) {
    // A failed ASSERT returns from this helper alone: the test that called it is marked as failed
    // but goes on with its next line.
    ASSERT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
}

// Reading a database in write-ahead log mode normally makes SQLite create "-wal" and "-shm" files
// beside it. The first half shows that a database whose log is empty is read without them, the
// second what happens when the log still holds changes.
TEST_P(DatabaseTest, AWriteAheadLogDatabaseIsReadWithoutWritingBesideIt) {
    // A name with the characters that a URI would take for its own.
    const std::string path = directory_.path("a%20b?c#d.vxq");
    // Taken as a URI, "%20" would become a space, "?" would start the parameters and "#" the
    // fragment, and another file would be opened.
    std::filesystem::rename(write(numberedQueries(1, 12)), path);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
    // The mode is stored in the database file, so it is still in force for whoever opens the file
    // after this connection is closed.
    runOnDatabase(writer, "PRAGMA journal_mode=WAL");
    // Closing the last connection moves the log into the database and removes both side files; the
    // listing taken next holds the database alone.
    sqlite3_close(writer);
    const auto before = filesIn(directory_.path());
    const auto modified = std::filesystem::last_write_time(path);
    {
        const auto file = zv_vorlexresfilebase::createResfile(path.c_str());
        ASSERT_NE(dynamic_cast<const Vxq*>(file.get()), nullptr);
        EXPECT_EQ(file->getNumQueries(), 12);
        EXPECT_EQ(file->getInputQuery(7).getStringTitle(false), "q7");
        EXPECT_EQ(file->getObservedMass(12), 1200);
        EXPECT_THAT(errorTexts(*file), testing::IsEmpty());
    }
    EXPECT_EQ(filesIn(directory_.path()), before);
    EXPECT_EQ(std::filesystem::last_write_time(path), modified);

    // What the log holds cannot be read without an index file beside it.
    const std::string logged = directory_.path("logged.vxq");
    ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
    // Keeps commits from moving the log into the database, so that the changed title below stays
    // in the "-wal" file.
    runOnDatabase(writer, "PRAGMA wal_autocheckpoint=0");
    runOnDatabase(writer, "UPDATE query__data SET title='changed' WHERE query_id=1");
    // Copied while the writer is still open, because closing it would empty and delete the log.
    // The index file is left out on purpose: the copy is a database with a log and no "-shm".
    std::filesystem::copy_file(path, logged);
    std::filesystem::copy_file(path + "-wal", logged + "-wal");
    sqlite3_close(writer);
    const auto withLog = filesIn(directory_.path());
    {
        // The changed title cannot be seen without the log, so the file is reported as unreadable,
        // with no queries, instead of being answered from its older contents.
        const Vxq file(logged.c_str());
        EXPECT_TRUE(file.isValid());
        EXPECT_EQ(file.getErrorNumber(1), zv_errs::ERR_KTX_VXQ_READING_FILE);
        EXPECT_EQ(file.getNumQueries(), 0);
    }
    // Even the failed attempt must leave no index file behind.
    EXPECT_EQ(filesIn(directory_.path()), withLog);
}

// The cases fit a warning that needs both numbers to be newer: a schema above 1.0 and a product
// above 3.1. Schema 2.0 from 3.1.9 passes and so does 1.0 from 3.2.0, but 1.1 from 3.4.1 is warned
// about. Schema 0.99 shows that a large minor number does not outweigh the major one.
TEST_P(DatabaseTest, TheSchemaVersionIsCheckedForFilesOfNewerPrograms) {
    const struct {
        const char* product;
        int major;
        int minor;
        bool future;
    } cases[] = {{"3.1.9", 2, 0, false},
                 {"3.2.0", 2, 0, true},
                 {"3.2.0", 0, 99, false},
                 {"3.2.0", 1, 0, false},
                 {"3.4.1", 1, 1, true}};
    for (const auto& c : cases) {
        // The table is emptied first, so that the row inserted is the only one the reader can
        // find.
        const auto file = open("DELETE FROM schema_version; INSERT INTO schema_version VALUES(" +
                               std::to_string(c.major) + "," + std::to_string(c.minor) +
                               ",'Vorlex','" + c.product + "')");
        EXPECT_EQ(file->getVorlexVer(), c.product);
        if (c.future)
            EXPECT_THAT(errorTexts(*file),
                        ElementsAre(std::string("Results file version ") + c.product +
                                    " is newer than current Zarove version 3.1.0"));
        else
            EXPECT_EQ(file->getNumberOfErrors(), 0) << c.product;
    }
    // With no version row there is nothing to compare, and the single error names the file, whose
    // name begins with F00000.
    const auto empty = open("DELETE FROM schema_version");
    EXPECT_THAT(errorTexts(*empty), ElementsAre(HasSubstr("F00000")));
}

TEST_P(DatabaseTest, TheHeaderIsTrimmedAndEndsWithTheSearchMessages) {
    const auto file =
        open("INSERT INTO search__header VALUES(' exec_time ', ' 12 '), ('it''s', 'quoted'),"
             "('date', '1700000000'), ('exec_time', '99');"
             "INSERT INTO header__messages VALUES(0, 'warning', 'first'), (3, 'info', 'no'),"
             "(4, 'Warning', 'no'), (7, 'fatal', ' last ');");
    std::vector<std::string> keys;
    std::vector<std::string> values;
    file->getHeaderKeyValues(keys, values);
    // The listing trims keys and values, keeps repeated keys, and appends a line for each message
    // of kind 'warning' or 'fatal', named after its number. 'Warning' with a capital is left out,
    // so kinds are compared by case, and the text of a message keeps its spaces, as " last " does.
    EXPECT_THAT(keys, ElementsAre("exec_time", "it's", "date", "exec_time", "Warn0", "Warn7"));
    EXPECT_THAT(values, ElementsAre("12", "quoted", "1700000000", "99", "first", " last "));
    // Found under the trimmed key, so the row ' exec_time ' with ' 12 ' comes before the later 99.
    EXPECT_EQ(file->getExecTime(), 12); // the first of the repeated key
    EXPECT_EQ(file->getDate(), 1700000000);
    // A lookup by name compares the key as stored and gives the value as stored. The same name
    // with and without spaces therefore finds two different rows.
    EXPECT_EQ(file->getHeaderValue(" exec_time "), " 12 ");
    EXPECT_EQ(file->getHeaderValue("exec_time"), "99");
    EXPECT_EQ(file->getHeaderValue("it's"), "quoted");
    // Messages belong to the listing alone; a lookup by name does not find them.
    EXPECT_EQ(file->getHeaderValue("Warn0"), "");
    EXPECT_EQ(file->getNumberOfErrors(), 0);
}

// An absent row and an empty one are told apart: the first reads as 0, the second as -1, and a
// value of one space counts as empty. Neither adds an error.
TEST_P(DatabaseTest, AHeaderNumberThatIsAbsentReadsAsZero) {
    const struct {
        const char* rows;
        int date;
        int execTime;
    } cases[] = {
        {"", 0, 0},
        {"('taskid', '17')", 0, 0},
        {"('date', '1700000000')", 1700000000, 0},
        {"('exec_time', '5')", 0, 5},
        // A row with no value is read as the text file reads an empty value.
        {"('date', ''), ('exec_time', ' ')", -1, -1},
    };
    for (const auto& c : cases) {
        const std::string rows =
            *c.rows ? std::string("INSERT INTO search__header VALUES") + c.rows : std::string();
        // With no rows the string is empty, as an INSERT with nothing after VALUES would be a
        // syntax error.
        const auto file = open(rows);
        EXPECT_EQ(file->getDate(), c.date) << c.rows;
        EXPECT_EQ(file->getExecTime(), c.execTime) << c.rows;
        EXPECT_EQ(file->getNumberOfErrors(), 0);
    }
}

TEST_P(DatabaseTest, ParametersListTheSearchedDatabasesAfterTheStoredKeys) {
    // The databases are inserted as 2, 1, 4, 3 so that an answer in the order of insertion is
    // noticed, and NULL counts are spread over different columns so that each sum below has an
    // unknown part.
    const auto file = open(
        "INSERT INTO search__parameters VALUES(' CLE ', ' Trypsin ');"
        "INSERT INTO search__databases(db_id, db_name, db_type, sequences, sequences_after_tax,"
        " residues, et_sequences, decoy_type, fasta_file, release) VALUES"
        "(2, ' Library ', 'SL', 30, 3, 300, NULL, -2, 'c.msp', 'r2'),"
        "(1, 'Proteins', 'AA', 10, NULL, 100, 1, 1, 'a.fasta', 'r1'),"
        "(4, 'Reference', 'SLREF', 20, 2, NULL, 2, 0, 'd.fasta', 'r4'),"
        "(3, 'Lower', 'aa', 0, 0, 0, 0, 0, '', '');"
        "INSERT INTO search__symbol_masses VALUES(' C ', 12.0), ('H', '1.5'), ('X', NULL);");
    std::vector<std::string> keys;
    std::vector<std::string> values;
    file->getSearchParametersKeyValues(keys, values);
    // Databases come in the order of their ids, the first as DB and the later ones with their
    // number. Number 4, of type SLREF, is not listed.
    EXPECT_THAT(keys, ElementsAre("CLE", "DB", "DB2", "DB3"));
    EXPECT_THAT(values, ElementsAre("Trypsin", "Proteins", "Library", "Lower"));
    // As with the header, the listing trims but a lookup by name wants the key exactly as stored,
    // spaces included.
    EXPECT_EQ(file->getSearchParameter("CLE"), "");
    EXPECT_EQ(file->getSearchParameter(" CLE "), " Trypsin ");

    std::vector<std::string> symbols;
    std::vector<double> masses;
    file->getMassesKeyValues(symbols, masses);
    EXPECT_THAT(symbols, ElementsAre("C", "H", "X"));
    // A mass stored as text is converted, and NULL reads as 0.
    EXPECT_THAT(masses, ElementsAre(12.0, 1.5, 0.0));
    EXPECT_EQ(file->getMassValue("H"), 1.5);

    // The reference database of a library is numbered after the searched ones, and a count
    // beyond those is -1, one of no database 0.
    ASSERT_EQ(file->params().getNumberOfDatabases(), 3);
    // Single counts are asked for by database number from 1, and 0 asks for the sum over the
    // databases.
    EXPECT_EQ(file->getNumSeqs(2), 30);
    EXPECT_EQ(file->getNumSeqs(4), -1);
    EXPECT_EQ(file->getNumSeqs(-1), 0);
    // The row for database 1 holds NULL here, which reads as -1: unknown, as opposed to a count of
    // zero.
    EXPECT_EQ(file->getNumSeqsAfterTax(1), -1);
    EXPECT_EQ(file->getNumEtSeqsSearched(2), -1);
    // The sums count an unknown (NULL) count as -1.
    EXPECT_EQ(file->getNumSeqs(0), 60);
    // The rows give -1 + 3 + 2 + 0 = 4 for databases 1 to 4, so the reference database is part of
    // the sum although asking for its own count gives -1.
    EXPECT_EQ(file->getNumSeqsAfterTax(0), 4);
    // 1 - 1 + 2 + 0 = 2, with the NULL of database 2 as -1.
    EXPECT_EQ(file->getNumEtSeqsSearched(0), 2);
    // 100 + 300 - 1 + 0 = 399, with the NULL of database 4 as -1.
    EXPECT_EQ(file->getNumResidues(0), 399);

    EXPECT_EQ(file->getDatabaseType(1), zentavo::AA);
    EXPECT_EQ(file->getDatabaseType(2), zentavo::SL);
    // Type, path and version are known for the reference database too, unlike its counts.
    EXPECT_EQ(file->getDatabaseType(4), zentavo::SLREF);
    EXPECT_EQ(file->getFastaPath(4), "d.fasta");
    EXPECT_EQ(file->getFastaVer(2), "r2");
    EXPECT_EQ(file->getDecoyTypeForDB(1), 1);
    EXPECT_EQ(file->getDecoyTypeForDB(2), zentavo::zv_vorlexoptions::DECOY_ALGORITHM_NONE);
    // Checked before the two bad requests that follow, each of which adds an error.
    EXPECT_EQ(file->getNumberOfErrors(), 0);
    // Types are compared by case, so 'aa' is not recognised. It falls back to AA, as does a number
    // with no database, and the errors quote what was not understood.
    EXPECT_EQ(file->getDatabaseType(3), zentavo::AA);
    EXPECT_EQ(file->getDatabaseType(7), zentavo::AA);
    EXPECT_THAT(errorTexts(*file), ElementsAre(HasSubstr("'aa'"), HasSubstr("'7'")));
}

TEST_P(DatabaseTest, SpectralLibrariesAreLookedUpByDatabase) {
    const auto file =
        open("INSERT INTO search__spectral_libraries VALUES(3, 'lib -x', 2, 500, 0.5, 'Da'),"
             "(4, 'other', 2, 20, 1, 'mmu');"
             "INSERT INTO search__spectral_library_mods VALUES(2, 'Oxidation', 15.99),"
             "(1, 'Acetyl', 42.01);");
    // 0 asks for all libraries together: 500 + 20 = 520. A database that is no library has 0
    // entries.
    EXPECT_EQ(file->getNumLibraryEntries(0), 520);
    EXPECT_EQ(file->getNumLibraryEntries(3), 500);
    EXPECT_EQ(file->getNumLibraryEntries(9), 0);
    EXPECT_EQ(file->getReferenceDatabaseNumberOfSL(3), 2);
    // Database 2 is the reference of both libraries but no library itself, so it has no reference
    // of its own.
    EXPECT_EQ(file->getReferenceDatabaseNumberOfSL(2), -1);
    EXPECT_THAT(file->getSLDatabaseNumbersOfReference(2), ElementsAre(3, 4));
    EXPECT_EQ(file->getSLFragmentTolerance(4), 1.0);
    EXPECT_EQ(file->getSLFragmentToleranceUnit(3), "Da");
    EXPECT_EQ(file->getSLExecCommand(3), "lib -x");
    // The vector starts with an entry to show that names are appended and that what the caller had
    // is kept.
    std::vector<std::string> names = {"kept"};
    std::vector<double> deltas;
    EXPECT_EQ(file->getLibraryMods(names, deltas), 2);
    // Ordered by the number of the modification, Acetyl 1 before Oxidation 2, though the rows were
    // inserted the other way round.
    EXPECT_THAT(names, ElementsAre("kept", "Acetyl", "Oxidation"));

    // A file searched without libraries answers with zeros and no errors.
    const auto none = open("");
    EXPECT_EQ(none->getNumLibraryEntries(0), 0);
    EXPECT_EQ(none->getLibraryMods(names, deltas), 0);
    EXPECT_EQ(none->getNumberOfErrors(), 0);
}

TEST_P(DatabaseTest, KindsOfQueryAndMatchAreFoundInAnyFile) {
    const auto file = open("INSERT INTO query__data(query_id, num_vals) VALUES(1, 0), (2, 5);"
                           "INSERT INTO query__seq VALUES(1, 1, 'seq(n-AC)');"
                           "INSERT INTO psm__peptides VALUES(2, 1, 1, 2);");
    EXPECT_FALSE(file->anyPMF()); // query 1 has a sequence
    // Query 2 has five values, which is enough for the whole file: each of these questions asks
    // whether any query or match fits.
    EXPECT_TRUE(file->anyMSMS());
    EXPECT_TRUE(file->anySQ());
    EXPECT_FALSE(file->anyTag());
    // The one match is of kind 2, an error-tolerant target, so the FASTA and crosslink questions
    // that follow must say no.
    EXPECT_TRUE(file->anyErrorTolerantMatches());
    EXPECT_FALSE(file->anyFastaMatches());
    EXPECT_FALSE(file->anyCrosslinkedMatches(true));

    const auto pmf = open("INSERT INTO query__data(query_id, num_vals) VALUES(1, NULL);");
    // The reverse of the file above: a query with no values, sequence or tag counts as a mass
    // fingerprint.
    EXPECT_TRUE(pmf->anyPMF());
    EXPECT_FALSE(pmf->anyMSMS());
    EXPECT_FALSE(pmf->hasRT());
    const std::string tagged = write("INSERT INTO query__data(query_id, rt_in_seconds) "
                                     "VALUES(1, '12.5');"
                                     "INSERT INTO query__seq_tag VALUES(1, 1, 'tag(1,AB,2)');");
    // appendResfile() gives the number of the file added, 2 for the first one after the opened
    // file.
    ASSERT_EQ(pmf->appendResfile(tagged.c_str()), 2);
    // The tag exists in the appended file alone, so the answer covers all files and is not held
    // over from the first.
    EXPECT_TRUE(pmf->anyTag());
    EXPECT_FALSE(pmf->hasRT()); // only the first file's first query counts
    EXPECT_EQ(kestrix_internal::ResultsFileAccess::getNumHitsInProteinSummary(
                  *pmf, zv_psm_types::PSM_STANDARD),
              -1);
}

TEST_P(DatabaseTest, AKindOfMatchCountsOnlyWithARowOfExactlyThatKind) {
    // Kinds out of range, NULL and text do not count; '3' is stored as the number 3.
    const auto file = open("INSERT INTO psm__peptides VALUES(1, 1, 1, 7), (1, 2, 1, -1), "
                           "(1, 3, 1, NULL), (2, 1, 1, 'x'), (2, 2, 1, 2.5), (3, 1, 1, '3'), "
                           "(9, 1, 1, 4);");
    // Just '3' and 4 are left as kinds. The real 2.5 is not cut down to 2, and the match of kind 4
    // counts although no query 9 was written.
    EXPECT_EQ(kindsFound(*file), "error-tolerant decoys, library matches");

    // A file appended after the first answers still counts.
    const std::string decoys = write("INSERT INTO psm__peptides VALUES(4, 1, 1, 1), (4, 1, 2, 5);");
    // Adds kinds 1 and 5, which the first file had none of. Their earlier "no" must not be kept as
    // the answer for the joined files.
    ASSERT_EQ(file->appendResfile(decoys.c_str()), 2);
    EXPECT_TRUE(file->anyFastaMatches(true));
    EXPECT_TRUE(file->anyCrosslinkedMatches(false));
    // Kind 0 is in neither file, so appending does not turn every answer into yes.
    EXPECT_FALSE(file->anyFastaMatches(false));
    EXPECT_EQ(file->getNumberOfErrors(), 0);
}

TEST_P(DatabaseTest, AKindOfMatchInATextColumnIsTheTextOfThatKind) {
    // A column declared as text compares its values as texts with the number asked for: '3'
    // is kind 3, but '30' and '3.0' are no kind, and must not hide those after them.
    const auto file = open("DROP TABLE psm__peptides;"
                           "CREATE TABLE psm__peptides(query_id INTEGER, rank_id INTEGER, "
                           "sequence_idx INTEGER, psm_type TEXT);"
                           "INSERT INTO psm__peptides VALUES(1, 1, 0, '30'), (1, 2, 0, '3.0'), "
                           "(2, 1, 0, '1.0'), (3, 1, 0, '3'), (4, 1, 0, '4');");
    // FASTA decoys are missing from the list because '1.0' is a different text from '1', even
    // though the numbers are equal.
    EXPECT_EQ(kindsFound(*file), "error-tolerant decoys, library matches");
    EXPECT_EQ(file->getNumberOfErrors(), 0);
}

TEST_P(DatabaseTest, QueryValuesAreThoseOfTheirOwnQueryAndKind) {
    // Query 4 has no rows, query 7 a kind of match that does not exist.
    const auto file = open(numberedQueries(1, 3) + numberedQueries(5, 20) +
                           "INSERT INTO query__summary(query_id, psm_type, charge, observed_mr,"
                           " qmatch, plughole) VALUES(5, 1, 3, 55, 7, 8.5), (7, 6, 9, 9, 9, 9);");
    // Queries are counted up to the highest number, so the gap at 4 is included: 3 + 1 + 20 = 24
    // with 23 rows of data.
    EXPECT_EQ(file->getNumQueries(), 24);
    // Query 4 is visited three times, after different neighbours, so that values left over from
    // the query read before would show. The jumps and short runs also change how rows are read
    // ahead.
    const int order[] = {1, 2, 3, 4, 5, 24, 4, 13, 14, 15, 6, 4, 7, 23};
    for (const int q : order) {
        // The rows follow the query number: query 13 has mass 1300, relative mass 1301, match 13
        // and plughole 13.5.
        const double expected = q == 4 ? 0 : 100.0 * q;
        EXPECT_EQ(file->getObservedMass(q), expected) << q;
        EXPECT_EQ(file->getObservedMrValue(q), q == 4 ? 0 : 100.0 * q + 1) << q;
        EXPECT_EQ(file->getObservedCharge(q), q == 4 ? -100 : 2) << q; // unknown without a row
        EXPECT_EQ(file->getQmatch(q, zv_psm_types::PSM_STANDARD), q == 4 ? 0 : q) << q;
        EXPECT_EQ(file->getQplughole(q, zv_psm_types::PSM_STANDARD), q == 4 ? 0 : q + 0.5);
        EXPECT_EQ(file->getInputQuery(q).getStringTitle(false),
                  q == 4 ? "" : "q" + std::to_string(q));
        EXPECT_EQ(file->getInputQuery(q).getPeakMass(1, 1), q == 4 ? 0 : q);
    }
    // The decoy row of query 5 is kept apart from its target row, whose values were checked in the
    // loop.
    EXPECT_EQ(file->getObservedCharge(5, true), 3);
    EXPECT_EQ(file->getObservedMrValue(5, true), 55);
    EXPECT_EQ(file->getQmatch(5, zv_psm_types::PSM_DECOY), 7);
    // The row with kind 6 belongs to none of the kinds, so it neither fills the decoy values of
    // query 7 nor can be asked for by its own number.
    EXPECT_EQ(file->getQplughole(7, zv_psm_types::PSM_DECOY), 0);
    EXPECT_EQ(file->getQmatch(7, static_cast<zv_psm_types::PSM_TYPE>(6)), 0);
    EXPECT_EQ(file->getNumberOfErrors(), 0);

    // Out of range at both ends: the answer is the one for a query without a row, but here an
    // error is added as well.
    EXPECT_EQ(file->getObservedCharge(0), -100);
    EXPECT_EQ(file->getQplughole(25, zv_psm_types::PSM_STANDARD), 0);
    EXPECT_THAT(errorTexts(*file),
                ElementsAre(HasSubstr("getObservedCharge. Request query 0, num queries: 24"),
                            HasSubstr("getQplughole. Request query 25")));
    // Cleared so that the next list holds nothing but the error of the request that follows.
    file->clearAllErrors();
    EXPECT_EQ(file->getInputQuery(-1).getStringTitle(false), "");
    EXPECT_THAT(errorTexts(*file), ElementsAre(HasSubstr("_cacheQueryData. Request query -1")));
}

/// Counts the statements and rows of query data that SQLite runs on a connection.
class QueryDataTrace {
public:
    // SQLite keeps a pointer to this object and one callback for each connection. The object must
    // stay at its address while statements run, and a second trace on the same handle would take
    // the place of the first.
    explicit QueryDataTrace(sqlite3* handle) {
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &QueryDataTrace::note, this);
    }

    // Taking the counts also resets them, so each check covers what was read since the one before.
    std::pair<int, int> take() { return {std::exchange(statements_, 0), std::exchange(rows_, 0)}; }

private:
    // Static because SQLite calls it as a plain C function; the object comes back through the
    // second argument.
    static int note(unsigned event, void* self, void* statement, void*) {
        // SQLite's own statements, such as its reading of the schema, have no text.
        const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        // A string_view cannot be made from a null pointer, hence the empty text for statements
        // without one.
        const std::string_view sql = text ? text : "";
        // Picks out the reading of query rows by the first two columns of its SELECT. If those
        // columns change in the reader, the counts stay 0 and the test on blocks fails.
        if (sql.starts_with("SELECT query__data.query_id,query__data.source_index")) {
            auto& trace = *static_cast<QueryDataTrace*>(self);
            // The trace was asked for two events only, so one that is not the start of a statement
            // is a row.
            ++(event == SQLITE_TRACE_STMT ? trace.statements_ : trace.rows_);
        }
        return 0;
    }

    int statements_ = 0;
    int rows_ = 0;
};

/// The connection on which the thread that opened `file` reads its query rows.
sqlite3* rowsHandleOfOpener(const Vxq& file) {
    // The reader looked up is that of the calling thread, so this has to be called on the thread
    // that opened the file. When that thread has no reader of its own, its rows come over the
    // connection of the file.
    const auto& reader =
        kestrix_internal::DatabaseFileAccess::state(file).queries.forThisThread().reader;
    return reader ? reader->handle() : file.sqlite3_connection().handle();
}

TEST_P(DatabaseTest, QueriesReadInOrderComeTenAtATimeAndAJumpReadsOne) {
    const auto file = open(numberedQueries(1, 25));
    // Attached before the first query is read, so that the first block is counted too.
    QueryDataTrace trace(rowsHandleOfOpener(*file));
    // Without an index, each row is fetched by its place, which was found in one pass.
    const auto expected = [&](int blocks, int rows) {
        // With an index one statement reads a whole block; without one there is a statement for
        // each row. The 25 queries thus take 3 statements or 25, and give 25 rows in both cases.
        return std::pair(keyed() ? blocks : rows, rows);
    };
    // Blocks of ten cover 25 queries in three reads: ten, ten and the remaining five.
    for (int q = 1; q <= 25; ++q)
        file->getInputQuery(q).getStringTitle(false);
    EXPECT_EQ(trace.take(), expected(3, 25));
    EXPECT_EQ(file->getInputQuery(17).getStringTitle(false), "q17"); // kept since
    EXPECT_EQ(trace.take(), expected(0, 0));
    // Query 3 is no longer kept, unlike 17, and does not follow on from what was read last, so it
    // is fetched alone.
    EXPECT_EQ(file->getInputQuery(3).getStringTitle(false), "q3");
    EXPECT_EQ(trace.take(), expected(1, 1));
    // Query 4 comes right after 3, which makes the reading one in order again: the next fetch
    // brings ten rows.
    EXPECT_EQ(file->getInputQuery(4).getStringTitle(false), "q4");
    EXPECT_EQ(trace.take(), expected(1, 10));

    // Another thread reads on the file's own connection, from its own first query.
    QueryDataTrace own(file->sqlite3_connection().handle());
    // Joined at once, so that the counts are complete before they are looked at. A first query of
    // 20 is a jump for the new thread, whatever the opener has read before.
    std::thread([&] { EXPECT_EQ(file->getInputQuery(20).getStringTitle(false), "q20"); }).join();
    EXPECT_EQ(own.take(), expected(1, 1));
    // Nothing was read over the connection of the opening thread in the meantime.
    EXPECT_EQ(trace.take(), expected(0, 0));
    EXPECT_EQ(file->getNumberOfErrors(), 0);
}

TEST_P(DatabaseTest, EachQueryKeepsItsOwnListsAcrossBlocks) {
    // Blocks that are read short or out of order must not hand one query's lists to another.
    std::string sql = numberedQueries(1, 25);
    // The two sequences of query 5 are inserted in reverse, to show that they are numbered by
    // their column and not by their place in the table. The other rows sit at queries 6, 15, 16
    // and 25, with empty neighbours that must stay empty.
    sql += "INSERT INTO query__seq VALUES(5, 2, 'seq-b'), (5, 1, 'seq-a'), (15, 1, 'seq-15'),"
           "(25, 1, 'seq-25');"
           "INSERT INTO query__comp VALUES(6, 1, 'comp-6');"
           "INSERT INTO query__seq_tag VALUES(16, 1, 'tag-16');";
    const auto file = open(sql);
    // Starts at the end and goes back and forth, so that lists are read for single queries, for
    // runs such as 14 to 17, and again for 5 and 25 after others were read.
    const int order[] = {25, 15, 5, 6, 16, 14, 15, 16, 17, 5, 25, 24};
    for (const int q : order) {
        const zv_inputquery query = file->getInputQuery(q);
        const std::string seq1 = q == 5 ? "seq-a" : q == 15 ? "seq-15" : q == 25 ? "seq-25" : "";
        // An entry that does not exist reads as an empty string, which is what most queries expect
        // here.
        EXPECT_EQ(query.getSeq(1), seq1) << q;
        EXPECT_EQ(query.getSeq(2), q == 5 ? "seq-b" : "") << q;
        EXPECT_EQ(query.getComp(1), q == 6 ? "comp-6" : "") << q;
        EXPECT_EQ(query.getTag(1), q == 16 ? "tag-16" : "") << q;
        EXPECT_EQ(query.getStringTitle(false), "q" + std::to_string(q));
    }
    EXPECT_EQ(file->getNumberOfErrors(), 0);
}

TEST_P(DatabaseTest, AnInputQueryReadsItsStoredForm) {
    // Query 1 fills nearly every column, some with NULL or malformed text, to fix how each is
    // converted. Query 2 names a few columns and leaves the rest NULL.
    const auto file = open(
        "INSERT INTO query__data VALUES(1, NULL, 'A%20title', 2, 'Da', 'ESI%20', '1,2', NULL, 700,"
        " '2+', '12.5,13', NULL, '1001,1002', NULL, 'r1', '0,,1', 100, 900, '1.5', 'x',"
        " 3, '100.5:20,200.25:30,300', '2', 'xx1:2,3:4', NULL, '1:2', '', 0.75, 'raw.mgf',"
        " 'locus', 'Oxidation (M),Phospho (ST)');"
        "INSERT INTO query__data(query_id, source_index, scans, scans_indices, ions1, ions1_charge)"
        " VALUES(2, 7, '5', '', '1:1,2:2', '1,2');");
    const zv_inputquery query = file->getInputQuery(1);
    // Asking with true decodes the percent escapes of the title: "A%20title" becomes "A title".
    EXPECT_EQ(query.getStringTitle(true), "A title");
    EXPECT_EQ(query.getINSTRUMENT(true), "ESI%20"); // stored plain
    EXPECT_EQ(query.getINSTRUMENT(false), "ESI%20");
    // A NULL source index reads as -1, not as the valid index 0.
    EXPECT_EQ(query.getIndex(), -1);
    EXPECT_EQ(query.getCharge(), "2+");
    EXPECT_EQ(query.getPepTolString(), "peptol(2.0,Da)");
    // The maximum alone is enough; the minimum of this row is NULL.
    EXPECT_TRUE(query.hasINTERNALS());
    EXPECT_EQ(query.getMaxInternalMass(), 700);
    EXPECT_EQ(query.getIntMin(), 1.5);
    // The column holds 'x', and text that is no number reads as 0.
    EXPECT_EQ(query.getIntMax(), 0);
    EXPECT_EQ(query.getIonMobility(), 0.75);
    EXPECT_EQ(query.getNumberOfLocalVarMods(), 2);
    EXPECT_EQ(query.getLocalVarModName(2), "Phospho (ST)");
    // Names are split at commas and counted from 1; a number past the last gives an empty string.
    EXPECT_EQ(query.getLocalVarModName(3), "");

    using Peaks = std::vector<std::pair<double, double>>;
    // The last entry, 300, has no colon and so gets an intensity of 0.
    EXPECT_EQ(query.getPeakList(1), (Peaks{{100.5, 20}, {200.25, 30}, {300, 0}}));
    // The second and third lists are read from their third character, which is why "xx" does not
    // disturb the numbers.
    EXPECT_EQ(query.getPeakList(2), (Peaks{{1, 2}, {3, 4}}));
    EXPECT_EQ(query.getPeakList(3), (Peaks{{2, 0}})); // "1:2" read from its third character
    // 20 + 30 + 0 from the first list, 2 + 4 from the second and 0 from the third make 56.
    EXPECT_EQ(query.getTotalIonsIntensity(), 56);
    EXPECT_EQ(query.getPeakCharge(1, 1), 2);
    EXPECT_EQ(query.getPeakCharge(1, 3), 0); // padded
    // There are three peak lists; a fourth gives 0 and does not fail.
    EXPECT_EQ(query.getPeakMass(4, 1), 0);
    EXPECT_EQ(query.getStringIons1(true), ""); // three peaks, one charge
    EXPECT_EQ(query.getStringIons2(false), "xx1:2,3:4");

    std::vector<int> indexes;
    std::vector<std::string> values;
    query.getScanNumbers(indexes, values);
    // Without stored indices all scans belong to the single index -1, so there is one index for
    // two values.
    EXPECT_THAT(indexes, ElementsAre(-1));
    EXPECT_THAT(values, ElementsAre("1001", "1002"));
    EXPECT_EQ(query.getScanNumbers(-1), "1001");
    // Index 0 is not among those of the scans, and that gives an empty string rather than the
    // first scan.
    EXPECT_EQ(query.getScanNumbers(0), "");
    EXPECT_EQ(query.getRetentionTimes(-1), "12.5");
    // EXPECT_THROW looks at the type alone, so the inner block compares the message and throws the
    // exception on. The failure comes from the empty part between the commas of '0,,1', which is
    // no number.
    EXPECT_THROW(
        {
            try {
                query.getRawScans(0);
            } catch (const std::invalid_argument& failure) {
                EXPECT_STREQ(failure.what(), "invalid stoi argument");
                throw;
            }
        },
        std::invalid_argument);

    const zv_inputquery second = file->getInputQuery(2);
    EXPECT_EQ(second.getIndex(), 7);
    // Two peaks with two charges: each charge is written behind its own peak as a third part.
    EXPECT_EQ(second.getStringIons1(true), "1:1:1,2:2:2");
    EXPECT_THROW(second.getScanNumbers(-1), std::invalid_argument); // an empty index
    // The repeat search holds the lists, and so throws with them.
    EXPECT_THROW(file->getRepeatSearchString(1, false), std::invalid_argument);
    // The query can still be used after the exceptions above.
    EXPECT_EQ(second.getStringTitle(false), "");
}

// The fields of a query section can be had from the stored row or by way of an input query object.
// Both have to give the same lines, and the same exception where the data is malformed.
TEST_P(DatabaseTest, AQuerySectionTakenFromTheCacheIsThatOfItsInputQuery) {
    std::string lists = "BEGIN;";
    // Twenty-two entries reach two digits, where sorting as text would put 10 before 2. The comp
    // rows are inserted from 22 down to 1, and query 3 gets a tag for each third number, so its
    // numbering has gaps.
    for (int idx = 1; idx <= 22; ++idx) {
        const std::string n = std::to_string(idx);
        lists += "INSERT INTO query__seq VALUES(2, " + n + ", 's" + n + "');" +
                 "INSERT INTO query__comp VALUES(2, " + std::to_string(23 - idx) + ", 'c" + n +
                 "');" + (idx % 3 ? "" : "INSERT INTO query__seq_tag VALUES(3, " + n + ", 't');");
    }
    // A sequence numbered 0 with empty text, below the first number used elsewhere. The rows are
    // inserted in a single transaction.
    lists += "INSERT INTO query__seq VALUES(3, 0, '');COMMIT;";
    const std::string queries =
        "INSERT INTO query__data(query_id, source_index, title, pep_tol, pep_tol_units, "
        "instrument, rules, internals_min_mass, internals_max_mass, charge, rt_in_seconds, "
        "rt_indices, scans, scans_indices, raw_scans, raw_scans_indices, mass_min, mass_max, "
        "int_min, int_max, num_vals, ions1, ions2, ions3, ion_mobility, raw_file, locus, it_mods)"
        " VALUES"
        "(1, 0, 'A%20title', 2.5, 'Da', 'ESI%20', '1,2', 0, 700, '2+', '12.5,13', '0,1',"
        " '1001,1002', NULL, 'r1', NULL, 100.125, 900, '1.5', 'x', 3, '100.5:20,200.25:30',"
        " 'xx1:2', '', 0.75, 'raw.mgf', 'locus', 'Oxidation%20(M)%0A,Phospho'),"
        "(2, -1, 'line\nbreak', 0, NULL, NULL, NULL, NULL, NULL, '3-', NULL, NULL, '7', '2',"
        " NULL, NULL, 0, 0, NULL, NULL, NULL, '', NULL, NULL, -1, NULL, NULL, NULL),"
        "(3, 4, 'q3', 10, 'ppm', NULL, NULL, 5, NULL, '1+', '5.5,,6.5', NULL, NULL, NULL, '9',"
        " '3', 1, 2, '3', '4', 1, '1:1', NULL, 'yy5:5', 0, NULL, NULL, NULL);"
        "INSERT INTO query__data(query_id, ions1, ions1_charge, ions2, ions2_charge) VALUES"
        "(4, '1:1,2:2,3:3', '0,2', '', '1'),"
        "(5, '1:1', '0', 'xx2:2', '3+');"
        "INSERT INTO query__data(query_id, scans, scans_indices) VALUES(6, '5', 'x');";
    const auto file = open(queries + lists);
    // The same contents again: queries 7 to 12 of the joined file are queries 1 to 6 of the
    // second.
    ASSERT_EQ(file->appendResfile(write(queries + lists).c_str()), 2);
    ASSERT_TRUE(file->anySQ());
    ASSERT_TRUE(file->anyTag());
    kestrix_internal::zv_dat28generator generator;
    generator.reset("\r\n", "b");
    // Turns an exception into a single line with its message, so that malformed queries can be
    // compared like the others. The fields are built inside the try block, since that is where a
    // bad number is found.
    const auto section = [&](auto&& fields) {
        try {
            return generator.getQuerySectionLines(fields());
        } catch (const std::invalid_argument& failure) {
            return std::vector<std::string>{failure.what()};
        }
    };
    // Out of order too, and across the two files. One set of fields filled query after query
    // keeps nothing of the query before.
    kestrix_internal::QuerySectionFields reused;
    // Query 6 throws and is followed by 9 with the same reused fields, so whatever a failed
    // filling leaves behind must be gone as well.
    for (const int q : {1, 2, 3, 4, 5, 6, 9, 7, 12, 8, 3, 10, 11, 1}) {
        const auto fromCache =
            section([&] { return kestrix_internal::storedQuerySection(*file, q); });
        const auto fromInput =
            section([&] { return kestrix_internal::querySectionFields(zv_inputquery(*file, q)); });
        const auto fromReused = section([&]() -> const kestrix_internal::QuerySectionFields& {
            kestrix_internal::storedQuerySection(*file, q, reused);
            return reused;
        });
        EXPECT_EQ(fromCache, fromInput) << "query " << q;
        EXPECT_EQ(fromReused, fromInput) << "query " << q;
    }
    // Equal results could still be equally wrong, so three of them are also checked against fixed
    // text. Query 6 has the index 'x'.
    EXPECT_THAT(section([&] { return kestrix_internal::storedQuerySection(*file, 6); }),
                ElementsAre("invalid stoi argument"));
    // Three peaks with the charges '0,2': the missing third one is filled up with 0.
    EXPECT_THAT(section([&] { return kestrix_internal::storedQuerySection(*file, 4); }),
                testing::Contains("Ions1_charge=0,2,0\r\n"));
    // "%20" is decoded to a space, while "%0A" stays escaped and so cannot break the line.
    EXPECT_THAT(section([&] { return kestrix_internal::storedQuerySection(*file, 1); }),
                testing::Contains("IT_MODS=Oxidation (M)%0A,Phospho\r\n"));
}

TEST_P(DatabaseTest, AppendedFilesNumberTheirQueriesOnward) {
    auto file = open(numberedQueries(1, 10));
    // Titles of the second file get a prefix, as its queries would otherwise look the same as the
    // first five of the first file.
    const std::string second =
        write(numberedQueries(1, 5) + "UPDATE query__data SET title = 'second ' || title;");
    EXPECT_EQ(file->getNumberOfResfiles(), 1);
    // Files are numbered from 1; 0 and numbers past the last give null, an empty name or -1
    // depending on the getter.
    EXPECT_EQ(file->getResfile(0), nullptr);
    EXPECT_EQ(file->getFileName(2), "");
    ASSERT_EQ(file->appendResfile(second.c_str()), 2);
    EXPECT_EQ(file->getNumQueries(), 15);
    EXPECT_EQ(file->getNumQueries(2), 5);
    EXPECT_EQ(file->getNumQueries(3), -1);
    EXPECT_EQ(file->getFileName(2), second);
    EXPECT_EQ(file->getJobNumber(2), 2);

    int source = 0;
    int fileId = 0;
    // The first file has ten queries, so 11 is query 1 of file 2.
    EXPECT_TRUE(file->getSrcQueryAndFileIdForMultiFile(11, source, fileId));
    EXPECT_EQ(std::pair(source, fileId), std::pair(1, 2));
    EXPECT_FALSE(file->getSrcQueryAndFileIdForMultiFile(0, source, fileId));
    // The outputs are set on failure too, and differently at the two ends: 0 gives query 0 of file
    // 1, while 16 gives -1 for both.
    EXPECT_EQ(std::pair(source, fileId), std::pair(0, 1));
    EXPECT_FALSE(file->getSrcQueryAndFileIdForMultiFile(16, source, fileId));
    EXPECT_EQ(std::pair(source, fileId), std::pair(-1, -1));
    // The way back: 10 + 5 = 15. File 2 has no sixth query, hence -1.
    EXPECT_EQ(file->getMultiFileQueryNumber(5, 2), 15);
    EXPECT_EQ(file->getMultiFileQueryNumber(6, 2), -1);

    // Addresses are compared, as it must be the very connection of the second file and not one
    // that is like it.
    EXPECT_EQ(&file->getSrcQueryAndSqlHandleForMultiFile(12, source),
              &file->getResfile(2)->sqlite3_connection());
    EXPECT_EQ(source, 2);
    // Crosses the border between 10 and 11 in both directions, so that rows kept from one file are
    // not given out for the other.
    for (const int q : {9, 10, 11, 12, 15, 1, 14})
        EXPECT_EQ(file->getInputQuery(q).getStringTitle(false),
                  q > 10 ? "second q" + std::to_string(q - 10) : "q" + std::to_string(q));
    EXPECT_EQ(file->getObservedMass(13), 300);
    EXPECT_EQ(file->getNumberOfErrors(), 0);
    // A query in no file falls back to the connection of the first file and adds an error.
    EXPECT_EQ(&file->getSrcQueryAndSqlHandleForMultiFile(16, source), &file->sqlite3_connection());
    EXPECT_THAT(errorTexts(*file), ElementsAre(HasSubstr("Request query 16, num queries: 15")));

    // A failure in the appended file is told in this one's list, also while the connection
    // outlives both files.
    const auto appended = file->getResfile(2)->sqlite3_connection_ptr();
    EXPECT_FALSE(appended->run("SELECT missing FROM nowhere"));
    EXPECT_THAT(errorTexts(*file).back(), HasSubstr("no such table: nowhere"));
    file.reset();
    // The connection let go of the error list when its file was destroyed, so a later failure
    // cannot write to a list that is gone.
    EXPECT_EQ(appended->errorList(), nullptr);
}

TEST_P(DatabaseTest, EightThreadsReadOneFile) {
    constexpr int kQueries = 300;
    const auto file = open(numberedQueries(1, kQueries));
    std::vector<std::thread> threads;
    // Failures are counted and checked once at the end, so that threads racing on one fault do not
    // print thousands of messages.
    std::atomic<int> wrong = 0;
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back([&, thread] {
            for (int round = 0; round < kQueries; ++round) {
                // Some threads read in order, others jump about.
                const int q = thread % 2 ? round + 1 : (round * 37 + thread) % kQueries + 1;
                // Odd threads go from 1 to 300. Even ones step by 37, which has no factor in
                // common with 300, so they too meet each query once: thread 0 reads 1, 38, 75 and
                // so on.
                const zv_inputquery query = file->getInputQuery(q);
                wrong += query.getStringTitle(false) != "q" + std::to_string(q);
                wrong += query.getPeakMass(1, 1) != q;
                wrong += file->getObservedMass(q) != 100.0 * q;
                // Questions about the whole file are asked in each round as well, so that they
                // overlap with the reading of queries and with each other.
                wrong += !file->anyMSMS();
                wrong += file->getNumSeqs(0) != 0;
            }
        });
    // Joined before the count is read and before the file goes out of scope, as the threads use
    // both by reference.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(file->getNumberOfErrors(), 0);
}

// Needs no database and so is a plain TEST, run once.
TEST(DatabasePeaks, NumbersReadAsTheCLibraryReadsThem) {
    // Plain decimals of up to fifteen digits, and the forms around them.
    const char* const numbers[] = {"155.480000",
                                   "1998.07",
                                   "71",
                                   "0.1",
                                   "4.35",
                                   "99999999999999.9",
                                   "1.23456789012345",
                                   "123456789012345",
                                   "9007199254740993",
                                   "000000000000001.5",
                                   "0.000000000000001",
                                   "0.30000000000000004",
                                   "1e3",
                                   "2.5E-3",
                                   "-2.5",
                                   "5.",
                                   ".5",
                                   "2.2250738585072014e-308",
                                   "1.7976931348623157e308"};
    std::string text;
    std::vector<std::pair<double, double>> expected;
    // Two numbers make one peak, mass and intensity. The 19 numbers give nine peaks, and the last
    // number is left for the line after the loop.
    for (std::size_t n = 0; n + 1 < std::size(numbers); n += 2) {
        text += std::string(text.empty() ? "" : ",") + numbers[n] + ":" + numbers[n + 1];
        // strtod sets the standard, since some of these have no exact double: 9007199254740993 is
        // 2 to the 53rd plus 1 and has to be rounded just as the library rounds it.
        expected.emplace_back(std::strtod(numbers[n], nullptr),
                              std::strtod(numbers[n + 1], nullptr));
    }
    // A number at the end without a colon is a peak of intensity 0.
    text += std::string(",") + numbers[std::size(numbers) - 1];
    expected.emplace_back(std::strtod(numbers[std::size(numbers) - 1], nullptr), 0);
    // The doubles are compared for equality and not nearly, so a difference in the last bit fails.
    EXPECT_EQ(kestrix_internal::parsePeakList(text, "", 0).peaks, expected);
    // Reading stops at what is not a number.
    EXPECT_EQ(kestrix_internal::parsePeakList("1.5:2,x:3", "", 0).peaks,
              (std::vector<std::pair<double, double>>{{1.5, 2}}));
}

TEST_P(DatabaseTest, TheModificationsOfALibraryMatchAreThoseOfItsOwnKey) {
    // Each row that must be left out differs from the wanted key 1, 1, 4 in one part: rank 2,
    // query 2 or kind 0.
    const auto file = open("CREATE TABLE psm__sl_mods(query_id, rank_id, psm_type, site, mod_num);"
                           "INSERT INTO psm__sl_mods VALUES(1, 1, 4, 3, 2), (1, 2, 4, 5, 1),"
                           "(2, 1, 4, 7, 1), (1, 1, 0, 9, 9), (1, 1, 4, 6, 1);");
    std::vector<std::pair<std::int64_t, std::int64_t>> mods;
    // The row object is false once there is no further row, so a match without modifications would
    // skip the body altogether.
    for (auto rows = kestrix_internal::zv_sqlpp11_connection::runPsmSlModsSelect(
             file->sqlite3_connection(), 1, 1, zv_psm_types::PSM_LIBRARY);
         rows; rows.next())
        mods.emplace_back(rows.integer(0), rows.integer(1));
    // Compared in any order, because the test sets no order for the rows of the statement.
    EXPECT_THAT(mods, testing::UnorderedElementsAre(std::pair(3, 2), std::pair(6, 1)));
}

// The connection is shared, so a caller may hold it longer than the object that opened it.
TEST_P(DatabaseTest, TheConnectionCanOutliveItsFile) {
    std::shared_ptr<kestrix_internal::zv_sqlpp11_connection> connection;
    {
        const auto file = open("");
        connection = file->sqlite3_connection_ptr();
    }
    // The failure has no error list to go to any more; it is told by the return value and by ok().
    EXPECT_FALSE(connection->run("SELECT missing FROM nowhere"));
    EXPECT_FALSE(connection->ok());
}

} // namespace
} // namespace kestrix_test
