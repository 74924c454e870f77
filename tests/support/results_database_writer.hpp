#pragma once

#include "support/search.hpp"
#include "support/text_results_writer.hpp"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace kestrix_test {

/// What only the results database has.
struct DatabaseLayout {
    /// The text results file kept inside the database: every section but the queries and the
    /// index, with their edits and line ends.
    TextLayout storedText{};
    /// At most this many compressed bytes in each row of stored text.
    std::size_t chunkSize = 1 << 16;
    /// False: tables without keys and so without indexes, as some writers leave them.
    bool keys = true;
    /// The size of the database's pages in bytes; 0 for SQLite's own. Small pages make small files.
    int pageSize = 0;
    /// Run on the finished database, for odd and damaged files.
    std::vector<std::string> sql{};
};

/// Writes the search as a results database, replacing `path`. Throws if it cannot be written, or
/// if the search holds something that a results database has no place for (an unknown detail).
void writeResultsDatabase(const std::string& path, const Search& search,
                          const DatabaseLayout& layout = {});

/// The same database as the script of SQL statements that a server sends, gzip-compressed if
/// `compressed`. Holds one query in memory at a time.
void writeResultsScript(std::ostream& out, const Search& search, bool compressed = false,
                        const DatabaseLayout& layout = {});
void writeResultsScript(const std::string& path, const Search& search, bool compressed = false,
                        const DatabaseLayout& layout = {});
std::string resultsScript(const Search& search, bool compressed = false,
                          const DatabaseLayout& layout = {});

/// The stored text of a results database of this search, uncompressed.
std::string storedTextResults(const Search& search, const TextLayout& layout = {});

/// Writes either format, by the name's extension: ".vxq", ".sql", ".sql.gz", otherwise text.
void writeSearch(const std::string& path, const Search& search);

} // namespace kestrix_test
