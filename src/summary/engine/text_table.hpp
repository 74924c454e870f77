#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/string_hash.hpp"

namespace kestrix_internal {

/// Each distinct text once, numbered from 1 in the order first seen; 0 stands for none. Matches
/// keep such numbers for their sequence and their modifications, so that these are at hand without
/// the matches' reloadable parts, and equal texts compare as equal numbers.
class TextTable {
public:
    std::uint32_t intern(std::string_view text) {
        if (const auto found = ids_.find(text); found != ids_.end())
            return found->second;
        const auto id = static_cast<std::uint32_t>(texts_.size());
        texts_.push_back(ids_.emplace(std::string(text), id).first->first);
        return id;
    }

    /// The id must have come from intern().
    std::string_view text(std::uint32_t id) const { return texts_[id]; }

private:
    // The nodes of the map do not move, so views of their keys stay valid.
    StringMap<std::uint32_t> ids_;
    std::vector<std::string_view> texts_{std::string_view()};
};

} // namespace kestrix_internal
