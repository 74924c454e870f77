#include "results/database/dat28_generator.hpp"

#include "kestrix/results/input_query.hpp"
#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"
#include "results/database/query_lists.hpp"

#include <cstring>
#include <initializer_list>

namespace kestrix_internal {
namespace {

using zentavo::zv_inputquery;

struct PeakSeries {
    std::string_view key;
    std::string (zv_inputquery::*ions)(bool) const;
    int number;
};

constexpr PeakSeries kPeakSeries[] = {
    {"Ions1", &zv_inputquery::getStringIons1, 1},
    {"Ions2", &zv_inputquery::getStringIons2, 2},
    {"Ions3", &zv_inputquery::getStringIons3, 3},
};

bool hasLineBreak(std::string_view value) {
    return !value.empty() && (std::memchr(value.data(), '\n', value.size()) != nullptr ||
                              std::memchr(value.data(), '\r', value.size()) != nullptr);
}

/// Appends the value with its line breaks escaped.
void appendOneLine(std::string& line, std::string_view value) {
    if (!hasLineBreak(value)) {
        line += value;
        return;
    }
    for (const char c : value)
        line += c == '\r' ? std::string_view("%0D") : c == '\n' ? "%0A" : std::string_view(&c, 1);
}

/// The pieces of a line, the value last, with the line end.
std::string valueLine(std::string_view lineEnd, std::string_view value,
                      std::initializer_list<std::string_view> before) {
    std::string line;
    std::size_t size = value.size() + lineEnd.size();
    for (const std::string_view piece : before)
        size += piece.size();
    line.reserve(size);
    for (const std::string_view piece : before)
        line += piece;
    appendOneLine(line, value);
    line += lineEnd;
    return line;
}

/// The charges of one peak list, "0,2,0", or empty if the list has none but zeros. `ions` is
/// the list without its charges.
std::string peakCharges(const zv_inputquery& query, const PeakSeries& series,
                        const std::string& ions) {
    // Only a list with charges differs when they are merged in, and so only such a list is
    // read peak by peak.
    if (ions.empty() || (query.*series.ions)(true) == ions)
        return {};
    const int peaks = query.getNumberOfPeaks(series.number);
    std::string text;
    bool anyCharge = false;
    for (int peak = 1; peak <= peaks; ++peak) {
        const int charge = query.getPeakCharge(series.number, peak);
        anyCharge = anyCharge || charge != 0;
        text += (peak == 1 ? "" : ",") + std::to_string(charge);
    }
    return anyCharge ? text : std::string();
}

} // namespace

std::string dat28Number(double value) {
    std::string text = formatFixed(value);
    stripTrailingDoubleZeroes(text);
    return text;
}

void zv_dat28generator::reset(const std::string& lineEnd, const std::string& boundary) {
    lineEnd_ = lineEnd;
    sectionDivider_ = concat("--", boundary, lineEnd);
    endLine_ = concat("--", boundary, "--", lineEnd);
}

std::string zv_dat28generator::queryMimeSectionStart_nl(int query) const {
    return concat(kSectionHeaderPrefix, "\"query", std::to_string(query), '"', lineEnd_);
}

bool zv_dat28generator::inspectLineForMimeStart(const std::string& line, std::string& lineEnd,
                                                std::string& boundary) {
    lineEnd.clear();
    boundary.clear();
    if (!line.starts_with(kMultipartHeaderPrefix))
        return false;
    lineEnd = line.ends_with("\r\n") ? "\r\n" : line.ends_with('\n') ? "\n" : "";
    boundary = line.substr(kMultipartHeaderPrefix.size(),
                           line.size() - kMultipartHeaderPrefix.size() - lineEnd.size());
    return true;
}

std::string zv_dat28generator::keyval_nl(std::string_view key, int value) const {
    return concat(key, '=', std::to_string(value), lineEnd_);
}

std::string zv_dat28generator::keyval_nl(std::string_view key, double value) const {
    return concat(key, '=', dat28Number(value), lineEnd_);
}

std::string zv_dat28generator::keyval_nl(std::string_view key, std::string_view value) const {
    return valueLine(lineEnd_, value, {key, "="});
}

std::string zv_dat28generator::keyval_indexed_nl(std::string_view key, int index,
                                                 std::string_view value) const {
    return valueLine(lineEnd_, value, {key, "[", std::to_string(index), "]="});
}

std::string zv_dat28generator::keyval_numbered_nl(std::string_view key, int number,
                                                  std::string_view value) const {
    return valueLine(lineEnd_, value, {key, std::to_string(number), "="});
}

std::vector<std::string> zv_dat28generator::getQuerySectionLines(const zv_inputquery& query) const {
    std::vector<std::string> lines = {sectionDivider_,
                                      queryMimeSectionStart_nl(query.getQueryNumber()), lineEnd_};
    const auto addIfSet = [&](std::string_view key, const std::string& value) {
        if (!value.empty())
            lines.push_back(keyval_nl(key, value));
    };
    addIfSet("title", query.getStringTitle(false));
    addIfSet("locus", query.getLocus());
    addIfSet("rawfile", query.getRawfile());
    for (const IndexedQueryList& list : kIndexedQueryLists) {
        forEachIndexedValue(query, list, [&](int index, const std::string& value) {
            lines.push_back(index == -1 ? keyval_nl(list.name, value)
                                        : keyval_indexed_nl(list.name, index, value));
        });
    }
    if (const int index = query.getIndex(); index >= 0)
        lines.push_back(keyval_nl("index", index));
    lines.push_back(keyval_nl("charge", query.getCharge()));
    addIfSet("IT_MODS", query.getIT_MODS(true));
    addIfSet("INSTRUMENT", query.getINSTRUMENT(true));
    addIfSet("RULES", query.getRULES());
    if (query.hasINTERNALS()) {
        lines.push_back(keyval_nl("INTERNALS", concat(dat28Number(query.getMinInternalMass()), ',',
                                                      dat28Number(query.getMaxInternalMass()))));
    }
    lines.push_back(keyval_nl("mass_min", query.getMassMin()));
    lines.push_back(keyval_nl("mass_max", query.getMassMax()));
    lines.push_back(keyval_nl("int_min", query.getIntMin()));
    lines.push_back(keyval_nl("int_max", query.getIntMax()));
    lines.push_back(keyval_nl("num_vals", query.getNumVals()));
    lines.push_back(keyval_nl("num_used1", query.getNumUsed()));
    if (const double mobility = query.getIonMobility(); mobility > 0)
        lines.push_back(keyval_nl("ion_mobility", mobility));
    addIonLines(lines, query);
    for (int number = 1; number <= kMaxQueryQualifiers; ++number) {
        for (const auto& [key, value] :
             {std::pair{"Seq", query.getSeq(number)}, std::pair{"Comp", query.getComp(number)},
              std::pair{"Tag", query.getTag(number)}}) {
            if (!value.empty())
                lines.push_back(keyval_numbered_nl(key, number, value));
        }
    }
    // The reader of text results files takes the tolerance as a number and a unit; the query
    // syntax of getPepTolString() would be read as a number of 0.
    if (const double tolerance = query.getPepTol(); tolerance != 0)
        lines.push_back(
            keyval_nl("PepTol", concat(dat28Number(tolerance), ',', query.getPepTolUnits())));
    return lines;
}

void zv_dat28generator::addIonLines(std::vector<std::string>& lines,
                                    const zv_inputquery& query) const {
    for (const PeakSeries& series : kPeakSeries) {
        const std::string ions = (query.*series.ions)(false);
        if (!includeIons_) {
            if (series.number == 1 || !ions.empty())
                lines.push_back(keyval_nl(series.key, std::string_view()));
            continue;
        }
        if (series.number == 1 || !ions.empty())
            lines.push_back(keyval_nl(series.key, ions));
        if (const std::string charges = peakCharges(query, series, ions); !charges.empty())
            lines.push_back(keyval_nl(concat(series.key, "_charge"), charges));
    }
}

} // namespace kestrix_internal
