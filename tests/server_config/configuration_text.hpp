#pragma once

#include "kestrix/server_config/dat_file.hpp"
#include "support/files.hpp"

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

namespace kestrix_test {

/// The bodies of sections, by header.
using Sections = std::map<std::string, std::string>;

/// A whole configuration: these sections, and the required ones that they leave out, empty.
inline std::string configurationText(Sections sections) {
    for (const char* required :
         {"Databases", "WWW", "PARSE", "Cluster", "UniGene", "Options", "Cron"})
        sections.try_emplace(required);
    std::string text;
    for (const auto& [header, body] : sections)
        text += header + "\n" + body + (body.empty() ? "" : "\n") + "end\n";
    return text;
}

inline zentavo::zv_datfile readText(const std::string& text) {
    zentavo::zv_datfile file;
    file.getErrorHandler()->setCombineRepeats(false);
    file.read_buffer(text.c_str());
    return file;
}

inline zentavo::zv_datfile readSection(const std::string& header, const std::string& body) {
    return readText(configurationText({{header, body}}));
}

/// A hand-written file with every section.
inline std::string sampleText() {
    return readFile(sourcePath("tests/server_config/data/vorlex.dat"));
}

inline std::string savedText(zentavo::zv_datfile file) {
    const TemporaryDirectory directory;
    file.setFileName(directory.path("vorlex.dat").c_str());
    file.save_file();
    return readFile(file.getFileName());
}

inline std::vector<int> errorsOf(const zentavo::zv_errs& errors) {
    std::vector<int> numbers;
    for (int i = 1; i <= errors.getNumberOfErrors(); ++i)
        numbers.push_back(errors.getErrorNumber(i));
    return numbers;
}

inline std::vector<int> errorsOf(const zentavo::zv_errors& owner) {
    return errorsOf(*owner.getErrorHandler());
}

inline std::string messagesOf(const zentavo::zv_errs& errors) {
    std::string messages;
    for (int i = 1; i <= errors.getNumberOfErrors(); ++i)
        messages += errors.getErrorString(i) + "\n";
    return messages;
}

} // namespace kestrix_test
