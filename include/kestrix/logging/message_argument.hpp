#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <type_traits>

namespace kestrix_internal {

/// One value for a placeholder of a message text, with its type erased so that the formatter stays
/// out of the headers. It borrows texts and objects for the length of one call.
struct MessageArgument {
    enum class Kind { kSigned, kUnsigned, kReal, kCharacter, kText, kPointer, kStreamable };

    template <typename T>
    explicit MessageArgument(const T& value) {
        if constexpr (std::is_same_v<T, char>) {
            kind = Kind::kCharacter;
            integer = value;
        } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
            kind = std::is_unsigned_v<T> ? Kind::kUnsigned : Kind::kSigned;
            integer = static_cast<std::int64_t>(value);
            isWide = sizeof(T) > sizeof(std::int32_t);
        } else if constexpr (std::is_floating_point_v<T>) {
            kind = Kind::kReal;
            real = static_cast<double>(value);
        } else if constexpr (std::is_convertible_v<const T&, const char*>) {
            const char* characters = value;
            kind = Kind::kText;
            text = characters != nullptr ? characters : "(null)";
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            kind = Kind::kText;
            text = value;
        } else if constexpr (std::is_pointer_v<T>) {
            kind = Kind::kPointer;
            pointer = value;
        } else {
            kind = Kind::kStreamable;
            pointer = &value;
            write = [](std::ostream& out, const void* object) {
                out << *static_cast<const T*>(object);
            };
        }
    }

    Kind kind;
    bool isWide = false; ///< an integer of more than 32 bits
    std::int64_t integer = 0;
    double real = 0;
    std::string_view text;
    const void* pointer = nullptr;
    void (*write)(std::ostream&, const void*) = nullptr;
};

} // namespace kestrix_internal
