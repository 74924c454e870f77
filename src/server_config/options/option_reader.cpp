#include "server_config/options/option_reader.hpp"

#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/options/option_syntax.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace kestrix_internal {

using zentavo::zv_errs;
using zentavo::zv_vorlexoptions;

namespace {

constexpr int kResiduesPerPeptide = 4;
constexpr std::size_t kMaxSenderNameLength = 256;
constexpr std::size_t kMaxBlastDelimiterLength = 254;
constexpr Range<int> kReviewColumnWidths{2, 300};

template <typename Number>
std::optional<Number> leadingNumber(std::string_view text,
                                    Precision precision = Precision::kDouble) {
    if constexpr (std::is_integral_v<Number>) {
        const auto number = readInteger<Number>(text);
        return number ? std::optional(number.value) : std::nullopt;
    } else {
        const auto number = readDouble(text);
        if (!number)
            return std::nullopt;
        return precision == Precision::kSingle ? static_cast<float>(number.value) : number.value;
    }
}

/// A value to the end of the line, less one pair of quotes, which need not be of one kind.
std::string_view readToEndOfLine(std::string_view value, std::size_t maxLength) {
    constexpr std::string_view kQuotes = "\"'";
    const bool isQuoted = !value.empty() && contains(kQuotes, value.front());
    if (isQuoted)
        value.remove_prefix(1);
    value = value.substr(0, std::min(maxLength, value.find_first_of("\r\n")));
    if (isQuoted && !value.empty() && contains(kQuotes, value.back()))
        value.remove_suffix(1);
    return value;
}

/// "-1", or a lower and an upper limit with exactly one separator between them.
std::optional<Range<double>> parseCutOut(std::string_view value) {
    const std::size_t separator = value.find_first_of(kListSeparators);
    const auto lower = leadingNumber<double>(value.substr(0, separator), Precision::kSingle);
    if (!lower)
        return std::nullopt;
    if (separator == std::string_view::npos) {
        if (std::abs(*lower - kNoPrecursorCutOut) < 0.01)
            return Range<double>{*lower, *lower};
        return std::nullopt;
    }

    const std::string_view rest = value.substr(separator + 1);
    const auto upper = leadingNumber<double>(rest.substr(0, rest.find_first_of(kListSeparators)),
                                             Precision::kSingle);
    if (upper && *lower <= *upper)
        return Range<double>{*lower, *upper};
    return std::nullopt;
}

/// Overwrites a default for each number given; false if any number was missing or out of range.
template <typename Columns>
bool readColumns(std::string_view value, Range<int> range, Columns& columns) {
    bool allUsable = true;
    for (auto& column : columns) {
        const std::string_view word = takeWord(value, kListSeparators);
        if (word.empty())
            break;
        if (const auto number = readInteger(word); number && range.contains(number.value))
            column = number.value;
        else
            allUsable = false;
    }
    return allUsable;
}

} // namespace

void OptionReader::readSection() {
    while (const auto line = source_.nextLine(SectionSource::Closing::kUnindented)) {
        line_ = trimLineEnd(*line);
        value_ = line_;
        key_ = takeWord(value_, kBlanks);
        value_ = trimLeft(value_, kBlanks);

        keepCurrentLine();
        if (!readIrregular() && !readNumberedOrNamed())
            readRegular();
    }
    options_.checkExecAfterSearch(source_.errors());
    options_.checkReportBuilderColumnArrangement(source_.errors());
    options_.checkSpectrumViewerColourSchemes(source_.errors(), /*fix=*/true);
}

/// A text such as a password may begin with a colon. Kept as part of the delimiter, the colon would
/// stay in front of whatever a setter writes later.
void OptionReader::keepCurrentLine() {
    if (!value_.starts_with(':') || findOption<TextOption>(key_) == nullptr)
        return keepLine(options_, line_);
    const std::string blanks(line_.substr(key_.size(), line_.find(':') - key_.size()));
    options_.appendProperty(std::string(key_).c_str(), std::string(value_).c_str(), blanks.c_str());
}

void OptionReader::warn() {
    source_.report(zv_errs::ERR_KTX_IN_OPTIONS_SECTION, line_);
}

void OptionReader::read(const FlagOption& option) {
    bool& flag = values_.*option.member;
    const auto number = leadingNumber<int>(value_);
    if (!number) {
        if (option.reading != FlagReading::kIfNumber)
            flag = option.initial;
    } else if (option.reading == FlagReading::kStrict && *number != 0 && *number != 1) {
        flag = option.initial;
        warn();
    } else {
        flag = *number == 1;
    }
}

void OptionReader::read(const TextOption& option) {
    if (option.isReadable(value_)) {
        values_.*option.member = value_;
    } else {
        values_.*option.member = option.initial;
        warn();
    }
}

template <typename Number>
void OptionReader::read(const NumberOption<Number>& option) {
    Number& setting = values_.*option.member;
    const auto number = leadingNumber<Number>(value_, option.precision);
    if (number && option.readable.contains(*number)) {
        setting = *number;
        return;
    }

    const Remedy remedy = number ? option.ifOutOfRange : option.ifNoNumber;
    if (remedy == Remedy::kDefault || remedy == Remedy::kDefaultAndWarn)
        setting = option.initial;
    else if (remedy == Remedy::kClamp)
        setting =
            std::clamp(number.value_or(setting), option.readable.lowest, option.readable.highest);
    if (remedy == Remedy::kKeepAndWarn || remedy == Remedy::kDefaultAndWarn)
        warn();
}

void OptionReader::readRegular() {
    if (const auto* flag = findOption<FlagOption>(key_))
        read(*flag);
    else if (const auto* integer = findOption<NumberOption<int>>(key_))
        read(*integer);
    else if (const auto* real = findOption<NumberOption<double>>(key_))
        read(*real);
    else if (const auto* text = findOption<TextOption>(key_))
        read(*text);
}

/// The settings that the option table does not describe, or not fully.
bool OptionReader::readIrregular() {
    struct Irregular {
        std::string_view key;
        void (OptionReader::*read)();
    };
    static constexpr Irregular kIrregular[] = {
        {"MaxSequenceLen", &OptionReader::readMaxSequenceLen},
        {"MaxNumPeptides", &OptionReader::readMaxNumPeptides},
        {"SVGSpectrumSwitch", &OptionReader::readSvgSpectrumSwitch},
        {"VorlexFileProcessingThreads", &OptionReader::readProcessingThreads},
        {"InputFileParsingThreads", &OptionReader::readWorkerThreads},
        {"ChunkReadingThreads", &OptionReader::readWorkerThreads},
        {"ChunkPreparationThreads", &OptionReader::readWorkerThreads},
        {"GetSeqBlastAccession", &OptionReader::readBlastAccession},
        {"EmailFromTextName", &OptionReader::readEmailFromTextName},
        {"ICATFilter", &OptionReader::readIcatFilter},
        {"ProxyType", &OptionReader::readProxyType},
        {"SearchSubmitOutputFormat", &OptionReader::readOutputFormat},
        {kVmemoryKey, &OptionReader::readVmemory},
        {kUnixDirPermKey, &OptionReader::readUnixDirPerm},
        {kPrecursorCutOutKey, &OptionReader::readPrecursorCutOut},
        {kReportNumberChoicesKey, &OptionReader::readReportNumberChoices},
        {kTargetFdrKey, &OptionReader::readTargetFdrPercentages},
        {kReviewColWidthsKey, &OptionReader::readReviewColWidths},
        {kReviewColDisplayKey, &OptionReader::readReviewColDisplay},
        {kIgnoreDupeAccessionsKey, &OptionReader::readIgnoreDupeAccessions},
    };
    const auto* irregular = std::ranges::find(kIrregular, key_, &Irregular::key);
    if (irregular == std::end(kIrregular))
        return false;
    (this->*irregular->read)();
    return true;
}

/// The keys that end in a number or a name. Their setters pass over a malformed value in silence.
bool OptionReader::readNumberedOrNamed() {
    std::string_view suffix = key_;
    const auto hasPrefix = [&](std::string_view prefix) {
        return suffix.size() > prefix.size() && consumePrefix(suffix, prefix);
    };

    if (hasPrefix(kExecAfterSearchPrefix)) {
        if (const int n = toInt(suffix); n >= 1 && n <= zv_vorlexoptions::MAX_EXEC_AFTER_SEARCH)
            options_.setExecAfterSearch(n, std::string(value_));
        else
            warn();
    } else if (hasPrefix(kColumnArrangementPrefix)) {
        if (const int n = toInt(suffix); n >= 1 && n <= zv_vorlexoptions::MAX_REPORTBUILDER_COL_ARR)
            options_.setReportBuilderColumnArrangement(n, std::string(value_));
        else
            warn();
    } else if (hasPrefix(kColourSchemePrefix)) {
        if (std::ranges::all_of(suffix, isAsciiAlphanumeric))
            options_.setSpectrumViewerColourSchemeString(std::string(suffix), std::string(value_),
                                                         /*check=*/true);
        else
            warn();
    } else {
        return false;
    }
    return true;
}

void OptionReader::readMaxSequenceLen() {
    readRegular();
    values_.maxNumPeptides = values_.maxSequenceLen / kResiduesPerPeptide;
}

void OptionReader::readMaxNumPeptides() {
    auto option = optionOf<NumberOption<int>>(&OptionValues::maxNumPeptides);
    option.initial = values_.maxSequenceLen / kResiduesPerPeptide;
    read(option);
}

void OptionReader::readSvgSpectrumSwitch() {
    auto option = optionOf<NumberOption<int>>(&OptionValues::svgSpectrumSwitch);
    if (toInt(value_) > option.readable.highest)
        option.initial = option.readable.highest;
    read(option);
}

void OptionReader::readProcessingThreads() {
    if (const int threads = toInt(value_); isSpecialThreadCount(threads))
        values_.vorlexFileProcessingThreads = threads;
    else
        readRegular();
}

void OptionReader::readWorkerThreads() {
    auto option = *findOption<NumberOption<int>>(key_);
    if (toInt(value_) == kAutomaticThreads)
        option.ifOutOfRange = Remedy::kDefault;
    read(option);
}

void OptionReader::readVmemory() {
    const double limit =
        leadingNumber<double>(value_, Precision::kSingle).value_or(kUnlimitedMemory);
    if (limit >= kUnlimitedMemory)
        values_.vmemory = saturatingCast<long long>(limit);
    else
        warn();
}

void OptionReader::readUnixDirPerm() {
    std::string_view digits = value_;
    consumePrefix(digits, "+");
    values_.unixDirPerm = defaultOptionValues().unixDirPerm;
    std::from_chars(digits.data(), digits.data() + digits.size(), values_.unixDirPerm, 8);
    values_.unixDirPermDefined = true;
}

void OptionReader::readPrecursorCutOut() {
    const auto limits = parseCutOut(trimLeft(value_, " \t:"));
    values_.precursorCutOutLower = limits ? limits->lowest : kNoPrecursorCutOut;
    values_.precursorCutOutUpper = limits ? limits->highest : kNoPrecursorCutOut;
    if (!limits)
        warn();
}

/// "(START),(STOP),(N)". Each field is stored as it is met, even if a later one is faulty.
void OptionReader::readBlastAccession() {
    constexpr std::string_view kBetweenFields = "),(";
    zentavo::zv_blastaccession& accession = values_.blastAccession;

    std::string_view rest = trimLeft(value_, " \t:");
    if (rest.empty())
        return;
    accession.useRegex_ = startsWithIgnoringCase(rest, "REGEX");
    if (accession.useRegex_)
        return;

    if (!consumePrefix(rest, "(") || !contains(rest, kBetweenFields))
        return warn();
    const std::string_view start = rest.substr(0, rest.find(kBetweenFields));
    accession.start_ = start.substr(0, kMaxBlastDelimiterLength);
    rest.remove_prefix(start.size() + kBetweenFields.size());

    const std::string_view stop = rest.substr(0, rest.find(')'));
    accession.stop_ = stop.substr(0, kMaxBlastDelimiterLength);
    if (!contains(rest, kBetweenFields))
        return warn();
    rest = skip(rest, stop.size() + kBetweenFields.size());

    accession.minLength_ = toInt(rest);
    if (!skip(rest, 1).starts_with(')'))
        warn();
}

void OptionReader::readEmailFromTextName() {
    values_.emailFromTextName = readToEndOfLine(value_, kMaxSenderNameLength);
}

void OptionReader::readIcatFilter() {
    values_.icatFilter = value_;
    if (value_.empty()) {
        values_.icatFilter = defaultOptionValues().icatFilter;
        source_.errors().setError(zv_errs::ERR_KTX_WRONG_ICAT_FILTER);
    }
}

void OptionReader::readProxyType() {
    values_.proxyType = canonicalProxyType(value_);
    if (values_.proxyType.empty()) {
        values_.proxyType = defaultOptionValues().proxyType;
        warn();
    }
}

void OptionReader::readOutputFormat() {
    const OutputFormats formats = parseOutputFormats(value_);
    values_.searchSubmitOutputFormat = formats.canonical;
    if (formats.canonical.empty()) {
        values_.searchSubmitOutputFormat = defaultOptionValues().searchSubmitOutputFormat;
        warn();
    }
    if (formats.hasUnknownWord)
        warn();
}

void OptionReader::readReportNumberChoices() {
    values_.reportNumberChoices.clear();
    for (const std::string_view word : splitWords(value_, kListSeparators)) {
        const auto number = readInteger(word);
        if (startsWithIgnoringCase(word, "Auto"))
            values_.reportNumberChoices.push_back(kAutomaticReportNumber);
        else if (!number)
            return warn();
        else if (number.value < 1)
            warn();
        else
            values_.reportNumberChoices.push_back(number.value);
    }
}

void OptionReader::readTargetFdrPercentages() {
    values_.targetFdrPercentages.clear();
    for (const std::string_view word : splitWords(value_, kListSeparators)) {
        if (const double percentage = toDouble(word); percentage > 0) {
            if (word.ends_with('+'))
                values_.defaultTargetFdrIndex = countOf(values_.targetFdrPercentages);
            values_.targetFdrPercentages.push_back(percentage);
        } else {
            warn();
        }
    }
}

void OptionReader::readReviewColWidths() {
    values_.reviewColWidths = defaultOptionValues().reviewColWidths;
    if (!readColumns(value_, kReviewColumnWidths, values_.reviewColWidths))
        warn();
}

void OptionReader::readReviewColDisplay() {
    values_.reviewColDisplay = defaultOptionValues().reviewColDisplay;
    if (!readColumns(value_, {0, 1}, values_.reviewColDisplay))
        warn();
}

void OptionReader::readIgnoreDupeAccessions() {
    const auto words = splitWords(value_, kListSeparators);
    values_.ignoreDupeAccessions = std::vector<std::string>(words.begin(), words.end());
}

} // namespace kestrix_internal
