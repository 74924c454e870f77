#pragma once

#include "kestrix/platform/handle.hpp"

#include <cstdint>

namespace kestrix_internal {
class zv_XMLElement;
class zv_XMLHelper;
class zv_XmlWriter;
} // namespace kestrix_internal

namespace zentavo {

class zv_cache_stream;

/// The stored fields of `zv_ms1quant_time_align_limits`, and its stored forms.
///
/// XML: the attributes "minRT", "maxRT", "minMZ", "maxMZ" (with their bit-exact "_b" twins),
/// "minBinNum", "maxBinNum", "numQueries" and "numQueriesAboveThreshold" of a "limits" element,
/// which also carries the "fraction" that its writer is given. Stream: the four doubles and the
/// four integers in that order, 48 bytes, without a version of their own.
class zv_ms1quant_time_align_limits_body : public zv_body {
public:
    /// Reads every attribute but "fraction". True; an absent or unreadable value is recorded on
    /// the helper's error list and read as 0.
    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element);
    bool saveToXml(kestrix_internal::zv_XmlWriter& xml,
                   const kestrix_internal::zv_XMLElement& element, int fraction) const;
    /// True; running out of data leaves 0 in the fields not read, for the caller to see in the
    /// stream.
    bool loadStream(zv_cache_stream& stream);
    bool saveToStream(zv_cache_stream& stream) const;

    double minRT = 1.7976931348623157e308;
    double maxRT = 0;
    double minMZ = 1.7976931348623157e308;
    double maxMZ = 0;
    std::int32_t minBinNum = 0;
    std::int32_t maxBinNum = 0;
    std::int32_t numQueries = 0;
    std::int32_t numQueriesAboveThreshold = 0;
};

/// What a fraction of an experiment spans, for retention-time alignment: the range of retention
/// times and of m/z values seen in its raw files, its first and last m/z bin (an m/z truncated to
/// an integer and divided by the alignment's bin size), and how many queries it had, in all and
/// above the alignment's threshold.
///
/// The minima start at the largest double and the maxima at 0, so that the first value offered to
/// either wins. Copies share one body; the alignment fills it.
class zv_ms1quant_time_align_limits : public zv_handle {
public:
    /// The step, in retention-time units, of the grid on which shifts are kept.
    static constexpr std::int32_t combinedRTinterval = 1;

    zv_ms1quant_time_align_limits();
    ~zv_ms1quant_time_align_limits() override;
    zv_ms1quant_time_align_limits(const zv_ms1quant_time_align_limits&) = default;
    zv_ms1quant_time_align_limits& operator=(const zv_ms1quant_time_align_limits&) = default;

    double getMinRT() const;
    double getMaxRT() const;
    double getMinMZ() const;
    double getMaxMZ() const;
    void setMinRT(double rt);
    void setMaxRT(double rt);
    void setMinMZ(double mz);
    void setMaxMZ(double mz);

    std::int32_t getCombinedMinBinNum() const;
    std::int32_t getCombinedMaxBinNum() const;
    void setMinBinNum(std::int32_t bin);
    void setMaxBinNum(std::int32_t bin);

    std::int32_t getNumQueries() const;
    void setNumQueries(std::int32_t count);
    std::int32_t getNumQueriesAboveThreshold() const;
    void setNumQueriesAboveThreshold(std::int32_t count);

    /// The least retention time rounded to the nearest integer, halves away from zero; a time
    /// beyond the range of 32-bit integers gives the nearest end of it.
    std::int32_t getCombinedMinRT() const;
    /// The greatest retention time, rounded alike.
    std::int32_t getCombinedMaxRT() const;

    zv_ms1quant_time_align_limits_body& body();
    const zv_ms1quant_time_align_limits_body& body() const;
};

} // namespace zentavo
