#pragma once

// What another connection to an SQLite file may do while the code under test holds it.

#include <sqlite3.h>

#include <string>

namespace kestrix_test {

/// Whether a connection of its own takes the file at `path` to write, as a maker of a cache does,
/// waiting at most `waitMs` for other connections to give it up. Writes nothing.
inline bool mayTakeToWrite(const std::string& path, int waitMs) {
    sqlite3* writer = nullptr;
    if (sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(writer);
        return false;
    }
    sqlite3_busy_timeout(writer, waitMs);
    const bool taken =
        sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    return taken;
}

} // namespace kestrix_test
