/*
 * Builds the text that pairs each quantitation schema namespace with the file that defines it. A
 * directory takes precedence over a file name, and a file name may be a ready list, a version 2
 * schema or a path from which both are derived.
 */
#include "quant_config/schema_location.hpp"

#include "platform/paths.hpp"
#include "platform/string_utilities.hpp"
#include "xml/namespaces.hpp"

namespace kestrix_internal {

namespace {

std::string pairFor(const char* schema, std::string_view path) {
    // Spaces separate the entries of the list, so those within the path must be escaped.
    return concat(schemaNamespace(schema), ' ', escapeSpaces(path));
}

std::string pairsForBothVersions(std::string_view path1, std::string_view path2) {
    return concat(pairFor(kQuantitationSchema1, path1), ' ', pairFor(kQuantitationSchema2, path2));
}

std::string schemaFile(const char* schema) {
    return concat(schema, ".xsd");
}

std::string withMissingDefaults(std::string pairs) {
    for (const char* schema : {kQuantitationSchema1, kQuantitationSchema2}) {
        // A namespace already in the text keeps the caller's path.
        if (!contains(pairs, schemaNamespace(schema))) {
            pairs += ' ' + pairFor(schema, defaultSchemaPath(schema));
        }
    }
    return pairs;
}

} // namespace

std::string quantitationSchemaLocation(const std::string& directory, const std::string& fileName) {
    if (!directory.empty()) {
        return pairsForBothVersions(joinPath(directory, schemaFile(kQuantitationSchema1)),
                                    joinPath(directory, schemaFile(kQuantitationSchema2)));
    }
    if (fileName.empty()) {
        return "";
    }
    // A space marks a ready list of pairs.
    if (contains(fileName, ' ')) {
        return withMissingDefaults(fileName);
    }
    if (fileName.ends_with(schemaFile(kQuantitationSchema2))) {
        return pairFor(kQuantitationSchema2, fileName);
    }
    // For example, "x/quantitation_1.xsd" is paired with version 1 and "x/quantitation_2.xsd" with
    // version 2.
    return pairsForBothVersions(fileName,
                                replaceAll(fileName, kQuantitationSchema1, kQuantitationSchema2));
}

} // namespace kestrix_internal
