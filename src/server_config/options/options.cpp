#include "kestrix/server_config/options.hpp"

#include "config/property_lines.hpp"
#include "server_config/line_text.hpp"
#include "server_config/options/option_syntax.hpp"
#include "server_config/options/option_table.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

int threadsOrDefault(int threads, int OptionValues::*setting) {
    return threads == kAutomaticThreads ? defaultOptionValues().*setting : threads;
}

} // namespace

void zv_blastaccession::copyFrom(const zv_blastaccession* right) {
    if (right != nullptr)
        *this = *right;
}

zv_vorlexoptions::zv_vorlexoptions() : values_(defaultOptionValues()) {}

void zv_vorlexoptions::defaultValues() {
    zv_customproperty::defaultValues();
    sectionAvailable_ = false;
    values_ = defaultOptionValues();
}

void zv_vorlexoptions::copyFrom(const zv_vorlexoptions* right) {
    if (right != nullptr)
        *this = *right;
}

void zv_vorlexoptions::assign(bool Values::*setting, bool value) {
    values_.*setting = value;
    setPropValBoolByName(optionOf<FlagOption>(setting).key, value);
    copyFirstValueToLaterLines(*this, optionOf<FlagOption>(setting).key);
}

void zv_vorlexoptions::assign(int Values::*setting, int value) {
    const auto& option = optionOf<NumberOption<int>>(setting);
    if (!option.settable.contains(value))
        return;
    values_.*setting = value;
    setPropValIntByName(option.key, value);
    copyFirstValueToLaterLines(*this, option.key);
}

void zv_vorlexoptions::assign(double Values::*setting, double value) {
    const auto& option = optionOf<NumberOption<double>>(setting);
    if (!option.settable.contains(value))
        return;
    values_.*setting = value;
    // Seven decimals would save a very small probability as 0, which is not read back.
    if (value != 0 && toDouble(formatFixed(value, 7)) == 0)
        setPropValStringByName(option.key, formatShortest(value).c_str());
    else
        setPropValFloatByName(option.key, value);
    copyFirstValueToLaterLines(*this, option.key);
}

void zv_vorlexoptions::assign(std::string Values::*setting, const char* value) {
    const auto& option = optionOf<TextOption>(setting);
    if (option.isSettable(viewOf(value)) && assignSingleLine(values_.*setting, value))
        setEveryValueByName(*this, option.key, value);
}

void zv_vorlexoptions::assign(std::string Values::*setting, const std::string& value) {
    assign(setting, value.c_str());
}

void zv_vorlexoptions::setUnixDirPerm(int value) {
    if (!Range<int>{0100, 07777}.contains(value))
        return;
    values_.unixDirPerm = value;
    setEveryValueByName(*this, kUnixDirPermKey,
                        formatText("%4o", static_cast<unsigned>(value)).c_str());
}

void zv_vorlexoptions::setVmemory(long long value) {
    if (value < kUnlimitedMemory)
        return;
    values_.vmemory = value;
    setPropValInt64ByName(kVmemoryKey, value);
    copyFirstValueToLaterLines(*this, kVmemoryKey);
}

void zv_vorlexoptions::setPrecursorCutOutLowerLimit(double value) {
    values_.precursorCutOutLower = value;
    writePrecursorCutOut();
}

void zv_vorlexoptions::setPrecursorCutOutUpperLimit(double value) {
    values_.precursorCutOutUpper = value;
    writePrecursorCutOut();
}

void zv_vorlexoptions::writePrecursorCutOut() {
    const std::string limits = concat(formatFixed(values_.precursorCutOutLower, 2), ',',
                                      formatFixed(values_.precursorCutOutUpper, 2));
    setEveryValueByName(*this, kPrecursorCutOutKey, limits.c_str());
}

void zv_vorlexoptions::setGetSeqBlastAccession(const zv_blastaccession* value) {
    values_.blastAccession.copyFrom(value);
}

void zv_vorlexoptions::setProxyType(const std::string& value) {
    const std::string type = canonicalProxyType(value);
    assign(&Values::proxyType, type.empty() ? defaultOptionValues().proxyType : type);
}

void zv_vorlexoptions::setSearchSubmitOutputFormat(std::string value) {
    if (const auto formats = parseOutputFormats(value); !formats.canonical.empty())
        assign(&Values::searchSubmitOutputFormat, formats.canonical);
}

void zv_vorlexoptions::setCrawlerNumPeaksPer100Da(int value) {
    const auto& option = optionOf<NumberOption<int>>(&Values::crawlerNumPeaksPer100Da);
    assign(option.member, option.settable.contains(value) ? value : option.initial);
}

void zv_vorlexoptions::setVorlexFileProcessingThreads(int value) {
    const auto& option = optionOf<NumberOption<int>>(&Values::vorlexFileProcessingThreads);
    if (!option.settable.contains(value) && !isSpecialThreadCount(value))
        return;
    values_.*option.member = value;
    setPropValIntByName(option.key, value);
    copyFirstValueToLaterLines(*this, option.key);
}

void zv_vorlexoptions::setInputFileParsingThreads(int value) {
    assign(&Values::inputFileParsingThreads,
           threadsOrDefault(value, &Values::inputFileParsingThreads));
}

void zv_vorlexoptions::setChunkReadingThreads(int value) {
    assign(&Values::chunkReadingThreads, threadsOrDefault(value, &Values::chunkReadingThreads));
}

void zv_vorlexoptions::setChunkPreparationThreads(int value) {
    assign(&Values::chunkPreparationThreads,
           threadsOrDefault(value, &Values::chunkPreparationThreads));
}

} // namespace zentavo
