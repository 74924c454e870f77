#pragma once

#include "config/server_source.hpp"
#include "xml/helper.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// What sets one of the XML configuration files apart from the others.
struct XmlConfigFormat {
    const char* rootName; ///< Without prefix.
    const char* prefix;   ///< Empty for a default namespace.
    std::string namespaceUri;
    const char* schemaName;   ///< The schema's file name without ".xsd".
    const char* documentName; ///< Stands in messages for a document that has no file.
    ServerFile serverFile;

    /// The namespace, and the place of its schema on a server.
    std::string defaultSchemaLocation() const;

    /// The schema location for what a caller names: nothing, a file, or a ready location.
    std::string schemaLocationFor(const std::string& schemaFileName) const;
};

/// One reading or writing of an XML configuration file. Problems go to the error list, and while
/// that holds a fatal entry, however old, every step fails.
class XmlConfigDocument {
public:
    /// Fills the root of a new document; false if it failed.
    using Content = std::function<bool(zv_XMLHelper& xml, const zv_XMLElement& root)>;

    /// `validateFiles` concerns the reading of local files; any other text is always validated.
    XmlConfigDocument(const XmlConfigFormat& format, zentavo::zv_errs& errors,
                      std::string schemaLocation, bool validateFiles = true);

    zv_XMLHelper& xml() { return xml_; }

    /// Parses a local file, or the file of the server whose URL `fileName` is.
    bool parse(const std::string& fileName, const zentavo::zv_connection_settings& settings);
    bool parseText(std::string_view text);

    /// Reads the two versions, which every root must have; a missing one becomes empty.
    bool readVersions(const zv_XMLElement& root, std::string& major, std::string& minor);

    /// Starts a new document and has `content` fill it.
    bool build(const std::string& major, const std::string& minor, const Content& content);

    /// Records what the schema has against the document built. `name` stands for the document in
    /// the messages, and relative schema files are looked for beside it. A schema that is missing
    /// is no reason to fail a save, so then nothing is checked.
    void validate(const std::string& name);

    /// The text of the first problem: the first entry of the error list after `validate`, which is
    /// skipped if the document could not be built. Here a missing schema is a problem too. Empty
    /// when there is none.
    std::string firstProblem(const std::string& name);

    /// The document as text, even if it has failed validation.
    std::string text();

private:
    const XmlConfigFormat& format_;
    zentavo::zv_errs& errors_;
    std::string schemaLocation_;
    zv_XMLHelper xml_;
    bool built_ = false;
};

} // namespace kestrix_internal
