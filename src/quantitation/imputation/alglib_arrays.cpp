#include "quantitation/imputation/alglib_arrays.hpp"

#include "platform/numbers.hpp"

#include <algorithm>
#include <functional>

namespace kestrix_internal {

namespace {

constexpr int kDecimals = 6; // what "%f" prints

void appendVectorText(std::string& text, const std::vector<double>& values) {
    text += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += formatFixed(values[i], kDecimals);
    }
    text += ']';
}

/// Each row's cells outside `moved`, in column order, followed by those of `moved` in its order.
DoubleMatrix moveColumnsLast(const DoubleMatrix& rows, const std::vector<int>& moved) {
    DoubleMatrix arranged;
    arranged.reserve(rows.size());
    for (const auto& row : rows) {
        std::vector<double> cells;
        cells.reserve(row.size());
        for (std::size_t j = 0; j < row.size(); ++j) {
            if (std::find(moved.begin(), moved.end(), static_cast<int>(j)) == moved.end())
                cells.push_back(row[j]);
        }
        for (const int column : moved) {
            if (column >= 0 && static_cast<std::size_t>(column) < row.size())
                cells.push_back(row[column]);
        }
        arranged.push_back(std::move(cells));
    }
    return arranged;
}

bool isLastColumn(const DoubleMatrix& rows, int column) {
    return !rows.empty() && column >= 0 &&
           static_cast<std::size_t>(column) + 1 == rows.front().size();
}

} // namespace

std::string alglibVectorText(const std::vector<double>& values) {
    std::string text;
    appendVectorText(text, values);
    return text;
}

std::string alglibMatrixText(const DoubleMatrix& rows) {
    std::string text = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            text += ',';
        appendVectorText(text, rows[i]);
    }
    return text += ']';
}

alglib::real_1d_array doubleVecToAlglibArray(const std::vector<double>& values) {
    return alglib::real_1d_array(alglibVectorText(values).c_str());
}

alglib::real_2d_array doubleArrayToAlglibMatrix(const DoubleMatrix& rows) {
    if (rows.empty())
        return {};
    return alglib::real_2d_array(alglibMatrixText(rows).c_str());
}

std::vector<double> alglibArrayToDoubleVec(const alglib::real_1d_array& values) {
    std::vector<double> result(static_cast<std::size_t>(values.length()));
    for (alglib::ae_int_t i = 0; i < values.length(); ++i)
        result[static_cast<std::size_t>(i)] = values[i];
    return result;
}

alglib::real_2d_array arrangeTargetColumnsLast(std::vector<int> targets, const DoubleMatrix& rows) {
    if (targets.size() == 1 && isLastColumn(rows, targets.front()))
        return doubleArrayToAlglibMatrix(rows);
    std::sort(targets.begin(), targets.end(), std::greater<>());
    return doubleArrayToAlglibMatrix(moveColumnsLast(rows, targets));
}

alglib::real_2d_array moveColumnToEnd(const DoubleMatrix& rows, int column) {
    if (isLastColumn(rows, column))
        return doubleArrayToAlglibMatrix(rows);
    return doubleArrayToAlglibMatrix(moveColumnsLast(rows, {column}));
}

} // namespace kestrix_internal
