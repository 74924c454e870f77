#pragma once

#include "kestrix/ms1/match_component.hpp"
#include "kestrix/ms1/matrix.hpp"
#include "kestrix/platform/handle.hpp"
#include "kestrix/quantitation/ms1_match_ratio.hpp"
#include "kestrix/quantitation/ms1_records.hpp"
#include "kestrix/quantitation/peptide_key.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrix_internal {
class zv_XMLElement;
class zv_XMLHelper;
} // namespace kestrix_internal

namespace zentavo {

class zv_cache_file;
class zv_cache_stream;
class zv_ms1quantitation;
class zv_peptide;
class zv_protein;
class zv_quant_component;
class zv_tinycdb;
class zv_vorlexresfilebase;

/// The stored fields of `zv_ms1quant_match`, and what the match does with them.
///
/// The matrices, texts, protein hits and marks are the body's own; its partners, ratios and
/// charge-state data are handles, whose bodies a copy of the body shares.
class zv_ms1quant_match_body : public zv_body {
public:
    /// A protein hit: its hit number (from 1) and member number (0 for the hit itself).
    using HitRef = std::pair<int, int>;
    using HitRefs = std::set<HitRef>;
    /// Report-ratio name to the hits in which that ratio is marked.
    using HitRatioMarks = std::map<std::string, HitRefs>;

    /// A match of no quantitation, which is what an empty match reads as.
    zv_ms1quant_match_body() = default;
    /// A new match of a quantitation: every number 0, no partners, ratios, hits or marks.
    explicit zv_ms1quant_match_body(zv_ms1quantitation& quantitation);
    zv_ms1quant_match_body(const zv_ms1quant_match_body& other) = default;
    zv_ms1quant_match_body(zv_ms1quant_match_body&& other) = default;
    zv_ms1quant_match_body& operator=(const zv_ms1quant_match_body& other) = default;
    /// The match as another quantitation takes it over when results are merged: with a new key,
    /// data source, no hits or marks, and its partners' peptide matches renumbered into the
    /// merged search by `resfile` unless `queriesFromMergedResults`. Ratios and charge-state
    /// data are shared with `source`.
    zv_ms1quant_match_body(const zv_ms1quant_match_body& source, zv_ms1quantitation& quantitation,
                           const zv_vorlexresfilebase& resfile, int keyId, int dataSourceId,
                           bool queriesFromMergedResults);
    /// The match at another charge: the same peptide, partners and protein hits, key 0, no
    /// ratios or marks, every partner created (none identified), with the same file indexes.
    zv_ms1quant_match_body(const zv_ms1quant_match_body& source, int charge);

    /// Adds a partner at its place in the method's order of components, or merges its records
    /// into the partner of that name. In the average protocol it goes first, unchecked. Null,
    /// with nothing added, when the method has no such component. The pointer is valid until
    /// the next partner is added or removed.
    zv_ms1quant_match_component* insertComponent(const zv_ms1quant_match_component_body& body);
    /// The partner of that name, or null; in the average protocol the first, whatever the name.
    const zv_ms1quant_match_component* getComponent(const std::string& name) const;
    zv_ms1quant_match_component* getComponent(const std::string& name);
    /// The ratio of that name, or null; in the average protocol the first, whatever the name.
    const zv_ms1quant_match_ratio* getPeptideRatio(const std::string& name) const;
    /// Removes every partner of that name; true if there was one.
    bool removeComponent(const std::string& name);
    /// Whether no partner is identified in file -1 (and so the first file).
    bool isMatchInferred() const;

    // The marks of a ratio in a protein hit; the average protocol keeps one list for all names.
    bool isHitRatioSet(const HitRatioMarks& marks, const HitRef& hit,
                       const std::string& ratioName) const;
    void setHitRatioSet(HitRatioMarks& marks, const HitRef& hit, const std::string& ratioName);
    void clearHitRatioSet(HitRatioMarks& marks, const HitRef& hit, const std::string& ratioName);

    /// "12" for hit 12 itself, "12.3" for its member 3.
    static std::string HitKeyString(const HitRef& hit);

    /// Judges every ratio by the method's quality thresholds and marks the ratios that fail as
    /// excluded in each of the match's protein hits.
    void applyThresholds();

    // Stored forms. In a constant database a match is the value of the key "PM:" and its key, a
    // stream record that holds the match's fields, partners, hit marks and ratios; its matrices
    // and charge-state data follow in a cache record of the cache container file, where its
    // chromatogram points are kept too. In XML it is the content of one element. Counts and
    // indexes read are checked against what the record or the method can hold: a record that
    // claims more does not load.

    /// The hit-reference map of a load: each stored protein hit to the one it is now. Hits that
    /// it lacks are dropped with their marks.
    using HitRefMap = std::map<HitRef, HitRef>;

    /// Writes the chromatogram points and the cache record to `cacheFile`, then the stream record
    /// to `cdb`. With `everyMethodComponent`, a partner that the match lacks is stored as an
    /// empty one of that name, which keeps later partners in their places. False when anything
    /// cannot be written; the two files record why.
    bool saveToCdb(zv_tinycdb& cdb, const std::shared_ptr<zv_cache_file>& cacheFile,
                   bool everyMethodComponent);
    /// Appends the cache record: the three matrices and the charge-state data.
    bool saveCacheToStream(zv_cache_stream& stream) const;
    /// Version 1, the numbers of columns and rows, then the elements column by column.
    static bool saveCacheMatrix(const zv_matrix& matrix, zv_cache_stream& stream);
    /// False, with the matrix unchanged, for another version or sizes that the stream cannot
    /// hold.
    static bool loadCacheMatrix(zv_matrix& matrix, zv_cache_stream& stream);
    /// Loads the match of key ID `n`. A missing key records 0x2001
    /// (`ERR_KTX_QUANT_CDB_MISSING_KEY`) and a damaged record 0x2000
    /// (`ERR_KTX_QUANT_CDB_MATCH_STREAM`) on the quantitation; fields read before stay.
    bool loadFromCdb(const zv_tinycdb& cdb, std::uint64_t n,
                     const std::shared_ptr<zv_cache_file>& cacheFile, const HitRefMap& hits);
    /// Reads a stream record of any version up to 6, then its cache record.
    bool loadStream(zv_cache_stream& stream, const std::shared_ptr<zv_cache_file>& cacheFile,
                    const HitRefMap& hits);
    /// Writes the match into its element: attributes, then "partner", the four matrices,
    /// "chargeStateData", "originalRatio" and "hitRatios" children. `multiFile` writes the data
    /// source and the chromatograms' indexes; `fullDetail` the chromatogram points and the
    /// matrices' elements. Ratio values are divided by `divisors` as the ratios write them.
    bool saveToXml(kestrix_internal::zv_XMLHelper& xml,
                   const kestrix_internal::zv_XMLElement& element, bool multiFile, bool fullDetail,
                   const std::map<std::string, double>& divisors) const;
    /// Reads what `saveToXml` wrote. The match has no cache record then (ID -1).
    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element, const HitRefMap& hits);

    bool isAverageProtocol() const;
    /// The protein of a hit, or null after recording warning 0x1471 on the quantitation.
    const zv_protein* findHit(const HitRef& hit) const;

    zv_ms1quantitation* quantitation = nullptr;
    int keyId = 0;
    /// The match's record in the cache container file: 0 for a new match, -1 for none.
    std::int64_t cacheRecordId = 0;
    int dataSourceId = 0;
    int firstXicScanId = 0;
    int lastXicScanId = 0;
    double displayIntensity = 0;
    int chargeState = 0;
    int chargeType = 0;
    zv_ms1quant_charge_state chargeStateData;
    std::string peptideString;
    /// Label-free variable modifications.
    std::string varMods;
    std::string readableVarMods;
    std::string conciseVarMods;
    zv_matrix correctionMatrix;
    zv_matrix perfectObservedMatrix;
    zv_matrix predictionMatrix;
    std::vector<zv_ms1quant_match_component> components;
    zv_indexed<std::map<std::string, zv_ms1quant_match_ratio>> peptideRatios;
    zv_indexed<HitRefs> hits;
    HitRatioMarks outliers;
    HitRatioMarks usedForAverage;
    HitRatioMarks excluded;

private:
    bool saveToCache(const std::shared_ptr<zv_cache_file>& cacheFile);
    bool saveToStream(zv_cache_stream& stream, bool everyMethodComponent) const;
    /// The report-ratio names of the method in its order; the empty name alone in the average
    /// protocol.
    std::vector<std::string> ratioNames() const;
    bool loadComponentBlocks(zv_cache_stream& stream, int version,
                             const std::shared_ptr<zv_cache_file>& cacheFile);
    bool loadHitBlocks(zv_cache_stream& stream, int version, const HitRefMap& hitMap);
    bool loadRatios(zv_cache_stream& stream);
    bool loadCacheRecord(const std::shared_ptr<zv_cache_file>& cacheFile,
                         zv_ms1quant_charge_state_body& chargeState);
    /// Replaces a hit by the one that `changed` gives it; false when it names none.
    static bool convertHitkey(HitRef& hit, const std::map<HitRef, HitRef>& changed);
    const std::string& markName(const std::string& ratioName) const;
    void applyThresholds(zv_ms1quant_match_ratio& ratio);
};

/// One quantified peptide of a precursor (MS1) quantitation: a peptide sequence with its
/// label-free modifications at one charge, its label partners (one a component of the method,
/// in the method's order, such as the light and heavy forms), one peptide ratio a report ratio
/// of the method, the protein hits that hold it, and for each hit which ratios are excluded,
/// outliers or used for an average.
///
/// The key of a match is an ID key (`zv_peptide_quant_key` of one number). Partners and hits
/// count from 1, ratios from 0 in name order. Protein hits are (hit number, member number)
/// pairs, member 0 being the hit itself.
///
/// In the average protocol a match has one partner and one ratio, both named with the empty
/// text, whose value is the peptide's intensity: lookups by name then take the first, whatever
/// the name, and the marks of all ratio names are one.
///
/// A default match is empty: it has no body, stands for "no match", and gives 0, empty texts,
/// empty objects and false; its setters do nothing. Copies share one body and see each other's
/// changes. A match belongs to one thread at a time.
class zv_ms1quant_match : public zv_handle {
public:
    enum chargeType : int {
        /// Made for the charge at which the peptide was identified.
        CHARGETYPE_ORIGINAL = 0,
        /// Made for another charge of an identified peptide.
        CHARGETYPE_ALL = 1,
    };

    /// An empty match.
    zv_ms1quant_match();
    explicit zv_ms1quant_match(const zv_ms1quant_match_body& body);
    /// Shares `body`, which was made with `new`.
    explicit zv_ms1quant_match(zv_ms1quant_match_body* body);
    ~zv_ms1quant_match() override;
    zv_ms1quant_match(const zv_ms1quant_match&) = default;
    zv_ms1quant_match& operator=(const zv_ms1quant_match&) = default;

    bool isEmpty() const { return body() == nullptr; }

    /// The nil key for an empty match.
    zv_peptide_quant_key getKey() const;
    void setKey(int keyId);

    int getChargeState() const;
    chargeType getChargeType() const;
    /// The data file of the match in a search of several.
    int getDataSourceId() const;
    int getFirstXicScanId() const;
    int getLastXicScanId() const;
    void setFirstXicScanId(int scanId);
    void setLastXicScanId(int scanId);
    double getDisplayIntensity() const;
    void setDisplayIntensity(double intensity);

    std::string getPeptideString() const;
    /// The label-free variable modifications, as `getLabelFreeVarMods`.
    std::string getVarMods() const;
    /// One character a position: the N-terminus, each residue, the C-terminus; "0" for none.
    std::string getLabelFreeVarMods() const;
    /// Such as "(3) Oxidation (M)".
    std::string getReadableLabelFreeVarMods() const;
    /// Such as "2 Oxidation (M)".
    std::string getConciseLabelFreeVarMods() const;

    /// Shared with the match.
    zv_ms1quant_charge_state getChargeStateData() const;
    void setChargeStateData(const zv_ms1quant_charge_state& data);

    // Carried for their callers, and stored with the match.
    zv_matrix& getCorrectionMatrix();
    const zv_matrix& getCorrectionMatrix() const;
    zv_matrix& getPerfectObservedMatrix();
    const zv_matrix& getPerfectObservedMatrix() const;
    zv_matrix& getPredictionMatrix();
    const zv_matrix& getPredictionMatrix() const;

    int getNumComponents() const;
    /// The `n`th partner (from 1), shared; a new partner when there is none.
    zv_ms1quant_match_component getComponent(int n) const;
    /// The partner of a component, shared; a new partner when there is none.
    zv_ms1quant_match_component getComponent(const std::string& name) const;
    bool hasComponent(const std::string& name) const;
    /// Removes every partner of that name, in any protocol; true if there was one.
    bool removeComponent(const std::string& name);

    // Adding partners. Each returns the stored partner (valid until the next is added), or null
    // with nothing added when the method has no such component. The first three need a partner
    // already there.

    /// A copy of `component`'s body.
    zv_ms1quant_match_component* addComponent(const zv_ms1quant_match_component& component);
    /// A copy of `component`'s body, its first record not identified.
    zv_ms1quant_match_component* addCreatedComponent(const zv_ms1quant_match_component& component);
    /// A copy of the first partner under another name, its first record not identified.
    zv_ms1quant_match_component* addCreatedComponent(const std::string& name);
    /// A partner of `component` made from the peptide, not identified in the file.
    zv_ms1quant_match_component* addCreatedComponent(const zv_peptide& peptide,
                                                     const zv_quant_component& component,
                                                     int fileIndex);
    /// A partner of `component` made from the peptide, identified in the file.
    zv_ms1quant_match_component* addIdentifiedComponent(const zv_peptide& peptide,
                                                        const zv_quant_component& component,
                                                        int fileIndex);
    /// Whether every record of every partner is identified; true without partners.
    bool allComponentsIdentified() const;
    bool hasIdentifiedComponent() const;

    int getNumPeptideRatios() const;
    /// The `n`th ratio (from 0) in name order, shared; an empty ratio when there is none.
    zv_ms1quant_match_ratio getPeptideRatio(int n) const;
    /// The ratio of a name, shared; an empty ratio when there is none.
    zv_ms1quant_match_ratio getPeptideRatio(const std::string& name) const;
    bool hasPeptideRatio(const std::string& name) const;
    /// Stores the ratio (shared) under the name as given, also in the average protocol.
    void setPeptideRatio(const std::string& name, const zv_ms1quant_match_ratio& ratio);

    /// True when the hit was new to the match.
    bool addProteinHit(int hit, int member);
    int getNumHits() const;
    /// The protein of the `n`th hit (from 1) in (hit, member) order, owned by the summary; null
    /// for none, and after recording warning 0x1471 (`ERR_KTX_MS1QUANTITATION_HITREF_DROP`) on
    /// the quantitation when the summary no longer has it.
    const zv_protein* getHit(int n) const;

    bool isHitRatioExcluded(const std::string& ratioName, int hit, int member) const;
    bool isHitRatioOutlier(const std::string& ratioName, int hit, int member) const;
    bool isHitRatioUsedForAverage(const std::string& ratioName, int hit, int member) const;
    void setHitRatioExcluded(const std::string& ratioName, int hit, int member);
    void setHitRatioOutlier(const std::string& ratioName, int hit, int member);
    void clearHitRatioExcluded(const std::string& ratioName, int hit, int member);
    void clearHitRatioOutlier(const std::string& ratioName, int hit, int member);

    /// Judges the ratios by the method's quality thresholds: a ratio that fails one gets its
    /// status bits, is not included, and is marked excluded in each of the match's hits; one that
    /// passes is included, unless its status was plainly "ok" before, which is left as it was.
    void applyThresholds();

    /// "matchChargeOriginal" for `CHARGETYPE_ORIGINAL`, "matchChargeAllCharge" for any other.
    static std::string getXmlCode(chargeType type);
    /// `CHARGETYPE_ORIGINAL` for exactly "matchChargeOriginal", else `CHARGETYPE_ALL`.
    static chargeType getCodeFromXml(const std::string& text);

    /// The body; null for an empty match.
    const zv_ms1quant_match_body* getBody() const;
    zv_ms1quant_match_body* getBody();

private:
    const zv_ms1quant_match_body& view() const;
};

} // namespace zentavo
