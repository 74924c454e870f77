/*
 * Answers a caller's questions about one match by forwarding to its implementation object, whose
 * details may have to be loaded through the engine first. Getters of those details go through
 * spectrumValue(), dataOf() or reloadable(), and give a fallback such as -1, 0 or an empty text
 * when nothing can be loaded; setters go through reloadableToChange() and then drop the change.
 * Methods that may reach the engine more than once hold it for their whole length, so that their
 * parts agree. Changes to rank or origin first settle the deferred sorting score, and a null
 * implementation keeps its rank, scores and hits.
 */
#include "kestrix/summary/peptide.hpp"

#include <cmath>
#include <optional>
#include <string_view>

#include "kestrix/summary/protein.hpp"
#include "platform/text.hpp"
#include "summary/engine/results_engine.hpp"
#include "summary/records/peptide_impl.hpp"

namespace zentavo {

using namespace kestrix_internal;

namespace {

using Impl = zv_peptide_implbase;

/// What a count answers when the reloadable part cannot be loaded.
constexpr int kUnknown = -1;

/// The mass that one carbon-13 atom adds.
constexpr double kMonoisotopicSpacing = 1.0033548;
constexpr double kAverageSpacing = 0.9926548;
// Inclusive: getNum13C() tries 0, 1 and 2 atoms.
constexpr int kMost13C = 2;

// Reads one spectrum field, named by a pointer to member. T is deduced from both the member and
// the fallback, so the fallback must have exactly the field's type: 0.0 for a double, not 0.
template <class T>
T spectrumValue(const Impl& impl, T reloadableData_t::*member, T fallback) {
    const auto* loaded = impl.reloadable();
    return loaded ? loaded->spectrum.*member : fallback;
}

const linearPeptideData_t* dataOf(const Impl& impl, zv_peptide::PSM part) {
    const auto* loaded = impl.reloadable();
    return loaded ? &loaded->getData(part) : nullptr;
}

// The counterpart of dataOf() for setters. Writes must come this way, since reloadable() is only
// for reading.
linearPeptideData_t* dataToChange(Impl& impl, zv_peptide::PSM part) {
    auto* loaded = impl.reloadableToChange();
    return loaded ? &loaded->getData(part) : nullptr;
}

// Without loaded details the text is dropped silently; the caller is not told.
void setText(Impl& impl, PeptideText which, std::string_view value, zv_peptide::PSM part) {
    if (auto* data = dataToChange(impl, part))
        data->setText(which, value);
}

// Guards the comparisons below, which dereference both sides' details. Because of it, their false
// can also mean that there is no other match or that one side could not be loaded, not just that
// the two differ.
bool bothLoaded(const Impl& impl, const zv_peptide* other) {
    return other && impl.reloadable() && Impl::of(*other).reloadable();
}

// Units must match exactly, case included; others give no value. For a mass of 2000, 10 ppm is 10
// * 2000 / 1e6 = 0.02 Da, while 5 mmu is 0.005 Da whatever the mass.
std::optional<double> toleranceInDaltons(double tolerance, std::string_view units, double mass) {
    if (units == "Da")
        return tolerance;
    if (units == "mmu")
        return tolerance / 1000;
    if (units == "%")
        return tolerance * mass / 100;
    if (units == "ppm")
        return tolerance * mass / 1e6;
    return std::nullopt;
}

} // namespace

// Which match this is

int zv_peptide::getQuery() const {
    return impl_->query();
}

int zv_peptide::getRank() const {
    return impl_->rank();
}

void zv_peptide::setRank(int rank) {
    // A deferred sorting score is of the match as it was.
    impl_->sortingScore();
    // The null implementation keeps its rank; the same test guards the other setters of the
    // match's own numbers.
    if (!impl_->isNullImplementation())
        impl_->setRank(rank);
}

int zv_peptide::getPrettyRank() const {
    return impl_->prettyRank();
}

void zv_peptide::setPrettyRank(int rank) {
    if (!impl_->isNullImplementation())
        impl_->setPrettyRank(rank);
}

int zv_peptide::getAmbiguityGroupId() const {
    return impl_->ambiguityGroupId();
}

void zv_peptide::setAmbiguityGroupId(int id) {
    if (!impl_->isNullImplementation())
        impl_->setAmbiguityGroupId(id);
}

bool zv_peptide::getAnyMatch() const {
    return impl_->testFlag(Impl::kAnyMatch);
}

bool zv_peptide::getLessThanMinPepLen() const {
    return impl_->testFlag(Impl::kLessThanMinPepLen);
}

bool zv_peptide::getIsFromLibrary() const {
    return impl_->testFlag(Impl::kLibrary);
}

void zv_peptide::setIsFromLibrary(bool fromLibrary) {
    // Called for its effect, as in setRank(): a deferred sorting score must be worked out before
    // the flags change.
    impl_->sortingScore();
    // A match is from the library or from the error tolerant search, not both: setting one flag
    // clears the other, while clearing one leaves the other as it is.
    if (fromLibrary)
        impl_->setFlag(Impl::kErrorTolerant, false);
    // For a null implementation the value is forced to false, so the flag cannot be set there.
    impl_->setFlag(Impl::kLibrary, fromLibrary && !impl_->isNullImplementation());
}

bool zv_peptide::getIsFromErrorTolerant() const {
    return impl_->testFlag(Impl::kErrorTolerant);
}

void zv_peptide::setIsFromErrorTolerant(bool fromErrorTolerant) {
    // Mirrors setIsFromLibrary(): first the deferred score, then the opposite flag, then this one.
    impl_->sortingScore();
    if (fromErrorTolerant)
        impl_->setFlag(Impl::kLibrary, false);
    impl_->setFlag(Impl::kErrorTolerant, fromErrorTolerant && !impl_->isNullImplementation());
}

// The spectrum

double zv_peptide::getObserved() const {
    // The details may be read again, and the mass then looked up: both from one engine.
    const EngineHold held = impl_->holdEngine();
    const double observed = spectrumValue(*impl_, &reloadableData_t::observed, 0.0);
    // NaN in the details marks a mass that has to be looked up. Details that cannot be loaded give
    // 0.0 instead, which is returned without a lookup.
    return std::isnan(observed) ? impl_->lookedUpObserved() : observed;
}

double zv_peptide::getDelta() const {
    return spectrumValue(*impl_, &reloadableData_t::delta, 0.0);
}

int zv_peptide::getNumIonsMatched() const {
    return spectrumValue(*impl_, &reloadableData_t::numIonsMatched, kUnknown);
}

int zv_peptide::getPeaksUsedFromIons1() const {
    return spectrumValue(*impl_, &reloadableData_t::peaksUsedFromIons1, kUnknown);
}

int zv_peptide::getPeaksUsedFromIons2() const {
    return spectrumValue(*impl_, &reloadableData_t::peaksUsedFromIons2, kUnknown);
}

int zv_peptide::getPeaksUsedFromIons3() const {
    return spectrumValue(*impl_, &reloadableData_t::peaksUsedFromIons3, kUnknown);
}

double zv_peptide::getIonsIntensity() const {
    return spectrumValue(*impl_, &reloadableData_t::ionsIntensity, 0.0);
}

void zv_peptide::setIonsIntensity(double intensity) {
    if (auto* loaded = impl_->reloadableToChange())
        loaded->spectrum.ionsIntensity = intensity;
}

int zv_peptide::getCharge() const {
    // A null implementation has charge 0; a real match whose details cannot be loaded answers -1.
    return spectrumValue(*impl_, &reloadableData_t::charge,
                         impl_->isNullImplementation() ? 0 : kUnknown);
}

double zv_peptide::getMrExperimental() const {
    // Both terms fall back to 0, so a match without details gives 0 and not an error value.
    return getMrCalc() + getDelta();
}

std::string zv_peptide::getSeriesUsedStr() const {
    const auto* loaded = impl_->reloadable();
    return loaded ? std::string(loaded->spectrum.seriesUsed.view()) : std::string();
}

// Finds how many carbon-13 atoms explain the mass difference, trying the fewest first, so a wide
// tolerance answers 0. The sign of the difference is ignored. For a delta of 1.01 and a tolerance
// of 0.02 Da, 0 atoms leaves 1.01, too much; 1 atom leaves about 0.0066, so the answer is 1.
int zv_peptide::getNum13C(double tolerance, std::string toleranceUnits,
                          std::string massType) const {
    if (impl_->isNullImplementation())
        return 1;
    // Must precede the next test, since getMissedCleavages() has only its fallback to give when
    // nothing is loaded.
    if (!impl_->reloadable())
        return kUnknown;
    if (getMissedCleavages() == kNoMatch)
        return 0;

    const auto daltons = toleranceInDaltons(tolerance, toleranceUnits, getMrExperimental());
    // Any mass type other than exactly "Average" counts as monoisotopic.
    const double spacing = massType == "Average" ? kAverageSpacing : kMonoisotopicSpacing;
    // Unknown units leave `daltons` empty, so the loop does not run and the answer is -1.
    for (int atoms = 0; daltons && atoms <= kMost13C; ++atoms) {
        // Strictly greater: a tolerance of 0 accepts nothing, not even an exact match.
        if (*daltons > std::abs(std::abs(getDelta()) - atoms * spacing))
            return atoms;
    }
    return kUnknown;
}

// The peptide and its modifications

std::string zv_peptide::getPeptideStr(bool substituteAmbiguous, PSM part) const {
    // Only the complete sequence with its ambiguous residues substituted comes from
    // sequenceText(); a single peptide, or the text as matched, is asked for directly.
    if (substituteAmbiguous && part == PSM_COMPLETE)
        return impl_->sequenceText();
    return std::string(impl_->peptide(substituteAmbiguous, part));
}

int zv_peptide::getPeptideLength(PSM part) const {
    const auto* data = dataOf(*impl_, part);
    return data ? static_cast<int>(data->peptide().size()) : kUnknown;
}

int zv_peptide::getMissedCleavages(PSM part) const {
    const auto* data = dataOf(*impl_, part);
    return data ? data->missedCleavages : kUnknown;
}

double zv_peptide::getMrCalc(PSM part) const {
    const auto* data = dataOf(*impl_, part);
    return data ? data->mrCalc : 0;
}

std::string zv_peptide::getAmbiguityString(PSM part) const {
    return std::string(impl_->text(PeptideText::Ambiguity, part));
}

bool zv_peptide::setAmbiguityString(std::string ambiguity, PSM part) {
    auto* data = dataToChange(*impl_, part);
    // Done whatever comes of the change, so that no sequence worked out with the earlier ambiguity
    // string is kept. The result is false both when the details cannot be loaded and when
    // setAmbiguity() refuses the text.
    impl_->forgetSequence();
    return data && data->setAmbiguity(ambiguity);
}

std::string zv_peptide::getVarModsStr(PSM part) const {
    return std::string(impl_->text(PeptideText::VarMods, part));
}

void zv_peptide::setVarModsStr(std::string mods, PSM part) {
    setText(*impl_, PeptideText::VarMods, mods, part);
    // Needed after each change to the variable, summed or local modifications. The setters for
    // mono-links, neutral losses and components do without it.
    impl_->forgetModifications();
}

std::string zv_peptide::getSummedModsStr(PSM part) const {
    return std::string(impl_->text(PeptideText::SummedMods, part));
}

void zv_peptide::setSummedModsStr(std::string mods, PSM part) {
    setText(*impl_, PeptideText::SummedMods, mods, part);
    impl_->forgetModifications();
}

std::string zv_peptide::getMonoLinkStr(PSM part) const {
    return std::string(impl_->text(PeptideText::MonoLink, part));
}

void zv_peptide::setMonoLinkStr(std::string monoLinks, PSM part) {
    setText(*impl_, PeptideText::MonoLink, monoLinks, part);
}

std::string zv_peptide::getPrimaryNlStr(PSM part) const {
    return std::string(impl_->text(PeptideText::PrimaryNl, part));
}

void zv_peptide::setPrimaryNlStr(std::string losses, PSM part) {
    setText(*impl_, PeptideText::PrimaryNl, losses, part);
}

std::string zv_peptide::getSummedModsNlStr(PSM part) const {
    return std::string(impl_->text(PeptideText::SummedModsNl, part));
}

void zv_peptide::setSummedModsNlStr(std::string losses, PSM part) {
    setText(*impl_, PeptideText::SummedModsNl, losses, part);
}

std::string zv_peptide::getLocalModsNlStr(PSM part) const {
    return std::string(impl_->text(PeptideText::LocalModsNl, part));
}

void zv_peptide::setLocalModsNlStr(std::string losses, PSM part) {
    setText(*impl_, PeptideText::LocalModsNl, losses, part);
}

std::string zv_peptide::getComponentStr(PSM part) const {
    return std::string(impl_->text(PeptideText::Component, part));
}

void zv_peptide::setComponentStr(std::string component, PSM part) {
    setText(*impl_, PeptideText::Component, component, part);
}

std::string zv_peptide::getLocalModsStr(PSM part) const {
    return std::string(impl_->text(PeptideText::LocalMods, part));
}

std::string zv_peptide::getParsedLocalModsStr(PSM part) const {
    return std::string(impl_->text(PeptideText::ParsedLocalMods, part));
}

void zv_peptide::setLocalModsStr(std::string mods, PSM part) {
    // The details may be read again before the summary parses the text.
    const EngineHold held = impl_->holdEngine();
    setText(*impl_, PeptideText::LocalMods, mods, part);
    // The text as given and its parsed form are stored as a pair, for getLocalModsStr() and
    // getParsedLocalModsStr(). Setting only one would leave the two getters describing different
    // modifications.
    setText(*impl_, PeptideText::ParsedLocalMods, impl_->parseLocalMods(mods), part);
    impl_->forgetModifications();
}

// Links

int zv_peptide::getNumberOfLinkedPeptides() const {
    const auto* loaded = impl_->reloadable();
    return loaded ? loaded->getNumberOfLinkedPeptides() : 0;
}

zv_linker_site_vector zv_peptide::getIntactLinks() const {
    zv_linker_site_vector links;
    if (const auto* loaded = impl_->reloadable())
        loaded->getIntactLinks(links);
    return links;
}

void zv_peptide::getIntactLinks(zv_linker_site_vector& links) const {
    // Replaces what the caller's list held, lengths included; nothing is appended.
    links = getIntactLinks();
}

zv_linker_site_vector zv_peptide::getLoopLinks(PSM part) const {
    const auto* data = dataOf(*impl_, part);
    // A part may have no list of loop links at all; that and missing details both give an empty
    // list.
    return data && data->loopLinks() ? *data->loopLinks() : zv_linker_site_vector();
}

void zv_peptide::getLoopLinks(zv_linker_site_vector& links, PSM part) const {
    links = getLoopLinks(part);
}

// Comparisons

bool zv_peptide::isSamePeptideStr(const zv_peptide* other, bool substituteAmbiguous) const {
    return bothLoaded(*impl_, other) &&
           impl_->reloadable()->isSamePeptideStr(*other->impl_->reloadable(), substituteAmbiguous);
}

bool zv_peptide::isSameVarModsStr(const zv_peptide* other) const {
    return bothLoaded(*impl_, other) &&
           impl_->reloadable()->isSameVarModsStr(*other->impl_->reloadable());
}

bool zv_peptide::isSameSummedModsStr(const zv_peptide* other) const {
    return bothLoaded(*impl_, other) &&
           impl_->reloadable()->isSameSummedModsStr(*other->impl_->reloadable());
}

// Scores

double zv_peptide::getIonsScore() const {
    return impl_->ionsScore();
}

double zv_peptide::getExpectationValue() const {
    const EngineUse owner = impl_->engine();
    // Computed by the engine from the current ions score, query and rank, so it changes with
    // setRank() and setPercolatorScores(). Without an engine the answer is 0.
    return owner ? owner->getPeptideExpectationValue(getIonsScore(), getQuery(), getRank()) : 0;
}

double zv_peptide::getInternalSortingScore() const {
    return impl_->sortingScore();
}

void zv_peptide::setInternalSortingScore(double score) {
    if (!impl_->isNullImplementation())
        impl_->setSortingScore(score);
}

void zv_peptide::setPercolatorScores(double posteriorErrorProbability, double qValue,
                                     double score) {
    if (impl_->isNullImplementation())
        return;
    const Impl::PercolatorScores* earlier = impl_->percolator();
    // Read before setIonsScore() below overwrites it. On a second call the score saved by the
    // first is kept, so "before" stays the score from ahead of any Percolator result.
    const double before = earlier ? earlier->ionsScoreBefore : impl_->ionsScore();
    impl_->setPercolator({posteriorErrorProbability, qValue, score, before});
    // A posterior error probability of 0.01 gives an ions score of -10 * -2 = 20, and 1 gives 0.
    impl_->setIonsScore(-10 * std::log10(posteriorErrorProbability));
    // Negated, so that a better match has the lower sorting score: 20 becomes -20. It reads the
    // ions score back and so must follow the line that sets it.
    impl_->setSortingScore(-impl_->ionsScore());
}

bool zv_peptide::anyPercolatorResults() const {
    return impl_->percolator() != nullptr;
}

void zv_peptide::getPercolatorScores(double* posteriorErrorProbability, double* qValue,
                                     double* score, double* ionsScoreBeforePercolator) const {
    const Impl::PercolatorScores* kept = impl_->percolator();
    // Without Percolator results the outputs get the values of a default PercolatorScores;
    // anyPercolatorResults() tells the two cases apart.
    const auto scores = kept ? *kept : Impl::PercolatorScores();
    // Callers may pass null for each output that they do not want.
    const auto give = [](double* output, double value) {
        if (output)
            *output = value;
    };
    give(posteriorErrorProbability, scores.posteriorErrorProbability);
    give(qValue, scores.qValue);
    give(score, scores.score);
    give(ionsScoreBeforePercolator, scores.ionsScoreBefore);
}

// The protein hits that contain the match

int zv_peptide::getNumProteins() const {
    // -1 marks a null implementation, while 0 is a real match without protein hits.
    return impl_->isNullImplementation() ? kUnknown : static_cast<int>(impl_->hits().size());
}

std::vector<int> zv_peptide::getProteins() const {
    const auto hits = impl_->hits();
    return {hits.begin(), hits.end()};
}

const zv_protein* zv_peptide::getProtein(int position) const {
    // Positions count from 1. A null implementation has -1 proteins, so every position is turned
    // away here, before the hits are indexed.
    if (position < 1 || position > getNumProteins())
        return nullptr;
    const EngineUse owner = impl_->engine();
    const int hit = impl_->hits()[position - 1];
    // Hit number 0 stands for no protein, as in getFirstProtAppearedIn(), and is not asked of the
    // engine.
    return owner && hit != 0 ? owner->getHit(hit, 0) : nullptr;
}

int zv_peptide::getFirstProtAppearedIn() const {
    const auto hits = impl_->hits();
    return hits.empty() ? 0 : hits.front();
}

void zv_peptide::setFirstProtAppearedIn(int hit) {
    // Only adds the hit: those already recorded are not cleared first.
    addProtein(hit);
}

void zv_peptide::addProtein(int hit) {
    if (!impl_->isNullImplementation())
        impl_->addHit(hit);
}

void zv_peptide::addProtein(const zv_protein* protein) {
    if (protein)
        addProtein(protein->getHitNumber());
}

void zv_peptide::makeUnassigned() {
    impl_->clearHits();
}

// For a null implementation both outputs keep what the caller had in them; otherwise both are
// written, as false when there is no engine.
void zv_peptide::getAnyProteinTermination(bool& nTerminal, bool& cTerminal, PSM part) const {
    if (impl_->isNullImplementation())
        return;
    // "before,after" for each protein, separated by ":"; "-1" when the file does not say.
    const EngineUse owner = impl_->engine();
    const std::string residues =
        owner ? owner->getTerminalResiduesString(getQuery(), getRank(), part) : "";
    // A "-" before the comma means that the peptide starts the protein, one after it that it ends
    // it. "K,A:-,G" has ":-", so only nTerminal is true; "R,-" ends in "-", so only cTerminal is.
    // The lone "-1" must be excluded, as it too starts with "-".
    nTerminal = (residues.starts_with('-') && residues != "-1") || contains(residues, ":-");
    cTerminal = residues.ends_with('-') || contains(residues, "-:");
}

// The drop is the first operand, so it is attempted even when the flag then turns the answer into
// false.
bool zv_peptide::clearReloadableInfo() {
    // A match that keeps its details may still let them go while they can be read again
    // unchanged; for its caller they stay.
    return impl_->dropReloadable() && !impl_->testFlag(Impl::kKeepReloadable);
}

bool zv_peptide::getAllProperties(int& query, int& rank, int& prettyRank, int& missedCleavages,
                                  double& mrCalc, double& delta, double& observed, int& charge,
                                  int& numIonsMatched, std::string& peptideStr,
                                  int& peaksUsedFromIons1, std::string& varModsStr,
                                  std::string& summedModsStr, std::string& localModsStr,
                                  std::string& monoLinkStr, double& ionsScore,
                                  std::string& seriesUsedStr, int& peaksUsedFromIons2,
                                  int& peaksUsedFromIons3, std::string& primaryNlStr,
                                  std::string& summedModsNlStr, std::string& localModsNlStr,
                                  std::string& componentStr) const {
    // One answer, from one engine, though each getter may reach it.
    const EngineHold held = impl_->holdEngine();
    query = getQuery();
    rank = getRank();
    prettyRank = getPrettyRank();
    missedCleavages = getMissedCleavages();
    mrCalc = getMrCalc();
    delta = getDelta();
    // getObserved() takes a hold of its own within the one above, so holds have to nest.
    observed = getObserved();
    charge = getCharge();
    numIonsMatched = getNumIonsMatched();
    peptideStr = getPeptideStr();
    peaksUsedFromIons1 = getPeaksUsedFromIons1();
    varModsStr = getVarModsStr();
    summedModsStr = getSummedModsStr();
    localModsStr = getLocalModsStr();
    monoLinkStr = getMonoLinkStr();
    ionsScore = getIonsScore();
    seriesUsedStr = getSeriesUsedStr();
    peaksUsedFromIons2 = getPeaksUsedFromIons2();
    peaksUsedFromIons3 = getPeaksUsedFromIons3();
    primaryNlStr = getPrimaryNlStr();
    summedModsNlStr = getSummedModsNlStr();
    localModsNlStr = getLocalModsNlStr();
    componentStr = getComponentStr();
    // The outputs are written in either case: for a null implementation they carry the getters'
    // answers, such as charge 0, and only the returned false tells the caller that there is no
    // match.
    return !impl_->isNullImplementation();
}

} // namespace zentavo
