#pragma once

#include "fragments/match_mods.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix_internal {

/// The running totals of a peptide from its N-terminus, of which every fragment is a difference.
class Ladder {
public:
    struct Rung {
        double mass = 0;       ///< up to and including this column, less `loss`
        double loss = 0;       ///< the neutral losses up to and including this column
        bool breakable = true; ///< whether a break after this column parts the peptide
    };

    /// Call `applyLosses` before reading masses. The arguments must outlive the object.
    Ladder(std::string_view peptide, const zentavo::zv_masses& masses, zentavo::MASS_TYPE type,
           zentavo::zv_errs& log);

    /// A break between the two sites of a loop link leaves the peptide in one piece.
    void addLoopLinks(const zentavo::zv_linker_site_vector& links, zentavo::zv_peptide::PSM part);
    void addMods(std::span<const PlacedMod> mods);

    enum class Losses { Primary, Secondary };
    /// Works out the totals; `losses` says what the variable modifications of each column shed.
    void applyLosses(std::span<const double> losses, Losses kind);

    const Rung& operator[](int column) const { return columns_[column].total; }

private:
    struct Column {
        Rung total;
        bool isModified = false;
        double modDelta = 0;
    };

    double fixedLoss(int column) const;
    double fragmentMass(int column) const;

    std::string_view peptide_;
    const zentavo::zv_masses& masses_;
    zentavo::MASS_TYPE type_;
    zentavo::zv_errs& log_;
    std::vector<Column> columns_;
};

/// For each column, the neutral losses that the match names or, failing that, the default ones.
std::vector<double> primaryLosses(std::span<const PlacedMod> mods, int columns,
                                  zentavo::MASS_TYPE type);

/// Counts through the ways in which a peptide's modifications can choose among their neutral
/// losses. All occurrences of one modification in one layer choose alike.
class LossCombinations {
public:
    /// Starts at the first loss of each. `mods` must outlive the object.
    LossCombinations(std::span<const PlacedMod> mods, zentavo::MASS_TYPE type);

    /// Whether no modification has a neutral loss.
    bool empty() const { return dials_.empty(); }
    /// False after the last combination.
    bool advance();

    /// For each column.
    std::vector<double> losses(int columns) const;
    /// Such as "[ Oxidation (M) = 1/1, Phospho (ST) = 0/1 ]".
    std::string describe() const;

private:
    struct Dial {
        const PlacedMod* mod;
        int position;
        int highest;
    };

    std::span<const PlacedMod> mods_;
    zentavo::MASS_TYPE type_;
    std::vector<Dial> dials_; ///< by title, then layer; the first turns fastest
};

} // namespace kestrix_internal
