#pragma once

// The columns that the library reads from the tables of a results database.

#include <string>

namespace kestrix_internal {

class zv_sqlpp11_connection;

/// The first column that the library reads from a table of a results database that the file's
/// table lacks, as "the table psm__linked_sites has no column site_from"; empty when each of
/// these tables that the file has holds all of them. Such a column is what a flipped bit in the
/// text of a table's schema leaves, which SQLite reads without complaint: a statement that names
/// the column fails when it runs. A table that the file lacks is not named here; its statements
/// fail as well. Empty too for a connection that is not ok. Nothing is recorded.
std::string missingReadColumn(zv_sqlpp11_connection& connection);

} // namespace kestrix_internal
