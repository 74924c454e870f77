/*
 * Maps a quantitation method to XML and keeps its protocol and integration settings tied together.
 * The protocol holds a link to the integration object, so whenever either is replaced or copied,
 * `link` must run again. For that reason the XML table reads these two children through their
 * setters, while the other fields are bound straight to members. Local modification definitions
 * can also be gathered from the method and its components into one list.
 */
#include "kestrix/quant_config/method.hpp"

#include "xml/fields.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

// Makes an independent object, so that later changes to the source do not reach the method; null
// stays null.
std::shared_ptr<zv_quant_integration> copyOf(const zv_quant_integration* integration) {
    return integration ? std::make_shared<zv_quant_integration>(*integration) : nullptr;
}

/// An optional child that is stored through its setter, which renews the link.
template <auto get, auto set>
XmlField linkedChild(const char* tag) {
    using Child = std::remove_cvref_t<decltype(*(zv_quant_method().*get)())>;
    // Reading fills a temporary child and hands it to the setter; binding the member directly
    // would leave the protocol linked to a replaced integration. Writing goes through the getter.
    return {tag, /*isAttribute=*/false,
            [](zv_xml_object& method, const XmlPlace& place) {
                OptionalChild<Child> child;
                // The setter runs whatever the outcome, and the result is returned afterwards so
                // that a failed read still reaches the caller.
                const bool read = xml::readChildren(child, place);
                (xml::owner(method, set).*set)(child.get());
                return read;
            },
            [](const zv_xml_object& method, const XmlPlace& place) {
                return xml::writeChild((xml::owner(method, get).*get)(), place);
            }};
}

/// `holder` is a method or a component.
template <class Holder>
void appendLocalDefinitions(const Holder& holder,
                            std::vector<const zv_quant_localdef*>& definitions) {
    for (int groupIndex = 0; groupIndex < holder.getNumberOfModificationGroups(); ++groupIndex) {
        const zv_quant_modgroup& group = *holder.getModificationGroupByNumber(groupIndex);
        for (int index = 0; index < group.getNumberOfLocalDefinitions(); ++index) {
            // Each entry is a new copy that nothing here deletes: whoever holds the vector owns
            // the copies and must free them. They do not depend on the method's lifetime.
            definitions.push_back(new zv_quant_localdef(*group.getLocalDefinition(index)));
        }
    }
}

} // namespace

const XmlFields& zv_quant_method::xmlFields() const {
    using Self = zv_quant_method;
    static const XmlFields fields = {
        xml::children<&Self::modificationGroups_>("modifications"),
        xml::children<&Self::components_>("component"),
        xml::children<&Self::reportRatios_>("report_ratio"),
        xml::children<&Self::exclusions_>("exclusion"),
        xml::children<&Self::seqs_>("seq"),
        xml::children<&Self::comp_>("comp"),
        xml::children<&Self::quality_>("quality"),
        linkedChild<&Self::getIntegration, &Self::setIntegration>("integration"),
        xml::children<&Self::outliers_>("outliers"),
        xml::children<&Self::normalisation_>("normalisation"),
        linkedChild<&Self::getProtocol, &Self::setProtocol>("protocol"),
        xml::attribute<&Self::name_>("name"),
        xml::attribute<&Self::description_>("description"),
        xml::attribute<&Self::constrainSearch_>("constrain_search"),
        xml::attribute<&Self::proteinRatioType_>("protein_ratio_type"),
        xml::attribute<&Self::reportDetail_>("report_detail"),
        xml::attribute<&Self::minNumPeptides_>("min_num_peptides"),
        xml::attribute<&Self::protScoreType_>("prot_score_type"),
        xml::attribute<&Self::sigThresholdValue_>("sig_threshold_value"),
        xml::attribute<&Self::showSubSets_>("show_sub_sets"),
        xml::attribute<&Self::requireBoldRed_>("require_bold_red"),
    };
    return fields;
}

// Drops the old protocol, loads the fields, then cleans the name. After a failed load the protocol
// is gone already and the name is left as read.
bool zv_quant_method::loadFromXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    // An earlier protocol would move its settings into the integration about to be read.
    dropProtocol();
    if (!zv_xml_object::loadFromXml(xml, element)) {
        return false;
    }
    // Has to follow the load, which would otherwise overwrite the cleaned name.
    name_ = stripNonAscii(getName());
    return true;
}

void zv_quant_method::setIntegration(const zv_quant_integration* child) {
    // Passing the method's own integration back changes nothing. Any other pointer is copied, and
    // null removes the integration.
    if (child != getIntegration()) {
        linked_.integration = copyOf(child);
        // The protocol still refers to the previous integration until this call.
        linked_.link();
    }
}

void zv_quant_method::setProtocol(const zv_quant_protocol* child) {
    if (child != getProtocol()) {
        linked_.protocol.set(child);
        // A newly set protocol knows nothing of this method's integration before it is linked.
        linked_.link();
    }
}

zv_quant_method::LinkedSettings&
zv_quant_method::LinkedSettings::operator=(const LinkedSettings& other) {
    // Copying from itself is skipped. Otherwise both parts are copied first and linked last, so
    // that the protocol refers to this object's integration and not to that of `other`.
    if (this != &other) {
        protocol.set(other.protocol.get());
        integration = copyOf(other.integration.get());
        link();
    }
    return *this;
}

void zv_quant_method::LinkedSettings::link() {
    // Without a protocol there is nothing to link. The integration passed on may be null, if the
    // method has none.
    if (zv_quant_protocol* held = protocol.get()) {
        held->setLink(integration);
    }
}

void zv_quant_method::getLocalModifications(
    std::vector<const zv_quant_localdef*>& definitions) const {
    // Adds to `definitions` without clearing it: first the groups of the method itself, then those
    // of each component in turn.
    appendLocalDefinitions(*this, definitions);
    for (const zv_quant_component& component : components_) {
        appendLocalDefinitions(component, definitions);
    }
}

} // namespace zentavo
