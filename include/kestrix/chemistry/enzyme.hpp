#pragma once

#include "kestrix/chemistry/mass_type.hpp"
#include "kestrix/config/custom_property.hpp"

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {
class EnzymeReader;
}

namespace zentavo {

class zv_errs;

/// One enzyme: where it cuts a protein into peptides.
///
/// Trypsin, for instance, cuts after K or R (its cleavage residues) unless P (its restriction
/// residue) follows. An enzyme may have several such rules ("cutters"). They are numbered from 0,
/// all N-terminal ones before the C-terminal ones, whatever the order in which they were added.
///
/// The base class holds the entry's lines in the enzymes file; the setters keep them in step.
/// Const members may be called from several threads.
class zv_enzyme : public zv_customproperty {
public:
    enum cuttertype {
        UNDEFINED_CUTTER = 0,
        NTERM_CUTTER = 1, ///< cuts before its cleavage residue
        CTERM_CUTTER = 2, ///< cuts after its cleavage residue
    };

    zv_enzyme();

    void copyFrom(const zv_enzyme* src);
    void defaultValues();

    /// "None", in any letter case, marks the entry that stands for cutting anywhere.
    std::string getTitle() const { return title_; }
    void setTitle(const char* title);

    /// Whether each cutter digests a sample of its own, rather than all acting together.
    bool isIndependent() const { return independent_; }
    void setIndependent(bool independent);

    /// Whether only one end of a peptide needs to be a place where the enzyme cuts.
    bool isSemiSpecific() const { return semiSpecific_; }
    void setSemiSpecific(bool semiSpecific);

    /// The residues are upper-case letters. Any type but NTERM_CUTTER counts as CTERM_CUTTER.
    void addCutter(cuttertype type, const char* cleave, const char* restrict);

    /// Also ends the enzyme's being independent.
    void clearAllCutters();

    int getNumberOfCutters() const { return static_cast<int>(cutters_.size()); }

    /// UNDEFINED_CUTTER for a cutter that does not exist.
    cuttertype getCutterType(int cutter) const;

    /// The residues in alphabetical order; empty for a cutter that does not exist.
    std::string getCleave(int cutter) const;
    std::string getRestrict(int cutter) const;

    /// Whether cutter `cutter` cuts between the two residues; letter case is ignored.
    /// False for a cutter that does not exist and for characters that are not letters.
    bool canCleave(int cutter, char before, char after) const {
        const int left = kestrix_internal::residueIndex(before);
        const int right = kestrix_internal::residueIndex(after);
        if (left < 0 || right < 0 || !hasCutter(cutter)) {
            return false;
        }
        const Cutter& rule = cutters_[cutter];
        return rule.type == NTERM_CUTTER ? rule.cleave['A' + right] && !rule.restrict['A' + left]
                                         : rule.cleave['A' + left] && !rule.restrict['A' + right];
    }

    /// Whether the definition makes sense; each problem is recorded in `errs`. Reading a file does
    /// not check this.
    bool verifyEnzyme(zv_errs* errs) const;
    bool isValid() const;

private:
    friend class kestrix_internal::EnzymeReader;

    /// Indexed by byte, since `verifyEnzyme` has to see characters that are no residues.
    using CharacterSet = std::bitset<256>;
    struct Cutter {
        cuttertype type;
        CharacterSet cleave;
        CharacterSet restrict;
    };

    bool hasCutter(int cutter) const { return static_cast<std::size_t>(cutter) < cutters_.size(); }
    void insertCutter(cuttertype type, std::string_view cleave, std::string_view restrict);
    void makeCustomPropIndexed();

    std::string title_;
    bool semiSpecific_ = false;
    bool independent_ = false;
    std::vector<Cutter> cutters_;
};

} // namespace zentavo
