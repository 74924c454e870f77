#include "summary/text/find_criterion.hpp"

#include "kestrix/results/search_params.hpp"
#include "platform/numbers.hpp"
#include "platform/text.hpp"
#include "summary/engine/find_walk.hpp"
#include "summary/text/text_peptide_summary.hpp"

#include <algorithm>
#include <cmath>

namespace kestrix_internal {

namespace {

/// Makes up for a tolerance that a cache has rounded down to six digits.
constexpr double kRoundingMargin = 1 + 1e-5;

unsigned int stringPart(unsigned int flags) {
    return flags & FC_MASK_STR_PART;
}

bool compareTexts(std::string_view wanted, std::string_view text, unsigned int flags) {
    switch (stringPart(flags)) {
    case FC_COMPLETESTR:
        return text == wanted;
    case FC_SUBSTR:
        return contains(text, wanted);
    case FC_STARTSTR:
        return text.starts_with(wanted);
    case FC_STRTOK:
        return text.find_first_of(wanted) != std::string_view::npos;
    default:
        return false;
    }
}

bool isWithin(double value, double centre, double tolerance) {
    return centre - tolerance <= value && value <= centre + tolerance;
}

bool eraseFirst(std::string& text, std::string_view word) {
    const std::size_t at = text.find(word);
    if (at != std::string::npos)
        text.erase(at, word.size());
    return at != std::string::npos;
}

/// A fixed modification is present wherever no variable one has displaced it. Only the first
/// occurrence of each residue is looked at.
bool carriesFixedMod(std::string sites, std::string_view sequence, std::string_view varMods) {
    const bool nTerminal = eraseFirst(sites, "N_term");
    const bool cTerminal = eraseFirst(sites, "C_term");
    if ((nTerminal && varMods.starts_with('0')) || (cTerminal && varMods.ends_with('0')))
        return true;
    return std::ranges::any_of(sites, [&](char residue) {
        const std::size_t at = sequence.find(residue);
        return at != std::string_view::npos && at + 1 < varMods.size() && varMods[at + 1] == '0';
    });
}

} // namespace

bool isStringMatch(std::string_view wanted, std::string_view text, unsigned int flags) {
    return flags & FC_MASK_CASE ? compareTexts(wanted, text, flags)
                                : compareTexts(toLower(wanted), toLower(text), flags);
}

bool isNumberMatch(double wanted, double tolerance, double value, unsigned int flags) {
    if (stringPart(flags) == FC_COMPLETESTR)
        return value == wanted;
    return stringPart(flags) == FC_STARTSTR && wanted - tolerance <= value &&
           value < wanted + tolerance;
}

/// A match under test. It is loaded only if a test needs it, and gives its bulky data back
/// afterwards, so that a search does not draw the whole file into memory.
class PeptideCriterion::Candidate {
public:
    Candidate(const zv_vorlexresultsbase& summary, int queryNumber, int rankNumber)
        : query(queryNumber), rank(rankNumber), summary_(summary) {}
    Candidate(const Candidate&) = delete;
    Candidate& operator=(const Candidate&) = delete;
    ~Candidate() {
        if (match_)
            match_->clearReloadableInfo();
    }

    /// Null if it cannot be loaded.
    const zv_peptide* match() {
        if (!std::exchange(requested_, true) && !summary_.getPeptide(query, rank, match_))
            match_ = nullptr;
        return match_;
    }

    const int query;
    const int rank;

private:
    const zv_vorlexresultsbase& summary_;
    zv_peptide* match_ = nullptr;
    bool requested_ = false;
};

PeptideCriterion::PeptideCriterion(const zv_peptidesummary_dat& summary, std::string text,
                                   FIND_FLAGS item, unsigned int flags)
    : summary_(summary), text_(std::move(text)), item_(item), flags_(flags) {
    if (item_ == FT_PEPTIDE_ETMOD) {
        number_ = parseDouble(text_);
        tolerance_ = summary_.getToleranceInDalton(toleranceGrowsWithMass_);
    } else {
        number_ = toDouble(text_);
        tolerance_ = roundingTolerance(text_);
    }
}

bool PeptideCriterion::isUsable() const {
    switch (item_) {
    case FT_PEPTIDE_ETMOD:
        return number_ && stringPart(flags_) != FC_STRTOK;
    case FT_PEPTIDE_SLMOD:
    case FT_PEPTIDE_VARMOD_BYNAME:
        return !text_.empty() && stringPart(flags_) != FC_STRTOK;
    default:
        return true;
    }
}

void PeptideCriterion::enterHit(int hit) {
    cachedMatches_.reset();
    // A cache indexes only the matches that a hit lists.
    if (hit == 0 || (flags_ & (FC_SEARCH_ALL_RANKS | FC_SEARCH_IGNORED_RANKS)) ||
        !summary_.isCacheOpen())
        return;
    if (item_ == FT_PEPTIDE_ETMOD)
        cachedMatches_ = cachedMatchesByDelta(hit);
    else if (item_ == FT_PEPTIDE_SLMOD || item_ == FT_PEPTIDE_VARMOD_BYNAME)
        cachedMatches_ = cachedMatchesByName(hit);
}

std::optional<PeptideCriterion::Matches> PeptideCriterion::cachedMatchesByDelta(int hit) const {
    const auto index = summary_.cachedModificationIndex(hit, item_);
    if (!index)
        return std::nullopt;
    const double tolerance = toleranceGrowsWithMass_
                                 ? summary_.cachedErrTolTolerance(hit) * kRoundingMargin
                                 : tolerance_;
    // A match without a modification has a shift of 0, and is not in the index.
    if (isWithin(0, *number_, tolerance))
        return std::nullopt;
    Matches found;
    for (const auto& [deltaText, matches] : *index) {
        if (const auto delta = parseDouble(deltaText);
            delta && isWithin(*delta, *number_, tolerance))
            found.insert(matches.begin(), matches.end());
    }
    return found;
}

std::optional<PeptideCriterion::Matches> PeptideCriterion::cachedMatchesByName(int hit) const {
    const auto index = summary_.cachedModificationIndex(hit, item_);
    if (!index)
        return std::nullopt;
    Matches found;
    for (const auto& [name, carriers] : *index) {
        if (matches(name))
            found.insert(carriers.begin(), carriers.end());
    }
    return found;
}

bool PeptideCriterion::accepts(int query, int rank) const {
    Candidate candidate(summary_, query, rank);
    return hasWantedProperty(candidate) &&
           (!(flags_ & FC_SIGNIFICANT_PEPTIDES) || isSignificant(candidate));
}

bool PeptideCriterion::hasWantedProperty(Candidate& candidate) const {
    switch (item_) {
    case FT_PEPTIDE_EXP_MZ:
    case FT_PEPTIDE_EXP_MR:
    case FT_PEPTIDE_CALC_MZ:
    case FT_PEPTIDE_CALC_MR:
        return isNumberMatch(*number_, tolerance_, massOf(candidate), flags_);
    case FT_PEPTIDE_STRING:
        return hasSequence(candidate);
    case FT_PEPTIDE_QUERY:
        return matches(std::to_string(candidate.query));
    case FT_PEPTIDE_VARMOD: {
        const zv_peptide* match = candidate.match();
        return matches(match ? match->getVarModsStr() + match->getSummedModsStr() : std::string());
    }
    case FT_PEPTIDE_FIXMOD:
        return matchesIf(hasFixedMod(candidate));
    case FT_PEPTIDE_ETMOD:
        return matchesIf(hasErrTolDelta(candidate));
    case FT_PEPTIDE_SLMOD:
    case FT_PEPTIDE_VARMOD_BYNAME:
        return hasNamedMod(candidate);
    default:
        return false;
    }
}

bool PeptideCriterion::isSignificant(Candidate& candidate) const {
    const zv_peptide* match = candidate.match();
    if (!match)
        return true;
    const double score = match->getIonsScore();
    const double oneInX = 1 / summary_.minProbability();
    return !(score < std::floor(summary_.getPeptideThreshold(candidate.query, oneInX,
                                                             candidate.rank, TT_PEPSUM_DEFAULT)));
}

double PeptideCriterion::massOf(Candidate& candidate) const {
    const zv_peptide* match = candidate.match();
    if (!match)
        return 0;
    if (item_ == FT_PEPTIDE_EXP_MZ)
        return match->getAnyMatch() || candidate.rank == 1 ? match->getObserved() : 0;
    if (item_ == FT_PEPTIDE_EXP_MR)
        return match->getMrExperimental();
    if (item_ == FT_PEPTIDE_CALC_MR)
        return match->getMrCalc();
    const zentavo::zv_searchparams& params = summary_.getResfile().params();
    const double proton = params.getHydrogenMass() - params.getElectronMass();
    const double charge = match->getCharge();
    return match->getMrCalc() / std::abs(charge) + (charge > 0 ? proton : -proton);
}

bool PeptideCriterion::hasSequence(Candidate& candidate) const {
    const zv_peptide* match = candidate.match();
    if (!match)
        return matches({});
    if (match->getNumberOfLinkedPeptides() == 0)
        return matches(match->getPeptideStr());
    return matches(match->getPeptideStr(true, PSM_CROSSLINK_ALPHA)) ||
           matches(match->getPeptideStr(true, PSM_CROSSLINK_BETA));
}

bool PeptideCriterion::hasFixedMod(Candidate& candidate) const {
    const std::string sites = summary_.getResfile().params().getFixedModsResidues(toInt(text_));
    const zv_peptide* match = sites.empty() ? nullptr : candidate.match();
    return match && carriesFixedMod(sites, match->getPeptideStr(), match->getVarModsStr());
}

bool PeptideCriterion::hasErrTolDelta(Candidate& candidate) const {
    if (cachedMatches_) {
        const bool listed = cachedMatches_->contains({candidate.query, candidate.rank});
        if (!listed || !toleranceGrowsWithMass_)
            return listed;
    }
    const zv_peptide* match = candidate.match();
    if (!match)
        return false;
    const double mass = match->getMrCalc();
    bool relative = false;
    const double tolerance =
        toleranceGrowsWithMass_ ? summary_.getToleranceInDalton(relative, &mass) : tolerance_;
    return isWithin(summary_.getErrTolModDelta(candidate.query, candidate.rank), *number_,
                    tolerance);
}

bool PeptideCriterion::hasNamedMod(Candidate& candidate) const {
    const int query = candidate.query;
    const int rank = candidate.rank;
    if (cachedMatches_)
        return matchesIf(cachedMatches_->contains({query, rank}));
    const zv_peptide* match = candidate.match();
    if (!match)
        return false;
    std::set<std::string> names;
    if (item_ == FT_PEPTIDE_SLMOD) {
        summary_.getLibraryModsForQP(query, rank, *match, &names);
    } else {
        summary_.getVarModsForQP(query, rank, *match, PSM_COMPLETE, nullptr, nullptr, &names);
        summary_.getLocalModsForQP(query, rank, *match, PSM_COMPLETE, &names);
    }
    return std::ranges::any_of(names, [&](const std::string& name) { return matches(name); });
}

} // namespace kestrix_internal
