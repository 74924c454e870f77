/*
 * Builds the text of one query in the search engine's query syntax. The precursor comes first, in
 * one of two forms chosen by `withIons`, and the query's settings follow as terms. Observed values
 * come from the file and the settings from the query's input record, with the search parameters
 * supplying a charge that the query lacks. Nothing is kept between calls: one string is handed
 * from helper to helper, so the order of the calls is the order of the terms.
 */
#include "results/database/repeat_search.hpp"

#include "kestrix/results/input_query.hpp"
#include "kestrix/results/results_file.hpp"
#include "kestrix/results/search_params.hpp"
#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "platform/text.hpp"
#include "results/database/query_lists.hpp"

#include <cstdlib>

namespace kestrix_internal {
namespace {

using zentavo::zv_inputquery;

using PeakList = std::string (zv_inputquery::*)(bool) const;
constexpr PeakList kPeakLists[] = {&zv_inputquery::getStringIons1, &zv_inputquery::getStringIons2,
                                   &zv_inputquery::getStringIons3};

/// "%f" without the trailing zeros, but with one digit after the point.
std::string trimmed(double value) {
    // For example, 1234.5 is first "1234.500000" and then "1234.5", while 3 ends as "3.0".
    std::string text = formatFixed(value);
    stripTrailingDoubleZeroes(text);
    return text;
}

// Leaves out a term without a value, so callers can pass settings on untested. The leading space
// parts the term from the text before it.
void appendTerm(std::string& text, std::string_view name, std::string_view value) {
    if (!value.empty())
        text += concat(' ', name, '(', value, ')');
}

/// The precursor as the search reported it: its relative mass from its m/z and charge.
std::string reportedPrecursor(const zentavo::zv_vorlexresfilebase& file, int query) {
    // With a charge of 2, a relative mass of 998 and an m/z of 500, the text is "998.000000
    // from(500.000000,2+)".
    const int charge = file.getObservedCharge(query);
    // A charge of 0 comes out as "0-": the sign is '+' only above 0.
    return concat(formatFixed(file.getObservedMrValue(query)), " from(",
                  formatFixed(file.getObservedMass(query)), ',', std::to_string(std::abs(charge)),
                  charge > 0 ? '+' : '-', ')');
}

/// The precursor as the peak list gave it: the mass from the m/z at the query's own charge.
std::string listedPrecursor(const zentavo::zv_vorlexresfilebase& file, int query,
                            const zv_inputquery& input) {
    const auto& params = file.params();
    // The query's own charge wins over that of the search parameters. If both are empty, the text
    // says "Mr" and the observed value is given unchanged as the mass.
    std::string charge = input.getCharge();
    if (charge.empty())
        charge = params.getCHARGE();
    const double mz = file.getObservedMass(query);
    // Stays so when there is no charge, or when its text reads as 0.
    double mass = mz;
    if (charge.empty()) {
        charge = "Mr";
    } else if (int z = toInt(charge); z != 0) {
        // Hydrogen less an electron, from the masses of this search. A negative charge means
        // protons were lost, so the sign of the mass is turned while `z` becomes a plain count.
        double proton = params.getHydrogenMass() - params.getElectronMass();
        if (z < 0) {
            z = -z;
            proton = -proton;
        }
        // With a proton of 1.00728 and an m/z of 500, a charge of 2 gives 997.98544 and a charge
        // of -2 gives 1002.01456.
        mass = (mz - proton) * z;
    }
    return concat(formatFixed(mass), " from(", formatFixed(mz), ", ", charge, ')');
}

void appendIndexedTerms(std::string& text, const zv_inputquery& input,
                        const IndexedQueryList& list) {
    // A value "5" of the list `scans` becomes " scans(5)" with index -1, and " scans[2](5)" with
    // index 2.
    forEachIndexedValue(input, list, [&](int index, const std::string& value) {
        if (index == -1)
            appendTerm(text, list.name, value);
        else
            text += concat(' ', list.name, '[', std::to_string(index), "](", value, ')');
    });
}

void appendQualifiers(std::string& text, const zv_inputquery& input) {
    // An empty number is skipped and does not end the loop, so qualifiers after a gap are still
    // written.
    for (int number = 1; number <= kMaxQueryQualifiers; ++number)
        appendTerm(text, "seq", input.getSeq(number));
    for (int number = 1; number <= kMaxQueryQualifiers; ++number)
        appendTerm(text, "comp", input.getComp(number));
    // A tag is stored behind "e:" if it is error tolerant, and another letter if not.
    for (int number = 1; number <= kMaxQueryQualifiers; ++number) {
        const std::string tag = input.getTag(number);
        // Cuts off the letter and the colon, so "e:AB" gives "etag(AB)". `substr` throws for a
        // start beyond the end, hence the minimum: a tag of one letter becomes empty, and
        // `appendTerm` drops it.
        if (!tag.empty())
            appendTerm(text, tag.front() == 'e' ? "etag" : "tag",
                       std::string_view(tag).substr(std::min<std::size_t>(2, tag.size())));
    }
}

} // namespace

std::string databaseRepeatSearchString(const zentavo::zv_vorlexresfilebase& file, int query,
                                       bool withIons) {
    const int numQueries = file.getNumQueries(0);
    // Queries count from 1, so in a file of 5 both 0 and 6 are refused, before anything of the
    // query is read.
    if (query < 1 || query > numQueries) {
        file.getErrorHandler()->setError(zentavo::zv_errs::ERR_QUERYOUTOFRANGE,
                                         "getRepeatSearchString", query, numQueries);
        return {};
    }
    const zv_inputquery input = file.getInputQuery(query);
    std::string text =
        withIons ? listedPrecursor(file, query, input) : reportedPrecursor(file, query);
    // 0 stands for no value. It needs this test because its text would be "0.0", which is not
    // empty, so `appendTerm` would write it.
    if (const double intensity = file.getObservedIntensity(query); intensity != 0)
        appendTerm(text, "intensity", trimmed(intensity));
    if (const double mobility = input.getIonMobility(); mobility != 0)
        appendTerm(text, "ion_mobility", trimmed(mobility));
    appendTerm(text, "title", input.getStringTitle(false));
    // Added as it stands, not as a value in parentheses, so it needs a space of its own.
    if (const std::string tolerance = input.getPepTolString(); !tolerance.empty())
        text += ' ' + tolerance;
    appendTerm(text, "it_mods", input.getIT_MODS(true));
    appendTerm(text, "instrument", input.getINSTRUMENT(true));
    appendTerm(text, "locus", input.getLocus());
    appendTerm(text, "rawfile", input.getRawfile());
    for (const IndexedQueryList& list : kIndexedQueryLists)
        appendIndexedTerms(text, input, list);
    // Only -1 means that there is no index; 0 is written like any other.
    if (const int index = input.getIndex(); index != -1)
        appendTerm(text, "index", std::to_string(index));
    appendQualifiers(text, input);
    if (!withIons) {
        // The number is given only if the query has at least one value or a charge of its own.
        if (input.getNumVals() >= 1 || !input.getCharge().empty())
            appendTerm(text, "query", std::to_string(query));
        return text;
    }
    // Each list that is not empty becomes a separate "ions" term, in the order of the array.
    for (const PeakList list : kPeakLists)
        appendTerm(text, "ions", (input.*list)(/*withCharges=*/true));
    return text;
}

} // namespace kestrix_internal
