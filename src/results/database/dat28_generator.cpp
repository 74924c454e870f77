#include "results/database/dat28_generator.hpp"

#include "kestrix/results/input_query.hpp"
#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"
#include "results/database/query_lists.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>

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

/// Appends the pieces of a line, the value last, with the line end.
void appendValueLine(std::string& text, std::string_view lineEnd, std::string_view value,
                     std::initializer_list<std::string_view> before) {
    for (const std::string_view piece : before)
        text += piece;
    appendOneLine(text, value);
    text += lineEnd;
}

/// The pieces of a line, the value last, with the line end.
std::string valueLine(std::string_view lineEnd, std::string_view value,
                      std::initializer_list<std::string_view> before) {
    std::string line;
    std::size_t size = value.size() + lineEnd.size();
    for (const std::string_view piece : before)
        size += piece.size();
    line.reserve(size);
    appendValueLine(line, lineEnd, value, before);
    return line;
}

/// An integer in decimal, without a string of its own.
class Decimal {
public:
    explicit Decimal(long long value)
        : length_(static_cast<std::size_t>(
              std::to_chars(digits_.data(), digits_.data() + digits_.size(), value).ptr -
              digits_.data())) {}
    operator std::string_view() const { return {digits_.data(), length_}; }

private:
    std::array<char, 24> digits_;
    std::size_t length_;
};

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

namespace {

/// Below this a double lies closer than half a millionth to its shortest decimal form.
constexpr double kExactBelow = 4294967296.0;

/// The text of a value below 2^32 that some decimal of at most six decimals stands for, or
/// nothing. There the spacing of doubles is below a millionth, so that at most one decimal of
/// six decimals stands for the value: the shortest form with its zeros added, which "%f" rounds
/// to. Found by scaling, without the search for the shortest digits.
std::optional<std::string> fewDecimals(double value) {
    constexpr std::uint64_t kScale = 1000000;
    const double size = std::abs(value);
    if (!(size < kExactBelow))
        return std::nullopt;
    // The scaled value lies within a quarter of the decimal's digits, and its rounding adds at
    // most another quarter: the nearest integer is those digits. Below 2^52, adding 2^52 rounds
    // to an integer, as nearbyint() would, without a call that keeps the floating-point state.
    constexpr double kIntegersFrom = 4503599627370496.0;
    const double digits = (size * static_cast<double>(kScale) + kIntegersFrom) - kIntegersFrom;
    if (digits / static_cast<double>(kScale) != size)
        return std::nullopt;
    const auto scaled = static_cast<std::uint64_t>(digits);
    // The fraction with a leading 1 keeps its leading zeros; the 1 makes way for the point.
    const Decimal whole(static_cast<long long>(scaled / kScale));
    const Decimal withFraction(static_cast<long long>(scaled % kScale + kScale));
    std::string_view fraction = std::string_view(withFraction).substr(1);
    while (fraction.size() > 1 && fraction.back() == '0')
        fraction.remove_suffix(1);
    const std::string_view sign = std::signbit(value) ? "-" : "";
    std::string text;
    text.reserve(sign.size() + std::string_view(whole).size() + 1 + fraction.size());
    text.append(sign).append(whole).append(1, '.').append(fraction);
    return text;
}

} // namespace

std::string dat28Number(double value) {
    if (std::optional<std::string> text = fewDecimals(value))
        return std::move(*text);
    // Otherwise "%f" rounds the value to six decimals, and the zeros after the first one go.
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
    GeneratedLines lines;
    writeQuerySection(query, lines);
    return lines.remaining();
}

void zv_dat28generator::writeQuerySection(const QuerySectionFields& query,
                                          GeneratedLines& lines) const {
    std::string& text = lines.text();
    const auto add = [&](std::string_view value, std::initializer_list<std::string_view> before) {
        appendValueLine(text, lineEnd_, value, before);
        lines.endLine();
    };
    const auto addIfSet = [&](std::string_view key, std::string_view value) {
        if (!value.empty())
            add(value, {key, "="});
    };
    const auto addNumber = [&](std::string_view key, double value) {
        add(dat28Number(value), {key, "="});
    };
    text += sectionDivider_;
    lines.endLine();
    add("", {kSectionHeaderPrefix, "\"query", Decimal(query.query), "\""});
    text += lineEnd_;
    lines.endLine();
    addIfSet("title", query.title);
    addIfSet("locus", query.locus);
    addIfSet("rawfile", query.rawFile);
    for (std::size_t at = 0; at < std::size(kIndexedQueryLists); ++at) {
        const std::string_view name = kIndexedQueryLists[at].name;
        const QuerySectionFields::IndexedList& list = query.indexedLists[at];
        forEachIndexedValue(list.indexes, list.values, [&](int index, const std::string& value) {
            if (index == -1)
                add(value, {name, "="});
            else
                add(value, {name, "[", Decimal(index), "]="});
        });
    }
    if (query.index >= 0)
        add(Decimal(query.index), {"index="});
    add(query.charge, {"charge="});
    addIfSet("IT_MODS", query.localModifications);
    addIfSet("INSTRUMENT", query.instrument);
    addIfSet("RULES", query.rules);
    if (query.hasInternals) {
        add(concat(dat28Number(query.minInternalMass), ',', dat28Number(query.maxInternalMass)),
            {"INTERNALS="});
    }
    addNumber("mass_min", query.massMin);
    addNumber("mass_max", query.massMax);
    addNumber("int_min", query.intMin);
    addNumber("int_max", query.intMax);
    add(Decimal(query.numVals), {"num_vals="});
    add(Decimal(query.numUsed), {"num_used1="});
    if (query.ionMobility > 0)
        addNumber("ion_mobility", query.ionMobility);
    writeIonLines(query, lines);
    constexpr std::string_view kQualifierKeys[] = {"Seq", "Comp", "Tag"};
    for (std::size_t number = 1; number <= kMaxQueryQualifiers; ++number) {
        for (std::size_t kind = 0; kind < std::size(kQualifierKeys); ++kind) {
            const std::vector<std::string>& entries = query.qualifiers[kind];
            if (number <= entries.size() && !entries[number - 1].empty())
                add(entries[number - 1],
                    {kQualifierKeys[kind], Decimal(static_cast<long long>(number)), "="});
        }
    }
    // The reader of text results files takes the tolerance as a number and a unit; the query
    // syntax of getPepTolString() would be read as a number of 0.
    if (query.pepTol != 0)
        add(concat(dat28Number(query.pepTol), ',', query.pepTolUnits), {"PepTol="});
}

void zv_dat28generator::writeIonLines(const QuerySectionFields& query,
                                      GeneratedLines& lines) const {
    for (const PeakSeries& series : kPeakSeries) {
        const auto at = static_cast<std::size_t>(series.number - 1);
        const std::string_view ions = query.ions[at];
        const bool written = series.number == 1 || !ions.empty();
        if (written) {
            appendValueLine(lines.text(), lineEnd_, includeIons_ ? ions : std::string_view(),
                            {series.key, "="});
            lines.endLine();
        }
        if (const std::string& charges = query.peakCharges[at]; includeIons_ && !charges.empty()) {
            appendValueLine(lines.text(), lineEnd_, charges, {series.key, "_charge="});
            lines.endLine();
        }
    }
}

std::vector<std::string> GeneratedLines::remaining() const {
    std::vector<std::string> lines;
    lines.reserve(ends_.size() - next_);
    for (std::size_t at = next_; at < ends_.size(); ++at) {
        const std::size_t start = at == 0 ? 0 : ends_[at - 1];
        lines.emplace_back(text_, start, ends_[at] - start);
    }
    return lines;
}

} // namespace kestrix_internal
