#pragma once

// The sibling program's documents that the tests read: hand-written files in tests/ms1/data, and
// small documents built in the tests themselves.

#include "kestrix/logging/errors.hpp"
#include "support/files.hpp"

#include <string>
#include <vector>

namespace kestrix_test::plintor {

/// The folder of the library's schemas, ending in "/" as a schema directory must.
inline std::string schemaDirectory() {
    return sourcePath("schemas") + "/";
}

inline std::string dataPath(const std::string& name) {
    return sourcePath("tests/ms1/data/" + name);
}

inline std::string fixture(const std::string& name) {
    return readFile(dataPath(name));
}

inline std::string namespaceOf(const std::string& schema) {
    return "http://zentavo.example/xmlns/schema/" + schema;
}

inline std::vector<int> errorNumbers(const zentavo::zv_errors& object) {
    std::vector<int> numbers;
    const zentavo::zv_errs& errors = *object.getErrorHandler();
    for (int i = 1; i <= errors.getNumberOfErrors(); ++i) {
        numbers.push_back(errors.getErrorNumber(i));
    }
    return numbers;
}

/// Every byte but letters, digits and '_' as '%' and two hexadecimal digits, as Plintor stores
/// texts.
inline std::string escaped(const std::string& text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x80 && std::isalnum(byte)) || c == '_') {
            result += c;
        } else {
            result += {'%', kDigits[byte >> 4], kDigits[byte & 0xf]};
        }
    }
    return result;
}

/// Whether xmllint finds the file valid against the schema, which it reads from the schemas
/// folder.
inline bool passesXmllint(const std::string& path, const std::string& schema) {
    const std::string command = "xmllint --noout --schema '" + schemaDirectory() + schema +
                                ".xsd' '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace kestrix_test::plintor
