// How the Unimod classes appear in a document.

#include "kestrix/chemistry/unimod/amino_acid.hpp"
#include "kestrix/chemistry/unimod/element.hpp"
#include "kestrix/chemistry/unimod/mod_brick.hpp"
#include "kestrix/chemistry/unimod/modification.hpp"
#include "xml/fields.hpp"

namespace kestrix_internal {

/// Lets a FlaggedMass be a row of a field table.
static void readAttribute(FlaggedMass& mass, const XmlPlace& place) {
    // Reading through an optional tells a missing attribute, which gives 0 with the flag off, from
    // a written 0, which leaves it on.
    std::optional<double> number;
    xml::readAttribute(number, place);
    mass = {number.value_or(0), number.has_value()};
}

} // namespace kestrix_internal

namespace zentavo {

using namespace kestrix_internal;

namespace {

// Decimal places for the masses held as numbers; an element's masses are kept as text and do not
// use them.
constexpr int kAverageDecimals = 4;
constexpr int kMonoDecimals = 6;

/// An element's mass goes in and out as text. One that is no number is dropped without an error.
template <auto member, auto setMass>
XmlField massText(const char* name) {
    // The first function reads and the second writes. Both reach the mass through the template's
    // member pointer, so one definition serves the average and the monoisotopic mass.
    return {name, true,
            [](zv_xml_object& object, const XmlPlace& place) {
                zv_umod_element& element = xml::owner(object, member);
                std::optional<std::string> text;
                // The old mass is reset before the setter runs, so text that the setter rejects
                // leaves no mass instead of the previous one. A missing attribute takes the same
                // path with an empty text.
                xml::readAttribute(text, place);
                (element.*member).reset();
                (element.*setMass)(text.value_or("").c_str(), nullptr);
                return true;
            },
            [](const zv_xml_object& object, const XmlPlace& place) {
                // Writes the text stored with the mass, not a newly formatted number, so the
                // digits of the document are kept. Without a mass the attribute is left out.
                if (const auto& mass = xml::owner(object, member).*member) {
                    xml::writeAttribute(std::optional(mass->text), place);
                }
                return true;
            }};
}

} // namespace

const XmlFields& zv_umod_element::xmlFields() const {
    using Self = zv_umod_element;
    // Built on the first call and then shared by all elements, like the other tables here.
    // Building it inside a member function lets it name the class's data members whatever their
    // access.
    static const XmlFields fields = {
        xml::attribute<&Self::title_>("title"),
        xml::attribute<&Self::fullName_>("full_name"),
        massText<&Self::avgeMass_, &Self::setAvgeMass>("avge_mass"),
        massText<&Self::monoMass_, &Self::setMonoMass>("mono_mass"),
    };
    return fields;
}

const XmlFields& zv_umod_elemref::xmlFields() const {
    using Self = zv_umod_elemref;
    static const XmlFields fields = {
        xml::attribute<&Self::symbol_>("symbol"),
        xml::attribute<&Self::number_>("number"),
    };
    return fields;
}

// Both forms of a neutral loss start with these fields, so a change here changes them too.
const XmlFields& zv_umod_composition::xmlFields() const {
    using Self = zv_umod_composition;
    static const XmlFields fields = {
        xml::children<&Self::elemRefs_>("umod:element"),
        xml::attribute<&Self::compositionString_>("composition"),
        xml::decimalAttribute<&Self::avgeMass_, kAverageDecimals>("avge_mass"),
        xml::decimalAttribute<&Self::monoMass_, kMonoDecimals>("mono_mass"),
    };
    return fields;
}

const XmlFields& zv_umod_aminoacid::xmlFields() const {
    using Self = zv_umod_aminoacid;
    static const XmlFields fields = {
        xml::children<&Self::elemRefs_>("umod:element"),
        xml::attribute<&Self::title_>("title"),
        xml::attribute<&Self::threeLetter_>("three_letter"),
        xml::attribute<&Self::fullName_>("full_name"),
        xml::decimalAttribute<&Self::avgeMass_, kAverageDecimals>("avge_mass"),
        xml::decimalAttribute<&Self::monoMass_, kMonoDecimals>("mono_mass"),
    };
    return fields;
}

// Apart from the three-letter code these are the fields of an amino acid, but the tables are
// separate: a field meant for both must be added to both.
const XmlFields& zv_umod_modbrick::xmlFields() const {
    using Self = zv_umod_modbrick;
    static const XmlFields fields = {
        xml::children<&Self::elemRefs_>("umod:element"),
        xml::attribute<&Self::title_>("title"),
        xml::attribute<&Self::fullName_>("full_name"),
        xml::decimalAttribute<&Self::avgeMass_, kAverageDecimals>("avge_mass"),
        xml::decimalAttribute<&Self::monoMass_, kMonoDecimals>("mono_mass"),
    };
    return fields;
}

const XmlFields& zv_umod_neutralloss::xmlFields() const {
    using Self = zv_umod_neutralloss;
    // The qualified call picks the composition's table. An unqualified one would come back to this
    // function while its static is still being initialised, which is undefined.
    static const XmlFields fields = zv_umod_composition::xmlFields().followedBy({
        xml::attribute<&Self::flag_>("flag"),
        xml::nonEmptyAttribute<&Self::code_>("code"),
        xml::nonEmptyAttribute<&Self::pairsWith_>("pairs_with"),
        xml::attribute<&Self::description_>("description"),
    });
    return fields;
}

// The second form of the same class, for peptide losses: flag_ is called "required" here instead
// of "flag". The code, the partner and the description have no attribute in this form, so saving a
// loss this way drops them.
const XmlFields& zv_umod_neutralloss::pepNeutralLossFields() const {
    static const XmlFields fields = zv_umod_composition::xmlFields().followedBy({
        xml::attribute<&zv_umod_neutralloss::flag_>("required"),
    });
    return fields;
}

// Stands in for the usual loading where a specificity reads its peptide losses, since xmlFields
// would look for the other attribute names.
bool zv_umod_neutralloss::loadPepNeutralLossFromXml(zv_XMLHelper& xml,
                                                    const zv_XMLElement& element) {
    return pepNeutralLossFields().read(*this, xml, element);
}

// Must use the same table as loading, or a saved loss would not read back.
bool zv_umod_neutralloss::savePepNeutralLossToXml(zv_XMLHelper& xml,
                                                  const zv_XMLElement& element) const {
    return pepNeutralLossFields().write(*this, xml, element);
}

const XmlFields& zv_umod_xref::xmlFields() const {
    using Self = zv_umod_xref;
    // A cross-reference has child elements only, no attributes.
    static const XmlFields fields = {
        xml::children<&Self::text_>("umod:text"),
        xml::children<&Self::source_>("umod:source"),
        xml::children<&Self::url_>("umod:url"),
    };
    return fields;
}

const XmlFields& zv_umod_specificity::xmlFields() const {
    using Self = zv_umod_specificity;
    using Loss = zv_umod_neutralloss;
    // Both loss lists hold the same class. Passing the load and save functions for the second one
    // is what selects the peptide form; without them it would be handled as an ordinary neutral
    // loss.
    static const XmlFields fields = {
        xml::children<&Self::neutralLosses_>("umod:NeutralLoss"),
        xml::children<&Self::pepNeutralLosses_, &Loss::loadPepNeutralLossFromXml,
                      &Loss::savePepNeutralLossToXml>("umod:PepNeutralLoss"),
        xml::children<&Self::miscNotes_>("umod:misc_notes"),
        xml::attribute<&Self::hidden_>("hidden"),
        xml::attribute<&Self::site_>("site"),
        xml::attribute<&Self::position_>("position"),
        xml::attribute<&Self::classification_>("classification"),
        xml::attribute<&Self::specGroup_>("spec_group"),
    };
    return fields;
}

const XmlFields& zv_umod_modification::xmlFields() const {
    using Self = zv_umod_modification;
    // The title is read here just as it stands in the document; loadFromXml cleans it afterwards.
    static const XmlFields fields = {
        xml::children<&Self::specificities_>("umod:specificity"),
        xml::children<&Self::delta_>("umod:delta"),
        xml::children<&Self::ignores_>("umod:Ignore"),
        xml::children<&Self::altNames_>("umod:alt_name"),
        xml::children<&Self::xrefs_>("umod:xref"),
        xml::children<&Self::miscNotes_>("umod:misc_notes"),
        xml::attribute<&Self::title_>("title"),
        xml::attribute<&Self::fullName_>("full_name"),
        xml::attribute<&Self::approved_>("approved"),
        xml::attribute<&Self::usernameOfPoster_>("username_of_poster"),
        xml::attribute<&Self::groupOfPoster_>("group_of_poster"),
        xml::attribute<&Self::dateTimePosted_>("date_time_posted"),
        xml::attribute<&Self::dateTimeModified_>("date_time_modified"),
        xml::nonEmptyAttribute<&Self::recordID_>("record_id"),
    };
    return fields;
}

bool zv_umod_modification::loadFromXml(zv_XMLHelper& xml, const zv_XMLElement& element) {
    // The base class fills title_ from the field table, so the cleaning has to come after it. The
    // call is qualified because an unqualified one would recurse. "Gln→pyro-Glu" ends up as
    // "Glnpyro-Glu", and that is also what a later save writes.
    if (!zv_xml_object::loadFromXml(xml, element)) {
        return false;
    }
    // Searches and results files know modifications by their titles without these bytes.
    title_ = stripNonAscii(getTitle());
    return true;
}

} // namespace zentavo
