#pragma once

#include <utility>
#include <vector>

namespace kestrix_internal {

/// Takes the last item out of `items`; a value-initialised one when there is none.
template <class Item>
Item takeLast(std::vector<Item>& items) {
    if (items.empty())
        return {};
    Item last = std::move(items.back());
    items.pop_back();
    return last;
}

} // namespace kestrix_internal
