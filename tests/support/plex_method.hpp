#pragma once

// A quantitation method named "Plex", written as a file's quantitation section and read back
// against the schema of the source tree.

#include "kestrix/quant_config/config_file.hpp"
#include "kestrix/quant_config/method.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrix_test {

/// A quantitation document holding the one method "Plex", whose elements are `methodBody`.
inline std::string plexQuantitationSection(const std::string& methodBody) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<quantitation xmlns="http://zentavo.example/xmlns/schema/quantitation_2" majorVersion="2" minorVersion="3">
  <method name="Plex">)" +
           methodBody + "</method></quantitation>\n";
}

/// The method "Plex" read straight from its elements, validated; a failure to read it fails the
/// calling test.
inline zentavo::zv_quant_method readPlexMethod(const std::string& methodBody) {
    zentavo::zv_quant_configfile file;
    file.setSchemaFileName(("http://zentavo.example/xmlns/schema/quantitation_2 " +
                            sourcePath("schemas/quantitation_2.xsd"))
                               .c_str());
    file.read_buffer(plexQuantitationSection(methodBody).c_str());
    EXPECT_EQ(file.getNumberOfMethods(), 1) << file.getLastErrorString();
    return *file.getMethodByNumber(0);
}

} // namespace kestrix_test
