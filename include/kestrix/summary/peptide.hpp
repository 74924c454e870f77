#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kestrix/results/psm_types.hpp"

namespace kestrix_internal {
class zv_peptide_implbase;
}

namespace zentavo {

class zv_linker_site;
class zv_linker_site_vector;
class zv_protein;
class zv_vorlexresults;

/// One peptide match: a peptide that the search engine proposes as the explanation of a spectrum.
///
/// A spectrum is called a query, and its candidate peptides are ranked by score; both are numbered
/// from 1. A match is linear (one peptide) or crosslinked (two peptides, alpha and beta, joined by
/// a linker). Operations that take a `PSM` answer for that part of a crosslinked match; a linear
/// match gives the same answer for every part.
///
/// The modification and neutral-loss strings have one character for the N terminus, one for each
/// residue and one for the C terminus, or are empty when the search did not use them. '0' means
/// unmodified; '1' to '9' and 'A' to 'W' stand for modifications 1 to 32. Masses are in daltons.
///
/// A match that a summary points to must not outlive that summary. A summary made with
/// `ZVPEPSUM_DISCARD_RELOADABLE` keeps only the ranks, scores and protein numbers of its matches in
/// memory, and getters load the rest on demand. So one match is used by one thread at a time, const
/// members included. When the rest cannot be loaded, counts answer -1, masses 0 and strings are
/// empty.
///
/// A copy of a match (from `zv_peptidesummary::getPeptide(query, rank)`, `getUnassigned`,
/// `zv_protein::getDistinctPeptide`, or of another copy) reads the rest when it is made and keeps
/// it, so it may outlive its summary and the results file. Once the summary is gone it answers
/// every getter as before but for three, which the summary answers when asked: `getProtein` is
/// null, as the hits were the summary's; `getExpectationValue` is 0, as the summary's thresholds
/// give it; and `getAnyProteinTermination` leaves both flags false, as the results file gives the
/// residues around the peptide. Ask those while the summary lives. The protein that `getProtein`
/// gives while it lives is the summary's, as every `zv_protein*` of a summary is: it dies with the
/// summary, even where the copy that gave it lives on. Once the summary is gone,
/// `setLocalModsStr` also leaves the parsed form empty, as the summary parses it. A copy that could
/// not read the rest (its results file had changed), or that let it go by `clearReloadableInfo`,
/// answers as a match that cannot load it once the summary is gone, its peptide string included,
/// and the setters of the rest then change nothing.
///
/// A copy may be read on any thread, while its summary is used or destroyed on another, but for
/// what it asks of the summary while that lives: the three getters above, and, for a copy of a
/// text results file's match, `setLocalModsStr` with a text that is not empty and reading again
/// the rest that it let go by `clearReloadableInfo`. Those use the summary, which one thread uses
/// at a time: ask them on the thread that uses it, or while no other thread does. A results
/// database's copy does those two on any thread.
class zv_peptide : public zv_psm_types {
public:
    /// A part of a match.
    enum PSM : int {
        PSM_COMPLETE = 0,        ///< The whole match.
        PSM_CROSSLINK_ALPHA = 1, ///< The first peptide of a crosslinked match.
        PSM_CROSSLINK_BETA = 2,  ///< The second.
    };

    /// The pass of the search that found a match.
    enum SEARCH_PHASE : int {
        SEARCH_PHASE_PRIMARY = 0,
        SEARCH_PHASE_ERRTOL = 1, ///< The error-tolerant pass, which tries unexpected modifications.
        SEARCH_PHASE_LIBRARY = 2, ///< The comparison with a library of known spectra.
    };

    /// No match, of query 0.
    zv_peptide();

    /// A linear match of the primary pass with variable modifications only; see the next form.
    zv_peptide(int query, int rank, int missedCleavages, double mrCalc, double delta,
               double observed, int charge, int numIonsMatched, std::string peptideStr,
               int peaksUsedFromIons1, std::string varModsStr, double ionsScore,
               std::string seriesUsedStr, int peaksUsedFromIons2, int peaksUsedFromIons3,
               const zv_vorlexresults* results = nullptr, bool keepReloadable = true);

    /// A linear match. `missedCleavages` -1 says that the rank holds no match; at any rank but 1
    /// that gives the empty match, whose answers are constants and which no setter changes.
    /// With `keepReloadable` false the strings and masses are not held but loaded from `results`.
    zv_peptide(int query, int rank, SEARCH_PHASE searchPhase, int missedCleavages, double mrCalc,
               double delta, double observed, int charge, int numIonsMatched,
               const std::string& peptideStr, int peaksUsedFromIons1, const std::string& varModsStr,
               const std::string& summedModsStr, const std::string& localModsStr,
               const std::string& monoLinkStr, const zv_linker_site_vector& loopLinks,
               double ionsScore, const std::string& seriesUsedStr, int peaksUsedFromIons2,
               int peaksUsedFromIons3, const std::string& primaryNlStr,
               const std::string& summedModsNlStr, const std::string& localModsNlStr,
               const std::string& ambiguityStr, const std::string& componentStr,
               const zv_vorlexresults* results = nullptr, bool keepReloadable = true);

    /// A crosslinked match of two linear ones; the empty match when either holds no match.
    zv_peptide(int query, int rank, SEARCH_PHASE searchPhase, double delta, double observed,
               int charge, int numIonsMatched, int peaksUsedFromIons1, double ionsScore,
               const std::string& seriesUsedStr, int peaksUsedFromIons2, int peaksUsedFromIons3,
               const zv_peptide& alpha, const zv_peptide& beta, const zv_linker_site& link,
               const zv_vorlexresults* results = nullptr, bool keepReloadable = true);

    /// For the library's own loaders.
    explicit zv_peptide(std::unique_ptr<kestrix_internal::zv_peptide_implbase> implementation);

    zv_peptide(const zv_peptide& other);
    zv_peptide& operator=(const zv_peptide& other);
    ~zv_peptide();
    void copyFrom(const zv_peptide* other);

    // Which match this is

    int getQuery() const;
    /// Ranks are held in 8 bits, -128 to 127.
    int getRank() const;
    void setRank(int rank);
    /// The rank to show: matches of one query with the same score share it.
    int getPrettyRank() const;
    void setPrettyRank(int rank);
    /// Shared by the matches of one query that the spectrum cannot tell apart; 0 for none.
    int getAmbiguityGroupId() const;
    void setAmbiguityGroupId(int id);
    /// False when the query has no match at this rank.
    bool getAnyMatch() const;
    /// Whether the peptide is shorter than the summary's minimum peptide length.
    bool getLessThanMinPepLen() const;
    /// A match is never both from a library and error tolerant: setting one clears the other.
    bool getIsFromLibrary() const;
    void setIsFromLibrary(bool fromLibrary);
    bool getIsFromErrorTolerant() const;
    void setIsFromErrorTolerant(bool fromErrorTolerant);

    // The spectrum

    /// The mass-to-charge ratio of the precursor, the ion that was fragmented.
    double getObserved() const;
    int getCharge() const;
    /// The peptide's mass as measured: `getMrCalc() + getDelta()`.
    double getMrExperimental() const;
    /// Measured minus calculated mass.
    double getDelta() const;
    /// How many carbon-13 atoms (0, 1 or 2) explain `getDelta()` within the tolerance; -1 when no
    /// number does, or the units are none of "Da", "mmu", "%" and "ppm". `massType` is "Average"
    /// or "Monoisotopic".
    int getNum13C(double tolerance, std::string toleranceUnits, std::string massType) const;
    int getNumIonsMatched() const;
    /// How many peaks of each of the query's three peak lists were used for scoring.
    int getPeaksUsedFromIons1() const;
    int getPeaksUsedFromIons2() const;
    int getPeaksUsedFromIons3() const;
    /// One digit for each ion series: whether it was found, and whether it was scored.
    std::string getSeriesUsedStr() const;
    double getIonsIntensity() const;
    void setIonsIntensity(double intensity);

    // The peptide

    /// The residues; those of a whole crosslinked match read alpha, "][", beta. With
    /// `substituteAmbiguous` the substitutions of `getAmbiguityString` are applied.
    std::string getPeptideStr(bool substituteAmbiguous = true, PSM part = PSM_COMPLETE) const;
    int getPeptideLength(PSM part = PSM_COMPLETE) const;
    /// How many sites inside the peptide the enzyme could have cut and did not.
    int getMissedCleavages(PSM part = PSM_COMPLETE) const;
    /// The calculated mass, with modifications.
    double getMrCalc(PSM part = PSM_COMPLETE) const;
    /// What ambiguous residues were read as, in triples: "3,X,L" reads the X at position 3 as L.
    std::string getAmbiguityString(PSM part = PSM_COMPLETE) const;
    /// False, leaving the substituted residues as they were, when a triple does not fit.
    bool setAmbiguityString(std::string ambiguity, PSM part = PSM_COMPLETE);
    /// The quantitation component (the label, say "heavy") that the match was searched with.
    std::string getComponentStr(PSM part = PSM_COMPLETE) const;
    void setComponentStr(std::string component, PSM part = PSM_COMPLETE);

    // Modifications. A setter changes the part it names only, not the whole match built from it.

    std::string getVarModsStr(PSM part = PSM_COMPLETE) const;
    void setVarModsStr(std::string mods, PSM part = PSM_COMPLETE);
    /// A second modification on a site that has one already.
    std::string getSummedModsStr(PSM part = PSM_COMPLETE) const;
    void setSummedModsStr(std::string mods, PSM part = PSM_COMPLETE);
    /// Modifications that were searched for this query only, numbered within the query.
    std::string getLocalModsStr(PSM part = PSM_COMPLETE) const;
    void setLocalModsStr(std::string mods, PSM part = PSM_COMPLETE);
    /// The local modifications in a form that can be compared between queries.
    std::string getParsedLocalModsStr(PSM part = PSM_COMPLETE) const;
    /// Linkers attached by one end only.
    std::string getMonoLinkStr(PSM part = PSM_COMPLETE) const;
    void setMonoLinkStr(std::string monoLinks, PSM part = PSM_COMPLETE);
    /// Which neutral loss (a piece shed in fragmentation) fitted each variable modification best.
    std::string getPrimaryNlStr(PSM part = PSM_COMPLETE) const;
    void setPrimaryNlStr(std::string losses, PSM part = PSM_COMPLETE);
    std::string getSummedModsNlStr(PSM part = PSM_COMPLETE) const;
    void setSummedModsNlStr(std::string losses, PSM part = PSM_COMPLETE);
    std::string getLocalModsNlStr(PSM part = PSM_COMPLETE) const;
    void setLocalModsNlStr(std::string losses, PSM part = PSM_COMPLETE);

    // Links

    /// 2 for a crosslinked match, 0 for a linear one.
    int getNumberOfLinkedPeptides() const;
    /// The link between alpha and beta, if there is one.
    zv_linker_site_vector getIntactLinks() const;
    void getIntactLinks(zv_linker_site_vector& links) const;
    /// Links between two residues of one peptide.
    zv_linker_site_vector getLoopLinks(PSM part = PSM_COMPLETE) const;
    void getLoopLinks(zv_linker_site_vector& links, PSM part = PSM_COMPLETE) const;

    // Comparisons. A linear and a crosslinked match are never the same, nor is a null match.

    bool isSamePeptideStr(const zv_peptide* other, bool substituteAmbiguous = true) const;
    bool isSameVarModsStr(const zv_peptide* other) const;
    /// An empty string counts as a string of '0'.
    bool isSameSummedModsStr(const zv_peptide* other) const;

    // Scores

    /// -10 log10 of the probability that the match is a chance one; higher is better.
    double getIonsScore() const;
    /// How many matches this good are expected by chance; 0 for a match without a summary, and for
    /// a copy whose summary is gone.
    double getExpectationValue() const;
    /// A sort key, best match lowest; at first minus the ions score.
    double getInternalSortingScore() const;
    void setInternalSortingScore(double score);
    /// Takes the results of rescoring by Percolator. The ions score becomes -10 log10 of the
    /// posterior error probability.
    void setPercolatorScores(double posteriorErrorProbability, double qValue, double score);
    bool anyPercolatorResults() const;
    /// All 0 without Percolator results. A null output is skipped.
    void getPercolatorScores(double* posteriorErrorProbability, double* qValue, double* score,
                             double* ionsScoreBeforePercolator) const;

    // The protein hits that contain the match

    int getNumProteins() const;
    /// The hit numbers.
    std::vector<int> getProteins() const;
    /// The protein at `position` (from 1) of `getProteins()`, owned by the summary; or null, as for
    /// a copy whose summary is gone.
    const zv_protein* getProtein(int position) const;
    /// The first of `getProteins()`; 0 for a match that no hit contains.
    int getFirstProtAppearedIn() const;
    void setFirstProtAppearedIn(int hit);
    /// Only a repeat of the first hit number is left out.
    void addProtein(int hit);
    void addProtein(const zv_protein* protein);
    /// Empties the list of hits.
    void makeUnassigned();
    /// Whether the peptide lies at the start, and at the end, of any protein that contains it, as
    /// the summary's results file says; both false for a copy whose summary is gone.
    void getAnyProteinTermination(bool& nTerminal, bool& cTerminal, PSM part = PSM_COMPLETE) const;

    /// Frees the strings and masses, and with them what setters changed; they are loaded again
    /// when needed. False when they are not loaded or the match keeps them for good.
    bool clearReloadableInfo();

    /// The values of the whole match in one call; false for the empty match.
    bool getAllProperties(int& query, int& rank, int& prettyRank, int& missedCleavages,
                          double& mrCalc, double& delta, double& observed, int& charge,
                          int& numIonsMatched, std::string& peptideStr, int& peaksUsedFromIons1,
                          std::string& varModsStr, std::string& summedModsStr,
                          std::string& localModsStr, std::string& monoLinkStr, double& ionsScore,
                          std::string& seriesUsedStr, int& peaksUsedFromIons2,
                          int& peaksUsedFromIons3, std::string& primaryNlStr,
                          std::string& summedModsNlStr, std::string& localModsNlStr,
                          std::string& componentStr) const;

private:
    friend class kestrix_internal::zv_peptide_implbase;

    std::unique_ptr<kestrix_internal::zv_peptide_implbase> impl_;
};

} // namespace zentavo
