/*
 * Builds the outlier settings' XML field table once, on first use, by adding the method attribute
 * to the inherited fields.
 */
#include "kestrix/quant_config/outliers.hpp"

#include "xml/fields.hpp"

namespace zentavo {

using namespace kestrix_internal;

const XmlFields& zv_quant_outliers::xmlFields() const {
    using Self = zv_quant_outliers;
    static const XmlFields fields = zv_quant_parameters::xmlFields().followedBy({
        xml::attribute<&Self::method_>("method"),
    });
    return fields;
}

} // namespace zentavo
