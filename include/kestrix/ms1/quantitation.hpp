#pragma once

#include "kestrix/ms1/match.hpp"
#include "kestrix/ms1/time_align.hpp"
#include "kestrix/quantitation/custom_quantitation.hpp"
#include "kestrix/quantitation/ms1_records.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrix_internal {
class zv_XMLHelper;
struct zv_ms1quant_modname_lookup;
struct zv_ms1quant_peptide_read;
} // namespace kestrix_internal

namespace zentavo {

class zv_cache_file;
class zv_tinycdb;
class zv_peptide;
class zv_peptidesummary;
class zv_protein;
class zv_quant_component;
class zv_quant_normalisation;

/// The precursor (MS1) quantitation of one peptide summary under a method whose protocol is
/// "precursor", "average" or "replicate".
///
/// A precursor quantitation compares the intensities of the labelled forms of each peptide (its
/// label partners, such as light and heavy) over the peptide's chromatographic peak. This object
/// holds one match (`zv_ms1quant_match`) a quantified peptide sequence, label-free modification
/// string and charge, with its partners, peptide ratios and protein hits; one status a peptide
/// match of the summary that was considered (`zv_ms1quant_peptide_status`), saying why it was or
/// was not quantified; the match groups (all charges of one modified peptide); and the protein
/// hits that hold matches. Protein ratios are combined from the peptide ratios of a protein's
/// matches as `zv_customquantitation` does; in the average protocol they are instead a protein's
/// average peptide intensity relative to that of a reference protein.
///
/// Filling it: for every peptide match considered call `addMatchPeptide` (it is quantified, as
/// one partner of a match) or `addMatchStatus` (it is not), `addMatchInferred` for further charge
/// states, then `calc_complete` once.
///
/// Counting: matches, groups, hits and statuses count from 1 in the queries; matches are keyed by
/// ID keys from 0. Hits are (hit number, member number) pairs of the summary, member 0 being the
/// hit itself. The summary must outlive this object, and every protein pointer given out is the
/// summary's. Failures are recorded on the error list; a method whose protocol is none of the
/// three makes the object invalid (error 0x1472) but usable. Returned matches and statuses share
/// their bodies with the ones held here. An object belongs to one thread at a time.
class zv_ms1quantitation : public zv_customquantitation {
public:
    /// How `mergeQuantitationResults` takes the query numbers of the merged matches.
    enum MERGE_QUANT_FLAGS : unsigned int {
        /// They are numbers of the merged search already, not of the data file's own search.
        MERGE_QUANT_QUERY_NUMBERS_ARE_FROM_MERGED_RESULTS = 1,
    };

    /// The fixes of stored data that a results file may say it carries.
    enum MS1QUANT_BUGFIX_NUM : int {
        BUGFIX_12409 = 12409,
    };

    zv_ms1quantitation(const zv_peptidesummary& summary, const zv_quant_method& method);
    ~zv_ms1quantitation() override;
    zv_ms1quantitation(const zv_ms1quantitation&) = delete;
    zv_ms1quantitation& operator=(const zv_ms1quantitation&) = delete;

    /// Whether results computed under `resultsMethod` (the method stored with a results file) can
    /// be shown under `requestedMethod` without data that the file lacks: the same components,
    /// ratios, normalisation and integration, and quality thresholds no looser. True when either
    /// method is null. False after recording one error 0x1450 (`ERR_KTX_CUSTQUANT_FAILEDINIT`)
    /// that says what changed on `target`, which must not then be null.
    static bool canHandleSettings(const zv_quant_method* resultsMethod,
                                  const zv_quant_method* requestedMethod,
                                  zv_ms1quantitation* target);

    const zv_peptidesummary& getPeptideSummary() const { return *summary_; }
    const zv_peptidesummary& getSummary() const { return *summary_; }
    /// Whether the method's protocol is the average protocol.
    bool isAverageProtocol() const;

    // Filling.

    /// Records that a peptide match of `hit` (null for none) supports one component of the
    /// method. `identifiedComponent` names the component that the peptide was identified as
    /// (empty: `component` itself); `fileIndex` is the data file of that identification, -1 for
    /// any. The peptide is quantified: its status becomes `PS_OK`.
    void addMatchPeptide(const zv_protein* hit, const zv_peptide* peptide,
                         const zv_quant_component& component,
                         const std::string& identifiedComponent, int fileIndex = -1);
    /// Adds and returns the match at another charge: the same peptide, partners (none
    /// identified) and protein hits, without ratios.
    zv_ms1quant_match addMatchInferred(const zv_ms1quant_match& source, int charge);
    /// Records why a peptide match of `hit` (null for none) is not quantified.
    void addMatchStatus(const zv_peptide* peptide, zv_ms1quant_peptide_status::peptideStatus status,
                        const zv_protein* hit = nullptr);
    /// Completes the quantitation once all matches are in: numbers the matches from 0 in key
    /// order, makes their ratios the peptide ratios of the proteins, marks each protein ratio's
    /// outliers in the matches, and normalises the peptide ratios as the method asks.
    void calc_complete();
    /// Empties the matches and statuses; groups, hits and the next key stay.
    void clearMatches();

    /// Sums of the straight-line fits of merged matches: per key, their number and the sums of
    /// sigma b, chi-square and Q.
    struct FitSums {
        int count = 0;
        double sigmaB = 0;
        double chi2 = 0;
        double q = 0;
    };
    using FitAccumulator = std::map<zv_peptide_quant_key, FitSums>;
    static void accumulateFit(FitAccumulator& sums, const zv_peptide_quant_key& key,
                              const zv_fitexy_result& fit);

    // Matches, statuses, groups and hits.

    /// True, with `match` sharing the stored one, when there is a match of the key.
    bool findMatch(zv_peptide_quant_key key, zv_ms1quant_match* match) const;
    bool findPeptideStatus(int query, int rank, zv_ms1quant_peptide_status* status) const;
    /// The match of a key, or an empty match.
    zv_ms1quant_match getMatch(const zv_peptide_quant_key& key) const;
    /// The `n`th match (from 1) in key order, or an empty match.
    zv_ms1quant_match getMatch(int n) const;
    int getNumMatches() const;
    int getNumGroups() const;
    /// The `n`th match (from 1) of a group (from 1, in creation order), or an empty match.
    zv_ms1quant_match getMatchForGroup(int n, int group) const;
    int getNumMatchesForGroup(int group) const;
    /// The leading number of a group's text, which begins with the peptide: 0 but for groups of
    /// peptides that begin with digits, and 0 for a group that does not exist.
    int getDatasourceForGroup(int group) const;
    /// The `n`th match (from 1; 1 or less gives the first) that counts for a protein, or an empty
    /// match.
    zv_ms1quant_match getMatchForHit(int n, int hit, int member) const;
    int getNumMatchesForHit(int hit, int member) const;
    /// The `n`th hit (from 1) that holds matches, in the order met; null for none.
    const zv_protein* getHit(int n) const;
    int getNumHits() const;
    /// The number of distinct hit numbers among the hits.
    int getNumProteinFamilies() const;
    /// The `n`th status (from 1) in (query, rank) order, shared; a new status for none.
    zv_ms1quant_peptide_status getPeptideStatus(int n) const;
    int getNumPeptideStatuses() const;
    /// The number of statuses of peptide matches that the matches' partners hold.
    int getNumMatchedPeptideStatuses() const;
    /// The data sources of the matches, ascending, each once.
    std::vector<int> getQuantitationDatasources() const;
    /// The average protocol's reference, or null while there is none.
    const zv_ms1quant_average_results* getAverageResults() const;
    /// The charges to try for a group: those of its matches, and one either side of each within
    /// `minimum` to `maximum` and not below 1. `charges` is emptied first.
    void initGroupChargeStates(std::set<int>& charges, int group, int minimum, int maximum) const;
    /// Whether the stored data carry a fix; a new quantitation carries every fix.
    bool isDataCached(MS1QUANT_BUGFIX_NUM fix) const;

    // Modification texts, from the variable modifications of the summary's search.

    /// The modification string of a peptide with the labels of `component` taken out: a position
    /// whose modification is one of the component's label modifications at its site reads "0".
    /// `summedMods`, when not empty, fills the positions left at "0". Throws std::out_of_range
    /// when a label's position lies beyond the end of a modification string.
    std::string getLabelFree(const std::string& peptide, const std::string& varMods,
                             const std::string& summedMods, const zv_quant_component& component);
    /// Such as "Acetyl (N-term); (3) Oxidation (M)": a residue's position, then the name.
    std::string getReadableVarMods(const std::string& varMods);
    /// Such as "Acetyl (N-term); 2 Oxidation (M)": each name once with its count, names that
    /// differ only in their site shortened to what they share.
    std::string getReadableVarModsConcise(const std::string& varMods);

    // Protein ratios.

    /// The protein's ratio from its matches' peptide ratios, with those that the matches mark as
    /// excluded in the protein's hit left out and the others included. In the average protocol,
    /// the protein's average intensity relative to the reference protein, whatever the name.
    zv_protein_quant_ratio getProteinRatio(const std::string& accession, int db,
                                           const std::string& ratioName) const override;
    zv_protein_quant_ratio
    getProteinRatio(const std::string& accession, int db, const std::string& ratioName,
                    const zv_peptide_quant_key_vector& include,
                    const zv_peptide_quant_key_vector& exclude) const override;

    // Per-protein tables: one entry a match that counts for the protein, in key order. Empty for
    // an invalid object, an empty accession or ratio name.

    /// The peptide ratios, normalised; 0 for a missing or infinite one.
    std::vector<double> getAllProteinRatios(const std::string& accession, int db,
                                            const std::string& ratioName) const override;
    /// Four lists: excluded in the protein's hit, infinite, missing, outlier in the hit.
    std::vector<std::vector<bool>>
    getAllProteinRatioFlags(const std::string& accession, int db,
                            const std::string& ratioName) const override;
    /// Five lists: the ratio's quality; the charge state's matched fraction, matched rho and
    /// total intensity; the charge.
    std::vector<std::vector<double>> getAllProteinRatioValues(const std::string& accession, int db,
                                                              const std::string& ratioName) const;
    std::vector<std::string> getAllProteinRatioPepSeqs(const std::string& accession, int db,
                                                       const std::string& ratioName) const;

    /// Average protocol: the mean summed intensity of the protein's most intense peptide groups
    /// (as many as the method's number of peptides; grouped by sequence, by sequence and mass, or
    /// by sequence, mass and charge), with the keys used in `included` and the others in
    /// `excluded`. False when a pointer is null, the protocol is not average, the summary lacks
    /// the protein, or there are fewer groups than needed (all keys then in `excluded`).
    /// `groups` is the number of groups found.
    bool getAveragePeptideIntensity(const std::string& accession, int db, double* average,
                                    int* groups, zv_peptide_quant_key_vector* included,
                                    zv_peptide_quant_key_vector* excluded) const;

    int countDistinctPeptides(const std::vector<zv_peptide_quant_key>& keys) const override;
    using zv_customquantitation::countDistinctPeptides;

    /// The retention-time alignment of the raw files; empty (no data, bin size 12) until set or
    /// loaded.
    zv_ms1quant_time_align& getTimeAlignmentData() { return timeAlignment; }
    const zv_ms1quant_time_align& getTimeAlignmentData() const { return timeAlignment; }
    /// Shares the alignment and its error list.
    void setTimeAlignmentData(const zv_ms1quant_time_align& alignment) {
        timeAlignment = alignment;
    }

    /// Adds the matches of `other`, the quantitation of data file `dataSourceId` of the search
    /// that this one's summary merges, each under a new key. A match of a peptide, modifications
    /// and charge that this one has already gives its partners' records of new data files to
    /// that match, and the fits of its ratios to `getMergedFits`. The thresholds are then applied
    /// to every match and the quantitation completed. False, with error 0x1450 and nothing
    /// merged, when the other's method cannot be shown under this one's (`canHandleSettings`).
    bool mergeQuantitationResults(const zv_ms1quantitation& other, int dataSourceId,
                                  unsigned int flags = 0);
    /// The fits of the ratios that merging met twice or more, by the key of the match kept.
    const FitAccumulator& getMergedFits() const { return mergedFits_; }

    // Result files. These read only files that this library wrote: a constant database of keyed
    // records beside a cache container file, or one XML document. Both hold the matches, the
    // protein hits with their ratios, the peptide statuses, the average protocol's reference,
    // the list of data fixes and the retention-time alignment; groups are rebuilt on loading.
    // Loading keeps a protein hit that the summary now has elsewhere under its new place, and
    // drops one it no longer has (warning 0x1471). A load that fails records why, ending with an
    // error that makes the quantitation invalid, and leaves what was read before the damaged
    // part, without it; saving replaces both files in one step or leaves the old ones.

    /// A quantitation of `summary` under `method`, loaded from a constant database and its cache
    /// file, its thresholds applied and completed. When `resultsMethod` (the method the file was
    /// made with) is given and the file's results cannot be shown under `method`
    /// (`canHandleSettings`), the quantitation is returned empty with that error.
    static std::unique_ptr<zv_ms1quantitation>
    openQuantitationCdbResults(const zv_peptidesummary& summary, const zv_quant_method& method,
                               const std::string& cdbFile, const std::string& cacheFile,
                               const zv_quant_method* resultsMethod = nullptr);
    /// The same from an XML file, validated against `schemaFile` (an empty text: the compiled-in
    /// schema of quantitation results).
    static std::unique_ptr<zv_ms1quantitation>
    openQuantitationXmlResults(const zv_peptidesummary& summary, const zv_quant_method& method,
                               const std::string& xmlFile, const std::string& schemaFile,
                               const zv_quant_method* resultsMethod = nullptr);
    /// Reads the records into this quantitation, which should be empty. The thresholds are not
    /// applied and the quantitation is not completed: the open functions do that. False, after
    /// the reasons and then error 0x1472 (`ERR_KTX_MS1QUANTITATION_FAILEDINIT`) naming the files,
    /// for files that are missing, cut short, of another kind or damaged; every stored count is
    /// checked against the bytes that hold it before anything is sized by it.
    bool loadCdbFile(const std::string& cdbFile, const std::string& cacheFile);
    bool saveCdbFile(const std::string& cdbFile, const std::string& cacheFile);
    /// False, after the reasons and then error 0x0809 (`ERR_KTX_XML_FAILEDLOAD`) naming the
    /// file, for a file that is missing, does not validate, is not quantitation results or is
    /// damaged. A matrix may claim at most 2^20 elements, and the matrices of all the matches no
    /// more memory than 8 bytes for each byte of the file and 8 MiB besides. Of two matches with
    /// one "id" the later is kept, after warning `ERR_DUPLICATE_KEY` naming the id.
    bool loadXmlFile(const std::string& xmlFile, const std::string& schemaFile);
    /// `multiFile` writes each match's data source and its chromatograms' indexes, `fullDetail`
    /// the chromatograms' points and the matrices' elements.
    bool saveXmlFile(const std::string& fileName, bool includeTimeAlignment, bool multiFile = true,
                     bool fullDetail = true);

private:
    using HitRef = std::pair<int, int>;
    using ProteinId = std::pair<std::string, int>;

    const zv_ms1quant_match* matchAt(int n) const;
    const zv_ms1quant_match* findStoredMatch(const zv_peptide_quant_key& key) const;
    const std::set<zv_peptide_quant_key>* groupKeys(int group) const;
    /// The places of the statuses in the status table, in (query, rank) order.
    const std::vector<std::uint32_t>& sortedStatuses() const;
    const std::set<zv_peptide_quant_key>* hitKeys(int hit, int member) const;
    void addHit(const zv_protein& hit);
    /// Counts a match for a protein, and remembers that it does.
    void addKeyToProtein(const std::string& accession, int db, const zv_peptide_quant_key& key);
    /// Counts `sibling` for every protein that counts `key`.
    void addKeySibling(const zv_peptide_quant_key& key, const zv_peptide_quant_key& sibling);
    /// Reads the proteins of every key anew from the protein key sets.
    void indexProteinsOfKeys();
    /// Replaces the status of a peptide match, unless it is the same already.
    void setPeptideStatus(int query, int rank, const std::string& component,
                          zv_ms1quant_peptide_status::peptideStatus status);
    /// The ID key under which a new match is filed, and the match.
    zv_ms1quant_match storeMatch(zv_ms1quant_match_body* body, const std::string& matchText);
    int fileIdOf(int query) const;
    /// The query's average charge, if it has one; asked of the results file once a query.
    std::optional<int> averageChargeOf(int query) const;
    void addGroupKey(const std::string& groupText, const zv_peptide_quant_key& key,
                     bool newGroupsCount);
    void renumberMatches();
    /// Whether every match stands at its number, counted from 0 in key order.
    bool matchesNumberedInOrder() const;
    void markProteinRatioOutliers();
    /// Gives back the room that the partners' lists of peptide matches grew into while filling.
    void releaseSpareRoom();

    /// getLabelFree() into `labelFree`, with `summedRoom` to work in: both keep their room from
    /// call to call.
    void labelFreeInto(std::string& labelFree, std::string& summedRoom, const std::string& peptide,
                       const std::string& varMods, const std::string& summedMods,
                       const zv_quant_component& component);
    static void getKeyStrings(int unused, const std::string& first, const std::string& second,
                              int number, std::string& text1, std::string& text2);
    kestrix_internal::zv_ms1quant_modname_lookup& modNames();
    std::map<zv_peptide_quant_key, zv_ms1quant_peptide_status> getMatchedPeptideStatuses() const;

    zv_protein_quant_ratio getProteinAverageIntensityRatio(const std::string& accession,
                                                           int db) const;
    void getProteinRatioOverrideKeys(zv_peptide_quant_key_vector& included,
                                     zv_peptide_quant_key_vector& excluded,
                                     const std::string& ratioName, int hit, int member) const;
    std::vector<zv_ms1quant_match> getMatchesForHit(int hit, int member) const;
    /// `getProteinRatio` of a hit's protein, from the hit's matches collected beforehand, so that
    /// a caller that asks for every ratio of a hit collects them once.
    zv_protein_quant_ratio
    proteinRatioOfHit(const zv_protein& protein, const std::string& ratioName,
                      const std::vector<zv_ms1quant_match>& hitMatches) const;
    void initialiseAfterLoad();

    /// Applies the thresholds of every match, then completes the quantitation.
    void applyThresholdsAndComplete();
    /// A new quantitation of the summary under the method, filled by `load` and completed, or
    /// left empty when results of `resultsMethod` cannot be shown under the method.
    static std::unique_ptr<zv_ms1quantitation>
    openResults(const zv_peptidesummary& summary, const zv_quant_method& method,
                const zv_quant_method* resultsMethod,
                const std::function<void(zv_ms1quantitation&)>& load);

    /// What loading gives back: the stored protein hits found again, stored to current.
    using HitRefMap = zv_ms1quant_match_body::HitRefMap;
    bool saveCdbRecords(zv_tinycdb& cdb, const std::shared_ptr<zv_cache_file>& cache);
    bool saveStatusRecord(zv_tinycdb& cdb) const;
    bool loadCdbRecords(zv_tinycdb& cdb);
    bool readXmlResults(kestrix_internal::zv_XMLHelper& xml, const std::string& xmlFile,
                        const std::string& schemaFile);
    /// Runs a load; an exception thrown in it fails the load, recorded as error 0x1472.
    bool guardedLoad(const std::function<bool()>& load);
    bool loadHitRecord(const zv_tinycdb& cdb, int n, HitRefMap& changed);
    void storeLoadedMatch(const zv_ms1quant_match& match);
    void rebuildGroups();

    void normalisePeptideRatios();
    std::vector<zv_ms1quant_match>
    selectMatchesForNormalisation(const zv_quant_normalisation& normalisation) const;
    double calculatePeptideNormalisationBase(const std::string& ratioName) const;

    const zv_peptidesummary* summary_;
    int nextMatchId = 0;
    std::map<zv_peptide_quant_key, zv_ms1quant_match> matches;
    /// The statuses of peptide matches by query and rank. Those of the results file's queries lie
    /// in one short list a query, in rank order, so that a search's statuses are found without
    /// hashing and come in (query, rank) order without sorting; a status of any other query
    /// number, as a damaged file may hold, is kept apart. A status is kept as plain numbers, its
    /// component as a number of a table of names, until a caller asks for it as a
    /// `zv_ms1quant_peptide_status`: from then on the table keeps that handle's body, which the
    /// caller may change, until the status is stored anew.
    class StatusTable {
    public:
        static constexpr std::uint32_t kNone = UINT32_MAX;
        /// Queries 1 to `numQueries` are kept by number.
        explicit StatusTable(int numQueries) : numQueries_(numQueries) {}
        /// The place of the pair's status, `kNone` for none.
        std::uint32_t placeOf(int query, int rank) const;
        /// The status at `place` as a handle that shares its body with the table.
        zv_ms1quant_peptide_status& handleAt(std::uint32_t place) const;
        /// The fields of the status at `place` into `body`, whose room is reused.
        void read(std::uint32_t place, zv_ms1quant_peptide_status_body& body) const;
        /// Calls `visit` with the fields of the status at each of `places` in turn.
        void visit(const std::vector<std::uint32_t>& places,
                   const std::function<void(const zv_ms1quant_peptide_status_body&)>& visit) const;
        /// Whether the status at `place` is this already and no caller holds it.
        bool holds(std::uint32_t place, const std::string& component,
                   zv_ms1quant_peptide_status::peptideStatus status) const;
        /// Stores the status of the pair, replacing one stored before: a caller's handle of that
        /// one no longer shares it.
        void assign(int query, int rank, const std::string& component,
                    zv_ms1quant_peptide_status::peptideStatus status);
        std::size_t size() const { return entries_.size(); }
        /// The lengths of the component names of all the statuses, added up.
        std::size_t componentBytes() const;
        void clear();
        /// The place of every status, in (query, rank) order; valid until a status is added.
        std::vector<std::uint32_t> inOrder() const;

    private:
        /// One status. Peptides come in no order of query or rank, so a status stays where it
        /// was first stored and only the links change: `next` is the place of the next status of
        /// its query by rank, and a query's first place is all that is read of a query not met
        /// before.
        struct Entry {
            int query;
            int rank;
            std::uint32_t next;
            zv_ms1quant_peptide_status::peptideStatus status;
            std::uint32_t component;
            /// Whether `handles_` holds the status, whose body then has the fields that count.
            mutable bool handed = false;
        };
        bool listed(int query) const { return query >= 1 && query <= numQueries_; }
        std::uint32_t componentId(const std::string& name);

        int numQueries_;
        std::vector<Entry> entries_;
        /// The place of each query's status of the lowest rank, `kNone` for none; empty until a
        /// status is stored.
        std::vector<std::uint32_t> firstOfQuery_;
        /// The place last found or stored: a peptide is met once for each partner in turn.
        /// Checked before use, so it may be stale.
        mutable int hintQuery_ = 0;
        mutable std::uint32_t hintPlace_ = kNone;
        /// The places of the statuses of queries that are not listed.
        std::map<std::pair<int, int>, std::uint32_t> others_;
        /// The component names that statuses name, by number; few in any quantitation.
        std::vector<std::string> componentNames_;
        std::unordered_map<std::string, std::uint32_t> componentIds_;
        mutable std::unordered_map<std::uint32_t, zv_ms1quant_peptide_status> handles_;
    };
    /// In (query, rank) order through `sortedStatuses`.
    StatusTable peptideStatuses;
    /// The match of each match text, which shares its body with the one in `matches` and so
    /// follows it when the matches are renumbered.
    std::unordered_map<std::string, zv_ms1quant_match> matchesByText;
    using Groups = std::unordered_map<std::string, std::set<zv_peptide_quant_key>>;
    Groups groups;
    /// The groups that count, in the order they were made; the entries of `groups`, which stay
    /// where they are while the group is kept.
    std::vector<const Groups::value_type*> groupOrder;
    std::map<zv_peptide_quant_key, zv_peptide_quant_key> rematchedKeys;
    std::vector<HitRef> hits;
    std::set<HitRef> knownHits_;
    bool haveAverageResults = false;
    zv_ms1quant_average_results averageResults;
    std::shared_ptr<zv_cache_file> cacheFile;
    std::unique_ptr<kestrix_internal::zv_ms1quant_modname_lookup> modNameLookup;
    std::vector<std::shared_ptr<zv_cache_file>> mergedCacheFiles;
    std::string fixesApplied;
    zv_ms1quant_time_align timeAlignment{12};

    // Positions of the matches and statuses in key order, for the n-th lookups; rebuilt on the
    // first lookup after a change.
    mutable std::vector<const zv_ms1quant_match*> matchOrder_;
    mutable bool matchOrderStale_ = true;
    mutable std::vector<std::uint32_t> statusOrder_;
    mutable bool statusOrderStale_ = true;
    /// The keys of the set last asked for by position, in order; rebuilt when another set, or
    /// the same one changed (its version moved on), is asked for.
    struct KeyIndex {
        const std::set<zv_peptide_quant_key>* set = nullptr;
        std::uint64_t version = 0;
        std::vector<const zv_peptide_quant_key*> keys;
    };
    /// The `n`th key (from 1) of `set` through `index`, or null.
    static const zv_peptide_quant_key* nthKey(KeyIndex& index,
                                              const std::set<zv_peptide_quant_key>& set,
                                              std::uint64_t version, int n);
    mutable KeyIndex hitKeyIndex_;
    mutable KeyIndex groupKeyIndex_;
    /// Moves on with every change to the groups.
    std::uint64_t groupsVersion_ = 0;
    /// The group that addGroupKey() last gave a key, while the groups are as it left them.
    struct LastGroup {
        const std::string* text = nullptr;
        std::set<zv_peptide_quant_key>* keys = nullptr;
        std::uint64_t version = 0;
    };
    LastGroup lastGroup_;
    /// The proteins that count each match, so that a sibling need not visit every protein. It is
    /// kept in step with the protein key sets while only this class changes them, and read anew
    /// from them after any other change: `proteinsOfKeyVersion_` is the version that it matches.
    std::map<zv_peptide_quant_key, std::vector<ProteinId>> proteinsOfKey_;
    std::uint64_t proteinsOfKeyVersion_ = 0;
    /// Whether the index has been made: only a sibling needs it.
    bool proteinsOfKeyBuilt_ = false;
    /// The version of the protein key sets after this class last changed them, and the protein
    /// whose set it last changed.
    std::uint64_t ownProteinKeysVersion_ = 0;
    ProteinId lastProtein_;
    KeySet* lastProteinKeys_ = nullptr;
    /// The ID of the key last counted in that protein's set, -1 for none.
    int lastProteinKeyId_ = -1;
    /// The average charge of each query (0 for none) once asked, by query number.
    mutable std::vector<int> averageCharges_;
    /// Room for the group and match texts that addMatchPeptide() looks up.
    std::string groupTextBuffer_;
    std::string matchTextBuffer_;
    /// What addMatchPeptide() last read of a match, and the texts above were made of.
    std::unique_ptr<kestrix_internal::zv_ms1quant_peptide_read> lastRead_;
    FitAccumulator mergedFits_;
    /// The summary's match whose details were last read from the results file to make partners,
    /// and its query and rank; the details are let go when the next match comes.
    struct DetailsRead {
        const zv_peptide* match;
        int query;
        int rank;
    };
    std::optional<DetailsRead> detailsRead_;
    void releaseDetailsRead();
};

} // namespace zentavo
