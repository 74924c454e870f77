#pragma once

#include "kestrix/chemistry/mass_type.hpp"

#include <memory>
#include <string>
#include <vector>

namespace kestrix_internal {
struct zv_searchparamsbase;
}

namespace zentavo {

class zv_vorlexresfilebase;

/// The settings with which a search was submitted, named as in the search form.
///
/// Usually reached through `zv_vorlexresfilebase::params()`. The values never change, so any
/// thread may read them. Masses are in daltons; a whole number that the search did not state is
/// mostly -1.
class zv_searchparams {
public:
    /// Whether a residue may carry a variable modification on top of a quantitation label.
    enum MULTI_SITE_MODS_MODE : unsigned int {
        MSM_NOT_PERMITTED = 0,
        MSM_EXCLUSIVE_PLUS_VARIABLE = 1
    };

    /// Reads the parameters from the file anew.
    explicit zv_searchparams(const zv_vorlexresfilebase& resultsFile);

    /// @name The search
    /// @{

    /// The title of the search.
    std::string getCOM() const;
    /// "PMF" (peptide mass fingerprint), "MIS" (MS/MS ions search) or "SQ" (sequence query).
    std::string getSEARCH() const;
    std::string getUSERNAME() const;
    std::string getUSEREMAIL() const;
    int getUSERID() const;
    /// The data file that was submitted.
    std::string getFILENAME() const;
    std::string getDATAURL() const;
    /// The format of the data file.
    std::string getFORMAT() const;
    std::string getFORMVER() const;
    /// Queries that were typed into the search form.
    std::string getQUE() const;
    /// The results file of the search that this one repeats.
    std::string getINTERMEDIATE() const;
    int getSUBCLUSTER() const;
    /// One "key=value" line for each parameter whose name starts with "_".
    std::string getAllUSERParams() const;
    /// One of the free fields USER00 to USER12, numbered from 0.
    std::string getUSERField(int index) const;

    /// @}
    /// @name What was searched
    /// @{

    int getNumberOfDatabases() const;
    std::string getTAXONOMY() const;
    /// The proteins to which the search was limited.
    std::string getACCESSION() const;
    /// The limit on the mass of a protein, in kDa.
    int getSEG() const;
    /// The name of the enzyme that cut the proteins into peptides.
    std::string getCLE() const;
    /// The number of cleavage sites that a peptide may span.
    int getPFA() const;
    /// Whether decoy sequences were searched too: 1, 0, or -1 when not stated.
    int getDECOY() const;
    /// Whether spectral libraries were searched: 1, 0, or -1 when not stated.
    int getLIBRARY_SEARCH() const;
    bool getERRORTOLERANT() const;
    /// For an error-tolerant search run on its own, the results file of the first pass.
    std::string getErrTolParentFilename() const;
    /// The name of a database. With n databases, n + 1 to 2n are the reference databases of
    /// spectral libraries.
    std::string getDB(int index = 1) const;

    /// @}
    /// @name How spectra were matched
    /// @{

    /// The tolerance on the mass of the intact peptide, in getTOLU() units.
    double getTOL() const;
    std::string getTOLU() const;
    /// The tolerance on the masses of fragments, in getITOLU() units.
    double getITOL() const;
    std::string getITOLU() const;
    /// How many carbon-13 peaks too high the measured mass may be.
    int getPEP_ISOTOPE_ERROR() const;
    /// The charge of queries that state none, such as "2+" or "2+ and 3+".
    std::string getCHARGE() const;
    double getPRECURSOR() const;
    std::string getINSTRUMENT() const;
    /// The numbers of the instrument's fragmentation rules, separated by commas.
    std::string getRULES() const;
    double getMinInternalMass() const;
    double getMaxInternalMass() const;
    /// Whether the search stated the mass range of internal fragments, which have lost both ends.
    bool hasINTERNALS() const;

    /// @}
    /// @name Reporting
    /// @{

    /// The number of hits to report; 0 or less leaves it to the significance threshold.
    int getREPORT() const;
    std::string getREPTYPE() const;
    bool getOVERVIEW() const;
    /// The false discovery rate asked for, in per cent.
    double getTARGET_FDR_PERCENT() const;
    /// Whether rescoring by Percolator was asked for: 1, 0, or -1 when not stated.
    int getPERCOLATE() const;
    std::vector<std::string> getML_ADAPTER_PARAM() const;
    /// The name of the quantitation method.
    std::string getQUANTITATION() const;
    /// The name of the crosslinking method.
    std::string getCROSSLINKING() const;
    bool getICAT() const;

    /// @}
    /// @name Masses
    /// @{

    /// "Monoisotopic", "Average" or empty.
    std::string getMASS() const;
    MASS_TYPE getMassType() const;
    double getCTermMass() const;
    double getNTermMass() const;
    double getHydrogenMass() const;
    double getOxygenMass() const;
    double getCarbonMass() const;
    double getNitrogenMass() const;
    double getElectronMass() const;
    /// The mass of a residue (an upper-case letter), with its fixed modification.
    double getResidueMass(char residue) const;

    /// @}
    /// @name Modifications
    /// A modification changes the mass of a residue by its *delta*: a fixed one always, a variable
    /// one perhaps. Each kind is numbered from 1; a number not in use gives 0 or an empty value.
    /// @{

    /// The names of the fixed modifications, separated by commas.
    std::string getMODS() const;
    /// The names of the variable modifications, separated by commas.
    std::string getIT_MODS() const;
    /// A `MULTI_SITE_MODS_MODE`.
    unsigned int getMULTI_SITE_MODS() const;

    std::string getVarModsName(int number) const;
    double getVarModsDelta(int number) const;
    /// The first of getVarModsNeutralLosses().
    double getVarModsNeutralLoss(int number) const;
    /// The masses that a modified fragment may lose.
    std::vector<double> getVarModsNeutralLosses(int number) const;
    /// The masses that the intact peptide may lose.
    std::vector<double> getVarModsPepNeutralLoss(int number) const;
    /// The losses from the intact peptide that must show in the spectrum.
    std::vector<double> getVarModsReqPepNeutralLoss(int number) const;

    std::string getFixedModsName(int number) const;
    double getFixedModsDelta(int number) const;
    double getFixedModsNeutralLoss(int number) const;
    std::string getFixedModsResidues(int number) const;

    /// The modifications that matches to a spectral library refer to.
    int getNumberOfLibraryMods() const;
    std::string getLibraryModName(int number) const;
    double getLibraryModDelta(int number) const;

    /// @}

private:
    friend class zv_vorlexresfilebase;

    explicit zv_searchparams(std::shared_ptr<const kestrix_internal::zv_searchparamsbase> record);

    /// Whether the search left the mass of this symbol unstated.
    bool isDefaultMass(std::string name) const;

    // For language bindings, whose strings are UTF-16.
    std::wstring getCOMWide() const;
    std::wstring getUSERNAMEWide() const;
    std::wstring getUSEREMAILWide() const;

    std::shared_ptr<const kestrix_internal::zv_searchparamsbase> record_;
};

} // namespace zentavo
