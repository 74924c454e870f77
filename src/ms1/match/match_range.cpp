/*
 * Keeps a start and an end, each a time paired with a scan number, in a body that the constructors
 * allocate. A range begins as a single point or as a copy of a filled body, and extend then widens
 * it. saveToXml writes it as two texts, which the loader of the component parses back.
 */
#include "kestrix/ms1/match_range.hpp"
#include "platform/numbers.hpp"
#include "xml/helper.hpp"

#include <string>

namespace zentavo {

using Body = zv_ms1quant_match_range_body;

zv_ms1quant_match_range::zv_ms1quant_match_range() : zv_handle(new Body) {}

zv_ms1quant_match_range::zv_ms1quant_match_range(int scan, double rt) : zv_handle(new Body) {
    data().startScan = data().endScan = scan;
    data().startRt = data().endRt = rt;
}

zv_ms1quant_match_range::zv_ms1quant_match_range(const Body& body) : zv_handle(new Body(body)) {}

zv_ms1quant_match_range::~zv_ms1quant_match_range() = default;

// The time alone decides, and the scan goes along with it. For a range of 10 to 12, a time of 9
// moves the start, 13 moves the end, and 11 or 12 changes nothing. This relies on the start not
// lying after the end.
void zv_ms1quant_match_range::extend(int scan, double rt) {
    Body& range = data();
    if (rt < range.startRt) {
        range.startRt = rt;
        range.startScan = scan;
    } else if (rt > range.endRt) {
        range.endRt = rt;
        range.endScan = scan;
    }
}

void zv_ms1quant_match_range::getRt(double& start, double& end) const {
    start = getBody().startRt;
    end = getBody().endRt;
}

void zv_ms1quant_match_range::getScan(int& start, int& end) const {
    start = getBody().startScan;
    end = getBody().endScan;
}

void zv_ms1quant_match_range::saveToXml(kestrix_internal::zv_XMLHelper& xml,
                                        const kestrix_internal::zv_XMLElement& element) const {
    constexpr int kRtDigits = 8;
    const Body& range = getBody();
    std::string rt = kestrix_internal::formatGeneral(range.startRt, kRtDigits);
    std::string scan = std::to_string(range.startScan);
    // A single scan is written without an end, whatever the two times say.
    if (range.startScan != range.endScan) {
        rt += "-" + kestrix_internal::formatGeneral(range.endRt, kRtDigits);
        scan += "-" + std::to_string(range.endScan);
    }
    xml.setValue(element, "rt", rt, true);
    xml.setValue(element, "scan", scan, true);
}

const Body& zv_ms1quant_match_range::getBody() const {
    return static_cast<const Body&>(*body());
}

Body& zv_ms1quant_match_range::data() {
    return static_cast<Body&>(*body());
}

} // namespace zentavo
