/*
 * Sums mass and neutral loss along a peptide, column by column from one terminus to the other, and
 * counts through the possible choices of loss. Links and modifications are recorded first;
 * applyLosses then turns them into totals and can be repeated with other losses. The list it
 * takes, one value per column, comes from primaryLosses for the first pass and from
 * LossCombinations for the later ones.
 */
#include "fragments/ladder.hpp"

#include "fragments/columns.hpp"
#include "logging/log_macros.hpp"
#include "platform/numbers.hpp"

#include <algorithm>
#include <tuple>

namespace kestrix_internal {

using namespace zentavo;

namespace {

std::string describeLosses(std::span<const double> losses) {
    return concat("[ ", join(losses, ", ", [](double loss) { return formatGeneral(loss); }), " ]");
}

/// Counts from 0; 0.0 if the modification has no such loss.
double lossOf(const PlacedMod& mod, int index, MASS_TYPE type) {
    const std::vector<double>& losses = mod.effect->losses[type];
    return index < std::ssize(losses) ? losses[index] : 0;
}

// The tuple holds references, so the modification must outlive it.
auto identityOf(const PlacedMod& mod) {
    return std::tie(mod.effect->title, mod.layer);
}

} // namespace

Ladder::Ladder(std::string_view peptide, const zv_masses& masses, MASS_TYPE type, zv_errs& log)
    : peptide_(peptide), masses_(masses), type_(type), log_(log), columns_(columnCount(peptide)) {}

void Ladder::addLoopLinks(const zv_linker_site_vector& links, zv_peptide::PSM part) {
    for (const zv_linker_site& link : links.toVector()) {
        // Skips links that join two different chains and, unless the peptide is taken whole, those
        // of another chain.
        if (link.getLinkFrom() != link.getLinkTo() ||
            (part != zv_peptide::PSM_COMPLETE && link.getLinkFrom() != part))
            continue;
        const int low = std::min(link.getSiteFrom(), link.getSiteTo());
        const int high = std::max(link.getSiteFrom(), link.getSiteTo());
        // A break lies after its column, so the higher site itself stays breakable: sites 3 and 6
        // block columns 3, 4 and 5. The limits also keep the index within the table.
        for (int column = std::max(low, 0); column < std::min(high, columnCount(peptide_));
             ++column) {
            columns_[column].total.breakable = false;
            KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CFR_LOOPLINKING_MASK, part, column, low, high,
                        link.getVarModIdxFrom());
        }
    }
}

void Ladder::addMods(std::span<const PlacedMod> mods) {
    for (const PlacedMod& mod : mods) {
        columns_[mod.column].isModified = true;
        // Several modifications can share a column, so their deltas add up.
        columns_[mod.column].modDelta += mod.effect->delta[type_];
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CFR_MOD_DELTA_AT_SITE, mod.column,
                    mod.effect->monoLinkTitle, mod.effect->delta[type_]);
    }
}

// Column 0 is the N-terminus and the last one the C-terminus; those between are residues.
double Ladder::fixedLoss(int column) const {
    if (column == 0)
        return masses_.getNtermNeutralLoss(type_);
    if (column == lastColumn(peptide_))
        return masses_.getCtermNeutralLoss(type_);
    return fixedLossOf(symbolAt(peptide_, column), masses_, type_);
}

/// With the fixed modification, less its loss.
double Ladder::fragmentMass(int column) const {
    if (column == 0)
        return masses_.getNterminalMass(type_) - fixedLoss(column);
    if (column == lastColumn(peptide_))
        return masses_.getCterminalMass(type_) - fixedLoss(column);
    return masses_.getFragResidueMass(type_, symbolAt(peptide_, column));
}

void Ladder::applyLosses(std::span<const double> losses, Losses kind) {
    if (kind == Losses::Primary)
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_MASTER_NL_VALS, describeLosses(losses));
    else
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_TOTAL_NL_VALS, describeLosses(losses));

    // Both sums start from zero, which lets the same ladder serve one set of losses after another.
    double mass = 0;
    double loss = 0;
    for (int index = 0; index < columnCount(peptide_); ++index) {
        Column& column = columns_[index];
        mass += fragmentMass(index);
        mass += column.modDelta - losses[index];
        // On a modified column the given loss replaces the fixed one in this total. A delta of
        // 79.966 with a loss of 97.977 changes the mass by -18.011 and adds 97.977 to the loss.
        loss += column.isModified ? losses[index] : fixedLoss(index);
        column.total.mass = mass;
        column.total.loss = loss;
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CUMULATIVE_MASS_NL, index,
                    symbolAt(peptide_, index), mass, loss);
    }
}

std::vector<double> primaryLosses(std::span<const PlacedMod> mods, int columns, MASS_TYPE type) {
    std::vector<double> losses(columns);
    // lossPlace counts from 1, and 0 falls back to the first loss: 0 and 1 both give index 0, 2
    // gives index 1.
    for (const PlacedMod& mod : mods)
        losses[mod.column] += lossOf(mod, std::max(mod.lossPlace - 1, 0), type);
    return losses;
}

LossCombinations::LossCombinations(std::span<const PlacedMod> mods, MASS_TYPE type)
    : mods_(mods), type_(type) {
    for (const PlacedMod& mod : mods) {
        // A modification without losses gets no dial, since it has nothing to choose.
        if (const int count = static_cast<int>(mod.effect->losses[type].size()); count > 0)
            dials_.push_back({&mod, 0, count - 1});
    }
    const auto identity = [](const Dial& dial) { return identityOf(*dial.mod); };
    // unique drops neighbours only, so equal identities must first be brought together; one dial
    // then turns all their occurrences.
    std::ranges::stable_sort(dials_, {}, identity);
    dials_.erase(std::ranges::unique(dials_, {}, identity).begin(), dials_.end());
}

// Works like an odometer. Dials with highest positions 1 and 2 run (0,0), (1,0), (0,1), (1,1),
// (0,2), (1,2); the next call sets both back to 0 and returns false.
bool LossCombinations::advance() {
    for (Dial& dial : dials_) {
        if (++dial.position <= dial.highest)
            return true;
        dial.position = 0;
    }
    return false;
}

std::vector<double> LossCombinations::losses(int columns) const {
    std::vector<double> losses(columns);
    for (const Dial& dial : dials_) {
        for (const PlacedMod& mod : mods_) {
            // Applies the dial's choice to each occurrence of its modification; losses that meet
            // in one column add up.
            if (identityOf(mod) == identityOf(*dial.mod))
                losses[mod.column] += lossOf(mod, dial.position, type_);
        }
    }
    return losses;
}

std::string LossCombinations::describe() const {
    const auto describeDial = [](const Dial& dial) {
        // Positions count from 0, so "1/1" is the second of two losses.
        return concat(dial.mod->effect->monoLinkTitle, " = ", std::to_string(dial.position), '/',
                      std::to_string(dial.highest));
    };
    return concat("[ ", join(dials_, ", ", describeDial), " ]");
}

} // namespace kestrix_internal
