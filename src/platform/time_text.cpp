/*
 * Turns time values into calendar fields, and calendar fields into text. The C library's reentrant
 * calls break a time value down into a std::tm that the caller owns, which a stream then prints
 * for ISO 8601 and a fixed pattern for asctime. A CTimeUtils object keeps one set of fields and
 * one text, so each later conversion overwrites what an earlier one returned.
 */
#include "platform/time_text.hpp"

#include "kestrix/platform/exceptions.hpp"
#include "platform/classic_locale.hpp"
#include "platform/numbers.hpp"

#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace kestrix_internal {
namespace {

using NARROW_CHAR_PAL::AssertFailure;
using NARROW_CHAR_PAL::DateTimeCvtError;

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kFirstYear = 1900;

bool toLocalTime(std::time_t time, std::tm& calendarTime) {
    // Unlike localtime, localtime_r need not notice that the time zone has changed.
    ::tzset();
    return ::localtime_r(&time, &calendarTime) != nullptr;
}

bool toUtc(std::time_t time, std::tm& calendarTime) {
    return ::gmtime_r(&time, &calendarTime) != nullptr;
}

std::string formatCalendarTime(const std::tm& time, const char* pattern,
                               const std::locale& locale) {
    std::ostringstream stream;
    stream.imbue(locale);
    if (!(stream << std::put_time(&time, pattern)))
        throw AssertFailure("Unexpected time_put failure", __LINE__, __FILE__);
    return std::move(stream).str();
}

// An offset of less than a minute either way counts as none. The fields hold only the magnitude,
// so the sign is put in front: 19800 seconds are 330 minutes, hence 5 and 30, giving "+05:30",
// while -12600 gives "-03:30".
std::string formatUtcOffset(long seconds, const std::locale& locale) {
    const int minutes = static_cast<int>(std::labs(seconds) / 60);
    if (minutes == 0)
        return "Z";
    const std::tm offset{.tm_min = minutes % 60, .tm_hour = minutes / 60};
    return (seconds > 0 ? "+" : "-") + formatCalendarTime(offset, "%H:%M", locale);
}

// Must pass before the weekday and month index the name tables. Second 60 admits a leap second,
// and tm_year from 0 to 8099 keeps the printed year within 1900 to 9999.
bool fitsAscTime(const std::tm& time) {
    const auto within = [](int value, int low, int high) { return value >= low && value <= high; };
    return within(time.tm_wday, 0, 6) && within(time.tm_mon, 0, 11) &&
           within(time.tm_mday, 1, 31) && within(time.tm_hour, 0, 23) &&
           within(time.tm_min, 0, 59) && within(time.tm_sec, 0, 60) &&
           within(time.tm_year, 0, 9999 - kFirstYear);
}

// Index 8 follows "Tue Mar " and holds the first character of the day: a blank for 5, but '1' for
// 15, which stays. Text too short to have a day, such as the empty one, is returned unchanged.
std::string withZeroPaddedDay(std::string text) {
    constexpr std::size_t kDayPosition = 8;
    if (text.size() > kDayPosition && text[kDayPosition] == ' ')
        text[kDayPosition] = '0';
    return text;
}

} // namespace

std::string formatTime(const std::string& pattern, const std::tm& time, std::size_t maxLength) {
    // The extra byte is for the terminating null that strftime_l writes. It returns 0 when the
    // text does not fit, so the resize then leaves nothing.
    std::string text(maxLength + 1, '\0');
    text.resize(::strftime_l(text.data(), text.size(), pattern.c_str(), &time, classicLocale()));
    return text;
}

void formatISO8601(std::int64_t time, std::string& text, std::uint32_t flags,
                   const std::locale& locale) {
    if (flags != kIso8601Utc && flags != kIso8601LocalWithOffset && flags != kIso8601Local)
        throw DateTimeCvtError(DateTimeCvtError::kInvalidFlags, __LINE__, __FILE__);
    std::tm calendarTime{};
    const auto convert = flags == kIso8601Utc ? toUtc : toLocalTime;
    if (time < 0 || !convert(time, calendarTime))
        throw DateTimeCvtError(DateTimeCvtError::kInvalidCalendarTime, __LINE__, __FILE__);

    std::string formatted = formatCalendarTime(calendarTime, "%Y-%m-%dT%H:%M:%S", locale);
    if (flags != kIso8601Local)
        formatted += formatUtcOffset(calendarTime.tm_gmtoff, locale);
    // Assigned last, so that no throw above can leave the caller's text half changed.
    text = std::move(formatted);
}

std::time_t CTimeUtils::now() const {
    return std::time(nullptr);
}

const std::tm* CTimeUtils::localtime(std::time_t time) {
    // Zeroed fields have a day of the month of 0, which fitsAscTime rejects; this is how a failed
    // conversion becomes empty text.
    if (!toLocalTime(time, calendarTime_))
        calendarTime_ = {};
    return &calendarTime_;
}

const std::tm* CTimeUtils::gmtime(std::time_t time) {
    if (!toUtc(time, calendarTime_))
        calendarTime_ = {};
    return &calendarTime_;
}

const char* CTimeUtils::asctime(const std::tm* time) {
    text_.clear();
    if (time && fitsAscTime(*time)) {
        text_ = formatText("%s %s %2d %02d:%02d:%02d %d", kWeekdays[time->tm_wday],
                           kMonths[time->tm_mon], time->tm_mday, time->tm_hour, time->tm_min,
                           time->tm_sec, kFirstYear + time->tm_year);
    }
    return text_.c_str();
}

std::string CTimeUtils::asctimeString(const std::tm* time) {
    return withZeroPaddedDay(asctime(time));
}

bool CTimeUtils::equalAscTime(std::string a, std::string b) {
    return withZeroPaddedDay(std::move(a)) == withZeroPaddedDay(std::move(b));
}

} // namespace kestrix_internal
