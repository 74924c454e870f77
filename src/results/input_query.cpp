/*
 * Answers questions about the input of one query by passing them to a shared source, which holds
 * the query's attributes and reads its peak lists on first demand. Most getters of `zv_inputquery`
 * copy one attribute; those for scans, raw scans and retention times first rethrow any failure met
 * in reading these lists. Peak getters go through `peakList`, so that the first of them pays for
 * reading all the lists. Further getters derive their answer on each call, from the title, the
 * local modifications or the tolerance.
 */
#include "kestrix/results/input_query.hpp"

#include "kestrix/results/results_file.hpp"
#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"
#include "platform/wide_text.hpp"
#include "results/average_charge.hpp"
#include "results/input_query_source.hpp"
#include "results/numbered_entries.hpp"

#include <algorithm>

namespace kestrix_internal {

// An empty value is dropped with its index, so that `at` answers the same for it as for an index
// that was never added. The two vectors grow together, since a value is found by the position of
// its index.
void IndexedValues::add(int index, std::string_view value) {
    if (value.empty())
        return;
    indexes.push_back(index);
    values.emplace_back(value);
}

// With indexes 0 and 2 and values "10" and "12", `at(2)` finds position 1 and gives "12", while
// `at(1)` gives an empty string. If an index occurs twice, its first value is given.
std::string IndexedValues::at(int index) const {
    const auto found = std::ranges::find(indexes, index);
    // There may be more indexes than values.
    const auto position = static_cast<std::size_t>(found - indexes.begin());
    return found != indexes.end() && position < values.size() ? values[position] : std::string();
}

// Text stored with charges is preferred; it is put together here only if there is none. A list
// without charges gives its plain text even when charges are asked for.
std::string zv_inputquerybase::peakListText(int number, bool withCharges) const {
    const PeakList& list = peakList(number);
    if (withCharges && list.textWithCharges)
        return *list.textWithCharges;
    if (!withCharges || list.charges.empty())
        return list.text;
    // Peaks and charges are matched by order, so the function below must run once for each peak,
    // from first to last. The text "100:5,200:7" with the single charge "2" becomes
    // "100:5:2,200:7:0": peaks beyond the charges get 0.
    std::size_t next = 0;
    return join(split(list.text, ','), ",", [&](std::string_view peak) {
        return concat(peak, ':', next < list.charges.size() ? list.charges[next++] : "0");
    });
}

const PeakList& zv_inputquerybase::peakList(int number) const {
    // All lists are read together, by one thread, while others wait. If reading throws, the flag
    // stays unset and the next call tries again.
    std::call_once(peakListsRead_, [this] { peakLists_ = readPeakLists(); });
    return entryOf(peakLists_, number);
}

// Finds the charge after the first label in the title, up to the next space. Either pointer may be
// null. "Average Charge 2.6" gives 2.6 and, by way of 3.1, the charge 3. Without a number,
// `*charge` becomes 0 but `*value` is left as it was. An average of 0.3 is written to `*value`,
// yet rounds to 0 and so returns false.
bool averageChargeOfTitle(std::string_view title, int* charge, double* value) {
    constexpr std::string_view kLabel = "Average Charge ";
    const std::size_t label = title.find(kLabel);
    std::string_view rest = title;
    // A missing label removes the whole title, which leaves no number to find. It has to be told
    // apart before adding, because `npos` plus the label's 15 characters would wrap round to 14.
    rest.remove_prefix(label == std::string_view::npos ? title.size() : label + kLabel.size());

    int rounded = 0;
    if (const std::string_view number = takeField(rest, ' '); !number.empty()) {
        const double average = toDouble(number);
        rounded = saturatingCast(average + 0.5);
        if (value != nullptr)
            *value = average;
    }
    if (charge != nullptr)
        *charge = rounded;
    return rounded != 0;
}

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

namespace {

std::string textOf(const std::string& stored, bool unescaped) {
    return unescaped ? unescapeString(stored) : stored;
}

/// The lists, unless the stored ones could not be read.
const IndexedValues& readable(const IndexedValues& lists) {
    // The failure is kept with the lists and thrown to whoever asks for them, each time, so the
    // query's other attributes stay usable.
    if (lists.failure)
        std::rethrow_exception(lists.failure);
    return lists;
}

} // namespace

zv_inputquery::zv_inputquery(const zv_vorlexresfilebase& resultsFile, int query)
    : source_(resultsFile.buildInputQueryImpl(query)) {}

// The getters use the source without a check, so it must not be null.
zv_inputquery::zv_inputquery(std::shared_ptr<zv_inputquerybase> source)
    : source_(std::move(source)) {}

int zv_inputquery::getQueryNumber() const {
    return source_->queryNumber();
}

std::string zv_inputquery::getCharge() const {
    return source_->attributes().charge;
}

int zv_inputquery::getIndex() const {
    return source_->attributes().index;
}

double zv_inputquery::getIonMobility() const {
    return source_->attributes().ionMobility;
}

int zv_inputquery::getNumVals() const {
    return source_->attributes().numValues;
}

double zv_inputquery::getMassMin() const {
    return source_->attributes().minMass;
}

double zv_inputquery::getMassMax() const {
    return source_->attributes().maxMass;
}

double zv_inputquery::getIntMin() const {
    return source_->attributes().minIntensity;
}

double zv_inputquery::getIntMax() const {
    return source_->attributes().maxIntensity;
}

double zv_inputquery::getPepTol() const {
    return source_->attributes().tolerance;
}

std::string zv_inputquery::getPepTolUnits() const {
    return source_->attributes().toleranceUnit;
}

std::string zv_inputquery::getRULES() const {
    return source_->attributes().rules;
}

bool zv_inputquery::hasINTERNALS() const {
    return source_->attributes().hasInternals;
}

double zv_inputquery::getMinInternalMass() const {
    return source_->attributes().minInternalMass;
}

double zv_inputquery::getMaxInternalMass() const {
    return source_->attributes().maxInternalMass;
}

std::string zv_inputquery::getRawfile() const {
    return source_->attributes().rawFile;
}

std::string zv_inputquery::getLocus() const {
    return source_->attributes().locus;
}

std::string zv_inputquery::getStringTitle(bool unescaped) const {
    return textOf(source_->attributes().title, unescaped);
}

std::string zv_inputquery::getINSTRUMENT(bool unescaped) const {
    const QueryAttributes& attributes = source_->attributes();
    // Unescaping is skipped for an instrument that is stored plain, as it could change characters
    // that merely look like an escape.
    return textOf(attributes.instrument, unescaped && attributes.instrumentEscaped);
}

std::string zv_inputquery::getIT_MODS(bool unescaped) const {
    return textOf(source_->attributes().localModifications, unescaped);
}

std::string zv_inputquery::getSeq(int number) const {
    return entryOf(source_->attributes().sequences, number);
}

std::string zv_inputquery::getComp(int number) const {
    return entryOf(source_->attributes().compositions, number);
}

std::string zv_inputquery::getTag(int number) const {
    return entryOf(source_->attributes().tags, number);
}

std::string zv_inputquery::getScanNumbers(int index) const {
    return readable(source_->attributes().scans).at(index);
}

void zv_inputquery::getScanNumbers(std::vector<int>& indexes,
                                   std::vector<std::string>& values) const {
    // The vectors are emptied before `readable` can throw, so a caller that catches the failure is
    // not left with the values of an earlier query. The other getters that fill two vectors keep
    // this order too.
    indexes.clear();
    values.clear();
    const IndexedValues& lists = readable(source_->attributes().scans);
    indexes = lists.indexes;
    values = lists.values;
}

std::string zv_inputquery::getRawScans(int index) const {
    return readable(source_->attributes().rawScans).at(index);
}

void zv_inputquery::getRawScans(std::vector<int>& indexes, std::vector<std::string>& values) const {
    indexes.clear();
    values.clear();
    const IndexedValues& lists = readable(source_->attributes().rawScans);
    indexes = lists.indexes;
    values = lists.values;
}

std::string zv_inputquery::getRetentionTimes(int index) const {
    return readable(source_->attributes().retentionTimes).at(index);
}

void zv_inputquery::getRetentionTimes(std::vector<int>& indexes,
                                      std::vector<std::string>& values) const {
    indexes.clear();
    values.clear();
    const IndexedValues& lists = readable(source_->attributes().retentionTimes);
    indexes = lists.indexes;
    values = lists.values;
}

std::string zv_inputquery::getStringIons1(bool withCharges) const {
    return source_->peakListText(1, withCharges);
}

std::string zv_inputquery::getStringIons2(bool withCharges) const {
    return source_->peakListText(2, withCharges);
}

std::string zv_inputquery::getStringIons3(bool withCharges) const {
    return source_->peakListText(3, withCharges);
}

int zv_inputquery::getNumberOfPeaks(int list) const {
    return static_cast<int>(source_->peakList(list).peaks.size());
}

std::vector<std::pair<double, double>> zv_inputquery::getPeakList(int list) const {
    return source_->peakList(list).peaks;
}

double zv_inputquery::getPeakMass(int list, int peak) const {
    return entryOf(source_->peakList(list).peaks, peak).first;
}

double zv_inputquery::getPeakIntensity(int list, int peak) const {
    return entryOf(source_->peakList(list).peaks, peak).second;
}

// Peaks count from 1: with the charges "2" and "3", peak 2 gives 3, and peaks 0 and 3 give 0. A
// list may have fewer charges than peaks, and 0 agrees with what `peakListText` writes for those.
int zv_inputquery::getPeakCharge(int list, int peak) const {
    const std::vector<std::string>& charges = source_->peakList(list).charges;
    return peak >= 1 && peak <= std::ssize(charges) ? stoiOrThrow(charges[peak - 1]) : 0;
}

double zv_inputquery::getTotalIonsIntensity() const {
    double total = 0;
    // The bound comes from the type of the lists, so the sum covers however many it holds.
    for (int list = 1; list <= static_cast<int>(std::tuple_size_v<PeakLists>); ++list) {
        for (const auto& [mass, intensity] : source_->peakList(list).peaks)
            total += intensity;
    }
    return total;
}

int zv_inputquery::getNumberOfLocalVarMods() const {
    return static_cast<int>(splitIT_MODS(getIT_MODS()).size());
}

std::string zv_inputquery::getLocalVarModName(int number) const {
    // The list of names is temporary; the name is copied into the result before the list goes.
    return entryOf(splitIT_MODS(getIT_MODS()), number);
}

// A trailing comma does not count as a further name: "A,B," splits into "A", "B" and an empty
// string, which is dropped. Only one is dropped, so empty names elsewhere keep their place and the
// numbers of the names after them stay right.
std::vector<std::string> zv_inputquery::splitIT_MODS(std::string text) {
    std::vector<std::string> names = splitString(text, ",");
    if (!names.empty() && names.back().empty())
        names.pop_back();
    return names;
}

bool zv_inputquery::getAverageCharge(int* charge, double* value) const {
    // The title is searched in its unescaped form, as the label and its spaces would not be found
    // if they were stored escaped.
    return averageChargeOfTitle(getStringTitle(true), charge, value);
}

std::string zv_inputquery::getPepTolString() const {
    // A tolerance of exactly 0 stands for none, and gives an empty string instead of a "peptol"
    // entry.
    if (getPepTol() == 0)
        return {};
    std::string number = formatFixed(getPepTol());
    stripTrailingDoubleZeroes(number);
    return concat("peptol(", number, ',', getPepTolUnits(), ')');
}

std::wstring zv_inputquery::getStringTitleWide(bool unescaped) const {
    // Unescaping comes before the conversion from UTF-8, so that bytes which were stored as
    // escapes are decoded together with their neighbours.
    return fromUTF8(getStringTitle(unescaped));
}

} // namespace zentavo
