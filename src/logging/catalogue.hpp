#pragma once

#include "kestrix/logging/log.hpp"

#include <span>

namespace kestrix_internal {

using CatalogueEntry = zentavo::zv_log::msg_catalog_t;

/// The library's errors and warnings.
std::span<const CatalogueEntry> errorCatalogue();

/// Adds a table to the process-wide registry, unless its source has one of that kind already.
void registerCatalogue(std::span<const CatalogueEntry> table,
                       zentavo::zv_loggingmonitor::Source_e source,
                       zentavo::zv_log::errorOrLogMessages_e kind);

/// The registered entry of a number, or null. Takes no lock.
const CatalogueEntry* findMessage(int number);

} // namespace kestrix_internal
