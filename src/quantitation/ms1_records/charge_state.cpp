/*
 * Stores eight doubles, bucket areas keyed by file index and scan, and two lists, and converts
 * them between memory, binary streams and XML. The plain stream carries just the doubles and the
 * cache stream just the areas and lists, so a full binary copy needs both. XML carries the doubles
 * and, on request, the areas, but neither list. Areas that belong to no particular file sit under
 * the index -1, and when that entry is the sole one, lookups through the handle class let it
 * answer for every file.
 */
#include "kestrix/quantitation/ms1_records.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "xml/helper.hpp"

#include <array>
#include <iterator>
#include <string>

namespace zentavo {

namespace {

using Body = zv_ms1quant_charge_state_body;

constexpr int kStreamVersion = 1;
// Version 2 holds one bucket set per file. A lower version holds a single set with no file count
// or index, which loadFromCacheStream still reads.
constexpr int kCacheVersion = 2;
constexpr int kAllFiles = -1;
constexpr int kXmlPrecision = 6;

// Pairs an XML attribute name with a member pointer, so that one table drives stream and XML code
// in both directions. Adding or moving an entry changes the stream layout and calls for a new
// kStreamVersion.
struct DoubleField {
    const char* xmlName;
    double Body::*field;
};

// In the order of the stream record.
constexpr std::array<DoubleField, 8> kDoubleFields{{
    {"correctedMinSPPwidth", &Body::correctedMinSPPwidth},
    {"correctedMaxSPPwidth", &Body::correctedMaxSPPwidth},
    {"correctedSPPwidth", &Body::correctedSPPwidth},
    {"bucketWidth", &Body::bucketWidth},
    {"maxAlignment", &Body::maxAlignment},
    {"matchedRho", &Body::matchedRho},
    {"matchedFraction", &Body::matchedFraction},
    {"totalIntensity", &Body::totalIntensity},
}};

/// A required exact double: the bit-exact twin when there is one, else the decimal form.
double readExactDouble(kestrix_internal::zv_XMLHelper& xml,
                       const kestrix_internal::zv_XMLElement& element, const char* name) {
    // Looking for the twin first lets files that have just the decimal attribute load too. The
    // decimal form is required, so an element with neither is reported through the helper's
    // isValid, which the callers check.
    const std::string exactName = std::string(name) + kestrix_internal::kExactSuffix;
    if (xml.hasAttribute(element, exactName.c_str()))
        return xml.getAttributeDoubleExact(element, name, false, 0);
    return xml.getAttributeDouble(element, name, true, 0);
}

/// A count read from a stream, or -1 when it is negative or more than the bytes left could hold.
int readCount(zv_cache_stream& stream, unsigned int bytesPerItem) {
    const int count = stream.getInt32();
    // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 100 bytes
    // left and 12 per item, 100 / 12 gives 8, so a count of 8 passes and 9 gives -1.
    if (count < 0 || static_cast<unsigned int>(count) > stream.getBytesAvailable() / bytesPerItem)
        return -1;
    return count;
}

} // namespace

bool Body::loadFromStream(zv_cache_stream& stream) {
    if (stream.getInt32() != kStreamVersion)
        return false;
    for (const auto& field : kDoubleFields)
        this->*field.field = stream.getDouble();
    // One check after the loop covers all eight reads; on false some fields may already hold new
    // values.
    return !stream.isOverExhausted();
}

void Body::saveToStream(zv_cache_stream& stream) const {
    stream.add(kStreamVersion);
    for (const auto& field : kDoubleFields)
        stream.add(this->*field.field);
}

bool Body::loadFromCacheStream(zv_cache_stream& stream) {
    const int version = stream.getInt32();
    // Newer records are refused, while older ones go on to the layout with a single bucket set.
    if (version > kCacheVersion)
        return false;
    // A count that the rest of the record cannot hold marks it as damaged: nothing is sized by it.
    constexpr unsigned int kFileBytes = 8;    // file index and bucket count
    constexpr unsigned int kBucketBytes = 12; // scan and area
    // A file takes at least 8 bytes even with no buckets, so 80 bytes left allow at most 10 files.
    // The older layout counts as one file, stored under -1.
    const int files = version == kCacheVersion ? readCount(stream, kFileBytes) : 1;
    if (files < 0)
        return false;
    for (int file = 0; file < files; ++file) {
        const int fileIndex = version == kCacheVersion ? stream.getInt32() : kAllFiles;
        BucketAreas& areas = bucketAreas[fileIndex];
        // Clearing before the fill means that a file index occurring twice in the record keeps its
        // last set, not a mixture.
        areas.clear();
        const int buckets = readCount(stream, kBucketBytes);
        if (buckets < 0)
            return false;
        for (int bucket = 0; bucket < buckets; ++bucket) {
            const int scan = stream.getInt32();
            areas[scan] = stream.getDouble();
        }
    }
    const int masses = readCount(stream, sizeof(double));
    if (masses < 0)
        return false;
    calcMz.clear();
    for (int i = 0; i < masses; ++i)
        calcMz.push_back(stream.getDouble());
    const int components = readCount(stream, sizeof(std::int32_t));
    if (components < 0)
        return false;
    idx2Comp.clear();
    for (int i = 0; i < components; ++i)
        idx2Comp.push_back(stream.getInt32());
    // Leftover bytes mean that the counts did not describe the record, so they fail the load just
    // as a short record does. After false the body may be partly filled.
    return !stream.isOverExhausted() && stream.getBytesAvailable() == 0;
}

void Body::saveToCacheStream(zv_cache_stream& stream) const {
    // The current version is written even when the sole entry is the one under -1; that index is
    // then stored like any other.
    stream.add(kCacheVersion);
    stream.add(static_cast<int>(bucketAreas.size()));
    for (const auto& [fileIndex, areas] : bucketAreas) {
        stream.add(fileIndex);
        stream.add(static_cast<int>(areas.size()));
        for (const auto& [scan, area] : areas) {
            stream.add(scan);
            stream.add(area);
        }
    }
    stream.add(static_cast<int>(calcMz.size()));
    for (const double mz : calcMz)
        stream.add(mz);
    stream.add(static_cast<int>(idx2Comp.size()));
    for (const int component : idx2Comp)
        stream.add(component);
}

bool Body::loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                       const kestrix_internal::zv_XMLElement& element) {
    for (const auto& field : kDoubleFields)
        this->*field.field = readExactDouble(xml, element, field.xmlName);
    if (!xml.isValid())
        return false;
    for (const auto& bucket : xml.getChildElements(element, "bucketArea")) {
        // Saving leaves file_index out for areas under -1, and the default here puts them back
        // under that key.
        const int fileIndex = xml.getAttributeInt(bucket, "file_index", false, kAllFiles);
        const int scan = xml.getAttributeInt(bucket, "scan", true);
        const double area = readExactDouble(xml, bucket, "area");
        // Checked for each bucket, so that an element with a missing scan or area is not stored.
        // Buckets from earlier elements stay.
        if (!xml.isValid())
            return false;
        bucketAreas[fileIndex][scan] = area;
    }
    return true;
}

void Body::saveToXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element, bool includeBuckets) const {
    for (const auto& field : kDoubleFields)
        xml.setValueDoubleExact(element, field.xmlName, this->*field.field, true, kXmlPrecision);
    if (!includeBuckets)
        return;
    for (const auto& [fileIndex, areas] : bucketAreas) {
        // Each scan becomes an element of its own, so a file with no areas leaves no trace in XML,
        // although the cache stream keeps it with a count of 0.
        for (const auto& [scan, area] : areas) {
            const auto bucket = xml.createChildElement(element, "bucketArea");
            if (fileIndex != kAllFiles)
                xml.setValueInt(bucket, "file_index", fileIndex, true);
            xml.setValueInt(bucket, "scan", scan, true);
            xml.setValueDoubleExact(bucket, "area", area, true, kXmlPrecision);
        }
    }
}

zv_ms1quant_charge_state::zv_ms1quant_charge_state() : zv_handle(new Body) {}

zv_ms1quant_charge_state::zv_ms1quant_charge_state(
    double correctedMinSPPwidth, double correctedMaxSPPwidth, double correctedSPPwidth,
    double bucketWidth, double maxAlignment, double matchedRho, double matchedFraction,
    double totalIntensity, const Body::BucketsByFile& bucketAreas,
    const std::vector<double>& calcMz, const std::vector<int>& idx2Comp)
    : zv_handle(new Body) {
    Body& fields = data();
    fields.correctedMinSPPwidth = correctedMinSPPwidth;
    fields.correctedMaxSPPwidth = correctedMaxSPPwidth;
    fields.correctedSPPwidth = correctedSPPwidth;
    fields.bucketWidth = bucketWidth;
    fields.maxAlignment = maxAlignment;
    fields.matchedRho = matchedRho;
    fields.matchedFraction = matchedFraction;
    fields.totalIntensity = totalIntensity;
    fields.bucketAreas = bucketAreas;
    fields.calcMz = calcMz;
    fields.idx2Comp = idx2Comp;
}

zv_ms1quant_charge_state::zv_ms1quant_charge_state(const Body& body) : zv_handle(new Body(body)) {}

zv_ms1quant_charge_state::~zv_ms1quant_charge_state() = default;

double zv_ms1quant_charge_state::getCorrectedMinSPPwidth() const {
    return data().correctedMinSPPwidth;
}
void zv_ms1quant_charge_state::setCorrectedMinSPPwidth(double value) {
    data().correctedMinSPPwidth = value;
}
double zv_ms1quant_charge_state::getCorrectedMaxSPPwidth() const {
    return data().correctedMaxSPPwidth;
}
void zv_ms1quant_charge_state::setCorrectedMaxSPPwidth(double value) {
    data().correctedMaxSPPwidth = value;
}
double zv_ms1quant_charge_state::getCorrectedSPPwidth() const {
    return data().correctedSPPwidth;
}
void zv_ms1quant_charge_state::setCorrectedSPPwidth(double value) {
    data().correctedSPPwidth = value;
}
double zv_ms1quant_charge_state::getBucketWidth() const {
    return data().bucketWidth;
}
void zv_ms1quant_charge_state::setBucketWidth(double value) {
    data().bucketWidth = value;
}
double zv_ms1quant_charge_state::getMaxAlignment() const {
    return data().maxAlignment;
}
void zv_ms1quant_charge_state::setMaxAlignment(double value) {
    data().maxAlignment = value;
}
double zv_ms1quant_charge_state::getMatchedRho() const {
    return data().matchedRho;
}
void zv_ms1quant_charge_state::setMatchedRho(double value) {
    data().matchedRho = value;
}
double zv_ms1quant_charge_state::getMatchedFraction() const {
    return data().matchedFraction;
}
void zv_ms1quant_charge_state::setMatchedFraction(double value) {
    data().matchedFraction = value;
}
double zv_ms1quant_charge_state::getTotalIntensity() const {
    return data().totalIntensity;
}
void zv_ms1quant_charge_state::setTotalIntensity(double value) {
    data().totalIntensity = value;
}

// Finds the bucket set for a file. An entry under -1 that stands alone answers for any index; once
// there are other entries, just an exact index counts. The result is nullptr when there is no set,
// and callers have to test for it.
const Body::BucketAreas* zv_ms1quant_charge_state::resolve(int fileIndex) const {
    const auto& files = data().bucketAreas;
    if (files.size() == 1 && files.begin()->first == kAllFiles)
        return &files.begin()->second;
    const auto file = files.find(fileIndex);
    return file == files.end() ? nullptr : &file->second;
}

bool zv_ms1quant_charge_state::getBucket(int fileIndex, int n, unsigned int& scan,
                                         double& area) const {
    const auto* areas = resolve(fileIndex);
    // The number n counts from 1. With 3 buckets, n = 3 moves 2 steps from the start, while 0 and
    // 4 give false and leave scan and area untouched.
    if (!areas || n < 1 || static_cast<std::size_t>(n) > areas->size())
        return false;
    const auto bucket = std::next(areas->begin(), n - 1);
    scan = static_cast<unsigned int>(bucket->first);
    area = bucket->second;
    return true;
}

bool zv_ms1quant_charge_state::getBucket(int n, unsigned int& scan, double& area) const {
    // This finds something just when there is an entry under -1; areas stored under other indices
    // alone give false.
    return getBucket(kAllFiles, n, scan, area);
}

// Gives a writable set and, unlike resolve, adds an empty one for an index not yet present. While
// the -1 entry stands alone, asking for file 3 returns that shared set and adds nothing, so a
// change to it shows for every file.
Body::BucketAreas& zv_ms1quant_charge_state::getBucketAreas(int fileIndex) {
    auto& files = data().bucketAreas;
    if (files.size() == 1 && files.begin()->first == kAllFiles)
        return files.begin()->second;
    return files[fileIndex];
}

int zv_ms1quant_charge_state::getNumberOfBuckets(int fileIndex) const {
    const auto* areas = resolve(fileIndex);
    // An unknown file counts as having 0 buckets, the same as a file with an empty set.
    return areas ? static_cast<int>(areas->size()) : 0;
}

std::vector<double>& zv_ms1quant_charge_state::getCalcMz() {
    return data().calcMz;
}

const std::vector<double>& zv_ms1quant_charge_state::getCalcMz() const {
    return data().calcMz;
}

std::vector<int>& zv_ms1quant_charge_state::getIdx2Comp() {
    return data().idx2Comp;
}

int zv_ms1quant_charge_state::getIdx2Comp(std::uint64_t i) const {
    const auto& entries = data().idx2Comp;
    // The index counts from 0, unlike the bucket number in getBucket, and -1 marks one past the
    // end.
    return i < entries.size() ? entries[i] : -1;
}

const Body& zv_ms1quant_charge_state::getBody() const {
    return data();
}

Body& zv_ms1quant_charge_state::data() {
    // The constructors above each store a Body in the handle, which is what this unchecked cast
    // relies on.
    return static_cast<Body&>(*body());
}

const Body& zv_ms1quant_charge_state::data() const {
    return static_cast<const Body&>(*body());
}

} // namespace zentavo
