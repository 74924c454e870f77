#pragma once

// The public classes index their lists with an `int`, which is not trusted to be in range.

#include <iterator>

namespace kestrix_internal {

template <typename List>
int countOf(const List& list) {
    return static_cast<int>(std::size(list));
}

template <typename List>
bool hasIndex(const List& list, long long index) {
    return index >= 0 && index < std::ssize(list);
}

/// Null if there is no such element.
template <typename List>
auto* pointerAt(List& list, long long index) {
    return hasIndex(list, index) ? &*std::next(std::begin(list), index) : nullptr;
}

/// A copy of the element, or a default value if there is none.
template <typename List>
typename List::value_type valueAt(const List& list, long long index) {
    const auto* element = pointerAt(list, index);
    return element != nullptr ? *element : typename List::value_type{};
}

} // namespace kestrix_internal
