#pragma once

// Turns the lines of one match into the values that a peptide record is built from. What is wrong
// with a line goes to the results file's error list.

#include "kestrix/summary/linker_site.hpp"
#include "summary/records/peptide_data.hpp"
#include "summary/text/match_lines.hpp"

#include <optional>
#include <string_view>

namespace kestrix_internal {

/// The charge of the query, from the summary section that goes with the match's.
int readCharge(const MatchSource& source);

/// Reads the main value and the satellites of a linear match. False if a field is missing.
bool readLinearMatch(const MatchSource& source, const MatchValues& values,
                     peptide_impl_args& match);

/// What the score of a linear match needs of its main value.
struct LinearMatchScore {
    int missedCleavages;
    double ionsScore;
};

/// The same fields as readLinearMatch() reads, without the rest of the match. Nothing if a field is
/// missing; nothing is recorded then, so that the caller can read the match in full to report it.
std::optional<LinearMatchScore> readLinearMatchScore(std::string_view value);

/// Reads what the main value of a crosslinked match says about the whole. False likewise.
bool readCrosslinkedMatch(const MatchSource& source, std::string_view value,
                          peptide_impl_args& match);

/// Reads the "sequence" value and the satellites of one crosslinked peptide. False likewise.
bool readLinkedPeptide(const MatchSource& source, const MatchValues& values,
                       peptide_impl_args& peptide);

/// The link between two peptides, "1:3:A,2:0:A": for each end the peptide, the position and the
/// modification. The lengths are those of the modification strings. Nothing if it is malformed.
std::optional<zentavo::zv_linker_site> readLink(const MatchSource& source, std::string_view value,
                                                int alphaLength, int betaLength);

/// The links within one peptide, "2:5,7:9", without those that are malformed.
zentavo::zv_linker_site_vector readLoopLinks(const MatchSource& source, std::string_view value,
                                             zentavo::zv_peptide::PSM part,
                                             std::string_view varMods);

} // namespace kestrix_internal
