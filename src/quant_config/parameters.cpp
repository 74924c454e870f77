/*
 * Maps the stored parameters to XML children, with one tag constant shared by the field table and
 * the separate save path.
 */
#include "kestrix/quant_config/parameters.hpp"

#include "xml/fields.hpp"

namespace zentavo {

using namespace kestrix_internal;

constexpr const char* kParameterTag = "parameter";

const XmlFields& zv_quant_parameters::xmlFields() const {
    using Self = zv_quant_parameters;
    static const XmlFields fields = {
        xml::parameters<&Self::parameters_, &Self::saveToXML_Parameters>(kParameterTag),
    };
    return fields;
}

bool zv_quant_parameters::saveToXML_Parameters(zv_XMLHelper& xml,
                                               const zv_XMLElement& element) const {
    // The helper's state is tested after the write, so an error recorded there makes the save fail
    // too.
    return xml::writeChildren(parameters_, {xml, element, kParameterTag}) && xml.isValid();
}

} // namespace zentavo
