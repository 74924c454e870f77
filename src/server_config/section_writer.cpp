#include "server_config/section_writer.hpp"

#include "server_config/line_text.hpp"
#include "server_config/section_source.hpp"

namespace kestrix_internal {
namespace {

/// Enough of a line for a person to recognise it.
constexpr std::size_t kQuotedLength = 40;

std::string describe(std::string_view line, std::string_view fault) {
    const std::string_view start = withoutPassword(takeLine(line)).substr(0, kQuotedLength);
    return concat("the line that starts with ", inQuotes(start), ' ', fault);
}

} // namespace

void SectionWriter::writeComments(std::string_view comments) {
    while (!comments.empty())
        append(takeField(comments, '\n'));
}

void SectionWriter::openSection(std::string_view header) {
    append(header);
}

void SectionWriter::writeLine(const zentavo::zv_customproperty& section, int index,
                              std::string_view prefix) {
    std::string line =
        concat(prefix, section.getPropertyName(index), section.getDelimiterByNumber(index),
               section.getPropValStringByNumber(index));
    // Only the blanks around such a line kept it from closing the section, and they are gone.
    if (isClosingLine(line))
        line.insert(kClosingWord.size(), 1, '\t');
    append(line);
}

void SectionWriter::closeSection() {
    append(kClosingWord);
}

void SectionWriter::append(std::string_view line) {
    if (contains(line, '\n'))
        fault_ = describe(line, "has a line break in it");
    else if (line.size() >= SectionSource::kLineLimit)
        fault_ = describe(line, "is too long to be read back");
    text_ += concat(line, '\n');
}

void SectionWriter::save(const std::string& fileName, zentavo::zv_errs& errors) const {
    if (fault_.empty())
        saveConfigFile(fileName, text_, &errors);
    else
        errors.setError(zentavo::zv_errs::ERR_KTX_FAILED_TO_WRITE_FILE,
                        concat(fileName, ": ", fault_));
}

} // namespace kestrix_internal
