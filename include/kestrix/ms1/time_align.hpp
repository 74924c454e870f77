#pragma once

#include "kestrix/logging/errors.hpp"
#include "kestrix/ms1/time_align_limits.hpp"
#include "kestrix/platform/handle.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kestrix_internal {
class zv_XMLElement;
class zv_XMLHelper;
class zv_XmlWriter;
} // namespace kestrix_internal

namespace zentavo {

class zv_errs;
class zv_tinycdb;
class zv_ms1quant_time_align_body;

/// The retention-time alignment of the raw files (sub-projects) of a precursor quantitation.
///
/// A peptide elutes at different times in different raw files. Every raw file belongs to one
/// fraction, and the raw files of a fraction are aligned to a common ("consensus") time scale. The
/// alignment keeps, for every raw file, m/z bin and point of an integer retention-time grid, the
/// shift from the raw file's time to the consensus time, and can answer at which time a feature
/// seen in one raw file is to be sought in another (`getRToffset`), how wide a chromatographic
/// feature is expected to be (`getEstimatedFeatureWidth`) and how good each raw file's alignment
/// is (`getEvaluation`).
///
/// m/z bins: the bin number of an m/z is the m/z truncated to an integer and divided by the bin
/// size (12 by default) with integer division, so m/z 600.9 and 611.99 are in bin 50 and 612.0 in
/// bin 51. Within a fraction, bin index b stands for bin number b + the fraction's least bin
/// number, and grid point t for retention time t, in the producer's unit of time.
///
/// Numbering differs between operations: `getRToffset` takes raw files from 0,
/// `getEstimatedFeatureWidth` and `getEvaluation` sub-projects from 1; shared-peptide counts and
/// warning keys are whatever their producer stored.
///
/// The producer of the alignment fills it through the setters and the tables returned by
/// reference, or it is loaded from a constant database, an MS1 results XML file or a file of its
/// own. Lookups answer 0 while the status is `ST_TA_NO_DATA`.
///
/// Copies share one body and one error list, which lives as long as any of them: messages of a
/// copy are seen through all. Problems are recorded there as warnings, never thrown. An alignment
/// belongs to one thread at a time.
// The error list comes first, as the one base that Java sees; the handle has no public member.
class zv_ms1quant_time_align : public zv_errors, public zv_handle {
public:
    /// Where the data came from. A status is an int, since a caller may set any.
    enum status_t : int {
        ST_TA_NO_DATA = 0,         ///< "No data"
        ST_TA_LOADED_FROM_XML = 1, ///< "Data loaded from xml file"
        ST_TA_LOADED_FROM_CDB = 2, ///< "Data loaded from cdb file"
        ST_TA_CALCULATED = 3,      ///< "Data set by recent calculations"
    };

    /// The kinds of warning a producer records; `TA_WM_LAST` counts them.
    enum warningMessage_t {
        TA_WM_NO_SHARED_PEPTIDES_BETWEEN_P1_AND_P2 = 0,
        TA_WM_LOW_NUM_SHARED_PEPTIDES_BETWEEN_P1_AND_P2 = 1,
        TA_WM_SUBPRJ_HAS_NO_SHARED_PEPTIDES = 2,
        TA_WM_USER_SPEC_AUTO_BUT_USING_UNSUPERVISED = 3,
        TA_WM_LAST = 4,
    };

    /// Shifts per raw file, per bin index, per grid point.
    using ShiftTable = std::vector<std::vector<std::vector<double>>>;
    /// Feature widths per raw file, per bin index, by retention time.
    using WidthTable = std::vector<std::vector<std::map<double, double>>>;

    /// No data, algorithm 1 "Unsupervised", no raw files.
    explicit zv_ms1quant_time_align(std::int32_t binSize = 12);
    /// A new body holding copies of the tables of `body`; limits are shared with it.
    explicit zv_ms1quant_time_align(const zv_ms1quant_time_align_body& body);
    zv_ms1quant_time_align(const zv_ms1quant_time_align& other);
    zv_ms1quant_time_align(zv_ms1quant_time_align&& other);
    zv_ms1quant_time_align& operator=(const zv_ms1quant_time_align& other);
    ~zv_ms1quant_time_align() override;

    zv_ms1quant_time_align_body& body();
    const zv_ms1quant_time_align_body& body() const;

    status_t getStatus() const;
    void setStatus(status_t status);
    /// The status's text, or "Invalid status".
    std::string getStatusAsText() const;
    std::int32_t getBinSize() const;
    std::string getAlgorithmName() const;
    void setAlgorithmName(const char* name);

    /// The fraction of each raw file, raw files from 0.
    std::vector<std::int32_t> getSubProjectToFractionMap() const;
    /// The raw files (from 0, ascending) of each fraction.
    std::map<std::int32_t, std::vector<std::int32_t>> getFractionToSubProjectMap() const;

    /// The limits of a fraction, for the caller to fill. A fraction that has none is recorded and
    /// answered with default limits of this object's own, new at each such call.
    zv_ms1quant_time_align_limits& getCombinedLimits(std::int32_t fraction);
    /// The same, sharing the limits' body; a missing fraction gives new default limits.
    zv_ms1quant_time_align_limits getCombinedLimits(std::int32_t fraction) const;

    /// The shifts from each raw file's time to the consensus time: entry [p][b][t] is s such that
    /// time t of raw file p, for an m/z in bin index b, is consensus time t + s.
    ShiftTable& getFinalResults();
    const ShiftTable& getFinalResults() const;
    /// The shifts back: entry [p][b][c] is v such that consensus time c is time c + v of raw file
    /// p. Empty unless computed by `calculateFromConsensuValues` or loaded.
    ShiftTable& getShiftsFromConsensus();
    const ShiftTable& getShiftsFromConsensus() const;
    /// Estimated feature widths along the retention time, per raw file and bin index.
    WidthTable& getFeatureWidths();
    /// One average chromatogram width per raw file, used in place of the feature widths from now.
    void setAverageFeatureWidths(const std::vector<double>& widths);

    /// 0 for a pair that has no count.
    std::int32_t getNumSharedPeptides(std::int32_t a, std::int32_t b) const;
    /// Stores the count for (a, b) and (b, a).
    void setNumSharedPeptides(std::int32_t a, std::int32_t b, std::int32_t count);
    std::int32_t getMaxPossibleSharedPeptides(std::int32_t subProject) const;
    void setMaxPossibleSharedPeptides(std::int32_t subProject, std::int32_t count);

    /// The text stored under `key`, empty when there is none; key -1 gives all texts of the kind
    /// one after the other in order of key. A kind that does not exist gives a text that says so.
    std::string getWarningMessages(warningMessage_t kind, std::int32_t key) const;
    /// Keeps the first text stored under a key; a kind that does not exist is ignored.
    void setWarningMessages(warningMessage_t kind, std::int32_t key, const std::string& text);

    /// The evaluation of sub-project `n` (from 1): mean and standard deviation of the retention
    /// time errors and their Pearson coefficient, before ("raw") and after alignment. False, with
    /// every output 0, when there is none or no data.
    bool getEvaluation(std::int32_t n, double& meanErrorsRaw, double& meanErrorsAligned,
                       double& stddevErrorsRaw, double& stddevErrorsAligned,
                       double& pearsonCoefficientRaw, double& pearsonCoefficientAligned) const;

    /// What to add to retention time `rt` of raw file `other` (from 0) to get the time at which a
    /// feature of that m/z elutes in raw file `self` (from 0): through the consensus, by the shift
    /// tables. Times and bins outside the tables take the nearest entry, which is recorded. 0.0
    /// for two equal raw files, without data, and for a raw file that the tables do not have
    /// (recorded).
    double getRToffset(std::int32_t self, std::int32_t other, double rt, double mz) const;

    /// The expected width of a feature of sub-project `subProject` (from 1) at an m/z and a
    /// retention time: the sub-project's average width if there are any, else the width stored at
    /// the nearest retention time of its bin. 0.0 without data or for an unknown sub-project.
    double getEstimatedFeatureWidth(std::int32_t subProject, double mz, double rt) const;

    /// Fills the shifts back from the consensus by inverting the shifts to it. False, with a
    /// message, when they exist already and `force` is false, or when there is nothing to invert.
    bool calculateFromConsensuValues(bool force);

    /// Writes the alignment as a file of its own, replaced in one step; the old file stays when
    /// the save fails. The schema directory is not used.
    bool saveXmlFile(const std::string& fileName, const std::string& schemaDirectory) const;
    /// Reads a file of its own, validated against "plintor_time_align_1.xsd" in
    /// `schemaDirectory`, which ends with a separator or is empty. On success the status becomes
    /// `ST_TA_LOADED_FROM_XML`, otherwise `ST_TA_NO_DATA` with what was read so far.
    bool loadXmlFile(const std::string& fileName, const std::string& schemaDirectory);

protected:
    /// For n from 1; grows the list of evaluations as needed.
    void setEvaluation(std::int32_t n, double meanErrorsRaw, double meanErrorsAligned,
                       double stddevErrorsRaw, double stddevErrorsAligned,
                       double pearsonCoefficientRaw, double pearsonCoefficientAligned);
    /// Gives raw file i the fraction `fractions[i]`, and each new fraction default limits.
    void setUpFractions(const std::vector<std::int32_t>& fractions);

private:
    void shareErrors();
};

/// The data of `zv_ms1quant_time_align`, and its stored forms.
///
/// Constant database: records "TA_Params", "TA_Fraction:"i, "TA_Limits:"f, "TA_Evaluation:"i,
/// "TA_NumSharedPeps:", "TA_NumUniqePeps:", "TA_Warnings:"k, "TA_AverageFeatureWidths:" and, per
/// raw file p and bin index b, "TA_Shifts:"p":"b, "TA_FromShifts:"p":"b and "TA_Widths:"p":"b,
/// each a cache stream that begins with its version.
///
/// XML: the children of a "timeAlignment" element: "parameters", one "rawfile" a raw file, one
/// "limits" a fraction, one "evaluation" a raw file, and one "shifts" a raw file and bin, holding
/// the non-zero grid points as "shift" and "shiftFrom" and the widths as "featureWidth". Every
/// value is an attribute; doubles carry a bit-exact "_b" twin.
class zv_ms1quant_time_align_body : public zv_body {
public:
    using ShiftTable = zv_ms1quant_time_align::ShiftTable;
    using WidthTable = zv_ms1quant_time_align::WidthTable;

    /// Bits of `flags`. Bit 1 is set in every new alignment and kept; it has no meaning.
    static constexpr std::int32_t FLAG_INITIAL = 1;
    static constexpr std::int32_t FLAG_FROM_CONSENSUS_SHIFTS = 2;
    static constexpr std::int32_t FLAG_AVERAGE_FEATURE_WIDTHS = 4;
    static constexpr std::int32_t FLAG_EVALUATION = 8;
    static constexpr std::int32_t FLAG_SHARED_PEPTIDES = 16;

    /// The quality of one raw file's alignment, before ("raw") and after it.
    struct Evaluation {
        double meanErrorsRaw = 0;
        double meanErrorsAligned = 0;
        double stddevErrorsRaw = 0;
        double stddevErrorsAligned = 0;
        double pearsonCoefficientRaw = 0;
        double pearsonCoefficientAligned = 0;
        bool operator==(const Evaluation&) const = default;
    };

    explicit zv_ms1quant_time_align_body(std::int32_t binSize = 12);

    /// Gives raw file i the fraction `fractions[i]`, and each new fraction default limits.
    /// Limits of fractions no longer used stay.
    void setUpFractions(const std::vector<std::int32_t>& fractions);
    /// Gives the tables their shape from the fractions and their limits, all zeros and empty maps.
    /// Limits that span no bin or no grid point give no rows.
    void allocateArrays();

    /// The fraction's limits; a missing one is recorded and answered as in the handle.
    zv_ms1quant_time_align_limits& getCombinedLimits(std::int32_t fraction);
    zv_ms1quant_time_align_limits getCombinedLimits(std::int32_t fraction) const;
    /// The bin number of an m/z; 0 for a bin size of 0.
    std::int32_t binNumber(double mz) const;

    /// Adds the records to a constant database being created, bringing `flags` up to date first.
    /// False when one was refused; the others are added all the same.
    bool saveToCdb(zv_tinycdb& file);
    /// Reads the records. True when nothing was wrong, also when the file holds no alignment;
    /// then the status is `ST_TA_LOADED_FROM_CDB`, unless there was none. Damaged records are
    /// recorded and fail the load, as do counts, sizes and a bin size that cannot be right.
    bool loadFromCdb(zv_tinycdb& file);

    /// Writes the children of `parent`, a "timeAlignment" element. True.
    bool saveToXml(kestrix_internal::zv_XmlWriter& xml,
                   const kestrix_internal::zv_XMLElement& parent) const;
    /// Reads the children of a "timeAlignment" element, each named `prefix` (such as "ta:") and
    /// its name. True; problems are recorded. The status is left as it was.
    bool loadFromXml(kestrix_internal::zv_XMLHelper& xml,
                     const kestrix_internal::zv_XMLElement& element, const std::string& prefix);

    /// Where every message of the alignment goes; shared by the handles and bodies copied.
    std::shared_ptr<zv_errs> errors;
    std::int32_t binSize;
    std::int32_t algorithmVersion = 1;
    std::string algorithmName = "Unsupervised";
    std::int32_t numRawFiles = 0;
    zv_ms1quant_time_align::status_t status = zv_ms1quant_time_align::ST_TA_NO_DATA;
    std::vector<std::int32_t> subProjectToFraction;
    std::map<std::int32_t, std::vector<std::int32_t>> fractionToSubProjects;
    ShiftTable shiftsToConsensus;
    ShiftTable shiftsFromConsensus;
    WidthTable featureWidths;
    std::vector<double> averageFeatureWidths;
    std::map<std::int32_t, zv_ms1quant_time_align_limits> combinedLimits;
    std::vector<Evaluation> evaluation;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> numSharedPeptides;
    std::map<std::int32_t, std::int32_t> maxPossibleSharedPeptides;
    std::vector<std::map<std::int32_t, std::string>> warningMessages =
        std::vector<std::map<std::int32_t, std::string>>(zv_ms1quant_time_align::TA_WM_LAST);
    std::int32_t flags = FLAG_INITIAL | FLAG_EVALUATION;

private:
    // What a miss of `getCombinedLimits` answers: one of this body's own, so that a caller that
    // fills it changes nothing elsewhere.
    zv_ms1quant_time_align_limits missingLimits_;
};

} // namespace zentavo
