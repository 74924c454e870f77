/*
 * Maps a quantitation component and its parts to XML. Each `xmlFields` returns a table that ties
 * members to attributes, child elements or the element's own text, and the component's table nests
 * the other types as children. The file index is held as a list of child elements, but its
 * accessors present it as a single number.
 */
#include "kestrix/quant_config/component.hpp"

#include "xml/fields.hpp"

namespace zentavo {

using namespace kestrix_internal;

const XmlFields& zv_quant_moverz::xmlFields() const {
    using Self = zv_quant_moverz;
    // Built on the first call and shared by all objects of the type. That works because the
    // entries name members rather than hold the address of one object's data.
    static const XmlFields fields = {
        xml::attribute<&Self::monoisotopic_>("monoisotopic"),
        xml::attribute<&Self::average_>("average"),
    };
    return fields;
}

const XmlFields& zv_quant_isotope::xmlFields() const {
    using Self = zv_quant_isotope;
    static const XmlFields fields = {
        xml::children<&Self::old_>("old"),
        xml::children<&Self::new_>("new"),
    };
    return fields;
}

const XmlFields& zv_quant_file_index::xmlFields() const {
    using Self = zv_quant_file_index;
    static const XmlFields fields = {
        xml::attribute<&Self::fraction_>("fraction"),
        xml::text<&Self::content_>(),
    };
    return fields;
}

const XmlFields& zv_quant_correction::xmlFields() const {
    using Self = zv_quant_correction;
    static const XmlFields fields = {
        xml::attribute<&Self::shift_>("shift"),
        xml::attribute<&Self::type_>("type"),
        xml::attribute<&Self::element_>("element"),
        xml::text<&Self::content_>(),
    };
    return fields;
}

const XmlFields& zv_quant_satellite::xmlFields() const {
    using Self = zv_quant_satellite;
    static const XmlFields fields = {
        xml::children<&Self::modifications_>("modifications"),
    };
    return fields;
}

const XmlFields& zv_quant_component::xmlFields() const {
    using Self = zv_quant_component;
    static const XmlFields fields = {
        xml::children<&Self::modificationGroups_>("modifications"),
        xml::children<&Self::moverz_>("moverz"),
        xml::children<&Self::isotopes_>("isotope"),
        xml::children<&Self::fileIndexes_>("file_index"),
        xml::children<&Self::corrections_>("correction"),
        xml::attribute<&Self::name_>("name"),
        xml::children<&Self::satellite_>("satellite"),
    };
    return fields;
}

// Reads the first entry only, and gives 0 when there is none, so 0 can mean either a stored zero
// or an absent index.
int zv_quant_component::getFileIndex() const {
    return fileIndexes_.empty() ? 0 : fileIndexes_.at(0)->getContent();
}

void zv_quant_component::setFileIndex(int fileIndex) {
    zv_quant_file_index entry;
    entry.setContent(fileIndex);
    // Replaces the first entry if there is one. On an empty list the update fails and the entry is
    // appended: setting 3 and then 5 leaves one entry, holding 5.
    if (!fileIndexes_.update(0, &entry)) {
        fileIndexes_.append(&entry);
    }
}

} // namespace zentavo
