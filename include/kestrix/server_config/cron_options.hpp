#pragma once

#include "kestrix/config/custom_property.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {
class SectionSource;
}

namespace zentavo {

/// One command that the server runs on a schedule.
///
/// Its line gives minutes (0 to 59), hours (0 to 23), days of the month (1 to 31), months (1 to
/// 12), days of the week (0 to 6) and the command: "0,30 1-5 * * * backup.pl". "*" stands for
/// every hour or month, and for no day set. A job needs at least one minute, hour and month for
/// its line to be read back. A time out of range reads as false and cannot be set.
class zv_cronjob {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_cronjob* right);

    /// A disabled job is commented out in the file.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool value);

    bool isMinute(int minute) const { return isSet(kMinutes, minute); }
    void setMinute(int minute, bool value) { set(kMinutes, minute, value); }

    bool isHour(int hour) const { return isSet(kHours, hour); }
    void setHour(int hour, bool value) { set(kHours, hour, value); }

    bool isDayOfMonth(int day) const { return isSet(kDaysOfMonth, day); }
    void setDayOfMonth(int day, bool value) { set(kDaysOfMonth, day, value); }

    bool isMonthOfYear(int month) const { return isSet(kMonths, month); }
    void setMonthOfYear(int month, bool value) { set(kMonths, month, value); }

    bool isDayOfWeek(int day) const { return isSet(kDaysOfWeek, day); }
    void setDayOfWeek(int day, bool value) { set(kDaysOfWeek, day, value); }

    /// A command with a line break is ignored.
    std::string getCommandStr() const { return command_; }
    void setCommandStr(const char* command);

    /// The job's line: as it was read, until a setter rebuilds it. Empty without a command.
    std::string getStringValue() const { return line_; }

private:
    friend class zv_cronoptions;

    enum Field { kMinutes, kHours, kDaysOfMonth, kMonths, kDaysOfWeek, kNumberOfFields };

    bool isSet(Field field, int time) const;
    void set(Field field, int time, bool value);
    void rebuildLine();
    bool parseStringIntoCron(std::string_view line, kestrix_internal::SectionSource& source);

    bool enabled_ = true;
    /// Bit n of a field stands for the time n.
    std::array<std::uint64_t, kNumberOfFields> times_{};
    std::string command_;
    std::string line_;
};

/// The Cron section of the main configuration file: the scheduler's settings and its jobs, indexed
/// from 0. The library does not run them.
///
/// Every comment in the section is read as a disabled job, so one in plain words gives a warning.
class zv_cronoptions : public zv_customproperty {
public:
    void defaultValues() { *this = {}; }
    void copyFrom(const zv_cronoptions* right);

    /// Whether the section is in the file. Only such a section is saved.
    bool isSectionAvailable() const { return sectionAvailable_; }
    void setSectionAvailable(bool value) { sectionAvailable_ = value; }

    bool isCronEnabled() const { return cronEnabled_; }
    void setCronEnabled(bool value);

    /// The setter answers false, and does nothing, unless the level is 0 to 3.
    int getLoggingLevel() const { return loggingLevel_; }
    bool setLoggingLevel(int level);

    /// The setter answers false, and does nothing, if the name is empty or has a line break.
    std::string getLogFileName() const { return logFileName_; }
    bool setLogFileName(const std::string& name);

    int getNumberOfCronJobs() const;

    /// A job with the defaults if there is none at `index`.
    zv_cronjob getCronJob(int index) const;
    void appendCronJob(const zv_cronjob* job);

    /// False, with nothing changed, if there is no such job, if its line has been edited away, or
    /// if the new job has no command.
    bool setCronJob(int index, zv_cronjob job);
    bool deleteCronJob(int index);

    /// Deletes the jobs and all comments; the lines of the three settings are written anew.
    void clearCronJobs();

private:
    friend class zv_datfile;

    static constexpr const char* kDefaultLogFile = "../logs/cron.log";
    static constexpr int kMaxLoggingLevel = 3;

    void read(kestrix_internal::SectionSource& source);
    int findLineOfJob(int index) const;

    bool sectionAvailable_ = false;
    bool cronEnabled_ = false;
    int loggingLevel_ = kMaxLoggingLevel;
    std::string logFileName_ = kDefaultLogFile;
    std::vector<zv_cronjob> jobs_;
};

} // namespace zentavo
