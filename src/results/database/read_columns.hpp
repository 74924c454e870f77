#pragma once

// The columns that the library reads from the tables of a results database.

#include <string>

namespace kestrix_internal {

class zv_sqlpp11_connection;

/// The first column that the library reads from a table of a results database that the file's
/// table lacks, as "the table psm__linked_sites has no column site_from"; empty when each of
/// these tables that the file has holds all of them. Searches write every table with all its
/// columns, so such a file is damaged, as one whose schema text has a flipped bit: SQLite reads
/// it without complaint, and a statement that names the column then fails, though the table
/// may be one that is seldom read. A table that the file lacks is not named here; its statements
/// fail when they run. Empty too for a connection that is not ok. Nothing is recorded.
std::string missingReadColumn(zv_sqlpp11_connection& connection);

} // namespace kestrix_internal
