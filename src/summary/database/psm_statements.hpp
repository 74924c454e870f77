#pragma once

// The statements with which the summaries of a results database read its matches and hits. A `?`
// stands for a value: in the order of the conditions, a query, rank, kind of match (psm_type),
// sequence index, hit, or the first and last query of a block. Each text is prepared once on its
// connection and reused.
//
// A protein row counts for a match when its decoy flag says what the match's kind says: decoy
// matches (kinds 1 and 3) have decoy proteins, every other kind target ones.

#include <string_view>

namespace kestrix_internal::psm_statements {

#define KESTRIX_DECOY_MATCHING(table)                                                              \
    "(protein__data.is_decoy=((" table ".psm_type=3) OR (" table ".psm_type=1)))"

#define KESTRIX_ONE_PSM(table)                                                                     \
    "(((" table ".query_id=?) AND (" table ".rank_id=?)) AND (" table ".psm_type=?))"

// Error-tolerant modification of one match.
inline constexpr std::string_view kEtModsMass =
    "SELECT psm__et_mods.mass,psm__et_mods.nl_mass,psm__et_mods.mod_title FROM psm__et_mods "
    "WHERE " KESTRIX_ONE_PSM("psm__et_mods");
inline constexpr std::string_view kEtModsScoringNl =
    "SELECT psm__et_mods.scoring_nl FROM psm__et_mods WHERE " KESTRIX_ONE_PSM("psm__et_mods");
inline constexpr std::string_view kEtModsSatelliteNl =
    "SELECT psm__et_mods.satellite_nl FROM psm__et_mods WHERE " KESTRIX_ONE_PSM("psm__et_mods");
inline constexpr std::string_view kEtModsPepNl =
    "SELECT psm__et_mods.pep_nl FROM psm__et_mods WHERE " KESTRIX_ONE_PSM("psm__et_mods");
inline constexpr std::string_view kEtModsReqPepNl =
    "SELECT psm__et_mods.req_pep_nl FROM psm__et_mods WHERE " KESTRIX_ONE_PSM("psm__et_mods");
inline constexpr std::string_view kEtModsOriginalNaSeq =
    "SELECT psm__et_mods.original_na_seq FROM psm__et_mods WHERE (" KESTRIX_ONE_PSM(
        "psm__et_mods") " AND (psm__et_mods.original_na_seq IS NOT NULL))";
inline constexpr std::string_view kEtModsModifiedNaSeq =
    "SELECT psm__et_mods.modified_na_seq FROM psm__et_mods WHERE (" KESTRIX_ONE_PSM(
        "psm__et_mods") " AND (psm__et_mods.modified_na_seq IS NOT NULL))";
/// query, type; by rank.
inline constexpr std::string_view kEtModsForQuery =
    "SELECT psm__et_mods.query_id,psm__et_mods.rank_id,psm__et_mods.psm_type,psm__et_mods.mass,"
    "psm__et_mods.nl_mass,psm__et_mods.scoring_nl,psm__et_mods.satellite_nl,"
    "psm__et_mods.original_na_seq,psm__et_mods.modified_na_seq,psm__et_mods.req_pep_nl,"
    "psm__et_mods.pep_nl,psm__et_mods.mod_title FROM psm__et_mods "
    "WHERE ((psm__et_mods.query_id=?) AND (psm__et_mods.psm_type=?)) "
    "ORDER BY psm__et_mods.rank_id ASC";

// Peptides.
inline constexpr std::string_view kPeptideSequence =
    "SELECT psm__peptides.sequence FROM psm__peptides WHERE " KESTRIX_ONE_PSM("psm__peptides");
/// query, rank, type, sequence index.
inline constexpr std::string_view kPeptideQuantComponentName =
    "SELECT psm__peptides.quant_component_name FROM psm__peptides WHERE (" KESTRIX_ONE_PSM(
        "psm__peptides") " AND (psm__peptides.sequence_idx=?))";
inline constexpr std::string_view kPeptideDrangeStartPos =
    "SELECT psm__peptides.drange_start_pos FROM psm__peptides "
    "WHERE ((((psm__peptides.drange_start_pos IS NOT NULL) AND (psm__peptides.query_id=?)) AND "
    "(psm__peptides.rank_id=?)) AND (psm__peptides.psm_type=?))";
inline constexpr std::string_view kPeptideDrangeEndPos =
    "SELECT psm__peptides.drange_end_pos FROM psm__peptides "
    "WHERE ((((psm__peptides.drange_end_pos IS NOT NULL) AND (psm__peptides.query_id=?)) AND "
    "(psm__peptides.rank_id=?)) AND (psm__peptides.psm_type=?))";

/// Columns of kPeptidesRange.
enum PeptideColumn {
    kQueryId,
    kRankId,
    kSequenceIdx,
    kMissedCleavages,
    kPeptideMr,
    kDelta,
    kIonsScore,
    kSequence,
    kVarmodsString,
    kPrimaryNl,
    kSummedModsString,
    kSummedModsPrimaryNl,
    kLocalModsString,
    kLocalModsPrimaryNl,
    kIonsMatched,
    kIonSeriesFound,
    kPeaksUsedFromIons1,
    kPeaksUsedFromIons2,
    kPeaksUsedFromIons3,
    kQuantComponentName,
};
/// first, last query, kind of match. The rows of a query are stored by rank and part, so any order
/// of them does; this is that of the table's key. The kind is tested on each row (the unary plus),
/// since as a condition of the key it would make SQLite sort each query's rows again. Every row
/// is of the kind asked for, which is therefore not read.
///
/// Each row is found in the key index and then sought in the table. In a search of 5,000 queries
/// written query by query, a lean row costs SQLite about 1,450 instructions for the walk of the
/// index (half the entries it steps over are of the other kind), 1,000 for the seek and 1,600 for
/// its columns; a row of kProteinsRange about 1,450, 1,500 and 1,100. The two statements together
/// take about half of what the whole text summary of the same search takes. Stepping the table
/// itself over the block's range of rowids costs a third less, the other kinds' rows included, but
/// only a walk of the index can show that no row of the block lies outside the range, and counting
/// the block's entries in the index alone costs half to two thirds of what the range saves. The
/// size of the page cache (128 to 8,000 pages) does not change how often a page is read, once a
/// pass, and a memory map of the file saves little of the kernel's copying while it holds every
/// page read in the process's memory. All of this holds for kProteinsRange as well.
///
/// Run alone over the 500 blocks of that search, kProteinsRange takes about 380 M instructions:
/// about 120 M for the walk of the key index with its test of the kind, 120 M for the columns
/// that the index holds, and 140 M for the table's rows and their three columns. A walk of the
/// table in which SQLite tests the kind takes about 240 M; proving that no row of a block lies
/// outside it, by counting the block's entries of that kind in the key index, takes about 105 M
/// more, which leaves a tenth of the statement, for a reader that the file's order decides. Nor
/// do the pages read lie close enough together for a read of several pages at a time: reading
/// eight at once would save two thirds of the reads and copy 2.6 times the bytes.
///
/// A whole block read lean, the best matches of a block's queries, and the protein rows of a
/// block, are read from the pages of the file where the file and its tables allow it, in the same
/// order and with the same values: in that search, walking the key's index and seeking each row
/// ourselves takes about three fifths of what the statements take in SQLite. The statements read
/// them everywhere else.
inline constexpr std::string_view kPeptidesRange =
    "SELECT psm__peptides.query_id,psm__peptides.rank_id,psm__peptides.sequence_idx,"
    "psm__peptides.missed_cleavages,psm__peptides.peptide_mr,"
    "psm__peptides.delta,psm__peptides.ions_score,psm__peptides.sequence,"
    "psm__peptides.varmods_string,psm__peptides.primary_nl,psm__peptides.summed_mods_string,"
    "psm__peptides.summed_mods_primary_nl,psm__peptides.local_mods_string,"
    "psm__peptides.local_mods_primary_nl,psm__peptides.ions_matched,"
    "psm__peptides.ion_series_found,psm__peptides.peaks_used_from_ions1,"
    "psm__peptides.peaks_used_from_ions2,psm__peptides.peaks_used_from_ions3,"
    "psm__peptides.quant_component_name FROM psm__peptides "
    "WHERE (((psm__peptides.query_id>=?) AND (psm__peptides.query_id<=?)) AND (+psm__peptides.psm_type=?)) "
    "ORDER BY psm__peptides.query_id ASC,psm__peptides.rank_id ASC,"
    "psm__peptides.psm_type ASC,psm__peptides.sequence_idx ASC";

// Proteins of matches.
inline constexpr std::string_view kProteinsSlEntry =
    "SELECT psm__proteins.sl_checksum,psm__proteins.sl_offset,psm__proteins.sl_src_db_id "
    "FROM psm__proteins WHERE " KESTRIX_ONE_PSM("psm__proteins");
inline constexpr std::string_view kProteinsDbTypeCount =
    "SELECT search__databases.db_type,COUNT(search__databases.db_type) AS total "
    "FROM psm__proteins INNER JOIN protein__data "
    "ON (psm__proteins.protein_id=protein__data.protein_id) "
    "INNER JOIN search__databases ON (protein__data.db_id=search__databases.db_id) "
    "WHERE " KESTRIX_ONE_PSM("psm__proteins") " GROUP BY search__databases.db_type";

/// Columns of kProteinsRangeJoin.
/// Every row is of the kind of match asked for, which is therefore not read. Of the columns of
/// psm__proteins, all but the multiplicity, the two residues and the library source stand in the
/// key of the files that searches write, which SQLite reads from its index. The multiplicity
/// corrects the score that each match gives its protein while the summary is made, so every row
/// looks up its table row anyway; the residues beside it cost two column reads more, about a tenth
/// of the statement, and a protein keeps them in its places from the moment a match is added.
enum ProteinColumn {
    kProteinQueryId,
    kProteinRankId,
    kProteinSequenceIdx,
    kProteinId,
    kFrameNumber,
    kStartIdx,
    kEndIdx,
    kMultiplicity,
    kResidueBefore,
    kResidueAfter,
    kSlSrcDbId,
    kDbId,
    kAccessionStr,
};
/// The column of kSlSrcDbId, which a reader that does not look at it replaces by NULL.
inline constexpr std::string_view kSlSrcDbIdColumn = "psm__proteins.sl_src_db_id";
#define KESTRIX_PROTEIN_ROW_COLUMNS                                                                \
    "SELECT psm__proteins.query_id,psm__proteins.rank_id,psm__proteins.sequence_idx,"              \
    "psm__proteins.protein_id,psm__proteins.frame_number,"                                         \
    "psm__proteins.start_idx,psm__proteins.end_idx,psm__proteins.multiplicity,"                    \
    "psm__proteins.residue_before,psm__proteins.residue_after,psm__proteins.sl_src_db_id"
#define KESTRIX_PROTEIN_ROWS_JOINED                                                                \
    KESTRIX_PROTEIN_ROW_COLUMNS                                                                    \
    ",protein__data.db_id,protein__data.accession_str FROM "                                       \
    "psm__proteins INNER JOIN protein__data "                                                      \
    "ON ((psm__proteins.protein_id=protein__data.protein_id) AND " KESTRIX_DECOY_MATCHING(         \
        "psm__proteins") ")"
#define KESTRIX_PROTEIN_ROW_ORDER                                                                  \
    "ORDER BY psm__proteins.query_id ASC,psm__proteins.rank_id ASC,"                               \
    "psm__proteins.sequence_idx ASC,psm__proteins.psm_type ASC,psm__proteins.protein_id ASC,"      \
    "psm__proteins.start_idx ASC,psm__proteins.end_idx ASC,psm__proteins.frame_number ASC"
#define KESTRIX_PROTEIN_ROWS_OF_RANGE                                                              \
    " WHERE (((psm__proteins.query_id>=?) AND (psm__proteins.query_id<=?)) "                       \
    "AND (+psm__proteins.psm_type=?)) " KESTRIX_PROTEIN_ROW_ORDER
#define KESTRIX_PROTEIN_ROWS_OF_MATCH                                                              \
    " WHERE (((psm__proteins.query_id=?) AND (psm__proteins.rank_id=?)) "                          \
    "AND (+psm__proteins.psm_type=?)) " KESTRIX_PROTEIN_ROW_ORDER

/// first, last query, kind of match.
inline constexpr std::string_view kProteinsRangeJoin =
    KESTRIX_PROTEIN_ROWS_JOINED KESTRIX_PROTEIN_ROWS_OF_RANGE;
/// kProteinsRangeJoin up to the protein's own columns, which are looked up once per protein.
inline constexpr std::string_view kProteinsRange =
    KESTRIX_PROTEIN_ROW_COLUMNS " FROM psm__proteins" KESTRIX_PROTEIN_ROWS_OF_RANGE;
/// kProteinsRange and kProteinsRangeJoin for one match: query, rank, kind of match.
inline constexpr std::string_view kProteinsOfMatch =
    KESTRIX_PROTEIN_ROW_COLUMNS " FROM psm__proteins" KESTRIX_PROTEIN_ROWS_OF_MATCH;
inline constexpr std::string_view kProteinsOfMatchJoin =
    KESTRIX_PROTEIN_ROWS_JOINED KESTRIX_PROTEIN_ROWS_OF_MATCH;

#undef KESTRIX_PROTEIN_ROWS_OF_MATCH
#undef KESTRIX_PROTEIN_ROWS_OF_RANGE
#undef KESTRIX_PROTEIN_ROW_ORDER
#undef KESTRIX_PROTEIN_ROWS_JOINED
#undef KESTRIX_PROTEIN_ROW_COLUMNS

// Tags, library modifications, links and substitutions. The range statements take the first and
// last query and the kind of match.
inline constexpr std::string_view kSeqTags =
    "SELECT psm__seq_tags.tag_num,psm__seq_tags.start_pos,psm__seq_tags.end_pos,"
    "psm__seq_tags.series_id FROM psm__seq_tags WHERE " KESTRIX_ONE_PSM("psm__seq_tags");
/// query; by rank, type and tag number.
inline constexpr std::string_view kSeqTagsForQuery =
    "SELECT psm__seq_tags.query_id,psm__seq_tags.rank_id,psm__seq_tags.psm_type,"
    "psm__seq_tags.tag_num,psm__seq_tags.start_pos,psm__seq_tags.end_pos,psm__seq_tags.series_id "
    "FROM psm__seq_tags WHERE (psm__seq_tags.query_id=?) "
    "ORDER BY psm__seq_tags.rank_id ASC,psm__seq_tags.psm_type ASC,psm__seq_tags.tag_num ASC";
inline constexpr std::string_view kLinkedSitesRange =
    "SELECT psm__linked_sites.query_id,psm__linked_sites.rank_id,psm__linked_sites.psm_type,"
    "psm__linked_sites.linkage_idx,psm__linked_sites.site_from,psm__linked_sites.link_from,"
    "psm__linked_sites.mod_num_from,psm__linked_sites.site_to,psm__linked_sites.link_to,"
    "psm__linked_sites.mod_num_to FROM psm__linked_sites "
    "WHERE (((psm__linked_sites.query_id>=?) AND (psm__linked_sites.query_id<=?)) AND (+psm__linked_sites.psm_type=?)) "
    "ORDER BY psm__linked_sites.query_id ASC,psm__linked_sites.rank_id ASC,"
    "psm__linked_sites.psm_type ASC,psm__linked_sites.linkage_idx ASC";
inline constexpr std::string_view kMonolinksRange =
    "SELECT psm__monolinks.query_id,psm__monolinks.rank_id,psm__monolinks.psm_type,"
    "psm__monolinks.linkage_idx,psm__monolinks.site_from,psm__monolinks.link_from,"
    "psm__monolinks.mod_num_from,psm__monolinks.mod_nl_idx_from FROM psm__monolinks "
    "WHERE (((psm__monolinks.query_id>=?) AND (psm__monolinks.query_id<=?)) AND (+psm__monolinks.psm_type=?)) "
    "ORDER BY psm__monolinks.query_id ASC,psm__monolinks.rank_id ASC,psm__monolinks.psm_type ASC,"
    "psm__monolinks.linkage_idx ASC";
inline constexpr std::string_view kSubstitutionsRange =
    "SELECT psm__substitutions.query_id,psm__substitutions.rank_id,psm__substitutions.psm_type,"
    "psm__substitutions.site,psm__substitutions.ambiguous_residue,psm__substitutions.residue "
    "FROM psm__substitutions "
    "WHERE (((psm__substitutions.query_id>=?) AND (psm__substitutions.query_id<=?)) AND (+psm__substitutions.psm_type=?)) "
    "ORDER BY psm__substitutions.query_id ASC,psm__substitutions.rank_id ASC,"
    "psm__substitutions.psm_type ASC,psm__substitutions.site ASC";

inline constexpr std::string_view kSearchVariableMods =
    "SELECT search__variable_mods.mod_num,search__variable_mods.mod_name "
    "FROM search__variable_mods";

#undef KESTRIX_ONE_PSM

// The hits of a peptide mass fingerprint. Values: hit, query, type, in the order used.

#define KESTRIX_ONE_HIT_MATCH(table)                                                               \
    "(((" table ".hit_id=?) AND (" table ".query_id=?)) AND (" table ".psm_type=?))"

inline constexpr std::string_view kPmfEtModsMass =
    "SELECT pmf_hit__et_mods.mass,pmf_hit__et_mods.nl_mass,pmf_hit__et_mods.mod_title "
    "FROM pmf_hit__et_mods WHERE " KESTRIX_ONE_HIT_MATCH("pmf_hit__et_mods");
inline constexpr std::string_view kPmfEtModsScoringNl =
    "SELECT pmf_hit__et_mods.scoring_nl FROM pmf_hit__et_mods "
    "WHERE " KESTRIX_ONE_HIT_MATCH("pmf_hit__et_mods");
inline constexpr std::string_view kPmfEtModsSatelliteNl =
    "SELECT pmf_hit__et_mods.satellite_nl FROM pmf_hit__et_mods "
    "WHERE " KESTRIX_ONE_HIT_MATCH("pmf_hit__et_mods");
inline constexpr std::string_view kPmfEtModsPepNl =
    "SELECT pmf_hit__et_mods.pep_nl FROM pmf_hit__et_mods "
    "WHERE " KESTRIX_ONE_HIT_MATCH("pmf_hit__et_mods");
inline constexpr std::string_view kPmfEtModsReqPepNl =
    "SELECT pmf_hit__et_mods.req_pep_nl FROM pmf_hit__et_mods "
    "WHERE " KESTRIX_ONE_HIT_MATCH("pmf_hit__et_mods");
inline constexpr std::string_view kPmfEtModsOriginalNaSeq =
    "SELECT pmf_hit__et_mods.original_na_seq FROM pmf_hit__et_mods "
    "WHERE ((((pmf_hit__et_mods.hit_id=?) AND (pmf_hit__et_mods.query_id=?)) AND "
    "(pmf_hit__et_mods.original_na_seq IS NOT NULL)) AND (pmf_hit__et_mods.psm_type=?))";
inline constexpr std::string_view kPmfEtModsModifiedNaSeq =
    "SELECT pmf_hit__et_mods.modified_na_seq FROM pmf_hit__et_mods "
    "WHERE ((((pmf_hit__et_mods.hit_id=?) AND (pmf_hit__et_mods.query_id=?)) AND "
    "(pmf_hit__et_mods.modified_na_seq IS NOT NULL)) AND (pmf_hit__et_mods.psm_type=?))";
/// query, type; by hit.
inline constexpr std::string_view kPmfEtModsForQuery =
    "SELECT pmf_hit__et_mods.hit_id,pmf_hit__et_mods.query_id,pmf_hit__et_mods.psm_type,"
    "pmf_hit__et_mods.mass,pmf_hit__et_mods.nl_mass,pmf_hit__et_mods.scoring_nl,"
    "pmf_hit__et_mods.satellite_nl,pmf_hit__et_mods.original_na_seq,"
    "pmf_hit__et_mods.modified_na_seq,pmf_hit__et_mods.req_pep_nl,pmf_hit__et_mods.pep_nl,"
    "pmf_hit__et_mods.mod_title FROM pmf_hit__et_mods "
    "WHERE ((pmf_hit__et_mods.query_id=?) AND (pmf_hit__et_mods.psm_type=?)) "
    "ORDER BY pmf_hit__et_mods.hit_id ASC,pmf_hit__et_mods.rowid ASC";

/// Columns of the two whole-row statements of pmf_hit__peptides.
enum PmfPeptideColumn {
    kPmfHitId,
    kPmfQueryId,
    kPmfPsmType,
    kPmfMissedCleavages,
    kPmfPeptideMr,
    kPmfDelta,
    kPmfIonsScore,
    kPmfStartIdx,
    kPmfEndIdx,
    kPmfSequence,
    kPmfMultiplicity,
    kPmfVarmodsString,
    kPmfPrimaryNl,
    kPmfSummedModsString,
    kPmfSummedModsPrimaryNl,
    kPmfLocalModsString,
    kPmfLocalModsPrimaryNl,
    kPmfIonsMatched,
    kPmfIonSeriesFound,
    kPmfPeaksUsedFromIons1,
    kPmfPeaksUsedFromIons2,
    kPmfPeaksUsedFromIons3,
    kPmfTotalAreaOfMatchedPeaks,
    kPmfDrangeStartPos,
    kPmfDrangeEndPos,
    kPmfTermStart,
    kPmfTermEnd,
};
#define KESTRIX_PMF_PEPTIDE_COLUMNS                                                                \
    "pmf_hit__peptides.hit_id,pmf_hit__peptides.query_id,pmf_hit__peptides.psm_type,"              \
    "pmf_hit__peptides.missed_cleavages,pmf_hit__peptides.peptide_mr,pmf_hit__peptides.delta,"     \
    "pmf_hit__peptides.ions_score,pmf_hit__peptides.start_idx,pmf_hit__peptides.end_idx,"          \
    "pmf_hit__peptides.sequence,pmf_hit__peptides.multiplicity,"                                   \
    "pmf_hit__peptides.varmods_string,pmf_hit__peptides.primary_nl,"                               \
    "pmf_hit__peptides.summed_mods_string,pmf_hit__peptides.summed_mods_primary_nl,"               \
    "pmf_hit__peptides.local_mods_string,pmf_hit__peptides.local_mods_primary_nl,"                 \
    "pmf_hit__peptides.ions_matched,pmf_hit__peptides.ion_series_found,"                           \
    "pmf_hit__peptides.peaks_used_from_ions1,pmf_hit__peptides.peaks_used_from_ions2,"             \
    "pmf_hit__peptides.peaks_used_from_ions3,pmf_hit__peptides.total_area_of_matched_peaks,"       \
    "pmf_hit__peptides.drange_start_pos,pmf_hit__peptides.drange_end_pos,"                         \
    "pmf_hit__peptides.term_start,pmf_hit__peptides.term_end"

inline constexpr std::string_view kPmfPeptidesOfType =
    "SELECT " KESTRIX_PMF_PEPTIDE_COLUMNS
    " FROM pmf_hit__peptides WHERE " KESTRIX_ONE_HIT_MATCH("pmf_hit__peptides");
inline constexpr std::string_view kPmfPeptidesTerms =
    "SELECT pmf_hit__peptides.term_start,pmf_hit__peptides.term_end FROM pmf_hit__peptides "
    "WHERE " KESTRIX_ONE_HIT_MATCH("pmf_hit__peptides");
inline constexpr std::string_view kPmfPeptidesDrangeStartPos =
    "SELECT pmf_hit__peptides.drange_start_pos FROM pmf_hit__peptides "
    "WHERE ((((pmf_hit__peptides.hit_id=?) AND (pmf_hit__peptides.query_id=?)) AND "
    "(pmf_hit__peptides.drange_start_pos IS NOT NULL)) AND (pmf_hit__peptides.psm_type=?))";
inline constexpr std::string_view kPmfPeptidesDrangeEndPos =
    "SELECT pmf_hit__peptides.drange_end_pos FROM pmf_hit__peptides "
    "WHERE ((((pmf_hit__peptides.hit_id=?) AND (pmf_hit__peptides.query_id=?)) AND "
    "(pmf_hit__peptides.drange_end_pos IS NOT NULL)) AND (pmf_hit__peptides.psm_type=?))";

inline constexpr std::string_view kPmfSeqTags =
    "SELECT pmf_hit__seq_tags.hit_id,pmf_hit__seq_tags.query_id,pmf_hit__seq_tags.psm_type,"
    "pmf_hit__seq_tags.tag_num,pmf_hit__seq_tags.start_pos,pmf_hit__seq_tags.end_pos,"
    "pmf_hit__seq_tags.series_id FROM pmf_hit__seq_tags "
    "WHERE " KESTRIX_ONE_HIT_MATCH("pmf_hit__seq_tags") " ORDER BY pmf_hit__seq_tags.rowid ASC";
/// query, type; by hit.
inline constexpr std::string_view kPmfSeqTagsForQuery =
    "SELECT pmf_hit__seq_tags.hit_id,pmf_hit__seq_tags.query_id,pmf_hit__seq_tags.psm_type,"
    "pmf_hit__seq_tags.tag_num,pmf_hit__seq_tags.start_pos,pmf_hit__seq_tags.end_pos,"
    "pmf_hit__seq_tags.series_id FROM pmf_hit__seq_tags "
    "WHERE ((pmf_hit__seq_tags.query_id=?) AND (pmf_hit__seq_tags.psm_type=?)) "
    "ORDER BY pmf_hit__seq_tags.hit_id ASC,pmf_hit__seq_tags.rowid ASC";

/// hit, type.
inline constexpr std::string_view kPmfProteinScores =
    "SELECT pmf_hit__proteins.hit_id,pmf_hit__proteins.psm_type,pmf_hit__proteins.protein_id,"
    "pmf_hit__proteins.protein_score,pmf_hit__proteins.frame_number,protein__data.db_id,"
    "protein__data.accession_str FROM pmf_hit__proteins INNER JOIN protein__data "
    "ON ((protein__data.protein_id=pmf_hit__proteins.protein_id) AND " KESTRIX_DECOY_MATCHING(
        "pmf_hit__proteins") ") "
                             "WHERE ((pmf_hit__proteins.hit_id=?) AND (pmf_hit__proteins.psm_type=?)) "
                             "ORDER BY pmf_hit__proteins.rowid ASC";
/// hit, type.
inline constexpr std::string_view kPmfProteins =
    "SELECT protein__data.protein_id,protein__data.db_id,protein__data.accession_str,"
    "pmf_hit__proteins.frame_number FROM pmf_hit__proteins INNER JOIN protein__data "
    "ON ((pmf_hit__proteins.protein_id=protein__data.protein_id) AND " KESTRIX_DECOY_MATCHING(
        "pmf_hit__proteins") ") "
                             "WHERE ((pmf_hit__proteins.hit_id=?) AND (pmf_hit__proteins.psm_type=?)) "
                             "ORDER BY pmf_hit__proteins.rowid ASC";

/// Columns of kPmfMixture.
enum PmfMixtureColumn {
    kMixtureId,
    kMixturePsmType,
    kMixtureScore,
    kMixtureNumProt,
    kMixtureNumMatch,
    kComponentId,
    kComponentProteinId,
    kComponentDbId,
    kComponentAccession,
};
/// type: the mixtures of the summary's side only, since both sides number theirs from 1.
inline constexpr std::string_view kPmfMixture =
    "SELECT pmf_hit__mixture.mixture_id,pmf_hit__mixture.psm_type,pmf_hit__mixture.score,"
    "pmf_hit__mixture.num_prot,pmf_hit__mixture.num_match,"
    "pmf_hit__mixture_components.component_id,pmf_hit__mixture_components.protein_id,"
    "protein__data.db_id,protein__data.accession_str FROM pmf_hit__mixture "
    "INNER JOIN pmf_hit__mixture_components "
    "ON ((pmf_hit__mixture.mixture_id=pmf_hit__mixture_components.mixture_id) AND "
    "(pmf_hit__mixture.psm_type=pmf_hit__mixture_components.psm_type)) "
    "INNER JOIN protein__data "
    "ON ((pmf_hit__mixture_components.protein_id=protein__data.protein_id) AND " KESTRIX_DECOY_MATCHING(
        "pmf_hit__mixture_components") ") "
                                       "WHERE (pmf_hit__mixture.psm_type=?) "
                                       "ORDER BY pmf_hit__mixture.mixture_id ASC,"
                                       "pmf_hit__mixture_components.component_id ASC";

#undef KESTRIX_ONE_HIT_MATCH
#undef KESTRIX_PMF_PEPTIDE_COLUMNS
#undef KESTRIX_DECOY_MATCHING

} // namespace kestrix_internal::psm_statements
