// The options that are lists or have an inner structure. They all shape the server's reports.

#include "config/property_lines.hpp"
#include "kestrix/logging/error_list.hpp"
#include "kestrix/server_config/options.hpp"
#include "server_config/line_text.hpp"
#include "server_config/list_access.hpp"
#include "server_config/options/option_syntax.hpp"
#include "server_config/options/option_table.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

namespace {

bool isReportNumber(int value) {
    return value >= 1 || value == kAutomaticReportNumber;
}

bool isFaulty(const ColourScheme& scheme) {
    return !scheme.colours.empty() && !isColourScheme(scheme.colours);
}

template <typename Schemes>
auto findScheme(Schemes& schemes, std::string_view name) {
    return std::ranges::find_if(
        schemes, [&](const auto& scheme) { return equalsIgnoringCase(scheme.name, name); });
}

} // namespace

int zv_vorlexoptions::getNumberOfReportNumberChoices() const {
    return countOf(values_.reportNumberChoices);
}

int zv_vorlexoptions::getReportNumberChoice(int index) const {
    return valueAt(values_.reportNumberChoices, index);
}

void zv_vorlexoptions::setReportNumberChoice(int index, int value) {
    if (!hasIndex(values_.reportNumberChoices, index) || !isReportNumber(value))
        return;
    values_.reportNumberChoices[index] = value;
    writeReportNumberChoices();
}

void zv_vorlexoptions::appendReportNumberChoice(int value) {
    if (!isReportNumber(value))
        return;
    values_.reportNumberChoices.push_back(value);
    writeReportNumberChoices();
}

void zv_vorlexoptions::clearReportNumberChoices() {
    values_.reportNumberChoices.clear();
    delProp(kReportNumberChoicesKey);
}

void zv_vorlexoptions::writeReportNumberChoices() {
    const std::string text = join(values_.reportNumberChoices, ",", [](int value) {
        return value == kAutomaticReportNumber ? "Auto" : std::to_string(value);
    });
    setEveryValueByName(*this, kReportNumberChoicesKey, text.c_str());
}

int zv_vorlexoptions::getNumberOfTargetFDRPercentages() const {
    return countOf(values_.targetFdrPercentages);
}

double zv_vorlexoptions::getTargetFDRPercentage(int index) const {
    return valueAt(values_.targetFdrPercentages, index);
}

bool zv_vorlexoptions::isDefaultTargetFDRPercentage(int index) const {
    return index == values_.defaultTargetFdrIndex;
}

void zv_vorlexoptions::setTargetFDRPercentage(int index, double value, bool isDefault) {
    if (!hasIndex(values_.targetFdrPercentages, index) || !(value > 0))
        return;
    values_.targetFdrPercentages[index] = value;
    if (isDefault)
        values_.defaultTargetFdrIndex = index;
    writeTargetFDRPercentages();
}

void zv_vorlexoptions::setDefaultTargetFDRPercentage(int index) {
    setTargetFDRPercentage(index, getTargetFDRPercentage(index), true);
}

void zv_vorlexoptions::appendTargetFDRPercentage(double value, bool isDefault) {
    if (!(value > 0))
        return;
    values_.targetFdrPercentages.push_back(value);
    setTargetFDRPercentage(getNumberOfTargetFDRPercentages() - 1, value, isDefault);
}

void zv_vorlexoptions::clearTargetFDRPercentages() {
    values_.targetFdrPercentages.clear();
    delProp(kTargetFdrKey);
}

void zv_vorlexoptions::writeTargetFDRPercentages() {
    int index = 0;
    const std::string text = join(values_.targetFdrPercentages, ",", [&](double value) {
        return formatFixed(value) + (isDefaultTargetFDRPercentage(index++) ? "+" : "");
    });
    setEveryValueByName(*this, kTargetFdrKey, text.c_str());
}

int zv_vorlexoptions::getReviewColWidth(ZV_REVIEW_COL column) const {
    return valueAt(values_.reviewColWidths, column);
}

void zv_vorlexoptions::setReviewColWidth(ZV_REVIEW_COL column, int width) {
    if (!hasIndex(values_.reviewColWidths, column) || width < 1)
        return;
    values_.reviewColWidths[column] = width;
    setEveryValueByName(*this, kReviewColWidthsKey, joinIntegers(values_.reviewColWidths).c_str());
}

bool zv_vorlexoptions::getReviewColDisplay(ZV_REVIEW_COL column) const {
    return valueAt(values_.reviewColDisplay, column);
}

void zv_vorlexoptions::setReviewColDisplay(ZV_REVIEW_COL column, bool display) {
    if (!hasIndex(values_.reviewColDisplay, column))
        return;
    values_.reviewColDisplay[column] = display;
    setEveryValueByName(*this, kReviewColDisplayKey,
                        joinIntegers(values_.reviewColDisplay).c_str());
}

unsigned int zv_vorlexoptions::getNumberOfIgnoreDupeAccessions() const {
    return static_cast<unsigned int>(values_.ignoreDupeAccessions.size());
}

std::string zv_vorlexoptions::getIgnoreDupeAccession(unsigned int index) const {
    return valueAt(values_.ignoreDupeAccessions, index);
}

bool zv_vorlexoptions::isInIgnoreDupeAccessionList(std::string accession) const {
    return std::ranges::count(values_.ignoreDupeAccessions, accession) != 0;
}

void zv_vorlexoptions::setIgnoreDupeAccession(unsigned int index, std::string accession) {
    if (!hasIndex(values_.ignoreDupeAccessions, index) || hasLineBreak(accession))
        return;
    values_.ignoreDupeAccessions[index] = std::move(accession);
    writeIgnoreDupeAccessions();
}

void zv_vorlexoptions::appendIgnoreDupeAccession(std::string accession) {
    if (hasLineBreak(accession))
        return;
    values_.ignoreDupeAccessions.push_back(std::move(accession));
    writeIgnoreDupeAccessions();
}

void zv_vorlexoptions::clearIgnoreDupeAccessions() {
    values_.ignoreDupeAccessions.clear();
    delProp(kIgnoreDupeAccessionsKey);
}

void zv_vorlexoptions::writeIgnoreDupeAccessions() {
    setEveryValueByName(*this, kIgnoreDupeAccessionsKey,
                        join(values_.ignoreDupeAccessions, ",").c_str());
}

std::string zv_vorlexoptions::getReportBuilderColumnArrangement(int n) const {
    return valueAt(values_.columnArrangements, n - 1LL);
}

void zv_vorlexoptions::setReportBuilderColumnArrangement(int n, std::string value) {
    if (n < 1 || n > MAX_REPORTBUILDER_COL_ARR || hasLineBreak(value))
        return;
    if (!value.empty() && !isColumnArrangement(value))
        return;

    const std::string key = concat(kColumnArrangementPrefix, std::to_string(n));
    if (value.empty())
        delProp(key.c_str());
    else
        setEveryValueByName(*this, key.c_str(), value.c_str());
    values_.columnArrangements.resize(MAX_REPORTBUILDER_COL_ARR);
    values_.columnArrangements[n - 1] = std::move(value);
}

void zv_vorlexoptions::checkReportBuilderColumnArrangement(zv_errs& errors) {
    values_.columnArrangements.resize(MAX_REPORTBUILDER_COL_ARR);
    for (int n = 1; n <= MAX_REPORTBUILDER_COL_ARR; ++n) {
        std::string& arrangement = values_.columnArrangements[n - 1];
        if (!arrangement.empty() && !isColumnArrangement(arrangement)) {
            errors.setError(zv_errs::ERR_KTX_REPORTBUILDERCOLARR_INVALID, n, arrangement);
            arrangement.clear();
        }
    }
}

std::vector<std::string> zv_vorlexoptions::getSpectrumViewerColourSchemeNames() const {
    std::vector<std::string> names;
    for (const ColourScheme& scheme : values_.colourSchemes)
        names.push_back(scheme.name);
    return names;
}

std::string zv_vorlexoptions::getSpectrumViewerColourSchemeString(std::string name) const {
    const auto scheme = findScheme(values_.colourSchemes, name);
    return scheme != values_.colourSchemes.end() ? scheme->colours : std::string();
}

void zv_vorlexoptions::setSpectrumViewerColourSchemeString(std::string name, std::string value,
                                                           bool check) {
    if (hasLineBreak(name) || hasLineBreak(value))
        return;

    std::vector<ColourScheme> schemes = values_.colourSchemes;
    if (const auto scheme = findScheme(schemes, name); scheme != schemes.end())
        scheme->colours = value;
    else if (!value.empty())
        schemes.push_back({name, value});
    else
        return;
    if (check && std::ranges::any_of(schemes, isFaulty))
        return;

    values_.colourSchemes = std::move(schemes);
    const std::string key = concat(kColourSchemePrefix, name);
    if (value.empty())
        delProp(key.c_str());
    else
        setEveryValueByName(*this, key.c_str(), value.c_str());
}

void zv_vorlexoptions::checkSpectrumViewerColourSchemes(zv_errs& errors, bool fix) {
    for (ColourScheme& scheme : values_.colourSchemes) {
        if (!isFaulty(scheme))
            continue;
        errors.setError(zv_errs::ERR_KTX_COLOURSCHEME_INVALID, scheme.name);
        if (fix) {
            scheme.colours.clear();
            delProp(concat(kColourSchemePrefix, scheme.name).c_str());
        }
    }
}

void zv_vorlexoptions::setSpectrumViewerDefaultColourSchemeName(std::string value) {
    if (std::ranges::count(values_.colourSchemes, value, &ColourScheme::name) != 0)
        assign(&Values::spectrumViewerDefaultColourScheme, value);
}

} // namespace zentavo
