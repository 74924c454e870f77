#pragma once

#include "config/file_source.hpp"
#include "kestrix/config/custom_property.hpp"
#include "kestrix/logging/error_list.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// What the reader of a section of the main configuration file works with: its lines, and a place
/// for its complaints. A line comes without its leading blanks, and outlives the section's reader.
class SectionSource {
public:
    /// A line of this many characters ends the input.
    static constexpr std::size_t kLineLimit = 999;

    /// Which lines that say "end" close a section.
    enum class Closing { kAnyIndent, kUnindented };

    /// Everything is borrowed. `isLocalFile` tells a file from a text of unknown origin.
    SectionSource(zv_filesource& lines, zentavo::zv_errs& errors, const std::string& fileName,
                  bool isLocalFile)
        : lines_(lines), errors_(errors), fileName_(fileName), isLocalFile_(isLocalFile) {}

    /// The section's next line; nothing once its closing line or the end of the input is reached.
    std::optional<std::string_view> nextLine(Closing closing = Closing::kAnyIndent);

    /// The next line that is not a comment, without trailing blanks. It and the comments before it
    /// are appended to `section`.
    std::optional<std::string_view> nextSetting(zentavo::zv_customproperty& section);

    /// Discards the rest of the section.
    void skipToEndOfSection();

    /// Records an error whose text takes the name of the file and then a line.
    void report(int errorNumber, std::string_view line);

    /// Records that a line has no meaning where it stands.
    void reportUnexpected(std::string_view line);

    zentavo::zv_errs& errors() const { return errors_; }
    const std::string& fileName() const { return fileName_; }
    bool isLocalFile() const { return isLocalFile_; }

private:
    zv_filesource& lines_;
    zentavo::zv_errs& errors_;
    const std::string& fileName_;
    bool isLocalFile_;
};

inline constexpr std::string_view kClosingWord = "end";

/// A tab after "end" does not close a section; existing files may rely on that.
bool isClosingLine(std::string_view line);

inline bool isBlankLine(std::string_view line) {
    return isCommentOrBlank(line) && !line.starts_with('#');
}

/// Appends a line to a section as it stands.
void keepLine(zentavo::zv_customproperty& section, std::string_view line);

/// Writes a list, which several lines with one key may have added up to, as a single line.
void setOnlyLine(zentavo::zv_customproperty& section, const char* key, const std::string& value);

/// Whether the value of this option must stay out of messages.
bool isPasswordKey(std::string_view key);

/// As much of a line as a message may show. A mistyped header or a missing "end" brings lines with
/// passwords to readers that do not expect them.
std::string_view withoutPassword(std::string_view line);

/// Records a fatal error if a line longer than `limit` allows has ended the input early.
void reportOverlongLine(const zv_filesource& lines, std::size_t limit, std::string_view fileName,
                        zentavo::zv_errs& errors);

} // namespace kestrix_internal
