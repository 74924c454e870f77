/*
 * Records which proteins have which peptide sequences and finds those with the same flagged
 * sequences. addRow() starts a row and link() fills the latest one. groupSameSets() comes after
 * the last link, since a later row can still flag a column that earlier rows have, and before
 * print(), which needs sorted columns and draws the leads only.
 */
#include "summary/inference/peptide_matrix.hpp"

#include <algorithm>
#include <iterator>
#include <map>

#include "platform/text.hpp"

namespace kestrix_internal {

namespace {

/// For the same evidence, an entry of a sequence database is preferred to one of a library's
/// reference database, and that to an entry of the library itself. Lower is better.
int preferenceOf(zentavo::DATABASE_TYPE type) {
    return type == zentavo::SL ? 2 : type == zentavo::SLREF ? 1 : 0;
}

} // namespace

void PeptideMatrix::addRow(zentavo::zv_protein* protein, zentavo::DATABASE_TYPE databaseType) {
    rows_.push_back({protein, databaseType});
}

void PeptideMatrix::link(std::string_view sequence, bool flag) {
    auto found = columnOf_.find(sequence);
    if (found == columnOf_.end()) {
        // The number is taken before `flagged_` grows, as its size is the count of columns.
        found = columnOf_.emplace(sequence, numColumns()).first;
        flagged_.push_back(false);
    }
    if (flag)
        flagged_[found->second] = true;
    // A row may list a column twice here; groupSameSets() removes the repeats.
    rows_.back().columns.push_back(found->second);
}

void PeptideMatrix::groupSameSets() {
    std::vector<int> byEvidence(rows_.size());
    for (int number = 0; Row & row : rows_) {
        std::ranges::sort(row.columns);
        row.columns.erase(std::ranges::unique(row.columns).begin(), row.columns.end());
        row.evidence.clear();
        // Filtering keeps the ascending order, so rows with the same evidence have equal vectors.
        // Columns 0, 2 and 5 with 0 unflagged give 2 and 5.
        std::ranges::copy_if(row.columns, std::back_inserter(row.evidence),
                             [&](int column) { return flagged_[column]; });
        byEvidence[number] = number;
        ++number;
    }
    // Rows of one evidence then lie together, in the order they were added.
    std::ranges::stable_sort(
        byEvidence, {}, [&](int row) -> const std::vector<int>& { return rows_[row].evidence; });
    // Each pass takes one run of equal evidence; rows without evidence form a group as well.
    for (auto first = byEvidence.begin(); first != byEvidence.end();) {
        const auto last = std::find_if(first, byEvidence.end(), [&](int row) {
            return rows_[row].evidence != rows_[*first].evidence;
        });
        chooseLead(std::span<const int>(first, last));
        first = last;
    }
}

void PeptideMatrix::chooseLead(std::span<const int> sameSet) {
    const auto preference = [&](int row) { return preferenceOf(rows_[row].databaseType); };
    // The first of equals wins, which is the row added earliest. For rows 0, 1 and 2 of types SL,
    // AA and AA the preferences are 2, 0 and 0: row 1 leads itself and row 2, and row 0 is
    // discarded.
    const int lead = *std::ranges::min_element(sameSet, {}, preference);
    for (const int row : sameSet)
        rows_[row].lead = preference(row) == preference(lead) ? lead : kDiscarded;
}

std::string PeptideMatrix::print() const {
    std::vector<const Row*> leads;
    std::size_t longestLabel = 0;
    for (int row = 0; row < numRows(); ++row) {
        if (isLead(row)) {
            leads.push_back(&rows_[row]);
            longestLabel = std::max(longestLabel, protein(row)->getAccession().size());
        }
    }
    // An ordered copy, so that the lines come out sorted by sequence.
    const std::map<std::string, int> columns(columnOf_.begin(), columnOf_.end());
    std::size_t longestSequence = 0;
    for (const auto& [sequence, column] : columns)
        longestSequence = std::max(longestSequence, sequence.size());

    std::string text;
    const auto addLine = [&](std::string_view margin, auto characterOf) {
        text += concat(margin, join(leads, "", characterOf), '\n');
    };
    // As wide as the margin of a sequence line: the longest sequence, a space and two characters
    // for the flag and the bar.
    const std::string pad(longestSequence + 3, ' ');
    // Accessions are written downwards, one character of each lead per line.
    for (std::size_t i = 0; i < longestLabel; ++i) {
        addLine(pad, [&](const Row* lead) {
            const std::string& label = lead->protein->getAccession();
            return i < label.size() ? label[i] : ' ';
        });
    }
    addLine(pad, [](const Row*) { return '-'; });
    for (const auto& entry : columns) {
        std::string margin = entry.first;
        margin.resize(longestSequence + 1, ' ');
        margin += flagged_[entry.second] ? "*|" : " |";
        addLine(margin, [&](const Row* lead) {
            return std::ranges::binary_search(lead->columns, entry.second) ? 'x' : ' ';
        });
    }
    return text;
}

} // namespace kestrix_internal
