/*
 * Keeps a reference hit, a reference member and a flag for a user's choice, and moves them to and
 * from a keyed cache record and XML attributes. The body holds the fields and both formats, and
 * the handle class reads them through getBody. The cache record is a version followed by the three
 * fields in a fixed order, while XML finds them by name.
 */
#include "kestrix/quantitation/ms1_records.hpp"
#include "kestrix/storage/cache_stream.hpp"
#include "kestrix/storage/tiny_cdb.hpp"
#include "xml/helper.hpp"

namespace zentavo {

namespace {
constexpr int kCdbVersion = 1;
} // namespace

// A missing record is no error: the result is true with found set to false, and the fields keep
// their values. A record with another version gives false with found true, so a caller needs both
// results to tell the cases apart.
bool zv_ms1quant_average_results_body::loadFromCdb(const zv_tinycdb& file, bool& found) {
    const std::string value = file.getValueFromKey(kCdbKey);
    found = !value.empty();
    if (!found)
        return true;
    zv_cache_stream stream;
    stream.addBytes(value.data(), value.size());
    if (stream.getInt32() != kCdbVersion)
        return false;
    referenceHit = stream.getInt32();
    referenceMember = stream.getInt32();
    referenceSelectedByUser = stream.getBool();
    // The first test rejects a record that ended too early, the second one with bytes left over.
    // The fields are already overwritten by then.
    return !stream.isOverExhausted() && stream.getBytesAvailable() == 0;
}

bool zv_ms1quant_average_results_body::saveToCdb(zv_tinycdb& file) const {
    zv_cache_stream stream;
    // The order must match the reads in loadFromCdb, which accepts this version alone.
    stream.add(kCdbVersion);
    stream.add(referenceHit);
    stream.add(referenceMember);
    stream.add(referenceSelectedByUser);
    return stream.save(file, kCdbKey);
}

bool zv_ms1quant_average_results_body::loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                                                   const kestrix_internal::zv_XMLElement& element) {
    referenceHit = xml.getAttributeInt(element, "referenceHit", true);
    referenceSelectedByUser = xml.getAttributeBool(element, "refSelectedByUser", true);
    referenceMember = xml.getAttributeInt(element, "refMemberNumber", true);
    return xml.isValid();
}

bool zv_ms1quant_average_results_body::saveToXml(
    kestrix_internal::zv_XMLHelper& xml, const kestrix_internal::zv_XMLElement& element) const {
    xml.setValueInt(element, "referenceHit", referenceHit, true);
    xml.setValueBool(element, "refSelectedByUser", referenceSelectedByUser, true);
    xml.setValueInt(element, "refMemberNumber", referenceMember, true);
    return true;
}

zv_ms1quant_average_results::zv_ms1quant_average_results()
    : zv_handle(new zv_ms1quant_average_results_body) {}

zv_ms1quant_average_results::zv_ms1quant_average_results(
    const zv_ms1quant_average_results_body& body)
    : zv_handle(new zv_ms1quant_average_results_body(body)) {}

zv_ms1quant_average_results::~zv_ms1quant_average_results() = default;

int zv_ms1quant_average_results::getReferenceHitId() const {
    return getBody().referenceHit;
}

int zv_ms1quant_average_results::getReferenceMemberNumber() const {
    return getBody().referenceMember;
}

int zv_ms1quant_average_results::isReferenceUserSelected() const {
    return getBody().referenceSelectedByUser ? 1 : 0;
}

const zv_ms1quant_average_results_body& zv_ms1quant_average_results::getBody() const {
    return static_cast<const zv_ms1quant_average_results_body&>(*body());
}

} // namespace zentavo
