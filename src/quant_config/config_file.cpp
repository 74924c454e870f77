/*
 * Loads, edits and saves a list of quantitation methods kept as an XML document. Every read or
 * write makes a fresh `XmlConfigDocument` through `newDocument`; `readFrom` and `writeTo` then
 * move the data between it and this object. File and buffer variants differ only in where the text
 * comes from or goes to. Failures are recorded in the object's error handler rather than thrown by
 * the code here.
 */
#include "kestrix/quant_config/config_file.hpp"

#include "config/xml_config_document.hpp"
#include "platform/text.hpp"
#include "quant_config/schema_location.hpp"
#include "xml/fields.hpp"
#include "xml/namespaces.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr const char* kMethodTag = "method";

/// The major version that a text declares, found without parsing it; nothing if it declares none.
std::optional<std::string_view> probeMajorVersion(std::string_view text) {
    // Traced on majorVersion="1 ": the first `takeField` drops everything up to the opening quote,
    // the second yields the value up to the closing one, and trimming leaves "1".
    const std::size_t attribute = text.find("majorVersion=");
    if (attribute == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(attribute);
    takeField(text, '"');
    return trimRight(takeField(text, '"'), " \n");
}

} // namespace

zv_quant_configfile::zv_quant_configfile(const char* fileName, const char* schemaFileName,
                                         const zv_connection_settings* settings) {
    // The names and the connection settings must all be in place before `read_file`, which uses
    // them to find the file and its schema.
    setFileName(fileName);
    setSchemaFileName(schemaFileName);
    if (settings) {
        connectionSettings_ = *settings;
    }
    read_file();
}

// Restores the state before reading. `readFrom` relies on it so that a second read replaces the
// methods instead of adding to them.
void zv_quant_configfile::defaultValues() {
    methods_.clear();
    majorVersion_ = kMajorVersion;
    minorVersion_ = kMinorVersion;
}

void zv_quant_configfile::setFileName(const char* name) {
    fileName_ = viewOf(name).empty() ? kDefaultFileName : name;
}

void zv_quant_configfile::setSchemaFileName(const char* name) {
    schemaFileName_ = viewOf(name);
    // A schema file and a schema directory exclude each other. An empty file name leaves the
    // directory in force, whereas `setSchemaDirectory` drops the file name even when its own
    // argument is empty.
    if (!schemaFileName_.empty()) {
        schemaDirectory_.clear();
    }
}

void zv_quant_configfile::setSchemaDirectory(const char* directory) {
    schemaDirectory_ = viewOf(directory);
    schemaFileName_.clear();
}

// The format is the same for every document, while the schema location is worked out on each call,
// so changes to the schema setters affect the next read or write.
XmlConfigDocument zv_quant_configfile::newDocument() const {
    static const XmlConfigFormat format{
        .rootName = "quantitation",
        .prefix = "",
        .namespaceUri = schemaNamespace(kQuantitationSchema2),
        .schemaName = kQuantitationSchema2,
        .documentName = kDefaultFileName,
        .serverFile = ServerFile::Quantitation,
    };
    return {format, *getErrorHandler(),
            quantitationSchemaLocation(schemaDirectory_, schemaFileName_)};
}

bool zv_quant_configfile::readFrom(XmlConfigDocument& document) {
    // Defaults come first because `readVersions` then overwrites the version numbers.
    defaultValues();
    zv_XMLHelper& xml = document.xml();
    const zv_XMLElement root = xml.getRootElement();
    // The steps run left to right and stop at the first failure. A document without a single
    // method counts as a failed read.
    return xml.isValid() && document.readVersions(root, majorVersion_, minorVersion_) &&
           xml::readChildren(methods_, {xml, root, kMethodTag}) && !methods_.empty();
}

bool zv_quant_configfile::writeTo(XmlConfigDocument& document) const {
    // Writes the current version constants, not the numbers that were read, so a file of another
    // version is saved as the current one.
    return document.build(kMajorVersion, kMinorVersion,
                          [this](zv_XMLHelper& xml, const zv_XMLElement& root) {
                              return xml::writeChildren(methods_, {xml, root, kMethodTag});
                          });
}

void zv_quant_configfile::read_file() {
    XmlConfigDocument document = newDocument();
    // If parsing fails, `readFrom` is not reached and the methods already held stay as they were;
    // if `readFrom` fails, they have been cleared first.
    if (!document.parse(fileName_, connectionSettings_) || !readFrom(document)) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_QUANT_FAILEDLOAD, fileName_);
    }
}

void zv_quant_configfile::read_buffer(const char* text) {
    const std::string_view content = viewOf(text);
    // Text that declares no major version is refused before any parsing.
    if (const auto version = probeMajorVersion(content)) {
        XmlConfigDocument document = newDocument();
        // Version 1 text is parsed without a schema unless the caller has set a schema file or
        // directory; any other version goes through `parseText`.
        const bool unchecked =
            version == "1" && schemaDirectory_.empty() && schemaFileName_.empty();
        const bool parsed =
            unchecked ? document.xml().parseBufferNoSchema(kDefaultFileName, text, content.size())
                      : document.parseText(content);
        if (parsed && readFrom(document)) {
            return;
        }
    }
    getErrorHandler()->setError(zv_errs::ERR_KTX_QUANT_FAILEDLOAD, kDefaultFileName);
}

void zv_quant_configfile::save_file() {
    XmlConfigDocument document = newDocument();
    if (writeTo(document)) {
        // The outcome of validation does not hold back the save; the result of `saveToFile`
        // decides whether this method reports a failure.
        document.validate(kDefaultFileName);
        if (document.xml().saveToFile(fileName_)) {
            return;
        }
    }
    getErrorHandler()->setError(zv_errs::ERR_KTX_QUANT_FAILEDSAVE, fileName_);
}

std::string zv_quant_configfile::save_buffer() {
    XmlConfigDocument document = newDocument();
    std::string text;
    if (writeTo(document)) {
        document.validate(kDefaultFileName);
        text = document.text();
    }
    // Unlike `save_file`, this also reports a failure when the object is not valid. The text is
    // returned even then, so callers should check the errors as well as the string.
    if (text.empty() || !isValid()) {
        getErrorHandler()->setError(zv_errs::ERR_KTX_QUANT_FAILEDSAVE, kDefaultFileName);
    }
    return text;
}

// Builds the document in memory only and saves nothing; `fileName_` is merely passed along to the
// check.
std::string zv_quant_configfile::validateDocument() const {
    XmlConfigDocument document = newDocument();
    writeTo(document);
    return document.firstProblem(fileName_);
}

// The methods that take a name turn it into an index with `find` and then do the same as their
// counterparts by number.
const zv_quant_method* zv_quant_configfile::getMethodByName(const char* name) const {
    return methods_.at(methods_.find(name));
}

void zv_quant_configfile::appendMethod(const zv_quant_method* method) {
    methods_.append(method);
}

bool zv_quant_configfile::updateMethodByNumber(int index, const zv_quant_method* method) {
    return methods_.update(index, method);
}

bool zv_quant_configfile::updateMethodByName(const char* name, const zv_quant_method* method) {
    return methods_.update(methods_.find(name), method);
}

bool zv_quant_configfile::deleteMethodByNumber(int index) {
    return methods_.erase(index);
}

bool zv_quant_configfile::deleteMethodByName(const char* name) {
    return methods_.erase(methods_.find(name));
}

void zv_quant_configfile::clearMethods() {
    methods_.clear();
}

} // namespace zentavo
