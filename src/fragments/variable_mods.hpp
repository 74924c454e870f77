#pragma once

#include "chemistry/modifications/site_kinds.hpp"
#include "kestrix/chemistry/modification.hpp"

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

/// What a modification does to a site, measured from masses that hold the fixed modifications.
struct ModEffect {
    ModEffect() = default;
    /// For a site without a fixed modification.
    explicit ModEffect(const zentavo::zv_modification& mod);

    bool isOnResidue() const { return type == zentavo::MOD_TYPE_RESIDUE; }
    Terminus terminus() const { return siteKindOf(type).terminus; }
    bool modifies(char residue) const;
    void addResidue(char residue);

    /// For a terminal modification: whether the peptide has the residue it may need at that end.
    bool acceptsEndOf(std::string_view peptide) const;

    std::string title;
    std::string monoLinkTitle;
    int type = zentavo::MOD_TYPE_RESIDUE;
    std::bitset<kResidueCount> residues;
    MassPair delta;
    ByMassType<std::vector<double>> losses;
    std::vector<bool> lossIsRequired;
};

/// A variable modification, ready for calculation.
///
/// It replaces whatever fixed modification its site has, so its effect can differ from one of its
/// residues to the next.
class VariableMod {
public:
    /// `masses` hold the fixed modifications.
    VariableMod(const zentavo::zv_modification& mod, const zentavo::zv_masses& masses);

    /// The only effect, unless the modification shares residues with a fixed one.
    const ModEffect& mainEffect() const { return effects_.front(); }

    /// Null unless this is a modification of that residue, anywhere in a peptide.
    const ModEffect* effectOn(char residue) const;

    /// The flags of the modification's own neutral losses.
    const std::vector<bool>& lossIsRequired() const { return lossIsRequired_; }

private:
    std::vector<ModEffect> effects_;
    std::vector<bool> lossIsRequired_;
};

/// Variable modifications by number, from 1. A number whose modification is unknown or unusable
/// stays vacant, so that the later ones still mean what they mean in a match.
class VariableMods {
public:
    /// False, leaving the number vacant, if the modification needs residues and has none.
    bool append(const zentavo::zv_modification& mod, const zentavo::zv_masses& masses);
    void appendVacancy() { slots_.emplace_back(); }

    int count() const { return static_cast<int>(slots_.size()); }

    /// Null for a number that is vacant or out of range.
    const VariableMod* find(int number) const {
        return number >= 1 && number <= count() && slots_[number - 1] ? &*slots_[number - 1]
                                                                      : nullptr;
    }

private:
    std::vector<std::optional<VariableMod>> slots_;
};

/// The place among all neutral losses of the `choice`th required one; both count from 1.
std::optional<int> placeOfRequiredLoss(const std::vector<bool>& lossIsRequired, int choice);

} // namespace kestrix_internal
