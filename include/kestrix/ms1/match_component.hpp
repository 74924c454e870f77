#pragma once

#include "kestrix/ms1/indexed.hpp"
#include "kestrix/ms1/match_range.hpp"
#include "kestrix/ms1/xic.hpp"
#include "kestrix/platform/handle.hpp"
#include "kestrix/quantitation/peptide_key.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestrix_internal {
class zv_XMLElement;
class zv_XMLHelper;
} // namespace kestrix_internal

namespace zentavo {

class zv_cache_file;
class zv_cache_stream;
class zv_errs;
class zv_ms1quant_match_component;
class zv_ms1quantitation;
class zv_peptide;
class zv_quant_component;

/// The stored fields of `zv_ms1quant_match_component`, and its stored forms.
///
/// A partner has one record a data file in which it was measured, in the order they were added;
/// there is always at least one. A record's file index is that of the data file, counted from 0,
/// or -1 for the one file of a quantitation that has one. Operations that take a file index use
/// the first record with that index, and the first record of all when none has it.
class zv_ms1quant_match_component_body : public zv_body {
public:
    /// What a partner showed in one data file.
    struct FileRecord {
        bool hasAbsoluteValue = false;
        double absoluteValue = 0;
        bool hasMatchedRho = false;
        double matchedRho = 0;
        bool hasMatchedFraction = false;
        double matchedFraction = 0;
        /// `kIdentified`, `kCreated`, or 0 when not set.
        int identification = 0;
        int fileIndex = -1;
        std::vector<zv_ms1quant_match_range> ranges;
        /// Query-and-rank keys of the peptide matches that identified the partner in this file.
        zv_sorted_set<zv_peptide_quant_key> peptides;
        zv_xic xic;
    };

    /// Peptide matches identified the partner in the file.
    static constexpr int kIdentified = 1;
    /// No peptide match did: the partner was made from a component of the method.
    static constexpr int kCreated = 2;

    /// No name, masses 0.0, one default record.
    zv_ms1quant_match_component_body();
    /// Copies the records; their chromatograms and ranges are shared with `other`.
    zv_ms1quant_match_component_body(const zv_ms1quant_match_component_body& other) = default;
    zv_ms1quant_match_component_body&
    operator=(const zv_ms1quant_match_component_body& other) = default;
    /// The partner of one component that a peptide supports: the component's name, the peptide's
    /// mass, m/z and modification texts, and one record with the given state and file index.
    zv_ms1quant_match_component_body(const zv_quant_component& component, const zv_peptide& peptide,
                                     int identification, int fileIndex);
    /// The same partner at another charge: the name, texts and mass of `source`, the m/z for the
    /// charge, and as many records as the source has, each created (not identified), without
    /// peptides or absolute value, with a copy of the source record's chromatogram and its ranges.
    /// File indexes and the matched values are left at their defaults for the caller to fill.
    zv_ms1quant_match_component_body(const zv_ms1quant_match_component& source, int charge);

    /// The position of the first record with the file index, else 0.
    std::uint64_t getIdxFromFileIndex(int fileIndex) const;
    FileRecord& record(int fileIndex);
    const FileRecord& record(int fileIndex) const;

    void recalcMoverz(int charge);

    /// Appends the records of `other`, a body of the same partner from another result, for the
    /// file indexes that this one lacks; for those it has, its own record stays. Differences of
    /// name, modifications or m/z and every record taken or refused are logged to `log` at debug
    /// levels. Always true.
    bool mergeFileIndexes(const zv_ms1quant_match_component_body& other, zv_errs& log);

    /// Reads a "partner" element into the first record; `charge` is the match's. False, with what
    /// was read before the problem kept, when a required value is absent or unreadable (recorded
    /// by `xml`) and when the element has no "xic" child or more than one.
    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element, int charge);
    /// Writes the record at `position` into a "partner" element: the component's name (or
    /// `nameOverride` when that is not empty), the match's peptide and label-free modifications,
    /// the m/z, the record's values, its chromatogram, ranges, absolute value and, for an
    /// identified record, its peptide matches. In the replicate protocol a peptide match that
    /// the results file places in another data file is left out. Always true.
    bool saveToXml(kestrix_internal::zv_XMLHelper& xml,
                   const kestrix_internal::zv_XMLElement& element, const std::string& peptide,
                   const std::string& labelFreeVarMods, std::uint64_t position, bool withXicIndexes,
                   bool withXicPoints, const std::string& nameOverride,
                   const zv_ms1quantitation& quantitation) const;

    /// Reads the stream record of the record at `position`, which is added (with the records
    /// before it) when missing. Older versions leave the fields they lack as they were, but for
    /// the modification texts, which versions 1 and 2 empty. The chromatogram's points stay in
    /// `cacheFile` until needed. False for a version below 1, a chromatogram that cannot be read,
    /// counts larger than the stream, or a stream that runs out.
    bool loadStream(zv_cache_stream& stream, const std::shared_ptr<zv_cache_file>& cacheFile,
                    int charge, std::uint64_t position);
    /// Appends the stream record (version 6) of the record at `position`. Always true.
    bool saveToStream(zv_cache_stream& stream, std::uint64_t position) const;
    /// Writes the chromatogram points of the record at `position` to the container file.
    bool saveToCache(const std::shared_ptr<zv_cache_file>& cacheFile, std::uint64_t position) const;

    std::string name;
    /// Neutral mass, in daltons.
    double relativeMass = 0;
    /// At the match's charge; every setter of one mass sets the other too.
    double mz = 0;
    std::string varMods;
    std::string summedMods;
    std::vector<FileRecord> records;
};

/// One label partner of a precursor quantitation match: one of the method's components (such as
/// the light or heavy form of a peptide) with its mass, m/z at the match's charge, modification
/// texts and, for each data file in which it was measured, a record: the extracted ion
/// chromatogram, the retention-time and scan ranges of its peak, the peptide matches that
/// identified it there, and three optional figures (absolute value, matched correlation rho,
/// matched area fraction).
///
/// File indexes count data files from 0; -1 stands for the one file of a quantitation that has
/// one. A file index that no record has means the first record. Positions of records count from
/// 0, peptide keys and ranges from 1.
///
/// Copies share one body and see each other's changes; a partner made from a body has a body of
/// its own. A partner, with the chromatograms and ranges it shares, belongs to one thread at a
/// time.
class zv_ms1quant_match_component : public zv_handle {
public:
    zv_ms1quant_match_component();
    explicit zv_ms1quant_match_component(const zv_ms1quant_match_component_body& body);
    ~zv_ms1quant_match_component() override;
    zv_ms1quant_match_component(const zv_ms1quant_match_component&) = default;
    zv_ms1quant_match_component& operator=(const zv_ms1quant_match_component&) = default;

    /// The name of the method's component.
    std::string getComponent() const;
    double getRelativeMass() const;
    double getMoverz() const;
    std::string getVarModsStr() const;
    std::string getSummedModsStr() const;

    int getNumFileIndexesMatched() const;
    /// The file index of the record at `position`; that of the first record when there is no such
    /// position.
    int getFileIndex(int position) const;

    bool isComponentIdentified(int fileIndex) const;
    bool hasAbsoluteValue(int fileIndex) const;
    bool hasMatchedRho(int fileIndex) const;
    bool hasMatchedFraction(int fileIndex) const;
    /// The values are given whether set or not; 0.0 when never set.
    double getAbsoluteValue(int fileIndex) const;
    double getMatchedRho(int fileIndex) const;
    double getMatchedFraction(int fileIndex) const;
    void setAbsoluteValue(int fileIndex, double value);
    /// Of the first record.
    void setAbsoluteValue(double value);
    void setMatchedRho(int fileIndex, double value);
    void setMatchedFraction(int fileIndex, double value);

    /// The peptide matches of a file, in key order.
    int getNumPeptides(int fileIndex) const;
    /// The query and rank of the `n`th, from 1. False, with -1 for both, when there is none.
    bool getPeptideKey(int fileIndex, int n, int& query, int& rank) const;
    /// The same for file -1.
    bool getPeptideKey(int n, int& query, int& rank) const;
    /// Forgets a peptide match of a file. A record left without peptide matches is no longer
    /// identified, whether or not one was removed.
    void removePeptide(int fileIndex, int query, int rank);

    int getNumRanges(int fileIndex) const;
    /// The `n`th range (from 1), shared; a new range for an `n` out of range.
    zv_ms1quant_match_range getRange(int fileIndex, int n) const;
    /// The same for the first record.
    zv_ms1quant_match_range getRange(int n) const;
    void setRanges(int fileIndex, std::vector<zv_ms1quant_match_range> ranges);
    /// Of the first record.
    void setRanges(std::vector<zv_ms1quant_match_range> ranges);

    /// The chromatogram of a file, shared.
    zv_xic getXic(int fileIndex) const;
    /// The component's own handle on it, valid while no record is added.
    zv_xic* getXicPtr(int fileIndex);

    const zv_ms1quant_match_component_body& getBody() const;
    zv_ms1quant_match_component_body& getBody();

protected:
    std::uint64_t getIdxFromFileIndex(int fileIndex) const;
};

} // namespace zentavo
