#pragma once

namespace zentavo {

/// The kinds of peptide-spectrum match (PSM) that a results file keeps apart.
///
/// `zv_peptide` derives from this class, and callers know the enumeration as
/// `zv_peptide::PSM_TYPE`. It stands alone because results files speak of kinds of match without
/// knowing anything else about matches.
struct zv_psm_types {
    enum PSM_TYPE : int {
        PSM_STANDARD = 0,    ///< A match to a real ("target") sequence.
        PSM_DECOY = 1,       ///< A match to a reversed or random sequence: false by construction.
        PSM_ERRTOL = 2,      ///< Found by the second, error-tolerant pass of a search.
        PSM_ERRTOLDECOY = 3, ///< A decoy match of the error-tolerant pass.
        PSM_LIBRARY = 4,     ///< A match to an entry of a spectral library.
        PSM_CROSSLINK = 5,   ///< A match to two peptides joined by a chemical linker.
        N_PSM_TYPES = 6
    };
};

} // namespace zentavo
