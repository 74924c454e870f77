#pragma once

// Only a header, so that tests of the modules below the summaries need not link them.

#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"

#include <iterator>

namespace kestrix_test {

/// Calls `visit(query, rank)` for each match of each member of hit `hit`, in the order in which
/// a report lists them.
template <typename Visit>
void forEachMatchOfHit(const zentavo::zv_peptidesummary& summary, int hit, Visit visit) {
    for (int member = 1; const zentavo::zv_protein* protein = summary.getHit(hit, member);
         ++member) {
        for (int n = 1; n <= protein->getNumPeptides(); ++n)
            visit(protein->getPeptideQuery(n), protein->getPeptideP(n));
    }
}

/// The same for every hit, letting go of each hit after it, as a report does.
template <typename Visit>
void forEachMatchOfHits(zentavo::zv_peptidesummary& summary, Visit visit) {
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        forEachMatchOfHit(summary, hit, visit);
        summary.freeHit(hit);
    }
}

/// What a walk read of the matches of hits, by the pointer form: the matches there were, their
/// residues, and the sum of their ions scores.
struct Walked {
    long matches = 0;
    long residues = 0;
    double scores = 0;
};

/// Every match of every member of hit `hit`, added to `walked`.
inline void walkHit(zentavo::zv_peptidesummary& summary, int hit, Walked& walked) {
    forEachMatchOfHit(summary, hit, [&](int query, int rank) {
        zentavo::zv_peptide* match = nullptr;
        if (summary.getPeptide(query, rank, match) && match->getAnyMatch()) {
            ++walked.matches;
            walked.residues += std::ssize(match->getPeptideStr());
            walked.scores += match->getIonsScore();
        }
    });
}

/// Every match of every member of every hit, each hit let go once it has been read.
inline Walked walkEveryHit(zentavo::zv_peptidesummary& summary) {
    Walked walked;
    for (int hit = 1; hit <= summary.getNumberOfHits(); ++hit) {
        walkHit(summary, hit, walked);
        summary.freeHit(hit);
    }
    return walked;
}

} // namespace kestrix_test
