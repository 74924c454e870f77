#pragma once

#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/protein.hpp"
#include "platform/text.hpp"

#include <charconv>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

namespace kestrix_internal {

/// One item of the text that getProteinsWithThisPepMatch() returns: `3:"ALBU" ` or `3:ALBU  `.
inline std::string labelOfHit(int hit, std::string_view accession, bool quotes) {
    return quotes ? concat(std::to_string(hit), ":\"", accession, "\" ")
                  : concat(std::to_string(hit), ':', accession, "  ");
}

/// Appends labelOfHit() of the protein's own hit number and accession.
inline void appendLabelOfHit(std::string& text, const zentavo::zv_protein& protein, bool quotes) {
    char digits[std::numeric_limits<int>::digits10 + 2];
    const char* end = std::to_chars(digits, std::end(digits), protein.getHitNumber()).ptr;
    text.append(digits, static_cast<std::size_t>(end - digits));
    text.append(quotes ? ":\"" : ":").append(protein.getAccession());
    text.append(quotes ? "\" " : "  ");
}

/// Appends the label of each of the match's proteins, as getProteinsWithThisPepMatch() gives
/// them; into one text, since a cache writer asks for those of every match.
inline void appendLabelsOfHits(std::string& text, const zentavo::zv_peptide& match, bool quotes) {
    for (int i = 1; i <= match.getNumProteins(); ++i) {
        if (const zentavo::zv_protein* protein = match.getProtein(i))
            appendLabelOfHit(text, *protein, quotes);
    }
}

} // namespace kestrix_internal
