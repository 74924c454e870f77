#pragma once

#include <cstddef>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace kestrix_internal {

/// Maps `bytes` of zeroed memory from the system, or grows such a mapping of `oldBytes` to
/// `newBytes`, keeping its contents; the mapping may move, but its pages are not copied. Throws
/// std::bad_alloc where the memory cannot be had. Both sizes are multiples of mappedPageSize().
void* growMapping(void* memory, std::size_t oldBytes, std::size_t newBytes);
void unmapMapping(void* memory, std::size_t bytes) noexcept;
std::size_t mappedPageSize();

/// An array of plain values that is only appended to, and grows without copying them.
///
/// A vector that doubles holds up to three times its length while it moves its values, which is
/// too much for a list of millions that is filled while much else is held. This one's memory is
/// mapped from the system, and growing it remaps those pages elsewhere if it must. Pages that are
/// never written take no memory. Growing invalidates pointers into it.
template <class T>
class MappedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    MappedArray() = default;
    MappedArray(const MappedArray&) = delete;
    MappedArray& operator=(const MappedArray&) = delete;
    MappedArray(MappedArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    MappedArray& operator=(MappedArray&& other) noexcept {
        MappedArray(std::move(other)).swap(*this);
        return *this;
    }
    ~MappedArray() { release(); }

    void push_back(const T& value) {
        if (size_ == capacity_)
            grow();
        new (data_ + size_++) T(value);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    std::span<T> span() { return {data_, size_}; }

    /// Makes an empty array `count` values long, each of zero bytes, to be written in any order.
    void resizeEmpty(std::size_t count) {
        while (capacity_ < count)
            grow();
        size_ = count;
    }

    /// Gives the memory back.
    void release() noexcept {
        if (data_)
            unmapMapping(data_, capacity_ * sizeof(T));
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

private:
    /// The first mapping; later ones double it.
    static constexpr std::size_t kFirstBytes = std::size_t{1} << 20;

    void swap(MappedArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    void grow() {
        const std::size_t oldBytes = capacity_ * sizeof(T);
        std::size_t newBytes = oldBytes == 0 ? kFirstBytes : 2 * oldBytes;
        // A whole number of values in a whole number of pages.
        const std::size_t unit = mappedPageSize() * sizeof(T);
        newBytes = (newBytes + unit - 1) / unit * unit;
        data_ = static_cast<T*>(growMapping(data_, oldBytes, newBytes));
        capacity_ = newBytes / sizeof(T);
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace kestrix_internal
