/*
 * Copies the values of an alignment document, element by element, into the body the filler was
 * built on. The caller keeps the order: parameters comes first because it sizes the lists, then
 * the raw files and setUpFractions, then allocateArrays before the shifts, which write only into
 * rows that already exist. beginShifts picks the raw file and bin that the following shift and
 * featureWidth calls use. A refusal in parameters or allocateArrays makes the later calls leave
 * the body alone, while a bad index costs just its own element.
 */
#include "ms1/time_align/xml_filler.hpp"

#include "kestrix/logging/error_list.hpp"
#include "ms1/time_align/tables.hpp"

#include <cmath>

namespace kestrix_internal {

using zentavo::zv_errs;
using Body = zentavo::zv_ms1quant_time_align_body;

namespace {

/// Evaluation attributes in the order of the record.
constexpr struct {
    const char* name;
    double Body::Evaluation::*field;
} kEvaluationFields[] = {
    {"meanErrorsRaw", &Body::Evaluation::meanErrorsRaw},
    {"meanErrorsAligned", &Body::Evaluation::meanErrorsAligned},
    {"stddevErrorsRaw", &Body::Evaluation::stddevErrorsRaw},
    {"stddevErrorsAligned", &Body::Evaluation::stddevErrorsAligned},
    {"pearsonCoefficientRaw", &Body::Evaluation::pearsonCoefficientRaw},
    {"pearsonCoefficientAligned", &Body::Evaluation::pearsonCoefficientAligned},
};

// Raw files are numbered from 1, so the 0 that a missing index attribute reads as is turned away
// here too.
bool isRawFileNumber(std::int32_t number, std::int32_t rawFiles) {
    return number >= 1 && number <= rawFiles;
}

} // namespace

TimeAlignXmlFiller::TimeAlignXmlFiller(Body& body) : body_(body) {
    body_.flags = Body::FLAG_INITIAL | Body::FLAG_EVALUATION;
}

void TimeAlignXmlFiller::recordRawFile(std::int32_t index) {
    body_.errors->setError(zv_errs::ERR_KTX_MS1QUANT_XML_LOAD_PROJECT_ID, index, body_.numRawFiles);
}

void TimeAlignXmlFiller::parameters(TimeAlignAttributes& attributes) {
    if (refused_)
        return;
    body_.binSize = attributes.getInt("binSize");
    body_.algorithmVersion = attributes.getInt("algorithmVersion");
    body_.algorithmName = attributes.getText("algorithm");
    body_.numRawFiles = attributes.getInt("numRawFiles");
    if (attributes.getOptionalBool("usingAverageFeatureWidths"))
        body_.flags |= Body::FLAG_AVERAGE_FEATURE_WIDTHS;
    if (attributes.getOptionalBool("includeFromConsensusShifts"))
        body_.flags |= Body::FLAG_FROM_CONSENSUS_SHIFTS;
    // Checked before the lists are sized, so a count that cannot be loaded never reaches the cast
    // and the allocations below.
    if (!canLoadParameters(body_)) {
        refused_ = true;
        return;
    }
    const auto rawFiles = static_cast<std::size_t>(body_.numRawFiles);
    // The -1 stays for a raw file that the document gives no element, and setUpFractions passes it
    // on as it is.
    fractions_.assign(rawFiles, -1);
    // The widths wait in this list until allocateArrays has shaped the tables; written to the body
    // now, they would be lost.
    averageWidths_.clear();
    if (body_.flags & Body::FLAG_AVERAGE_FEATURE_WIDTHS)
        averageWidths_.assign(rawFiles, 0.0);
    body_.evaluation.assign(rawFiles, {});
}

bool TimeAlignXmlFiller::rawfile(TimeAlignAttributes& attributes) {
    if (refused_)
        return false;
    const std::int32_t index = attributes.getInt("index");
    if (!isRawFileNumber(index, body_.numRawFiles)) {
        recordRawFile(index);
        return false;
    }
    // Slots count from 0, so index 3 fills fractions_[2].
    fractions_[index - 1] = attributes.getInt("fraction");
    if (body_.flags & Body::FLAG_AVERAGE_FEATURE_WIDTHS)
        averageWidths_[index - 1] = attributes.getDouble("averageXicWidth");
    return true;
}

// Must follow the last rawfile element: a fraction read later changes only fractions_.
void TimeAlignXmlFiller::setUpFractions() {
    if (refused_)
        return;
    body_.setUpFractions(fractions_);
    fractionsSetUp_ = true;
}

void TimeAlignXmlFiller::limits(TimeAlignAttributes& attributes) {
    if (refused_)
        return;
    const std::int32_t fraction = attributes.getInt("fraction");
    auto& limits = body_.combinedLimits[fraction].body();
    limits.minRT = attributes.getDouble("minRT");
    limits.maxRT = attributes.getDouble("maxRT");
    limits.minMZ = attributes.getDouble("minMZ");
    limits.maxMZ = attributes.getDouble("maxMZ");
    limits.minBinNum = attributes.getInt("minBinNum");
    limits.maxBinNum = attributes.getInt("maxBinNum");
    limits.numQueries = attributes.getInt("numQueries");
    limits.numQueriesAboveThreshold = attributes.getInt("numQueriesAboveThreshold");
}

void TimeAlignXmlFiller::evaluation(TimeAlignAttributes& attributes) {
    if (refused_)
        return;
    const std::int32_t index = attributes.getInt("index");
    // The list gets its size from parameters, so the second test stops an element that arrives
    // while the list is shorter than the declared count.
    if (!isRawFileNumber(index, body_.numRawFiles) ||
        static_cast<std::size_t>(index) > body_.evaluation.size()) {
        recordRawFile(index);
        return;
    }
    for (const auto& field : kEvaluationFields)
        body_.evaluation[index - 1].*field.field = attributes.getDouble(field.name);
}

void TimeAlignXmlFiller::allocateArrays() {
    // Set ahead of the refusal checks, so allocated() tells that this step was reached, not that
    // the tables exist.
    allocated_ = true;
    if (refused_)
        return;
    if (!canLoadShape(body_)) {
        refused_ = true;
        return;
    }
    body_.allocateArrays();
    if (body_.flags & Body::FLAG_AVERAGE_FEATURE_WIDTHS)
        body_.averageFeatureWidths = averageWidths_;
}

bool TimeAlignXmlFiller::beginShifts(TimeAlignAttributes& attributes) {
    // Cleared first, so that after an early return the children of this element are ignored
    // instead of landing in the bin of the one before.
    inShifts_ = false;
    if (refused_)
        return false;
    const std::int32_t rawFile = attributes.getInt("rawfile");
    if (!isRawFileNumber(rawFile, body_.numRawFiles) ||
        static_cast<std::size_t>(rawFile) > body_.subProjectToFraction.size()) {
        recordRawFile(rawFile);
        return false;
    }
    const auto limits = std::as_const(body_).getCombinedLimits(
        body_.subProjectToFraction[static_cast<std::size_t>(rawFile) - 1]);
    const std::int32_t bin = attributes.getInt("bin");
    if (bin < limits.getCombinedMinBinNum() || bin > limits.getCombinedMaxBinNum()) {
        body_.errors->setError(zv_errs::ERR_KTX_MS1QUANT_XML_INVALID_BIN1, rawFile, bin,
                               limits.getCombinedMinBinNum(), limits.getCombinedMaxBinNum());
        return false;
    }
    rawFile_ = static_cast<std::size_t>(rawFile) - 1;
    // Rows count from the lowest bin of the fraction: with a lowest bin of 100, bin 105 is row 5.
    // The subtraction runs in 64 bits because a negative lowest bin could push the difference
    // beyond 32 bits.
    binIndex_ = static_cast<std::size_t>(std::int64_t{bin} - limits.getCombinedMinBinNum());
    bin_ = bin;
    inShifts_ = true;
    return true;
}

void TimeAlignXmlFiller::shift(TimeAlignAttributes& attributes, bool fromConsensus) {
    if (refused_ || !inShifts_)
        return;
    const std::int32_t rt = attributes.getInt("rt");
    const double value = attributes.getDouble("v");
    auto& table = fromConsensus ? body_.shiftsFromConsensus : body_.shiftsToConsensus;
    // A raw file without a table counts as having 0 rows, so the row test below covers it as well.
    const std::size_t rows = rawFile_ < table.size() ? table[rawFile_].size() : 0;
    const auto rawFileNumber = toInt32(rawFile_ + 1);
    if (binIndex_ >= rows) {
        body_.errors->setError(zv_errs::ERR_KTX_MS1QUANT_XML_INVALID_BIN2, rawFileNumber, bin_,
                               toInt32(binIndex_), toInt32(rows));
        return;
    }
    auto& row = table[rawFile_][binIndex_];
    // rt is a position in the row, not a time: a row of 50 takes 0 to 49. The sign is tested
    // before the cast, which would turn -1 into a huge number.
    if (rt < 0 || static_cast<std::size_t>(rt) >= row.size()) {
        body_.errors->setError(zv_errs::ERR_KTX_MS1QUANT_XML_INVALID_RT, rawFileNumber, bin_, rt,
                               toInt32(row.size()));
        return;
    }
    row[static_cast<std::size_t>(rt)] = value;
}

// Widths per bin are skipped when the document uses average widths, which came with the rawfile
// elements. A time that comes twice keeps its first width, as try_emplace leaves an existing key
// alone.
void TimeAlignXmlFiller::featureWidth(TimeAlignAttributes& attributes) {
    if (refused_ || !inShifts_ || (body_.flags & Body::FLAG_AVERAGE_FEATURE_WIDTHS))
        return;
    const double rt = attributes.getDouble("rt");
    const double width = attributes.getDouble("width");
    auto& table = body_.featureWidths;
    const std::size_t rows = rawFile_ < table.size() ? table[rawFile_].size() : 0;
    if (binIndex_ >= rows) {
        body_.errors->setError(zv_errs::ERR_KTX_MS1QUANT_XML_INVALID_BIN2, toInt32(rawFile_ + 1),
                               bin_, toInt32(binIndex_), toInt32(rows));
        return;
    }
    // NaN has no place in an ordering.
    if (!std::isnan(rt))
        table[rawFile_][binIndex_].try_emplace(rt, width);
}

} // namespace kestrix_internal
