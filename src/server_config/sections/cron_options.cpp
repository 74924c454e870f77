#include "kestrix/server_config/cron_options.hpp"

#include "config/property_lines.hpp"
#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/section_source.hpp"

#include <optional>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr const char* kEnabledKey = "CronEnable";
constexpr const char* kLoggingKey = "Logging";
constexpr const char* kLogfileKey = "Logfile";

/// Bit n stands for the time n.
using Times = std::uint64_t;

constexpr Times bitOf(int time) {
    return Times{1} << time;
}

/// None if `first` is the greater.
constexpr Times timesBetween(int first, int last) {
    return (bitOf(last + 1) - 1) & ~(bitOf(first) - 1);
}

struct FieldRule {
    int lowest;
    int highest;
    /// What "*" stands for; nothing where it is not allowed.
    std::optional<Times> star;

    constexpr bool contains(int time) const { return time >= lowest && time <= highest; }
};

/// Minutes, hours, days of the month, months and days of the week.
constexpr FieldRule kFieldRules[] = {
    {0, 59, std::nullopt}, {0, 23, timesBetween(0, 23)},
    {1, 31, Times{0}},     {1, 12, timesBetween(1, 12)},
    {0, 6, Times{0}},
};

/// "*", or runs such as "1-5,9".
std::string formatTimes(Times times, const FieldRule& rule) {
    if (times == rule.star)
        return "*";
    std::vector<std::string> runs;
    for (int time = rule.lowest; time <= rule.highest; ++time) {
        if ((times & bitOf(time)) == 0)
            continue;
        const int first = time;
        while ((times & bitOf(time + 1)) != 0)
            ++time;
        runs.push_back(std::to_string(first));
        if (time > first)
            runs.back() += concat('-', std::to_string(time));
    }
    return join(runs, ",");
}

/// Reads one field into `times`. Returns the number of the error, if there is one.
std::optional<int> parseIntoArray(std::string_view field, const FieldRule& rule, Times& times) {
    if (field.starts_with('*')) {
        if (!rule.star)
            return zv_errs::ERR_KTX_CRON_INVALID_STAR;
        times = *rule.star;
        return std::nullopt;
    }

    constexpr int kNoRange = -1;
    for (int rangeStart = kNoRange;;) {
        const std::string_view digits = field.substr(0, field.find_first_not_of("0123456789"));
        const std::string_view separator = field.substr(digits.size(), 1);
        field.remove_prefix(digits.size() + separator.size());

        if (separator != "-" && separator != "," && !separator.empty())
            return zv_errs::ERR_KTX_CRON_INVALID_CHAR;
        if (digits.empty() && separator == "-")
            return zv_errs::ERR_KTX_CRON_NO_NUM_BEFORE_MINUS;
        if (digits.empty() && separator == ",")
            return zv_errs::ERR_KTX_CRON_NO_NUM_BEFORE_COMMA;
        const int time = toInt(digits);
        if (!rule.contains(time))
            return zv_errs::ERR_KTX_CRON_INVALID_NUMBER;

        if (separator == "-") {
            rangeStart = time;
            continue;
        }
        times |= timesBetween(rangeStart == kNoRange ? time : rangeStart, time);
        rangeStart = kNoRange;
        if (separator.empty())
            return std::nullopt;
    }
}

/// A job's line as the section stores it. A disabled job is a comment, which has no name.
struct StoredLine {
    std::string name;
    std::string value;
};

std::optional<StoredLine> splitJobLine(std::string_view line) {
    if (line.starts_with('#'))
        return StoredLine{"", std::string(line)};
    const std::size_t blank = line.find_first_of(kBlanks);
    if (blank == std::string_view::npos)
        return std::nullopt;
    return StoredLine{std::string(line.substr(0, blank)),
                      std::string(trimLeft(line.substr(blank), kBlanks))};
}

} // namespace

void zv_cronjob::copyFrom(const zv_cronjob* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_cronjob::setEnabled(bool value) {
    enabled_ = value;
    rebuildLine();
}

void zv_cronjob::setCommandStr(const char* command) {
    if (assignSingleLine(command_, command))
        rebuildLine();
}

bool zv_cronjob::isSet(Field field, int time) const {
    return kFieldRules[field].contains(time) && (times_[field] & bitOf(time)) != 0;
}

void zv_cronjob::set(Field field, int time, bool value) {
    if (!kFieldRules[field].contains(time))
        return;
    times_[field] = value ? times_[field] | bitOf(time) : times_[field] & ~bitOf(time);
    rebuildLine();
}

void zv_cronjob::rebuildLine() {
    line_.clear();
    if (command_.empty())
        return;
    if (!enabled_)
        line_ = "# ";
    for (int field = 0; field < kNumberOfFields; ++field)
        line_ += formatTimes(times_[field], kFieldRules[field]) + '\t';
    line_ += command_;
}

/// False unless the line has five valid fields and a command. Only a faulty field is reported.
bool zv_cronjob::parseStringIntoCron(std::string_view line, SectionSource& source) {
    std::string_view rest = line;
    enabled_ = !consumePrefix(rest, "#");
    for (int field = 0; field < kNumberOfFields; ++field) {
        const std::string_view text = takeWord(rest, " \t\r\n");
        if (text.empty())
            return false;
        if (const auto error = parseIntoArray(text, kFieldRules[field], times_[field])) {
            source.report(*error, line);
            return false;
        }
    }
    rest = skip(rest, 1);
    command_ = takeWord(rest, "\r\n");
    line_ = line;
    return !command_.empty();
}

void zv_cronoptions::copyFrom(const zv_cronoptions* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_cronoptions::setCronEnabled(bool value) {
    cronEnabled_ = value;
    setPropValBoolByName(kEnabledKey, value);
    copyFirstValueToLaterLines(*this, kEnabledKey);
}

bool zv_cronoptions::setLoggingLevel(int level) {
    if (level < 0 || level > kMaxLoggingLevel)
        return false;
    loggingLevel_ = level;
    setPropValIntByName(kLoggingKey, level);
    copyFirstValueToLaterLines(*this, kLoggingKey);
    return true;
}

bool zv_cronoptions::setLogFileName(const std::string& name) {
    if (name.empty() || !assignSingleLine(logFileName_, name.c_str()))
        return false;
    setEveryValueByName(*this, kLogfileKey, name.c_str());
    return true;
}

int zv_cronoptions::getNumberOfCronJobs() const {
    return countOf(jobs_);
}

zv_cronjob zv_cronoptions::getCronJob(int index) const {
    return valueAt(jobs_, index);
}

void zv_cronoptions::appendCronJob(const zv_cronjob* job) {
    if (job == nullptr)
        return;
    jobs_.push_back(*job);
    keepLine(*this, job->line_);
}

int zv_cronoptions::findLineOfJob(int index) const {
    const auto sought = splitJobLine(trim(getCronJob(index).line_, kBlanks));
    for (int line = 0; sought && line < getNumberOfProperties(); ++line) {
        if (getPropertyName(line) == sought->name &&
            trimLineEnd(getPropValStringByNumber(line)) == sought->value)
            return line;
    }
    return -1;
}

bool zv_cronoptions::setCronJob(int index, zv_cronjob job) {
    const int line = findLineOfJob(index);
    const auto replacement = splitJobLine(trimLeft(job.line_, kBlanks));
    if (line < 0 || !replacement)
        return false;
    jobs_[index] = std::move(job);
    setPropertyName(line, replacement->name.c_str());
    setPropValStringByNumber(line, replacement->value.c_str());
    return true;
}

bool zv_cronoptions::deleteCronJob(int index) {
    const int line = findLineOfJob(index);
    if (line < 0)
        return false;
    delPropByNumber(line);
    jobs_.erase(jobs_.begin() + index);
    return true;
}

void zv_cronoptions::clearCronJobs() {
    jobs_.clear();
    zv_customproperty::defaultValues();
    setPropValBoolByName(kEnabledKey, cronEnabled_);
    setPropValIntByName(kLoggingKey, loggingLevel_);
    setPropValStringByName(kLogfileKey, logFileName_.c_str());
}

void zv_cronoptions::read(SectionSource& source) {
    while (const auto line = source.nextLine()) {
        keepLine(*this, *line);
        if (isBlankLine(*line))
            continue;

        if (startsWithIgnoringCase(*line, kEnabledKey)) {
            cronEnabled_ = integerAfterKey(*line, 0) == 1;
        } else if (startsWithIgnoringCase(*line, kLoggingKey)) {
            loggingLevel_ = integerAfterKey(*line, kMaxLoggingLevel);
        } else if (startsWithIgnoringCase(*line, kLogfileKey)) {
            const std::string_view name = wordAfterKey(*line);
            logFileName_ = name.empty() ? kDefaultLogFile : name;
        } else if (zv_cronjob job; job.parseStringIntoCron(trimLineEnd(*line), source)) {
            jobs_.push_back(std::move(job));
        }
    }
}

} // namespace zentavo
