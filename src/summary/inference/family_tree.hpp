#pragma once

#include "statistics/clustering.hpp"

namespace kestrix_internal {

class zv_vorlexresultsbase;

/// How far apart the members of a family hit are, by the score that they do not share. The lead is
/// item 0. Time and memory grow with the square of the number of members.
DistanceMatrix distancesWithin(int hit, const zv_vorlexresultsbase& engine);

} // namespace kestrix_internal
