#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kestrix/results/text_results_file.hpp"
#include "kestrix/summary/peptide.hpp"

namespace kestrix_internal {
class zv_vorlexresultsbase;
}

namespace zentavo {

class zv_protein;
class zv_quant_component;
class zv_quant_method;
class zv_vorlexresults_params;

/// What the two summaries of a search, zv_peptidesummary and zv_proteinsummary, have in common.
///
/// The words used here:
/// - A *query* is one measured spectrum. The search engine lists up to ten candidate peptides for
///   it; each is a *match*, and its place in that list is its *rank*.
/// - The *ions score* of a match is -10 log10 of the probability that it arose by chance.
/// - A *significance level* p is passed as its reciprocal, `oneInX`: 20 stands for p = 0.05. A
///   value below 1 or above 1e18 is read as 20.
/// - A *hit* is a protein that the matches give evidence for. Proteins with the same matches are
///   its *same-set* ("similar") proteins, those with only some of them its *subsets*, and those
///   that share some matches but also have their own form its *family*.
/// - A *decoy* is a match to a deliberately wrong (reversed or shuffled) sequence. Decoys divided
///   by real (*target*) matches estimates the *false discovery rate*, FDR.
/// - An *error-tolerant* search has a second pass that allows one unsuspected modification.
///
/// Queries, ranks, hits, family members and databases are all numbered from 1.
///
/// Problems are recorded in the error list of the results file, and the call answers 0, false,
/// null or an empty value. The results file must outlive the summary, and the summary every
/// protein and match taken from it. Even const members load data on demand, so a summary is for
/// one thread at a time; only cancelCreateSummary() may be called from another.
class zv_vorlexresults {
public:
    /// Bits of the first flag word of zv_vorlexresults_params.
    ///
    /// Two matches of one protein are *duplicates* of class A to I, by what they have in common:
    ///
    /// | Class         | A | B | C | D | E | F | G | H | I |
    /// |---------------|---|---|---|---|---|---|---|---|---|
    /// | query         | x | x | x | x |   |   |   |   |   |
    /// | sequence      | x | x | x |   | x | x | x | x |   |
    /// | modifications | x |   |   |   | x | x |   |   |   |
    /// | position      |   | x |   |   | x |   | x |   |   |
    ///
    /// Without any `ZVRES_DUPE_REMOVE_` bit, classes A and D are removed. Class I always counts
    /// towards the protein's score.
    enum FLAGS : unsigned int {
        ZVRES_NOFLAG = 0,
        ZVRES_GROUP_PROTEINS = 0x1,         ///< Fold same-set and subset proteins into one hit.
        ZVRES_SHOW_SUBSETS = 0x2,           ///< Make subset proteins available.
        ZVRES_SUBSETS_DIFF_PROT = 0x4,      ///< Report subset proteins as hits of their own.
        ZVRES_REQUIRE_BOLD_RED = 0x8,       ///< A hit needs a best match that no better hit has.
        ZVRES_SHOW_ALL_FROM_ERR_TOL = 0x10, ///< Keep weak error-tolerant matches too.
        ZVRES_IGNORE_PMF_MIXTURE = 0x20,    ///< Leave out the mixtures of a mass fingerprint.
        ZVRES_MUDPIT_PROTEIN_SCORE = 0x40,  ///< Score proteins by the excess over the thresholds.
        ZVRES_DECOY = 0x80,                 ///< Summarise the decoy matches, not the targets.
        ZVRES_INTEGRATED_ERR_TOL = 0x100,   ///< Merge both passes of an error-tolerant search.
        ZVRES_ERR_TOL = 0x200,              ///< Summarise only the error-tolerant pass.
        ZVRES_MAXHITS_OVERRIDES_MINPROB = 0x400, ///< Fill the hit list with weak hits if need be.
        ZVRES_CLUSTER_PROTEINS = 0x800,          ///< Gather proteins into families.

        ZVRES_DUPE_INCL_IN_SCORE_NONE = 0,
        ZVRES_DUPE_INCL_IN_SCORE_A = 0x2000,
        ZVRES_DUPE_INCL_IN_SCORE_B = 0x4000,
        ZVRES_DUPE_INCL_IN_SCORE_C = 0x8000,
        ZVRES_DUPE_INCL_IN_SCORE_D = 0x10000,
        ZVRES_DUPE_INCL_IN_SCORE_E = 0x20000,
        ZVRES_DUPE_INCL_IN_SCORE_F = 0x40000,
        ZVRES_DUPE_INCL_IN_SCORE_G = 0x80000,
        ZVRES_DUPE_INCL_IN_SCORE_H = 0x100000,
        ZVRES_DUPE_INCL_IN_SCORE_I = 0x200000,

        ZVRES_DUPE_REMOVE_NONE = 0x400000,
        ZVRES_DUPE_REMOVE_A = 0x800000,
        ZVRES_DUPE_REMOVE_B = 0x1000000,
        ZVRES_DUPE_REMOVE_C = 0x2000000,
        ZVRES_DUPE_REMOVE_D = 0x4000000,
        ZVRES_DUPE_REMOVE_E = 0x8000000,
        ZVRES_DUPE_REMOVE_F = 0x10000000,
        ZVRES_DUPE_REMOVE_G = 0x20000000,
        ZVRES_DUPE_REMOVE_H = 0x40000000,
        ZVRES_DUPE_REMOVE_I = 0x80000000,
        ZVRES_DUPE_DEFAULT = ZVRES_DUPE_REMOVE_A | ZVRES_DUPE_REMOVE_D
    };

    /// What two matches have in common; see queryRemoveThisPeptide().
    enum DUPLICATE_RELATION : unsigned short {
        dupe_query_same = 0x1,
        dupe_seq_same = 0x2,
        dupe_mods_same = 0x4,
        dupe_pos_same = 0x8,
        dupe_protein_same = 0x10
    };

    /// The order of the unassigned list: by query number, best score first, or most intense first.
    enum sortBy : int { QUERY = 0, SCORE = 1, INTENSITY = 2 };

    enum THRESHOLD_TYPE : int {
        TT_HOMOLOGY = 0, ///< The homology threshold where there is one, else identity.
        TT_IDENTITY = 1,
        TT_PEPSUM_DEFAULT = 2 ///< Homology with `ZVPEPSUM_USE_HOMOLOGY_THRESH`, else identity.
    };

    /// Which matches a threshold or a count is about.
    enum DB_MATCH_TYPE : int {
        DM_FASTA = 0,            ///< Matches to sequence databases.
        DM_SPECTRAL_LIBRARY = 1, ///< Matches to libraries of earlier spectra.
        DM_BOTH = 2,
        DM_FASTA_FIRST_PASS = 3, ///< Sequence matches, without the error-tolerant pass.
        DM_FASTA_SECOND_PASS = 4 ///< The error-tolerant pass.
    };

    /// Whether every match counts (PSM: peptide-spectrum match), or every distinct sequence once.
    enum DECOY_STATS_COUNT_TYPE : int { DS_COUNT_PSM = 0, DS_COUNT_SEQUENCE = 1 };

    enum DECOY_STATS_THRESHOLD_TYPE : int { DS_IDENTITY = 0, DS_HOMOLOGY = 1 };

    /// The dimensions of the table of target and decoy counts.
    static constexpr int DECOY_STATS_COUNT_TYPE_LEVELS = 2;
    static constexpr int DECOY_STATS_TD_LEVELS = 2;
    static constexpr int DECOY_STATS_THR_TYPE_LEVELS = 3;
    static constexpr int DECOY_STATS_DB_TYPE_LEVELS = 5;

    /// Whether a match comes from the error-tolerant pass.
    enum ERROR_TOLERANT_PEPTIDE : int { ETPEP_YES = 0, ETPEP_NO = 1, ETPEP_UNKNOWN = 2 };

    enum IONS_HISTOGRAM : int { IH_INCLUDE_TOP_MATCHES = 0, IH_INCLUDE_TOP_10_MATCHES = 1 };

    /// Bits that say what a unique peptide must be confined to.
    enum UNIQUE_PEP_RULES : int {
        UPR_WITHIN_FAMILY = 1,
        UPR_WITHIN_FAMILY_MEMBER = 2,
        UPR_IGNORE_SUBSET_PROTEINS = 4,
        UPR_DEFAULT = UPR_WITHIN_FAMILY_MEMBER | UPR_IGNORE_SUBSET_PROTEINS
    };

    /// The distance of two clusters: that of their nearest members, their farthest, or the mean.
    enum TREE_CLUSTER_METHOD : int {
        TCM_PAIRWISE_SINGLE = 1,
        TCM_PAIRWISE_MAXIMUM = 2,
        TCM_PAIRWISE_AVERAGE = 3,
        TCM_FIRST_VALUE = TCM_PAIRWISE_SINGLE,
        TCM_LAST_VALUE = TCM_PAIRWISE_AVERAGE
    };

    /// The outcome of getQuantitationComponentForPeptide().
    enum QUANT_COMPONENT_STATUS : int {
        QCS_OK = 0,
        QCS_OK_NO_MATCH = 1,
        QCS_ERROR_NO_METHOD = 2,
        QCS_ERROR_NO_COMPONENTS = 3,
        QCS_ERROR_BAD_COMPONENT_NAME = 4,
        QCS_OK_MULTIPLE_MATCHES = 5
    };

    /// The kinds of search pass that have candidate counts of their own.
    enum QMATCH_PLUGHOLE_INDEX_SECTIONS : int {
        QMATCH_PLUGHOLE_SEC_SUMMARY = 0,
        QMATCH_PLUGHOLE_SEC_DECOYSUMMARY = 1,
        QMATCH_PLUGHOLE_SEC_ERRTOLSUMMARY = 2,
        QMATCH_PLUGHOLE_SEC_LIBRARYSUMMARY = 3,
        QMATCH_PLUGHOLE_SEC_CROSSLINK_SUMMARY = 4,
        QMATCH_PLUGHOLE_SEC_ERRTOLDECOYSUMMARY = 5,
        QMATCH_PLUGHOLE_SEC_LAST = 6
    };

    /// One bit for each finished step of createSummary().
    enum CREATE_TASK : unsigned int {
        CT_NONE = 0,
        CT_LOADQUERIES = 0x1,
        CT_SRCRANKINITIALISED = 0x2,
        CT_PERCOLATORRESULTS = 0x4,
        CT_INFERENCING = 0x8,
        CT_UNASSIGNEDLIST = 0x10,
        CT_COMPONENTINTENSITIES = 0x20,
        CT_COUNTMODS = 0x40,
        CT_CREATECDB = 0x80,
        CT_ALLDONE = 0xffff
    };

    /// Values for the rank of getHomologyThreshold().
    enum HOMOLOGY_THRESHOLD_RANK : int {
        HOMTHR_SL = -2,    ///< Any spectral-library match; these have no homology threshold.
        HOMTHR_FASTA = -1, ///< Any first-pass match to a sequence database.
        HOMTHR_RANK1 = 1,
        HOMTHR_RANK2 = 2,
        HOMTHR_RANK3 = 3,
        HOMTHR_RANK4 = 4,
        HOMTHR_RANK5 = 5,
        HOMTHR_RANK6 = 6,
        HOMTHR_RANK7 = 7,
        HOMTHR_RANK8 = 8,
        HOMTHR_RANK9 = 9,
        HOMTHR_RANK10 = 10,
        HOMTHR_RANK11 = 11,
        HOMTHR_RANK12 = 12,
        HOMTHR_RANK13 = 13,
        HOMTHR_RANK14 = 14,
        HOMTHR_RANK15 = 15,
        HOMTHR_RANK16 = 16,
        HOMTHR_RANK17 = 17,
        HOMTHR_RANK18 = 18,
        HOMTHR_RANK19 = 19,
        HOMTHR_RANK20 = 20
    };

    /// What the find operations look at. M/z is mass over charge, Mr the neutral mass; `EXP` values
    /// were measured and `CALC` values follow from the sequence. Give exactly one.
    enum FIND_FLAGS : unsigned int {
        FT_PEPTIDE_EXP_MZ = 0x1,
        FT_PEPTIDE_EXP_MR = 0x2,
        FT_PEPTIDE_CALC_MZ = 0x4,
        FT_PEPTIDE_CALC_MR = 0x8,
        FT_PEPTIDE_STRING = 0x10, ///< The sequence; of a crosslinked match, either one.
        FT_PEPTIDE_QUERY = 0x20,  ///< The query number, compared as text.
        FT_PEPTIDE_VARMOD = 0x40, ///< zv_peptide::getVarModsStr(), then the summed ones.
        FT_PEPTIDE_FIXMOD = 0x80, ///< The text is the number of a fixed modification.
        /// The text is an error-tolerant mass shift in daltons, which must be met within the
        /// precursor tolerance. A match without such a modification has a shift of 0.
        FT_PEPTIDE_ETMOD = 0x100,
        FT_PEPTIDE_SLMOD = 0x200,         ///< The names of spectral-library modifications.
        FT_PEPTIDE_VARMOD_BYNAME = 0x400, ///< The names of variable and local modifications.
        FT_PEPTIDE_FIND_MASK = 0xFFF,
        FT_PROTEIN_ACCESSION = 0x1000,
        FT_PROTEIN_DESCRIPTION = 0x2000
    };

    /// How the find operations compare and where they look. One of the first four is required;
    /// without it nothing is found. Masses are compared by `FC_COMPLETESTR` or `FC_STARTSTR` only.
    enum FIND_COMPARE_FLAGS : unsigned int {
        FC_COMPLETESTR = 1,
        FC_SUBSTR = 2,
        /// For a mass: it rounds to the text, so "512.25" finds 512.245 up to 512.255.
        FC_STARTSTR = 3,
        FC_STRTOK = 4, ///< Any one character of the text occurs.
        FC_MASK_STR_PART = 0xF,

        FC_CASE_INSENSITIVE = 0,
        FC_CASE_SENSITIVE = 0x10,
        FC_MASK_CASE = 0xF0,

        FC_FORWARD = 0,
        FC_REVERSE = 0x100,
        FC_MASK_DIRECTION = 0xF00,

        /// findPeptides() visits no hit above the one that it starts at.
        FC_RESTRICT_TO_HIT = 0x1000,
        /// When the hits run out findPeptides() goes on with the unassigned list and then, if it
        /// goes forward, with hit 1 until it is back at the start.
        FC_LOOP_INTO_UNASSIGNED = 0x2000,
        /// A findPeptides() that starts at the unassigned list goes on with hit 1.
        FC_LOOP_FROM_UNASSIGNED = 0x4000,
        FC_UNASSIGNED_MASK = 0x6000,

        FC_ALL_PEPTIDES = 0,
        FC_ALL_PEPTITDES = FC_ALL_PEPTIDES, ///< An older spelling.
        FC_SEARCH_ALL_RANKS = 0x8000,       ///< Every rank of the queries that the hit has.
        FC_SIGNIFICANT_PEPTIDES = 0x10000,  ///< Only matches that reach their threshold.
        FC_SEARCH_IGNORED_RANKS = 0x20000,  ///< Also matches ignored for their low score.
        FC_SCORING_MASK = 0xF0000,

        FC_PROTEIN_IGN_SAMESETS = 0x100000,
        FC_PROTEIN_IGN_SUBSETS = 0x200000,
        FC_PROTEIN_IGN_FAMILY = 0x400000,
        FC_PROTEIN_IGN_MASK = 0xF00000,
        /// Also try the other accessions that getProteinTaxonomyIDs() gives for a protein.
        FC_PROTEIN_INC_ALT_ACC = 0x1000000
    };

    virtual ~zv_vorlexresults();
    zv_vorlexresults(const zv_vorlexresults&) = delete;
    zv_vorlexresults& operator=(const zv_vorlexresults&) = delete;

    /// @name Creation
    /// @{

    /// Does the work that `ZVPEPSUM_DEFERRED_CREATE` kept the constructor from doing. False if it
    /// was cancelled, failed or had been started before, and always for a protein summary.
    virtual bool createSummary();

    /// Makes a running createSummary() stop soon. May be called from any thread.
    void cancelCreateSummary(bool newValue = true);

    /// Reports how far creation has come, and returns whether it is complete. `currentTask` is a
    /// zv_vorlexresfilebase::KA_TASK. Any pointer may be null.
    bool getCreateSummaryProgress(int* totalPercentComplete, unsigned int* currentTask,
                                  int* taskPercentComplete, std::string* accession, int* hit,
                                  int* query, std::string* keepAliveText) const;
    bool getCreateSummaryProgress(int* totalPercentComplete, unsigned int* currentTask,
                                  int* taskPercentComplete, std::string& accession, int* hit,
                                  int* query, std::string& keepAliveText) const;

    /// @}
    /// @name Settings, as the summary uses them
    /// @{

    const zv_vorlexresfilebase& getResfile() const;
    zv_vorlexresults_params getResultsParameters() const;
    unsigned int getFlags() const;
    unsigned int getFlags2() const;

    /// The significance level in use: the one asked for, or the one that met the target FDR.
    virtual double getProbabilityThreshold() const;

    /// The same for queries that are explained by the error-tolerant pass.
    virtual double getErrTolProbabilityThreshold() const;
    int getMinPepLenInPepSummary() const;

    /// The highest rank: 10, or 20 when two kinds of match are merged. In a protein summary the
    /// rank of a match is the number of its hit, and this is the number of hits.
    virtual int getMaxRankValue() const;

    /// Whether the matches come from a nucleic-acid database.
    bool isNA() const;

    /// The search's precursor tolerance in daltons. `needMass` tells whether its unit is relative
    /// (% or ppm); the answer is then for the mass `*mass`, and 0 without one.
    double getToleranceInDalton(bool& needMass, const double* mass = nullptr) const;

    /// Whether a duplicate with these DUPLICATE_RELATION bits is hidden from its protein.
    bool queryRemoveThisPeptide(unsigned short relation) const;

    /// Whether a duplicate with these DUPLICATE_RELATION bits adds to its protein's score.
    bool queryScoreThisPeptide(unsigned short relation) const;

    /// @}
    /// @name Protein hits
    /// The summary owns the proteins. The `getNext` operations count `id` from 1 and return null
    /// after the last protein.
    /// @{

    virtual int getNumberOfHits() const;

    /// The number of hits plus their further family members.
    virtual int getNumberOfFamilyMembers() const;

    /// The leading protein of a hit (`member` 0 or 1) or another member of its family; null if
    /// there is no such protein.
    virtual zv_protein* getHit(int hit, int member = 0) const;

    /// Gives back the memory of a hit that can be read again from the summary cache. Pointers to
    /// the proteins of that hit become invalid.
    virtual void freeHit(int hit);
    virtual const zv_protein* getProtein(const char* accession, int dbIdx = 1) const;

    /// A member of a UniGene cluster, when the summary groups proteins by gene.
    virtual const zv_protein* getComponentProtein(const char* accession, int dbIdx = 1) const;
    virtual zv_protein* getNextSimilarProtein(int hit, int id) const;
    virtual zv_protein* getNextSimilarProteinOf(const char* accession, int dbIdx, int id) const;

    /// Needs `ZVRES_CLUSTER_PROTEINS`.
    virtual zv_protein* getNextFamilyProtein(int hit, int id) const;

    /// Needs `ZVRES_SHOW_SUBSETS`.
    virtual zv_protein* getNextSubsetProtein(int hit, int id, bool searchWholeFamily = true) const;
    virtual zv_protein* getNextSubsetProteinOf(const char* accession, int dbIdx, int id) const;

    /// How far below the hit's score a subset protein may lie and still be listed, as a fraction
    /// of that score: 1 lists all. Values outside 0 to 1 are ignored.
    virtual void setSubsetsThreshold(double scoreFraction);
    std::string getProteinDescription(const char* accession, int dbIdx = 1) const;

    /// In daltons; 0 if the results file does not know the protein.
    double getProteinMass(const char* accession, int dbIdx = 1) const;

    /// The species of a protein and of the database entries merged with it, as parallel lists.
    void getProteinTaxonomyIDs(const char* accession, int dbIdx, std::vector<int>& taxonomyIds,
                               std::vector<std::string>& accessions) const;

    /// The mass in daltons of a chain of residues, with the masses that the search used.
    double getSequenceMass(const char* sequence) const;

    /// The tree of a hit's family. Node i joins `left[i]` and `right[i]`: family members counted
    /// from 0, or earlier nodes counted from -1 downwards. With both `distanceMatrix` and
    /// `matrixSize` the caller gets, and owns, the matrix of distances, and may pass it in again
    /// to try another method; its rows, and then the matrix itself, are freed with `delete[]`.
    virtual bool getTreeClusterNodes(int hit, std::vector<int>& left, std::vector<int>& right,
                                     std::vector<double>& distance,
                                     TREE_CLUSTER_METHOD method = TCM_PAIRWISE_MAXIMUM,
                                     double*** distanceMatrix = nullptr,
                                     unsigned int* matrixSize = nullptr) const;

    /// Reads the matches of a protein that came from the summary cache. Proteins do this for
    /// themselves when their matches are first asked for.
    virtual bool loadPepMatchesForProteinFromCache(zv_protein* protein, bool wholeFamily = true);

    /// @}
    /// @name Abundance
    /// emPAI estimates the amount of a protein from the share of its peptides that were seen.
    /// @{

    /// It takes at least 100 queries, MS/MS data and a sequence database. A summary of decoys, or
    /// of an error-tolerant search that follows up another search, has no emPAI.
    bool isEmPAIallowed() const;
    virtual bool anyEmPAI() const;

    /// -1 if there is no value. A `length` of -1 is estimated from the protein's mass.
    virtual double getProteinEmPAI(const char* accession, int dbIdx = 1, int length = -1) const;

    /// Which component (labelled sample) of a quantitation method a match belongs to. Without
    /// `method`, that of the search is used.
    virtual QUANT_COMPONENT_STATUS
    getQuantitationComponentForPeptide(const zv_peptide& peptide, zv_quant_component& component,
                                       const zv_quant_method* method = nullptr) const;

    /// The intensity of one component of a reporter or multiplex method in a match's spectrum,
    /// after and before correction for isotopes that fall on another component's mass. Reporter
    /// ions are measured for rank 1 only, multiplex fragments for every rank. False, with both
    /// values 0, if there is none: the spectrum has no peaks, the match fits no single component
    /// or too few of its fragments were seen, or the method cannot be used, which the results
    /// file's errors then say.
    virtual bool getComponentIntensity(int query, int rank, const std::string& componentName,
                                       double& value, double& rawValue) const;

    /// @}
    /// @name Matches
    /// @{

    virtual bool isValidQandP(int query, int rank) const;

    /// Points `peptide` at the summary's own match. A rank without a match gives a peptide whose
    /// getAnyMatch() is false, which lasts only until this thread's next such call.
    virtual bool getPeptide(int query, int rank, zv_peptide*& peptide) const;

    /// A copy of the match. Making it reads what the copy takes into the summary's own matches, so
    /// it is asked on the thread that uses the summary; the copy may then go to any thread.
    virtual zv_peptide getPeptide(int query, int rank) const;

    /// The score of a target or decoy match, whichever of the two the summary shows.
    virtual double getIonsScore(int query, int rank, bool decoy) const;

    /// The ranks of the query that tie with `rank`, itself included. With
    /// `ZVPEPSUM_NO_PROTEIN_GROUPING` matches are usually read one by one, and then none ties.
    virtual std::vector<int> getPepsWithSameScore(int query, int rank) const;

    /// Whether the match points to just one hit or family member.
    virtual bool isPeptideUnique(int query, int rank, UNIQUE_PEP_RULES rules = UPR_DEFAULT) const;

    /// The hits that hold the match, each as its number, a colon and its accession.
    virtual std::string getProteinsWithThisPepMatch(int query, int rank, bool quotes = false) const;

    /// The accession of every database entry that contains the peptide, hit or not. The other
    /// lists run parallel: where the peptide lies, the residues before and after it, the reading
    /// frame, the multiplicity, the database, and which zv_peptide::PSM part of a crosslink it is.
    /// They are appended to, not cleared. A residue that the file does not give is "@".
    virtual std::vector<std::string> getAllProteinsWithThisPepMatch(
        int query, int rank, std::vector<int>& start, std::vector<int>& end,
        std::vector<std::string>& pre, std::vector<std::string>& post, std::vector<int>& frame,
        std::vector<int>& multiplicity, std::vector<int>& db, std::vector<int>& psmComponent) const;
    virtual std::vector<std::string>
    getAllProteinsWithThisPepMatch(int query, int rank, std::vector<int>& start,
                                   std::vector<int>& end, std::vector<std::string>& pre,
                                   std::vector<std::string>& post, std::vector<int>& frame,
                                   std::vector<int>& multiplicity, std::vector<int>& db) const;

    /// The members of a hit's family that hold the match, with the zv_protein::DUPLICATE state
    /// that it has in each. Returns their number.
    virtual int getAllFamilyMembersWithThisPepMatch(int hit, int query, int rank,
                                                    std::vector<int>& db,
                                                    std::vector<std::string>& accessions,
                                                    std::vector<int>& dupeStatus) const;

    /// The residues around the peptide in each of its proteins, as in "K,A:-,G"; "-" is the end of
    /// the protein.
    virtual std::string
    getTerminalResiduesString(int query, int rank,
                              zv_peptide::PSM part = zv_peptide::PSM_COMPLETE) const;

    /// The quantitation component that the search engine assigned the match to.
    virtual std::string getComponentString(int query, int rank,
                                           zv_peptide::PSM part = zv_peptide::PSM_COMPLETE) const;

    /// @}
    /// @name Unassigned queries
    /// The queries whose best match is in no hit. Entries are numbered from 1.
    /// @{

    /// Builds the list, or sorts it anew. Call it before the other operations of this group.
    bool createUnassignedList(sortBy order = QUERY);
    int getNumberOfUnassigned() const;

    /// The best match of an entry. Its getIonsIntensity() is that of the query once the list has
    /// been sorted by intensity or cached, and 0 before.
    zv_peptide getUnassigned(int number) const;

    /// Whether no match of the entry's query appears in any hit.
    bool getUnassignedIsBold(int number) const;
    bool getUnassignedShowCheckbox(int number) const;

    /// @}
    /// @name Thresholds and expectation values
    /// A score above the *identity threshold* is unlikely to be chance, given the number of
    /// candidate peptides. The lower *homology threshold* marks a score that stands out from those
    /// of the other candidates; not every query has one. An error-tolerant search always uses the
    /// summary's own significance level, whatever `oneInX` says.
    /// @{

    /// The number of candidate peptides that were scored for a query.
    virtual int getQmatch(int query) const;
    virtual int getQmatch(int query, zv_vorlexresfile_dat::section summarySection) const;

    /// -1 for `DM_BOTH`, as are the average and the maximum.
    virtual int getPeptideIdentityThreshold(int query, double oneInX,
                                            DB_MATCH_TYPE matchType = DM_FASTA) const;

    /// Worked out once: later calls give the first answer, whatever their `oneInX`.
    virtual int getAvePeptideIdentityThreshold(double oneInX,
                                               DB_MATCH_TYPE matchType = DM_FASTA) const;
    virtual int getMaxPeptideIdentityThreshold(double oneInX,
                                               DB_MATCH_TYPE matchType = DM_FASTA) const;

    /// 0 if there is none.
    virtual int getHomologyThreshold(int query, double oneInX, int rank = 1) const;

    /// The threshold that applies to one match, not rounded.
    double getPeptideThreshold(int query, double oneInX, int rank = 1,
                               THRESHOLD_TYPE thresholdType = TT_PEPSUM_DEFAULT) const;

    /// How many matches at least this good chance alone would give. With a `rank`, the kind of
    /// that match is taken into account. 1e99 for an ions score of 0 or less, and -1 for an
    /// error-tolerant match of a search older than version 2.7.101, which has no such value.
    virtual double getPeptideExpectationValue(double score, int query, int rank = 0) const;

    /// The reciprocal of the expectation value.
    virtual double getProbOfPepBeingRandomMatch(double score, int query) const;

    /// The score as odds of one in so many.
    virtual int getProbFromScore(double score) const;

    /// The significance threshold of a protein's score in a protein summary.
    virtual int getProteinThreshold(double oneInX) const;

    /// The score that a protein needs to be reported.
    virtual int getProteinScoreCutoff(double oneInX) const;
    virtual double getProteinExpectationValue(double score) const;
    virtual double getProbOfProteinBeingRandomMatch(double score) const;

    /// @}
    /// @name Histograms
    /// @{

    /// Element i counts the matches with a score from i up to i + 1.
    virtual std::vector<int> getIonsScoreHistogram(IONS_HISTOGRAM which = IH_INCLUDE_TOP_MATCHES,
                                                   DB_MATCH_TYPE matchType = DM_FASTA) const;

    /// The homology threshold to draw into the histogram of a search of one query; otherwise 0.
    virtual int getHomologyThresholdForHistogram(double oneInX,
                                                 DB_MATCH_TYPE matchType = DM_FASTA) const;

    /// The `number`th best protein score, for 1 to 50; -1 when there are fewer proteins.
    virtual double getProteinScoreForHistogram(int number) const;

    /// @}
    /// @name False discovery rate
    /// The counts are of best matches that reach their threshold; those above homology include
    /// those above identity. Changing `oneInX` between calls costs a pass over all queries.
    ///
    /// Where the best match that the summary shows for a query is error tolerant, both its target
    /// and its decoy are held to the identity threshold. The homology counts of such a search can
    /// therefore differ with `ZVRES_DECOY`.
    /// @{

    virtual long getNumHitsAboveIdentity(double oneInX,
                                         DECOY_STATS_COUNT_TYPE countType = DS_COUNT_PSM,
                                         DB_MATCH_TYPE matchType = DM_FASTA) const;
    virtual long getNumDecoyHitsAboveIdentity(double oneInX,
                                              DECOY_STATS_COUNT_TYPE countType = DS_COUNT_PSM,
                                              DB_MATCH_TYPE matchType = DM_FASTA) const;
    virtual long getNumHitsAboveHomology(double oneInX,
                                         DECOY_STATS_COUNT_TYPE countType = DS_COUNT_PSM,
                                         DB_MATCH_TYPE matchType = DM_FASTA) const;
    virtual long getNumDecoyHitsAboveHomology(double oneInX,
                                              DECOY_STATS_COUNT_TYPE countType = DS_COUNT_PSM,
                                              DB_MATCH_TYPE matchType = DM_FASTA) const;

    /// Finds the significance level at which the FDR (a fraction: 0.01 is 1%) falls to
    /// `targetFDR`, and reports the FDR and the counts reached there; any pointer may be null.
    /// The level is the expectation value, cut to four digits, of the best match left out.
    ///
    /// True also for an FDR of up to twice the target, where the next step down would leave no
    /// decoy at all: quote `closestFDR`, not the target. False if not even that can be reached,
    /// without an automatic decoy search, and for an error-tolerant search, which takes its target
    /// FDR from zv_vorlexresults_params.
    bool getThresholdForFDRAboveIdentity(double targetFDR, DECOY_STATS_COUNT_TYPE countType,
                                         DB_MATCH_TYPE matchType, double* closestFDR,
                                         double* minProbability, int* numTargetMatches,
                                         int* numDecoyMatches) const;
    bool getThresholdForFDRAboveHomology(double targetFDR, DECOY_STATS_COUNT_TYPE countType,
                                         DB_MATCH_TYPE matchType, double* closestFDR,
                                         double* minProbability, int* numTargetMatches,
                                         int* numDecoyMatches) const;

    /// The same for `DS_COUNT_PSM` and `DM_FASTA`.
    bool getThresholdForFDRAboveIdentity(double targetFDR, double* closestFDR,
                                         double* minProbability, int* numTargetMatches,
                                         int* numDecoyMatches) const;
    bool getThresholdForFDRAboveHomology(double targetFDR, double* closestFDR,
                                         double* minProbability, int* numTargetMatches,
                                         int* numDecoyMatches) const;

    /// @}
    /// @name Modifications of one match
    /// A modification is a chemical change to a residue. *Variable* ones were offered to the whole
    /// search and *local* ones to one query; *library* ones come with a library spectrum.
    /// @{

    /// All of them in one line, such as "2 Oxidation (M); Methyl (K) [+14.02]".
    virtual std::string getReadableVarMods(int query, int rank, int numDecimalPlaces = 2,
                                           zv_peptide::PSM part = zv_peptide::PSM_COMPLETE) const;

    /// One kind each. `names` collects the names used; the counters tell how many positions carry
    /// an error-tolerant or a library modification.
    std::string getVarModsForQP(int query, int rank, const zv_peptide& peptide,
                                zv_peptide::PSM part, int* numErrTolMods = nullptr,
                                int* numLibraryMods = nullptr,
                                std::set<std::string>* names = nullptr) const;
    std::string getLocalModsForQP(int query, int rank, const zv_peptide& peptide,
                                  zv_peptide::PSM part,
                                  std::set<std::string>* names = nullptr) const;
    std::string getLibraryModsForQP(int query, int rank, const zv_peptide& peptide,
                                    std::set<std::string>* names = nullptr) const;

    /// The local modifications as "position-name" items separated by commas.
    std::string lookupParsedLocalModsStr(const zv_peptide* peptide) const;

    /// The library modifications as "position:number" items separated by commas.
    virtual std::string getLibraryModString(int query, int rank) const;

    /// @}
    /// @name The modification found by the error-tolerant pass
    /// Masses are in daltons. A *neutral loss* is a piece that breaks off the modification, from
    /// fragments (master and slave) or from the whole peptide (possible, or required). The `String`
    /// operations give the values as the results file has them.
    /// @{

    virtual std::string getErrTolModString(int query, int rank) const;
    virtual std::string getErrTolModMasterString(int query, int rank) const;
    virtual std::string getErrTolModSlaveString(int query, int rank) const;
    virtual std::string getErrTolModPepString(int query, int rank) const;
    virtual std::string getErrTolModReqPepString(int query, int rank) const;

    /// `modString` saves reading the file twice: if empty it receives getErrTolModString(), and
    /// otherwise it is used in its place.
    virtual std::string getErrTolModName(int query, int rank,
                                         std::string* modString = nullptr) const;
    virtual double getErrTolModDelta(int query, int rank, std::string* modString = nullptr,
                                     std::string* deltaAsString = nullptr) const;
    virtual double getErrTolModNeutralLoss(int query, int rank) const;
    virtual std::vector<double> getErrTolModMasterNeutralLoss(int query, int rank) const;
    virtual std::vector<double> getErrTolModSlaveNeutralLoss(int query, int rank) const;
    virtual std::vector<double> getErrTolModPepNeutralLoss(int query, int rank) const;
    virtual std::vector<double> getErrTolModReqPepNeutralLoss(int query, int rank) const;

    /// The bases before and after a change that the pass found in a nucleic-acid sequence.
    virtual std::string getErrTolOriginalNaSeq(int query, int rank) const;
    virtual std::string getErrTolModifiedNaSeq(int query, int rank) const;

    /// @}
    /// @name Modifications of the whole search
    /// Counted over the significant best matches. Each result has one row for each site (a residue,
    /// "N-term" or "C-term"), and parallel rows are appended to the output lists; `positions` says
    /// where the modification is allowed, for instance "Anywhere".
    /// @{

    virtual bool anyNumDiscoveredMods() const;
    virtual std::vector<int> getNumDiscoveredFixedMods(int modNum,
                                                       std::vector<std::string>& positions,
                                                       std::vector<std::string>& sites) const;
    virtual std::vector<int> getNumDiscoveredVariableMods(int modNum,
                                                          std::vector<std::string>& positions,
                                                          std::vector<std::string>& sites) const;
    virtual std::vector<int> getNumDiscoveredVariableMods(int modNum,
                                                          std::vector<std::string>& positions,
                                                          std::vector<std::string>& sites,
                                                          std::vector<double>& deltas,
                                                          std::vector<std::string>& names) const;
    std::vector<int> getNumDiscoveredLibraryMods(int modNum, std::vector<std::string>& positions,
                                                 std::vector<std::string>& sites) const;
    virtual std::vector<std::string> getDiscoveredLocalModNames() const;

    /// With `deltaTexts` the masses are appended there as text, and the result is empty.
    virtual std::vector<double>
    getDiscoveredLocalModDeltas(std::vector<std::string>* deltaTexts = nullptr) const;
    virtual std::vector<int> getNumDiscoveredLocalMods(std::string modName,
                                                       std::vector<std::string>& positions,
                                                       std::vector<std::string>& sites) const;
    virtual std::vector<std::string> getDiscoveredErrTolModNames() const;
    virtual std::vector<double>
    getDiscoveredErrTolModDeltas(std::vector<std::string>* deltaTexts = nullptr) const;
    virtual std::vector<int> getNumDiscoveredErrTolMods(std::string modName,
                                                        std::vector<std::string>& positions,
                                                        std::vector<std::string>& sites) const;

    /// Links by their two ends, A and B. `linkKinds` is 2 for a link between two peptides and 1
    /// for a loop within one of them. The linker of a loop in a single peptide is counted with the
    /// variable modifications instead.
    std::vector<int> getNumDiscoveredIntactLinks(std::vector<int>& modNumsA,
                                                 std::vector<std::string>& positionsA,
                                                 std::vector<std::string>& sitesA,
                                                 std::vector<int>& modNumsB,
                                                 std::vector<std::string>& positionsB,
                                                 std::vector<std::string>& sitesB,
                                                 std::vector<int>& linkKinds) const;

    /// Error-tolerant matches that needed only an unusual cut; -1 for other searches.
    virtual int getNumDiscoveredNonSpecCleavage() const;

    /// @}
    /// @name Sequence tags
    /// A tag is a stretch of sequence that the user read from the spectrum. These tell where in
    /// the peptide, and in which ion series, each tag (from 1) was found; -1 if it was not.
    /// @{

    virtual std::string getTagString(int query, int rank) const;
    virtual int getTagStart(int query, int rank, int tagNumber) const;
    virtual int getTagEnd(int query, int rank, int tagNumber) const;
    virtual int getTagSeries(int query, int rank, int tagNumber) const;

    /// The residues between which the unexplained mass of an error-tolerant tag lies.
    virtual int getTagDeltaRangeStart(int query, int rank) const;
    virtual int getTagDeltaRangeEnd(int query, int rank) const;

    /// @}
    /// @name Finding
    /// Each looks from hit `startHit` onwards for the first hit with something that fits, lists
    /// what fits there, and returns the number of that hit, or -1. findPeptides() clears its lists
    /// first; the protein finds of a text results file's summary clear theirs, those of a results
    /// database's summary append to them, also when they find nothing, so clear the lists before
    /// each call. To find more, call again from the next hit. A protein summary always answers
    /// -1.
    ///
    /// A summary of a results database compares as its SQL cache does. Its findPeptides() also
    /// lists a match that every protein of the hit's family holds as a weaker repeat of another
    /// match of the same query (`zv_protein::DUPE_DuplicateSameQuery`); a text file's summary
    /// leaves such a match out. A peptide sequence follows the string part: FC_COMPLETESTR
    /// exactly, FC_STARTSTR from its start, FC_SUBSTR anywhere, FC_STRTOK any one of the text's
    /// characters. Accessions, descriptions and
    /// modification names hold the text anywhere, whatever the string part. Apart from an exact
    /// sequence, ASCII letters of either case are alike, and '%' and '_' in the text stand for
    /// any characters and for one. A mass matches within half a unit of its last decimal whatever
    /// the string part; the case and significance flags change nothing.
    /// @{

    /// With a peptide item, the proteins that hold a fitting match. A `dbIdx` of -1 is any
    /// database.
    virtual int findProteins(int startHit, const std::string& text, int dbIdx, FIND_FLAGS item,
                             FIND_COMPARE_FLAGS compareFlags, std::vector<std::string>& accessions,
                             std::vector<int>& dbIndexes) const;
    virtual int findProteinsByAccession(int startHit, const std::string& text, int dbIdx,
                                        FIND_COMPARE_FLAGS compareFlags,
                                        std::vector<std::string>& accessions,
                                        std::vector<int>& dbIndexes) const;
    virtual int findProteinsByDescription(int startHit, const std::string& text,
                                          FIND_COMPARE_FLAGS compareFlags,
                                          std::vector<std::string>& accessions,
                                          std::vector<int>& dbIndexes) const;
    /// Hit 0, as the start or as the result, is the unassigned list.
    virtual int findPeptides(int startHit, const std::string& text, FIND_FLAGS item,
                             FIND_COMPARE_FLAGS compareFlags, std::vector<int>& queries,
                             std::vector<int>& ranks) const;

    /// @}

    /// The engine that does the work, for the library's own classes.
    std::shared_ptr<kestrix_internal::zv_vorlexresultsbase> getResultsPtr() { return engine_; }
    std::shared_ptr<const kestrix_internal::zv_vorlexresultsbase> getResultsPtr() const {
        return engine_;
    }

    /// The same without sharing ownership, which costs nothing in a loop over matches.
    kestrix_internal::zv_vorlexresultsbase* getEngine() const { return engine_.get(); }

protected:
    zv_vorlexresults() = default;

    /// The value from which a query's homology threshold is derived.
    virtual double getQplughole(int query, zv_vorlexresfile_dat::section summarySection) const;

    /// What a match adds to a protein's score when it could lie in `multiplicity` places.
    double getIonsScoreCorrected(double ionsScore, long multiplicity) const;

    /// The engine reads these from its cache when it needs them; here they do nothing.
    virtual void getQmatchValuesFromCacheFile(QMATCH_PLUGHOLE_INDEX_SECTIONS) const {}
    virtual void getPlugholeValuesFromCacheFile(QMATCH_PLUGHOLE_INDEX_SECTIONS) const {}

    /// Set once, by the constructor of the derived summary.
    std::shared_ptr<kestrix_internal::zv_vorlexresultsbase> engine_;
};

} // namespace zentavo
