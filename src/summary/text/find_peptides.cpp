// Walks the hits in search of matches. Hit 0 stands for the unassigned list.

#include "logging/log_macros.hpp"
#include "summary/engine/find_walk.hpp"
#include "summary/engine/unassigned.hpp"
#include "summary/inference/protein_inference.hpp"
#include "summary/text/find_criterion.hpp"
#include "summary/text/text_peptide_summary.hpp"

#include <algorithm>
#include <ctime>
#include <unordered_set>

namespace kestrix_internal {

namespace {

constexpr int kNotFound = -1;
constexpr int kUnassigned = 0;

class PeptideSearch {
public:
    PeptideSearch(const zv_peptidesummary_dat& summary, PeptideCriterion& criterion, int startHit,
                  unsigned int flags)
        : summary_(summary), criterion_(criterion), flags_(flags),
          walk_(startHit, flags, summary.getNumberOfHits()),
          endHit_(has(FC_RESTRICT_TO_HIT) ? startHit : summary.getNumberOfHits()) {}

    bool visitsAnyHit() const { return walk_.visitsAnyHit(); }

    /// The first hit on the walk that has matching peptides, which are appended to the lists.
    int run(std::vector<int>& queries, std::vector<int>& ranks) {
        for (int hit = visitsAnyHit() ? walk_.first() : kNotFound; hit != kNotFound;
             hit = walk_.after(hit)) {
            criterion_.enterHit(hit);
            std::set<std::pair<int, int>> found;
            for (const auto& [query, rank] : candidatesOf(hit)) {
                keepAlive(hit);
                if (criterion_.accepts(query, rank) && found.emplace(query, rank).second) {
                    queries.push_back(query);
                    ranks.push_back(rank);
                }
            }
            if (!found.empty())
                return hit;
        }
        return kNotFound;
    }

private:
    bool has(FIND_COMPARE_FLAGS flag) const { return (flags_ & flag) != 0; }

    QueryRankList candidatesOf(int hit) {
        QueryRankList matches = hit == kUnassigned ? unassignedMatches() : matchesOf(hit);
        if (has(FC_SEARCH_ALL_RANKS))
            return allRanksOf(matches, hit);
        std::erase_if(matches, [&](const auto& match) {
            keepAlive(hit);
            return isHiddenInHit(hit, match.first, match.second);
        });
        return matches;
    }

    QueryRankList unassignedMatches() const {
        if (!summary_.unassigned())
            summary_.getResults().createUnassignedList(zv_vorlexresults::QUERY);
        zv_unassigned& list = *summary_.unassigned();
        QueryRankList matches;
        for (int number = 1; number <= list.size(); ++number) {
            int query = 0;
            int rank = 0;
            double score = 0;
            double intensity = 0;
            if (list.getItem(number, query, rank, score, intensity))
                matches.emplace_back(query, rank);
        }
        return matches;
    }

    QueryRankList matchesOf(int hit) const {
        const bool withIgnored = has(FC_SEARCH_IGNORED_RANKS);
        if (summary_.isCacheOpen())
            return withIgnored ? summary_.cache().getAllQpList(hit)
                               : summary_.cache().getQpList(hit, false);
        const zv_protein* lead = summary_.getHit(hit);
        if (!lead)
            return {};
        HitContents contents =
            summary_.inference()->findMatchesForThisProteinAndChildren(false, hit, *lead);
        if (withIgnored)
            contents.matches.insert(contents.matches.end(), contents.ignored.begin(),
                                    contents.ignored.end());
        return std::move(contents.matches);
    }

    QueryRankList allRanksOf(const QueryRankList& matches, int hit) {
        QueryRankList all;
        std::unordered_set<int> seen;
        for (const auto& match : matches) {
            keepAlive(hit);
            if (!seen.insert(match.first).second)
                continue;
            for (int rank = 1; rank <= summary_.getMaxRankValue(); ++rank)
                all.emplace_back(match.first, rank);
        }
        return all;
    }

    /// Whether every family member that has the match would leave it out of a report.
    bool isHiddenInHit(int hit, int query, int rank) const {
        std::vector<int> dbs;
        std::vector<std::string> accessions;
        std::vector<int> statuses;
        if (summary_.getAllFamilyMembersWithThisPepMatch(hit, query, rank, dbs, accessions,
                                                         statuses) <= 0)
            return false;
        return std::ranges::all_of(statuses, [&](int status) {
            return status == zv_protein::DUPE_DuplicateSameQuery ||
                   (status == zv_protein::DUPE_Ignored && !has(FC_SEARCH_IGNORED_RANKS));
        });
    }

    void keepAlive(int hit) {
        const std::time_t now = std::time(nullptr);
        if (now - lastKeepAlive_ <= 1)
            return;
        lastKeepAlive_ = now;
        const int percent = endHit_ == 0 ? 0 : static_cast<int>(100LL * hit / endHit_);
        summary_.getResfile().outputKeepAlive(zv_vorlexresfilebase::KA_ASSIGNPROTEINS_AP, percent,
                                              "", hit, 0);
    }

    const zv_peptidesummary_dat& summary_;
    PeptideCriterion& criterion_;
    const unsigned int flags_;
    const HitWalk walk_;
    /// For the progress, which counts up to it.
    const int endHit_;
    std::time_t lastKeepAlive_ = 0;
};

} // namespace

int zv_peptidesummary_dat::findPeptides(int startHit, const std::string& text, FIND_FLAGS item,
                                        FIND_COMPARE_FLAGS flags, std::vector<int>& queries,
                                        std::vector<int>& ranks) const {
    constexpr const char* kName = "kestrix_internal::zv_peptidesummary_dat::findPeptides";
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_ENTRY_WITH_ARGS1, kName, startHit);
    queries.clear();
    ranks.clear();
    if (!checkCreated(kName, CT_INFERENCING))
        return kNotFound;

    PeptideCriterion criterion(*this, text, item, flags);
    PeptideSearch search(*this, criterion, startHit, flags);
    if (search.visitsAnyHit() && !criterion.isUsable())
        return kNotFound;
    const int hit = search.run(queries, ranks);
    KESTRIX_LOG(getLogger(), zv_log::LOGMSG_REPORT_FUNCTION_EXIT, kName);
    return hit;
}

} // namespace kestrix_internal
