#pragma once

// The keys of a summary cache, and the form of their values. Existing caches fix both.
//
// "Integer" is zv_tinycdb's binary integer. "Exact", "pair list" and "accession list" are explained
// in cache_text.hpp. In any other list, each item is followed by a blank.

#include "summary/cache/cache_text.hpp"

#include <string>
#include <string_view>

namespace kestrix_internal {

/// One kind of FindIndex. Each entry reads "Oxidation (M);3-1,5-2": its text, then its matches.
struct FindIndexKeys {
    std::string_view countPrefix;
    std::string_view entryPrefix;

    std::string count(int hit) const { return textOf(countPrefix, hit); }
    /// Entries are numbered from 0.
    std::string entry(int hit, int number) const { return textOf(entryPrefix, hit, '_', number); }
};

/// Unsigned 16-bit codes, split into a value of low bytes and one of high bytes.
struct SourceRankKeys {
    std::string_view lowBytes;
    std::string_view highBytes;
};

namespace cache_key {

using Key = std::string_view;

// What the cache was made from. A size is decimal, and a date is asctime text in UTC.

inline constexpr Key kBugsFixed = "BUGS_FIXED";
inline constexpr Key kMinProbability = "RequestedMinProbability"; ///< Exact; not in older caches.
inline constexpr Key kUnigeneFileSize = "UnigeneFileSize";
inline constexpr Key kUnigeneFileDate = "UnigeneFileDate";
inline constexpr Key kPercolatorFileSize = "PercolatorFileSize"; ///< + number, from 0
inline constexpr Key kPercolatorFileDate = "PercolatorFileDate";
/// + number, from 2; not in older caches.
inline constexpr Key kAppendedFileSize = "AppendedFileSize";
inline constexpr Key kAppendedFileDate = "AppendedFileDate";
inline constexpr Key kError = "Error_"; ///< + number, from 1: "code:repeats:text"

// The summary as a whole

inline constexpr Key kNucleicAcid = "NucleicAcid";                         ///< Integer
inline constexpr Key kAverageThreshold = "AvePepIdentThresh";              ///< Integer
inline constexpr Key kAverageLibraryThreshold = "AvePepIdentThreshSL";     ///< Integer
inline constexpr Key kTargetFdrMinProbability = "TargetFdrMinProbability"; ///< Exact
inline constexpr Key kErrTolMinProbability = "ErrTolMinProbability";       ///< Exact
inline constexpr Key kLibraryScoreStats = "SLScoreStats";                  ///< Four, exact
inline constexpr Key kUnassigned = "Unassigned";
inline constexpr Key kUnassignedCount = "UnassignedCount"; ///< Integer
inline constexpr Key kHistogramTopMatch = "HistogramTopMatch";
inline constexpr Key kHistogramTopTen = "HistogramTop10";
inline constexpr Key kHistogramTopMatchLibrary = "HistogramTopMatchSL";
inline constexpr Key kHistogramTopTenLibrary = "HistogramTop10SL";
inline constexpr Key kQueryList = "QueryList";               ///< + QL_FLAG
inline constexpr Key kEmPaiMinLength = "emPAIminCleavage_";  ///< Integer
inline constexpr Key kEmPaiMaxLength = "emPAImaxCleavage_";  ///< Integer
inline constexpr Key kNumHits = "NumHits";                   ///< Integer
inline constexpr Key kNumFamilyMembers = "NumFamilyMembers"; ///< Integer; without the hits' leads
inline constexpr Key kTopProteinScores = "Top50scores";
/// Integer 1 where each key named after a protein is stored once; not in older caches. A writer
/// may store a protein's records again with each hit that it belongs to, where readers take the
/// value stored first, so that only then may they be taken from among their neighbours.
inline constexpr Key kProteinRecordsOnce = "ProteinRecordsOnce";
/// Integer: how many records the writer stored, this one and the list of fixes that follows it
/// among them, each under a key of its own; not in older caches. A file whose tables list another
/// number has been changed since, and may hold a key twice, where readers take the value stored
/// first: its records are then looked up one at a time, never taken from among their neighbours.
inline constexpr Key kRecordsStored = "RecordsStored";

// Target and decoy counts: an integer under each of the four prefixes with each suffix.

inline constexpr Key kCountsOneInX = "DecoyOneInXprobRnd";
inline constexpr Key kAboveIdentity = "NumAboveIdentity";
inline constexpr Key kDecoyAboveIdentity = "NumDecoyAboveIdentity";
inline constexpr Key kAboveHomology = "NumAboveHomology";
inline constexpr Key kDecoyAboveHomology = "NumDecoyAboveHomology";

inline constexpr Key kPsmFasta = "";
inline constexpr Key kSeqFasta = "SeqFasta";
inline constexpr Key kPsmLibrary = "PsmSL";
inline constexpr Key kSeqLibrary = "SeqSL";
inline constexpr Key kPsmBoth = "PsmBoth";
inline constexpr Key kSeqBoth = "SeqBoth";
inline constexpr Key kPsmFirstPass = "PsmEt1st";
inline constexpr Key kSeqFirstPass = "SeqEt1st";
inline constexpr Key kPsmSecondPass = "PsmEt2nd";
inline constexpr Key kSeqSecondPass = "SeqEt2nd";

inline constexpr Key kHitCountPrefixes[] = {kAboveIdentity, kDecoyAboveIdentity, kAboveHomology,
                                            kDecoyAboveHomology};
inline constexpr Key kHitCountSuffixes[] = {
    kPsmFasta, kSeqFasta,     kPsmLibrary,   kSeqLibrary,    kPsmBoth,
    kSeqBoth,  kPsmFirstPass, kSeqFirstPass, kPsmSecondPass, kSeqSecondPass};

// Followed by a hit number

inline constexpr Key kHitAccessions = "Acc_";        ///< Accession list, the lead first
inline constexpr Key kHitMatches = "qp_";            ///< Pair list
inline constexpr Key kHitIgnored = "qp_ignored_";    ///< Pair list
inline constexpr Key kBoldAndCheckbox = "brChkBox_"; ///< Two of 0 or 1 for each match of the lead
inline constexpr Key kMaxTolerance = "ErrTolDeltaMaxTol_";

inline constexpr FindIndexKeys kErrTolDeltas{"ErrTolDeltaCount_", "ErrTolDeltaValQP_"};
inline constexpr FindIndexKeys kVarModNames{"VarModNameCount_", "VarModNameValQP_"};
inline constexpr FindIndexKeys kLibraryModNames{"SlModNameCount_", "SlModNameValQP_"};

/// Pair list of the family members that hold a match: the member (0 for the lead), and the match's
/// zv_protein::DUPLICATE there. Made in `key`, as match() is.
inline std::string_view familyData(std::string& key, int hit, int query, int rank) {
    key.clear();
    append(key, "FD_", hit, ':', query, ':', rank);
    return key;
}

/// The same in a string of its own.
inline std::string familyData(int hit, int query, int rank) {
    std::string key;
    familyData(key, hit, query, rank);
    return key;
}

// Followed by a quoted accession

inline constexpr Key kProtein = "Protein_";               ///< zv_protein::getForCache()
inline constexpr Key kMarks = "ProtMarks_";               ///< marksToText(); not in older caches
inline constexpr Key kUnlisted = "ProtUnlisted_";         ///< Pair list; not in older caches
inline constexpr Key kSupersets = "ProtSuperset_";        ///< Accession list
inline constexpr Key kComponents = "ProtComp_";           ///< Accession list
inline constexpr Key kFamily = "InferenceFamily_";        ///< Accession list
inline constexpr Key kSameSets = "InferenceSameSet_";     ///< Accession list
inline constexpr Key kSubsets = "InferenceSubSet_";       ///< Accession list
inline constexpr Key kAllSubsets = "InferenceAllSubSet_"; ///< Accession list
inline constexpr Key kProteinMatches = "Q";               ///< Pair list; leads and family only
inline constexpr Key kProteinIgnored = "QIgnored";        ///< Likewise

/// For each node: left, right and exact distance.
inline std::string treePrefix(int method) {
    return textOf("ProteinHitTree_", method, '_');
}

// Lists over the queries or the matches

inline constexpr Key kSignificantTargets = "QueryHasSignificant1stPassTarget"; ///< Query numbers
inline constexpr Key kSignificantDecoys = "QueryHasSignificant1stPassDecoy";
inline constexpr SourceRankKeys kShownSourceRanks{"SrcRankAndSection",
                                                  "SrcRankAndSectionExtension"};
inline constexpr SourceRankKeys kCounterpartSourceRanks{"SrcRankAndSectionInactive",
                                                        "SrcRankAndSectionInactiveExtension"};
/// "0" or "1" for each rank of each query, without blanks. Not in older caches.
inline constexpr Key kUniqueWithSubsets = "UniqueWithSubsets";
inline constexpr Key kCharges = "ChargeValues";
inline constexpr Key kQmatches = "QmatchValues_";            ///< + QMATCH_PLUGHOLE_INDEX_SECTIONS
inline constexpr Key kPlugholes = "PlugholeValues_";         ///< Likewise; exact
inline constexpr Key kPercolatorScores = "PercolatorScores"; ///< The five fields of each
inline constexpr Key kComponentName = "ComponentName_";      ///< + number, from 0
/// For each: query, rank, component, exact intensity and exact raw intensity.
inline constexpr Key kComponentIntensities = "ComponentIntensities_";

/// Exact, one for each query.
inline std::string rankScores(bool decoy, int rank) {
    const Key side = decoy ? "DECOY" : "TARGET";
    return rank == 1 ? textOf("RANK1_IONS_SCORES_", side)
                     : textOf("RANK_X_IONS_SCORES_", side, '_', rank);
}

// One match

inline constexpr Key kUniquenessRules = "UPR_RULES"; ///< Integer

/// "1 2 1 2 5 7 ;3 2 1": pretty rank, first hit, whether unique, the number of hits and the hits;
/// then the ambiguity group, and perhaps the ranks in it. Made in `key`, whose room a writer of a
/// million keys then keeps.
inline std::string_view match(std::string& key, int query, int rank) {
    key.clear();
    append(key, 'q', query, "_p", rank);
    return key;
}

/// `5:"ALBU" 7:"AFAM" `: hits and accessions.
inline std::string_view matchProteins(std::string& key, int query, int rank) {
    match(key, query, rank);
    key += "_prot";
    return key;
}

inline std::string_view counterpartSequence(std::string& key, int query, int rank) {
    key.clear();
    append(key, "DecoyPeptideStr_q", query, "_p", rank);
    return key;
}

/// The same, each in a string of its own.
inline std::string match(int query, int rank) {
    std::string key;
    match(key, query, rank);
    return key;
}
inline std::string matchProteins(int query, int rank) {
    std::string key;
    matchProteins(key, query, rank);
    return key;
}
inline std::string counterpartSequence(int query, int rank) {
    std::string key;
    counterpartSequence(key, query, rank);
    return key;
}

// The keys of the modification counts are in modification_counts.cpp.

} // namespace cache_key

} // namespace kestrix_internal
