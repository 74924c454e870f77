#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// What the namespaces of the library's own schemas begin with.
inline constexpr std::string_view kNamespaceBase = "http://zentavo.example";

/// Unimod is not the library's own, and keeps the namespace under which it is published.
inline constexpr std::string_view kUnimodNamespace = "http://www.unimod.org/xmlns/schema/unimod_2";

/// The namespace of one of the library's own schemas, given its name, such as "quantitation_2".
inline std::string schemaNamespace(std::string_view schemaName) {
    return std::string(kNamespaceBase).append("/xmlns/schema/").append(schemaName);
}

/// The schemas whose documents may have any root element of their namespace. The sibling program
/// names the roots of these documents as it likes and the readers look only below them, so these
/// schemas declare one root for the documents the library writes, and a parse accepts any other
/// root of the namespace and assesses it laxly, as it does an element matched by a lax wildcard.
inline constexpr std::string_view kAnyRootSchemas[] = {
    "plintor_data_1",           "plintor_preferences_1",  "plintor_massdelta_1",
    "plintor_master_project_1", "vdro_search_status_1",   "plintor_time_align_1",
    "plintor_quantitation_1",   "plintor_quantitation_2",
};

/// Whether `namespaceUri` is that of one of the schemas above.
inline bool acceptsAnyRoot(std::string_view namespaceUri) {
    return std::ranges::any_of(kAnyRootSchemas, [namespaceUri](std::string_view schemaName) {
        return namespaceUri == schemaNamespace(schemaName);
    });
}

/// Where a server keeps a schema, seen from its configuration folder. When there is no such file
/// the copy compiled into the library serves.
inline std::string defaultSchemaPath(std::string_view schemaName) {
    const std::string name(schemaName);
    return "../html/xmlns/schema/" + name + "/" + name + ".xsd";
}

} // namespace kestrix_internal
