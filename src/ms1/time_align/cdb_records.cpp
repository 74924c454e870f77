#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/time_align.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "ms1/time_align/tables.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace zentavo {

namespace {

using Body = zv_ms1quant_time_align_body;
/// The feature widths of one raw file and bin, by retention time.
using WidthTableRow = Body::WidthTable::value_type::value_type;
using kestrix_internal::toInt32;

constexpr int kParamsVersion = 2;
constexpr int kOldParamsVersion = 1;
constexpr int kRecordVersion = 1;
constexpr std::int32_t kOldParamsFlags = Body::FLAG_INITIAL | Body::FLAG_EVALUATION;
constexpr std::size_t kDoubleBytes = 8;

constexpr const char* kParamsKey = "TA_Params";
constexpr const char* kFractionKey = "TA_Fraction:";
constexpr const char* kLimitsKey = "TA_Limits:";
constexpr const char* kEvaluationKey = "TA_Evaluation:";
constexpr const char* kSharedKey = "TA_NumSharedPeps:";
// Stored files have this key as it stands.
constexpr const char* kUniqueKey = "TA_NumUniqePeps:";
constexpr const char* kWarningsKey = "TA_Warnings:";
constexpr const char* kAverageWidthsKey = "TA_AverageFeatureWidths:";
constexpr const char* kShiftsKey = "TA_Shifts:";
constexpr const char* kFromShiftsKey = "TA_FromShifts:";
constexpr const char* kWidthsKey = "TA_Widths:";

std::string keyOf(const char* prefix, std::int32_t number) {
    return prefix + std::to_string(number);
}

std::string keyOf(const char* prefix, std::size_t rawFile, std::size_t bin) {
    return prefix + std::to_string(rawFile) + ":" + std::to_string(bin);
}

/// Evaluation fields in the order of the record.
constexpr double Body::Evaluation::*kEvaluationFields[] = {
    &Body::Evaluation::meanErrorsRaw,         &Body::Evaluation::meanErrorsAligned,
    &Body::Evaluation::stddevErrorsRaw,       &Body::Evaluation::stddevErrorsAligned,
    &Body::Evaluation::pearsonCoefficientRaw, &Body::Evaluation::pearsonCoefficientAligned,
};

/// Adds records, remembering whether any was refused.
class RecordWriter {
public:
    explicit RecordWriter(zv_tinycdb& file) : file_(file) {}

    /// A new stream that begins with the version.
    static zv_cache_stream begin(int version) {
        zv_cache_stream stream;
        stream.add(version);
        return stream;
    }

    void add(const zv_cache_stream& stream, const std::string& key) {
        if (!stream.save(file_, key))
            allAdded_ = false;
    }

    void addRow(const std::string& key, const std::vector<double>* row) {
        zv_cache_stream stream = begin(kRecordVersion);
        stream.add(row ? toInt32(row->size()) : 0);
        if (row) {
            for (const double value : *row)
                stream.add(value);
        }
        add(stream, key);
    }

    bool allAdded() const { return allAdded_; }

private:
    zv_tinycdb& file_;
    bool allAdded_ = true;
};

/// Reads records, recording what is wrong with them and remembering whether anything was.
///
/// A missing record ends the load. Records that are there are bounded by the file's size, but a
/// damaged shape can ask for any number that are not: the reader would look up and record every
/// one of them.
class RecordReader {
public:
    RecordReader(zv_tinycdb& file, zv_errs& errors) : file_(file), errors_(errors) {}

    /// The stream of a record after its version, if it is there with the version expected.
    /// `reportedKey` names it in messages, when that is not the key itself.
    std::optional<zv_cache_stream> open(const std::string& key, int version,
                                        const char* reportedKey = nullptr) {
        const std::string name = reportedKey ? reportedKey : key;
        const std::string value = file_.getValueFromKey(key);
        if (value.empty()) {
            fail(zv_errs::ERR_KTX_MS1QUANT_CDB_MISSING_KEY, name);
            missing_ = true;
            return std::nullopt;
        }
        zv_cache_stream stream;
        stream.addBytes(value.data(), value.size());
        const int found = stream.getInt32();
        if (found != version) {
            errors_.setError(zv_errs::ERR_KTX_MS1QUANT_CDB_VERSION, file_.getIndexFileName(),
                             version, found, name);
            failed_ = true;
            return std::nullopt;
        }
        return stream;
    }

    /// Checks that the record was read to its end and no further.
    void finish(const zv_cache_stream& stream, const std::string& key) {
        if (stream.getBytesAvailable() != 0 || stream.isOverExhausted())
            reportBytes(stream, key);
    }

    void reportBytes(const zv_cache_stream& stream, const std::string& key) {
        errors_.setError(zv_errs::ERR_KTX_MS1QUANT_CDB_BYTES, file_.getIndexFileName(), key,
                         toInt32(stream.getBytesAvailable()), stream.isOverExhausted() ? 1 : 0);
        failed_ = true;
    }

    void fail(int error, const std::string& key) {
        errors_.setError(error, file_.getIndexFileName(), key);
        failed_ = true;
    }

    void markFailed() { failed_ = true; }
    bool failed() const { return failed_; }
    /// Whether a record was missing, after which nothing more is read.
    bool stopped() const { return missing_; }

private:
    zv_tinycdb& file_;
    zv_errs& errors_;
    bool failed_ = false;
    bool missing_ = false;
};

/// How many values of `width` bytes to read for a stored count: the count, but never more than
/// the record holds and one more, so that a count larger than the record is read as the record
/// cut short and not as a size to allocate.
std::size_t valuesToRead(std::int32_t count, const zv_cache_stream& stream, std::size_t width) {
    const std::size_t present = stream.getBytesAvailable() / width;
    return std::min<std::size_t>(static_cast<std::size_t>(count), present + 1);
}

/// Reads a record of a count and that many entries of `width` bytes, which `readEntries` takes
/// from the stream when given how many to read. A missing record or a negative count is recorded
/// and reads nothing.
template <typename ReadEntries>
void readCounted(RecordReader& reader, const std::string& key, std::size_t width,
                 ReadEntries readEntries) {
    auto stream = reader.open(key, kRecordVersion);
    if (!stream)
        return;
    const std::int32_t count = stream->getInt32();
    if (count < 0) {
        reader.reportBytes(*stream, key);
        return;
    }
    readEntries(*stream, valuesToRead(count, *stream, width));
    reader.finish(*stream, key);
}

/// Reads a row of shifts: a count and that many doubles.
void readRow(RecordReader& reader, const std::string& key, std::vector<double>& row) {
    readCounted(reader, key, kDoubleBytes, [&](zv_cache_stream& stream, std::size_t count) {
        row.assign(count, 0.0);
        for (double& value : row)
            value = stream.getDouble();
    });
}

/// Sets the flags that say which optional records follow from what the alignment holds.
void updateFlags(Body& body) {
    if (!body.shiftsFromConsensus.empty())
        body.flags |= Body::FLAG_FROM_CONSENSUS_SHIFTS;
    if (!body.evaluation.empty())
        body.flags |= Body::FLAG_EVALUATION;
    else
        body.flags &= ~Body::FLAG_EVALUATION;
    if (!body.numSharedPeptides.empty() || !body.maxPossibleSharedPeptides.empty() ||
        !body.warningMessages.empty())
        body.flags |= Body::FLAG_SHARED_PEPTIDES;
    else
        body.flags &= ~Body::FLAG_SHARED_PEPTIDES;
}

void saveParameters(const Body& body, RecordWriter& writer) {
    zv_cache_stream params = RecordWriter::begin(kParamsVersion);
    params.add(body.binSize);
    params.add(body.algorithmVersion);
    params.add(body.algorithmName);
    params.add(body.numRawFiles);
    params.add(body.flags);
    writer.add(params, kParamsKey);
}

/// The fraction of each raw file, each fraction's limits and each raw file's evaluation.
void saveFractions(const Body& body, RecordWriter& writer) {
    for (std::size_t i = 0; i < body.subProjectToFraction.size(); ++i) {
        zv_cache_stream stream = RecordWriter::begin(kRecordVersion);
        stream.add(body.subProjectToFraction[i]);
        writer.add(stream, keyOf(kFractionKey, toInt32(i)));
    }
    for (const auto& [fraction, limits] : body.combinedLimits) {
        zv_cache_stream stream = RecordWriter::begin(kRecordVersion);
        limits.body().saveToStream(stream);
        writer.add(stream, keyOf(kLimitsKey, fraction));
    }
    for (std::size_t i = 0; i < body.evaluation.size(); ++i) {
        zv_cache_stream stream = RecordWriter::begin(kRecordVersion);
        for (const auto field : kEvaluationFields)
            stream.add(body.evaluation[i].*field);
        writer.add(stream, keyOf(kEvaluationKey, toInt32(i)));
    }
}

void saveSharedPeptides(const Body& body, RecordWriter& writer) {
    zv_cache_stream shared = RecordWriter::begin(kRecordVersion);
    for (const auto& [pair, count] : body.numSharedPeptides) {
        shared.add(pair.first);
        shared.add(pair.second);
        shared.add(count);
    }
    writer.add(shared, kSharedKey);
    zv_cache_stream unique = RecordWriter::begin(kRecordVersion);
    for (const auto& [subProject, count] : body.maxPossibleSharedPeptides) {
        unique.add(subProject);
        unique.add(count);
    }
    writer.add(unique, kUniqueKey);
    for (std::int32_t kind = 0; kind < zv_ms1quant_time_align::TA_WM_LAST; ++kind) {
        zv_cache_stream stream = RecordWriter::begin(kRecordVersion);
        if (static_cast<std::size_t>(kind) < body.warningMessages.size()) {
            for (const auto& [key, text] : body.warningMessages[kind]) {
                stream.add(key);
                stream.add(text);
            }
        }
        writer.add(stream, keyOf(kWarningsKey, kind));
    }
}

void saveAverageWidths(const Body& body, RecordWriter& writer) {
    zv_cache_stream stream = RecordWriter::begin(kRecordVersion);
    for (const double width : body.averageFeatureWidths)
        stream.add(width);
    writer.add(stream, kAverageWidthsKey);
}

/// The row of a table, or null when the table has no such row.
template <typename Table>
const typename Table::value_type::value_type* rowOf(const Table& table, std::size_t p,
                                                    std::size_t b) {
    if (p < table.size() && b < table[p].size())
        return &table[p][b];
    return nullptr;
}

void saveWidthRow(const WidthTableRow* widths, const std::string& key, RecordWriter& writer) {
    zv_cache_stream stream = RecordWriter::begin(kRecordVersion);
    stream.add(widths != nullptr ? toInt32(widths->size()) : 0);
    if (widths != nullptr) {
        for (const auto& [rt, width] : *widths) {
            stream.add(rt);
            stream.add(width);
        }
    }
    writer.add(stream, key);
}

/// The rows of every raw file and bin, shaped as the shifts to the consensus. A producer may have
/// shaped the other tables differently: what is missing is written as an empty row, so that the
/// file still loads.
void saveRows(const Body& body, RecordWriter& writer) {
    for (std::size_t p = 0; p < body.shiftsToConsensus.size(); ++p) {
        for (std::size_t b = 0; b < body.shiftsToConsensus[p].size(); ++b) {
            writer.addRow(keyOf(kShiftsKey, p, b), &body.shiftsToConsensus[p][b]);
            if (body.flags & Body::FLAG_FROM_CONSENSUS_SHIFTS)
                writer.addRow(keyOf(kFromShiftsKey, p, b), rowOf(body.shiftsFromConsensus, p, b));
            if (!(body.flags & Body::FLAG_AVERAGE_FEATURE_WIDTHS))
                saveWidthRow(rowOf(body.featureWidths, p, b), keyOf(kWidthsKey, p, b), writer);
        }
    }
}

/// Reads the parameters record into the body; false when there is none.
bool loadParameters(Body& body, zv_tinycdb& file, RecordReader& reader) {
    const std::string value = file.getValueFromKey(kParamsKey);
    if (value.empty())
        return false;
    zv_cache_stream params;
    params.addBytes(value.data(), value.size());
    const int version = params.getInt32();
    if (version != kParamsVersion && version != kOldParamsVersion) {
        body.errors->setError(zv_errs::ERR_KTX_MS1QUANT_CDB_VERSION, file.getIndexFileName(),
                              kParamsVersion, version, kParamsKey);
        reader.markFailed();
        return true;
    }
    body.binSize = params.getInt32();
    body.algorithmVersion = params.getInt32();
    body.algorithmName = params.getString();
    body.numRawFiles = params.getInt32();
    body.flags = version == kParamsVersion ? params.getInt32() : kOldParamsFlags;
    reader.finish(params, kParamsKey);
    return true;
}

void loadFractions(Body& body, RecordReader& reader) {
    std::vector<std::int32_t> fractions(static_cast<std::size_t>(body.numRawFiles), -1);
    for (std::size_t i = 0; i < fractions.size() && !reader.stopped(); ++i) {
        const std::string key = keyOf(kFractionKey, toInt32(i));
        if (auto stream = reader.open(key, kRecordVersion)) {
            fractions[i] = stream->getInt32();
            reader.finish(*stream, key);
        }
    }
    if (reader.stopped())
        return;
    body.setUpFractions(fractions);

    for (auto& [fraction, limits] : body.combinedLimits) {
        if (reader.stopped())
            return;
        const std::string key = keyOf(kLimitsKey, fraction);
        if (auto stream = reader.open(key, kRecordVersion)) {
            limits.body().loadStream(*stream);
            reader.finish(*stream, key);
        }
    }
}

void loadEvaluation(Body& body, RecordReader& reader) {
    body.evaluation.clear();
    if (!(body.flags & Body::FLAG_EVALUATION))
        return;
    body.evaluation.resize(static_cast<std::size_t>(body.numRawFiles));
    for (std::size_t i = 0; i < body.evaluation.size() && !reader.stopped(); ++i) {
        const std::string key = keyOf(kEvaluationKey, toInt32(i));
        if (auto stream = reader.open(key, kRecordVersion)) {
            for (const auto field : kEvaluationFields)
                body.evaluation[i].*field = stream->getDouble();
            reader.finish(*stream, key);
        }
    }
}

bool hasMore(const zv_cache_stream& stream) {
    return stream.getBytesAvailable() > 0 && !stream.isOverExhausted();
}

void loadSharedPeptides(Body& body, RecordReader& reader) {
    body.numSharedPeptides.clear();
    if (auto stream = reader.open(kSharedKey, kRecordVersion)) {
        while (hasMore(*stream)) {
            const std::int32_t first = stream->getInt32();
            const std::int32_t second = stream->getInt32();
            body.numSharedPeptides.try_emplace({first, second}, stream->getInt32());
        }
    }
    body.maxPossibleSharedPeptides.clear();
    body.warningMessages.assign(zv_ms1quant_time_align::TA_WM_LAST, {});
    if (reader.stopped())
        return;
    if (auto stream = reader.open(kUniqueKey, kRecordVersion)) {
        while (hasMore(*stream)) {
            const std::int32_t subProject = stream->getInt32();
            body.maxPossibleSharedPeptides.try_emplace(subProject, stream->getInt32());
        }
    }
    for (std::int32_t kind = 0; kind < zv_ms1quant_time_align::TA_WM_LAST && !reader.stopped();
         ++kind) {
        auto stream = reader.open(keyOf(kWarningsKey, kind), kRecordVersion, kWarningsKey);
        while (stream && hasMore(*stream)) {
            const std::int32_t key = stream->getInt32();
            body.warningMessages[kind].try_emplace(key, stream->getString());
        }
    }
}

void loadAverageWidths(Body& body, RecordReader& reader) {
    if (auto stream = reader.open(kAverageWidthsKey, kRecordVersion)) {
        body.averageFeatureWidths.assign(static_cast<std::size_t>(body.numRawFiles), 0.0);
        for (double& width : body.averageFeatureWidths)
            width = stream->getDouble();
        reader.finish(*stream, kAverageWidthsKey);
    }
}

/// Reads a row of feature widths: a count and that many pairs of retention time and width.
void readWidthRow(RecordReader& reader, const std::string& key, WidthTableRow& widths) {
    readCounted(reader, key, 2 * kDoubleBytes, [&](zv_cache_stream& stream, std::size_t pairs) {
        for (std::size_t i = 0; i < pairs; ++i) {
            const double rt = stream.getDouble();
            const double width = stream.getDouble();
            // NaN has no place in an ordering.
            if (!std::isnan(rt))
                widths.try_emplace(rt, width);
        }
    });
}

/// The rows of every raw file and bin of the tables, which have their shape already.
void loadRows(Body& body, RecordReader& reader) {
    for (std::size_t p = 0; p < body.shiftsToConsensus.size(); ++p) {
        for (std::size_t b = 0; b < body.shiftsToConsensus[p].size(); ++b) {
            readRow(reader, keyOf(kShiftsKey, p, b), body.shiftsToConsensus[p][b]);
            if (!reader.stopped() && (body.flags & Body::FLAG_FROM_CONSENSUS_SHIFTS) &&
                p < body.shiftsFromConsensus.size() && b < body.shiftsFromConsensus[p].size())
                readRow(reader, keyOf(kFromShiftsKey, p, b), body.shiftsFromConsensus[p][b]);
            if (!reader.stopped() && !(body.flags & Body::FLAG_AVERAGE_FEATURE_WIDTHS))
                readWidthRow(reader, keyOf(kWidthsKey, p, b), body.featureWidths[p][b]);
            if (reader.stopped())
                return;
        }
    }
}

} // namespace

bool Body::saveToCdb(zv_tinycdb& file) {
    updateFlags(*this);
    RecordWriter writer(file);
    saveParameters(*this, writer);
    saveFractions(*this, writer);
    if (flags & FLAG_SHARED_PEPTIDES)
        saveSharedPeptides(*this, writer);
    if (flags & FLAG_AVERAGE_FEATURE_WIDTHS)
        saveAverageWidths(*this, writer);
    saveRows(*this, writer);
    return writer.allAdded();
}

bool Body::loadFromCdb(zv_tinycdb& file) {
    status = zv_ms1quant_time_align::ST_TA_NO_DATA;
    RecordReader reader(file, *errors);
    if (!loadParameters(*this, file, reader))
        return true;
    // Nothing below may be sized by a bin size or a count that cannot be right.
    if (!kestrix_internal::canLoadParameters(*this))
        return false;
    loadFractions(*this, reader);
    if (!reader.stopped())
        loadEvaluation(*this, reader);
    if (!reader.stopped() && (flags & FLAG_SHARED_PEPTIDES))
        loadSharedPeptides(*this, reader);
    if (reader.stopped() || !kestrix_internal::canLoadShape(*this))
        return false;
    // Each row is as long as its record says: a row is not made before its record is read.
    kestrix_internal::shapeTables(*this, /*fillRows=*/false);
    if (flags & FLAG_AVERAGE_FEATURE_WIDTHS)
        loadAverageWidths(*this, reader);
    if (!reader.stopped())
        loadRows(*this, reader);

    if (!reader.failed())
        status = zv_ms1quant_time_align::ST_TA_LOADED_FROM_CDB;
    return !reader.failed();
}

} // namespace zentavo
