#pragma once

// A match holds its modifications as texts with one character for the N terminus, each residue and
// the C terminus. Apart from the three below, a character is the number of a modification.

#include "kestrix/summary/linker_site.hpp"
#include "platform/string_utilities.hpp"

#include <string_view>

namespace kestrix_internal {

inline constexpr char kNoModCode = '0';
inline constexpr char kErrTolModCode = 'X';
inline constexpr char kLibraryModCode = 'Y';
inline constexpr int kHighestModNumber = 32;

/// A text that is empty, or too short, has no modification there.
inline char modCodeAt(std::string_view codes, int position) {
    return position >= 0 && position < std::ssize(codes) ? codes[position] : kNoModCode;
}

inline int modNumberAt(std::string_view codes, int position) {
    return varModCharToNumber(modCodeAt(codes, position));
}

/// The links of one match. The modification at the end of a link is the link, not one of its own.
struct MatchLinks {
    /// None.
    MatchLinks() = default;
    explicit MatchLinks(const zentavo::zv_peptide& match)
        : intact(match.getIntactLinks()), loops(match.getLoopLinks()),
          isCrosslinked(match.getNumberOfLinkedPeptides() > 0) {}

    bool endAt(zentavo::zv_peptide::PSM part, int position) const {
        return (isCrosslinked && intact.getVarModIdxOfLinkedSite(part, position) != 0) ||
               loops.getVarModIdxOfLinkedSite(part, position) != 0;
    }

    zentavo::zv_linker_site_vector intact;
    zentavo::zv_linker_site_vector loops;
    bool isCrosslinked = false;
};

} // namespace kestrix_internal
