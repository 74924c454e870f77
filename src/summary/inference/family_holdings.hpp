#pragma once

// Which of a hit's lead and family members hold each of its matches, as both summary caches keep
// it.

#include "summary/engine/vocabulary.hpp"

#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <utility>

namespace zentavo {
class zv_protein;
}

namespace kestrix_internal {

class zv_proteininference;

/// The number of each protein in its hit's family, by database and accession: 0 for the lead, then
/// in the order of the family's members.
using MemberNumbers = std::map<std::pair<int, std::string_view>, int>;

/// How one member holds a match: its number in the family, and whether the match duplicates
/// another of the member's (zv_protein::DUPLICATE; DUPE_Ignored for a match that it ignores).
struct FamilyHolding {
    int member;
    int duplicateState;
};

/// The query and rank of match `n` (from 1) of the protein. Only the numbers are wanted, so its
/// entry is read without the read-ahead of the summary's matches that queryOf() does.
std::pair<int, int> matchAt(const zentavo::zv_protein& protein, int n);

/// Calls `visit` for each of `matches` (sorted), in order, with the lead and family members of
/// `hit` that list or ignore it, each once, in family order. Members that `numbers` lacks are
/// left out. One table for the hit, sorted once, and gone when this returns.
void visitFamilyHoldings(
    const zv_proteininference& inference, int hit, const QueryRankList& matches,
    const MemberNumbers& numbers,
    const std::function<void(std::pair<int, int>, std::span<const FamilyHolding>)>& visit);

} // namespace kestrix_internal
