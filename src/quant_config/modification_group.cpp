/*
 * Maps modification groups to XML, from the group through its local definitions down to the sites
 * where each applies. Every type supplies one shared table of fields, and nesting comes from
 * `xml::children` entries whose types have tables of their own.
 */
#include "kestrix/quant_config/modification_group.hpp"

#include "xml/fields.hpp"

namespace zentavo {

using namespace kestrix_internal;

const XmlFields& zv_quant_specificity::xmlFields() const {
    using Self = zv_quant_specificity;
    // XML names are case-sensitive: the capitals in "NeutralLoss" and "PepNeutralLoss" must stay,
    // although the attributes are in lower case.
    static const XmlFields fields = {
        xml::children<&Self::neutralLosses_>("NeutralLoss"),
        xml::children<&Self::pepNeutralLosses_>("PepNeutralLoss"),
        xml::attribute<&Self::site_>("site"),
        xml::attribute<&Self::position_>("position"),
    };
    return fields;
}

const XmlFields& zv_quant_localdef::xmlFields() const {
    using Self = zv_quant_localdef;
    // "Ignore" is capitalised, unlike its sibling elements, and has to match the documents
    // exactly.
    static const XmlFields fields = {
        xml::children<&Self::specificities_>("specificity"),
        xml::children<&Self::delta_>("delta"),
        xml::children<&Self::ignores_>("Ignore"),
        xml::attribute<&Self::title_>("title"),
    };
    return fields;
}

const XmlFields& zv_quant_unmodified::xmlFields() const {
    using Self = zv_quant_unmodified;
    // Combines the element's own text with two attributes, so it has no child elements.
    static const XmlFields fields = {
        xml::text<&Self::content_>(),
        xml::attribute<&Self::site_>("site"),
        xml::attribute<&Self::position_>("position"),
    };
    return fields;
}

const XmlFields& zv_quant_modgroup::xmlFields() const {
    using Self = zv_quant_modgroup;
    // A group can refer to modifications by "mod_file" and carry whole definitions in
    // "local_definition"; the two are kept in separate lists.
    static const XmlFields fields = {
        xml::children<&Self::modFiles_>("mod_file"),
        xml::children<&Self::unmodified_>("unmodified"),
        xml::children<&Self::localDefinitions_>("local_definition"),
        xml::attribute<&Self::name_>("name"),
        xml::attribute<&Self::mode_>("mode"),
        xml::attribute<&Self::required_>("required"),
    };
    return fields;
}

} // namespace zentavo
