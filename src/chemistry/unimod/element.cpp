/*
 * Sets the average and monoisotopic mass of an element from text, keeping the matching piece of
 * text beside the number. Both setters share setMass, which returns false and leaves the stored
 * mass as it was if no number can be read.
 */
#include "kestrix/chemistry/unimod/element.hpp"

#include "kestrix/logging/error_list.hpp"
#include "platform/numbers.hpp"
#include "platform/string_utilities.hpp"

#include <algorithm>

namespace zentavo {

using namespace kestrix_internal;

bool zv_umod_element::setMass(std::optional<Mass>& mass, const char* field, const char* text,
                              zv_errs* errs) {
    const auto number = readDouble(viewOf(text));
    if (!number) {
        // The error list is optional; without one, the return value alone tells of the failure.
        if (errs) {
            errs->setError(zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT, field, viewOf(text));
        }
        return false;
    }
    // extractNumberString alone would stop short of an exponent.
    const std::size_t length = std::max(number.length, extractNumberString(text).size());
    // For "1.5e2" the longer length is 5, so the exponent is kept in the stored text.
    mass = Mass{std::string(text, length), number.value};
    return true;
}

bool zv_umod_element::setAvgeMass(const char* text, zv_errs* errs) {
    return setMass(avgeMass_, "avge_mass", text, errs);
}

bool zv_umod_element::setMonoMass(const char* text, zv_errs* errs) {
    return setMass(monoMass_, "mono_mass", text, errs);
}

} // namespace zentavo
