/*
 * Opens a constant database and looks keys up in it by hash. init() maps the file, settles the
 * field widths from the trailer or falls back to the classic ones, and keeps a copy of the header;
 * the other methods rely on those widths and on endOfRecords_. A lookup goes from a header entry
 * to a slot and on to a record: findFirst() picks the table, findNext() steps through its slots
 * and matchRecord() compares the key, with slots and records read through the cursor's window.
 * Offsets into the mapping equal positions in the file, and the bytes themselves come through file
 * reads.
 */
#include "storage/cdb_reader.hpp"

#include "platform/little_endian.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace kestrix_internal {
namespace {

/// A lookup that reads the file reads this many slots at first: at the tables' load of a half, a
/// key's run of slots rarely holds more. Each byte more is copied by every read.
constexpr std::size_t kSlotsRead = 4;
/// A run that goes on beyond those is read this many slots at a time: it is a long one, or that of
/// a key with many records, where many keys share a hash.
constexpr std::size_t kMoreSlotsRead = 40;
/// Enough for the lengths, the key and the value of an ordinary record.
constexpr std::size_t kRecordRead = 128;
/// What a walk over the records reads at a time.
constexpr std::size_t kWalkBlock = 64 * 1024;

// Widths other than 4 and 8 fill the low bytes of a zeroed number, which gives the value on a
// little-endian machine. A width above 8 would overrun the number; arePossible() rules that out
// before a trailer's widths are used here.
std::uint64_t numberAt(const char* bytes, std::uint32_t width) {
    if (width == sizeof(std::uint32_t))
        return loadLittleEndian<std::uint32_t>(bytes);
    if (width == sizeof(std::uint64_t))
        return loadLittleEndian<std::uint64_t>(bytes);
    std::uint64_t number = 0;
    std::memcpy(&number, bytes, width);
    return number;
}

// A header entry is a position and a count, a slot is a hash and a position, and the one width
// `entry` serves for both; hence hash and count must be equally wide. With a position of 8 and a
// count of 4, the entry is 12 and the header 256 * 12 = 3072.
bool arePossible(const CdbWidths& widths) {
    const auto fits = [](std::uint32_t width) { return width >= 1 && width <= 8; };
    return fits(widths.position) && fits(widths.count) && fits(widths.hash) &&
           fits(widths.keyLength) && fits(widths.valueLength) && widths.hash == widths.count &&
           widths.entry == widths.position + widths.count &&
           widths.header == kCdbTables * widths.entry;
}

} // namespace

CdbReader::InitResult CdbReader::init(File file) {
    release();
    const std::int64_t size = file.size();
    if (size < 0)
        return kNoSize;
    // A file shorter than the classic header stays unmapped, and the empty mapping then makes it
    // no database.
    if (size >= kCdbClassicWidths.header) {
        const void* address = mmap(nullptr, size, PROT_READ, MAP_SHARED, file.descriptor(), 0);
        if (address == MAP_FAILED)
            return kNoMapping;
        mapping_ = {static_cast<const char*>(address), static_cast<std::size_t>(size)};
    }
    if (mapping_.empty() || !readTrailer(file) || !readHeader(file)) {
        release();
        // Set after release(), whose munmap() could otherwise change errno.
        errno = EPROTO;
        return kNotADatabase;
    }
    // The tables follow the records, so that the position of table 0 is also where the records
    // end. The clamp keeps a wrong position between the header and the end of the data. An
    // unfinished file, with a header of zeros, gets the header's size as the end and thus has no
    // records.
    endOfRecords_ = std::clamp<std::uint64_t>(numberAt(header_.data(), widths_.position),
                                              widths_.header, data_.size());
    // Kept only once the checks have passed. Until here the reads go through the parameter, as
    // file_ is still empty.
    file_ = std::move(file);
    return kReady;
}

// Read rather than taken from the mapping, since the file may have been cut short since its size
// was taken.
bool CdbReader::readTrailer(const File& file) {
    data_ = mapping_;
    widths_ = kCdbClassicWidths;
    // The trailer takes 28 + 8 + 4 = 40 bytes, so that a file of up to 2088 bytes counts as
    // classic, as does a longer one without the signature.
    if (mapping_.size() <= kCdbClassicWidths.header + kCdbTrailerSize)
        return true;
    std::string trailer(kCdbTrailerSize, '\0');
    if (!file.readExactlyAt(static_cast<std::int64_t>(mapping_.size() - kCdbTrailerSize),
                            trailer.data(), trailer.size()))
        return false;
    if (!std::string_view(trailer).substr(sizeof widths_).starts_with(kCdbSignature))
        return true;
    std::memcpy(&widths_, trailer.data(), sizeof widths_);
    data_.remove_suffix(kCdbTrailerSize);
    // Must be settled before readHeader() sizes its buffer by these widths, and init() needs a
    // header no larger than the data for its clamp.
    return arePossible(widths_) && widths_.header <= data_.size();
}

bool CdbReader::readHeader(const File& file) {
    header_.resize(widths_.header);
    return file.readExactlyAt(0, header_.data(), header_.size());
}

// Brings the reader back to a state in which findFirst() finds nothing, since data_ is empty.
// Values found earlier point into the mapping and end with it.
void CdbReader::release() {
    if (!mapping_.empty())
        munmap(const_cast<char*>(mapping_.data()), mapping_.size());
    mapping_ = data_ = {};
    header_.clear();
    file_ = {};
    isCutShort_ = false;
    hasMetDamage_ = false;
}

// Halves the sum and not each count: two tables of 3 slots give 3 records, not 2.
std::uint64_t CdbReader::listedRecords() const {
    std::uint64_t slots = 0;
    for (std::size_t entry = 0; entry + widths_.entry <= header_.size(); entry += widths_.entry)
        slots += numberAt(header_.data() + entry + widths_.position, widths_.count);
    return slots / 2;
}

// Goes table by table, since equal keys have equal hashes and so belong in one table. Slots of one
// hash are gathered, and shareAKey() compares the keys of their records. Two slots that point to
// the same record count as a key listed twice. The first duplicate or unreadable part ends the
// search.
std::optional<bool> CdbReader::listsAKeyTwice() const {
    std::string slots;
    // The slots of each table are chained by some bits of their hash above those that chose the
    // table: keys of one hash share a chain, and the chains are short, so that only the few slots
    // of a chain are compared. For each chain its last slot, plus one, and above that whether the
    // chain is named among the long ones; for each slot the one before it in its chain.
    constexpr std::uint64_t kNamed = std::uint64_t{1} << 32;
    std::vector<std::uint64_t> lastOfChain;
    std::vector<std::uint32_t> before;
    std::vector<std::uint32_t> longChains;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> chain;
    std::vector<std::uint64_t> positions;
    for (std::size_t entry = 0; entry + widths_.entry <= header_.size(); entry += widths_.entry) {
        const std::uint64_t table = numberAt(header_.data() + entry, widths_.position);
        const std::uint64_t numSlots =
            numberAt(header_.data() + entry + widths_.position, widths_.count);
        if (numSlots == 0)
            continue;
        // Dividing the room, rather than multiplying the count, cannot overflow when counts are 8
        // bytes wide. The limit of 32 bits is there because slot numbers are held in 32 bits
        // below.
        if (table < endOfRecords_ || table > data_.size() || numSlots > UINT32_MAX ||
            numSlots > (data_.size() - table) / widths_.entry)
            return std::nullopt;
        slots.resize(static_cast<std::size_t>(numSlots * widths_.entry));
        if (!readAt(table, slots.data(), slots.size()))
            return std::nullopt;
        // 6 slots give 8 chains and the mask 7. Even for the largest count allowed, the mask fits
        // in 32 bits.
        const auto chainMask = static_cast<std::uint32_t>(std::bit_ceil(numSlots) - 1);
        lastOfChain.assign(std::size_t{chainMask} + 1, 0);
        // May still hold numbers from the table before. That does no harm, as an entry is written
        // before a chain can lead to it.
        before.resize(static_cast<std::size_t>(numSlots));
        longChains.clear();
        // Held apart from the widths, which the stores below could otherwise change for all the
        // compiler knows.
        const std::uint32_t hashWidth = widths_.hash;
        const std::uint32_t positionWidth = widths_.position;
        const std::uint32_t entryWidth = widths_.entry;
        const auto hashOf = [&](std::size_t slot) {
            return numberAt(slots.data() + slot * entryWidth, hashWidth);
        };
        const auto recordOf = [&](std::size_t slot) {
            return numberAt(slots.data() + slot * entryWidth + hashWidth, positionWidth);
        };
        const char* at = slots.data();
        for (std::uint32_t slot = 0; slot < numSlots; ++slot, at += entryWidth) {
            if (numberAt(at + hashWidth, positionWidth) == 0)
                continue;
            const auto link =
                static_cast<std::uint32_t>(numberAt(at, hashWidth) / kCdbTables) & chainMask;
            // If slots 2 and 5 share a chain, before[2] becomes 0, before[5] becomes 3 and the
            // last slot is stored as 6. The walk below then visits 5, then 2, and stops at the 0.
            const std::uint64_t held = lastOfChain[link];
            before[slot] = static_cast<std::uint32_t>(held);
            lastOfChain[link] = (held & kNamed) | (slot + 1);
            // True just for the second slot of a chain, so that a long chain is named once and a
            // chain of one slot not at all.
            if (held != 0 && !(held & kNamed)) {
                lastOfChain[link] |= kNamed;
                longChains.push_back(link);
            }
        }
        for (const std::uint32_t link : longChains) {
            chain.clear();
            for (auto slot = static_cast<std::uint32_t>(lastOfChain[link]); slot != 0;
                 slot = before[slot - 1])
                chain.emplace_back(hashOf(slot - 1), recordOf(slot - 1));
            // A chain may mix several hashes. Sorting brings equal ones together and, within a
            // hash, puts the positions in file order for the reads.
            std::ranges::sort(chain);
            for (auto run = chain.begin(); run != chain.end();) {
                const auto end = std::find_if(
                    run, chain.end(), [&](const auto& slot) { return slot.first != run->first; });
                if (end - run > 1) {
                    positions.clear();
                    for (auto slot = run; slot != end; ++slot)
                        positions.push_back(slot->second);
                    const std::optional<bool> shared = shareAKey(positions);
                    // An empty result differs from false as well, so that an unreadable record
                    // ends the search just as a duplicate does.
                    if (shared != false)
                        return shared;
                }
                run = end;
            }
        }
    }
    return false;
}

// Reads the keys whole and sorts them, so that equal ones become neighbours. A record that does
// not fit before the end of the records gives no answer, rather than false.
std::optional<bool> CdbReader::shareAKey(std::span<const std::uint64_t> positions) const {
    const std::uint64_t lengthsSize = widths_.keyLength + widths_.valueLength;
    std::vector<std::string> keys;
    // Sound records do not overlap, so that their keys take no more than the records do.
    std::uint64_t keyBytes = 0;
    std::string lengths(lengthsSize, '\0');
    for (const std::uint64_t position : positions) {
        if (position < widths_.header || position > endOfRecords_ ||
            endOfRecords_ - position < lengthsSize ||
            !readAt(position, lengths.data(), lengths.size()))
            return std::nullopt;
        const std::uint64_t keyLength = numberAt(lengths.data(), widths_.keyLength);
        keyBytes += keyLength;
        // The test above has shown that the lengths fit, so that the subtraction cannot wrap. Both
        // limits come before the key's memory is allocated.
        if (keyLength > endOfRecords_ - position - lengthsSize || keyBytes > endOfRecords_)
            return std::nullopt;
        std::string& key = keys.emplace_back(static_cast<std::size_t>(keyLength), '\0');
        if (!readAt(position + lengthsSize, key.data(), key.size()))
            return std::nullopt;
    }
    std::ranges::sort(keys);
    return std::ranges::adjacent_find(keys) != keys.end();
}

// Also false while no file is open, as header_ is then empty.
bool CdbReader::isFinished() const {
    return header_.find_first_not_of('\0') != std::string::npos;
}

const char* CdbReader::bytesAt(CdbFindCursor& cursor, std::uint64_t position, std::size_t length,
                               std::size_t toRead) const {
    std::string& window = cursor.window;
    // A window that covers the range is used again without a read. Otherwise a new one starts at
    // `position`: for a length of 12 and 48 to read, with 30 bytes of data left, it holds 30.
    if (window.empty() || position < cursor.windowStart ||
        position + length > cursor.windowStart + window.size()) {
        cursor.windowStart = position;
        window.resize(std::min(std::max(length, toRead), data_.size() - position));
        // Short where the file has shrunk since it was opened.
        if (!readAt(position, window.data(), window.size())) {
            // Emptied, so that no later call takes what a failed read left behind for bytes of the
            // file.
            window.clear();
            return nullptr;
        }
    }
    return window.data() + (position - cursor.windowStart);
}

std::string CdbReader::copyOf(CdbFindCursor& cursor, std::string_view value) const {
    // The value's address serves only to compute its position; the mapping is not touched. An
    // unreadable value looks like an empty one here, while findCopy() tells the two apart.
    const char* bytes = bytesAt(cursor, value.data() - data_.data(), value.size(), value.size());
    return bytes == nullptr ? std::string() : std::string(bytes, value.size());
}

std::optional<std::string> CdbReader::findCopy(std::string_view key) const {
    CdbFindCursor cursor;
    std::string_view value;
    // Both no match and damage give nothing. A short value needs no further read, since
    // matchRecord() has usually left the start of the record in the window.
    if (findFirst(cursor, key) != 1 || findNext(cursor, value) != 1)
        return std::nullopt;
    const char* bytes = bytesAt(cursor, value.data() - data_.data(), value.size(), value.size());
    if (bytes == nullptr)
        return std::nullopt;
    return std::string(bytes, value.size());
}

bool CdbReader::readPartOf(std::string_view value, std::uint64_t offset, char* into,
                           std::size_t length) const {
    // The offset is tested first, so that the subtraction after it cannot wrap.
    if (value.data() < data_.data() || value.data() + value.size() > data_.data() + data_.size() ||
        offset > value.size() || length > value.size() - offset)
        return false;
    const auto position = static_cast<std::int64_t>(value.data() - data_.data() + offset);
    return readAt(static_cast<std::uint64_t>(position), into, length);
}

// Steps back from the value over the key and the lengths: a value at 3085 after a key of 5 bytes
// and lengths of 8 belongs to the record at 3072. Nothing is checked, so both must come from the
// same match.
std::uint64_t CdbReader::recordOf(std::string_view key, std::string_view value) const {
    return static_cast<std::uint64_t>(value.data() - data_.data()) - key.size() -
           (widths_.keyLength + widths_.valueLength);
}

// Follows the lengths from record to record: from 3072, with lengths of 8 bytes, a key of 5 and a
// value of 10, the next is at 3095. The record at `last` is visited too. A step that lands beyond
// it gives false, though keys have been visited by then.
bool CdbReader::walkRecords(std::uint64_t first, std::uint64_t last, std::string_view prefix,
                            const std::function<void(std::string_view key)>& visit) const {
    const std::uint64_t lengthsSize = widths_.keyLength + widths_.valueLength;
    if (first < widths_.header || last < first || last > endOfRecords_ ||
        endOfRecords_ - last < lengthsSize || lengthsSize + prefix.size() > kWalkBlock)
        return false;
    std::string block(std::min<std::uint64_t>(kWalkBlock, endOfRecords_ - first), '\0');
    std::uint64_t blockStart = first;
    std::uint64_t blockEnd = first;
    // Makes the block hold `length` bytes from `position` on, which lie within the records.
    const auto hold = [&](std::uint64_t position, std::uint64_t length) {
        if (position >= blockStart && position + length <= blockEnd)
            return true;
        const std::uint64_t size = std::min<std::uint64_t>(kWalkBlock, endOfRecords_ - position);
        blockStart = position;
        blockEnd = position + size;
        return readAt(position, block.data(), size);
    };
    for (std::uint64_t position = first;;) {
        const std::uint64_t keyStart = position + lengthsSize;
        if (endOfRecords_ - position < lengthsSize ||
            !hold(position, std::min(lengthsSize + prefix.size(), endOfRecords_ - position)))
            return false;
        const char* lengths = block.data() + (position - blockStart);
        const std::uint64_t keyLength = numberAt(lengths, widths_.keyLength);
        const std::uint64_t valueLength =
            numberAt(lengths + widths_.keyLength, widths_.valueLength);
        const std::uint64_t room = endOfRecords_ - keyStart;
        if (keyLength > room || valueLength > room - keyLength)
            return false;
        // The room tested above shows that a key at least as long as the prefix lies within the
        // records, so that the bytes compared here are held.
        if (keyLength >= prefix.size() &&
            std::string_view(lengths + lengthsSize, prefix.size()) == prefix &&
            lengthsSize + keyLength <= kWalkBlock) {
            // This may start the block anew, which is why the key is addressed from blockStart
            // below and no longer through `lengths`.
            if (!hold(position, lengthsSize + keyLength))
                return false;
            visit({block.data() + (keyStart - blockStart), static_cast<std::size_t>(keyLength)});
        }
        if (position == last)
            return true;
        position = keyStart + keyLength + valueLength;
        if (position > last)
            return false;
    }
}

bool CdbReader::readRecords(
    std::uint64_t first, std::size_t span, std::string& block,
    const std::function<void(std::string_view key, std::string_view value)>& visit) const {
    const std::uint64_t lengthsSize = widths_.keyLength + widths_.valueLength;
    if (first < widths_.header || first >= endOfRecords_)
        return false;
    block.resize(std::min<std::uint64_t>(span, endOfRecords_ - first));
    if (!readAt(first, block.data(), block.size())) {
        block.clear();
        return false;
    }
    // A record cut off by the end of the block ends the loop without failing. True without a visit
    // can thus mean that `span` was too small for the first record. As only whole records are
    // stepped over, `at` cannot pass the end of the block and the subtractions cannot wrap.
    for (std::uint64_t at = 0; block.size() - at >= lengthsSize;) {
        const std::uint64_t keyLength = numberAt(block.data() + at, widths_.keyLength);
        const std::uint64_t valueLength =
            numberAt(block.data() + at + widths_.keyLength, widths_.valueLength);
        const std::uint64_t room = block.size() - at - lengthsSize;
        if (keyLength > room || valueLength > room - keyLength)
            break;
        const std::string_view record = std::string_view(block).substr(at + lengthsSize);
        visit(record.substr(0, keyLength), record.substr(keyLength, valueLength));
        at += lengthsSize + keyLength + valueLength;
    }
    return true;
}

void CdbReader::noteDamage() const {
    // Relaxed order is enough, since the flag announces no other data.
    hasMetDamage_.store(true, std::memory_order_relaxed);
}

int CdbReader::damaged() const {
    noteDamage();
    errno = EPROTO;
    return -1;
}

bool CdbReader::readAt(std::uint64_t position, char* into, std::size_t length) const {
    // The mapping starts at offset 0, so that positions in it serve as file offsets. A read that
    // fails for whatever cause sets the flag.
    if (file_.readExactlyAt(static_cast<std::int64_t>(position), into, length))
        return true;
    isCutShort_ = true;
    return false;
}

int CdbReader::find(std::string_view key, std::string_view& value) const {
    CdbFindCursor cursor;
    const int ready = findFirst(cursor, key);
    // `value` is set only when the result is 1.
    return ready == 1 ? findNext(cursor, value) : ready;
}

int CdbReader::findFirst(CdbFindCursor& cursor, std::string_view key) const {
    // A used cursor starts afresh, its window included. It holds a view of the key, whose bytes
    // must last as long as the walk.
    cursor = {key, cdbHash(key)};
    if (data_.empty())
        return 0;
    // Needs no read of the file, as the header was copied at opening. The key "a" has the hash
    // 177604, which gives table 196 and, in a table of 4 slots, the first slot 693 % 4 = 1.
    const char* entry = header_.data() + cdbTableOf(cursor.hash) * widths_.entry;
    const std::uint64_t table = numberAt(entry, widths_.position);
    const std::uint64_t numSlots = numberAt(entry + widths_.position, widths_.count);
    if (numSlots == 0)
        return 0;
    // The count is limited to 32 bits before it is multiplied, so that the product cannot
    // overflow.
    if (table < endOfRecords_ || table > data_.size() || numSlots > UINT32_MAX ||
        numSlots * widths_.entry > data_.size() - table)
        return damaged();
    cursor.table = table;
    cursor.numSlots = cursor.slotsLeft = static_cast<std::uint32_t>(numSlots);
    cursor.slot = cdbFirstSlot(cursor.hash, cursor.numSlots);
    return 1;
}

// A match returns with the cursor already past its slot, so that the next call goes on to the
// key's next record. Counting slotsLeft down ends the walk after one round even if no slot is
// empty.
int CdbReader::findNext(CdbFindCursor& cursor, std::string_view& value) const {
    while (cursor.slotsLeft > 0) {
        // The two are equal only at the first slot. matchRecord() reads into the same window, so
        // that the slots after a record often have to be read again, now 40 at a time.
        const std::size_t slotsToRead =
            cursor.slotsLeft == cursor.numSlots ? kSlotsRead : kMoreSlotsRead;
        const char* slot =
            bytesAt(cursor, cursor.table + std::uint64_t{cursor.slot} * widths_.entry,
                    widths_.entry, slotsToRead * widths_.entry);
        if (slot == nullptr)
            return damaged();
        const std::uint64_t record = numberAt(slot + widths_.hash, widths_.position);
        // An empty slot ends the run that could hold the key. The cursor stays on it, so that a
        // further call gives 0 again.
        if (record == 0)
            return 0;
        --cursor.slotsLeft;
        if (++cursor.slot == cursor.numSlots)
            cursor.slot = 0;
        // Spares a read of the record where the hash already differs.
        if (numberAt(slot, widths_.hash) != cursor.hash)
            continue;
        if (const int match = matchRecord(cursor, record, value); match != 0)
            return match;
    }
    return 0;
}

// Gives 1 for the key sought, 0 to let findNext() go on and -1 for damage that ends the lookup.
int CdbReader::matchRecord(CdbFindCursor& cursor, std::uint64_t position,
                           std::string_view& value) const {
    const std::string_view key = cursor.key;
    const std::uint32_t lengthsSize = widths_.keyLength + widths_.valueLength;
    // The end of the records is at least the header's size, which is 512 bytes or more, so that
    // the subtraction cannot wrap.
    if (position > endOfRecords_ - lengthsSize)
        return damaged();
    // A slot that points into the header is damage too, but the lookup goes on past it, as it
    // goes past the record of another key.
    if (position < widths_.header)
        noteDamage();
    const char* lengths = bytesAt(cursor, position, lengthsSize, kRecordRead);
    if (lengths == nullptr)
        return damaged();
    const std::uint64_t keyLength = numberAt(lengths, widths_.keyLength);
    const std::uint64_t valueLength = numberAt(lengths + widths_.keyLength, widths_.valueLength);
    const std::string_view rest = data_.substr(0, endOfRecords_).substr(position + lengthsSize);
    // Whatever its key, a record that runs past the records is damage. That of another key is
    // only noted: it spoils no lookup of this one.
    const bool runsPast = keyLength > rest.size() || valueLength > rest.size() - keyLength;
    if (keyLength != key.size()) {
        if (runsPast)
            noteDamage();
        return 0;
    }
    if (key.size() > rest.size())
        return damaged();
    // With lengths of 8 bytes, a window of 128 from the record's start already holds a key of up
    // to 120. A longer key replaces the window, after which `lengths` is no longer valid.
    const char* stored = bytesAt(cursor, position + lengthsSize, key.size(), kRecordRead);
    if (stored == nullptr)
        return damaged();
    if (std::string_view(stored, key.size()) != key) {
        if (runsPast)
            noteDamage();
        return 0;
    }
    // The key is the one sought here, so that a value without room fails the lookup instead of
    // being passed over.
    if (runsPast)
        return damaged();
    // Locates the value without reading it.
    value = rest.substr(key.size(), valueLength);
    return 1;
}

} // namespace kestrix_internal
