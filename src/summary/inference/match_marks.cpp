#include "summary/inference/match_marks.hpp"

namespace kestrix_internal {

namespace {

struct Marks {
    bool bold = false;     ///< No hit has claimed any match to the query.
    bool checkbox = false; ///< The match ranks first, and no hit has claimed one that does.
};

Marks marksOf(InferenceContext& context, const zv_peptide& match, int query, int rank) {
    if (match.getFirstProtAppearedIn() != 0)
        return {};
    Marks marks{true, match.getPrettyRank() == 1};
    for (int otherRank = 1;
         otherRank <= context.engine.getMaxRankValue() && (marks.bold || marks.checkbox);
         ++otherRank) {
        if (otherRank == rank || !context.claimed.mayContain(query, otherRank))
            continue;
        // A claimed rank holds a match; whether it is a real one that ranks first is in the
        // figures, which spares a visit to it.
        if (context.claimed.isExact()) {
            if (context.figures.anyMatch(query, otherRank)) {
                marks.bold = false;
                marks.checkbox = marks.checkbox && !context.figures.ranksFirst(query, otherRank);
            }
            continue;
        }
        const zv_peptide* other = context.match(query, otherRank);
        if (other && other->getAnyMatch() && other->getFirstProtAppearedIn() != 0) {
            marks.bold = false;
            marks.checkbox = marks.checkbox && other->getPrettyRank() != 1;
        }
    }
    return marks;
}

bool anyBoldRed(InferenceContext& context, const zv_protein& protein) {
    for (int n = 1; n <= protein.getNumPeptides(); ++n) {
        const int query = queryOf(protein, n);
        const int rank = rankOf(protein, n);
        // A claimed match is not bold.
        if (context.claimed.surelyContains(query, rank))
            continue;
        const zv_peptide* match = context.match(query, rank);
        if (match && match->getPrettyRank() == 1 && marksOf(context, *match, query, rank).bold)
            return true;
    }
    return false;
}

void claimAndMark(InferenceContext& context, zv_protein& protein, int hit) {
    for (int n = 1; n <= protein.getNumPeptides(); ++n) {
        const int query = queryOf(protein, n);
        const int rank = rankOf(protein, n);
        if (context.claimed.surelyContains(query, rank))
            continue;
        zv_peptide* match = context.match(query, rank);
        if (!match || match->getFirstProtAppearedIn() != 0)
            continue;
        // A subset's short peptide may be one that its parent lacks; a later hit may have it.
        const bool claims =
            !match->getLessThanMinPepLen() || protein.getGrouping() != zv_protein::GROUP_SUBSET;
        const Marks marks = marksOf(context, *match, query, rank);
        if (claims)
            context.claim(*match, hit);
        if (claims && marks.checkbox)
            protein.setPeptideShowCheckbox(n);
        if (marks.bold)
            protein.setPeptideIsBold(n);
    }
}

void dropReloadableParts(const InferenceContext& context, const zv_protein& protein) {
    for (int n = 1; n <= protein.getNumPeptides(); ++n) {
        if (zv_peptide* match = context.match(protein, n))
            match->clearReloadableInfo();
    }
}

} // namespace

bool setBoldAndCheckBoxItems(InferenceContext& context, zv_protein& protein, int hit) {
    context.figures.prefetchMatchesOf(protein);
    const bool accepted =
        !context.engine.hasFlag(ZVRES_REQUIRE_BOLD_RED) || anyBoldRed(context, protein);
    if (accepted)
        claimAndMark(context, protein, hit);
    if (context.engine.hasFlag2(ZVPEPSUM_DISCARD_RELOADABLE))
        dropReloadableParts(context, protein);
    return accepted;
}

} // namespace kestrix_internal
