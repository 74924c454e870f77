/*
 * Ties a query number, a rank and a component text to a status, and moves the four between memory,
 * a cache stream and XML attributes. The stream stores the status as its number, while XML stores
 * a text from a table indexed by status value. The body calls getXmlCode and getCodeFromXml to
 * translate between them, so the table has to stay in step with the enum.
 */
#include "kestrix/quantitation/ms1_records.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "xml/helper.hpp"

#include <array>
#include <string_view>

namespace zentavo {

namespace {

using Status = zv_ms1quant_peptide_status::peptideStatus;
using Body = zv_ms1quant_peptide_status_body;

// By status value. Stored files hold these texts, misspellings and all.
constexpr std::array<std::string_view, zv_ms1quant_peptide_status::PS_MAX> kXmlCodes{{
    "ok",
    "Quality failed: expect greater than threshold",
    "Quality failed: score less than identity threshold",
    "Quality failed: charge less than minimum precursor charge",
    "Quality failed: peptide sequence not unique",
    "Quality failed: score less than homology threshold",
    "Quality failed: score less than identity threshold (no homology threshold)",
    "Quality failed: score less than threshold",
    "Excluded because of localdef position=%s site=%s",
    "Excluded because of \"%d\"",
    "Excluded because of unmodified position=%s site=%s",
    "does not match any component",
    "Excluded duplicate from the same query",
    "Excluded because no match to this peptide in any file in this fraction",
}};

/// Whether an XML text stands for the status whose text is `code`: a template matches any text
/// that begins with its part before the first "%".
bool denotes(std::string_view text, std::string_view code) {
    // Texts without a placeholder are compared whole, which keeps the one ending in "identity
    // threshold" apart from the longer one that adds "(no homology threshold)". For a template,
    // "Excluded because of localdef position=3 site=2" matches on the part up to "position=".
    const auto placeholder = code.find('%');
    if (placeholder == std::string_view::npos)
        return text == code;
    return text.starts_with(code.substr(0, placeholder));
}

} // namespace

bool Body::loadFromCacheStream(zv_cache_stream& stream) {
    // The record has no version, so the order of these reads is the format and must match
    // saveToCacheStream.
    query = stream.getInt32();
    rank = stream.getInt32();
    status = static_cast<Status>(stream.getInt32());
    component = stream.getString();
    return true;
}

bool Body::saveToCacheStream(zv_cache_stream& stream) const {
    stream.add(query);
    stream.add(rank);
    stream.add(static_cast<int>(status));
    stream.add(component);
    return true;
}

bool Body::loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                       const kestrix_internal::zv_XMLElement& element) {
    query = xml.getAttributeInt(element, "q", true);
    rank = xml.getAttributeInt(element, "r", true);
    const std::string statusText = xml.getAttributeString(element, "status", true);
    component = xml.getAttributeString(element, "comp", true);
    // The text is translated once all four attributes were read well. On failure the status keeps
    // its old value, although the other three fields may have changed.
    if (xml.isValid())
        status = zv_ms1quant_peptide_status::getCodeFromXml(statusText);
    return xml.isValid();
}

bool Body::saveToXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element) const {
    xml.setValueInt(element, "q", query, true);
    xml.setValueInt(element, "r", rank, true);
    xml.setValue(element, "status", zv_ms1quant_peptide_status::getXmlCode(status), true);
    xml.setValue(element, "comp", component, true);
    return xml.isValid();
}

zv_ms1quant_peptide_status::zv_ms1quant_peptide_status() : zv_handle(new Body) {}

zv_ms1quant_peptide_status::zv_ms1quant_peptide_status(int query, int rank,
                                                       const std::string& component,
                                                       peptideStatus status)
    : zv_handle(new Body) {
    Body& fields = data();
    fields.query = query;
    fields.rank = rank;
    fields.component = component;
    fields.status = status;
}

zv_ms1quant_peptide_status::zv_ms1quant_peptide_status(const Body& body)
    : zv_handle(new Body(body)) {}

zv_ms1quant_peptide_status::~zv_ms1quant_peptide_status() = default;

int zv_ms1quant_peptide_status::getQuery() const {
    return data().query;
}

int zv_ms1quant_peptide_status::getRank() const {
    return data().rank;
}

std::string zv_ms1quant_peptide_status::getComponent() const {
    return data().component;
}

Status zv_ms1quant_peptide_status::getStatus() const {
    return data().status;
}

void zv_ms1quant_peptide_status::setStatus(peptideStatus status) {
    data().status = status;
}

std::string zv_ms1quant_peptide_status::getXmlCode(peptideStatus status) {
    // A status can come from a stream as a bare number, so it is checked before it indexes the
    // table; one out of range gives an empty text. A template is returned with its % parts
    // unfilled, and getCodeFromXml still recognises it by its beginning.
    if (status < PS_OK || status >= PS_MAX)
        return {};
    return std::string(kXmlCodes[status]);
}

Status zv_ms1quant_peptide_status::getCodeFromXml(const std::string& text) {
    // Goes up by status value and takes the first match, so the fixed part of a template must not
    // also begin the text of a later status.
    for (int status = PS_OK; status < PS_MAX; ++status) {
        if (denotes(text, kXmlCodes[status]))
            return static_cast<Status>(status);
    }
    // An unknown text is not an error: it gives this status, and loadFromXml still succeeds.
    return PS_NOTPARTOFQUANTITATION;
}

const Body& zv_ms1quant_peptide_status::getBody() const {
    return data();
}

Body& zv_ms1quant_peptide_status::data() {
    // The constructors above each store a Body in the handle, so the cast needs no check.
    return static_cast<Body&>(*body());
}

const Body& zv_ms1quant_peptide_status::data() const {
    return static_cast<const Body&>(*body());
}

} // namespace zentavo
