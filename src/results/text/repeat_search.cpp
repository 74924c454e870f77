// A query of a text results file, written in the search engine's query syntax.

#include "kestrix/results/input_query.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/numbers.hpp"
#include "results/text/format.hpp"
#include "results/text/text_results_access.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// Keys that are copied under their own names.
constexpr std::string_view kAttributes[] = {"title", "peptol",      "it_mods", "instrument",
                                            "index", "rtinseconds", "scans",   "rawscans",
                                            "locus", "rawfile"};

/// The same, with an index in brackets.
constexpr std::string_view kIndexedAttributes[] = {"rtinseconds[", "scans[", "rawscans["};

constexpr int kPeakLists = 3;

/// " name(value)", or nothing for an empty value.
std::string qualifier(std::string_view name, std::string_view value) {
    return value.empty() ? std::string() : concat(' ', name, '(', value, ')');
}

std::string summaryValue(const TextFile& file, std::string_view stem, int query) {
    return file.getSectionValueStr(TextFile::SEC_SUMMARY, numbered(stem, query).c_str());
}

/// The first charge of a text such as "2+", "3-" or "2+ and 3+".
double firstCharge(std::string_view text) {
    const auto number = readInteger(text);
    const bool negative = number.value > 0 && text.substr(number.length).starts_with('-');
    return negative ? -number.value : number.value;
}

std::string calculatedMass(const TextFile& file, int query, std::string_view ownCharge) {
    const zv_searchparams& params = file.params();
    std::string chargeText = ownCharge.empty() ? params.getCHARGE() : std::string(ownCharge);
    if (chargeText.empty())
        chargeText = "Mr";
    const double mz = file.getObservedMass(query);
    const double charge = firstCharge(chargeText);
    const double proton = params.getHydrogenMass() - params.getElectronMass();
    const double mass = charge > 0   ? (mz - proton) * charge
                        : charge < 0 ? (mz + proton) * -charge
                                     : mz;
    return concat(formatFixed(mass), " from(", formatFixed(mz), ", ", chargeText, ')');
}

/// Whether the key is `stem` with a number, of which only two digits are looked at.
bool isConstraint(std::string_view key, std::string_view stem) {
    return consumePrefix(key, stem) && !key.empty() &&
           std::ranges::all_of(key.substr(0, 2), isAsciiDigit);
}

bool isIndexedAttribute(std::string_view key) {
    return key.ends_with(']') &&
           std::ranges::any_of(kIndexedAttributes, [&](std::string_view stem) {
               return key.starts_with(stem) && key.size() > stem.size() + 1;
           });
}

std::string qualifierOf(const KeyLine& line) {
    const std::string key = toLower(line.key);
    if (std::ranges::count(kAttributes, key) > 0 || isIndexedAttribute(key))
        return qualifier(key, line.value);
    if (isConstraint(key, "seq"))
        return qualifier("seq", line.value);
    if (isConstraint(key, "comp"))
        return qualifier("comp", line.value);
    // A tag is stored behind "e:" if it is error tolerant, and another letter if not.
    if (isConstraint(key, "tag") && line.value.size() > 2)
        return qualifier(line.value.front() == 'e' ? "etag" : "tag", line.value.substr(2));
    return {};
}

std::string peakLists(const TextFile& file, int query, const KeyLines& lines) {
    std::string stored;
    bool anyCharges = false;
    for (int list = 1; list <= kPeakLists; ++list) {
        stored += qualifier("ions", lines.find(numbered("Ions", list)));
        anyCharges = anyCharges || !lines.find(numbered("Ions", list) + "_charge").empty();
    }
    if (!anyCharges)
        return stored;
    const zv_inputquery input(file, query);
    return qualifier("ions", input.getStringIons1(true)) +
           qualifier("ions", input.getStringIons2(true)) +
           qualifier("ions", input.getStringIons3(true));
}

} // namespace

std::string zv_vorlexresfile_dat::getRepeatSearchString(int query, bool withPeakLists) const {
    if (!checkQuery(query, "getRepeatSearchString"))
        return {};
    KeyLines lines;
    TextResultsAccess::readQuerySection(*this, query, withPeakLists, lines);

    std::string text = withPeakLists ? calculatedMass(*this, query, lines.find("charge"))
                                     : concat(summaryValue(*this, "qmass", query), " from(",
                                              summaryValue(*this, "qexp", query), ')');
    text += qualifier("intensity", summaryValue(*this, "qintensity", query));
    text += qualifier("ion_mobility", summaryValue(*this, "qionmobility", query));
    for (const KeyLine& line : lines)
        text += qualifierOf(line);

    if (withPeakLists)
        text += peakLists(*this, query, lines);
    else if (toInt(lines.find("num_vals")) != 0 || !lines.find("charge").empty())
        text += qualifier("query", std::to_string(query));
    return text;
}

} // namespace zentavo
