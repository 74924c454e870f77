/*
 * Reads the matches of one hit through the summary and drops the answers, since the calls
 * themselves are what the fuzz targets exercise; members count from 1 until getHit returns null.
 */
#include "report_walk.hpp"

#include "kestrix/summary/protein.hpp"

namespace kestrix_test {

using namespace zentavo;

void walkMatchesOfHit(const zv_peptidesummary& summary, int hit) {
    for (int member = 1; const zv_protein* protein = summary.getHit(hit, member); ++member) {
        for (int n = 1; n <= protein->getNumPeptides(); ++n) {
            const int query = protein->getPeptideQuery(n);
            const int rank = protein->getPeptideP(n);
            zv_peptide* match = nullptr;
            if (summary.getPeptide(query, rank, match)) {
                match->getPeptideStr();
                match->getPrettyRank();
            }
            // Taken even where the lookup by pointer found nothing, so the copying path meets
            // missing matches too.
            const zv_peptide copy = summary.getPeptide(query, rank);
            copy.getIonsScore();
            copy.getNumProteins();
            summary.isPeptideUnique(query, rank);
        }
    }
}

} // namespace kestrix_test
