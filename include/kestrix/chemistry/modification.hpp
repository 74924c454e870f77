#pragma once

#include "kestrix/chemistry/mass_type.hpp"
#include "kestrix/config/custom_property.hpp"

#include <array>
#include <bitset>
#include <memory>
#include <string>
#include <vector>

namespace kestrix_internal {
class ModificationGenerator;
class ModificationReader;
} // namespace kestrix_internal

namespace zentavo {

class zv_masses;
class zv_umod_configfile;

/// Where a modification can occur.
enum MOD_TYPE {
    MOD_TYPE_RESIDUE = 0,           ///< on its residues, anywhere
    MOD_TYPE_N_TERM = 1,            ///< at the start of a peptide
    MOD_TYPE_C_TERM = 2,            ///< at the end of a peptide
    MOD_TYPE_N_PROTEIN = 3,         ///< at the start of a protein
    MOD_TYPE_C_PROTEIN = 4,         ///< at the end of a protein
    MOD_TYPE_N_TERM_RESIDUE = 5,    ///< at the start of a peptide that begins with its residues
    MOD_TYPE_C_TERM_RESIDUE = 6,    ///< at the end of a peptide that ends with its residues
    MOD_TYPE_N_PROTEIN_RESIDUE = 7, ///< likewise at the start of a protein
    MOD_TYPE_C_PROTEIN_RESIDUE = 8, ///< likewise at the end of a protein
    MOD_TYPE_______LAST = 9,
};

/// A chemical change to a peptide, as searches name it: "Oxidation (M)", "Acetyl (N-term)".
///
/// It adds a mass, the delta, at its sites. A neutral loss is a mass that the modified site may
/// shed again when the peptide is fragmented; a peptide neutral loss is shed by the intact peptide;
/// an ignore mass is a peak, caused by the modification, that scoring leaves out.
///
/// The base class holds the entry's lines in `mod_file`; the setters keep them in step. Set the
/// type first, then the residues, then the masses. Residue letters may be of either case; other
/// characters are ignored. Const members may be called from several threads.
class zv_modification : public zv_customproperty {
public:
    /// `masses`, which is copied, supplies the unmodified residues and termini that convert between
    /// deltas and whole masses. Null means the built-in masses.
    explicit zv_modification(const zv_masses* masses = nullptr);

    void copyFrom(const zv_modification* src);

    /// Clears everything and returns to the built-in masses.
    void defaultValues();

    /// Becomes the modification that Unimod lists as `name`, such as "Phospho (ST)", with Unimod's
    /// masses. False, with default values, if there is none.
    ///
    /// The long-list and error-tolerant flags stay on; zv_modvector takes them from Unimod too.
    bool getFromUnimod(const char* name, const zv_umod_configfile* unimod);

    /// Masses that are already set are not recomputed.
    void setMassFile(const zv_masses* masses);
    void copyMassFile(const zv_masses* masses) { setMassFile(masses); }
    const zv_masses* getMassFile() const { return masses_.get(); }

    std::string getTitle() const { return title_; }
    void setTitle(const char* title);

    /// Unimod's word for the origin, such as "Post-translational"; empty unless made from Unimod.
    std::string getClassification() const { return classification_; }

    /// A MOD_TYPE. Changing it removes the lines that give the sites, until masses are set again.
    int getModificationType() const { return type_; }
    void setModificationType(int type);

    /// Setting the delta recomputes the modified residues' or terminus's masses.
    double getDelta(MASS_TYPE type) const { return delta_[type]; }
    void setDelta(double mono, double avg);

    /// The whole modified terminal group. Setting it recomputes the delta, and has no effect unless
    /// the modification's type lies at that terminus.
    double getNTerminusMass(MASS_TYPE type) const { return nTerminus_[type]; }
    void setNTerminusMass(double mono, double avg);
    double getCTerminusMass(MASS_TYPE type) const { return cTerminus_[type]; }
    void setCTerminusMass(double mono, double avg);

    int getNumberOfModifiedResidues() const { return static_cast<int>(residues_.count()); }

    /// Counts from 0 in alphabetical order; '\0' if there is no such residue.
    char getModifiedResidue(int index) const;

    bool isResidueModified(char residue) const {
        const int index = kestrix_internal::residueIndex(residue);
        return index >= 0 && residues_[index];
    }

    /// The whole modified residue. Kept for MOD_TYPE_RESIDUE only.
    double getResidueMass(MASS_TYPE type, char residue) const;

    /// For MOD_TYPE_RESIDUE the masses, those of the whole modified residue, also set the delta.
    /// Other types ignore them.
    void appendModifiedResidue(char residue, double mono, double avg);
    void clearModifiedResidues();

    /// The lists of one kind of loss run in parallel. When they are set, the monoisotopic list
    /// decides the length: a missing average counts as 0 and a missing flag as required.
    const std::vector<double>& getNeutralLoss(MASS_TYPE type) const { return neutralLosses_[type]; }
    const std::vector<bool>& getNeutralLossRequired() const { return neutralLossRequired_; }
    void setNeutralLoss(std::vector<double> mono, std::vector<double> avg,
                        std::vector<bool> required);
    const std::vector<double>& getPepNeutralLoss(MASS_TYPE type) const { return pepLosses_[type]; }
    void setPepNeutralLoss(std::vector<double> mono, std::vector<double> avg);
    const std::vector<double>& getReqPepNeutralLoss(MASS_TYPE type) const {
        return requiredPepLosses_[type];
    }
    void setReqPepNeutralLoss(std::vector<double> mono, std::vector<double> avg);

    int getNumberOfIgnoreMasses() const { return static_cast<int>(ignoreMasses_.mono.size()); }

    /// Counts from 0; 0.0 if there is no such mass.
    double getIgnoreMass(MASS_TYPE type, int index) const;
    void appendIgnoreMass(double mono, double avg);
    void clearIgnoreMasses();

    /// A search form offers a short list of common modifications, those not hidden, and a long one.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool inShortList() const { return !hidden_; }
    void setInShortList(bool shown) { setHidden(!shown); }
    bool inLongList() const { return inLongList_; }
    void setInLongList(bool shown) { inLongList_ = shown; }

    /// Whether an error-tolerant search, a second pass that tries unexpected modifications, uses
    /// it.
    bool inErrorTolerant() const { return inErrorTolerant_; }
    void setInErrorTolerant(bool used) { inErrorTolerant_ = used; }

    /// Whether it stands for one amino acid's being replaced by another.
    bool isSubstitution() const { return substitution_; }

    /// A cross-linker joins two peptides, a loop-linker two sites of one peptide, and a mono-linker
    /// is attached at one end only. Becoming a cross-linker or mono-linker drops every neutral
    /// loss, though not its line.
    bool isCrossLinker() const { return crossLinker_; }
    void setIsCrossLinker(bool crossLinker);
    bool isGeneratedMonoLinker() const { return generatedMonoLinker_; }
    void setIsGeneratedMonoLinker(bool monoLinker);
    bool isLoopLinker() const { return loopLinker_; }
    void setIsLoopLinker(bool loopLinker) { loopLinker_ = loopLinker; }

    /// Unimod lists a linker's forms as neutral losses. These give the form's code, the codes that
    /// it pairs with, and its place among those losses (-1 if it is not such a form).
    std::string getCode() const { return code_; }
    void setCode(std::string code);
    std::string getPairsWith() const { return pairsWith_; }
    void setPairsWith(std::string pairsWith);
    int getPositionInUnimodAsNeutralLoss() const { return positionInUnimod_; }
    void setPositionInUnimodAsNeutralLoss(int position) { positionInUnimod_ = position; }

    /// The two halves of the title, such as "Xlink:DSS" and " (K)", for `getMonoLinkTitle`.
    void setTitleSource(const char* unimodTitle, const char* sites);

    /// The title with a mono-linker's code between its halves: "Xlink:DSS[W] (K)". The plain title
    /// if there is no title source.
    std::string getMonoLinkTitle() const;

    /// Rewrites the entry's lines from its values. Comments stay.
    void setCustomProperty();

private:
    friend class kestrix_internal::ModificationGenerator;
    friend class kestrix_internal::ModificationReader;
    friend class zv_modfile;

    using MassPair = kestrix_internal::MassPair;
    using MassLists = kestrix_internal::ByMassType<std::vector<double>>;

    /// A copy of `masses`; for null, the one built-in table that all modifications share.
    static std::shared_ptr<const zv_masses> share(const zv_masses* masses);

    MassPair unmodifiedResidue(int index) const;
    MassPair unmodifiedTerminus() const;
    void storeTerminus(MassPair masses);
    void setTerminusMass(MassPair masses);
    void deleteSiteLines();
    void writeSiteLines();
    void appendLine(const char* name, const std::string& value);
    void writeLossLines(const char* name, const MassLists& losses);
    void dropLosses();

    std::shared_ptr<const zv_masses> masses_;
    std::string title_;
    std::string classification_;
    int type_ = MOD_TYPE_RESIDUE;
    MassPair delta_;
    MassPair nTerminus_;
    MassPair cTerminus_;
    std::bitset<kestrix_internal::kResidueCount> residues_;
    std::array<MassPair, kestrix_internal::kResidueCount> residueMasses_{};

    MassLists neutralLosses_;
    std::vector<bool> neutralLossRequired_;
    MassLists pepLosses_;
    MassLists requiredPepLosses_;
    MassLists ignoreMasses_;

    bool hidden_ = false;
    bool inLongList_ = true;
    bool inErrorTolerant_ = true;
    bool substitution_ = false;

    bool crossLinker_ = false;
    bool generatedMonoLinker_ = false;
    bool loopLinker_ = false;
    int positionInUnimod_ = -1;
    std::string code_;
    std::string pairsWith_;
    std::string unimodTitle_;
    std::string titleSites_;
};

} // namespace zentavo
