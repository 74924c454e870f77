/*
 * Keeps two settings, on charge states and elution shift, that live either in this object or in a
 * linked integration object. The accessors lock the link at each call: while it holds, the
 * integration's value is read, otherwise the object's own. Loading, copying and linking all have
 * to move the two values between those places.
 */
#include "kestrix/quant_config/precursor.hpp"

#include "xml/fields.hpp"

namespace zentavo {

using namespace kestrix_internal;

const XmlFields& zv_quant_precursor::xmlFields() const {
    using Self = zv_quant_precursor;
    static const XmlFields fields = zv_quant_parameters::xmlFields().followedBy({
        xml::attribute<&Self::allowMassTimeMatch_>("allow_mass_time_match"),
    });
    return fields;
}

// Takes the values in effect in the source, wherever they are held. The link is not copied, so the
// copy starts with its own values.
zv_quant_precursor::zv_quant_precursor(const zv_quant_precursor& other)
    : zv_quant_parameters(other), allowMassTimeMatch_(other.allowMassTimeMatch_),
      ownAllChargeStates_(other.allChargeStates()),
      ownAllowElutionShift_(other.allowElutionShift()) {}

zv_quant_precursor& zv_quant_precursor::operator=(const zv_quant_precursor& other) {
    zv_quant_parameters::operator=(other);
    allowMassTimeMatch_ = other.allowMassTimeMatch_;
    // The target keeps its own link here, so these two stores also write into the integration it
    // is linked to.
    storeAllChargeStates(other.allChargeStates());
    storeAllowElutionShift(other.allowElutionShift());
    return *this;
}

bool zv_quant_precursor::loadFromXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    const std::string version =
        xml.getAttributeString(xml.getRootElement(), "majorVersion", /*required=*/true);
    if (!zv_xml_object::loadFromXml(xml, element)) {
        return false;
    }
    // In version 1 the two settings are attributes of this element; for other versions this step
    // leaves them as they are.
    if (version == "1") {
        std::optional<bool> value;
        xml::readAttribute(value, {xml, element, "all_charge_states"});
        storeAllChargeStates(value);
        xml::readAttribute(value, {xml, element, "allow_elution_shift"});
        storeAllowElutionShift(value);
    }
    return true;
}

void zv_quant_precursor::setLink(const std::shared_ptr<zv_quant_integration>& integration) {
    // Settings held so far are handed to a new integration. Linking the same one again, or null,
    // moves nothing.
    if (integration && integration != integration_.lock()) {
        if (haveAllChargeStates()) {
            integration->setAllChargeStates(isAllChargeStates());
            dropAllChargeStates();
        }
        if (haveAllowElutionShift()) {
            integration->setAllowElutionShift(isAllowElutionShift());
            dropAllowElutionShift();
        }
    }
    integration_ = integration;
}

std::optional<bool> zv_quant_precursor::allChargeStates() const {
    const auto integration = integration_.lock();
    return integration ? integration->allChargeStates_ : ownAllChargeStates_;
}

void zv_quant_precursor::storeAllChargeStates(std::optional<bool> value) {
    if (const auto integration = integration_.lock()) {
        integration->allChargeStates_ = value;
    }
    // Stored even when linked, as a fallback for when the integration no longer exists.
    ownAllChargeStates_ = value;
}

std::optional<bool> zv_quant_precursor::allowElutionShift() const {
    const auto integration = integration_.lock();
    return integration ? integration->allowElutionShift_ : ownAllowElutionShift_;
}

void zv_quant_precursor::storeAllowElutionShift(std::optional<bool> value) {
    if (const auto integration = integration_.lock()) {
        integration->allowElutionShift_ = value;
    }
    ownAllowElutionShift_ = value;
}

} // namespace zentavo
