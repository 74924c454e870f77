#pragma once

#include "platform/file.hpp"
#include "storage/cdb_format.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// The state of a walk over the records of one key.
struct CdbFindCursor {
    std::string_view key;
    std::uint32_t hash = 0;
    std::uint64_t table = 0;
    std::uint32_t numSlots = 0;
    std::uint32_t slot = 0;
    std::uint32_t slotsLeft = 0;

    /// What the walk read of the file last.
    std::uint64_t windowStart = 0;
    std::string window = {};
};

/// Looks keys up in a constant database, through a mapping of the whole file.
///
/// Threads may share a reader. Lookups give 1 for a match, 0 for none and -1, with `errno` EPROTO,
/// where the file is damaged. Values are views into the mapping, which only locate them: their
/// bytes are read with copyOf() or readPartOf().
///
/// Lookups read the file rather than touch the mapping. The first touch of a mapped page is slow
/// and brings many neighbours with it, so that a few scattered lookups would make most of a large
/// file resident; and a file cut short in place, under its reader, makes the mapping fault on the
/// pages past its new end, where a read merely comes up short and the lookup reads as damaged.
class CdbReader {
public:
    enum InitResult { kReady = 0, kNoSize = -2, kNotADatabase = -3, kNoMapping = -5 };

    CdbReader() = default;
    CdbReader(const CdbReader&) = delete;
    CdbReader& operator=(const CdbReader&) = delete;
    ~CdbReader() { release(); }

    InitResult init(File file);
    void release();

    /// False if the header, which a build writes last, is still all zeros.
    bool isFinished() const;

    /// The first record of a key.
    int find(std::string_view key, std::string_view& value) const;

    /// Prepares a walk over a key's records in the order of adding; 0 if there can be none.
    int findFirst(CdbFindCursor& cursor, std::string_view key) const;
    int findNext(CdbFindCursor& cursor, std::string_view& value) const;
    /// A copy of the value that the cursor has just found; empty where it cannot be read.
    std::string copyOf(CdbFindCursor& cursor, std::string_view value) const;
    /// A copy of the first value of a key; nothing where there is none or it cannot be read.
    std::optional<std::string> findCopy(std::string_view key) const;

    /// Reads `length` bytes from `offset` on in a value that a lookup found, from the file and not
    /// from the mapping. False if they lie outside the value or cannot be read.
    bool readPartOf(std::string_view value, std::uint64_t offset, char* into,
                    std::size_t length) const;

    /// Whether a read of the file has come up short since it was opened, as where the file has
    /// been cut short under its reader. Its lookups then fail, or read as damaged.
    bool isCutShort() const { return isCutShort_; }
    /// Whether a lookup has met damage since the file was opened: a table, a slot or a record
    /// that runs past where it must end. A lookup fails there, as for a key that is not there,
    /// unless the damage lies in the record of another key.
    bool hasMetDamage() const { return hasMetDamage_.load(std::memory_order_relaxed); }

    /// Where the record begins whose key and value a lookup has just found.
    std::uint64_t recordOf(std::string_view key, std::string_view value) const;

    /// Hands the keys that start with `prefix` of the records from the one at `first` to the one
    /// at `last` to `visit`, in the order of the file, reading it in large blocks. Where a writer
    /// puts many alike records one after the other, a walk over them costs far less than a lookup
    /// each. False if the walk does not end on a record at `last`, as where the file is damaged or
    /// has changed: the keys visited are then no guide. A key too long for a block is passed over.
    bool walkRecords(std::uint64_t first, std::uint64_t last, std::string_view prefix,
                     const std::function<void(std::string_view key)>& visit) const;

    /// How many records the tables list: each table has two slots for each of its records, as the
    /// writer makes them. A table of an odd number of slots counts its last slot as half a record.
    std::uint64_t listedRecords() const;

    /// Whether the tables list two records under one key, as no writer makes them: a lookup finds
    /// the first, and a read of the records around the second could take that one. Nothing where
    /// the tables or the records that they list cannot be read. Reads each table once, and holds
    /// no more than one of them, a few numbers for each of its slots and the keys of its slots that
    /// share a hash.
    std::optional<bool> listsAKeyTwice() const;

    /// Where the first record begins, and where the records end: a walk over all of them reads
    /// from the one to the other.
    std::uint64_t firstRecord() const { return widths_.header; }
    std::uint64_t endOfRecords() const { return endOfRecords_; }

    /// Reads up to `span` bytes of records into `block` from the one at `first` on, and hands each
    /// record that lies whole within them to `visit`, in the order of the file; its views are into
    /// `block`. False if nothing could be read there.
    bool readRecords(
        std::uint64_t first, std::size_t span, std::string& block,
        const std::function<void(std::string_view key, std::string_view value)>& visit) const;

private:
    bool readTrailer(const File& file);
    bool readHeader(const File& file);
    /// They must lie within `data_`, and last until the next call with this cursor. Reads `toRead`
    /// bytes from `position` on when they are not already there; null where they cannot be read.
    const char* bytesAt(CdbFindCursor& cursor, std::uint64_t position, std::size_t length,
                        std::size_t toRead) const;
    int matchRecord(CdbFindCursor& cursor, std::uint64_t position, std::string_view& value) const;
    /// Whether the records at `positions`, slots of one table with one hash, share a key.
    std::optional<bool> shareAKey(std::span<const std::uint64_t> positions) const;
    /// Notes damage that a lookup met, and gives what the lookup returns for it.
    int damaged() const;
    void noteDamage() const;
    /// Whether all `length` bytes from `position` on could be read.
    bool readAt(std::uint64_t position, char* into, std::size_t length) const;

    File file_;
    std::string header_; ///< the tables' places and sizes, read at opening
    std::string_view mapping_;
    std::string_view data_; ///< the mapping without the trailer
    CdbWidths widths_ = kCdbClassicWidths;
    std::uint64_t endOfRecords_ = 0;
    mutable std::atomic<bool> isCutShort_ = false;
    mutable std::atomic<bool> hasMetDamage_ = false;
};

} // namespace kestrix_internal
