#include "kestrix/platform/exceptions.hpp"

#include "platform/numbers.hpp"
#include "platform/system_messages.hpp"

#include <span>

namespace NARROW_CHAR_PAL {
namespace {

constexpr const char* kConversionTexts[] = {
    "No error",
    "Invalid input",
    "Unused trailing input data",
};

constexpr const char* kCodeConversionTexts[] = {
    "No error",
    "Input buffer exhausted",
    "Character sequence invalid or has no mapping",
};

constexpr const char* kDecodingTexts[] = {
    "No error",
    "Input buffer exhausted",
    "Output buffer exhausted",
    "Illegal character",
    "Excessive padding",
    "Invalid escape sequence",
    "Unescaped special character",
};

constexpr const char* kDateTimeTexts[] = {
    "No error",
    "Invalid flags passed",
    "Input buffer exhausted",
    "Input does not match expected format",
    "Invalid conversion specifier",
    "Value is out of range",
    "AM/PM are not supported in the specified locale",
    "Unused trailing input data",
    "No time zone information",
    "Invalid calendar time value",
};

std::string textOfCode(std::span<const char* const> texts, int code) {
    if (code < 0 || code >= std::ssize(texts))
        return "Unknown error " + std::to_string(code);
    return texts[static_cast<std::size_t>(code)];
}

} // namespace

std::string AssertFailure::getDescription() const {
    return "Assert Failure: " + message_;
}

std::string StrErrorBase::describeOffset() const {
    return hasOffset_ ? " (offset " + std::to_string(offset_) + ")" : "";
}

std::string StrCvtError::getDescription() const {
    return "Conversion error: " + textOfCode(kConversionTexts, code_);
}

std::string StrCodeCvtError::getDescription() const {
    return "Code conversion error: " + textOfCode(kCodeConversionTexts, code_) + describeOffset();
}

std::string StrDecodeError::getDescription() const {
    return "Decoding error: " + textOfCode(kDecodingTexts, code_) + describeOffset();
}

std::string DateTimeCvtError::getDescription() const {
    return "Date/time conversion error: " + textOfCode(kDateTimeTexts, code_) + describeOffset();
}

std::string SystemError::getDescription() const {
    return kestrix_internal::systemErrorText(errorNumber_);
}

std::string WindowsError::getDescription() const {
    static MsgCatalog systemCatalogue("");
    return systemCatalogue.getMessage(code_);
}

std::string AppError::getDescription() const {
    return "Application Error 0x" + kestrix_internal::formatHex(messageCode_);
}

} // namespace NARROW_CHAR_PAL
