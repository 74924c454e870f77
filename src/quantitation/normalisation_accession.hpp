#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <utility>

namespace kestrix_internal {

/// The database of a listed normalisation protein that names none: any database.
constexpr int kAnyNormalisationDatabase = -1;

/// "2::ACCESSION" names database 2; anything else is an accession of any database
/// (`kAnyNormalisationDatabase`).
inline std::pair<std::string, int> splitDatabasePrefix(const std::string& text) {
    const auto colons = text.find("::");
    if (text.size() < 2 || colons == std::string::npos || colons == 0)
        return {text, kAnyNormalisationDatabase};
    const std::string_view digits(text.data(), colons);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos)
        return {text, kAnyNormalisationDatabase};
    int db = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), db);
    if (error != std::errc() || end != digits.data() + digits.size())
        return {text, kAnyNormalisationDatabase};
    return {text.substr(colons + 2), db};
}

} // namespace kestrix_internal
