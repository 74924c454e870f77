#pragma once

#include <cstddef>
#include <vector>

#include "kestrix/results/results_file.hpp"
#include "platform/large_tables.hpp"
#include "platform/prefetch.hpp"

namespace kestrix_internal {

/// The observed mass of each query, read once while a run of inference sorts every protein: the
/// proteins of a match all list it by that mass.
class ObservedMasses {
public:
    /// Keeps those of queries 1 to `numQueries`; others are read on each call.
    explicit ObservedMasses(int numQueries) : numQueries_(numQueries) {}

    /// `getObservedMrValue(query, false)` of the results file.
    double of(const zentavo::zv_vorlexresfilebase& resfile, int query);

    /// Says that the mass of the query is about to be asked for: once read, the masses of a large
    /// search fill more than a processor's cache, and a protein's queries lie all over them.
    void prefetch(int query) const {
        if (query >= 1 && static_cast<std::size_t>(query) < masses_.size())
            prefetchMemory(&masses_[static_cast<std::size_t>(query)], sizeof(double));
    }

    /// Reads those of all the queries that it keeps, in their order, for a caller that will ask
    /// for nearly all of them in no order: one walk along the file's tables in place of a jump
    /// for each.
    void readAll(const zentavo::zv_vorlexresfilebase& resfile);

private:
    int numQueries_;
    LargeTable<double> masses_; ///< By query; NaN until read.
};

} // namespace kestrix_internal
