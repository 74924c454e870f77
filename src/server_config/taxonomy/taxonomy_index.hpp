#pragma once

// The index of a nodes file: for each ID with a parent, a record of 32-bit integers that leads from
// the ID to its parent and its genetic code.

#include "kestrix/server_config/taxonomy_tree.hpp"
#include "kestrix/storage/tiny_cdb.hpp"

#include <optional>
#include <span>

namespace kestrix_internal {

using TaxonomyNode = zentavo::zv_taxonomytree::TAX_TREE_NODE;

inline constexpr const char* kTaxonomyIndexVersion = "1.0";
inline constexpr const char* kTaxonomyIndexExtension = ".cdb";

/// Opens the index if it is current and holds that kind of genetic code.
bool openTaxonomyIndex(zentavo::zv_tinycdb& index, bool mitochondrial);

/// Writes the index anew from nodes in the order of their IDs, and opens it.
bool writeTaxonomyIndex(zentavo::zv_tinycdb& index, std::span<const TaxonomyNode> nodes,
                        bool mitochondrial);

/// Nothing where the ID has no record, or its record cannot be read.
std::optional<TaxonomyNode> findInTaxonomyIndex(const zentavo::zv_tinycdb& index, int id);

/// Whether a read of the open index has come up short, as where it has been cut short under its
/// reader: its lookups then find nothing.
bool isCutShort(const zentavo::zv_tinycdb& index);

} // namespace kestrix_internal
