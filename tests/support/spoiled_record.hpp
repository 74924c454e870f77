#pragma once

// The damage of one stored row of an SQLite database, which SQLite finds only when it reads it.

#include "support/files.hpp"
#include "support/results_database_sql.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestrix_test {

/// Spoils the record of row `rowid` of `table` in the database at `path`: the type of its first
/// column claims more bytes than the record holds. The pages stay sound; SQLite finds the record
/// malformed only when it reads that column or one after it.
inline void spoilRecord(const std::string& path, const std::string& table, std::int64_t rowid) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    const std::int64_t pageSize = firstInteger(db, "PRAGMA page_size");
    const std::int64_t root =
        firstInteger(db, "SELECT rootpage FROM sqlite_master WHERE name='" + table + "'");
    sqlite3_close(db);
    if (root <= 1)
        throw std::runtime_error("no table " + table);
    std::string content = readFile(path);
    const auto byte = [&](std::int64_t at) {
        return static_cast<unsigned char>(content.at(static_cast<std::size_t>(at)));
    };
    const auto varint = [&](std::int64_t& at) {
        std::int64_t value = 0;
        for (int n = 0; n < 9; ++n) {
            const unsigned char next = byte(at++);
            value = (value << 7) | (next & 0x7f);
            if (next < 0x80)
                break;
        }
        return value;
    };
    const auto big = [&](std::int64_t at, int bytes) {
        std::int64_t value = 0;
        for (int n = 0; n < bytes; ++n)
            value = value << 8 | byte(at + n);
        return value;
    };
    constexpr unsigned char kInteriorTablePage = 5;
    constexpr unsigned char kLeafTablePage = 13;
    std::int64_t pageNumber = root;
    for (;;) {
        const std::int64_t page = (pageNumber - 1) * pageSize;
        const int cells = static_cast<int>(big(page + 3, 2));
        if (byte(page) == kInteriorTablePage) {
            // The first child whose keys reach the rowid, else the rightmost.
            std::int64_t next = big(page + 8, 4);
            for (int cell = 0; cell < cells; ++cell) {
                std::int64_t at = page + big(page + 12 + 2 * cell, 2);
                const std::int64_t child = big(at, 4);
                at += 4;
                if (varint(at) >= rowid) {
                    next = child;
                    break;
                }
            }
            pageNumber = next;
            continue;
        }
        if (byte(page) != kLeafTablePage)
            throw std::runtime_error("no leaf of a table at page " + std::to_string(pageNumber));
        for (int cell = 0; cell < cells; ++cell) {
            std::int64_t at = page + big(page + 8 + 2 * cell, 2);
            varint(at); // the payload's size
            if (varint(at) != rowid)
                continue;
            varint(at); // the record header's size
            content[static_cast<std::size_t>(at)] = '\x7f';
            writeFile(path, content);
            return;
        }
        throw std::runtime_error("no row " + std::to_string(rowid) + " in " + table);
    }
}

} // namespace kestrix_test
