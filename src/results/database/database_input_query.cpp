/*
 * Reads the queries of a results database out of the query cache by two routes. One fills the
 * attributes and peak lists of an input query object; the other copies the stored columns straight
 * into the fields of a query section, reusing the buffers of the query before. The second falls
 * back on the first where there is no record or where peaks have charges, and both must give the
 * same result. Cached records are reached by pointer, and reading a list may load the block again,
 * so the order of list and record reads matters in both.
 */
#include "results/database/database_input_query.hpp"

#include "kestrix/results/input_query.hpp"
#include "kestrix/results/results_database.hpp"
#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "results/database/query_cache.hpp"
#include "results/database/query_lists.hpp"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace kestrix_internal {
namespace {

/// The second and third lists begin with two characters of their own.
constexpr std::size_t kSeriesPrefix = 2;

/// Cut at every comma; empty pieces are kept, and the empty text is one empty piece.
std::vector<std::string> allPieces(const std::string& text) {
    // Because of this piece, an empty text of indexes reaches the number conversion in
    // indexedValues and counts as a failure there, instead of as no indexes.
    if (text.empty())
        return {std::string()};
    std::vector<std::string> pieces;
    for (const std::string_view piece : split(text, ','))
        pieces.emplace_back(piece);
    return pieces;
}

/// Cut at every comma; empty pieces are dropped.
std::vector<std::string_view> filledPieces(std::string_view text) {
    // The pieces are views into the text, which has to outlive them.
    std::vector<std::string_view> pieces;
    for (const std::string_view piece : split(text, ',')) {
        if (!piece.empty())
            pieces.push_back(piece);
    }
    return pieces;
}

/// Values with the indexes of the raw files that they come from. Without stored indexes, the
/// values belong to no file.
IndexedValues indexedValues(const std::string& values, const std::string& indexes,
                            bool indexesNull) {
    IndexedValues lists;
    // Without values, stored indexes are ignored and both lists stay empty.
    if (values.empty())
        return lists;
    lists.values = allPieces(values);
    if (indexesNull) {
        lists.indexes = {IndexedValues::kNoIndex};
        return lists;
    }
    try {
        for (const std::string& piece : allPieces(indexes))
            lists.indexes.push_back(stoiOrThrow(piece));
    } catch (const std::exception&) {
        // The failure is kept with the lists instead of thrown, so that the other attributes of
        // the query can still be read. Indexes before the bad one stay: "0,x,2" leaves 0 and the
        // failure.
        lists.failure = std::current_exception();
    }
    return lists;
}

/// What `indexedValues` gives, into lists whose buffers are used again; throws where an index is
/// not a number.
void assignIndexedValues(QuerySectionFields::IndexedList& lists, const std::string& values,
                         const std::string& indexes, bool indexesNull) {
    // Cleared before the early return below, or the indexes of the query before would remain.
    // Unlike indexedValues, this function lets a bad index throw, which leaves the lists partly
    // filled.
    lists.indexes.clear();
    if (values.empty()) {
        lists.values.clear();
        return;
    }
    // Empty pieces are kept.
    std::size_t count = 0;
    for (const std::string_view piece : split(values, ',')) {
        // Strings already held are overwritten in place and new ones added beyond them; the resize
        // below cuts what is left over. If 3 values are held and 2 pieces come, the first 2 are
        // replaced and the third goes.
        if (count == lists.values.size())
            lists.values.emplace_back(piece);
        else
            lists.values[count].assign(piece);
        ++count;
    }
    lists.values.resize(count);
    if (indexesNull) {
        lists.indexes.push_back(IndexedValues::kNoIndex);
        return;
    }
    if (indexes.empty()) {
        // Converts the empty text itself, so that it fails as the single empty piece from
        // allPieces does in indexedValues.
        lists.indexes.push_back(stoiOrThrow(indexes));
        return;
    }
    for (const std::string_view piece : split(indexes, ','))
        lists.indexes.push_back(stoiOrThrow(piece));
}

std::map<int, std::string> numbered(const std::vector<std::string>& entries) {
    std::map<int, std::string> numberedEntries;
    // Numbers start at 1: the entries "a" and "b" become 1 and 2.
    int number = 0;
    for (const std::string& entry : entries)
        numberedEntries.emplace(++number, entry);
    return numberedEntries;
}

/// The peaks with their charges, or empty when the two lists differ in length.
std::string mergedWithCharges(std::string_view text, std::string_view charges) {
    const auto peaks = filledPieces(text);
    const auto peakCharges = filledPieces(charges);
    // Empty pieces are gone from both lists before they are counted, so a trailing comma makes no
    // difference. Peaks "100:5,200:7" with charges "1,2" become "100:5:1,200:7:2".
    if (peaks.size() != peakCharges.size())
        return {};
    std::string merged;
    for (std::size_t at = 0; at < peaks.size(); ++at)
        merged += concat(at == 0 ? "" : ",", peaks[at], ':', peakCharges[at]);
    return merged;
}

/// Reads the number at `at` as fast_float does, and moves `at` past it; false where there is
/// none. Peaks are mostly plain decimals, such as "155.48" or "71", whose digits make an exact
/// integer and whose value is that integer divided by an exact power of ten: the one rounding of
/// the division is the right one. Anything else is left to fast_float.
bool readNumber(const char*& at, const char* end, double& number) {
    constexpr int kExactDigits = 15; // below 2^53
    // Powers of ten up to 1e22 are exact doubles. The short way takes at most 15 digits, decimals
    // included, so its index into this table is at most 15.
    constexpr std::array<double, 23> kPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* next = at;
    // A long run of digits can wrap this unsigned number, but then the count is above 15 and the
    // value is not used.
    std::uint64_t digits = 0;
    int count = 0;
    for (; next < end && isDigit(*next); ++next, ++count)
        digits = digits * 10 + static_cast<std::uint64_t>(*next - '0');
    int decimals = 0;
    if (next < end && *next == '.') {
        for (++next; next < end && isDigit(*next); ++next, ++count, ++decimals)
            digits = digits * 10 + static_cast<std::uint64_t>(*next - '0');
    }
    const bool exponent = next < end && (*next == 'e' || *next == 'E');
    // "155.48" gives digits 15548 and 2 decimals, hence 15548 / 100. Leading zeros count as digits
    // too, so "0.000000000000001" has 16 and takes the other way, as do a sign, an exponent and a
    // text without digits.
    if (count > 0 && count <= kExactDigits && !exponent) {
        number = static_cast<double>(digits) / kPowersOfTen[static_cast<std::size_t>(decimals)];
        at = next;
        return true;
    }
    // Starts again from `at`, which the scan above has not moved.
    const auto read = fast_float::from_chars(at, end, number, fast_float::chars_format::general);
    if (read.ec != std::errc())
        return false;
    at = read.ptr;
    return true;
}

/// The number of commas in `text`, found by the C library's own fast search.
std::size_t separators(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find(','); at != std::string_view::npos; at = text.find(',', at + 1))
        ++count;
    return count;
}

} // namespace

PeakList parsePeakList(const std::string& text, const std::string& charges, std::size_t start) {
    PeakList list;
    if (text.empty())
        return list;
    // A start beyond the text is held to its end, which gives no peaks.
    const char* at = text.data() + std::min(start, text.size());
    const char* const end = text.data() + text.size();
    // One more than the commas is an estimate to avoid growing the list; the loop accepts other
    // separators as well.
    list.peaks.reserve(separators(std::string_view(at, static_cast<std::size_t>(end - at))) + 1);
    // Holds a mass until its intensity is read. In "100.5:20,300" the colon makes 100.5 the mass,
    // 20 completes the peak, and 300 becomes a peak with intensity 0. A mass still waiting when
    // the text ends, as in "100:", is dropped.
    std::optional<double> mass;
    while (at < end) {
        double number = 0;
        if (!readNumber(at, end, number))
            break;
        if (at < end && *at == ':') {
            mass = number;
        } else {
            list.peaks.emplace_back(mass ? *mass : number, mass ? number : 0.0);
            mass.reset();
        }
        // Steps over one character, whatever it is. After a number that ends the text, this passes
        // the string's terminating null and ends the loop.
        ++at;
    }
    if (!charges.empty()) {
        for (const std::string_view piece : filledPieces(charges))
            list.charges.emplace_back(piece);
        // Brings the charges to the number of peaks: 3 peaks with charges "2,1" get "2", "1" and
        // "0", and surplus charges are cut off. Without stored charges the list stays empty.
        list.charges.resize(list.peaks.size(), "0");
    }
    return list;
}

QueryAttributes zv_inputquery_vxq::readAttributes() const {
    QueryAttributes attributes;
    // A query without a record gives default attributes, not an error.
    const QueryData* record = cachedQueryData(*file_, queryNumber());
    if (record == nullptr)
        return attributes;
    attributes.title = record->title;
    attributes.charge = record->charge;
    attributes.index = record->sourceIndex;
    attributes.numValues = record->numVals;
    attributes.minMass = record->massMin;
    attributes.maxMass = record->massMax;
    attributes.minIntensity = strToDouble(record->intMin);
    attributes.maxIntensity = strToDouble(record->intMax);
    attributes.ionMobility = record->ionMobility;
    attributes.tolerance = record->pepTol;
    attributes.toleranceUnit = record->pepTolUnits;
    attributes.instrument = record->instrument;
    attributes.instrumentEscaped = false;
    attributes.rules = record->rules;
    // The maximum alone decides whether there are internal masses; the minimum is copied either
    // way.
    attributes.hasInternals = !record->internalsMaxMassNull;
    attributes.minInternalMass = record->internalsMinMass;
    attributes.maxInternalMass = record->internalsMaxMass;
    attributes.localModifications = record->itMods;
    attributes.scans = indexedValues(record->scans, record->scansIndices, record->scansIndicesNull);
    attributes.rawScans =
        indexedValues(record->rawScans, record->rawScansIndices, record->rawScansIndicesNull);
    attributes.retentionTimes =
        indexedValues(record->rtInSeconds, record->rtIndices, record->rtIndicesNull);
    attributes.rawFile = record->rawFile;
    attributes.locus = record->locus;

    // Reading a list may read the block again, so the record above is not used after this.
    const auto listOf = [&](QueryList list) {
        const QueryData* withList = cachedQueryList(*file_, queryNumber(), list);
        return withList ? numbered(withList->lists[list]) : std::map<int, std::string>();
    };
    attributes.sequences = listOf(kSequences);
    attributes.compositions = listOf(kCompositions);
    attributes.tags = listOf(kTags);
    return attributes;
}

std::string zv_inputquery_vxq::peakListText(int number, bool withCharges) const {
    // Lists are numbered from 1 here and from 0 in the record. A number out of range gives the
    // empty text without a look into the cache.
    const QueryData* record =
        number >= 1 && number <= static_cast<int>(std::tuple_size_v<PeakLists>)
            ? cachedQueryData(*file_, queryNumber())
            : nullptr;
    if (record == nullptr)
        return {};
    const std::string& text = record->ions[number - 1];
    const std::string& charges = record->ionsCharge[number - 1];
    // The text is returned as stored, including the leading characters of the second and third
    // lists. Where charges are wanted and both texts are filled, a difference in their lengths
    // makes the result empty.
    return withCharges && !text.empty() && !charges.empty() ? mergedWithCharges(text, charges)
                                                            : text;
}

PeakLists zv_inputquery_vxq::readPeakLists() const {
    PeakLists lists;
    const QueryData* record = cachedQueryData(*file_, queryNumber());
    if (record == nullptr)
        return lists;
    for (std::size_t series = 0; series < lists.size(); ++series) {
        const std::string& text = record->ions[series];
        // The first list has no prefix. In the others a text of 2 characters or fewer is read from
        // its start, and a longer one from its third character.
        const std::size_t start = series > 0 && text.size() > kSeriesPrefix ? kSeriesPrefix : 0;
        lists[series] = parsePeakList(text, record->ionsCharge[series], start);
    }
    return lists;
}

QuerySectionFields storedQuerySection(const zentavo::zv_vorlexresfile_vxq& file, int query) {
    QuerySectionFields fields;
    storedQuerySection(file, query, fields);
    return fields;
}

void storedQuerySection(const zentavo::zv_vorlexresfile_vxq& file, int query,
                        QuerySectionFields& fields) {
    // The lists first: reading one may read the block again, which the record must outlast.
    for (const QueryList list : {kSequences, kCompositions, kTags}) {
        const QueryData* withList = cachedQueryList(file, query, list);
        std::vector<std::string>& qualifiers = fields.qualifiers[list];
        if (withList == nullptr) {
            // The fields still hold the query before, so a missing list must be emptied, not just
            // skipped.
            qualifiers.clear();
            continue;
        }
        const std::vector<std::string>& entries = withList->lists[list];
        qualifiers.assign(entries.begin(),
                          entries.begin() +
                              static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                  entries.size(), static_cast<std::size_t>(kMaxQueryQualifiers))));
    }
    const QueryData* record = cachedQueryData(file, query);
    const auto hasCharges = [&] {
        for (std::size_t series = 0; series < record->ions.size(); ++series) {
            // Charges stored without peaks do not count, and the direct route below drops them.
            if (!record->ions[series].empty() && !record->ionsCharge[series].empty())
                return true;
        }
        return false;
    };
    // Only peaks with charges need reading peak by peak, which the input query does.
    if (record == nullptr || hasCharges()) {
        fields = querySectionFields(zentavo::zv_inputquery(file, query));
        return;
    }

    // From here on each field is set, even to zero or empty, because `fields` may hold another
    // query. A field added to QuerySectionFields needs a line here as well, or it would carry over
    // from one query to the next.
    fields.query = query;
    fields.title = record->title;
    fields.locus = record->locus;
    fields.rawFile = record->rawFile;
    // Scans, raw scans, retention times: this order is shared with indexesNull below and with
    // fields.indexedLists, which the loop walks by the same index. The pairs hold references into
    // the record, so nothing is copied.
    const std::pair<const std::string&, const std::string&> stored[] = {
        {record->scans, record->scansIndices},
        {record->rawScans, record->rawScansIndices},
        {record->rtInSeconds, record->rtIndices},
    };
    const bool indexesNull[] = {record->scansIndicesNull, record->rawScansIndicesNull,
                                record->rtIndicesNull};
    for (std::size_t list = 0; list < std::size(stored); ++list)
        assignIndexedValues(fields.indexedLists[list], stored[list].first, stored[list].second,
                            indexesNull[list]);
    fields.index = record->sourceIndex;
    fields.charge = record->charge;
    // Unescaped here, whereas readAttributes passes on the stored text as it is.
    fields.localModifications = unescapeString(record->itMods);
    fields.instrument = record->instrument;
    fields.rules = record->rules;
    fields.hasInternals = !record->internalsMaxMassNull;
    fields.minInternalMass = fields.hasInternals ? record->internalsMinMass : 0;
    fields.maxInternalMass = fields.hasInternals ? record->internalsMaxMass : 0;
    fields.massMin = record->massMin;
    fields.massMax = record->massMax;
    fields.intMin = strToDouble(record->intMin);
    fields.intMax = strToDouble(record->intMax);
    fields.numVals = record->numVals;
    fields.numUsed = 0;
    fields.ionMobility = record->ionMobility;
    fields.ions = record->ions;
    // By the test above no list has both peaks and charges, so whatever an earlier query left is
    // removed.
    for (std::string& charges : fields.peakCharges)
        charges.clear();
    fields.pepTol = record->pepTol;
    fields.pepTolUnits = record->pepTolUnits;
}

} // namespace kestrix_internal
