// Searching the hits. The SQL cache does the searching; a summary that was not read from a cache
// file has its cache hold the protein inference of one hit at a time.

#include "kestrix/results/results_database.hpp"
#include "sql/shared_connection.hpp"
#include "summary/database/database_peptide_summary.hpp"
#include "summary/engine/find_walk.hpp"
#include "summary/sql_cache/peptide_summary_sql.hpp"

#include <algorithm>
#include <set>

namespace kestrix_internal {

std::vector<int> zv_peptidesummary_vxq::findWalk(int startHit, FIND_COMPARE_FLAGS flags) const {
    constexpr int kEndOfWalk = -1;
    const HitWalk walk(startHit, flags, getNumberOfHits());
    std::vector<int> hits;
    // A downward walk from beyond the last hit still reaches the hits below its start, as the
    // cache's own find over every hit does.
    const bool downFromBeyond =
        (flags & zv_vorlexresults::FC_REVERSE) != 0 && startHit > getNumberOfHits();
    if (!walk.visitsAnyHit() && !downFromBeyond)
        return hits;
    // Each hit once, whatever the flags make of the walk.
    std::set<int> visited;
    for (int hit = walk.first(); hit != kEndOfWalk && visited.insert(hit).second;
         hit = walk.after(hit))
        hits.push_back(hit);
    return hits;
}

int zv_peptidesummary_vxq::findPeptides(int startHit, const std::string& text, FIND_FLAGS item,
                                        FIND_COMPARE_FLAGS flags, std::vector<int>& queries,
                                        std::vector<int>& ranks) const {
    if (!checkCreated("kestrix_internal::zv_peptidesummary_vxq::findPeptides", CT_INFERENCING))
        return -1;
    queries.clear();
    ranks.clear();
    if (!pepSumSql_)
        return -1;
    const std::lock_guard lock(findLock_);
    return askCache(
        [&] {
            if (pepSumSql_->isOpenForReading())
                return pepSumSql_->findPeptides(*this, startHit, text, item, flags, queries, ranks);
            int found = -1;
            for (const int hit : findWalk(startHit, flags)) {
                if (inference())
                    pepSumSql_->rewriteProteinInference(*this, *inference(), hit);
                found = pepSumSql_->findPeptides(*this, hit, text, item, flags, queries, ranks);
                if (!queries.empty())
                    break;
            }
            return found;
        },
        -1);
}

int zv_peptidesummary_vxq::findProteins(int startHit, const std::string& text, int db,
                                        FIND_FLAGS item, FIND_COMPARE_FLAGS flags,
                                        std::vector<std::string>& accessions,
                                        std::vector<int>& dbs) const {
    if (!checkCreated("kestrix_internal::zv_peptidesummary_vxq::findProteins", CT_INFERENCING))
        return -1;
    if (!pepSumSql_)
        return -1;
    const std::lock_guard lock(findLock_);
    return askCache(
        [&] {
            if (pepSumSql_->isOpenForReading())
                return pepSumSql_->findProteins(*this, startHit, text, db, item, flags, accessions,
                                                dbs);
            // Proteins lie in hits from 1 on: the cache's own find starts below 1 at hit 1, and
            // so must the walk that feeds it one hit at a time. Each hit is searched from the
            // caller's start, as the one search of a cache file is, so that both find the same.
            int found = -1;
            for (const int hit : findWalk(std::max(startHit, 1), flags)) {
                if (inference())
                    pepSumSql_->rewriteProteinInference(*this, *inference(), hit);
                found = pepSumSql_->findProteins(*this, startHit, text, db, item, flags, accessions,
                                                 dbs);
                if (found != -1)
                    break;
            }
            return found;
        },
        -1);
}

int zv_peptidesummary_vxq::findProteinsByAccession(int startHit, const std::string& text, int db,
                                                   FIND_COMPARE_FLAGS flags,
                                                   std::vector<std::string>& accessions,
                                                   std::vector<int>& dbs) const {
    return findProteins(startHit, text, db, zv_vorlexresults::FT_PROTEIN_ACCESSION, flags,
                        accessions, dbs);
}

int zv_peptidesummary_vxq::findProteinsByDescription(int startHit, const std::string& text,
                                                     FIND_COMPARE_FLAGS flags,
                                                     std::vector<std::string>& accessions,
                                                     std::vector<int>& dbs) const {
    return findProteins(startHit, text, -1, zv_vorlexresults::FT_PROTEIN_DESCRIPTION, flags,
                        accessions, dbs);
}

} // namespace kestrix_internal
