#pragma once

#include "platform/text.hpp"

#include <string>
#include <string_view>

namespace kestrix_internal {

/// One item of the text that getProteinsWithThisPepMatch() returns: `3:"ALBU" ` or `3:ALBU  `.
inline std::string labelOfHit(int hit, std::string_view accession, bool quotes) {
    return quotes ? concat(std::to_string(hit), ":\"", accession, "\" ")
                  : concat(std::to_string(hit), ':', accession, "  ");
}

} // namespace kestrix_internal
