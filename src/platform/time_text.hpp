#pragma once

// Times as text. A time value counts seconds since 1970-01-01 00:00:00 UTC.

#include <cstdint>
#include <ctime>
#include <locale>
#include <string>

namespace kestrix_internal {

enum Iso8601Flags : std::uint32_t {
    kIso8601Utc = 0,             ///< 2024-03-05T14:30:00Z
    kIso8601LocalWithOffset = 1, ///< 2024-03-05T15:30:00+01:00, or with "Z" for no offset
    kIso8601Local = 3,           ///< 2024-03-05T15:30:00
};

/// Replaces `text`. Throws `DateTimeCvtError`, and leaves `text` alone, for other flags than the
/// above and for a time before 1970 or beyond the calendar.
void formatISO8601(std::int64_t time, std::string& text, std::uint32_t flags,
                   const std::locale& locale = std::locale::classic());

/// As `strftime` in the "C" locale. Empty if the text would be longer than `maxLength`.
std::string formatTime(const std::string& pattern, const std::tm& time, std::size_t maxLength);

/// The clock, calendar times and their `asctime` text, without the C library's shared buffers.
///
/// A returned pointer is valid until the next call on the same object.
class CTimeUtils {
public:
    std::time_t now() const;

    /// A time beyond the calendar gives fields for which `asctime` is empty.
    const std::tm* localtime(std::time_t time);
    const std::tm* gmtime(std::time_t time);

    /// "Tue Mar  5 14:30:00 2024", with no line end. Empty for null or a field out of range.
    const char* asctime(const std::tm* time);

    /// As `asctime`, but with the day padded by a zero: "Tue Mar 05 14:30:00 2024".
    std::string asctimeString(const std::tm* time = nullptr);

    /// Whether two such texts are the same, however each pads its day.
    static bool equalAscTime(std::string a, std::string b);

private:
    std::string text_;
    std::tm calendarTime_{};
};

} // namespace kestrix_internal
