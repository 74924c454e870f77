#pragma once

#include "kestrix/chemistry/mass_type.hpp"
#include "kestrix/config/custom_property.hpp"
#include "kestrix/config/partial_read.hpp"
#include "kestrix/http/connection_settings.hpp"
#include "kestrix/logging/errors.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zentavo {

class zv_modification;
class zv_modvector;
class zv_quant_component;
class zv_umod_configfile;

/// The masses from which those of peptides and their fragments are summed, and the `masses` file.
///
/// A peptide is a chain of residues (amino acids less water, the letters A to Z) between two
/// terminal groups: H at the N-terminus and OH at the C-terminus. The table is always complete:
/// whatever a file or Unimod does not give keeps its built-in value. Residue letters may be of
/// either case; other characters are ignored and have the mass 0.
///
/// The file has lines such as `A: 71.037114, 71.0779` and `HYDROGEN: 1.007825, 1.00794`, giving the
/// monoisotopic and the average mass. Its lines and comments are kept for saving. The setters of
/// residues and elements update them; modifications and isotopes change only the values.
///
/// Const members may be called from several threads.
class zv_masses : public zv_errors {
public:
    /// The built-in masses.
    zv_masses();

    /// Reads a local file or, given the URL of a server's CGI folder, that server's file.
    explicit zv_masses(const char* fileName, const zv_connection_settings* cs = nullptr);

    explicit zv_masses(const zv_umod_configfile& umod, bool useResidueDefaults = true);
    zv_masses(const zv_umod_configfile& umod, const zv_quant_component& component);

    void copyFrom(const zv_masses* src);

    /// Takes the masses of Unimod's amino acids and of its H, C, N and O. Residues that Unimod
    /// lacks get their built-in mass if `useResidueDefaults`, otherwise 0.
    void copyFrom(const zv_umod_configfile* umod, bool useResidueDefaults = true);

    /// Clears the errors and the file's lines and restores the built-in masses, the residues' only
    /// if `useResidueDefaults` (otherwise they become 0).
    void defaultValues(bool useResidueDefaults = true);

    /// Restores the built-in masses, and copies them into each array that is not null. The arrays
    /// hold 26, 26, 2, 2, 2, 2 and 1 values.
    void defaultMasses(double* residueMono, double* residueAvg, double* hydrogen, double* carbon,
                       double* nitrogen, double* oxygen, double* electron,
                       bool useResidueDefaults = true);

    /// From now on keeps the masses in the caller's arrays, which are sized as for `defaultMasses`,
    /// are filled with the built-in masses and must outlive their use. Null stands for the object's
    /// own storage, which is also what a copy uses.
    void setStorage(double* residueMono, double* residueAvg, double* hydrogen, double* carbon,
                    double* nitrogen, double* oxygen, double* electron);

    /// Starts afresh from the built-in masses. A line with a bad mass (outside 0 to 300) is
    /// recorded and skipped; an unknown line is recorded and ends the reading.
    void read_file();

    /// Clears the errors and replaces the file with the kept lines. If the last reading failed (an
    /// existing file could not be read, or an unknown line, a line too long or the server's status
    /// page ended the reading), the object lacks part of the file: then nothing is written, the
    /// error list keeps the reading's error and gains ERR_KTX_FAILED_TO_WRITE_FILE. To save such an
    /// object after mending it, clear its errors first (clearAllErrors()); reading again or
    /// defaultValues() lifts the refusal too.
    void save_file();
    void saveToString(std::string& text) const;

    std::string getFileName() const { return fileName_; }
    void setFileName(const char* fileName);
    zv_connection_settings getConnectionSettings() const { return connectionSettings_; }
    void setConnectionSettings(const zv_connection_settings& cs) { connectionSettings_ = cs; }

    /// Includes the residue's fixed modification, if it has one.
    double getResidueMass(MASS_TYPE type, char residue) const {
        const int index = kestrix_internal::residueIndex(residue);
        return index < 0 ? 0.0 : residues_[type][index];
    }

    /// The residue's mass in a fragment: less the neutral loss of its fixed modification.
    double getFragResidueMass(MASS_TYPE type, char residue) const {
        const int index = kestrix_internal::residueIndex(residue);
        return index < 0 ? 0.0 : fragmentResidues_[index][type];
    }

    /// Whether the residue carries a fixed modification.
    bool isResidueModified(char residue) const {
        const int index = kestrix_internal::residueIndex(residue);
        return index >= 0 && modified_[index];
    }

    double getHydrogenMass(MASS_TYPE type) const { return elements_[kHydrogen][type]; }
    double getCarbonMass(MASS_TYPE type) const { return elements_[kCarbon][type]; }
    double getNitrogenMass(MASS_TYPE type) const { return elements_[kNitrogen][type]; }
    double getOxygenMass(MASS_TYPE type) const { return elements_[kOxygen][type]; }
    double getElectronMass() const { return electron_[0]; }

    /// What the terminus's fixed modification adds to a peptide, and loses again in a fragment.
    double getNtermDelta(MASS_TYPE type) const { return nTerminus_.delta[type]; }
    double getCtermDelta(MASS_TYPE type) const { return cTerminus_.delta[type]; }
    double getNtermNeutralLoss(MASS_TYPE type) const { return nTerminus_.neutralLoss[type]; }
    double getCtermNeutralLoss(MASS_TYPE type) const { return cTerminus_.neutralLoss[type]; }

    /// The terminal group with its fixed modification.
    double getNterminalMass(MASS_TYPE type) const {
        return getHydrogenMass(type) + getNtermDelta(type);
    }
    double getCterminalMass(MASS_TYPE type) const {
        return getCtermDelta(type) + getHydrogenMass(type) + getOxygenMass(type);
    }

    /// Leaves the residue's fragment mass and modified flag as they are.
    void setResidueMasses(char residue, double mono, double avg);
    void setHydrogenMass(double mono, double avg);
    void setCarbonMass(double mono, double avg);
    void setNitrogenMass(double mono, double avg);
    void setOxygenMass(double mono, double avg);
    void setElectronMass(double mass);

    /// `mono` and `avg` are the masses of the whole modified terminal group, not the change.
    void setNtermModification(double mono, double avg, double nlMono, double nlAvg);
    void setCtermModification(double mono, double avg, double nlMono, double nlAvg);

    /// Adds the delta to each of `residues`, whether or not it is modified already.
    void setResidueModification(double deltaMono, double deltaAvg, double nlMono, double nlAvg,
                                const char* residues);

    /// Applies fixed modifications, those that every occurrence of their site carries, on top of
    /// the present masses, and returns those that it applied.
    ///
    /// One that conflicts with an earlier one or can only be variable is skipped; a null or
    /// empty one ends the work. Each such problem is recorded both here and in `errs`.
    zv_modvector applyFixedMods(const zv_modvector* mods, zv_errs* errs);

    /// Recomputes residues and elements from Unimod's compositions, with the isotopes that the
    /// quantitation component puts in place of elements (15N for N, say).
    void applyIsotopes(const zv_umod_configfile* umod, const zv_quant_component* component);

    /// Whether elements, electron, terminal groups and residues are exactly equal.
    bool isSame(const zv_masses& other, MASS_TYPE type) const;

private:
    using MassPair = kestrix_internal::MassPair;
    static constexpr int kResidueCount = kestrix_internal::kResidueCount;

    /// N values that live here or in a caller's array. Copying copies the values only.
    template <int N>
    class Storage {
    public:
        Storage() = default;
        Storage(const Storage& other) { *this = other; }
        Storage& operator=(const Storage& other) {
            other.copyTo(values_);
            return *this;
        }

        void placeAt(double* values) { values_ = values ? values : own_.data(); }
        void copyTo(double* target) const {
            for (int i = 0; target && i < N; ++i) {
                target[i] = values_[i];
            }
        }
        double& operator[](int i) { return values_[i]; }
        double operator[](int i) const { return values_[i]; }

    private:
        std::array<double, N> own_{};
        double* values_ = own_.data();
    };

    struct Terminus {
        MassPair delta;
        MassPair neutralLoss;
    };
    enum Element { kHydrogen, kCarbon, kNitrogen, kOxygen, kElementCount };

    MassPair residue(int index) const;
    MassPair element(int index) const;
    void storeResidue(int index, MassPair masses);
    void storeUnmodifiedResidue(int index, MassPair masses);
    void storeElement(int index, MassPair masses);
    void setElement(int index, MassPair masses);

    void clearLines();
    void writeLine(const char* name, MassPair masses);
    void writeAllLines();
    bool readLine(std::string_view line);
    std::optional<MassPair> getTwoMasses(std::string_view text, std::string_view line);

    bool applyToResidues(const zv_modification& mod);

    kestrix_internal::ByMassType<Storage<kResidueCount>> residues_;
    std::array<Storage<2>, kElementCount> elements_;
    Storage<1> electron_;
    std::array<MassPair, kResidueCount> fragmentResidues_{};
    std::array<bool, kResidueCount> modified_{};
    Terminus nTerminus_;
    Terminus cTerminus_;

    std::string fileName_;
    zv_customproperty lines_;
    zv_connection_settings connectionSettings_;
    kestrix_internal::PartialRead partialRead_;
};

} // namespace zentavo
