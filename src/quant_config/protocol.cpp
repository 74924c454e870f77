/*
 * Reads, writes and copies the protocol of a quantitation method, which holds one alternative of a
 * variant or none. The variant's index selects the entry of kTypeNames, so one table supplies both
 * the type text and the element tag. Loading tries the alternatives in that order and keeps the
 * first whose element is present; saving writes the element of the one held. The alternatives with
 * settings describe their attributes in field tables that extend the common parameters.
 */
#include "kestrix/quant_config/protocol.hpp"

#include "xml/fields.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// The type texts, which are also the tags, in the order of the protocol's alternatives.
constexpr const char* kTypeNames[] = {"null",      "reporter",  "precursor",
                                      "multiplex", "replicate", "average"};

/// The alternative that `choice` holds, or null.
template <class Object, class Choice>
Object* settingsOf(Choice& choice) {
    // The lambda is instantiated for each alternative. Those not derived from zv_xml_object, such
    // as std::monostate, give null, so callers must test the result. With a const Object the same
    // code serves a const variant.
    return std::visit(
        []<class Held>(Held& held) -> Object* {
            if constexpr (std::is_base_of_v<zv_xml_object, Held>) {
                return &held;
            } else {
                return nullptr;
            }
        },
        choice);
}

} // namespace

const XmlFields& zv_quant_reporter::xmlFields() const {
    using Self = zv_quant_reporter;
    // The qualified call avoids virtual dispatch. An unqualified one would enter this function
    // again while its static table is still being built.
    static const XmlFields fields = zv_quant_parameters::xmlFields().followedBy({
        xml::attribute<&Self::reporterTol_>("reporter_tol"),
        xml::attribute<&Self::reporterTolUnit_>("reporter_tol_unit"),
    });
    return fields;
}

const XmlFields& zv_quant_multiplex::xmlFields() const {
    using Self = zv_quant_multiplex;
    static const XmlFields fields = zv_quant_parameters::xmlFields().followedBy({
        xml::children<&Self::ionSeries_>("ion_series"),
        xml::attribute<&Self::excludeInternalLabel_>("exclude_internal_label"),
        xml::attribute<&Self::ionIntensityThreshold_>("ion_intensity_threshold"),
        xml::attribute<&Self::excludeIsobaricFragments_>("exclude_isobaric_fragments"),
        xml::attribute<&Self::minIonPairs_>("min_ion_pairs"),
    });
    return fields;
}

void zv_quant_multiplex::setIonSeries(std::string name) {
    // Clearing first makes the given name the whole series instead of one more entry.
    ionSeries_.clear();
    ionSeries_.append(std::move(name));
}

const XmlFields& zv_quant_replicate::xmlFields() const {
    using Self = zv_quant_replicate;
    static const XmlFields fields = zv_quant_parameters::xmlFields().followedBy({
        xml::attribute<&Self::timeAlignmentAlgorithm_>("time_alignment_algorithm"),
    });
    return fields;
}

const XmlFields& zv_quant_average::xmlFields() const {
    using Self = zv_quant_average;
    static const XmlFields fields = zv_quant_parameters::xmlFields().followedBy({
        xml::attribute<&Self::numPeptides_>("num_peptides"),
        xml::attribute<&Self::selection_>("selection"),
        xml::attribute<&Self::referenceAccession_>("reference_accession"),
        xml::attribute<&Self::referenceAmount_>("reference_amount"),
        xml::attribute<&Self::referenceDatabase_>("reference_database"),
    });
    return fields;
}

bool zv_quant_average::loadFromXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    // The file's values must be in place before the setters below run, or the defaults would be
    // written first and hide what was read.
    if (!zv_xml_object::loadFromXml(xml, element)) {
        return false;
    }
    // Files that have been read and saved spell these out, and their readers may rely on it.
    setNumPeptides(getNumPeptides());
    setSelection(getSelection().c_str());
    setReferenceAccession(getReferenceAccession().c_str());
    setReferenceAmount(getReferenceAmount().c_str());
    return true;
}

const XmlFields& zv_quant_protocol::xmlFields() const {
    using Self = zv_quant_protocol;
    // The single field has no name because the tag depends on the alternative. Its two functions
    // therefore get the protocol's own element and look for or create the child themselves.
    static const XmlFields fields = {
        {"", /*isAttribute=*/false,
         [](zv_xml_object& self, const XmlPlace& place) {
             return static_cast<Self&>(self).readChoice(place.xml, place.element);
         },
         [](const zv_xml_object& self, const XmlPlace& place) {
             return static_cast<const Self&>(self).writeChoice(place.xml, place.element);
         }},
    };
    return fields;
}

zv_quant_protocol& zv_quant_protocol::operator=(const zv_quant_protocol& other) {
    // Without this test, assigning an object to itself would clear the choice before it is copied.
    if (this != &other) {
        // Assigning one precursor to another would keep its link and write through it.
        setNull();
        choice_ = other.choice_;
    }
    return *this;
}

std::string zv_quant_protocol::getType() const {
    return kTypeNames[choice_.index()];
}

void zv_quant_protocol::setLink(const std::shared_ptr<zv_quant_integration>& integration) {
    // The precursor is the one alternative that takes a link; for the others the call does
    // nothing.
    if (auto* precursor = std::get_if<zv_quant_precursor>(&choice_)) {
        precursor->setLink(integration);
    }
}

bool zv_quant_protocol::readChoice(zv_XMLHelper& xml, const zv_XMLElement& element) {
    // Drops the former choice first, so the protocol stays null if no known child is found, which
    // still counts as success, or if loading the child fails.
    setNull();
    // In the order of kTypeNames, which is also their precedence.
    Choice alternatives[] = {std::monostate(),     zv_quant_reporter(),  zv_quant_precursor(),
                             zv_quant_multiplex(), zv_quant_replicate(), zv_quant_average()};
    for (Choice& alternative : alternatives) {
        zv_xml_object* settings = settingsOf<zv_xml_object>(alternative);
        const zv_XMLElement child = xml.findChildElement(element, kTypeNames[alternative.index()]);
        // The null alternative has no settings to load, so it is passed over even if its element
        // exists.
        if (!settings || child.isNull()) {
            continue;
        }
        if (!settings->loadFromXml(xml, child)) {
            return false;
        }
        // Reached after a complete load, so a half-read alternative is never kept. If an element
        // has both a reporter and a multiplex child, the reporter at index 1 is taken and the
        // multiplex at index 3 is not looked at.
        choice_ = std::move(alternative);
        break;
    }
    return true;
}

bool zv_quant_protocol::writeChoice(zv_XMLHelper& xml, const zv_XMLElement& element) const {
    // The null protocol is written too: index 0 gives an empty child named "null", and with no
    // settings the result rests on isValid() alone.
    const zv_XMLElement child = xml.createChildElement(element, kTypeNames[choice_.index()]);
    const auto* settings = settingsOf<const zv_xml_object>(choice_);
    return xml.isValid() && (!settings || settings->saveToXml(xml, child));
}

} // namespace zentavo
