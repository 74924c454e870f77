// When two Unimod objects are chemically the same.

#include "kestrix/chemistry/unimod/modification.hpp"
#include "platform/text.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

namespace {

// Plain strings have no isSameAs, so this overload lets holdsSame search lists of strings too.
// Being a non-template, it is preferred over the template below for an exact match.
bool areSame(const std::string& a, const std::string& b) {
    return a == b;
}

template <class T>
bool areSame(const T& a, const T& b) {
    return a.isSameAs(b);
}

// A linear search that stops at the first match, so comparing two lists costs up to the product of
// their lengths.
template <class List, class Item>
bool holdsSame(const List& list, const Item& wanted) {
    for (const Item& item : list) {
        if (areSame(wanted, item)) {
            return true;
        }
    }
    return false;
}

/// Whether the lists are equally long and `theirs` holds each of `ours`.
template <class List>
bool haveSameItems(const List& ours, const List& theirs) {
    // Order plays no part: {A, B} and {B, A} are the same.
    for (const auto& item : ours) {
        if (!holdsSame(theirs, item)) {
            return false;
        }
    }
    // Catches entries that only the other list has: with ours {A} and theirs {A, B} the loop finds
    // nothing amiss, but the sizes 1 and 2 differ.
    return ours.size() == theirs.size();
}

// Atoms with a count of 0 are dropped, so H(2)O(0) compares like H(2). The pointers lead into
// `formula`, which must outlive the result.
std::vector<const zv_umod_elemref*> nonZeroAtomsOf(const zv_umod_formula& formula) {
    std::vector<const zv_umod_elemref*> atoms;
    for (int i = 0; i < formula.getNumberOfElemRefs(); ++i) {
        if (formula.getElemRef(i)->getNumber() != 0) {
            atoms.push_back(formula.getElemRef(i));
        }
    }
    return atoms;
}

// Two deltas are compared by content. If either is missing, the result is true only when both are
// missing.
bool haveSameDelta(const zv_umod_modification& a, const zv_umod_modification& b) {
    return a.haveDelta() && b.haveDelta() ? a.getDelta()->isSameAs(*b.getDelta())
                                          : a.haveDelta() == b.haveDelta();
}

// Pairs the specificities by site and position rather than by index, so their order does not
// matter.
bool haveSameSpecificities(const zv_umod_modification& a, const zv_umod_modification& b) {
    for (int i = 0; i < a.getNumberOfSpecificities(); ++i) {
        const zv_umod_specificity& ours = *a.getSpecificity(i);
        const zv_umod_specificity* theirs =
            b.getSpecificityBySiteAndPosition(ours.getSite().c_str(), ours.getPosition().c_str());
        // A null `theirs` means that the other modification has nothing at this site and position.
        if (!theirs || !ours.isSameAs(*theirs)) {
            return false;
        }
    }
    return a.getNumberOfSpecificities() == b.getNumberOfSpecificities();
}

} // namespace

// Compares symbols and atom counts only; the stored masses are not looked at. C(2)H(3) and
// H(3)C(2) are the same, C(2)H(3) and C(2)H(4) are not.
bool zv_umod_composition::isSameAs(const zv_umod_composition& other) const {
    const auto ours = nonZeroAtomsOf(*this);
    const auto theirs = nonZeroAtomsOf(other);
    const auto isAmongTheirs = [&](const zv_umod_elemref* atoms) {
        const auto found =
            std::ranges::find(theirs, atoms->getSymbol(), &zv_umod_elemref::getSymbol);
        return found != theirs.end() && (*found)->getNumber() == atoms->getNumber();
    };
    return ours.size() == theirs.size() && std::ranges::all_of(ours, isAmongTheirs);
}

// Line breaks in the text are ignored, so "ab\ncd" matches "abcd". Source and URL must match
// exactly.
bool zv_umod_xref::isSameAs(const zv_umod_xref& other) const {
    return replaceAll(getText(), "\n", "") == replaceAll(other.getText(), "\n", "") &&
           getSource() == other.getSource() && getUrl() == other.getUrl();
}

// The neutral losses may come in any order, while the other fields have to be equal one by one.
bool zv_umod_specificity::isSameAs(const zv_umod_specificity& other) const {
    return getSite() == other.getSite() && getPosition() == other.getPosition() &&
           getClassification() == other.getClassification() &&
           getSpecGroup() == other.getSpecGroup() && isHidden() == other.isHidden() &&
           inLongList_ == other.inLongList_ && inErrorTolerant_ == other.inErrorTolerant_ &&
           getMiscNotes() == other.getMiscNotes() &&
           haveSameItems(neutralLosses_, other.neutralLosses_) &&
           haveSameItems(pepNeutralLosses_, other.pepNeutralLosses_);
}

// The title is not compared: two entries with different titles but equal full names and contents
// count as the same.
bool zv_umod_modification::isSameAs(const zv_umod_modification& other) const {
    return getFullName() == other.getFullName() && haveSameDelta(*this, other) &&
           haveSameSpecificities(*this, other) && haveSameItems(ignores_, other.ignores_) &&
           getMiscNotes() == other.getMiscNotes() && haveSameItems(altNames_, other.altNames_) &&
           haveSameItems(xrefs_, other.xrefs_);
}

} // namespace zentavo
