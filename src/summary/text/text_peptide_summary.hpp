#pragma once

#include "summary/engine/hit_read_ahead.hpp"
#include "summary/engine/peptide_summary_engine.hpp"
#include "summary/engine/proteins_of_matches.hpp"
#include "summary/engine/score_column.hpp"
#include "summary/text/copied_parts.hpp"
#include "summary/text/match_lines.hpp"
#include "summary/text/match_read_ahead.hpp"
#include "summary/text/protein_list.hpp"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zentavo {
class zv_tinycdb;
}

namespace kestrix_internal {

class LibraryFilter;
class zv_peptidesumcdb;
class zv_vorlexresults_dat;

/// The matches of one hit, by the name or the mass shift of a modification that they carry.
using ModificationIndex = std::map<std::string, std::set<std::pair<int, int>>>;

/// The peptide summary of a text results file: it reads match lines for the engine, and owns the
/// summary's cache files.
class zv_peptidesummary_dat final : public zv_peptidesummarybase {
public:
    using Section = zv_vorlexresfile_dat::section;

    zv_peptidesummary_dat(const zv_vorlexresults_params& params,
                          const zv_vorlexresfile_dat& resfile, zv_vorlexresults& results);
    ~zv_peptidesummary_dat() override;

    // Creation (text_peptide_summary.cpp)

    void initialiseSummary(const zv_vorlexresults_params& params,
                           double cacheMinProbability) override;
    bool createSummary() override;
    const zv_vorlexresfile_dat& getDatResfile() const { return file_; }
    bool readsLinesCheaply() const override;
    /// Until a caller asks for the details of a match, or copies one: a walk that does is
    /// spared reading each match's lines twice.
    bool reloadsMatchesLean() const override {
        return !detailsAskedFor_.load(std::memory_order_relaxed);
    }
    bool prefetchesReloads() const override { return readAhead_.holdsAny(); }
    void prefetchReloads(std::span<const ReloadPlace> places) const override;
    /// Through the index, the m/z of the queries cost a pass over the summary section, which a
    /// summary reopened from its cache is spared unless a caller asks for one. A query whose charge
    /// is not known yet has its m/z looked up at once, as it may lack the line that gives both, and
    /// that lookup records so.
    bool looksUpObservedLate(int query) const override;
    bool isDataCached(BUGFIX_NUM fix) const override;
    void getQmatchValuesFromCacheFile(QMATCH_PLUGHOLE_INDEX_SECTIONS section) const override;
    void getPlugholeValuesFromCacheFile(QMATCH_PLUGHOLE_INDEX_SECTIONS section) const override;

    // The summary cache as a constant database (summary_cache_file.cpp)

    std::string getCacheFileName() const override;
    bool dumpCDB(const std::string& fileName) const override;
    /// The cache's index for `FT_PEPTIDE_ETMOD`, `_SLMOD` or `_VARMOD_BYNAME`, if it has one.
    std::optional<ModificationIndex> cachedModificationIndex(int hit, FIND_FLAGS item) const;
    /// The widest precursor tolerance, in daltons, among the hit's error-tolerant matches.
    double cachedErrTolTolerance(int hit) const;

    // Where a match comes from, and the texts beside it (match_texts.cpp)

    int getSrcRank(int query, int rank) const override;
    /// getSrcRankProtected() with a section in place of the kind of match.
    int getSrcRankAndSection(int query, int rank, Section& section, bool* noMatch = nullptr,
                             bool counterpart = false) const;
    Section getSrcSection(int query, int rank) const override;
    Section getSrcSectionProtected(int query, int rank) const override;

    std::string getLibraryModString(int query, int rank) const override;
    std::string getErrTolModMasterString(int query, int rank) const override;
    std::string getErrTolModSlaveString(int query, int rank) const override;
    std::string getErrTolModPepString(int query, int rank) const override;
    std::string getErrTolModReqPepString(int query, int rank) const override;
    std::string getErrTolOriginalNaSeq(int query, int rank) const override;
    std::string getErrTolModifiedNaSeq(int query, int rank) const override;
    std::string getTagString(int query, int rank) const override;
    int getTagDeltaRangeStart(int query, int rank) const override;
    int getTagDeltaRangeEnd(int query, int rank) const override;
    std::string getComponentString(int query, int rank, zv_peptide::PSM part) const override;
    std::string getTerminalResiduesString(int query, int rank, zv_peptide::PSM part) const override;
    void getLibraryEntryId(int query, int rank, std::vector<int>& dbs, std::vector<int>& offsets,
                           std::vector<std::string>& checksums,
                           std::vector<std::string>& mods) const override;
    std::string getPeptideSequenceStr(int query, int rank) const override;
    std::string getPeptideStrForQP(int query, int rank, bool counterpart) const override;
    std::string getErrTolModsStr(int query, int srcRank, PSM_TYPE type) const override;

    // Scores (ions_scores.cpp)

    double getIonsScore(int query, int rank, bool decoy) const override;
    /// getPeptideSequenceStr() of each rank of the query, by rank from 1 (`sequences[0]` is
    /// empty), while the scores of the same matches are learnt as getIonsScore() of a rank past the
    /// best on that side learns them: both come from the same lines, which are found once.
    void readCounterparts(int query, std::vector<std::string>& sequences) const;
    /// Gives back the room of the scores learnt so far, once the records of the summary cache
    /// being written hold them all: they are taken from the cache when next asked for, or read
    /// again where it could not be finished.
    void forgetIonsScores();
    /// Gives back the room of the proteins that loading found for each match, once the records
    /// of the matches are written: what remains to be written asks for few of them, and those it
    /// asks for are looked up again.
    void forgetLoadedProteins() { proteinsOfMatches_.clear(); }

    // Proteins (protein_lookup.cpp)

    const zv_protein* getProtein(const char* accession, int db = 1) const override;
    const zv_protein* getComponentProtein(const char* accession, int db = 1) const override;
    QueryRankList getQPlistForAccession(int db, const std::string& accession, bool ignored,
                                        std::int64_t proteinId) const override;
    std::string getProteinsWithThisPepMatch(int query, int rank, bool quotes) const override;
    std::vector<std::string> getAllProteinsWithThisPepMatch(
        int query, int rank, std::vector<int>& start, std::vector<int>& end,
        std::vector<std::string>& pre, std::vector<std::string>& post, std::vector<int>& frame,
        std::vector<int>& multiplicity, std::vector<int>& db, std::vector<int>& psmComponent,
        std::vector<std::int64_t>& proteinIds) const override;
    using zv_peptidesummarybase::getAllProteinsWithThisPepMatch;
    ProteinsOfMatches::Proteins loadedProteinsOf(int query, int rank) const override;
    std::vector<int> getNumberOfAccessionDBTypes(int query, int rank) const override;

    // Searching (find_peptides.cpp, find_proteins.cpp)

    int findPeptides(int startHit, const std::string& text, FIND_FLAGS item,
                     FIND_COMPARE_FLAGS flags, std::vector<int>& queries,
                     std::vector<int>& ranks) const override;
    int findProteins(int startHit, const std::string& text, int db, FIND_FLAGS item,
                     FIND_COMPARE_FLAGS flags, std::vector<std::string>& accessions,
                     std::vector<int>& dbs) const override;
    int findProteinsByAccession(int startHit, const std::string& text, int db,
                                FIND_COMPARE_FLAGS flags, std::vector<std::string>& accessions,
                                std::vector<int>& dbs) const override;
    int findProteinsByDescription(int startHit, const std::string& text, FIND_COMPARE_FLAGS flags,
                                  std::vector<std::string>& accessions,
                                  std::vector<int>& dbs) const override;

    // Quantitation labels (modification_tests.cpp)

    bool isPeptideModificationMatch(const zentavo::zv_quant_modgroup& group,
                                    const zv_peptide& match) const override;
    bool isPeptideComponentMatch(const zentavo::zv_quant_component& component,
                                 const zv_peptide& match) const override;

private:
    // text_peptide_summary.cpp
    void restoreUnassignedList();
    void finishPepSumCache(bool success) override;
    /// Whether a cache is open and was written with this fix.
    bool cacheHasFix(BUGFIX_NUM fix) const;
    /// Only for a cache that is open.
    const std::string& cachedFixList() const;

    // summary_cache_file.cpp
    void openPepSumCache(const zv_vorlexresults_params& params,
                         double cacheMinProbability) override;
    void writeSummaryCache(const std::string& unassignedText);
    void discardSummaryCache();
    std::string cachedCounterpartSequence(int query, int rank) const;

    // copied_parts.cpp
    std::unique_ptr<zv_peptide_impl_reloadable>
    loadReloadablePart(PSM_TYPE type, int query, int srcRank, int rank) const override;
    std::unique_ptr<zv_peptide_impl_reloadable> loadCopysPart(PSM_TYPE type, int query, int srcRank,
                                                              int rank) const override;
    bool readsAllAsBefore() const override;
    /// Reads the lines of the query of the match at `rank`, whose part a copy is about to read,
    /// and returns that part, as loadReloadablePart() would; the summary's other matches of the
    /// query in hits keep the parts that their first copies would read.
    std::unique_ptr<zv_peptide_impl_reloadable>
    readPartsOfQueryForCopies(PSM_TYPE type, int query, int srcRank, int rank) const;
    /// loadReloadablePart() of a match of the query whose `lines` are at hand, holding the query's
    /// mass over charge `observed`, as the part of a copy does.
    std::unique_ptr<zv_peptide_impl_reloadable> partFromLines(PSM_TYPE type, int query, int srcRank,
                                                              int rank, const QueryLines& lines,
                                                              double observed) const;
    /// Lets go of the parts that the summary's matches hold for copies, as its end would, but in
    /// fewer waits for memory.
    void letGoOfPartsKeptForCopies();
    // match_loading.cpp
    /// The lines of the match that `source` names, read where `extent` says if it is not null or
    /// empty, which then says where they were found.
    std::shared_ptr<const QueryLines> linesOfMatch(const MatchSource& source,
                                                   MatchLineExtent* extent) const;
    /// The lines of the match that `source` names, read where the table says that those of the
    /// match at `rank` stand if they are the same lines.
    std::shared_ptr<const QueryLines> linesOfPlaced(const MatchSource& source, int rank) const;
    std::unique_ptr<zv_peptide_implbase> loadLinearPeptide(const MatchRequest& request,
                                                           bool& significant) const override;
    /// loadLinearPeptide() of the match that `source` names, from its query's `lines`.
    std::unique_ptr<zv_peptide_implbase> linearMatchFrom(const MatchRequest& request,
                                                         const MatchSource& source,
                                                         const QueryLines& lines,
                                                         bool& significant) const;
    std::unique_ptr<zv_peptide_implbase> loadCrosslinkedPeptide(const MatchRequest& request,
                                                                bool& significant) const override;
    void prefetchQuery(PSM_TYPE type, int query) const override;
    void placeLinesOfQuery(PSM_TYPE type, int query) const override;
    /// Notes where the lines of each of the query's matches of `type` stand.
    void placeEveryLineOfQuery(PSM_TYPE type, int query) const;
    /// The same from its lines.
    void placeLinesFrom(PSM_TYPE type, int query, const QueryLines& lines) const;
    /// A walk over the hits reads ahead the lines of the matches of the next hits.
    void aboutToReloadHit(int hit) const override;
    /// Reads ahead the lines of the matches of `hit` and of the hits after it, of `numHits`.
    void readAheadFrom(int hit, int numHits) const;
    /// Where the lines of a match stand: its section, its rank there, and its lines, empty where
    /// they are not placed yet. Nothing for a match that the file does not have.
    struct MatchPlace {
        PSM_TYPE type;
        int srcRank;
        MatchLineExtent extent;
    };
    std::optional<MatchPlace> placeOfMatch(int query, int rank) const;
    struct ReadAheadWindow;
    /// As the match at `at` of `matches` is about to be added to a read ahead, fetches what the
    /// table holds of those a few after it.
    void prefetchPlacesAhead(const QueryRankList& matches, std::size_t at) const;
    /// Adds a match to those to read ahead, or to place first, unless it holds its details.
    void addToReadAhead(int query, int rank, ReadAheadWindow& window) const;
    /// Places the window's matches that are not placed yet, and hands their lines to the read
    /// ahead from those of their queries; adds to the window's those it cannot.
    void placeUnplacedMatches(ReadAheadWindow& window) const;
    /// The lines of a query read to place its matches, where they stand, and the file that holds
    /// them; no text where they were not read.
    struct PlacedQuery {
        std::optional<std::string_view> text;
        MatchLineExtent extent;
        const PartStore* store = nullptr;
    };
    /// placeEveryLineOfQuery() from the lines read ahead, if they were.
    PlacedQuery placeQuery(PSM_TYPE type, int query) const;
    /// Adds to `queries` the lines, and to `passedOver` the section and number, of the queries
    /// between `before` and `after`, in a section of `type`, whose matches are not placed yet,
    /// where one read spans them with those two; returns how many bytes they span. `before` is
    /// a copy, since it may be the last of `queries`.
    std::int64_t addPassedOver(PSM_TYPE type, MatchReadAhead::Wanted before,
                               const MatchReadAhead::Wanted& after,
                               std::vector<MatchReadAhead::Wanted>& queries,
                               std::vector<std::pair<PSM_TYPE, int>>& passedOver) const;
    void loadPeptideProteins(PSM_TYPE type, int query, int srcRank, int rank, double ionsScore,
                             const AccessionSet* only, bool ignored, int hit) override;
    SEARCH_PHASE proteinPhaseOf(PSM_TYPE type) const;
    /// Fills `entries` with the proteins of one part of the match.
    void proteinsToLoad(const MatchSource& source, const QueryLines& lines, zv_peptide::PSM part,
                        const AccessionSet* only, std::vector<ProteinEntry>& entries) const;
    struct ProteinMatch;
    /// Returns the protein, unless it refused the match or is part of a UniGene cluster.
    const zv_protein* addToProtein(const ProteinMatch& match, std::string_view accession, int db,
                                   const zv_protein_match_data& places);

    // match_texts.cpp
    MatchSource sourceOf(int query, int rank) const;
    /// checkCreated() for a member of this class, given its plain name.
    bool checkMatchesLoaded(const char* function) const;
    std::string satellite(const char* function, int query, int rank, std::string_view name,
                          zv_peptide::PSM part = PSM_COMPLETE) const;
    std::string describeLibraryMods(int query, int rank) const;

    // ions_scores.cpp
    ScoreColumn& scoresOfRank(int rank, bool decoy) const;
    /// A negative number where the score is not known.
    double scoreOf(int rank, bool decoy, int query) const;
    double loadCounterpartScore(int query, int rank) const;
    /// loadCounterpartScore() once the match's kind and rank in its section are known, and
    /// its main value if that has been read.
    double loadCounterpartScore(PSM_TYPE type, int query, int srcRank, int rank,
                                std::optional<std::string_view> value = std::nullopt) const;
    /// The score from the match's line alone, where that gives what loading it would.
    std::optional<double> readCounterpartScore(PSM_TYPE type, int query, int srcRank, int rank,
                                               std::optional<std::string_view> value) const;

    // protein_lookup.cpp
    const zv_protein* findOrRestoreProtein(ProteinSet& set, std::string_view accession,
                                           int db) const;
    std::vector<ProteinEntry> proteinsToList(const MatchSource& source,
                                             const QueryLines& lines) const;
    LibraryFilter libraryFilter(const MatchSource& source, const MatchValues& values) const;

    const zv_vorlexresfile_dat& file_;
    zv_vorlexresults_dat& textAccess_;
    mutable RecentQueries recentQueries_;
    mutable MatchReadAhead readAhead_;
    /// What the latest copies of matches read, for the copies of the same matches that follow.
    mutable CopiedParts copiedParts_;
    /// Whether a copy has read its part through loadCopysPart().
    mutable std::atomic<bool> readPartsForCopies_{false};
    /// Whether the details of a match have been read again: see reloadsMatchesLean().
    mutable std::atomic<bool> detailsAskedFor_{false};
    /// The whole lines of queries whose matches are placed before they are read ahead.
    mutable MatchReadAhead placementReads_;
    /// Room for the lines of each query placed from them.
    mutable QueryLines placementLines_;
    /// When `readAhead_` reads, and which hits it serves, and what its next read is to take.
    struct ReadAheadWindow {
        /// A read spans several matches' lines where they lie close together, so it may take
        /// many: two for every query of the file. One match for every eight queries read alone
        /// is a few hundred reads of a few kilobytes each; beyond that a read ahead saves more
        /// reads than it spends on hits that nobody asks for, and it takes none further off than
        /// the walk has gone.
        HitReadAhead rule{{.atLeast = 65536, .perQuery = 2},
                          {.queriesForEachMatchBefore = 8,
                           .afterAShareOfTheHits = false,
                           .noFurtherThanWalked = true}};
        std::vector<MatchReadAhead::Wanted> wanted;
        /// Matches whose lines are to be placed before they can be read ahead.
        struct Unplaced {
            int query;
            int rank;
            int srcRank;
            PSM_TYPE type;
        };
        std::vector<Unplaced> unplaced;
    };
    mutable ReadAheadWindow readAheadWindow_;
    /// What loadPeptideProteins() fills for each match, kept so that it allocates nothing once
    /// it has warmed up.
    struct ProteinRoom {
        std::vector<std::string_view> accessions;
        std::vector<ProteinEntry> entries;
        std::vector<const zv_protein*> added;
        zv_protein_match_data onePlace;
    };
    ProteinRoom proteinRoom_;
    /// Room for the sequences that prefetchQuery() fetches ahead.
    mutable std::vector<std::string_view> sequencesToPrefetch_;
    /// Of no use once the cache is open, since proteins may then be freed.
    ProteinsOfMatches proteinsOfMatches_{numQueries(), getMaxRankValue()};

    /// The same object as `cache_`.
    std::shared_ptr<zv_peptidesumcdb> cdb_;
    /// Read from the cache once it is open.
    mutable std::optional<std::string> cachedFixList_;
    mutable std::map<BUGFIX_NUM, bool> cachedFixes_;
    /// Exists only while a summary that discards reloadable data is being created for its cache.

    /// For targets and for decoys, by rank and query. A rank is empty until it is asked for.
    mutable std::array<std::vector<ScoreColumn>, 2> ionsScores_;
};

} // namespace kestrix_internal
