#pragma once

#include "kestrix/platform/handle.hpp"

namespace kestrix_internal {
class zv_XMLElement;
class zv_XMLHelper;
} // namespace kestrix_internal

namespace zentavo {

/// The stored fields of `zv_ms1quant_match_range`.
class zv_ms1quant_match_range_body : public zv_body {
public:
    double startRt = 0;
    double endRt = 0;
    int startScan = 0;
    int endScan = 0;
};

/// Where the chromatogram peak of a label partner lies: from a start to an end retention time
/// (in the units of the chromatogram's points) and from a start to an end scan number.
///
/// Copies share one body and see each other's changes; a range made from a body has a body of its
/// own. A range belongs to one thread at a time.
class zv_ms1quant_match_range : public zv_handle {
public:
    /// A range of 0.0 to 0.0 and scan 0 to 0; callers make ranges from a scan and a time.
    zv_ms1quant_match_range();
    /// The one scan at one time.
    zv_ms1quant_match_range(int scan, double rt);
    explicit zv_ms1quant_match_range(const zv_ms1quant_match_range_body& body);
    ~zv_ms1quant_match_range() override;
    zv_ms1quant_match_range(const zv_ms1quant_match_range&) = default;
    zv_ms1quant_match_range& operator=(const zv_ms1quant_match_range&) = default;

    /// Widens the range to a point before its start or after its end; a point within changes
    /// nothing. A point before the start moves the start, even when it also lies after the end.
    void extend(int scan, double rt);
    void getRt(double& start, double& end) const;
    void getScan(int& start, int& end) const;

    /// The attributes "rt" and "scan" of a "range" element: the start retention time with eight
    /// significant digits, and the start scan; each followed by "-" and the end when the start and
    /// end scans differ ("31.5-32.125" and "812-830").
    void saveToXml(kestrix_internal::zv_XMLHelper& xml,
                   const kestrix_internal::zv_XMLElement& element) const;

    const zv_ms1quant_match_range_body& getBody() const;

private:
    zv_ms1quant_match_range_body& data();
};

} // namespace zentavo
