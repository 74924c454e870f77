#include "summary/records/lazy_copies.hpp"

#include "summary/records/peptide_impl.hpp"

#include <vector>

namespace kestrix_internal {

bool LazyCopies::add(zv_peptide_implbase& copy) {
    const std::lock_guard hold(lock_);
    if (closed_)
        return false;
    copies_.insert(&copy);
    return true;
}

void LazyCopies::remove(zv_peptide_implbase& copy) {
    const std::lock_guard hold(lock_);
    copies_.erase(&copy);
}

void LazyCopies::close() {
    std::vector<zv_peptide_implbase*> left;
    {
        const std::lock_guard hold(lock_);
        closed_ = true;
        left.assign(copies_.begin(), copies_.end());
        copies_.clear();
    }
    // Each forgets that it is a copy to complete before it reads, so that it does not come back.
    for (zv_peptide_implbase* copy : left)
        copy->completeCopy();
}

} // namespace kestrix_internal
