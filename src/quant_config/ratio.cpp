/*
 * Describes how a ratio and its components are stored in XML. A ratio holds its numerators and
 * denominators as two lists of children, told apart by tag, and each numerator component carries a
 * name, a coefficient and the text of its element.
 */
#include "kestrix/quant_config/ratio.hpp"

#include "xml/fields.hpp"

namespace zentavo {

using namespace kestrix_internal;

const XmlFields& zv_quant_numerator::xmlFields() const {
    using Self = zv_quant_numerator;
    static const XmlFields fields = {
        xml::attribute<&Self::name_>("name"),
        xml::attribute<&Self::coefficient_>("coefficient"),
        xml::text<&Self::content_>(),
    };
    return fields;
}

const XmlFields& zv_quant_ratio::xmlFields() const {
    using Self = zv_quant_ratio;
    static const XmlFields fields = {
        xml::children<&Self::numerators_>("numerator_component"),
        xml::children<&Self::denominators_>("denominator_component"),
        xml::attribute<&Self::name_>("name"),
    };
    return fields;
}

} // namespace zentavo
