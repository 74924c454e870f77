#pragma once

#include <span>
#include <string_view>

namespace kestrix_internal {

/// One file of the schemas folder, as the build compiled it in.
struct CompiledSchema {
    std::string_view name; ///< The file name without ".xsd".
    std::string_view targetNamespace;
    std::string_view text;
};

std::span<const CompiledSchema> compiledSchemas();

} // namespace kestrix_internal
