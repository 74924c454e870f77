#pragma once

#include "summary/cache/stored_match_facts.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace kestrix_internal {

class CdbReader;

/// Whether a match record ("1 2 1 2 5 7 ;3 2 1") says that its match is unique, as
/// zv_peptidesumcdb::getQPinfo() reads it.
bool isUniqueInRecord(std::string_view record);

/// The uniqueness flags of all match records of a summary cache, read in one pass over the file.
///
/// The records lie in the order of the hits, so that a caller who asks query after query would
/// look up each one in another part of the file. The flags take no more memory than the records
/// take of the file. Any thread may ask.
class StoredUniqueness {
public:
    /// Forgets what was read, for a cache opened anew.
    void reset() { flags_.reset(); }

    /// The flag of the match, once all flags have been read: false where it has no record.
    /// Nothing while they are still to be looked up one at a time.
    std::optional<bool> find(const CdbReader& reader, int numQueries, int query, int rank);

private:
    /// Reads every flag; false where the records cannot all be read.
    static bool readAll(const CdbReader& reader, std::vector<StoredMatchFacts::Read>& read);

    StoredMatchFacts flags_;
};

} // namespace kestrix_internal
