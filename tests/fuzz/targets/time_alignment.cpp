// Damaged chromatograms and retention-time alignments, in each form they are stored in.

#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/time_align.hpp"
#include "kestrix/ms1/xic.hpp"
#include "kestrix/storage/cache_file.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "platform/little_endian.hpp"
#include "support/files.hpp"
#include "targets.hpp"
#include "xml/helper.hpp"

#include <cstdio>
#include <memory>

namespace kestrix_test {
namespace {

using namespace zentavo;
using Align = zv_ms1quant_time_align;

constexpr std::size_t kMaxCellsToInvert = 1 << 20;

enum Format {
    kPointsRecord,
    kHeaderRecord,
    kChromatogramXml,
    kAlignmentRecords,
    kAlignmentFile,
    kEmbeddedAlignment,
    kNumFormats
};

/// The keys that an alignment's records may have; an input names them by their position.
const std::vector<std::string>& recordKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> all = {
            "TA_Params",        "TA_Fraction:0",           "TA_Fraction:1",   "TA_Limits:0",
            "TA_Limits:1",      "TA_Evaluation:0",         "TA_Evaluation:1", "TA_NumSharedPeps:",
            "TA_NumUniqePeps:", "TA_Warnings:0",           "TA_Warnings:1",   "TA_Warnings:2",
            "TA_Warnings:3",    "TA_AverageFeatureWidths:"};
        for (int p = 0; p < 2; ++p)
            for (int b = 0; b < 3; ++b)
                for (const char* prefix : {"TA_Shifts:", "TA_FromShifts:", "TA_Widths:"})
                    all.push_back(prefix + std::to_string(p) + ":" + std::to_string(b));
        return all;
    }();
    return keys;
}

/// Asks what a loaded alignment answers, in and out of its tables.
void ask(Align& align) {
    align.setStatus(Align::ST_TA_CALCULATED);
    for (int self = -1; self < 3; ++self)
        for (int other = -1; other < 3; ++other)
            align.getRToffset(self, other, 3.7, 490.0);
    align.getEstimatedFeatureWidth(1, 490.0, 2.0);
    align.getEstimatedFeatureWidth(2, 1e9, -5.0);
    // Inverting costs what the tables hold, which is bounded but may be large.
    std::size_t cells = 0;
    for (const auto& rows : align.getFinalResults())
        for (const auto& row : rows)
            cells += row.size();
    if (cells < kMaxCellsToInvert)
        align.calculateFromConsensuValues(true);
    align.getRToffset(0, 1, 1e300, -1e300);
}

zv_cache_stream streamOf(std::string_view bytes) {
    zv_cache_stream stream;
    stream.addBytes(bytes.data(), bytes.size());
    return stream;
}

void readPoints(std::string_view input, const TemporaryDirectory& directory) {
    if (input.empty())
        return;
    auto file = std::make_shared<zv_cache_file>();
    const std::string path = directory.path("points");
    std::remove(path.c_str());
    file->open(path, 0);
    zv_cache_stream record = streamOf(input);
    file->writeStream(record);
    file->save();
    file->close();
    file->open(path, zv_cache_file::OPEN_FLAG_READ_ONLY);
    zv_xic xic;
    xic.body()->recordId = record.getId();
    xic.body()->loadCache(file);
    const int count = xic.getNumPoints();
    double rt = 0;
    double intensity = 0;
    int scanId = 0;
    xic.getPoint(count, rt, scanId, intensity);
    xic.setPeakEndIndex(count + 5);
}

void readHeader(std::string_view input) {
    zv_cache_stream stream = streamOf(input);
    zv_xic xic;
    xic.body()->loadStream(stream);
    xic.hasIndexes();
}

void readChromatogramXml(std::string_view input) {
    zv_errs errors;
    kestrix_internal::zv_XMLHelper xml(&errors);
    if (!xml.parseBufferNoSchema("xic", input.data(), input.size()))
        return;
    zv_xic xic;
    xic.body()->loadFromXmlParent(xml, xml.getRootElement());
    xic.getNumPoints();
}

/// Records of a byte choosing the key, two bytes of length and the value.
void readRecords(std::string_view input, const TemporaryDirectory& directory) {
    const std::string path = directory.path("alignment.cdb");
    {
        zv_tinycdb file(path.c_str(), "1", nullptr);
        if (!file.prepareToCreate())
            return;
        const auto& keys = recordKeys();
        while (input.size() >= 3) {
            const std::string& key = keys[static_cast<unsigned char>(input[0]) % keys.size()];
            const std::size_t length =
                static_cast<unsigned char>(input[1]) |
                static_cast<std::size_t>(static_cast<unsigned char>(input[2])) << 8;
            input.remove_prefix(3);
            const std::string_view value = input.substr(0, length);
            input.remove_prefix(value.size());
            file.saveValueForKey(key, value);
        }
        file.finishCreate();
    }
    zv_tinycdb file(path.c_str(), "1", nullptr);
    if (!file.openIndexFile(false))
        return;
    Align align;
    align.body().loadFromCdb(file);
    ask(align);
}

void readAlignmentFile(std::string_view input, const TemporaryDirectory& directory) {
    Align align;
    align.loadXmlFile(directory.write("alignment.xml", input), sourcePath("schemas/"));
    ask(align);
}

void readEmbeddedAlignment(std::string_view input) {
    zv_errs errors;
    kestrix_internal::zv_XMLHelper xml(&errors);
    if (!xml.parseBufferNoSchema("results", input.data(), input.size()))
        return;
    Align align;
    align.body().loadFromXml(xml, xml.getRootElement(), "");
    ask(align);
}

/// A letter for the form, and the data.
void run(std::string_view input) {
    static const TemporaryDirectory directory;
    switch (takeChoice(input, kNumFormats)) {
    case kPointsRecord:
        return readPoints(input, directory);
    case kHeaderRecord:
        return readHeader(input);
    case kChromatogramXml:
        return readChromatogramXml(input);
    case kAlignmentRecords:
        return readRecords(input, directory);
    case kAlignmentFile:
        return readAlignmentFile(input, directory);
    default:
        return readEmbeddedAlignment(input);
    }
}

/// A producer's alignment: two raw files of one fraction, bins 40 to 42, times to 4.
struct Producer : Align {
    Producer() {
        setUpFractions({1, 1});
        Limits& limits = getCombinedLimits(1);
        limits.setMaxRT(4.2);
        limits.setMinBinNum(40);
        limits.setMaxBinNum(42);
        body().allocateArrays();
        for (auto& rows : getFinalResults())
            for (auto& row : rows)
                for (std::size_t t = 0; t < row.size(); ++t)
                    row[t] = 0.25 * t - 0.5;
        getFeatureWidths()[0][1] = {{1.5, 0.25}};
        setEvaluation(1, 1, 2, 3, 4, 5, 6);
        setNumSharedPeptides(1, 2, 3);
        setWarningMessages(TA_WM_SUBPRJ_HAS_NO_SHARED_PEPTIDES, 1, "none");
        calculateFromConsensuValues(false);
        setStatus(ST_TA_CALCULATED);
    }
    using Limits = zv_ms1quant_time_align_limits;
};

/// The records of the sample in the form that `readRecords` takes.
std::string recordsOf(Producer& align, const TemporaryDirectory& directory) {
    const std::string path = directory.path("seed.cdb");
    {
        zv_tinycdb file(path.c_str(), "1", nullptr);
        file.prepareToCreate();
        align.body().saveToCdb(file);
        file.finishCreate();
    }
    zv_tinycdb file(path.c_str(), "1", nullptr);
    file.openIndexFile(false);
    std::string records;
    const auto& keys = recordKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string value = file.getValueFromKey(keys[i]);
        if (value.empty())
            continue;
        records += static_cast<char>(i);
        kestrix_internal::appendLittleEndian(records, static_cast<std::uint16_t>(value.size()));
        records += value;
    }
    return records;
}

Inputs seeds() {
    const TemporaryDirectory directory;
    Inputs inputs;
    const auto add = [&](Format format, const std::string& data) {
        inputs.push_back(letterFor(format) + data);
    };

    std::string points;
    for (const std::int32_t value : {1, 2})
        kestrix_internal::appendLittleEndian(points, value);
    for (const double value : {10.0, 20.0})
        kestrix_internal::appendLittleEndian(points, value);
    for (const std::int32_t value : {1, 0, 2})
        kestrix_internal::appendLittleEndian(points, value);
    for (const double value : {1.5, 2.5})
        kestrix_internal::appendLittleEndian(points, value);
    for (const std::int32_t value : {2, 7, 8})
        kestrix_internal::appendLittleEndian(points, value);
    add(kPointsRecord, points);

    zv_xic xic;
    xic.setUseTimeShift(true);
    zv_cache_stream header;
    xic.body()->saveToStream(header);
    add(kHeaderRecord, std::string(header.getBuffer(), header.getBufferLength()));

    add(kChromatogramXml,
        R"(<partner><xic XICPeakStart="1" XICPeakEnd="2" XICRegionStart="1" XICRegionEnd="2" )"
        R"(XICStart="1" XICEnd="2" peakState="ok" XICPeakStart_idx="0" XICPeakEnd_idx="1" )"
        R"(XICRegionStart_idx="0" XICRegionEnd_idx="1" XICStart_idx="0" XICEnd_idx="1">)"
        R"(<intensity v="1" v_b="AAAAAAAA8D8=" rt="2.5" scanid="4"/></xic></partner>)");

    Producer align;
    add(kAlignmentRecords, recordsOf(align, directory));
    const std::string file = directory.path("seed.xml");
    align.saveXmlFile(file, "");
    const std::string text = readFile(file);
    add(kAlignmentFile, text);
    add(kEmbeddedAlignment, text);
    return inputs;
}

} // namespace

const FuzzTarget kTimeAlignment{"time_alignment", run, seeds};

} // namespace kestrix_test
