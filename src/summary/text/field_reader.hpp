#pragma once

#include "platform/numbers.hpp"

#include <algorithm>
#include <string_view>

namespace kestrix_internal {

/// Reads the fields of one value from left to right, as `getNextSubStr` cuts them, and remembers
/// the name of the first that is missing. A missing field reads as empty, or 0.
///
/// It is all inline because a summary reads tens of millions of fields.
class FieldReader {
public:
    explicit FieldReader(std::string_view value) : rest_(value) {}

    /// Whether the last field has been read. Even an empty value has one field.
    bool atEnd() const { return atEnd_; }

    /// The name of the first field that was asked for past the end; null if all were there.
    const char* missing() const { return missing_; }

    std::string_view text(const char* name, char delimiter = ',') {
        if (!begin(name))
            return {};
        // Fields are a few characters long: too short for memchr to pay.
        return take(std::find(rest_.begin(), rest_.end(), delimiter) - rest_.begin(), 1);
    }

    int integer(const char* name, char delimiter = ',') { return toInt(text(name, delimiter)); }
    double real(const char* name, char delimiter = ',') { return toDouble(text(name, delimiter)); }

    /// A field in double quotes, which may hold the delimiter itself.
    std::string_view quoted(const char* name, char delimiter) {
        if (!begin(name))
            return {};
        if (rest_.starts_with('"'))
            rest_.remove_prefix(1);
        const char closing[] = {'"', delimiter};
        return take(rest_.find(std::string_view(closing, sizeof closing)), sizeof closing);
    }

private:
    bool begin(const char* name) {
        if (atEnd_) {
            missing_ = missing_ ? missing_ : name;
            return false;
        }
        while (rest_.starts_with(' ') || rest_.starts_with('\t'))
            rest_.remove_prefix(1);
        return true;
    }

    std::string_view take(std::size_t length, std::size_t delimiterLength) {
        const std::string_view field = rest_.substr(0, length);
        atEnd_ = length >= rest_.size();
        rest_.remove_prefix(atEnd_ ? rest_.size() : length + delimiterLength);
        return field;
    }

    std::string_view rest_;
    const char* missing_ = nullptr;
    bool atEnd_ = false;
};

/// A results file writes "-1" where there is nothing to say, or leaves the line out.
constexpr bool isAbsent(std::string_view value) {
    return value.empty() || value == "-1";
}

} // namespace kestrix_internal
