#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/summary/peptide.hpp"

namespace kestrix_internal {
struct ProteinState;
class zv_vorlexresultsbase;
} // namespace kestrix_internal

namespace zentavo {

class zv_proteinsummary;
class zv_vorlexresfilebase;
class zv_vorlexresults;

/// Where a peptide match lies in one protein.
struct zv_protein_match_data {
    /// The place of one peptide.
    struct PEPPOS {
        int start = 0; ///< The first residue, from 1.
        int end = 0;   ///< The last residue.
        int multiplicity = 0;
        zv_peptide::PSM psm = zv_peptide::PSM_COMPLETE;
        char residueBefore = '?'; ///< '-' at the start of the protein.
        char residueAfter = '?';  ///< '-' at its end.
        int frame = 0;            ///< A protein keeps its low five bits, as -16 to 15.

        bool operator==(const PEPPOS&) const = default;
    };

    /// One for a linear match; for a crosslinked one, each of its peptides that the protein has.
    std::vector<PEPPOS> places;

    bool operator==(const zv_protein_match_data&) const = default;
};

/// One protein of a summary: a database entry and the peptide matches that are evidence for it.
///
/// A protein is known by its accession and the number of its database (from 1). Its matches are
/// numbered from 1 to `getNumPeptides()` in order of observed mass; `getPeptideQuery` and
/// `getPeptideP` give the query and rank with which to ask the summary for the match itself. For a
/// number out of range the getters answer -1, 0, false or '?'.
///
/// A match is "significant" when its score reaches the summary's threshold for its query.
///
/// A protein, and every copy of it, must not outlive its summary. Derived values are computed on
/// first use and kept, and a protein that came from a cache loads its matches on demand, so one
/// protein is used by one thread at a time, const members included.
class zv_protein {
public:
    /// The protein's place in its hit.
    enum GROUP : int {
        GROUP_UNKNOWN = 0,  ///< Not part of a hit.
        GROUP_NO = 1,       ///< Leads a hit.
        GROUP_SUBSET = 2,   ///< Other proteins have all its peptides, and more.
        GROUP_COMPLETE = 3, ///< "Same-set": another protein has just the same peptides.
        GROUP_FAMILY = 4,   ///< Shares peptides within the hit, but has evidence of its own.
    };

    /// How a match relates to the protein's other matches.
    enum DUPLICATE : int {
        DUPE_NotDuplicate = 0,
        DUPE_Duplicate = 1,               ///< A better match has the same sequence.
        DUPE_DuplicateSameQuery = 2,      ///< A better match explains the same spectrum.
        DUPE_HighestScoringDuplicate = 3, ///< The best of such a set.
        DUPE_Ignored = 4,
    };

    /// What tells distinct peptides apart, and which matches take part; combine with `|`.
    enum DISTINCT_PEPTIDE_FLAGS : int {
        DPF_SEQUENCE = 1,
        DPF_CHARGE = 2,
        DPF_MODS = 4,
        DPF_UNIQUE = 8,          ///< Only matches that no other hit or family member has.
        DPF_NODUPSAMEQUERY = 16, ///< Without `DUPE_DuplicateSameQuery` matches.
    };
    friend constexpr DISTINCT_PEPTIDE_FLAGS operator|(DISTINCT_PEPTIDE_FLAGS a,
                                                      DISTINCT_PEPTIDE_FLAGS b) {
        return static_cast<DISTINCT_PEPTIDE_FLAGS>(static_cast<int>(a) | static_cast<int>(b));
    }

    /// The queries that `getMasses` lists, by whether a peptide mass fingerprint (PMF) search
    /// selected them for scoring and whether this protein matches them; combine with `|`.
    enum MASS_FLAGS : unsigned int {
        MASS_NON_SELECT_NON_MATCH = 0x0001,
        MASS_SELECT_NON_MATCH = 0x0010,
        MASS_NON_SELECT_MATCH = 0x0100,
        MASS_SELECT_MATCH = 0x1000,
    };

    /// A protein of database 1 without matches. With `updateScoreFromPepScores`, `sortPeptides`
    /// replaces the score by one computed from the matches.
    zv_protein(double score, std::string accession, bool updateScoreFromPepScores,
               int proteinSummaryHit);
    zv_protein(const zv_protein& other);
    zv_protein(zv_protein&& other);
    zv_protein& operator=(const zv_protein& other);
    zv_protein& operator=(zv_protein&& other) noexcept;
    ~zv_protein();
    void copyFrom(const zv_protein* other);
    void swap(zv_protein& other) noexcept;

    /// Orders by database, then accession; the hits of a protein summary then by reading frame.
    bool operator<(const zv_protein& other) const;

    /// One line for debugging.
    std::string stringify() const;

    // Identity

    const std::string& getAccession() const;
    const char* getAccessionStr() const;
    int getDB() const;
    void setDB(int database);
    /// The protein's id in a results database; -1 when it has none.
    std::int64_t getProteinId() const;
    void setProteinId(std::int64_t id);
    /// Whether this is a mixture of proteins found by a PMF search; see `getComponent`.
    bool isPMFMixture() const;
    void setIsPMFMixture();
    /// Whether this is a UniGene cluster, a set of entries of one gene; see `getComponent`.
    bool isUnigene() const;
    void setIsUnigeneEntry();
    int getNumComponents() const;
    /// Component `n` (from 1) of a mixture or cluster, owned by the summary; or null.
    const zv_protein* getComponent(int n) const;
    /// The (database, protein id) of each component; empty for a protein from a cache. The list
    /// stays valid until this protein is next changed or assigned to.
    const std::vector<std::pair<int, std::int64_t>>& getComponentProteinIds() const;

    // Scores

    /// With `ZVRES_MUDPIT_PROTEIN_SCORE`, what the significant matches score above their
    /// thresholds plus the mean threshold; otherwise `getNonMudpitScore()`.
    double getScore() const;
    /// The sum of the scores of the matches, duplicates left out.
    double getNonMudpitScore() const;
    /// `getScore()` plus the scores of the error-tolerant matches.
    double getScoreWithET() const;
    bool isUpdateScoreFromPepScores() const;

    // Place in the summary

    /// From 1; 0 for a protein that belongs to no hit.
    int getHitNumber() const;
    void setHitNumber(int hit);
    /// The place in the hit's family, from 1; 0 for a hit without a family, or no hit at all; -1
    /// for the same-set and subset proteins of a hit.
    int getMemberNumber() const;
    /// The hit number in the file's protein summary; 0 in a peptide summary.
    int getProteinSummaryHit() const;
    GROUP getGrouping() const;
    void setGrouping(GROUP grouping);

    // "Similar" proteins are those under which this one is grouped.

    bool isSimilarProtein(const std::string& accession, int database) const;
    /// Replaces the contents of both lists, and returns their length.
    int getSimilarProteins(std::vector<std::string>& accessions, std::vector<int>& databases) const;
    /// Of the first similar protein; "" and 1 when there is none.
    std::string getSimilarProteinName() const;
    int getSimilarProteinDB() const;
    /// The (database, protein id) of each similar protein; empty for a protein from a cache. The
    /// list stays valid until this protein is next changed or assigned to.
    const std::vector<std::pair<int, std::int64_t>>& getSupersetProteinIds() const;
    void setSimilarProtein(const zv_protein* other);
    /// When this protein is not grouped yet and `other` has all its peptides (with `byQuery`, all
    /// its queries), groups it under `other` as a same-set or subset protein and returns true.
    bool isASimilarProtein(const zv_protein* other, const zv_vorlexresults* results, bool byQuery);

    // The matches

    int getNumPeptides() const;
    /// Leaves out the matches that are `DUPE_DuplicateSameQuery`.
    int getNumDisplayPeptides(bool significantOnly = false) const;
    int getPeptideQuery(int n) const;
    /// The rank of match `n` within its query.
    int getPeptideP(int n) const;
    /// The number of the first match with this query and rank, or -1.
    int getPepNumber(int query, int rank) const;
    bool anyMatchToQuery(int query) const;
    bool anyMatchToQueryAndP(int query, int rank) const;
    /// What the match adds to `getNonMudpitScore()`, unless it is a duplicate.
    double getPeptideIonsScore(int n) const;
    /// Without `withErrTol`, error-tolerant matches neither are duplicates nor have any.
    DUPLICATE getPeptideDuplicate(int n, bool withErrTol = true) const;
    /// Bold: no better hit has a match to this query.
    bool getPeptideIsBold(int n) const;
    void setPeptideIsBold(int n);
    /// Check box: this is the first hit with a top-ranking match to this query.
    bool getPeptideShowCheckbox(int n) const;
    void setPeptideShowCheckbox(int n);
    /// Whether a bold match is also the top-ranking ("red") match of its query.
    bool anyBoldRedPeptides(const zv_vorlexresults& results) const;
    /// The component that brought the match, from 1; 0 for none.
    int getPeptideComponentID(int n) const;

    // Where match `n` lies; -1 or '?' when the protein does not have that part of it.

    long getPeptideStart(int n, zv_peptide::PSM part = zv_peptide::PSM_COMPLETE) const;
    long getPeptideEnd(int n, zv_peptide::PSM part = zv_peptide::PSM_COMPLETE) const;
    long getPeptideMultiplicity(int n, zv_peptide::PSM part = zv_peptide::PSM_COMPLETE) const;
    /// 1 to 6 in a translated nucleic-acid database, otherwise 0.
    int getPeptideFrame(int n, zv_peptide::PSM part = zv_peptide::PSM_COMPLETE) const;
    char getPeptideResidueBefore(int n, zv_peptide::PSM part = zv_peptide::PSM_COMPLETE) const;
    char getPeptideResidueAfter(int n, zv_peptide::PSM part = zv_peptide::PSM_COMPLETE) const;

    // Ignored matches lie in the protein but score too low to be listed among its matches.

    bool isIgnoredQP(int query, int rank) const;
    /// As (query, rank).
    std::vector<std::pair<int, int>> getIgnoredQPs() const;
    void getIgnoredQPs(std::vector<int>& queries, std::vector<int>& ranks) const;

    // Distinct peptides: the matches grouped by `flags`, lightest peptide first and, within one,
    // best match first; both are numbered from 1. Asking with other arguments groups them anew.

    int getNumDistinctPeptides(bool significantOnly = false,
                               DISTINCT_PEPTIDE_FLAGS flags = DPF_SEQUENCE) const;
    /// The number of matches of distinct peptide `n`; 0 when there is no such peptide.
    int getNumDistinctPeptideRepeats(int n, bool significantOnly = false,
                                     DISTINCT_PEPTIDE_FLAGS flags = DPF_SEQUENCE) const;
    /// A copy of match `m` of distinct peptide `n`; a default match when there is none.
    zv_peptide getDistinctPeptide(int n, int m, bool significantOnly = false,
                                  DISTINCT_PEPTIDE_FLAGS flags = DPF_SEQUENCE) const;

    // Figures derived from the matches

    int getLongestPeptideLen() const;
    int getLongestSigPeptideLen() const;
    /// How many residues lie in a match; 0 for a mixture or a cluster.
    long getCoverage() const;
    /// The reading frame of all the matches; -1 when they differ, -2 when there are none.
    int getFrame() const;
    /// The number of different masses among the significant matches, from which emPAI, an
    /// estimate of the protein's abundance, is computed.
    int getNumObservedForEmPAI() const;
    /// The root mean square of the mass errors, in parts per million.
    double getRMSDeltas(const zv_vorlexresults& results) const;
    /// The observed masses of the queries that `which` (`MASS_FLAGS`) selects, separated by ", ",
    /// with `precision` decimals.
    std::string getMasses(zv_vorlexresfilebase& resfile, const zv_proteinsummary& summary,
                          unsigned int which, int precision) const;
    /// The same for all the queries that this protein does not match.
    std::string getUnmatchedMasses(zv_vorlexresfilebase& resfile, int precision) const;

    // How a summary builds a protein

    /// Adds a match, which the getters see after the next `sortPeptides`. `ionsScore` is what it
    /// adds to the protein's score and `rawIonsScore` its own score; the rank is held in 8 bits.
    void addOnePeptide(zv_vorlexresults& results, int query, int rank,
                       const zv_protein_match_data& places, double ionsScore, double rawIonsScore,
                       const zv_protein* component, zv_peptide::SEARCH_PHASE phase, bool ignored);
    /// Marks and removes duplicates as the summary's flags ask, computes the scores and orders the
    /// matches. The last four arguments are for keep-alive reports.
    void sortPeptides(const zv_vorlexresults& results, bool keepAlive = false, int percent = 0,
                      const char* accession = "", int hit = 0);
    /// The protein's scores and counts as one line, and the (database, accession) of its similar
    /// proteins and of its components.
    std::string getForCache(std::vector<std::pair<int, std::string>>& similar,
                            std::vector<std::pair<int, std::string>>& components) const;
    /// Restores what `getForCache` gave; false when the record is damaged or is not of this
    /// accession. `fixes` is the cache's list of fix numbers, each between spaces, which tells
    /// which of the later fields the record has.
    bool setFromCache(const std::string& record, kestrix_internal::zv_vorlexresultsbase& engine,
                      const std::vector<std::pair<int, std::string>>& similar,
                      const std::vector<std::pair<int, std::string>>& components,
                      const std::string& fixes);

private:
    friend struct kestrix_internal::ProteinState;

    /// Loads the matches of a protein that came from a cache.
    void checkFromCache(const char* caller) const;
    /// The same, but only their queries and ranks where the cache can give those alone.
    void checkQPFromCache(const char* caller) const;
    void initialiseDistinctPeptideTree(bool significantOnly, DISTINCT_PEPTIDE_FLAGS flags) const;

    std::unique_ptr<kestrix_internal::ProteinState> state_;
};

} // namespace zentavo
