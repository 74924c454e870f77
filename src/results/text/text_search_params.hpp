#pragma once

#include "results/search_params_record.hpp"

namespace zentavo {
class zv_vorlexresfile_dat;
}

namespace kestrix_internal {

/// The search parameters of a text results file. What is missing or malformed gets its default.
struct zv_searchparams_dat final : zv_searchparamsbase {
    explicit zv_searchparams_dat(const zentavo::zv_vorlexresfile_dat& file);
};

} // namespace kestrix_internal
