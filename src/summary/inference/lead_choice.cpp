// The "free count" of a protein is the number of its sequences that no lead accounts for. The
// counts are kept up to date as leads come and go, so a round costs only what it changes.

#include "summary/inference/lead_choice.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include <boost/container/small_vector.hpp>

#include "platform/text.hpp"
#include "summary/inference/inference_context.hpp"

namespace kestrix_internal {

namespace {

/// A same-set lead of the smeared matrix, by its place in `scoreOrder`.
using Candidate = int;

/// Numbers in ascending order, each once (or, for a `SortedNumbers<true>`, as often as it was
/// inserted). A column mostly has one lead at a time, and a family thousands of columns, so a
/// few of them are kept in place, and more in one block rather than in a node apiece.
template <bool kRepeats = false>
class SortedNumbers {
public:
    bool empty() const { return numbers_.empty(); }
    std::size_t size() const { return numbers_.size(); }
    auto begin() const { return numbers_.begin(); }
    auto end() const { return numbers_.end(); }
    int largest() const { return numbers_.back(); }

    void insert(int number) {
        const auto at = std::ranges::upper_bound(numbers_, number);
        if (kRepeats || at == numbers_.begin() || *std::prev(at) != number)
            numbers_.insert(at, number);
    }
    /// Removes the number, or one of its repeats; does nothing if it is absent.
    void erase(int number) {
        const auto at = std::ranges::lower_bound(numbers_, number);
        if (at != numbers_.end() && *at == number)
            numbers_.erase(at);
    }

private:
    static constexpr std::size_t kKeptInPlace = 4;

    boost::container::small_vector<int, kKeptInPlace> numbers_;
};

/// For one matrix, which of the current leads have each sequence.
class Coverage {
public:
    Coverage(const PeptideMatrix& matrix, const std::vector<int>& rows)
        : matrix_(matrix), rows_(rows), leadsOfColumn_(matrix.numColumns()) {}

    /// Empty for a protein that does not lead its same-set in this matrix.
    std::span<const int> columnsOf(Candidate candidate) const {
        const int row = rows_[candidate];
        return matrix_.isLead(row) ? matrix_.evidenceOf(row) : std::span<const int>();
    }
    int sizeOf(Candidate candidate) const { return static_cast<int>(columnsOf(candidate).size()); }
    SortedNumbers<>& leadsOf(int column) { return leadsOfColumn_[column]; }

    /// For each of the candidate's sequences, the best other lead of at least `minSize` with it.
    std::set<Candidate> parentsOf(Candidate candidate, int minSize = 0) const {
        std::set<Candidate> parents;
        for (const int column : columnsOf(candidate)) {
            const auto& leads = leadsOfColumn_[column];
            const auto parent = std::ranges::find_if(leads, [&](Candidate lead) {
                return lead != candidate && sizeOf(lead) >= minSize;
            });
            if (parent != leads.end())
                parents.insert(*parent);
        }
        return parents;
    }

private:
    const PeptideMatrix& matrix_;
    const std::vector<int>& rows_;
    std::vector<SortedNumbers<>> leadsOfColumn_;
};

std::vector<int> candidateRows(const PeptideMatrix& smeared) {
    std::vector<int> rows;
    for (int row = 0; row < smeared.numRows(); ++row) {
        if (smeared.isLead(row))
            rows.push_back(row);
    }
    std::ranges::stable_sort(rows, scoreOrder(), [&](int row) { return smeared.protein(row); });
    return rows;
}

class LeadChoice {
public:
    LeadChoice(const FamilyMatrices& matrices, int minOwnSequences, zv_errs& log)
        : matrix_(matrices.smeared), minOwnSequences_(minOwnSequences), log_(log),
          rows_(candidateRows(matrix_)), precise_(matrices.precise, rows_),
          smeared_(matrices.smeared, rows_), candidatesOfColumn_(matrix_.numColumns()),
          leadSizesOfColumn_(matrix_.numColumns()), freeCount_(rows_.size()),
          ownCount_(rows_.size()) {
        for (Candidate candidate = 0; candidate < std::ssize(rows_); ++candidate) {
            freeCount_[candidate] = smeared_.sizeOf(candidate);
            unused_.emplace(freeCount_[candidate], candidate);
            for (const int column : smeared_.columnsOf(candidate))
                candidatesOfColumn_[column].push_back(candidate);
        }
    }

    LeadsAndSubsets run(const std::function<void()>& stillWorking) {
        while (!unused_.empty()) {
            stillWorking();
            const std::optional<Candidate> next = choose_next_free_protein();
            if (!next) {
                KESTRIX_LOG(log_, zv_log::LOGMSG_PROTINFER_ELIMINATE_INTERSECTIONS_FREE_COUNT_ZERO);
                break;
            }
            KESTRIX_LOG(log_, zv_log::LOGMSG_PROTINFER_ELIMINATE_INTERSECTIONS_NEXT, nameOf(*next));
            leads_.insert(*next);
            const std::vector<Candidate> demoted =
                remove_conflicting_proteins(claimSequences(*next));
            if (leads_.contains(*next))
                setCovering(*next, true);
            for (const Candidate lead : demoted) {
                if (lead != *next)
                    setCovering(lead, false);
            }
        }
        return result();
    }

private:
    /// Drops the candidates that have nothing left to explain, and takes the one that has most; of
    /// equals, the one with the lowest score.
    std::optional<Candidate> choose_next_free_protein() {
        KESTRIX_LOG(log_, zv_log::LOGMSG_PROTINFER_CHOOSE_NEXT_START, leadNames());
        if (willLog<zv_log::LOGMSG_PROTINFER_CHOOSE_NEXT_KEEP>(log_))
            logFreeCounts();

        while (!unused_.empty() && unused_.begin()->first == 0) {
            const Candidate explained = unused_.begin()->second;
            unused_.erase(unused_.begin());
            if (const int size = smeared_.sizeOf(explained); size > 0)
                demote(explained, smeared_, size);
        }
        if (unused_.empty())
            return std::nullopt;
        return unused_.extract(std::prev(unused_.end())).value().second;
    }

    /// Enters a new lead in the precise matrix; returns it and the leads that it takes from.
    std::set<Candidate> claimSequences(Candidate lead) {
        std::set<Candidate> affected = {lead};
        for (const int column : precise_.columnsOf(lead)) {
            SortedNumbers<>& holders = precise_.leadsOf(column);
            if (holders.empty()) {
                ++ownCount_[lead];
            } else if (holders.size() == 1) {
                --ownCount_[*holders.begin()];
                affected.insert(*holders.begin());
            }
            holders.insert(lead);
        }
        return affected;
    }

    void releaseSequences(Candidate lead) {
        for (const int column : precise_.columnsOf(lead)) {
            SortedNumbers<>& holders = precise_.leadsOf(column);
            holders.erase(lead);
            if (holders.size() == 1)
                ++ownCount_[*holders.begin()];
        }
    }

    /// Demotes the leads with too few sequences of their own, and returns them. The weakest goes
    /// first, which gives its sequences back to the stronger ones.
    std::vector<Candidate> remove_conflicting_proteins(std::set<Candidate> suspects) {
        KESTRIX_LOG(log_, zv_log::LOGMSG_PROTINFER_REMOVE_CONFLICTING_START, leadNames());
        if (willLog<zv_log::LOGMSG_PROTINFER_REMOVE_CONFLICTING_KEEP>(log_))
            suspects = leads_;

        std::vector<Candidate> demoted;
        for (auto at = suspects.rbegin(); at != suspects.rend(); ++at) {
            const Candidate lead = *at;
            if (ownCount_[lead] >= minOwnSequences_) {
                KESTRIX_LOG(log_, zv_log::LOGMSG_PROTINFER_REMOVE_CONFLICTING_KEEP, nameOf(lead),
                            ownCount_[lead], minOwnSequences_);
                continue;
            }
            KESTRIX_LOG(log_, zv_log::LOGMSG_PROTINFER_REMOVE_CONFLICTING_DISCARD, nameOf(lead),
                        ownCount_[lead], minOwnSequences_, namesOf(precise_.parentsOf(lead), ", "));
            demote(lead, precise_, 0);
            releaseSequences(lead);
            leads_.erase(lead);
            demoted.push_back(lead);
        }
        return demoted;
    }

    /// The parents that a subset has now are replaced at the end, so only the log needs them.
    void demote(Candidate candidate, const Coverage& coverage, int minParentSize) {
        std::set<Candidate>& parents = subsets_[candidate];
        if (willLog<zv_log::LOGMSG_PROTINFER_ELIMINATE_INTERSECTIONS_SUPERSET_LIST>(log_))
            parents = coverage.parentsOf(candidate, minParentSize);
    }

    /// Enters a lead in the smeared matrix or takes it out. There a lead accounts for a sequence
    /// only towards candidates that are no larger than itself.
    void setCovering(Candidate lead, bool covering) {
        for (const int column : smeared_.columnsOf(lead)) {
            SortedNumbers</*kRepeats=*/true>& sizes = leadSizesOfColumn_[column];
            const auto largest = [&] { return sizes.empty() ? 0 : sizes.largest(); };
            const int before = largest();
            if (covering) {
                smeared_.leadsOf(column).insert(lead);
                sizes.insert(smeared_.sizeOf(lead));
            } else {
                smeared_.leadsOf(column).erase(lead);
                sizes.erase(smeared_.sizeOf(lead));
            }
            if (largest() != before)
                updateFreeCounts(column, before, largest());
        }
    }

    void updateFreeCounts(int column, int largestBefore, int largestNow) {
        for (const Candidate candidate : candidatesOfColumn_[column]) {
            const int size = smeared_.sizeOf(candidate);
            const int change = (largestNow < size) - (largestBefore < size);
            if (change != 0 && unused_.erase({freeCount_[candidate], candidate}))
                unused_.emplace(freeCount_[candidate] += change, candidate);
        }
    }

    LeadsAndSubsets result() const {
        LeadsAndSubsets result{proteinsOf(leads_), {}};
        for (const auto& [subset, oldParents] : subsets_) {
            const std::set<Candidate> parents = smeared_.parentsOf(subset);
            if (parents != oldParents)
                KESTRIX_LOG(
                    log_, zv_log::LOGMSG_PROTINFER_ELIMINATE_INTERSECTIONS_SUPERSET_LIST,
                    nameOf(subset),
                    concat("[", namesOf(oldParents, ", "), "] --> [", namesOf(parents, ", "), "]"));
            result.subsets.push_back({proteinOf(subset), proteinsOf(parents)});
        }
        return result;
    }

    void logFreeCounts() const {
        std::set<Candidate> inScoreOrder;
        for (const auto& [count, candidate] : unused_)
            inScoreOrder.insert(candidate);
        for (const Candidate candidate : inScoreOrder) {
            const int size = smeared_.sizeOf(candidate);
            if (freeCount_[candidate] > 0)
                KESTRIX_LOG(log_, zv_log::LOGMSG_PROTINFER_CHOOSE_NEXT_KEEP, nameOf(candidate),
                            freeCount_[candidate]);
            else if (size == 0)
                KESTRIX_LOG(log_, zv_log::LOGMSG_PROTINFER_CHOOSE_NEXT_SUPERSET_EMPTY,
                            nameOf(candidate), 0);
            else
                KESTRIX_LOG(log_, zv_log::LOGMSG_PROTINFER_CHOOSE_NEXT_SUPERSET_LIST,
                            nameOf(candidate), 0,
                            namesOf(smeared_.parentsOf(candidate, size), ","));
        }
    }

    zv_protein* proteinOf(Candidate candidate) const { return matrix_.protein(rows_[candidate]); }
    std::vector<zv_protein*> proteinsOf(const std::set<Candidate>& candidates) const {
        std::vector<zv_protein*> proteins;
        for (const Candidate candidate : candidates)
            proteins.push_back(proteinOf(candidate));
        return proteins;
    }
    const std::string& nameOf(Candidate candidate) const {
        return proteinOf(candidate)->getAccession();
    }
    std::string namesOf(const std::set<Candidate>& candidates, std::string_view separator) const {
        return join(candidates, separator, [&](Candidate candidate) { return nameOf(candidate); });
    }
    std::string leadNames() const {
        return join(leads_, "", [&](Candidate lead) { return nameOf(lead) + ", "; });
    }

    const PeptideMatrix& matrix_;
    const int minOwnSequences_;
    zv_errs& log_;
    const std::vector<int> rows_; ///< By candidate.
    Coverage precise_;
    Coverage smeared_;
    std::vector<std::vector<Candidate>> candidatesOfColumn_;
    std::vector<SortedNumbers</*kRepeats=*/true>> leadSizesOfColumn_;
    std::vector<int> freeCount_; ///< Of the unused candidates, in the smeared matrix.
    std::vector<int> ownCount_;  ///< Of the leads, in the precise matrix.

    std::set<std::pair<int, Candidate>> unused_; ///< By free count.
    std::set<Candidate> leads_;
    std::map<Candidate, std::set<Candidate>> subsets_;
};

} // namespace

LeadsAndSubsets eliminate_intersections(const FamilyMatrices& matrices, int minOwnSequences,
                                        zv_errs& log, const std::function<void()>& stillWorking) {
    return LeadChoice(matrices, minOwnSequences, log).run(stillWorking);
}

} // namespace kestrix_internal
