#pragma once

#include "support/search.hpp"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace kestrix_test {

/// Replaces a line of a text results file, adds it, or (without a value) leaves it out.
struct LineEdit {
    std::string section{}; ///< "peptides", "query3" and so on. It must be one that is written.
    std::string key{};
    std::optional<std::string> value{};
};

/// What only the text format has.
struct TextLayout {
    std::vector<LineEdit> edits{}; ///< For odd and damaged files.
    std::string lineEnd = "\n";
};

/// Writes the search as a text results file, holding one query in memory at a time.
void writeTextResults(std::ostream& out, const Search& search, const TextLayout& layout = {});

/// The same into a file. Throws if it cannot be written.
void writeTextResults(const std::string& path, const Search& search, const TextLayout& layout = {});

/// The same as a string.
std::string textResults(const Search& search, const TextLayout& layout = {});

/// Percolator's output for the target or the decoy matches: a row for each that has a Rescoring.
std::string percolatorOutput(const Search& search, bool decoy);

} // namespace kestrix_test
