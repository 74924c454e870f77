/*
 * Holds the retention time, m/z, bin and query count limits behind a handle class, and moves them
 * to and from XML and the binary cache stream. Two tables of member pointers drive the four load
 * and save functions, so both formats cover the same eight fields. The public getters and setters
 * reach the same body through the handle, and a loaded value shows up in them directly. Setters
 * store what they are given without comparing minimum and maximum.
 */
#include "kestrix/ms1/time_align_limits.hpp"

#include "kestrix/storage/cache_stream.hpp"
#include "platform/numbers.hpp"
#include "xml/helper.hpp"

#include <array>
#include <cmath>

namespace zentavo {

namespace {

using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;
using kestrix_internal::zv_XmlWriter;
using Body = zv_ms1quant_time_align_limits_body;

constexpr int kXmlPrecision = 7;

// Pairs an XML attribute name with the member it fills, so that a loop can read or write the field
// through `this->*field.field`.
struct DoubleField {
    const char* xmlName;
    double Body::*field;
};

struct IntField {
    const char* xmlName;
    std::int32_t Body::*field;
};

// In the order of the stream record and of the XML attributes.
constexpr std::array<DoubleField, 4> kDoubles{{
    {"minRT", &Body::minRT},
    {"maxRT", &Body::maxRT},
    {"minMZ", &Body::minMZ},
    {"maxMZ", &Body::maxMZ},
}};

// Follows kDoubles in the stream record, which carries no field names. Swapping two entries would
// make stored records load into the wrong members with the byte count still matching; XML finds
// its values by name instead.
constexpr std::array<IntField, 4> kInts{{
    {"minBinNum", &Body::minBinNum},
    {"maxBinNum", &Body::maxBinNum},
    {"numQueries", &Body::numQueries},
    {"numQueriesAboveThreshold", &Body::numQueriesAboveThreshold},
}};

// Halves round away from zero: 12.5 gives 13 and -12.5 gives -13. A plain cast of a double outside
// the int32 range would be undefined.
std::int32_t rounded(double rt) {
    return kestrix_internal::saturatingCast<std::int32_t>(std::round(rt));
}

} // namespace

// Does not read the "fraction" attribute that saveToXml writes. The result is true whatever the
// attributes hold.
bool Body::loadFromXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    for (const auto& field : kDoubles)
        this->*field.field = xml.getAttributeDoubleExact(element, field.xmlName, true, 0.0);
    for (const auto& field : kInts)
        this->*field.field = xml.getAttributeInt(element, field.xmlName, true, 0);
    return true;
}

bool Body::saveToXml(zv_XmlWriter& xml, const zv_XMLElement& element, int fraction) const {
    xml.setValueInt(element, "fraction", fraction, true);
    for (const auto& field : kDoubles)
        xml.setValueDoubleExact(element, field.xmlName, this->*field.field, true, kXmlPrecision);
    for (const auto& field : kInts)
        xml.setValueInt(element, field.xmlName, this->*field.field, true);
    return true;
}

// Expects the version to have been consumed already. Returns true even when the stream runs short,
// so the caller has to check the stream afterwards, as loadFractions does with `finish`.
bool Body::loadStream(zv_cache_stream& stream) {
    for (const auto& field : kDoubles)
        this->*field.field = stream.getDouble();
    for (const auto& field : kInts)
        this->*field.field = stream.getInt32();
    return true;
}

bool Body::saveToStream(zv_cache_stream& stream) const {
    for (const auto& field : kDoubles)
        stream.add(this->*field.field);
    for (const auto& field : kInts)
        stream.add(this->*field.field);
    return true;
}

zv_ms1quant_time_align_limits::zv_ms1quant_time_align_limits() : zv_handle(new Body) {}

zv_ms1quant_time_align_limits::~zv_ms1quant_time_align_limits() = default;

// The downcast is unchecked and relies on the handle holding the Body that the constructor gave
// it.
Body& zv_ms1quant_time_align_limits::body() {
    return static_cast<Body&>(*zv_handle::body());
}
const Body& zv_ms1quant_time_align_limits::body() const {
    return static_cast<const Body&>(*zv_handle::body());
}

double zv_ms1quant_time_align_limits::getMinRT() const {
    return body().minRT;
}
double zv_ms1quant_time_align_limits::getMaxRT() const {
    return body().maxRT;
}
double zv_ms1quant_time_align_limits::getMinMZ() const {
    return body().minMZ;
}
double zv_ms1quant_time_align_limits::getMaxMZ() const {
    return body().maxMZ;
}
void zv_ms1quant_time_align_limits::setMinRT(double rt) {
    body().minRT = rt;
}
void zv_ms1quant_time_align_limits::setMaxRT(double rt) {
    body().maxRT = rt;
}
void zv_ms1quant_time_align_limits::setMinMZ(double mz) {
    body().minMZ = mz;
}
void zv_ms1quant_time_align_limits::setMaxMZ(double mz) {
    body().maxMZ = mz;
}

std::int32_t zv_ms1quant_time_align_limits::getCombinedMinBinNum() const {
    return body().minBinNum;
}
std::int32_t zv_ms1quant_time_align_limits::getCombinedMaxBinNum() const {
    return body().maxBinNum;
}
void zv_ms1quant_time_align_limits::setMinBinNum(std::int32_t bin) {
    body().minBinNum = bin;
}
void zv_ms1quant_time_align_limits::setMaxBinNum(std::int32_t bin) {
    body().maxBinNum = bin;
}

std::int32_t zv_ms1quant_time_align_limits::getNumQueries() const {
    return body().numQueries;
}
void zv_ms1quant_time_align_limits::setNumQueries(std::int32_t count) {
    body().numQueries = count;
}
std::int32_t zv_ms1quant_time_align_limits::getNumQueriesAboveThreshold() const {
    return body().numQueriesAboveThreshold;
}
void zv_ms1quant_time_align_limits::setNumQueriesAboveThreshold(std::int32_t count) {
    body().numQueriesAboveThreshold = count;
}

// Rounds to nearest, not outward: limits of 10.6 and 20.4 are reported as 11 and 20, while
// getMinRT and getMaxRT return the stored doubles.
std::int32_t zv_ms1quant_time_align_limits::getCombinedMinRT() const {
    return rounded(body().minRT);
}
std::int32_t zv_ms1quant_time_align_limits::getCombinedMaxRT() const {
    return rounded(body().maxRT);
}

} // namespace zentavo
