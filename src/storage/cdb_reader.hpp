#pragma once

#include "storage/cdb_format.hpp"

#include <cstdint>
#include <string_view>

namespace kestrix_internal {

class File;

/// The state of a walk over the records of one key.
struct CdbFindCursor {
    std::string_view key;
    std::uint32_t hash = 0;
    std::uint64_t table = 0;
    std::uint32_t numSlots = 0;
    std::uint32_t slot = 0;
    std::uint32_t slotsLeft = 0;
};

/// Looks keys up in a constant database, in place in a mapping of the whole file.
///
/// Lookups change nothing, so threads may share a reader. They give 1 for a match, 0 for none and
/// -1, with `errno` EPROTO, where the file is damaged. Values are views into the mapping.
class CdbReader {
public:
    enum InitResult { kReady = 0, kNoSize = -2, kNotADatabase = -3, kNoMapping = -5 };

    CdbReader() = default;
    CdbReader(const CdbReader&) = delete;
    CdbReader& operator=(const CdbReader&) = delete;
    ~CdbReader() { release(); }

    /// Maps the file, which may be closed afterwards.
    InitResult init(const File& file);
    void release();

    /// False if the header, which a build writes last, is still all zeros.
    bool isFinished() const;

    /// The first record of a key.
    int find(std::string_view key, std::string_view& value) const;

    /// Prepares a walk over a key's records in the order of adding; 0 if there can be none.
    int findFirst(CdbFindCursor& cursor, std::string_view key) const;
    int findNext(CdbFindCursor& cursor, std::string_view& value) const;

private:
    bool readTrailer();
    std::uint64_t numberAt(std::uint64_t position, std::uint32_t width) const;
    int matchRecord(std::uint64_t position, std::string_view key, std::string_view& value) const;

    std::string_view mapping_;
    std::string_view data_; ///< the mapping without the trailer
    CdbWidths widths_ = kCdbClassicWidths;
    std::uint64_t endOfRecords_ = 0;
};

} // namespace kestrix_internal
