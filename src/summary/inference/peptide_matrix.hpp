#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/server_config/database_type.hpp"
#include "kestrix/summary/protein.hpp"
#include "platform/string_hash.hpp"

namespace kestrix_internal {

/// Which proteins of a family (rows) have which peptide sequences (columns). Both are numbered from
/// 0 in the order they were added. Only flagged columns count as evidence.
class PeptideMatrix {
public:
    /// `leadOf` a library protein that made way for a protein with the same evidence.
    static constexpr int kDiscarded = -1;

    void addRow(zentavo::zv_protein* protein, zentavo::DATABASE_TYPE databaseType);
    /// Gives the last row a sequence. A column stays flagged once any row has flagged it.
    void link(std::string_view sequence, bool flag);
    /// Groups the rows that have the same evidence; the first of a group leads it.
    void groupSameSets();

    int numRows() const { return static_cast<int>(rows_.size()); }
    int numColumns() const { return static_cast<int>(flagged_.size()); }
    zentavo::zv_protein* protein(int row) const { return rows_[row].protein; }

    // After groupSameSets()
    int leadOf(int row) const { return rows_[row].lead; }
    bool isLead(int row) const { return leadOf(row) == row; }
    /// The row's flagged columns, ascending.
    const std::vector<int>& evidenceOf(int row) const { return rows_[row].evidence; }
    /// A drawing for the log: a line for each sequence, with an "x" under each lead that has it.
    std::string print() const;

private:
    struct Row {
        zentavo::zv_protein* protein;
        zentavo::DATABASE_TYPE databaseType;
        std::vector<int> columns = {};
        std::vector<int> evidence = {};
        int lead = kDiscarded;
    };

    void chooseLead(std::span<const int> sameSet);

    std::vector<Row> rows_;
    StringMap<int> columnOf_;
    std::vector<bool> flagged_;
};

} // namespace kestrix_internal
