#pragma once

#include <optional>

#include "summary/engine/fdr_search.hpp"
#include "summary/engine/side_loader.hpp"

namespace kestrix_internal {

/// Reads a finished summary.
class zv_peptidesummary_fdr_query_data_extractor final : public zv_fdr_query_data_extractor {
public:
    explicit zv_peptidesummary_fdr_query_data_extractor(const zv_peptidesummarybase& summary)
        : summary_(summary) {}

    int getNumQueries() const override;
    bool hasPeptideMatch(int query, bool decoy) const override;
    double getPeptideExpectationValue(int query, bool aboveHomology, bool decoy) const override;
    std::string getPeptideSequence(int query, bool decoy) const override;

private:
    const zv_peptidesummarybase& summary_;
};

/// Reads the matches of a summary that is being created, before they are ranked.
class zv_peptidesummary_fdr_peptides_vector_extractor final : public zv_fdr_query_data_extractor {
public:
    /// `slot` is that of the matches to count: 1, or SideLoader::kSecondSectionSlot for the
    /// error-tolerant matches of an integrated summary.
    zv_peptidesummary_fdr_peptides_vector_extractor(const zv_peptidesummarybase& summary,
                                                    SideLoader& targets, SideLoader& decoys,
                                                    int slot, DB_MATCH_TYPE matchType)
        : summary_(summary), targets_(targets), decoys_(decoys), slot_(slot),
          matchType_(matchType) {}

    int getNumQueries() const override;
    bool hasPeptideMatch(int query, bool decoy) const override;
    double getPeptideExpectationValue(int query, bool aboveHomology, bool decoy) const override;
    std::string getPeptideSequence(int query, bool decoy) const override;

private:
    SideLoader& side(bool decoy) const { return decoy ? decoys_ : targets_; }
    /// The slot of the match that stands for the query, if any does.
    std::optional<int> chooseSlot(int query, bool decoy) const;
    double expectationOf(const zv_peptide& match, int query, bool aboveHomology, bool decoy) const;

    const zv_peptidesummarybase& summary_;
    SideLoader& targets_;
    SideLoader& decoys_;
    int slot_;
    DB_MATCH_TYPE matchType_;
};

} // namespace kestrix_internal
