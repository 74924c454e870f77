#pragma once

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

/// Where a server keeps a schema, seen from its configuration folder. When there is no such file
/// the copy compiled into the library serves.
inline std::string defaultSchemaPath(std::string_view schemaName) {
    const std::string name(schemaName);
    return "../html/xmlns/schema/" + name + "/" + name + ".xsd";
}

} // namespace kestrix_internal
