/*
 * Reads a query's observed mass from the results file on first request and keeps it by query, with
 * NaN marking those still to be read.
 */
#include "summary/inference/observed_masses.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

namespace kestrix_internal {

double ObservedMasses::of(const zentavo::zv_vorlexresfilebase& resfile, int query) {
    if (query < 1 || query > numQueries_)
        return resfile.getObservedMrValue(query, false);
    // One entry is added so that a query is its own index; entry 0 stays unused.
    if (masses_.empty())
        masses_.assign(static_cast<std::size_t>(numQueries_) + 1,
                       std::numeric_limits<double>::quiet_NaN());
    double& mass = masses_[static_cast<std::size_t>(query)];
    if (std::isnan(mass))
        mass = resfile.getObservedMrValue(query, false);
    return mass;
}

void ObservedMasses::readAll(const zentavo::zv_vorlexresfilebase& resfile) {
    for (int query = 1; query <= numQueries_; ++query)
        of(resfile, query);
}

} // namespace kestrix_internal
