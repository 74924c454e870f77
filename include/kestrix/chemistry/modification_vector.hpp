#pragma once

#include "kestrix/chemistry/modification.hpp"

#include <deque>
#include <optional>
#include <string>

namespace zentavo {

class zv_umod_modification;

/// A plain list of modifications, such as the fixed or the variable ones of a search.
///
/// It holds copies, numbered from 0; a pointer to one lasts until the list is cleared or replaced.
/// An element may be null, so that the result of a failed lookup keeps its place.
class zv_modvector {
public:
    zv_modvector() = default;

    /// One modification for each specificity group of `mod`, sorted by title.
    zv_modvector(const zv_umod_modification& mod, const zv_umod_configfile& unimod);
    void copyFrom(const zv_umod_modification* mod, const zv_umod_configfile* unimod);

    void copyFrom(const zv_modvector* src);

    void appendModification(const zv_modification* mod);

    /// Does nothing if `other` is this list.
    void appendModifications(const zv_modvector& other);
    void clearModifications() { modifications_.clear(); }

    int getNumberOfModifications() const { return static_cast<int>(modifications_.size()); }

    /// Null if there is no such modification. Titles are compared exactly.
    const zv_modification* getModificationByNumber(int index) const;
    const zv_modification* getModificationByName(const std::string& title) const;

private:
    std::deque<std::optional<zv_modification>> modifications_;
};

} // namespace zentavo
