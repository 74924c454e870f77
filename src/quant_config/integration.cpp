/*
 * Maps the integration settings to XML and tidies them after loading. The table extends that of
 * the general parameters, the base class does the reading, and `loadFromXml` then normalises the
 * method and makes omitted settings explicit.
 */
#include "kestrix/quant_config/integration.hpp"

#include "xml/fields.hpp"

namespace zentavo {

using namespace kestrix_internal;

const XmlFields& zv_quant_integration::xmlFields() const {
    using Self = zv_quant_integration;
    // The inherited parameter fields come first, followed by the attributes that belong to
    // integration alone.
    static const XmlFields fields = zv_quant_parameters::xmlFields().followedBy({
        xml::attribute<&Self::method_>("method"),
        xml::attribute<&Self::source_>("source"),
        xml::attribute<&Self::elutionTimeDelta_>("elution_time_delta"),
        xml::attribute<&Self::elutionTimeDeltaUnit_>("elution_time_delta_unit"),
        xml::attribute<&Self::elutionProfileCorrelationThreshold_>(
            "elution_profile_correlation_threshold"),
        xml::attribute<&Self::matchedRho_>("matched_rho"),
        xml::attribute<&Self::xicThreshold_>("xic_threshold"),
        xml::attribute<&Self::xicMaxWidth_>("xic_max_width"),
        xml::attribute<&Self::xicSmoothing_>("xic_smoothing"),
        xml::attribute<&Self::allChargeStates_>("all_charge_states"),
        xml::attribute<&Self::allChargeStatesThreshold_>("all_charge_states_threshold"),
        xml::attribute<&Self::simpleRatio_>("simple_ratio"),
        xml::attribute<&Self::allowElutionShift_>("allow_elution_shift"),
        xml::attribute<&Self::massDelta_>("mass_delta"),
        xml::attribute<&Self::massDeltaUnit_>("mass_delta_unit"),
        xml::attribute<&Self::processingOptions_>("processing_options"),
        xml::attribute<&Self::precursorRange_>("precursor_range"),
    });
    return fields;
}

void zv_quant_integration::setMethod(const char* text) {
    // The local string is needed because `loadFromXml` passes in text obtained from the current
    // method, which the assignment below replaces.
    const std::string method = textOrEmpty(text);
    // The comparison is exact, so "Simpsons" with a capital becomes "none", just like empty or
    // unknown text.
    method_ = method == "simpsons" || method == "trapezium" ? method : "none";
}

bool zv_quant_integration::loadFromXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    // The fields must be filled first, since everything below works on what was read.
    if (!zv_xml_object::loadFromXml(xml, element)) {
        return false;
    }
    // An absent method stays absent; without this test it would be stored as "none".
    if (haveMethod()) {
        setMethod(getMethod().c_str());
    }
    // Files that have been read and saved spell these out, and their readers may rely on it.
    setMatchedRho(getMatchedRho().c_str());
    // Each setter gets what its own getter returns, so the value stays the same but an omitted
    // attribute now counts as given. Attributes not listed here, such as `mass_delta`, stay as
    // they were read.
    setXicThreshold(getXicThreshold().c_str());
    setXicMaxWidth(getXicMaxWidth());
    setXicSmoothing(getXicSmoothing());
    setAllChargeStates(isAllChargeStates());
    setAllChargeStatesThreshold(getAllChargeStatesThreshold().c_str());
    setSimpleRatio(isSimpleRatio());
    setAllowElutionShift(isAllowElutionShift());
    return true;
}

} // namespace zentavo
