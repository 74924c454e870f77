#pragma once

#include <memory>
#include <string>
#include <vector>

#include "summary/engine/peptide_summary_engine.hpp"

namespace kestrix_internal {

/// Slots whose matches are to be left out of a summary, by storedIndex(); empty for none.
using RemovedSlots = std::vector<bool>;

/// Loads the matches of one side, target or decoy, while a summary is created.
///
/// A query's matches first lie in *slots*, as the results file has them: ranks 1 to 10 of the first
/// section in slots 1 to 10, and those of a section to be merged in from slot 11 on. A slot is read
/// when it is first asked for. loadQueryPeptides() then turns slots into the ranks of the summary.
class SideLoader {
public:
    static constexpr int kSecondSectionSlot = zv_peptidesummary::PEPS_PER_QUERY + 1;

    /// What lies in the reloadable part of a match.
    struct Details {
        std::string sequence;
        double delta = 0;
    };

    SideLoader(zv_peptidesummarybase& summary, bool counterpart, MatchTable& table);

    /// The match in a slot, or a placeholder. Only for a query that has not been ranked.
    const zv_peptide& match(int query, int slot);

    /// Also for a match that does not keep its reloadable part, and cannot reload it until ranked.
    Details details(int query, int slot);
    /// The sequence of details(), which for a numbered match is read from the summary's table of
    /// sequences rather than from the file again.
    std::string sequence(int query, int slot);

    /// Merges and ranks the query's matches, and records where each came from. On the side shown
    /// they then stay in the table, and with `addProteins` are added to their proteins.
    void loadQueryPeptides(int query, const RemovedSlots& removed, bool addProteins);

private:
    struct Source {
        PSM_TYPE type;
        int rank;
    };
    struct Candidate {
        MatchSlot match;
        Source source;
        MatchTable::LinePlace lines;
        /// NaN where none is known.
        double mass;
    };

    Source sourceOf(int slot) const;
    /// The calculated mass that loading the slot kept; NaN for none.
    double massOf(int query, int slot) const;
    void takeCandidates(int query, const RemovedSlots& removed);
    void sortCandidates();
    bool isDropped(const zv_peptide& match, int query, int rank) const;
    void place(Candidate& candidate, int query, int rank, bool addProteins);

    zv_peptidesummarybase& summary_;
    bool counterpart_;
    MatchTable& table_;
    zv_peptidesummarybase::SideTypes types_;
    bool merges_;
    std::vector<Candidate> candidates_;
};

} // namespace kestrix_internal
