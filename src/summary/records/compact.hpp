#pragma once

// Building blocks that keep a match small: a summary holds millions of them.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace kestrix_internal {

/// An optional value that costs one pointer while it is absent.
template <class T>
class Boxed {
public:
    Boxed() = default;
    Boxed(const Boxed& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(Boxed other) noexcept {
        value_ = std::move(other.value_);
        return *this;
    }

    template <class... Args>
    T& emplace(Args&&... args) {
        value_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *value_;
    }
    void reset() { value_.reset(); }

    explicit operator bool() const { return value_ != nullptr; }
    T* get() const { return value_.get(); }
    T& operator*() const { return *value_; }
    T* operator->() const { return value_.get(); }

private:
    std::unique_ptr<T> value_;
};

/// A text that allocates only when it is longer than `Capacity`.
template <std::size_t Capacity>
class InlineText {
    static_assert(Capacity <= UINT8_MAX);

public:
    InlineText() = default;
    template <std::convertible_to<std::string_view> Text>
    InlineText(const Text& text) {
        append(text);
    }

    void append(std::string_view text) {
        if (long_) {
            long_->append(text);
        } else if (text.size() <= Capacity - size_) {
            std::ranges::copy(text, short_.begin() + size_);
            size_ += static_cast<std::uint8_t>(text.size());
        } else {
            long_.emplace(view()).append(text);
        }
    }

    /// Makes the text `size` characters long and has `write` fill them in at the pointer that it
    /// is given, which must not point into this text's own characters: a text made of pieces is
    /// then written once, straight where it is kept.
    template <class Write>
    void assign(std::size_t size, Write write) {
        if (size <= Capacity) {
            long_.reset();
            write(short_.data());
            size_ = static_cast<std::uint8_t>(size);
        } else {
            write(long_.emplace(size, '\0').data());
            size_ = 0;
        }
    }

    std::string_view view() const {
        return long_ ? std::string_view(*long_) : std::string_view(short_.data(), size_);
    }

private:
    Boxed<std::string> long_;
    std::uint8_t size_ = 0;
    std::array<char, Capacity> short_{};
};

} // namespace kestrix_internal
