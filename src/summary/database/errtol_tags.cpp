// The error-tolerant modifications and the sequence tags of every match of one query.

#include "kestrix/results/results_database.hpp"
#include "platform/string_utilities.hpp"
#include "sql/shared_connection.hpp"
#include "summary/database/database_peptide_summary.hpp"
#include "summary/database/match_detail_rows.hpp"
#include "summary/database/psm_statements.hpp"

namespace kestrix_internal {

namespace sql = psm_statements;

namespace {

/// The columns of both error-tolerant modification tables after their key columns.
enum EtModsColumn {
    kMass = 3,
    kNlMass,
    kScoring,
    kSatellite,
    kOriginal,
    kModified,
    kRequired,
    kPeptide,
    kTitle
};

/// The columns of both sequence-tag tables after their key columns.
enum TagColumn { kTagNumber = 3, kStart, kEnd, kSeries };

} // namespace

vxq_cached_data::EtModsData etModsOfRow(const SqlRows& rows) {
    return {.delta = rows.real(kMass),
            .neutralLoss = rows.real(kNlMass),
            .masterNeutralLosses = parseDoubleVec(rows.textView(kScoring)),
            .slaveNeutralLosses = parseDoubleVec(rows.textView(kSatellite)),
            .requiredPeptideNeutralLosses = parseDoubleVec(rows.textView(kRequired)),
            .peptideNeutralLosses = parseDoubleVec(rows.textView(kPeptide)),
            .title = rows.text(kTitle)};
}

vxq_cached_data::TagData tagOfRow(const SqlRows& rows) {
    return {.tagNumber = static_cast<int>(rows.integer(kTagNumber)),
            .start = static_cast<int>(rows.integer(kStart)),
            .end = static_cast<int>(rows.integer(kEnd)),
            .series = static_cast<int>(rows.integer(kSeries))};
}

std::map<int, vxq_cached_data::EtModsData>
zv_peptidesummary_vxq::getEtModsCachedData(int query, PSM_TYPE type) const {
    enum { kQuery, kRank, kType };
    std::map<int, vxq_cached_data::EtModsData> records;
    int srcQuery = -1;
    auto& connection = resfile_->getSrcQueryAndSqlHandleForMultiFile(query, srcQuery);
    for (auto rows = connection.run(sql::kEtModsForQuery, {srcQuery, int{type}}); rows; rows.next())
        records.try_emplace(static_cast<int>(rows.integer(kRank)), etModsOfRow(rows));
    return records;
}

std::map<std::pair<int, int>, vxq_cached_data::TagData>
zv_peptidesummary_vxq::getTagCachedData(int query, PSM_TYPE type) const {
    enum { kQuery, kRank, kType };
    std::map<std::pair<int, int>, vxq_cached_data::TagData> tags;
    int srcQuery = -1;
    auto& connection = resfile_->getSrcQueryAndSqlHandleForMultiFile(query, srcQuery);
    for (auto rows = connection.run(sql::kSeqTagsForQuery, {srcQuery}); rows; rows.next()) {
        // The ranks of each kind of match count from 1, so only this kind's tags are the match's.
        if (rows.integer(kType) != type)
            continue;
        const vxq_cached_data::TagData tag = tagOfRow(rows);
        tags.try_emplace({static_cast<int>(rows.integer(kRank)), tag.tagNumber}, tag);
    }
    return tags;
}

} // namespace kestrix_internal
