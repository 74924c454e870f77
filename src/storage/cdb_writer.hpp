#pragma once

#include "platform/file.hpp"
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

/// Writes a constant database from start to end. Operations give -1, with `errno` set, on failure.
///
/// The header is all zeros until finish() has written everything else, so a file whose build was
/// interrupted has no keys.
class CdbWriter {
public:
    /// Starts on an empty file that is open for reading and writing, and outlives the writer.
    /// Where `spill` is an open file, also open for reading and writing and empty, the records'
    /// slots wait there until finish() rather than in memory; it is the writer's to use alone.
    explicit CdbWriter(File& file, File spill = File());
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

    /// Where the full blocks of packed slots wait: a file, written many blocks at a time. Blocks
    /// that cannot be written stay in memory.
    class Spill {
    public:
        explicit operator bool() const { return file_ != nullptr; }
        void use(File& file) { file_ = &file; }
        /// Where the bytes now stand, for read().
        std::uint64_t add(std::string_view bytes);
        /// False where they cannot be read.
        bool read(std::uint64_t at, std::uint8_t* bytes, std::size_t size) const;

    private:
        File* file_ = nullptr;
        /// In the file.
        std::uint64_t written_ = 0;
        /// Those that follow, until there are enough for a write.
        std::string pending_;
    };

    /// The records of one table in the order added, packed: the bits of each hash that did not
    /// choose the table, and how far past the table's previous record it starts, in as few bytes
    /// as that takes. A database may have millions of records while it is built, and whole slots
    /// would take twice the room. The bytes are kept in blocks that grow up to a limit, so that
    /// neither a small table nor a large one leaves much of its room unused.
    class PackedSlots {
    public:
        /// Full blocks go to `spill`'s file where there is one, the smaller ones too: each of the
        /// 256 tables would otherwise keep them all in memory.
        PackedSlots() = default;
        explicit PackedSlots(Spill* spill) : spill_(spill) {}

        /// Positions must grow from one record to the next. Inlined where the writer files its
        /// records, as a call would cost half as much as the packing; defined there.
        [[gnu::always_inline]] inline void push_back(const Slot& slot);
        std::size_t size() const { return size_; }
        /// Keeps the blocks from now on in memory, for a reader that stays at the last one while
        /// records are added.
        void keepInMemory() { keepsInMemory_ = true; }

        /// Gives the records back in order; records added meanwhile come after.
        class Reader {
        public:
            explicit Reader(const PackedSlots& slots) : slots_(&slots) {}
            bool atEnd() const { return read_ == slots_->size_; }
            /// Inlined where the writer lays out its tables, for the same reason as push_back().
            [[gnu::always_inline]] inline Slot next();
            /// Whether a block could not be read back from the spill file: the records given
            /// since are wrong.
            bool failed() const { return failed_; }

        private:
            std::uint8_t nextByte();
            /// Where block `block`'s bytes are to be read.
            const std::uint8_t* bytesOf(std::size_t block);

            const PackedSlots* slots_;
            std::size_t read_ = 0;
            std::size_t nextBlock_ = 0;
            /// In the block being read; blocks stay where they are while others are added, and
            /// one read back from the spill file lies in `readBack_`.
            const std::uint8_t* at_ = nullptr;
            const std::uint8_t* end_ = nullptr;
            std::uint64_t position_ = 0;
            std::unique_ptr<std::uint8_t[]> readBack_;
            bool failed_ = false;
        };

    private:
        /// Opens a block when the last is full.
        void put(std::uint8_t byte);
        /// Moves the last block to the spill file if it is full; it
        /// stays in memory where that cannot be done.
        void spillLast();

        struct Block {
            /// Null once the block is in the spill file.
            std::unique_ptr<std::uint8_t[]> bytes;
            std::size_t capacity = 0;
            /// Where it stands there.
            std::uint64_t spilledAt = 0;
        };
        Spill* spill_ = nullptr;
        bool keepsInMemory_ = false;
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

    /// False where the records could not all be read back.
    static bool layOut(const PackedSlots& records, std::vector<Slot>& slots);
    int hasKeyAt(std::uint64_t position, std::string_view key);
    std::uint64_t endOfData() const { return numFlushed_ + buffer_.size(); }
    bool flush();
    bool flushIfFull();
    /// Writes what is buffered and then `bytes` as they stand, rather than through a buffer grown
    /// to hold them. Should the write fail, they stay in the buffer for the next flush.
    bool writeThrough(std::string_view bytes);

    File& file_;
    File spillFile_;
    Spill spill_;
    PendingBytes buffer_;
    std::uint64_t numFlushed_ = 0;
    std::array<Table, kCdbTables> tables_;
    /// Records added since those of the tables, in the order added.
    std::vector<Slot> recent_;
};

} // namespace kestrix_internal
