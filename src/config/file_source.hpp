#pragma once

#include "config/server_source.hpp"
#include "kestrix/config/partial_read.hpp"
#include "kestrix/http/connection_settings.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zentavo {
class zv_errs;
}

namespace kestrix_internal {

/// The lines of a text configuration file, whether it lies on disk, in memory or on a server.
///
///     zv_filesource source(errors, &settings);
///     if (source.open(name, ServerFile::Masses)) {
///         while (const auto line = source.getLine(kLineLimit)) { ... }
///         if (const auto cut = source.overlongLine()) { /* record the file's format error */ }
///     }
class zv_filesource {
public:
    /// What a name stands for, judged by its beginning ("http:", "https:") and its end ("xml").
    enum SourceType {
        kNoSource = 0, ///< null, or shorter than four characters; `open` takes it as a local file
        kLocalText = 1,
        kLocalXml = 2,
        kServerText = 3,
        kServerXml = 4,
    };

    static SourceType getSourceType(const char* name);
    static bool isServerUrl(const char* name);

    /// Failures to open go to `errors`, which is borrowed. Null `settings` means the defaults.
    zv_filesource(zentavo::zv_errs* errors, const zentavo::zv_connection_settings* settings);

    zv_filesource(const zv_filesource&) = delete;
    zv_filesource& operator=(const zv_filesource&) = delete;

    /// Opens a local file or, if `name` is the URL of a server's CGI folder, downloads `file`.
    /// Whatever was open is closed, even if this fails.
    bool open(const char* name, ServerFile file);

    /// Opens a copy of `text`, up to its first NUL. False, with no error, for a null or empty text.
    bool openBuffer(const char* text, int length);
    bool openBuffer(const char* text);

    /// The next line without its leading blanks and tabs and without its LF or CR LF, or nothing
    /// at the end of the input. A NUL follows the view, which lasts until the source is reopened.
    ///
    /// A line of `limit` characters or more is cut to `limit` - 1 and ends the input.
    std::optional<std::string_view> getLine(std::size_t limit);

    /// Whether `getLine` took blanks off the front of `line`, which must be a view that it gave.
    bool wasIndented(std::string_view line) const {
        return line.data() != text_.data() && (line.data()[-1] == ' ' || line.data()[-1] == '\t');
    }

    /// The line, as `getLine` gave it, that was cut and so ended the input early.
    std::optional<std::string_view> overlongLine() const { return overlongLine_; }

private:
    void reset(std::string text);

    zentavo::zv_errs* errors_;
    zentavo::zv_connection_settings settings_;
    std::string text_;
    std::size_t position_ = 0;
    std::optional<std::string_view> overlongLine_;
};

/// Whether `line` begins the page that a stopped server sends in place of a configuration file.
/// A reader that meets it records ERR_KTX_VORLEX_NOT_RUNNING and stops.
bool isStatusPageHeading(std::string_view line);

/// Whether `line`, as `getLine` gives it, is blank or begins with "#".
bool isCommentOrBlank(std::string_view line);

/// After `zv_filesource::open` failed: marks the read as partial, unless `name` is that of a local
/// file that does not exist, which a save may create.
void markFailedOpen(PartialRead& partialRead, const char* name, const zentavo::zv_errs& errors);

/// Replaces the file `path` by `text`, all at once or not at all. Records
/// ERR_KTX_FAILED_TO_OPEN_FILE or ERR_KTX_FAILED_TO_WRITE_FILE, with the system's reason.
bool saveConfigFile(const std::string& path, std::string_view text, zentavo::zv_errs* errors);

} // namespace kestrix_internal
