/*
 * Maps elemental compositions to XML, with both kinds of neutral loss built as a composition plus
 * one attribute of their own.
 */
#include "kestrix/quant_config/composition.hpp"

#include "xml/fields.hpp"

namespace zentavo {

using namespace kestrix_internal;

const XmlFields& zv_quant_element::xmlFields() const {
    using Self = zv_quant_element;
    static const XmlFields fields = {
        xml::attribute<&Self::symbol_>("symbol"),
        xml::attribute<&Self::number_>("number"),
    };
    return fields;
}

const XmlFields& zv_quant_composition::xmlFields() const {
    using Self = zv_quant_composition;
    static const XmlFields fields = {
        xml::children<&Self::elements_>("element"),
    };
    return fields;
}

const XmlFields& zv_quant_neutralloss::xmlFields() const {
    using Self = zv_quant_neutralloss;
    // Starts from the composition's table, so a field added there shows up here too. The call must
    // be qualified: a plain `xmlFields()` would call this very function while its static is being
    // initialised.
    static const XmlFields fields = zv_quant_composition::xmlFields().followedBy({
        xml::attribute<&Self::flag_>("flag"),
    });
    return fields;
}

const XmlFields& zv_quant_pepneutralloss::xmlFields() const {
    using Self = zv_quant_pepneutralloss;
    // Extends the base table in the same way, with `required` in place of `flag`.
    static const XmlFields fields = zv_quant_composition::xmlFields().followedBy({
        xml::attribute<&Self::required_>("required"),
    });
    return fields;
}

} // namespace zentavo
