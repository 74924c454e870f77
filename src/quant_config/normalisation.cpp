/*
 * Maps the normalisation settings to XML, including the peptides and proteins they name. Two
 * wrapper types stand for the plural elements and hold the lists, so a sequence is reached by the
 * path normalisation, peptides, peptide, and then the attribute.
 */
#include "kestrix/quant_config/normalisation.hpp"

#include "xml/fields.hpp"

namespace zentavo {

using namespace kestrix_internal;

const XmlFields& zv_quant_normalisation_peptide::xmlFields() const {
    using Self = zv_quant_normalisation_peptide;
    static const XmlFields fields = {
        xml::attribute<&Self::sequence_>("sequence"),
    };
    return fields;
}

const XmlFields& zv_quant_normalisation_peptides::xmlFields() const {
    using Self = zv_quant_normalisation_peptides;
    // The tag here is the singular one for each item; the plural tag of the wrapper itself is
    // given in the table of `zv_quant_normalisation`.
    static const XmlFields fields = {
        xml::children<&Self::peptides_>("peptide"),
    };
    return fields;
}

const XmlFields& zv_quant_normalisation_protein::xmlFields() const {
    using Self = zv_quant_normalisation_protein;
    static const XmlFields fields = {
        xml::attribute<&Self::accession_>("accession"),
    };
    return fields;
}

const XmlFields& zv_quant_normalisation_proteins::xmlFields() const {
    using Self = zv_quant_normalisation_proteins;
    static const XmlFields fields = {
        xml::children<&Self::proteins_>("protein"),
    };
    return fields;
}

const XmlFields& zv_quant_normalisation::xmlFields() const {
    using Self = zv_quant_normalisation;
    // Extends the general parameter table, so parameters can stand beside the method and the two
    // wrappers. The qualified call is what reaches the base table.
    static const XmlFields fields = zv_quant_parameters::xmlFields().followedBy({
        xml::attribute<&Self::method_>("method"),
        xml::children<&Self::peptides_>("peptides"),
        xml::children<&Self::proteins_>("proteins"),
    });
    return fields;
}

} // namespace zentavo
