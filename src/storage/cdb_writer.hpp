#pragma once

#include "storage/cdb_format.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
    // Each table's kept reader points into the writer's own records, so a writer stays put.
    CdbWriter(CdbWriter&&) = delete;
    CdbWriter& operator=(CdbWriter&&) = delete;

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

    /// The records of one table in the order added, packed: the bits of each hash that did not
    /// choose the table, and how far past the table's previous record it starts, in as few bytes
    /// as that takes. A database may have millions of records while it is built, and whole slots
    /// would take twice the room. The bytes are kept in blocks that grow up to a limit, so that
    /// neither a small table nor a large one leaves much of its room unused.
    class PackedSlots {
    public:
        /// Positions must grow from one record to the next. Inlined where the writer files its
        /// records, as a call would cost half as much as the packing; defined there.
        [[gnu::always_inline]] inline void push_back(const Slot& slot);
        std::size_t size() const { return size_; }

        /// Gives the records back in order; records added meanwhile come after.
        class Reader {
        public:
            explicit Reader(const PackedSlots& slots) : slots_(&slots) {}
            bool atEnd() const { return read_ == slots_->size_; }
            /// Inlined where the writer lays out its tables, for the same reason as push_back().
            [[gnu::always_inline]] inline Slot next();

        private:
            std::uint8_t nextByte();

            const PackedSlots* slots_;
            std::size_t read_ = 0;
            std::size_t nextBlock_ = 0;
            /// In the block being read; blocks stay where they are while others are added.
            const std::uint8_t* at_ = nullptr;
            const std::uint8_t* end_ = nullptr;
            std::uint64_t position_ = 0;
        };

    private:
        /// Opens a block when the last is full.
        void put(std::uint8_t byte);

        struct Block {
            std::unique_ptr<std::uint8_t[]> bytes;
            std::size_t capacity = 0;
        };
        std::vector<Block> blocks_;
        std::size_t usedInLast_ = 0;
        std::size_t size_ = 0;
        std::uint64_t lastPosition_ = 0;
        std::uint32_t table_ = 0;
    };

    struct Table {
        PackedSlots records;
        /// Kept up only by exists(): each record unpacked, for each hash its latest record, and
        /// for each record the one before it with the same hash. Records count from 1 here, and 0
        /// is none.
        std::vector<Slot> unpacked;
        std::optional<PackedSlots::Reader> unpacking;
        std::vector<std::uint32_t> latest;
        std::vector<std::uint32_t> earlier;

        void updateIndex();
        std::uint32_t& latestWith(std::uint32_t hash);
    };

    /// Each record goes to the table of its hash, and a table's records lie all over memory. They
    /// are filed there this many at a time, while those of a table lie close in the cache.
    static constexpr std::size_t kRecentRecords = 4096;
    void fileRecent();

    /// Bytes on their way to the file. The room is made once, and grows only for what does not
    /// fit, so that laying a record down does not first clear the bytes it overwrites.
    class PendingBytes {
    public:
        explicit PendingBytes(std::size_t capacity);
        std::size_t size() const { return size_; }
        std::string_view view() const { return {bytes_.get(), size_}; }
        void clear() { size_ = 0; }
        /// Where the next `count` bytes go, which the caller then writes.
        char* extend(std::size_t count) {
            if (capacity_ - size_ < count)
                grow(count);
            char* const at = bytes_.get() + size_;
            size_ += count;
            return at;
        }
        void append(std::string_view bytes);

    private:
        void grow(std::size_t count);

        std::unique_ptr<char[]> bytes_;
        std::size_t capacity_;
        std::size_t size_ = 0;
    };

    static void layOut(const PackedSlots& records, std::vector<Slot>& slots);
    int hasKeyAt(std::uint64_t position, std::string_view key);
    std::uint64_t endOfData() const { return numFlushed_ + buffer_.size(); }
    bool flush();
    bool flushIfFull();

    File& file_;
    PendingBytes buffer_;
    std::uint64_t numFlushed_ = 0;
    std::array<Table, kCdbTables> tables_;
    /// Records added since those of the tables, in the order added.
    std::vector<Slot> recent_;
};

} // namespace kestrix_internal
