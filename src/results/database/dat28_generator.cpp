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

/// The first entries of a numbered list, up to the most that a section holds.
std::vector<std::string> qualifiers(const zv_inputquery& query,
                                    std::string (zv_inputquery::*entry)(int) const) {
    std::vector<std::string> entries;
    for (int number = 1; number <= kMaxQueryQualifiers; ++number)
        entries.push_back((query.*entry)(number));
    return entries;
}

} // namespace

QuerySectionFields querySectionFields(const zv_inputquery& query) {
    QuerySectionFields fields;
    fields.query = query.getQueryNumber();
    fields.title = query.getStringTitle(false);
    fields.locus = query.getLocus();
    fields.rawFile = query.getRawfile();
    for (std::size_t list = 0; list < std::size(kIndexedQueryLists); ++list) {
        QuerySectionFields::IndexedList& values = fields.indexedLists[list];
        // The member is taken out of the table before the call: GCC's bounds check misreads the
        // index of a member function called straight from an array element.
        const auto read = kIndexedQueryLists[list].read;
        (query.*read)(values.indexes, values.values);
    }
    fields.index = query.getIndex();
    fields.charge = query.getCharge();
    fields.localModifications = query.getIT_MODS(true);
    fields.instrument = query.getINSTRUMENT(true);
    fields.rules = query.getRULES();
    fields.hasInternals = query.hasINTERNALS();
    if (fields.hasInternals) {
        fields.minInternalMass = query.getMinInternalMass();
        fields.maxInternalMass = query.getMaxInternalMass();
    }
    fields.massMin = query.getMassMin();
    fields.massMax = query.getMassMax();
    fields.intMin = query.getIntMin();
    fields.intMax = query.getIntMax();
    fields.numVals = query.getNumVals();
    fields.numUsed = query.getNumUsed();
    fields.ionMobility = query.getIonMobility();
    for (const PeakSeries& series : kPeakSeries) {
        const auto at = static_cast<std::size_t>(series.number - 1);
        fields.ions[at] = (query.*series.ions)(false);
        fields.peakCharges[at] = peakCharges(query, series, fields.ions[at]);
    }
    fields.qualifiers = {qualifiers(query, &zv_inputquery::getSeq),
                         qualifiers(query, &zv_inputquery::getComp),
                         qualifiers(query, &zv_inputquery::getTag)};
    fields.pepTol = query.getPepTol();
    fields.pepTolUnits = query.getPepTolUnits();
    return fields;
}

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
    return getQuerySectionLines(querySectionFields(query));
}

std::vector<std::string>
zv_dat28generator::getQuerySectionLines(const QuerySectionFields& query) const {
    std::vector<std::string> lines = {sectionDivider_, queryMimeSectionStart_nl(query.query),
                                      lineEnd_};
    const auto addIfSet = [&](std::string_view key, const std::string& value) {
        if (!value.empty())
            lines.push_back(keyval_nl(key, value));
    };
    addIfSet("title", query.title);
    addIfSet("locus", query.locus);
    addIfSet("rawfile", query.rawFile);
    for (std::size_t at = 0; at < std::size(kIndexedQueryLists); ++at) {
        const std::string_view name = kIndexedQueryLists[at].name;
        const QuerySectionFields::IndexedList& list = query.indexedLists[at];
        forEachIndexedValue(list.indexes, list.values, [&](int index, const std::string& value) {
            lines.push_back(index == -1 ? keyval_nl(name, value)
                                        : keyval_indexed_nl(name, index, value));
        });
    }
    if (query.index >= 0)
        lines.push_back(keyval_nl("index", query.index));
    lines.push_back(keyval_nl("charge", query.charge));
    addIfSet("IT_MODS", query.localModifications);
    addIfSet("INSTRUMENT", query.instrument);
    addIfSet("RULES", query.rules);
    if (query.hasInternals) {
        lines.push_back(keyval_nl("INTERNALS", concat(dat28Number(query.minInternalMass), ',',
                                                      dat28Number(query.maxInternalMass))));
    }
    lines.push_back(keyval_nl("mass_min", query.massMin));
    lines.push_back(keyval_nl("mass_max", query.massMax));
    lines.push_back(keyval_nl("int_min", query.intMin));
    lines.push_back(keyval_nl("int_max", query.intMax));
    lines.push_back(keyval_nl("num_vals", query.numVals));
    lines.push_back(keyval_nl("num_used1", query.numUsed));
    if (query.ionMobility > 0)
        lines.push_back(keyval_nl("ion_mobility", query.ionMobility));
    addIonLines(lines, query);
    constexpr std::string_view kQualifierKeys[] = {"Seq", "Comp", "Tag"};
    for (std::size_t number = 1; number <= kMaxQueryQualifiers; ++number) {
        for (std::size_t kind = 0; kind < std::size(kQualifierKeys); ++kind) {
            const std::vector<std::string>& entries = query.qualifiers[kind];
            if (number <= entries.size() && !entries[number - 1].empty())
                lines.push_back(keyval_numbered_nl(kQualifierKeys[kind], static_cast<int>(number),
                                                   entries[number - 1]));
        }
    }
    // The reader of text results files takes the tolerance as a number and a unit; the query
    // syntax of getPepTolString() would be read as a number of 0.
    if (query.pepTol != 0)
        lines.push_back(
            keyval_nl("PepTol", concat(dat28Number(query.pepTol), ',', query.pepTolUnits)));
    return lines;
}

void zv_dat28generator::addIonLines(std::vector<std::string>& lines,
                                    const QuerySectionFields& query) const {
    for (const PeakSeries& series : kPeakSeries) {
        const auto at = static_cast<std::size_t>(series.number - 1);
        const std::string& ions = query.ions[at];
        if (!includeIons_) {
            if (series.number == 1 || !ions.empty())
                lines.push_back(keyval_nl(series.key, std::string_view()));
            continue;
        }
        if (series.number == 1 || !ions.empty())
            lines.push_back(keyval_nl(series.key, ions));
        if (const std::string& charges = query.peakCharges[at]; !charges.empty())
            lines.push_back(keyval_nl(concat(series.key, "_charge"), charges));
    }
}

} // namespace kestrix_internal
