/*
 * Loads a list of crosslinking methods from XML, lets callers look up and edit them, and writes
 * them back. Reading goes through an XmlConfigDocument made for the occasion, and readMethods()
 * moves its content into methods_; writing goes the other way through build(). Problems are not
 * thrown by this code but put in the object's error handler, so callers look there after a load or
 * save. The file name, schema location and connection settings are members, and have to be in
 * place before read_file() runs.
 */
#include "kestrix/chemistry/crosslinking/config_file.hpp"

#include "config/xml_config_document.hpp"
#include "platform/text.hpp"
#include "xml/fields.hpp"
#include "xml/namespaces.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr const char* kDefaultFileName = "crosslinking.xml";
constexpr const char* kMethodTag = "vxm:method";
constexpr const char* kWrittenMajorVersion = "1";
constexpr const char* kWrittenMinorVersion = "1";

// A static local is built on the first call, so it is ready even for a configuration object that
// is constructed before main() starts.
const XmlConfigFormat& format() {
    static const XmlConfigFormat crosslinking{
        .rootName = "crosslinking",
        .prefix = "vxm",
        .namespaceUri = schemaNamespace("crosslinking_1"),
        .schemaName = "crosslinking_1",
        .documentName = kDefaultFileName,
        .serverFile = ServerFile::Crosslinking,
    };
    return crosslinking;
}

} // namespace

zv_crosslinking_configfile::zv_crosslinking_configfile()
    : fileName_(kDefaultFileName), schemaFileName_(format().defaultSchemaLocation()) {}

zv_crosslinking_configfile::zv_crosslinking_configfile(const char* fileName,
                                                       const char* schemaFileName,
                                                       const zv_connection_settings* cs,
                                                       bool validateOnRead)
    : validateOnRead_(validateOnRead) {
    // The names and the connection settings come first because read_file() uses them. A failed
    // load leaves an object whose error handler holds ERR_KTX_CROSSLINKING_FAILEDLOAD.
    setFileName(fileName);
    setSchemaFileName(schemaFileName);
    if (cs) {
        connectionSettings_ = *cs;
    }
    read_file();
}

void zv_crosslinking_configfile::copyFrom(const zv_crosslinking_configfile* source) {
    // The test for self-copy is needed because defaultValues() would clear the very methods that
    // are to be copied.
    if (source && source != this) {
        defaultValues(); // lets a derived class reset what it has added
        *this = *source;
    }
}

void zv_crosslinking_configfile::defaultValues() {
    // Taking the values from a new object keeps the defaults in one place, the member initialisers
    // and the default constructor. The file name, schema location and connection settings stay as
    // they are.
    const zv_crosslinking_configfile fresh;
    clearMethods();
    majorVersion_ = fresh.majorVersion_;
    minorVersion_ = fresh.minorVersion_;
    encoding_ = fresh.encoding_;
    validateOnRead_ = fresh.validateOnRead_;
}

void zv_crosslinking_configfile::setFileName(const char* fileName) {
    // A null or empty name selects the default, so fileName_ does not become empty here.
    fileName_ = viewOf(fileName).empty() ? kDefaultFileName : fileName;
}

void zv_crosslinking_configfile::setSchemaFileName(const char* schemaFileName) {
    schemaFileName_ =
        viewOf(schemaFileName).empty() ? format().defaultSchemaLocation() : schemaFileName;
}

void zv_crosslinking_configfile::read_file() {
    // The old methods go before parsing starts, so a failed load does not leave them behind as if
    // they came from the new file.
    clearMethods();
    XmlConfigDocument document(format(), *getErrorHandler(),
                               format().schemaLocationFor(schemaFileName_), validateOnRead_);
    // The specific problem is recorded by the document through the shared error handler; this adds
    // the general failure with the file name.
    if (!document.parse(fileName_, connectionSettings_) || !readMethods(document)) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_CROSSLINKING_FAILEDLOAD, fileName_);
    }
}

void zv_crosslinking_configfile::read_buffer(const char* buffer) {
    clearMethods();
    XmlConfigDocument document(format(), *getErrorHandler(),
                               format().schemaLocationFor(schemaFileName_));
    if (!document.parseText(viewOf(buffer)) || !readMethods(document)) {
        // There is no file to name when reading from memory, so the error carries an empty text.
        getErrorHandler()->setError(zv_errs::ERR_KTX_CROSSLINKING_FAILEDLOAD, "");
    }
}

bool zv_crosslinking_configfile::readMethods(XmlConfigDocument& document) {
    zv_XMLHelper& xml = document.xml();
    const zv_XMLElement root = xml.getRootElement();
    // The helper reports a missing or unusable root through its own state, so this has to be asked
    // before the root is used.
    if (!xml.isValid()) {
        return false;
    }
    // Kept so that save_file() can write the document in the encoding it was read in.
    encoding_ = xml.getEncoding();
    // The versions are checked first; if they are refused, no methods are read.
    return document.readVersions(root, majorVersion_, minorVersion_) &&
           xml::readChildren(methods_, {xml, root, kMethodTag});
}

bool zv_crosslinking_configfile::build(XmlConfigDocument& document) const {
    // The written version is 1.1 whatever majorVersion_ and minorVersion_ hold from an earlier
    // read. The callback adds the methods below the root that the document creates.
    return document.build(kWrittenMajorVersion, kWrittenMinorVersion,
                          [&](zv_XMLHelper& xml, const zv_XMLElement& root) {
                              return xml::writeChildren(methods_, {xml, root, kMethodTag});
                          });
}

void zv_crosslinking_configfile::save_file() {
    XmlConfigDocument document(format(), *getErrorHandler(),
                               format().schemaLocationFor(schemaFileName_));
    document.xml().setEncoding(encoding_);
    if (build(document)) {
        // The outcome of the validation does not stop the save: the file is still written, and
        // problems found are left to the error handler.
        document.validate(fileName_);
        if (document.xml().saveToFile(fileName_)) {
            return;
        }
    }
    getErrorHandler()->setError(zv_errs::ERR_KTX_CROSSLINKING_FAILEDSAVE, fileName_);
}

std::string zv_crosslinking_configfile::save_buffer(bool validate) {
    XmlConfigDocument document(format(), *getErrorHandler(),
                               format().schemaLocationFor(schemaFileName_));
    if (build(document)) {
        if (validate) {
            document.validate(format().documentName);
        }
        // The text is made before isValid() is asked, so an error that arises while making it also
        // leads to the failure below.
        if (std::string text = document.text(); isValid()) {
            return text;
        }
    }
    getErrorHandler()->setError(zv_errs::ERR_KTX_CROSSLINKING_FAILEDSAVE, "");
    return "";
}

std::string zv_crosslinking_configfile::validateDocument() const {
    // A local list collects the problems, so checking leaves the object's own error handler
    // untouched. The result of build() can be ignored because firstProblem() supplies the answer.
    zv_errs problems;
    XmlConfigDocument document(format(), problems, format().schemaLocationFor(schemaFileName_));
    build(document);
    return document.firstProblem(fileName_);
}

int zv_crosslinking_configfile::findMethod(const char* name) const {
    // An empty or null name is not searched for but gives -1. The methods that work by name pass
    // this result straight on to methods_ as an index.
    return viewOf(name).empty() ? -1 : methods_.find(name);
}

const zv_crosslinking_method* zv_crosslinking_configfile::getMethodByNumber(int index) const {
    return methods_.at(index);
}

const zv_crosslinking_method* zv_crosslinking_configfile::getMethodByName(const char* name) const {
    return methods_.at(findMethod(name));
}

void zv_crosslinking_configfile::appendMethod(const zv_crosslinking_method* method) {
    methods_.append(method);
}

bool zv_crosslinking_configfile::updateMethodByNumber(int index,
                                                      const zv_crosslinking_method* method) {
    return methods_.update(index, method);
}

bool zv_crosslinking_configfile::updateMethodByName(const char* name,
                                                    const zv_crosslinking_method* method) {
    return methods_.update(findMethod(name), method);
}

bool zv_crosslinking_configfile::deleteMethodByNumber(int index) {
    return methods_.erase(index);
}

bool zv_crosslinking_configfile::deleteMethodByName(const char* name) {
    return methods_.erase(findMethod(name));
}

void zv_crosslinking_configfile::clearMethods() {
    methods_.clear();
}

} // namespace zentavo
