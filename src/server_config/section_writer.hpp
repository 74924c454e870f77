#pragma once

#include "kestrix/config/custom_property.hpp"
#include "kestrix/logging/error_list.hpp"

#include <string>
#include <string_view>

namespace kestrix_internal {

/// Collects the text of the main configuration file, and saves it only if it reads back line for
/// line: the server would stop at a line that is too long, and lose every section after it.
class SectionWriter {
public:
    /// A caller's comments may lack their last LF, and would then swallow the line after them.
    void writeComments(std::string_view comments);

    /// The section's preceding comments, its header, its lines and "end", if it is available.
    template <typename Section>
    void writeSection(std::string_view header, const Section& section) {
        if (!section.isSectionAvailable())
            return;
        writeComments(section.getPreceedingComments());
        openSection(header);
        for (int i = 0; i < section.getNumberOfProperties(); ++i)
            writeLine(section, i);
        closeSection();
    }

    void openSection(std::string_view header);
    void writeLine(const zentavo::zv_customproperty& section, int index,
                   std::string_view prefix = {});
    void closeSection();

    /// A failure is recorded and leaves the old file as it was.
    void save(const std::string& fileName, zentavo::zv_errs& errors) const;

private:
    void append(std::string_view line);

    std::string text_;
    /// Why the text must not be saved; empty if it may.
    std::string fault_;
};

} // namespace kestrix_internal
