#pragma once

#include <string>
#include <string_view>

namespace kestrix_internal {

/// One of the formats that a `zv_xml_schema` can describe.
struct SchemaFormat {
    std::string_view wordInNamespace;
    std::string_view prefix;
};

/// In the order of `zv_xml_schema::SCHEMA_FOR`.
inline constexpr SchemaFormat kSchemaFormats[] = {
    {"quantitation", "vqm:"},
    {"unimod", "umod:"},
    {"crosslinking", "vxm:"},
};

/// `name` with the prefix of format number `schemaFor`, unless it has that already. Quantitation
/// files leave the prefix out and the others write it; this makes the two comparable.
inline std::string withFormatPrefix(int schemaFor, std::string name) {
    if (schemaFor >= 0 && schemaFor < std::ssize(kSchemaFormats) &&
        !name.starts_with(kSchemaFormats[schemaFor].prefix)) {
        name.insert(0, kSchemaFormats[schemaFor].prefix);
    }
    return name;
}

} // namespace kestrix_internal
