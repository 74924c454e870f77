#include "server_config/section_source.hpp"

#include "server_config/line_text.hpp"

#include <algorithm>

namespace kestrix_internal {
namespace {

constexpr std::string_view kPasswordKeys[] = {"EmailPassword", "proxy_password"};

} // namespace

bool isClosingLine(std::string_view line) {
    return consumePrefixIgnoringCase(line, kClosingWord) &&
           (line.empty() || contains(" \r\n", line.front()));
}

std::optional<std::string_view> SectionSource::nextLine(Closing closing) {
    const auto line = lines_.getLine(kLineLimit);
    if (line && isClosingLine(*line) &&
        (closing == Closing::kAnyIndent || !lines_.wasIndented(*line)))
        return std::nullopt;
    return line;
}

std::optional<std::string_view> SectionSource::nextSetting(zentavo::zv_customproperty& section) {
    while (const auto line = nextLine()) {
        keepLine(section, *line);
        if (!isCommentOrBlank(*line))
            return trimLineEnd(*line);
    }
    return std::nullopt;
}

void SectionSource::skipToEndOfSection() {
    while (nextLine(Closing::kUnindented)) {
    }
}

void SectionSource::report(int errorNumber, std::string_view line) {
    errors_.setError(errorNumber, fileName_, withoutPassword(line));
}

void SectionSource::reportUnexpected(std::string_view line) {
    errors_.setError(zentavo::zv_errs::ERR_KTX_UNEXPECTED_LINE_OUT_OF_SECT, withoutPassword(line),
                     fileName_);
}

void keepLine(zentavo::zv_customproperty& section, std::string_view line) {
    section.appendText(std::string(line).c_str());
}

void setOnlyLine(zentavo::zv_customproperty& section, const char* key, const std::string& value) {
    section.setPropValStringByName(key, value.c_str());
    const int afterFirst = section.findProperty(key) + 1;
    for (int line; (line = section.findProperty(key, afterFirst)) >= 0;)
        section.delPropByNumber(line);
}

bool isPasswordKey(std::string_view key) {
    return std::ranges::any_of(kPasswordKeys,
                               [&](auto known) { return equalsIgnoringCase(key, known); });
}

std::string_view withoutPassword(std::string_view line) {
    for (const std::string_view key : kPasswordKeys) {
        if (const std::size_t at = findIgnoringCase(line, key); at != std::string_view::npos)
            line = line.substr(0, at + key.size());
    }
    return line;
}

void reportOverlongLine(const zv_filesource& lines, std::size_t limit, std::string_view fileName,
                        zentavo::zv_errs& errors) {
    if (lines.overlongLine()) {
        errors.setError(zentavo::zv_errs::ERR_KTX_FAILED_TO_READ_FILE, fileName,
                        concat("a line is longer than ", std::to_string(limit - 1), " characters"));
    }
}

} // namespace kestrix_internal
