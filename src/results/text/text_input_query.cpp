/*
 * Builds a query's attributes and its peak lists from the key and value lines of that query's
 * section in the results file. The two public methods each have readQuerySection() fill a local
 * KeyLines, with or without the peaks, and then look values up in it by key. Nothing is kept
 * between calls, so each call reads the section again. Plain values go through two tables of keys
 * and members, while numbered, indexed and compound values have helpers of their own.
 */
#include "results/text/text_input_query.hpp"

#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "results/text/format.hpp"
#include "results/text/text_results_access.hpp"

namespace kestrix_internal {
namespace {

constexpr int kMaxConstraints = 20;

// Ties a key to the member that takes its value, so a further plain text or number needs only a
// row in one of the tables below.
template <typename Value>
struct Field {
    std::string_view key;
    Value QueryAttributes::*member;
};

constexpr Field<std::string> kTexts[] = {
    {"title", &QueryAttributes::title},
    {"charge", &QueryAttributes::charge},
    {"INSTRUMENT", &QueryAttributes::instrument},
    {"RULES", &QueryAttributes::rules},
    {"IT_MODS", &QueryAttributes::localModifications},
    {"RAWFILE", &QueryAttributes::rawFile},
    {"LOCUS", &QueryAttributes::locus},
};

constexpr Field<double> kNumbers[] = {
    {"mass_min", &QueryAttributes::minMass},         {"mass_max", &QueryAttributes::maxMass},
    {"int_min", &QueryAttributes::minIntensity},     {"int_max", &QueryAttributes::maxIntensity},
    {"ion_mobility", &QueryAttributes::ionMobility},
};

/// The values of "Seq1" to "Seq20" and the like.
std::map<int, std::string> readConstraints(const KeyLines& lines, std::string_view stem) {
    std::map<int, std::string> constraints;
    for (const KeyLine& line : lines) {
        if (!startsWithIgnoringCase(line.key, stem))
            continue;
        const std::string_view digits = line.key.substr(stem.size());
        const int number = toInt(digits);
        // Comparing with the number written out again admits one spelling for each: "Seq07" gives
        // 7, but "07" is not "7", so the line is skipped. Where a key comes twice, emplace() keeps
        // the first value.
        if (number >= 1 && number <= kMaxConstraints && digits == std::to_string(number))
            constraints.emplace(number, line.value);
    }
    return constraints;
}

/// The value of "scans", then those of "scans[0]" and so on, which precede the peaks.
IndexedValues readIndexedValues(const KeyLines& lines, std::string_view name) {
    IndexedValues found;
    found.add(IndexedValues::kNoIndex, lines.find(name));
    for (const KeyLine& line : lines) {
        // Indexed lines after this point are not picked up, though the find() above looks through
        // all the lines.
        if (startsWithIgnoringCase(line.key, "num_used"))
            break;
        if (!startsWithIgnoringCase(line.key, name))
            continue;
        std::string_view index = line.key.substr(name.size());
        // For "scans[2]", toInt() is handed "2]". A longer key that merely starts with the same
        // name has no bracket next and is passed over.
        if (consumePrefix(index, "[") && contains(index, ']'))
            found.add(toInt(index), line.value);
    }
    return found;
}

void readTolerance(std::string_view text, QueryAttributes& attributes) {
    // Carried from the first call to the second, which goes on behind the number to get the unit.
    std::size_t position = 0;
    std::string_view number;
    getNextSubStr(text, position, number);
    attributes.tolerance = toDouble(number);
    getNextSubStr(text, position, attributes.toleranceUnit);
}

void readInternals(std::string_view text, QueryAttributes& attributes) {
    const std::size_t comma = text.find(',');
    attributes.hasInternals = !text.empty();
    attributes.minInternalMass = text.empty() ? -1 : toDouble(text);
    attributes.maxInternalMass = comma == text.npos ? -1 : toDouble(text.substr(comma + 1));
}

std::vector<std::pair<double, double>> parsePeaks(std::string_view text) {
    std::vector<std::pair<double, double>> peaks;
    while (!text.empty()) {
        std::string_view peak = takeField(text, ',');
        if (peak.empty())
            continue;
        // A statement of its own, because takeField() must have cut the mass off `peak` before the
        // rest is read as the second number: "100.5:20" gives 100.5 and 20.
        const double mass = toDouble(takeField(peak, ':'));
        peaks.emplace_back(mass, toDouble(peak));
    }
    return peaks;
}

} // namespace

QueryAttributes zv_inputquery_dat::readAttributes() const {
    KeyLines lines;
    TextResultsAccess::readQuerySection(file_, queryNumber(), /*withPeaks=*/false, lines);
    QueryAttributes attributes;
    for (const auto& [key, member] : kTexts)
        attributes.*member = lines.find(key);
    for (const auto& [key, member] : kNumbers)
        attributes.*member = toDouble(lines.find(key));
    attributes.index = strToInt(lines.find("index"));
    attributes.numValues = toInt(lines.find("num_vals"));
    attributes.sequences = readConstraints(lines, "Seq");
    attributes.compositions = readConstraints(lines, "Comp");
    attributes.tags = readConstraints(lines, "Tag");
    attributes.scans = readIndexedValues(lines, "scans");
    attributes.rawScans = readIndexedValues(lines, "rawscans");
    attributes.retentionTimes = readIndexedValues(lines, "rtinseconds");
    readTolerance(lines.find("PepTol"), attributes);
    readInternals(lines.find("INTERNALS"), attributes);
    return attributes;
}

PeakLists zv_inputquery_dat::readPeakLists() const {
    KeyLines lines;
    TextResultsAccess::readQuerySection(file_, queryNumber(), /*withPeaks=*/true, lines);
    PeakLists lists;
    if (toInt(lines.find("num_vals")) == 0)
        return lists;
    // The keys count from 1, the lists from 0.
    for (int number = 1; number <= std::ssize(lists); ++number) {
        PeakList& list = lists[number - 1];
        const std::string key = numbered("Ions", number);
        list.text = lines.find(key);
        // The second and third lists begin with two characters that name their ion series.
        const std::size_t prefix = number > 1 && list.text.size() > 2 ? 2 : 0;
        // Only the parsing skips the prefix; `text` keeps it.
        list.peaks = parsePeaks(std::string_view(list.text).substr(prefix));
        list.charges = splitString(lines.find(key + "_charge"), ",");
    }
    return lists;
}

} // namespace kestrix_internal
