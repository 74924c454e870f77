#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/large_tables.hpp"

namespace kestrix_internal {

/// A set of addresses of objects that are held elsewhere, such as the proteins that protein
/// inference has placed in families. It is one flat table with open addressing: a look-up reads
/// one place of it, where a set of nodes reads two or three places all over memory, and a large
/// search asks about hundreds of thousands of objects. Null may be a member too.
template <class T>
class PointerSet {
public:
    /// Adds `object`; false if it was a member already.
    bool insert(const T* object) {
        if (!object)
            return !std::exchange(hasNull_, true);
        if (2 * (size_ + 1) > slots_.size())
            grow();
        const T*& slot = slots_[findSlot(object)];
        if (slot)
            return false;
        slot = object;
        ++size_;
        return true;
    }
    bool contains(const T* object) const {
        if (!object)
            return hasNull_;
        return !slots_.empty() && slots_[findSlot(object)] != nullptr;
    }
    std::size_t size() const { return size_ + (hasNull_ ? 1 : 0); }
    bool empty() const { return size() == 0; }

private:
    static constexpr std::size_t kFirstSlots = 16;

    /// The slot that holds `object`, or the empty one where it would go.
    std::size_t findSlot(const T* object) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hashOf(object) & mask;
        while (slots_[at] && slots_[at] != object)
            at = (at + 1) & mask;
        return at;
    }
    /// Objects lie at multiples of their alignment: the low bits carry little, and are mixed in.
    static std::size_t hashOf(const T* object) {
        auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
        bits ^= bits >> 33;
        bits *= 0xFF51AFD7ED558CCDull;
        bits ^= bits >> 33;
        return static_cast<std::size_t>(bits);
    }
    void grow() {
        // `slots_` gets the new, empty table, and `old` the members to place in it again.
        LargeTable<const T*> old(slots_.empty() ? kFirstSlots : 2 * slots_.size(), nullptr);
        old.swap(slots_);
        for (const T* object : old) {
            if (object)
                slots_[findSlot(object)] = object;
        }
    }

    LargeTable<const T*> slots_; ///< A power of two of them, at most half in use; null for none.
    std::size_t size_ = 0;       ///< Not counting null.
    bool hasNull_ = false;
};

} // namespace kestrix_internal
