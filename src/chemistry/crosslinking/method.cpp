// A crosslinking method and its parts, and how they appear in a document.

#include "kestrix/chemistry/crosslinking/method.hpp"

#include "xml/fields.hpp"

namespace kestrix_internal {

// These two let a RetainedText be a row of a field table.

static void readAttribute(RetainedText& text, const XmlPlace& place) {
    // Reading goes through an optional to keep an absent attribute apart from an empty one:
    // name="" sets an empty text, while a missing name resets the field.
    std::optional<std::string> value;
    xml::readAttribute(value, place);
    if (value) {
        text.set(value->c_str());
    } else {
        text.reset();
    }
}

static void writeAttribute(const RetainedText& text, const XmlPlace& place) {
    // A field without a value writes nothing, so an attribute that was absent when read is not
    // turned into an empty one by saving.
    if (text.has_value()) {
        xml::writeAttribute(std::optional(text.text()), place);
    }
}

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

namespace {
// The field table and saveToXML_Parameters() share this tag, which keeps reading and writing in
// agreement.
constexpr const char* kParameterTag = "vxm:parameter";
}

void zv_crosslinking_method::defaultValues() {
    dropLinkers();
    dropAccessions();
    dropScope();
    dropFilters();
    dropSettings();
}

// The table ties members to the names of elements and attributes, and is how a part describes its
// XML form to the shared field code. A new member that should be stored needs a row here. XML
// names are case-sensitive, so each must match the schema exactly.
const XmlFields& zv_crosslinking_method::xmlFields() const {
    using Self = zv_crosslinking_method;
    // The rows hold pointers to members rather than values, so one table, built on first use,
    // serves all objects of the class.
    static const XmlFields fields = {
        xml::children<&Self::linkers_>("vxm:linkers"),
        xml::children<&Self::accessions_>("vxm:accessions"),
        xml::children<&Self::scope_>("vxm:scope"),
        xml::children<&Self::filters_>("vxm:filters"),
        xml::children<&Self::settings_>("vxm:settings"),
        xml::attribute<&Self::name_>("name"),
        xml::attribute<&Self::strategy_>("strategy"),
        xml::attribute<&Self::description_>("description"),
    };
    return fields;
}

// A pure container: the element has no attributes here, just a repeated child.
// zv_crosslinking_accessions below has the same shape.
const XmlFields& zv_crosslinking_linkers::xmlFields() const {
    static const XmlFields fields = {
        xml::children<&zv_crosslinking_linkers::linkers_>("vxm:linker"),
    };
    return fields;
}

const XmlFields& zv_crosslinking_linker::xmlFields() const {
    using Self = zv_crosslinking_linker;
    // Note the mixed spelling: the child elements are in lower case, but the attribute is
    // "ModFileName".
    static const XmlFields fields = {
        xml::children<&Self::monoLinks_>("vxm:monolink"),
        xml::children<&Self::doesNotPairWiths_>("vxm:does_not_pair_with"),
        xml::attribute<&Self::modFileName_>("ModFileName"),
    };
    return fields;
}

const XmlFields& zv_crosslinking_monolink::xmlFields() const {
    // The value is the text between the tags, not an attribute, so this row needs no name.
    static const XmlFields fields = {
        xml::text<&zv_crosslinking_monolink::value_>(),
    };
    return fields;
}

const XmlFields& zv_crosslinking_does_not_pair_with::xmlFields() const {
    static const XmlFields fields = {
        xml::attribute<&zv_crosslinking_does_not_pair_with::modFileName_>("ModFileName"),
    };
    return fields;
}

const XmlFields& zv_crosslinking_accessions::xmlFields() const {
    static const XmlFields fields = {
        xml::children<&zv_crosslinking_accessions::accessions_>("vxm:accession"),
    };
    return fields;
}

const XmlFields& zv_crosslinking_accession::xmlFields() const {
    using Self = zv_crosslinking_accession;
    // An accession uses both forms: in <vxm:accession DatabaseName="DB">P1</vxm:accession>, "DB"
    // goes to databaseName_ and "P1" to value_.
    static const XmlFields fields = {
        xml::attribute<&Self::databaseName_>("DatabaseName"),
        xml::text<&Self::value_>(),
    };
    return fields;
}

const XmlFields& zv_crosslinking_parameters::xmlFields() const {
    using Self = zv_crosslinking_parameters;
    // This row also names the method that writes the parameters, so saving goes through
    // saveToXML_Parameters().
    static const XmlFields fields = {
        xml::parameters<&Self::parameters_, &Self::saveToXML_Parameters>(kParameterTag),
    };
    return fields;
}

bool zv_crosslinking_parameters::saveToXML_Parameters(zv_XMLHelper& xml,
                                                      const zv_XMLElement& element) const {
    // Both must hold: the children were written, and the helper is still in a valid state
    // afterwards.
    return xml::writeChildren(parameters_, {xml, element, kParameterTag}) && xml.isValid();
}

const zv_crosslinking_parameter* zv_crosslinking_parameters::getParameterByNumber(int index) const {
    return parameters_.at(index);
}

const zv_crosslinking_parameter*
zv_crosslinking_parameters::getParameterByName(const char* name) const {
    // The index that find() gives is handed on unchecked, so a name that is not found is dealt
    // with by at(). The update and delete methods by name rely on their list calls in the same
    // way.
    return parameters_.at(parameters_.find(name));
}

void zv_crosslinking_parameters::appendParameter(const zv_crosslinking_parameter* parameter) {
    parameters_.append(parameter);
}

bool zv_crosslinking_parameters::updateParameterByNumber(
    int index, const zv_crosslinking_parameter* parameter) {
    return parameters_.update(index, parameter);
}

bool zv_crosslinking_parameters::updateParameterByName(const char* name,
                                                       const zv_crosslinking_parameter* parameter) {
    return parameters_.update(parameters_.find(name), parameter);
}

bool zv_crosslinking_parameters::deleteParameterByNumber(int index) {
    return parameters_.erase(index);
}

bool zv_crosslinking_parameters::deleteParameterByName(const char* name) {
    return parameters_.erase(parameters_.find(name));
}

} // namespace zentavo
