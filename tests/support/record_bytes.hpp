#pragma once

#include "kestrix/storage/cache_stream.hpp"
#include "platform/little_endian.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace kestrix_test {

/// The bytes of a stored record, written by hand as files hold them: integers and doubles
/// little-endian, a text as its 32-bit length and its bytes.
struct RecordBytes {
    RecordBytes& i32(std::int32_t value) {
        kestrix_internal::appendLittleEndian(text, value);
        return *this;
    }
    RecordBytes& i64(std::int64_t value) {
        kestrix_internal::appendLittleEndian(text, value);
        return *this;
    }
    RecordBytes& f64(double value) {
        kestrix_internal::appendLittleEndian(text, value);
        return *this;
    }
    RecordBytes& f64s(std::initializer_list<double> values) {
        for (const double value : values)
            f64(value);
        return *this;
    }
    RecordBytes& str(const std::string& value) {
        i32(static_cast<std::int32_t>(value.size()));
        text += value;
        return *this;
    }
    zentavo::zv_cache_stream stream() const {
        zentavo::zv_cache_stream result;
        result.addBytes(text.data(), text.size());
        return result;
    }

    std::string text;
};

/// What a stream holds, as text.
inline std::string bytesOf(const zentavo::zv_cache_stream& stream) {
    return {stream.getBuffer() ? stream.getBuffer() : "", stream.getBufferLength()};
}

} // namespace kestrix_test
