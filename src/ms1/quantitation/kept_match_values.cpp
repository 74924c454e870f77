#include "ms1/quantitation/kept_match_values.hpp"

#include "kestrix/results/text_results_file.hpp"
#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/peptide_summary.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/peptide_impl.hpp"

namespace kestrix_internal {

using zentavo::zv_peptide;
using zentavo::zv_peptidesummary;

namespace {

/// The summary's engine when `match` is one of its matches without its details; else null.
const zv_vorlexresultsbase* engineWithoutDetails(const zv_peptidesummary& summary,
                                                 const zv_peptide& match) {
    const zv_peptide_implbase& impl = zv_peptide_implbase::of(match);
    return impl.holdsReloadable() ? nullptr : summary.getEngine();
}

} // namespace

KeptMatchValues keptValuesOf(const zv_peptidesummary& summary, const zv_peptide& match) {
    KeptMatchValues values;
    readKeptValues(summary, match, values);
    return values;
}

void readKeptValues(const zv_peptidesummary& summary, const zv_peptide& match,
                    KeptMatchValues& values) {
    PeptideMods kept;
    // Only a match of this summary stands at its query and rank there; the kept modifications
    // tell that the match is one.
    if (const zv_vorlexresultsbase* engine = engineWithoutDetails(summary, match);
        engine != nullptr && zv_peptide_implbase::of(match).keptModifications(*engine, kept)) {
        values.modifications.variable.assign(kept.variable);
        values.modifications.summed.assign(kept.summed);
        const auto* text =
            dynamic_cast<const zentavo::zv_vorlexresfile_dat*>(&summary.getResfile());
        values.charge =
            text != nullptr && engine->getSrcPsmTypeProtected(match.getQuery(), match.getRank()) ==
                                   zentavo::zv_psm_types::PSM_STANDARD
                ? text->getObservedCharge(match.getQuery())
                : match.getCharge();
        values.calculatedMass = engine->keptCalculatedMass(match);
        values.kept = true;
        return;
    }
    values.modifications.variable = match.getVarModsStr(zv_peptide::PSM_COMPLETE);
    values.modifications.summed = match.getSummedModsStr(zv_peptide::PSM_COMPLETE);
    values.charge = match.getCharge();
    values.calculatedMass.reset();
    values.kept = false;
}

bool holdsDetails(const zv_peptide& match) {
    return zv_peptide_implbase::of(match).holdsReloadable();
}

void releaseDetails(const zv_peptidesummary& summary, int query, int rank,
                    const zv_peptide* expected) {
    if (query < 1 || query > summary.getResfile().getNumQueries() || rank < 1 ||
        rank > summary.getMaxRankValue())
        return;
    zv_peptide* match = nullptr;
    // A part that could not be read again unchanged stays: dropReloadable() keeps it.
    if (summary.getPeptide(query, rank, match) && match != nullptr && match == expected)
        zv_peptide_implbase::of(*match).dropReloadable();
}

} // namespace kestrix_internal
