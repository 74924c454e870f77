#pragma once

#include "kestrix/chemistry/mass_type.hpp"
#include "kestrix/chemistry/modification_vector.hpp"
#include "kestrix/fragments/fragment.hpp"
#include "kestrix/logging/errors.hpp"
#include "kestrix/summary/peptide.hpp"

#include <memory>
#include <vector>

namespace kestrix_internal {
struct CalculatorState;
}

namespace zentavo {

class zv_enzyme;
class zv_fragmentvector;
class zv_masses;
class zv_vorlexresfilebase;

/// The mass calculator: it digests proteins into peptides, weighs peptides, and works out the
/// fragment ions that a peptide should show in a spectrum.
///
/// Build it from a search, or give it masses, an enzyme and modifications yourself. Setting it up
/// is costly and calculating is cheap, so keep one for all the matches of a search:
///
///     zv_aahelper calculator(summary, nullptr);
///     const zv_peptide match = summary.getPeptide(query, 1);
///     zv_fragmentvector ions;
///     zv_errs errors;
///     calculator.calcFragments(&match, zv_fragmentationrules::FRAG_Y_SERIES, false, 0, 2000,
///                              MASS_TYPE_MONO, &ions, &errors);
///     ions.addExperimentalData(&summary.getResfile(), query);
///
/// A *fixed* modification is on every occurrence of its site. A *variable* one may be there or not;
/// they are numbered from 1, and one that shares a site with a fixed one replaces it. A peptide of
/// L residues has L + 2 *columns*: 0 is the N-terminus, 1 to L the residues, L + 1 the C-terminus.
///
/// Set-up errors are recorded in the object, and while it is not valid it calculates no fragments.
/// The errors of a calculation go to its `errs`; null discards them.
///
/// An object is used by one thread at a time, const members included. Give each thread a copy.
class zv_aahelper : public zv_errors {
public:
    /// A modification can have several neutral losses, pieces that it sheds on fragmentation.
    enum FRAG_NL : int {
        /// The ions with the losses that the match names, by default each modification's first.
        FRAG_NL_PRIMARY = 0x01,
        /// The further ions that any other combination of losses gives. The two values are
        /// alternatives, not flags: anything else gives no ions.
        FRAG_NL_SECONDARY = 0x10,
    };

    /// The built-in masses, no enzyme and no modifications.
    zv_aahelper();

    /// Takes the masses, enzyme and modifications of a search. The file must outlive this object
    /// and its copies.
    ///
    /// `enzymeFileName`, which may be null, is read if the results file stores no enzyme. The
    /// schemas are pairs of namespace and XSD file; null means those that the results file uses.
    ///
    /// Files older than version 2.2 do not say where their variable modifications occur. That is
    /// learnt from the matches whose fragments are calculated.
    zv_aahelper(const zv_vorlexresfilebase& resfile, const char* enzymeFileName,
                const char* quantSchemaFileName = getDefaultQuantSchemas(),
                const char* unimodSchemaFileName = getDefaultUnimodSchema());

    /// Likewise from a summary, which must outlive this object too. Only this form can look up
    /// the modifications of error-tolerant and library matches, and mono-links.
    zv_aahelper(const zv_vorlexresults& results, const char* enzymeFileName,
                const char* quantSchemaFileName = getDefaultQuantSchemas(),
                const char* unimodSchemaFileName = getDefaultUnimodSchema());

    zv_aahelper(const zv_aahelper& src);
    zv_aahelper& operator=(const zv_aahelper& src);
    ~zv_aahelper();
    void copyFrom(const zv_aahelper* src);

    /// Returns to the built-in masses and forgets the enzyme, the modifications and the search.
    /// Recorded errors stay.
    void defaultValues();

    /// Where a server keeps its schemas. If they are not there, those built into the library serve.
    static const char* getDefaultQuantSchemas();
    static const char* getDefaultUnimodSchema();

    /// @name Set-up
    /// Arguments are copied.
    /// @{

    /// Call this before `setAvailableModifications`, which is what adds the fixed modifications.
    void setMasses(const zv_masses* masses);
    /// The masses in use, fixed modifications included.
    const zv_masses* getMasses() const;

    void setEnzyme(const zv_enzyme* enzyme);
    const zv_enzyme* getEnzyme() const;

    /// Replaces both lists; null is an empty one. A null or untitled modification, or one that
    /// needs residues and has none, is an error and ends its list.
    void setAvailableModifications(const zv_modvector* fixedMods, const zv_modvector* varMods);
    /// Those that could be applied.
    zv_modvector getFixedMods() const;
    /// Element i is variable modification i + 1. It is null if a search does not use that number,
    /// or names a modification that its file does not define.
    zv_modvector getVarMods() const;

    /// @}
    /// @name Digestion
    ///
    ///     calculator.startIteratePeptides(protein.c_str(), protein.size(), 1);
    ///     while (calculator.getNextPeptide())
    ///         use(calculator.getPepStart(), calculator.getPepEnd());
    ///
    /// Cells often remove a protein's initial M, so the place after it also starts peptides, and
    /// the M is a peptide of its own. Semi-specific peptides have at most 1000 residues. Each
    /// cutter of an independent enzyme digests the whole sequence in turn.
    /// @{

    /// Digests the first `length` residues. A missed cleavage is a place inside a peptide where
    /// the enzyme could have cut. Records an error if no enzyme is set.
    void startIteratePeptides(const char* sequence, int length, int maxMissed);
    /// False when there are no more.
    bool getNextPeptide();
    /// The positions of the current peptide's first and last residue, from 1.
    int getPepStart() const;
    int getPepEnd() const;
    int getMissed() const;
    void stopIteratePeptides();

    /// @}
    /// @name Peptides
    /// The peptide is residues `start` to `end` (from 1, both included) of a protein that has
    /// `sequenceLength` residues. A stretch that is not there is an error, and gives 0 or no match.
    /// @{

    /// The mass-to-charge ratio or, for charge 0, the neutral mass. `modCounts[i]` says how often
    /// variable modification i + 1 occurs; those that find no site are an error and are left out.
    /// 0 if there are more counts than modifications.
    double calcPeptideMZ(const char* sequence, int sequenceLength, int start, int end,
                         std::vector<int> modCounts, int charge, MASS_TYPE massType,
                         zv_errs* errs) const;

    /// A match to calculate fragments of. Each list has an entry for each column. `varMods` holds
    /// the modification's number or 0; one that does not fit its column is an error and is left
    /// out. `varModsNl`, which may be empty, holds 0 for the default neutral loss or n for the
    /// modification's nth required one.
    ///
    /// For an independent enzyme, missed cleavages are those of the cutter now digesting.
    zv_peptide createPeptide(const char* sequence, int sequenceLength, int start, int end,
                             std::vector<int> varMods, std::vector<int> varModsNl, int charge,
                             MASS_TYPE massType, zv_errs* errs) const;

    /// With a second modification on each column; `summedMods` may be empty.
    zv_peptide createPeptide(const char* sequence, int sequenceLength, int start, int end,
                             std::vector<int> varMods, std::vector<int> varModsNl,
                             std::vector<int> summedMods, std::vector<int> summedModsNl, int charge,
                             MASS_TYPE massType, zv_errs* errs) const;

    /// Joins two linear matches by exactly one link, from an unmodified column of `alpha` to one of
    /// `beta`. Anything else is an error and gives no match.
    zv_peptide createCrosslinkedPeptide(const zv_peptide& alpha, const zv_peptide& beta,
                                        const zv_linker_site_vector& links, zv_errs* errs) const;

    /// @}
    /// @name Fragments
    /// These replace `fragments`, which may be null, with the ions of one series (a
    /// `zv_fragmentationrules::FRAG_SERIES`) whose m/z is from `minMass` to `maxMass`.
    ///
    /// Ions come in the order of their breaks from the N-terminus: b(1) is first and y(1) last.
    /// No break lies inside a loop link. A crosslinked match gives alpha's ions, then beta's, and
    /// those that hold the linked site carry the linker and the whole other peptide.
    ///
    /// A failure leaves no ions. A modification that cannot be placed is an error but no failure:
    /// the ions are calculated without it. So check `errs` even after success.
    /// @{

    /// Returns the ions' m/z values. Their charge is 1 or 2, with the sign of the match's.
    /// Immonium, internal, d, v and w ions cannot be doubly charged.
    std::vector<double> calcFragments(const zv_peptide* peptide, int seriesID, bool doubleCharged,
                                      double minMass, double maxMass, MASS_TYPE massType,
                                      std::vector<zv_fragment>* fragments, zv_errs* errs,
                                      FRAG_NL fragNlType = FRAG_NL_PRIMARY) const;
    std::vector<double> calcFragments(const zv_peptide* peptide, int seriesID, bool doubleCharged,
                                      double minMass, double maxMass, MASS_TYPE massType,
                                      zv_fragmentvector* fragments, zv_errs* errs,
                                      FRAG_NL fragNlType = FRAG_NL_PRIMARY) const;

    /// Any series at any charge; 0 gives neutral masses. False on failure.
    bool calcFragmentsEx(const zv_peptide* peptide, int seriesID, int fragCharge, double minMass,
                         double maxMass, MASS_TYPE massType, std::vector<zv_fragment>* fragments,
                         zv_errs* errs, FRAG_NL fragNlType = FRAG_NL_PRIMARY) const;
    bool calcFragmentsEx(const zv_peptide* peptide, int seriesID, int fragCharge, double minMass,
                         double maxMass, MASS_TYPE massType, zv_fragmentvector* fragments,
                         zv_errs* errs, FRAG_NL fragNlType = FRAG_NL_PRIMARY) const;

    /// @}

private:
    zv_errs* getLog() const { return getErrorHandler(); }

    std::unique_ptr<kestrix_internal::CalculatorState> state_;
};

} // namespace zentavo
