/*
 * Describes the quality settings as XML attributes on top of the common parameters and, after
 * loading, turns four of them from implied defaults into explicit values. The order matters: the
 * file is read first, so that the getters return its values where it has them.
 */
#include "kestrix/quant_config/quality.hpp"

#include "xml/fields.hpp"

namespace zentavo {

using namespace kestrix_internal;

const XmlFields& zv_quant_quality::xmlFields() const {
    using Self = zv_quant_quality;
    static const XmlFields fields = zv_quant_parameters::xmlFields().followedBy({
        xml::attribute<&Self::minPrecursorCharge_>("min_precursor_charge"),
        xml::attribute<&Self::isolatedPrecursor_>("isolated_precursor"),
        xml::attribute<&Self::minimumA1_>("minimum_a1"),
        xml::attribute<&Self::pepThresholdType_>("pep_threshold_type"),
        xml::attribute<&Self::pepThresholdValue_>("pep_threshold_value"),
        xml::attribute<&Self::uniquePepseq_>("unique_pepseq"),
        xml::attribute<&Self::isolatedPrecursorThreshold_>("isolated_precursor_threshold"),
        xml::attribute<&Self::totalIntensity_>("total_intensity"),
        xml::attribute<&Self::totalIntensityThreshold_>("total_intensity_threshold"),
    });
    return fields;
}

bool zv_quant_quality::loadFromXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    if (!zv_xml_object::loadFromXml(xml, element)) {
        return false;
    }
    // Files that have been read and saved spell these out, and their readers may rely on it.
    setUniquePepseq(isUniquePepseq());
    setIsolatedPrecursorThreshold(getIsolatedPrecursorThreshold().c_str());
    setTotalIntensity(isTotalIntensity());
    setTotalIntensityThreshold(getTotalIntensityThreshold());
    return true;
}

} // namespace zentavo
