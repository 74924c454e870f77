/*
 * Keeps a list of modifications in which a slot may be empty, so that an appended null pointer
 * still takes up a position.
 */
#include "kestrix/chemistry/modification_vector.hpp"

namespace zentavo {

void zv_modvector::copyFrom(const zv_modvector* src) {
    if (src && src != this) {
        *this = *src;
    }
}

void zv_modvector::appendModification(const zv_modification* mod) {
    if (mod) {
        modifications_.emplace_back(*mod);
    } else {
        modifications_.emplace_back();
    }
}

// Appending a vector to itself does nothing, because inserting its own range would use iterators
// that the insertion invalidates.
void zv_modvector::appendModifications(const zv_modvector& other) {
    if (&other != this) {
        modifications_.insert(modifications_.end(), other.modifications_.begin(),
                              other.modifications_.end());
    }
}

// The pointer refers into the vector, so appending may invalidate it. Empty slots and bad indexes
// give null.
const zv_modification* zv_modvector::getModificationByNumber(int index) const {
    if (index < 0 || index >= getNumberOfModifications() || !modifications_[index]) {
        return nullptr;
    }
    return &*modifications_[index];
}

const zv_modification* zv_modvector::getModificationByName(const std::string& title) const {
    for (const auto& mod : modifications_) {
        if (mod && mod->getTitle() == title) {
            return &*mod;
        }
    }
    return nullptr;
}

} // namespace zentavo
