// The stored forms of a match: its stream and cache records, and its XML element.

#include "kestrix/logging/error_list.hpp"
#include "kestrix/ms1/match.hpp"
#include "kestrix/ms1/quantitation.hpp"
#include "kestrix/quant_config/component.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/ratio.hpp"
#include "kestrix/storage/cache_file.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "ms1/match/matrix_xml.hpp"
#include "ms1/quantitation/ratio_names.hpp"
#include "platform/string_utilities.hpp"
#include "xml/helper.hpp"

#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zentavo {

namespace {

using Body = zv_ms1quant_match_body;
using ComponentBody = zv_ms1quant_match_component_body;
using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;

// Records up to this version are read and later ones refused, so a change of layout needs a higher
// number here and a branch in the readers. The component records inside a match carry a version
// that is counted separately.
constexpr int kStreamVersion = 6;
// This version and that of the matrices must match exactly on reading, so raising either makes the
// cache records written before it unreadable.
constexpr int kCacheVersion = 1;
constexpr int kMatrixVersion = 1;
constexpr int kXmlPrecision = 6;
constexpr const char* kKeyPrefix = "PM:";
/// The characters that the readable modifications keep unescaped in XML.
constexpr const char* kReadableKept = " []-()+,./:=?!*_";

// The fewest bytes that one entry of a counted list of a stream record takes, so that a count is
// believed only when the rest of the record could hold it.
constexpr std::size_t kComponentBlockBytes = 4;
constexpr std::size_t kComponentRecordBytes = 4;
// Two 4-byte numbers identify a hit. Its flags are not counted, so this is a lower bound, and
// loadHitBlocks still tests for the end of the stream after each hit.
constexpr std::size_t kHitBlockBytes = 8;
constexpr std::size_t kRatioRecordBytes = 4;

// The sign test comes first, as a negative count would turn huge in the cast. With 80 bytes left,
// 10 hits of 8 bytes fit and 11 do not.
bool fits(const zv_cache_stream& stream, int count, std::size_t bytesEach) {
    return count >= 0 &&
           static_cast<std::uint64_t>(count) * bytesEach <= stream.getBytesAvailable();
}

/// Whether a matrix of that many columns and rows can be built for `bytes` of record. Each count
/// is bounded alone as well as their product: a matrix of no rows holds no element, but each of
/// its columns is still built, and a damaged count of columns must not build millions.
bool matrixFits(int columns, int rows, std::uint64_t bytes) {
    if (columns < 0 || rows < 0)
        return false;
    const auto c = static_cast<std::uint64_t>(columns);
    const auto r = static_cast<std::uint64_t>(rows);
    // Dividing the bytes, instead of multiplying the counts, cannot overflow, and the test for no
    // rows keeps the division from being by 0. With 80 bytes and 2 rows, 80 / 8 / 2 allows up to 5
    // columns.
    return c <= bytes && r <= bytes && (r == 0 || c <= bytes / sizeof(double) / r);
}

/// The record that the writer puts in the place of a ratio the match lacks.
std::string_view unsetRatioRecord() {
    // Built once, on the first call, by the same saveToStream that writes the ratios, so the two
    // cannot drift apart when the format of a ratio changes. Being static, the string outlives the
    // views returned.
    static const std::string record = [] {
        zv_cache_stream stream;
        zv_ms1quant_match_ratio().getBody().saveToStream(stream);
        return std::string(stream.getBuffer(), stream.getBufferLength());
    }();
    return record;
}

// Both saveToCdb and loadFromCdb build their keys here, so that they agree: id 12 gives "PM:12".
std::string keyOf(std::uint64_t keyId) {
    return kKeyPrefix + std::to_string(keyId);
}

void saveMatrixXml(zv_XMLHelper& xml, const zv_XMLElement& element, const zv_matrix& matrix,
                   bool fullDetail) {
    // Without full detail both sizes are written as 0 and no element follows, which reads back as
    // an empty matrix. sizei counts the columns and sizej the rows.
    xml.setValueInt(element, "col_size", fullDetail ? static_cast<int>(matrix.sizei()) : 0, true);
    xml.setValueInt(element, "row_size", fullDetail ? static_cast<int>(matrix.sizej()) : 0, true);
    if (!fullDetail)
        return;
    for (std::uint64_t row = 0; row < matrix.sizej(); ++row) {
        for (std::uint64_t column = 0; column < matrix.sizei(); ++column) {
            // Zeros are left out because loadMatrixXml starts from a matrix filled with 0, so a 3
            // by 3 identity matrix takes only three elem children.
            const double value = matrix[column][row];
            // NaN is written too: it is not 0.
            if (value == 0.0)
                continue;
            const zv_XMLElement elem = xml.createChildElement(element, "elem");
            xml.setValueInt(elem, "r", static_cast<int>(row), true);
            xml.setValueInt(elem, "c", static_cast<int>(column), true);
            xml.setValueDoubleExact(elem, "val", value, true, kXmlPrecision);
        }
    }
}

/// Reads the first child of that name into `matrix`, which stays as it was on failure.
bool loadMatrixXml(zv_XMLHelper& xml, const zv_XMLElement& parent, const char* name,
                   zv_matrix& matrix, zv_errs& errors) {
    // The element is required even for a matrix saved without detail, which is written with both
    // sizes 0.
    const zv_XMLElement element = xml.getChildElement(parent, name);
    if (element.isNull())
        return false;
    const std::optional<kestrix_internal::MatrixShape> shape =
        kestrix_internal::readMatrixShape(xml, element, errors);
    if (!shape)
        return false;
    // Built apart and moved into place at the end, so that a failure midway leaves the caller's
    // matrix alone. Filling it with 0 supplies the elements that the writer skipped.
    zv_matrix built(shape->columns, shape->rows, 0.0);
    for (const zv_XMLElement& elem : xml.getChildElements(element, "elem")) {
        const int row = xml.getAttributeInt(elem, "r", true, 0);
        const int column = xml.getAttributeInt(elem, "c", true, 0);
        const double value = xml.getAttributeDoubleExact(elem, "val", true, 0);
        if (!xml.isValid())
            return false;
        // An element outside the matrix has no place in it: the matrix is damaged.
        if (row < 0 || static_cast<std::uint64_t>(row) >= shape->rows || column < 0 ||
            static_cast<std::uint64_t>(column) >= shape->columns) {
            errors.setError(zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT, "elem",
                            std::string(name) + " element at column " + std::to_string(column) +
                                ", row " + std::to_string(row) + " of a matrix of " +
                                std::to_string(shape->columns) + " by " +
                                std::to_string(shape->rows));
            return false;
        }
        // The column comes first in the index. For 3 columns by 2 rows the test above lets through
        // columns 0 to 2 and rows 0 to 1. If two elem children name the same place, the later one
        // stays.
        built[static_cast<std::uint64_t>(column)][static_cast<std::uint64_t>(row)] = value;
    }
    matrix = std::move(built);
    return true;
}

} // namespace

// The order of this list is part of the stream format: hit flags and ratio records are stored by
// position in it, without a name. Writer and reader must therefore get the same list. Without a
// quantitation there is one empty name, so that loops over the names still run once.
std::vector<std::string> Body::ratioNames() const {
    if (quantitation == nullptr)
        return {std::string()};
    return kestrix_internal::reportRatioNames(*quantitation);
}

// Writing.

bool Body::saveCacheMatrix(const zv_matrix& matrix, zv_cache_stream& stream) {
    // Unlike the XML form this one is dense: version, columns, rows, then the values column by
    // column, zeros included. A matrix of 2 columns by 3 rows takes three 4-byte numbers and six
    // doubles, 60 bytes in all.
    stream.add(kMatrixVersion);
    stream.add(static_cast<int>(matrix.sizei()));
    stream.add(static_cast<int>(matrix.sizej()));
    for (std::uint64_t column = 0; column < matrix.sizei(); ++column) {
        for (std::uint64_t row = 0; row < matrix.sizej(); ++row)
            stream.add(matrix[column][row]);
    }
    return true;
}

// loadCacheRecord reads the three matrices in this same order, and nothing in the record says
// which is which, so the two must change together.
bool Body::saveCacheToStream(zv_cache_stream& stream) const {
    stream.add(kCacheVersion);
    saveCacheMatrix(correctionMatrix, stream);
    saveCacheMatrix(perfectObservedMatrix, stream);
    saveCacheMatrix(predictionMatrix, stream);
    chargeStateData.getBody().saveToCacheStream(stream);
    return true;
}

// Writes the points of the components first and then the match's own cache record. It is not const
// because it keeps the id of that record. A failure leaves the old id in place, though some points
// may have been written by then.
bool Body::saveToCache(const std::shared_ptr<zv_cache_file>& cacheFile) {
    // Every record's points must be written, not only the last one's.
    for (const zv_ms1quant_match_component& component : components) {
        const ComponentBody& body = component.getBody();
        for (std::uint64_t position = 0; position < body.records.size(); ++position) {
            if (!body.saveToCache(cacheFile, position))
                return false;
        }
    }
    zv_cache_stream stream;
    if (!saveCacheToStream(stream) || !cacheFile->writeStream(stream))
        return false;
    // Taken after writeStream, and needed by saveToStream, which stores it so that loadCacheRecord
    // can find the cache record again.
    cacheRecordId = stream.getId();
    return true;
}

// Writes the main record of the match. saveToCache has to come first, or the cacheRecordId stored
// here would not point to the cache record of the current data. Outside the average protocol the
// quantitation must be set, as its method gives the order of the components.
bool Body::saveToStream(zv_cache_stream& stream, bool everyMethodComponent) const {
    stream.add(kStreamVersion);
    stream.add(cacheRecordId);
    stream.add(dataSourceId);
    stream.add(firstXicScanId);
    stream.add(lastXicScanId);
    stream.add(displayIntensity);
    stream.add(chargeState);
    stream.add(chargeType);
    // The charge state data is split: this part goes into the main record and the other, through
    // saveCacheToStream, into the cache record. Reading needs both before the data is complete.
    chargeStateData.getBody().saveToStream(stream);
    stream.add(peptideString);
    stream.add(varMods);
    stream.add(readableVarMods);
    stream.add(conciseVarMods);

    std::vector<const ComponentBody*> blocks;
    std::vector<ComponentBody> placeholders;
    if (isAverageProtocol()) {
        for (const zv_ms1quant_match_component& component : components)
            blocks.push_back(&component.getBody());
    } else {
        // Components are written in the order of the method and not in that of the match, because
        // loadComponentBlocks first names a block after the method's component at the same
        // position.
        const zv_quant_method& method = quantitation->getQuantitationMethod();
        // `blocks` keeps pointers into this vector, so it must not reallocate while it is being
        // filled. Room for one placeholder per method component is enough for the worst case.
        placeholders.reserve(static_cast<std::size_t>(method.getNumberOfComponents()));
        for (int c = 0; c < method.getNumberOfComponents(); ++c) {
            const std::string name = method.getComponentByNumber(c)->getName();
            if (const zv_ms1quant_match_component* component = getComponent(name)) {
                blocks.push_back(&component->getBody());
            } else if (everyMethodComponent) {
                // The placeholder keeps the position of a component that the match lacks. When
                // such components are left out, the later blocks move up, and the name stored in
                // their component records sets them right on reading.
                placeholders.emplace_back().name = name;
                blocks.push_back(&placeholders.back());
            }
        }
    }
    stream.add(static_cast<int>(blocks.size()));
    for (const ComponentBody* block : blocks) {
        // A block may hold several records, one for each position, so their count comes first.
        // Versions before 6 have no such count and hold one record per block.
        stream.add(static_cast<int>(block->records.size()));
        for (std::uint64_t position = 0; position < block->records.size(); ++position)
            block->saveToStream(stream, position);
    }

    const std::vector<std::string> names = ratioNames();
    stream.add(static_cast<int>(hits.size()));
    for (const HitRef& hit : hits) {
        stream.add(hit.first);
        stream.add(hit.second);
        for (const std::string& name : names) {
            // The first flag is stored the other way round from how it is kept: true means
            // included, while the match keeps a set of excluded ratios. loadHitBlocks turns it
            // back. With two ratio names a hit takes two numbers and six flags.
            stream.add(!isHitRatioSet(excluded, hit, name));
            stream.add(isHitRatioSet(outliers, hit, name));
            stream.add(isHitRatioSet(usedForAverage, hit, name));
        }
    }

    // One record a report ratio, so that the reader, which names them by position, finds as
    // many as it is told: a ratio the match lacks is written as an unset one.
    stream.add(static_cast<int>(names.size()));
    const zv_ms1quant_match_ratio unset;
    for (const std::string& name : names) {
        const zv_ms1quant_match_ratio* ratio = getPeptideRatio(name);
        (ratio != nullptr ? *ratio : unset).getBody().saveToStream(stream);
    }
    return true;
}

bool Body::saveToCdb(zv_tinycdb& cdb, const std::shared_ptr<zv_cache_file>& cacheFile,
                     bool everyMethodComponent) {
    // The cache comes first because it settles cacheRecordId, which the main record written below
    // contains. Without a cache file nothing is saved.
    if (cacheFile == nullptr || !saveToCache(cacheFile))
        return false;
    zv_cache_stream stream;
    saveToStream(stream, everyMethodComponent);
    return stream.save(cdb, keyOf(static_cast<std::uint64_t>(keyId)));
}

// Reading.

bool Body::loadCacheMatrix(zv_matrix& matrix, zv_cache_stream& stream) {
    if (stream.getInt32() != kMatrixVersion)
        return false;
    const int columns = stream.getInt32();
    const int rows = stream.getInt32();
    // The counts are tested before the matrix is built, so that a damaged record cannot ask for a
    // huge one. If the counts themselves lay past the end of the stream, they mean nothing and are
    // refused too.
    if (stream.isOverExhausted() || !matrixFits(columns, rows, stream.getBytesAvailable()))
        return false;
    // Read into a matrix of its own, so that the caller's one changes only after all values have
    // been read.
    zv_matrix read(static_cast<std::uint64_t>(columns), static_cast<std::uint64_t>(rows), 0.0);
    for (std::uint64_t column = 0; column < static_cast<std::uint64_t>(columns); ++column) {
        for (std::uint64_t row = 0; row < static_cast<std::uint64_t>(rows); ++row)
            read[column][row] = stream.getDouble();
    }
    if (stream.isOverExhausted())
        return false;
    matrix = std::move(read);
    return true;
}

bool Body::loadComponentBlocks(zv_cache_stream& stream, int version,
                               const std::shared_ptr<zv_cache_file>& cacheFile) {
    const int count = stream.getInt32();
    if (!fits(stream, count, kComponentBlockBytes))
        return false;
    const zv_quant_method& method = quantitation->getQuantitationMethod();
    const bool average = isAverageProtocol();
    for (int i = 0; i < count; ++i) {
        ComponentBody block;
        // Null for blocks beyond the components of the method; such a block gets its name only
        // from its component record.
        const zv_quant_component* methodComponent =
            i < method.getNumberOfComponents() ? method.getComponentByNumber(i) : nullptr;
        if (methodComponent != nullptr)
            block.name = methodComponent->getName();
        bool loaded = true;
        if (version >= 6) {
            const int records = stream.getInt32();
            if (!fits(stream, records, kComponentRecordBytes))
                return false;
            // Any record that fails fails the block, not only the last.
            for (int position = 0; position < records; ++position) {
                // The call stands before `loaded` in the condition, so that && does not skip it
                // after an earlier failure and the remaining records are still read.
                loaded = block.loadStream(stream, cacheFile, chargeState,
                                          static_cast<std::uint64_t>(position)) &&
                         loaded;
            }
        } else {
            // Set before loadStream, which replaces it if the component record is of version 5 or
            // later. For older ones the method's first file index is the only source.
            if (!average && methodComponent != nullptr &&
                methodComponent->getNumberOfFileIndexes() > 0)
                block.records.front().fileIndex = methodComponent->getFileIndex(0)->getContent();
            loaded = block.loadStream(stream, cacheFile, chargeState, 0);
        }
        insertComponent(block);
        if (!loaded)
            return false;
    }
    return true;
}

bool Body::loadHitBlocks(zv_cache_stream& stream, int version, const HitRefMap& hitMap) {
    const int count = stream.getInt32();
    if (!fits(stream, count, kHitBlockBytes))
        return false;
    // Only the hits are cleared here. The sets of flags are added to, so the match should be a
    // fresh one.
    hits.clear();
    const std::vector<std::string> names = ratioNames();
    for (int i = 0; i < count; ++i) {
        // The braces matter: they fix the order of evaluation from left to right, so the first
        // number read becomes `first`. As arguments of a function call the two reads could happen
        // in either order.
        HitRef hit{stream.getInt32(), stream.getInt32()};
        const bool kept = convertHitkey(hit, hitMap);
        if (kept)
            hits.insert(hit);
        // The flags of a hit that convertHitkey rejects are still read, only not stored. Skipping
        // them would make the next hit start in the middle of this one's flags.
        for (const std::string& name : names) {
            const bool included = stream.getBool();
            const bool outlier = stream.getBool();
            // Version 1 has no such flag. The version is tested first, so that && prevents a read
            // that would shift everything behind it.
            const bool average = version >= 2 && stream.getBool();
            if (!kept)
                continue;
            if (!included)
                setHitRatioSet(excluded, hit, name);
            if (outlier)
                setHitRatioSet(outliers, hit, name);
            if (average)
                setHitRatioSet(usedForAverage, hit, name);
        }
        // Tested for each hit, since `fits` counted only the two numbers. A record that ends
        // within the flags stops here instead of running through the rest of the count.
        if (stream.isOverExhausted())
            return false;
    }
    return true;
}

bool Body::loadRatios(zv_cache_stream& stream) {
    const int count = stream.getInt32();
    const std::vector<std::string> names = ratioNames();
    // A ratio beyond the method's has no name to be filed under.
    if (!fits(stream, count, kRatioRecordBytes) || count > static_cast<int>(names.size()))
        return false;
    for (int j = 0; j < count; ++j) {
        // The offset of the next unread byte: with 100 bytes in the buffer and 40 still available
        // it is 60. Together with `end` it cuts out the raw bytes of this ratio for the comparison
        // below.
        const std::size_t start = stream.getBufferLength() - stream.getBytesAvailable();
        zv_ms1quant_match_ratio_body ratio;
        const bool loaded = ratio.loadStream(stream);
        // The names come from the position in the list, which is why the writer puts a record even
        // for a ratio that the match lacks.
        ratio.ratioName = names[static_cast<std::size_t>(j)];
        if (!loaded)
            return false;
        // The writer stands an unset ratio in for one the match lacks: it is lacking again.
        const std::size_t end = stream.getBufferLength() - stream.getBytesAvailable();
        if (std::string_view(stream.getBuffer() + start, end - start) == unsetRatioRecord())
            continue;
        peptideRatios.insert_or_assign(ratio.ratioName, zv_ms1quant_match_ratio(ratio));
    }
    return true;
}

// Reads the second half of a match from the cache file. cacheRecordId must have been read from the
// main record already, and chargeStateBody must hold its part from there, which this call
// completes.
bool Body::loadCacheRecord(const std::shared_ptr<zv_cache_file>& cacheFile,
                           zv_ms1quant_charge_state_body& chargeStateBody) {
    if (cacheFile == nullptr)
        return false;
    zv_cache_stream stream;
    stream.setId(cacheRecordId);
    if (!cacheFile->readStream(stream) || stream.getInt32() != kCacheVersion)
        return false;
    const bool read = loadCacheMatrix(correctionMatrix, stream) &&
                      loadCacheMatrix(perfectObservedMatrix, stream) &&
                      loadCacheMatrix(predictionMatrix, stream) &&
                      chargeStateBody.loadFromCacheStream(stream);
    // Bytes left over count as damage just as missing ones do: the record must be used up exactly.
    return read && !stream.isOverExhausted() && stream.getBytesAvailable() == 0;
}

// Reads the main record in the order of saveToStream and then the cache record it points to. The
// members are filled as reading goes on, so after false the match holds a mixture and should be
// dropped.
bool Body::loadStream(zv_cache_stream& stream, const std::shared_ptr<zv_cache_file>& cacheFile,
                      const HitRefMap& hitMap) {
    if (quantitation == nullptr)
        return false;
    const int version = stream.getInt32();
    if (version > kStreamVersion)
        return false;
    cacheRecordId = stream.getInt64();
    dataSourceId = stream.getInt32();
    firstXicScanId = stream.getInt32();
    lastXicScanId = stream.getInt32();
    displayIntensity = stream.getDouble();
    chargeState = stream.getInt32();
    chargeType = stream.getInt32();
    zv_ms1quant_charge_state_body chargeStateBody;
    if (!chargeStateBody.loadFromStream(stream))
        return false;
    peptideString = stream.getString();
    varMods = stream.getString();
    // From version 4 both readable texts are stored. Version 3 has one more modification text in
    // their place, and earlier versions have nothing there, so for those the readable texts are
    // derived.
    if (version >= 4) {
        readableVarMods = stream.getString();
        conciseVarMods = stream.getString();
    } else {
        if (version == 3) {
            const std::string source = stream.getString();
            const zv_quant_method& method = quantitation->getQuantitationMethod();
            // With components in the method, varMods is worked out from the stored text and the
            // first component. Without any, the stored text itself takes its place, except under
            // the average protocol, where varMods stays as read.
            if (method.getNumberOfComponents() > 0) {
                // A label beyond the end of the stored modifications is a damaged record.
                try {
                    varMods = quantitation->getLabelFree(peptideString, varMods, source,
                                                         *method.getComponentByNumber(0));
                } catch (const std::out_of_range&) {
                    return false;
                }
            } else if (!isAverageProtocol()) {
                varMods = source;
            }
        }
        // Has to follow the version 3 step above, which may still change varMods.
        readableVarMods = quantitation->getReadableVarMods(varMods);
        conciseVarMods = quantitation->getReadableVarModsConcise(varMods);
    }
    // The && chain runs in the order of the record, and each step starts where the one before it
    // stopped. The first failure ends the reading.
    const bool streamRead = loadComponentBlocks(stream, version, cacheFile) &&
                            loadHitBlocks(stream, version, hitMap) && loadRatios(stream) &&
                            !stream.isOverExhausted();
    if (!streamRead || !loadCacheRecord(cacheFile, chargeStateBody))
        return false;
    // Set only here, once both the main record and the cache record have given their parts.
    chargeStateData = zv_ms1quant_charge_state(chargeStateBody);
    return true;
}

bool Body::loadFromCdb(const zv_tinycdb& cdb, std::uint64_t n,
                       const std::shared_ptr<zv_cache_file>& cacheFile, const HitRefMap& hitMap) {
    const std::string key = keyOf(n);
    const std::string value = cdb.getValueFromKey(key);
    // An empty value is treated like a missing key, and the error names the index file and the
    // key.
    if (value.empty()) {
        quantitation->getErrorHandler()->setError(zv_errs::ERR_KTX_QUANT_CDB_MISSING_KEY,
                                                  cdb.getIndexFileName(), key);
        return false;
    }
    keyId = static_cast<int>(n);
    zv_cache_stream stream;
    stream.addBytes(value.data(), value.size());
    // The record must also be used up: bytes behind the last ratio mean that it was not read as it
    // was written, and are reported as a damaged match.
    if (loadStream(stream, cacheFile, hitMap) && stream.getBytesAvailable() == 0)
        return true;
    quantitation->getErrorHandler()->setError(zv_errs::ERR_KTX_QUANT_CDB_MATCH_STREAM,
                                              cacheFile ? cacheFile->getFileName() : "",
                                              cdb.getIndexFileName(), key);
    return false;
}

// XML.

bool Body::saveToXml(zv_XMLHelper& xml, const zv_XMLElement& element, bool multiFile,
                     bool fullDetail, const std::map<std::string, double>& divisors) const {
    const bool average = isAverageProtocol();
    xml.setValueInt(element, "id", keyId, true);
    xml.setValueInt(element, "firstXICscanID", firstXicScanId, true);
    xml.setValueInt(element, "lastXICscanID", lastXicScanId, true);
    xml.setValueInt(element, "chargeState", chargeState, true);
    xml.setValueDoubleExact(element, "displayIntensity", displayIntensity, true, kXmlPrecision);
    xml.setValue(
        element, "chargeType",
        zv_ms1quant_match::getXmlCode(static_cast<zv_ms1quant_match::chargeType>(chargeType)),
        true);
    // loadFromXml undoes this with unescapeString. The characters in kReadableKept stay as they
    // are, so the text remains legible in the file.
    xml.setValue(element, "readableVarmodStr",
                 kestrix_internal::escapeString2(readableVarMods, kReadableKept), true);
    xml.setValue(element, "pepStr", peptideString, true);
    xml.setValue(element, "varMods", varMods, true);
    // Left out for a single file; loadFromXml then takes 1 as the source.
    if (multiFile)
        xml.setValueInt(element, "DatasourceID", dataSourceId, true);

    for (const zv_ms1quant_match_component& component : components) {
        const ComponentBody& body = component.getBody();
        for (std::uint64_t position = 0; position < body.records.size(); ++position) {
            // multiFile decides whether the xic is written with its indexes, and fullDetail
            // whether its points are included. Under the average protocol the partner is called
            // "XIC", a name that loadFromXml clears again.
            body.saveToXml(xml, xml.createChildElement(element, "partner"), peptideString, varMods,
                           position, multiFile, fullDetail, average ? "XIC" : "", *quantitation);
        }
    }
    saveMatrixXml(xml, xml.createChildElement(element, "correctionMatrixJI"), correctionMatrix,
                  fullDetail);
    saveMatrixXml(xml, xml.createChildElement(element, "predictionMatrix"), predictionMatrix,
                  fullDetail);
    saveMatrixXml(xml, xml.createChildElement(element, "perfectObservedSpectrum"),
                  perfectObservedMatrix, fullDetail);
    // The m/z values are written as a matrix of one column, so that they share the matrix code;
    // loadFromXml takes them back from column 0.
    saveMatrixXml(xml, xml.createChildElement(element, "calcMoverZ"),
                  zv_matrix::columnMatrix(chargeStateData.getCalcMz()), fullDetail);
    chargeStateData.getBody().saveToXml(xml, xml.createChildElement(element, "chargeStateData"),
                                        fullDetail);

    const zv_quant_method& method = quantitation->getQuantitationMethod();
    const std::vector<std::string> names = ratioNames();
    for (const std::string& name : names) {
        if (const zv_ms1quant_match_ratio* ratio = getPeptideRatio(name)) {
            ratio->getBody().saveToXml(xml, xml.createChildElement(element, "originalRatio"),
                                       method, true, false, divisors);
        }
    }
    for (const HitRef& hit : hits) {
        const zv_XMLElement hitElement = xml.createChildElement(element, "hitRatios");
        xml.setValueInt(hitElement, "hitNumber", hit.first, true);
        // 0 is left out because it is the default when reading.
        if (hit.second != 0)
            xml.setValueInt(hitElement, "memberNumber", hit.second, true);
        for (const std::string& name : names) {
            const zv_ms1quant_match_ratio* ratio = getPeptideRatio(name);
            if (ratio == nullptr)
                continue;
            // A copy carries the hit's flags, so that the match's own ratio keeps its own.
            zv_ms1quant_match_ratio_body marked = ratio->getBody();
            marked.include = !isHitRatioSet(excluded, hit, name);
            marked.usedForAverage = isHitRatioSet(usedForAverage, hit, name);
            marked.saveToXml(xml, xml.createChildElement(hitElement, "ratio"), method, false,
                             isHitRatioSet(outliers, hit, name), divisors);
        }
    }
    return true;
}

// Reads what saveToXml writes, in an order that matters: the charge must be known before the
// partners, which work out their masses with it, and the charge state data before its m/z values.
// Members are filled along the way, so a match that failed to load should be dropped.
bool Body::loadFromXml(zv_XMLHelper& xml, const zv_XMLElement& element, const HitRefMap& hitMap) {
    if (quantitation == nullptr)
        return false;
    const bool average = isAverageProtocol();
    keyId = xml.getAttributeInt(element, "id", true, 0);
    // XML carries the data itself, so no cache record belongs to this match until saveToCache
    // writes one.
    cacheRecordId = -1;
    firstXicScanId = xml.getAttributeInt(element, "firstXICscanID", true, 0);
    lastXicScanId = xml.getAttributeInt(element, "lastXICscanID", true, 0);
    chargeState = xml.getAttributeInt(element, "chargeState", true, 0);
    displayIntensity = xml.getAttributeDoubleExact(element, "displayIntensity", true, 0);
    chargeType =
        zv_ms1quant_match::getCodeFromXml(xml.getAttributeString(element, "chargeType", true));
    readableVarMods = kestrix_internal::unescapeString(
        xml.getAttributeString(element, "readableVarmodStr", true));
    peptideString = xml.getAttributeString(element, "pepStr", true);
    varMods = xml.getAttributeString(element, "varMods", true);
    dataSourceId = xml.getAttributeInt(element, "DatasourceID", false, 1);
    if (!xml.isValid())
        return false;
    // A match added later takes the id after the highest, so no id read may be the last one.
    if (keyId == std::numeric_limits<int>::max()) {
        quantitation->getErrorHandler()->setError(zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT, "id",
                                                  "peptideMatch " + std::to_string(keyId) +
                                                      ", which leaves no id for the next match");
        return false;
    }
    // The concise text is not in the XML and is derived from varMods.
    conciseVarMods = quantitation->getReadableVarModsConcise(varMods);

    const zv_XMLElement chargeStateElement = xml.getChildElement(element, "chargeStateData");
    zv_ms1quant_charge_state_body chargeStateBody;
    if (chargeStateElement.isNull() || !chargeStateBody.loadFromXml(xml, chargeStateElement))
        return false;
    chargeStateData = zv_ms1quant_charge_state(chargeStateBody);

    zv_matrix calcMz;
    // The order has to match kMatchMatrixElements, because the loop below pairs names and targets
    // by index. The m/z values come last, in a local matrix, as they end up in chargeStateData and
    // not in a member matrix.
    zv_matrix* const targets[] = {&correctionMatrix, &perfectObservedMatrix, &predictionMatrix,
                                  &calcMz};
    zv_errs& errors = *quantitation->getErrorHandler();
    for (std::size_t m = 0; m < std::size(targets); ++m) {
        if (!loadMatrixXml(xml, element, kestrix_internal::kMatchMatrixElements[m], *targets[m],
                           errors))
            return false;
    }
    // A matrix written without detail is empty: there are no m/z values to give.
    chargeStateData.getCalcMz() = calcMz.sizei() > 0 ? calcMz[0] : std::vector<double>();

    for (const zv_XMLElement& partner : xml.getChildElements(element, "partner")) {
        ComponentBody component;
        if (!component.loadFromXml(xml, partner, chargeState))
            return false;
        if (average)
            component.name.clear();
        insertComponent(component);
    }
    for (const zv_XMLElement& original : xml.getChildElements(element, "originalRatio")) {
        zv_ms1quant_match_ratio_body ratio;
        if (!ratio.loadFromXml(xml, original))
            return false;
        if (average)
            ratio.ratioName.clear();
        peptideRatios.insert_or_assign(ratio.ratioName, zv_ms1quant_match_ratio(ratio));
    }
    for (const zv_XMLElement& hitElement : xml.getChildElements(element, "hitRatios")) {
        // The braces fix the order of the two reads. Without a memberNumber the member is 0, the
        // value for which the writer leaves it out.
        HitRef hit{xml.getAttributeInt(hitElement, "hitNumber", true, 0),
                   xml.getAttributeInt(hitElement, "memberNumber", false, 0)};
        // A hit that convertHitkey rejects is passed over with its ratios and does not fail the
        // load. Nothing is out of step afterwards, as each hit has an element of its own.
        if (!convertHitkey(hit, hitMap))
            continue;
        hits.insert(hit);
        for (const zv_XMLElement& ratio : xml.getChildElements(hitElement, "ratio")) {
            if (!xml.isValid())
                return false;
            std::string name = xml.getAttributeString(ratio, "ratio", true);
            if (average)
                name.clear();
            // "inc" becomes its opposite, an entry in the excluded set, while "bold" carries the
            // mark for use in the average. Only these states are taken from the hit's ratio; its
            // values come from originalRatio.
            const bool included = xml.getAttributeBool(ratio, "inc", true, false);
            const bool usedForAverageHere = xml.getAttributeBool(ratio, "bold", true, false);
            bool outlier = false;
            if (!zv_ms1quant_match_ratio_body::loadRatioStatesFromXml(xml, ratio, nullptr,
                                                                      outlier) ||
                !xml.isValid())
                return false;
            if (!included)
                setHitRatioSet(excluded, hit, name);
            if (usedForAverageHere)
                setHitRatioSet(usedForAverage, hit, name);
            if (outlier)
                setHitRatioSet(outliers, hit, name);
        }
    }
    // Catches an attribute that was bad or missing in a step above that did not test for it.
    return xml.isValid();
}

} // namespace zentavo

namespace kestrix_internal {

using zentavo::zv_errs;

// Checks the sizes before anything is built from them, so that a few characters of XML cannot
// demand a huge matrix. Missing or unreadable sizes give nullopt without a new entry in `errors`,
// while impossible ones are reported there.
std::optional<MatrixShape> readMatrixShape(zv_XMLHelper& xml, const zv_XMLElement& element,
                                           zv_errs& errors) {
    const int columns = xml.getAttributeInt(element, "col_size", true, 0);
    const int rows = xml.getAttributeInt(element, "row_size", true, 0);
    if (!xml.isValid())
        return std::nullopt;
    // Each size is checked alone too: a matrix of no rows has no elements but is still built
    // column by column, and one of no columns still builds its column of rows.
    const auto fits = [](int size) {
        return size >= 0 && static_cast<std::uint64_t>(size) <= kMaxXmlMatrixElements;
    };
    // Both sizes come from int, so their product fits in 64 bits and the comparison cannot be
    // fooled by overflow.
    if (fits(columns) && fits(rows) &&
        static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows) <=
            kMaxXmlMatrixElements)
        return MatrixShape{static_cast<std::uint64_t>(columns), static_cast<std::uint64_t>(rows)};
    // Picks the attribute to name in the error. It is row_size only when the rows alone are out of
    // bounds; if the columns are, or if each size is fine but the product is too large, it is
    // col_size.
    const bool columnsWrong = !fits(columns) || fits(rows);
    errors.setError(zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT,
                    columnsWrong ? "col_size" : "row_size",
                    xml.getNodeName(element) + " of " + std::to_string(columns) + " columns by " +
                        std::to_string(rows) + " rows, where at most " +
                        std::to_string(kMaxXmlMatrixElements) + " elements can be");
    return std::nullopt;
}

} // namespace kestrix_internal
