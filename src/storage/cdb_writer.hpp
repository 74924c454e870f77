#pragma once

#include "storage/cdb_format.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

class File;

/// Writes a constant database from start to end. Operations give -1, with `errno` set, on failure.
///
/// The header is all zeros until finish() has written everything else, so a file whose build was
/// interrupted has no keys.
class CdbWriter {
public:
    /// Starts on an empty file that is open for reading and writing, and outlives the writer.
    explicit CdbWriter(File& file);

    int add(std::string_view key, std::string_view value);

    /// 1 if a record with this key has been added, else 0.
    int exists(std::string_view key);

    int finish();

private:
    /// A record as a slot of the file describes it.
    struct [[gnu::packed]] Slot {
        std::uint32_t hash = 0;
        std::uint64_t position = 0;
    };
    static_assert(sizeof(Slot) == kCdbWidths.entry);

    /// Records in the order added, kept in blocks: a database may have millions, and a vector
    /// for each table that doubled as it grew would leave a third of its room unused on average.
    class SlotList {
    public:
        void push_back(const Slot& slot) {
            if (size_ % kBlockSlots == 0)
                blocks_.push_back(std::make_unique<Slot[]>(kBlockSlots));
            blocks_.back()[size_ % kBlockSlots] = slot;
            ++size_;
        }
        const Slot& operator[](std::size_t i) const {
            return blocks_[i / kBlockSlots][i % kBlockSlots];
        }
        std::size_t size() const { return size_; }

    private:
        static constexpr std::size_t kBlockSlots = 1024;
        std::vector<std::unique_ptr<Slot[]>> blocks_;
        std::size_t size_ = 0;
    };

    struct Table {
        SlotList records;
        /// Kept up only by exists(): for each hash its latest record, and for each record the one
        /// before it with the same hash. Records count from 1 here, and 0 is none.
        std::vector<std::uint32_t> latest;
        std::vector<std::uint32_t> earlier;

        void updateIndex();
        std::uint32_t& latestWith(std::uint32_t hash);
    };

    /// Each record goes to the table of its hash, and a table's records lie all over memory. They
    /// are filed there this many at a time, while those of a table lie close in the cache.
    static constexpr std::size_t kRecentRecords = 4096;
    void fileRecent();

    static void layOut(const SlotList& records, std::vector<Slot>& slots);
    int hasKeyAt(std::uint64_t position, std::string_view key);
    std::uint64_t endOfData() const { return numFlushed_ + buffer_.size(); }
    bool flush();
    bool flushIfFull();

    File& file_;
    std::string buffer_;
    std::uint64_t numFlushed_ = 0;
    std::array<Table, kCdbTables> tables_;
    /// Records added since those of the tables, in the order added.
    std::vector<Slot> recent_;
};

} // namespace kestrix_internal
