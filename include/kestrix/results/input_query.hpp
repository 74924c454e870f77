#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kestrix_internal {
class zv_inputquerybase;
}

namespace zentavo {

class zv_vorlexresfilebase;

/// One query as the search received it: a spectrum, where it came from, and any settings of its
/// own that override those of the search.
///
/// Values are read from the results file on first use and shared between copies of the object;
/// the file must outlive them all. Whatever the query lacks, and everything for a query number out
/// of range, reads as 0 or empty unless stated otherwise. Some texts are stored with "%20"-style
/// escapes, which `unescaped` removes. Nothing records an error, and only `getPeakCharge` throws on
/// a damaged file.
class zv_inputquery {
public:
    /// Queries are numbered from 1.
    zv_inputquery(const zv_vorlexresfilebase& resultsFile, int query);

    int getQueryNumber() const;
    std::string getStringTitle(bool unescaped) const;
    /// The position of the spectrum in the submitted data file, counted from 0; -1 if the file does
    /// not say. (Queries are numbered from 1 in order of mass.)
    int getIndex() const;
    /// The precursor charge as submitted, such as "2+".
    std::string getCharge() const;
    /// Reads "Average Charge 2.6" from the title; `charge` receives it rounded. Returns whether
    /// that is not 0.
    bool getAverageCharge(int* charge, double* value = nullptr) const;
    double getIonMobility() const;

    /// @name Peaks
    /// A spectrum is up to three lists of peaks (nearly always just list 1), each peak a
    /// mass-to-charge ratio and an intensity. Lists and peaks are numbered from 1.
    /// @{

    /// The number of peaks that the query states; 0 for a query without a spectrum.
    int getNumVals() const;
    /// Always 0.
    int getNumUsed() const { return 0; }
    int getNumberOfPeaks(int list) const;
    /// Pairs of mass and intensity, in the order of the file.
    std::vector<std::pair<double, double>> getPeakList(int list) const;
    double getPeakMass(int list, int peak) const;
    double getPeakIntensity(int list, int peak) const;
    /// 0 if the list has no charge for the peak. Throws `std::invalid_argument` if the stored
    /// charge is empty or no number, and `std::out_of_range` if it does not fit an int: a damaged
    /// file can make this call throw, unlike the others of a results file.
    int getPeakCharge(int list, int peak) const;
    double getTotalIonsIntensity() const;
    double getMassMin() const;
    double getMassMax() const;
    double getIntMin() const;
    double getIntMax() const;
    /// A list as text, "mass:intensity,...", or with charges "mass:intensity:charge,...".
    std::string getStringIons1(bool withCharges = false) const;
    std::string getStringIons2(bool withCharges = false) const;
    std::string getStringIons3(bool withCharges = false) const;

    /// @}
    /// @name Constraints
    /// Partial sequences, residue compositions and sequence tags, each numbered from 1 to 20.
    /// @{

    std::string getSeq(int number) const;
    std::string getComp(int number) const;
    std::string getTag(int number) const;

    /// @}
    /// @name Settings of this query alone
    /// @{

    /// The tolerance on the mass of the intact peptide.
    double getPepTol() const;
    std::string getPepTolUnits() const;
    /// The tolerance in query syntax, such as "peptol(2.0,Da)"; empty if the query has none.
    std::string getPepTolString() const;
    /// A results database stores the name plain, and `unescaped` changes nothing there.
    std::string getINSTRUMENT(bool unescaped = true) const;
    std::string getRULES() const;
    /// Whether the query states the mass range of internal fragments. An unstated limit is -1 in
    /// a text results file and 0 in a results database.
    bool hasINTERNALS() const;
    double getMinInternalMass() const;
    double getMaxInternalMass() const;
    /// The query's own ("local") variable modifications, separated by commas.
    std::string getIT_MODS(bool unescaped = true) const;
    int getNumberOfLocalVarMods() const;
    /// Numbered from 1.
    std::string getLocalVarModName(int number) const;
    /// Cuts a list of modification names at its commas.
    static std::vector<std::string> splitIT_MODS(std::string text);

    /// @}
    /// @name Origin
    /// A spectrum summed from several raw files has a value for each file's index; the index -1
    /// stands for the value that names no file. Retention times are in seconds.
    /// @{

    std::string getScanNumbers(int index = -1) const;
    void getScanNumbers(std::vector<int>& indexes, std::vector<std::string>& values) const;
    std::string getRawScans(int index = -1) const;
    void getRawScans(std::vector<int>& indexes, std::vector<std::string>& values) const;
    std::string getRetentionTimes(int index = -1) const;
    void getRetentionTimes(std::vector<int>& indexes, std::vector<std::string>& values) const;
    std::string getRawfile() const;
    std::string getLocus() const;

    /// @}

protected:
    explicit zv_inputquery(std::shared_ptr<kestrix_internal::zv_inputquerybase> source);

private:
    /// For language bindings, whose strings are UTF-16.
    std::wstring getStringTitleWide(bool unescaped) const;

    std::shared_ptr<kestrix_internal::zv_inputquerybase> source_;
};

} // namespace zentavo
