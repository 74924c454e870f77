#pragma once

namespace zentavo {

/// What a searched database holds.
enum DATABASE_TYPE : int {
    AA = 0,   ///< Protein (amino-acid) sequences.
    NA = 1,   ///< Nucleic-acid sequences, which the search translates into proteins.
    SL = 2,   ///< A spectral library: spectra of known peptides.
    SLREF = 3 ///< The sequence database that gives the peptides of a library their proteins.
};

} // namespace zentavo
