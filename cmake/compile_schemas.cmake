# Run as a script: writes OUTPUT, a C++ source that holds every XSD file of the folder SCHEMA_DIR.

file(GLOB schemas ${SCHEMA_DIR}/*.xsd)
set(entries "")
foreach(schema IN LISTS schemas)
    cmake_path(GET schema STEM name)
    file(READ ${schema} text)
    if(NOT text MATCHES "targetNamespace=\"([^\"]+)\"")
        message(FATAL_ERROR "${schema} has no target namespace")
    endif()
    string(APPEND entries "        {\"${name}\", \"${CMAKE_MATCH_1}\", R\"xsd(${text})xsd\"},\n")
endforeach()

file(WRITE ${OUTPUT} "// Generated from the files in schemas/.

#include \"xml/compiled_schemas.hpp\"

std::span<const kestrix_internal::CompiledSchema> kestrix_internal::compiledSchemas() {
    static constexpr CompiledSchema kSchemas[] = {
${entries}    };
    return kSchemas;
}
")
