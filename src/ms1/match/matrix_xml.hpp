#pragma once

// How a match's matrices stand in a results XML: the claimed sizes of each, checked before any
// matrix is built.

#include <cstdint>
#include <optional>
#include <vector>

namespace zentavo {
class zv_errs;
}

namespace kestrix_internal {

class zv_XMLElement;
class zv_XMLHelper;

/// The matrix elements of a match element, in the order they are read.
inline constexpr const char* kMatchMatrixElements[] = {
    "correctionMatrixJI", "perfectObservedSpectrum", "predictionMatrix", "calcMoverZ"};

/// The most elements that a matrix of a match's XML may have; the matrices of a match are a few
/// dozen elements, and a larger claim is damage.
inline constexpr std::uint64_t kMaxXmlMatrixElements = 1 << 20;

struct MatrixShape {
    std::uint64_t columns = 0;
    std::uint64_t rows = 0;
    /// The memory that the built matrix takes: every column is a vector of its own, so a matrix
    /// of many columns of no rows is not free.
    std::uint64_t bytes() const {
        return columns * (sizeof(std::vector<double>) + rows * sizeof(double));
    }
};

/// The "col_size" and "row_size" of a matrix element, when each is from 0 to
/// `kMaxXmlMatrixElements` and so is their product. Otherwise nothing, with the reason recorded:
/// by `xml` for a missing or unreadable size, else on `errors` as a field in the wrong format.
std::optional<MatrixShape> readMatrixShape(zv_XMLHelper& xml, const zv_XMLElement& element,
                                           zentavo::zv_errs& errors);

} // namespace kestrix_internal
