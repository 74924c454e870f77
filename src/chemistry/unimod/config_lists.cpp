// The four lists of a Unimod document, and what is looked up in them or derived from them.

#include "chemistry/unimod/editor.hpp"
#include "chemistry/unimod/specificity_text.hpp"
#include "chemistry/unimod/weighing.hpp"
#include "chemistry/visibility/files.hpp"
#include "kestrix/chemistry/visibility_helper.hpp"
#include "kestrix/security/session.hpp"
#include "platform/text.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

namespace {

// An empty title gives -1 without a search, so an entry with an empty title is not found by name.
// Callers pass the result on unchecked, so at, update and erase of the list must cope with -1.
template <class Entry>
int findTitle(const ChildList<Entry>& list, const char* title) {
    return viewOf(title).empty() ? -1 : list.find(title, &Entry::getTitle);
}

} // namespace

const zv_umod_element* zv_umod_configfile::getElementByNumber(int index) const {
    return elements_.at(index);
}

// Searches the list on each call. Elements, amino acids and bricks have no title index, so changes
// to their lists need no follow-up, unlike those to modifications.
const zv_umod_element* zv_umod_configfile::getElementByName(const char* name) const {
    return elements_.at(findTitle(elements_, name));
}

void zv_umod_configfile::appendElement(const zv_umod_element* element) {
    elements_.append(element);
}

bool zv_umod_configfile::updateElementByNumber(int index, const zv_umod_element* element) {
    return elements_.update(index, element);
}

bool zv_umod_configfile::updateElementByName(const char* name, const zv_umod_element* element) {
    return elements_.update(findTitle(elements_, name), element);
}

bool zv_umod_configfile::deleteElementByNumber(int index) {
    return elements_.erase(index);
}

bool zv_umod_configfile::deleteElementByName(const char* name) {
    return elements_.erase(findTitle(elements_, name));
}

void zv_umod_configfile::clearElements() {
    elements_.clear();
}

const zv_umod_aminoacid* zv_umod_configfile::getAminoAcidByNumber(int index) const {
    return aminoAcids_.at(index);
}

const zv_umod_aminoacid* zv_umod_configfile::getAminoAcidByName(const char* name) const {
    return aminoAcids_.at(findTitle(aminoAcids_, name));
}

void zv_umod_configfile::appendAminoAcid(const zv_umod_aminoacid* aminoAcid) {
    aminoAcids_.append(aminoAcid);
}

bool zv_umod_configfile::updateAminoAcidByNumber(int index, const zv_umod_aminoacid* aminoAcid) {
    return aminoAcids_.update(index, aminoAcid);
}

bool zv_umod_configfile::updateAminoAcidByName(const char* name,
                                               const zv_umod_aminoacid* aminoAcid) {
    return aminoAcids_.update(findTitle(aminoAcids_, name), aminoAcid);
}

bool zv_umod_configfile::deleteAminoAcidByNumber(int index) {
    return aminoAcids_.erase(index);
}

bool zv_umod_configfile::deleteAminoAcidByName(const char* name) {
    return aminoAcids_.erase(findTitle(aminoAcids_, name));
}

void zv_umod_configfile::clearAminoAcids() {
    aminoAcids_.clear();
}

const zv_umod_modbrick* zv_umod_configfile::getModBrickByNumber(int index) const {
    return modBricks_.at(index);
}

const zv_umod_modbrick* zv_umod_configfile::getModBrickByName(const char* name) const {
    return modBricks_.at(findTitle(modBricks_, name));
}

void zv_umod_configfile::appendModBrick(const zv_umod_modbrick* brick) {
    modBricks_.append(brick);
}

bool zv_umod_configfile::updateModBrickByNumber(int index, const zv_umod_modbrick* brick) {
    return modBricks_.update(index, brick);
}

bool zv_umod_configfile::updateModBrickByName(const char* name, const zv_umod_modbrick* brick) {
    return modBricks_.update(findTitle(modBricks_, name), brick);
}

bool zv_umod_configfile::deleteModBrickByNumber(int index) {
    return modBricks_.erase(index);
}

bool zv_umod_configfile::deleteModBrickByName(const char* name) {
    return modBricks_.erase(findTitle(modBricks_, name));
}

void zv_umod_configfile::clearModBricks() {
    modBricks_.clear();
}

// Rebuilds the map from title to position. try_emplace keeps the first position of a repeated
// title: for the titles A, B, A the map holds A at 0 and B at 1, and the third entry can be
// reached by number only.
void zv_umod_configfile::indexTitles() {
    modificationsByTitle_.clear();
    for (int i = 0; i < modifications_.size(); ++i) {
        modificationsByTitle_.try_emplace(modifications_.at(i)->getTitle(), i);
    }
}

// Relies on the index alone, so whatever changes the order or the titles in modifications_ must
// update modificationsByTitle_ as well.
int zv_umod_configfile::findModification(const char* title) const {
    if (viewOf(title).empty()) {
        return -1;
    }
    const auto found = modificationsByTitle_.find(title);
    return found == modificationsByTitle_.end() ? -1 : found->second;
}

const zv_umod_modification* zv_umod_configfile::getModificationByNumber(int index) const {
    return modifications_.at(index);
}

const zv_umod_modification* zv_umod_configfile::getModificationByName(const char* name) const {
    return modifications_.at(findModification(name));
}

// A null pointer is ignored.
void zv_umod_configfile::appendModification(const zv_umod_modification* mod) {
    if (mod) {
        // The size before appending is the position of the new entry: with 3 entries it gets 3.
        // Swapping the two lines would index it one too high. If the title is already known, the
        // earlier entry keeps the name.
        modificationsByTitle_.try_emplace(mod->getTitle(), modifications_.size());
        modifications_.append(mod);
    }
}

bool zv_umod_configfile::updateModificationByNumber(int index, const zv_umod_modification* mod) {
    const zv_umod_modification* old = modifications_.at(index);
    if (!old || !mod) {
        return false;
    }
    // Has to be worked out before the update, while `old` still shows the previous title.
    const bool renamed = old->getTitle() != mod->getTitle();
    modifications_.update(index, mod);
    // With an unchanged title the positions still hold. A rename needs the full rebuild because of
    // duplicates: if entries 0 and 1 are both called A and entry 0 becomes B, A must now lead to
    // 1.
    if (renamed) {
        indexTitles();
    }
    return true;
}

// An unknown name changes nothing and returns false. addLocalDefinitionToUnimod relies on this to
// decide when to append.
bool zv_umod_configfile::updateModificationByName(const char* name,
                                                  const zv_umod_modification* mod) {
    return updateModificationByNumber(findModification(name), mod);
}

bool zv_umod_configfile::deleteModificationByNumber(int index) {
    if (!modifications_.erase(index)) {
        return false;
    }
    // Erasing moves the later entries up: after deleting position 1 of 4, the former 2 and 3 are
    // at 1 and 2, so the stored positions are out of date.
    indexTitles();
    return true;
}

bool zv_umod_configfile::deleteModificationByName(const char* name) {
    return deleteModificationByNumber(findModification(name));
}

// Both have to be emptied together. A title left in the map would keep its old position when an
// entry of that name is appended later.
void zv_umod_configfile::clearModifications() {
    modifications_.clear();
    modificationsByTitle_.clear();
}

// Looks up the title part of `name` first, then requires the modification found to have a site
// group matching the whole name. If either step fails the result is -1.
int zv_umod_configfile::findModFileName(const char* name) const {
    // The title is a view into `name` and need not end in a null character, hence the copy before
    // c_str().
    const int index = findModification(std::string(unimodTitleOf(viewOf(name))).c_str());
    return index >= 0 && findSiteGroup(*modifications_.at(index), name) ? index : -1;
}

std::vector<std::string> zv_umod_configfile::getModFileList(unsigned int flags) const {
    std::vector<std::string> names;
    for (const zv_umod_modification& mod : modifications_) {
        std::ranges::move(mod.getModFileList(flags), std::back_inserter(names));
    }
    // The sort ignores case and is stable, so names that differ only in case stay in document
    // order.
    std::ranges::stable_sort(names, LessIgnoringCase());
    return names;
}

// Recomputes the masses of amino acids, bricks and each composition within the modifications from
// the elements of this document. Call it after changing an element; the elements themselves are
// only read.
void zv_umod_configfile::updateMasses() {
    // Collected once up front, so the many formulas do not each search the element list.
    const ElementMasses elements = elementMassesOf(*this);
    const auto reweigh = [&](zv_umod_formula& formula) {
        // Overwrites the numbers only, so a mass that was absent stays absent.
        UnimodEditor::replaceMasses(formula, weigh(formula, elements));
    };
    for (zv_umod_aminoacid& aminoAcid : aminoAcids_) {
        reweigh(aminoAcid);
    }
    for (zv_umod_modbrick& brick : modBricks_) {
        reweigh(brick);
    }
    for (zv_umod_modification& mod : modifications_) {
        UnimodEditor::forEachComposition(mod, reweigh);
    }
}

void zv_umod_configfile::applyVisibility(const std::vector<int>& groups) {
    applyPrivacy(zv_mod_visibility_helper(groups, visibilityBaseBeside(fileName_), this));
}

// Without a session, a default-constructed one is used. Like the overload for groups, it looks for
// the visibility rules beside fileName_, so the file name has to be set beforehand.
void zv_umod_configfile::applyVisibility(const zv_session* session) {
    const zv_session effective = session ? *session : zv_session();
    applyPrivacy(zv_mod_visibility_helper(&effective, visibilityBaseBeside(fileName_), this));
}

void zv_umod_configfile::applyPrivacy(const zv_mod_visibility_helper& rules) {
    // Done before the filter and regardless of hasPrivacy, so that trouble with the rules is
    // reported even when nothing is removed.
    warnOfUnreadRules(*rules.getErrorHandler(), *getErrorHandler());
    if (rules.hasPrivacy()) {
        // A modification goes only if both flags are set; one that is private without privacy
        // being enabled stays.
        modifications_.eraseIf([](const zv_umod_modification& mod) {
            return mod.isPrivacyEnabled() && mod.isPrivate();
        });
        // The removal may have shifted positions, as in deleteModificationByNumber.
        indexTitles();
    }
}

} // namespace zentavo
