// A cache file that is found damaged is not read: the summary is made without it, and the file
// is made anew and written.

#include "kestrix/results/results_database.hpp"
#include "sql/page_trees.hpp"
#include "sql/shared_connection.hpp"
#include "sql/sound_pages_note.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/schema.hpp"
#include "summary/sql_cache/table_pages.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <optional>
#include <unordered_set>
#include <vector>

namespace kestrix_internal {

namespace {

/// What quick_check says of a sound database.
constexpr std::string_view kSound = "ok";

std::optional<std::pair<std::uint64_t, std::uint64_t>> identityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>(status.st_dev, status.st_ino);
}

/// Has SQLite read every page of the trees of `tables` and of `indexes` (each with its table),
/// which fails `connection` at a malformed one.
void countEntriesOfEveryTree(zv_sqlpp11_connection& connection,
                             const std::unordered_set<std::string>& tables,
                             const std::vector<std::pair<std::string, std::string>>& indexes) {
    // Counting the entries of a table or an index has SQLite load each of its pages, wherever
    // the newest form of the page stands, and check its layout and the sizes of its cells; a
    // malformed one fails the connection. Only count(*) is counted so, without reading the
    // records.
    for (const std::string& table : tables) {
        if (!connection.ok())
            return;
        connection.selectInteger("SELECT count(*) FROM " + sqlQuotedName(table) + " NOT INDEXED",
                                 {}, 0);
    }
    for (const auto& [index, table] : indexes) {
        if (!connection.ok())
            return;
        connection.selectInteger("SELECT count(*) FROM " + sqlQuotedName(table) + " INDEXED BY " +
                                     sqlQuotedName(index),
                                 {}, 0);
    }
}

} // namespace

std::string zv_peptidesumsql::damageOfFile(bool everyRecord) {
    if (!connection_ || !connection_->ok())
        return {};
    std::optional<SqlTransaction> reading;
    if (!everyRecord) {
        // From here on SQLite checks the cells of each page as it reads it, and a statement that
        // meets a malformed one fails rather than reading past it.
        connection_->execute("PRAGMA cell_size_check = ON");
        // The read lock is held from the list of tables to the end of the look at their pages,
        // so that no writer changes the pages between the two.
        reading.emplace(*connection_, "BEGIN");
    }
    // A table that has gone shows only when it is read, long after the summary took the set for
    // its own and while its caller walks the hits.
    std::unordered_set<std::string> tables;
    std::vector<std::pair<std::string, std::string>> indexes;
    // The list of tables is itself a tree, from page 1.
    std::vector<std::int64_t> roots{1};
    for (auto rows = connection_->run("SELECT type, name, tbl_name, rootpage FROM sqlite_master "
                                      "WHERE type IN ('table', 'index') AND rootpage>0");
         rows; rows.next()) {
        if (rows.textView(0) == "table")
            tables.insert(rows.text(1));
        else
            indexes.emplace_back(rows.text(1), rows.text(2));
        roots.push_back(rows.integer(3));
    }
    if (!connection_->ok())
        return {};
    for (const std::string_view table : cacheTableNames()) {
        if (!tables.contains(std::string(table)))
            return "table " + std::string(table) + " is missing";
    }
    // So does a page changed or overwritten, unless every page is looked at now; and a record,
    // unless every record is.
    if (everyRecord) {
        auto verdict = connection_->run("PRAGMA main.quick_check(1)");
        if (!connection_->ok() || !verdict || verdict.textView(0) == kSound)
            return {};
        return verdict.text(0);
    }
    // Checking every record would cost more than a reader of a few hits spends on the whole
    // summary. The layout of every page costs about one read of the file, in large runs; a
    // record is checked by SQLite when it is read, and a file that fails then is made anew by
    // the next summary.
    timespec lookBegan{};
    ::clock_gettime(CLOCK_REALTIME, &lookBegan);
    // Taken under the read lock, after SQLite has played back any journal left beside the file.
    const std::optional<FileStamp> stamp = stampOfOpenedFile();
    // The note speaks for the file alone, and SQLite reads a log that it finds beside the file.
    if (stamp && isNotedSound(cacheFileName_, *stamp) && !readsThroughWriteAheadLog(*connection_))
        return {};
    if (std::optional<std::string> damage = damageOfPageTrees(*connection_, roots)) {
        if (damage->empty() && stamp)
            noteSound(cacheFileName_, *stamp, lookBegan, syncOpenedFile());
        return *damage;
    }
    countEntriesOfEveryTree(*connection_, tables, indexes);
    return {};
}

std::string zv_peptidesumsql::damageOfCountsUnlessNoted() {
    // The counts step through every hit and family member of the set, which costs more than the
    // rest of opening it: a file that is as it was when they last agreed is not counted again.
    timespec lookBegan{};
    ::clock_gettime(CLOCK_REALTIME, &lookBegan);
    // Under the read lock, after SQLite has played back any journal left beside the file, as the
    // note of its pages is taken; the counts read under the same lock.
    const SqlRows held = holdReadLock(*connection_);
    const std::optional<FileStamp> stamp =
        held && !readsThroughWriteAheadLog(*connection_) ? stampOfOpenedFile() : std::nullopt;
    if (stamp && isNotedAgreeing(cacheFileName_, *stamp, paramsId_))
        return {};
    std::string damage = damageOfCounts();
    if (damage.empty() && stamp && connection_->ok())
        noteAgreeing(cacheFileName_, *stamp, lookBegan, paramsId_, syncOpenedFile());
    return damage;
}

std::function<bool()> zv_peptidesumsql::syncOpenedFile() const {
    return [connection = connection_] { return connection && syncDatabaseFile(*connection); };
}

std::optional<FileStamp> zv_peptidesumsql::stampOfOpenedFile() const {
    if (inMemory_ || !openedFile_)
        return std::nullopt;
    std::optional<FileStamp> stamp = fileStampOf(cacheFileName_);
    // The name may stand for another file by now.
    if (stamp && std::pair(stamp->device, stamp->inode) != *openedFile_)
        return std::nullopt;
    return stamp;
}

void zv_peptidesumsql::giveUpDamagedSet() {
    replacesDamage_ = true;
    if (inMemory_ || !usesCacheFile_ || !connection_)
        return;
    std::string damage;
    if (openForReading_) {
        damage = damageOfFile(/*everyRecord=*/false);
        if (damage.empty() && connection_->ok())
            damage = damageOfCountsUnlessNoted();
    }
    if (damage.empty() && !connection_->isDatabaseDamaged()) {
        // A check that failed otherwise (a lock held too long, a disk that fails to read) has
        // stopped the connection, and the set cannot be read: the summary is made without the
        // file, which is left as it is.
        if (openForReading_ && !connection_->ok())
            switchToMemoryDatabase();
        else
            recordFailuresAsLosses();
        return;
    }
    replaceDamagedFile(damage);
}

void zv_peptidesumsql::recordFailuresAsLosses() {
    // From here on the summary answers with what it reads of the set, and a connection stops at
    // its first failure: what the summary has announced (its hits, their proteins and matches)
    // can no longer be read, and the summary is not to look sound.
    if (openForReading_ && !inMemory_ && connection_ && connection_->ok())
        connection_->recordFailuresAs(zv_errs::ERR_KTX_CACHE_READFAILED, cacheFileName_);
}

void zv_peptidesumsql::replaceDamagedFile(const std::string& damage) {
    // A failed statement has recorded its own warning.
    if (!damage.empty() && connection_ && connection_->ok())
        resultsFile_.setError(zv_errs::ERR_INVALID_CDB_FILE, cacheFileName_, damage);
    forgetSet();
    removeOpenedFile();
    // The failed connection goes with its file, so that a new one may be opened.
    connection_.reset();
    holdsWriteLock_ = false;
}

void zv_peptidesumsql::removeOpenedFile() {
    if (inMemory_ || !openedFile_ || identityOf(cacheFileName_) != openedFile_)
        return;
    // A journal or a write-ahead log left beside the new file would be played back into it.
    for (const char* companion : {"-journal", "-wal", "-shm"})
        ::unlink((cacheFileName_ + companion).c_str());
    forgetSound(cacheFileName_);
    forgetAgreeing(cacheFileName_);
    ::unlink(cacheFileName_.c_str());
    openedFile_.reset();
}

} // namespace kestrix_internal
