/*
 * Converts the key of a quantitation component from three decimal texts and back to one text.
 */
#include "summary/engine/summary_data.hpp"

#include "platform/numbers.hpp"

namespace kestrix_internal {

void zv_component_intensity_key::fromStrings(std::string_view queryText, std::string_view rankText,
                                             std::string_view componentText) {
    query = toInt(queryText);
    // Rank and component must fit 16 bits; the casts do not check.
    rank = static_cast<std::int16_t>(toInt(rankText));
    component = static_cast<std::int16_t>(toInt(componentText));
}

std::string zv_component_intensity_key::toString() const {
    return concat(std::to_string(query), ' ', std::to_string(rank), ' ', std::to_string(component));
}

} // namespace kestrix_internal
