/*
 * Manages a file of enzyme definitions: it loads them through EnzymeReader, offers lookup and
 * editing, and saves the result. The reader fills enzymes_ directly and notes a failed read in
 * partialRead_, which save_file() consults before it writes. noneFound_ is shared too, and is set
 * by the reader and by appendEnzyme() when a title is the one isNoEnzyme() recognises.
 */
#include "kestrix/chemistry/enzyme_file.hpp"

#include "chemistry/enzyme_reader.hpp"
#include "config/file_source.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {
constexpr const char* kDefaultFileName = "../config/enzymes";
}

zv_enzymefile::zv_enzymefile() : fileName_(kDefaultFileName) {}

zv_enzymefile::zv_enzymefile(const char* fileName, const zv_connection_settings* cs)
    : fileName_(viewOf(fileName)) {
    if (cs) {
        connectionSettings_ = *cs;
    }
    // Must come last, since it uses both the file name and the connection settings.
    read_file();
}

void zv_enzymefile::copyFrom(const zv_enzymefile* src) {
    assignFrom(*this, src);
}

void zv_enzymefile::defaultValues() {
    clearAllErrors();
    partialRead_.clear();
    enzymes_ = {};
    noneFound_ = false;
    fileName_ = kDefaultFileName;
}

void zv_enzymefile::setFileName(const char* fileName) {
    // An empty name is accepted here; read_file() and save_file() replace it with the default when
    // they need it.
    fileName_ = viewOf(fileName);
}

void zv_enzymefile::read_file() {
    if (fileName_.empty()) {
        fileName_ = kDefaultFileName;
    }
    // Reset so that the flag tells about this read and not an earlier one.
    noneFound_ = false;
    zv_filesource source(getErrorHandler(), &connectionSettings_);
    if (source.open(fileName_.c_str(), ServerFile::Enzymes)) {
        EnzymeReader(*this, source).read();
    } else {
        markFailedOpen(partialRead_, fileName_.c_str(), *getErrorHandler());
    }
}

void zv_enzymefile::read_buffer(const char* text) {
    noneFound_ = false;
    zv_filesource source(getErrorHandler(), &connectionSettings_);
    if (source.openBuffer(text)) {
        EnzymeReader(*this, source).read();
    }
}

void zv_enzymefile::save_file() {
    if (fileName_.empty()) {
        fileName_ = kDefaultFileName;
    }
    // After an incomplete read, saving could overwrite the full file with just the entries that
    // were read.
    if (!partialRead_.refusesSave(fileName_, *getErrorHandler())) {
        saveConfigFile(fileName_, enzymes_.text(), getErrorHandler());
    }
}

const zv_enzyme* zv_enzymefile::getEnzymeByName(const char* name) const {
    // The "NONE" entry yields null even if the file contains it, so callers cannot tell it from an
    // unknown name here.
    return isNoEnzyme(viewOf(name)) ? nullptr : enzymes_.get(enzymes_.find(name));
}

void zv_enzymefile::appendEnzyme(const zv_enzyme* enzyme) {
    enzymes_.entries.append(enzyme);
    // The null test comes first because the title is read through the pointer.
    noneFound_ |= enzyme && isNoEnzyme(enzyme->getTitle());
}

bool zv_enzymefile::updateEnzymeByNumber(int index, zv_enzyme enzyme) {
    return enzymes_.entries.update(index, &enzyme);
}

bool zv_enzymefile::updateEnzymeByName(const char* name, zv_enzyme enzyme) {
    return enzymes_.entries.update(enzymes_.find(name), &enzyme);
}

bool zv_enzymefile::deleteEnzymeByNumber(int index) {
    return enzymes_.erase(index);
}

bool zv_enzymefile::deleteEnzymeByName(const char* name) {
    return enzymes_.erase(enzymes_.find(name));
}

void zv_enzymefile::clearEnzymes() {
    enzymes_.entries.clear();
}

} // namespace zentavo
