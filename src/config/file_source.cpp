#include "config/file_source.hpp"

#include "kestrix/logging/error_list.hpp"
#include "platform/file.hpp"
#include "platform/file_replacement.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <cerrno>

namespace kestrix_internal {

using zentavo::zv_errs;

namespace {

constexpr std::size_t kShortestClassifiedName = 4;
constexpr std::string_view kStatusPageHeading = "<BODY><H1>Vorlex search status page</H1>";

/// Blanks, and the end-of-file mark that DOS editors leave.
constexpr std::string_view kBlankLineCharacters = " \t\x1a";

std::string_view upToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

} // namespace

zv_filesource::SourceType zv_filesource::getSourceType(const char* name) {
    const std::string_view text = viewOf(name);
    if (text.size() < kShortestClassifiedName) {
        return kNoSource;
    }
    const bool isXml = endsWithIgnoringCase(text, "xml");
    if (startsWithIgnoringCase(text, "http:") || startsWithIgnoringCase(text, "https:")) {
        return isXml ? kServerXml : kServerText;
    }
    return isXml ? kLocalXml : kLocalText;
}

bool zv_filesource::isServerUrl(const char* name) {
    const SourceType type = getSourceType(name);
    return type == kServerText || type == kServerXml;
}

zv_filesource::zv_filesource(zv_errs* errors, const zentavo::zv_connection_settings* settings)
    : errors_(errors), settings_(settings ? *settings : zentavo::zv_connection_settings()) {}

bool zv_filesource::open(const char* name, ServerFile file) {
    reset({});
    if (!name) {
        return false;
    }
    if (isServerUrl(name)) {
        const auto text = downloadConfigFile(name, file, settings_, errors_);
        if (text) {
            reset(std::string(upToNul(*text)));
        }
        return text.has_value();
    }
    auto text = readWholeFile(name);
    if (!text) {
        errors_->setErrorPlusErrno(zv_errs::ERR_KTX_FAILED_TO_OPEN_FILE, name, "r");
        return false;
    }
    reset(std::move(*text));
    return true;
}

bool zv_filesource::openBuffer(const char* text, int length) {
    if (!text || length < 1) {
        reset({});
        return false;
    }
    reset(std::string(text, std::find(text, text + length, '\0')));
    return true;
}

bool zv_filesource::openBuffer(const char* text) {
    reset(std::string(viewOf(text)));
    return !text_.empty();
}

void zv_filesource::reset(std::string text) {
    text_ = std::move(text);
    position_ = 0;
    overlongLine_.reset();
}

std::optional<std::string_view> zv_filesource::getLine(std::size_t limit) {
    if (position_ >= text_.size() || overlongLine_) {
        return std::nullopt;
    }
    const std::size_t start = position_;
    std::string_view rest = std::string_view(text_).substr(start);
    const std::string_view whole = takeLine(rest);
    position_ = text_.size() - rest.size();

    const std::string_view stored = whole.substr(0, limit - 1);
    text_[start + stored.size()] = '\0';
    const std::string_view line = trimLeft(upToNul(stored), kBlanks);
    if (stored.size() < whole.size()) {
        overlongLine_ = line;
    }
    return line;
}

bool isStatusPageHeading(std::string_view line) {
    return line.starts_with(kStatusPageHeading);
}

bool isCommentOrBlank(std::string_view line) {
    return line.starts_with('#') ||
           trimLeft(line.substr(0, line.find('\r')), kBlankLineCharacters).empty();
}

void markFailedOpen(PartialRead& partialRead, const char* name, const zv_errs& errors) {
    if (name && (zv_filesource::isServerUrl(name) || pathExists(name)))
        partialRead.set(errors, errors.getLastError());
}

bool saveConfigFile(const std::string& path, std::string_view text, zv_errs* errors) {
    const SaveResult result = saveWholeFile(path, text);
    if (result) {
        return true;
    }
    errno = result.errorNumber;
    if (result.failedToOpen) {
        errors->setErrorPlusErrno(zv_errs::ERR_KTX_FAILED_TO_OPEN_FILE, path, "w");
    } else {
        errors->setErrorPlusErrno(zv_errs::ERR_KTX_FAILED_TO_WRITE_FILE, path);
    }
    return false;
}

} // namespace kestrix_internal
