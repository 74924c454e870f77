#pragma once

#include "fragments/variable_mods.hpp"
#include "kestrix/summary/linker_site.hpp"

#include <forward_list>
#include <string_view>
#include <vector>

namespace zentavo {
class zv_errs;
}

namespace kestrix_internal {

class SearchChemistry;

/// A column can hold one modification of each layer.
enum class ModLayer { Variable, Summed, Local };

struct PlacedMod {
    int column = 0;
    ModLayer layer = ModLayer::Variable;
    const ModEffect* effect = nullptr;
    int lossPlace = 0; ///< the neutral loss that the match names, from 1; 0 for the default
};

/// Turns the modification strings of one peptide of a match into modifications on its columns.
class MatchMods {
public:
    /// `peptide` is the residues of that part. All arguments must outlive the object.
    MatchMods(const zentavo::zv_peptide& match, zentavo::zv_peptide::PSM part,
              std::string_view peptide, SearchChemistry& chemistry, zentavo::zv_errs& errors,
              zentavo::zv_errs& log);

    /// False if a string does not fit the peptide. A single modification that cannot be placed is
    /// recorded and left out.
    bool read(std::string_view variableCodes);

    /// By column, then by layer. The effects last as long as this object.
    const std::vector<PlacedMod>& placed() const { return placed_; }

private:
    /// One character a column each; the last two may be empty.
    struct Codes {
        std::string_view mods;
        std::string_view losses{};
        std::string_view monoLinks{};
    };
    using Effects = std::forward_list<ModEffect>;

    void readLibraryNumbers();
    bool readLayer(ModLayer layer, Codes codes, const VariableMods& mods);
    std::vector<int> readLossPlaces(Codes codes, const VariableMods& mods) const;
    const ModEffect* resolve(int column, Codes codes, const VariableMods& mods);
    const ModEffect* searchedMod(int column, int number, Codes codes, const VariableMods& mods);
    const ModEffect* monoLink(int column, int number, char formCode);
    const ModEffect* errorTolerantMod(char symbol);
    const ModEffect* libraryMod(int column, char symbol);
    bool fits(const ModEffect& effect, int column) const;
    std::nullptr_t fail(int error, const char* reason) const;

    const zentavo::zv_peptide& match_;
    zentavo::zv_peptide::PSM part_;
    std::string_view peptide_;
    SearchChemistry& chemistry_;
    zentavo::zv_errs& errors_;
    zentavo::zv_errs& log_;
    zentavo::zv_linker_site_vector intactLinks_;

    std::vector<int> libraryNumbers_; ///< by column
    Effects errorTolerantMods_;
    Effects libraryMods_;
    Effects monoLinks_;
    std::vector<PlacedMod> placed_;
};

} // namespace kestrix_internal
