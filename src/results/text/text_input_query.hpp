/*
 * Ties a query number to an open text results file, from which the private overrides supply that
 * query's attributes and peak lists.
 */
#pragma once

#include "results/input_query_source.hpp"

namespace zentavo {
class zv_vorlexresfile_dat;
}

namespace kestrix_internal {

/// One query's section of a text results file.
class zv_inputquery_dat final : public zv_inputquerybase {
public:
    zv_inputquery_dat(const zentavo::zv_vorlexresfile_dat& file, int query)
        : zv_inputquerybase(query), file_(file) {}

private:
    QueryAttributes readAttributes() const override;
    PeakLists readPeakLists() const override;

    // Held by reference, so the file must outlive this object.
    const zentavo::zv_vorlexresfile_dat& file_;
};

} // namespace kestrix_internal
