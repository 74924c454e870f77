// Writes the protein inference of a finished summary, with the information of each match.

#include "kestrix/results/results_database.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/sql_cache/inference_rows.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"
#include "summary/sql_cache/qp_info_writer.hpp"
#include "summary/sql_cache/summary_rows.hpp"

namespace kestrix_internal {

// Writes hits 1 to numHits for a hit of -1, and otherwise just the one hit given, without setting
// up qpInfoWriter_.
void zv_peptidesumsql::writeProteinInference(const zv_peptidesummarybase& summary,
                                             const zv_proteininference& inference, int hit) {
    if (!connection_)
        return;
    constexpr int kEveryHit = -1;
    WriterTransaction transaction(*connection_);
    if (hit == kEveryHit)
        qpInfoWriter_ = std::make_shared<QPinfoDB>(paramsId_, connection_, resultsFile_, summary);

    const int numHits = summary.getNumberOfHits();
    const int first = hit == kEveryHit ? 1 : hit;
    // A summary without hits gives the range 1 to 0.
    const int last = hit == kEveryHit ? numHits : hit;
    {
        // The block ends the writer's life before the remaining queries are saved and the
        // transaction commits.
        InferenceRowWriter writer(*connection_, paramsId_, resultsFile_, summary, inference);
        writer.writeHits(first, last, /*reportProgress=*/hit == kEveryHit, numHits);
    }

    // Saves the queries that saveQPinfo() was not called for, then drops the writer, all before
    // the commit.
    if (qpInfoWriter_) {
        qpInfoWriter_->saveRemainingQueries();
        qpInfoWriter_.reset();
    }
    transaction.commit();
}

} // namespace kestrix_internal
