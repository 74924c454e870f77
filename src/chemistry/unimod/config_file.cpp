// Reading and saving a Unimod document.

#include "kestrix/chemistry/unimod/config_file.hpp"

#include "config/xml_config_document.hpp"
#include "kestrix/security/session.hpp"
#include "platform/text.hpp"
#include "xml/fields.hpp"
#include "xml/namespaces.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

// Takes the place of an empty file name and also serves as the document name in the format.
constexpr const char* kNoFileName = "default_does_not_exist";

// Built on the first call and then shared by each read, save and validation, so these agree on
// root name, namespace and schema.
const XmlConfigFormat& format() {
    static const XmlConfigFormat unimod{
        .rootName = "unimod",
        .prefix = "umod",
        .namespaceUri = std::string(kUnimodNamespace),
        .schemaName = "unimod_2",
        .documentName = kNoFileName,
        .serverFile = ServerFile::Unimod,
    };
    return unimod;
}

/// One of the four children of the root.
struct Section {
    const char* tag;
    const char* entryTag;
    const char* loadStep; ///< names the section in the message when an entry cannot be read
};

// The tags carry the prefix given in format(). Reading and writing share these constants, so a
// changed tag affects both directions.
constexpr Section kElements{"umod:elements", "umod:elem", "load elem"};
constexpr Section kModifications{"umod:modifications", "umod:mod", "load mod"};
constexpr Section kAminoAcids{"umod:amino_acids", "umod:aa", "load aa"};
constexpr Section kModBricks{"umod:mod_bricks", "umod:brick", "load brick"};

/// Each section that is missing is recorded.
bool hasAllSections(zv_XMLHelper& xml, const zv_XMLElement& root) {
    // The loop does not stop at the first gap, so one pass reports each missing section. Only
    // read_file asks for this; read_buffer accepts a document without some of them.
    for (const Section& section : {kElements, kModifications, kAminoAcids, kModBricks}) {
        xml.getChildElement(root, section.tag);
    }
    return xml.isValid();
}

} // namespace

// Reads nothing: the object starts with the placeholder name and the default schema location.
zv_umod_configfile::zv_umod_configfile()
    : fileName_(kNoFileName), schemaFileName_(format().defaultSchemaLocation()) {}

// Reads the file at once. A failed load is recorded in the error handler, so callers have to look
// there after construction.
zv_umod_configfile::zv_umod_configfile(const char* fileName, const char* schemaFileName,
                                       const zv_connection_settings* settings, bool validateOnRead)
    : fileName_(viewOf(fileName)), validateOnRead_(validateOnRead) {
    setSchemaFileName(schemaFileName);
    // Has to come before read_file, which hands the connection settings to the parser.
    if (settings) {
        connectionSettings_ = *settings;
    }
    read_file();
    // Visibility filters the modifications just read, so it can only follow read_file. read_file
    // does not apply it by itself.
    const zv_session session(connectionSettings_.getSessionID());
    applyVisibility(&session);
}

// The test for self-copy matters because defaultValues empties the lists before the assignment
// reads from `source`.
void zv_umod_configfile::copyFrom(const zv_umod_configfile* source) {
    if (source && source != this) {
        defaultValues(); // lets a derived class reset what it has added
        *this = *source;
    }
}

// Takes the defaults from a freshly constructed object, so they are not repeated here. The file
// name, the schema file name and the connection settings keep their values.
void zv_umod_configfile::defaultValues() {
    const zv_umod_configfile fresh;
    clearLists();
    majorVersion_ = fresh.majorVersion_;
    minorVersion_ = fresh.minorVersion_;
    encoding_ = fresh.encoding_;
    validateOnRead_ = fresh.validateOnRead_;
}

void zv_umod_configfile::clearLists() {
    clearElements();
    clearModifications();
    clearAminoAcids();
    clearModBricks();
}

void zv_umod_configfile::setFileName(const char* fileName) {
    fileName_ = viewOf(fileName).empty() ? kNoFileName : fileName;
}

void zv_umod_configfile::setSchemaFileName(const char* schemaFileName) {
    schemaFileName_ =
        viewOf(schemaFileName).empty() ? format().defaultSchemaLocation() : schemaFileName;
}

// The old lists go first, so entries of an earlier document do not survive a failed load. Entries
// read before a failure do stay in the lists.
void zv_umod_configfile::read_file() {
    clearLists();
    // The constructor stores the name as given, without the replacement that setFileName makes, so
    // it may still be empty here.
    if (fileName_.empty()) {
        fileName_ = kNoFileName;
    }
    XmlConfigDocument document(format(), *getErrorHandler(),
                               format().schemaLocationFor(schemaFileName_), validateOnRead_);
    zv_XMLElement root;
    // The checks run from left to right and stop at the first failure: no section is read unless
    // the root is good and all four sections exist. Whatever fails, the error names the file.
    if (!document.parse(fileName_, connectionSettings_) || !readRoot(document, root) ||
        !hasAllSections(document.xml(), root) || readSections(document.xml(), root) != nullptr) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_UMOD_FAILEDLOAD, fileName_);
    }
}

// Works like read_file on text in memory, with two differences: missing sections are accepted, and
// the error names the step that failed instead of a file.
void zv_umod_configfile::read_buffer(const char* text) {
    clearLists();
    const auto fail = [&](std::string_view step) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_UMOD_FAILEDLOAD, step);
    };
    const std::string schemaLocation = format().schemaLocationFor(schemaFileName_);
    XmlConfigDocument document(format(), *getErrorHandler(), schemaLocation);
    zv_XMLElement root;
    if (!document.parseText(viewOf(text))) {
        fail("parsing failed, schema:" + schemaLocation);
    } else if (!readRoot(document, root)) {
        fail("no root");
    } else if (const char* step = readSections(document.xml(), root)) {
        // `step` is the loadStep of the first section that could not be read, for example "load
        // mod".
        fail(step);
    }
}

// Besides finding the root, this takes over the encoding, which save_file writes back, and the two
// version numbers.
bool zv_umod_configfile::readRoot(XmlConfigDocument& document, zv_XMLElement& root) {
    root = document.xml().getRootElement();
    if (!document.xml().isValid()) {
        return false;
    }
    encoding_ = document.xml().getEncoding();
    return document.readVersions(root, majorVersion_, minorVersion_);
}

/// Reads the sections that are there. Returns the step that failed, or null.
const char* zv_umod_configfile::readSections(zv_XMLHelper& xml, const zv_XMLElement& root) {
    // After the first failure the remaining sections are skipped, while the lists filled so far
    // are kept.
    const char* failedStep = nullptr;
    const auto read = [&](const Section& section, auto& list) {
        // Uses findChildElement, not the getChildElement of hasAllSections, because a section may
        // be absent here.
        const zv_XMLElement element = xml.findChildElement(root, section.tag);
        if (!failedStep && !xml::readChildren(list, {xml, element, section.entryTag})) {
            failedStep = section.loadStep;
        }
    };
    read(kElements, elements_);
    read(kModifications, modifications_);
    read(kAminoAcids, aminoAcids_);
    read(kModBricks, modBricks_);
    // The entries went straight into modifications_, past appendModification, so the title index
    // has to be rebuilt. This happens after a failure too, to keep it in step with whatever was
    // read.
    indexTitles();
    return failedStep;
}

// Fills the document through a callback that writes the sections in a fixed order. The && chain
// stops at the first section that fails.
bool zv_umod_configfile::build(XmlConfigDocument& document, Sections sections) const {
    const auto content = [&](zv_XMLHelper& xml, const zv_XMLElement& root) {
        const auto write = [&](const Section& section, const auto& list) {
            // A section left out on purpose counts as written, so the chain goes on to the next
            // one.
            if (list.empty() && sections == Sections::NonEmpty) {
                return true;
            }
            const zv_XMLElement element = xml.createChildElement(root, section.tag);
            return xml.isValid() && xml::writeChildren(list, {xml, element, section.entryTag});
        };
        return write(kElements, elements_) && write(kModifications, modifications_) &&
               write(kAminoAcids, aminoAcids_) && write(kModBricks, modBricks_);
    };
    return document.build(majorVersion_, minorVersion_, content);
}

// Writes all four sections, even empty ones, because read_file insists on finding them.
void zv_umod_configfile::save_file() {
    XmlConfigDocument document(format(), *getErrorHandler(),
                               format().schemaLocationFor(schemaFileName_));
    document.xml().setEncoding(encoding_);
    if (build(document, Sections::All)) {
        // The outcome of validation does not decide whether the file is written; only build and
        // saveToFile do.
        document.validate(fileName_);
        if (document.xml().saveToFile(fileName_)) {
            return;
        }
    }
    getErrorHandler()->setError(zv_errs::ERR_KTX_UMOD_FAILEDSAVE, fileName_);
}

std::string zv_umod_configfile::save_buffer(bool validate) {
    XmlConfigDocument document(format(), *getErrorHandler(),
                               format().schemaLocationFor(schemaFileName_));
    // Empty sections are left out, which read_buffer accepts on the way back.
    if (build(document, Sections::NonEmpty)) {
        if (validate) {
            document.validate(format().documentName);
        }
        // The text is produced before isValid is asked, so an error recorded by validation or
        // while making the text leads to the failure branch and an empty result.
        if (std::string text = document.text(); isValid()) {
            return text;
        }
    }
    getErrorHandler()->setError(zv_errs::ERR_KTX_UMOD_FAILEDSAVE, "");
    return "";
}

std::string zv_umod_configfile::validateDocument() const {
    // Problems are collected in a local list, so this check leaves the error handler of the object
    // alone.
    zv_errs problems;
    XmlConfigDocument document(format(), problems, format().schemaLocationFor(schemaFileName_));
    // The result is not needed, since firstProblem reports from the document afterwards.
    build(document, Sections::All);
    return document.firstProblem(fileName_);
}

} // namespace zentavo
