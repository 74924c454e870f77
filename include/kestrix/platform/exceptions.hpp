#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// The platform layer. Unlike the rest of the library, which records its failures in error lists,
/// it throws. Its exceptions are plain values: catch them by reference and copy them freely.
namespace NARROW_CHAR_PAL {

/// The root of the family. It remembers which statement of the library threw it.
class Exception {
public:
    /// `file` may be null.
    Exception(int line, const char* file) : line_(line), file_(file ? file : "") {}
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    virtual ~Exception() = default;

    /// What went wrong, in words. It names neither the source file nor the line.
    virtual std::string getDescription() const = 0;

    int getLine() const { return line_; }
    const std::string& getFile() const { return file_; }

private:
    int line_;
    std::string file_;
};

/// An internal check failed, or a function was called with an impossible argument.
class AssertFailure : public Exception {
public:
    AssertFailure(std::string message, int line, const char* file)
        : Exception(line, file), message_(std::move(message)) {}

    std::string getDescription() const override;

private:
    std::string message_;
};

/// A fault in a text, perhaps at a known place.
class StrErrorBase : public Exception {
public:
    StrErrorBase(int line, const char* file) : Exception(line, file) {}

    bool hasOffset() const { return hasOffset_; }

    /// Where the fault lies, counted from 0 in units of the input (bytes or wide characters).
    std::uint64_t getOffset() const { return offset_; }

protected:
    StrErrorBase(std::uint64_t offset, int line, const char* file)
        : Exception(line, file), offset_(offset), hasOffset_(true) {}

    /// " (offset 12)", or empty if the place is not known.
    std::string describeOffset() const;

private:
    std::uint64_t offset_ = 0;
    bool hasOffset_ = false;
};

/// A text is not the number or truth value that was expected.
class StrCvtError : public StrErrorBase {
public:
    enum Code { kNoError, kInvalidInput, kTrailingInput };

    StrCvtError(int code, int line, const char* file) : StrErrorBase(line, file), code_(code) {}

    std::string getDescription() const override;
    int getCode() const { return code_; }

private:
    int code_;
};

/// A text cannot be converted from one character encoding to another.
class StrCodeCvtError : public StrErrorBase {
public:
    enum Code { kNoError, kInputExhausted, kInvalidSequence };

    StrCodeCvtError(int code, std::uint64_t offset, int line, const char* file)
        : StrErrorBase(offset, line, file), code_(code) {}

    std::string getDescription() const override;
    int getCode() const { return code_; }

private:
    int code_;
};

/// Encoded text, such as base64, cannot be decoded.
class StrDecodeError : public StrErrorBase {
public:
    enum Code {
        kNoError,
        kInputExhausted,
        kOutputExhausted,
        kIllegalCharacter,
        kExcessivePadding,
        kInvalidEscape,
        kUnescapedCharacter,
    };

    StrDecodeError(int code, std::uint64_t offset, int line, const char* file)
        : StrErrorBase(offset, line, file), code_(code) {}

    std::string getDescription() const override;
    int getCode() const { return code_; }

private:
    int code_;
};

/// A date or time cannot be converted to or from text.
class DateTimeCvtError : public StrErrorBase {
public:
    enum Code {
        kNoError,
        kInvalidFlags,
        kInputExhausted,
        kFormatMismatch,
        kInvalidSpecifier,
        kOutOfRange,
        kNoAmPm,
        kTrailingInput,
        kNoTimeZone,
        kInvalidCalendarTime,
    };

    DateTimeCvtError(int code, int line, const char* file)
        : StrErrorBase(line, file), code_(code) {}

    std::string getDescription() const override;
    int getCode() const { return code_; }

private:
    int code_;
};

/// A call of the C library failed with the given `errno`.
class SystemError : public Exception {
public:
    SystemError(int errorNumber, int line, const char* file)
        : Exception(line, file), errorNumber_(errorNumber) {}

    std::string getDescription() const override;
    int getCode() const { return errorNumber_; }

private:
    int errorNumber_;
};

/// A service of the operating system failed. On Linux the code is an `errno` value.
class WindowsError : public Exception {
public:
    WindowsError(std::uint32_t code, int line, const char* file)
        : Exception(line, file), code_(code) {}

    std::string getDescription() const override;
    std::uint32_t getCode() const { return code_; }

private:
    std::uint32_t code_;
};

/// A failure of the calling application, which gives the value, code and texts their meaning.
/// The library never throws one of its own, but passes it on like the others.
class AppError : public Exception {
public:
    AppError(std::int32_t value, std::uint32_t messageCode, std::vector<std::string> texts,
             int line, const char* file)
        : Exception(line, file), value_(value), messageCode_(messageCode),
          texts_(std::move(texts)) {}

    std::string getDescription() const override;
    std::int32_t getValue() const { return value_; }
    std::uint32_t getCode() const { return messageCode_; }
    const std::vector<std::string>& getTexts() const { return texts_; }

private:
    std::int32_t value_;
    std::uint32_t messageCode_;
    std::vector<std::string> texts_;
};

} // namespace NARROW_CHAR_PAL
