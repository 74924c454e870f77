/*
 * Holds a chromatogram's header fields and its points, and moves both between memory, a binary
 * cache and XML. The header travels through loadStream and saveToStream, while the points have a
 * cache record of their own, found by recordId and read on first use through ensurePoints. Bodies
 * whose points can be read again from a cache file stand in one process-wide queue, and when it is
 * full the front one gives up its points. One lock guards that queue and the points of all bodies.
 * The zv_xic methods at the end are a thin handle over the body.
 */
#include "kestrix/ms1/xic.hpp"

#include "kestrix/platform/mutex.hpp"
#include "kestrix/storage/cache_file.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "platform/numbers.hpp"
#include "xml/helper.hpp"

#include <algorithm>
#include <array>
#include <mutex>

namespace zentavo {

namespace {

using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;
using kestrix_internal::zv_XmlWriter;
using Body = zv_xic_body;

// readPoints and loadStream accept only the version written here, so a change to either record's
// layout needs a new number for that record.
constexpr int kPointsVersion = 1;
constexpr int kPointsMarker = 1;
constexpr int kHeaderVersion = 1;
// Limits how many bodies keep cached points at once; enterQueue evicts before it would go beyond
// this.
constexpr std::size_t kMaxLoadedBodies = 1000;
constexpr int kRtTextDigits = 6;
constexpr int kXmlPrecision = 6;
constexpr const char* kXicElement = "xic";
constexpr const char* kPointElement = "intensity";
// Serves for scan ids and also as the least space one time text is taken to need in the record.
constexpr std::size_t kIntBytes = 4;
constexpr std::size_t kDoubleBytes = 8;

// Pairs an XML attribute with the member it fills, so that copying, the binary header and the XML
// code loop over the same tables and a new field cannot be forgotten in one of them. The order of
// a table is part of the binary layout.
struct IntField {
    const char* xmlName;
    std::int32_t Body::*field;
};

// In the order of the header record and of the XML attributes.
constexpr std::array<IntField, 6> kIndexes{{
    {"XICPeakStart_idx", &Body::peakStartIndex},
    {"XICPeakEnd_idx", &Body::peakEndIndex},
    {"XICRegionStart_idx", &Body::regionStartIndex},
    {"XICRegionEnd_idx", &Body::regionEndIndex},
    {"XICStart_idx", &Body::startIndex},
    {"XICEnd_idx", &Body::endIndex},
}};

// Follows the indexes in the header record. Unlike them, these are required in the XML and have no
// marker for absence in the binary form.
constexpr std::array<IntField, 6> kScanIds{{
    {"XICPeakStart", &Body::peakStartScanId},
    {"XICPeakEnd", &Body::peakEndScanId},
    {"XICRegionStart", &Body::regionStartScanId},
    {"XICRegionEnd", &Body::regionEndScanId},
    {"XICStart", &Body::startScanId},
    {"XICEnd", &Body::endScanId},
}};

struct DoubleField {
    const char* xmlName;
    double Body::*field;
};

// Stored in the binary header and in the XML only while useTimeShift is set; otherwise the values
// stay in memory alone.
constexpr std::array<DoubleField, 5> kTimes{{
    {"ElutionTimeShiftTime", &Body::elutionTimeShift},
    {"rtXICPeakStart", &Body::rtPeakStart},
    {"rtXICPeakEnd", &Body::rtPeakEnd},
    {"rtXICRegionStart", &Body::rtRegionStart},
    {"rtXICRegionEnd", &Body::rtRegionEnd},
}};

/// Whether a count read from a record is 0 or `expected`.
bool isNoneOrAll(int count, int expected) {
    // An optional column is either missing or has one value for each point: with 20 points, 0 and
    // 20 pass and 19 fails.
    return count == 0 || count == expected;
}

/// Whether `count` values of `width` bytes each can still be in the stream, so that a damaged
/// count never sizes anything beyond what the record holds.
bool fits(const zv_cache_stream& stream, int count, std::size_t width) {
    // The sign is tested first, since a negative count would become huge in the cast. The product
    // is taken in 64 bits: 1000 values of 8 bytes need 8000 bytes, and even the largest count
    // cannot overflow.
    return count >= 0 && static_cast<std::uint64_t>(count) * width <= stream.getBytesAvailable();
}

} // namespace

/// The bodies whose cached points are in memory, read longest ago first, and the lock of every
/// body's points. Never destroyed, so that chromatograms held in static objects can still leave it
/// while the process exits.
struct zv_xic_body::Queue {
    // Has to be recursive: loadCacheData, for one, holds it while leaveQueue and enterQueue take
    // it again.
    NARROW_CHAR_PAL::CriticalSection lock;
    std::list<const zv_xic_body*> bodies;
};

zv_xic_body::Queue& zv_xic_body::loadedQueue() {
    static Queue& queue = *new Queue;
    return queue;
}

zv_xic_body::zv_xic_body() = default;

zv_xic_body::zv_xic_body(const zv_xic_body& other) : zv_body(other) {
    *this = other;
}

// Copies the header, the cache file and whatever points are in memory, without reading any from
// the cache. queuePosition_ is not copied, because it names this body's own place in the queue.
zv_xic_body& zv_xic_body::operator=(const zv_xic_body& other) {
    const std::lock_guard lock(loadedQueue().lock);
    recordId = other.recordId;
    for (const auto& index : kIndexes)
        this->*index.field = other.*index.field;
    for (const auto& scanId : kScanIds)
        this->*scanId.field = other.*scanId.field;
    peakState = other.peakState;
    useTimeShift = other.useTimeShift;
    for (const auto& time : kTimes)
        this->*time.field = other.*time.field;
    cacheFile_ = other.cacheFile_;
    loaded_ = other.loaded_;
    if (this != &other)
        points_ = other.points_;
    hasRetentionTimes_ = other.hasRetentionTimes_;
    hasScanIds_ = other.hasScanIds_;
    // Only points that a cache file can supply again may be evicted, so a body without a file
    // stays out of the queue. The points are already copied here, so it does no harm to them if
    // making room evicts `other`.
    if (cacheFile_ && loaded_)
        enterQueue();
    else
        leaveQueue();
    return *this;
}

// The queue holds plain pointers, so a body has to leave it before its memory goes.
zv_xic_body::~zv_xic_body() {
    dropCacheData();
}

// Puts this body at the end of the queue, the place that is evicted last. A body already queued is
// moved by splice, which keeps its stored iterator valid.
void zv_xic_body::enterQueue() const {
    Queue& queue = loadedQueue();
    const std::lock_guard lock(queue.lock);
    if (queuePosition_) {
        queue.bodies.splice(queue.bodies.end(), queue.bodies, *queuePosition_);
        return;
    }
    // The front body takes itself out through leaveQueue, so a queue of 1000 falls to 999 before
    // this body is inserted and never grows past the limit.
    if (queue.bodies.size() >= kMaxLoadedBodies)
        queue.bodies.front()->dropCacheData();
    queuePosition_ = queue.bodies.insert(queue.bodies.end(), this);
}

// Does nothing for a body that is not queued, so callers need not check first. The reset matters
// because an erased iterator must not be used by a later enterQueue.
void zv_xic_body::leaveQueue() const {
    Queue& queue = loadedQueue();
    const std::lock_guard lock(queue.lock);
    if (queuePosition_) {
        queue.bodies.erase(*queuePosition_);
        queuePosition_.reset();
    }
}

// Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
// With loaded_ false, the next ensurePoints goes to the cache again.
void zv_xic_body::dropPoints() const {
    loaded_ = false;
    std::vector<zv_xic_point>().swap(points_);
}

// Const, because eviction changes only what is held in memory and not the header. Without a cache
// file the points are gone for good, as nothing can read them back.
void zv_xic_body::dropCacheData() const {
    const std::lock_guard lock(loadedQueue().lock);
    leaveQueue();
    dropPoints();
}

// Only attaches the file; the points are read by the first ensurePoints. The old points go first,
// since they belong to the previous file and would otherwise be taken for the new one's.
bool zv_xic_body::loadCache(std::shared_ptr<zv_cache_file> file) {
    const std::lock_guard lock(loadedQueue().lock);
    dropCacheData();
    cacheFile_ = std::move(file);
    return true;
}

// Reads the points afresh even if some are in memory. A body without a cache file is left
// untouched, which protects points that came from XML or were set by hand.
bool zv_xic_body::loadCacheData() const {
    const std::lock_guard lock(loadedQueue().lock);
    if (!cacheFile_)
        return false;
    leaveQueue();
    dropPoints();
    hasRetentionTimes_ = false;
    hasScanIds_ = false;
    // loaded_ stays false after a failed read, so the next ensurePoints tries again, and the body
    // stays out of the queue.
    if (!readPoints())
        return false;
    enterQueue();
    loaded_ = true;
    return true;
}

// Reads the record that saveToCache writes: version, count, intensities, marker, then three
// columns that each start with their own count. For 3 points with times but no scan ids, that is
// 1, 3, three doubles, 1, 3, three texts, 3, three doubles and 0. The caller holds the lock and
// has checked cacheFile_.
bool zv_xic_body::readPoints() const {
    zv_cache_stream stream;
    stream.setId(recordId);
    if (!cacheFile_->readStream(stream))
        return false;
    if (stream.getInt32() != kPointsVersion)
        return false;
    const int count = stream.getInt32();
    // Must come before the resize, or a damaged count could ask for gigabytes.
    if (!fits(stream, count, kDoubleBytes))
        return false;
    points_.resize(static_cast<std::size_t>(count));
    for (auto& point : points_)
        point.setIntensity(stream.getDouble());
    if (stream.getInt32() != kPointsMarker)
        return false;

    // Times are stored twice, as text and as doubles. Where both columns are present, the doubles
    // are read later and replace the rounded values from the text.
    const int textCount = stream.getInt32();
    hasRetentionTimes_ = textCount != 0;
    if (!isNoneOrAll(textCount, count) || !fits(stream, textCount, kIntBytes))
        return false;
    for (int i = 0; i < textCount; ++i)
        points_[i].setRt(kestrix_internal::toDouble(stream.getString()));

    const int timeCount = stream.getInt32();
    hasRetentionTimes_ = hasRetentionTimes_ || timeCount != 0;
    if (!isNoneOrAll(timeCount, count) || !fits(stream, timeCount, kDoubleBytes))
        return false;
    for (int i = 0; i < timeCount; ++i)
        points_[i].setRt(stream.getDouble());

    const int scanCount = stream.getInt32();
    hasScanIds_ = scanCount != 0;
    if (!isNoneOrAll(scanCount, count) || !fits(stream, scanCount, kIntBytes))
        return false;
    for (int i = 0; i < scanCount; ++i)
        points_[i].setScanId(stream.getInt32());
    // A record with bytes left over, or one that ended too early, counts as unreadable even if
    // each column looked right.
    return stream.getBytesAvailable() == 0 && !stream.isOverExhausted();
}

// Callers hold the lock. Points already in memory are used without touching the queue, so its
// order follows loading and copying, not every access.
bool zv_xic_body::ensurePoints() const {
    return loaded_ || loadCacheData();
}

bool zv_xic_body::saveToCache(const std::shared_ptr<zv_cache_file>& file) const {
    const std::lock_guard lock(loadedQueue().lock);
    // Points that could not be read must not be replaced by an empty record.
    if (!ensurePoints() && cacheFile_)
        return false;
    // The two flags apply to the whole chromatogram: a column is written for all points or for
    // none, which is what readPoints demands.
    const int count = static_cast<int>(points_.size());
    const int timeCount = hasRetentionTimes_ ? count : 0;
    const int scanCount = hasScanIds_ ? count : 0;
    zv_cache_stream stream;
    stream.add(kPointsVersion);
    stream.add(count);
    for (const auto& point : points_)
        stream.add(point.getIntensity());
    stream.add(kPointsMarker);
    // The text column and the exact one have the same count, so both are present or both are
    // empty.
    stream.add(timeCount);
    for (int i = 0; i < timeCount; ++i)
        stream.add(kestrix_internal::formatGeneral(points_[i].getRt(), kRtTextDigits));
    stream.add(timeCount);
    for (int i = 0; i < timeCount; ++i)
        stream.add(points_[i].getRt());
    stream.add(scanCount);
    for (int i = 0; i < scanCount; ++i)
        stream.add(points_[i].getScanId());

    // Without a file nothing is written and the result is false. The id is taken from the stream
    // after the write, so the header has to be saved after the points if its recordId is to lead
    // to this record.
    const bool written = file && file->writeStream(stream);
    recordId = stream.getId();
    cacheFile_ = file;
    return written;
}

// Mirrors saveToStream field by field, so the two must change together. Members whose part is
// absent, the indexes or the times, keep the values they had.
bool zv_xic_body::loadStream(zv_cache_stream& stream) {
    if (stream.getInt32() != kHeaderVersion)
        return false;
    recordId = stream.getInt64();
    if (stream.getBool()) {
        for (const auto& index : kIndexes)
            this->*index.field = stream.getInt32();
    }
    for (const auto& scanId : kScanIds)
        this->*scanId.field = stream.getInt32();
    peakState = static_cast<zv_xic::peakState>(stream.getInt32());
    useTimeShift = stream.getBool();
    if (useTimeShift) {
        for (const auto& time : kTimes)
            this->*time.field = stream.getDouble();
    }
    return true;
}

bool zv_xic_body::saveToStream(zv_cache_stream& stream) const {
    stream.add(kHeaderVersion);
    stream.add(recordId);
    // Tells loadStream that the six indexes follow. They are written even when they are -1.
    stream.add(true);
    for (const auto& index : kIndexes)
        stream.add(this->*index.field);
    for (const auto& scanId : kScanIds)
        stream.add(this->*scanId.field);
    stream.add(static_cast<std::int32_t>(peakState));
    stream.add(useTimeShift);
    if (useTimeShift) {
        for (const auto& time : kTimes)
            stream.add(this->*time.field);
    }
    return true;
}

// Replaces the whole chromatogram by what the element holds. The old points and the cache file go
// first, so a document that fails halfway cannot leave the body pointing at its former record.
bool zv_xic_body::loadFromXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    const std::lock_guard lock(loadedQueue().lock);
    dropCacheData();
    cacheFile_.reset();
    recordId = -1;
    loaded_ = false;

    for (const auto& scanId : kScanIds)
        this->*scanId.field = xml.getAttributeInt(element, scanId.xmlName, true, 0);
    const std::string stateText = xml.getAttributeString(element, "peakState", true);
    // The first index attribute stands for all six: if it is there, the other five are required,
    // and if not, all become -1, which hasIndexes reports as absent.
    if (xml.hasAttribute(element, kIndexes.front().xmlName)) {
        for (const auto& index : kIndexes)
            this->*index.field = xml.getAttributeInt(element, index.xmlName, true, 0);
    } else {
        for (const auto& index : kIndexes)
            this->*index.field = -1;
    }
    peakState = zv_xic::getCodeFromXml(stateText);
    if (!xml.isValid())
        return false;
    useTimeShift = xml.getAttributeBool(element, "useTimeShift", false, false);
    if (!xml.isValid())
        return false;
    if (useTimeShift) {
        for (const auto& time : kTimes)
            this->*time.field = xml.getAttributeDouble(element, time.xmlName, true, 0.0);
        if (!xml.isValid())
            return false;
    }
    for (const auto& child : xml.getChildElements(element, kPointElement)) {
        const double intensity = xml.getAttributeDoubleExact(child, "v", true, 0.0);
        const int scanId = xml.getAttributeInt(child, "scanid", false, 0);
        const double rt = xml.getAttributeDouble(child, "rt", false, 0.0);
        hasRetentionTimes_ = rt != 0.0;
        hasScanIds_ = scanId != 0;
        if (!xml.isValid())
            return false;
        points_.emplace_back(rt, scanId, intensity);
    }
    // With no cache file the body does not enter the queue, so these points cannot be evicted.
    loaded_ = true;
    return true;
}

// Clears the body before looking for the element, so the old points are gone even when the parent
// has no such child or several and the result is false. The lock ends with the inner block;
// loadFromXml takes it again.
bool zv_xic_body::loadFromXmlParent(zv_XMLHelper& xml, const zv_XMLElement& parent) {
    {
        const std::lock_guard lock(loadedQueue().lock);
        dropCacheData();
        cacheFile_.reset();
    }
    if (xml.countChildElements(parent, kXicElement) != 1)
        return false;
    return loadFromXml(xml, xml.findChildElement(parent, kXicElement));
}

bool zv_xic_body::saveToXml(zv_XmlWriter& xml, const zv_XMLElement& element, bool withIndexes,
                            bool withPoints) const {
    const std::lock_guard lock(loadedQueue().lock);
    // Points that cannot be had matter only when they are to be written; a header alone is saved
    // regardless.
    if (!ensurePoints() && withPoints)
        return false;
    if (withIndexes) {
        for (const auto& index : kIndexes)
            xml.setValueInt(element, index.xmlName, this->*index.field, true);
    }
    for (const auto& scanId : kScanIds)
        xml.setValueInt(element, scanId.xmlName, this->*scanId.field, true);
    xml.setValue(element, "peakState", zv_xic::getXmlCode(peakState), true);
    xml.setValueBool(element, "useTimeShift", useTimeShift, true);
    if (useTimeShift) {
        for (const auto& time : kTimes)
            xml.setValueDoubleExact(element, time.xmlName, this->*time.field, true, kXmlPrecision);
    }
    if (withPoints) {
        for (const auto& point : points_) {
            const zv_XMLElement child = xml.createChildElement(element, kPointElement);
            xml.setValueDoubleExact(child, "v", point.getIntensity(), true, kXmlPrecision);
            // Leaving the attribute out, instead of writing 0, lets a reader tell that the
            // chromatogram has no times.
            if (hasRetentionTimes_)
                xml.setValueDouble(child, "rt", point.getRt(), true, kXmlPrecision);
            if (hasScanIds_)
                xml.setValueInt(child, "scanid", point.getScanId(), true);
        }
    }
    return true;
}

zv_xic::zv_xic() : zv_handle(new Body) {}

zv_xic::zv_xic(const Body& body) : zv_handle(new Body(body)) {}

zv_xic::zv_xic(Body* body) : zv_handle(body) {}

zv_xic::~zv_xic() = default;

// Assigns into the body this handle already has, and a null `other` changes nothing.
// defaultValues, by contrast, attaches a new body.
void zv_xic::copyFrom(const zv_xic* other) {
    if (other)
        data() = other->data();
}

void zv_xic::defaultValues() {
    attachBody(new Body);
}

// The cast holds because the constructors and defaultValues here give the handle nothing but a
// Body.
Body* zv_xic::body() {
    return static_cast<Body*>(zv_handle::body());
}
const Body* zv_xic::body() const {
    return static_cast<const Body*>(zv_handle::body());
}

Body& zv_xic::data() {
    return *body();
}
const Body& zv_xic::data() const {
    return *body();
}

int zv_xic::getStartIndex() const {
    return data().startIndex;
}
int zv_xic::getEndIndex() const {
    return data().endIndex;
}
int zv_xic::getPeakStartIndex() const {
    return data().peakStartIndex;
}
int zv_xic::getPeakEndIndex() const {
    return data().peakEndIndex;
}
int zv_xic::getRegionStartIndex() const {
    return data().regionStartIndex;
}
int zv_xic::getRegionEndIndex() const {
    return data().regionEndIndex;
}
void zv_xic::setStartIndex(int index) {
    data().startIndex = index;
}
void zv_xic::setEndIndex(int index) {
    data().endIndex = index;
}
void zv_xic::setPeakStartIndex(int index) {
    data().peakStartIndex = index;
}

namespace {

/// The position of the last point in memory, -1 when there is none.
int lastPosition(std::size_t pointCount) {
    // 5 points give 4 and none give -1. The cap keeps a larger size from overflowing the int.
    return static_cast<int>(std::min<std::size_t>(pointCount, INT32_MAX)) - 1;
}

} // namespace

// The index is cut to the last point in memory: with 5 points, 9 becomes 4. Nothing is read from
// the cache here, so load the points before setting it; with none in memory the result is at most
// -1.
void zv_xic::setPeakEndIndex(int index) {
    const std::lock_guard lock(Body::loadedQueue().lock);
    data().peakEndIndex = std::min(index, lastPosition(data().points_.size()));
}
void zv_xic::setRegionStartIndex(int index) {
    data().regionStartIndex = index;
}
void zv_xic::setRegionEndIndex(int index) {
    const std::lock_guard lock(Body::loadedQueue().lock);
    data().regionEndIndex = std::min(index, lastPosition(data().points_.size()));
}

int zv_xic::getStartScanId() const {
    return data().startScanId;
}
int zv_xic::getEndScanId() const {
    return data().endScanId;
}
int zv_xic::getPeakStartScanId() const {
    return data().peakStartScanId;
}
int zv_xic::getPeakEndScanId() const {
    return data().peakEndScanId;
}
int zv_xic::getRegionStartScanId() const {
    return data().regionStartScanId;
}
int zv_xic::getRegionEndScanId() const {
    return data().regionEndScanId;
}
// Also marks the points as having scan ids, so saving writes that column. The peak and region
// setters leave the flag alone. The lock is needed because loading from the cache sets the same
// flag.
void zv_xic::setStartScanId(int scanId) {
    const std::lock_guard lock(Body::loadedQueue().lock);
    data().startScanId = scanId;
    data().hasScanIds_ = true;
}
void zv_xic::setEndScanId(int scanId) {
    const std::lock_guard lock(Body::loadedQueue().lock);
    data().endScanId = scanId;
    data().hasScanIds_ = true;
}
void zv_xic::setPeakStartScanId(int scanId) {
    data().peakStartScanId = scanId;
}
void zv_xic::setPeakEndScanId(int scanId) {
    data().peakEndScanId = scanId;
}
void zv_xic::setRegionStartScanId(int scanId) {
    data().regionStartScanId = scanId;
}
void zv_xic::setRegionEndScanId(int scanId) {
    data().regionEndScanId = scanId;
}

double zv_xic::getRtPeakStart() const {
    return data().rtPeakStart;
}
double zv_xic::getRtPeakEnd() const {
    return data().rtPeakEnd;
}
double zv_xic::getRtRegionStart() const {
    return data().rtRegionStart;
}
double zv_xic::getRtRegionEnd() const {
    return data().rtRegionEnd;
}
double zv_xic::getElutionTimeShift() const {
    return data().elutionTimeShift;
}
void zv_xic::setRtPeakStart(double rt) {
    data().rtPeakStart = rt;
}
void zv_xic::setRtPeakEnd(double rt) {
    data().rtPeakEnd = rt;
}
// Marks the points as having times, as setRtRegionEnd does, so that saving includes the time
// columns.
void zv_xic::setRtRegionStart(double rt) {
    const std::lock_guard lock(Body::loadedQueue().lock);
    data().rtRegionStart = rt;
    data().hasRetentionTimes_ = true;
}
void zv_xic::setRtRegionEnd(double rt) {
    const std::lock_guard lock(Body::loadedQueue().lock);
    data().rtRegionEnd = rt;
    data().hasRetentionTimes_ = true;
}
void zv_xic::setElutionTimeShift(double shift) {
    data().elutionTimeShift = shift;
}

bool zv_xic::getUseTimeShift() const {
    return data().useTimeShift;
}
void zv_xic::setUseTimeShift(bool use) {
    data().useTimeShift = use;
}

zv_xic::peakState zv_xic::getPeakState() const {
    return data().peakState;
}
void zv_xic::setPeakState(peakState state) {
    data().peakState = state;
}

// Unlike loadCache, this keeps the points that are in memory and only changes where later reads
// go.
void zv_xic::setCacheFile(std::shared_ptr<zv_cache_file> file) {
    const std::lock_guard lock(Body::loadedQueue().lock);
    data().cacheFile_ = std::move(file);
}

// A single -1 among the six is enough for the answer to be false.
bool zv_xic::hasIndexes() const {
    const Body& fields = data();
    return std::ranges::none_of(kIndexes,
                                [&](const IntField& index) { return fields.*index.field == -1; });
}

int zv_xic::getNumPoints() const {
    const std::lock_guard lock(Body::loadedQueue().lock);
    data().ensurePoints();
    return static_cast<int>(data().points_.size());
}

// n counts from 1, so n = 1 gives points[0]. For 0, a negative n or one past the end, the three
// outputs keep their values.
bool zv_xic::getPoint(int n, double& rt, int& scanId, double& intensity) const {
    const std::lock_guard lock(Body::loadedQueue().lock);
    data().ensurePoints();
    const auto& points = data().points_;
    if (n < 1 || static_cast<std::size_t>(n) > points.size())
        return false;
    const zv_xic_point& point = points[static_cast<std::size_t>(n) - 1];
    rt = point.getRt();
    scanId = point.getScanId();
    intensity = point.getIntensity();
    return true;
}

std::vector<zv_xic_point>& zv_xic::getPoints() {
    const std::lock_guard lock(Body::loadedQueue().lock);
    data().ensurePoints();
    return data().points_;
}

const std::vector<zv_xic_point>& zv_xic::getPoints() const {
    const std::lock_guard lock(Body::loadedQueue().lock);
    data().ensurePoints();
    return data().points_;
}

std::string zv_xic::getXmlCode(peakState state) {
    switch (state) {
    case PEAK_STATE_OK:
        return "ok";
    case PEAK_STATE_DISCARD:
        return "discard";
    default:
        return "unknown";
    }
}

// The match is exact, and other text, including an empty one, becomes the unknown state instead of
// an error.
zv_xic::peakState zv_xic::getCodeFromXml(const std::string& text) {
    if (text == "ok")
        return PEAK_STATE_OK;
    if (text == "discard")
        return PEAK_STATE_DISCARD;
    return PEAK_STATE_UNKNOWN;
}

} // namespace zentavo
