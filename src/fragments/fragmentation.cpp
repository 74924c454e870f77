// The fragment ions of a match, linear or crosslinked.

#include "kestrix/fragments/mass_calculator.hpp"

#include "fragments/calculator_state.hpp"
#include "fragments/columns.hpp"
#include "fragments/series_builder.hpp"
#include "kestrix/fragments/fragment_vector.hpp"
#include "kestrix/results/results_file.hpp"
#include "logging/log_macros.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

/// One calculation. It appends to `ions`, and after a failure they are not to be used.
class Fragmenter {
public:
    /// `log` is the calculator's own list.
    Fragmenter(SearchChemistry& chemistry, const IonRequest& request, zv_errs& errors, zv_errs& log,
               std::vector<zv_fragment>& ions)
        : chemistry_(chemistry), request_(request), errors_(errors), log_(log), ions_(ions) {}

    // Picks the path by the number of linked peptides: none means a linear match, two a
    // crosslinked pair, and any other number is an error. A null match takes the linear path,
    // because breakChain is what reports it.
    bool breakMatch(const zv_peptide* match) {
        const int linkedPeptides = match != nullptr ? match->getNumberOfLinkedPeptides() : 0;
        if (linkedPeptides == 0)
            return breakChain(match, {});
        if (linkedPeptides == 2)
            return breakCrosslinked(*match);
        errors_.setError(zv_errs::ERR_KTX_CROSSLINKING_MULTI_PEPTIDE, linkedPeptides);
        return false;
    }

private:
    bool breakCrosslinked(const zv_peptide& match);
    bool breakChain(const zv_peptide* match, const Chain& chain);
    const zv_masses& massesFor(const std::string& component);
    void logMasses(const zv_masses& masses) const;

    // The members are references, so whatever is passed in must outlive the object;
    // calcFragmentsEx uses it as a temporary within one expression.
    SearchChemistry& chemistry_;
    const IonRequest& request_;
    // What goes wrong with a request is reported here for the caller, while log_ receives the
    // trace messages.
    zv_errs& errors_;
    zv_errs& log_;
    std::vector<zv_fragment>& ions_;
};

// Treats a crosslinked pair as two separate chains, each bearing the other peptide as one extra
// mass at its link column. The alpha ions come first in ions_, followed by the beta ions.
bool Fragmenter::breakCrosslinked(const zv_peptide& match) {
    constexpr auto kAlpha = zv_peptide::PSM_CROSSLINK_ALPHA;
    constexpr auto kBeta = zv_peptide::PSM_CROSSLINK_BETA;
    const zv_linker_site_vector links = match.getIntactLinks();
    // Exactly one intact link is required, since a Chain has room for a single link column and
    // linked mass.
    if (links.size() != 1) {
        errors_.setError(zv_errs::ERR_KTX_CROSSLINKING_MULTI_LINKS, links.size());
        return false;
    }
    const zv_linker_site link = links.get(0);
    // The link may be recorded in either direction, but it must join alpha to beta; one that
    // starts and ends in the same peptide is refused.
    const bool fromAlpha = link.getLinkFrom() == kAlpha && link.getLinkTo() == kBeta;
    const bool fromBeta = link.getLinkFrom() == kBeta && link.getLinkTo() == kAlpha;
    if (!fromAlpha && !fromBeta) {
        errors_.setError(zv_errs::ERR_KTX_CROSSLINKING_INVALID_LINK, link.getLinkFrom(),
                         link.getLinkTo(), link.getSiteFrom(), link.getSiteTo());
        return false;
    }

    // The linked mass is the other peptide plus the linker. With alpha at 1000, beta at 800 and a
    // linker of 138, alpha carries 938 and beta 1138. The site is taken from whichever end of the
    // link lies in this chain.
    const Chain alpha{kAlpha, fromAlpha ? link.getSiteFrom() : link.getSiteTo(),
                      match.getMrCalc(kBeta) + link.getLinkerMass()};
    const Chain beta{kBeta, fromBeta ? link.getSiteFrom() : link.getSiteTo(),
                     match.getMrCalc(kAlpha) + link.getLinkerMass()};
    KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CROSSLINKED_START, request_.series, request_.charge,
                request_.minMass, request_.maxMass, request_.massType, request_.losses,
                beta.linkedMass, alpha.linkedMass);
    if (!breakChain(&match, alpha))
        return false;
    // Noted between the two calls, so that the closing message can tell the alpha ions from the
    // beta ions.
    const std::size_t alphaIons = ions_.size();
    if (!breakChain(&match, beta))
        return false;
    KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CROSSLINKED_END, alphaIons, ions_.size() - alphaIons);
    return true;
}

// Calculates the ions of one chain, or of the whole peptide if it is linear. It collects the
// sequence, masses and modifications, sums them in a Ladder, and lets a SeriesBuilder turn each
// set of totals into ions. New ions go behind those already in ions_.
bool Fragmenter::breakChain(const zv_peptide* match, const Chain& chain) {
    // Ends the calculation at once, without an entry in errors_.
    if (!log_.isValid())
        return false;
    if (match == nullptr) {
        errors_.setError(zv_errs::ERR_KTX_MALFORMED_PEPTIDE, "peptide object is null");
        return false;
    }
    const std::string peptide = match->getPeptideStr(/*substituteAmbiguous=*/true, chain.part);
    const std::string variableCodes = match->getVarModsStr(chain.part);
    // Comes before massesFor and MatchMods, as both draw on chemistry_.
    chemistry_.learnSitesFrom({peptide, variableCodes}, log_);
    KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CFR_START_FRAGMENTS, chain.part, request_.series,
                request_.charge, request_.minMass, request_.maxMass, request_.massType,
                request_.losses, chain.linkColumn, chain.linkedMass);

    // A reference to masses held elsewhere, not a copy; the ladder and the builder are given the
    // same one.
    const zv_masses& masses = massesFor(match->getComponentStr(chain.part));
    logMasses(masses);
    MatchMods mods(*match, chain.part, peptide, chemistry_, errors_, log_);
    // Has to succeed before placed() is used below, since the ladder and the losses are built on
    // the placed modifications.
    if (!mods.read(variableCodes))
        return false;

    // The ladder keeps a view of peptide and a reference to masses, so both have to be declared
    // before it and stay unchanged while it is in use.
    Ladder ladder(peptide, masses, request_.massType, log_);
    // Loop links and modifications go in before applyLosses, because the totals include the
    // modification deltas.
    ladder.addLoopLinks(match->getLoopLinks(chain.part), chain.part);
    ladder.addMods(mods.placed());

    const int columns = columnCount(peptide);
    // Marks where this chain begins, so that dropping its primary ions below does not touch those
    // of the alpha chain.
    const std::size_t earlierIons = ions_.size();
    SeriesBuilder series(request_, chain, peptide, masses, log_, ions_);
    // Done whichever losses are wanted, as the secondary pass depends on the primary ions having
    // been seen.
    ladder.applyLosses(primaryLosses(mods.placed(), columns, request_.massType),
                       Ladder::Losses::Primary);
    series.addIons(ladder);

    // The builder remembers the primary ions, so that none comes back as a secondary one.
    if (request_.losses != zv_aahelper::FRAG_NL_PRIMARY)
        ions_.resize(earlierIons);
    if (request_.losses == zv_aahelper::FRAG_NL_SECONDARY) {
        LossCombinations combination(mods.placed(), request_.massType);
        // The starting combination is used before the first advance. Two different modifications
        // with 2 and 3 losses give 6 rounds; without losses there is no round, and no secondary
        // ion.
        for (bool more = !combination.empty(); more; more = combination.advance()) {
            KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_MULTINL_INDICES, combination.describe());
            // Each call sums the totals anew, so nothing carries over from the previous
            // combination.
            ladder.applyLosses(combination.losses(columns), Ladder::Losses::Secondary);
            series.addIons(ladder);
        }
    }
    KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CFR_NUM_FRAGMENTS, ions_.size() - earlierIons,
                chain.part, request_.series, request_.charge, request_.losses, chain.linkColumn,
                chain.linkedMass);
    return true;
}

// Chooses the masses for a quantitation component; an empty name means the ordinary ones.
const zv_masses& Fragmenter::massesFor(const std::string& component) {
    if (component.empty())
        return chemistry_.masses();
    if (const zv_masses* labelled = chemistry_.componentMasses(component, errors_)) {
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CFR_SET_QUANT_COMPONENT, component);
        return *labelled;
    }
    const zv_vorlexresfilebase* file = chemistry_.file();
    // The calculation goes on with the ordinary masses after this, so the caller learns of the
    // failure from the error entry and not from the return value.
    errors_.setError(zv_errs::ERR_KTX_QUANT_FAILEDLOAD, file != nullptr ? file->getFileName() : "");
    return chemistry_.masses();
}

void Fragmenter::logMasses(const zv_masses& masses) const {
    // Tested first to spare the mass lookups when the message would not be logged.
    if (!mayBeLogged<zv_log::LOGMSG_AAHELPER_CFR_MASSES_VALUE>())
        return;
    const MASS_TYPE type = request_.massType;
    const std::pair<const char*, double> values[] = {
        {"hydrogen", masses.getHydrogenMass(type)}, {"electron", masses.getElectronMass()},
        {"carbon", masses.getCarbonMass(type)},     {"oxygen", masses.getOxygenMass(type)},
        {"nitrogen", masses.getNitrogenMass(type)}, {"N-term", masses.getNterminalMass(type)},
        {"C-term", masses.getCterminalMass(type)},
    };
    for (const auto& [name, mass] : values)
        KESTRIX_LOG(log_, zv_log::LOGMSG_AAHELPER_CFR_MASSES_VALUE, name, mass);
}

// Other shapes, such as Internal, are refused. IonShape::None passes, so a series without a shape
// is not stopped here.
bool canBeDoublyCharged(int series) {
    const IonShape shape = ionSeries(series).shape;
    return shape == IonShape::Prefix || shape == IonShape::Suffix || shape == IonShape::None;
}

// A null list becomes a null vector, which the overloads for vectors accept as a wish for no
// fragment list.
std::vector<zv_fragment>* contentsOf(zv_fragmentvector* list) {
    return list != nullptr ? list->getVector() : nullptr;
}

} // namespace

bool zv_aahelper::calcFragmentsEx(const zv_peptide* peptide, int seriesID, int fragCharge,
                                  double minMass, double maxMass, MASS_TYPE massType,
                                  std::vector<zv_fragment>* fragments, zv_errs* errs,
                                  FRAG_NL fragNlType) const {
    std::vector<zv_fragment> unwanted;
    // With no list from the caller, the ions go to a local one, and the calculation still runs and
    // reports its errors.
    std::vector<zv_fragment>& ions = fragments != nullptr ? *fragments : unwanted;
    // The list is replaced, not extended, and Fragmenter can count on starting from an empty one.
    ions.clear();
    const CallerErrors errors(errs);
    const IonRequest request{seriesID, fragCharge, minMass, maxMass, massType, fragNlType};
    if (Fragmenter(state_->chemistry, request, *errors, *getLog(), ions).breakMatch(peptide))
        return true;
    // A failure can come after some ions were added, for instance in the beta chain once alpha is
    // done; the caller gets none rather than half.
    ions.clear();
    return false;
}

bool zv_aahelper::calcFragmentsEx(const zv_peptide* peptide, int seriesID, int fragCharge,
                                  double minMass, double maxMass, MASS_TYPE massType,
                                  zv_fragmentvector* fragments, zv_errs* errs,
                                  FRAG_NL fragNlType) const {
    return calcFragmentsEx(peptide, seriesID, fragCharge, minMass, maxMass, massType,
                           contentsOf(fragments), errs, fragNlType);
}

// Returns the masses in the order of the fragments, so that one index serves both lists.
std::vector<double> zv_aahelper::calcFragments(const zv_peptide* peptide, int seriesID,
                                               bool doubleCharged, double minMass, double maxMass,
                                               MASS_TYPE massType,
                                               std::vector<zv_fragment>* fragments, zv_errs* errs,
                                               FRAG_NL fragNlType) const {
    std::vector<zv_fragment> unwanted;
    std::vector<zv_fragment>& ions = fragments != nullptr ? *fragments : unwanted;
    // Refused before any calculation. The list is emptied here because calcFragmentsEx, which
    // would otherwise do it, is not reached.
    if (doubleCharged && !canBeDoublyCharged(seriesID)) {
        ions.clear();
        if (errs != nullptr)
            errs->setError(zv_errs::ERR_KTX_DOUBLE_CHARGE_NOT_ALLOWED, seriesID);
        return {};
    }
    // The fragments take the sign of the peptide's charge: a peptide of charge -3 gives ions of -2
    // if doubleCharged is set, else -1. A null peptide counts as positive here and is reported
    // further down.
    const int sign = peptide != nullptr && peptide->getCharge() < 0 ? -1 : 1;
    // The result needs no test, as a failure leaves ions empty and so gives an empty list of
    // masses.
    calcFragmentsEx(peptide, seriesID, sign * (doubleCharged ? 2 : 1), minMass, maxMass, massType,
                    &ions, errs, fragNlType);

    std::vector<double> masses;
    masses.reserve(ions.size());
    for (const zv_fragment& ion : ions)
        masses.push_back(ion.getMass());
    return masses;
}

std::vector<double> zv_aahelper::calcFragments(const zv_peptide* peptide, int seriesID,
                                               bool doubleCharged, double minMass, double maxMass,
                                               MASS_TYPE massType, zv_fragmentvector* fragments,
                                               zv_errs* errs, FRAG_NL fragNlType) const {
    return calcFragments(peptide, seriesID, doubleCharged, minMass, maxMass, massType,
                         contentsOf(fragments), errs, fragNlType);
}

} // namespace zentavo
