/*
 * Packs numbers and strings into one byte string in little-endian form and reads them back from a
 * moving position; bytes_ and position_ are the state that writing and reading share. Nothing in
 * the bytes tells the type of a value, so a reader must ask for the values in the order and the
 * widths in which they were added. A read past the end gives zero or an empty string and sets
 * isOverExhausted_, which no later read resets. save() stores the whole buffer, wherever the read
 * position stands.
 */
#include "kestrix/storage/cache_stream.hpp"

#include "kestrix/storage/tiny_cdb.hpp"
#include "platform/little_endian.hpp"
#include "platform/text.hpp"

#include <limits>

namespace zentavo {

using namespace kestrix_internal;

zv_cache_stream::~zv_cache_stream() = default;

void zv_cache_stream::add(int value) {
    appendLittleEndian(bytes_, value);
}

void zv_cache_stream::add(unsigned int value) {
    appendLittleEndian(bytes_, value);
}

void zv_cache_stream::add(std::int64_t value) {
    appendLittleEndian(bytes_, value);
}

void zv_cache_stream::add(std::uint64_t value) {
    appendLittleEndian(bytes_, value);
}

// The library is built for 64-bit Linux, where std::int64_t is `long`.
static_assert(sizeof(long long) == sizeof(std::int64_t));

// A type of its own beside `long`, even at the same size: without this overload such a call would
// be ambiguous.
void zv_cache_stream::add(long long value) {
    add(static_cast<std::int64_t>(value));
}

void zv_cache_stream::add(unsigned long long value) {
    add(static_cast<std::uint64_t>(value));
}

void zv_cache_stream::add(double value) {
    appendLittleEndian(bytes_, value);
}

void zv_cache_stream::add(bool value) {
    // Goes out as an int, since getBool() reads through getInt32().
    add(value ? 1 : 0);
}

void zv_cache_stream::add(const std::string& text) {
    add(text.data(), text.size());
}

void zv_cache_stream::add(const char* text) {
    add(text, viewOf(text).size());
}

void zv_cache_stream::add(const char* text, std::size_t length) {
    // The narrowed length serves both the prefix and the bytes, so that the two agree: "abc" takes
    // 4 + 3 = 7 bytes.
    const auto storedLength = static_cast<unsigned int>(length);
    add(storedLength);
    addBytes(text, storedLength);
}

void zv_cache_stream::addBytes(const void* bytes, std::size_t length) {
    if (length > 0)
        bytes_.append(static_cast<const char*>(bytes), length);
}

void zv_cache_stream::reserve(std::size_t length) {
    bytes_.reserve(bytes_.size() + length);
}

void zv_cache_stream::clear() {
    bytes_.clear();
    position_ = 0;
    isOverExhausted_ = false;
}

std::size_t zv_cache_stream::remaining() const {
    // After a failed read the position may lie past the end, where a plain subtraction would wrap.
    return bytes_.size() - std::min(position_, bytes_.size());
}

unsigned int zv_cache_stream::getBytesAvailable() const {
    return static_cast<unsigned int>(remaining());
}

void zv_cache_stream::getBytes(void* destination, std::size_t length) {
    if (length > remaining())
        isOverExhausted_ = true;
    else if (length > 0)
        bytes_.copy(static_cast<char*>(destination), length, position_);
    // Also after a failure, so that no later read takes the rest for another value.
    position_ += std::min(length, std::numeric_limits<std::size_t>::max() - position_);
}

template <typename Number>
Number zv_cache_stream::get() {
    // getBytes() leaves the buffer alone when it fails, so that the zeros give a defined result.
    char bytes[sizeof(Number)] = {};
    getBytes(bytes, sizeof bytes);
    return loadLittleEndian<Number>(bytes);
}

int zv_cache_stream::getInt32() {
    return get<std::int32_t>();
}

unsigned int zv_cache_stream::getUnsigned32() {
    return get<std::uint32_t>();
}

std::int64_t zv_cache_stream::getInt64() {
    return get<std::int64_t>();
}

std::uint64_t zv_cache_stream::getUnsigned64() {
    return get<std::uint64_t>();
}

double zv_cache_stream::getDouble() {
    return get<double>();
}

bool zv_cache_stream::getBool() {
    return getInt32() != 0;
}

std::string zv_cache_stream::getString() {
    const std::size_t length = getUnsigned32();
    // Tested before the string is made, so that a false length allocates nothing.
    if (length > remaining()) {
        isOverExhausted_ = true;
        return {};
    }
    std::string text(length, '\0');
    getBytes(text.data(), length);
    return text;
}

bool zv_cache_stream::save(zv_tinycdb& file, std::string_view key) const {
    return file.saveValueForKey(key, bytes_);
}

} // namespace zentavo
