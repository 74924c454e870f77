#pragma once

// Lookups by a caller's number, which give an empty entry for a number that has none.

#include <cstdint>
#include <iterator>
#include <map>
#include <ranges>

namespace kestrix_internal {

/// Counts from 1.
template <std::ranges::random_access_range List>
const typename List::value_type& entryOf(const List& list, std::int64_t number) {
    static const typename List::value_type none{};
    return number >= 1 && number <= std::ssize(list) ? list[number - 1] : none;
}

template <typename Key, typename Value>
const Value& entryOf(const std::map<Key, Value>& entries, Key key) {
    static const Value none{};
    const auto entry = entries.find(key);
    return entry != entries.end() ? entry->second : none;
}

} // namespace kestrix_internal
