#pragma once

// The two public collections that the server's installer can download and set up.

#include "kestrix/server_config/dat_file.hpp"

namespace kestrix_internal {

struct InstallableDatabase {
    const char* name;
    const char* filePattern;
};

inline constexpr InstallableDatabase kSwissProt{"SwissProt", "SwissProt_*.fasta"};
inline constexpr InstallableDatabase kContaminants{"PRIDE_Contaminants",
                                                   "PRIDE_Contaminants_*.msp"};

/// Creates or repairs the entry in `databases` after the template's, if `file` shows the need, and
/// adds the parse rules it takes to `rules`. True only if the entry is new.
bool updateForInstallerDatabase(zentavo::zv_errs& errors, const InstallableDatabase& wanted,
                                const zentavo::zv_datfile& file,
                                const zentavo::zv_datfile& templateFile,
                                zentavo::zv_databases& databases, zentavo::zv_parseoptions& rules);

} // namespace kestrix_internal
