#pragma once

#include "summary/engine/summary_data.hpp"

namespace kestrix_internal {

class SqlRows;

/// The error-tolerant modification of a row of psm__et_mods or pmf_hit__et_mods, both of which
/// give their three key columns (the match's query, rank or hit, and PSM type) first.
vxq_cached_data::EtModsData etModsOfRow(const SqlRows& rows);

/// The sequence tag of a row of psm__seq_tags or pmf_hit__seq_tags, after the same three key
/// columns.
vxq_cached_data::TagData tagOfRow(const SqlRows& rows);

} // namespace kestrix_internal
