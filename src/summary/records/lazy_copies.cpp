#include "summary/records/lazy_copies.hpp"

#include "summary/records/peptide_impl.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace kestrix_internal {
namespace {

constexpr std::size_t kFewestSlots = 64;

} // namespace

std::size_t LazyCopies::slotOf(const zv_peptide_implbase* copy) const {
    // Fibonacci hashing: the low bits of an address are alike for all of them.
    constexpr std::uint64_t kGoldenRatio = 0x9e3779b97f4a7c15;
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(copy));
    const int shift = 64 - std::countr_zero(slots_.size());
    return static_cast<std::size_t>((bits * kGoldenRatio) >> shift);
}

void LazyCopies::grow() {
    std::vector<zv_peptide_implbase*> old = std::exchange(
        slots_, std::vector<zv_peptide_implbase*>(std::max(kFewestSlots, 2 * slots_.size())));
    const std::size_t mask = slots_.size() - 1;
    for (zv_peptide_implbase* copy : old) {
        if (!copy)
            continue;
        std::size_t slot = slotOf(copy);
        while (slots_[slot])
            slot = (slot + 1) & mask;
        slots_[slot] = copy;
    }
}

bool LazyCopies::add(zv_peptide_implbase& copy) {
    const std::lock_guard hold(lock_);
    if (closed_)
        return false;
    if (2 * (count_ + 1) > slots_.size())
        grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = slotOf(&copy);
    while (slots_[slot] && slots_[slot] != &copy)
        slot = (slot + 1) & mask;
    if (!slots_[slot])
        ++count_;
    slots_[slot] = &copy;
    return true;
}

void LazyCopies::remove(zv_peptide_implbase& copy) {
    const std::lock_guard hold(lock_);
    if (slots_.empty())
        return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = slotOf(&copy);
    while (slots_[slot] != &copy) {
        if (!slots_[slot])
            return;
        slot = (slot + 1) & mask;
    }
    // Moves back each later entry of the run that may stand in the freed slot, so that no
    // lookup stops short of its entry.
    for (std::size_t next = (slot + 1) & mask; slots_[next]; next = (next + 1) & mask) {
        const std::size_t home = slotOf(slots_[next]);
        if (((next - home) & mask) >= ((next - slot) & mask)) {
            slots_[slot] = slots_[next];
            slot = next;
        }
    }
    slots_[slot] = nullptr;
    --count_;
}

void LazyCopies::close() {
    std::vector<zv_peptide_implbase*> left;
    {
        const std::lock_guard hold(lock_);
        closed_ = true;
        left = std::exchange(slots_, {});
        count_ = 0;
    }
    // Each forgets that it is a copy to complete before it reads, so that it does not come back.
    for (zv_peptide_implbase* copy : left) {
        if (copy)
            copy->completeCopy();
    }
}

} // namespace kestrix_internal
