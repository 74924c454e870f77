#include "storage/cdb_writer.hpp"

#include "platform/file.hpp"
#include "platform/little_endian.hpp"
#include "platform/varint.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <numeric>

namespace kestrix_internal {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::uint64_t kMaxPosition = (std::uint64_t{1} << 60) - 1;
constexpr std::size_t kLengthsSize = kCdbWidths.keyLength + kCdbWidths.valueLength;

/// The blocks of a table's packed records grow from the first size to the last. Each of the 256
/// tables leaves half its last block unused on average, which larger blocks would make megabytes;
/// smaller ones would cost more allocations than they save.
constexpr std::size_t kFirstBlockBytes = 64;
constexpr std::size_t kLastBlockBytes = 4 * 1024;
/// Full blocks go to the spill file this many bytes at a time.
constexpr std::size_t kSpillBatchBytes = 64 * kLastBlockBytes;
/// A hash's low byte chooses its table, which leaves this many bytes to keep.
constexpr int kKeptHashBytes = 3;
constexpr int kTableBits = 8;
static_assert(kCdbTables == 1U << kTableBits);
/// The most bytes that one packed record takes: its kept hash bytes and the longest distance.
constexpr std::size_t kMaxPackedBytes = kKeptHashBytes + kMaxVarintBytes;
// A record is never split between blocks, so even the first block must hold the longest one.
static_assert(kFirstBlockBytes >= kMaxPackedBytes);

int tooLarge() {
    errno = ENOMEM;
    return -1;
}

/// Lays down the bytes that stand for a record in its table, in room for the longest packed
/// record; gives the end of what it wrote. The hash's bytes go in one store of four, whose last
/// byte the distance's first then overwrites.
std::uint8_t* packWhole(std::uint8_t* out, std::uint32_t hash, std::uint64_t distance) {
    static_assert(kKeptHashBytes + 1 == sizeof(std::uint32_t));
    storeLittleEndian(out, hash >> kTableBits);
    return putVarint(out + kKeptHashBytes, distance);
}

/// Reads what packWhole() wrote, which lies whole at `at`; gives where the next record starts.
/// The hash lacks the bits that chose the table. A local cursor, which the compiler may keep in
/// a register: no byte read can alias it.
const std::uint8_t* unpackWhole(const std::uint8_t* at, std::uint32_t& hash,
                                std::uint64_t& distance) {
    constexpr std::uint32_t kKeptHashMask = (std::uint32_t{1} << (8 * kKeptHashBytes)) - 1;
    hash = (loadLittleEndian<std::uint32_t>(at) & kKeptHashMask) << kTableBits;
    at += kKeptHashBytes;
    distance = readVarint(at);
    return at;
}

/// packWhole(), handing `put` the bytes one at a time: for a record that goes past the end of
/// its block.
template <typename Put>
void pack(std::uint32_t hash, std::uint64_t distance, Put&& put) {
    std::uint8_t bytes[kMaxPackedBytes];
    const std::uint8_t* const end = packWhole(bytes, hash, distance);
    for (const std::uint8_t* at = bytes; at != end; ++at)
        put(*at);
}

/// unpackWhole() of the bytes that `next` gives one at a time.
template <typename Next>
void unpack(Next&& next, std::uint32_t& hash, std::uint64_t& distance) {
    std::uint8_t bytes[kMaxPackedBytes] = {};
    std::size_t size = 0;
    while (size < kKeptHashBytes)
        bytes[size++] = next();
    do
        bytes[size] = next();
    while ((bytes[size++] & kVarintMoreFollows) && size < kMaxPackedBytes);
    // Never past the room for the longest, whatever the bytes.
    bytes[size - 1] &= static_cast<std::uint8_t>(~kVarintMoreFollows);
    unpackWhole(bytes, hash, distance);
}

/// Copies bytes without a call to memcpy for the few that most keys and values have, and with
/// one for more. Each fixed-size memcpy here becomes a load and a store; the two of a size may
/// overlap. An empty view may point nowhere, which memcpy does not allow even for no bytes.
/// Inlined, as a call would cost as much as the copy.
[[gnu::always_inline]] inline char* copyBytes(char* to, std::string_view bytes) {
    const char* const from = bytes.data();
    const std::size_t size = bytes.size();
    constexpr std::size_t kWord = 8;
    constexpr std::size_t kHalfWord = 4;
    if (size > 2 * kWord) {
        std::memcpy(to, from, size);
    } else if (size >= kWord) {
        std::memcpy(to, from, kWord);
        std::memcpy(to + size - kWord, from + size - kWord, kWord);
    } else if (size >= kHalfWord) {
        std::memcpy(to, from, kHalfWord);
        std::memcpy(to + size - kHalfWord, from + size - kHalfWord, kHalfWord);
    } else {
        for (std::size_t at = 0; at < size; ++at)
            to[at] = from[at];
    }
    return to + size;
}

/// The remainders of division by one divisor, each by two multiplications: the division that a
/// remainder takes otherwise costs several times as long, and is made for every record. Exact for
/// every 32-bit number and divisor.
class Remainders {
public:
    explicit Remainders(std::uint32_t divisor)
        : divisor_(divisor), inverse_(~std::uint64_t{0} / divisor + 1) {}

    std::uint32_t of(std::uint32_t number) const {
        __extension__ using Wide = unsigned __int128;
        const std::uint64_t fraction = inverse_ * number;
        return static_cast<std::uint32_t>((Wide{fraction} * divisor_) >> 64);
    }

private:
    std::uint32_t divisor_;
    /// 2^64 / divisor, rounded up.
    std::uint64_t inverse_;
};

template <typename T>
std::string_view bytesOf(const T* objects, std::size_t count) {
    return {reinterpret_cast<const char*>(objects), count * sizeof(T)};
}

} // namespace

CdbWriter::PendingBytes::PendingBytes(std::size_t capacity)
    : bytes_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity) {}

void CdbWriter::PendingBytes::grow(std::size_t count) {
    const std::size_t capacity = std::max(2 * capacity_, size_ + count);
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    copyBytes(bytes.get(), view());
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}

void CdbWriter::PendingBytes::append(std::string_view bytes) {
    copyBytes(extend(bytes.size()), bytes);
}

// Records go into the buffer until it is full, and one may go past that.
CdbWriter::CdbWriter(File& file, File spill)
    : file_(file), spillFile_(std::move(spill)), buffer_(2 * kBufferSize) {
    if (spillFile_)
        spill_.use(spillFile_);
    for (Table& table : tables_)
        table.records = PackedSlots(&spill_);
    recent_.reserve(kRecentRecords);
    std::memset(buffer_.extend(kCdbWidths.header), 0, kCdbWidths.header);
    // Written at once, since a shorter file would pass for damaged instead of unfinished. After a
    // failure the next flush tries again, and reports it.
    flush();
}

bool CdbWriter::flush() {
    if (!file_.writeAllAt(numFlushed_, buffer_.view()))
        return false;
    numFlushed_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool CdbWriter::flushIfFull() {
    return buffer_.size() < kBufferSize || flush();
}

int CdbWriter::add(std::string_view key, std::string_view value) {
    if (key.size() > UINT32_MAX || value.size() > UINT32_MAX ||
        endOfData() + kLengthsSize + key.size() + value.size() > kMaxPosition)
        return tooLarge();
    const std::uint32_t hash = cdbHash(key);
    recent_.push_back({hash, endOfData()});
    if (recent_.size() == kRecentRecords)
        fileRecent();
    // A value larger than the buffer goes to the file as it stands, rather than through a
    // buffer grown to hold it. Should the write fail, it stays in the buffer for the next flush.
    const bool isLarge = value.size() >= kBufferSize;
    // The record is laid down in room made at once: most are a few bytes, and three appends
    // would cost more than their copies.
    char* out = buffer_.extend(kLengthsSize + key.size() + (isLarge ? 0 : value.size()));
    storeLittleEndian(out, static_cast<std::uint32_t>(key.size()));
    storeLittleEndian(out + kCdbWidths.keyLength, static_cast<std::uint32_t>(value.size()));
    out = copyBytes(out + kLengthsSize, key);
    if (!isLarge)
        copyBytes(out, value);
    else if (writeThrough(value))
        return 0;
    return flushIfFull() ? 0 : -1;
}

bool CdbWriter::writeThrough(std::string_view bytes) {
    if (flush() && file_.writeAllAt(numFlushed_, bytes)) {
        numFlushed_ += bytes.size();
        return true;
    }
    buffer_.append(bytes);
    return false;
}

void CdbWriter::fileRecent() {
    for (const Slot& record : recent_)
        tables_[cdbTableOf(record.hash)].records.push_back(record);
    recent_.clear();
}

std::uint64_t CdbWriter::Spill::add(std::string_view bytes) {
    const std::uint64_t at = written_ + pending_.size();
    pending_ += bytes;
    if (pending_.size() >= kSpillBatchBytes &&
        file_->writeAllAt(static_cast<std::int64_t>(written_), pending_)) {
        written_ += pending_.size();
        pending_.clear();
    }
    return at;
}

bool CdbWriter::Spill::read(std::uint64_t at, std::uint8_t* bytes, std::size_t size) const {
    // Pending bytes are written all at once, so a block lies all in the file or all in memory.
    if (at >= written_) {
        const std::uint64_t offset = at - written_;
        if (offset > pending_.size() || size > pending_.size() - offset)
            return false;
        std::memcpy(bytes, pending_.data() + offset, size);
        return true;
    }
    return file_->readExactlyAt(static_cast<std::int64_t>(at), bytes, size);
}

void CdbWriter::PackedSlots::spillLast() {
    Block& last = blocks_.back();
    if (keepsInMemory_ || !spill_ || !*spill_ || usedInLast_ != last.capacity)
        return;
    last.spilledAt = spill_->add({reinterpret_cast<const char*>(last.bytes.get()), last.capacity});
    last.bytes.reset();
}

void CdbWriter::PackedSlots::put(std::uint8_t byte) {
    if (blocks_.empty() || usedInLast_ == blocks_.back().capacity) {
        if (!blocks_.empty())
            spillLast();
        const std::size_t capacity = blocks_.empty()
                                         ? kFirstBlockBytes
                                         : std::min(2 * blocks_.back().capacity, kLastBlockBytes);
        blocks_.push_back({std::make_unique_for_overwrite<std::uint8_t[]>(capacity), capacity});
        usedInLast_ = 0;
    }
    blocks_.back().bytes[usedInLast_++] = byte;
}

void CdbWriter::PackedSlots::push_back(const Slot& slot) {
    const std::uint64_t distance = slot.position - lastPosition_;
    if (!blocks_.empty() && blocks_.back().capacity - usedInLast_ >= kMaxPackedBytes) {
        std::uint8_t* const start = &blocks_.back().bytes[usedInLast_];
        usedInLast_ += static_cast<std::size_t>(packWhole(start, slot.hash, distance) - start);
    } else {
        pack(slot.hash, distance, [&](std::uint8_t byte) { put(byte); });
    }
    table_ = cdbTableOf(slot.hash);
    lastPosition_ = slot.position;
    ++size_;
}

const std::uint8_t* CdbWriter::PackedSlots::Reader::bytesOf(std::size_t block) {
    const Block& wanted = slots_->blocks_[block];
    if (wanted.bytes)
        return wanted.bytes.get();
    if (!readBack_)
        readBack_ = std::make_unique<std::uint8_t[]>(kLastBlockBytes);
    if (!slots_->spill_->read(wanted.spilledAt, readBack_.get(), wanted.capacity)) {
        failed_ = true;
        std::fill_n(readBack_.get(), wanted.capacity, std::uint8_t{0});
    }
    return readBack_.get();
}

std::uint8_t CdbWriter::PackedSlots::Reader::nextByte() {
    if (at_ == end_) {
        const std::size_t block = nextBlock_++;
        at_ = bytesOf(block);
        end_ = at_ + slots_->blocks_[block].capacity;
    }
    return *at_++;
}

CdbWriter::Slot CdbWriter::PackedSlots::Reader::next() {
    std::uint32_t hash = 0;
    std::uint64_t distance = 0;
    // A record that had the room when it was packed lies whole in its block.
    if (end_ - at_ >= static_cast<std::ptrdiff_t>(kMaxPackedBytes)) {
        at_ = unpackWhole(at_, hash, distance);
    } else {
        unpack([&] { return nextByte(); }, hash, distance);
    }
    position_ += distance;
    ++read_;
    // The packed bytes leave out the hash's low byte, which is the table they all belong to.
    return {hash | slots_->table_, position_};
}

std::uint32_t& CdbWriter::Table::latestWith(std::uint32_t hash) {
    const std::size_t mask = latest.size() - 1;
    // The hashes of similar keys lie close together; multiplying scatters them.
    std::size_t slot = (hash * 0x9e3779b97f4a7c15U >> 32) & mask;
    while (latest[slot] != 0 && unpacked[latest[slot] - 1].hash != hash)
        slot = (slot + 1) & mask;
    return latest[slot];
}

void CdbWriter::Table::updateIndex() {
    if (!unpacking) {
        records.keepInMemory();
        unpacking.emplace(records);
    }
    while (!unpacking->atEnd())
        unpacked.push_back(unpacking->next());
    if (latest.size() <= 2 * unpacked.size()) {
        latest.assign(std::bit_ceil(2 * unpacked.size() + 1), 0);
        earlier.clear();
    }
    while (earlier.size() < unpacked.size()) {
        std::uint32_t& record = latestWith(unpacked[earlier.size()].hash);
        earlier.push_back(record);
        record = static_cast<std::uint32_t>(earlier.size());
    }
}

int CdbWriter::exists(std::string_view key) {
    fileRecent();
    const std::uint32_t hash = cdbHash(key);
    Table& table = tables_[cdbTableOf(hash)];
    table.updateIndex();
    if (table.unpacking->failed())
        return -1;
    for (auto record = table.latestWith(hash); record != 0; record = table.earlier[record - 1]) {
        if (const int match = hasKeyAt(table.unpacked[record - 1].position, key); match != 0)
            return match;
    }
    return 0;
}

int CdbWriter::hasKeyAt(std::uint64_t position, std::string_view key) {
    // Only whole records are flushed, so this one is either in the buffer or in the file.
    std::string start(std::min(kLengthsSize + key.size(), endOfData() - position), '\0');
    if (position >= numFlushed_) {
        buffer_.view().copy(start.data(), start.size(), position - numFlushed_);
    } else {
        const std::int64_t numRead = file_.readAt(position, start.data(), start.size());
        if (numRead < 0 || std::uint64_t(numRead) < std::min(start.size(), numFlushed_ - position))
            return -1;
    }
    return loadLittleEndian<std::uint32_t>(start.data()) == key.size() &&
           std::string_view(start).substr(kLengthsSize) == key;
}

/// Puts each record into its first slot or the next free one.
bool CdbWriter::layOut(const PackedSlots& records, std::vector<Slot>& slots) {
    const auto numSlots = static_cast<std::uint32_t>(2 * records.size());
    slots.assign(numSlots, Slot{});
    // A taken slot points ahead, so that many records of one key need not walk past each other.
    std::vector<std::uint32_t> ahead(numSlots);
    std::iota(ahead.begin(), ahead.end(), 0);
    if (numSlots == 0)
        return true;
    // As cdbFirstSlot() has it.
    const Remainders firstSlots(numSlots);
    PackedSlots::Reader reader(records);
    while (!reader.atEnd()) {
        const Slot record = reader.next();
        std::uint32_t slot = firstSlots.of(record.hash / kCdbTables);
        while (ahead[slot] != slot) {
            ahead[slot] = ahead[ahead[slot]];
            slot = ahead[slot];
        }
        slots[slot] = record;
        ahead[slot] = slot + 1 == numSlots ? 0 : slot + 1;
    }
    return !reader.failed();
}

int CdbWriter::finish() {
    fileRecent();
    std::string header;
    std::vector<Slot> slots;
    for (Table& table : tables_) {
        if (table.records.size() > UINT32_MAX / 2)
            return tooLarge();
        if (!layOut(table.records, slots))
            return -1;
        table = {};
        appendLittleEndian(header, endOfData());
        appendLittleEndian(header, static_cast<std::uint32_t>(slots.size()));
        // A large table goes to the file from where it was laid out, as a large value does.
        const std::string_view bytes = bytesOf(slots.data(), slots.size());
        if (bytes.size() >= kBufferSize) {
            if (!writeThrough(bytes))
                return -1;
        } else {
            buffer_.append(bytes);
            if (!flushIfFull())
                return -1;
        }
    }
    for (const std::string_view bytes : {bytesOf(&kCdbWidths, 1), kCdbSignature, kCdbVersion})
        buffer_.append(bytes);
    return flush() && file_.writeAllAt(0, header) ? 0 : -1;
}

} // namespace kestrix_internal
