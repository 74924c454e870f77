/*
 * Judges from the declared numbers alone, without building a table, whether a stored alignment is
 * of a size that can be loaded. canLoadShape runs canLoadParameters first, then adds up cells and
 * rows over the fractions and stops at the first one that breaks a bound. Faults go to the body's
 * own error list.
 */
#include "ms1/time_align/tables.hpp"

#include "kestrix/logging/error_list.hpp"

#include <string>

namespace kestrix_internal {

using zentavo::zv_errs;
using Body = zentavo::zv_ms1quant_time_align_body;

// No raw files at all is accepted; a bin size of zero is not.
bool canLoadParameters(const Body& body) {
    if (body.binSize <= 0) {
        body.errors->setError(zv_errs::ERR_KTX_XML_INVALID_FIELD_FORMAT, "binSize",
                              std::to_string(body.binSize));
        return false;
    }
    if (body.numRawFiles < 0 || body.numRawFiles > kMaxStoredRawFiles) {
        body.errors->setError(zv_errs::ERR_KTX_MS1QUANT_INVALID_PROJECT_ID, body.numRawFiles);
        return false;
    }
    return true;
}

bool canLoadShape(const Body& body) {
    if (!canLoadParameters(body))
        return false;
    const bool fromConsensus = (body.flags & Body::FLAG_FROM_CONSENSUS_SHIFTS) != 0;
    std::uint64_t cells = 0;
    std::uint64_t rows = 0;
    for (const auto& [fraction, rawFiles] : body.fractionToSubProjects) {
        const auto limits = body.combinedLimits.find(fraction);
        const TableShape shape =
            limits == body.combinedLimits.end() ? TableShape{1, 1} : shapeOf(limits->second);
        // Each factor is held to the bound before they are multiplied, so nothing wraps.
        const bool fits = shape.bins != 0 && shape.bins <= kMaxStoredTableCells &&
                          shape.gridPoints <= kMaxStoredTableCells;
        // With shifts both ways, 40 bins of 7201 grid points take 40 * 7201 * 2 = 576080 cells per
        // raw file. 116 such raw files stay within the 67108864 cells allowed, and the 117th goes
        // past them.
        const std::uint64_t perRawFile =
            fits ? shape.bins * shape.gridPoints * (fromConsensus ? 2 : 1) : 0;
        if (!fits || perRawFile > kMaxStoredTableCells) {
            body.errors->setError(zv_errs::ERR_KTX_MS1QUANT_GET_COMBINED_LIMITS, fraction);
            return false;
        }
        cells += perRawFile * rawFiles.size();
        rows += shape.bins * rawFiles.size();
        if (cells > kMaxStoredTableCells || rows > kMaxStoredTableRows) {
            body.errors->setError(zv_errs::ERR_KTX_MS1QUANT_GET_COMBINED_LIMITS, fraction);
            return false;
        }
    }
    return true;
}

} // namespace kestrix_internal
