#pragma once

#include "kestrix/logging/error_list.hpp"
#include "results/database/dat28_generator.hpp"

#include <string>
#include <vector>

namespace kestrix_internal {

/// Notes the line number of every section header that a text results file delivers, and writes
/// the index section from them: one "name=line" for each section, lines counted from 0.
class zv_dat28indexer {
public:
    zv_dat28indexer();

    void setBoundaryString(const std::string& boundary) { boundary_ = boundary; }
    void setLineTerminator(const std::string& lineEnd) { lineEnd_ = lineEnd; }
    const std::string& getBoundaryString() const { return boundary_; }

    std::string emptyLine() const { return lineEnd_; }
    std::string mimeSectionDivider_nl() const;
    std::string keyval_nl(const std::string& key, int value) const;

    /// Records the line if it is the header of a section. A header whose name has no closing
    /// quote gives the rest of the line as the name; one with no name at all is not recorded.
    void indexThisLine(const std::string& line, int lineNumber) {
        // Most lines differ from a header in their first character.
        if (!line.empty() && line.front() == kSectionHeaderPrefix.front())
            indexHeaderLine(line, lineNumber);
    }

    /// The whole index section: its divider, its header, a blank line and the entries in the
    /// order recorded.
    std::vector<std::string> getIndexSectionLines() const;
    /// The same lines, with the entries moved out of the indexer rather than copied: it holds
    /// none afterwards, as after reset().
    std::vector<std::string> takeIndexSectionLines();

    /// Forgets the entries.
    void reset() { entries_.clear(); }

private:
    void indexHeaderLine(const std::string& line, int lineNumber);
    /// The divider, the header and the blank line that start the index section.
    std::vector<std::string> indexSectionStart() const;

    zentavo::zv_errs logger_;
    std::string lineEnd_ = "\n";
    std::string boundary_;
    std::vector<std::string> entries_;
};

} // namespace kestrix_internal
