/*
 * Holds a named ratio with its quality, flags, status bits and an optional fit, and reads and
 * writes it as XML or as a binary record. The status is one bit word in memory and in the stream,
 * but one child element per bit in XML, with texts and thresholds found through a shared table. On
 * the way to XML an infinite value becomes a marker, which loading turns back with the help of the
 * status bits. The binary record leaves out the ratio name, so loading it keeps the name the body
 * already has.
 */
#include "kestrix/quant_config/integration.hpp"
#include "kestrix/quant_config/method.hpp"
#include "kestrix/quant_config/quality.hpp"
#include "kestrix/quantitation/ms1_match_ratio.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "platform/numbers.hpp"
#include "xml/helper.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace zentavo {

namespace {

using Ratio = zv_ms1quant_match_ratio;
using RatioBody = zv_ms1quant_match_ratio_body;
using FitBody = zv_fitexy_result_body;
using kestrix_internal::zv_XMLElement;
using kestrix_internal::zv_XMLHelper;

// The ratio record and the fit record inside it have separate versions, and each reader accepts
// exactly its own.
constexpr int kRatioVersion = 1;
constexpr int kFitVersion = 1;
constexpr int kXmlPrecision = 6;
// What an infinite ratio is written as, for readers that take no infinity.
constexpr double kInfiniteRatioText = 1e99;
// An outlier gets a status element of its own with this text; it has no entry in kStatusBits.
constexpr const char* kOutlierState = "OutlierRatio";
constexpr const char* kStatusElement = "ratioStatus";
constexpr const char* kFitElement = "fitexy";

/// Where the method keeps the threshold that a status bit reports, as its text.
using ThresholdOf = std::optional<std::string> (*)(const zv_quant_method&);

std::optional<std::string> noThreshold(const zv_quant_method&) {
    return std::nullopt;
}
std::optional<std::string> isolatedPrecursorThreshold(const zv_quant_method& method) {
    // A method may have no quality section. The bit then has no threshold to report, which differs
    // from a threshold of 0.
    if (const auto* quality = method.getQuality())
        return quality->getIsolatedPrecursorThreshold();
    return std::nullopt;
}
std::optional<std::string> totalIntensityThreshold(const zv_quant_method& method) {
    if (const auto* quality = method.getQuality())
        return quality->getTotalIntensityThreshold();
    return std::nullopt;
}
std::optional<std::string> matchedRho(const zv_quant_method& method) {
    if (const auto* integration = method.getIntegration())
        return integration->getMatchedRho();
    return std::nullopt;
}
std::optional<std::string> elutionProfileCorrelationThreshold(const zv_quant_method& method) {
    if (const auto* integration = method.getIntegration())
        return integration->getElutionProfileCorrelationThreshold();
    return std::nullopt;
}

// Ties a status bit to its XML text and to the function that finds its threshold. Texts are looked
// up in both directions, so they must stay unique, and unchanged for stored files to load.
struct StatusBit {
    Ratio::ratioStatusCode code;
    const char* xmlText;
    ThresholdOf threshold;
};

constexpr std::array<StatusBit, 9> kStatusBits{{
    {Ratio::RS_OK, "ok", noThreshold},
    {Ratio::RS_ISOLATEDPRECURSORFAILED, "AreaFractionBelowThreshold", isolatedPrecursorThreshold},
    {Ratio::RS_INTEFERENCEFAILED, "PeakCorrBelowThreshold", matchedRho},
    {Ratio::RS_NODATA, "RatioUndefined", noThreshold},
    {Ratio::RS_FITEXYSIGMA, "StdErrAboveTreshold", elutionProfileCorrelationThreshold},
    {Ratio::RS_NEGATIVERATIO, "NegativeRatio", noThreshold},
    {Ratio::RS_INFINITERATIO, "InfiniteRatio", noThreshold},
    {Ratio::RS_ZERORATIO, "ZeroRatio", noThreshold},
    {Ratio::RS_TOTALINTENSITYFAILED, "TotalIntensityBelowThreshold", totalIntensityThreshold},
}};

// Compares the whole code and not a mask, so callers pass one bit at a time. The result is nullptr
// for a code outside the table.
const StatusBit* findBit(int code) {
    for (const auto& bit : kStatusBits) {
        if (bit.code == code)
            return &bit;
    }
    return nullptr;
}

// The stream holds no field names, so moving an entry in the table of these would swap values in
// stored records unless kFitVersion changes too.
struct FitField {
    const char* xmlName;
    double FitBody::*field;
};

// In the order of the stream record and of the XML attributes.
constexpr std::array<FitField, 8> kFitFields{{
    {"sigx", &FitBody::sigmaX},
    {"sigy", &FitBody::sigmaY},
    {"a", &FitBody::a},
    {"siga", &FitBody::sigmaA},
    {"b", &FitBody::b},
    {"sigb", &FitBody::sigmaB},
    {"chi2", &FitBody::chi2},
    {"q", &FitBody::q},
}};

double writtenValue(double value, const std::string& name,
                    const std::map<std::string, double>& divisors) {
    // This comes before the division because loadFromXml compares with the marker exactly, and a
    // divided marker would no longer match. Both signs give the same marker, so the sign has to
    // come from the status bits.
    if (std::isinf(value))
        return kInfiniteRatioText;
    // NaN is written as 0, and loading does not turn it back.
    if (std::isnan(value))
        return 0.0;
    const auto divisor = divisors.find(name);
    // A value of 3 with a divisor of 1.5 is written as 2. A name with no divisor, or with a
    // divisor of 0, keeps its value. Loading does not multiply back, so a reloaded ratio holds the
    // divided number.
    if (divisor != divisors.end() && divisor->second != 0.0)
        return value / divisor->second;
    return value;
}

} // namespace

void FitBody::saveToStream(zv_cache_stream& stream) const {
    stream.add(kFitVersion);
    for (const auto& field : kFitFields)
        stream.add(this->*field.field);
}

bool FitBody::loadFromStream(zv_cache_stream& stream) {
    // A record of another version resets all fields, so that no values from before the call stay
    // behind.
    if (stream.getInt32() != kFitVersion) {
        *this = FitBody();
        return false;
    }
    for (const auto& field : kFitFields)
        this->*field.field = stream.getDouble();
    return !stream.isOverExhausted();
}

zv_fitexy_result::zv_fitexy_result() : zv_handle(new FitBody) {}

zv_fitexy_result::zv_fitexy_result(double sigmaX, double sigmaY, double a, double sigmaA, double b,
                                   double sigmaB, double chi2, double q)
    : zv_handle(new FitBody) {
    auto& fields = static_cast<FitBody&>(*body());
    fields.sigmaX = sigmaX;
    fields.sigmaY = sigmaY;
    fields.a = a;
    fields.sigmaA = sigmaA;
    fields.b = b;
    fields.sigmaB = sigmaB;
    fields.chi2 = chi2;
    fields.q = q;
}

zv_fitexy_result::zv_fitexy_result(const FitBody& body) : zv_handle(new FitBody(body)) {}

zv_fitexy_result::~zv_fitexy_result() = default;

const FitBody& zv_fitexy_result::getBody() const {
    return static_cast<const FitBody&>(*body());
}

double zv_fitexy_result::getSigmaX() const {
    return getBody().sigmaX;
}
double zv_fitexy_result::getSigmaY() const {
    return getBody().sigmaY;
}
double zv_fitexy_result::getA() const {
    return getBody().a;
}
double zv_fitexy_result::getSigmaA() const {
    return getBody().sigmaA;
}
double zv_fitexy_result::getB() const {
    return getBody().b;
}
double zv_fitexy_result::getSigmaB() const {
    return getBody().sigmaB;
}
double zv_fitexy_result::getChi2() const {
    return getBody().chi2;
}
double zv_fitexy_result::getQ() const {
    return getBody().q;
}

bool RatioBody::loadFromXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    ratioName = xml.getAttributeString(element, "ratio", true);
    value = xml.getAttributeDoubleExact(element, "value", true, 0.0);
    quality = xml.getAttributeDoubleExact(element, "quality", true, 0.0);
    valid = xml.getAttributeBool(element, "valid", true, false);
    set = xml.getAttributeBool(element, "set", true, false);
    include = xml.getAttributeBool(element, "inc", true, false);
    usedForAverage = xml.getAttributeBool(element, "bold", false, false);
    if (!xml.isValid())
        return false;
    bool outlier = false; // the match reads outlier marks itself
    // The states have to be read before the value is examined below, since they decide whether the
    // marker means infinity and which sign it has.
    if (!loadRatioStatesFromXml(xml, element, &status, outlier))
        return false;
    // An infinite ratio was written as the marker, and its status says that it was infinite;
    // the status of one below zero says so too.
    if (value == kInfiniteRatioText && (status & zv_ms1quant_match_ratio::RS_INFINITERATIO) != 0) {
        // With the infinite bit alone the marker becomes +infinity, and with the negative bit as
        // well -infinity. A 1e99 without the infinite bit stays an ordinary number.
        const double infinity = std::numeric_limits<double>::infinity();
        value = (status & zv_ms1quant_match_ratio::RS_NEGATIVERATIO) != 0 ? -infinity : infinity;
    }
    // Cleared first, so that a body that is loaded again does not claim a fit that this element
    // lacks.
    hasFit = false;
    const zv_XMLElement fitElement = xml.findChildElement(element, kFitElement);
    if (!fitElement.isNull()) {
        FitBody read;
        for (const auto& field : kFitFields)
            read.*field.field = xml.getAttributeDoubleExact(fitElement, field.xmlName, true, 0.0);
        // The fit is read into a local and taken over whole, so an incomplete element leaves
        // hasFit false and no half-read fit.
        if (xml.isValid()) {
            hasFit = true;
            fit = zv_fitexy_result(read);
        }
    }
    return xml.isValid();
}

bool RatioBody::saveToXml(zv_XMLHelper& xml, const zv_XMLElement& element,
                          const zv_quant_method& method, bool withFit, bool outlier,
                          const std::map<std::string, double>& divisors) const {
    xml.setValue(element, "ratio", ratioName, true);
    xml.setValueBool(element, "valid", valid, true);
    xml.setValueBool(element, "set", set, true);
    xml.setValueBool(element, "inc", include, true);
    xml.setValueDoubleExact(element, "quality", quality, true, kXmlPrecision);
    xml.setValueDoubleExact(element, "value", writtenValue(value, ratioName, divisors), true,
                            kXmlPrecision);
    xml.setValueBool(element, "bold", usedForAverage, true);
    // Written just when the caller asks for it and there is a fit; loadFromXml takes a missing
    // element to mean that there is none.
    if (withFit && hasFit) {
        const zv_XMLElement fitElement = xml.createChildElement(element, kFitElement);
        const FitBody& fields = fit.getBody();
        for (const auto& field : kFitFields)
            xml.setValueDoubleExact(fitElement, field.xmlName, fields.*field.field, true,
                                    kXmlPrecision);
    }
    // The outlier mark comes from the caller, as it is not part of the status word.
    if (outlier)
        xml.setValue(xml.createChildElement(element, kStatusElement), "state", kOutlierState, true);
    // A wider type, so that the loop ends even for a status with its top bit set.
    for (std::int64_t bit = 1; bit <= status; bit <<= 1) {
        // A status of 5 gives elements for the bits 1 and 4 and skips 2.
        if ((status & bit) == 0)
            continue;
        const auto code = static_cast<Ratio::ratioStatusCode>(bit);
        const zv_XMLElement statusElement = xml.createChildElement(element, kStatusElement);
        xml.setValue(statusElement, "state", Ratio::getXmlCode(code), true);
        double threshold = 0;
        // Bits without a threshold in the method get no info attribute. Loading reads just the
        // state, so the number is there for other readers of the XML.
        if (Ratio::getCodeInfo(code, method, threshold))
            xml.setValueDoubleExact(statusElement, "info", threshold, true, kXmlPrecision);
    }
    return true;
}

bool RatioBody::loadRatioStatesFromXml(zv_XMLHelper& xml, const zv_XMLElement& element, int* status,
                                       bool& outlier) {
    // The bits gather in a local word and are handed over once all elements were read well, so a
    // failure leaves the caller's status alone. The status pointer may be null for a caller that
    // wants just the outlier mark. The outlier flag is raised but not lowered here, so the caller
    // must set it to false beforehand.
    int word = Ratio::RS_EMPTY;
    for (const auto& child : xml.getChildElements(element, kStatusElement)) {
        const std::string state = xml.getAttributeString(child, "state", true);
        if (state == kOutlierState)
            outlier = true;
        // The outlier text is not in the table, so it comes back as RS_EMPTY, just like an unknown
        // text.
        word |= Ratio::getCodeFromXml(state);
    }
    if (!xml.isValid())
        return false;
    if (status)
        *status = word;
    return true;
}

bool RatioBody::loadStream(zv_cache_stream& stream) {
    if (stream.getInt32() != kRatioVersion)
        return false;
    valid = stream.getBool();
    set = stream.getBool();
    include = stream.getBool();
    usedForAverage = stream.getBool();
    quality = stream.getDouble();
    value = stream.getDouble();
    // Bits outside the valid flags are dropped, as in setStatus.
    status = stream.getInt32() & Ratio::RS_VALID_FLAGS;
    FitBody read;
    // The check for running past the end inside this call is the one made for the whole record, so
    // its result decides the outcome.
    const bool fitRead = read.loadFromStream(stream);
    fit = zv_fitexy_result(read);
    // The record has no flag for a fit. A sigmaX of exactly 0 stands for none, and any other
    // value, NaN included, counts as a fit.
    hasFit = !(read.sigmaX == 0.0);
    return fitRead;
}

bool RatioBody::saveToStream(zv_cache_stream& stream) const {
    stream.add(kRatioVersion);
    stream.add(valid);
    stream.add(set);
    stream.add(include);
    stream.add(usedForAverage);
    stream.add(quality);
    stream.add(value);
    stream.add(status);
    // Written even when hasFit is false, because loadStream reads a fit unconditionally.
    fit.getBody().saveToStream(stream);
    return true;
}

zv_ms1quant_match_ratio::zv_ms1quant_match_ratio() : zv_handle(new RatioBody) {}

zv_ms1quant_match_ratio::zv_ms1quant_match_ratio(const RatioBody& body)
    : zv_handle(new RatioBody(body)) {}

zv_ms1quant_match_ratio::~zv_ms1quant_match_ratio() = default;

RatioBody& zv_ms1quant_match_ratio::data() {
    // Both constructors store a RatioBody in the handle, which this unchecked cast relies on.
    return static_cast<RatioBody&>(*body());
}
const RatioBody& zv_ms1quant_match_ratio::data() const {
    return static_cast<const RatioBody&>(*body());
}
const RatioBody& zv_ms1quant_match_ratio::getBody() const {
    return data();
}

std::string zv_ms1quant_match_ratio::getRatioName() const {
    return data().ratioName;
}
double zv_ms1quant_match_ratio::getValue() const {
    return data().value;
}
double zv_ms1quant_match_ratio::getQuality() const {
    return data().quality;
}
int zv_ms1quant_match_ratio::getStatus() const {
    return data().status;
}

std::vector<Ratio::ratioStatusCode> zv_ms1quant_match_ratio::getStatusList() const {
    std::vector<ratioStatusCode> bits;
    // Unsigned, so that a status with its top bit set is not taken for a negative number.
    const auto status = static_cast<std::uint32_t>(data().status);
    // Shifting the top bit gives 0, and the test for 0 then ends the loop. A status of 6 gives the
    // list 2, 4, in ascending order.
    for (std::uint32_t bit = 1; bit != 0 && bit <= status; bit <<= 1) {
        if (status & bit)
            bits.push_back(static_cast<ratioStatusCode>(bit));
    }
    return bits;
}

bool zv_ms1quant_match_ratio::isValid() const {
    return data().valid;
}
bool zv_ms1quant_match_ratio::isSet() const {
    return data().set;
}
bool zv_ms1quant_match_ratio::isIncluded() const {
    return data().include;
}
bool zv_ms1quant_match_ratio::isUsedForAverage() const {
    return data().usedForAverage;
}

bool zv_ms1quant_match_ratio::getFitexy(zv_fitexy_result& fit) const {
    // Without a fit the caller's object is left untouched, so the result must be tested before it
    // is used.
    if (!data().hasFit)
        return false;
    fit = data().fit;
    return true;
}

// Marks the ratio as set and valid and replaces the status with RS_EMPTY, so setStatus and
// setValid have to come after this call to take effect.
void zv_ms1quant_match_ratio::setValue(const std::string& name, double value, double quality,
                                       bool usedForAverage, bool include) {
    RatioBody& fields = data();
    fields.ratioName = name;
    fields.value = value;
    fields.quality = quality;
    fields.usedForAverage = usedForAverage;
    fields.include = include;
    fields.set = true;
    fields.valid = true;
    fields.status = RS_EMPTY;
}

void zv_ms1quant_match_ratio::setStatus(int status) {
    // Masking here keeps stray bits out of the word that the save methods and getStatusList walk
    // through.
    data().status = status & RS_VALID_FLAGS;
}
void zv_ms1quant_match_ratio::setValid(bool valid) {
    data().valid = valid;
}
void zv_ms1quant_match_ratio::setInclude(bool include) {
    data().include = include;
}
void zv_ms1quant_match_ratio::setFitexy(const zv_fitexy_result& fit) {
    data().fit = fit;
    data().hasFit = true;
}

std::string zv_ms1quant_match_ratio::getXmlCode(ratioStatusCode code) {
    const StatusBit* bit = findBit(code);
    // A code outside the table gives an empty text rather than a failure.
    return bit ? bit->xmlText : "";
}

Ratio::ratioStatusCode zv_ms1quant_match_ratio::getCodeFromXml(const std::string& text) {
    for (const auto& bit : kStatusBits) {
        if (text == bit.xmlText)
            return bit.code;
    }
    return RS_EMPTY;
}

bool zv_ms1quant_match_ratio::getCodeInfo(ratioStatusCode code, const zv_quant_method& method,
                                          double& threshold) {
    // Set up front, so that a false result still leaves a defined number. False covers a code
    // outside the table, a bit with no threshold and a method without the section that would hold
    // it.
    threshold = 0.0;
    const StatusBit* bit = findBit(code);
    if (!bit)
        return false;
    const auto text = bit->threshold(method);
    if (!text)
        return false;
    threshold = kestrix_internal::toDouble(*text);
    return true;
}

} // namespace zentavo
