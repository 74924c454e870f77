/*
 * Keeps the retention-time shifts that take each raw file to a common consensus time, and answers
 * time offsets and feature widths from them. The tables are indexed by raw file, then by m/z bin
 * counted from the lowest bin of the file's fraction; shift rows have one entry per whole time
 * unit. Fractions are set up first, then their combined limits, then the tables are allocated and
 * filled; the shifts back from consensus can be derived last. The public class is a handle on a
 * body that holds the data, and its error handler forwards to the body's error list.
 */
#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/time_align.hpp"
#include "ms1/time_align/tables.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zentavo {

namespace {

using Align = zv_ms1quant_time_align;
using Body = zv_ms1quant_time_align_body;
using Limits = zv_ms1quant_time_align_limits;
using Row = std::vector<double>;
using kestrix_internal::toInt32;

/// An index into a list of `size` entries: `wanted` itself when it is there, else the nearest end.
/// -1 only for an empty list.
std::int64_t nearestIndex(std::int64_t wanted, std::size_t size) {
    // With 5 entries, 7 becomes 4 and -2 becomes 0. For an empty list the last index is -1, and
    // the lower bound of -1 lets it through.
    const auto last = static_cast<std::int64_t>(size) - 1;
    return std::max<std::int64_t>(std::min(wanted, last), size == 0 ? -1 : 0);
}

/// The values of y at the positions 0, 1, ... `positions` - 1, along the straight lines between
/// the points (x, y) ordered by x; outside them, the y of the nearest end. Of points with equal x
/// the first counts.
std::vector<double> interpolateFromConsensus(std::vector<std::pair<double, double>> points,
                                             std::size_t positions) {
    // NaN has no place in an ordering.
    std::erase_if(points, [](const auto& point) { return std::isnan(point.first); });
    // The sort must be stable, because the duplicate removal below keeps the first of each run of
    // equal x.
    std::ranges::stable_sort(points, {}, &std::pair<double, double>::first);
    const auto repeated = std::ranges::unique(points, {}, &std::pair<double, double>::first);
    points.erase(repeated.begin(), repeated.end());

    // Without points the result is all zeros, which means no shift.
    std::vector<double> values(positions, 0.0);
    if (points.empty())
        return values;
    const auto& lowest = points.front();
    const auto& highest = points.back();
    // The first point above the position; positions rise, so it only moves on.
    std::size_t above = 0;
    for (std::size_t i = 0; i < positions; ++i) {
        const auto c = static_cast<double>(i);
        if (c <= lowest.first) {
            values[i] = lowest.second;
        } else if (c >= highest.first) {
            values[i] = highest.second;
        } else {
            // The two branches above leave only positions strictly between the ends, so the loop
            // stops before the list runs out and `above` is at least 1 afterwards.
            while (points[above].first <= c)
                ++above;
            const auto& hi = points[above];
            const auto& lo = points[above - 1];
            // Between (0, 0) and (4, 2), position 1 gets 2 * 1 / 4 + 0 = 0.5. The divisor cannot
            // be zero, as equal x were removed.
            values[i] =
                (hi.second - lo.second) * (c - lo.first) / (hi.first - lo.first) + lo.second;
        }
    }
    return values;
}

} // namespace

Body::zv_ms1quant_time_align_body(std::int32_t binSize)
    : errors(std::make_shared<zv_errs>()), binSize(binSize) {}

// The position in `fractions` is the raw file's zero-based index. Fractions {1, 1, 2} give
// fraction 1 the files 0 and 1, and fraction 2 the file 2.
void Body::setUpFractions(const std::vector<std::int32_t>& fractions) {
    numRawFiles = toInt32(fractions.size());
    subProjectToFraction.clear();
    fractionToSubProjects.clear();
    for (std::size_t i = 0; i < fractions.size(); ++i) {
        subProjectToFraction.push_back(fractions[i]);
        fractionToSubProjects[fractions[i]].push_back(toInt32(i));
    }
    // Limits already present for a fraction survive a second call; only new fractions get default
    // ones.
    for (const auto& entry : fractionToSubProjects)
        combinedLimits.try_emplace(entry.first);
}

// Needs the fractions and their combined limits in place, since the table sizes come from them.
// Existing shifts are discarded.
void Body::allocateArrays() {
    kestrix_internal::shapeTables(*this, /*fillRows=*/true);
}

} // namespace zentavo

// Sizes the tables for the raw files of the body. With `fillRows` each shift row holds zeros over
// the whole grid; without it the bins exist but their rows are empty, for a caller that supplies
// the rows itself.
void kestrix_internal::shapeTables(zentavo::zv_ms1quant_time_align_body& body, bool fillRows) {
    using Body = zentavo::zv_ms1quant_time_align_body;
    const auto rawFiles = static_cast<std::size_t>(std::max(body.numRawFiles, 0));
    const bool fromConsensus = (body.flags & Body::FLAG_FROM_CONSENSUS_SHIFTS) != 0;
    const bool averageWidths = (body.flags & Body::FLAG_AVERAGE_FEATURE_WIDTHS) != 0;
    body.shiftsToConsensus.assign(rawFiles, {});
    body.shiftsFromConsensus.clear();
    if (fromConsensus)
        body.shiftsFromConsensus.assign(rawFiles, {});
    // The averages are reset to zero here even when the flag is set, so they have to be filled in
    // after the shaping.
    body.averageFeatureWidths.clear();
    if (averageWidths)
        body.averageFeatureWidths.assign(rawFiles, 0.0);
    else
        body.featureWidths.assign(rawFiles, {});

    for (const auto& [fraction, rawFilesOfFraction] : body.fractionToSubProjects) {
        // All raw files of a fraction share one shape, so a bin index means the same m/z range in
        // each of them.
        const TableShape shape = shapeOf(std::as_const(body).getCombinedLimits(fraction));
        const std::vector<double> row(fillRows ? shape.gridPoints : 0, 0.0);
        for (const std::int32_t p : rawFilesOfFraction) {
            // The fraction map is not checked against the number of raw files elsewhere, so an
            // index beyond the tables is skipped here.
            if (p < 0 || static_cast<std::size_t>(p) >= rawFiles)
                continue;
            body.shiftsToConsensus[p].assign(shape.bins, row);
            if (fromConsensus)
                body.shiftsFromConsensus[p].assign(shape.bins, row);
            if (!averageWidths)
                body.featureWidths[p].assign(shape.bins, {});
        }
    }
}

namespace zentavo {

// An unknown fraction records an error and yields a spare object, reset on each such call. Values
// written to it never reach the tables, and a reference kept from one failed call is overwritten
// by the next.
Limits& Body::getCombinedLimits(std::int32_t fraction) {
    const auto found = combinedLimits.find(fraction);
    if (found != combinedLimits.end())
        return found->second;
    errors->setError(zv_errs::ERR_KTX_MS1QUANT_GET_COMBINED_LIMITS, fraction);
    missingLimits_ = Limits();
    return missingLimits_;
}

// Returns a copy, so a failed lookup on a const body needs no spare object.
Limits Body::getCombinedLimits(std::int32_t fraction) const {
    const auto found = combinedLimits.find(fraction);
    if (found != combinedLimits.end())
        return found->second;
    errors->setError(zv_errs::ERR_KTX_MS1QUANT_GET_COMBINED_LIMITS, fraction);
    return Limits();
}

// The m/z is cut to a whole number and divided: 523.7 with a bin size of 100 gives 523 / 100 = 5.
// The result is an absolute bin number, from which callers subtract the fraction's lowest bin to
// get an index.
std::int32_t Body::binNumber(double mz) const {
    // A bin size of zero puts every m/z in bin 0 and keeps the division below from dividing by
    // zero.
    if (binSize == 0)
        return 0;
    const auto truncated = kestrix_internal::saturatingCast<std::int32_t>(mz);
    // INT32_MIN / -1 does not fit either.
    if (binSize == -1)
        return truncated == INT32_MIN ? INT32_MAX : -truncated;
    return truncated / binSize;
}

Align::zv_ms1quant_time_align(std::int32_t binSize) : zv_handle(new Body(binSize)) {
    shareErrors();
}

Align::zv_ms1quant_time_align(const Body& body) : zv_handle(new Body(body)) {
    shareErrors();
}

Align::zv_ms1quant_time_align(const zv_ms1quant_time_align& other)
    : zv_errors(other), zv_handle(other) {
    shareErrors();
}

// Moving copies, so the source keeps its body and can still be used.
Align::zv_ms1quant_time_align(zv_ms1quant_time_align&& other)
    : zv_ms1quant_time_align(std::as_const(other)) {}

// The bases are assigned first, because the error handler has to be linked to the body that the
// handle holds afterwards.
zv_ms1quant_time_align& Align::operator=(const zv_ms1quant_time_align& other) {
    zv_handle::operator=(other);
    zv_errors::operator=(other);
    shareErrors();
    return *this;
}

// The link is a plain pointer into the body, so it is cut before the body may go, in case the
// handler lives longer.
Align::~zv_ms1quant_time_align() {
    getErrorHandler()->forwardToParentInstance(nullptr);
}

// Has to run again whenever the handle gets another body, or messages would go to the list of the
// former one.
void Align::shareErrors() {
    getErrorHandler()->forwardToParentInstance(body().errors.get());
}

Body& Align::body() {
    return static_cast<Body&>(*zv_handle::body());
}
const Body& Align::body() const {
    return static_cast<const Body&>(*zv_handle::body());
}

Align::status_t Align::getStatus() const {
    return body().status;
}
void Align::setStatus(status_t status) {
    body().status = status;
}

// A status outside the enumeration matches no case and reaches the last return.
std::string Align::getStatusAsText() const {
    switch (body().status) {
    case ST_TA_NO_DATA:
        return "No data";
    case ST_TA_LOADED_FROM_XML:
        return "Data loaded from xml file";
    case ST_TA_LOADED_FROM_CDB:
        return "Data loaded from cdb file";
    case ST_TA_CALCULATED:
        return "Data set by recent calculations";
    }
    return "Invalid status";
}

std::int32_t Align::getBinSize() const {
    return body().binSize;
}
std::string Align::getAlgorithmName() const {
    return body().algorithmName;
}
void Align::setAlgorithmName(const char* name) {
    body().algorithmName = name ? name : "";
}

std::vector<std::int32_t> Align::getSubProjectToFractionMap() const {
    return body().subProjectToFraction;
}
std::map<std::int32_t, std::vector<std::int32_t>> Align::getFractionToSubProjectMap() const {
    return body().fractionToSubProjects;
}

// Limits changed through this reference affect the table sizes only at the next allocation.
Limits& Align::getCombinedLimits(std::int32_t fraction) {
    return body().getCombinedLimits(fraction);
}
Limits Align::getCombinedLimits(std::int32_t fraction) const {
    return body().getCombinedLimits(fraction);
}

Align::ShiftTable& Align::getFinalResults() {
    return body().shiftsToConsensus;
}
const Align::ShiftTable& Align::getFinalResults() const {
    return body().shiftsToConsensus;
}
Align::ShiftTable& Align::getShiftsFromConsensus() {
    return body().shiftsFromConsensus;
}
const Align::ShiftTable& Align::getShiftsFromConsensus() const {
    return body().shiftsFromConsensus;
}
Align::WidthTable& Align::getFeatureWidths() {
    return body().featureWidths;
}

// A non-empty list takes precedence over the widths by bin in getEstimatedFeatureWidth, and the
// flag makes later shaping keep one width per raw file.
void Align::setAverageFeatureWidths(const std::vector<double>& widths) {
    body().averageFeatureWidths = widths;
    body().flags |= Body::FLAG_AVERAGE_FEATURE_WIDTHS;
}

std::int32_t Align::getNumSharedPeptides(std::int32_t a, std::int32_t b) const {
    const auto found = body().numSharedPeptides.find({a, b});
    return found == body().numSharedPeptides.end() ? 0 : found->second;
}

// Both orders are stored, so the lookup need not sort its pair.
void Align::setNumSharedPeptides(std::int32_t a, std::int32_t b, std::int32_t count) {
    body().numSharedPeptides[{a, b}] = count;
    body().numSharedPeptides[{b, a}] = count;
}

std::int32_t Align::getMaxPossibleSharedPeptides(std::int32_t subProject) const {
    const auto found = body().maxPossibleSharedPeptides.find(subProject);
    return found == body().maxPossibleSharedPeptides.end() ? 0 : found->second;
}

void Align::setMaxPossibleSharedPeptides(std::int32_t subProject, std::int32_t count) {
    body().maxPossibleSharedPeptides[subProject] = count;
}

// The cast to unsigned turns a negative kind into a large number, so one comparison rejects both
// ends. Key -1 is reserved for joining the texts of all keys, without separators.
std::string Align::getWarningMessages(warningMessage_t kind, std::int32_t key) const {
    if (static_cast<std::uint32_t>(kind) >= TA_WM_LAST)
        return "Coding error: invalid call to zv_ms1quant_time_align::getWarningMessage";
    const auto& messages = body().warningMessages[kind];
    if (key == -1) {
        std::string all;
        for (const auto& entry : messages)
            all += entry.second;
        return all;
    }
    const auto found = messages.find(key);
    return found == messages.end() ? "" : found->second;
}

// An invalid kind is ignored silently, whereas the getter answers it with an error text.
void Align::setWarningMessages(warningMessage_t kind, std::int32_t key, const std::string& text) {
    if (static_cast<std::uint32_t>(kind) < TA_WM_LAST)
        body().warningMessages[kind].emplace(key, text);
}

// Records are numbered from 1. The outputs are written in every case, with the defaults of an
// empty record when the answer is false, and a status of no data hides records that exist.
bool Align::getEvaluation(std::int32_t n, double& meanErrorsRaw, double& meanErrorsAligned,
                          double& stddevErrorsRaw, double& stddevErrorsAligned,
                          double& pearsonCoefficientRaw, double& pearsonCoefficientAligned) const {
    const auto& records = body().evaluation;
    Body::Evaluation found;
    const bool exists =
        body().status != ST_TA_NO_DATA && n >= 1 && static_cast<std::size_t>(n) <= records.size();
    if (exists)
        found = records[static_cast<std::size_t>(n) - 1];
    meanErrorsRaw = found.meanErrorsRaw;
    meanErrorsAligned = found.meanErrorsAligned;
    stddevErrorsRaw = found.stddevErrorsRaw;
    stddevErrorsAligned = found.stddevErrorsAligned;
    pearsonCoefficientRaw = found.pearsonCoefficientRaw;
    pearsonCoefficientAligned = found.pearsonCoefficientAligned;
    return exists;
}

void Align::setEvaluation(std::int32_t n, double meanErrorsRaw, double meanErrorsAligned,
                          double stddevErrorsRaw, double stddevErrorsAligned,
                          double pearsonCoefficientRaw, double pearsonCoefficientAligned) {
    if (n <= 0)
        return;
    auto& records = body().evaluation;
    // Setting record 3 first also creates records 1 and 2 with default values, and getEvaluation
    // then reports those as existing.
    if (records.size() < static_cast<std::size_t>(n))
        records.resize(static_cast<std::size_t>(n));
    records[static_cast<std::size_t>(n) - 1] = {meanErrorsRaw,         meanErrorsAligned,
                                                stddevErrorsRaw,       stddevErrorsAligned,
                                                pearsonCoefficientRaw, pearsonCoefficientAligned};
}

void Align::setUpFractions(const std::vector<std::int32_t>& fractions) {
    body().setUpFractions(fractions);
}

// Gives what to add to time `rt` in raw file `other` to reach the matching time in `self`, by way
// of consensus time; both indices count from 0. If `other` shifts time 100 by 5, consensus is 105;
// if `self` shifts back by -3 there, the offset is 2 and the time in `self` is 102. Failed lookups
// give 0, which a true zero offset cannot be told from except by the errors.
double Align::getRToffset(std::int32_t self, std::int32_t other, double rt, double mz) const {
    const Body& data = body();
    zv_errs& errors = *data.errors;
    if (data.status == ST_TA_NO_DATA || self == other)
        return 0.0;
    // Raw files that the tables lack answer no offset.
    const auto known = [&](std::int32_t rawFile, const ShiftTable& table) {
        if (rawFile >= 0 && static_cast<std::size_t>(rawFile) < data.subProjectToFraction.size() &&
            static_cast<std::size_t>(rawFile) < table.size())
            return true;
        errors.setError(zv_errs::ERR_KTX_MS1QUANT_INVALID_PROJECT_ID, rawFile);
        return false;
    };
    if (!known(self, data.shiftsToConsensus) || !known(other, data.shiftsToConsensus))
        return 0.0;

    const std::int32_t selfFraction = data.subProjectToFraction[self];
    const std::int32_t otherFraction = data.subProjectToFraction[other];
    // Differing fractions are reported but do not stop the lookup; the limits of `self` then serve
    // for both files.
    if (selfFraction != otherFraction)
        errors.setError(zv_errs::ERR_KTX_MS1QUANT_RTOFFSET_DIFF_FRACT, self, selfFraction, other,
                        otherFraction);
    const Limits limits = data.getCombinedLimits(selfFraction);
    const std::int32_t bin = data.binNumber(mz);
    // Widened to 64 bits so that the subtraction cannot overflow.
    const std::int64_t binIndex = std::int64_t{bin} - limits.getCombinedMinBinNum();
    const std::int32_t rtInt = kestrix_internal::roundedToInt32(rt);

    // One step through a table: the shift at the nearest bin and grid point, and whether there
    // was any.
    const auto shiftAt = [&](const ShiftTable& table, std::int32_t rawFile, std::int64_t gridPoint,
                             double& shift) {
        const auto& rows = table[rawFile];
        const std::int64_t bi = nearestIndex(binIndex, rows.size());
        // An empty row has to be caught before the read below, where its nearest index would be
        // -1.
        if (bi < 0 || rows[bi].empty()) {
            errors.setError(zv_errs::ERR_KTX_MS1QUANT_INVALID_PROJECT_ID, rawFile);
            return false;
        }
        const Row& row = rows[bi];
        const std::int64_t ti = nearestIndex(gridPoint, row.size());
        shift = row[ti];
        // A clamped index is reported but still answers: grid point 650 in a row of 600 uses entry
        // 599. Messages number the raw files from 1, hence the added ones.
        if (ti != gridPoint)
            errors.setError(zv_errs::ERR_KTX_MS1QUANT_TIME_ALIGN_INDEX, self + 1, other + 1, rt, mz,
                            toInt32(gridPoint), toInt32(row.size()));
        if (bi != binIndex)
            errors.setError(zv_log::LOGMSG_QUANT_TIME_ALIGN_INDEX_MZ_RANGE, self + 1, other + 1, rt,
                            mz, limits.getCombinedMinBinNum(), bin, toInt32(rows.size()));
        return true;
    };

    double toConsensus = 0;
    if (!shiftAt(data.shiftsToConsensus, other, rtInt, toConsensus))
        return 0.0;
    const bool hasShiftsBack = !data.shiftsFromConsensus.empty();
    const ShiftTable& back = hasShiftsBack ? data.shiftsFromConsensus : data.shiftsToConsensus;
    // The table for the way back may differ in size from the first, so `self` is checked against
    // it as well.
    if (!known(self, back))
        return 0.0;
    // The second lookup happens at consensus time, not at `rt`, so the first shift has to be known
    // by now.
    const std::int32_t consensusTime = kestrix_internal::roundedToInt32(toConsensus + rt);
    double fromConsensus = 0;
    if (!shiftAt(back, self, consensusTime, fromConsensus))
        return 0.0;
    // Without a table for the way back, the forward shift of `self` at the consensus time stands
    // in for it with its sign turned.
    if (!hasShiftsBack)
        fromConsensus = -fromConsensus;

    const double offset = fromConsensus + toConsensus;
    errors.setError(zv_log::LOGMSG_QUANT_RT_OFFSET_LOOKUP, rt, other + 1, offset, self + 1, mz);
    return offset;
}

// Here `subProject` counts from 1, unlike the indices of getRToffset. An average for the raw file
// wins; otherwise the width measured nearest in time within the nearest m/z bin is taken.
double Align::getEstimatedFeatureWidth(std::int32_t subProject, double mz, double rt) const {
    const Body& data = body();
    zv_errs& errors = *data.errors;
    if (data.status == ST_TA_NO_DATA)
        return 0.0;
    const auto isIn = [&](std::size_t size) {
        return subProject >= 1 && static_cast<std::size_t>(subProject) <= size;
    };
    if (!data.averageFeatureWidths.empty()) {
        if (isIn(data.averageFeatureWidths.size()))
            return data.averageFeatureWidths[subProject - 1];
        errors.setError(zv_errs::ERR_KTX_MS1QUANT_INVALID_PROJECT_ID, subProject);
        return 0.0;
    }
    if (!isIn(data.featureWidths.size()) || !isIn(data.subProjectToFraction.size())) {
        errors.setError(zv_errs::ERR_KTX_MS1QUANT_INVALID_PROJECT_ID, subProject);
        return 0.0;
    }
    const Limits limits = data.getCombinedLimits(data.subProjectToFraction[subProject - 1]);
    std::int64_t binIndex = std::int64_t{data.binNumber(mz)} - limits.getCombinedMinBinNum();
    const auto& bins = data.featureWidths[subProject - 1];
    if (bins.empty()) {
        errors.setError(zv_errs::ERR_KTX_MS1QUANT_NO_EST_WIDTH, subProject, mz, rt,
                        toInt32(binIndex));
        return 0.0;
    }
    const auto binCount = static_cast<std::int64_t>(bins.size());
    // With 12 bins, index 14 is reported and becomes 11; a negative index likewise becomes 0. The
    // bins are known not to be empty, so the clamped index is valid.
    if (binIndex >= binCount) {
        errors.setError(zv_log::LOGMSG_QUANT_TIME_ALIGN_INDEX_MZ_RANGE1, subProject, mz, rt,
                        toInt32(binIndex), toInt32(binCount));
        binIndex = binCount - 1;
    }
    if (binIndex < 0) {
        errors.setError(zv_log::LOGMSG_QUANT_TIME_ALIGN_INDEX_MZ_RANGE1, subProject, mz, rt,
                        toInt32(binIndex), toInt32(binCount));
        binIndex = 0;
    }
    const auto& widths = bins[binIndex];
    if (widths.empty())
        return 0.0;
    // `later` is the first entry at or after `rt`. Past the last entry or before the first, the
    // end entry answers; stepping back from the end is possible because the map is not empty.
    const auto later = widths.lower_bound(rt);
    if (later == widths.end())
        return std::prev(later)->second;
    if (later == widths.begin())
        return later->second;
    const auto earlier = std::prev(later);
    // With entries at 100 and 110, time 104 takes the earlier one, as 6 > 4. At 105 the distances
    // are equal and the later one is taken.
    return later->first - rt > rt - earlier->first ? earlier->second : later->second;
}

// Derives the way back from consensus by inverting each row of forward shifts. It fails, with an
// error, when there are no forward shifts, or when a table for the way back exists and `force` is
// not set.
bool Align::calculateFromConsensuValues(bool force) {
    Body& data = body();
    if (!force && !data.shiftsFromConsensus.empty()) {
        data.errors->setError(zv_errs::ERR_KTX_MS1QUANT_TIME_ALIGIN_CALCFRM,
                              "shifts from consensus have already been calculated");
        return false;
    }
    if (data.shiftsToConsensus.empty()) {
        data.errors->setError(zv_errs::ERR_KTX_MS1QUANT_TIME_ALIGIN_CALCFRM,
                              "cannot calculate from shifts without any to shifts");
        return false;
    }
    ShiftTable back(data.shiftsToConsensus.size());
    for (std::size_t p = 0; p < data.shiftsToConsensus.size(); ++p) {
        for (const Row& row : data.shiftsToConsensus[p]) {
            std::vector<std::pair<double, double>> points;
            points.reserve(row.size());
            // Grid point t lands at consensus time t + row[t], where the way back is -row[t]: a
            // shift of 3 at point 10 gives the point (13, -3).
            for (std::size_t t = 0; t < row.size(); ++t)
                points.emplace_back(static_cast<double>(t) + row[t], -row[t]);
            // The points fall at uneven consensus times, so they are resampled at whole positions,
            // which getRToffset can index directly. The new row is as long as the old one.
            back[p].push_back(interpolateFromConsensus(std::move(points), row.size()));
        }
    }
    // The table is built aside and put in place whole, so an exception on the way leaves the
    // former one as it was.
    data.shiftsFromConsensus = std::move(back);
    return true;
}

} // namespace zentavo
