/*
 * Keeps the modifications of a mod file in memory, with reading, editing and saving. Reading
 * empties the content, checks the kind of source, lets `ModificationReader` fill the entries and
 * comments, and sorts them by title. A read that fails leaves its mark in `partialRead_`, which
 * `save_file` consults before it writes. The reading constructor also applies the visibility
 * rules.
 */
#include "kestrix/chemistry/modification_file.hpp"

#include "chemistry/modifications/reader.hpp"
#include "chemistry/visibility/files.hpp"
#include "config/file_source.hpp"
#include "kestrix/chemistry/visibility_helper.hpp"
#include "kestrix/security/session.hpp"
#include "platform/text.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {
constexpr const char* kDefaultFileName = "../config/mod_file";
}

zv_modfile::zv_modfile() {
    defaultValues();
}

// Masses and connection settings must be in place before `read_file`: the reader hands the table
// to its entries, and the source is opened with the settings. Visibility comes last because it
// works on the entries read.
zv_modfile::zv_modfile(const char* fileName, const zv_masses* massFile, bool fromSubstitutions,
                       const zv_connection_settings* settings)
    : fileName_(viewOf(fileName)), fromSubstitutions_(fromSubstitutions) {
    setMassFile(massFile);
    if (settings) {
        connectionSettings_ = *settings;
    }
    read_file();
    const zv_session session(connectionSettings_.getSessionID());
    applyVisibility(&session);
}

void zv_modfile::copyFrom(const zv_modfile* src) {
    assignFrom(*this, src);
}

// Errors, the partial-read mark, entries and comments go, but the mass table and a file name
// already set stay. An empty name becomes the default path.
void zv_modfile::clearContent() {
    clearAllErrors();
    partialRead_.clear();
    modifications_ = {};
    if (fileName_.empty()) {
        fileName_ = kDefaultFileName;
    }
}

void zv_modfile::defaultValues() {
    clearContent();
    setMassFile(nullptr);
}

void zv_modfile::setFileName(const char* fileName) {
    fileName_ = viewOf(fileName);
}

void zv_modfile::setMassFile(const zv_masses* massFile) {
    masses_ = zv_modification::share(massFile);
}

void zv_modfile::read_file() {
    clearContent();
    const auto type = zv_filesource::getSourceType(fileName_.c_str());
    if (type != zv_filesource::kLocalText && type != zv_filesource::kServerText) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_FAILED_TO_OPEN_FILE, fileName_, "r");
        return;
    }
    zv_filesource source(getErrorHandler(), &connectionSettings_);
    const auto file = fromSubstitutions_ ? ServerFile::Substitutions : ServerFile::Modifications;
    if (!source.open(fileName_.c_str(), file)) {
        markFailedOpen(partialRead_, fileName_.c_str(), *getErrorHandler());
    } else if (ModificationReader(*this, source).read()) {
        sortModifications();
    } else {
        // Entries read before the error remain, unsorted, and the mark records that the list is
        // incomplete.
        partialRead_.set(*getErrorHandler(), getLastError());
    }
}

void zv_modfile::save_file() {
    if (fileName_.empty()) {
        fileName_ = kDefaultFileName;
    }
    // Checked before `clearAllErrors`, so that a refusal does not wipe the errors already
    // recorded.
    if (partialRead_.refusesSave(fileName_, *getErrorHandler())) {
        return;
    }
    clearAllErrors();
    // Content can be read from a server but written just to a local text file.
    if (zv_filesource::getSourceType(fileName_.c_str()) != zv_filesource::kLocalText) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_FAILED_TO_WRITE_FILE, fileName_);
        return;
    }
    saveConfigFile(fileName_, modifications_.text(), getErrorHandler());
}

void zv_modfile::saveToString(std::string& text) const {
    text = modifications_.text();
}

// The helper gets this file in its constructor, and afterwards it is asked for nothing but its
// errors.
void zv_modfile::applyVisibility(const zv_session* session) {
    const zv_mod_visibility_helper rules(session, visibilityBaseBeside(fileName_), this);
    warnOfUnreadRules(*rules.getErrorHandler(), *getErrorHandler());
}

const zv_modification* zv_modfile::getModificationByNumber(int index) const {
    return modifications_.get(index);
}

const zv_modification* zv_modfile::getModificationByName(const char* title) const {
    return modifications_.get(modifications_.find(title));
}

void zv_modfile::appendModification(const zv_modification* mod) {
    modifications_.entries.append(mod);
}

// `mod` is taken by value, so a caller may pass an entry of this same file and the copy stays
// valid while that entry is replaced.
bool zv_modfile::updateModificationByNumber(int index, zv_modification mod) {
    return modifications_.entries.update(index, &mod);
}

bool zv_modfile::updateModificationByName(const char* title, zv_modification mod) {
    return modifications_.entries.update(modifications_.find(title), &mod);
}

bool zv_modfile::deleteModificationByNumber(int index) {
    return modifications_.erase(index);
}

bool zv_modfile::deleteModificationByName(const char* title) {
    return modifications_.erase(modifications_.find(title));
}

// Comments are kept; `clearContent` drops them too.
void zv_modfile::clearModifications() {
    modifications_.entries.clear();
}

void zv_modfile::sortModifications() {
    modifications_.entries.sort([](const zv_modification& a, const zv_modification& b) {
        return compareIgnoringCase(a.title_, b.title_) < 0;
    });
}

} // namespace zentavo
