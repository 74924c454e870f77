#pragma once

#include "kestrix/platform/handle.hpp"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrix_internal {
class zv_XMLElement;
class zv_XMLHelper;
class zv_XmlWriter;
} // namespace kestrix_internal

namespace zentavo {

class zv_cache_file;
class zv_cache_stream;

/// One point of an extracted ion chromatogram: a survey scan's retention time, its scan number and
/// the intensity of the traced m/z in it.
class zv_xic_point {
public:
    zv_xic_point() = default;
    zv_xic_point(double rt, int scanId, double intensity)
        : rt_(rt), scanId_(scanId), intensity_(intensity) {}

    double getRt() const { return rt_; }
    int getScanId() const { return scanId_; }
    double getIntensity() const { return intensity_; }
    void setRt(double rt) { rt_ = rt; }
    void setScanId(int scanId) { scanId_ = scanId; }
    void setIntensity(double intensity) { intensity_ = intensity; }

    bool operator==(const zv_xic_point&) const = default;

private:
    double rt_ = 0;
    std::int32_t scanId_ = 0;
    double intensity_ = 0;
};

class zv_xic_body;

/// An extracted ion chromatogram: the intensity of one partner's m/z over the survey scans of one
/// data file, with the bounds of the whole trace, of the integration region and of the peak.
///
/// Each bound is kept three ways: as a position in the list of points (from 0, -1 when unset), as
/// a scan number, and, when `getUseTimeShift` is true, as a retention time after an elution-time
/// shift. Points are counted from 1 in `getPoint`.
///
/// The points of a large result live in a cache container file: the chromatogram then holds only
/// its header and the number of its points record, and reads the points on first use. At most
/// 1000 such chromatograms keep their points in memory in the whole process; reading one more
/// drops the points of the one read longest ago, which reads them again when next asked.
///
/// Copies share one body and see each other's changes; a chromatogram made from a body has a body
/// of its own. Everything that touches the points is done under one process-wide lock, so
/// chromatograms (even copies of one) may be read from several threads at once, while another
/// thread's reading drops their points. The other fields are plain: change them from one thread.
class zv_xic : public zv_handle {
public:
    /// The outcome of peak picking. There is no 2.
    enum peakState : std::int32_t {
        PEAK_STATE_UNKNOWN = 0,
        PEAK_STATE_OK = 1,
        PEAK_STATE_DISCARD = 3,
    };

    /// No points, every index -1, every scan number 0, peak state unknown, no cache file.
    zv_xic();
    /// A new body, a copy of `body`.
    explicit zv_xic(const zv_xic_body& body);
    /// Shares `body`, which was made with `new`.
    explicit zv_xic(zv_xic_body* body);
    ~zv_xic() override;
    zv_xic(const zv_xic&) = default;
    zv_xic& operator=(const zv_xic&) = default;

    /// Makes this body a copy of the other's; does nothing for null.
    void copyFrom(const zv_xic* other);
    /// Lets go of the body and takes a new default one.
    void defaultValues();

    zv_xic_body* body();
    const zv_xic_body* body() const;

    int getStartIndex() const;
    int getEndIndex() const;
    int getPeakStartIndex() const;
    int getPeakEndIndex() const;
    int getRegionStartIndex() const;
    int getRegionEndIndex() const;
    void setStartIndex(int index);
    void setEndIndex(int index);
    void setPeakStartIndex(int index);
    /// Stores at most the position of the last point in memory (-1 when none is).
    void setPeakEndIndex(int index);
    void setRegionStartIndex(int index);
    /// Stores at most the position of the last point in memory (-1 when none is).
    void setRegionEndIndex(int index);

    int getStartScanId() const;
    int getEndScanId() const;
    int getPeakStartScanId() const;
    int getPeakEndScanId() const;
    int getRegionStartScanId() const;
    int getRegionEndScanId() const;
    /// Also marks the points as carrying scan numbers.
    void setStartScanId(int scanId);
    /// Also marks the points as carrying scan numbers.
    void setEndScanId(int scanId);
    void setPeakStartScanId(int scanId);
    void setPeakEndScanId(int scanId);
    void setRegionStartScanId(int scanId);
    void setRegionEndScanId(int scanId);

    double getRtPeakStart() const;
    double getRtPeakEnd() const;
    double getRtRegionStart() const;
    double getRtRegionEnd() const;
    /// The shift that was added to the retention times of this trace.
    double getElutionTimeShift() const;
    void setRtPeakStart(double rt);
    void setRtPeakEnd(double rt);
    /// Also marks the points as carrying retention times.
    void setRtRegionStart(double rt);
    /// Also marks the points as carrying retention times.
    void setRtRegionEnd(double rt);
    void setElutionTimeShift(double shift);

    /// Whether the retention times of the bounds and the shift are meaningful.
    bool getUseTimeShift() const;
    void setUseTimeShift(bool use);

    peakState getPeakState() const;
    void setPeakState(peakState state);

    /// The file in which the points record lives, shared with its other users; null for none.
    /// Nothing is read or dropped.
    void setCacheFile(std::shared_ptr<zv_cache_file> file);

    /// Whether none of the six indexes is -1.
    bool hasIndexes() const;

    /// Reads the points first when they are not in memory. A failed read leaves whatever it read.
    int getNumPoints() const;
    /// The `n`th point (from 1), read first when not in memory. False, with the outputs untouched,
    /// when there is no such point.
    bool getPoint(int n, double& rt, int& scanId, double& intensity) const;

    /// "ok", "discard", or "unknown" for any other value.
    static std::string getXmlCode(peakState state);
    /// PEAK_STATE_OK for "ok", PEAK_STATE_DISCARD for "discard", otherwise PEAK_STATE_UNKNOWN.
    static peakState getCodeFromXml(const std::string& text);

protected:
    /// The points, read first when they are not in memory, for a producer to fill. Hold the
    /// reference only while no other thread reads chromatograms from a cache file: theirs may drop
    /// these points.
    std::vector<zv_xic_point>& getPoints();
    const std::vector<zv_xic_point>& getPoints() const;

private:
    zv_xic_body& data();
    const zv_xic_body& data() const;
};

/// The stored fields of `zv_xic`, and its three stored forms.
///
/// Points record, in a cache container file: version 1, the count N and N intensities, a marker 1,
/// then the retention times twice (as texts of six significant digits and as doubles) and the scan
/// numbers, each list preceded by its count, which is N or 0.
///
/// Header record, inside the stream of the component that owns the chromatogram: version 1, the
/// number of the points record (64 bits), 1 for "indexes follow", the six indexes, the six scan
/// numbers, the peak state, the use-time-shift flag and, when it is set, the shift and the four
/// retention times.
///
/// XML: an "xic" element whose attributes are the bounds ("XICPeakStart" and its kin, with "_idx"
/// for the indexes), "peakState", "useTimeShift" and the retention times, with one "intensity"
/// child a point ("v", and "rt" and "scanid" when the points carry them).
class zv_xic_body : public zv_body {
public:
    zv_xic_body();
    zv_xic_body(const zv_xic_body& other);
    /// Copies every field and the points. The cache file is shared, and a body that thereby holds
    /// cached points counts among the 1000.
    zv_xic_body& operator=(const zv_xic_body& other);
    ~zv_xic_body() override;

    /// Drops the points and takes `file` as the place to read them from on first use. True.
    bool loadCache(std::shared_ptr<zv_cache_file> file);
    /// Reads the points record. False without a cache file (nothing changes then), when the record
    /// cannot be read, and when it is damaged: its counts disagree, or bytes are left or missing.
    bool loadCacheData() const;
    /// Frees the points, which are read again when next asked for.
    void dropCacheData() const;
    /// Appends a new points record to `file`, which becomes the place of the points. Points that
    /// are not in memory are read first; when that fails, nothing is written and the record
    /// number stays. The record written before stays in the file.
    bool saveToCache(const std::shared_ptr<zv_cache_file>& file) const;

    /// False, having read nothing more, for a version other than 1. Running out of data is left
    /// for the caller to see in the stream. Points and cache file are not touched.
    bool loadStream(zv_cache_stream& stream);
    bool saveToStream(zv_cache_stream& stream) const;

    /// Reads an "xic" element into a chromatogram held in memory only. False when a required
    /// attribute is absent or unreadable; the points read so far are kept.
    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element);
    /// Reads the one "xic" child of `parent`; false when there is none or more than one.
    bool loadFromXmlParent(kestrix_internal::zv_XMLHelper& xml,
                           const kestrix_internal::zv_XMLElement& parent);
    /// Writes the chromatogram into the "xic" element that the caller made. False, with nothing
    /// written, when points are asked for and cannot be read.
    bool saveToXml(kestrix_internal::zv_XmlWriter& xml,
                   const kestrix_internal::zv_XMLElement& element, bool withIndexes,
                   bool withPoints) const;

    // Mutable because saving to a cache file gives the points a new record.
    mutable std::int64_t recordId = 0;
    std::int32_t peakStartIndex = -1;
    std::int32_t peakEndIndex = -1;
    std::int32_t regionStartIndex = -1;
    std::int32_t regionEndIndex = -1;
    std::int32_t startIndex = -1;
    std::int32_t endIndex = -1;
    std::int32_t peakStartScanId = 0;
    std::int32_t peakEndScanId = 0;
    std::int32_t regionStartScanId = 0;
    std::int32_t regionEndScanId = 0;
    std::int32_t startScanId = 0;
    std::int32_t endScanId = 0;
    zv_xic::peakState peakState = zv_xic::PEAK_STATE_UNKNOWN;
    bool useTimeShift = false;
    double elutionTimeShift = 0;
    double rtPeakStart = 0;
    double rtPeakEnd = 0;
    double rtRegionStart = 0;
    double rtRegionEnd = 0;

private:
    friend class zv_xic;
    struct Queue;
    using QueuePosition = std::list<const zv_xic_body*>::iterator;

    static Queue& loadedQueue();
    void enterQueue() const;
    void leaveQueue() const;
    void dropPoints() const;
    bool readPoints() const;
    bool ensurePoints() const;

    // The cache file and everything below is guarded by the queue's lock.
    mutable std::shared_ptr<zv_cache_file> cacheFile_;
    mutable bool loaded_ = true;
    mutable std::vector<zv_xic_point> points_;
    mutable bool hasRetentionTimes_ = false;
    mutable bool hasScanIds_ = false;
    mutable std::optional<QueuePosition> queuePosition_;
};

} // namespace zentavo
