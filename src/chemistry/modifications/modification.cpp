/*
 * Holds one modification as values and, beside them, as the property lines that go into a mod
 * file. Setters for the title, delta, masses and losses change a value and then rewrite the
 * matching lines. The masses stored for sites are absolute, and `delta_` is their difference from
 * the unmodified masses in the shared table `masses_`. The type decides which masses apply and
 * under which key they are written, so type, residues and mass table should be set before the
 * delta.
 */
#include "kestrix/chemistry/modification.hpp"

#include "chemistry/modifications/site_kinds.hpp"
#include "kestrix/chemistry/masses.hpp"
#include "platform/numbers.hpp"

#include <utility>

namespace zentavo {

using namespace kestrix_internal;

namespace {

constexpr const char* kHiddenKey = "Hidden";
constexpr const char* kIgnoreKey = "Ignore";
constexpr const char* kNeutralLossKey = "NeutralLoss";

// Six decimals for the monoisotopic mass and four for the average, so {15.994915, 15.9994} becomes
// "15.994915 15.9994".
std::string formatMasses(MassPair masses) {
    return formatFixed(masses.mono, 6) + ' ' + formatFixed(masses.average, 4);
}

std::string formatResidue(int index, MassPair masses) {
    return concat(residueLetter(index), ' ', formatMasses(masses));
}

// Cuts or zero-fills the averages to the length of `mono`, so loops that run over `mono` can index
// both lists. Two monoisotopic masses with one average give a second average of 0.
ByMassType<std::vector<double>> parallelLists(std::vector<double> mono, std::vector<double> avg) {
    avg.resize(mono.size());
    return {std::move(mono), std::move(avg)};
}

} // namespace

// A given table is copied, so later changes to the caller's object have no effect here. Null
// yields one built-in table, created on first use and shared from then on.
std::shared_ptr<const zv_masses> zv_modification::share(const zv_masses* masses) {
    static const auto builtIn = std::make_shared<const zv_masses>();
    return masses ? std::make_shared<const zv_masses>(*masses) : builtIn;
}

zv_modification::zv_modification(const zv_masses* masses) : masses_(share(masses)) {
    setDefaultDelimiter(":");
}

void zv_modification::copyFrom(const zv_modification* src) {
    if (src && src != this) {
        *this = *src;
    }
}

void zv_modification::defaultValues() {
    *this = zv_modification();
}

// Swaps the table alone. Site masses and delta keep their values until a setter such as `setDelta`
// computes them again.
void zv_modification::setMassFile(const zv_masses* masses) {
    masses_ = share(masses);
}

void zv_modification::setTitle(const char* title) {
    title_ = viewOf(title);
    setPropValStringByName("Title", title_.c_str(), /*atStart=*/true);
}

// The presence of the key is what counts, so the property has no value. The search before
// appending keeps repeated calls from adding a second line.
void zv_modification::setHidden(bool hidden) {
    hidden_ = hidden;
    if (!hidden) {
        delProp(kHiddenKey);
    } else if (findProperty(kHiddenKey) < 0) {
        appendProperty(kHiddenKey, "", "");
    }
}

void zv_modification::appendLine(const char* name, const std::string& value) {
    appendProperty(name, value.c_str(), ":");
}

// Feeds the stored values back through their own setters, which regenerates the lines from the
// fields. Site masses are recomputed from `delta_` on the way.
void zv_modification::setCustomProperty() {
    setTitle(getTitle().c_str());
    setHidden(hidden_);
    setDelta(delta_.mono, delta_.average);
    setNeutralLoss(neutralLosses_.mono, neutralLosses_.average, neutralLossRequired_);

    // A copy is needed because `clearIgnoreMasses` empties the very lists that the loop reads.
    const MassLists ignored = ignoreMasses_;
    clearIgnoreMasses();
    for (std::size_t i = 0; i < ignored.mono.size(); ++i) {
        appendIgnoreMass(ignored.mono[i], ignored.average[i]);
    }
    setReqPepNeutralLoss(requiredPepLosses_.mono, requiredPepLosses_.average);
    setPepNeutralLoss(pepLosses_.mono, pepLosses_.average);
}

// Sites and their masses.

void zv_modification::setModificationType(int type) {
    // A new type means a new key, so the old site lines go. No new ones appear until a mass or
    // delta is set; giving the current type again changes nothing.
    if (type != type_) {
        type_ = type;
        deleteSiteLines();
    }
}

MassPair zv_modification::unmodifiedResidue(int index) const {
    return {masses_->getResidueMass(MASS_TYPE_MONO, residueLetter(index)),
            masses_->getResidueMass(MASS_TYPE_AVE, residueLetter(index))};
}

/// This and `storeTerminus` concern the terminus at which the type lies.
MassPair zv_modification::unmodifiedTerminus() const {
    // A type without a terminus would fall through to the C-terminal mass, which is why `setDelta`
    // tests for `Terminus::None` first.
    const auto mass = siteKindOf(type_).terminus == Terminus::N ? &zv_masses::getNterminalMass
                                                                : &zv_masses::getCterminalMass;
    return {(*masses_.*mass)(MASS_TYPE_MONO), (*masses_.*mass)(MASS_TYPE_AVE)};
}

void zv_modification::storeTerminus(MassPair masses) {
    (siteKindOf(type_).terminus == Terminus::N ? nTerminus_ : cTerminus_) = masses;
}

// Goes through the keys of all site kinds, not just the current one, so that lines written under
// another type disappear too.
void zv_modification::deleteSiteLines() {
    for (const SiteKind& kind : kSiteKinds) {
        delPropStart(kind.key);
    }
}

// Only appends, so callers delete the old lines first. A pure residue type writes each residue's
// own mass, whereas a type with both residues and a terminus repeats the terminus mass on each
// residue's line. With no residue set, such types write nothing.
void zv_modification::writeSiteLines() {
    const SiteKind kind = siteKindOf(type_);
    const MassPair terminus = kind.terminus == Terminus::N ? nTerminus_ : cTerminus_;
    if (kind.hasResidues) {
        for (int i = 0; i < kResidueCount; ++i) {
            if (residues_[i]) {
                const MassPair masses = type_ == MOD_TYPE_RESIDUE ? residueMasses_[i] : terminus;
                appendLine(kind.key, formatResidue(i, masses));
            }
        }
    } else if (kind.terminus != Terminus::None) {
        appendLine(kind.key, formatMasses(terminus));
    }
}

// Turns a delta into absolute masses for the current type. With M set and 131.040485 in the table,
// a delta of 15.994915 stores 147.035400. A number that is no MOD_TYPE just stores the delta and
// ends up without site lines.
void zv_modification::setDelta(double mono, double avg) {
    delta_ = {mono, avg};
    if (type_ == MOD_TYPE_RESIDUE) {
        for (int i = 0; i < kResidueCount; ++i) {
            if (residues_[i]) {
                residueMasses_[i] = unmodifiedResidue(i) + delta_;
            }
        }
    } else if (siteKindOf(type_).terminus != Terminus::None) {
        storeTerminus(unmodifiedTerminus() + delta_);
    }
    deleteSiteLines();
    writeSiteLines();
}

// The reverse of `setDelta`: the absolute mass is given and the delta is derived from it. The type
// must have a terminus, since it selects both the stored field and the mass to subtract.
void zv_modification::setTerminusMass(MassPair masses) {
    storeTerminus(masses);
    delta_ = masses - unmodifiedTerminus();
    delProp(siteKindOf(type_).key);
    writeSiteLines();
}

// Ignored unless the type lies at the N-terminus; `setCTerminusMass` mirrors this for the other
// end.
void zv_modification::setNTerminusMass(double mono, double avg) {
    if (siteKindOf(type_).terminus == Terminus::N) {
        setTerminusMass({mono, avg});
    }
}

void zv_modification::setCTerminusMass(double mono, double avg) {
    if (siteKindOf(type_).terminus == Terminus::C) {
        setTerminusMass({mono, avg});
    }
}

// Counts set bits in residue index order, not in the order of adding. With bits 3 and 7 set, index
// 1 gives the letter of bit 7 and index 2 gives '\0', as does a negative index.
char zv_modification::getModifiedResidue(int index) const {
    for (int i = 0, seen = 0; i < kResidueCount; ++i) {
        if (residues_[i] && seen++ == index) {
            return residueLetter(i);
        }
    }
    return '\0';
}

double zv_modification::getResidueMass(MASS_TYPE type, char residue) const {
    const int index = residueIndex(residue);
    return index < 0 ? 0.0 : residueMasses_[index][type];
}

// For types at a terminus just the bit is set and the masses are ignored, since the terminus holds
// the mass. For a residue type, the delta follows the residue added last.
void zv_modification::appendModifiedResidue(char residue, double mono, double avg) {
    const int index = residueIndex(residue);
    if (index < 0) {
        return;
    }
    residues_.set(index);
    if (type_ == MOD_TYPE_RESIDUE) {
        residueMasses_[index] = {mono, avg};
        delta_ = residueMasses_[index] - unmodifiedResidue(index);
        appendLine(siteKindOf(type_).key, formatResidue(index, residueMasses_[index]));
    }
}

void zv_modification::clearModifiedResidues() {
    residues_.reset();
    residueMasses_ = {};
    // In combined types the terminus mass was written on the residue lines, so it goes with them.
    // A pure terminus type keeps its mass and its line.
    if (const SiteKind own = siteKindOf(type_); own.hasResidues && own.terminus != Terminus::None) {
        nTerminus_ = cTerminus_ = {};
    }
    for (const SiteKind& kind : kSiteKinds) {
        if (kind.hasResidues) {
            delProp(kind.key);
        }
    }
}

// Neutral losses and ignore masses.

void zv_modification::writeLossLines(const char* name, const MassLists& losses) {
    delProp(name);
    for (std::size_t i = 0; i < losses.mono.size(); ++i) {
        appendLine(name, formatMasses({losses.mono[i], losses.average[i]}));
    }
}

void zv_modification::setNeutralLoss(std::vector<double> mono, std::vector<double> avg,
                                     std::vector<bool> required) {
    // Has to be noted before the resize below, which would make an empty list look as if flags had
    // been given.
    const bool flagsGiven = !required.empty();
    // Losses without a flag count as required. Two losses with the flags {false} become {false,
    // true}, and their lines end in " 1" and " 0". This must precede the move of `mono`, whose
    // size it reads.
    if (required.size() < mono.size()) {
        required.resize(mono.size(), true);
    }
    neutralLosses_ = parallelLists(std::move(mono), std::move(avg));
    neutralLossRequired_ = std::move(required);

    delProp(kNeutralLossKey);
    for (std::size_t i = 0; i < neutralLosses_.mono.size(); ++i) {
        std::string value = formatMasses({neutralLosses_.mono[i], neutralLosses_.average[i]});
        if (flagsGiven) {
            // The file's flag says "optional".
            value += neutralLossRequired_[i] ? " 0" : " 1";
        }
        appendLine(kNeutralLossKey, value);
    }
}

void zv_modification::setPepNeutralLoss(std::vector<double> mono, std::vector<double> avg) {
    pepLosses_ = parallelLists(std::move(mono), std::move(avg));
    writeLossLines("PepNeutralLoss", pepLosses_);
}

void zv_modification::setReqPepNeutralLoss(std::vector<double> mono, std::vector<double> avg) {
    requiredPepLosses_ = parallelLists(std::move(mono), std::move(avg));
    writeLossLines("ReqPepNeutralLoss", requiredPepLosses_);
}

// An index outside the list gives 0.0 instead of an error.
double zv_modification::getIgnoreMass(MASS_TYPE type, int index) const {
    return index >= 0 && index < getNumberOfIgnoreMasses() ? ignoreMasses_[type][index] : 0.0;
}

void zv_modification::appendIgnoreMass(double mono, double avg) {
    appendTo(ignoreMasses_, {mono, avg});
    appendProperty(kIgnoreKey, formatMasses({mono, avg}).c_str(), ": ");
}

void zv_modification::clearIgnoreMasses() {
    ignoreMasses_ = {};
    delProp(kIgnoreKey);
}

// Cross-linking.

/// Unimod lists a linker's forms as neutral losses, which the linker does not really have.
void zv_modification::dropLosses() {
    neutralLosses_ = pepLosses_ = requiredPepLosses_ = {};
    neutralLossRequired_.clear();
}

void zv_modification::setIsCrossLinker(bool crossLinker) {
    crossLinker_ = crossLinker;
    // The losses are discarded for good: passing false later does not bring them back.
    if (crossLinker) {
        dropLosses();
    }
}

void zv_modification::setIsGeneratedMonoLinker(bool monoLinker) {
    generatedMonoLinker_ = monoLinker;
    if (monoLinker) {
        dropLosses();
    }
}

void zv_modification::setCode(std::string code) {
    code_ = std::move(code);
}

void zv_modification::setPairsWith(std::string pairsWith) {
    pairsWith_ = std::move(pairsWith);
}

// Title and sites are kept apart so that `getMonoLinkTitle` can put the code between them.
void zv_modification::setTitleSource(const char* unimodTitle, const char* sites) {
    unimodTitle_ = viewOf(unimodTitle);
    titleSites_ = viewOf(sites);
}

// For a generated mono-linker with title "Linker", code "156" and sites " (K)", the result is
// "Linker[156] (K)". Without a code, or for other modifications, the brackets are left out;
// without a Unimod title the plain title is returned.
std::string zv_modification::getMonoLinkTitle() const {
    if (unimodTitle_.empty()) {
        return title_;
    }
    const bool showsCode = generatedMonoLinker_ && !code_.empty();
    return unimodTitle_ + (showsCode ? concat('[', code_, ']') : "") + titleSites_;
}

} // namespace zentavo
