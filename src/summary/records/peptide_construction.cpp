/*
 * Builds match objects from plain values, from two linear matches or from a ready implementation,
 * and copies them. The value constructors gather their arguments into a peptide_impl_args and hand
 * it to the engine behind the results, or build a zv_peptide_implbase without an engine when there
 * are no results. A crosslinked match first turns its two linear matches into alpha and beta
 * records and joins those into a complete one. Input that holds no match ends as the nil
 * implementation, except at rank 1. Copies go through clone() of the implementation.
 */
#include <utility>

#include "kestrix/summary/peptide.hpp"
#include "kestrix/summary/vorlex_results.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/peptide_impl.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

// Null results give a null engine, which both building constructors take as the sign to build
// without one.
const zv_vorlexresultsbase* engineOf(const zv_vorlexresults* results) {
    return results ? results->getEngine() : nullptr;
}

/// A linear match as the alpha or beta peptide of a crosslinked one.
linearPeptideData_t asLinkedPeptide(const zv_peptide& match, zv_peptide::PSM part) {
    // The match's loop links are first copied over to the side that the peptide takes in the
    // crosslinked match.
    zv_linker_site_vector loopLinks;
    zv_peptide_implbase::copyLinkerSitesForPsm(match.getLoopLinks(), part, loopLinks);
    const int length = static_cast<int>(match.getVarModsStr().size());
    const bool isBeta = part == zv_peptide::PSM_CROSSLINK_BETA;
    // The other side gets length 0: with a modification string of 12 characters an alpha gives
    // (12, 0) and a beta (0, 12).
    loopLinks.setVarModsStrLengths(isBeta ? 0 : length, isBeta ? length : 0);
    // The order must follow the long linearPeptideData_t constructor. Nearly all of these are
    // strings, so two that are swapped would still compile. The record packs its own copy of the
    // characters and does not depend on `match` afterwards.
    return {match.getMissedCleavages(),    match.getMrCalc(),          match.getPeptideStr(),
            match.getVarModsStr(),         match.getSummedModsStr(),   match.getLocalModsStr(),
            match.getParsedLocalModsStr(), match.getMonoLinkStr(),     loopLinks,
            match.getPrimaryNlStr(),       match.getSummedModsNlStr(), match.getLocalModsNlStr(),
            match.getAmbiguityString(),    match.getComponentStr()};
}

} // namespace

zv_peptide::zv_peptide() : impl_(zv_peptide_implbase::reloadingNothing()) {}

// Delegates with primary as the search phase. The first four empty arguments are the summed
// modifications, local modifications, mono link and loop links; the last five are the three
// neutral-loss strings, the ambiguity and the component.
zv_peptide::zv_peptide(int query, int rank, int missedCleavages, double mrCalc, double delta,
                       double observed, int charge, int numIonsMatched, std::string peptideStr,
                       int peaksUsedFromIons1, std::string varModsStr, double ionsScore,
                       std::string seriesUsedStr, int peaksUsedFromIons2, int peaksUsedFromIons3,
                       const zv_vorlexresults* results, bool keepReloadable)
    : zv_peptide(query, rank, SEARCH_PHASE_PRIMARY, missedCleavages, mrCalc, delta, observed,
                 charge, numIonsMatched, peptideStr, peaksUsedFromIons1, varModsStr, {}, {}, {}, {},
                 ionsScore, seriesUsedStr, peaksUsedFromIons2, peaksUsedFromIons3, {}, {}, {}, {},
                 {}, results, keepReloadable) {}

zv_peptide::zv_peptide(int query, int rank, SEARCH_PHASE searchPhase, int missedCleavages,
                       double mrCalc, double delta, double observed, int charge, int numIonsMatched,
                       const std::string& peptideStr, int peaksUsedFromIons1,
                       const std::string& varModsStr, const std::string& summedModsStr,
                       const std::string& localModsStr, const std::string& monoLinkStr,
                       const zv_linker_site_vector& loopLinks, double ionsScore,
                       const std::string& seriesUsedStr, int peaksUsedFromIons2,
                       int peaksUsedFromIons3, const std::string& primaryNlStr,
                       const std::string& summedModsNlStr, const std::string& localModsNlStr,
                       const std::string& ambiguityStr, const std::string& componentStr,
                       const zv_vorlexresults* results, bool keepReloadable) {
    // A rank without a match is built in full at rank 1, so that the query's spectrum values are
    // kept there. Rank 2 with -1 missed cleavages becomes nil, while rank 1 with -1 goes on.
    if (rank != 1 && missedCleavages == kNoMatch) {
        impl_ = zv_peptide_implbase::nil();
        return;
    }
    // The text members from `peptide` down view the constructor's parameters, so `args` must not
    // be kept beyond this call.
    const peptide_impl_args args{
        .query = query,
        .rank = rank,
        .searchPhase = searchPhase,
        .reloadableData = {.delta = delta,
                           .observed = observed,
                           .charge = charge,
                           .numIonsMatched = numIonsMatched,
                           .peaksUsedFromIons1 = peaksUsedFromIons1,
                           .peaksUsedFromIons2 = peaksUsedFromIons2,
                           .peaksUsedFromIons3 = peaksUsedFromIons3,
                           .seriesUsed = seriesUsedStr},
        .ionsScore = ionsScore,
        .missedCleavages = missedCleavages,
        .mrCalc = mrCalc,
        .peptide = peptideStr,
        .varMods = varModsStr,
        .summedMods = summedModsStr,
        .localMods = localModsStr,
        .monoLink = monoLinkStr,
        .primaryNl = primaryNlStr,
        .summedModsNl = summedModsNlStr,
        .localModsNl = localModsNlStr,
        .ambiguity = ambiguityStr,
        .component = componentStr,
    };
    if (const auto* engine = engineOf(results))
        impl_ = engine->buildPeptideImpl(args, loopLinks, keepReloadable);
    else
        impl_ = std::make_unique<zv_peptide_implbase>(args, loopLinks, nullptr, keepReloadable);
}

zv_peptide::zv_peptide(int query, int rank, SEARCH_PHASE searchPhase, double delta, double observed,
                       int charge, int numIonsMatched, int peaksUsedFromIons1, double ionsScore,
                       const std::string& seriesUsedStr, int peaksUsedFromIons2,
                       int peaksUsedFromIons3, const zv_peptide& alpha, const zv_peptide& beta,
                       const zv_linker_site& link, const zv_vorlexresults* results,
                       bool keepReloadable) {
    // Both peptides are needed: one that holds no match makes the whole crosslinked match nil, at
    // rank 1 too.
    if (!alpha.getAnyMatch() || !beta.getAnyMatch()) {
        impl_ = zv_peptide_implbase::nil();
        return;
    }
    // The members after ionsScore keep their defaults, so missedCleavages stays kNoMatch here; the
    // real value travels in `complete`.
    const peptide_impl_args args{
        .query = query,
        .rank = rank,
        .searchPhase = searchPhase,
        .reloadableData = {.delta = delta,
                           .observed = observed,
                           .charge = charge,
                           .numIonsMatched = numIonsMatched,
                           .peaksUsedFromIons1 = peaksUsedFromIons1,
                           .peaksUsedFromIons2 = peaksUsedFromIons2,
                           .peaksUsedFromIons3 = peaksUsedFromIons3,
                           .seriesUsed = seriesUsedStr},
        .ionsScore = ionsScore,
    };
    const linearPeptideData_t alphaData = asLinkedPeptide(alpha, PSM_CROSSLINK_ALPHA);
    const linearPeptideData_t betaData = asLinkedPeptide(beta, PSM_CROSSLINK_BETA);
    // Alpha comes first, which sets the order in every joined text. With no engine the record
    // simply has no parsed local modifications.
    const linearPeptideData_t complete = zv_peptide_impl_reloadable_crosslinked::makeCompleteData(
        alphaData, betaData, query, link.getLinkerMass(), engineOf(results));
    if (const auto* engine = engineOf(results))
        impl_ = engine->buildPeptideImpl(args, complete, alphaData, betaData, link, keepReloadable);
    else
        impl_ = std::make_unique<zv_peptide_implbase>(args, complete, alphaData, betaData, link,
                                                      nullptr, keepReloadable);
}

// Takes over the implementation. Null is replaced by nil(), since copying calls clone() through
// impl_ without a check.
zv_peptide::zv_peptide(std::unique_ptr<zv_peptide_implbase> implementation)
    : impl_(implementation ? std::move(implementation) : zv_peptide_implbase::nil()) {}

zv_peptide::zv_peptide(const zv_peptide& other) : impl_(other.impl_->clone()) {}

zv_peptide& zv_peptide::operator=(const zv_peptide& other) {
    copyFrom(&other);
    return *this;
}

zv_peptide::~zv_peptide() = default;

// A null `other` or the object itself leaves the match as it is. The clone is complete before the
// old implementation goes, so a clone that throws leaves the match unchanged.
void zv_peptide::copyFrom(const zv_peptide* other) {
    if (other && other != this)
        impl_ = other->impl_->clone();
}

} // namespace zentavo
