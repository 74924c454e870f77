#pragma once

#include <string>

namespace zentavo {
class zv_vorlexresfilebase;
}

namespace kestrix_internal {

/// Query `query` (from 1) of a results database in the search engine's query syntax: the
/// precursor, then " name(value)" for each setting that the query has, and at the end its number
/// or, `withIons`, its peak lists with their charges. Records `ERR_QUERYOUTOFRANGE` in the file's
/// list and gives the empty text for a query that does not exist.
std::string databaseRepeatSearchString(const zentavo::zv_vorlexresfilebase& file, int query,
                                       bool withIons);

} // namespace kestrix_internal
