#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zentavo {

class zv_tinycdb;

/// A record of typed values as bytes, to be stored in a zv_tinycdb or a zv_cache_file.
///
/// Values are read back in the order in which they were added; nothing marks their types. Numbers
/// are little-endian, a bool takes four bytes, and a text is a 32-bit length and its bytes.
/// Reading past the end gives 0 or empty text and sets isOverExhausted().
class zv_cache_stream {
public:
    zv_cache_stream() = default;
    zv_cache_stream(const zv_cache_stream&) = default;
    zv_cache_stream& operator=(const zv_cache_stream&) = default;
    virtual ~zv_cache_stream();

    void add(int value);
    void add(unsigned int value);
    /// Each 64-bit type takes eight bytes: `long` and `long long` are both 64-bit types here.
    void add(std::int64_t value);
    void add(std::uint64_t value);
    void add(long long value);
    void add(unsigned long long value);
    void add(double value);
    void add(bool value);
    void add(const std::string& text);
    void add(const char* text);
    void add(const char* text, std::size_t length);

    /// Appends bytes without a length.
    void addBytes(const void* bytes, std::size_t length);

    /// Makes room for that many more bytes.
    void reserve(std::size_t length);

    /// Empties the stream and resets isOverExhausted(); the identifier stays.
    void clear();

    int getInt32();
    unsigned int getUnsigned32();
    std::int64_t getInt64();
    std::uint64_t getUnsigned64();
    double getDouble();
    bool getBool();
    std::string getString();

    /// Leaves `destination` untouched if fewer than `length` bytes remain.
    void getBytes(void* destination, std::size_t length);

    unsigned int getBytesAvailable() const;
    bool isOverExhausted() const { return isOverExhausted_; }

    /// All bytes of the stream; null if it is empty.
    const char* getBuffer() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    unsigned int getBufferLength() const { return static_cast<unsigned int>(bytes_.size()); }

    /// The number under which a zv_cache_file keeps the stream, or -1.
    std::int64_t getId() const { return id_; }
    void setId(std::int64_t id) { id_ = id; }

    /// Stores the stream as the value of `key` in a file that is being created.
    bool save(zv_tinycdb& file, std::string_view key) const;

private:
    friend class zv_cache_file;

    static constexpr std::int64_t kNoId = -1;

    std::size_t remaining() const;
    template <typename Number>
    Number get();

    std::int64_t id_ = kNoId;
    std::size_t position_ = 0;
    std::string bytes_;
    bool isOverExhausted_ = false;
};

} // namespace zentavo
