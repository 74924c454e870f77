/*
 * Wraps method elements in a minimal quantitation document and parses them from memory, so a test
 * states only the XML it is about. readMethod returns a copy of the first method, which therefore
 * outlives the local file object it was read into.
 */
#pragma once

#include "kestrix/quant_config/config_file.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrix_test {

inline std::string everyFieldPath() {
    return sourcePath("tests/quant_config/data/every_field.xml");
}

/// Version 1 is read without validation, which lets a test feed the readers anything.
inline std::string quantitationDocument(const std::string& methods,
                                        const std::string& version = "1") {
    return "<quantitation xmlns='http://zentavo.example/xmlns/schema/quantitation_" + version +
           "' majorVersion=\"" + version + "\" minorVersion='0'>" + methods + "</quantitation>";
}

/// The method that `element` describes.
inline zentavo::zv_quant_method readMethod(const std::string& element,
                                           const std::string& version = "1") {
    zentavo::zv_quant_configfile file;
    file.read_buffer(quantitationDocument(element, version).c_str());
    // A read error fails the calling test without stopping it; when no method was read, a
    // default-constructed one is returned instead of dereferencing a missing entry.
    EXPECT_EQ(file.getErrorHandler()->getErrorString(1), "");
    return file.getNumberOfMethods() > 0 ? *file.getMethodByNumber(0) : zentavo::zv_quant_method();
}

} // namespace kestrix_test
