#pragma once

#include "kestrix/platform/handle.hpp"

#include <map>
#include <string>
#include <vector>

namespace kestrix_internal {
class zv_XMLElement;
class zv_XMLHelper;
} // namespace kestrix_internal

namespace zentavo {

class zv_cache_stream;
class zv_quant_method;

/// The stored fields of `zv_fitexy_result`.
class zv_fitexy_result_body : public zv_body {
public:
    /// Version 1 and the eight doubles in the order below: always 68 bytes.
    void saveToStream(zv_cache_stream& stream) const;
    /// False, with every field 0.0, for another version; false also when the stream runs out.
    bool loadFromStream(zv_cache_stream& stream);

    double sigmaX = 0;
    double sigmaY = 0;
    double a = 0;
    double sigmaA = 0;
    double b = 0;
    double sigmaB = 0;
    double chi2 = 0;
    double q = 0;
};

/// A straight line y = a + b x fitted to points that have errors in both coordinates: intercept
/// `a`, slope `b`, their standard deviations, the chi-square of the fit and the probability `q`
/// that a chi-square as poor arises by chance, with the x and y uncertainties that went into it.
///
/// A value: it has no setters, and a changed fit is a new object. Copies share one body.
class zv_fitexy_result : public zv_handle {
public:
    /// Every value 0.0.
    zv_fitexy_result();
    zv_fitexy_result(double sigmaX, double sigmaY, double a, double sigmaA, double b, double sigmaB,
                     double chi2, double q);
    explicit zv_fitexy_result(const zv_fitexy_result_body& body);
    ~zv_fitexy_result() override;
    zv_fitexy_result(const zv_fitexy_result&) = default;
    zv_fitexy_result& operator=(const zv_fitexy_result&) = default;

    double getSigmaX() const;
    double getSigmaY() const;
    double getA() const;
    double getSigmaA() const;
    double getB() const;
    double getSigmaB() const;
    double getChi2() const;
    double getQ() const;

    const zv_fitexy_result_body& getBody() const;
};

class zv_ms1quant_match_ratio_body;

/// One peptide ratio of a precursor (MS1) quantitation match: the value of one of the method's
/// report ratios, a quality figure, flags, the reasons (status bits) for which it failed a quality
/// test, and the straight-line fit from which it came, when there was one.
///
/// Flags: "valid" means the value is meaningful, "set" that a value was stored, "included" that it
/// counts towards protein ratios, "used for average" that the average protocol uses it.
///
/// Copies share one body and see each other's changes; a ratio made from a body has a body of its
/// own. A ratio belongs to one thread at a time.
class zv_ms1quant_match_ratio : public zv_handle {
public:
    /// The status bits. `RS_VALID_FLAGS` is every bit that a ratio keeps; `RS_EMPTY` is none.
    enum ratioStatusCode : int {
        RS_EMPTY = 0,
        RS_OK = 0x001,                      ///< "ok"
        RS_ISOLATEDPRECURSORFAILED = 0x002, ///< the precursor's share of its signal is too low
        RS_INTEFERENCEFAILED = 0x004,       ///< its peaks correlate too poorly
        RS_NODATA = 0x008,                  ///< no ratio could be calculated
        RS_FITEXYSIGMA = 0x010,             ///< the fit's standard error is too high
        RS_NEGATIVERATIO = 0x020,           ///< below zero
        RS_INFINITERATIO = 0x040,           ///< the denominator was zero
        RS_ZERORATIO = 0x080,               ///< zero
        RS_DO_NOT_USE = 0x100,              ///< not to be used; it has no XML text
        RS_TOTALINTENSITYFAILED = 0x200,    ///< its intensity is too low
        RS_VALID_FLAGS = 0x2ff,
    };

    /// An empty ratio: no name, 0.0, every flag false, status 0, no fit.
    zv_ms1quant_match_ratio();
    explicit zv_ms1quant_match_ratio(const zv_ms1quant_match_ratio_body& body);
    ~zv_ms1quant_match_ratio() override;
    zv_ms1quant_match_ratio(const zv_ms1quant_match_ratio&) = default;
    zv_ms1quant_match_ratio& operator=(const zv_ms1quant_match_ratio&) = default;

    /// The name of the method's report ratio.
    std::string getRatioName() const;
    double getValue() const;
    double getQuality() const;
    /// The status bits, `ratioStatusCode` values or-ed together.
    int getStatus() const;
    /// The bits of the status, lowest first; empty for 0.
    std::vector<ratioStatusCode> getStatusList() const;
    bool isValid() const;
    bool isSet() const;
    bool isIncluded() const;
    bool isUsedForAverage() const;

    /// Whether the ratio has a fit; if so, `fit` is made to share it, else left as it was.
    bool getFitexy(zv_fitexy_result& fit) const;

    /// Stores a value, which makes the ratio set and valid and clears its status.
    void setValue(const std::string& name, double value, double quality, bool usedForAverage,
                  bool include);
    /// Keeps only the bits of `RS_VALID_FLAGS`.
    void setStatus(int status);
    void setValid(bool valid);
    void setInclude(bool include);
    /// Shares `fit`.
    void setFitexy(const zv_fitexy_result& fit);

    /// The text that stands for a single status bit in XML, such as "ok". Empty for 0, for
    /// `RS_DO_NOT_USE`, for `RS_VALID_FLAGS` and for combinations. The texts are kept as stored
    /// files have them, "StdErrAboveTreshold" included.
    static std::string getXmlCode(ratioStatusCode code);
    /// The bit whose text equals `text` exactly, letter case included; 0 for any other.
    static ratioStatusCode getCodeFromXml(const std::string& text);
    /// The threshold of `method` that the test behind a bit compares with: for
    /// `RS_ISOLATEDPRECURSORFAILED` and `RS_TOTALINTENSITYFAILED` one of the method's quality, for
    /// `RS_INTEFERENCEFAILED` (matched rho) and `RS_FITEXYSIGMA` (elution-profile correlation) one
    /// of its integration. False, with 0.0, for the other bits, and when the method lacks that
    /// part.
    static bool getCodeInfo(ratioStatusCode code, const zv_quant_method& method, double& threshold);

    const zv_ms1quant_match_ratio_body& getBody() const;

private:
    zv_ms1quant_match_ratio_body& data();
    const zv_ms1quant_match_ratio_body& data() const;
};

/// The stored fields of `zv_ms1quant_match_ratio`, and its stored forms.
///
/// XML: a "ratio" element with the attributes "ratio", "valid", "set", "inc", "quality", "value"
/// and "bold" (used for average); a "fitexy" child for the fit; and "ratioStatus" children, one a
/// status bit, whose "state" is the bit's XML text and "info" the threshold behind it, if any. A
/// "ratioStatus" whose state is "OutlierRatio" marks a ratio that the quantitation rejected as an
/// outlier; it is no status bit. Doubles are written with six decimals and again, bit for bit, as
/// base64 under the name followed by "_b"; readers require that second form. Readers record an
/// absent or unreadable attribute on the helper's error list and are then false.
///
/// Cache stream: version 1, the four flags, quality, value, status, then the fit's record (68
/// bytes), written whether or not the ratio has a fit.
class zv_ms1quant_match_ratio_body : public zv_body {
public:
    /// Reads a "ratio" element. An "OutlierRatio" mark is passed over. The status is taken as it
    /// stands, unmasked. The fit is read from the first "fitexy" child, if there is one.
    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element);
    /// Writes the ratio into `element`. The fit is written only when `withFit` is true and there is
    /// one; an "OutlierRatio" mark precedes the status bits when `outlier` is true. The value
    /// written is 1e99 for an infinity, 0.0 for NaN, and otherwise divided by the entry of
    /// `divisors` under the ratio's name, unless there is none or it is 0.0.
    bool saveToXml(kestrix_internal::zv_XMLHelper& xml,
                   const kestrix_internal::zv_XMLElement& element, const zv_quant_method& method,
                   bool withFit, bool outlier, const std::map<std::string, double>& divisors) const;
    /// The status bits of the "ratioStatus" children of `element`, stored in `status` (which may be
    /// null) when the helper holds no error; unknown texts add nothing. `outlier` is set, never
    /// cleared, by an "OutlierRatio" mark. False, with `status` untouched, when the helper holds
    /// an error.
    static bool loadRatioStatesFromXml(kestrix_internal::zv_XMLHelper& xml,
                                       const kestrix_internal::zv_XMLElement& element, int* status,
                                       bool& outlier);

    /// False, with nothing read into the body, for a record of another version. A fit of another
    /// version leaves the fit all 0.0 and makes the result false, as does running out of data; the
    /// ratio's fields are read all the same. The ratio has a fit when its sigma x is not 0.0.
    bool loadStream(zv_cache_stream& stream);
    bool saveToStream(zv_cache_stream& stream) const;

    std::string ratioName;
    bool valid = false;
    bool set = false;
    bool include = false;
    bool usedForAverage = false;
    double quality = 0;
    double value = 0;
    int status = zv_ms1quant_match_ratio::RS_EMPTY;
    bool hasFit = false;
    zv_fitexy_result fit;
};

} // namespace zentavo
