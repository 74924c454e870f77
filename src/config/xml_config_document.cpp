#include "config/xml_config_document.hpp"

#include "config/file_source.hpp"
#include "kestrix/logging/error_list.hpp"
#include "platform/string_utilities.hpp"
#include "xml/namespaces.hpp"

namespace kestrix_internal {

std::string XmlConfigFormat::defaultSchemaLocation() const {
    return concat(namespaceUri, ' ', defaultSchemaPath(schemaName));
}

std::string XmlConfigFormat::schemaLocationFor(const std::string& schemaFileName) const {
    if (schemaFileName.empty()) {
        return defaultSchemaLocation();
    }
    return schemaFileName.starts_with(namespaceUri)
               ? schemaFileName
               : concat(namespaceUri, ' ', escapeSpaces(schemaFileName));
}

XmlConfigDocument::XmlConfigDocument(const XmlConfigFormat& format, zentavo::zv_errs& errors,
                                     std::string schemaLocation, bool validateFiles)
    : format_(format), errors_(errors), schemaLocation_(std::move(schemaLocation)),
      xml_(&errors, validateFiles) {}

bool XmlConfigDocument::parse(const std::string& fileName,
                              const zentavo::zv_connection_settings& settings) {
    if (!zv_filesource::isServerUrl(fileName.c_str())) {
        return xml_.parseFile(fileName, schemaLocation_);
    }
    const auto text = downloadConfigFile(fileName, format_.serverFile, settings, &errors_);
    return text && parseText(*text);
}

bool XmlConfigDocument::parseText(std::string_view text) {
    return xml_.parseBuffer(format_.documentName, schemaLocation_, text.data(), text.size());
}

bool XmlConfigDocument::readVersions(const zv_XMLElement& root, std::string& major,
                                     std::string& minor) {
    major = xml_.getAttributeString(root, "majorVersion", /*required=*/true);
    minor = xml_.getAttributeString(root, "minorVersion", /*required=*/true);
    return xml_.isValid();
}

bool XmlConfigDocument::build(const std::string& major, const std::string& minor,
                              const Content& content) {
    // Files name the schema as if it lay beside them, whichever one they were validated with.
    const std::string hint = concat(format_.namespaceUri, ' ', format_.schemaName, ".xsd");
    const zv_XMLElement root =
        xml_.createRootElementNS(format_.rootName, format_.namespaceUri.c_str(), format_.prefix,
                                 hint.c_str(), major.c_str(), minor.c_str());
    built_ = xml_.isValid() && content(xml_, root) && xml_.isValid();
    return built_;
}

void XmlConfigDocument::validate(const std::string& name) {
    xml_.validateDocument(name, schemaLocation_);
}

std::string XmlConfigDocument::firstProblem(const std::string& name) {
    const std::string exceptionText =
        built_ ? xml_.validateDocument(name, schemaLocation_, /*schemaRequired=*/true) : "";
    return exceptionText.empty() ? errors_.getErrorString(1) : exceptionText;
}

std::string XmlConfigDocument::text() {
    std::string text;
    if (const std::string problem = xml_.saveToString(format_.documentName, text);
        !problem.empty()) {
        errors_.setError(zentavo::zv_errs::ERR_KTX_XML_SYSTEM_FAILED, problem);
    }
    return text;
}

} // namespace kestrix_internal
