/*
 * Copies numbers to and from raw bytes with memcpy, since reading through a cast pointer would be
 * undefined at an unaligned address. The host's order is used as it is, which the assertion below
 * makes the stored order.
 */
#pragma once

// Integers and doubles as files store them: least significant byte first, at any alignment.

#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

namespace kestrix_internal {

static_assert(std::endian::native == std::endian::little,
              "a big-endian port must swap the bytes here");

template <typename Number>
requires std::is_arithmetic_v<Number> Number loadLittleEndian(const void* bytes) {
    Number value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <typename Number>
requires std::is_arithmetic_v<Number>
void storeLittleEndian(void* bytes, Number value) {
    std::memcpy(bytes, &value, sizeof value);
}

template <typename Number>
requires std::is_arithmetic_v<Number>
void appendLittleEndian(std::string& bytes, Number value) {
    // The argument's type sets the width: a 32-bit 1 adds 01 00 00 00.
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace kestrix_internal
