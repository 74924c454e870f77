// The error-tolerant modifications and the sequence tags of every match of one query.

#include "kestrix/results/results_database.hpp"
#include "platform/string_utilities.hpp"
#include "sql/shared_connection.hpp"
#include "summary/database/database_peptide_summary.hpp"
#include "summary/database/psm_statements.hpp"

namespace kestrix_internal {

namespace sql = psm_statements;

std::map<int, vxq_cached_data::EtModsData>
zv_peptidesummary_vxq::getEtModsCachedData(int query, PSM_TYPE type) const {
    enum {
        kQuery,
        kRank,
        kType,
        kMass,
        kNlMass,
        kScoring,
        kSatellite,
        kOriginal,
        kModified,
        kRequired,
        kPeptide,
        kTitle
    };
    std::map<int, vxq_cached_data::EtModsData> records;
    int srcQuery = -1;
    auto& connection = resfile_->getSrcQueryAndSqlHandleForMultiFile(query, srcQuery);
    for (auto rows = connection.run(sql::kEtModsForQuery, {srcQuery, int{type}}); rows;
         rows.next()) {
        records.try_emplace(
            static_cast<int>(rows.integer(kRank)),
            vxq_cached_data::EtModsData{
                .delta = rows.real(kMass),
                .neutralLoss = rows.real(kNlMass),
                .masterNeutralLosses = parseDoubleVec(rows.textView(kScoring)),
                .slaveNeutralLosses = parseDoubleVec(rows.textView(kSatellite)),
                .requiredPeptideNeutralLosses = parseDoubleVec(rows.textView(kRequired)),
                .peptideNeutralLosses = parseDoubleVec(rows.textView(kPeptide)),
                .title = rows.text(kTitle)});
    }
    return records;
}

std::map<std::pair<int, int>, vxq_cached_data::TagData>
zv_peptidesummary_vxq::getTagCachedData(int query, PSM_TYPE type) const {
    enum { kQuery, kRank, kType, kTagNumber, kStart, kEnd, kSeries };
    std::map<std::pair<int, int>, vxq_cached_data::TagData> tags;
    int srcQuery = -1;
    auto& connection = resfile_->getSrcQueryAndSqlHandleForMultiFile(query, srcQuery);
    for (auto rows = connection.run(sql::kSeqTagsForQuery, {srcQuery}); rows; rows.next()) {
        // The ranks of each kind of match count from 1, so only this kind's tags are the match's.
        if (rows.integer(kType) != type)
            continue;
        const int tagNumber = static_cast<int>(rows.integer(kTagNumber));
        tags.try_emplace(
            {static_cast<int>(rows.integer(kRank)), tagNumber},
            vxq_cached_data::TagData{.tagNumber = tagNumber,
                                     .start = static_cast<int>(rows.integer(kStart)),
                                     .end = static_cast<int>(rows.integer(kEnd)),
                                     .series = static_cast<int>(rows.integer(kSeries))});
    }
    return tags;
}

} // namespace kestrix_internal
