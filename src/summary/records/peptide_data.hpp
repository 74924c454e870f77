#pragma once

// The reloadable part of a match: what a summary can afford to drop and load again.

#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

#include "kestrix/summary/linker_site.hpp"
#include "kestrix/summary/peptide.hpp"
#include "summary/records/compact.hpp"

namespace kestrix_internal {

class zv_vorlexresultsbase;

/// The missed cleavages of a rank that holds no match.
inline constexpr int kNoMatch = -1;

/// What a match says about its spectrum.
struct reloadableData_t {
    double delta = 0;
    /// The query's mass over charge; not a number where the match's engine looks it up in its
    /// results file when someone asks (see lateObserved()).
    double observed = 0;
    int charge = 0;
    int numIonsMatched = 0;
    int peaksUsedFromIons1 = 0;
    int peaksUsedFromIons2 = 0;
    int peaksUsedFromIons3 = 0;
    InlineText<23> seriesUsed = {};
    double ionsIntensity = 0;
};

/// The `observed` of a match that leaves its query's mass over charge to its engine.
inline constexpr double lateObserved() {
    return std::numeric_limits<double>::quiet_NaN();
}

/// What a match is built from. The views need to last only until it has been built. A crosslinked
/// match reads the members up to `ionsScore`.
struct peptide_impl_args {
    int query = 0;
    int rank = 0;
    zentavo::zv_peptide::SEARCH_PHASE searchPhase = zentavo::zv_peptide::SEARCH_PHASE_PRIMARY;
    reloadableData_t reloadableData = {};
    double ionsScore = 0;

    int missedCleavages = kNoMatch;
    double mrCalc = 0;
    std::string_view peptide = {};
    std::string_view varMods = {};
    std::string_view summedMods = {};
    std::string_view localMods = {};
    std::string_view monoLink = {};
    std::string_view primaryNl = {};
    std::string_view summedModsNl = {};
    std::string_view localModsNl = {};
    std::string_view ambiguity = {};
    std::string_view component = {};
};

enum class PeptideText : std::uint8_t {
    Peptide,
    VarMods,
    SummedMods,
    LocalMods,
    ParsedLocalMods,
    MonoLink,
    PrimaryNl,
    SummedModsNl,
    LocalModsNl,
    Ambiguity,
    Substituted, ///< Empty unless the ambiguity string changes the peptide.
    Component,
};

/// Whether a modification string names no modification: it is empty or all '0'.
inline bool isVarModStrEmpty(std::string_view mods) {
    return mods.find_first_not_of('0') == std::string_view::npos;
}

/// One peptide of a match, or the two of a crosslinked match joined.
class linearPeptideData_t {
public:
    linearPeptideData_t() = default;
    linearPeptideData_t(const peptide_impl_args& args, std::string_view parsedLocalMods,
                        const zentavo::zv_linker_site_vector& loopLinks);
    linearPeptideData_t(int missedCleavages, double mrCalc, std::string_view peptide,
                        std::string_view varMods, std::string_view summedMods,
                        std::string_view localMods, std::string_view parsedLocalMods,
                        std::string_view monoLink, const zentavo::zv_linker_site_vector& loopLinks,
                        std::string_view primaryNl, std::string_view summedModsNl,
                        std::string_view localModsNl, std::string_view ambiguity,
                        std::string_view component);

    /// Valid until a text is set.
    std::string_view text(PeptideText which) const;
    void setText(PeptideText which, std::string_view value);
    std::string_view peptide(bool substituted = false) const;
    /// Stores the string and applies it; false when it does not fit the peptide.
    bool setAmbiguity(std::string_view ambiguity);
    /// What peptide(true) gives once `ambiguity` has been set.
    static std::string substitutedPeptide(std::string_view peptide, std::string_view ambiguity);

    /// Null when there are none.
    const zentavo::zv_linker_site_vector* loopLinks() const { return loopLinks_.get(); }
    void setLoopLinks(const zentavo::zv_linker_site_vector& links);

    int missedCleavages = kNoMatch;
    double mrCalc = 0;

private:
    /// The texts that are not empty, each after its kind and length. Most matches have only
    /// residues and variable modifications, and those fit up to 28 residues.
    InlineText<63> texts_;
    Boxed<zentavo::zv_linker_site_vector> loopLinks_;
};

class zv_peptide_impl_reloadable {
public:
    virtual ~zv_peptide_impl_reloadable() = default;
    virtual std::unique_ptr<zv_peptide_impl_reloadable> clone() const = 0;

    virtual int getNumberOfLinkedPeptides() const = 0;
    /// Appends the link, if any, and sets the lengths.
    virtual void getIntactLinks(zentavo::zv_linker_site_vector& links) const = 0;
    virtual const linearPeptideData_t& getData(zentavo::zv_peptide::PSM part) const = 0;
    linearPeptideData_t& getData(zentavo::zv_peptide::PSM part);

    bool isSamePeptideStr(const zv_peptide_impl_reloadable& other, bool substituted) const;
    bool isSameVarModsStr(const zv_peptide_impl_reloadable& other) const;
    bool isSameSummedModsStr(const zv_peptide_impl_reloadable& other) const;

    reloadableData_t spectrum;

protected:
    explicit zv_peptide_impl_reloadable(reloadableData_t data) : spectrum(std::move(data)) {}
    zv_peptide_impl_reloadable(const zv_peptide_impl_reloadable&) = default;
};

class zv_peptide_impl_reloadable_linear final : public zv_peptide_impl_reloadable {
public:
    zv_peptide_impl_reloadable_linear(reloadableData_t data, linearPeptideData_t peptide);

    std::unique_ptr<zv_peptide_impl_reloadable> clone() const override;
    int getNumberOfLinkedPeptides() const override { return 0; }
    void getIntactLinks(zentavo::zv_linker_site_vector& links) const override;
    const linearPeptideData_t& getData(zentavo::zv_peptide::PSM) const override { return peptide_; }

private:
    linearPeptideData_t peptide_;
};

class zv_peptide_impl_reloadable_crosslinked final : public zv_peptide_impl_reloadable {
public:
    zv_peptide_impl_reloadable_crosslinked(reloadableData_t data, linearPeptideData_t complete,
                                           linearPeptideData_t alpha, linearPeptideData_t beta,
                                           const zentavo::zv_linker_site& link);

    /// Joins two peptides into the record of the whole match. `engine`, which parses the local
    /// modifications, may be null.
    static linearPeptideData_t makeCompleteData(const linearPeptideData_t& alpha,
                                                const linearPeptideData_t& beta, int query,
                                                double linkerMass,
                                                const zv_vorlexresultsbase* engine);

    std::unique_ptr<zv_peptide_impl_reloadable> clone() const override;
    int getNumberOfLinkedPeptides() const override { return 2; }
    void getIntactLinks(zentavo::zv_linker_site_vector& links) const override;
    const linearPeptideData_t& getData(zentavo::zv_peptide::PSM part) const override;

private:
    linearPeptideData_t complete_;
    linearPeptideData_t alpha_;
    linearPeptideData_t beta_;
    zentavo::zv_linker_site link_;
};

} // namespace kestrix_internal
