#pragma once

#include "kestrix/platform/handle.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kestrix_internal {
class zv_XMLElement;
class zv_XMLHelper;
} // namespace kestrix_internal

namespace zentavo {

class zv_cache_stream;
class zv_tinycdb;

// Three small records of a precursor (MS1) quantitation result. Each is a handle on a shared body
// (zv_handle): copies of a handle share one body and see each other's changes, while a handle made
// from a body starts a body of its own with a copy of the given one's fields.
//
// The bodies read and write the records' stored forms: cache streams (zv_cache_stream: int32 and
// doubles little-endian, a bool as an int32 0 or 1), values of a constant database (zv_tinycdb)
// and XML attributes. A double that must survive exactly is written to XML twice: with six
// decimals under its name, and as the base64 text of its eight bytes under the name followed by
// "_b"; readers prefer the second. XML readers record an absent or unreadable attribute on the
// helper's error list and take 0, false or the empty text for it; their result is then false.
//
// A record belongs to one thread at a time.

/// The stored fields of `zv_ms1quant_average_results`.
class zv_ms1quant_average_results_body : public zv_body {
public:
    /// The key of the record in a constant database.
    static constexpr const char* kCdbKey = "AverageInfo";

    /// True, with `found` false and the body unchanged, when `file` has no such record. False for a
    /// record of another version, a short one (whose fields may then be half read) or a long one.
    bool loadFromCdb(const zv_tinycdb& file, bool& found);
    /// Adds the record to a file that is being created; false if the file refused it.
    bool saveToCdb(zv_tinycdb& file) const;

    /// The attributes "referenceHit", "refSelectedByUser" and "refMemberNumber" of `element`.
    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element);
    bool saveToXml(kestrix_internal::zv_XMLHelper& xml,
                   const kestrix_internal::zv_XMLElement& element) const;

    int referenceHit = -1;
    int referenceMember = -1;
    bool referenceSelectedByUser = false;
};

/// Which protein is the reference of the average protocol, whose protein results are intensities
/// relative to it.
///
/// The protein is a hit number (from 1) and a member number within the hit's family (0 for the
/// hit itself); both are -1 while no reference is chosen.
class zv_ms1quant_average_results : public zv_handle {
public:
    zv_ms1quant_average_results();
    explicit zv_ms1quant_average_results(const zv_ms1quant_average_results_body& body);
    ~zv_ms1quant_average_results() override;
    zv_ms1quant_average_results(const zv_ms1quant_average_results&) = default;
    zv_ms1quant_average_results& operator=(const zv_ms1quant_average_results&) = default;

    int getReferenceHitId() const;
    int getReferenceMemberNumber() const;
    /// 1 when the user chose the reference, 0 when it was chosen for them.
    int isReferenceUserSelected() const;

    const zv_ms1quant_average_results_body& getBody() const;
};

/// The stored fields of `zv_ms1quant_charge_state`.
class zv_ms1quant_charge_state_body : public zv_body {
public:
    /// Scan number to area, in ascending scan order.
    using BucketAreas = std::map<int, double>;
    /// Raw-file index to that file's buckets; -1 stands for every file.
    using BucketsByFile = std::map<int, BucketAreas>;

    /// The eight doubles, version 1: always 68 bytes. The reader rejects another version before
    /// reading anything, and is false when the stream runs out.
    bool loadFromStream(zv_cache_stream& stream);
    void saveToStream(zv_cache_stream& stream) const;

    /// The bucket areas, calculated m/z values and component indexes, version 2. The reader takes
    /// versions 1 (buckets of file -1 only) and 2 and rejects later ones before reading anything.
    /// It is false when the stream runs out or bytes are left over, keeping what it read.
    bool loadFromCacheStream(zv_cache_stream& stream);
    void saveToCacheStream(zv_cache_stream& stream) const;

    /// The eight doubles as attributes of `element` ("correctedMinSPPwidth" and so on) and, when
    /// asked, one child "bucketArea" a bucket ("file_index", omitted for -1, "scan" and "area").
    /// Reading adds buckets to those there are; it stops, false, at the first unreadable one, and
    /// reads none when one of the doubles is missing. The two vectors are not stored in XML.
    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element);
    void saveToXml(kestrix_internal::zv_XMLHelper& xml,
                   const kestrix_internal::zv_XMLElement& element, bool includeBuckets) const;

    double correctedMinSPPwidth = 0;
    double correctedMaxSPPwidth = 0;
    double correctedSPPwidth = 0;
    double bucketWidth = 0;
    double maxAlignment = 0;
    double matchedRho = 0;
    double matchedFraction = 0;
    double totalIntensity = 0;
    BucketsByFile bucketAreas;
    std::vector<double> calcMz;
    std::vector<int> idx2Comp;
};

/// What a precursor quantitation learnt of one charge state of a peptide: the peak widths after
/// correction, how well its chromatograms aligned, its intensity, and its chromatogram areas in
/// buckets of scans, per raw file.
///
/// Raw files count from 0. The file index -1 stands for all files: when the record holds buckets
/// of -1 and of no other file, those answer for every file index. Buckets count from 1 in
/// ascending scan order.
class zv_ms1quant_charge_state : public zv_handle {
public:
    zv_ms1quant_charge_state();
    /// The doubles in the order of the getters below; the containers are copied.
    zv_ms1quant_charge_state(double correctedMinSPPwidth, double correctedMaxSPPwidth,
                             double correctedSPPwidth, double bucketWidth, double maxAlignment,
                             double matchedRho, double matchedFraction, double totalIntensity,
                             const zv_ms1quant_charge_state_body::BucketsByFile& bucketAreas,
                             const std::vector<double>& calcMz, const std::vector<int>& idx2Comp);
    explicit zv_ms1quant_charge_state(const zv_ms1quant_charge_state_body& body);
    ~zv_ms1quant_charge_state() override;
    zv_ms1quant_charge_state(const zv_ms1quant_charge_state&) = default;
    zv_ms1quant_charge_state& operator=(const zv_ms1quant_charge_state&) = default;

    double getCorrectedMinSPPwidth() const;
    void setCorrectedMinSPPwidth(double value);
    double getCorrectedMaxSPPwidth() const;
    void setCorrectedMaxSPPwidth(double value);
    double getCorrectedSPPwidth() const;
    void setCorrectedSPPwidth(double value);
    double getBucketWidth() const;
    void setBucketWidth(double value);
    double getMaxAlignment() const;
    void setMaxAlignment(double value);
    double getMatchedRho() const;
    void setMatchedRho(double value);
    double getMatchedFraction() const;
    void setMatchedFraction(double value);
    double getTotalIntensity() const;
    void setTotalIntensity(double value);

    /// The `n`th bucket of a file. False, with the outputs untouched, when the file has no buckets
    /// or `n` is not between 1 and their number.
    bool getBucket(int fileIndex, int n, unsigned int& scan, double& area) const;
    /// The same for file -1.
    bool getBucket(int n, unsigned int& scan, double& area) const;
    /// A file's buckets, which may be changed; an empty set is made for a file that has none.
    zv_ms1quant_charge_state_body::BucketAreas& getBucketAreas(int fileIndex);
    /// 0 for a file without buckets.
    int getNumberOfBuckets(int fileIndex) const;

    /// The m/z values calculated for the record's components.
    std::vector<double>& getCalcMz();
    const std::vector<double>& getCalcMz() const;
    /// The number of the component that each entry of the match stands for.
    std::vector<int>& getIdx2Comp();
    /// Entry `i` (from 0), or -1 past the end.
    int getIdx2Comp(std::uint64_t i) const;

    const zv_ms1quant_charge_state_body& getBody() const;

private:
    zv_ms1quant_charge_state_body& data();
    const zv_ms1quant_charge_state_body& data() const;
    /// The buckets that answer for a file, or null.
    const zv_ms1quant_charge_state_body::BucketAreas* resolve(int fileIndex) const;
};

class zv_ms1quant_peptide_status_body;

/// Why one peptide match of the search takes part in a precursor quantitation, or why not.
class zv_ms1quant_peptide_status : public zv_handle {
public:
    /// The reasons. The XML texts (getXmlCode) of 8 to 10 are printf templates: 8 and 10 take the
    /// position and the site of the modification, 9 a number.
    enum peptideStatus : int {
        PS_OK = 0,                       ///< "ok"
        PS_EXPECTGREATERTHAN = 1,        ///< expectation value above the method's maximum
        PS_LESSTHANIDENTITY = 2,         ///< score below the identity threshold
        PS_MINCHARGE = 3,                ///< charge below the method's minimum
        PS_NOTUNIQUE = 4,                ///< sequence not unique
        PS_SCORELESSHOMOLOGY = 5,        ///< score below the homology threshold
        PS_SCORELESSIDENTITY_NOHOMO = 6, ///< below identity, and no homology threshold
        PS_SCORELESSTHRESHOLD = 7,       ///< score below the method's minimum
        PS_EXCLUDE_LOCALDEF = 8,         ///< a local definition excludes it
        PS_EXCLUDE_MODFILE = 9,          ///< a modification excludes it
        PS_EXCLUDE_UNMODIFIED = 10,      ///< a site that must be modified is not
        PS_NOTPARTOFQUANTITATION = 11,   ///< it matches no component
        PS_DUPLICATESAMEQUERY = 12,      ///< a duplicate from the same spectrum
        PS_NOMATCHINTHISFRACTION = 13,   ///< no match to it in this fraction's files
        PS_MAX = 14                      ///< the number of reasons
    };

    /// Query -1, rank -1, no component, `PS_NOTPARTOFQUANTITATION`.
    zv_ms1quant_peptide_status();
    /// Queries and ranks count from 1.
    zv_ms1quant_peptide_status(int query, int rank, const std::string& component,
                               peptideStatus status);
    explicit zv_ms1quant_peptide_status(const zv_ms1quant_peptide_status_body& body);
    ~zv_ms1quant_peptide_status() override;
    zv_ms1quant_peptide_status(const zv_ms1quant_peptide_status&) = default;
    zv_ms1quant_peptide_status& operator=(const zv_ms1quant_peptide_status&) = default;

    int getQuery() const;
    int getRank() const;
    std::string getComponent() const;
    peptideStatus getStatus() const;
    void setStatus(peptideStatus status);

    /// The text that stands for a status in XML; empty for a value outside 0 to 13.
    static std::string getXmlCode(peptideStatus status);
    /// The status that an XML text stands for: the first whose text it equals, or, for the
    /// templates, begins with the template's part before "%". `PS_NOTPARTOFQUANTITATION` for any
    /// other text. Letter case counts.
    static peptideStatus getCodeFromXml(const std::string& text);

    const zv_ms1quant_peptide_status_body& getBody() const;

private:
    // Keeps a status that it would replace with an equal one while no caller holds it.
    friend class zv_ms1quantitation;

    zv_ms1quant_peptide_status_body& data();
    const zv_ms1quant_peptide_status_body& data() const;
};

/// The stored fields of `zv_ms1quant_peptide_status`.
class zv_ms1quant_peptide_status_body : public zv_body {
public:
    /// Query, rank and status as int32, then the component. Running out of data is for the
    /// stream's owner to notice: both always succeed.
    bool loadFromCacheStream(zv_cache_stream& stream);
    bool saveToCacheStream(zv_cache_stream& stream) const;

    /// The attributes "q", "r", "status" (the XML text) and "comp" of a "peptide" element. The
    /// status is read only when the others were.
    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element);
    bool saveToXml(kestrix_internal::zv_XMLHelper& xml,
                   const kestrix_internal::zv_XMLElement& element) const;

    // The numbers before the text, so that a body takes 56 bytes rather than 64: a search has a
    // status for every match that was considered.
    int query = -1;
    int rank = -1;
    zv_ms1quant_peptide_status::peptideStatus status =
        zv_ms1quant_peptide_status::PS_NOTPARTOFQUANTITATION;
    std::string component;
};

} // namespace zentavo
