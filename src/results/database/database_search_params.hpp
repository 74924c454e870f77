#pragma once

#include "results/search_params_record.hpp"

namespace zentavo {
class zv_vorlexresfilebase;
}

namespace kestrix_internal {

class zv_sqlpp11_connection;

/// The search parameters of a results database. The values come from the file's parameter and
/// mass lists and from its modification and spectral-library tables, read on `connection`; what
/// is missing gets its default, and a failed statement counts as one without rows.
struct zv_searchparams_vxq final : zv_searchparamsbase {
    zv_searchparams_vxq(const zentavo::zv_vorlexresfilebase& file,
                        zv_sqlpp11_connection& connection);
};

} // namespace kestrix_internal
