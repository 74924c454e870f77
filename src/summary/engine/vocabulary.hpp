#pragma once

// Short names for the public types and enumerators that the engine speaks of in every other line.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "kestrix/summary/protein.hpp"
#include "kestrix/summary/results_params.hpp"
#include "kestrix/summary/vorlex_results.hpp"

namespace kestrix_internal {

using zentavo::zv_errs;
using zentavo::zv_log;
using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;
using zentavo::zv_protein;
using zentavo::zv_protein_match_data;
using zentavo::zv_vorlexresfile_dat;
using zentavo::zv_vorlexresfilebase;
using zentavo::zv_vorlexresults;
using zentavo::zv_vorlexresults_params;

using PSM_TYPE = zv_peptide::PSM_TYPE;
using SEARCH_PHASE = zv_peptide::SEARCH_PHASE;
using BUGFIX_NUM = zv_peptidesummary::BUGFIX_NUM;
using DB_MATCH_TYPE = zv_vorlexresults::DB_MATCH_TYPE;
using DECOY_STATS_COUNT_TYPE = zv_vorlexresults::DECOY_STATS_COUNT_TYPE;
using DECOY_STATS_THRESHOLD_TYPE = zv_vorlexresults::DECOY_STATS_THRESHOLD_TYPE;
using ERROR_TOLERANT_PEPTIDE = zv_vorlexresults::ERROR_TOLERANT_PEPTIDE;
using FIND_COMPARE_FLAGS = zv_vorlexresults::FIND_COMPARE_FLAGS;
using FIND_FLAGS = zv_vorlexresults::FIND_FLAGS;
using QMATCH_PLUGHOLE_INDEX_SECTIONS = zv_vorlexresults::QMATCH_PLUGHOLE_INDEX_SECTIONS;
using QUANT_COMPONENT_STATUS = zv_vorlexresults::QUANT_COMPONENT_STATUS;
using THRESHOLD_TYPE = zv_vorlexresults::THRESHOLD_TYPE;
using TREE_CLUSTER_METHOD = zv_vorlexresults::TREE_CLUSTER_METHOD;
using UNIQUE_PEP_RULES = zv_vorlexresults::UNIQUE_PEP_RULES;

using enum zv_peptide::PSM;
using enum zv_peptide::PSM_TYPE;
using enum zv_peptide::SEARCH_PHASE;
using enum zv_peptidesummary::BUGFIX_NUM;
using enum zv_peptidesummary::ZVPEPSUM;
using enum zv_vorlexresults::CREATE_TASK;
using enum zv_vorlexresults::DB_MATCH_TYPE;
using enum zv_vorlexresults::DECOY_STATS_COUNT_TYPE;
using enum zv_vorlexresults::DECOY_STATS_THRESHOLD_TYPE;
using enum zv_vorlexresults::ERROR_TOLERANT_PEPTIDE;
using enum zv_vorlexresults::FLAGS;
using enum zv_vorlexresults::THRESHOLD_TYPE;

/// The id of a protein in a results format that does not number its proteins.
inline constexpr std::int64_t kNoProteinId = -1;

/// Matches as (query, rank).
using QueryRankList = std::vector<std::pair<int, int>>;

/// Proteins as (accession, database).
using AccessionSet = std::set<std::pair<std::string, int>>;

/// Proteins as (database, accession).
using ProteinKeyList = std::vector<std::pair<int, std::string>>;

/// UniGene clusters are proteins of this database.
inline constexpr int kUniGeneDatabase = 0;

/// Fills an output that the caller may have left null.
template <typename Value>
void storeIfWanted(Value* output, const Value& value) {
    if (output)
        *output = value;
}

} // namespace kestrix_internal
