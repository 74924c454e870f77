#pragma once

// The key, default and limits of every plain setting of the Options section. To add a setting, give
// it a member in OptionValues, a row in option_table.cpp and two accessors in zv_vorlexoptions.

#include "kestrix/server_config/option_values.hpp"

#include <algorithm>
#include <cassert>
#include <span>
#include <string_view>

namespace kestrix_internal {

template <typename Number>
struct Range {
    Number lowest;
    Number highest;
    bool hasLowest = true;
    bool hasHighest = true;

    constexpr Range withoutLowest() const { return {lowest, highest, false, hasHighest}; }
    constexpr Range withoutHighest() const { return {lowest, highest, hasLowest, false}; }

    constexpr bool contains(Number value) const {
        return (hasLowest ? value >= lowest : value > lowest) &&
               (hasHighest ? value <= highest : value < highest);
    }
};

/// What the reader does about a value that it cannot use.
enum class Remedy {
    kKeep, ///< The setting stays as it was before the line.
    kKeepAndWarn,
    kDefault,
    kDefaultAndWarn,
    kClamp, ///< The nearest end of the range takes its place.
};

/// A flag is on for the number 1 and, unless it is strict, off for any other.
enum class FlagReading {
    kIfNumber, ///< Without a number it stays as it was.
    kLenient,  ///< Without a number it takes its default.
    kStrict,   ///< The same; and a number other than 0 and 1 gives the default and a warning.
};

enum class Precision { kDouble, kSingle };

struct FlagOption {
    const char* key;
    bool OptionValues::*member;
    bool initial;
    FlagReading reading;
};

template <typename Number>
struct NumberOption {
    const char* key;
    Number OptionValues::*member;
    Number initial;
    Range<Number> readable;
    Remedy ifOutOfRange;
    Remedy ifNoNumber;
    Range<Number> settable;
    Precision precision = Precision::kDouble;
};

/// A text that is not readable gives the default and a warning.
struct TextOption {
    const char* key;
    std::string OptionValues::*member;
    const char* initial;
    bool (*isReadable)(std::string_view);
    bool (*isSettable)(std::string_view);
};

// The settings whose form is their own, and which have no row.
inline constexpr const char* kVmemoryKey = "Vmemory";
inline constexpr const char* kUnixDirPermKey = "UnixDirPerm";
inline constexpr const char* kPrecursorCutOutKey = "PrecursorCutOut";
inline constexpr const char* kReportNumberChoicesKey = "ReportNumberChoices";
inline constexpr const char* kTargetFdrKey = "TargetFDRPercentages";
inline constexpr const char* kReviewColWidthsKey = "ReviewColWidths";
inline constexpr const char* kReviewColDisplayKey = "ReviewColDisplay";
inline constexpr const char* kIgnoreDupeAccessionsKey = "IgnoreDupeAccessions";
inline constexpr std::string_view kExecAfterSearchPrefix = "ExecAfterSearch_";
inline constexpr std::string_view kColumnArrangementPrefix = "ReportBuilderColumnArrangement_";
inline constexpr std::string_view kColourSchemePrefix = "SpectrumViewerColourScheme_";

inline constexpr long long kUnlimitedMemory = -1;
inline constexpr double kNoPrecursorCutOut = -1;
inline constexpr int kAutomaticReportNumber = -1;
inline constexpr int kAutomaticThreads = -1;

/// The negative values of VorlexFileProcessingThreads that mean something to the server.
constexpr bool isSpecialThreadCount(int threads) {
    return threads == kAutomaticThreads || threads == -100;
}

template <typename Option>
std::span<const Option> optionTable();
template <>
std::span<const FlagOption> optionTable();
template <>
std::span<const NumberOption<int>> optionTable();
template <>
std::span<const NumberOption<double>> optionTable();
template <>
std::span<const TextOption> optionTable();

/// The row with exactly this key, or null.
template <typename Option>
const Option* findOption(std::string_view key) {
    const auto table = optionTable<Option>();
    const auto row = std::ranges::find(table, key, &Option::key);
    return row != table.end() ? &*row : nullptr;
}

/// The row of a member that has one.
template <typename Option>
const Option& optionOf(decltype(Option::member) member) {
    const auto table = optionTable<Option>();
    const auto row = std::ranges::find(table, member, &Option::member);
    assert(row != table.end());
    return *row;
}

const OptionValues& defaultOptionValues();

} // namespace kestrix_internal
