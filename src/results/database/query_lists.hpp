#pragma once

// What the two text forms of a query, its section of a text results file and its repeat search,
// take from its lists.

#include "kestrix/results/input_query.hpp"
#include "platform/text.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

/// The most sequence qualifiers, compositions and tags of a query that a text results file holds.
inline constexpr int kMaxQueryQualifiers = 20;

/// A list of values that each may carry the index of the raw file that they come from.
struct IndexedQueryList {
    std::string_view name;
    void (zentavo::zv_inputquery::*read)(std::vector<int>&, std::vector<std::string>&) const;
};

inline constexpr IndexedQueryList kIndexedQueryLists[] = {
    {"scans", &zentavo::zv_inputquery::getScanNumbers},
    {"rawscans", &zentavo::zv_inputquery::getRawScans},
    {"rtinseconds", &zentavo::zv_inputquery::getRetentionTimes},
};

/// Calls `write(index, value)` for each value of the list that is not empty, in order, with the
/// index -1 for a value of no raw file. A list stored without indexes has the one index -1 for
/// all its values; it is given as the one value that it was stored as, since a reader keeps only
/// one value without an index.
template <typename Write>
void forEachIndexedValue(const std::vector<int>& indexes, const std::vector<std::string>& values,
                         Write write) {
    if (indexes.size() == 1 && indexes.front() == -1 && values.size() > 1) {
        if (std::string joined = join(values, ","); !joined.empty())
            write(-1, joined);
        return;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i].empty())
            write(i < indexes.size() ? indexes[i] : -1, values[i]);
    }
}

template <typename Write>
void forEachIndexedValue(const zentavo::zv_inputquery& query, const IndexedQueryList& list,
                         Write write) {
    std::vector<int> indexes;
    std::vector<std::string> values;
    (query.*list.read)(indexes, values);
    forEachIndexedValue(indexes, values, write);
}

} // namespace kestrix_internal
